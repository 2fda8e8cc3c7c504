#include "widget_style_test_support.h"

#include <functional>
#include <limits>

namespace
{
using Factory = std::function<std::unique_ptr<juce::LookAndFeel>()>;

template <typename Style>
std::pair<const char*, Factory> style (const char* name)
{
    return { name, [] { return std::make_unique<Style>(); } };
}

const std::vector<std::pair<const char*, Factory>>& allStyles()
{
    static const std::vector<std::pair<const char*, Factory>> styles {
        style<QelModule_CLAF_LfoButton> ("LfoButton"), style<QelModule_CLAF_FlatButton> ("ModuleFlatButton"),
        style<QelModule_CLAF_FlatPushButton> ("ModuleFlatPushButton"), style<QelModule_CLAF_LockButton> ("ModuleLockButton"),
        style<QelModule_CLAF_StepOnOffButton> ("StepOnOffButton"), style<QelModule_CLAF_StepRateModeButton> ("StepRateModeButton"),
        style<QelModule_CLAF_Knob1> ("Knob1"), style<QelModule_CLAF_NumbBoxSlider> ("ModuleNumbBox"),
        style<QelModule_CLAF_WaveSlider> ("WaveSlider"), style<QelCLAF_ProbLFO_ProbSlider> ("ProbSlider"),
        style<QelCLAF_SeqDirButton> ("SeqDirButton"), style<QelCLAF_SeqDirButton2> ("SeqDirButton2"),
        style<QelCLAF_CenterPanelSelButton> ("CenterPanelSelButton"), style<QelCLAF_MenuIconButton> ("MenuIconButton"),
        style<QelCLAF_ArrowButton> ("ArrowButton"), style<QelCLAF_MenuButton> ("MenuButton"),
        style<QelCLAF_FlatButton> ("FlatButton"), style<QelCLAF_FlatButtonLight> ("FlatButtonLight"),
        style<QelCLAF_FlatPushButton> ("FlatPushButton"), style<QelCLAF_PowerButton> ("PowerButton"),
        style<QelCLAF_LockButton> ("LockButton"), style<QelCLAF_ColorPickButton> ("ColorPickButton"),
        style<QelCLAF_PowerButton2> ("PowerButton2"), style<QelCLAF_CustomScaleButton> ("CustomScaleButton"),
        style<QelTrivexv2_CLAF_PitchKnob2> ("PitchKnob2"), style<QelTrivexv2_CLAF_PitchKnob3> ("PitchKnob3"),
        style<QelTrivexv2_CLAF_CyberKnob> ("CyberKnob"), style<QelTrivexv2_CLAF_ModKnob> ("ModKnob"),
        style<QelTrivexv2_CLAF_NumbBoxSlider> ("NumbBox"), style<QelCLAF_OctSlider> ("OctSlider"),
        style<QelCLAF_OctSliderLight> ("OctSliderLight"), style<QelCLAF_VerticalSlider> ("VerticalSlider"),
        style<QelCLAF_TooltipLabel> ("TooltipLabel"), style<QelCLAF_PitchDispLabel> ("PitchDispLabel"),
        style<QelCLAF_SectionLabel> ("SectionLabel"), style<QelCLAF_InfoIcon> ("InfoIcon"),
        style<QelCLAF_Trivexv2_Scrollbar> ("Scrollbar"), style<QelCLAF_Trivexv2_Main> ("Main"),
        style<QelCLAF_Trivexv2_FlatMenu> ("FlatMenu"), style<QelModule_CLAF_FlatMenu> ("ModuleFlatMenu"),
        style<QelModule_CLAF_UnitPanel> ("UnitPanel"),
    };
    return styles;
}

// Styles that draw sliders themselves; the others leave sliders to the
// framework, which is not asked to take wild values here.
bool drawsSliders (const juce::String& name)
{
    return juce::StringArray { "Knob1", "ModuleNumbBox", "WaveSlider", "ProbSlider", "PitchKnob2", "PitchKnob3", "CyberKnob",
                               "ModKnob", "NumbBox", "OctSlider", "OctSliderLight", "VerticalSlider" }.contains (name);
}

std::vector<std::unique_ptr<juce::Component>> widgetsFor (juce::LookAndFeel& lf, int w, int h)
{
    std::vector<std::unique_ptr<juce::Component>> widgets;
    const auto add = [&] (juce::Component* c) { c->setLookAndFeel (&lf); c->setSize (w, h); widgets.emplace_back (c); };

    add (new juce::TextButton ("Rnd"));
    add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
    add (new juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox));
    add (new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox));
    add (new juce::Label ({}, "SEQ1"));
    add (new juce::ComboBox());
    add (new juce::ScrollBar (true));
    return widgets;
}
}

TEST_F (WidgetStyleTest, EveryStyleExistsAndSurvivesAnySizeStateTextAndValue)
{
    ASSERT_EQ (allStyles().size(), 41u);

    const double values[] = { 0.5, -3.0, 1.0e300, 1.0e7, -1.0e12, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
    const char* texts[] = { "", "Rnd", "On/Off", "<", "c>", "Lock", "Rnd ", "Start ", "Goct", "Smth", "light", "dark",
                            "bipolar", "bal", "Swing", "stepratemode2", "13", "0", "x" };
    const std::pair<int, int> sizes[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 7 }, { 7, 3 }, { 1, 40 }, { 41, 1 }, { 33, 17 } };

    for (const auto& [name, make] : allStyles())
    {
        SCOPED_TRACE (name);
        auto lf = make();

        for (const auto& size : sizes)
        {
            const int w = size.first, h = size.second;
            auto widgets = widgetsFor (*lf, w, h);
            juce::Value wild;

            for (auto& widget : widgets)
            {
                if (auto* s = dynamic_cast<juce::Slider*> (widget.get()))
                    s->getValueObject().referTo (wild);
            }

            for (size_t i = 0; i < std::size (texts); ++i)
            {
                const juce::String text (texts[i]);
                const auto v = drawsSliders (name) ? values[i % std::size (values)] : 0.5;
                wild = v;
                mouse.over = (i & 1) != 0;
                mouse.down = (i & 2) != 0;

                for (auto& widget : widgets)
                {
                    widget->setName (text);
                    widget->setComponentID (text);
                    widget->setEnabled ((i & 4) == 0);

                    if (auto* b = dynamic_cast<juce::TextButton*> (widget.get()))
                    {
                        b->setButtonText (text);
                        b->setToggleState ((i & 1) != 0, juce::dontSendNotification);
                        b->setConnectedEdges ((int) i & 15);
                        b->setState ((i & 2) != 0 ? juce::Button::buttonDown : juce::Button::buttonOver);
                    }
                    else if (auto* s = dynamic_cast<juce::Slider*> (widget.get()))
                    {
                        s->setTextValueSuffix (text);
                    }

                    paint (*widget);
                }

                // popup-menu drawing and sizes, including degenerate areas
                draw (w, h, [&] (juce::Graphics& g)
                {
                    lf->drawPopupMenuBackground (g, w, h);
                    lf->drawPopupMenuItem (g, { 0, 0, w, h }, (i & 1) != 0, (i & 2) != 0, (i & 4) != 0, true, true,
                                           text, text, nullptr, nullptr);
                    lf->drawScrollbar (g, *static_cast<juce::ScrollBar*> (widgets.back().get()), 0, 0, w, h, true, -5, w + h, true, false);
                });

                int iw = 0, ih = 0;
                lf->getIdealPopupMenuItemSize (text, (i & 1) != 0, (int) i - 3, iw, ih);
            }

            // wild positions straight into the drawing operation the style overrides
            if (drawsSliders (name))
            {
                const bool rotary = juce::StringArray { "Knob1", "ModuleNumbBox", "PitchKnob2", "PitchKnob3", "CyberKnob",
                                                        "ModKnob", "NumbBox" }.contains (name);
                auto& slider = *static_cast<juce::Slider*> (widgets[rotary ? 1 : 2].get());

                for (float pos : { -10.0f, 0.5f, 10.0f, 1.0e30f, -1.0e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
                    draw (w, h, [&] (juce::Graphics& g)
                    {
                        if (rotary)
                            lf->drawRotarySlider (g, 0, 0, w, h, pos, 3.7699115f, 8.796459f, slider);
                        else
                            lf->drawLinearSlider (g, 0, 0, w, h, pos, pos, pos, juce::Slider::LinearVertical, slider);
                    });
            }

            for (auto& widget : widgets)
                widget->setLookAndFeel (nullptr);
        }

    }
}

TEST_F (WidgetStyleTest, OneStyleForTwoSizesDrawsEachAsAFreshStyleWould)
{
    const std::pair<int, int> sizes[] = { { 40, 20 }, { 64, 80 } };

    for (const auto& [name, make] : allStyles())
    {
        auto shared = make();
        std::unique_ptr<juce::LookAndFeel> fresh[] = { make(), make() };
        std::vector<std::unique_ptr<juce::Component>> sharedWidgets[2], freshWidgets[2];

        for (int k = 0; k < 2; ++k)
        {
            sharedWidgets[k] = widgetsFor (*shared, sizes[k].first, sizes[k].second);
            freshWidgets[k] = widgetsFor (*fresh[k], sizes[k].first, sizes[k].second);

            for (auto* set : { &sharedWidgets[k], &freshWidgets[k] })
                for (auto& w : *set)
                {
                    w->setName ("Swing");
                    if (auto* s = dynamic_cast<juce::Slider*> (w.get()))
                    {
                        s->setRange (0.0, 2.0);
                        s->setValue (0.7, juce::dontSendNotification);
                        s->setTextValueSuffix ("bipolar");
                    }
                    if (auto* b = dynamic_cast<juce::TextButton*> (w.get()))
                        b->setButtonText (k == 0 ? "Rnd" : "Sin");
                }
        }

        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < 2; ++k)
                for (size_t i = 0; i < sharedWidgets[k].size(); ++i)
                {
                    // the fresh style draws its widget twice, so that its own first-paint work is done
                    paint (*freshWidgets[k][i]);
                    EXPECT_TRUE (sameImages (paint (*sharedWidgets[k][i]), paint (*freshWidgets[k][i])))
                        << name << ", widget " << i << ", size " << k;
                }

        for (auto* set : { &sharedWidgets[0], &sharedWidgets[1], &freshWidgets[0], &freshWidgets[1] })
            for (auto& w : *set)
                w->setLookAndFeel (nullptr);
    }
}

TEST_F (WidgetStyleTest, UnknownIconAndShapeKeysDrawNothingAndLeaveTheMapsAlone)
{
    QelModule_CLAF_LfoButton buttonStyle;
    QelModule_CLAF_WaveSlider waveStyle;
    const auto waveCount = buttonStyle.shapeMaps->waveIcons.size();
    const auto shapeCount = buttonStyle.shapeMaps->indexedShapes.size();

    juce::TextButton button ("sin");
    button.setLookAndFeel (&buttonStyle);
    button.setSize (30, 30);
    setButtonColours (button, juce::Colour (0x00000000), juce::Colour (0x00000000), juce::Colours::white, juce::Colours::white);
    EXPECT_TRUE (isBlank (paint (button)));

    button.setButtonText ("Sin");   // the known key does draw
    EXPECT_FALSE (isBlank (paint (button)));

    juce::Slider wave (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    wave.setLookAndFeel (&waveStyle);
    wave.setSize (30, 40);
    wave.setValue (0.5);
    wave.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    wave.setTextValueSuffix ({});
    const auto tintOnly = paint (wave);
    wave.setTextValueSuffix ("13");
    EXPECT_TRUE (sameImages (paint (wave), tintOnly));
    wave.setTextValueSuffix ("12");
    EXPECT_FALSE (sameImages (paint (wave), tintOnly));

    EXPECT_EQ (buttonStyle.shapeMaps->waveIcons.size(), waveCount);
    EXPECT_EQ (buttonStyle.shapeMaps->indexedShapes.size(), shapeCount);
    EXPECT_EQ (buttonStyle.shapeMaps->waveIcons.count ("sin"), 0u);
    EXPECT_EQ (buttonStyle.shapeMaps->indexedShapes.count ("13"), 0u);

    button.setLookAndFeel (nullptr);
    wave.setLookAndFeel (nullptr);
}
