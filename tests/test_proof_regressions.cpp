// Faults found by the real-time, thread and fuzz runs, kept as plain tests.
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/ParameterTables.h"
#include "processor/StateXmlFormat.h"

#include <thread>

namespace
{
void runBlockWith (Qeltrivexv2AudioProcessor& p, const juce::MidiMessage& message)
{
    juce::AudioBuffer<float> audio (0, 64);
    juce::MidiBuffer midi;
    midi.addEvent (message, 0);
    p.processBlock (audio, midi);
}
} // namespace

// Blocks shorter than 3 ms that all bring MIDI in used to push the controller
// deadline away block after block, so a learnt controller moved nothing while
// notes streamed in (and a long stream filled the queue and lost the newest values).
TEST (ProofRegressions, ASteadyMidiStreamDoesNotHoldLearntControllersBack)
{
    Qeltrivexv2AudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    const int pitch1 = ParameterTables::shared().indexOf ("seqrow1_stp_ptch1");
    p.midiCcMap[20].store (pitch1);

    runBlockWith (p, juce::MidiMessage::controllerEvent (1, 20, 127));
    std::this_thread::sleep_for (std::chrono::milliseconds (5));
    runBlockWith (p, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));

    // The first block's deadline has passed: the pump drains the queue now.
    p.runDueTimers (juce::Time::getMillisecondCounter());
    EXPECT_FLOAT_EQ (p.normalisedParameterValue (pitch1), 1.0f);
}

// Host automation of the snapshot selection arrives off the message thread and
// is recalled there a moment later; a state saved in between used to name the
// new slot while holding the old slot's live step values.
TEST (ProofRegressions, AStateSavedBeforeAnAutomatedSnapshotChangeIsRecalledNamesTheSlotItHolds)
{
    Qeltrivexv2AudioProcessor p;
    const auto& table = ParameterTables::shared();
    const int velocity1 = table.indexOf ("seqrow1_stp_vel1");
    p.setParamByIndex (velocity1, 0.25f);

    auto slot3 = p.snapshotTree.getChild (3);
    slot3.setProperty (table.ids[velocity1], 0.75, nullptr);

    std::thread automation ([&] { p.getParameters()[ParamIndex::snapIndex]->setValueNotifyingHost (3.0f / 11.0f); });
    automation.join();

    juce::MemoryBlock block;
    p.getStateInformation (block);

    Qeltrivexv2AudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    const int restoredIndex = juce::roundToInt (restored.normalisedParameterValue (ParamIndex::snapIndex) * 11.0f);
    const float restoredVelocity = restored.normalisedParameterValue (velocity1);

    // Either the old slot with its values or the new one with its own - never a mix.
    if (restoredIndex == 0)
        EXPECT_NEAR (restoredVelocity, 0.25f, 1.0e-5f);
    else
        EXPECT_NEAR (restoredVelocity, 0.75f, 1.0e-5f) << "slot " << restoredIndex;
}

// Found by fuzzing the state XML restore: text that is not UTF-8 (a preset
// file or a clipboard paste can hold any bytes) sent the framework's XML parser
// past the end of the text. Such text is now refused before parsing.
TEST (ProofRegressions, StateTextThatIsNotUtf8IsRefusedBeforeParsing)
{
    const char bytes[] = "<QELTRIVEXV2 presetName=\"x\"><parent>text</parent\xff\xff\xff\xff\xff\xff\xff></QELTRIVEXV2>";
    const auto text = juce::String::fromUTF8 (bytes, (int) sizeof (bytes) - 1);
    EXPECT_EQ (StateXmlFormat::parseDocument (text), nullptr);

    // A lead byte right before the end, and one followed by a non-continuation byte.
    for (const char* tail : { "\xc3", "\xe2\x82", "\xc3(", "\xf0\x9f\x98" })
    {
        const auto broken = "<QELTRIVEXV2 presetName=\"" + juce::String::fromUTF8 (tail) + "\"/>";
        EXPECT_EQ (StateXmlFormat::parseDocument (broken), nullptr);
    }

    // Well-formed UTF-8 beyond ASCII still parses.
    const auto fine = StateXmlFormat::parseDocument (juce::String::fromUTF8 ("<QELTRIVEXV2 presetName=\"\xc3\xa9t\xc3\xa9\"/>"));
    ASSERT_NE (fine, nullptr);
    EXPECT_EQ (fine->getStringAttribute ("presetName"), juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
}

// The host block is written as text directly (building the XML of 48 x 732
// snapshot attributes one search at a time was most of a save); it must stay
// byte for byte the block of the state XML.
TEST (ProofRegressions, TheHostBlockIsTheStateXmlByteForByte)
{
    Qeltrivexv2AudioProcessor p;

    auto blocksAgree = [&p]
    {
        juce::MemoryBlock direct, viaXml;
        p.getStateInformation (direct);
        StateXmlFormat::writeHostBlock (*p.getStateXml(), viaXml);
        return direct == viaXml;
    };

    EXPECT_TRUE (blocksAgree());

    // Text that needs escaping, values of every kind in the snapshot tree,
    // another slot, changed parameters.
    p.presetNameValue = juce::String::fromUTF8 ("A \"quoted\" <name> & 'more'\n\xc3\xa9\x09^`");
    p.lastPresetFolder = "/tmp/a&b/<c>.zip";
    auto slot5 = p.snapshotTree.getChild (5);
    slot5.setProperty ("seqrow1_stp_ptch1", "not a number & <so> escaped", nullptr);
    slot5.setProperty ("seqrow1_stp_ptch2", 3, nullptr);
    slot5.setProperty ("seqrow1_stp_ptch3", true, nullptr);
    slot5.setProperty ("seqrow1_stp_ptch4", std::numeric_limits<double>::quiet_NaN(), nullptr);
    p.setParamByIndex (ParameterTables::shared().indexOf ("seqrow1_stp_vel3"), 0.123f);
    p.setParamByIndex (ParamIndex::snapIndex, 7.0f / 11.0f);
    EXPECT_TRUE (blocksAgree());

    // A state without a snapshot tree.
    p.snapshotTree = {};
    EXPECT_TRUE (blocksAgree());
}
