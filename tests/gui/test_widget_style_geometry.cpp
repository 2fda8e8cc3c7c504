#include "widget_style_test_support.h"

using juce::Rectangle;

TEST_F (WidgetStyleTest, RowButtonOutlinesFollowTheButtonAndItsConnectedEdges)
{
    QelCLAF_SeqDirButton style;
    juce::TextButton button ("Rnd");
    button.setLookAndFeel (&style);
    button.setSize (40, 20);
    paint (button);

    const auto& geo = style.geometry;
    EXPECT_EQ (geo.innerArea, Rectangle<float> (1, 1, 38, 18));
    EXPECT_EQ (geo.outerOutline.getBounds(), Rectangle<float> (0.5f, 0.5f, 39, 19));
    EXPECT_EQ (geo.innerOutline.getBounds(), Rectangle<float> (1.5f, 1.5f, 37, 17));
    EXPECT_EQ (qelstyle::trimmedTextArea (geo.innerArea), Rectangle<int> (1, 2, 38, 17));

    const auto rnd = QelCLAF_SeqDirButton::fontFor ("Rnd", {}, geo.innerArea.getHeight());
    EXPECT_EQ (rnd.getTypefaceName(), "Bold");
    EXPECT_NEAR (rnd.getHeightInPoints(), 12.78f, 0.01f);

    // the component name wins over the text
    const auto trig = QelCLAF_SeqDirButton::fontFor ("Pre", "SeqTrig", 18.0f);
    EXPECT_EQ (trig.getTypefaceName(), "Bold");
    EXPECT_NEAR (trig.getHeightInPoints(), 14.4f, 0.01f);
    EXPECT_EQ (QelCLAF_SeqDirButton::fontFor ("x", {}, 18.0f).getTypefaceName(), "Black");

    const auto corner = [&] (float x, float y) { return geo.outerOutline.contains (x, y); };

    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    paint (button);
    EXPECT_TRUE (corner (0.8f, 0.8f));
    EXPECT_TRUE (corner (0.8f, 19.2f));
    EXPECT_FALSE (corner (39.2f, 0.8f));
    EXPECT_FALSE (corner (39.2f, 19.2f));

    button.setConnectedEdges (15);
    paint (button);
    for (auto [x, y] : { std::pair { 0.8f, 0.8f }, { 39.2f, 0.8f }, { 0.8f, 19.2f }, { 39.2f, 19.2f } })
        EXPECT_TRUE (corner (x, y)) << x << ", " << y;

    // a button 1 pixel high has no background shape
    button.setSize (40, 1);
    paint (button);
    EXPECT_TRUE (geo.outerOutline.isEmpty());
}

TEST_F (WidgetStyleTest, MenuIconBarsAndMenuButtonFrames)
{
    QelCLAF_MenuIconButton icon;
    juce::TextButton iconButton;
    iconButton.setLookAndFeel (&icon);

    const struct { int side; Rectangle<int> top, middle, bottom; } bars[] = {
        { 20, { 1, 1, 18, 3 }, { 1, 9, 18, 3 }, { 1, 17, 18, 3 } },
        { 30, { 2, 2, 26, 5 }, { 2, 13, 26, 5 }, { 2, 24, 26, 5 } },
    };

    for (const auto& c : bars)
    {
        iconButton.setSize (c.side, c.side);
        paint (iconButton);
        EXPECT_EQ (icon.topBar, c.top);
        EXPECT_EQ (icon.middleBar, c.middle);
        EXPECT_EQ (icon.bottomBar, c.bottom);
    }

    // one style, two sizes: the geometry follows the button painted
    QelCLAF_MenuButton menu;
    juce::TextButton wide ("menu"), tall ("<");
    wide.setLookAndFeel (&menu);
    tall.setLookAndFeel (&menu);
    wide.setSize (60, 20);
    tall.setSize (40, 30);

    for (int round = 0; round < 2; ++round)
    {
        paint (wide);
        EXPECT_EQ (menu.frameArea, Rectangle<int> (1, 1, 58, 18));
        EXPECT_EQ (menu.textArea, Rectangle<int> (2, 1, 56, 18));
        paint (tall);
        EXPECT_EQ (menu.frameArea, Rectangle<int> (1, 1, 38, 28));
        EXPECT_EQ (menu.leftArrow.getBounds(), Rectangle<float> (12, 7.5f, 16, 15));
    }
}

TEST_F (WidgetStyleTest, OctaveCellsAndVerticalTrackWidths)
{
    QelCLAF_OctSlider octave;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&octave);

    const struct { int width; float cell, xs[5]; } layouts[] = {
        { 100, 16.0f, { 2, 22, 42, 62, 82 } },
        { 20, 3.2f, { 0, 4.2f, 8.4f, 12.6f, 16.8f } },
    };

    for (const auto& l : layouts)
    {
        slider.setSize (l.width, 12);
        paint (slider);

        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR (octave.layout.cells[i].getX(), l.xs[i], 1.0e-4f) << l.width << " cell " << i;
            EXPECT_NEAR (octave.layout.cells[i].getWidth(), l.cell, 1.0e-4f);
            EXPECT_EQ (octave.layout.cells[i].getHeight(), 12.0f);
        }
    }

    EXPECT_EQ (OctaveCells::selectedIndex (2.7), 2);
    EXPECT_EQ (OctaveCells::selectedIndex (-1.0), -1);
    EXPECT_EQ (OctaveCells::selectedIndex (5.0), -1);
    EXPECT_EQ (OctaveCells::selectedIndex (std::numeric_limits<double>::quiet_NaN()), -1);

    QelCLAF_VerticalSlider vertical;
    juce::Slider line (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    line.setLookAndFeel (&vertical);

    for (const auto& widthAndTrack : { std::pair { 10, 2.0f }, { 30, 4.0f } })
    {
        const int width = widthAndTrack.first;
        const float track = widthAndTrack.second;
        draw (40, 100, [&] (juce::Graphics& g)
        {
            vertical.drawLinearSlider (g, 0, 0, width, 100, 50.0f, 100.0f, 0.0f, juce::Slider::LinearVertical, line);
        });
        EXPECT_FLOAT_EQ (vertical.trackWidth, track) << width;
    }
}

TEST_F (WidgetStyleTest, ModuleButtonIconThicknessIsKeptAfterRndUntilTheSizeChanges)
{
    QelModule_CLAF_LfoButton style;
    juce::TextButton button ("Sin");
    button.setLookAndFeel (&style);
    button.setSize (40, 40);

    paint (button);
    EXPECT_FLOAT_EQ (style.iconStrokeThickness, 0.09f * 34.0f);
    EXPECT_EQ (style.iconArea, Rectangle<float> (3, 3, 34, 34));

    button.setButtonText ("Rnd");
    paint (button);
    EXPECT_FLOAT_EQ (style.iconStrokeThickness, 3.4f);

    button.setButtonText ("Sin");
    paint (button);
    EXPECT_FLOAT_EQ (style.iconStrokeThickness, 3.4f);

    button.setSize (40, 20);
    paint (button);
    EXPECT_FLOAT_EQ (style.iconStrokeThickness, 1.53f);
}

TEST_F (WidgetStyleTest, PitchKnobTrackKeepsItsWidthUntilTheSizeChanges)
{
    QelTrivexv2_CLAF_PitchKnob2 style, fresh;
    juce::Slider knob, reference;
    makeRotary (knob, 60, 80);
    makeRotary (reference, 62, 80);
    knob.setLookAndFeel (&style);
    reference.setLookAndFeel (&fresh);

    paint (knob);
    const auto lightTrack = style.geometry.trackPath.getBounds();

    knob.setTextValueSuffix ("dark");
    paint (knob);
    EXPECT_EQ (style.geometry.trackPath.getBounds(), lightTrack);

    knob.setSize (62, 80);
    reference.setTextValueSuffix ("dark");
    paint (knob);
    paint (reference);
    EXPECT_EQ (style.geometry.trackPath.getBounds(), fresh.geometry.trackPath.getBounds());
    EXPECT_GT (style.geometry.trackPath.getBounds().getWidth(), lightTrack.getWidth() + 0.5f);
}

TEST_F (WidgetStyleTest, FlatIconButtonsFitTheirIcons)
{
    // a padlock on 30 x 20 is 20 high and centred
    auto lock = qelicons::closedPadlock();
    lock.applyTransform (qelstyle::fitTransform (lock, 30.0f, 20.0f));
    const auto b = lock.getBounds();
    EXPECT_NEAR (b.getHeight(), 20.0f, 0.01f);
    EXPECT_NEAR (b.getCentreX(), 15.0f, 0.01f);

    // nothing to fit into: the icon stays as it is
    auto same = qelicons::openPadlock();
    EXPECT_EQ (same.getBounds(), (same.applyTransform (qelstyle::fitTransform (same, 0.5f, 20.0f)), same.getBounds()));
}

TEST_F (WidgetStyleTest, TooltipsOpenAwayFromTheMouseAndStayInside)
{
    const Rectangle<int> parent (0, 0, 1000, 1000);

    const auto lowerRight = mainStyle.getTooltipBounds ("Mod Depth", { 800, 800 }, parent);
    EXPECT_EQ (lowerRight.getRight(), 788);
    EXPECT_EQ (lowerRight.getBottom(), 794);

    const auto upperLeft = mainStyle.getTooltipBounds ("Mod Depth", { 100, 100 }, parent);
    EXPECT_EQ (upperLeft.getPosition(), juce::Point<int> (124, 106));

    const auto pushed = mainStyle.getTooltipBounds ("a rather long tooltip text", { 60, 10 }, { 0, 0, 100, 100 });
    EXPECT_TRUE (Rectangle<int> (0, 0, 100, 100).contains (pushed));
    EXPECT_EQ (pushed.getX(), 0);

    // longer than 400 pixels: balanced lines
    const auto wrapped = layoutTooltipText (juce::String::repeatedString ("word ", 60), juce::Colours::white);
    EXPECT_GT (wrapped.getNumLines(), 1);
    EXPECT_LE (wrapped.getWidth(), 400.0f);
}

TEST_F (WidgetStyleTest, MenuFamilyProportions)
{
    const struct { const qelmenu::Settings* settings; int itemHeight; float font; } fonts[] = {
        { &qelmenu::mainSettings, 22, 12.0f }, { &qelmenu::flatMenuSettings, 22, 16.0f },
        { &qelmenu::moduleFlatMenuSettings, 22, 16.0f }, { &qelmenu::unitPanelSettings, 22, 14.0f },
        { &qelmenu::flatMenuSettings, 10, 8.0f / 1.2f }, { &qelmenu::moduleFlatMenuSettings, 10, 8.0f / 1.2f },
    };

    for (const auto& f : fonts)
        EXPECT_FLOAT_EQ (qelmenu::itemFontHeight (*f.settings, f.itemHeight), f.font) << f.itemHeight;

    int w = 0, h = 0;
    mainStyle.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (50, 10));
    mainStyle.getIdealPopupMenuItemSize ({}, true, 25, w, h);
    EXPECT_EQ (h, 2);
    mainStyle.getIdealPopupMenuItemSize ("Init", false, 0, w, h);
    EXPECT_EQ (h, 22);
    EXPECT_EQ (w, (int) std::ceil (juce::Font (17.0f).getStringWidthFloat ("Init")) + 44);

    QelCLAF_Trivexv2_FlatMenu flat;
    juce::ComboBox box;
    box.setSize (100, 20);
    juce::Label label;

    mainStyle.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), Rectangle<int> (1, 2, 80, 19));
    EXPECT_NEAR (label.getFont().getHeightInPoints(), 13.0f, 0.01f);

    flat.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), Rectangle<int> (1, 2, 75, 19));
    EXPECT_NEAR (label.getFont().getHeightInPoints(), 12.0f, 0.01f);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
}
