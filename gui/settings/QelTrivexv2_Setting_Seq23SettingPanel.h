#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"

// Stand-in for a SEQ2/SEQ3 settings panel until it is built.
class QelTrivexv2_Setting_Seq23SettingPanel : public QelTrivexv2_GuiCommon
{
public:
    explicit QelTrivexv2_Setting_Seq23SettingPanel (int rowIndex) : row (rowIndex) {}
    void updateColours() override { repaint(); }
    const int row;
};
