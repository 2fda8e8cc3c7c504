/*
 * Tests for the snapshot store of the processor: 48 slots kept as children of p.snapshotTree,
 * where slot = index + 12 * bank. A change of the snapshot index or bank parameter first stores
 * the live step values in the slot being left, then recalls the slot being entered. The tests
 * drive this through the parameters or through direct store and recall calls, then compare the
 * values in the tree with the live parameter values. Other cases cover topping up a short tree, an
 * invalid tree, and building a tree from XML.
 */
#include "support/PersistenceSupport.h"
#include "support/EngineTestAccess.h"
#include "processor/StateXmlFormat.h"

#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"

namespace
{
struct SnapshotStoreTest : ::testing::Test
{
    // Declared before the processor so that the folders are set up before it is constructed and
    // released only after it is destroyed. Members are built in declaration order, so keep this
    // one first.
    ScopedSettingsFolders folders;
    Qeltrivexv2AudioProcessor p;

    const int pitch1 = paramIndex ("seqrow1_stp_ptch1");
    const int oct16 = paramIndex ("seqrow1_stp_oct16");
    const int seq2val4 = paramIndex ("seqrow2_stp_val4");
    const int seq3lock16 = paramIndex ("seqrow3_stp_lock16");

    // Reads the normalised value held in the tree, not the live parameter. A missing slot or
    // property also reads as 0.0, so an expected 0 would not prove that anything was stored.
    double stored (int slot, int index) const
    {
        return (double) p.snapshotTree.getChild (slot).getProperty (ParameterTables::shared().ids[index]);
    }
};
} // namespace

// A snapshot holds every step parameter of the three rows ("seqrowN_stp_..."),
// in the table's order, and nothing else.
TEST_F (SnapshotStoreTest, TheStepSetIsEveryStepParameterOfTheRows)
{
    const auto& table = ParameterTables::shared();
    std::vector<int> expected;
    for (int i = 0; i < ParameterTables::numParameters; ++i)
        if (table.ids[i].startsWith ("seqrow") && table.ids[i].contains ("_stp_"))
            expected.push_back (i);

    // 16 steps times 14 values per step over the three rows, which makes 224.
    EXPECT_EQ (expected.size(), 16u * (8 + 3 + 3));
    const auto& steps = QelParamBase::snapshotStepIndexes();
    EXPECT_EQ (std::vector<int> (steps.begin(), steps.end()), expected);
}

TEST_F (SnapshotStoreTest, IndexChangeInBank2StoresSlot27AndRecallsSlot31)
{
    // Slot 3 + 12 * 2 = 27 is the one being left below.
    selectSnapshot (p, 2, 3);
    ASSERT_EQ (p.currentSnapshotSlot, 27);

    p.setParamByIndex (pitch1, 0.25f);
    p.setParamByIndex (seq2val4, 0.5f);
    // Slot 31 must be filled before the index changes, because the recall runs inside that
    // parameter change.
    p.snapshotTree.getChild (31).setProperty ("seqrow1_stp_ptch1", 0.75, nullptr);
    p.snapshotTree.getChild (31).setProperty ("seqrow2_stp_val4", "0.125", nullptr); // text, as after a restore

    // The bank stays at 2, so the new slot is 7 + 24 = 31.
    setPlain (p, ParamIndex::snapIndex, 7.0f);

    EXPECT_EQ (p.currentSnapshotSlot, 31);
    EXPECT_DOUBLE_EQ (stored (27, pitch1), 0.25);
    EXPECT_DOUBLE_EQ (stored (27, seq2val4), 0.5);
    EXPECT_FLOAT_EQ (normalisedValue (p, pitch1), 0.75f);
    EXPECT_FLOAT_EQ (normalisedValue (p, seq2val4), 0.125f);
}

TEST_F (SnapshotStoreTest, BankChangeFrom0To3AtIndex11StoresSlot11AndRecallsSlot47)
{
    selectSnapshot (p, 0, 11);
    ASSERT_EQ (p.currentSnapshotSlot, 11);
    // The plain value 4 is the top of the octave range, so it is stored as 1.0; the 0.25 put in
    // slot 47 comes back as plain 1.
    setPlain (p, oct16, 4.0f);
    p.snapshotTree.getChild (47).setProperty ("seqrow1_stp_oct16", 0.25, nullptr);

    setPlain (p, ParamIndex::snapBank, 3.0f);

    EXPECT_EQ (p.currentSnapshotSlot, 47);
    EXPECT_DOUBLE_EQ (stored (11, oct16), 1.0);
    EXPECT_FLOAT_EQ (plainValue (p, oct16), 1.0f);
}

TEST_F (SnapshotStoreTest, EverySlotOfEveryBankIsReachedByTheParameters)
{
    // The slot comes from the other parameter's normalised value times its
    // range end, truncated: this must land on the exact index for all 48.
    for (int bank = 0; bank < 4; ++bank)
        for (int index = 0; index < 12; ++index)
        {
            // If index 7 came back from its normalised form as slightly less than 7, truncation
            // would select the slot below.
            selectSnapshot (p, bank, index);
            EXPECT_EQ (p.currentSnapshotSlot, index + 12 * bank) << "bank " << bank << " index " << index;

            // And from the other side: the index first, then the bank.
            selectSnapshot (p, 0, 0);
            // The index moves while the bank is still 0, so bank 2 with index 7 passes through
            // slot 7 before it reaches 31.
            setPlain (p, ParamIndex::snapIndex, (float) index);
            setPlain (p, ParamIndex::snapBank, (float) bank);
            EXPECT_EQ (p.currentSnapshotSlot, index + 12 * bank) << "bank " << bank << " index " << index;
        }
}

TEST_F (SnapshotStoreTest, ChangingToTheCurrentSlotStoresAndRecallsNothing)
{
    selectSnapshot (p, 1, 4);
    p.setParamByIndex (pitch1, 0.6f);
    const double before = stored (16, pitch1);

    // The second argument tells which half of the slot changes: 0 for the index, 1 for the bank.
    // Both calls resolve to 4 + 12 = 16, the current slot. A store would put 0.6 in the tree, and
    // a recall would overwrite the live 0.6.
    p.changeSnapshot (4, 0);
    p.changeSnapshot (1, 1);

    EXPECT_EQ (p.currentSnapshotSlot, 16);
    EXPECT_DOUBLE_EQ (stored (16, pitch1), before);
    EXPECT_FLOAT_EQ (normalisedValue (p, pitch1), 0.6f);
}

TEST_F (SnapshotStoreTest, StoreThenRecallGivesBackEveryStepValueAlsoThroughTheTextForm)
{
    // The fixed seed makes a failure repeatable.
    juce::Random random (7);
    std::map<int, float> values;
    for (const int index : QelParamBase::snapshotStepIndexes())
    {
        const float end = ParameterTables::shared().ranges[index].end;
        // Stepped parameters get a whole number from 0 to end, divided by end, so the value lies
        // on a step: with end 4 the choices are 0, 0.25, 0.5, 0.75 and 1.
        const float proportion = ParameterTables::shared().ranges[index].interval > 0.0f
                                     ? (float) random.nextInt ((int) end + 1) / end
                                     : random.nextFloat();
        p.setParamByIndex (index, proportion);
        // Read back instead of keeping the proportion, so any rounding by the parameter is already
        // in the expected value.
        values[index] = normalisedValue (p, index);
    }

    p.storeSnapshot (5);

    // As a restored or pasted snapshot holds them: text in the state's number format.
    auto child = p.snapshotTree.getChild (6);
    for (const int index : QelParamBase::snapshotStepIndexes())
        child.setProperty (ParameterTables::shared().ids[index],
                           StateXmlFormat::formatNumber (stored (5, index)), nullptr);

    for (const int slot : { 5, 6 })
    {
        // Zeroed before each recall, so that a recall which writes nothing cannot pass on values
        // left from before.
        for (const int index : QelParamBase::snapshotStepIndexes())
            p.setParamByIndex (index, 0.0f);

        p.recallSnapshot (slot);

        // Compared exactly, without tolerance: neither the double nor the text form may lose a bit
        // of the float.
        for (const int index : QelParamBase::snapshotStepIndexes())
            EXPECT_EQ (normalisedValue (p, index), values[index]) << "slot " << slot << " index " << index;
    }
}

TEST_F (SnapshotStoreTest, RowSettingsAndOtherParametersStayAcrossSnapshotChanges)
{
    const int speed = paramIndex ("seqrow1_seqspd");
    const int seq2size = paramIndex ("seqrow2_seqsize");
    setPlain (p, speed, 10.0f);
    setPlain (p, seq2size, 4.0f);
    p.setParamByIndex (paramIndex ("mod1_lfo_rate"), 0.9f);

    // Default slots hold row settings too, so recalling slots 45 and 2 must skip those properties
    // and write only the steps.
    selectSnapshot (p, 3, 9);
    selectSnapshot (p, 0, 2);

    EXPECT_FLOAT_EQ (plainValue (p, speed), 10.0f);
    EXPECT_FLOAT_EQ (plainValue (p, seq2size), 4.0f);
    EXPECT_FLOAT_EQ (normalisedValue (p, paramIndex ("mod1_lfo_rate")), 0.9f);
}

TEST_F (SnapshotStoreTest, RecallReadsBadStoredValuesAsDefaultsAndHoldsNumbersInRange)
{
    auto child = p.snapshotTree.getChild (3);
    child.setProperty ("seqrow1_stp_vel1", "not a number", nullptr);
    child.setProperty ("seqrow1_stp_gate1", "nan", nullptr);
    child.setProperty ("seqrow1_stp_prob1", std::numeric_limits<double>::infinity(), nullptr);
    // Numbers outside 0 to 1 are held at the nearer end, also when they come as text: 7.5 gives 1
    // and "-3" gives 0. Text that is no number, "nan" and a missing property fall back to the
    // parameter's default.
    child.setProperty ("seqrow1_stp_ptch1", 7.5, nullptr);
    child.setProperty ("seqrow2_stp_val1", "-3", nullptr);
    child.removeProperty ("seqrow1_stp_oct1", nullptr);

    p.recallSnapshot (3);

    EXPECT_FLOAT_EQ (normalisedValue (p, paramIndex ("seqrow1_stp_vel1")), 0.7890625f);
    EXPECT_FLOAT_EQ (normalisedValue (p, paramIndex ("seqrow1_stp_gate1")), 0.5f);
    EXPECT_FLOAT_EQ (normalisedValue (p, paramIndex ("seqrow1_stp_prob1")), 1.0f);
    EXPECT_FLOAT_EQ (normalisedValue (p, paramIndex ("seqrow1_stp_ptch1")), 1.0f);
    EXPECT_FLOAT_EQ (normalisedValue (p, paramIndex ("seqrow2_stp_val1")), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (p, paramIndex ("seqrow1_stp_oct1")), 2.0f);
}

TEST_F (SnapshotStoreTest, TopUpAddsDefaultSlotsUpTo48)
{
    juce::ValueTree tree ("parent");
    for (int k = 0; k < 12; ++k)
        tree.appendChild (p.makeDefaultSnapshot (k), nullptr);
    // A ValueTree is a shared reference, so the processor now works on this same 12-slot tree.
    p.snapshotTree = tree;

    p.restoreSnapshots();

    ASSERT_EQ (p.snapshotTree.getNumChildren(), 48);
    for (int k = 12; k < 48; ++k)
    {
        const auto child = p.snapshotTree.getChild (k);
        // Slot types count from 1 while child positions count from 0, so the first added slot, k =
        // 12, is "snap13".
        EXPECT_EQ (child.getType().toString(), "snap" + juce::String (k + 1));
        EXPECT_EQ (child.getNumProperties(), ParameterTables::numParameters);
        EXPECT_DOUBLE_EQ ((double) child.getProperty ("seqrow1_stp_oct3"), 0.5);
        EXPECT_DOUBLE_EQ ((double) child.getProperty ("seqrow1_seqsize"), 1.0);
    }

    // A full tree must stay as it is, so a second call adds nothing.
    p.restoreSnapshots();
    EXPECT_EQ (p.snapshotTree.getNumChildren(), 48);
}

TEST_F (SnapshotStoreTest, WithoutASnapshotTreeChangesFollowTheParametersAndTouchNoValue)
{
    p.snapshotTree = {};
    p.setParamByIndex (pitch1, 0.3f);

    selectSnapshot (p, 2, 6);

    EXPECT_EQ (p.currentSnapshotSlot, 30);
    EXPECT_FLOAT_EQ (normalisedValue (p, pitch1), 0.3f);

    // Topping up extends only a valid tree; it does not create one.
    p.restoreSnapshots();
    EXPECT_FALSE (p.snapshotTree.isValid());
}

TEST_F (SnapshotStoreTest, SnapshotTreeFromXmlChecksWhatItTakes)
{
    // Not a snapshot tree: a text node, or an element without any slot.
    const std::unique_ptr<juce::XmlElement> text (juce::XmlElement::createTextElement ("text"));
    EXPECT_FALSE (p.snapshotTreeFromXml (*text).isValid());
    EXPECT_FALSE (p.snapshotTreeFromXml (juce::XmlElement ("parent")).isValid());

    // Slots are taken by position, whatever their element names: a becomes snap1 and b becomes
    // snap2, with the text between them skipped. Nested elements and unknown attributes are
    // dropped, and parameters that are absent or unreadable are filled in with defaults.
    auto xml = juce::parseXML (R"(<whatever><a seqrow1_stp_ptch1="0.25" seqrow1_stp_vel1="x" unknown="9">
                                    <nested seqrow1_stp_ptch1="1"/></a>text<b/></whatever>)");
    ASSERT_NE (xml, nullptr);
    const auto tree = p.snapshotTreeFromXml (*xml);
    ASSERT_TRUE (tree.isValid());
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "snap1");
    EXPECT_EQ (tree.getChild (1).getType().toString(), "snap2");
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 0);
    EXPECT_EQ (tree.getChild (0).getNumProperties(), ParameterTables::numParameters);
    EXPECT_FALSE (tree.getChild (0).hasProperty ("unknown"));
    EXPECT_DOUBLE_EQ ((double) tree.getChild (0).getProperty ("seqrow1_stp_ptch1"), 0.25);
    EXPECT_DOUBLE_EQ ((double) tree.getChild (0).getProperty ("seqrow1_stp_vel1"), (double) 0.7890625f);

    // More than 48 slots: the first 48 are kept.
    juce::XmlElement many ("parent");
    for (int k = 0; k < 60; ++k)
        many.createNewChildElement ("snap" + juce::String (k + 1));
    EXPECT_EQ (p.snapshotTreeFromXml (many).getNumChildren(), 48);
}

TEST_F (SnapshotStoreTest, ARecallAfterAHostOrControlEditStillWritesEveryStep)
{
    // Host automation and the editor's attachments set the parameter itself;
    // the recall that follows must not be lost against the older tree value.
    p.valueTreeState->getParameter ("seqrow1_stp_ptch1")->setValueNotifyingHost (0.5f);

    // Leaves slot 0 for slot 1, whose default pitch is 0. The store must pick up the 0.5 just set
    // on the parameter, not the older tree value.
    setPlain (p, ParamIndex::snapIndex, 1.0f);

    EXPECT_DOUBLE_EQ (stored (0, pitch1), 0.5);
    EXPECT_FLOAT_EQ (normalisedValue (p, pitch1), 0.0f);
    // The recalled value has to reach the engine's note row as well as the parameter.
    EXPECT_FLOAT_EQ (EngineTestAccess::noteRow (*p.engine).getRecord (0, 1).pitch[0].get(), 0.0f);

    // A write equal to the stale tree value is not lost either.
    p.valueTreeState->getParameter ("seqrow1_stp_ptch2")->setValueNotifyingHost (0.5f);
    // The parameter is at 0.5 while the tree may still hold the earlier 0. Skipping the write
    // because 0 matches the tree would leave 0.5 in place.
    p.setParamByIndex (pitch1 + 1, 0.0f);
    EXPECT_FLOAT_EQ (normalisedValue (p, pitch1 + 1), 0.0f);
}
