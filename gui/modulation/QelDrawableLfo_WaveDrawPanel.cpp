/*
 * Lets the user draw up to 32 step values as bars and shows step values as a filled curve. The
 * editor panel takes the mouse, finds the bar under the pointer and calls its handlers; the bar
 * turns height into a value and hands it back to writeStep(), which wraps the change in a
 * parameter gesture. A slider change restarts a 60 ms timer that then copies the values under
 * valueLock. The curve panel draws from its own displayValues, stepCount and mode, so
 * rebuildByMode() has to run after these change. In both, 0 is the top and 1 the bottom.
 */
#include "gui/modulation/QelDrawableLfo_WaveDrawPanel.h"
#include "processor/ParameterTables.h"

SliderComp::SliderComp()
{
    setRange (0.0, 1.0, 0.0);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Clicks fall through to the step editor, which picks the bar itself, so one drag can cross
    // several bars.
    setInterceptsMouseClicks (false, false);
}

void SliderComp::mouseDown (const juce::MouseEvent& e)
{
    // A bar with no height has no value under the pointer (0/0 would be NaN).
    if (bar.getHeight() <= 0)
        return;
    const int y = juce::jlimit (bar.getY(), bar.getY() + bar.getHeight(), e.y);
    // The bar starts at y 0, so y over height is the value: 25 of 100 px gives 0.25.
    writeValue ((double) ((float) y / (float) bar.getHeight()), partOfStroke);
    repaint();
}

void SliderComp::mouseDrag (const juce::MouseEvent& e)
{
    if (bar.getHeight() <= 0 || ! bar.contains (e.x, e.y))
        return;
    writeValue ((double) ((float) e.y / (float) bar.getHeight()), partOfStroke);
    repaint();
}

void SliderComp::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.eventTime == lastWheelTime)
        return;
    lastWheelTime = e.eventTime;
    if (! (rangeEnd > rangeStart) || e.mods.isAnyMouseButtonDown())
        return;
    const float v = (float) getValue();
    float amount = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        amount = -amount;
    const double p = juce::jlimit (0.0, 1.0, (double) v - 0.15 * (double) amount);
    const float delta = (float) (p - (double) v);
    if (delta == 0.0f)
        return;
    // Moves by at least 0.01: from 0.5 an amount of 0.2 gives 0.47, while 0.02 would give 0.497
    // and is widened to 0.49. Wheel up lowers the value, which raises the bar.
    const float step = juce::jmax (std::abs (delta), 0.01f) * (delta > 0.0f ? 1.0f : -1.0f);
    writeValue ((double) (v + step), false);
    repaint();
}

void SliderComp::writeValue (double v, bool inStroke)
{
    if (auto* owner = findParentComponentOfClass<QelDrawableLfo_WaveDrawPanel>())
        owner->writeStep (*this, v, inStroke ? owner->getStroke() : nullptr);
    else
        setValue (v, juce::sendNotificationSync);
}

void SliderComp::resized()
{
    bar = { 1, 0, juce::jmax (getWidth() - 2, 0), juce::jmax (getHeight(), 0) };
}

void SliderComp::paint (juce::Graphics& g)
{
    const int y0 = (int) ((float) bar.getHeight() * (float) getValue());
    // Keeps the full bar height and lets the component clip what runs past the bottom edge.
    const juce::Rectangle<int> r (bar.getX(), y0, bar.getWidth(), bar.getHeight());
    g.setColour (juce::Colour (0xff202020));
    g.fillRect (r);
    g.setColour (barColour.withAlpha ((juce::uint8) 0xe6));
    g.fillRect (r);
}

QelDrawableLfo_WaveDrawPanel::QelDrawableLfo_WaveDrawPanel()
{
    random.setSeedRandomly();
    for (int k = 0; k < 32; ++k)
    {
        auto* s = sliders.add (new SliderComp());
        s->addListener (this);
        addAndMakeVisible (s);
    }
    setOpaque (true);
    stopTimer();
}

QelDrawableLfo_WaveDrawPanel::~QelDrawableLfo_WaveDrawPanel()
{
    stroke.end();
    stopTimer();
    cancelPendingUpdate();
    stepAttachments.clear (true);
}

void QelDrawableLfo_WaveDrawPanel::attachParameters (juce::AudioProcessorValueTreeState& state, int unitIndex)
{
    parameterState = &state;
    for (int k = 0; k < 32; ++k)
    {
        const auto& id = ParamId::mod (unitIndex, ParamIndex::ModFamily::drawStep, k);
        stepAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (state, id, *sliders[k]));
        stepParameters[(size_t) k] = state.getParameter (id);
    }
    captureStepValues();
}

void QelDrawableLfo_WaveDrawPanel::writeStep (SliderComp& step, double value, QelParameterGesture* gesture)
{
    const int k = sliders.indexOf (&step);
    auto* parameter = k >= 0 ? stepParameters[(size_t) k] : nullptr;
    const auto set = [&] { step.setValue (value, juce::sendNotificationSync); };
    if (gesture != nullptr)
        gesture->write (parameterState, parameter, set);
    else
        QelParameterGesture::writeOnce (parameterState, parameter, set);
}

// Closes a stroke that saw no release, so this press cannot join it. mouseUp() runs the base class
// first, so writes made there still belong to the stroke.
void QelDrawableLfo_WaveDrawPanel::mouseDown (const juce::MouseEvent& e)
{
    stroke.end();
    MultiSlider_MouseCover::mouseDown (e);
}

void QelDrawableLfo_WaveDrawPanel::mouseUp (const juce::MouseEvent& e)
{
    MultiSlider_MouseCover::mouseUp (e);
    stroke.end();
}

// Expects n up to 32, since resized() takes one slider per rectangle. Layout skips an unchanged
// size, so layoutDirty is needed to get the new bar widths.
void QelDrawableLfo_WaveDrawPanel::setStepCount (int n)
{
    stepCount = n;
    for (int k = 0; k < 32; ++k)
    {
        sliders[k]->setVisible (k < n);
        sliders[k]->setEnabled (k < n);
    }
    layoutDirty = true;
    resized();
    captureStepValues();
}

void QelDrawableLfo_WaveDrawPanel::captureStepValues()
{
    // A reader that takes the same lock sees a whole set. Hidden steps are copied too.
    const juce::ScopedLock sl (valueLock);
    valuesReady = false;
    for (int k = 0; k < 32; ++k)
        sharedValues[k] = (float) sliders[k]->getValue();
    valuesReady = true;
}

void QelDrawableLfo_WaveDrawPanel::sliderValueChanged (juce::Slider*)
{
    // Starting a running timer resets it, so a run of quick changes is copied once, 60 ms after
    // the last.
    startTimer (60);
}

void QelDrawableLfo_WaveDrawPanel::timerCallback()
{
    stopTimer();
    captureStepValues();
}

void QelDrawableLfo_WaveDrawPanel::computeLayout()
{
    // A new step count lays out again at the same size.
    if (! updateCachedBounds() && ! layoutDirty)
        return;
    layoutDirty = false;
    const int w = juce::jmax (getWidth() - 2, 0), h = juce::jmax (getHeight() - 2, 0);
    sliderRects.clear();
    if (stepCount > 0)
    {
        // Widths are truncated: 500 px over 32 steps gives 15 px each and leaves 20 px free at the
        // right.
        const int sw = (int) ((float) w * (1.0f / (float) stepCount));
        for (int k = 0; k < stepCount; ++k)
            sliderRects.add (juce::Rectangle<int> (1 + k * sw, 1, sw, h));
    }
    gridPath.clear();
    gridPath.startNewSubPath (1.0f, (float) (h / 2 + 1));
    gridPath.lineTo ((float) (w + 1), (float) (h / 2 + 1));
    gridPath.startNewSubPath ((float) (w / 2 + 1), 1.0f);
    gridPath.lineTo ((float) (w / 2 + 1), (float) (h + 1));
}

void QelDrawableLfo_WaveDrawPanel::resized()
{
    computeLayout();
    // RectangleList drops empty rectangles, so with fewer pixels than steps there are none and the
    // sliders keep their old bounds.
    for (int k = 0; k < sliderRects.getNumRectangles(); ++k)
        sliders[k]->setBounds (sliderRects.getRectangle (k));
}

void QelDrawableLfo_WaveDrawPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelColours[3]);
    g.setColour (juce::Colour (0xff404040));
    g.strokePath (gridPath, juce::PathStrokeType (0.7f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (juce::Colour (0xff484848));
    g.drawRect (cachedBoundsF, 1.0f);
}

void QelDrawableLfo_WaveDrawPanel::updateColours()
{
    for (auto* s : sliders)
    {
        s->barColour = baseColour();
        s->repaint();
    }
    repaint();
}

// Clamps x to the row, then takes the first bar whose right edge reaches it, so a shared edge goes
// to the left bar. Once laid out, the visible bars come first, and the clamp to xmax keeps hidden
// ones from being hit.
SliderComp* QelDrawableLfo_WaveDrawPanel::sliderAtX (int x) const
{
    const int xmin = sliderRects.getNumRectangles() > 0 ? sliderRects.getRectangle (0).getX() : 0;
    const int xmax = sliderRects.getNumRectangles() >= stepCount && stepCount > 0
                         ? sliderRects.getRectangle (stepCount - 1).getRight() : 0;
    const int cx = x < xmin ? xmin : juce::jmin (x, xmax);
    for (auto* s : sliders)
        if (s->getBounds().getRight() >= cx)
            return s;
    return nullptr;
}

// Calls the bar's mouseDown for a moving pointer as well, because it clamps y where mouseDrag
// ignores positions outside the bar. partOfStroke is set just for this call, so the write joins
// the open stroke. The mouseUp calls only repaint.
void QelDrawableLfo_WaveDrawPanel::forwardMouseToSliderAt (const juce::MouseEvent& e)
{
    if (! isPointerHeld())
    {
        stroke.end();
        for (auto* s : sliders)
            s->mouseUp (e);
        return;
    }
    if (auto* s = sliderAtX (e.x))
    {
        s->partOfStroke = true;
        s->mouseDown (e);
        s->partOfStroke = false;
    }
    for (auto* s : sliders)
        s->mouseUp (e);
}

void QelDrawableLfo_WaveDrawPanel::forwardMouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (auto* s = sliderAtX (e.x))
        s->mouseWheelMove (e, wheel);
}

QelDrawableLfo_WaveDispPanel::QelDrawableLfo_WaveDispPanel()
{
    panelColours[sectionColourIndex] = juce::Colour (0xff028760);
    std::fill (std::begin (displayValues), std::end (displayValues), 1.0f);
    setOpaque (true);
}

// Rebuilds only for a new size; a change of values or mode has to call rebuildByMode() itself.
void QelDrawableLfo_WaveDispPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;
    ax = 1.0f;
    ay = 1.0f;
    aw = (float) juce::jmax (getWidth() - 2, 0);
    ah = (float) juce::jmax (getHeight() - 2, 0);
    rebuildByMode();
    rebuildGradients();
}

void QelDrawableLfo_WaveDispPanel::rebuildByMode()
{
    switch (mode)
    {
        case 0: buildLinearPath(); break;
        case 1: buildSplinePath(); break;
        case 2: buildStepPath(); break;
        default: break;
    }
}

void QelDrawableLfo_WaveDispPanel::closeCurve (float firstY, float lastY)
{
    // Leads the outline 10 px past both sides and well below the panel, so the stroke along the
    // closing edges stays out of sight.
    const float right = ax + aw + 10.0f, left = ax - 10.0f, bottom = 1.5f * ah;
    curvePath.lineTo (right, lastY);
    curvePath.lineTo (right, bottom);
    curvePath.lineTo (left, bottom);
    curvePath.lineTo (left, firstY);
    curvePath.lineTo (ax, firstY);
    curvePath.closeSubPath();
    repaint();
}

void QelDrawableLfo_WaveDispPanel::buildLinearPath()
{
    curvePath.clear();
    const int n = juce::jlimit (1, 32, stepCount);
    curvePath.startNewSubPath (ax, displayValues[0] * ah);
    float lastY = displayValues[0] * ah;
    for (int k = 1; k < n; ++k)
    {
        lastY = displayValues[k] * ah;
        // Dividing by n - 1 puts the last step on the right edge: 16 steps over 150 px are 10 px
        // apart. With n = 1 the loop does not run, so nothing divides by zero.
        curvePath.lineTo ((float) k * (1.0f / (float) (n - 1)) * aw, lastY);
    }
    closeCurve (displayValues[0] * ah, lastY);
}

void QelDrawableLfo_WaveDispPanel::buildStepPath()
{
    curvePath.clear();
    const int n = juce::jlimit (1, 32, stepCount);
    const float inv = 1.0f / (float) n;
    curvePath.startNewSubPath (ax, displayValues[0] * ah);
    curvePath.lineTo (aw * inv, displayValues[0] * ah);
    for (int k = 1; k < n; ++k)
    {
        curvePath.lineTo ((float) k * inv * aw, displayValues[k] * ah);
        curvePath.lineTo ((float) (k + 1) * inv * aw, displayValues[k] * ah);
    }
    closeCurve (displayValues[0] * ah, displayValues[n - 1] * ah);
}

// Draws a cubic Hermite curve with tangents limited in the Fritsch-Carlson way to curb overshoot
// between steps. n is at least 2 because n - 1 divides. All 32 values become knots; those from n
// on lie beyond x = 1, yet value n still affects the slope at the last visible knot.
void QelDrawableLfo_WaveDispPanel::buildSplinePath()
{
    const int n = juce::jlimit (2, 32, stepCount);
    knotX.clearQuick();
    knotY.clearQuick();
    for (int k = 0; k < 32; ++k)
    {
        knotX.add ((float) k * (1.0f / (float) (n - 1)));
        knotY.add (displayValues[k] * ah);
    }
    const int N = 8 * n;
    sampleX.clearQuick();
    for (int j = 0; j < N; ++j)
        sampleX.add ((float) j * (1.0f / (float) (N - 1)));

    float d[31], m[32];
    for (int k = 0; k < 31; ++k)
        d[k] = (knotY[k + 1] - knotY[k]) / (knotX[k + 1] - knotX[k]);
    for (int k = 1; k < 31; ++k)
        m[k] = (d[k - 1] + d[k]) * 0.5f;
    for (int k = 1; k < 31; ++k)
        if ((d[k - 1] > 0 && d[k] < 0) || (d[k - 1] < 0 && d[k] > 0))
            m[k] = 0.0f;
    m[0] = d[0];
    m[31] = d[30];
    // A flat segment needs level tangents at both ends. Its alpha and beta below are then 0/0, and
    // the NaN fails the s > 9 test, which leaves the zeros in place.
    for (int k = 0; k < 31; ++k)
        if (d[k] == 0.0f)
            m[k] = m[k + 1] = 0.0f;
    float alpha[31], beta[31], s[31], tau[31];
    for (int k = 0; k < 31; ++k)
    {
        alpha[k] = m[k] / d[k];
        beta[k] = m[k + 1] / d[k];
        s[k] = alpha[k] * alpha[k] + beta[k] * beta[k];
        tau[k] = 3.0f / std::sqrt (s[k]);
    }
    // For neighbouring slopes 7, 1 and 5 the middle segment has tangents 4 and 3, so s = 25 and
    // tau = 0.6, and they shrink to 2.4 and 1.8.
    for (int k = 0; k < 31; ++k)
        if (s[k] > 9.0f)
        {
            m[k] = tau[k] * alpha[k] * d[k];
            m[k + 1] = tau[k] * beta[k] * d[k];
        }

    sampleY.clearQuick();
    for (int j = 0; j < N; ++j)
    {
        const float x = sampleX[j];
        // Finds the last knot at or before x, capped at 30 so that k + 1 exists; with 32 steps the
        // final sample is t = 1 there.
        int k = 30;
        while (k > 0 && knotX[k] > x)
            --k;
        const float h = knotX[k + 1] - knotX[k];
        const float t = (x - knotX[k]) / h, t2 = t * t, t3 = t2 * t;
        sampleY.add ((2 * t3 - 3 * t2 + 1) * knotY[k] + (t3 - 2 * t2 + t) * h * m[k]
                     + (3 * t2 - 2 * t3) * knotY[k + 1] + (t3 - t2) * h * m[k + 1]);
    }

    curvePath.clear();
    curvePath.startNewSubPath (sampleX[0] * aw, sampleY[0]);
    for (int j = 1; j < N; ++j)
        curvePath.lineTo (sampleX[j] * aw, sampleY[j]);
    closeCurve (sampleY[0], sampleY[N - 1]);
}

void QelDrawableLfo_WaveDispPanel::rebuildGradients()
{
    const auto S = baseColour();
    const float W = cachedBoundsF.getWidth(), H = cachedBoundsF.getHeight();
    const float cx = W * 0.5f;
    // The fill gradient ends at 1.18 times the height, so some tint is left at the bottom edge;
    // the stroke's is radial around the top centre.
    fillGradient = juce::ColourGradient (S.brighter (0.1f).withAlpha ((juce::uint8) 0x5e), cx, 0.0f,
                                         S.withAlpha ((juce::uint8) 0x02), cx, 1.18f * H, false);
    strokeGradient = juce::ColourGradient (S.brighter (0.5f).withAlpha ((juce::uint8) 0xff), cx, 0.0f,
                                           S.withAlpha ((juce::uint8) 0x00), cx, 2.8f * H, true);
}

void QelDrawableLfo_WaveDispPanel::updateColours()
{
    rebuildGradients();
    repaint();
}

void QelDrawableLfo_WaveDispPanel::paint (juce::Graphics& g)
{
    const auto S = baseColour();
    g.fillAll (panelColours[3]);
    g.fillAll (S.withAlpha ((juce::uint8) 0x0c));
    g.setGradientFill (fillGradient);
    g.fillPath (curvePath);
    g.setGradientFill (strokeGradient);
    g.strokePath (curvePath, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (S.brighter (0.5f).withAlpha ((juce::uint8) 0x26));
    g.drawRect (cachedBoundsF, 1.0f);
}
