/*
 * Presses the top bar's buttons from code and checks what reaches the window around it. In the
 * TopBar tests the bar sits in a FakeWindow that keeps the commands it receives, and presentMenu
 * is replaced, so a menu ends as a stored callback in answer. A test clicks, looks at lastOptions,
 * then calls answer with an item id to play the user's choice. The TopBarInEditor tests open a
 * real editor instead, because they need the processor, the theme colours or the drawn pixels.
 */
#include "editor_test_support.h"
#include "gui/shell/QelPluginMenuPanel.h"
#include "engine/QelTrivexv2_Engine_Main.h"

namespace
{
// Stands where the editor stands and records what the bar asks of it.
struct FakeWindow : juce::Component, QelTopBarCommands
{
    // Arguments are kept in call order, so comparing a whole array also shows that no extra call
    // came in.
    juce::Array<int> results, steps, channels;
    juce::UndoManager undo;
    bool hasPresetFolder = true;

    void handleTopBarMenuResult (int r) override    { results.add (r); }
    void stepTopBarPreset (int d) override          { steps.add (d); }
    juce::UndoManager& getTopBarUndoManager() override { return undo; }
    juce::PopupMenu buildTopBarPluginMenu() override { juce::PopupMenu m; m.addItem (1, "x"); return m; }
    // The item is added even when false is returned, so a bar that ignored the result would have a
    // menu to show and the test would notice.
    bool buildTopBarPresetMenu (juce::PopupMenu& m) override { m.addItem (1, "p"); return hasPresetFolder; }
    void setOutputMidiChannel (int c) override      { channels.add (c); }
    int getTopBarWindowWidth() override             { return 1000; }
};

// Adds 1 when performed and takes 1 away when undone, so the value tells which of the two ran
// last.
struct Counted : juce::UndoableAction
{
    int& value;
    explicit Counted (int& v) : value (v) {}
    bool perform() override { ++value; return true; }
    bool undo() override    { --value; return true; }
};

struct TopBar : ::testing::Test
{
    FakeWindow window;
    // On the heap so that the destructor body can delete it before the members go, while window is
    // still alive.
    QelPluginMenuPanel& bar = *new QelPluginMenuPanel();

    juce::PopupMenu::Options lastOptions;
    // Holds the callback of the latest menu; a second menu overwrites it. Calling it with 0 means
    // dismissed, as with a JUCE popup menu.
    std::function<void (int)> answer;
    int menusShown = 0;

    TopBar()
    {
        window.addAndMakeVisible (bar);
        window.setSize (1000, 30);
        bar.setBounds (0, 0, 600, 20);
        // No popup window opens here. The callback is moved out and kept, which leaves the time of
        // the answer to the test.
        bar.presentMenu = [this] (juce::PopupMenu&, const juce::PopupMenu::Options& o, std::function<void (int)> done) {
            ++menusShown;
            lastOptions = o;
            answer = std::move (done);
        };
    }

    ~TopBar() override { delete &bar; }
};
} // namespace

// The version text is clicked too and must add nothing: two results and two steps come from five
// clicks. The left arrow sends 0 and the right arrow 1, not -1 and 1.
TEST_F (TopBar, ButtonsDispatchByTheirComponentNames)
{
    bar.buttonClicked (&bar.saveButton);
    bar.buttonClicked (&bar.saveAsButton);
    bar.buttonClicked (&bar.presetLeftButton);
    bar.buttonClicked (&bar.presetRightButton);
    bar.buttonClicked (&bar.versionText);

    EXPECT_EQ (window.results, (juce::Array<int> { 100000001, 100000002 }));
    EXPECT_EQ (window.steps, (juce::Array<int> { 0, 1 }));
    // Both start as true, so a false afterwards must have been written by the call.
    bool self = true, children = true;
    bar.versionText.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_EQ (bar.versionText.getButtonText(), "ver " QEL_VERSION_TEXT);
}

TEST_F (TopBar, UndoAndRedoActOnlyWhenThereIsSomethingToDo)
{
    // With an empty history these two clicks must simply return.
    bar.buttonClicked (&bar.undoButton);
    bar.buttonClicked (&bar.redoButton);

    int value = 0;
    window.undo.beginNewTransaction();
    // The undo manager takes ownership of the action and performs it at once: value goes to 1, the
    // undo click brings it to 0 and the redo click back to 1.
    window.undo.perform (new Counted (value));
    bar.buttonClicked (&bar.undoButton);
    EXPECT_EQ (value, 0);
    bar.buttonClicked (&bar.redoButton);
    EXPECT_EQ (value, 1);
}

TEST_F (TopBar, ThePluginMenuRunsTheChosenCommandInItsCallback)
{
    bar.buttonClicked (&bar.menuButton);
    // Stops the test if no menu came, since calling an empty answer would throw.
    ASSERT_EQ (menusShown, 1);
    EXPECT_EQ (lastOptions.getMinimumWidth(), 200);
    EXPECT_EQ (lastOptions.getMaximumNumColumns(), 16);
    EXPECT_EQ (lastOptions.getStandardItemHeight(), 24);
    EXPECT_EQ (lastOptions.getTargetComponent(), &bar.menuButton);
    EXPECT_TRUE (window.results.isEmpty()) << "nothing runs before the answer";

    // Puts the button in the pressed state by hand, so that buttonNormal below can only come from
    // the callback. It must be restored on a dismissal too.
    bar.menuButton.setState (juce::Button::buttonDown);
    answer (0);
    EXPECT_TRUE (window.results.isEmpty()) << "dismissed: no command";
    EXPECT_EQ (bar.menuButton.getState(), juce::Button::buttonNormal);

    bar.buttonClicked (&bar.menuButton);
    answer (100000017);
    EXPECT_EQ (window.results, (juce::Array<int> { 100000017 }));
}

TEST_F (TopBar, ThePresetMenuNeedsAFolderAndLoadsThroughItsCallback)
{
    // Without a folder the bar must still release the button, although no callback will ever run
    // to do it.
    window.hasPresetFolder = false;
    bar.presetButton.setState (juce::Button::buttonDown);
    bar.buttonClicked (&bar.presetButton);
    EXPECT_EQ (menusShown, 0);
    EXPECT_EQ (bar.presetButton.getState(), juce::Button::buttonNormal);

    window.hasPresetFolder = true;
    bar.buttonClicked (&bar.presetButton);
    ASSERT_EQ (menusShown, 1);
    EXPECT_EQ (lastOptions.getMinimumWidth(), 180);
    EXPECT_EQ (lastOptions.getMaximumNumColumns(), 8);
    // A preset's item id goes to handleTopBarMenuResult unchanged, the same way as a command id.
    answer (3);
    EXPECT_EQ (window.results, (juce::Array<int> { 3 }));
}

TEST_F (TopBar, AnAnswerAfterTheWindowClosedDoesNothing)
{
    // Made by hand rather than taken from the fixture, because the test itself must delete both
    // before the answer comes. A JUCE parent does not delete its children, so each needs its own
    // delete.
    auto* window2 = new FakeWindow();
    auto* bar2 = new QelPluginMenuPanel();
    window2->addAndMakeVisible (bar2);
    std::function<void (int)> late;
    bar2->presentMenu = [&] (juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)> done) { late = done; };
    bar2->buttonClicked (&bar2->menuButton);
    ASSERT_TRUE (late != nullptr);

    delete bar2;
    delete window2;
    late (100000001);   // must not touch either
}

TEST_F (TopBar, ThePresetNameShowsUnlessItIsEmpty)
{
    juce::Value name (juce::var ("Init"));
    // After referTo both values share one source, so assigning to name reaches the bar. The
    // listener goes on the bar's own value, since JUCE keeps listeners per Value object.
    bar.presetNameValue.referTo (name);
    bar.presetNameValue.addListener (&bar);

    name = "Bass line*";
    qeltest::pumpPosted();   // a value's listeners hear of a change on a posted message
    EXPECT_EQ (bar.presetButton.getButtonText(), "Bass line*");

    name = "";
    qeltest::pumpPosted();
    // The empty name was delivered by the pump and ignored: the last text stays.
    EXPECT_EQ (bar.presetButton.getButtonText(), "Bass line*");
}

TEST_F (TopBar, AVeryNarrowBarKeepsGapsAndSizesSane)
{
    // Sizes too small for the normal gaps, down to nothing at all.
    for (auto [w, h] : { std::pair { 10, 1 }, { 40, 6 }, { 0, 0 }, { 200, 12 } })
    {
        bar.setSize (w, h);
        // The row starts at 1 and loses a pixel at either side: width 40 ends at 39, and width 0
        // ends at 1 instead of going below its start.
        const int rowEnd = 1 + juce::jmax (0, w - 2);
        for (auto& cell : bar.cells)
        {
            EXPECT_GE (cell.getHeight(), 0) << w;
            EXPECT_GE (cell.getWidth(), 0) << w;
        }
        const auto& ch = bar.cells[QelPluginMenuPanel::channelCell];
        // One pixel stays free after the channel cell: for width 10 its right edge is at most 8.
        EXPECT_LE (ch.getRight(), rowEnd - 1) << w;
        EXPECT_GE (bar.cells[QelPluginMenuPanel::undoCell].getX() - bar.cells[QelPluginMenuPanel::saveAsCell].getRight(), 1);
        EXPECT_GE (bar.cells[QelPluginMenuPanel::menuCell].getX() - bar.cells[QelPluginMenuPanel::emptyCell].getRight(), 1);
    }
}

TEST_F (TopBar, TheRightArrowIsTheLeftArrowMirrored)
{
    // The size the bar has in a full window at scale 1.
    bar.setSize (594, 16);
    const auto cell = bar.cells[QelPluginMenuPanel::rightCell];
    // The button carries the left arrow's text; a transform turns it round. getLocalArea applies
    // that transform, so a mirror about a wrong line would move the centre away from the cell.
    EXPECT_EQ (bar.presetRightButton.getButtonText(), "<");
    // Its drawn area is its cell: the mirror turns it about its own centre line.
    EXPECT_NEAR (bar.getLocalArea (&bar.presetRightButton, bar.presetRightButton.getLocalBounds()).getCentreX(),
                 cell.getCentreX(), 1);
}

using TopBarInEditor = EditorTestBase;

TEST_F (TopBarInEditor, ChannelTenSetsBothChannels)
{
    // Set before the editor opens, so the menu has to pick the channel up while it is built. Item
    // ids equal channel numbers, while positions count from 0: position 9 is channel 10.
    processor->setOutputMidiChannel (3);
    auto editor = openEditor();
    auto& menu = editor->getTopBar()->channelMenu;
    EXPECT_EQ (menu.getSelectedId(), 3);
    EXPECT_EQ (menu.getNumItems(), 16);
    EXPECT_EQ (menu.getItemText (9), "CH 10");

    // Synchronous, so the processor and the engine can be checked on the next lines without
    // running messages.
    menu.setSelectedId (10, juce::sendNotificationSync);
    EXPECT_EQ (processor->outputMidiChannel(), 10);
    EXPECT_EQ (processor->engine->getOutputChannel(), 10);
}

TEST_F (TopBarInEditor, SkinColoursComeFromTheThemeSet)
{
    auto editor = openEditor();
    auto& save = editor->getTopBar()->saveButton;
    EXPECT_EQ (save.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff202020));
    EXPECT_EQ (save.findColour (juce::TextButton::textColourOffId), juce::Colour (0xff909090));
    EXPECT_EQ (save.getTooltip(), "Save  :  overwrites current active preset");
}

// The channel box is 32 pixels wide at scale 1. Single-digit channels are
// drawn as the flat style draws them; two-digit channels also take the label's
// right margin, so they are squeezed no more than single digits and keep the
// space before the number ("CH 10", not "CH10").
TEST_F (TopBarInEditor, TwoDigitChannelsAreSqueezedNoMoreThanSingleDigits)
{
    for (const float scale : { 0.75f, 1.0f, 2.0f })
    {
        // The scale is read when an editor opens, hence a new editor for each scale.
        processor->settings.setWindowScaleFactor (scale);
        auto editor = openEditor();
        auto& box = editor->getTopBar()->channelMenu;
        // A JUCE combo box keeps its text in a child label; the cast gives null if child 0 is
        // something else.
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);

        // The same box in the plain flat style, as it was drawn before.
        QelCLAF_Trivexv2_FlatMenu flat;
        // Declared after flat so that it is destroyed first. Text, colours, justification and size
        // are copied from the real box, which leaves the drawing style as the difference.
        juce::ComboBox plain;
        plain.setLookAndFeel (&flat);
        for (int n = 1; n <= 16; ++n)
            plain.addItem (box.getItemText (n - 1), n);
        for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::textColourId, juce::ComboBox::outlineColourId })
            plain.setColour (id, box.findColour (id));
        plain.setJustificationType (box.getJustificationType());
        plain.setSize (box.getWidth(), box.getHeight());

        const auto background = box.findColour (juce::ComboBox::backgroundColourId);
        // Leftmost and rightmost columns left of the arrows with text in them.
        auto inkSpan = [&] (juce::ComboBox& b)
        {
            // Columns and rows at the edge are skipped to leave out the outline, and the scan ends
            // at the label's right edge to leave out the arrow.
            const auto image = b.createComponentSnapshot (b.getLocalBounds(), true, 1.0f);
            juce::Range<int> span;
            bool any = false;
            for (int x = 1; x < label->getRight(); ++x)
                for (int y = 1; y < image.getHeight() - 1; ++y)
                    if (std::abs (image.getPixelAt (x, y).getBrightness() - background.getBrightness()) > 0.2f)
                    {
                        // The first inked column starts the span, because a union with the empty
                        // default range would pull its start to 0. Ink at columns 5 and 9 gives 5
                        // to 10, a length of 5.
                        span = any ? span.getUnionWith (juce::Range<int> (x, x + 1)) : juce::Range<int> (x, x + 1);
                        any = true;
                    }
            return span;
        };
        auto show = [&] (int n)
        {
            // No notification, so the processor's channel stays as it was.
            box.setSelectedId (n, juce::dontSendNotification);
            plain.setSelectedId (n, juce::dontSendNotification);
        };

        show (8);
        const auto singleSpan = inkSpan (box);
        const float singleNatural = label->getFont().getStringWidthFloat ("CH 8");
        for (int n = 1; n <= 16; ++n)
        {
            SCOPED_TRACE ("scale " + juce::String (scale) + ", channel " + juce::String (n));
            show (n);
            const auto mine = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
            const auto before = plain.createComponentSnapshot (plain.getLocalBounds(), true, 1.0f);
            bool same = true;
            for (int y = 0; y < mine.getHeight() && same; ++y)
                for (int x = 0; x < mine.getWidth() && same; ++x)
                    same = mine.getPixelAt (x, y) == before.getPixelAt (x, y);

            if (n <= 9)
            {
                EXPECT_TRUE (same) << "single digits stay as they were";
                continue;
            }

            const auto span = inkSpan (box);
            EXPECT_GT (span.getEnd(), inkSpan (plain).getEnd()) << "wider than squeezed into the old area";
            EXPECT_EQ (span.getStart(), singleSpan.getStart()) << "starts where single digits start";
            const float natural = label->getFont().getStringWidthFloat (box.getText());
            // Compares growth as drawn with growth of the unsqueezed text, with a tenth of slack.
            // If the natural widths were 40 and 32, the ratio is 1.25 and the drawn one must reach
            // 1.125: 27 pixels against 24.
            EXPECT_GE ((float) span.getLength() / (float) singleSpan.getLength(), 0.9f * natural / singleNatural)
                << "squeezed more than a single digit";
        }
        plain.setLookAndFeel (nullptr);
    }
}
