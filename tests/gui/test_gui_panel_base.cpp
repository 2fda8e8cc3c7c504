/*
 * Covers what the panels have in common: the palette and layout cache of the panel base, the
 * process-wide colour resources, the colour picking button, and the conversion of stored text into
 * colours and indices. A small counting panel stands in for a real one and records how often the
 * base asks for colours or a new layout. Skin changes and value changes reach their listeners
 * through the message queue, so each such step is followed by pumping posted messages before
 * anything is counted. The shared resources live from their first holder to their last, which
 * makes scopes and reference counts part of what is tested.
 */
#include <gtest/gtest.h>
#include "tests/support/MessagePump.h"

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/QelColorChangeButton.h"
#include "gui/shell/ColourText.h"
#include "gui/shell/UiState.h"

namespace
{
// A panel that counts what the base asks of it and lays out as panels do.
struct CountingPanel : QelTrivexv2_GuiCommon
{
    void updateColours() override { ++recolourings; }

    void computeLayout() override
    {
        // updateCachedBounds() both compares and stores the size. It returns false when nothing
        // has changed, so the layout below runs once per new size however often this method is
        // called.
        if (! updateCachedBounds())
            return;
        ++layouts;
        // The product is formed in single precision and then truncated. Doing it in double would
        // shift some widths by a pixel.
        child = { 0, 0, (int) (0.145f * (float) getWidth()), getHeight() };
    }

    // JUCE calls this on a change of size but not on a mere move, so moving the panel never gets
    // as far as the layout.
    void resized() override { computeLayout(); }

    int recolourings = 0;
    int layouts = 0;
    // Starts with values no layout here would produce, so a test can tell an untouched rectangle
    // from a computed one.
    juce::Rectangle<int> child { 1, 2, 3, 4 };
};

TEST (PanelBase, PaletteStartsAtItsDefaults)
{
    const juce::uint32 expected[] = { 0xff909090, 0xff2a2a2a, 0xff101010, 0xff131313, 0xff1c1c1c, 0x30ffffff, 0xff59bed2,
                                      0xff121212, 0xff707070, 0xff282828, 0x50eb6ea0, 0xff1b1b1b, 0xffb5b5b5 };
    CountingPanel panel;
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (panel.panelColours[(size_t) i].getARGB(), expected[i]) << "entry " << i;
    // The base colour is entry 6 of the palette, which is why the next test looks it up by that
    // index.
    EXPECT_EQ (panel.getBaseColour().getARGB(), 0xff59bed2u);
}

TEST (PanelBase, SetBaseColourAlwaysRecolours)
{
    CountingPanel panel;
    // There is no shortcut for an equal colour: even this call must reach updateColours(). The
    // skin setter further down behaves differently and ignores a repeated value.
    panel.setBaseColour (juce::Colour (0xff59bed2)); // the colour it already holds
    EXPECT_EQ (panel.recolourings, 1);
    panel.setBaseColour (juce::Colour (0x80112233));
    EXPECT_EQ (panel.recolourings, 2);
    EXPECT_EQ (panel.panelColours[6].getARGB(), 0x80112233u);
}

TEST (PanelBase, LayoutIsComputedOnlyWhenTheSizeChanges)
{
    CountingPanel panel;
    panel.computeLayout(); // 0 x 0 equals the empty cache
    EXPECT_EQ (panel.layouts, 0);
    EXPECT_EQ (panel.child, juce::Rectangle<int> (1, 2, 3, 4));

    panel.setSize (200, 50);
    EXPECT_EQ (panel.layouts, 1);
    EXPECT_EQ (panel.child.getWidth(), 29) << "trunc (0.145f x 200), 28 in double";
    // The cache holds the panel's own coordinates, origin at (0, 0), so its position in the parent
    // never enters the comparison.
    EXPECT_EQ (panel.cachedBounds, juce::Rectangle<int> (0, 0, 200, 50));
    EXPECT_EQ (panel.cachedBoundsF, juce::Rectangle<float> (0.0f, 0.0f, 200.0f, 50.0f));

    panel.child = { 7, 7, 7, 7 }; // moved by hand
    // The size still matches the cache, so neither this call nor the move may overwrite the
    // rectangle set by hand.
    panel.computeLayout();
    panel.setTopLeftPosition (30, 40);
    EXPECT_EQ (panel.layouts, 1);
    EXPECT_EQ (panel.child, juce::Rectangle<int> (7, 7, 7, 7));

    panel.setSize (201, 50);
    EXPECT_EQ (panel.layouts, 2);
}

TEST (PanelBase, RotaryKnobSetUp)
{
    CountingPanel panel;
    juce::LookAndFeel_V4 style;
    juce::Slider knob;
    // Set before the knob, because the knob's thumb colour is derived from the base colour when it
    // is set up.
    panel.setBaseColour (juce::Colour (0xff59bed2));
    panel.setupRotarySlider (knob, &style, "Gate", "Gate  :  note length");

    EXPECT_EQ (knob.getParentComponent(), &panel);
    EXPECT_TRUE (knob.isVisible());
    EXPECT_EQ (knob.getName(), "Gate");
    EXPECT_EQ (knob.getTooltip(), "Gate  :  note length");
    EXPECT_EQ (&knob.getLookAndFeel(), &style);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    // JUCE measures rotary angles clockwise from the top, so 1.2 pi to 2.8 pi is a sweep of 1.6
    // pi, or 288 degrees, centred on 2 pi, the twelve o'clock position.
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().startAngleRadians, 1.2f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().endAngleRadians, 2.8f * juce::MathConstants<float>::pi);
    EXPECT_FALSE (knob.getRotaryParameters().stopAtEnd);
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getInterval(), 0.0);
    // This is the base colour with each channel divided by 1.1 and truncated: 89 becomes 80, 190
    // becomes 172 and 210 becomes 190.
    EXPECT_EQ (knob.findColour (juce::Slider::thumbColourId).getARGB(), 0xff50acbeu);
    EXPECT_EQ (knob.findColour (juce::Slider::rotarySliderOutlineColourId).getARGB(), 0xff000000u);
    EXPECT_EQ (knob.findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0xff2a2a2au);
    EXPECT_EQ (knob.findColour (juce::Slider::textBoxTextColourId).getARGB(), 0xffccccccu);
    // A component merely borrows its look-and-feel, so the knob lets go of the local style before
    // either of them is destroyed.
    knob.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (SharedGuiResources, OneObjectFromTheFirstPanelToTheLast)
{
    juce::SharedResourcePointer<QelGuiSharedResources> probe;
    ASSERT_EQ (probe.getReferenceCount(), 1) << "nothing else in the test holds the resources";
    probe->setSkin (1);
    {
        CountingPanel a, b;
        EXPECT_EQ (&a.sharedResources.get(), &probe.get());
        EXPECT_EQ (&b.sharedResources.get(), &probe.get());
        // The probe and the two panels each hold one reference. The probe also keeps the object
        // alive after the panels are gone, so the count returns to 1 and not to 0.
        EXPECT_EQ (probe.getReferenceCount(), 3);
        EXPECT_EQ (a.sharedResources->skin, 1);
    }
    EXPECT_EQ (probe.getReferenceCount(), 1);
}

TEST (SharedGuiResources, ANewProcessWideObjectStartsDarkWithBothSets)
{
    {
        // This panel is the only holder, so the object and its light skin disappear with it at the
        // end of the block. The next panel gets a new object with skin 0.
        CountingPanel first;
        first.sharedResources->setSkin (1);
    }
    CountingPanel later;
    auto& resources = later.sharedResources.get();
    EXPECT_EQ (resources.skin, 0);

    const auto& dark = *resources.darkColours;
    const auto& light = *resources.lightColours;
    EXPECT_EQ (dark[0].getARGB(), 0xff2a2a2au);
    EXPECT_EQ (dark[16].getARGB(), 0x00000000u);
    EXPECT_EQ (dark[17].getARGB(), 0x00000000u);
    EXPECT_EQ (dark[18].getARGB(), 0x00202020u);
    EXPECT_EQ (dark[19].getARGB(), 0xff2a2a2au);
    EXPECT_EQ (light[0].getARGB(), 0xffcfcfcfu);
    EXPECT_EQ (light[16].getARGB(), 0xff494949u);
    EXPECT_EQ (light[17].getARGB(), 0xffbbbbbbu);
    EXPECT_EQ (light[19].getARGB(), 0xff3f3f3fu);
    // Valid entries run from 0 to 19. An index beyond either end yields transparent black instead
    // of reading outside the array.
    EXPECT_EQ (dark[20].getARGB(), 0u) << "outside the set";
    EXPECT_EQ (dark[-1].getARGB(), 0u);

    EXPECT_EQ (resources.themeColour (3).getARGB(), 0xffddddddu);
    resources.setSkin (1);
    EXPECT_EQ (resources.themeColour (3).getARGB(), 0xff3f3f3fu);
    resources.setSkin (2); // any other value is light too
    EXPECT_EQ (resources.themeColour (3).getARGB(), 0xff3f3f3fu);
}

TEST (SharedGuiResources, SkinChangesAreBroadcast)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } counter;

    juce::SharedResourcePointer<QelGuiSharedResources> resources;
    resources->addChangeListener (&counter);
    resources->setSkin (1);
    // Change messages are delivered asynchronously, so the count would still be 0 without pumping
    // the queue.
    qeltest::pumpPosted();
    EXPECT_EQ (counter.calls, 1);
    resources->setSkin (1);
    qeltest::pumpPosted();
    EXPECT_EQ (counter.calls, 1) << "the same skin again tells nobody";
    resources->setSkin (0);
    qeltest::pumpPosted();
    EXPECT_EQ (counter.calls, 2);
    // The broadcaster stores a plain pointer to the listener, and the shared object may outlive
    // this test, so the local counter has to be removed.
    resources->removeChangeListener (&counter);
}

//==============================================================================
struct ValueCounter : juce::Value::Listener
{
    void valueChanged (juce::Value&) override { ++calls; }
    int calls = 0;
};

TEST (ColourChangeButton, PublishesEveryPickedColourOnce)
{
    QelColorChangeButton button;
    EXPECT_EQ (button.currentColour.getARGB(), 0xff121212u);
    EXPECT_TRUE (button.pickedValue.getValue().isVoid());
    EXPECT_TRUE (button.getButtonText().isEmpty());

    ValueCounter owner;
    juce::Value ownersValue;
    // Makes both values share one source. The owner's listener then hears of changes the button
    // makes to its own pickedValue.
    ownersValue.referTo (button.pickedValue);
    ownersValue.addListener (&owner);

    juce::ColourSelector selector;
    // The selector is kept silent because the test delivers the callback by hand, which leaves
    // exactly one notification to count.
    selector.setCurrentColour (juce::Colour (0x80112233), juce::dontSendNotification);
    button.changeListenerCallback (&selector);
    qeltest::pumpPosted();
    EXPECT_EQ (button.currentColour.getARGB(), 0x80112233u) << "alpha kept";
    // The colour travels as a signed 32-bit integer. With a high alpha such as 0x80 the number is
    // negative, so the expected value needs the same cast.
    EXPECT_EQ ((int) ownersValue.getValue(), (int) 0x80112233u);
    EXPECT_EQ (owner.calls, 1);

    button.changeListenerCallback (&selector); // the same colour again
    qeltest::pumpPosted();
    EXPECT_EQ (owner.calls, 1) << "the same colour again notifies nobody";

    juce::ChangeBroadcaster stranger;
    // A sender that isn't a colour selector, or is null, must leave both the colour and the
    // published value as they were.
    button.changeListenerCallback (&stranger);
    button.changeListenerCallback (nullptr);
    qeltest::pumpPosted();
    EXPECT_EQ (owner.calls, 1);
    EXPECT_EQ (button.currentColour.getARGB(), 0x80112233u);
    ownersValue.removeListener (&owner);
}

//==============================================================================
TEST (ColourText, WrittenWithoutPaddingReadFromAnyText)
{
    EXPECT_EQ (qelutils::colourToText (juce::Colour (0xff59bed2)), "ff59bed2");
    EXPECT_EQ (qelutils::colourToText (juce::Colour (0x00202020)), "202020");
    EXPECT_EQ (qelutils::colourToText (juce::Colour (0x0000000a)), "a");

    // Digits are shifted in from the right and the oldest drop out. "0xff59bed2" loses its x and
    // becomes nine digits, of which the last eight count; text without any digit gives 0.
    const std::pair<const char*, juce::uint32> reads[] = {
        { "ff59bed2", 0xff59bed2 },
        { "0xff59bed2", 0xff59bed2 },
        { "FF59BED2", 0xff59bed2 },
        { "202020", 0x00202020 },
        { "ff 59-be:d2", 0xff59bed2 }, // anything not hexadecimal is skipped
        { "", 0x00000000 },
        { "zz", 0x00000000 },
        { "1ff59bed2", 0xff59bed2 }, // the last eight digits count
    };
    for (const auto& [text, argb] : reads)
        EXPECT_EQ (qelutils::colourFromText (text).getARGB(), argb) << text;

    // Leading zeros dropped in writing do no harm, since the reader treats missing digits as zero:
    // 0x00202020 goes out as "202020" and comes back whole.
    for (juce::uint32 argb : { 0xff59bed2u, 0x80000001u, 0x00202020u, 0u })
        EXPECT_EQ (qelutils::colourFromText (qelutils::colourToText (juce::Colour (argb))).getARGB(), argb);
}

TEST (UiStateIndex, ReadsLikeAtoiAndFallsBackToZero)
{
    const juce::Identifier key ("ui_centerpanel");
    // With four choices the valid results are 0 to 3. Parsing stops at the first character that
    // isn't a digit, so "3abc" gives 3 and "2.9" gives 2. A number out of range such as "4" falls
    // back to 0 and is not limited to 3.
    const std::pair<juce::var, int> cases[] = {
        { "2", 2 }, { " 3", 3 }, { "+1", 1 }, { "3abc", 3 }, { "2.9", 2 }, { 3, 3 }, { 2.7, 2 },
        { "4", 0 }, { "-1", 0 }, { "abc", 0 }, { "", 0 }, { "99999999999999999999", 0 }, { "-0", 0 },
    };
    for (const auto& [value, expected] : cases)
    {
        juce::ValueTree tree ("QELTRIVEXV2");
        tree.setProperty (key, value, nullptr);
        EXPECT_EQ (qelutils::readUiIndex (tree, key, 4), expected) << value.toString();
    }

    EXPECT_EQ (qelutils::readUiIndex (juce::ValueTree ("QELTRIVEXV2"), key, 4), 0) << "missing";
    EXPECT_EQ (qelutils::readUiIndex (juce::ValueTree(), key, 4), 0) << "no tree";
    juce::ValueTree tree ("QELTRIVEXV2");
    tree.setProperty (key, "0", nullptr);
    EXPECT_EQ (qelutils::readUiIndex (tree, key, 0), 0) << "no choices";
}
} // namespace
