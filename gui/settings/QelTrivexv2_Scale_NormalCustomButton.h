#pragma once

#include "gui/settings/QelTwoChoiceSwitch.h"

// The scale-mode switch "Normal" / "Custom", side by side.
class QelTrivexv2_Scale_NormalCustomButton : public QelTwoChoiceSwitch
{
public:
    QelTrivexv2_Scale_NormalCustomButton();
    void computeLayout() override;
};
