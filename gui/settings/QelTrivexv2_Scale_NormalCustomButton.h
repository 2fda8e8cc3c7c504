#pragma once

#include "gui/settings/QelTrivexv2_RadioSelector.h"
#include "gui/lookandfeel/RowButtonStyles.h"

// The scale-mode switch "Normal" / "Custom", side by side; its owner binds it
// to "scale_mode". The same two-choice path as SEQ1's Pre/Post strip.
class QelTrivexv2_Scale_NormalCustomButton : public QelTrivexv2_RadioSelector
{
public:
    QelTrivexv2_Scale_NormalCustomButton();
    ~QelTrivexv2_Scale_NormalCustomButton() override;
    void updateColours() override;

    QelCLAF_SeqDirButton style;
};
