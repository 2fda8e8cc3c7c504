/*
 * Turns sixteen stored step values into one output per block, with the sample at which it changed.
 * processValues takes a step from the base class's clock, maps it through direction, start and
 * size, and scales the stored value; between steps the last value is held. Edits reach
 * setValueRowParameter through setStepAt, which supplies the current bank and snapshot. Step data
 * belongs to one snapshot, while the target, minimum, range and row settings are shared by all of
 * them.
 */
#include "engine/QelTrivexv2_SEQ23_Engine.h"
#include "engine/ParameterIds.h"
#include "engine/ValueGuards.h"

#include <cmath>

using namespace qelguard;

ValueRowRecord::ValueRowRecord() noexcept
{
    for (auto& v : value)
        v = 0.0f;
    for (auto& on : stepOn)
        on = true;
}

QelTrivexv2_SEQ23_Engine::QelTrivexv2_SEQ23_Engine (int rowIndex)
    : rowNumber (rowIndex == 1 ? 1 : 0)
{
    for (int position = 0; position < ValueRowPosition::count; ++position)
        parameterIds.add (ParamId::of (ValueRowPosition::tableIndexAt (rowNumber, position)));

    // nextStepIndex reads this table to fold positions past 15: start 14 plus offset 3 gives 17,
    // which is step 1.
    fillStepWrap();
    computeRate (settings.speed.get());
    swingWarp.swingFactor.store (1.0);
    buildSwingWarpTable (swingWarp);
    currentStep.store (0);
    currentStepValue = 0;
    random.setSeedRandomly();
}

QelTrivexv2_SEQ23_Engine::~QelTrivexv2_SEQ23_Engine() = default;

const ValueRowRecord& QelTrivexv2_SEQ23_Engine::getRecord (int bankIndex, int snapshot) const noexcept
{
    return records[(size_t) (clampBank (bankIndex) * numSnapshots + clampSnapshot (snapshot))];
}

void QelTrivexv2_SEQ23_Engine::setStepAt (int position, float value)
{
    setValueRowParameter (bank.load(), snapshotIndex.load(), position, value);
}

void QelTrivexv2_SEQ23_Engine::setValueRowParameter (int bankIndex, int snapshot, int position, float v)
{
    if (position < 0)
        return;

    auto& rec = records[(size_t) (clampBank (bankIndex) * numSnapshots + clampSnapshot (snapshot))];

    using Position = ValueRowPosition;

    // Ranges are tested in ascending position order, so each branch needs only its upper bound.
    // Step switches are truncated first: 0.9 means off, -1 means on.
    if (position < Position::valuesFirst)
        setRowSetting (position, v);
    else if (position < Position::stepOnFirst)
        rec.value[(size_t) (position - Position::valuesFirst)] = juce::jlimit (0.0f, 1.0f, finiteOr (v, 0.0f));
    else if (position < Position::swing)
        rec.stepOn[(size_t) (position - Position::stepOnFirst)] = std::isfinite (v) && std::trunc (v) != 0.0f;
    else if (position == Position::swing)
        setSwingParameter (v);
    else if (position == Position::target)
        target = std::isfinite (v) ? (int) juce::jlimit (0.0f, 12.0f, std::trunc (v)) : 0;
    else if (position == Position::minimum)
        outputMin = juce::jlimit (0.0f, 1.0f, finiteOr (v, 0.0f));
    else if (position == Position::range)
        outputRange = juce::jlimit (0.0f, 1.0f, finiteOr (v, 1.0f));
    else if (position == Position::clockCurve)
        setClockCurveParameter (v);
}

void QelTrivexv2_SEQ23_Engine::processValues (RowOutputRecord& output, const RowBlock& block)
{
    // Stored before the early returns, so setStepAt edits the block's snapshot even while the row
    // is stopped.
    snapshotIndex.store (clampSnapshot (block.snapshot));

    auto holdLast = [&]
    {
        output.target = target.get();
        output.value = lastValue;
        output.changeSample = -1;
        output.previousValue = lastValue;
    };

    // lastValue survives this exit, so a resumed row holds its former value until it takes a
    // switched-on step.
    if (! settings.on.get() || ! block.playing)
    {
        setDisplayStep (-1);
        output.target = 0;
        output.value = 0.0f;
        output.changeSample = -1;
        output.previousValue = 0.0f;
        return;
    }

    if (block.numSamples <= 0)
    {
        holdLast();
        return;
    }

    const auto clock = runBlockClock (block, clockCurveIndex.get(), true);

    if (! clock.advances)
    {
        holdLast();
        return;
    }

    // The size setting is stored as 0..15, hence the + 1. Passes count on across clock cycles:
    // with a window of 3, pass 1 at clock step 0 is tick 16 % 3 = 1.
    const int step = nextStepIndex (clock.clockStep, settings.direction.get(), settings.start.get(),
                                    settings.size.get() + 1, passCount, stepWrap.data());
    const auto& rec = records[(size_t) (currentBank() * numSnapshots + currentSnapshot())];

    if (rec.stepOn[(size_t) step].get())
    {
        const float minimum = outputMin.get();
        // Minimum 0.25, step value 0.5 and range 0.5 give 0.25 + 0.75 * 0.5 * 0.5 = 0.4375.
        const float y = juce::jlimit (0.0f, 1.0f,
                                      finiteOr (minimum + (1.0f - minimum) * rec.value[(size_t) step].get() * outputRange.get(), 0.0f));
        output.target = target.get();
        output.value = y;
        output.changeSample = clock.changeSample;
        // Must precede the update of lastValue, or the value before the change is lost.
        output.previousValue = lastValue;
        lastValue = y;
    }
    else
    {
        holdLast();
    }

    if (clock.changeSample != -1)
        setDisplayStep (step);
}
