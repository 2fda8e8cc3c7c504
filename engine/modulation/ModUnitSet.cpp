#include "engine/modulation/ModUnitSet.h"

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
void addUnitIds (juce::StringArray& list, int kind, const juce::String& prefix)
{
    const juce::String p = prefix + "_";

    switch (kind)
    {
        case 0:
            for (auto* s : { "lfo_wave", "lfo_rate", "lfo_sync", "lfo_phase" })
                list.add (p + s);
            break;

        case 1:
            for (int n = 1; n <= 32; ++n)
                list.add (p + "dlfo_stp" + juce::String (n));
            for (auto* s : { "dlfo_size", "dlfo_interp", "dlfo_rate", "dlfo_sync", "dlfo_phase" })
                list.add (p + s);
            break;

        case 2:
            for (int n = 1; n <= 8; ++n)
                list.add (p + "plfo_wp" + juce::String (n));
            for (auto* s : { "plfo_raterngonoff", "plfo_raterngmin", "plfo_raterngmax", "plfo_phrngonoff",
                             "plfo_phrngmin", "plfo_phrngmax", "plfo_rate", "plfo_sync", "plfo_phase" })
                list.add (p + s);
            break;

        case 3:
            for (auto* s : { "slfo_wave", "slfo_spd", "slfo_start", "slfo_size", "slfo_stepratemode", "slfo_swg" })
                list.add (p + s);
            for (int n = 1; n <= 16; ++n)
                for (auto* s : { "slfo_w", "slfo_vl", "slfo_lk", "slfo_on", "slfo_m1_r", "slfo_m2_r" })
                    list.add (p + s + juce::String (n));
            break;

        case 4:
            for (auto* s : { "sah_srcwave", "sah_srcrate", "sah_srcsync", "sah_srcph", "sah_dstrate", "sah_dstsync", "sah_dstsmth" })
                list.add (p + s);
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
            addUnitIds (list, kind, "mod" + juce::String (unit + 1));
        }
    }
}

QelModEng_Base* findModUnitEngineForParameter (ModUnitSet& set, const juce::String& parameterId) noexcept
{
    // Every list entry starts "mod1_" or "mod2_": anything else is no unit's.
    if (! parameterId.startsWith ("mod1_") && ! parameterId.startsWith ("mod2_"))
        return nullptr;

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
