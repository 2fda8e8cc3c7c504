#include "engine/ModAssignState.h"
#include "engine/ParameterIds.h"

#include <cmath>

namespace
{
// Truncation toward zero of a value that may be anything (automation, restored
// state): NaN falls back, the result stays within the parameter's range.
int truncatedWithin (float value, int lowest, int highest, int fallback) noexcept
{
    if (! std::isfinite (value))
        return fallback;

    if (value <= (float) lowest)
        return lowest;

    if (value >= (float) highest)
        return highest;

    return (int) value;
}

float limitedWithin (float value, float lowest, float highest, float fallback) noexcept
{
    if (std::isnan (value))
        return fallback;

    return juce::jlimit (lowest, highest, value);
}
} // namespace

ModAssignState::ModAssignState (int number)
    : slotIndex (number)
{
    for (int position = 0; position < numPositions; ++position)
        parameterIds.add (ParamId::matrix (number, (ParamIndex::MatrixSetting) position));
}

int ModAssignState::findParameterPosition (const juce::String& parameterId) const noexcept
{
    for (int i = 0; i < parameterIds.size(); ++i)
        if (parameterIds.getReference (i) == parameterId)
            return i;

    return -1;
}

void ModAssignState::setSlotParameter (int position, float value) noexcept
{
    switch (position)
    {
        case positionSource:      source.store (truncatedWithin (value, 0, 4, 0)); break;
        case positionSourceMin:   sourceMin.store (limitedWithin (value, 0.0f, 1.0f, 0.0f)); break;
        case positionSourceRange: sourceRange.store (limitedWithin (value, 0.0f, 1.0f, 1.0f)); break;
        case positionTargetType:  targetType.store (truncatedWithin (value, 0, 3, 0)); break;
        case positionSeqTarget:   seqTarget.store (truncatedWithin (value, 0, 13, 0)); break;
        case positionMidiTarget:  midiTarget.store (truncatedWithin (value, 0, 4, 0)); break;
        case positionCcTarget:    ccTarget.store (truncatedWithin (value, 0, 128, 0) - 1); break;

        case positionDepth:
        {
            const float v = limitedWithin (value, 0.0f, 1.0f, 0.5f);
            depth.store ((v - 0.5f) + (v - 0.5f));
            break;
        }

        default:
            return;
    }

    changeCount.fetch_add (1);
    recomputeFlags();
}

// Two threads may store parameters of one slot at the same moment. Each store
// bumps the change count before recomputing; a recomputation that finds the
// count moved while it worked runs again, so the flags written last always
// reflect every stored value.
void ModAssignState::recomputeFlags() noexcept
{
    for (;;)
    {
        const auto countBefore = changeCount.load();

        bool seq = false, midi = false, cc = false;

        if (source.load() != sourceNone && depth.load() != 0.0f)
        {
            switch (targetType.load())
            {
                case targetSeq:  seq = (seqTarget.load() != seqNone); break;
                case targetMidi: midi = (midiTarget.load() != midiNone); break;
                case targetCc:   cc = (ccTarget.load() != -1); break;
                default: break;
            }
        }

        seqTargetActive.store (seq);
        midiTargetActive.store (midi);
        ccTargetActive.store (cc);
        anyTargetActive.store (seq || midi || cc);

        if (changeCount.load() == countBefore)
            return;
    }
}

float ModAssignState::contributionFor (float sourceValue) const noexcept
{
    const float minimum = sourceMin.load();
    return ((1.0f - minimum) * sourceValue * sourceRange.load() + minimum) * depth.load();
}
