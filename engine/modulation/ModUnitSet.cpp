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
        engines[0] = std::make_unique<QelModEng_LFO> (unit);
        engines[1] = std::make_unique<QelModEng_DrawLFO> (unit);
        engines[2] = std::make_unique<QelModEng_ProbLFO> (unit);
        engines[3] = std::make_unique<QelModEng_StepLFO> (unit);
        engines[4] = std::make_unique<QelModEng_SAH> (unit);
    }
}

namespace
{
void addUnitIds (juce::StringArray& list, int kind, int unit)
{
    using ParamIndex::ModSetting, ParamIndex::ModFamily;

    const auto add = [&] (std::initializer_list<ModSetting> settings)
    {
        for (auto setting : settings)
            list.add (ParamId::mod (unit, setting));
    };
    const auto addFamily = [&] (ModFamily family, int count)
    {
        for (int member = 0; member < count; ++member)
            list.add (ParamId::mod (unit, family, member));
    };

    switch (kind)
    {
        case 0:
            add ({ ModSetting::lfoWave, ModSetting::lfoRate, ModSetting::lfoSync, ModSetting::lfoPhase });
            break;

        case 1:
            addFamily (ModFamily::drawStep, 32);
            add ({ ModSetting::drawSize, ModSetting::drawInterp, ModSetting::drawRate, ModSetting::drawSync, ModSetting::drawPhase });
            break;

        case 2:
            addFamily (ModFamily::probWeight, 8);
            add ({ ModSetting::probRateRangeOn, ModSetting::probRateRangeMin, ModSetting::probRateRangeMax,
                   ModSetting::probPhaseRangeOn, ModSetting::probPhaseRangeMin, ModSetting::probPhaseRangeMax,
                   ModSetting::probRate, ModSetting::probSync, ModSetting::probPhase });
            break;

        case 3:
            add ({ ModSetting::stepWave, ModSetting::stepSpeed, ModSetting::stepStart, ModSetting::stepSize,
                   ModSetting::stepRateMode, ModSetting::stepSwing });
            for (int member = 0; member < 16; ++member)
                for (auto family : { ModFamily::stepWaveOf, ModFamily::stepValue, ModFamily::stepLock, ModFamily::stepOn,
                                     ModFamily::stepModeOneRate, ModFamily::stepModeTwoRate })
                    list.add (ParamId::mod (unit, family, member));
            break;

        case 4:
            add ({ ModSetting::sahSourceWave, ModSetting::sahSourceRate, ModSetting::sahSourceSync, ModSetting::sahSourcePhase,
                   ModSetting::sahDestRate, ModSetting::sahDestSync, ModSetting::sahDestSmooth });
            break;

        default:
            break;
    }
}
} // namespace

void bindModUnitParameters (ModUnitSet& set)
{
    for (int kind = 0; kind < ModUnitSet::numEngineKinds; ++kind)
    {
        for (int unit = 0; unit < ModUnitSet::numUnits; ++unit)
        {
            auto& list = set.parameterIds[(size_t) (2 * kind + unit)];
            list.clear();
            addUnitIds (list, kind, unit);
        }
    }
}

QelModEng_Base* findModUnitEngineForParameter (ModUnitSet& set, const juce::String& parameterId) noexcept
{
    for (size_t list = 0; list < set.parameterIds.size(); ++list)
    {
        const auto& ids = set.parameterIds[list];

        for (int i = 0; i < ids.size(); ++i)
        {
            if (ids.getReference (i) == parameterId)
                return set.engines[list % 2][list / 2].get();
        }
    }

    return nullptr;
}

bool routeModUnitParameter (ModUnitSet& set, const juce::String& parameterId, float value) noexcept
{
    if (auto* engine = findModUnitEngineForParameter (set, parameterId))
    {
        engine->setEngineParameter (parameterId, value);
        return true;
    }

    return false;
}
