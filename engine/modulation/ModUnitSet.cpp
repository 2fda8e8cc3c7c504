/*
 * Fills a ModUnitSet in two steps: first the five engines of each unit, then the ID lists that go
 * with them. createModUnitEngines has to run first, because bindModUnitParameters reads most lists
 * through the engine pointers. The step LFO's lists are instead built here from ParamId, without
 * asking its engine.
 */
#include "engine/modulation/ModUnitSet.h"

#include "engine/ParameterIds.h"
#include "engine/modulation/QelModEng_DrawLFO.h"
#include "engine/modulation/QelModEng_LFO.h"
#include "engine/modulation/QelModEng_ProbLFO.h"
#include "engine/modulation/QelModEng_SAH.h"
#include "engine/modulation/QelModEng_StepLFO.h"

// Destroys the ID lists, then unit 2's engines, then unit 1's (reverse order of
// the members).
ModUnitSet::~ModUnitSet() = default;

void createModUnitEngines (ModUnitSet& set)
{
    for (int unit = 0; unit < ModUnitSet::numUnits; ++unit)
    {
        auto& engines = set.engines[(size_t) unit];
        engines[ModUnitSet::lfoEngine] = std::make_unique<QelModEng_LFO> (unit);
        engines[ModUnitSet::drawLfoEngine] = std::make_unique<QelModEng_DrawLFO> (unit);
        engines[ModUnitSet::probLfoEngine] = std::make_unique<QelModEng_ProbLFO> (unit);
        engines[ModUnitSet::stepLfoEngine] = std::make_unique<QelModEng_StepLFO> (unit);
        engines[ModUnitSet::sampleAndHoldEngine] = std::make_unique<QelModEng_SAH> (unit);
    }
}

namespace
{
// The step LFO's list in the unit: its wave and unit-wide settings, then each
// step's wave, value, lock, switch and two rates.
void addStepLfoUnitIds (juce::StringArray& list, int unit)
{
    using ParamIndex::ModSetting, ParamIndex::ModFamily;

    // The order fixes each ID's position: six unit-wide IDs at 0..5, then six per step. The lock
    // of member 2 therefore sits at 6 + 2 * 6 + 2 = 20.
    for (auto setting : { ModSetting::stepWave, ModSetting::stepSpeed, ModSetting::stepStart, ModSetting::stepSize,
                          ModSetting::stepRateMode, ModSetting::stepSwing })
        list.add (ParamId::mod (unit, setting));

    for (int member = 0; member < QelModEng_StepLFO::numSteps; ++member)
        for (auto family : { ModFamily::stepWaveOf, ModFamily::stepValue, ModFamily::stepLock, ModFamily::stepOn,
                             ModFamily::stepModeOneRate, ModFamily::stepModeTwoRate })
            list.add (ParamId::mod (unit, family, member));
}
} // namespace

void bindModUnitParameters (ModUnitSet& set)
{
    for (int kind = 0; kind < ModUnitSet::numEngineKinds; ++kind)
    {
        for (int unit = 0; unit < ModUnitSet::numUnits; ++unit)
        {
            // Kinds are interleaved by unit: the step LFO, kind 3, of unit index 1 lands in list 2
            // * 3 + 1 = 7.
            auto& list = set.parameterIds[(size_t) (2 * kind + unit)];
            // addStepLfoUnitIds only appends, so without this a second call would double its list.
            list.clear();

            if (kind == ModUnitSet::stepLfoEngine)
                addStepLfoUnitIds (list, unit);
            else
                list = set.engines[(size_t) unit][(size_t) kind]->getParameterIds();
        }
    }
}
