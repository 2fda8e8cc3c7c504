/*
 * Tests the step column of the note row: the note name it shows, its value texts, colours, learn
 * gestures and shared look-and-feels. The name comes from the knob position and the processor's
 * shared scale state, and it is refreshed by a timer rather than at the moment of a change. The
 * tests call timerCallback() by hand instead of waiting for it. Colour tests set the skin in the
 * resources that all panels share, and put it back afterwards.
 */
#include "rows_test_support.h"

#include "gui/rows/QelTrivexv2_SEQ_Row1StepPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1VGPSliderPanel.h"
#include "gui/shell/QelGuiSharedResources.h"

using namespace rowstest;

namespace
{
struct NoteColumn : RowsTest
{
    // index counts from 0 while the parameter ids count from 1, so build (1) binds to
    // "seqrow1_stp_ptch2". The size is set here because a column has no layout until it gets one.
    std::unique_ptr<QelTrivexv2_SEQ_Row1StepPanel> build (int index = 0)
    {
        auto column = std::make_unique<QelTrivexv2_SEQ_Row1StepPanel> (tree(), index, &popupParent, processor.sharedScaleState);
        column->setSize (44, 170);
        return column;
    }

    // A fixture member, so it outlives the columns that a test body holds as locals.
    juce::Component popupParent;
};

// Sets the shared skin for one test and puts it back.
struct ScopedSkin
{
    // Declare it before the column, so that the column is built under this skin and is gone before
    // the old one returns. The shared pointer also keeps the resources alive, so the old value
    // goes back into the same object.
    explicit ScopedSkin (int skin) { old = resources->skin; resources->skin = skin; }
    ~ScopedSkin() { resources->skin = old; }
    juce::SharedResourcePointer<QelGuiSharedResources> resources;
    int old = 0;
};

std::array<int, 12> identity()
{
    return identityPitchMap();
}
} // namespace

TEST (NoteNames, FollowRangeScaleRootAndTranspose)
{
    struct Case
    {
        const char* what;
        // prePost 0 adds the transpose before the scale map and 1 adds it after. With entry 1
        // mapped to 0 and a transpose of 2, semitone 1 becomes 3 before the map, named D#, but 0 +
        // 2 = 2 after it, named D. A mapFrom of -1 leaves the map unchanged.
        float range; int mode, prePost; bool rootShift; int root, transpose; int mapFrom, mapTo;
        double knob; const char* name;
    };
    // The semitone is knob * range, rounded down: 11.9999 / 12 stays below 1 and is C, while
    // 0.0834 * 11.9999 = 1.0008 is C#. A range just short of 12 keeps the top at 11, B, instead of
    // wrapping to C. Above the range names wrap, 1.5 giving 17 and so 17 - 12 = 5, F, but a knob
    // below 0 counts as 0.
    const Case cases[] = {
        { "one octave",        11.9999f, 0, 0, false, 0, 0, -1, 0, 0.0, "C" },
        { "1/12 falls short",  11.9999f, 0, 0, false, 0, 0, -1, 0, 1.0 / 12.0, "C" },
        { "just above 1/12",   11.9999f, 0, 0, false, 0, 0, -1, 0, 0.0834, "C#" },
        { "quarter",           11.9999f, 0, 0, false, 0, 0, -1, 0, 0.25, "D" },
        { "half",              11.9999f, 0, 0, false, 0, 0, -1, 0, 0.5, "F" },
        { "three quarters",    11.9999f, 0, 0, false, 0, 0, -1, 0, 0.75, "G#" },
        { "top",               11.9999f, 0, 0, false, 0, 0, -1, 0, 1.0, "B" },
        { "two octaves 0.25",  23.9999f, 0, 0, false, 0, 0, -1, 0, 0.25, "F" },
        { "two octaves 0.5",   23.9999f, 0, 0, false, 0, 0, -1, 0, 0.5, "B" },
        { "two octaves top",   23.9999f, 0, 0, false, 0, 0, -1, 0, 1.0, "B" },
        { "five octaves top",  59.9999f, 0, 0, false, 0, 0, -1, 0, 1.0, "B" },
        { "transpose +2",      11.9999f, 0, 0, false, 0, 2, -1, 0, 0.0, "D" },
        { "transpose -12",     11.9999f, 0, 0, false, 0, -12, -1, 0, 0.0, "C" },
        { "transpose after",   11.9999f, 0, 1, false, 0, -1, -1, 0, 0.0, "B" },
        { "root shift on",     11.9999f, 0, 0, true, 3, 0, -1, 0, 0.0, "D#" },
        { "root shift off",    11.9999f, 0, 0, false, 3, 0, -1, 0, 0.0, "C" },
        { "scale map",         11.9999f, 0, 0, false, 0, 0, 5, 4, 0.5, "E" },
        { "custom, t 0",       11.9999f, 1, 0, true, 3, 0, 1, 0, 0.0834, "C" },
        { "custom, +2 before", 11.9999f, 1, 0, false, 0, 2, 1, 0, 0.0834, "D#" },
        { "custom, +2 after",  11.9999f, 1, 1, false, 0, 2, 1, 0, 0.0834, "D" },
        // Damaged values name a note rather than reading outside the names.
        { "map entry 14",      11.9999f, 0, 0, false, 0, 0, 0, 14, 0.0, "D" },
        { "map entry -1",      11.9999f, 1, 0, false, 0, 0, 0, -1, 0.0, "B" },
        { "transpose 40",      11.9999f, 0, 1, false, 0, 40, -1, 0, 0.0, "E" },
        { "knob above 1",      11.9999f, 0, 0, false, 0, 0, -1, 0, 1.5, "F" },
        { "knob below 0",      11.9999f, 0, 0, false, 0, 0, -1, 0, -0.5, "C" },
    };

    for (const auto& c : cases)
    {
        SharedScaleState state;
        state.pitchRange = c.range;
        state.scaleMode = c.mode;
        state.transposePrePost = c.prePost;
        state.rootShiftOn = c.rootShift;
        state.rootNote = c.root;
        state.transpose = c.transpose;
        auto map = identity();
        // Replaces a single entry. Values outside 0 to 11 come out wrapped by octaves: 14 is named
        // as 2, D, and -1 as 11, B.
        if (c.mapFrom >= 0)
            map[(size_t) c.mapFrom] = c.mapTo;
        // Root shift has no effect in custom mode: the case "custom, t 0" has it on with root 3,
        // yet semitone 1 maps to 0 and is named C, not D#.
        if (c.mode == 1)
            state.setCustomScaleMap (map);
        else
            state.setNormalScaleMap (map);

        EXPECT_EQ (QelTrivexv2_SEQ_Row1StepPanel::pitchNameFor (state, c.knob), c.name) << c.what;
    }
}

TEST_F (NoteColumn, DisplayRefreshesThroughItsTimer)
{
    automate (processor, "seqrow1_stp_ptch2", 0.5f);
    auto column = build (1);

    // "C#" until the first refresh, 50 ms after construction.
    EXPECT_EQ (column->getPitchLabel().getText(), "C#");
    EXPECT_TRUE (column->isTimerRunning());
    EXPECT_EQ (column->getTimerInterval(), 50);
    // Called directly, so the test does not depend on real time. The callback also has to stop the
    // timer, or an idle column would go on refreshing.
    column->timerCallback();
    EXPECT_EQ (column->getPitchLabel().getText(), "F");
    EXPECT_FALSE (column->isTimerRunning());

    // A burst of knob moves restarts an 8 ms timer; one refresh names the last.
    for (float v : { 0.25f, 0.75f, 0.0834f })
        automate (processor, "seqrow1_stp_ptch2", v);
    // Reading 8 without a pump shows that the moves reach the column at once; only the name waits
    // for the timer.
    EXPECT_EQ (column->getTimerInterval(), 8);
    EXPECT_EQ (column->getPitchLabel().getText(), "F");

    // The scale state when the timer fires counts, not the one of the move.
    processor.sharedScaleState->transpose = 2;
    column->timerCallback();
    EXPECT_EQ (column->getPitchLabel().getText(), "D#");
    EXPECT_FALSE (column->isTimerRunning());
}

TEST_F (NoteColumn, EachInstanceNamesWithItsOwnScale)
{
    // Declared before the panel that uses its tree, so that it is destroyed after it.
    Qeltrivexv2AudioProcessor other;
    automate (processor, "seq1set_transp", 14.0f);   // +2 semitones
    // The scale state takes the new value during the pump: 14 - 12 = 2.
    qeltest::pumpPosted();
    ASSERT_EQ (processor.sharedScaleState->transpose.load(), 2);
    ASSERT_EQ (other.sharedScaleState->transpose.load(), 0);

    auto mine = build();
    QelTrivexv2_SEQ_Row1StepPanel theirs (*other.valueTreeState, 0, &popupParent, other.sharedScaleState);
    mine->timerCallback();
    theirs.timerCallback();
    EXPECT_EQ (mine->getPitchLabel().getText(), "D");
    EXPECT_EQ (theirs.getPitchLabel().getText(), "C");
}

TEST_F (NoteColumn, NamesAndIds)
{
    auto first = build (0);
    auto last = build (15);
    EXPECT_EQ (first->getPitchKnob().getName(), "1");
    EXPECT_EQ (last->getPitchKnob().getName(), "16");
    EXPECT_EQ (first->getPitchKnob().getComponentID(), "seqrow1_stp_ptch1");
    EXPECT_EQ (last->getOctaveSlider().getComponentID(), "seqrow1_stp_oct16");
    EXPECT_EQ (first->getSlurButton().getComponentID(), "seqrow1_stp_tie1");
    EXPECT_EQ (last->getMuteButton().getComponentID(), "seqrow1_stp_mute16");
    EXPECT_TRUE (first->getLockButton().getComponentID().isEmpty());

    auto* vgp = last->getVgpPanel();
    EXPECT_EQ (vgp->velocitySlider.getName(), "V");
    EXPECT_EQ (vgp->gateSlider.getName(), "G");
    EXPECT_EQ (vgp->probSlider.getName(), "P");
    EXPECT_EQ (vgp->velocitySlider.getComponentID(), "seqrow1_stp_vel16");
    EXPECT_EQ (vgp->gateSlider.getComponentID(), "seqrow1_stp_gate16");
    EXPECT_EQ (vgp->probSlider.getComponentID(), "seqrow1_stp_prob16");
    // 101 / 128, which the value bubble shows as 100.
    EXPECT_EQ (vgp->velocitySlider.getValue(), 0.7890625);
    EXPECT_EQ (last->getOctaveSlider().getMaximum(), 4.0);
    EXPECT_EQ (last->getOctaveSlider().getValue(), 2.0);
}

TEST_F (NoteColumn, ValueBubbleTexts)
{
    auto column = build();
    auto* vgp = column->getVgpPanel();
    struct Case { PopupSlider* slider; double value; const char* text; };
    // Values are cut, not rounded: 0.5 * 127 = 63.5 shows 63, and 0.7890625 * 127 = 100.2 shows
    // 100. A gate of 0.29 shows 28% because 0.29 * 100 comes out just below 29 in double
    // arithmetic.
    const Case cases[] = {
        { &vgp->velocitySlider, 0.0, "Velo  :  0" },
        { &vgp->velocitySlider, 0.5, "Velo  :  63" },
        { &vgp->velocitySlider, 0.7890625, "Velo  :  100" },
        { &vgp->velocitySlider, 1.0, "Velo  :  127" },
        { &vgp->gateSlider, 0.5, "Gate  :  50%" },
        { &vgp->gateSlider, 0.29, "Gate  :  28%" },
        { &vgp->gateSlider, 1.0, "Gate  :  100%" },
        { &vgp->probSlider, 1.0, "Prob  :  100%" },
        { &vgp->probSlider, 0.999, "Prob  :  99%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.slider->getTextFromValue (c.value), c.text) << c.value;

    PopupSlider unknown;
    // A kind other than those of the three sliders gives no text, rather than the caption of one
    // of them.
    unknown.sliderKind = 3;
    EXPECT_TRUE (unknown.getTextFromValue (0.5).isEmpty());
}

TEST_F (NoteColumn, SkinColours)
{
    const juce::Colour c (0xff59bed2);
    {
        // Skin 0 is the dark look and skin 1 the light one. Each has its own block, so the first
        // guard has restored the skin before the second one saves it.
        ScopedSkin dark (0);
        auto column = build();
        column->setBaseColour (c);
        // The dark skin lightens the row colour by a different amount for each control. The light
        // skin below uses fixed text colours and darkens the row colour for the lit button.
        EXPECT_EQ (column->getLockButton().findColour (juce::TextButton::textColourOnId), c.brighter (0.35f));
        EXPECT_EQ (column->getSlurButton().findColour (juce::TextButton::textColourOnId), c.brighter (0.2f));
        EXPECT_EQ (column->getMuteButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0x25ffffff));
        EXPECT_EQ (column->getPitchKnob().findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffcccccc));
        EXPECT_EQ (column->getPitchKnob().getTextValueSuffix(), "dark");
        EXPECT_EQ (column->getVgpPanel()->gateSlider.findColour (juce::Slider::thumbColourId), c.brighter (0.4f));

        // A live skin change swaps the suffix with the look.
        column->sharedResources->skin = 1;
        column->updateColours();
        EXPECT_EQ (column->getPitchKnob().getTextValueSuffix(), "light");
    }
    {
        ScopedSkin light (1);
        auto column = build();
        column->setBaseColour (c);
        EXPECT_EQ (column->getLockButton().findColour (juce::TextButton::textColourOnId), juce::Colour (0xff121212));
        EXPECT_EQ (column->getSlurButton().findColour (juce::TextButton::textColourOnId), juce::Colour (0xfff5f5f5));
        EXPECT_EQ (column->getMuteButton().findColour (juce::TextButton::textColourOnId), juce::Colour (0xfff5f5f5));
        EXPECT_EQ (column->getMuteButton().findColour (juce::TextButton::buttonOnColourId), c.darker (0.3f));
        EXPECT_EQ (column->getPitchKnob().getTextValueSuffix(), "light");
        EXPECT_EQ (column->getVgpPanel()->gateSlider.findColour (juce::Slider::thumbColourId), c);
    }
}

TEST_F (NoteColumn, SubPanelPaintsBySkin)
{
    for (int skin : { 0, 1 })
    {
        ScopedSkin scoped (skin);
        QelTrivexv2_SEQ_Row1VGPSliderPanel vgp;
        vgp.setSize (36, 59);
        juce::Image image (juce::Image::ARGB, 36, 59, true);
        {
            // The Graphics object ends with this block, so the drawing is finished before pixels
            // are read.
            juce::Graphics g (image);
            vgp.paint (g);
        }
        // Calling paint() directly leaves out the child sliders, so the pixel in the middle of a
        // slider shows the panel's own background.
        const auto centre = vgp.sliderBounds[1].getCentre();
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y), juce::Colour (skin == 0 ? 0xff434343 : 0xff959595)) << skin;
        EXPECT_TRUE (image.getPixelAt (vgp.sliderBounds[1].getX() + 4, vgp.sliderBounds[1].getY()).isOpaque());

        // Caption text in the caption colour (its most opaque pixel).
        const juce::Colour caption (skin == 0 ? 0xffd3d3d3 : 0xff151515);
        // Small text is antialiased and may have no pixel at full strength. The most opaque one is
        // therefore compared, with a tolerance of 8, and the count makes sure that more than a
        // stray dot was drawn.
        int captionPixels = 0;
        juce::Colour strongest;
        for (auto& r : vgp.captionBounds)
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                {
                    const auto px = image.getPixelAt (x, y);
                    captionPixels += px.getAlpha() > 0 ? 1 : 0;
                    if (px.getAlpha() > strongest.getAlpha())
                        strongest = px;
                }
        EXPECT_NEAR (strongest.getRed(), caption.getRed(), 8) << skin;
        EXPECT_NEAR (strongest.getBlue(), caption.getBlue(), 8) << skin;
        EXPECT_GT (captionPixels, 3) << skin;
    }
}

TEST_F (NoteColumn, LearnGesturesChangeNothing)
{
    LearnOnParent editor;
    auto column = build();
    editor.setSize (44, 170);
    editor.addAndMakeVisible (*column);
    // An alt-click is JUCE's usual way to reset a slider, so the velocity is moved to 0.3 first: a
    // reset would change it and show up.
    automate (processor, "seqrow1_stp_vel1", 0.3f);

    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);

    // The pitch is at 0.0, the low end of the knob, so only an upward drag could reveal an edit.
    dragUp (column->getPitchKnob(), right);
    drag (column->getOctaveSlider(), right, 30.0f, 0.0f);
    drag (column->getOctaveSlider(), ctrl, 30.0f, 0.0f);
    click (column->getSlurButton(), ctrl);
    click (column->getMuteButton(), right);
    dragUp (column->getVgpPanel()->velocitySlider, right);
    click (column->getVgpPanel()->velocitySlider, alt);   // alt belongs to fine dragging, not to a reset
    qeltest::pumpPosted();

    EXPECT_EQ (plain (processor, "seqrow1_stp_ptch1"), 0.0f);
    EXPECT_EQ (plain (processor, "seqrow1_stp_oct1"), 2.0f);
    EXPECT_EQ (plain (processor, "seqrow1_stp_tie1"), 0.0f);
    EXPECT_EQ (plain (processor, "seqrow1_stp_mute1"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "seqrow1_stp_vel1"), 0.3f);

    // The plain gestures do edit.
    click (column->getSlurButton());
    drag (column->getOctaveSlider(), juce::ModifierKeys::leftButtonModifier, 30.0f, 0.0f);
    qeltest::pumpPosted();
    EXPECT_EQ (plain (processor, "seqrow1_stp_tie1"), 1.0f);
    EXPECT_NE (plain (processor, "seqrow1_stp_oct1"), 2.0f);
    editor.removeChildComponent (column.get());
}

TEST_F (NoteColumn, SharedStylesLiveWithTheColumns)
{
    // The test holds one reference to each style itself, so the objects stay alive throughout and
    // the counts can be compared before and after.
    juce::SharedResourcePointer<QelTrivexv2_CLAF_PitchKnob2> darkKnob;
    juce::SharedResourcePointer<QelTrivexv2_CLAF_PitchKnob3> lightKnob;
    juce::SharedResourcePointer<QelCLAF_OctSlider> octave;
    juce::SharedResourcePointer<QelCLAF_OctSliderLight> octaveLight;
    juce::SharedResourcePointer<QelCLAF_PitchDispLabel> display;
    juce::SharedResourcePointer<QelCLAF_LockButton> lock;
    juce::SharedResourcePointer<QelCLAF_VerticalSlider> vertical;

    auto counts = [&] {
        return std::vector<int> { darkKnob.getReferenceCount(), lightKnob.getReferenceCount(), octave.getReferenceCount(),
                                  octaveLight.getReferenceCount(), display.getReferenceCount(), lock.getReferenceCount(),
                                  vertical.getReferenceCount() };
    };
    const auto before = counts();
    {
        auto a = build (0);
        auto b = build (1);
        auto during = counts();
        // Each column adds one reference per style, the light ones too although the dark look is
        // in use. The three sliders of a column's panel together add just one to the vertical
        // style.
        for (size_t i = 0; i < during.size(); ++i)
            EXPECT_EQ (during[i], before[i] + 2) << i;

        EXPECT_EQ (&a->getPitchKnob().getLookAndFeel(), static_cast<juce::LookAndFeel*> (&darkKnob.get()));
        EXPECT_EQ (&b->getOctaveSlider().getLookAndFeel(), static_cast<juce::LookAndFeel*> (&octave.get()));
        EXPECT_EQ (&b->getLockButton().getLookAndFeel(), static_cast<juce::LookAndFeel*> (&lock.get()));
        EXPECT_EQ (&a->getVgpPanel()->probSlider.getLookAndFeel(), static_cast<juce::LookAndFeel*> (&vertical.get()));
        // The flat-button styles belong to each column.
        EXPECT_NE (&a->getSlurButton().getLookAndFeel(), &b->getSlurButton().getLookAndFeel());
    }
    // Destroying the columns gives back every reference they took, so repeated building does not
    // make the counts grow.
    EXPECT_EQ (counts(), before);
}
