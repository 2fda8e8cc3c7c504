#include "gui/modulation/QelLfo_Main.h"
#include "processor/ParameterTables.h"
#include "gui/modulation/ModControlParts.h"

namespace
{
constexpr float rotaryStart = 4.0840702f;   // 1.3 pi
constexpr float rotaryEnd = 8.4823008f;     // 2.7 pi
} // namespace

QelLfo_Main::QelLfo_Main()
{
    waveformButton = std::make_unique<QelLfo_WaveformButton>();
    addAndMakeVisible (*waveformButton);

    setupModKnob (rateKnob, "Rate", "Rate  :  sets the lfo speed");
    rateKnob.setComponentID ("rate");
    rateKnob.addListener (this);

    setupModKnob (phaseKnob, "Phase", "Phase  :  sets the start postion of current selected waveform");
    phaseKnob.setComponentID ("phase");
    phaseKnob.addListener (this);

    qelmod::styleSyncButton (syncButton, buttonStyle, this);
    applyControlColours();
    addAndMakeVisible (syncButton);

    addAndMakeVisible (waveformDisplay);

    if (waveformButton->currentWave != waveformDisplay.waveIndex)
    {
        waveformDisplay.waveIndex = waveformButton->currentWave;
        waveformDisplay.buildWaveIconPath();
        waveformDisplay.rebuildWaveDisplay();
    }

    waveformDisplay.panelColours[6] = baseColour();
    waveformDisplay.updateColours();

    updateKnobValueText (0);
    updateKnobValueText (1);
    setOpaque (true);
}

QelLfo_Main::~QelLfo_Main()
{
    cancelPendingUpdate();
    buttonAttachments.clear (true);
    sliderAttachments.clear (true);
    for (juce::Component* c : { (juce::Component*) &rateKnob, (juce::Component*) &phaseKnob, (juce::Component*) &syncButton })
        c->setLookAndFeel (nullptr);
}

void QelLfo_Main::setupModKnob (juce::Slider& knob, const juce::String& name, const juce::String& tooltip)
{
    addAndMakeVisible (knob);
    qelmod::styleRotaryKnob (knob, knobStyle, name, tooltip, rotaryStart, rotaryEnd);
    applyControlColours();
}

void QelLfo_Main::applyControlColours()
{
    const auto base = baseColour();

    qelmod::setKnobAndSyncColours ({ &rateKnob, &phaseKnob }, syncButton, base);
    syncButton.setColour (juce::TextButton::textColourOnId, backgroundColour());
}

void QelLfo_Main::computeLayout()
{
    const int W = getWidth(), H = getHeight();
    const auto f = [] (float k, int n) { return (int) (k * (float) n); };

    cachedBounds = { 0, 0, W, H };
    cachedBoundsF = cachedBounds.toFloat();

    const int m = juce::jmax (1, f (0.02f, W));
    const int g = juce::jmax (1, f (0.013f, W));
    const int c = f (0.41f, W);

    leftColumnArea = { m, 0, juce::jmax (0, W - m) - c, H };

    const int x0 = leftColumnArea.getRight() + g;
    rightColumnArea = W - m - x0 > 0 ? juce::Rectangle<int> (x0, 0, W - m - x0, H)
                                     : juce::Rectangle<int> (W - m, 0, 0, H);
    const int xB = rightColumnArea.getX(), wB = rightColumnArea.getWidth();

    const int t = f (0.05f, H);
    // Below about 5 px the height would go negative: floored at 0 like every other.
    waveButtonArea = { m + 1, t + 1, juce::jmax (0, leftColumnArea.getWidth() - 2),
                       juce::jmax (0, juce::jmax (0, juce::jmax (0, H - 2) - t) - f (0.8f, H)) };

    {
        const int d = juce::jmax (1, f (0.02f, H));
        const int top = waveButtonArea.getBottom() + juce::jmax (1, f (0.06f, H));
        const int end = f (0.975f, H);
        displayArea = { m + 1 + d, juce::jmin (top, end), juce::jmax (0, waveButtonArea.getWidth() - 2 * d),
                        juce::jmax (0, end - top) };
    }

    const int kw = f (0.35f, wB), kh = f (1.1f, kw), kg = f (0.13f, wB), ky = f (0.092f, H);
    rateKnobArea = { xB + f (0.5f, wB - kg - 2 * kw), ky, kw, kh };
    phaseKnobArea = { rateKnobArea.getX() + kw + kg, ky + f (0.145f, H), kw, kh };

    const int s = juce::jmax (1, f (0.025f, wB));
    syncButtonArea = { rateKnobArea.getX() + s, rateKnobArea.getBottom() + juce::jmax (1, f (0.035f, H)),
                       juce::jmax (0, kw - 2 * s), f (0.105f, H) };

    {
        const int b = f (0.05f, wB), v = f (0.1f, H);
        const int top = syncButtonArea.getBottom() + v, end = H - v;
        valueBandArea = { xB + b, juce::jmin (top, end), juce::jmax (0, wB - 2 * b), juce::jmax (0, end - top) };
    }

    const int bw = valueBandArea.getWidth(), bh = valueBandArea.getHeight();
    const int tw = juce::jmax (0, bw - f (0.5f, bw) - 2 * f (0.1f, bw));
    const int th = juce::jmax (0, bh - 2 * f (0.2f, bh));
    const int ty = valueBandArea.getY() + f (0.2f, bh);
    rateTextArea = { rateKnobArea.getX() + kw / 2 - tw / 2, ty, tw, th };
    phaseTextArea = { phaseKnobArea.getX() + kw / 2 - tw / 2, ty, tw, th };
}

QelLfo_Main::Layout QelLfo_Main::getLayout() const
{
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
    g.drawFittedText (rateText, rateTextArea, juce::Justification::centred, 1, 0.3f);
    g.drawFittedText (phaseText, phaseTextArea, juce::Justification::centred, 1, 0.3f);
}

void QelLfo_Main::updateKnobValueText (int which)
{
    if (which == 0)
    {
        const double v = rateKnob.getValue();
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
    using Attachments = juce::AudioProcessorValueTreeState;

    sliderAttachments.add (new Attachments::SliderAttachment (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::lfoRate), rateKnob));
    sliderAttachments.add (new Attachments::SliderAttachment (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::lfoPhase), phaseKnob));
    buttonAttachments.add (new Attachments::ButtonAttachment (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::lfoSync), syncButton));

    if (waveformButton != nullptr)
    {
        waveformButton->attachWaveButtons (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::lfoWave));

        if (waveformButton->currentWave != waveformDisplay.waveIndex)
        {
            waveformDisplay.waveIndex = waveformButton->currentWave;
            waveformDisplay.buildWaveIconPath();
            waveformDisplay.rebuildWaveDisplay();
        }
    }
}

void QelLfo_Main::setDisplayValueSource2 (juce::Value& source)
{
    waveformDisplay.setValueSource (source);
}

void QelLfo_Main::setDisplayValueSource3 (juce::Value& source)
{
    waveformDisplay.levelValue.referTo (source);
}

void QelLfo_Main::updateColours()
{
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QelLfo_Main::handleAsyncUpdate()
{
    if (waveformButton != nullptr)
        waveformButton->setBaseColour (baseColour());

    waveformDisplay.panelColours[6] = baseColour();
    waveformDisplay.updateColours();

    applyControlColours();
    repaint();
}
