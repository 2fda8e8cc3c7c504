#pragma once

#include "gui/settings/QelTwoChoiceSwitch.h"

// The transpose-location switch "Pre" / "Post" of SEQ1, stacked.
class QelTrivexv2_SEQ1_TranspPrePosttButton : public QelTwoChoiceSwitch
{
public:
    QelTrivexv2_SEQ1_TranspPrePosttButton();
    void computeLayout() override;
};
