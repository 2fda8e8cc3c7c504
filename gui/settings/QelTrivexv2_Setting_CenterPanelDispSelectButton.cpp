/*
 * Turns clicks on two radio strips into a page change and a stored view-state property. Both
 * strips find their targets by searching up the parent chain, so they depend on where they are
 * placed, and a target that is not found is skipped. The centre strip reacts only when the choice
 * changes, while the bottom strip applies its page on each choiceMade() call.
 */
#include "gui/settings/QelTrivexv2_Setting_CenterPanelDispSelectButton.h"
#include "gui/shell/QelBottomPageSwitch.h"
#include "gui/shell/QelCentreDisplaySwitch.h"
#include "gui/shell/QelUiStateStore.h"

using B = juce::Button;

QelTrivexv2_Setting_CenterPanelDispSelectButton::QelTrivexv2_Setting_CenterPanelDispSelectButton()
    : QelTrivexv2_RadioSelector ({ "SEQ2/3", "Mod", "Curve" }, Arrangement::columns)
{
    setButtonStyle (&style);
    setButtonTooltip ("Center Panel Display  :  changes the center panel display");
    setButtonColours (juce::Colour (0xff454545), panelColours[3], juce::Colour (0xff707070), juce::Colour (0xffffffff));
    // The inner edges are joined so the three buttons read as one bar, and the top edges are
    // joined to whatever lies above.
    setConnectedEdges ({ B::ConnectedOnRight | B::ConnectedOnTop,
                         B::ConnectedOnLeft | B::ConnectedOnRight | B::ConnectedOnTop,
                         B::ConnectedOnLeft | B::ConnectedOnTop });
}

QelTrivexv2_Setting_CenterPanelDispSelectButton::~QelTrivexv2_Setting_CenterPanelDispSelectButton()
{
    // The choice outlives the window: the next editor shows it again.
    if (auto* store = findParentComponentOfClass<QelUiStateStore>())
        store->setUiStateProperty ("ui_centerpanel", selectedIndex);
    // The buttons belong to the base class and outlive the style member, so they must let go of it
    // here.
    setButtonStyle (nullptr);
}

void QelTrivexv2_Setting_CenterPanelDispSelectButton::updateColours()
{
    setButtonColours (panelColours[6], panelColours[1].brighter (0.13f), juce::Colour (0xff909090), panelColours[9]);
}

void QelTrivexv2_Setting_CenterPanelDispSelectButton::choiceMade (int index, bool changed)
{
    // A click on the button that is already lit ends here, so neither the centre panel nor the
    // store is touched.
    if (! changed)
        return;
    if (auto* centre = findParentComponentOfClass<QelCentreDisplaySwitch>())
        centre->showCentreDisplay (index);
    if (auto* store = findParentComponentOfClass<QelUiStateStore>())
        store->setUiStateProperty ("ui_centerpanel", selectedIndex);
}

QelTrivexv2_SettingPanelSelButton::QelTrivexv2_SettingPanelSelButton()
    : QelTrivexv2_RadioSelector ({ "SEQ", "KEY", "SNAP", "----" }, Arrangement::columns)
{
    const auto name = sharedResources->skin != 0 ? "light" : "dark";
    for (auto* b : buttons)
        b->setName (name);
    setButtonStyle (&darkStyle);
    setButtonTooltip ("Bottom Window Display  :  changes the bottom window display");
    setButtonColours (juce::Colour (0xffcccccc), panelColours[1].brighter (0.13f), juce::Colour (0xff707070), juce::Colour (0xffd0d0d0));
    setConnectedEdges ({ B::ConnectedOnRight, B::ConnectedOnLeft | B::ConnectedOnRight,
                         B::ConnectedOnLeft | B::ConnectedOnRight, B::ConnectedOnLeft });
}

// Detaches the buttons before darkStyle and lightStyle are destroyed, since the base class that
// holds the buttons is torn down later.
QelTrivexv2_SettingPanelSelButton::~QelTrivexv2_SettingPanelSelButton() { setButtonStyle (nullptr); }

void QelTrivexv2_SettingPanelSelButton::updateColours()
{
    setButtonColours (panelColours[6], panelColours[1].brighter (0.13f), juce::Colour (0xff909090), juce::Colour (0xff000000));
}

// Sets the style on each button directly and takes no ownership, so styleToUse must stay alive
// until another style replaces it or the destructor clears it. The skin is read again on each
// call, so it has to be switched before calling this.
void QelTrivexv2_SettingPanelSelButton::updateButtonTheme (juce::LookAndFeel* styleToUse)
{
    const bool light = sharedResources->skin != 0;
    for (auto* b : buttons)
    {
        b->setName (light ? "light" : "dark");
        b->setLookAndFeel (styleToUse);
    }
    setButtonColours (juce::Colour (0xffcccccc), panelColours[1].brighter (0.13f),
                      juce::Colour (light ? 0xff858585 : 0xff707070), juce::Colour (light ? 0xff252525 : 0xffd0d0d0));
}

// Both arguments are ignored: the page and the stored value come from selectedIndex.
void QelTrivexv2_SettingPanelSelButton::choiceMade (int, bool)
{
    if (auto* area = findParentComponentOfClass<QelBottomPageSwitch>())
        area->showBottomPanel (selectedIndex);
    if (auto* store = findParentComponentOfClass<QelUiStateStore>())
        store->setUiStateProperty ("ui_bottompanel", selectedIndex);
}
