/*
 * Lays out and paints the two-column LFO panel and keeps its rate and phase texts in step with the
 * controls. Knob and button callbacks rewrite the cached strings through updateKnobValueText(),
 * and paint() draws them into rectangles that computeLayout() worked out, since the texts have no
 * components of their own. attachParameters() binds the controls to one unit's parameters and then
 * refreshes the waveform display. Recolouring is deferred through an async update.
 */
#include "gui/modulation/QelLfo_Main.h"
#include "gui/shell/LayoutScaling.h"
#include "processor/ParameterTables.h"

QelLfo_Main::QelLfo_Main()
{
    setupKnob (rateKnob, "Rate", "Rate  :  sets the lfo speed", "rate");
    setupKnob (phaseKnob, "Phase", "Phase  :  sets the start postion of current selected waveform", "phase");
    setupSyncButton();

    addAndMakeVisible (waveformDisplay);
    // The base part has to have created waveformButton by now. This shows its starting wave;
    // attachParameters() repeats the call once the parameter is bound.
    waveformDisplay.showWave (waveformButton->currentWave);
    waveformDisplay.setBaseColour (baseColour());

    updateKnobValueText (0);
    updateKnobValueText (1);
    setOpaque (true);
}

void QelLfo_Main::computeLayout()
{
    const int W = getWidth(), H = getHeight();

    // Laid out on every call; the cache only records the size.
    updateCachedBounds();

    const int m = juce::jmax (1, scaleAndTruncate (W, 0.02f));
    const int g = juce::jmax (1, scaleAndTruncate (W, 0.013f));
    const int c = scaleAndTruncate (W, 0.41f);

    leftColumnArea = { m, 0, juce::jmax (0, W - m) - c, H };

    const int x0 = leftColumnArea.getRight() + g;
    // With W 400, m 8, g 5 and c 164 the left column spans 8 to 236 and the right one starts at
    // 241, 151 wide. With no room left it becomes an empty rectangle at the margin instead of
    // getting a negative width.
    rightColumnArea = W - m - x0 > 0 ? juce::Rectangle<int> (x0, 0, W - m - x0, H)
                                     : juce::Rectangle<int> (W - m, 0, 0, H);
    const int xB = rightColumnArea.getX(), wB = rightColumnArea.getWidth();

    const int t = scaleAndTruncate (H, 0.05f);
    // Below about 5 px the height would go negative: floored at 0 like every other.
    waveButtonArea = { m + 1, t + 1, juce::jmax (0, leftColumnArea.getWidth() - 2),
                       juce::jmax (0, juce::jmax (0, juce::jmax (0, H - 2) - t) - scaleAndTruncate (H, 0.8f)) };

    {
        const int d = juce::jmax (1, scaleAndTruncate (H, 0.02f));
        const int top = waveButtonArea.getBottom() + juce::jmax (1, scaleAndTruncate (H, 0.06f));
        const int end = scaleAndTruncate (H, 0.975f);
        // When top falls below end, the area collapses to zero height at end; valueBandArea does
        // the same.
        displayArea = { m + 1 + d, juce::jmin (top, end), juce::jmax (0, waveButtonArea.getWidth() - 2 * d),
                        juce::jmax (0, end - top) };
    }

    // Knob height comes from the width, so the knobs keep their shape at any panel height. The
    // pair and its gap are centred: 151 - 19 - 2 * 52 leaves 28, so the rate knob starts 14 px in.
    const int kw = scaleAndTruncate (wB, 0.35f), kh = scaleAndTruncate (kw, 1.1f);
    const int kg = scaleAndTruncate (wB, 0.13f), ky = scaleAndTruncate (H, 0.092f);
    rateKnobArea = { xB + scaleAndTruncate (wB - kg - 2 * kw, 0.5f), ky, kw, kh };
    phaseKnobArea = { rateKnobArea.getX() + kw + kg, ky + scaleAndTruncate (H, 0.145f), kw, kh };

    const int s = juce::jmax (1, scaleAndTruncate (wB, 0.025f));
    syncButtonArea = { rateKnobArea.getX() + s, rateKnobArea.getBottom() + juce::jmax (1, scaleAndTruncate (H, 0.035f)),
                       juce::jmax (0, kw - 2 * s), scaleAndTruncate (H, 0.105f) };

    {
        const int b = scaleAndTruncate (wB, 0.05f), v = scaleAndTruncate (H, 0.1f);
        const int top = syncButtonArea.getBottom() + v, end = H - v;
        valueBandArea = { xB + b, juce::jmin (top, end), juce::jmax (0, wB - 2 * b), juce::jmax (0, end - top) };
    }

    const int bw = valueBandArea.getWidth(), bh = valueBandArea.getHeight();
    const int tw = juce::jmax (0, bw - scaleAndTruncate (bw, 0.5f) - 2 * scaleAndTruncate (bw, 0.1f));
    const int th = juce::jmax (0, bh - 2 * scaleAndTruncate (bh, 0.2f));
    const int ty = valueBandArea.getY() + scaleAndTruncate (bh, 0.2f);
    // Each text is centred under its own knob, but both share ty, so they sit on one line although
    // the phase knob is lower.
    rateTextArea = { rateKnobArea.getX() + kw / 2 - tw / 2, ty, tw, th };
    phaseTextArea = { phaseKnobArea.getX() + kw / 2 - tw / 2, ty, tw, th };
}

QelLfo_Main::Layout QelLfo_Main::getLayout() const
{
    // The order must match the fields of Layout; all are rectangles, so a swap would still
    // compile.
    return { leftColumnArea, rightColumnArea, waveButtonArea, rateKnobArea, phaseKnobArea,
             syncButtonArea, displayArea, valueBandArea, rateTextArea, phaseTextArea };
}

void QelLfo_Main::resized()
{
    computeLayout();

    if (waveformButton != nullptr)
        waveformButton->setBounds (waveButtonArea);
    rateKnob.setBounds (rateKnobArea);
    phaseKnob.setBounds (phaseKnobArea);
    syncButton.setBounds (syncButtonArea);
    waveformDisplay.setBounds (displayArea);
}

void QelLfo_Main::paint (juce::Graphics& g)
{
    const auto base = baseColour();

    g.fillAll (backgroundColour());

    const auto band = valueBandArea.withTrimmedLeft (1).withTrimmedRight (1);
    g.setColour (base.brighter (0.7f).withAlpha ((juce::uint8) 0x19));
    g.fillRoundedRectangle (band.toFloat(), 4.0f);

    g.setColour (base.brighter (0.6f).withAlpha ((juce::uint8) 0xb3));
    g.setFont (g.getCurrentFont().withHeight (0.9f * (float) rateTextArea.getHeight()));
    // Long text is squeezed down to 30 percent of its width before it is cut short.
    g.drawFittedText (rateText, rateTextArea, juce::Justification::centred, 1, 0.3f);
    g.drawFittedText (phaseText, phaseTextArea, juce::Justification::centred, 1, 0.3f);
}

void QelLfo_Main::updateKnobValueText (int which)
{
    if (which == 0)
    {
        const double v = rateKnob.getValue();
        // The same knob value means a tempo division with Sync on and a frequency with it off,
        // which is why a button click rewrites this text too.
        rateText = syncButton.getToggleState()
                     ? tempoDivisionNames[(size_t) qelmod::tempoDivisionIndex (v)]
                     : qelmod::hzText (rateValueToHz ((float) v));
    }
    else if (which == 1)
    {
        phaseText = qelmod::percentText (phaseKnob.getValue());
    }

    repaint();
}

void QelLfo_Main::sliderValueChanged (juce::Slider* slider)
{
    if (slider->getComponentID() == "rate")
        updateKnobValueText (0);
    else if (slider->getComponentID() == "phase")
        updateKnobValueText (1);
}

void QelLfo_Main::buttonClicked (juce::Button*)
{
    updateKnobValueText (0);
}

void QelLfo_Main::attachParameters (juce::AudioProcessorValueTreeState& state, int unitIndex)
{
    attachKnobsAndSync (state, unitIndex, ParamIndex::ModSetting::lfoRate, ParamIndex::ModSetting::lfoPhase,
                        ParamIndex::ModSetting::lfoSync);

    if (waveformButton != nullptr)
    {
        waveformButton->attachWaveButtons (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::lfoWave));
        // currentWave may differ from the constructor's once the buttons follow the parameter.
        waveformDisplay.showWave (waveformButton->currentWave);
    }
}

void QelLfo_Main::updateColours()
{
    // Leaves one pending update however often the colours change before the message thread gets to
    // it.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QelLfo_Main::handleAsyncUpdate()
{
    recolourWaveAndControls();
}
