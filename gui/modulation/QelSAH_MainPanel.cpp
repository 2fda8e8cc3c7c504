#include "gui/modulation/QelSAH_MainPanel.h"
#include "processor/ParameterTables.h"
#include "gui/modulation/ModControlParts.h"
#include "gui/lookandfeel/StyleHelpers.h"

#include <cmath>

namespace
{
constexpr float rotaryStart = 4.0840702f;   // 1.3 pi
constexpr float rotaryEnd = 8.4823008f;     // 2.7 pi

int trunc (float k, int n) { return (int) (k * (float) n); }
} // namespace

//==============================================================================
QelSAH_SectionBase::QelSAH_SectionBase (float rateCurveK, float rateCurveC)
    : rateK (rateCurveK), rateC (rateCurveC)
{
}

QelSAH_SectionBase::~QelSAH_SectionBase()
{
    cancelPendingUpdate();
    buttonAttachments.clear (true);
    sliderAttachments.clear (true);
    for (juce::Component* c : { (juce::Component*) &rateKnob, (juce::Component*) &secondKnob, (juce::Component*) &syncButton })
        c->setLookAndFeel (nullptr);
}

void QelSAH_SectionBase::setupKnob (juce::Slider& knob, const juce::String& name, const juce::String& tooltip)
{
    addAndMakeVisible (knob);
    qelmod::styleRotaryKnob (knob, knobStyle, name, tooltip, rotaryStart, rotaryEnd);
    applyControlColours();
}

void QelSAH_SectionBase::setupSyncButton()
{
    qelmod::styleSyncButton (syncButton, buttonStyle, this);
    applyControlColours();
    addAndMakeVisible (syncButton);
}

void QelSAH_SectionBase::setupLabel (juce::Label& label)
{
    addAndMakeVisible (label);
    label.setEditable (false, false, false);
    label.setWantsKeyboardFocus (false);
    label.setJustificationType (juce::Justification::centred);
    // Value texts squeeze down to 30 % width like every other value text,
    // rather than ending in "..." in a small panel.
    label.setMinimumHorizontalScale (0.3f);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffa0a0a0));
    label.setColour (juce::Label::backgroundColourId, backgroundColour());
}

void QelSAH_SectionBase::applyControlColours()
{
    const auto base = baseColour();

    qelmod::setKnobAndSyncColours ({ &rateKnob, &secondKnob }, syncButton, base);
    syncButton.setColour (juce::TextButton::textColourOnId, backgroundColour());
}

void QelSAH_SectionBase::attachKnobsAndSync (juce::AudioProcessorValueTreeState& state, int unitIndex,
                                             ParamIndex::ModSetting rate, ParamIndex::ModSetting second, ParamIndex::ModSetting sync)
{
    using Attachments = juce::AudioProcessorValueTreeState;

    sliderAttachments.add (new Attachments::SliderAttachment (state, ParamId::mod (unitIndex, rate), rateKnob));
    sliderAttachments.add (new Attachments::SliderAttachment (state, ParamId::mod (unitIndex, second), secondKnob));
    buttonAttachments.add (new Attachments::ButtonAttachment (state, ParamId::mod (unitIndex, sync), syncButton));
}

void QelSAH_SectionBase::updateKnobValueText (int which)
{
    if (which == 0)
    {
        const double v = rateKnob.getValue();
        const auto text = syncButton.getToggleState()
                            ? tempoDivisionNames[(size_t) qelmod::tempoDivisionIndex (v)]
                            : qelmod::hzText (qelmod::cutToThousandths (std::exp ((float) v * rateK + rateC)));
        rateValueLabel.setText (text, juce::dontSendNotification);
    }
    else if (which == 1)
    {
        secondValueLabel.setText (qelmod::percentText (secondKnob.getValue()), juce::dontSendNotification);
    }
}

void QelSAH_SectionBase::sliderValueChanged (juce::Slider* slider)
{
    const auto id = slider->getComponentID();

    if (id == "rate")
        updateKnobValueText (0);
    else if (id == "phase" || id == "smooth")
        updateKnobValueText (1);
}

void QelSAH_SectionBase::buttonClicked (juce::Button*)
{
    updateKnobValueText (0);
}

void QelSAH_SectionBase::handleAsyncUpdate()
{
    updateColours();
}

bool QelSAH_SectionBase::sizeChanged()
{
    const juce::Rectangle<int> bounds (0, 0, getWidth(), getHeight());
    if (bounds == cachedBounds)
        return false;

    cachedBounds = bounds;
    cachedBoundsF = bounds.toFloat();
    return true;
}

void QelSAH_SectionBase::layOutLowerArea (int ly, int lh)
{
    const int W = getWidth();
    const int kw = trunc (0.9f, lh), kx = trunc (0.13f, W);

    rateKnobArea = { kx, ly, kw, lh };
    secondKnobArea = { W - kx - kw, ly, kw, lh };

    const int bw = trunc (0.8f, kw), bh = trunc (0.32f, lh);
    syncButtonArea = { W / 2 - bw / 2, ly + trunc (0.5f, lh) - bh / 2, bw, bh };

    const int sy = syncButtonArea.getY();
    upperLabelArea = { syncButtonArea.getX(), juce::jmin (ly, sy - 1), bw, juce::jmax (sy - 1 - ly, 0) };
    lowerLabelArea = { syncButtonArea.getX(), sy + bh + 1, bw, upperLabelArea.getHeight() };
}

void QelSAH_SectionBase::placeLowerControls()
{
    rateKnob.setBounds (rateKnobArea);
    secondKnob.setBounds (secondKnobArea);
    syncButton.setBounds (syncButtonArea);
    rateValueLabel.setBounds (upperLabelArea);
    secondValueLabel.setBounds (lowerLabelArea);
}

void QelSAH_SectionBase::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour());
    g.setColour (juce::Colour (0xff909090));
    g.drawRect (displayArea, 1);
    g.setColour (baseColour().brighter (0.5f).withAlpha ((juce::uint8) 0x3a));
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
QelSAH_SourcePanel::QelSAH_SourcePanel()
    : QelSAH_SectionBase (7.6009026f, -4.6051702f)
{
    waveformButton = std::make_unique<QelLfo_WaveformButton>();
    addAndMakeVisible (*waveformButton);
    addAndMakeVisible (waveformDisplay);

    setupKnob (rateKnob, "Rate", "Rate  :  sets the lfo speed");
    rateKnob.setComponentID ("rate");
    rateKnob.addListener (this);
    setupKnob (phaseKnob, "Phase", "Phase  :  sets the start postion of current selected waveform");
    phaseKnob.setComponentID ("phase");
    phaseKnob.addListener (this);

    setupSyncButton();
    setupLabel (rateValueLabel);
    setupLabel (phaseValueLabel);
    setOpaque (true);
}

QelSAH_SourcePanel::~QelSAH_SourcePanel()
{
    cancelPendingUpdate();
    buttonAttachments.clear (true);
    sliderAttachments.clear (true);
    waveformButton.reset();
}

void QelSAH_SourcePanel::computeLayout()
{
    if (! sizeChanged())
        return;

    const int W = getWidth(), H = getHeight();
    const int m = trunc (0.05f, W);
    const int iw = juce::jmax (W - 2 * m, 0);
    const int top = trunc (0.045f, H), hd = trunc (0.48f, H);

    displayArea = { m + 1, top + 1, juce::jmax (iw - 2, 0), juce::jmax (hd - 2, 0) };

    const int g1 = trunc (0.03f, H) > 1 ? trunc (0.03f, H) : 2;
    waveButtonArea = { m + 1, displayArea.getBottom() + g1, displayArea.getWidth(), trunc (0.12f, H) };

    const int y1 = waveButtonArea.getBottom() + juce::jmax (trunc (0.03f, H), 1);
    const int end = H - juce::jmax (trunc (0.02f, H), 1);
    layOutLowerArea (juce::jmin (y1, end), juce::jmax (end - y1, 0));
}

void QelSAH_SourcePanel::resized()
{
    computeLayout();

    waveformDisplay.setBounds (displayArea);
    if (waveformButton != nullptr)
        waveformButton->setBounds (waveButtonArea);
    placeLowerControls();
}

void QelSAH_SourcePanel::attachParameters (juce::AudioProcessorValueTreeState& state, int unitIndex)
{
    attachKnobsAndSync (state, unitIndex, ParamIndex::ModSetting::sahSourceRate, ParamIndex::ModSetting::sahSourcePhase,
                        ParamIndex::ModSetting::sahSourceSync);

    if (waveformButton != nullptr)
        waveformButton->attachWaveButtons (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::sahSourceWave));

    updateKnobValueText (0);
    updateKnobValueText (1);
}

void QelSAH_SourcePanel::setDisplayValueSource2 (juce::Value& source)
{
    waveformDisplay.setValueSource (source);
}

void QelSAH_SourcePanel::setDisplayValueSource3 (juce::Value& source)
{
    waveformDisplay.levelValue.referTo (source);
}

void QelSAH_SourcePanel::updateColours()
{
    if (waveformButton != nullptr)
        waveformButton->setBaseColour (baseColour());

    waveformDisplay.panelColours[6] = baseColour();
    waveformDisplay.updateColours();

    applyControlColours();
    repaint();
}

//==============================================================================
QelSAH_SAHPanel::QelSAH_SAHPanel()
    : QelSAH_SectionBase (5.521461f, -2.3025851f)
{
    addAndMakeVisible (traceDisplay);

    setupKnob (rateKnob, "Rate", "Rate  :  sets the rate of the sample & hold");
    rateKnob.setComponentID ("rate");
    rateKnob.addListener (this);
    setupKnob (smoothKnob, "Smooth", "Smooth  :  sets the smooth level of the held signal");
    smoothKnob.setComponentID ("smooth");
    smoothKnob.addListener (this);

    setupSyncButton();
    setupLabel (rateValueLabel);
    setupLabel (smoothValueLabel);
    setOpaque (true);
}

QelSAH_SAHPanel::~QelSAH_SAHPanel()
{
    cancelPendingUpdate();
    buttonAttachments.clear (true);
    sliderAttachments.clear (true);
}

void QelSAH_SAHPanel::computeLayout()
{
    if (! sizeChanged())
        return;

    const int W = getWidth(), H = getHeight();
    const int m = trunc (0.05f, W);

    displayArea = { m, trunc (0.055f, H), juce::jmax (W - 2 * m, 0), trunc (0.58f, H) };

    const int y1 = displayArea.getBottom() + juce::jmax (trunc (0.035f, H), 1);
    const int end = H - juce::jmax (trunc (0.02f, H), 1);
    layOutLowerArea (juce::jmin (y1, end), juce::jmax (end - y1, 0));
}

void QelSAH_SAHPanel::resized()
{
    computeLayout();

    traceDisplay.setBounds (displayArea);
    placeLowerControls();
}

void QelSAH_SAHPanel::attachParameters (juce::AudioProcessorValueTreeState& state, int unitIndex)
{
    attachKnobsAndSync (state, unitIndex, ParamIndex::ModSetting::sahDestRate, ParamIndex::ModSetting::sahDestSmooth,
                        ParamIndex::ModSetting::sahDestSync);

    updateKnobValueText (0);
    updateKnobValueText (1);
}

void QelSAH_SAHPanel::setDisplayValueSource4 (juce::Value& source)
{
    traceDisplay.displayValue.referTo (source);
    traceDisplay.displayValue.addListener (&traceDisplay);
}

void QelSAH_SAHPanel::updateColours()
{
    traceDisplay.traceColour = baseColour().brighter (0.9f).withAlpha ((juce::uint8) 0xff);
    traceDisplay.repaint();

    applyControlColours();
    repaint();
}

//==============================================================================
QelSAH_MainPanel::QelSAH_MainPanel()
{
    addAndMakeVisible (sourcePanel);
    addAndMakeVisible (sampleHoldPanel);
    setOpaque (true);
}

QelSAH_MainPanel::~QelSAH_MainPanel()
{
    cancelPendingUpdate();
}

void QelSAH_MainPanel::computeLayout()
{
    const int W = getWidth(), H = getHeight();
    const juce::Rectangle<int> bounds (0, 0, W, H);
    if (bounds == cachedBounds)
        return;

    cachedBounds = bounds;
    cachedBoundsF = bounds.toFloat();

    const int mx = trunc (0.03f, W), my = trunc (0.05f, H);
    const int ih = juce::jmax (H - 2 * my, 0);
    const int sw = trunc (0.42f, W);

    sourceColumnArea = { mx, my, sw, ih };
    sampleHoldColumnArea = { W - sw - mx, my, sw, ih };

    const int tw = juce::jmax (sw - 2 * trunc (0.15f, sw), 0);
    const int th = trunc (0.09f, ih);
    const int ty = trunc (0.06f, ih) - th / 2;

    sourceTitleArea = { mx + sw / 2 - tw / 2, ty, tw, th };
    sampleHoldTitleArea = { W - sw - mx + sw / 2 - tw / 2, ty, tw, th };

    const int px = trunc (0.013f, W);
    const int pw = juce::jmax (sw - 2 * px, 0);
    const int top = ty + th + juce::jmax (trunc (0.015f, H), 1);
    const int bottom = trunc (0.99f, H);
    const int y = juce::jmin (top, bottom), h = juce::jmax (bottom - top, 0);

    sourcePanelArea = { mx + px, y, pw, h };
    sampleHoldPanelArea = { W - sw - mx + sw / 2 - pw / 2, y, pw, h };

    const int cw = juce::jmax (juce::jmax (W - 2 * sw - 2 * mx, 0) - 2 * mx, 0);
    const int ch = juce::jmax (trunc (0.36f, H) - 2 * mx, 0);
    connectorArea = { W / 2 - cw / 2, my + ih / 2 - ch / 2, cw, ch };

    rebuildConnectorGradient();
}

void QelSAH_MainPanel::rebuildConnectorGradient()
{
    const auto base = baseColour();
    const float cy = (float) connectorArea.getCentreY();

    connectorGradient = juce::ColourGradient (base.darker (0.1f).withAlpha ((juce::uint8) 0x21),
                                              (float) connectorArea.getX(), cy,
                                              base.brighter (0.5f).withAlpha ((juce::uint8) 0xe6),
                                              (float) connectorArea.getRight(), cy, false);
}

QelSAH_MainPanel::Layout QelSAH_MainPanel::getLayout() const
{
    return { sourceColumnArea, sourcePanelArea, sampleHoldColumnArea, sampleHoldPanelArea,
             connectorArea, sourceTitleArea, sampleHoldTitleArea };
}

void QelSAH_MainPanel::resized()
{
    computeLayout();

    sourcePanel.setBounds (sourcePanelArea);
    sampleHoldPanel.setBounds (sampleHoldPanelArea);
}

void QelSAH_MainPanel::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour());

    // A chevron of no width would need a gradient of one point.
    if (connectorArea.getWidth() > 0 && connectorArea.getHeight() > 0)
    {
        const auto area = connectorArea.toFloat();
        juce::Path chevron;
        chevron.startNewSubPath (area.getX(), area.getY());
        chevron.lineTo (area.getRight(), area.getCentreY());
        chevron.lineTo (area.getX(), area.getBottom());

        g.setGradientFill (connectorGradient);
        g.strokePath (chevron, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    const int th = sourceTitleArea.getHeight();
    g.setColour (baseColour().brighter (0.3f).withAlpha ((juce::uint8) 0x73));
    g.setFont (qelstyle::namedFont ("Medium", (float) (int) (0.78f * (float) th)));
    g.drawFittedText ("Source", sourceTitleArea, juce::Justification::centred, 1, 0.3f);
    g.drawFittedText ("Sample & Hold", sampleHoldTitleArea, juce::Justification::centred, 1, 0.3f);
}

void QelSAH_MainPanel::attachParameters (juce::AudioProcessorValueTreeState& state, int unitIndex)
{
    sourcePanel.attachParameters (state, unitIndex);
    sampleHoldPanel.attachParameters (state, unitIndex);
}

void QelSAH_MainPanel::setDisplayValueSource2 (juce::Value& source) { sourcePanel.setDisplayValueSource2 (source); }
void QelSAH_MainPanel::setDisplayValueSource3 (juce::Value& source) { sourcePanel.setDisplayValueSource3 (source); }
void QelSAH_MainPanel::setDisplayValueSource4 (juce::Value& source) { sampleHoldPanel.setDisplayValueSource4 (source); }

void QelSAH_MainPanel::handleAsyncUpdate()
{
    updateColours();
}

void QelSAH_MainPanel::updateColours()
{
    sourcePanel.panelColours[6] = baseColour();
    sourcePanel.updateColours();
    sampleHoldPanel.panelColours[6] = baseColour();
    sampleHoldPanel.updateColours();

    rebuildConnectorGradient();
    repaint();
}
