/*
 * Runs the shared block handling of a modulation engine around phase ramps it points to but does
 * not own. Ramps registered through addRamp receive the sample rate, tempo, restarts and host
 * position as a group, so they must be registered before prepareEngine sizes them. Rendering and
 * skipping go through forEachPiece, which cuts a host block to the prepared size and hands the
 * pieces to renderPiece or skipPiece.
 */
#include "engine/modulation/QelModEng_Base.h"
#include "engine/modulation/SyncRate.h"

#include <cmath>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define QEL_BASE_SSE2 1
#endif

QelModEng_Base::QelModEng_Base (int unit)
    : unitIndex (juce::jlimit (0, 1, unit)), random (1)
{
    random.setSeedRandomly();
}

QelModEng_Base::~QelModEng_Base() = default;

void QelModEng_Base::addRamp (PhaseRamp& ramp) noexcept
{
    jassert (numRamps < (int) ramps.size());

    if (numRamps < (int) ramps.size())
        ramps[(size_t) numRamps++] = &ramp;
}

void QelModEng_Base::prepareEngine (const EngineSpec& newSpec)
{
    spec = newSpec;
    preparedBlockSize = juce::jmax (0, newSpec.maximumBlockSize);

    float rate = (float) newSpec.sampleRate;

    if (! (rate >= 1000.0f))
        rate = 1000.0f;

    // Same limits as PhaseRamp::prepare, so the piece positions advance at the rate the ramps run
    // at.
    sampleRateForPieces = juce::jmin (rate, 1.0e7f);

    for (int i = 0; i < numRamps; ++i)
        ramps[(size_t) i]->prepare (newSpec.sampleRate, preparedBlockSize);

    restartRamps();
}

void QelModEng_Base::setBpm (float bpm)
{
    if (std::isfinite (bpm))
        bpmForPieces = juce::jmax (bpm, 10.0f);

    for (int i = 0; i < numRamps; ++i)
        ramps[(size_t) i]->setTempo (bpm);   // ignores a tempo that is not finite
}

void QelModEng_Base::resetPhase()
{
    restartRamps();
}

void QelModEng_Base::restartRamps() noexcept
{
    for (int i = 0; i < numRamps; ++i)
        ramps[(size_t) i]->phase = 0.0f;

    // Comes after the phases are zeroed, so restartCycle finds every registered ramp at 0.
    restartCycle();
}

void QelModEng_Base::setEngineParameterAt (int, float) {}

void QelModEng_Base::syncPhaseToPpq (float ppq)
{
    if (! std::isfinite (ppq))
        return;

    // Uses the syncOn and target rate already in the ramp, so RampRate::applyTo has to run first
    // for new settings to count.
    for (int i = 0; i < numRamps; ++i)
        if (ramps[(size_t) i]->syncOn)
            ramps[(size_t) i]->syncToPosition (ppq);
}

void QelModEng_Base::setRandomSeed (juce::int64 seed)
{
    // From here on reseedRandomly leaves the generator alone, which keeps a seeded sequence
    // repeatable.
    seedInjected.store (true);
    random.setSeed (seed);
}

void QelModEng_Base::reseedRandomly() noexcept
{
    if (! seedInjected.load())
        random.setSeedRandomly();
}

int QelModEng_Base::findParameterPosition (const juce::String& parameterId) const noexcept
{
    // Gives -1 for an id that is not in the list.
    return parameterIds.indexOf (parameterId);
}

void QelModEng_Base::renderBlock (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq)
{
    glideHandedOver = false;
    renderInPieces (output, display, playing, numSamples, ppq);
    glideHandOverAllowed = false;
}

// Needs preparedBlockSize above 0: with 0 every count would be 0 and the loop would never end, so
// both callers return early. With a prepared size of 512, 1200 samples run as 512, 512 and 176; at
// 48000 Hz and 120 bpm a beat is 24000 samples, so the second piece starts at ppq + 512 / 24000,
// about 0.0213 beats later.
template <typename Piece>
void QelModEng_Base::forEachPiece (int numSamples, float ppq, Piece&& piece)
{
    // A block longer than the prepared size (a host that announced less than it
    // sends) runs as consecutive prepared-size pieces at the advancing position.
    const bool split = numSamples > preparedBlockSize;
    const double samplesPerBeat = split ? (double) sampleRateForPieces * 60.0 / (double) bpmForPieces
                                        : 1.0;   // one piece: not used
    int done = 0;

    while (done < numSamples)
    {
        const int count = juce::jmin (preparedBlockSize, numSamples - done);
        const float position = done == 0 ? ppq : (float) ((double) ppq + (double) done / samplesPerBeat);
        piece (done, count, position);
        done += count;
    }
}

void QelModEng_Base::advanceBlock (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq)
{
    // When rendering can be skipped, output is not written at all.
    if (! canSkipRendering())
    {
        renderBlock (output, display, playing, numSamples, ppq);
        return;
    }

    if (numSamples <= 0 || preparedBlockSize <= 0)
        return;

    forEachPiece (numSamples, ppq, [&] (int, int count, float position)
    {
        skipPiece (display, playing, count, position);
    });
}

void QelModEng_Base::renderInPieces (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq)
{
    if (output == nullptr || numSamples <= 0)
        return;

    if (preparedBlockSize <= 0)
    {
        std::fill (output, output + numSamples, 0.0f);
        return;
    }

    forEachPiece (numSamples, ppq, [&] (int done, int count, float position)
    {
        renderPiece (output + done, display, playing, count, position);
    });
}

void QelModEng_Base::RampRate::applyTo (PhaseRamp& ramp) noexcept
{
    ramp.syncOn = sync.load();

    if (configured.load())
    {
        // Read once, so the memo's key and the rate computed from it belong to the same value even
        // if the parameter changes meanwhile.
        const float v = value.load();
        ramp.setRate (memo.get (v, ramp.syncOn, ramp.bpm, [&]
        {
            return ramp.syncOn ? syncRateToHz (v, ramp.bpm) : freeRunningRateHz (v);
        }));
    }

    ramp.setPhaseOffset (limitPhaseOffset (phaseOffset.load()));
}

float QelModEng_Base::limitPhaseOffset (float value) noexcept
{
    // The negated test also catches NaN.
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
    int i = 0;

#if QEL_BASE_SSE2
    // min (v, 1) is v < 1 ? v : 1 (NaN gives 1), then everything not above 0 is 0.
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps (1.0f);

    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 v = _mm_loadu_ps (output + i);
        // The mask tests the unlimited v, so NaN ends as 0 although the minimum made it 1: NaN,
        // -0.2, 0.5, 1.3 become 0, 0, 0.5, 1.
        _mm_storeu_ps (output + i, _mm_and_ps (_mm_cmpgt_ps (v, zero), _mm_min_ps (v, one)));
    }
#endif

    // Takes the last one to three samples after the SSE2 loop, or the whole buffer without SSE2.
    for (; i < numSamples; ++i)
    {
        output[i] = limitedToUnit (output[i]);
    }
}
