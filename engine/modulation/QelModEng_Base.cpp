#include "engine/modulation/QelModEng_Base.h"

#include <cmath>

QelModEng_Base::QelModEng_Base (int unit)
    : unitIndex (juce::jlimit (0, 1, unit)), random (1)
{
    random.setSeedRandomly();
}

QelModEng_Base::~QelModEng_Base()
{
    stopTimer();
}

void QelModEng_Base::prepareEngine (const EngineSpec& newSpec)
{
    spec = newSpec;
    preparedBlockSize = juce::jmax (0, newSpec.maximumBlockSize);

    float rate = (float) newSpec.sampleRate;

    if (! (rate >= 1000.0f))
        rate = 1000.0f;

    sampleRateForChunks = juce::jmin (rate, 1.0e7f);
}

void QelModEng_Base::setBpm (float bpm)
{
    if (! std::isfinite (bpm))
        return;

    bpmForChunks = juce::jmax (bpm, 10.0f);
}

void QelModEng_Base::resetPhase() {}

void QelModEng_Base::setEngineParameter (const juce::String&, float) {}

void QelModEng_Base::syncPhaseToPpq (float) {}

void QelModEng_Base::buildWaveTables() {}

void QelModEng_Base::setRandomSeed (juce::int64 seed)
{
    seedInjected.store (true);
    random.setSeed (seed);
}

void QelModEng_Base::reseedRandomly() noexcept
{
    if (! seedInjected.load())
        random.setSeedRandomly();
}

void QelModEng_Base::timerCallback()
{
    displayDue.store (true);
}

int QelModEng_Base::findParameterPosition (const juce::String& parameterId) const noexcept
{
    for (int i = 0; i < parameterIds.size(); ++i)
        if (parameterIds.getReference (i) == parameterId)
            return i;

    return -1;
}

void QelModEng_Base::renderBlock (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq)
{
    renderInChunks (output, display, playing, numSamples, ppq);
}

void QelModEng_Base::renderInChunks (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq)
{
    if (output == nullptr || numSamples <= 0)
        return;

    if (preparedBlockSize <= 0)
    {
        std::fill (output, output + numSamples, 0.0f);
        return;
    }

    // A block longer than the prepared size (a host that announced less than it
    // sends) runs as consecutive prepared-size pieces at the advancing position.
    const double samplesPerBeat = (double) sampleRateForChunks * 60.0 / (double) bpmForChunks;
    int done = 0;

    while (done < numSamples)
    {
        const int count = juce::jmin (preparedBlockSize, numSamples - done);
        const float position = done == 0 ? ppq : (float) ((double) ppq + (double) done / samplesPerBeat);
        renderChunk (output + done, display, playing, count, position);
        done += count;
    }
}

float QelModEng_Base::limitPhaseOffset (float value) noexcept
{
    if (! (value >= 0.0f))
        return 0.0f;

    return juce::jmin (value, 0.9999f);
}

float QelModEng_Base::finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

void QelModEng_Base::sanitiseOutput (float* output, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float v = output[i];
        output[i] = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;   // NaN compares false: 0
    }
}
