/*
 * Builds the parallel lists of IDs, names, ranges and defaults that describe the plug-in's
 * parameters, and a map from ID back to index. A parameter's index is simply its place in the
 * sequence of add calls, so the order of the statements is the table. Inserting, removing or
 * moving one shifts the entries after it onto other IDs and away from the indexes other code uses,
 * such as the state's per-index values. The finished table is built once, on first use, and shared
 * read-only from then on.
 */
#include "processor/ParameterTables.h"

namespace
{
// Appends entries to the table it refers to, with next as the write position; one builder must
// therefore run through the whole table. The three short forms differ only in range: a switch is 0
// or 1, steps takes whole numbers up to and including its end, cont takes anything between. An end
// of 9 thus gives ten choices.
struct TableBuilder
{
    ParameterTables& t;
    int next = 0;

    // The entry at the next index, under the ID ParamId spells for it.
    void add (const juce::String& name, float end, bool stepped, float def)
    {
        jassert (next < ParameterTables::numParameters);
        t.ids.set (next, ParamId::of (next));
        t.names.set (next, name);
        // An interval of 1 snaps to whole numbers and 0 leaves the range continuous. With a start
        // of 0 and a skew of 1, a value is its proportion times the end, which is how restored
        // snapshot steps are scaled.
        t.ranges.set (next, juce::NormalisableRange<float> (0.0f, end, stepped ? 1.0f : 0.0f, 1.0f));
        // The default is in the range's own units, not a proportion: 12 on a range ending at 24 is
        // the middle, 0.5 once normalised.
        t.defaults.set (next, def);
        ++next;
    }

    void sw (const juce::String& name, float def) { add (name, 1.0f, true, def); }
    void steps (const juce::String& name, float end, float def) { add (name, end, true, def); }
    void cont (const juce::String& name, float end, float def) { add (name, end, false, def); }

    // Numbers start at 1 because they end up in the names. What fn adds per call decides the
    // layout: one entry gives a run of neighbours, several give one block per number, as with the
    // clock curves.
    template <typename Fn>
    void family (int count, Fn&& fn)
    {
        for (int n = 1; n <= count; ++n)
            fn (juce::String (n));
    }
};

// Adds 57 entries, nine settings and three runs of sixteen, so row 2 fills indexes 142 to 198 and
// row 3 fills 199 to 255. Row 1 is written out separately because it has more step runs and more
// random targets.
void addValueRow (TableBuilder& b, int row)
{
    const juce::String r (row);
    const juce::String rowName = "SEQ Row" + r;
    const juce::String shortName = "SEQ" + r;

    b.sw (rowName + " On/Off", 1);
    b.steps (shortName + " Clock Curv", 9, 0);
    b.steps (rowName + " SEQ DIr", 5, 0);
    b.steps (rowName + " SEQ Spd", 23, 3);
    b.steps (rowName + " SEQ Start", 15, 0);
    b.steps (rowName + " SEQ Size", 15, 15);
    b.cont (rowName + " Rnd RAnge", 1, 1);
    b.sw (shortName + " RndTar Knob", 1);
    b.sw (shortName + " RndTar Button", 1);
    b.family (16, [&] (const juce::String& n) { b.cont (rowName + " Val" + n, 1, 0); });
    b.family (16, [&] (const juce::String& n) { b.sw (rowName + " OnOff" + n, 1); });
    b.family (16, [&] (const juce::String& n) { b.sw (rowName + " Lock" + n, 0); });
}

// Adds 169 entries whichever unit is asked for; only the name prefixes differ. An entry of unit 2
// therefore lies exactly 169 after its counterpart in unit 1, as long as nothing here depends on
// the unit but the text.
void addModUnit (TableBuilder& b, int unit)
{
    // Unit 2's step-LFO entries (but its swing) carry an upper-case prefix.
    const juce::String plain = unit == 1 ? "Mod1 " : "Mod2 ";
    const juce::String stepLfo = unit == 1 ? "Mod1 " : "MOD2 ";

    b.steps (plain + "Engine", 5, 0);
    b.cont (plain + "Smooth", 1, 0);
    b.steps (plain + "LFO Wave", 7, 0);
    b.cont (plain + "LFO Rate", 1, 0.5f);
    b.sw (plain + "LFO Sync", 0);
    b.cont (plain + "LFO Phase", 1, 0);
    b.family (32, [&] (const juce::String& n) { b.cont (plain + "D-LFO Step" + n, 1, 0.5f); });
    b.steps (plain + "D-LFO StepSize", 3, 2);
    b.steps (plain + "D-LFO Interp", 2, 0);
    b.cont (plain + "D-LFO Rate", 1, 0.5f);
    b.sw (plain + "D-LFO Sync", 0);
    b.cont (plain + "D-LFO Phase", 1, 0);
    b.family (8, [&] (const juce::String& n) { b.cont (plain + "P-LFO Prob" + n, 1, 0.5f); });
    b.sw (plain + "P-LFO RRng", 0);
    b.cont (plain + "P-LFO RRngMin", 1, 0);
    b.cont (plain + "P-LFO RRngMax", 1, 1);
    b.sw (plain + "P-LFO PRng", 0);
    b.cont (plain + "P-LFO PRngMin", 1, 0);
    b.cont (plain + "P-LFO PRngMax", 1, 1);
    b.cont (plain + "P-LFO Rate", 1, 0.5f);
    b.sw (plain + "P-LFO Sync", 0);
    b.cont (plain + "P-LFO Phase", 1, 0);
    b.steps (stepLfo + "SLFO Wave", 13, 13);
    b.steps (stepLfo + "SLFO Spd", 24, 6);
    b.steps (stepLfo + "SLFO Start", 15, 0);
    b.steps (stepLfo + "SLFO Size", 15, 15);
    b.cont (plain + "SLFO Swg", 1, 0);
    b.sw (stepLfo + "SLFO StepRate Mode", 0);
    // Each run of sixteen is complete before the next begins, so the entries of one step lie 16
    // indexes apart: Wave3 is followed by Val3 sixteen places later.
    b.family (16, [&] (const juce::String& n) { b.steps (stepLfo + "SLFO Wave" + n, 12, 0); });
    b.family (16, [&] (const juce::String& n) { b.cont (stepLfo + "SLFO Val" + n, 1, 0); });
    b.family (16, [&] (const juce::String& n) { b.sw (stepLfo + "SLFO Lock" + n, 0); });
    b.family (16, [&] (const juce::String& n) { b.sw (stepLfo + "SLFO OnOff" + n, 1); });
    b.family (16, [&] (const juce::String& n) { b.steps (stepLfo + "SLFO Mode1 Rate" + n, 25, 0); });
    b.family (16, [&] (const juce::String& n) { b.cont (stepLfo + "SLFO Mode2 Rate" + n, 1, 0.5f); });
    b.steps (plain + "S&H Wave", 7, 0);
    b.cont (plain + "S&H Src Rate", 1, 0.5f);
    b.sw (plain + "S&H Src Sync", 0);
    b.cont (plain + "S&H Src Ph", 1, 0);
    b.cont (plain + "S&H Dst Rate", 1, 0.5f);
    b.sw (plain + "S&H Dst Sync", 0);
    b.cont (plain + "S&H Dst Smth", 1, 0);
}
} // namespace

void createParams (ParameterTables& t)
{
    constexpr int n = ParameterTables::numParameters;
    t.ids.resize (n);
    t.names.resize (n);
    t.ranges.resize (n);
    t.defaults.resize (n);
    t.nonAutomatable.clearQuick();
    // Marks the X1, Y1, X2 and Y2 entries of the eight clock curves. The SEQ rows take 142 + 57 +
    // 57 = 256 entries, so curve 1 has its Mode at 256 and its points at 257 to 260; five entries
    // per curve put the last points at 292 to 295. These are fixed numbers, so a change to the
    // entries before the curves, or to a curve's five, must be carried over here.
    for (int c = 0; c < 8; ++c)
        for (int k = 1; k <= 4; ++k)
            t.nonAutomatable.add (256 + k + 5 * c);

    TableBuilder b { t };

    // SEQ1 row settings
    b.sw ("SEQ Row1 On/Off", 1);
    b.steps ("SEQ1 Clock Curv", 9, 0);
    b.steps ("SEQ Row1 SEQ DIr", 5, 0);
    b.steps ("SEQ Row1 SEQ Spd", 23, 3);
    b.steps ("SEQ Row1 SEQ Start", 15, 0);
    b.steps ("SEQ Row1 SEQ Size", 15, 15);
    b.cont ("SEQ Row1 Rnd RAnge", 1, 1);
    b.sw ("SEQ1 RndTar Ptch", 1);
    b.sw ("SEQ1 RndTar Oct", 1);
    b.sw ("SEQ1 RndTar Vel", 1);
    b.sw ("SEQ1 RndTar Gate", 1);
    b.sw ("SEQ1 RndTar Prob", 1);
    b.sw ("SEQ1 RndTar Tie", 1);
    b.sw ("SEQ1 RndTar Mute", 1);

    // SEQ1 steps
    b.family (16, [&] (const juce::String& s) { b.cont ("SEQ Row1 Ptich" + s, 1, 0); });
    b.family (16, [&] (const juce::String& s) { b.steps ("SEQ Row1 Oct" + s, 4, 2); });
    b.family (16, [&] (const juce::String& s) { b.cont ("SEQ Row1 Vel" + s, 1, 0.7890625f); });
    b.family (16, [&] (const juce::String& s) { b.cont ("SEQ Row1 Gate" + s, 1, 0.5f); });
    b.family (16, [&] (const juce::String& s) { b.cont ("SEQ Row1 Prob" + s, 1, 1); });
    b.family (16, [&] (const juce::String& s) { b.sw ("SEQ Row1 Tie" + s, 0); });
    b.family (16, [&] (const juce::String& s) { b.sw ("SEQ Row1 Mute" + s, 0); });
    b.family (16, [&] (const juce::String& s) { b.sw ("SEQ Row1 Lock" + s, 0); });

    addValueRow (b, 2);
    addValueRow (b, 3);

    // Clock curves
    b.family (8, [&] (const juce::String& c) {
        b.sw ("Curve" + c + " Mode", 0);
        b.cont ("Curve" + c + " X1", 1, 0.5f);
        b.cont ("Curve" + c + " Y1", 1, 0.5f);
        b.cont ("Curve" + c + " X2", 1, 0.75f);
        b.cont ("Curve" + c + " Y2", 1, 0.75f);
    });

    addModUnit (b, 1);
    addModUnit (b, 2);

    // Modulation matrix
    b.family (8, [&] (const juce::String& s) {
        const juce::String name = "Mod Mtrx" + s;
        b.steps (name + "Src", 4, 0);
        b.cont (name + "Src Min", 1, 0);
        b.cont (name + "Src Max", 1, 1);
        b.steps (name + "Dst Main", 3, 0);
        b.steps (name + "Dst Seq", 13, 0);
        b.steps (name + "Dst Midi", 4, 0);
        b.steps (name + "Dst CC", 128, 0);
        b.cont (name + "Mod Dep", 1, 0.5f);
    });

    // Row-wide settings
    b.steps ("Global Oct", 4, 2);
    b.steps ("Transpose", 24, 12);
    b.sw ("Transp Pre/Post", 0);
    b.steps ("SEQ1 Knob Range", 4, 0);
    b.cont ("Swing", 2, 1);
    b.cont ("SEQ2 Out Min", 1, 0);
    b.cont ("SEQ2 Out Range", 1, 1);
    b.steps ("SEQ2 Target Main", 12, 0);
    b.cont ("SEQ3 Out Min", 1, 0);
    b.cont ("SEQ3 Out Range", 1, 1);
    b.steps ("SEQ3 Target Main", 12, 0);

    // Scale block
    b.sw ("Scale Mode", 0);
    b.cont ("Root", 11, 0);
    b.sw ("Root Shift", 0);
    b.steps ("Scale", 23, 0);
    b.family (12, [&] (const juce::String& s) { b.sw ("Custom Scale Button" + s, 1); });

    // MIDI-key control
    b.sw ("Key>Snap On/Off", 0);
    b.sw ("Key>Transp On/Off", 0);
    b.sw ("Key>SeqTrig On/Off", 0);
    b.steps ("SeqTrig Mode", 2, 0);
    b.steps ("Dummy", 5, 0);

    // Snapshot selection
    b.steps ("Snapshots", 11, 0);
    b.steps ("Snapshots Bank", 3, 0);

    // Checks in debug builds that the calls above filled the table exactly; too few would leave
    // blank entries at its end.
    jassert (b.next == n);

    t.indexById.clear();
    // Done once the IDs are all in place. emplace keeps the first index if an ID occurs twice, so
    // IDs have to be unique for each entry to be found.
    for (int i = 0; i < n; ++i)
        t.indexById.emplace (t.ids[i], i);
}

const ParameterTables& ParameterTables::shared()
{
    // A local static is initialised on the first call, with other threads waiting until it is
    // complete, and later calls return the same object.
    static const ParameterTables table = [] {
        ParameterTables t;
        createParams (t);
        return t;
    }();
    return table;
}

// Gives -1 for an unknown ID, which a caller has to rule out before using the result as an index.
int ParameterTables::indexOf (const juce::String& parameterId) const
{
    auto it = indexById.find (parameterId);
    return it == indexById.end() ? -1 : it->second;
}
