/*
 * Builds the two halves of a sample-and-hold modulator view, a source oscillator and the stage
 * that samples it, and the main panel that sets them side by side with an arrow between. Both
 * halves go through the same steps: set up two knobs, a sync button and two value labels, split
 * off a display area, then hand the remaining height to a shared lower layout. Control changes
 * come back as listener calls that rewrite the labels. The main panel lays out the columns and
 * passes parameters, display values and colours down to its children.
 */
#include "gui/modulation/QelSAH_MainPanel.h"
#include "processor/ParameterTables.h"
#include "gui/modulation/ModControlParts.h"
#include "gui/lookandfeel/StyleHelpers.h"
#include "gui/shell/LayoutScaling.h"

#include <cmath>

//==============================================================================
QelSAH_SectionBase::QelSAH_SectionBase (float rateCurveK, float rateCurveC)
    : rateK (rateCurveK), rateC (rateCurveC)
{
}

// secondID has to be "phase" or "smooth", because sliderValueChanged picks the label by component
// ID; with another ID the second label would not follow its knob.
void QelSAH_SectionBase::setupControls (const juce::String& rateTooltip, const juce::String& secondName,
                                        const juce::String& secondTooltip, const juce::String& secondID)
{
    setupKnob (rateKnob, "Rate", rateTooltip, "rate");
    setupKnob (secondKnob, secondName, secondTooltip, secondID);

    setupSyncButton();
    setupLabel (rateValueLabel);
    setupLabel (secondValueLabel);
    // Being opaque obliges paint to cover the whole area, which its opening fillAll does.
    setOpaque (true);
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
    // The label takes the background colour as it is at this moment; this call does not make it
    // follow later palette changes.
    label.setColour (juce::Label::backgroundColourId, backgroundColour());
}

// Writes the label for knob 0 (rate) or knob 1 (phase or smooth); other numbers do nothing. With
// sync on, the rate knob selects a tempo division name. With sync off, its value v becomes exp(v *
// rateK + rateC) in Hz, so equal knob steps multiply the rate by equal factors.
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

// The sync state decides whether the rate reads as a division or in Hz, so a click has to rewrite
// that label even though the knob has not moved.
void QelSAH_SectionBase::buttonClicked (juce::Button*)
{
    updateKnobValueText (0);
}

void QelSAH_SectionBase::handleAsyncUpdate()
{
    updateColours();
}

// Places the knobs at mirrored positions, the sync button centred between them, and a label above
// and below the button. For W = 340 and lh = 98 the knobs are 88 wide at x = 44 and x = 208, and
// the button is 70 by 31 at x = 135, 34 below ly. Both labels are then 33 high, each one pixel
// clear of the button.
void QelSAH_SectionBase::layOutLowerArea (int ly, int lh)
{
    const int W = getWidth();
    const int kw = scaleAndTruncate (lh, 0.9f), kx = scaleAndTruncate (W, 0.13f);

    rateKnobArea = { kx, ly, kw, lh };
    secondKnobArea = { W - kx - kw, ly, kw, lh };

    const int bw = scaleAndTruncate (kw, 0.8f), bh = scaleAndTruncate (lh, 0.32f);
    syncButtonArea = { W / 2 - bw / 2, ly + scaleAndTruncate (lh, 0.5f) - bh / 2, bw, bh };

    const int sy = syncButtonArea.getY();
    // In a very low area sy - 1 can fall above ly; the label then shrinks to zero height instead
    // of a negative one.
    upperLabelArea = { syncButtonArea.getX(), juce::jmin (ly, sy - 1), bw, juce::jmax (sy - 1 - ly, 0) };
    lowerLabelArea = { syncButtonArea.getX(), sy + bh + 1, bw, upperLabelArea.getHeight() };
}

// Only copies stored areas to the controls, so layOutLowerArea must have run for the current size.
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
    : QelLfo_WaveSection (7.6009026f, -4.6051702f)
{
    addAndMakeVisible (waveformDisplay);
    setupControls ("Rate  :  sets the lfo speed",
                   "Phase", "Phase  :  sets the start postion of current selected waveform", "phase");
}

// Stacks the display, the wave button row and the lower controls from top to bottom, each starting
// from the bottom edge of the one before. The display is drawn in by one pixel on each side, and
// the button row takes over its x and width.
void QelSAH_SourcePanel::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();
    const int m = scaleAndTruncate (W, 0.05f);
    const int iw = juce::jmax (W - 2 * m, 0);
    const int top = scaleAndTruncate (H, 0.045f), hd = scaleAndTruncate (H, 0.48f);

    displayArea = { m + 1, top + 1, juce::jmax (iw - 2, 0), juce::jmax (hd - 2, 0) };

    // The gap is at least 2 pixels: for H = 40 the scaled value is 1, so 2 is used.
    const int g1 = scaleAndTruncate (H, 0.03f) > 1 ? scaleAndTruncate (H, 0.03f) : 2;
    waveButtonArea = { m + 1, displayArea.getBottom() + g1, displayArea.getWidth(), scaleAndTruncate (H, 0.12f) };

    const int y1 = waveButtonArea.getBottom() + juce::jmax (scaleAndTruncate (H, 0.03f), 1);
    const int end = H - juce::jmax (scaleAndTruncate (H, 0.02f), 1);
    // When the upper parts use up the height, y1 is pulled back to end and the lower area gets
    // zero height.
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

    // Binding a slider to a parameter it already matches sends no change message, so both labels
    // are filled in by hand here.
    updateKnobValueText (0);
    updateKnobValueText (1);
}

void QelSAH_SourcePanel::updateColours()
{
    recolourWaveAndControls();
}

//==============================================================================
QelSAH_SAHPanel::QelSAH_SAHPanel()
    : QelSAH_SectionBase (5.521461f, -2.3025851f)
{
    addAndMakeVisible (traceDisplay);
    setupControls ("Rate  :  sets the rate of the sample & hold",
                   "Smooth", "Smooth  :  sets the smooth level of the held signal", "smooth");
}

void QelSAH_SAHPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();
    const int m = scaleAndTruncate (W, 0.05f);

    // With no wave button row to fit in, the display takes 58 % of the height, against 48 % in the
    // source panel.
    displayArea = { m, scaleAndTruncate (H, 0.055f), juce::jmax (W - 2 * m, 0), scaleAndTruncate (H, 0.58f) };

    const int y1 = displayArea.getBottom() + juce::jmax (scaleAndTruncate (H, 0.035f), 1);
    const int end = H - juce::jmax (scaleAndTruncate (H, 0.02f), 1);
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

    // The labels are written directly for the same reason as in the source panel: an unchanged
    // knob value triggers no callback.
    updateKnobValueText (0);
    updateKnobValueText (1);
}

void QelSAH_SAHPanel::setDisplayValueSource4 (juce::Value& source)
{
    // After referTo, the display's own Value shares the source's underlying value, so changes made
    // through either one reach the listener added below.
    traceDisplay.displayValue.referTo (source);
    traceDisplay.displayValue.addListener (&traceDisplay);
}

void QelSAH_SAHPanel::updateColours()
{
    // The trace colour is forced to full opacity, whatever alpha the base colour carries.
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
    // Drops a queued recolour before the child panels it would touch are destroyed.
    cancelPendingUpdate();
}

// Sets two equal columns at mirrored margins and derives the titles, panels and arrow from them.
// For W = 610, mx is 18 and sw is 256: the columns start at x = 18 and x = 336, with 62 pixels
// between them.
void QelSAH_MainPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();

    const int mx = scaleAndTruncate (W, 0.03f), my = scaleAndTruncate (H, 0.05f);
    const int ih = juce::jmax (H - 2 * my, 0);
    const int sw = scaleAndTruncate (W, 0.42f);

    sourceColumnArea = { mx, my, sw, ih };
    sampleHoldColumnArea = { W - sw - mx, my, sw, ih };

    const int tw = juce::jmax (sw - 2 * scaleAndTruncate (sw, 0.15f), 0);
    const int th = scaleAndTruncate (ih, 0.09f);
    // The title is centred at 6 % of the column height, measured from the top of the panel and not
    // of the column, so it straddles the column's top edge. For H = 409 the column starts at y =
    // 20 and the title runs from 6 to 39.
    const int ty = scaleAndTruncate (ih, 0.06f) - th / 2;

    sourceTitleArea = { mx + sw / 2 - tw / 2, ty, tw, th };
    sampleHoldTitleArea = { W - sw - mx + sw / 2 - tw / 2, ty, tw, th };

    const int px = scaleAndTruncate (W, 0.013f);
    const int pw = juce::jmax (sw - 2 * px, 0);
    const int top = ty + th + juce::jmax (scaleAndTruncate (H, 0.015f), 1);
    const int bottom = scaleAndTruncate (H, 0.99f);
    // If the titles reach past the bottom limit, y is clamped to it and the panels get zero
    // height.
    const int y = juce::jmin (top, bottom), h = juce::jmax (bottom - top, 0);

    sourcePanelArea = { mx + px, y, pw, h };
    sampleHoldPanelArea = { W - sw - mx + sw / 2 - pw / 2, y, pw, h };

    // The arrow keeps a margin of mx to each column. In the example above that leaves 62 - 36 = 26
    // pixels, from x = 292 to x = 318.
    const int cw = juce::jmax (juce::jmax (W - 2 * sw - 2 * mx, 0) - 2 * mx, 0);
    const int ch = juce::jmax (scaleAndTruncate (H, 0.36f) - 2 * mx, 0);
    connectorArea = { W / 2 - cw / 2, my + ih / 2 - ch / 2, cw, ch };

    rebuildConnectorGradient();
}

// The gradient stores fixed end points and fixed colours, so it has to be rebuilt after a layout
// change and after a colour change alike. It runs from faint at the left edge to nearly opaque at
// the right.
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
    // The areas are matched by position, so this order has to agree with Layout.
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
        // The three points form an open arrowhead: top left, middle of the right edge, bottom
        // left. It points from the source to the sample-and-hold side.
        chevron.startNewSubPath (area.getX(), area.getY());
        chevron.lineTo (area.getRight(), area.getCentreY());
        chevron.lineTo (area.getX(), area.getBottom());

        g.setGradientFill (connectorGradient);
        g.strokePath (chevron, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // Both titles share one height in computeLayout, so a single font size serves the two.
    const int th = sourceTitleArea.getHeight();
    g.setColour (baseColour().brighter (0.3f).withAlpha ((juce::uint8) 0x73));
    g.setFont (qelstyle::namedFont ("Medium", (float) scaleAndTruncate (th, 0.78f)));
    g.drawFittedText ("Source", sourceTitleArea, juce::Justification::centred, 1, 0.3f);
    g.drawFittedText ("Sample & Hold", sampleHoldTitleArea, juce::Justification::centred, 1, 0.3f);
}

// Both halves bind to the same unit; they differ only in the settings they look up within it.
void QelSAH_MainPanel::attachParameters (juce::AudioProcessorValueTreeState& state, int unitIndex)
{
    sourcePanel.attachParameters (state, unitIndex);
    sampleHoldPanel.attachParameters (state, unitIndex);
}

// Sources 2 and 3 feed the source half and source 4 feeds the held-signal trace.
void QelSAH_MainPanel::setDisplayValueSource2 (juce::Value& source) { sourcePanel.setDisplayValueSource2 (source); }
void QelSAH_MainPanel::setDisplayValueSource3 (juce::Value& source) { sourcePanel.setDisplayValueSource3 (source); }
void QelSAH_MainPanel::setDisplayValueSource4 (juce::Value& source) { sampleHoldPanel.setDisplayValueSource4 (source); }

void QelSAH_MainPanel::handleAsyncUpdate()
{
    updateColours();
}

void QelSAH_MainPanel::updateColours()
{
    // The child's palette entry is written before its updateColours runs, so a colour read there
    // is already the new one.
    sourcePanel.panelColours[6] = baseColour();
    sourcePanel.updateColours();
    sampleHoldPanel.panelColours[6] = baseColour();
    sampleHoldPanel.updateColours();

    // The stored gradient still holds the previous colours at this point, so it is rebuilt before
    // the repaint that draws the arrow.
    rebuildConnectorGradient();
    repaint();
}
