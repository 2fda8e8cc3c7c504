// The two-value slider attachment on the processor's random-rate range pair.
#include "gui/modulation/TwoValueSliderAttachment.h"
#include "panel_test_support.h"


namespace
{
// The tests also build the expected trace entries from these IDs, such as "begin:" followed by the
// ID.
const juce::String minID = "mod1_plfo_raterngmin", maxID = "mod1_plfo_raterngmax";

// The processor, its state and the spy come from the base class. Each test creates its attachment
// as a local, so it is destroyed before the slider it is connected to.
struct TwoValueAttachmentTest : paneltest::PanelTest
{
    TwoValueAttachmentTest()
    {
        // Mouse positions depend on this layout: without a text box the track can use the width,
        // and without a size the thumb positions could not be told apart.
        slider.setSliderStyle (juce::Slider::TwoValueHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setSize (200, 20);
    }

    // Gives the point on the track for a value, at half of the 20 pixel height. The result depends
    // on the slider's current range, so call it after the attachment has set that range.
    juce::Point<float> thumb (double value) const
    {
        return { (float) slider.getPositionOfValue (value), 10.0f };
    }

    juce::Slider slider;
};

// A processor with just the parameters a case needs.
struct SmallProcessor : juce::AudioProcessor
{
    // The state registers the layout's parameters with this processor. The null argument is the
    // undo manager, so changes are not recorded for undo.
    explicit SmallProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (*this, nullptr, "small", std::move (layout)) {}

    const juce::String getName() const override { return "small"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};
} // namespace

TEST_F (TwoValueAttachmentTest, ThumbsStartOnTheParametersAndWriteNothing)
{
    paneltest::setFromHost (processor, minID, 0.2f);
    paneltest::setFromHost (processor, maxID, 0.7f);
    // Clearing before the attachment exists drops the two host writes but keeps anything its
    // construction would write.
    spy.clear();

    TwoValueSliderAttachment attachment (state, minID, maxID, slider);
    // Delivers queued messages first, so that a late write would also show up in the checks below.
    qeltest::pumpPosted();

    EXPECT_NEAR (slider.getMinValue(), 0.2, 1.0e-6);
    EXPECT_NEAR (slider.getMaxValue(), 0.7, 1.0e-6);
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 1.0);
    EXPECT_TRUE (spy.events().empty());
}

TEST_F (TwoValueAttachmentTest, UpperThumbDragWritesOnlyTheUpperParameterInsideBothGestures)
{
    paneltest::setFromHost (processor, minID, 0.2f);
    paneltest::setFromHost (processor, maxID, 0.7f);
    TwoValueSliderAttachment attachment (state, minID, maxID, slider);
    spy.clear();

    // The path begins on the upper thumb, so that is the one grabbed, and ends at 0.5.
    paneltest::drag (slider, { thumb (0.7), thumb (0.6), thumb (0.5) });
    qeltest::pumpPosted();   // the slider's last change message arrives after the release

    auto trace = spy.trace();
    // Two begins, two ends and at least one write make five. The assertion ends the test on a
    // shorter trace, which keeps the indices below valid.
    ASSERT_GE (trace.size(), 5);
    EXPECT_EQ (trace[0], "begin:" + minID);
    EXPECT_EQ (trace[1], "begin:" + maxID);
    EXPECT_EQ (trace[trace.size() - 2], "end:" + minID);
    EXPECT_EQ (trace[trace.size() - 1], "end:" + maxID);
    // Everything between the gesture marks must be a write to the upper parameter; with six
    // entries this checks 2 and 3.
    for (int i = 2; i < trace.size() - 2; ++i)
        EXPECT_EQ (trace[i], "write:" + maxID) << i;

    // Compared with the slider rather than with 0.5, because the thumb lands on a value derived
    // from pixels. The bound of 0.55 then shows that the drag really moved it.
    EXPECT_NEAR (paneltest::plainValue (processor, maxID), slider.getMaxValue(), 1.0e-6);
    EXPECT_LT (slider.getMaxValue(), 0.55);
    EXPECT_NEAR (paneltest::plainValue (processor, minID), 0.2f, 1.0e-6);
}

TEST_F (TwoValueAttachmentTest, RightButtonDragWritesNothingAndTheThumbReturns)
{
    paneltest::setFromHost (processor, maxID, 0.7f);
    TwoValueSliderAttachment attachment (state, minID, maxID, slider);
    spy.clear();

    paneltest::drag (slider, { thumb (0.7), thumb (0.4) }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    qeltest::pumpPosted();

    // Only writes are ruled out here, not gesture events.
    EXPECT_TRUE (spy.writtenIDs().isEmpty()) << spy.trace().joinIntoString (" ");
    EXPECT_NEAR (slider.getMaxValue(), 0.7, 1.0e-6);
}

TEST_F (TwoValueAttachmentTest, HostSettingLowerAboveUpperNudgesTheThumbNotTheParameter)
{
    paneltest::setFromHost (processor, minID, 0.1f);
    paneltest::setFromHost (processor, maxID, 0.5f);
    TwoValueSliderAttachment attachment (state, minID, maxID, slider);
    spy.clear();

    // Moves the lower value past the upper one, from 0.1 to 0.8 with the upper at 0.5.
    paneltest::setFromHost (processor, minID, 0.8f);
    qeltest::pumpPosted();

    EXPECT_NEAR (slider.getMinValue(), 0.8, 1.0e-6);
    // The slider keeps its lower value at or below its upper one, so the upper thumb is pushed to
    // 0.8 while its parameter stays at 0.5.
    EXPECT_NEAR (slider.getMaxValue(), 0.8, 1.0e-6);
    EXPECT_NEAR (paneltest::plainValue (processor, maxID), 0.5f, 1.0e-6);
    // The spy records the host's own write too, so the lower ID is expected; a write back to the
    // upper parameter would add a second one.
    EXPECT_EQ (spy.writtenIDs().joinIntoString (","), minID);
}

TEST_F (TwoValueAttachmentTest, MissingParametersGiveTheUnitRangeAndAreNeverWritten)
{
    // Held by pointer so it can be destroyed halfway through, before a second attachment takes
    // over the same slider.
    auto attachment = std::make_unique<TwoValueSliderAttachment> (state, "no_such_min", "no_such_max", slider);
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 1.0);
    // An interval of zero means the slider moves without steps.
    EXPECT_EQ (slider.getInterval(), 0.0);

    paneltest::drag (slider, { thumb (0.0), thumb (0.3) });
    qeltest::pumpPosted();
    // With both parameters absent, not even gesture events may appear.
    EXPECT_TRUE (spy.events().empty());

    // One missing, one present: only the present one is written.
    attachment.reset();
    // Separates the thumbs again after the first drag, with no attachment connected to react.
    slider.setMinAndMaxValues (0.0, 1.0, juce::dontSendNotification);
    attachment = std::make_unique<TwoValueSliderAttachment> (state, "no_such_min", maxID, slider);
    spy.clear();
    // Starts from wherever the upper thumb now stands, since the new attachment has placed it from
    // the parameter.
    paneltest::drag (slider, { thumb (slider.getMaxValue()), thumb (0.4) });
    qeltest::pumpPosted();
    EXPECT_EQ (spy.trace().joinIntoString (" ").contains ("no_such"), false);
    EXPECT_TRUE (spy.writtenIDs().contains (maxID));
}

TEST (TwoValueAttachment, RangeTakesTheLowerStartAndTheUpperEndIntervalAndSkew)
{
    // The two ranges differ only in the interval, so reading 0.01 from the slider shows that it
    // came from "hi".
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> ("lo", "lo", juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f));
    layout.add (std::make_unique<juce::AudioParameterFloat> ("hi", "hi", juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f), 0.75f));
    // Declared before the slider and the attachment, so it is destroyed after both and the state
    // outlives its user.
    SmallProcessor small (std::move (layout));

    juce::Slider slider (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
    TwoValueSliderAttachment attachment (small.state, "lo", "hi", slider);

    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 1.0);
    EXPECT_NEAR (slider.getInterval(), 0.01, 1.0e-7);
    // The starting values are the parameters' defaults, and both lie on the 0.01 grid, so snapping
    // does not shift them.
    EXPECT_NEAR (slider.getMinValue(), 0.25, 1.0e-6);
    EXPECT_NEAR (slider.getMaxValue(), 0.75, 1.0e-6);
}
