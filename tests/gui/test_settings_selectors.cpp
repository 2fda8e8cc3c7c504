/*
 * Tests the button strips that choose one of several options, first alone for their geometry and
 * then inside a real editor. Clicks on the strips in the settings area travel to the panels they
 * control and to properties of the processor's state, which a later editor can be compared with.
 * The pre/post strip is bound to a parameter instead, so its tests watch for writes going back to
 * the host. The final test runs a second thread that writes parameters while editors open, switch
 * pages and close.
 */
#include "settings_test_support.h"

#include "gui/settings/QelTrivexv2_Setting_SettingPanelMain.h"
#include "gui/settings/QelTrivexv2_SEQ1_TranspPrePosttButton.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/QelTrivexv2_CenterPanelMain.h"

#include <atomic>
#include <thread>

using namespace settingstest;
using SettingsSelectors = EditorTestBase;

namespace
{
std::vector<int> buttonXs (QelTrivexv2_RadioSelector& s)
{
    std::vector<int> xs;
    for (auto* b : s.buttons)
        xs.push_back (b->getX());
    return xs;
}
} // namespace

TEST (SelectorLayout, ColumnsSplitTheLeftoverAndRowsKeepAFrame)
{
    QelTrivexv2_Setting_CenterPanelDispSelectButton centre;
    // Three buttons of 101 / 3 = 33 pixels use 99, and half of the leftover 2 becomes the left
    // margin: 1, 34, 67. At width 100 the leftover is 1, whose half rounds down to 0.
    centre.setSize (101, 20);
    EXPECT_EQ (buttonXs (centre), (std::vector<int> { 1, 34, 67 }));
    EXPECT_EQ (centre.buttons[0]->getWidth(), 33);
    centre.setSize (100, 20);
    EXPECT_EQ (buttonXs (centre), (std::vector<int> { 0, 33, 66 }));

    QelTrivexv2_SettingPanelSelButton bottom;
    // Four buttons of 25 use 100 of the 102 pixels, so the first starts at 1.
    bottom.setSize (102, 20);
    EXPECT_EQ (buttonXs (bottom), (std::vector<int> { 1, 26, 51, 76 }));

    QelTrivexv2_SEQ1_TranspPrePosttButton prePost;
    // A one-pixel frame leaves 28 x 39 inside; two rows of 19 fit, the second starting at 1 + 19 =
    // 20.
    prePost.setSize (30, 41);
    EXPECT_EQ (prePost.buttons[0]->getBounds(), juce::Rectangle<int> (1, 1, 28, 19));
    EXPECT_EQ (prePost.buttons[1]->getBounds(), juce::Rectangle<int> (1, 20, 28, 19));
    // Here the frame alone is wider than the strip, so the width must stop at 0 instead of
    // becoming -1.
    prePost.setSize (1, 41);
    EXPECT_EQ (prePost.buttons[0]->getWidth(), 0);
    EXPECT_EQ (prePost.buttons[1]->getWidth(), 0);
    for (auto size : { 0, 1, 10 })
        prePost.setSize (size, size);   // tiny strips lay out without a fault
}

TEST_F (SettingsSelectors, BottomStripShowsOnePageAndRewritesTheViewState)
{
    auto editor = openEditor();
    auto& area = *editor->getMainComponent()->settingsPanel;
    auto& bottom = *area.bottomSelector;
    auto& state = processor->valueTreeState->state;
    juce::Component* pages[] = { area.seqSettingPanel.get(), area.midiSettingPanel.get(), area.snapshotPanel.get() };

    click (*bottom.buttons[2]);
    EXPECT_EQ ((int) state["ui_bottompanel"], 2);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (pages[k]->isVisible() && pages[k]->isEnabled(), k == 2) << k;

    // The fourth button belongs to none of the three pages, so all of them must be hidden and
    // disabled.
    click (*bottom.buttons[3]);
    EXPECT_EQ ((int) state["ui_bottompanel"], 3);
    for (auto* page : pages)
        EXPECT_FALSE (page->isVisible() || page->isEnabled());

    // The lit button applies and writes again.
    state.removeProperty ("ui_bottompanel", nullptr);
    // Shown behind the strip's back, so the page is out of step with the lit button and the click
    // has something to put right.
    area.snapshotPanel->setVisible (true);
    click (*bottom.buttons[3]);
    EXPECT_EQ ((int) state["ui_bottompanel"], 3);
    EXPECT_FALSE (area.snapshotPanel->isVisible());
}

TEST_F (SettingsSelectors, CentreChoiceDrivesTheCentrePanelAndSurvivesReopening)
{
    {
        auto editor = openEditor();
        auto* main = editor->getMainComponent();
        auto& centre = *main->settingsPanel->centreSelector;
        click (*centre.buttons[1]);
        EXPECT_EQ (main->centrePanel->displayMode, 1);
        EXPECT_EQ ((int) processor->valueTreeState->state["ui_centerpanel"], 1);

        // Clicking the lit button does nothing.
        processor->valueTreeState->state.removeProperty ("ui_centerpanel", nullptr);
        // Unlike the bottom strip, this one ignores a click on its lit button, so the property
        // removed above stays absent.
        click (*centre.buttons[1]);
        EXPECT_FALSE (processor->valueTreeState->state.hasProperty ("ui_centerpanel"));
    }
    // The first editor is gone by now. The choice must still be 1 although the property was taken
    // out while that editor was open.
    auto editor = openEditor();
    EXPECT_EQ (editor->getMainComponent()->settingsPanel->getCentreDisplayChoice(), 1);
}

TEST_F (SettingsSelectors, PrePostFollowsTheParameterWithoutWritingBack)
{
    QelTrivexv2_SEQ1_TranspPrePosttButton strip;
    strip.setSize (30, 40);
    strip.bindToParameter (*processor->valueTreeState, "seq1set_transp_prepost");
    EXPECT_TRUE (strip.buttons[0]->getToggleState());

    WriteSpy spy (*processor);
    // The change comes from another thread, as a host may send it. Joining first makes the order
    // certain: the value is set, but the strip has not been given its message yet.
    std::thread worker ([this] { setPlain (*processor, "seq1set_transp_prepost", 1.0f); });
    worker.join();
    // Drops the worker's own write, so anything recorded after this would come from the strip
    // answering the update.
    spy.writes.clear();
    qeltest::pumpPosted();
    EXPECT_EQ (strip.selectedIndex, 1);
    EXPECT_TRUE (strip.buttons[1]->getToggleState());
    EXPECT_FALSE (strip.buttons[0]->getToggleState());
    EXPECT_TRUE (spy.writes.isEmpty());

    click (*strip.buttons[1]);   // lit: nothing
    EXPECT_TRUE (spy.writes.isEmpty());
    click (*strip.buttons[0]);
    EXPECT_EQ (plain (*processor, "seq1set_transp_prepost"), 0.0f);

    click (*strip.buttons[1], qeltest::rightButton);   // the learn gesture changes nothing
    EXPECT_EQ (plain (*processor, "seq1set_transp_prepost"), 0.0f);
}

TEST_F (SettingsSelectors, SkinChangeRedressesOnlyTheBottomButtons)
{
    auto editor = openEditor();
    auto& area = *editor->getMainComponent()->settingsPanel;
    const auto centreColour = area.centreSelector->buttons[0]->findColour (juce::TextButton::textColourOffId);
    EXPECT_EQ (area.bottomSelector->buttons[0]->getName(), "dark");

    area.sharedResources->skin = 1;
    area.updateColours();
    EXPECT_EQ (area.bottomSelector->buttons[0]->getName(), "light");
    EXPECT_EQ (&area.bottomSelector->buttons[0]->getLookAndFeel(), (juce::LookAndFeel*) &area.lightSelectorStyle);
    EXPECT_EQ (area.bottomSelector->buttons[0]->findColour (juce::TextButton::textColourOffId), juce::Colour (0xff858585));
    EXPECT_EQ (area.centreSelector->buttons[0]->findColour (juce::TextButton::textColourOffId), centreColour);
    // The skin lives in shared resources, so it is put back for whatever uses them next.
    area.sharedResources->skin = 0;
}

TEST_F (SettingsSelectors, HostAutomationWhilePagesBuildHideAndClose)
{
    std::atomic<bool> running { true };
    const char* ids[] = { "snap_index", "snap_bank", "key_seqtrigmode", "key_snapchange", "seq2set_tar_main",
                          "seq3set_min", "seq3set_rng", "seq1set_transp_prepost" };
    std::thread host ([&]
    {
        // Paced like a host's audio callback: unpaced, the writes re-post the
        // editor's updates faster than the message loop, which drains its queue
        // until empty, can deliver them, and the loop never returns.
        juce::Random random (7);
        // The fixed seed repeats the same sequence of values on each run; only the interleaving
        // with the message thread varies.
        while (running)
        {
            for (auto* id : ids)
                processor->valueTreeState->getParameter (id)->setValueNotifyingHost (random.nextFloat());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        // Each round's editor is destroyed at the end of the loop body while the host thread is
        // still writing, which covers updates arriving during teardown.
        auto editor = openEditor();
        auto& area = *editor->getMainComponent()->settingsPanel;
        for (auto* b : area.bottomSelector->buttons)
        {
            click (*b);
            qeltest::pumpPosted();
        }
    }
    // The thread uses this function's locals by reference, so it must be stopped and joined before
    // they go out of scope.
    running = false;
    host.join();
    qeltest::pumpPosted();
    for (auto* id : ids)
        EXPECT_FALSE (std::isnan (processor->valueTreeState->getParameter (id)->getValue())) << id;
}
