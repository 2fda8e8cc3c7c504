// The plug-in as hosts see it through its VST3 and LV2 wrappers: identity,
// MIDI shape, the parameter table, state and playback against the
// command-line host.

#include "tests/formats/FormatTestSupport.h"
#include <gtest/gtest.h>
#include <set>

using namespace formattest;

namespace
{
    // Settings that change what the default sequence plays (speed, direction,
    // length, swing, pitches, scale) and route a modulation unit through the
    // matrix, so both the parameter path and the engine are exercised.
    const std::vector<Setting> changedSettings {
        { "seqrow1_seqspd", 5.0f },
        { "seqrow1_seqdir", 1.0f },
        { "seqrow1_seqsize", 11.0f },
        { "seq1set_swing", 1.5f },
        { "seqrow1_stp_ptch2", 0.5f },
        { "seqrow1_stp_ptch5", 0.25f },
        { "seqrow1_stp_oct3", 3.0f },
        { "nscale_scale", 2.0f },
        { "mod1_engine", 1.0f },
        { "modmtrx_u1_src", 1.0f },
        { "modmtrx_u1_dstseq", 1.0f },
    };

    // A different set for the same parameters (and a few more), to be undone by a restore.
    const std::vector<Setting> otherSettings {
        { "seqrow1_seqspd", 7.0f },
        { "seqrow1_seqdir", 2.0f },
        { "seqrow1_seqsize", 15.0f },
        { "seq1set_swing", 1.0f },
        { "seqrow1_stp_ptch2", 0.0f },
        { "seqrow1_stp_ptch5", 0.75f },
        { "seqrow1_stp_oct3", 1.0f },
        { "nscale_scale", 5.0f },
        { "mod1_engine", 0.0f },
        { "modmtrx_u1_src", 0.0f },
        { "modmtrx_u1_dstseq", 0.0f },
        { "seqrow2_seqspd", 9.0f },
        { "mod2_lfo_rate", 0.25f },
    };

    constexpr float valueTolerance = 1.0e-5f;

    bool valuesMatch (const std::vector<juce::AudioProcessorParameter*>& params, const std::vector<Setting>& settings)
    {
        const auto& table = ParameterTables::shared();

        for (const auto& s : settings)
        {
            auto* p = params[(size_t) table.indexOf (s.id)];
            if (p == nullptr || std::abs (p->getValue() - normalisedValueOf (s)) > valueTolerance)
                return false;
        }

        return true;
    }

    bool allValuesMatch (const std::vector<float>& a, const std::vector<float>& b)
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs (a[i] - b[i]) > valueTolerance)
                return false;

        return true;
    }

    // Names the first few table entries whose values differ.
    juce::String describeDifferences (const std::vector<float>& expected, const std::vector<float>& actual)
    {
        const auto& table = ParameterTables::shared();
        juce::StringArray lines;
        int count = 0;

        for (size_t i = 0; i < expected.size() && i < actual.size(); ++i)
        {
            if (std::abs (expected[i] - actual[i]) <= valueTolerance)
                continue;

            if (++count <= 10)
                lines.add (table.ids[(int) i] + ": expected " + juce::String (expected[i]) + ", got " + juce::String (actual[i]));
        }

        return juce::String (count) + " differ\n" + lines.joinIntoString ("\n");
    }

    // Compares two event listings line by line and names the first difference.
    void expectSameEvents (const juce::StringArray& expected, const juce::StringArray& actual, const juce::String& what)
    {
        EXPECT_EQ (expected.size(), actual.size()) << what << ": number of events";

        for (int i = 0; i < juce::jmin (expected.size(), actual.size()); ++i)
        {
            if (expected[i] != actual[i])
            {
                ADD_FAILURE() << what << ": event " << i << " differs: expected '" << expected[i]
                              << "', got '" << actual[i] << "'";
                return;
            }
        }
    }

    // The names the LV2 bundle's description gives its writable parameters, in
    // the order it lists them: the order every LV2 host reads.
    juce::StringArray writableParametersListedInBundle()
    {
        const auto text = juce::File (QEL_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
        const auto start = text.indexOf ("patch:writable");

        if (start < 0)
            return {};

        const auto end = text.indexOfChar (start, ';');
        auto list = text.substring (start + juce::String ("patch:writable").length(), end);

        juce::StringArray ids;
        ids.addTokens (list, " ,\t\r\n", "");
        ids.removeEmptyStrings();

        for (auto& id : ids)
            id = id.fromFirstOccurrenceOf ("plug:", false, false);

        return ids;
    }
}

//==============================================================================
class PluginFormatTest : public ::testing::TestWithParam<Format>
{
protected:
    Format format() const { return GetParam(); }
};

TEST_P (PluginFormatTest, IsTheMidiEffectQelTrivexv2)
{
    auto loaded = loadBuiltPlugin (format());
    ASSERT_TRUE (loaded.has_value());
    auto& plugin = *loaded->instance;
    const auto& description = loaded->description;

    EXPECT_EQ (description.name, "QEL-Trivexv2");
    EXPECT_EQ (plugin.getName(), "QEL-Trivexv2");
    EXPECT_EQ (description.manufacturerName, "Qelwerk");
    EXPECT_FALSE (description.isInstrument);

    // A MIDI effect: MIDI in, MIDI out and no audio at all.
    EXPECT_TRUE (plugin.acceptsMidi());
    EXPECT_TRUE (plugin.producesMidi());
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 0);
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 0);

    if (format() == Format::vst3)
    {
        EXPECT_EQ (description.version, QEL_VERSION_TEXT);
    }
}

TEST_P (PluginFormatTest, ShowsTheParameterTableWithNamesAndDefaults)
{
    auto loaded = loadBuiltPlugin (format());
    ASSERT_TRUE (loaded.has_value());
    auto& plugin = *loaded->instance;
    const auto& table = ParameterTables::shared();
    const auto& params = plugin.getParameters();
    const auto inTableOrder = parametersInTableOrder (format(), plugin);

    ASSERT_GE (params.size(), ParameterTables::numParameters);

    for (int i = 0; i < ParameterTables::numParameters; ++i)
    {
        auto* p = inTableOrder[(size_t) i];
        ASSERT_NE (p, nullptr) << "missing " << table.ids[i];

        EXPECT_EQ (p->getName (1024), table.names[i]) << table.ids[i];
        EXPECT_NEAR (p->getDefaultValue(), table.ranges[i].convertTo0to1 (table.defaults[i]), valueTolerance) << table.ids[i];
        // The ends of the range as the host shows them: a host that sets
        // values in the parameter's own units must land where the table says.
        EXPECT_FLOAT_EQ (p->getText (0.0f, 64).getFloatValue(), table.ranges[i].start) << table.ids[i];
        EXPECT_FLOAT_EQ (p->getText (1.0f, 64).getFloatValue(), table.ranges[i].end) << table.ids[i];
        // A freshly loaded plug-in stands on its defaults.
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), valueTolerance) << table.ids[i];
    }

    if (format() == Format::vst3)
    {
        // VST3 keeps the host's list in table order, with the automation flags.
        std::set<juce::String> vst3Ids;

        for (int i = 0; i < ParameterTables::numParameters; ++i)
        {
            EXPECT_EQ (params[i], inTableOrder[(size_t) i]) << "out of order at " << i;
            EXPECT_EQ (params[i]->isAutomatable(), table.isAutomatable (i)) << table.ids[i];

            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]))
                vst3Ids.insert (hosted->getParameterID());
        }

        // The wrapper's VST3 IDs are hashes of the table IDs; a clash would tie two parameters together.
        EXPECT_EQ ((int) vst3Ids.size(), ParameterTables::numParameters);

        // Past the table only what JUCE's VST3 wrapper adds: its bypass switch
        // and the parameters that carry MIDI controllers into the plug-in.
        for (int i = ParameterTables::numParameters; i < params.size(); ++i)
            EXPECT_TRUE (params[i] == plugin.getBypassParameter() || params[i]->getName (1024).startsWith ("MIDI CC "))
                << "unexpected parameter " << params[i]->getName (1024);
    }
    else
    {
        // LV2 parameters have no order of their own (JUCE's host sorts them by
        // URI); the order lies in how the bundle lists them.
        const auto listed = writableParametersListedInBundle();
        ASSERT_EQ (listed.size(), ParameterTables::numParameters);

        for (int i = 0; i < ParameterTables::numParameters; ++i)
            EXPECT_EQ (listed[i], table.ids[i]) << "bundle lists out of order at " << i;

        for (auto* p : params)
            EXPECT_TRUE (table.indexOf (tableIdOf (format(), *p, p->getParameterIndex())) >= 0 || p == plugin.getBypassParameter())
                << "unexpected parameter " << p->getName (1024);
    }
}

TEST_P (PluginFormatTest, StateRoundTripRestoresEveryParameterAndWhatPlays)
{
    auto loaded = loadBuiltPlugin (format());
    ASSERT_TRUE (loaded.has_value());
    auto& plugin = *loaded->instance;
    plugin.prepareToPlay (48000.0, 512);
    const auto params = parametersInTableOrder (format(), plugin);

    applySettings (params, changedSettings);
    ASSERT_TRUE (settleUntil (plugin, [&] { return valuesMatch (params, changedSettings); }))
        << "the changed values did not reach the host's view";

    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);
    const auto savedValues = valuesOf (params);

    applySettings (params, otherSettings);
    ASSERT_TRUE (settleUntil (plugin, [&] { return valuesMatch (params, otherSettings); }));
    ASSERT_FALSE (allValuesMatch (savedValues, valuesOf (params)));

    // Restoring the saved state brings every one of the 732 values back.
    plugin.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (settleUntil (plugin, [&] { return allValuesMatch (savedValues, valuesOf (params)); }))
        << describeDifferences (savedValues, valuesOf (params));
    plugin.releaseResources();

    // A second instance restored from the same state has the same values and
    // plays what the command-line host plays with those settings.
    auto second = loadBuiltPlugin (format());
    ASSERT_TRUE (second.has_value());
    auto& restored = *second->instance;
    restored.prepareToPlay (48000.0, 512);
    const auto restoredParams = parametersInTableOrder (format(), restored);

    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (settleUntil (restored, [&] { return allValuesMatch (savedValues, valuesOf (restoredParams)); }))
        << describeDifferences (savedValues, valuesOf (restoredParams));

    // Everything else the state carries (snapshots, settings) came back too:
    // saved again, it is the state it was restored from.
    juce::MemoryBlock savedAgain;
    restored.getStateInformation (savedAgain);
    EXPECT_TRUE (savedAgain == saved) << "the restored instance saves a different state ("
                                      << savedAgain.getSize() << " bytes, was " << saved.getSize() << ")";

    RenderSetup setup;
    setup.settings = changedSettings;
    const auto expected = renderWithCommandLineHost (setup);
    ASSERT_TRUE (expected.has_value());
    ASSERT_FALSE (expected->isEmpty());
    expectSameEvents (*expected, renderThroughWrapper (restored, setup), "restored state");
}

//==============================================================================
struct PlaybackCase
{
    const char* label;
    double bpm;
    int sigNumerator, sigDenominator;
    int blockSize;
    int bars;
    bool changed;   // with changedSettings
};

TEST_P (PluginFormatTest, PlaysTheSameNotesAsTheCommandLineHost)
{
    const PlaybackCase cases[] {
        { "default state, 120 bpm, 4/4, blocks of 512", 120.0, 4, 4, 512, 4, false },
        { "default state, 93.5 bpm, 7/8, blocks of 333", 93.5, 7, 8, 333, 3, false },
        { "changed settings, 140 bpm, 3/4, blocks of 64", 140.0, 3, 4, 64, 4, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        auto loaded = loadBuiltPlugin (format(), 48000.0, c.blockSize);
        ASSERT_TRUE (loaded.has_value());
        auto& plugin = *loaded->instance;

        RenderSetup setup;
        setup.bpm = c.bpm;
        setup.sigNumerator = c.sigNumerator;
        setup.sigDenominator = c.sigDenominator;
        setup.blockSize = c.blockSize;
        setup.bars = c.bars;

        if (c.changed)
            setup.settings = changedSettings;

        const auto expected = renderWithCommandLineHost (setup);
        ASSERT_TRUE (expected.has_value());
        ASSERT_FALSE (expected->isEmpty()) << "the command-line host rendered nothing";

        applySettings (parametersInTableOrder (format(), plugin), setup.settings);
        expectSameEvents (*expected, renderThroughWrapper (plugin, setup), c.label);
    }
}

TEST_P (PluginFormatTest, TakesMidiInAsTheCommandLineHostDoes)
{
    // A transposing key note in the second bar (with a controller before it,
    // which must change nothing) played in through the wrapper's MIDI input.
    // One key note only: the plug-in echoes key notes into its transpose
    // parameter from its message thread, which in a render faster than real
    // time lands at no fixed point of the timeline; with one key note the
    // echo repeats the value already playing.
    const juce::TemporaryFile midiFile (".mid");
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 1920.0);
        track.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 4080.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 67), 4320.0);

        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        juce::FileOutputStream out (midiFile.getFile());
        ASSERT_TRUE (out.openedOk() && file.writeTo (out));
    }

    RenderSetup setup;
    setup.settings = { { "key_transp", 1.0f } };
    setup.midiIn = midiFile.getFile();

    const auto expected = renderWithCommandLineHost (setup);
    ASSERT_TRUE (expected.has_value());

    RenderSetup withoutMidi = setup;
    withoutMidi.midiIn = juce::File();
    const auto unchanged = renderWithCommandLineHost (withoutMidi);
    ASSERT_TRUE (unchanged.has_value());
    ASSERT_NE (*expected, *unchanged) << "the key notes should change what plays";

    auto loaded = loadBuiltPlugin (format());
    ASSERT_TRUE (loaded.has_value());
    applySettings (parametersInTableOrder (format(), *loaded->instance), setup.settings);
    expectSameEvents (*expected, renderThroughWrapper (*loaded->instance, setup), "MIDI in");
}

TEST_P (PluginFormatTest, StopsWhenTheTransportStops)
{
    auto loaded = loadBuiltPlugin (format());
    ASSERT_TRUE (loaded.has_value());
    auto& plugin = *loaded->instance;

    TransportPlayHead playHead (48000.0);
    playHead.setTempo (120.0);
    playHead.setPlaying (true);

    HostDriver driver (plugin, playHead);
    driver.prepare (48000.0, 512);
    driver.render (2 * 96000);   // two bars at 120 bpm

    const auto stopSample = driver.getSamplePosition();
    const auto whilePlaying = driver.getMidiOutput();
    playHead.setPlaying (false);
    driver.render (96000);
    driver.release();

    int notesWhilePlaying = 0, heldNotes = 0;

    for (const auto& e : whilePlaying)
    {
        notesWhilePlaying += e.message.isNoteOn() ? 1 : 0;
        heldNotes += e.message.isNoteOn() ? 1 : (e.message.isNoteOff() ? -1 : 0);
    }

    EXPECT_GT (notesWhilePlaying, 0);

    int offsAfterStop = 0;

    for (const auto& e : driver.getMidiOutput())
    {
        if (e.sample < stopSample)
            continue;

        EXPECT_FALSE (e.message.isNoteOn()) << "a note started after the stop, at sample " << e.sample;
        offsAfterStop += e.message.isNoteOff() ? 1 : 0;
    }

    // A note still sounding at the stop is ended, not left hanging.
    EXPECT_GE (offsAfterStop, heldNotes);
}

// LV2 hosts such as jalv send a position only when the transport changes, and
// only the beat within the bar. Through the real LV2 wrapper the plug-in must
// still play exactly what a host that reports every block gets.
TEST (PluginFormatLv2, PlaysTheSameNotesWhenTheHostReportsOnlyChanges)
{
    for (const bool reportsPpq : { true, false })
    {
        SCOPED_TRACE (reportsPpq ? "with the song position" : "without the song position");

        auto loaded = loadBuiltPlugin (Format::lv2);
        ASSERT_TRUE (loaded.has_value());

        RenderSetup setup;
        const auto expected = renderWithCommandLineHost (setup);
        ASSERT_TRUE (expected.has_value());

        expectSameEvents (*expected,
                          renderThroughWrapper (*loaded->instance, setup, TransportPlayHead::Reporting::onChangeOnly, reportsPpq),
                          "positions on change only");
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginFormatTest, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const ::testing::TestParamInfo<Format>& paramInfo)
                          { return formatName (paramInfo.param).toStdString(); });
