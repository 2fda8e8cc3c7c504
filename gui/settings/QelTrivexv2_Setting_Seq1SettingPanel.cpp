/*
 * Builds and runs a settings area with four sliders styled as number boxes, a section label, a
 * transpose switch and a scale panel. The constructor prepares the controls first and then ties
 * the sliders to their parameters; from there the attachments carry values both ways.
 * computeLayout fills layoutAreas, from which resized places the controls and paint draws the
 * captions, so all three must agree on what each index means. A change of skin or base colour is
 * applied by updateColours, which recolours the controls and forces a new layout.
 */
#include "gui/settings/QelTrivexv2_Setting_Seq1SettingPanel.h"
#include "processor/ParameterTables.h"

QelTrivexv2_Setting_Seq1SettingPanel::QelTrivexv2_Setting_Seq1SettingPanel (juce::AudioProcessorValueTreeState& state,
                                                                            QelRootScaleHandler* scaleHandler)
{
    const int skin = sharedResources->skin;

    scalePanel = std::make_unique<QelTrivexv2_Scale_ScalePanelMain> (state, scaleHandler);
    addAndMakeVisible (*scalePanel);

    addAndMakeVisible (transposeLocationSwitch);
    transposeLocationSwitch.bindToParameter (state, ParamId::of (ParamIndex::transposePrePost));

    addAndMakeVisible (sectionLabel);
    sectionLabel.setLookAndFeel (&sectionLabelStyle);
    sectionLabel.setEditable (false);
    sectionLabel.setComponentID (skin == 0 ? "dark" : "light");
    sectionLabel.setText ("SEQ1", juce::dontSendNotification);
    sectionLabel.setColour (juce::Label::textColourId, skin == 0 ? panelColours[6] : juce::Colour (0xff202020));
    sectionLabel.setColour (juce::Label::backgroundColourId, panelColours[6]);

    struct Box { juce::Slider& slider; const char* name; const char* tooltip; int index; };
    const Box boxes[] = {
        { globalOctaveBox, "Goct", "Global Octave  :  sets the global octave state (-2 to +2 oct)", ParamIndex::globalOctave },
        { transposeBox, "Transp", "Transpose  :  sets the transpose value (-12 to +12 semitones)", ParamIndex::transpose },
        { knobRangeBox, "Knob Range", "Knob Range  :  sets the octave range of seq1 knobs (1 to 5 oct)", ParamIndex::seq1KnobRange },
        { swingBox, "Swing", "Swing  :  sets the swing amount (-100 to +100 %)", ParamIndex::swing },
    };
    for (auto& b : boxes)
    {
        setupNumberBox (b.slider, skin);
        b.slider.setName (b.name);
        b.slider.setTooltip (b.tooltip);
    }
    // A separate pass after the setup: a SliderAttachment gives its slider the range of the
    // parameter, and the setRange call in setupNumberBox would overwrite that if it ran later.
    for (auto& b : boxes)
    {
        attachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (state, ParamId::of (b.index), b.slider));
        b.slider.setComponentID (ParamId::of (b.index));
    }
}

QelTrivexv2_Setting_Seq1SettingPanel::~QelTrivexv2_Setting_Seq1SettingPanel()
{
    // A colour update still in the queue would call updateColours on a panel that is being taken
    // down.
    cancelPendingUpdate();
    // The attachments refer to the sliders, so they go while the sliders still exist.
    while (attachments.size() > 0)
        attachments.removeLast();
    scalePanel.reset();
}

void QelTrivexv2_Setting_Seq1SettingPanel::setupNumberBox (juce::Slider& box, int skin)
{
    addAndMakeVisible (box);
    box.setLookAndFeel (&numberBoxStyle);
    box.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    box.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    // From 1.3 pi to 2.7 pi, measured clockwise from the top: a sweep of 252 degrees with the
    // middle of the travel pointing straight up and the gap at the bottom.
    box.setRotaryParameters (4.0840702f, 8.4823008f, false);
    box.setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    box.setRange (0.0, 1.0, 0.01);
    const bool light = skin != 0;
    box.setColour (juce::Slider::backgroundColourId, (light ? *sharedResources->lightColours : *sharedResources->darkColours)[18]);
    box.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (light ? 0xff202020u : 0xffaaaaaau));
    box.setColour (juce::Slider::textBoxTextColourId, juce::Colour (light ? 0xff121212u : 0xffd0d0d0u));
}

void QelTrivexv2_Setting_Seq1SettingPanel::computeLayout()
{
    // With unchanged bounds the rectangles stay as they are, which is why updateColours spoils
    // cachedBounds before it asks for a new layout.
    if (! updateCachedBounds())
        return;

    const int w = getWidth(), h = getHeight();
    // Truncates towards zero, so small panels can yield 0; the jmax calls below keep the gaps at 1
    // pixel or more.
    const auto t = [] (int v, float k) { return (int) ((float) v * k); };
    auto& a = layoutAreas;

    // The left margin is taken from the height too, so the label sits equally far from the top and
    // left edges. At 640 x 130, top is 9 and colW is 80.
    const int top = t (h, 0.07f);
    const int colW = t (w, 0.125f);
    a[0] = { top, top, colW, t (h, 0.24f) };
    const int g = juce::jmax (t (h, 0.075f), 1);
    a[12] = { top, top + t (h, 0.24f) + g, colW, t (h, 0.2f) };
    const int m = juce::jmax (t (w, 0.01f), 1);
    const int u = juce::jmax (t (h, 0.06f), 1);
    const int sy = top + t (h, 0.24f) + g + t (h, 0.2f) + u;
    const int e = t (h, 0.95f);
    // The switch fills what is left down to 95 % of the height. At height 130 it runs from y 82 to
    // 123; on a tiny panel the clamps give it height 0 instead of a negative one.
    a[13] = { top + m, juce::jmin (sy, e), juce::jmax (colW - 2 * m, 0), juce::jmax (e - sy, 0) };

    const int x1 = top + colW + m;
    const int b = t (w, 0.38f);
    const int gridH = t (h, 0.96f);
    a[1] = { x1, 0, b, gridH };
    // x1 contains a margin derived from the height, so a narrow, tall panel could push this column
    // past the right edge; the clamps then leave it empty.
    a[2] = { juce::jmin (x1 + b, w), 0, juce::jmax (w - x1 - b, 0), t (h, 0.98f) };
    a[11] = a[2].reduced (1);

    const int c = t (juce::jmax (b - 2, 0), 0.45f);
    const int k = t (b, 0.05f);
    // Centres the two columns and the gap between them. At 640 x 130, b is 243, c 108 and k 12,
    // which leaves 15 pixels: left becomes 95 + 7 = 102 and right 222.
    const int left = x1 + t (b - k - 2 * c, 0.5f);
    const int right = left + c + k;
    // Caption height is about 39 % of half the grid less two margins. At height 130: 124 - 62 - 14
    // = 48, and 48 - 29 gives 19.
    const int v = juce::jmax (gridH - t (gridH, 0.5f) - 2 * u, 0);
    const int ch = v - t (v, 0.61f);
    const int row1 = u, row2 = h / 2 + u;
    a[3] = { left, row1, c, ch };
    a[4] = { right, row1, c, ch };
    a[5] = { left, row2, c, ch };
    a[6] = { right, row2, c, ch };

    const bool light = sharedResources->isLightSkin();
    // The light skin sets taller boxes closer to their captions. With height 130 and captions of
    // 19, the gap is 2 and the box 23 high, against 11 and 19 on the dark skin.
    const int d = light ? juce::jmax (t (h, 0.02f), 2) : juce::jmax (t (h, 0.09f), 2);
    const int bh = t (ch, light ? 1.25f : 1.0f);
    // Box 7 + i belongs to caption 3 + i, in the order top left, top right, bottom left, bottom
    // right.
    for (int i = 0; i < 4; ++i)
        a[(size_t) (7 + i)] = { a[(size_t) (3 + i)].getX(), a[(size_t) (3 + i)].getY() + ch + d, c, bh };
}

void QelTrivexv2_Setting_Seq1SettingPanel::resized()
{
    computeLayout();
    globalOctaveBox.setBounds (layoutAreas[7]);
    transposeBox.setBounds (layoutAreas[8]);
    knobRangeBox.setBounds (layoutAreas[9]);
    swingBox.setBounds (layoutAreas[10]);
    if (scalePanel != nullptr)
        scalePanel->setBounds (layoutAreas[11]);
    transposeLocationSwitch.setBounds (layoutAreas[13]);
    sectionLabel.setBounds (layoutAreas[0]);
}

void QelTrivexv2_Setting_Seq1SettingPanel::paint (juce::Graphics& g)
{
    const bool light = sharedResources->isLightSkin();
    const auto& a = layoutAreas;
    const auto just = juce::Justification::centred;

    // The caption above Pre/Post takes the colour of the four box captions,
    // so it reads on both skins.
    const auto captionColour = light ? sharedResources->lightColours->colours[7].darker (0.9f) : juce::Colour (0xbbffffff);
    const juce::String typeface = light ? "Bold" : "Medium";

    g.setColour (captionColour);
    g.setFont (juce::Font ("Bold", 1.0f, juce::Font::bold).withPointHeight (0.58f * (float) a[12].getHeight()));
    g.drawFittedText ("Transp", a[12], just, 1, 0.3f);

    if (! light)
    {
        // Only the dark skin puts a bar of roughly 10 % white behind each caption. The caption
        // colour has to be set again afterwards, as the bars use the same Graphics colour.
        g.setColour (juce::Colour (0x19ffffff));
        for (int i = 3; i <= 6; ++i)
            g.fillRect (a[(size_t) i]);
        g.setColour (captionColour);
    }

    const auto font = juce::Font (typeface, 1.0f, juce::Font::bold);
    const float capH = (float) a[3].getHeight();
    g.setFont (font.withPointHeight (0.7f * capH));
    g.drawFittedText ("Goct", a[3], just, 1, 0.3f);
    g.drawFittedText ("Transp", a[4], just, 1, 0.3f);
    g.drawFittedText ("Swing", a[6], just, 1, 0.3f);
    // The longest caption gets a slightly smaller font; fitted text may also be squeezed to 30 %
    // of its width.
    g.setFont (font.withPointHeight (0.65f * capH));
    g.drawFittedText ("Knob Range", a[5], just, 1, 0.3f);
}

void QelTrivexv2_Setting_Seq1SettingPanel::updateColours()
{
    const bool light = sharedResources->isLightSkin();
    sectionLabel.setComponentID (light ? "light" : "dark");
    sectionLabel.setColour (juce::Label::textColourId, light ? juce::Colour (0xff202020) : panelColours[6]);
    sectionLabel.setColour (juce::Label::backgroundColourId, panelColours[6]);

    for (auto* s : { &globalOctaveBox, &transposeBox, &knobRangeBox, &swingBox })
    {
        s->setColour (juce::Slider::backgroundColourId, sharedResources->currentColours()[18]);
        s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (light ? 0xff202020u : 0xffaaaaaau));
        s->setColour (juce::Slider::textBoxTextColourId, juce::Colour (light ? 0xffccccccu : 0xffd0d0d0u));
    }

    if (scalePanel != nullptr)
        scalePanel->setBaseColour (panelColours[6]);
    // The switch has its palette entry written directly, so its own updateColours must follow for
    // the controls in it to pick the colour up.
    transposeLocationSwitch.panelColours[6] = panelColours[6];
    transposeLocationSwitch.updateColours();

    // The layout depends on the skin.
    cachedBounds.setWidth (0);
    // Goes through resized, not just computeLayout, because only resized passes the new rectangles
    // on to the controls.
    resized();
    repaint();
}
