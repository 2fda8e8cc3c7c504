/*
 * Tests the scale area on the fixture's processor: layout, lit keyboard, menus, mode switch,
 * custom note switches and the lock. Root and scale are parameters; the handler turns them into a
 * text of key and note pairs, a panel parses that text and posts an update, and its keyboard state
 * then shows the notes. The menu and switch tests also run the other way, from a control to its
 * parameter. Values set from a worker thread act as host automation, so their effect on the
 * controls appears once messages are pumped.
 */
#include "editor_test_support.h"
#include "rows_test_support.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelRootScaleHandler.h"
#include "gui/settings/QelTrivexv2_Scale_ScalePanelMain.h"
#include "gui/settings/QelTrivexv2_Setting_CenterPanelDispSelectButton.h"
#include "gui/settings/QelTrivexv2_SEQ1_TranspPrePosttButton.h"
#include <thread>

namespace
{
using Rect = juce::Rectangle<int>;

// Counts every change of one parameter, from whatever thread.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    explicit ChangeCounter (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~ChangeCounter() override { param.removeListener (this); }
    // Runs on the thread that set the parameter, which may be a worker, so the counter is atomic.
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}
    juce::AudioProcessorParameter& param;
    std::atomic<int> changes { 0 };
};

// Depth-first search that tests a component before its children and returns the first match, or
// null when the id is absent.
juce::Component* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;
    return nullptr;
}

// Takes a plain value, such as 3.6 for a root, and sets it from another thread as a host might.
// The join makes the parameter hold the value on return and keeps the captured references valid,
// but the controls follow once the caller pumps messages.
void setFromWorker (juce::RangedAudioParameter& p, float plainValue)
{
    std::thread ([&] { p.setValueNotifyingHost (p.convertTo0to1 (plainValue)); }).join();
}

struct ScaleArea : EditorTestBase
{
    QelRootScaleHandler& handler() { return *processor->engine->getRootScaleHandler(); }
    juce::RangedAudioParameter& param (const char* id) { return rowstest::param (*processor, id); }

    // Reads notes 0 to 11 on channel 1, so the result is a set of pitch classes with C as 0.
    std::set<int> litKeys (QelTrivexv2_Scale_NormalScalePanel& panel)
    {
        std::set<int> lit;
        for (int n = 0; n < 12; ++n)
            if (panel.keyboardState.isNoteOn (1, n))
                lit.insert (n);
        return lit;
    }
};
} // namespace

TEST_F (ScaleArea, LayoutsFollowTheWorkedExamples)
{
    QelTrivexv2_Scale_ScalePanelMain area (*processor->valueTreeState, nullptr);
    area.setSize (400, 150);
    EXPECT_EQ (area.panelArea, Rect (1, 43, 398, 106));
    EXPECT_EQ (area.titleArea, Rect (12, 6, 124, 29));
    EXPECT_EQ (area.lockArea, Rect (156, 6, 30, 29));
    EXPECT_EQ (area.switchArea, Rect (206, 6, 188, 29));
    area.setSize (300, 120);
    EXPECT_EQ (area.panelArea, Rect (1, 35, 298, 84));
    EXPECT_EQ (area.titleArea, Rect (9, 4, 93, 25));
    EXPECT_EQ (area.lockArea, Rect (117, 4, 22, 25));
    EXPECT_EQ (area.switchArea, Rect (154, 4, 141, 25));

    // An odd width is halved downwards: 101 gives two buttons of 50 and one spare pixel at the
    // right.
    area.modeSwitch.setSize (101, 20);
    EXPECT_EQ (area.modeSwitch.buttons[0]->getBounds(), Rect (0, 0, 50, 20));
    EXPECT_EQ (area.modeSwitch.buttons[1]->getBounds(), Rect (50, 0, 50, 20));

    QelTrivexv2_Scale_ScalePanelMain empty (*processor->valueTreeState, nullptr);
    empty.resized();
    EXPECT_TRUE (empty.panelArea.isEmpty() && empty.titleArea.isEmpty() && empty.switchArea.isEmpty());

    struct Case { int w, h; Rect keyboard, root, shift, scale; };
    const Case normal[] = {
        { 300, 100, { 9, 1, 281, 60 }, { 9, 69, 73, 29 }, { 88, 69, 26, 29 }, { 120, 69, 170, 29 } },
        { 250, 80, { 9, 1, 232, 48 }, { 9, 55, 60, 23 }, { 74, 55, 21, 23 }, { 100, 55, 141, 23 } },
    };
    auto& n = *area.normalPanel;
    for (const auto& c : normal)
    {
        n.setSize (c.w, c.h);
        EXPECT_EQ (n.keyboardArea, c.keyboard) << c.w;
        EXPECT_EQ (n.rootMenuArea, c.root) << c.w;
        EXPECT_EQ (n.rootShiftArea, c.shift) << c.w;
        EXPECT_EQ (n.scaleMenuArea, c.scale) << c.w;
    }
    // At tiny sizes the menu row runs out of height: in a panel 10 high it starts at 9 and keeps
    // 1, in one 5 high it starts at 5 and keeps 0, not a negative height.
    n.setSize (20, 10);
    EXPECT_EQ (n.keyboardArea.getX(), -1);
    EXPECT_EQ (n.rootMenuArea.getY(), 9);
    EXPECT_EQ (n.rootMenuArea.getHeight(), 1);
    n.setSize (8, 5);
    EXPECT_EQ (n.rootMenuArea.getY(), 5);
    EXPECT_EQ (n.rootMenuArea.getHeight(), 0);
    EXPECT_EQ (n.rootShiftArea.getWidth(), 0);

    auto& cp = *area.customPanel;
    cp.setSize (140, 40);
    // At 140 wide the keys stand 20 apart. Sharps are shifted by 10 to sit between their
    // neighbours, with a wider gap from 32 to 72 because E and F have no sharp between them. The
    // areas are stored naturals first, so index 7 is C#.
    const Rect naturals[] = { { 2, 22, 16, 15 }, { 22, 22, 16, 15 }, { 42, 22, 16, 15 }, { 62, 22, 16, 15 },
                              { 82, 22, 16, 15 }, { 102, 22, 16, 15 }, { 122, 22, 16, 15 } };
    const Rect sharps[] = { { 12, 2, 16, 15 }, { 32, 2, 16, 15 }, { 72, 2, 16, 15 }, { 92, 2, 16, 15 }, { 112, 2, 16, 15 } };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (cp.noteButtonAreas[(size_t) i], naturals[i]) << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (cp.noteButtonAreas[(size_t) (7 + i)], sharps[i]) << i;
    cp.setSize (200, 50);
    EXPECT_EQ (cp.noteButtonAreas[0], Rect (5, 28, 22, 18));
    EXPECT_EQ (cp.noteButtonAreas[7], Rect (19, 3, 22, 18));
    EXPECT_EQ (cp.noteButtonAreas[6], Rect (173, 28, 22, 18));
    cp.setSize (7, 3);
    for (auto& r : cp.noteButtonAreas)
        EXPECT_TRUE (r.isEmpty());
}

TEST_F (ScaleArea, KeyboardLightsExactlyTheScaleOfEveryRootAndScale)
{
    QelTrivexv2_Scale_NormalScalePanel panel (*processor->valueTreeState, &handler());
    for (int root = 0; root < 12; ++root)
        for (int scale = 0; scale < QelRootScaleBase::numScales; ++scale)
        {
            handler().setRoot (root);
            handler().setScale (scale);
            panel.parseNoteMap (handler().scaleMapToString());
            panel.handleUpdateNowIfNeeded();

            std::set<int> expected;
            // Scale rows hold offsets from the root, wrapped at 12: offset 11 on root 2 is pitch
            // class 1. Using a set compares which notes are lit, not how many keys lead to them.
            for (int v : QelRootScaleBase::scaleRows[(size_t) scale])
                expected.insert ((root + v) % 12);
            ASSERT_EQ (litKeys (panel), expected) << "root " << root << " scale " << scale;
        }

    // The text lists pairs of key and note, where a key outside the scale goes down to the next
    // scale note: in C major key 1 plays 0 and key 6 plays 5.
    handler().setRoot (0);
    handler().setScale (1);
    EXPECT_EQ (handler().scaleMapToString(), "0_0_1_0_2_2_3_2_4_4_5_5_6_5_7_7_8_7_9_9_10_9_11_11");
    // D major has no C, so key 0 goes down to B, written as 11 and not as -1.
    handler().setRoot (2);
    EXPECT_EQ (handler().scaleMapToString(), "0_11_1_1_2_2_3_2_4_4_5_4_6_6_7_7_8_7_9_9_10_9_11_11");
}

TEST_F (ScaleArea, NoteMapTextIsParsedLeniently)
{
    // Keys that the text leaves out stand at 0 in a new panel, which is why C is in each expected
    // set: 5_7 sends key 5 to G and lights 0 and 7.
    struct Case { const char* text; std::set<int> fresh; };
    const Case cases[] = {
        { "5_7", { 0, 7 } },
        { "0_3_0_4", { 0 } },
        { "1_2_", { 0, 2 } },
        { "\"1_2\"_5_3_4", { 0, 4 } },   // a quoted token reads 0; key 3 lights E, key 0 ends at C
        { "0_12_1_60_2_-1_3_200", { 0 } }, // above 11 is not drawn, outside 0..127 is dropped
        { "a_b_x7_y", { 0 } },
    };
    for (const auto& c : cases)
    {
        QelTrivexv2_Scale_NormalScalePanel panel (*processor->valueTreeState, nullptr);
        panel.parseNoteMap (c.text);
        panel.handleUpdateNowIfNeeded();
        EXPECT_EQ (litKeys (panel), c.fresh) << c.text;
    }

    // A panel that has shown a map keeps the keys a short text leaves out.
    QelTrivexv2_Scale_NormalScalePanel shown (*processor->valueTreeState, nullptr);
    shown.parseNoteMap ("0_0_1_1_2_2_3_3_4_4_5_5_6_6_7_7_8_8_9_9_10_10_11_11");
    shown.handleUpdateNowIfNeeded();
    shown.parseNoteMap ("5_7");
    shown.handleUpdateNowIfNeeded();
    // Key 5 now plays 7, so F goes dark; 7 was already lit by its own key.
    EXPECT_EQ (litKeys (shown), (std::set<int> { 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11 }));

    // An empty text changes nothing.
    shown.parseNoteMap ({});
    EXPECT_FALSE (shown.isUpdatePending());
}

TEST_F (ScaleArea, MenuChangesReadTheMapOnceAfterTheLastAndReplaceTheLitKeys)
{
    QelTrivexv2_Scale_NormalScalePanel panel (*processor->valueTreeState, &handler());
    qeltest::pumpPosted();
    EXPECT_EQ (litKeys (panel).size(), 12u);

    // Root C, "Major", then "Blues", then root D: the map is read once, no
    // sooner than 100 ms after the last change (a loaded machine may read it
    // later, never sooner), and only the last scale's keys stay lit.
    panel.scaleMenu.setSelectedItemIndex (1, juce::sendNotificationSync);
    panel.scaleMenu.setSelectedItemIndex (14, juce::sendNotificationSync);
    panel.rootMenu.setSelectedItemIndex (2, juce::sendNotificationSync);
    const auto lastChange = juce::Time::getMillisecondCounter();
    EXPECT_EQ (litKeys (panel).size(), 12u);
    // Ends at the first read that changes the count, so an early read of Major, with its seven
    // keys, would end it and fail the checks below. The time limit keeps the test from hanging if
    // the map is not read.
    while (juce::Time::getMillisecondCounter() - lastChange < 60000 && litKeys (panel).size() == 12)
        qeltest::pumpPosted();
    EXPECT_GE (juce::Time::getMillisecondCounter() - lastChange, 100u) << "read before 100 ms after the last change";
    // Offsets 0, 3, 5, 6, 7 and 10 on root 2 give 2, 5, 7, 8, 9 and 12, which wraps to 0.
    EXPECT_EQ (litKeys (panel), (std::set<int> { 2, 5, 7, 8, 9, 0 })) << "Blues on D";

    // The root shift alone reads nothing.
    panel.rootShiftButton.triggerClick();
    qeltest::pumpPosted();
    EXPECT_FALSE (panel.isTimerRunning());
}

// The root is continuous so that hosts can ramp it; the quantiser plays its
// whole part, and the menu and the keyboard show that same root.
TEST_F (ScaleArea, FractionalRootShowsTheRootTheEnginePlays)
{
    QelTrivexv2_Scale_NormalScalePanel panel (*processor->valueTreeState, &handler());
    auto& root = param ("nscale_root");
    setFromWorker (param ("nscale_scale"), 1.0f);   // Major

    struct Case { float value; const char* shown; int played; };
    const Case cases[] = {
        { 0.0f, "C", 0 }, { 0.49f, "C", 0 }, { 0.5f, "C", 0 }, { 0.99f, "C", 0 }, { 1.0f, "C#", 1 },
        { 3.6f, "D#", 3 }, { 2.999f, "D", 2 }, { 10.99f, "A#", 10 }, { 11.0f, "B", 11 }, { 5.5f, "F", 5 },
    };
    for (const auto& c : cases)
    {
        setFromWorker (root, c.value);   // as host automation arrives
        std::set<int> major;
        for (int v : QelRootScaleBase::scaleRows[1])
            major.insert ((c.played + v) % 12);

        // The menu follows through posted messages, so the test waits for the text. For 3.6 it has
        // to be D#, from the whole part 3, where rounding would give E.
        EXPECT_TRUE (qeltest::pumpUntil ([&] { return panel.rootMenu.getText() == c.shown; }, 60000))
            << c.value << " shows " << panel.rootMenu.getText();
        const auto map = handler().getPitchClassMap();
        EXPECT_EQ (std::set<int> (map.begin(), map.end()), major) << c.value << ": the engine plays another root";
        panel.parseNoteMap (handler().scaleMapToString());
        panel.handleUpdateNowIfNeeded();
        EXPECT_EQ (litKeys (panel), major) << c.value;
    }

    // Choosing an item writes its whole value, which plays and shows that root.
    for (int item = 0; item < 12; ++item)
    {
        panel.rootMenu.setSelectedItemIndex (item, juce::sendNotificationSync);
        EXPECT_EQ (root.convertFrom0to1 (root.getValue()), (float) item);
        EXPECT_EQ (panel.rootMenu.getSelectedItemIndex(), item);
        EXPECT_EQ (handler().getPitchClassMap()[(size_t) item], item) << "the root maps to itself";
    }

    // The rule itself, and values no item stands for.
    using P = QelComboBoxAttachment::Position;
    // The two rules differ for 3.6: nearest gives 4, wholePart gives 3. NaN has no position and
    // yields -1, and 1.0e30, beyond the range of an int, is held at 1000000.
    EXPECT_EQ (QelComboBoxAttachment::positionForValue (3.6f, P::nearest), 4);
    EXPECT_EQ (QelComboBoxAttachment::positionForValue (3.6f, P::wholePart), 3);
    EXPECT_EQ (QelComboBoxAttachment::positionForValue (std::nanf (""), P::wholePart), -1);
    EXPECT_EQ (QelComboBoxAttachment::positionForValue (1.0e30f, P::nearest), 1000000);
}

TEST_F (ScaleArea, SwitchesWriteOnClickAndFollowHostChangesWithoutEcho)
{
    QelTrivexv2_Scale_ScalePanelMain area (*processor->valueTreeState, nullptr);
    area.setSize (400, 150);
    QelTrivexv2_SEQ1_TranspPrePosttButton prePost;
    prePost.bindToParameter (*processor->valueTreeState, "seq1set_transp_prepost");

    struct Case { QelTrivexv2_RadioSelector& sw; const char* id; };
    const Case cases[] = { { area.modeSwitch, "scale_mode" }, { prePost, "seq1set_transp_prepost" } };
    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        ChangeCounter counter (p);

        c.sw.buttons[0]->triggerClick();   // already on: nothing
        qeltest::pumpPosted();
        EXPECT_EQ (counter.changes, 0) << c.id;

        c.sw.buttons[1]->triggerClick();
        qeltest::pumpPosted();
        EXPECT_EQ (counter.changes, 1) << c.id;
        EXPECT_EQ (p.convertFrom0to1 (p.getValue()), 1.0f) << c.id;

        setFromWorker (p, 0.0f);
        qeltest::pumpPosted();
        // The worker's own change makes two; a switch that wrote the value back would make it
        // three.
        EXPECT_EQ (counter.changes, 2) << c.id << ": written back";
        EXPECT_TRUE (c.sw.buttons[0]->getToggleState()) << c.id;
        EXPECT_FALSE (c.sw.buttons[1]->getToggleState()) << c.id;
    }

    // The panels follow the mode on the next timer tick.
    setFromWorker (param ("scale_mode"), 1.0f);
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return area.customPanel->isVisible() && ! area.normalPanel->isVisible(); }));
    EXPECT_TRUE (area.customPanel->isVisible() && area.customPanel->isEnabled());
    EXPECT_FALSE (area.normalPanel->isVisible() || area.normalPanel->isEnabled());
}

TEST_F (ScaleArea, EachCustomSwitchTogglesItsOwnNote)
{
    QelTrivexv2_Scale_CustomScalePanel panel (*processor->valueTreeState);
    for (int k = 0; k < 12; ++k)
    {
        // Taken again for each switch, as the earlier ones stay toggled.
        std::array<float, 12> before {};
        for (int j = 0; j < 12; ++j)
            before[(size_t) j] = param (("cscale_b" + juce::String (j + 1)).toRawUTF8()).getValue();

        panel.buttonForPitchClass (k).triggerClick();
        qeltest::pumpPosted();
        for (int j = 0; j < 12; ++j)
        {
            const float now = param (("cscale_b" + juce::String (j + 1)).toRawUTF8()).getValue();
            // Checks both halves at once: parameter k has to change and the other eleven have to
            // stay. Ids count from 1, so switch 0 belongs to cscale_b1.
            EXPECT_EQ (now != before[(size_t) j], j == k) << "switch " << k << " param " << j + 1;
        }
    }
    // Buttons stored naturals first: index 9 is F#.
    EXPECT_EQ (&panel.buttonForPitchClass (6), &panel.noteButtons[9]);

    // cscale_b7 is pitch class 6, the third sharp: seven naturals come first, so its button index
    // is 7 + 2 = 9.
    auto& fSharp = param ("cscale_b7");
    setFromWorker (fSharp, 1.0f);
    qeltest::pumpPosted();
    EXPECT_TRUE (panel.noteButtons[9].getToggleState());
    setFromWorker (fSharp, 0.0f);
    qeltest::pumpPosted();
    EXPECT_FALSE (panel.noteButtons[9].getToggleState());

    // Two panels share one style; the survivor still paints.
    auto second = std::make_unique<QelTrivexv2_Scale_CustomScalePanel> (*processor->valueTreeState);
    EXPECT_EQ (&second->buttonStyle.get(), &panel.buttonStyle.get());
    // Drops one of the two panels that use the shared style; the paint below needs it to live on
    // for the other.
    second.reset();
    panel.setSize (140, 40);
    juce::Image image (juce::Image::ARGB, 140, 40, true);
    juce::Graphics g (image);
    panel.paintEntireComponent (g, false);
}

TEST_F (ScaleArea, LockReadsStoredTextAndStoresWithoutUndo)
{
    struct Case { juce::var stored; bool on; };
    // The lock is on when the leading number of the stored text is above 0: 7abc reads as 7 and is
    // on, -3 is off, and text without a number counts as 0. A void stands for a missing property.
    const Case cases[] = { { "1", true }, { " 1", true }, { "7abc", true }, { "0", false }, { "", false },
                           { "abc", false }, { "-3", false }, { "99999999999999999999", true }, { juce::var(), false } };
    auto& tree = processor->valueTreeState->state;
    for (const auto& c : cases)
    {
        if (c.stored.isVoid())
            tree.removeProperty ("scalelock", nullptr);
        else
            tree.setProperty ("scalelock", c.stored, nullptr);
        // The lock state is read while the area is built, so each case needs a new one.
        QelTrivexv2_Scale_ScalePanelMain area (*processor->valueTreeState, nullptr);
        EXPECT_EQ (area.lockButton.getToggleState(), c.on) << c.stored.toString();
    }

    tree.setProperty ("scalelock", 0, nullptr);
    auto editor = openEditor();
    auto* lock = dynamic_cast<juce::Button*> (findById (*editor, "scalelock"));
    ASSERT_NE (lock, nullptr);
    auto* undo = processor->valueTreeState->undoManager;
    const int undoBefore = undo != nullptr ? undo->getNumActionsInCurrentTransaction() : 0;
    lock->triggerClick();
    qeltest::pumpPosted();
    EXPECT_EQ ((int) tree.getProperty ("scalelock"), 1);
    lock->triggerClick();
    qeltest::pumpPosted();
    EXPECT_EQ ((int) tree.getProperty ("scalelock"), 0);
    if (undo != nullptr)
    {
        // Both clicks changed the tree, so an equal count shows that they bypassed the undo
        // manager.
        EXPECT_EQ (undo->getNumActionsInCurrentTransaction(), undoBefore);
    }
}

TEST_F (ScaleArea, LockedScaleSurvivesAStateRestore)
{
    auto& tree = processor->valueTreeState->state;
    tree.setProperty ("scalelock", 0, nullptr);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    // The first restore (the host's opening one) takes the lock from the state.
    processor->setStateInformation (saved.getData(), (int) saved.getSize());

    // Set after the first restore, which would have replaced it with the saved 0.
    tree.setProperty ("scalelock", 1, nullptr);
    auto& root = param ("nscale_root");
    // The saved state was taken before this change, so a restore that ignored the lock would bring
    // back the older root.
    root.setValueNotifyingHost (root.convertTo0to1 (5.0f));
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (root.convertFrom0to1 (root.getValue()), 5.0f);
}
