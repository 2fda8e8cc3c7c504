/*
 * Builds the table of parameter ID strings once and hands out references into it by index. The
 * helpers only append, so an ID's index is simply the number of IDs added before it, and the order
 * of the calls and of the names in each list must match the offsets in ParamIndex. The first
 * lookup fills the whole table; later ones just read it.
 */
#include "engine/ParameterIds.h"

#include <array>
#include <initializer_list>

namespace
{
using IdArray = std::array<juce::String, ParamIndex::numParameters>;

// Appends IDs in table order.
struct IdWriter
{
    IdArray& ids;
    int next = 0;

    void add (const juce::String& id)
    {
        jassert (next < ParamIndex::numParameters);
        ids[(size_t) next++] = id;
    }

    // stem1 .. stemN
    void family (const juce::String& stem, int count)
    {
        // Names count from 1 while ParamIndex counts from 0, so member 0 of a family ends in "1".
        for (int n = 1; n <= count; ++n)
            add (stem + juce::String (n));
    }
};

// A row: its settings, its randomize targets, its step families and the
// steps' locks.
void addRow (IdWriter& w, int row, std::initializer_list<const char*> randomTargets, std::initializer_list<const char*> stepFamilies)
{
    const juce::String prefix = "seqrow" + juce::String (row + 1);

    for (auto* setting : { "_onoff", "_clkcurv", "_seqdir", "_seqspd", "_seqstrt", "_seqsize", "_rndrng" })
        w.add (prefix + setting);
    for (auto* target : randomTargets)
        w.add (prefix + "_rndtarget_" + target);
    // Steps lie family by family, not step by step: seq1Step (octave, 2) is 14 + 16 + 2 = 32,
    // which is "seqrow1_stp_oct3".
    for (auto* stem : stepFamilies)
        w.family (prefix + stem, ParamIndex::stepsPerRow);
    w.family (prefix + "_stp_lock", ParamIndex::stepsPerRow);
}

// Adds 6 + 32 + 5 + 8 + 15 + 96 + 7 = 169 IDs, which has to equal modUnitSize or the second unit
// and everything after it would shift.
void addModUnit (IdWriter& w, const juce::String& unit)
{
    for (auto* setting : { "_engine", "_smth", "_lfo_wave", "_lfo_rate", "_lfo_sync", "_lfo_phase" })
        w.add (unit + setting);
    w.family (unit + "_dlfo_stp", 32);
    for (auto* setting : { "_dlfo_size", "_dlfo_interp", "_dlfo_rate", "_dlfo_sync", "_dlfo_phase" })
        w.add (unit + setting);
    w.family (unit + "_plfo_wp", 8);
    for (auto* setting : { "_plfo_raterngonoff", "_plfo_raterngmin", "_plfo_raterngmax", "_plfo_phrngonoff", "_plfo_phrngmin",
                           "_plfo_phrngmax", "_plfo_rate", "_plfo_sync", "_plfo_phase",
                           "_slfo_wave", "_slfo_spd", "_slfo_start", "_slfo_size", "_slfo_swg", "_slfo_stepratemode" })
        w.add (unit + setting);
    for (auto* stem : { "_slfo_w", "_slfo_vl", "_slfo_lk", "_slfo_on", "_slfo_m1_r", "_slfo_m2_r" })
        w.family (unit + stem, 16);
    for (auto* setting : { "_sah_srcwave", "_sah_srcrate", "_sah_srcsync", "_sah_srcph", "_sah_dstrate", "_sah_dstsync", "_sah_dstsmth" })
        w.add (unit + setting);
}

// Every parameter ID, in table order: the one place they are spelt.
void writeIds (IdArray& ids)
{
    IdWriter w { ids };

    addRow (w, 0, { "n", "o", "v", "g", "p", "t", "m" },
            { "_stp_ptch", "_stp_oct", "_stp_vel", "_stp_gate", "_stp_prob", "_stp_tie", "_stp_mute" });
    // Each value row adds 7 + 2 + 32 + 16 = 57 IDs, taking the table from 142 to 199 and then to
    // 256, where the curves start.
    for (int row = 1; row <= 2; ++row)
        addRow (w, row, { "k", "b" }, { "_stp_val", "_stp_onoff" });

    for (int curve = 1; curve <= ParamIndex::numCurves; ++curve)
        for (auto* setting : { "_mode", "_x1", "_y1", "_x2", "_y2" })
            w.add ("curve" + juce::String (curve) + setting);

    for (int unit = 1; unit <= 2; ++unit)
        addModUnit (w, "mod" + juce::String (unit));

    // All eight settings of a slot stay together: "modmtrx_u3_dstcc" is 634 + 8 * 2 + 6 = 656.
    for (int slot = 1; slot <= ParamIndex::numMatrixSlots; ++slot)
        for (auto* setting : { "_src", "_srcmin", "_srcmax", "_dstmain", "_dstseq", "_dstmidi", "_dstcc", "_dstdep" })
            w.add ("modmtrx_u" + juce::String (slot) + setting);

    for (auto* id : { "seq1set_goct", "seq1set_transp", "seq1set_transp_prepost", "seq1set_kbrange", "seq1set_swing" })
        w.add (id);
    for (int row = 2; row <= 3; ++row)
        for (auto* setting : { "set_min", "set_rng", "set_tar_main" })
            w.add ("seq" + juce::String (row) + setting);

    for (auto* id : { "scale_mode", "nscale_root", "nscale_rootshft", "nscale_scale" })
        w.add (id);
    w.family ("cscale_b", 12);

    for (auto* id : { "key_snapchange", "key_transp", "key_seqtrig", "key_seqtrigmode", "key_quantize", "snap_index", "snap_bank" })
        w.add (id);

    // Catches a missing or extra ID in debug builds, but two swapped names keep the count and
    // pass.
    jassert (w.next == ParamIndex::numParameters);
}
} // namespace

const juce::String& ParamId::of (int index) noexcept
{
    // A function-local static is initialised once even if threads race here, and its strings stay
    // put, so returned references hold until program exit.
    static const IdArray ids = [] {
        IdArray a;
        writeIds (a);
        return a;
    }();

    jassert (juce::isPositiveAndBelow (index, ParamIndex::numParameters));
    // An index outside the table gives the nearest end: -1 yields "seqrow1_onoff", 732 yields
    // "snap_bank".
    return ids[(size_t) juce::jlimit (0, ParamIndex::numParameters - 1, index)];
}
