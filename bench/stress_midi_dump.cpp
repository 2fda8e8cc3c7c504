// Prints every MIDI event the processor puts out while the stress rig plays it
// (default state and everything active, fixed and varying block sizes), one
// line per event. A change meant to keep the output as it is proves it by an
// identical dump before and after:
//   build-bench/bench/qel_stress_midi_dump > before.txt   ...   cmp before.txt after.txt
#include "StressRig.h"
#include "TemporarySettingsHome.h"

#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"
#include "engine/modulation/ModUnitSet.h"

#include <cstdio>

namespace
{
constexpr double sampleRate = 48000.0;

void play (const char* name, bool active, int blockSize, bool varyLengths, int blocks)
{
    Qeltrivexv2AudioProcessor processor;
    StressRig rig (processor, sampleRate, blockSize, 17);

    // Random directions, probabilities and random waves from fixed seeds
    // rather than the clock, so that two runs can be compared.
    auto& engine = *processor.engine;
    for (int row = 0; row < 3; ++row)
        engine.getRow (row)->setRandomSeed (row + 1);
    juce::int64 seed = 4;
    for (auto& unit : engine.getModUnits().engines)
        for (auto& unitEngine : unit)
            unitEngine->setRandomSeed (seed++);
    rig.setVariableBlockLengths (varyLengths);
    // Selections of snapshots by automation are recalled on the message
    // thread, which is this one: left out, as in the benchmark.
    rig.setSnapshotAutomation (false);
    if (active)
    {
        rig.setEventsPerAudioTime (512);
        rig.makeEverythingActive();
    }

    for (int block = 0; block < blocks; ++block)
    {
        if (active)
            rig.betweenBlocks();
        else
            rig.betweenQuietBlocks();
        rig.processBlock();

        for (const auto metadata : rig.getMidi())
        {
            std::printf ("%s %d %d", name, block, metadata.samplePosition);
            for (int i = 0; i < metadata.numBytes; ++i)
                std::printf (" %02x", (unsigned) metadata.data[i]);
            std::printf ("\n");
        }
        rig.afterBlock();
    }
}
} // namespace

int main()
{
    const TemporarySettingsHome settingsHome;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    play ("default/512", false, 512, false, 2000);
    for (const int blockSize : { 32, 128, 512, 2048 })
        play (("active/" + std::to_string (blockSize)).c_str(), true, blockSize, false, 2000 * 32 / blockSize + 400);
    play ("active/varying", true, 512, true, 3000);
    return 0;
}
