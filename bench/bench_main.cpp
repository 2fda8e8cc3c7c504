// What the plug-in costs: one block at 48 kHz for several block sizes, in the
// default state and with everything active; a parameter change reaching the
// engine; saving and restoring the whole state. Ends with a summary table
// against the targets (blocks at least 1000 times faster than real time on
// one core, state save or restore under 20 ms), and what drawing the editor
// costs (EditorDrawing.h).
#include "EditorDrawing.h"
#include "StressRig.h"
#include "TemporarySettingsHome.h"

#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/modulation/SmoothingChain.h"
#include "processor/StateXmlFormat.h"
#include "processor/StateXmlReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double realTimeTarget = 1000.0;
constexpr double stateTargetMs = 20.0;

// Who reads the modulation units: as the state has it, no matrix slot (the
// slots take the value rows instead, where they read at all), or every slot.
enum class UnitReading { asIs, unread, read };

// A processor with its rig, kept for all the runs of one benchmark.
struct Player
{
    Player (bool isActive, int blockSize, UnitReading unitReading = UnitReading::asIs)
        : rig (processor, sampleRate, blockSize, 17), active (isActive), reading (unitReading)
    {
        rig.setVariableBlockLengths (false);

        if (isActive)
        {
            // The host's automation runs on this thread, which is the message
            // thread here; a snapshot selection would be recalled at once
            // instead of later on the message thread, so it is left out.
            rig.setSnapshotAutomation (false);
            // A real-time factor weighs a second of audio, so the host's load
            // per second of audio is the same at every block size: a round of
            // automation (six parameters), transport moves and MIDI in every
            // 512 samples - every sixteenth block of 32, four rounds before a
            // block of 2048.
            rig.setEventsPerAudioTime (512);
            rig.makeEverythingActive();
        }
        else if (reading == UnitReading::read)
        {
            // Two slots, one per unit, each driving a controller.
            for (int slot = 0; slot < 2; ++slot)
            {
                const int base = ParamIndex::matrixFirst + 8 * slot;
                rig.automatePlain (base + 0, (float) (3 + slot));
                rig.automatePlain (base + 3, 3.0f);
                rig.automatePlain (base + 6, (float) (20 + slot));
                rig.automatePlain (base + 7, 0.8f);
            }
        }

        for (int i = 0; i < 400; ++i)
            step();
    }

    // One block; returns its length in samples and adds the time the block
    // callback alone took to `callbackSeconds`. What the host does between
    // blocks (its automation, MIDI in, transport, sizing its buffers) is not
    // part of it: the automation's cost is the parameter-change benchmark.
    int step (double& callbackSeconds)
    {
        if (active)
            rig.betweenBlocks();
        else
            rig.betweenQuietBlocks();

        // The rig's automation routes slots anew now and then: the sources are
        // held to the reading this player measures.
        if (active && reading != UnitReading::asIs)
            for (int slot = 0; slot < 8; ++slot)
                rig.automatePlain (ParamIndex::matrixFirst + 8 * slot,
                                   (float) (reading == UnitReading::read ? 3 + slot % 2 : 1 + slot % 2));

        rig.sizeAudioForBlock();
        const auto start = std::chrono::steady_clock::now();
        rig.callProcessor();
        const auto end = std::chrono::steady_clock::now();
        rig.countOutput();
        callbackSeconds += std::chrono::duration<double> (end - start).count();
        outputEvents += rig.getLastOutputEvents();

        const int length = rig.getLastBlockLength();
        rig.afterBlock();
        return length;
    }

    int step()
    {
        double ignored = 0.0;
        return step (ignored);
    }

    // Whether a unit's smoothing is on (any amount above 0 turns it on).
    bool anyUnitSmoothing() const
    {
        for (int unit = 0; unit < 2; ++unit)
            if (processor.getParameters()[ParamIndex::modUnitFirst (unit) + (int) ParamIndex::ModSetting::smooth]->getValue() > 0.0f)
                return true;
        return false;
    }

    Qeltrivexv2AudioProcessor processor;
    StressRig rig;
    const bool active;
    const UnitReading reading;
    int64_t outputEvents = 0;   // MIDI events the blocks put out
};

Player& playerFor (bool active, int blockSize, UnitReading reading = UnitReading::asIs)
{
    static std::map<std::tuple<bool, int, UnitReading>, std::unique_ptr<Player>> players;
    auto& player = players[{ active, blockSize, reading }];
    if (player == nullptr)
        player = std::make_unique<Player> (active, blockSize, reading);
    return *player;
}

void blockBenchmark (benchmark::State& state, bool active, int blockSize, UnitReading reading = UnitReading::asIs)
{
    auto& player = playerFor (active, blockSize, reading);
    int64_t samples = 0;
    const auto eventsBefore = player.outputEvents;

    int64_t smoothedBlocks = 0;

    for (auto _ : state)
    {
        double seconds = 0.0;
        samples += player.step (seconds);
        state.SetIterationTime (seconds);
        smoothedBlocks += player.anyUnitSmoothing() ? 1 : 0;
    }

    // Seconds of audio per second spent in the callback (one thread, one core).
    state.counters["rtf"] = benchmark::Counter ((double) samples / sampleRate, benchmark::Counter::kIsRate);
    state.counters["samples_per_block"] = (double) samples / (double) state.iterations();
    state.counters["midi_out_per_block"] = (double) (player.outputEvents - eventsBefore) / (double) state.iterations();
    state.counters["smoothed_share"] = (double) smoothedBlocks / (double) state.iterations();
}

// The two units' smoothing filters alone, as the engine runs them once both
// smooth an input that moves every sample (what the active blocks mostly do):
// each sample is a chain of four dependent steps in an order the exact output
// fixes, so this is the least such a block can cost while the filters run
// after the units' rendering.
void smoothingBenchmark (benchmark::State& state, int blockSize)
{
    std::vector<float> moving1 ((size_t) blockSize), moving2 ((size_t) blockSize);
    std::vector<float> channel1 ((size_t) blockSize), channel2 ((size_t) blockSize);

    for (int i = 0; i < blockSize; ++i)
    {
        moving1[(size_t) i] = 0.5f + 0.5f * std::sin (0.013f * (float) i);
        moving2[(size_t) i] = 0.5f + 0.4f * std::sin (0.029f * (float) i + 1.0f);
    }

    // A 10 Hz cutoff at 48 kHz, as the engine works it out.
    const float g = std::tan (10.0f * juce::MathConstants<float>::pi / (float) sampleRate);
    SmoothingChain<false> chain1, chain2;
    chain1.coefficient = chain2.coefficient = g / (g + 1.0f);

    for (auto _ : state)
    {
        std::copy (moving1.begin(), moving1.end(), channel1.begin());
        std::copy (moving2.begin(), moving2.end(), channel2.begin());
        const auto start = std::chrono::steady_clock::now();
        smoothBoth (chain1, chain2, channel1.data(), channel2.data(), blockSize);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (channel1.data());
        benchmark::DoNotOptimize (channel2.data());
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
    }
}

void parameterChangeBenchmark (benchmark::State& state)
{
    auto& player = playerFor (true, 512);
    const auto& parameters = player.processor.getParameters();
    int index = 0;
    float value = 0.25f;

    // Every parameter but the snapshot selection in turn, each to a new value,
    // the way a host's automation sets it: on a thread that is not the message
    // thread, as a VST3 host's audio thread is (the timed time is that thread's).
    std::thread automation ([&]
    {
        for (auto _ : state)
        {
            parameters[index]->setValueNotifyingHost (value);
            if (++index == ParamIndex::snapIndex)
            {
                index = 0;
                value = value > 0.5f ? 0.25f : 0.75f;
            }
        }
    });
    automation.join();
}

// A save keeps each snapshot's text for the next one and writes anew only
// the snapshots changed since. A host's save after the project was loaded
// (the restore, not timed, changed them all) writes all of them; a save
// repeated with nothing changed in between writes none.
void stateSaveBenchmark (benchmark::State& state, bool afterRestore)
{
    auto& player = playerFor (true, 512);
    juce::MemoryBlock block, loaded;
    player.processor.getStateInformation (loaded);

    for (auto _ : state)
    {
        if (afterRestore)
        {
            state.PauseTiming();
            player.processor.setStateInformation (loaded.getData(), (int) loaded.getSize());
            state.ResumeTiming();
        }

        player.processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }

    state.counters["bytes"] = (double) block.getSize();
}

void stateRestoreBenchmark (benchmark::State& state)
{
    auto& player = playerFor (true, 512);
    juce::MemoryBlock block;
    player.processor.getStateInformation (block);

    for (auto _ : state)
        player.processor.setStateInformation (block.getData(), (int) block.getSize());

    state.counters["bytes"] = (double) block.getSize();
}

// The parts of a restore and a save, to show where their time goes.
void stateParseBenchmark (benchmark::State& state)
{
    auto& player = playerFor (true, 512);
    juce::MemoryBlock block;
    player.processor.getStateInformation (block);
    StateXmlReader::StateContent content;

    // The host block read straight into what the restore applies.
    for (auto _ : state)
    {
        const auto text = StateXmlFormat::hostBlockText (block.getData(), (int) block.getSize());
        benchmark::DoNotOptimize (StateXmlReader::readText (text, content));
    }
}

// A paste of 1.3 million distinct attribute names (within the 16 MiB a paste
// or preset may hold): the guarded parse refuses it before the framework's
// parser would put each name into its global string pool, one insertion
// into a sorted array at a time.
void stateManyNamesBenchmark (benchmark::State& state)
{
    std::string text = "<QELTRIVEXV2";
    for (int k = 0; k < 1300000; ++k)
    {
        char name[6] = { 'a' };
        for (int d = 4, n = k; d >= 1; --d, n /= 36)
            name[d] = "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
        text += ' ';
        text.append (name, 5);
        text += "=\"\"";
    }
    text += "/>";
    const auto document = juce::String::fromUTF8 (text.data(), (int) text.size());

    for (auto _ : state)
        benchmark::DoNotOptimize (StateXmlFormat::parseDocument (document));
}

// Texts of 16 MiB, what a paste or preset may hold, through the guarded parse:
// a name of 2.8 million references, which the framework's parser copies the
// value for one at a time (refused); values holding references each as long
// as allowed, in the costliest form (a reference after every letter), which
// are read; and the same with plain letters in their place.
enum class LongValues { oneOfReferences, referencesAtTheBound, plain };

void stateLongValuesBenchmark (benchmark::State& state, LongValues kind)
{
    constexpr size_t size = (size_t) 16 << 20;
    std::string text;
    text.reserve (size);

    if (kind == LongValues::oneOfReferences)
    {
        text = "<QELTRIVEXV2 presetName=\"";
        while (text.size() + 6 + 3 <= size)
            text += "&quot;";
        text += "\"/>";
    }
    else
    {
        const std::string piece = kind == LongValues::plain ? "abcde" : "a&#9;";
        std::string value;
        while (value.size() + piece.size() <= StateXmlFormat::maxReferencedValueBytes)
            value += piece;

        text = "<QELTRIVEXV2>";
        while (text.size() + value.size() + 24 <= size)
            text += "<a v=\"" + value + "\"/>";
        text += "</QELTRIVEXV2>";
    }

    const auto document = juce::String::fromUTF8 (text.data(), (int) text.size());
    bool read = false;
    for (auto _ : state)
    {
        const auto element = StateXmlFormat::parseDocument (document);
        read = element != nullptr;
        benchmark::DoNotOptimize (element.get());
    }

    state.counters["bytes"] = (double) text.size();
    state.counters["read"] = read ? 1.0 : 0.0;
}

void stateApplyBenchmark (benchmark::State& state)
{
    auto& player = playerFor (true, 512);
    const auto element = player.processor.getStateXml();

    for (auto _ : state)
    {
        player.processor.restoreStateFromXml (*element);
        player.processor.undoManager.clearUndoHistory();
    }
}

void stateBuildBenchmark (benchmark::State& state)
{
    auto& player = playerFor (true, 512);

    for (auto _ : state)
        benchmark::DoNotOptimize (player.processor.getStateXml());
}

// Prints the usual console output and, at the end, the table against the targets.
class TableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // Single runs, or the median of repeated ones.
        for (const auto& run : runs)
        {
            if (! run.error_occurred
                && (run.run_type == Run::RT_Iteration || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")))
                collected.push_back (run);

            // The spread of the idle editor's share over repeated runs.
            if (const auto cpu = run.counters.find ("cpu_pct");
                cpu != run.counters.end() && run.run_type == Run::RT_Aggregate && run.aggregate_name == "stddev")
                cpuSpread[run.run_name.function_name] = cpu->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();

        std::printf ("\nblock: the block callback alone at 48 kHz, timed on its one thread; real-time factor = seconds\n"
                     "of audio per second of processing (target 1000x). active: every row, both units, all matrix\n"
                     "slots, and every 512 samples of audio a round of six parameter changes, transport moves and MIDI in.\n"
                     "state: whole state save / restore (target under 20 ms); save: the first after a restore, as a\n"
                     "host's save of a project it loaded, every snapshot written; save_unchanged: a save repeated with\n"
                     "nothing changed, each snapshot's text kept from the last save.\n"
                     "units: the default and active blocks with no matrix slot reading the units (the slots take\n"
                     "the value rows) and with every slot reading them. Some blocks also have a time target of their\n"
                     "own (the engine's share). per MIDI out: block time over the MIDI events the block puts out.\n"
                     "smoothing/moving: both units' smoothing filters alone over inputs that move every sample, which\n"
                     "the active blocks run in the share of blocks their smoothed_share counter gives: what such a\n"
                     "block costs at the least while its output stays the same to the bit.\n"
                     "editor/full_repaint: the whole editor painted into an image, software renderer (target under\n"
                     "%.0f ms at scale 1, %.0f ms at scale 2; display2: painted at a display scale of 2, as on a HiDPI\n"
                     "screen, same targets). editor/playing: the idle editor on a centre page for %s while the sequencer\n"
                     "plays; what it asks to repaint is painted every 16 ms, as a window does: the message thread's\n"
                     "processor time (target under %.0f%% of one core), painting time and area (in whole windows) per second;\n"
                     "that time with the editor closed is subtracted; where the difference is not above zero, or\n"
                     "repeated runs spread by as much, noise swamps the editor's share, which is then not measured (\"noise\").\n",
                     editordrawing::fullRepaintTargetMs, editordrawing::fullRepaintScale2TargetMs, "three seconds",
                     editordrawing::playingCpuTargetPercent);
        std::printf ("\n%-34s %14s %16s %14s %10s\n", "measurement", "time", "real-time factor", "per MIDI out", "target");
        bool allMet = true;

        for (const auto& run : collected)
        {
            const auto name = run.run_name.function_name;
            // Manual time (the callback alone) for the blocks, processor time otherwise.
            const double seconds = (run.counters.count ("rtf") != 0 ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime())
                                   / unitDivisor (run.time_unit);

            if (const auto cpu = run.counters.find ("cpu_pct"); cpu != run.counters.end())
            {
                // The editor open minus the editor closed: an open editor
                // never costs less, so a difference not above zero, or one
                // that repeated runs spread by as much, is noise swamping
                // the editor's share, which then claims neither way.
                const auto spread = cpuSpread.find (name);
                const bool swamped = cpu->second.value <= 0.0
                                     || (spread != cpuSpread.end() && spread->second >= cpu->second.value);
                const bool met = cpu->second.value < editordrawing::playingCpuTargetPercent;
                allMet = allMet && (met || swamped);
                unmeasured += swamped ? 1 : 0;
                std::printf ("%-34s %9.2f %% CPU   paint %5.2f ms/s, %5.2f windows/s %s\n", name.c_str(), cpu->second.value,
                             run.counters.at ("paint_ms_per_s").value, run.counters.at ("windows_per_s").value,
                             swamped ? "noise" : met ? "met" : "MISSED");
            }
            else if (name.rfind ("editor/full_repaint/", 0) == 0)
            {
                // "/display2" after the window's scale: the same target on a HiDPI display.
                const double target = name.rfind ("editor/full_repaint/scale1", 0) == 0 ? editordrawing::fullRepaintTargetMs
                                      : name.rfind ("editor/full_repaint/scale2", 0) == 0 ? editordrawing::fullRepaintScale2TargetMs
                                                                                           : 0.0;
                const bool met = seconds * 1000.0 < target;
                allMet = allMet && (met || target <= 0.0);
                std::printf ("%-34s %11.2f ms %16s %10s\n", name.c_str(), seconds * 1000.0, "",
                             target > 0.0 ? (met ? "met" : "MISSED") : "");
            }
            else if (const auto rtf = run.counters.find ("rtf"); rtf != run.counters.end())
            {
                const double limit = blockTargetMicroseconds (name);
                const bool met = rtf->second.value >= realTimeTarget && (limit <= 0.0 || seconds * 1.0e6 <= limit);
                allMet = allMet && met;

                char perEvent[32] = "-";
                if (const auto events = run.counters.find ("midi_out_per_block");
                    events != run.counters.end() && events->second.value > 0.0)
                    std::snprintf (perEvent, sizeof (perEvent), "%.1f ns", seconds * 1.0e9 / events->second.value);

                char target[32] = "";
                if (limit > 0.0)
                    std::snprintf (target, sizeof (target), "<=%.2fus ", limit);

                std::printf ("%-34s %11.2f us %15.0fx %14s %10s%s\n", name.c_str(), seconds * 1.0e6, rtf->second.value,
                             perEvent, target, met ? "met" : "MISSED");
            }
            else if (name.rfind ("smoothing/", 0) == 0)
            {
                std::printf ("%-34s %11.2f us %16s %10s\n", name.c_str(),
                             run.GetAdjustedRealTime() / unitDivisor (run.time_unit) * 1.0e6, "", "");
            }
            else if (name.rfind ("state_parts/", 0) == 0)
            {
                std::printf ("%-34s %11.2f ms %16s %10s\n", name.c_str(), seconds * 1000.0, "", "");
            }
            else if (name.rfind ("state/", 0) == 0)
            {
                const bool met = seconds * 1000.0 < stateTargetMs;
                allMet = allMet && met;
                std::printf ("%-34s %11.2f ms %16s %10s\n", name.c_str(), seconds * 1000.0, "", met ? "met" : "MISSED");
            }
            else
            {
                std::printf ("%-34s %11.0f ns %16s %10s\n", name.c_str(), seconds * 1.0e9, "", "");
            }
        }

        if (! allMet)
            std::printf ("\na target was MISSED\n");
        else if (unmeasured > 0)
            std::printf ("\nevery target measured met; %d swamped by noise (run again on a quieter machine)\n", unmeasured);
        else
            std::printf ("\nevery target met\n");
    }

private:
    // Blocks with a time target of their own besides the real-time factor.
    static double blockTargetMicroseconds (const std::string& name)
    {
        if (name == "block/default/2048") return 0.85;
        if (name == "block/active/512")   return 2.6;
        if (name == "block/active/2048")  return 8.0;
        return 0.0;
    }

    static double unitDivisor (benchmark::TimeUnit unit)
    {
        switch (unit)
        {
            case benchmark::kNanosecond:  return 1.0e9;
            case benchmark::kMicrosecond: return 1.0e6;
            case benchmark::kMillisecond: return 1.0e3;
            case benchmark::kSecond:      break;
        }
        return 1.0;
    }

    std::vector<Run> collected;
    std::map<std::string, double> cpuSpread;   // the standard deviation of cpu_pct by benchmark
    int unmeasured = 0;
};
} // namespace

int main (int argc, char** argv)
{
    const TemporarySettingsHome settingsHome;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    for (const bool active : { false, true })
        for (const int blockSize : { 32, 128, 512, 2048 })
            benchmark::RegisterBenchmark ((std::string ("block/") + (active ? "active/" : "default/") + std::to_string (blockSize)).c_str(),
                                          [active, blockSize] (benchmark::State& s) { blockBenchmark (s, active, blockSize); })
                ->Unit (benchmark::kMicrosecond)
                ->UseManualTime();

    // The units unread and read, in the default state and with everything active.
    for (const bool active : { false, true })
        for (const int blockSize : { 32, 512, 2048 })
            for (const auto reading : { UnitReading::unread, UnitReading::read })
                benchmark::RegisterBenchmark ((std::string ("units/") + (active ? "active/" : "default/")
                                               + (reading == UnitReading::read ? "read/" : "unread/") + std::to_string (blockSize)).c_str(),
                                              [active, blockSize, reading] (benchmark::State& s) { blockBenchmark (s, active, blockSize, reading); })
                    ->Unit (benchmark::kMicrosecond)
                    ->UseManualTime();

    for (const int blockSize : { 512, 2048 })
        benchmark::RegisterBenchmark (("smoothing/moving/" + std::to_string (blockSize)).c_str(),
                                      [blockSize] (benchmark::State& s) { smoothingBenchmark (s, blockSize); })
            ->Unit (benchmark::kMicrosecond)
            ->UseManualTime();

    benchmark::RegisterBenchmark ("parameter_change", parameterChangeBenchmark)->Unit (benchmark::kNanosecond);
    benchmark::RegisterBenchmark ("state/save", [] (benchmark::State& s) { stateSaveBenchmark (s, true); })
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("state/save_unchanged", [] (benchmark::State& s) { stateSaveBenchmark (s, false); })
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("state/restore", stateRestoreBenchmark)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("state_parts/build_xml", stateBuildBenchmark)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("state_parts/parse_block", stateParseBenchmark)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("state_parts/apply_xml", stateApplyBenchmark)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("state_parts/refuse_many_names", stateManyNamesBenchmark)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("state_parts/refuse_16MiB_of_references", stateLongValuesBenchmark, LongValues::oneOfReferences)
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("state_parts/read_16MiB_values_at_bound", stateLongValuesBenchmark, LongValues::referencesAtTheBound)
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("state_parts/read_16MiB_plain_values", stateLongValuesBenchmark, LongValues::plain)
        ->Unit (benchmark::kMillisecond);

    editordrawing::registerBenchmarks();

    benchmark::Initialize (&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
