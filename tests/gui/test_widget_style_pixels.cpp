#include "widget_style_test_support.h"

namespace
{
const juce::Colour red (0xffff0000), green (0xff00ff00), blue (0xff0000ff), white (0xffffffff), grey (0xff202020);

bool isMagenta (juce::Colour c) { return c.getAlpha() > 100 && c.getRed() > 120 && c.getGreen() < 80 && c.getBlue() > 60; }

int countPixels (const juce::Image& image, juce::Rectangle<int> area, bool (*test) (juce::Colour))
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}
}

TEST_F (WidgetStyleTest, LightButtonShowsANearBlackRimWhileOn)
{
    QelCLAF_SeqDirButton style;
    juce::TextButton button;
    button.setLookAndFeel (&style);
    button.setSize (200, 100);
    setButtonColours (button, blue, red, white, white);
    button.setToggleState (true, juce::dontSendNotification);

    button.setName ("light");
    auto image = paint (button);
    EXPECT_TRUE (isNear (image.getPixelAt (3, 50), 0xff050505)) << image.getPixelAt (3, 50).toString();
    EXPECT_TRUE (isNear (image.getPixelAt (100, 50), 0xffff0000));

    button.setName ("dark");
    image = paint (button);
    EXPECT_TRUE (isNear (image.getPixelAt (3, 50), 0xffff0000));

    button.setName ("light");
    button.setToggleState (false, juce::dontSendNotification);
    image = paint (button);
    EXPECT_TRUE (isNear (image.getPixelAt (3, 50), 0xff0000ff));
}

TEST_F (WidgetStyleTest, DisabledOutlinedButtonShowsOnlyADimOutline)
{
    QelCLAF_SeqDirButton2 style;
    juce::TextButton button ("Rnd");
    button.setLookAndFeel (&style);
    button.setSize (60, 30);
    setButtonColours (button, white, white, white, white);
    button.setToggleState (true, juce::dontSendNotification);
    button.setEnabled (false);
    button.setState (juce::Button::buttonOver);

    const auto image = paint (button);
    const auto edge = image.getPixelAt (0, 15);
    EXPECT_NEAR (edge.getAlpha(), 77, 2);

    for (int x = 3; x < 57; ++x)   // no fill, no hover outline, no text
        ASSERT_EQ (image.getPixelAt (x, 15).getAlpha(), 0) << x;

    button.setEnabled (true);
    EXPECT_GT (paint (button).getPixelAt (30, 5).getAlpha(), 0);   // enabled and on: the faint fill
}

TEST_F (WidgetStyleTest, BipolarMarksLightOnlyTheSideOfTheValue)
{
    QelTrivexv2_CLAF_PitchKnob2 style;
    juce::Slider knob;
    makeRotary (knob, 70, 100);
    knob.setLookAndFeel (&style);
    knob.setName ("Pitch");
    knob.setTextValueSuffix ("bipolar");
    knob.setColour (juce::Slider::thumbColourId, green);
    knob.setColour (juce::Slider::textBoxTextColourId, white);

    const juce::Rectangle<int> minus (0, 80, 35, 20), plus (35, 80, 35, 20);
    const struct { float pos; bool minusLit, plusLit; } cases[] = {
        { 0.49f, true, false }, { 0.5f, false, false }, { 0.51f, false, true },
    };

    for (const auto& c : cases)
    {
        const auto image = draw (70, 100, [&] (juce::Graphics& g)
        {
            style.drawRotarySlider (g, 0, 0, 70, 100, c.pos, 3.7699115f, 8.796459f, knob);
        });

        EXPECT_EQ (countPixels (image, minus, isMagenta) > 0, c.minusLit) << c.pos;
        EXPECT_EQ (countPixels (image, plus, isMagenta) > 0, c.plusLit) << c.pos;
    }

    knob.setName ("bal");   // no caption and no marks
    const auto image = draw (70, 100, [&] (juce::Graphics& g) { style.drawRotarySlider (g, 0, 0, 70, 100, 0.0f, 3.7699115f, 8.796459f, knob); });
    EXPECT_EQ (countPixels (image, minus, isMagenta), 0);
}

TEST_F (WidgetStyleTest, ModKnobWedgeGrowsFromTheTopToEitherSide)
{
    QelTrivexv2_CLAF_ModKnob style;
    juce::Slider knob;
    makeRotary (knob, 60, 60);
    knob.setLookAndFeel (&style);
    knob.setColour (juce::Slider::textBoxOutlineColourId, blue);
    knob.setColour (juce::Slider::trackColourId, green);

    const auto isGreen = [] (juce::Colour c) { return c.getGreen() > 150 && c.getBlue() < 100; };
    const auto isBlue = [] (juce::Colour c) { return c.getBlue() > 200 && c.getGreen() < 30; };

    const struct { float pos; bool left, right; } cases[] = { { 0.0f, true, false }, { 0.5f, false, false }, { 1.0f, false, true } };

    for (const auto& c : cases)
    {
        const auto image = draw (60, 60, [&] (juce::Graphics& g)
        {
            style.drawRotarySlider (g, 0, 0, 60, 60, c.pos, 3.7699115f, 8.796459f, knob);
        });

        const auto left = image.getPixelAt (6, 30), right = image.getPixelAt (54, 30);
        EXPECT_EQ (isGreen (left), c.left) << c.pos;
        EXPECT_EQ (isGreen (right), c.right) << c.pos;
        EXPECT_TRUE (isGreen (left) || isBlue (left)) << c.pos;
        EXPECT_TRUE (isGreen (right) || isBlue (right)) << c.pos;
        EXPECT_TRUE (isBlue (image.getPixelAt (21, 52)));   // past the wedge's reach the ring shows
    }
}

TEST_F (WidgetStyleTest, OctaveCellLitByTruncatedValue)
{
    QelCLAF_OctSlider style;
    juce::Slider octave (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    octave.setLookAndFeel (&style);
    octave.setRange (-1.0, 5.0);
    octave.setSize (100, 12);
    octave.setColour (juce::Slider::trackColourId, red);
    octave.setColour (juce::Slider::backgroundColourId, grey);

    const int centres[] = { 10, 30, 50, 70, 90 };
    const struct { double value; int lit; } cases[] = { { 2.7, 2 }, { -1.0, -1 }, { 5.0, -1 }, { 0.0, 0 } };

    for (const auto& c : cases)
    {
        octave.setValue (c.value, juce::dontSendNotification);
        const auto image = paint (octave);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (image.getPixelAt (centres[i], 6), i == c.lit ? red : grey) << c.value << " cell " << i;
    }

    octave.setEnabled (false);   // outlines only
    octave.setValue (2.0, juce::dontSendNotification);
    EXPECT_EQ (paint (octave).getPixelAt (50, 6).getAlpha(), 0);
}

TEST_F (WidgetStyleTest, ScrollbarThumbAlphaFollowsTheMouse)
{
    QelCLAF_Trivexv2_Scrollbar style;
    juce::ScrollBar bar (true);
    bar.setColour (juce::ScrollBar::thumbColourId, white);

    for (const auto& hoverAndAlpha : { std::pair { false, 0x7f }, { true, 0xff } })
    {
        const bool hover = hoverAndAlpha.first;
        const int alpha = hoverAndAlpha.second;
        const auto image = draw (10, 100, [&] (juce::Graphics& g)
        {
            style.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 50, hover, false);
        });
        EXPECT_EQ (image.getPixelAt (5, 45).getAlpha(), alpha);
        EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0);   // no track
    }

    const auto thin = draw (10, 100, [&] (juce::Graphics& g) { style.drawScrollbar (g, bar, 0, 0, 2, 100, true, 20, 50, false, false); });
    EXPECT_TRUE (isBlank (thin));
}

TEST_F (WidgetStyleTest, FlatMenuVeilAgainstTheMainOutline)
{
    QelCLAF_Trivexv2_FlatMenu flat;

    for (auto* style : { static_cast<juce::LookAndFeel*> (&mainStyle), static_cast<juce::LookAndFeel*> (&flat) })
    {
        style->setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0x00000000));
        style->setColour (juce::PopupMenu::textColourId, white);
    }

    const auto mainImage = draw (40, 40, [&] (juce::Graphics& g) { mainStyle.drawPopupMenuBackground (g, 40, 40); });
    EXPECT_TRUE (isNear (mainImage.getPixelAt (0, 20), 0x99ffffff));
    EXPECT_EQ (mainImage.getPixelAt (20, 20).getAlpha(), 0);

    const auto flatImage = draw (40, 40, [&] (juce::Graphics& g) { flat.drawPopupMenuBackground (g, 40, 40); });
    EXPECT_TRUE (isNear (flatImage.getPixelAt (0, 20), 0x1e000000));
    EXPECT_TRUE (isNear (flatImage.getPixelAt (20, 20), 0x1e000000));

    // a highlighted but inactive item is drawn unhighlighted
    mainStyle.setColour (juce::PopupMenu::highlightedBackgroundColourId, red);
    const auto item = draw (100, 22, [&] (juce::Graphics& g)
    {
        mainStyle.drawPopupMenuItem (g, { 0, 0, 100, 22 }, false, false, true, false, false, "Init", {}, nullptr, nullptr);
    });
    EXPECT_EQ (item.getPixelAt (95, 11).getAlpha(), 0);
}

TEST_F (WidgetStyleTest, SectionLabelAndInfoIconColours)
{
    QelCLAF_SectionLabel section;
    juce::Label label ({}, "S");
    label.setLookAndFeel (&section);
    label.setSize (80, 20);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff59bed2));

    label.setComponentID ("dark");
    auto image = paint (label);
    EXPECT_TRUE (isNear (image.getPixelAt (5, 0), 0x5959bed2, 2));
    EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0);

    label.setComponentID ("light");
    image = paint (label);
    EXPECT_TRUE (isNear (image.getPixelAt (5, 10), 0xff68c3d6, 1));
    EXPECT_TRUE (isNear (image.getPixelAt (5, 0), 0xff3f8796, 1));

    QelCLAF_InfoIcon info;
    juce::Label icon;
    icon.setLookAndFeel (&info);
    icon.setSize (20, 10);
    icon.setColour (juce::Label::textColourId, white);
    image = paint (icon);
    EXPECT_EQ (image.getPixelAt (3, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (6, 5).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (17, 5).getAlpha(), 0);
}

TEST_F (WidgetStyleTest, PowerAndCustomScaleButtonShapes)
{
    QelCLAF_PowerButton power;
    QelCLAF_CustomScaleButton scale;
    juce::TextButton button;
    button.setLookAndFeel (&power);
    button.setSize (20, 20);
    setButtonColours (button, white, red, white, white);

    auto image = paint (button);
    EXPECT_EQ (image.getPixelAt (10, 2), white);    // the bar
    EXPECT_EQ (image.getPixelAt (2, 10), white);    // the ring at radius 8 on the left
    EXPECT_EQ (image.getPixelAt (7, 3).getAlpha(), 0);   // the opening at the top
    EXPECT_EQ (image.getPixelAt (10, 14).getAlpha(), 0); // inside the ring, below the bar

    button.setLookAndFeel (&scale);
    button.setSize (30, 30);
    button.setToggleState (true, juce::dontSendNotification);
    image = paint (button);
    EXPECT_EQ (image.getPixelAt (2, 15), juce::Colour (0xff000000));
    EXPECT_EQ (image.getPixelAt (15, 15), red.brighter (0.2f));

    button.setSize (1, 30);
    EXPECT_TRUE (isBlank (paint (button)));

    // the power icon lies on a near-black ground only for a button named "light"
    QelCLAF_PowerButton2 power2;
    button.setLookAndFeel (&power2);
    button.setSize (30, 20);
    button.setName ("light");
    EXPECT_EQ (paint (button).getPixelAt (1, 1), juce::Colour (0xff030303));
    button.setName ("dark");
    EXPECT_EQ (paint (button).getPixelAt (1, 1).getAlpha(), 0);
    button.setLookAndFeel (nullptr);
}

TEST_F (WidgetStyleTest, PlainTextButtonsChangeOnlyWithTheirToggleState)
{
    mainStyle.setColour (juce::TextButton::textColourOffId, white);
    mainStyle.setColour (juce::TextButton::textColourOnId, red);

    juce::TextButton button ("OK");
    button.setSize (60, 24);
    setButtonColours (button, grey, blue, green, green);   // the text colours come from the style, not the button
    const auto plain = paint (button);
    EXPECT_EQ (plain.getPixelAt (2, 2), grey);

    button.setState (juce::Button::buttonOver);
    EXPECT_TRUE (sameImages (paint (button), plain));
    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (sameImages (paint (button), plain));
    button.setEnabled (false);
    EXPECT_TRUE (sameImages (paint (button), plain));

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paint (button).getPixelAt (2, 2), blue);

    // too narrow for its insets: the fill without text
    button.setToggleState (false, juce::dontSendNotification);
    button.setSize (4, 24);
    const auto narrow = paint (button);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ (narrow.getPixelAt (x, 12), grey);
}

TEST_F (WidgetStyleTest, ModuleStylesHoverRules)
{
    // a disabled knob under the mouse is drawn as an idle one; a number box
    // shows its hover state whether enabled or not
    QelModule_CLAF_Knob1 knobStyle;
    QelModule_CLAF_NumbBoxSlider boxStyle;
    juce::Slider knob, box;
    makeRotary (knob, 50, 60);
    makeRotary (box, 60, 20);
    knob.setLookAndFeel (&knobStyle);
    box.setLookAndFeel (&boxStyle);
    box.setName ("Swing");
    knob.setEnabled (false);
    box.setEnabled (false);

    mouse.over = false;
    const auto idleKnob = paint (knob), idleBox = paint (box);
    mouse.over = true;
    EXPECT_TRUE (sameImages (paint (knob), idleKnob));
    EXPECT_FALSE (sameImages (paint (box), idleBox));
    mouse.over = false;

    // a wave step at 0 is a flat line two pixels above the bottom
    QelModule_CLAF_WaveSlider waveStyle;
    juce::Slider wave (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    wave.setLookAndFeel (&waveStyle);
    wave.setSize (30, 40);
    wave.setRange (0.0, 1.0);
    wave.setValue (0.0);
    wave.setColour (juce::Slider::thumbColourId, white);
    wave.setTextValueSuffix ("4");
    auto image = paint (wave);
    EXPECT_GT (juce::jmax (image.getPixelAt (15, 37).getAlpha(), image.getPixelAt (15, 38).getAlpha()), 100);
    EXPECT_EQ (image.getPixelAt (15, 30).getAlpha(), 0x19);

    wave.setTextValueSuffix ({});
    image = paint (wave);
    EXPECT_EQ (image.getPixelAt (15, 38).getAlpha(), 0x19);

    // the step-rate-mode switch, off: left segment filled, right one outlined
    QelModule_CLAF_StepRateModeButton rateStyle;
    juce::TextButton rate;
    rate.setLookAndFeel (&rateStyle);
    rate.setSize (40, 16);
    setButtonColours (rate, grey, red, white, white);
    image = paint (rate);
    EXPECT_EQ (image.getPixelAt (4, 4), red);
    EXPECT_EQ (image.getPixelAt (36, 4).getAlpha(), 0);
    EXPECT_EQ (rateStyle.leftTextArea, juce::Rectangle<int> (0, 1, 19, 14));

    rate.setSize (2, 16);
    EXPECT_TRUE (isBlank (paint (rate)));
}
