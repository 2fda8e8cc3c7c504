#include "processor/QelParamBase.h"

#include <cmath>

// The row tools: randomize or clear, set all, rotate and duplicate. Each reads
// the live step values, writes every step through setParamByIndex (so the host,
// the engine and the undo history see it) and holds the table lock throughout.

namespace
{
constexpr int stepsPerRow = ParamIndex::stepsPerRow;

// SEQ1 step blocks in target order: pitch, octave, velocity, gate,
// probability, tie, mute; then the lock block.
constexpr int noteRowBlock (int k) { return ParamIndex::seq1StepsFirst + k * stepsPerRow; }
constexpr int noteRowBlocks[] = { noteRowBlock (0), noteRowBlock (1), noteRowBlock (2), noteRowBlock (3),
                                  noteRowBlock (4), noteRowBlock (5), noteRowBlock (6), noteRowBlock (7) };
constexpr int noteRowLockBase = noteRowBlock (7);
static_assert (noteRowLockBase + stepsPerRow - 1 == ParamIndex::seq1StepsLast);
constexpr int noteRowTie = 5, noteRowMute = 6;
constexpr int noteRowStart = ParamIndex::seq1Start, noteRowSize = ParamIndex::seq1Size, noteRowRange = 6;

// A value row's entries, as offsets from its first index.
struct ValueRowLayout
{
    int start, size, range, knobTarget, buttonTarget, valueBase, onOffBase, lockBase;
};

ValueRowLayout valueRowLayout (int selector)
{
    const int first = selector == 0 ? ParamIndex::seq2First : ParamIndex::seq3First;
    const int steps = first + ParamIndex::valueRowStepsOffset;
    return { first + 4, first + 5, first + 6, first + 7, first + 8, steps, steps + stepsPerRow, steps + 2 * stepsPerRow };
}

bool isValueRowSelector (int selector) { return selector == 0 || selector == 1; }

// Switch states that randomizing gives: a tie or mute is on above 0.89, a
// value-row step is on above 0.11.
constexpr float noteRowSwitchThreshold = 0.89f;
constexpr float valueRowSwitchThreshold = 0.11f;
} // namespace

int QelParamBase::wholeParameterValue (int index) const
{
    const float whole = normalisedParameterValue (index) * parameterTables.ranges[index].end;
    return juce::jlimit (0, stepsPerRow - 1, (int) whole);
}

//==============================================================================
// A full-range randomize draws a new value; a narrower range moves the current
// one up or down by a random share of the range.
static float randomProportion (juce::Random& random, float current, float range)
{
    if (range == 1.0f)
        return random.nextFloat();

    const float sign = random.nextBool() ? 1.0f : -1.0f;
    const float amount = random.nextFloat();
    return juce::jlimit (0.0f, 1.0f, current + sign * amount * range);
}

void QelParamBase::randomizeRow (int row, int mode)
{
    if (row == 0)
        randomizeNoteRow (mode);
    else if (row == 1 || row == 2)
        randomizeValueRow (row - 1, mode);
}

void QelParamBase::setAllSteps (int row, int target, float value)
{
    if (row == 0)
        setAllNoteRowSteps (target, value);
    else if (row == 1 || row == 2)
        setAllValueRowSteps (row - 1, target, value);
}

void QelParamBase::rotateRow (int row, int direction)
{
    if (row == 0)
        rotateWindow (noteRowBlocks, 8, noteRowStart, noteRowSize, direction);
    else if (row == 1 || row == 2)
        rotateValueRow (row - 1, direction);
}

void QelParamBase::duplicateRow (int row, int count)
{
    if (row == 1 || row == 2)
    {
        duplicateValueRow (row - 1, count);
        return;
    }

    if (row != 0 || count < 1 || count > stepsPerRow)
        return;

    const juce::ScopedLock lock (parameterTableLock);

    // The lock block is not copied: a locked step from position `count` on
    // keeps its values; steps 1..count are written back as they are.
    for (int b = 0; b < 7; ++b)
    {
        const int base = noteRowBlocks[b];
        for (int q = 0; q < count; ++q)
            rowScratch[(size_t) q] = normalisedParameterValue (base + q);

        for (int q = 0; q < stepsPerRow; ++q)
        {
            if (q >= count && normalisedParameterValue (noteRowLockBase + q) > 0.0f)
                continue;
            setParamByIndex (base + q, rowScratch[(size_t) (q % count)]);
        }
    }
}

//==============================================================================
void QelParamBase::randomizeNoteRow (int mode)
{
    const juce::ScopedLock lock (parameterTableLock);

    const int start = wholeParameterValue (noteRowStart);
    const int size = wholeParameterValue (noteRowSize);
    const float range = normalisedParameterValue (noteRowRange);

    std::array<bool, 7> targetOn {};
    for (size_t k = 0; k < targetOn.size(); ++k)
        targetOn[k] = normalisedParameterValue (seq1RandomTargets[k]) > 0.0f;

    for (int i = 0; i <= size; ++i)
    {
        const int step = (start + i) % stepsPerRow;
        if (normalisedParameterValue (noteRowLockBase + step) > 0.0f)
            continue;

        for (int k = 0; k < 7; ++k)
        {
            if (! targetOn[(size_t) k])
                continue;

            const int index = noteRowBlocks[k] + step;
            float value;

            if (mode != 0)
            {
                value = defaultProportion (index);
            }
            else
            {
                value = randomProportion (rowRandom, normalisedParameterValue (index), range);

                if (k == noteRowTie || k == noteRowMute)
                    value = value > noteRowSwitchThreshold ? 1.0f : 0.0f;
            }

            setParamByIndex (index, value);
        }
    }
}

void QelParamBase::randomizeValueRow (int selector, int mode)
{
    if (! isValueRowSelector (selector))
        return;

    const juce::ScopedLock lock (parameterTableLock);

    const auto layout = valueRowLayout (selector);
    const int start = wholeParameterValue (layout.start);
    const int size = wholeParameterValue (layout.size);
    const float range = normalisedParameterValue (layout.range);
    const bool knobOn = normalisedParameterValue (layout.knobTarget) > 0.0f;
    const bool buttonOn = normalisedParameterValue (layout.buttonTarget) > 0.0f;

    for (int i = 0; i <= size; ++i)
    {
        const int step = (start + i) % stepsPerRow;
        if (normalisedParameterValue (layout.lockBase + step) > 0.0f)
            continue;

        for (int k = 0; k < 2; ++k)
        {
            if (! (k == 0 ? knobOn : buttonOn))
                continue;

            const int index = (k == 0 ? layout.valueBase : layout.onOffBase) + step;
            float value;

            if (mode != 0)
            {
                value = defaultProportion (index);
            }
            else
            {
                value = randomProportion (rowRandom, normalisedParameterValue (index), range);

                if (k == 1)
                    value = value > valueRowSwitchThreshold ? 1.0f : 0.0f;
            }

            setParamByIndex (index, value);
        }
    }
}

//==============================================================================
void QelParamBase::setAllNoteRowSteps (int target, float value)
{
    if (target < 1 || target > 7 || ! std::isfinite (value))
        return;

    const juce::ScopedLock lock (parameterTableLock);

    const int start = wholeParameterValue (noteRowStart);
    const int size = wholeParameterValue (noteRowSize);
    const float proportion = juce::jlimit (0.0f, 1.0f, value);

    for (int i = 0; i <= size; ++i)
    {
        const int step = (start + i) % stepsPerRow;
        if (normalisedParameterValue (noteRowLockBase + step) <= 0.0f)
            setParamByIndex (noteRowBlocks[target - 1] + step, proportion);
    }
}

void QelParamBase::setAllValueRowSteps (int selector, int target, float value)
{
    if (! isValueRowSelector (selector) || (target != 1 && target != 2) || ! std::isfinite (value))
        return;

    const juce::ScopedLock lock (parameterTableLock);

    const auto layout = valueRowLayout (selector);
    const int start = wholeParameterValue (layout.start);
    const int size = wholeParameterValue (layout.size);
    const int base = target == 1 ? layout.valueBase : layout.onOffBase;
    const float proportion = juce::jlimit (0.0f, 1.0f, value);

    for (int i = 0; i <= size; ++i)
    {
        const int step = (start + i) % stepsPerRow;
        if (normalisedParameterValue (layout.lockBase + step) <= 0.0f)
            setParamByIndex (base + step, proportion);
    }
}

//==============================================================================
void QelParamBase::rotateValueRow (int selector, int direction)
{
    if (! isValueRowSelector (selector))
        return;

    const auto layout = valueRowLayout (selector);
    const int blocks[] = { layout.valueBase, layout.onOffBase, layout.lockBase };
    rotateWindow (blocks, 3, layout.start, layout.size, direction);
}

void QelParamBase::rotateWindow (const int* blockBases, int numBlocks, int startIndex, int sizeIndex, int direction)
{
    const juce::ScopedLock lock (parameterTableLock);

    const int start = wholeParameterValue (startIndex);
    const int size = wholeParameterValue (sizeIndex);
    const int length = size + 1;

    int amount = 0;
    if (direction == 1)
        amount = 1;
    else if (direction == 0)
        amount = size == 0 ? 1 : size;
    const int shift = amount % length;

    // Entries 0..15 hold the window as read, 16..31 the turned window. Locks
    // turn with their steps, so each lock stays with its step's values.
    for (int b = 0; b < numBlocks; ++b)
    {
        rowScratch.fill (0.0f);
        const int base = blockBases[b];

        for (int j = 0; j < length; ++j)
            rowScratch[(size_t) j] = normalisedParameterValue (base + (start + j) % stepsPerRow);

        for (int j = 0; j < length; ++j)
            rowScratch[(size_t) (stepsPerRow + j)] = rowScratch[(size_t) ((j - shift + length) % length)];

        for (int j = 0; j < length; ++j)
            setParamByIndex (base + (start + j) % stepsPerRow, rowScratch[(size_t) (stepsPerRow + j)]);
    }
}

//==============================================================================
void QelParamBase::duplicateValueRow (int selector, int count)
{
    if (! isValueRowSelector (selector) || count < 1 || count > stepsPerRow)
        return;

    const juce::ScopedLock lock (parameterTableLock);

    // Value rows copy over every step, locked or not.
    const auto layout = valueRowLayout (selector);
    for (const int base : { layout.valueBase, layout.onOffBase })
    {
        for (int q = 0; q < count; ++q)
            rowScratch[(size_t) q] = normalisedParameterValue (base + q);

        for (int q = 0; q < stepsPerRow; ++q)
            setParamByIndex (base + q, rowScratch[(size_t) (q % count)]);
    }
}
