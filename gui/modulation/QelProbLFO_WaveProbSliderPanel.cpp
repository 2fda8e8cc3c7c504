/*
 * Implements a row of eight vertical weight sliders with wave icons beneath, and a separate
 * sweeping output trace. The sliders ignore the mouse themselves; the panel picks one by x
 * position and passes it translated events, so one drag can cross the whole row. Layout runs
 * before placement and painting: slider areas come first, icon cells are derived from them, and
 * icon paths from the cells. In the trace display a changed value queues an async update, which
 * adds a point to the sweep, moves the glow gradient and repaints the inside of the frame.
 */
#include "gui/modulation/QelProbLFO_WaveProbSliderPanel.h"
#include "gui/shell/LayoutScaling.h"
#include "processor/ParameterTables.h"
#include "gui/modulation/WaveShapeIconPath.h"
#include "gui/modulation/qelModulator_GuiCommon.h"

QelProbLFO_WaveProbSliderPanel::QelProbLFO_WaveProbSliderPanel()
{
    for (int i = 0; i < 8; ++i)
    {
        auto* s = probSliders.add (new QelLearnSafeSlider());
        addAndMakeVisible (s);
        // The style object is shared between panels through a SharedResourcePointer, so each
        // slider is also handed to styleRelease, which is declared after the sliders and destroyed
        // before them.
        s->setLookAndFeel (&probSliderStyle.get());
        styleRelease.add (s);
        s->setSliderStyle (juce::Slider::LinearVertical);
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        // With clicks switched off for the slider and its children, presses fall through to the
        // panel. Otherwise the first slider pressed would capture the drag and its neighbours
        // would get nothing.
        s->setInterceptsMouseClicks (false, false);
        s->setColour (juce::Slider::backgroundColourId, panelColours[3]);
        s->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0x00000000));
        s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff3c3c3c));
    }
    updateColours();
    setOpaque (true);
}

QelProbLFO_WaveProbSliderPanel::~QelProbLFO_WaveProbSliderPanel()
{
    cancelPendingUpdate();
    // The attachments are deleted while the sliders still exist, since each one unregisters from
    // its slider on deletion.
    sliderAttachments.clear (true);
}

void QelProbLFO_WaveProbSliderPanel::attachParameters (juce::AudioProcessorValueTreeState& state, int unitIndex)
{
    // Parameter index and slider index are both n - 1, so the order of probSliders must follow the
    // order of the weight parameters. Attachments are appended, so a single call gives one per
    // slider.
    for (int n = 1; n <= 8; ++n)
        sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (
            state, ParamId::mod (unitIndex, ParamIndex::ModFamily::probWeight, n - 1), *probSliders[n - 1]));
}

void QelProbLFO_WaveProbSliderPanel::updateColours()
{
    const auto S = baseColour();
    for (auto* s : probSliders)
    {
        s->setColour (juce::Slider::thumbColourId, S.brighter (0.3f));
        s->setColour (juce::Slider::trackColourId, S.brighter (0.3f).withAlpha ((juce::uint8) 0xe6));
    }
    repaint();
}

void QelProbLFO_WaveProbSliderPanel::computeLayout()
{
    // When the bounds check returns false, the areas and paths from the previous run stay in use.
    if (! updateCachedBounds())
        return;
    const int W = getWidth(), H = getHeight();

    sliderAreas.clear();
    const int t = scaleAndTruncate (H, 0.072f), b = scaleAndTruncate (H, 0.78f), sw = scaleAndTruncate (W, 0.121f);
    juce::Rectangle<int> first (0, juce::jmin (t, b), sw, juce::jmax (b - t, 0));
    // Eight widths and seven one-pixel gaps are centred in W. For W = 397, sw is 48, the row takes
    // 391 and the first slider starts at x = 3, leaving 3 pixels at the right end too.
    if (! first.isEmpty())
        sliderAreas.add (first.withX (scaleAndTruncate (W - (8 * sw + 7), 0.5f)));
    // Each area is placed from the one before it, one pixel further right. If the first was empty,
    // prev is empty here as well and nothing is added, so the list holds either a full row or no
    // areas. The areas must not overlap, because RectangleList cuts up overlapping entries and
    // index k would no longer mean slider k.
    for (int k = 1; k < 8; ++k)
    {
        const auto prev = k - 1 < sliderAreas.getNumRectangles() ? sliderAreas.getRectangle (k - 1) : juce::Rectangle<int>();
        const juce::Rectangle<int> r (prev.getRight() + 1, prev.getY(), prev.getWidth(), prev.getHeight());
        if (! r.isEmpty())
            sliderAreas.add (r);
    }

    iconAreas.clear();
    const auto s0 = sliderAreas.getNumRectangles() > 0 ? sliderAreas.getRectangle (0) : juce::Rectangle<int>();
    const int gap = juce::jmax (scaleAndTruncate (H, 0.02f), 1);
    const int top = s0.getBottom() + gap, limit = H - scaleAndTruncate (H, 0.04f);
    for (int k = 0; k < sliderAreas.getNumRectangles(); ++k)
    {
        const auto r = sliderAreas.getRectangle (k);
        // Taking the smaller of top and limit, with a height floored at zero, makes the cell empty
        // when no room is left below the sliders; the icon list then stays empty.
        const juce::Rectangle<int> cell (r.getX(), juce::jmin (top, limit), r.getWidth(), juce::jmax (limit - top, 0));
        if (! cell.isEmpty())
            iconAreas.add (cell);
    }

    const auto c0 = iconAreas.getNumRectangles() > 0 ? iconAreas.getRectangle (0).toFloat() : juce::Rectangle<float>();
    // The first cell sets one icon size for the whole row. An 18 % inset on each side leaves 64 %
    // of the width, and 16 % above and below leaves 68 % of the height.
    const float bw = juce::jmax (c0.getWidth() - 2.0f * (0.18f * c0.getWidth()), 0.0f);
    const float bh = juce::jmax (c0.getHeight() - 2.0f * (0.16f * c0.getHeight()), 0.0f);
    for (int i = 0; i < 8; ++i)
    {
        const auto centre = i < iconAreas.getNumRectangles() ? iconAreas.getRectangle (i).toFloat().getCentre()
                                                             : juce::Point<float>();
        // The drawn shape is taken from iconShapes, not from the slider index: slider index 3, for
        // example, draws shape 7.
        buildWaveShapeIconPath (iconPaths[i], juce::Rectangle<float> (bw, bh).withCentre (centre), iconShapes[i]);
    }
}

void QelProbLFO_WaveProbSliderPanel::resized()
{
    computeLayout();
    // A slider without an area gets empty bounds, which sliderAtX later recognises by the zero
    // height.
    for (int i = 0; i < 8; ++i)
        probSliders[i]->setBounds (i < sliderAreas.getNumRectangles() ? sliderAreas.getRectangle (i) : juce::Rectangle<int>());
}

void QelProbLFO_WaveProbSliderPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelColours[3]);
    g.setColour (juce::Colour (0xff3c3c3c));
    for (int i = 0; i < iconAreas.getNumRectangles(); ++i)
        g.drawRect (iconAreas.getRectangle (i).toFloat(), 1.0f);
    g.setColour (baseColour().brighter (0.5f).withAlpha ((juce::uint8) 0xbf));
    // The limit of 8 keeps the index inside iconPaths, whatever the list of cells holds.
    for (int i = 0; i < juce::jmin (8, iconAreas.getNumRectangles()); ++i)
        g.strokePath (iconPaths[i], juce::PathStrokeType (2.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// Clamps x to the row, then returns the first slider whose right edge is at or beyond it.
// Positions left of the row thus give the first slider and those to the right give the last. A gap
// pixel belongs to the slider on its left: with slider 0 spanning 3 to 51, x = 51 finds slider 0
// and x = 52 finds slider 1. Returns null when there is no layout.
juce::Slider* QelProbLFO_WaveProbSliderPanel::sliderAtX (int x) const
{
    const int count = sliderAreas.getNumRectangles();
    if (count == 0)
        return nullptr;
    const int cx = juce::jlimit (sliderAreas.getRectangle (0).getX(), sliderAreas.getRectangle (count - 1).getRight(), x);
    for (auto* s : probSliders)
        if (s->getBounds().getRight() >= cx && s->getHeight() > 0)
            return s;
    return nullptr;
}

void QelProbLFO_WaveProbSliderPanel::forwardMouseToSliderAt (const juce::MouseEvent& e)
{
    if (! isPointerHeld())
    {
        for (auto* s : probSliders)
            s->mouseUp (e.getEventRelativeTo (s));
        return;
    }
    // The slider reads the pointer in its own coordinates.
    if (auto* s = sliderAtX (e.x))
        s->mouseDown (e.getEventRelativeTo (s));
    // Every forwarded event is a complete press and release. No slider stays in a drag, so the
    // next event is free to land on a neighbour.
    for (auto* s : probSliders)
        s->mouseUp (e.getEventRelativeTo (s));
}

void QelProbLFO_WaveProbSliderPanel::forwardMouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (auto* s = sliderAtX (e.x))
        s->mouseWheelMove (e.getEventRelativeTo (s), wheel);
}

//==============================================================================
QelProbLFO_WaveDispPanel::~QelProbLFO_WaveDispPanel()
{
    cancelPendingUpdate();
    displayValue.removeListener (this);
}

void QelProbLFO_WaveDispPanel::setTraceColour (juce::Colour c)
{
    // The glow gradient keeps its old colours until handleAsyncUpdate next rebuilds it from
    // traceColour.
    traceColour = c.brighter (0.9f).withAlpha ((juce::uint8) 0xff);
    repaint();
}

void QelProbLFO_WaveDispPanel::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    cachedBounds = getLocalBounds();
    cachedBoundsF = cachedBounds.toFloat();
    traceArea = { 0.05f * w, 0.09f * h, juce::jmax (w - 0.1f * w, 0.0f), juce::jmax (h - 0.18f * h, 0.0f) };
    traceThickness = juce::jmax (0.023f * h, 1.0f);
    traceOriginX = traceArea.getX();
    traceOffsetY = 0.1f * traceArea.getHeight();
    // Two pixels are left out on each side, so the repaint for each new point spares the one-pixel
    // frame.
    repaintArea = { 2, 2, juce::jmax (getWidth() - 4, 0), juce::jmax (getHeight() - 4, 0) };
}

void QelProbLFO_WaveDispPanel::valueChanged (juce::Value&)
{
    if (! isVisible())
        return;
    cancelPendingUpdate();
    // Changes that arrive before the message loop gets to run collapse into one update, which
    // reads the value current at that time.
    triggerAsyncUpdate();
}

void QelProbLFO_WaveDispPanel::handleAsyncUpdate()
{
    // Screen y grows downwards, so the value is flipped: 0.8 becomes 0.2 and lands nearer the top.
    const float level = 1.0f - qelmod::displayNumber (displayValue);
    sweep.addPoint (level, { (float) repaintArea.getX(), traceOriginX, traceArea.getWidth(), traceArea.getHeight(), traceOffsetY });

    const float w = cachedBoundsF.getWidth(), h = cachedBoundsF.getHeight();
    const float bw = (float) (int) (0.43f * w);
    // The glow centre follows the sweep index across the full width. At index 64 and w = 200, cx
    // is 100 and bw is 86, so the band runs from 57 to 143.
    const float cx = (float) sweep.getIndex() / 128.0f * w;
    glowArea = { cx - bw / 2.0f, 0.0f, bw, h };
    glowGradient = juce::ColourGradient (traceColour.withAlpha (0.0f), cx - bw / 2.0f, h / 2.0f,
                                         traceColour.withAlpha (0.0f), cx + bw / 2.0f, h / 2.0f, false);
    // The colour is opaque at the centre and transparent at both ends. A gradient continues its
    // end colours outwards, so the rest of the path is stroked but stays invisible.
    glowGradient.addColour (0.5, traceColour.brighter (0.85f).withAlpha (traceColour.getAlpha()));
    repaint (repaintArea);
}

void QelProbLFO_WaveDispPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelColours[3]);
    g.setGradientFill (glowGradient);
    g.strokePath (sweep.getPath(), juce::PathStrokeType (traceThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (juce::Colour (0xff383838));
    g.drawRect (cachedBoundsF, 1.0f);
}
