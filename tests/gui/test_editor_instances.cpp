/*
 * Covers what editors in one process share, namely the default look, the skin and the stored
 * settings, and the clicks that open the MIDI learn menu. The sharing tests pair the fixture's
 * processor with a second one, change something through one side, then look at the other or at
 * settingsEntries(). The order in which editors open and close is part of what they test.
 */
#include "editor_test_support.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1PanelMain.h"

namespace
{
using EditorInstances = EditorTestBase;
using EditorLearnClick = EditorTestBase;

// The pointer form of dynamic_cast yields null when another class is the default look, so this
// answers false instead of throwing.
bool defaultLookIsOurs()
{
    return dynamic_cast<QelCLAF_Trivexv2_Main*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}

// Builds a single press at the origin by hand, with the target as both the event's component and
// its originator. The test passes it straight to the editor's mouseDown(), so no real input or
// message dispatch is involved.
juce::MouseEvent pressOn (juce::Component& target, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &target, &target, now, {}, now, 1, false);
}
} // namespace

TEST_F (EditorLearnClick, CtrlOrRightClickOnALearnableControlOpensTheLearnMenu)
{
    auto editor = openEditor();
    EXPECT_TRUE (editor->isMidiLearnClickOn());

    int opened = 0;
    // Stands in for the real menu: it counts the calls and checks that the area handed over is the
    // whole editor.
    editor->openMidiLearnMenu = [&] (const juce::MouseEvent&, juce::Rectangle<int> area) {
        ++opened;
        EXPECT_EQ (area, editor->getLocalBounds());
    };

    juce::Slider learnable, other;
    learnable.setComponentID ("seqrow1_stp_vel3");
    other.setComponentID ("seq2set_min");
    auto& panel = *editor->getMainComponent()->seq1Panel;
    panel.addAndMakeVisible (learnable);
    panel.addAndMakeVisible (other);

    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto plain = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // Both conditions must hold: the control has to be learnable and the press has to be ctrl or
    // right. A plain left press on the learnable slider opens nothing, nor does either special
    // press on the other one.
    struct Case { juce::Component* target; juce::ModifierKeys mods; int opens; };
    for (const auto& c : { Case { &learnable, ctrl, 1 }, Case { &learnable, right, 1 }, Case { &learnable, plain, 0 },
                           Case { &other, ctrl, 0 }, Case { &other, right, 0 } })
    {
        opened = 0;
        editor->mouseDown (pressOn (*c.target, c.mods));
        EXPECT_EQ (opened, c.opens) << c.target->getComponentID() << " " << c.mods.getRawFlags();
    }

    // The same ctrl press opened the menu in the loop above, so the switch alone accounts for the
    // different result.
    editor->midiLearnClickSwitch.setToggleState (false, juce::dontSendNotification);
    opened = 0;
    editor->mouseDown (pressOn (learnable, ctrl));
    EXPECT_EQ (opened, 0) << "switch off: nothing";
    panel.removeChildComponent (&learnable);
    panel.removeChildComponent (&other);
}

TEST_F (EditorInstances, ClosingOneEditorLeavesTheOtherInOurLook)
{
    Qeltrivexv2AudioProcessor second;
    auto a = openEditor();
    auto b = openEditor (second);
    EXPECT_TRUE (defaultLookIsOurs());

    // The first editor to close must not take the default look away, because the second still
    // draws with it. Only after the last one closes is the default no longer ours.
    a.reset();
    EXPECT_TRUE (defaultLookIsOurs());
    auto* baseStyle = dynamic_cast<QelCLAF_Base*> (&b->getLookAndFeel());
    EXPECT_NE (baseStyle, nullptr);

    b.reset();
    EXPECT_FALSE (defaultLookIsOurs());
}

TEST_F (EditorInstances, ASkinChangeRecoloursEveryEditorAndOutlivesTheClosingOrder)
{
    Qeltrivexv2AudioProcessor second;
    auto a = openEditor();
    auto b = openEditor (second);

    // Holds a reference to the one shared object, so that it outlives both editors and its skin
    // can still be set at the end.
    juce::SharedResourcePointer<QelGuiSharedResources> shared;
    // Only the first editor gets the command. The second editor and its processor must follow
    // through the shared state.
    a->handleMainMenuResult (QelMainMenuHandler::cmdSkinLight);
    qeltest::pumpPosted();
    EXPECT_EQ (shared->skin, 1);

    for (auto* p : { processor.get(), &second })
        EXPECT_EQ (p->settings.skinTheme(), 1);
    for (auto* e : { a.get(), b.get() })
        EXPECT_EQ (e->getHelpLine().findColour (juce::Label::textColourId), juce::Colour (0xff3f3f3f));

    // A controller learnt in the first instance survives the second closing later.
    const int index = paramIndex ("seqrow1_stp_vel3");
    processor->armMidiLearn (index);
    ASSERT_TRUE (processor->bindControllerIfLearning (7));

    a.reset();
    b.reset();

    auto entries = settingsEntries();
    EXPECT_EQ (entries["skintheme"], "1");
    // The number in the key is one above the controller number: controller 7 is stored as
    // midimap8.
    EXPECT_EQ (entries["midimap8"], "seqrow1_stp_vel3");

    shared->setSkin (0);
}

TEST_F (EditorInstances, AnInstanceDoesNotWriteBackAnotherInstancesNewerSettings)
{
    Qeltrivexv2AudioProcessor other;   // read the file before the first one wrote it
    auto editor = openEditor();
    editor->setThemeColour (0, "ff010203");
    processor->settings.setWindowScaleFactor (2.0f);
    editor.reset();

    // This instance still holds the values it read before the colour and the scale changed. Its
    // save must leave both newer entries standing.
    other.saveGlobalSettings();
    auto entries = settingsEntries();
    EXPECT_EQ (entries["color_seq1"], "ff010203");
    EXPECT_DOUBLE_EQ (entries["window_scalefactor"].getDoubleValue(), 2.0);
}

TEST_F (EditorInstances, AnEditorOpeningBesideAnotherFollowsItsSkin)
{
    // Declared before the editors, so it is destroyed after them: a processor must outlive its
    // editor.
    Qeltrivexv2AudioProcessor second;
    // The two settings disagree on purpose. The editor opened first runs with skin 1, so opening
    // the second must turn its processor's 0 into 1.
    processor->settings.setSkinTheme (1);
    second.settings.setSkinTheme (0);

    auto a = openEditor();
    auto b = openEditor (second);
    EXPECT_EQ (second.settings.skinTheme(), 1);
    EXPECT_EQ (b->getHelpLine().findColour (juce::Label::textColourId), juce::Colour (0xff3f3f3f));
}
