#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"

// Stand-in for the SEQ1 settings panel until it is built.
class QelTrivexv2_Setting_Seq1SettingPanel : public QelTrivexv2_GuiCommon
{
public:
    void updateColours() override { repaint(); }
};
