/*
 * Draws one wave's outline and moves a dot along it. The outline is a path made from the current
 * size, the dot is looked up in tables of x and y fractions filled once in the constructor, so a
 * change to a shape has to be made in both. A new phase queues an asynchronous update that
 * rebuilds dot and halo; a new size or colour also rebuilds outline and gradient. "Rnd" has no
 * table: its line and dot both come from the published level.
 */
#include "gui/modulation/QelLfo_WaveformDisp.h"

#include <cmath>

QelLfo_WaveformDisp::QelLfo_WaveformDisp()
{
    for (auto& table : dotTables)
        table.resize (tableSize);

    const float k = 0.86f / 255.5f;

    // Tables go in pairs, 2 * wave for x and 2 * wave + 1 for y, as fractions of the width and
    // height with y growing downwards.
    for (int i = 0; i < tableSize; ++i)
    {
        const float t = (float) i / 511.0f;
        // The three terms add up to 0.03 + 0.94 * t, so x runs evenly from 0.03 to 0.97; at t =
        // 0.5 it is 0.5.
        const float x = (1.0f - t) * (1.0f - t) * 0.03f + 2.0f * t * (1.0f - t) * 0.5f + t * t * 0.97f;

        for (int wave = 0; wave < 7; ++wave)
            dotTables[(size_t) (2 * wave)].set (i, x);

        const float t4 = t * t * t * t;
        // The same quadratic curve as the outline's: the control point at -0.75 is not reached,
        // and the middle comes to 0.465 - 0.375 = 0.09, near the top.
        dotTables[1].set (i, (1.0f - t) * (1.0f - t) * 0.93f + 2.0f * t * (1.0f - t) * -0.75f + t * t * 0.93f);
        dotTables[3].set (i, i <= 255 ? 0.93f - (float) i * k : 0.07f + (float) (i - 256) * k);
        dotTables[5].set (i, 0.93f - (float) i * 0.0016796875f);
        dotTables[7].set (i, 0.07f + (float) i * 0.0016796875f);
        dotTables[9].set (i, (1.0f - t4) * 0.865f + 0.07f);
        dotTables[13].set (i, i <= 255 ? 0.07f : 0.93f);
    }

    // Table 11 is table 9 read backwards, which needs a second loop: entry 0 takes entry 511, and
    // the first loop fills that one last.
    for (int i = 0; i < tableSize; ++i)
        dotTables[11].set (i, dotTables[9][511 - i]);

    setOpaque (true);
    rebuildWaveDisplay();
}

QelLfo_WaveformDisp::~QelLfo_WaveformDisp()
{
    cancelPendingUpdate();
    phaseValue.removeListener (this);
}

void QelLfo_WaveformDisp::setValueSource (juce::Value& source)
{
    // The level has no listener here, so a new level appears at the next rebuild of the dot.
    phaseValue.referTo (source);
    phaseValue.addListener (this);
}

void QelLfo_WaveformDisp::buildWaveIconPath()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float left = 0.03f * w, right = w - 0.03f * w, mid = 0.5f * w;

    outlinePath.clear();

    switch (waveIndex)
    {
        case 0:
            outlinePath.startNewSubPath (left, 0.93f * h);
            outlinePath.quadraticTo (mid, -0.75f * h, right, 0.93f * h);
            break;
        case 1:
            outlinePath.startNewSubPath (left, 0.93f * h);
            outlinePath.lineTo (mid, 0.07f * h);
            outlinePath.lineTo (right, 0.93f * h);
            break;
        case 2:
            outlinePath.startNewSubPath (left, 0.93f * h);
            outlinePath.lineTo (right, 0.07f * h);
            break;
        case 3:
            outlinePath.startNewSubPath (left, 0.07f * h);
            outlinePath.lineTo (right, 0.93f * h);
            break;
        case 4:
        case 5:
            outlinePath.startNewSubPath (left, 0.93f * h);
            for (int i = 0; i < tableSize; ++i)
            {
                const float t = (float) i / 511.0f;
                const float t4 = t * t * t * t;
                outlinePath.lineTo ((0.03f + (0.97f - 0.03f) * t) * w, ((1.0f - t4) * 0.86f + 0.07f) * h);
            }
            if (waveIndex == 5)
            {
                const float centreX = outlinePath.getBounds().getCentreX();
                // Mirrors the curve left to right about its own centre, x becoming 2 * centreX -
                // x: with a centre of 50, a point at 10 moves to 90.
                outlinePath.applyTransform (juce::AffineTransform (-1.0f, 0.0f, 2.0f * centreX, 0.0f, 1.0f, 0.0f));
            }
            break;
        case 6:
            outlinePath.startNewSubPath (left, 0.07f * h);
            outlinePath.lineTo (mid, 0.07f * h);
            outlinePath.lineTo (mid, 0.93f * h);
            outlinePath.lineTo (right, 0.93f * h);
            break;
        default:
            break;   // "Rnd": the level line comes with the dot
    }

    strokeWidth = juce::jmax (0.015f * h, 1.0f);
}

void QelLfo_WaveformDisp::rebuildWaveDisplay()
{
    const float phase = qelmod::displayNumber (phaseValue);

    dotPath.clear();

    if (waveIndex >= 0 && waveIndex <= 6)
    {
        // The engines publish phases of 0..1; anything else stays on the table.
        const int i = juce::jlimit (0, tableSize - 1, (int) (511.0f * phase));
        // A phase of 0.5 gives (int) 255.5 = 255; for wave 3 the y table there holds about 0.498,
        // half way down.
        dotCentre = { dotTables[(size_t) (2 * waveIndex)][i] * displayWidth,
                      dotTables[(size_t) (2 * waveIndex + 1)][i] * displayHeight };
    }
    else
    {
        const float level = qelmod::displayNumber (levelValue);
        // Level 1 lies at the top edge and level 0 at the bottom, since y grows downwards.
        randomLevelY = 1.0f - level;
        dotCentre = { phase * displayWidth, randomLevelY * displayHeight };
        outlinePath.clear();
        outlinePath.startNewSubPath (0.0f, dotCentre.y);
        outlinePath.lineTo (displayWidth, dotCentre.y);
    }

    dotPath.addCentredArc (dotCentre.x, dotCentre.y, dotRadius, dotRadius, 0.0f, 0.0f,
                           juce::MathConstants<float>::twoPi, true);
    dotPath.closeSubPath();

    haloPath = dotPath;
    haloPath.applyTransform (juce::AffineTransform::scale (2.5f, 2.5f, dotCentre.x, dotCentre.y));

    repaint();
}

void QelLfo_WaveformDisp::showWave (int index)
{
    if (index == waveIndex)
        return;

    waveIndex = index;
    buildWaveIconPath();
    rebuildWaveDisplay();
}

void QelLfo_WaveformDisp::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto base = baseColour();

    displayBounds = getLocalBounds();
    cachedBoundsF = displayBounds.toFloat();

    // Transparent at both ends and bright in the middle, so the outline fades out towards the
    // sides.
    strokeGradient = juce::ColourGradient (base.withAlpha ((juce::uint8) 0), 0.0f, h / 2.0f,
                                           base.withAlpha ((juce::uint8) 0), w, h / 2.0f, false);
    strokeGradient.addColour (0.5, base.brighter (0.5f));

    buildWaveIconPath();

    displayWidth = w;
    displayHeight = h;
    dotRadius = juce::jmax (0.03f * h, 1.0f);

    // The dot waits for handleAsyncUpdate, which reads the width, height and radius just stored;
    // buildWaveIconPath above takes the component's size itself.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QelLfo_WaveformDisp::valueChanged (juce::Value&)
{
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QelLfo_WaveformDisp::handleAsyncUpdate()
{
    rebuildWaveDisplay();
}

void QelLfo_WaveformDisp::updateColours()
{
    // The gradient holds colours derived from the base colour, and it is built in resized.
    resized();
}

void QelLfo_WaveformDisp::paint (juce::Graphics& g)
{
    const auto base = baseColour();

    g.fillAll (backgroundColour());

    // A display of no width has a gradient of one point: no outline to draw.
    if (getWidth() > 0 && strokeGradient.getNumColours() > 0)
    {
        g.setGradientFill (strokeGradient);
        g.strokePath (outlinePath, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::mitered,
                                                         juce::PathStrokeType::butt));
    }

    // Drawn from back to front: the halo under the dot, then a faint tint over the whole display,
    // then the frame.
    g.setColour (base.brighter (0.6f).withAlpha ((juce::uint8) 0x2e));
    g.fillPath (haloPath);
    g.setColour (base.brighter (0.5f));
    g.fillPath (dotPath);
    g.setColour (base.withAlpha ((juce::uint8) 0x0c));
    g.fillRect (displayBounds);
    g.setColour (base.brighter (0.5f).withAlpha ((juce::uint8) 0x33));
    g.drawRect (displayBounds.toFloat(), 1.0f);
}
