/*
 * Exercises the processor's row tools (clear, randomise, set all, rotate, duplicate) on three
 * sequencer rows whose steps are runs of 16 consecutive parameters. Most tests fill a row with
 * known values, set its window and locks, take a snapshot, call one tool and compare each step
 * with the snapshot. Values are read and written as proportions from 0 to 1, by parameter index.
 * Because the snapshot is the reference, it has to be taken after the window and locks are set and
 * before the tool runs.
 */
#include "support/PersistenceSupport.h"

namespace
{
// Step blocks by row: SEQ1 pitch, octave, velocity, gate, probability, tie,
// mute, lock; value rows value, on/off, lock.
const std::vector<int> noteBlocks { 14, 30, 46, 62, 78, 94, 110, 126 };
// The lock block stands last in each list: tests fetch it with blocks.back(), and loops that stop
// one block short leave it out.
const std::vector<int> seq2Blocks { 151, 167, 183 };
const std::vector<int> seq3Blocks { 208, 224, 240 };

// Members are built in order of declaration, so the folders are in place before the processor is
// constructed and are released after it is destroyed. Keep that order.
struct RowToolTest : ::testing::Test
{
    ScopedSettingsFolders folders;
    Qeltrivexv2AudioProcessor p;

    // Step n (0-based) of a block, as a normalised value.
    float step (int base, int n) const { return normalisedValue (p, base + n); }

    void setStep (int base, int n, float proportion) { p.setParamByIndex (base + n, proportion); }

    // Takes plain values, not proportions. The start is 0-based and the size counts the steps
    // after the start, so size 9 covers ten steps and size 0 covers one. The size parameter
    // directly follows the start parameter.
    void setWindow (int startIndex, int start, int size)
    {
        setPlain (p, startIndex, (float) start);
        setPlain (p, startIndex + 1, (float) size);
    }

    // Distinct, valid, non-default values in every step of the given blocks.
    void fillDistinct (const std::vector<int>& blocks)
    {
        for (const int base : blocks)
            for (int n = 0; n < 16; ++n)
            {
                const float end = ParameterTables::shared().ranges[base].end;
                // Skipping does not clear: a lock already set stays set when the row is filled
                // again.
                if (base == 126 || base == 183 || base == 240)
                    continue; // locks stay off unless a test sets them
                if (end == 1.0f && ParameterTables::shared().ranges[base].interval > 0.0f)
                    setStep (base, n, (float) ((n + 1) % 2)); // switches: alternate
                else if (end == 1.0f)
                    setStep (base, n, 0.03f + 0.05f * (float) n);
                else
                    setStep (base, n, (float) ((n + 1) % ((int) end + 1)) / end);
            }
    }

    // Values lie block after block, so step n of the b-th listed block is at b * 16 + n. The
    // comparisons below depend on this layout.
    std::vector<float> snapshotOf (const std::vector<int>& blocks) const
    {
        std::vector<float> values;
        for (const int base : blocks)
            for (int n = 0; n < 16; ++n)
                values.push_back (step (base, n));
        return values;
    }

    // Steps of a window in play order.
    static std::vector<int> windowSteps (int start, int size)
    {
        std::vector<int> steps;
        // The bound is inclusive because size leaves out the start step. Start 10 with size 9
        // gives 10 to 15, then wraps to 0 to 3.
        for (int i = 0; i <= size; ++i)
            steps.push_back ((start + i) % 16);
        return steps;
    }

    static bool contains (const std::vector<int>& v, int x) { return std::find (v.begin(), v.end(), x) != v.end(); }
};
} // namespace

TEST_F (RowToolTest, ClearResetsTheUnlockedWindowStepsOfEveryRowAndNothingElse)
{
    // The defaults are proportions, one for each block except the closing lock block, in the same
    // order as blocks.
    struct Row { int row; std::vector<int> blocks; int startIndex; std::vector<float> defaults; };
    const std::vector<Row> rows {
        { 0, noteBlocks, 4, { 0.0f, 0.5f, 0.7890625f, 0.5f, 1.0f, 0.0f, 0.0f } },
        { 1, seq2Blocks, 146, { 0.0f, 1.0f } },
        { 2, seq3Blocks, 203, { 0.0f, 1.0f } },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.row);
        fillDistinct (r.blocks);
        setWindow (r.startIndex, 10, 9);              // steps 11..16, 1..4
        const int lockBase = r.blocks.back();
        setStep (lockBase, 11, 1.0f);                 // step 12 locked
        const auto before = snapshotOf (r.blocks);

        // The second argument picks the action: 1 clears to the defaults, 0 randomises.
        p.randomizeRow (r.row, 1);

        const auto window = windowSteps (10, 9);
        for (size_t b = 0; b + 1 < r.blocks.size(); ++b)
            for (int n = 0; n < 16; ++n)
            {
                // Step 12 (n = 11) lies inside the window but is locked, so it must keep its
                // filled value like the steps outside.
                const float expected = (contains (window, n) && n != 11) ? r.defaults[b]
                                                                         : before[b * 16 + (size_t) n];
                EXPECT_FLOAT_EQ (step (r.blocks[b], n), expected) << "block " << b << " step " << n + 1;
            }
    }
}

TEST_F (RowToolTest, RandomizeAtFullRangeDrawsFreshValuesAndSwitchStates)
{
    // A fixed seed makes the draws repeat from run to run, which the count of changed pitches at
    // the end needs.
    p.rowRandom.setSeed (1234);
    fillDistinct (noteBlocks);
    setWindow (4, 0, 15);
    setStep (126, 4, 1.0f);                                       // step 5 locked
    p.setParamByIndex (paramIndex ("seqrow1_rndtarget_g"), 0.0f); // gate not a target
    const auto before = snapshotOf (noteBlocks);

    p.randomizeRow (0, 0);

    int changedPitches = 0;
    for (int n = 0; n < 16; ++n)
    {
        for (size_t b = 0; b < 7; ++b)
        {
            const float v = step (noteBlocks[b], n);
            EXPECT_GE (v, 0.0f);
            EXPECT_LE (v, 1.0f);
            // Block 3 is the gate, switched off as a target above. Untouched steps are compared
            // exactly, not approximately.
            if (n == 4 || b == 3)
            {
                EXPECT_EQ (v, before[b * 16 + (size_t) n]) << "locked step or off target changed";
            }
            if (b == 5 || b == 6)
            {
                EXPECT_TRUE (v == 0.0f || v == 1.0f);
            }
        }
        changedPitches += step (14, n) != before[(size_t) n] ? 1 : 0;
    }
    // One of the 16 steps is locked, leaving 15 that can change; the bound of 14 lets one draw
    // land on the value already there.
    EXPECT_GE (changedPitches, 14);
}

TEST_F (RowToolTest, RandomizeAtRangeZeroKeepsContinuousValuesAndSwitchStates)
{
    p.rowRandom.setSeed (99);
    // The third number is the row's range parameter, which sits two places after its window start
    // (4 and 6, 146 and 148, 203 and 205).
    for (const auto& [row, blocks, rangeIndex] : { std::tuple { 0, noteBlocks, 6 },
                                                   std::tuple { 1, seq2Blocks, 148 },
                                                   std::tuple { 2, seq3Blocks, 205 } })
    {
        SCOPED_TRACE (row);
        fillDistinct (blocks);
        p.setParamByIndex (rangeIndex, 0.0f);
        const auto before = snapshotOf (blocks);

        p.randomizeRow (row, 0);

        EXPECT_EQ (snapshotOf (blocks), before);
    }
}

TEST_F (RowToolTest, RandomizedValueRowStepsAreOnAboveTheThreshold)
{
    // At full range a step's on/off is on when the draw is above 0.11, so
    // over many draws most steps are on and none is in between.
    p.rowRandom.setSeed (5);
    int on = 0, total = 0;
    for (int round = 0; round < 20; ++round)
    {
        p.randomizeRow (1, 0);
        for (int n = 0; n < 16; ++n, ++total)
        {
            const float v = step (167, n);
            ASSERT_TRUE (v == 0.0f || v == 1.0f);
            on += v == 1.0f ? 1 : 0;
        }
    }
    // 20 rounds of 16 steps make a total of 320, so more than 240 must be on. Uniform draws would
    // give about 89 per cent, or 285. The next check demands at least one step off.
    EXPECT_GT (on, total * 3 / 4);
    EXPECT_LT (on, total);
}

TEST_F (RowToolTest, SetAllWritesTheUnlockedWindowOfTheChosenTarget)
{
    fillDistinct (noteBlocks);
    setWindow (4, 10, 9);
    setStep (126, 0, 1.0f); // step 1 locked
    auto before = snapshotOf (noteBlocks);

    // Targets count from 1 in block order, so 2 means the block at 30, whose values start at
    // offset 16 in the snapshot.
    p.setAllSteps (0, 2, 0.75f); // octave 3

    const auto window = windowSteps (10, 9);
    for (int n = 0; n < 16; ++n)
    {
        const float expected = contains (window, n) && n != 0 ? 0.75f : before[16 + (size_t) n];
        EXPECT_FLOAT_EQ (step (30, n), expected) << "step " << n + 1;
    }

    // Targets outside the list and values that are not numbers write nothing.
    before = snapshotOf (noteBlocks);
    // Valid targets for this row are 1 to 7. 0 and 8 fall just outside, which also keeps the lock
    // block from being written; row 3 does not exist.
    p.setAllSteps (0, 0, 0.5f);
    p.setAllSteps (0, 8, 0.5f);
    p.setAllSteps (0, 1, std::numeric_limits<float>::quiet_NaN());
    p.setAllSteps (3, 1, 0.5f);
    EXPECT_EQ (snapshotOf (noteBlocks), before);

    // Value rows: 2 is the on/off block; size 0 touches the start step only.
    fillDistinct (seq3Blocks);
    setWindow (203, 6, 0);
    before = snapshotOf (seq3Blocks);
    p.setAllSteps (2, 2, 0.0f);
    for (int n = 0; n < 16; ++n)
        EXPECT_FLOAT_EQ (step (224, n), n == 6 ? 0.0f : before[16 + (size_t) n]);
}

TEST_F (RowToolTest, RotateTurnsTheWindowAndLocksTravelWithTheirSteps)
{
    for (const auto& [row, blocks, startIndex] : { std::tuple { 0, noteBlocks, 4 },
                                                   std::tuple { 1, seq2Blocks, 146 },
                                                   std::tuple { 2, seq3Blocks, 203 } })
    {
        SCOPED_TRACE (row);
        fillDistinct (blocks);
        const int lockBase = blocks.back();
        // n = 3 is the last step of the wrapped window, so turning right must carry this lock
        // round to the window's first step, n = 10.
        setStep (lockBase, 3, 1.0f); // step 4 locked
        setWindow (startIndex, 10, 9);
        const auto before = snapshotOf (blocks);

        p.rotateRow (row, 1);

        // Right: step 4 (the window's last) moves to step 11 (its first), step 11 to 12 ...
        const auto window = windowSteps (10, 9);
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            for (size_t j = 0; j < window.size(); ++j)
            {
                // Each place receives the value of the place before it. For j = 0 the index is (0
                // + 9) % 10 = 9, which is step n = 3; adding the size keeps the index from going
                // below zero.
                const int from = window[(j + window.size() - 1) % window.size()];
                EXPECT_FLOAT_EQ (step (blocks[b], window[j]), before[b * 16 + (size_t) from]);
            }
            // Steps 4 to 9 are the six outside the window and must not move.
            for (int n = 4; n < 10; ++n)
                EXPECT_FLOAT_EQ (step (blocks[b], n), before[b * 16 + (size_t) n]);
        }
        EXPECT_FLOAT_EQ (step (lockBase, 10), 1.0f);

        p.rotateRow (row, 0);
        EXPECT_EQ (snapshotOf (blocks), before) << "left undoes right";
    }
}

TEST_F (RowToolTest, RotateOverAllSixteenStepsFromStep4AndDegenerateCases)
{
    fillDistinct (noteBlocks);
    setWindow (4, 3, 15);
    auto before = snapshotOf (noteBlocks);

    p.rotateRow (0, 1);
    // The window runs 3 to 15, then 0 to 2, so its last step is n = 2 and that value wraps to n =
    // 3.
    EXPECT_FLOAT_EQ (step (14, 3), before[2]); // step 3 -> step 4
    EXPECT_FLOAT_EQ (step (14, 4), before[3]); // step 4 -> step 5

    // Size 0 and unknown directions write the window back unchanged.
    before = snapshotOf (noteBlocks);
    p.rotateRow (0, 7);
    EXPECT_EQ (snapshotOf (noteBlocks), before);
    setWindow (4, 9, 0);
    p.rotateRow (0, 1);
    p.rotateRow (0, 0);
    EXPECT_EQ (snapshotOf (noteBlocks), before);
}

TEST_F (RowToolTest, DuplicateRepeatsTheFirstStepsAndOnlySeq1LocksHoldTheirStep)
{
    fillDistinct (noteBlocks);
    setStep (126, 7, 1.0f); // SEQ1 step 8 locked
    setWindow (4, 5, 3);     // the window plays no part
    auto before = snapshotOf (noteBlocks);

    p.duplicateRow (0, 4);

    for (size_t b = 0; b < 7; ++b)
        for (int n = 0; n < 16; ++n)
        {
            // Step n takes the value of step n % 4. Step 8 would take step 4's value, but its lock
            // keeps its own.
            const float expected = n == 7 ? before[b * 16 + 7] : before[b * 16 + (size_t) (n % 4)];
            EXPECT_FLOAT_EQ (step (noteBlocks[b], n), expected) << "block " << b << " step " << n + 1;
        }

    fillDistinct (seq2Blocks);
    setStep (183, 7, 1.0f);
    before = snapshotOf (seq2Blocks);
    p.duplicateRow (1, 2);
    // Here the locked step 8 is overwritten with step 2's value (7 % 2 = 1), unlike in SEQ1.
    for (size_t b = 0; b < 2; ++b)
        for (int n = 0; n < 16; ++n)
            EXPECT_FLOAT_EQ (step (seq2Blocks[b], n), before[b * 16 + (size_t) (n % 2)]);
    EXPECT_FLOAT_EQ (step (183, 7), 1.0f); // the lock itself is not copied

    // Counts outside 1..16 are refused.
    before = snapshotOf (noteBlocks);
    for (const int count : { -1, 0, 17, 1000 })
        p.duplicateRow (0, count);
    EXPECT_EQ (snapshotOf (noteBlocks), before);
}

TEST_F (RowToolTest, ToolWritesReachTheEngineAndTheUndoHistory)
{
    // Emptying the history and opening a new transaction ensures that the undo below can only
    // reverse the setAllSteps call. The check follows without a wait, so the writes must be
    // recorded by the time the call returns.
    p.undoManager.clearUndoHistory();
    p.undoManager.beginNewTransaction();
    p.setAllSteps (0, 1, 0.5f);

    EXPECT_FLOAT_EQ (step (14, 0), 0.5f);
    ASSERT_TRUE (p.undoManager.canUndo());
    p.undoManager.undo();
    EXPECT_FLOAT_EQ (step (14, 0), 0.0f);
}
