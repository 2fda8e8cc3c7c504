/*
 * Sets an LFO's rate and phase either as one value with a knob or as a range with a two-thumb
 * slider, a switch choosing between them for each. Slider and button callbacks recognise the
 * control by its component ID and rewrite text strings that paint draws straight onto the panel,
 * so a changed string needs its area repainted. On a switch change applyRangeState and
 * refreshRangeTexts get opposite flags, since the knob's text is live when the range is not.
 * computeLayout fills the rectangles that resized and paint read.
 */
#include "gui/modulation/QelProbLFO_MainPanel.h"
#include "gui/modulation/ModControlParts.h"
#include "gui/shell/LayoutScaling.h"
#include "processor/ParameterTables.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

juce::String percentOf (double v)
{
    // Cuts off rather than rounds, then pads to three digits: 0.426 gives "042%" and 1.0 gives
    // "100%".
    return juce::String ((int) ((float) v * 100.0f)).paddedLeft ('0', 3) + "%";
}
} // namespace

QelProbLFO_MainPanel::QelProbLFO_MainPanel()
{
    waveDisplay.setOpaque (true);
    addAndMakeVisible (waveDisplay);
    waveEditor = std::make_unique<QelProbLFO_WaveProbSliderPanel>();
    addAndMakeVisible (*waveEditor);

    setupRangeSlider (rateRangeSlider, "range_rate");
    setupRangeSlider (phaseRangeSlider, "range_phase");
    setupKnob (rateKnob, "Rate", "Rate  :  sets the lfo speed");
    // The rate knob and the rate switch share the ID "rate", and likewise for phase; they cannot
    // be confused because sliders and buttons arrive in separate callbacks.
    rateKnob.setComponentID ("rate");
    setupKnob (phaseKnob, "Phase", "Phase  :  sets the start postion of current selected waveform");
    phaseKnob.setComponentID ("phase");

    const auto S = baseColour();
    qelmod::styleSyncButton (syncButton, syncButtonStyle, this);
    syncButton.setComponentID ("sync");
    qelmod::setKnobAndSyncColours ({ &rateKnob, &phaseKnob }, syncButton, S);
    syncButton.setColour (juce::TextButton::textColourOnId, panelColours[3]);
    addAndMakeVisible (syncButton);

    for (auto* sw : { &rateRangeSwitch, &phaseRangeSwitch })
    {
        addAndMakeVisible (*sw);
        sw->setButtonText ("P");
        sw->setLookAndFeel (&powerButtonStyle);
        sw->setClickingTogglesState (true);
        sw->addListener (this);
        sw->setColour (juce::TextButton::buttonOnColourId, S.brighter (0.2f));
        sw->setColour (juce::TextButton::textColourOnId, S.brighter (0.35f));
        sw->setColour (juce::TextButton::buttonColourId, juce::Colour (0x25ffffff));
        sw->setColour (juce::TextButton::textColourOffId, juce::Colour (0x35ffffff));
    }
    rateRangeSwitch.setComponentID ("rate");
    phaseRangeSwitch.setComponentID ("phase");
    rateRangeSwitch.setTooltip ("Prob > Rate  :  turn on this, the rate value of the lfo will be randomized whithin selected range, when new cycle period is triggered");
    phaseRangeSwitch.setTooltip ("Prob > Phase  :  turn on this, the phase value of the lfo will be randomized whithin selected range, when new cycle period is triggered");

    // The switches start off, so the panel opens with the knobs live and the range texts at "---"
    // until parameters are attached.
    applyRangeState (0, rateRangeSwitch.getToggleState());
    refreshRangeTexts (0, ! rateRangeSwitch.getToggleState());
    applyRangeState (1, phaseRangeSwitch.getToggleState());
    refreshRangeTexts (1, ! phaseRangeSwitch.getToggleState());
    setOpaque (true);
}

QelProbLFO_MainPanel::~QelProbLFO_MainPanel()
{
    cancelPendingUpdate();
    // The attachments refer to the knobs, sliders and switches, so they are deleted before those
    // members go.
    buttonAttachments.clear (true);
    twoValueAttachments.clear (true);
    sliderAttachments.clear (true);
    waveEditor.reset();
}

void QelProbLFO_MainPanel::setupRangeSlider (juce::Slider& s, const juce::String& id)
{
    addAndMakeVisible (s);
    // This style has a lower and an upper thumb, read through getMinValue and getMaxValue instead
    // of getValue.
    s.setSliderStyle (juce::Slider::TwoValueHorizontal);
    s.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    s.setRotaryParameters (1.3f * pi, 2.7f * pi, false);
    s.setRange (0.0, 1.0, 0.001);
    s.addListener (this);
    s.setComponentID (id);
    s.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff2f2f2f));
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xffaaaaaa));
    s.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd0d0d0));
    s.setColour (juce::Slider::trackColourId, baseColour().brighter (0.2f).withAlpha ((juce::uint8) 0x59));
    s.setColour (juce::Slider::thumbColourId, baseColour().withAlpha ((juce::uint8) 0xf3));
}

void QelProbLFO_MainPanel::setupKnob (juce::Slider& s, const juce::String& name, const juce::String& tooltip)
{
    addAndMakeVisible (s);
    qelmod::styleRotaryKnob (s, knobStyle, name, tooltip, 1.3f * pi, 2.7f * pi);
    s.addListener (this);
    s.setRange (0.0, 1.0, 0.001);
}

// Makes either the knob or the range slider of one setting usable and dims the other to 0.38. 0 is
// rate, 1 is phase, and another number changes nothing. The range texts follow along; the knob's
// own text is left to refreshRangeTexts, which the callers run afterwards.
void QelProbLFO_MainPanel::applyRangeState (int which, bool on)
{
    if (which != 0 && which != 1)
        return;
    auto& slider = which == 0 ? rateRangeSlider : phaseRangeSlider;
    auto& knob = which == 0 ? rateKnob : phaseKnob;
    slider.setEnabled (on);
    slider.setAlpha (on ? 1.0f : 0.38f);
    updateRangeTexts (which, on);
    knob.setEnabled (! on);
    knob.setAlpha (on ? 0.38f : 1.0f);
}

void QelProbLFO_MainPanel::updateRangeTexts (int which, bool showValues)
{
    if (which == 0)
    {
        const bool synced = syncButton.getToggleState();
        auto text = [&] (double v) -> juce::String
        {
            if (! showValues)
                return "---";
            if (synced)
                return tempoDivisionNames[(size_t) qelmod::tempoDivisionIndex (v)];
            // Maps 0..1 linearly onto 0.01..20 Hz and cuts to hundredths: 0.5 gives 10.005, times
            // 100 is 1000.5, floored to 1000, shown as 10 Hz.
            const float hz = std::floor ((float) ((v * 19.99 + 0.01) * 100.0)) * 0.01f;
            return juce::String ((double) hz) + "Hz";
        };
        rateMinText = text (rateRangeSlider.getMinValue());
        rateMaxText = text (rateRangeSlider.getMaxValue());
        repaint (rateMinTextArea);
        repaint (rateMaxTextArea);
    }
    else if (which == 1)
    {
        phaseMinText = showValues ? percentOf (phaseRangeSlider.getMinValue()) : juce::String ("---");
        phaseMaxText = showValues ? percentOf (phaseRangeSlider.getMaxValue()) : juce::String ("---");
        repaint (phaseMinTextArea);
        repaint (phaseMaxTextArea);
    }
}

// Writes the text under a knob. With sync on, the rate text ignores showValues and asks the range
// switch itself, so moving the knob, which passes true, cannot replace the "---" of an active
// range with a division name.
void QelProbLFO_MainPanel::refreshRangeTexts (int which, bool showValues)
{
    if (which == 0)
    {
        const double v = rateKnob.getValue();
        if (syncButton.getToggleState())
            // Same index rule as the engine, so the name is the division that plays.
            rateValueText = rateRangeSwitch.getToggleState() ? juce::String ("---")
                                                             : tempoDivisionNames[(size_t) qelmod::tempoDivisionIndex (v)];
        else
            rateValueText = showValues ? qelmod::hzText (rateValueToHz ((float) v)) : juce::String ("---");
        repaint (rateValueTextArea);
    }
    else if (which == 1)
    {
        phaseValueText = showValues ? percentOf (phaseKnob.getValue()) : juce::String ("---");
        repaint (phaseValueTextArea);
    }
}

// An attachment that moves a knob because its parameter changed also lands here, so the texts
// follow automation as well as the mouse.
void QelProbLFO_MainPanel::sliderValueChanged (juce::Slider* s)
{
    if (s == nullptr)
        return;
    const auto id = s->getComponentID();
    if (id == "range_rate")
        updateRangeTexts (0, true);
    else if (id == "range_phase")
        updateRangeTexts (1, true);
    else if (id == "rate")
        refreshRangeTexts (0, true);
    else if (id == "phase")
        refreshRangeTexts (1, true);
}

void QelProbLFO_MainPanel::buttonClicked (juce::Button* b)
{
    if (b == nullptr)
        return;
    const bool state = b->getToggleState();
    const auto id = b->getComponentID();
    if (id == "rate")
    {
        applyRangeState (0, state);
        refreshRangeTexts (0, ! state);
    }
    else if (id == "phase")
    {
        applyRangeState (1, state);
        refreshRangeTexts (1, ! state);
    }
    else if (id == "sync")
    {
        // Sync changes how a rate is written, in Hz or as a tempo division, so both the range
        // texts and the knob's text are rebuilt; phase has no such second form.
        applyRangeState (0, rateRangeSwitch.getToggleState());
        // As the range switches do: an enabled knob shows its value, never "---".
        refreshRangeTexts (0, ! rateRangeSwitch.getToggleState());
    }
}

// Binds the controls of this panel and of waveEditor to the parameters of one unit. A call adds
// attachments and removes none, so one call per panel is assumed.
void QelProbLFO_MainPanel::attachParameters (juce::AudioProcessorValueTreeState& state, int unitIndex)
{
    using SA = juce::AudioProcessorValueTreeState::SliderAttachment;
    using BA = juce::AudioProcessorValueTreeState::ButtonAttachment;
    sliderAttachments.add (new SA (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::probRate), rateKnob));
    sliderAttachments.add (new SA (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::probPhase), phaseKnob));
    buttonAttachments.add (new BA (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::probSync), syncButton));
    buttonAttachments.add (new BA (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::probRateRangeOn), rateRangeSwitch));
    buttonAttachments.add (new BA (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::probPhaseRangeOn), phaseRangeSwitch));
    twoValueAttachments.add (new TwoValueSliderAttachment (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::probRateRangeMin),
                                                           ParamId::mod (unitIndex, ParamIndex::ModSetting::probRateRangeMax), rateRangeSlider));
    twoValueAttachments.add (new TwoValueSliderAttachment (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::probPhaseRangeMin),
                                                           ParamId::mod (unitIndex, ParamIndex::ModSetting::probPhaseRangeMax), phaseRangeSlider));
    waveEditor->attachParameters (state, unitIndex);
    // The values arrived one attachment at a time, and the texts depend on switch, sync and slider
    // together, so they are settled here with everything in place.
    for (int pass = 0; pass < 2; ++pass)
    {
        applyRangeState (0, rateRangeSwitch.getToggleState());
        applyRangeState (1, phaseRangeSwitch.getToggleState());
    }
    refreshRangeTexts (0, ! rateRangeSwitch.getToggleState());
    refreshRangeTexts (1, ! phaseRangeSwitch.getToggleState());
}

void QelProbLFO_MainPanel::setDisplayValueSource3 (juce::Value& source)
{
    // waveDisplay listens to the value itself; the panel takes no part in later changes.
    waveDisplay.displayValue.referTo (source);
    waveDisplay.displayValue.addListener (&waveDisplay);
}

// Repeats the colours the constructor derived from the section colour. Those from panelColours or
// fixed numbers do not depend on it and are not set again here.
void QelProbLFO_MainPanel::updateColours()
{
    const auto S = baseColour();
    waveDisplay.setTraceColour (S);
    qelmod::setKnobAndSyncColours ({ &rateKnob, &phaseKnob }, syncButton, S);
    if (waveEditor != nullptr)
        waveEditor->setBaseColour (S);
    for (auto* sw : { &rateRangeSwitch, &phaseRangeSwitch })
    {
        sw->setColour (juce::TextButton::buttonOnColourId, S.brighter (0.2f));
        sw->setColour (juce::TextButton::textColourOnId, S.brighter (0.35f));
    }
    for (auto* s : { &rateRangeSlider, &phaseRangeSlider })
    {
        s->setColour (juce::Slider::trackColourId, S.brighter (0.2f).withAlpha ((juce::uint8) 0x59));
        s->setColour (juce::Slider::thumbColourId, S.withAlpha ((juce::uint8) 0xf3));
    }
    repaint();
}

// Cuts the panel into a left column of 0.62 of the width, with the wave editor above the two range
// groups, and a right column with the display above the knobs. Spans between two edges are stored
// as jmin of the edges and jmax (difference, 0), so on a tiny panel they shrink to nothing instead
// of turning negative: a top of 300 and a bottom of 290 give y 290, height 0.
void QelProbLFO_MainPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const int W = getWidth(), H = getHeight();
    const float Hf = (float) H;

    const int a = scaleAndTruncate (W, 0.62f);
    leftColumn = { juce::jmin (a, 0), 0, juce::jmax (a, 0), H };
    const int m = scaleAndTruncate (W, 0.018f), w1 = juce::jmax (a - 2 * m, 0), x1 = m + leftColumn.getX();
    const int e = scaleAndTruncate (H, 0.69f);
    waveEditorArea = { x1, juce::jmin (1, e), w1, juce::jmax (e - 1, 0) };

    // This gap of at least 3 pixels holds the horizontal separator, drawn 2 pixels below the
    // editor.
    const int gap = juce::jmax (scaleAndTruncate (H, 0.038f), 3);
    const int top = waveEditorArea.getBottom() + gap, b = scaleAndTruncate (H, 0.97f);
    rangeSection = { x1, juce::jmin (top, b), w1, juce::jmax (b - top, 0) };
    const int ys = rangeSection.getY(), hs = rangeSection.getHeight();

    // hw takes the odd pixel, so the second group ends exactly at the right edge: 585 splits into
    // 292 and 293.
    const int half = scaleAndTruncate (w1, 0.5f), hw = w1 - half;
    // Lays out one group from gx0: switch and title in the first row, the slider below, the text
    // row last. The text row runs down to 0.995 of the panel's height, past the bottom of
    // rangeSection at 0.97.
    auto group = [&] (int gx0, juce::Rectangle<int>& sw, juce::Rectangle<int>& title, juce::Rectangle<int>& slider,
                      juce::Rectangle<int>& row, juce::Rectangle<int>& minText, juce::Rectangle<int>& maxText)
    {
        const int p = scaleAndTruncate (hw, 0.1f), gx = gx0 + p, gw = juce::jmax (hw - 2 * p, 0);
        const int ty = ys + scaleAndTruncate (hs, 0.04f), th = scaleAndTruncate (hs, 0.28f);
        sw = { gx + scaleAndTruncate (gw, 0.13f), ty, th, th };
        const int tx = juce::jmin (sw.getX() + th + juce::jmax (scaleAndTruncate (gw, 0.05f), 1), gx + gw);
        title = { tx, ty, gx + gw - tx, th };
        const int sy = ty + th + juce::jmax (scaleAndTruncate (hs, 0.05f), 1);
        slider = { gx, sy, gw, scaleAndTruncate (hs, 0.3f) };
        const int ry = slider.getBottom() + juce::jmax (scaleAndTruncate (hs, 0.09f), 1), rb = scaleAndTruncate (H, 0.995f);
        row = { gx, juce::jmin (ry, rb), gw, juce::jmax (rb - ry, 0) };
        // Both texts are 0.4 of the group wide with 0.2 free between them: at gw = 200, c = 120,
        // they span 0..80 and 120..200 from gx.
        const int c = scaleAndTruncate (gw, 0.6f);
        minText = { gx, row.getY(), gw - c, row.getHeight() };
        maxText = { gx + c, row.getY(), gw - c, row.getHeight() };
    };
    group (x1, rateRangeSwitchArea, rateRangeTitleArea, rateRangeSliderArea, rateRangeTextRow, rateMinTextArea, rateMaxTextArea);
    group (x1 + half, phaseRangeSwitchArea, phaseRangeTitleArea, phaseRangeSliderArea, phaseRangeTextRow, phaseMinTextArea,
           phaseMaxTextArea);

    const int r = leftColumn.getRight();
    rightColumn = { juce::jmin (W, r), 0, juce::jmax (W - r, 0), H };
    const int q = scaleAndTruncate (rightColumn.getWidth(), 0.065f);
    const int rw = juce::jmax (rightColumn.getWidth() - 2 * q, 0), rx = rightColumn.getX() + q;
    displayArea = { rx, scaleAndTruncate (H, 0.11f), rw, scaleAndTruncate (H, 0.4f) };

    // The display ends near 0.51 of the height, so the knobs start near 0.565 and rest is what
    // remains down to 0.95. Knob size comes from the column's width, not from rest.
    const int kt = displayArea.getBottom() + juce::jmax (scaleAndTruncate (H, 0.055f), 1), kb = scaleAndTruncate (H, 0.95f);
    const int ky = juce::jmin (kt, kb), rest = juce::jmax (kb - kt, 0);
    const int e2 = scaleAndTruncate (rw, 0.01f), kw = scaleAndTruncate (rw, 0.33f), kh = scaleAndTruncate (kw, 1.1f);
    rateKnobArea = { rx + e2, ky, kw, kh };
    phaseKnobArea = { rx + rw - e2 - kw, ky, kw, kh };
    const int vy = ky + kh + juce::jmax (scaleAndTruncate (rest, 0.01f), 1);
    rateValueTextArea = { rateKnobArea.getX(), vy, kw, scaleAndTruncate (H, 0.11f) };
    phaseValueTextArea = { phaseKnobArea.getX(), vy, kw, scaleAndTruncate (H, 0.11f) };
    const int sw = scaleAndTruncate (rw, 0.21f), sh = scaleAndTruncate (rest, 0.28f);
    // Centred between the knobs and on their middle height. The knobs and their insets take 0.34
    // of rw on either side, which leaves 0.32 for a button 0.21 wide.
    syncButtonArea = { rx + rw / 2 - sw / 2, ky - sh / 2 + kh / 2, sw, sh };

    separatorPath.clear();
    separatorPath.startNewSubPath ((float) r, 0.05f * Hf);
    separatorPath.lineTo ((float) r, Hf);
    const float yLine = (float) (waveEditorArea.getBottom() + 2);
    separatorPath.startNewSubPath ((float) leftColumn.getX(), yLine);
    separatorPath.lineTo ((float) r, yLine);
}

void QelProbLFO_MainPanel::resized()
{
    // Has to come first: the setBounds calls below read the rectangles it stores.
    computeLayout();
    waveEditor->setBounds (waveEditorArea);
    rateRangeSlider.setBounds (rateRangeSliderArea);
    rateRangeSwitch.setBounds (rateRangeSwitchArea);
    phaseRangeSlider.setBounds (phaseRangeSliderArea);
    phaseRangeSwitch.setBounds (phaseRangeSwitchArea);
    waveDisplay.setBounds (displayArea);
    rateKnob.setBounds (rateKnobArea);
    phaseKnob.setBounds (phaseKnobArea);
    syncButton.setBounds (syncButtonArea);
}

void QelProbLFO_MainPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelColours[3]);
    g.setColour (baseColour().brighter (0.5f).withAlpha ((juce::uint8) 0x1e));
    g.strokePath (separatorPath, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Text sizes follow the layout: 0.78 of the title's height for titles and range texts, 0.5 of
    // the box's height for the knob values.
    const auto font = juce::Font ("Bold", 1.0f, juce::Font::bold).withPointHeight (0.78f * (float) rateRangeTitleArea.getHeight());
    g.setColour (panelColours[8]);
    g.setFont (font);
    g.drawFittedText ("Prob Rate Range", rateRangeTitleArea, juce::Justification::left, 1, 0.3f);
    g.drawFittedText ("Prob Phase Range", phaseRangeTitleArea, juce::Justification::left, 1, 0.3f);

    g.setColour (juce::Colour (0xff121212));
    // The lower and upper range text share one box, while the knob texts have one box apiece.
    for (auto r : { rateRangeTextRow, rateValueTextArea, phaseRangeTextRow, phaseValueTextArea })
        g.fillRoundedRectangle (r.toFloat(), 4.0f);

    g.setColour (juce::Colour (0xffafafaf));
    g.drawFittedText (rateMinText, rateMinTextArea, juce::Justification::centred, 1, 0.3f);
    g.drawFittedText (rateMaxText, rateMaxTextArea, juce::Justification::centred, 1, 0.3f);
    g.drawFittedText (phaseMinText, phaseMinTextArea, juce::Justification::centred, 1, 0.3f);
    g.drawFittedText (phaseMaxText, phaseMaxTextArea, juce::Justification::centred, 1, 0.3f);
    g.setFont (font.withPointHeight (0.5f * (float) rateValueTextArea.getHeight()));
    g.drawFittedText (rateValueText, rateValueTextArea, juce::Justification::centred, 1, 0.3f);
    g.drawFittedText (phaseValueText, phaseValueTextArea, juce::Justification::centred, 1, 0.3f);
}
