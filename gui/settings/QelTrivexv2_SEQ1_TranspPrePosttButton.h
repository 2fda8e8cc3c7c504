#pragma once

#include "gui/settings/QelTrivexv2_RadioSelector.h"
#include "gui/lookandfeel/RowButtonStyles.h"

// "Pre" above "Post", bound to "seq1set_transp_prepost" by its owner.
class QelTrivexv2_SEQ1_TranspPrePosttButton : public QelTrivexv2_RadioSelector
{
public:
    QelTrivexv2_SEQ1_TranspPrePosttButton();
    ~QelTrivexv2_SEQ1_TranspPrePosttButton() override;
    void updateColours() override;

    QelCLAF_SeqDirButton style;
};
