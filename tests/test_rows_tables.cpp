#include <gtest/gtest.h>

#include <cmath>

#include "engine/ClockCurve.h"
#include "engine/PhaseWarpTable.h"
#include "engine/QelRootScaleHandler.h"
#include "engine/SharedScaleState.h"
#include "support/EngineTestAccess.h"

namespace
{
// A change by ID, at the position the ID has in the curve's list, as the
// engine main routes it (an ID the curve does not list changes nothing).
void setCurve (ClockCurve& curve, const juce::String& parameterId, float value)
{
    curve.setCurveParameterAt (curve.parameterIds.indexOf (parameterId), value);
}
} // namespace

//==============================================================================
TEST (RowsTables, CopyDoubleArrayAppendsTheFirstEntryAndLookupClampsThePhase)
{
    PhaseWarpTable table (128, 127.0, true);
    std::vector<double> source (128);
    for (int i = 0; i < 128; ++i)
        source[(size_t) i] = i * 2.0 + 1.0;

    copyDoubleArray (table, source);
    ASSERT_EQ (table.size(), 129);
    EXPECT_EQ (table.table[128], 1.0);

    EXPECT_DOUBLE_EQ (table.lookup (1.0), source[127]);        // the guard is read with weight 0
    EXPECT_DOUBLE_EQ (table.lookup (0.5 / 127.0), 2.0);         // halfway between entries 0 and 1
    EXPECT_DOUBLE_EQ (table.lookup (-3.0), source[0]);
    EXPECT_DOUBLE_EQ (table.lookup (7.0), source[127]);
    EXPECT_DOUBLE_EQ (table.lookup (std::nan ("")), source[0]);

    table.interpolate = false;
    EXPECT_DOUBLE_EQ (table.lookup (0.5), source[63]);

    double buffer[] = { 9.0, 0.0, 1.0, 9.0 };
    table.interpolate = true;
    curveTableLookup (table, buffer, 1, 2);
    EXPECT_EQ (buffer[0], 9.0);
    EXPECT_DOUBLE_EQ (buffer[1], source[0]);
    EXPECT_DOUBLE_EQ (buffer[2], source[127]);
    EXPECT_EQ (buffer[3], 9.0);
    curveTableLookup (table, buffer, 0, 0);
    EXPECT_EQ (buffer[0], 9.0);
}

TEST (RowsTables, SwingWarpTable)
{
    SwingWarp warp;
    EXPECT_EQ (warp.getTable().size(), 129);

    buildSwingWarpTable (warp);   // factor 1.0: the identity
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR (warp.getTable().table[(size_t) i], i / 127.0, 1e-6) << i;

    warp.swingFactor = 1.5;
    buildSwingWarpTable (warp);
    const auto& t = warp.getTable().table;
    EXPECT_NEAR (t[4], 0.020997, 1e-6);
    EXPECT_NEAR (t[16], 0.125656, 1e-6);
    EXPECT_EQ (t[0], 0.0);
    EXPECT_NEAR (t[127], 1.0, 1e-9);
    EXPECT_EQ (t[128], t[0]);

    // The same factor again rebuilds nothing.
    warp.table.table[4] = -1.0;
    buildSwingWarpTable (warp);
    EXPECT_EQ (warp.getTable().table[4], -1.0);

    // A factor outside the pair never yields non-finite entries.
    warp.swingFactor = std::nan ("");
    buildSwingWarpTable (warp);
    for (double v : warp.getTable().table)
        EXPECT_TRUE (std::isfinite (v));
}

// The points are computed on first reading: whatever order the readings come
// in, each is the entry of the completely computed table, bit for bit. A
// build in a mode outside 0..1 keeps the table of the build before, including
// the points nobody has read yet.
TEST (RowsTables, MapsComputedOnDemandReadAsCompleteTables)
{
    juce::Random r (11);

    for (int trial = 0; trial < 40; ++trial)
    {
        const int secondMode = trial % 4 - 1;   // -1 .. 2
        auto setFirst = [trial] (ClockCurve& c)
        {
            juce::Random values (trial);
            setCurve (c, "curve1_mode", (float) (trial / 4 % 2));
            for (auto* id : { "curve1_x1", "curve1_y1", "curve1_x2", "curve1_y2" })
                setCurve (c, id, values.nextFloat());
        };
        auto setSecond = [trial, secondMode] (ClockCurve& c)
        {
            setCurve (c, "curve1_mode", (float) secondMode);
            setCurve (c, "curve1_x1", 0.1f * (float) (trial % 10));
        };

        ClockCurve reading (0), complete (0);
        setFirst (reading);
        reading.buildCurveTable();
        reading.lookup (r.nextDouble());   // a few points known before the change
        setSecond (reading);
        reading.buildCurveTable();

        setFirst (complete);
        if (secondMode == 0 || secondMode == 1)
            setSecond (complete);
        complete.buildCurveTable();

        SwingWarp readingSwing, completeSwing;
        readingSwing.swingFactor = 1.2;
        buildSwingWarpTable (readingSwing);
        readingSwing.lookup (r.nextDouble());
        const double factor = trial % 5 == 0 ? 1.0 : 0.6 + 0.9 * r.nextDouble();
        for (auto* swing : { &readingSwing, &completeSwing })
        {
            swing->swingFactor = factor;
            buildSwingWarpTable (*swing);
        }

        const auto& curveTable = complete.getCurveTable();
        const auto& swingTable = completeSwing.getTable();

        for (int i = 0; i < 200; ++i)
        {
            const double phase = i % 50 == 0 ? (double) (i / 50) / 3.0 : r.nextDouble();   // 0, 1/3, 2/3, 1 too
            ASSERT_EQ (reading.lookup (phase), curveTable.lookup (phase)) << trial << " " << phase;
            ASSERT_EQ (readingSwing.lookup (phase), swingTable.lookup (phase)) << trial << " " << phase;
        }

        EXPECT_EQ (reading.getCurveTable().table, curveTable.table) << trial;
        EXPECT_EQ (readingSwing.getTable().table, swingTable.table) << trial;
    }
}

TEST (RowsTables, SwingParameterToAmountAndFactor)
{
    struct Case { float v; double amount; double factor; };
    const Case cases[] = {
        { 1.0f, 0.5, 1.0 },
        { 2.0f, 0.8, 1.5 },
        { 0.0f, 0.2, 0.6 },
    };

    for (auto& c : cases)
    {
        const double s = SwingWarp::amountFromParameter (c.v);
        EXPECT_NEAR (s, c.amount, 1e-7) << c.v;
        EXPECT_NEAR (SwingWarp::factorFromAmount (s), c.factor, 1e-6) << c.v;
    }

    EXPECT_EQ (SwingWarp::amountFromParameter (1.0f), 0.5);   // exactly: no swing
    // Just beside the centre the factor jumps to about 1.05.
    EXPECT_NEAR (SwingWarp::factorFromAmount (SwingWarp::amountFromParameter (1.001f)), 1.05, 0.001);
}

//==============================================================================
TEST (RowsTables, ClockCurveControlValuesAndIds)
{
    ClockCurve curve (0);
    EXPECT_EQ (curve.parameterIds.joinIntoString (","), "curve1_mode,curve1_x1,curve1_y1,curve1_x2,curve1_y2");
    EXPECT_EQ (ClockCurve (7).parameterIds[4], "curve8_y2");

    const std::pair<float, float> shaped[] = { { 0.5f, 0.5f }, { 0.0f, 0.05f }, { 0.25f, 0.4375f },
                                               { 0.75f, 0.5625f }, { 1.0f, 0.95f } };
    for (auto [v, expected] : shaped)
    {
        setCurve (curve, "curve1_x1", v);
        EXPECT_FLOAT_EQ (curve.x1.load(), expected) << v;
    }

    curve.buildCurveTable();
    ASSERT_FALSE (curve.tableDirty.load());
    setCurve (curve, "curve2_x1", 0.0f);   // another curve's ID
    EXPECT_FALSE (curve.tableDirty.load());
    EXPECT_FLOAT_EQ (curve.x1.load(), 0.95f);
}

TEST (RowsTables, ClockCurveTables)
{
    ClockCurve curve (0);
    auto table = [&curve]() -> const std::vector<double>& { return curve.getCurveTable().table; };
    ASSERT_EQ ((int) table().size(), 513);
    EXPECT_EQ (curve.getCurveTable().scale, 511.0);

    // The default curve is the near-straight line.
    curve.buildCurveTable();
    const auto& t = table();
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (t[(size_t) i], i / 511.0, 1e-5) << i;
    EXPECT_EQ (t[0], 0.0);
    EXPECT_EQ (t[512], t[0]);
    EXPECT_NEAR (curve.lookup (1.0), t[511], 1e-12);

    // Without a parameter change a second build publishes nothing new.
    curve.x1 = 0.9f;
    curve.buildCurveTable();
    EXPECT_NEAR (table()[100], 100 / 511.0, 1e-5);

    // Mode 0 ignores x2 and y2.
    setCurve (curve, "curve1_x1", 0.9f);
    curve.buildCurveTable();
    const auto before = table();
    setCurve (curve, "curve1_x2", 0.1f);
    setCurve (curve, "curve1_y2", 0.9f);
    curve.buildCurveTable();
    EXPECT_EQ (table(), before);

    // Mode 1: the middle and the end are fixed whatever the control values,
    // and every table rises strictly.
    juce::Random r (7);
    setCurve (curve, "curve1_mode", 1.0f);
    for (int trial = 0; trial < 20; ++trial)
    {
        for (auto* id : { "curve1_x1", "curve1_y1", "curve1_x2", "curve1_y2" })
            setCurve (curve, id, r.nextFloat());
        curve.buildCurveTable();

        EXPECT_NEAR (table()[255], 0.3 * (255.0 / 511.0) + 0.35, 1e-9);
        EXPECT_NEAR (table()[256], 0.3 * (256.0 / 511.0) + 0.35, 1e-9);
        EXPECT_NEAR (table()[511], 1.0, 1e-9);
        for (int i = 1; i < 512; ++i)
            ASSERT_GT (table()[(size_t) i], table()[(size_t) i - 1]) << i;
    }
}

//==============================================================================
struct QuantiseCase
{
    int root, scale;
    bool rootShift, custom;
    int note, expected;
};

TEST (RowsTables, QuantiserNamedScalesAndRootShift)
{
    const QuantiseCase cases[] = {
        { 0, 1, false, false, 61, 60 },  { 0, 1, false, false, 66, 65 },  { 0, 1, false, false, 60, 60 },
        { 2, 1, false, false, 61, 61 },  { 2, 1, false, false, 60, 59 },
        { 2, 1, true, false, 60, 62 },   { 2, 1, true, false, 61, 62 },   { 2, 1, true, false, 70, 83 },
        { 0, 20, false, false, 62, 64 }, { 0, 20, false, false, 63, 64 },
        { 5, 0, false, false, 3, 5 },    // below the root: the root itself
        { 7, 0, false, false, 100, 100 }, { 7, 0, true, false, 100, 107 },
    };

    for (auto& c : cases)
    {
        QelRootScaleHandler q (std::make_shared<SharedScaleState>());
        q.setRoot (c.root);
        q.setScale (c.scale);
        q.setRootShift (c.rootShift);
        EXPECT_EQ (q.quantiseNote (c.note), c.expected)
            << "root " << c.root << " scale " << c.scale << " shift " << c.rootShift << " note " << c.note;
    }

    // Chromatic keeps every note at or above the root, for every root.
    QelRootScaleHandler q (std::make_shared<SharedScaleState>());
    for (int root = 0; root < 12; ++root)
    {
        q.setRoot (root);
        for (int note = root; note < 128; ++note)
            ASSERT_EQ (q.quantiseNote (note), note);
    }
}

TEST (RowsTables, QuantiserCustomScale)
{
    auto shared = std::make_shared<SharedScaleState>();
    QelRootScaleHandler q (shared);
    q.setScaleMode (true);

    // Every note off: the identity.
    for (int i = 0; i < 12; ++i)
        q.setCustomNote (i, false);
    EXPECT_EQ (q.getCustomNoteMap(), (std::array<int, 12> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ (q.quantiseNote (67), 67);

    // Only C: the C at the start of the note's own block of twelve.
    q.setCustomNote (0, true);
    EXPECT_EQ (q.quantiseNote (71), 60);
    EXPECT_EQ (q.quantiseNote (66), 60);

    // C sharp and D sharp: the upper neighbour wins a tie, the search wraps.
    q.setCustomNote (0, false);
    q.setCustomNote (1, true);
    q.setCustomNote (3, true);
    const std::array<int, 12> expected { 1, 1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 1 };
    EXPECT_EQ (q.getCustomNoteMap(), expected);
    EXPECT_EQ (shared->getCustomScaleMap(), expected);
    EXPECT_EQ (q.quantiseNote (60), 61);
    EXPECT_EQ (q.quantiseNote (62), 63);
    EXPECT_EQ (q.quantiseNote (64), 63);
    EXPECT_EQ (q.quantiseNote (68), 61);

    // Switching the mode back needs no rebuild, and out-of-range input is refused.
    q.setScaleMode (false);
    EXPECT_EQ (q.quantiseNote (62), 62);
    q.setCustomNote (12, true);
    q.setCustomNote (-1, true);
    q.setScale (99);
    EXPECT_EQ (EngineTestAccess::scale (q), 23);
    EXPECT_EQ (q.quantiseNote (500), q.quantiseNote (127));
}

TEST (RowsTables, QuantiserTextAndSharedState)
{
    auto shared = std::make_shared<SharedScaleState>();
    QelRootScaleHandler q (shared);
    q.rebuildScaleMap();
    EXPECT_EQ (q.scaleMapToString(), "0_0_1_1_2_2_3_3_4_4_5_5_6_6_7_7_8_8_9_9_10_10_11_11");

    q.setScale (1);
    EXPECT_EQ (q.scaleMapToString(), "0_0_1_0_2_2_3_2_4_4_5_5_6_5_7_7_8_7_9_9_10_9_11_11");

    shared->changed = false;
    q.setRoot (2);
    EXPECT_EQ (q.scaleMapToString(), "0_11_1_1_2_2_3_2_4_4_5_4_6_6_7_7_8_7_9_9_10_9_11_11");
    EXPECT_TRUE (shared->changed.load());
    EXPECT_EQ (shared->rootNote.load(), 2);
    EXPECT_EQ (shared->getNormalScaleMap(), (std::array<int, 12> { 11, 1, 2, 2, 4, 4, 6, 7, 7, 9, 9, 11 }));

    // The root shift changes a flag, never the map.
    shared->changed = false;
    const auto mapBefore = shared->getNormalScaleMap();
    q.setRootShift (true);
    EXPECT_TRUE (shared->rootShiftOn.load());
    EXPECT_TRUE (shared->changed.load());
    EXPECT_EQ (shared->getNormalScaleMap(), mapBefore);

    q.setScaleMode (true);
    EXPECT_EQ (shared->scaleMode.load(), 1);

    EXPECT_STREQ (QelRootScaleBase::scaleNames[20], "Ryukyu");
}
