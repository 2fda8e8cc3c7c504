#include "processor/ParameterTables.h"

namespace
{
struct TableBuilder
{
    ParameterTables& t;
    int next = 0;

    void add (const juce::String& id, const juce::String& name, float end, bool stepped, float def)
    {
        jassert (next < ParameterTables::numParameters);
        t.ids.set (next, id);
        t.names.set (next, name);
        t.ranges.set (next, juce::NormalisableRange<float> (0.0f, end, stepped ? 1.0f : 0.0f, 1.0f));
        t.defaults.set (next, def);
        ++next;
    }

    void sw (const juce::String& id, const juce::String& name, float def) { add (id, name, 1.0f, true, def); }
    void steps (const juce::String& id, const juce::String& name, float end, float def) { add (id, name, end, true, def); }
    void cont (const juce::String& id, const juce::String& name, float end, float def) { add (id, name, end, false, def); }

    template <typename Fn>
    void family (int count, Fn&& fn)
    {
        for (int n = 1; n <= count; ++n)
            fn (juce::String (n));
    }
};

void addValueRow (TableBuilder& b, int row)
{
    const juce::String r (row);
    const juce::String idp = "seqrow" + r;
    const juce::String rowName = "SEQ Row" + r;
    const juce::String shortName = "SEQ" + r;

    b.sw (idp + "_onoff", rowName + " On/Off", 1);
    b.steps (idp + "_clkcurv", shortName + " Clock Curv", 9, 0);
    b.steps (idp + "_seqdir", rowName + " SEQ DIr", 5, 0);
    b.steps (idp + "_seqspd", rowName + " SEQ Spd", 23, 3);
    b.steps (idp + "_seqstrt", rowName + " SEQ Start", 15, 0);
    b.steps (idp + "_seqsize", rowName + " SEQ Size", 15, 15);
    b.cont (idp + "_rndrng", rowName + " Rnd RAnge", 1, 1);
    b.sw (idp + "_rndtarget_k", shortName + " RndTar Knob", 1);
    b.sw (idp + "_rndtarget_b", shortName + " RndTar Button", 1);
    b.family (16, [&] (const juce::String& n) { b.cont (idp + "_stp_val" + n, rowName + " Val" + n, 1, 0); });
    b.family (16, [&] (const juce::String& n) { b.sw (idp + "_stp_onoff" + n, rowName + " OnOff" + n, 1); });
    b.family (16, [&] (const juce::String& n) { b.sw (idp + "_stp_lock" + n, rowName + " Lock" + n, 0); });
}

void addModUnit (TableBuilder& b, int unit)
{
    const juce::String u = "mod" + juce::String (unit);
    // Unit 2's step-LFO entries (but its swing) carry an upper-case prefix.
    const juce::String plain = unit == 1 ? "Mod1 " : "Mod2 ";
    const juce::String stepLfo = unit == 1 ? "Mod1 " : "MOD2 ";

    b.steps (u + "_engine", plain + "Engine", 5, 0);
    b.cont (u + "_smth", plain + "Smooth", 1, 0);
    b.steps (u + "_lfo_wave", plain + "LFO Wave", 7, 0);
    b.cont (u + "_lfo_rate", plain + "LFO Rate", 1, 0.5f);
    b.sw (u + "_lfo_sync", plain + "LFO Sync", 0);
    b.cont (u + "_lfo_phase", plain + "LFO Phase", 1, 0);
    b.family (32, [&] (const juce::String& n) { b.cont (u + "_dlfo_stp" + n, plain + "D-LFO Step" + n, 1, 0.5f); });
    b.steps (u + "_dlfo_size", plain + "D-LFO StepSize", 3, 2);
    b.steps (u + "_dlfo_interp", plain + "D-LFO Interp", 2, 0);
    b.cont (u + "_dlfo_rate", plain + "D-LFO Rate", 1, 0.5f);
    b.sw (u + "_dlfo_sync", plain + "D-LFO Sync", 0);
    b.cont (u + "_dlfo_phase", plain + "D-LFO Phase", 1, 0);
    b.family (8, [&] (const juce::String& n) { b.cont (u + "_plfo_wp" + n, plain + "P-LFO Prob" + n, 1, 0.5f); });
    b.sw (u + "_plfo_raterngonoff", plain + "P-LFO RRng", 0);
    b.cont (u + "_plfo_raterngmin", plain + "P-LFO RRngMin", 1, 0);
    b.cont (u + "_plfo_raterngmax", plain + "P-LFO RRngMax", 1, 1);
    b.sw (u + "_plfo_phrngonoff", plain + "P-LFO PRng", 0);
    b.cont (u + "_plfo_phrngmin", plain + "P-LFO PRngMin", 1, 0);
    b.cont (u + "_plfo_phrngmax", plain + "P-LFO PRngMax", 1, 1);
    b.cont (u + "_plfo_rate", plain + "P-LFO Rate", 1, 0.5f);
    b.sw (u + "_plfo_sync", plain + "P-LFO Sync", 0);
    b.cont (u + "_plfo_phase", plain + "P-LFO Phase", 1, 0);
    b.steps (u + "_slfo_wave", stepLfo + "SLFO Wave", 13, 13);
    b.steps (u + "_slfo_spd", stepLfo + "SLFO Spd", 24, 6);
    b.steps (u + "_slfo_start", stepLfo + "SLFO Start", 15, 0);
    b.steps (u + "_slfo_size", stepLfo + "SLFO Size", 15, 15);
    b.cont (u + "_slfo_swg", plain + "SLFO Swg", 1, 0);
    b.sw (u + "_slfo_stepratemode", stepLfo + "SLFO StepRate Mode", 0);
    b.family (16, [&] (const juce::String& n) { b.steps (u + "_slfo_w" + n, stepLfo + "SLFO Wave" + n, 12, 0); });
    b.family (16, [&] (const juce::String& n) { b.cont (u + "_slfo_vl" + n, stepLfo + "SLFO Val" + n, 1, 0); });
    b.family (16, [&] (const juce::String& n) { b.sw (u + "_slfo_lk" + n, stepLfo + "SLFO Lock" + n, 0); });
    b.family (16, [&] (const juce::String& n) { b.sw (u + "_slfo_on" + n, stepLfo + "SLFO OnOff" + n, 1); });
    b.family (16, [&] (const juce::String& n) { b.steps (u + "_slfo_m1_r" + n, stepLfo + "SLFO Mode1 Rate" + n, 25, 0); });
    b.family (16, [&] (const juce::String& n) { b.cont (u + "_slfo_m2_r" + n, stepLfo + "SLFO Mode2 Rate" + n, 1, 0.5f); });
    b.steps (u + "_sah_srcwave", plain + "S&H Wave", 7, 0);
    b.cont (u + "_sah_srcrate", plain + "S&H Src Rate", 1, 0.5f);
    b.sw (u + "_sah_srcsync", plain + "S&H Src Sync", 0);
    b.cont (u + "_sah_srcph", plain + "S&H Src Ph", 1, 0);
    b.cont (u + "_sah_dstrate", plain + "S&H Dst Rate", 1, 0.5f);
    b.sw (u + "_sah_dstsync", plain + "S&H Dst Sync", 0);
    b.cont (u + "_sah_dstsmth", plain + "S&H Dst Smth", 1, 0);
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
    for (int c = 0; c < 8; ++c)
        for (int k = 1; k <= 4; ++k)
            t.nonAutomatable.add (256 + k + 5 * c);

    TableBuilder b { t };

    // SEQ1 row settings
    b.sw ("seqrow1_onoff", "SEQ Row1 On/Off", 1);
    b.steps ("seqrow1_clkcurv", "SEQ1 Clock Curv", 9, 0);
    b.steps ("seqrow1_seqdir", "SEQ Row1 SEQ DIr", 5, 0);
    b.steps ("seqrow1_seqspd", "SEQ Row1 SEQ Spd", 23, 3);
    b.steps ("seqrow1_seqstrt", "SEQ Row1 SEQ Start", 15, 0);
    b.steps ("seqrow1_seqsize", "SEQ Row1 SEQ Size", 15, 15);
    b.cont ("seqrow1_rndrng", "SEQ Row1 Rnd RAnge", 1, 1);
    b.sw ("seqrow1_rndtarget_n", "SEQ1 RndTar Ptch", 1);
    b.sw ("seqrow1_rndtarget_o", "SEQ1 RndTar Oct", 1);
    b.sw ("seqrow1_rndtarget_v", "SEQ1 RndTar Vel", 1);
    b.sw ("seqrow1_rndtarget_g", "SEQ1 RndTar Gate", 1);
    b.sw ("seqrow1_rndtarget_p", "SEQ1 RndTar Prob", 1);
    b.sw ("seqrow1_rndtarget_t", "SEQ1 RndTar Tie", 1);
    b.sw ("seqrow1_rndtarget_m", "SEQ1 RndTar Mute", 1);

    // SEQ1 steps
    b.family (16, [&] (const juce::String& s) { b.cont ("seqrow1_stp_ptch" + s, "SEQ Row1 Ptich" + s, 1, 0); });
    b.family (16, [&] (const juce::String& s) { b.steps ("seqrow1_stp_oct" + s, "SEQ Row1 Oct" + s, 4, 2); });
    b.family (16, [&] (const juce::String& s) { b.cont ("seqrow1_stp_vel" + s, "SEQ Row1 Vel" + s, 1, 0.7890625f); });
    b.family (16, [&] (const juce::String& s) { b.cont ("seqrow1_stp_gate" + s, "SEQ Row1 Gate" + s, 1, 0.5f); });
    b.family (16, [&] (const juce::String& s) { b.cont ("seqrow1_stp_prob" + s, "SEQ Row1 Prob" + s, 1, 1); });
    b.family (16, [&] (const juce::String& s) { b.sw ("seqrow1_stp_tie" + s, "SEQ Row1 Tie" + s, 0); });
    b.family (16, [&] (const juce::String& s) { b.sw ("seqrow1_stp_mute" + s, "SEQ Row1 Mute" + s, 0); });
    b.family (16, [&] (const juce::String& s) { b.sw ("seqrow1_stp_lock" + s, "SEQ Row1 Lock" + s, 0); });

    addValueRow (b, 2);
    addValueRow (b, 3);

    // Clock curves
    b.family (8, [&] (const juce::String& c) {
        b.sw ("curve" + c + "_mode", "Curve" + c + " Mode", 0);
        b.cont ("curve" + c + "_x1", "Curve" + c + " X1", 1, 0.5f);
        b.cont ("curve" + c + "_y1", "Curve" + c + " Y1", 1, 0.5f);
        b.cont ("curve" + c + "_x2", "Curve" + c + " X2", 1, 0.75f);
        b.cont ("curve" + c + "_y2", "Curve" + c + " Y2", 1, 0.75f);
    });

    addModUnit (b, 1);
    addModUnit (b, 2);

    // Modulation matrix
    b.family (8, [&] (const juce::String& s) {
        const juce::String id = "modmtrx_u" + s, name = "Mod Mtrx" + s;
        b.steps (id + "_src", name + "Src", 4, 0);
        b.cont (id + "_srcmin", name + "Src Min", 1, 0);
        b.cont (id + "_srcmax", name + "Src Max", 1, 1);
        b.steps (id + "_dstmain", name + "Dst Main", 3, 0);
        b.steps (id + "_dstseq", name + "Dst Seq", 13, 0);
        b.steps (id + "_dstmidi", name + "Dst Midi", 4, 0);
        b.steps (id + "_dstcc", name + "Dst CC", 128, 0);
        b.cont (id + "_dstdep", name + "Mod Dep", 1, 0.5f);
    });

    // Row-wide settings
    b.steps ("seq1set_goct", "Global Oct", 4, 2);
    b.steps ("seq1set_transp", "Transpose", 24, 12);
    b.sw ("seq1set_transp_prepost", "Transp Pre/Post", 0);
    b.steps ("seq1set_kbrange", "SEQ1 Knob Range", 4, 0);
    b.cont ("seq1set_swing", "Swing", 2, 1);
    b.cont ("seq2set_min", "SEQ2 Out Min", 1, 0);
    b.cont ("seq2set_rng", "SEQ2 Out Range", 1, 1);
    b.steps ("seq2set_tar_main", "SEQ2 Target Main", 12, 0);
    b.cont ("seq3set_min", "SEQ3 Out Min", 1, 0);
    b.cont ("seq3set_rng", "SEQ3 Out Range", 1, 1);
    b.steps ("seq3set_tar_main", "SEQ3 Target Main", 12, 0);

    // Scale block
    b.sw ("scale_mode", "Scale Mode", 0);
    b.cont ("nscale_root", "Root", 11, 0);
    b.sw ("nscale_rootshft", "Root Shift", 0);
    b.steps ("nscale_scale", "Scale", 23, 0);
    b.family (12, [&] (const juce::String& s) { b.sw ("cscale_b" + s, "Custom Scale Button" + s, 1); });

    // MIDI-key control
    b.sw ("key_snapchange", "Key>Snap On/Off", 0);
    b.sw ("key_transp", "Key>Transp On/Off", 0);
    b.sw ("key_seqtrig", "Key>SeqTrig On/Off", 0);
    b.steps ("key_seqtrigmode", "SeqTrig Mode", 2, 0);
    b.steps ("key_quantize", "Dummy", 5, 0);

    // Snapshot selection
    b.steps ("snap_index", "Snapshots", 11, 0);
    b.steps ("snap_bank", "Snapshots Bank", 3, 0);

    jassert (b.next == n);

    t.indexById.clear();
    for (int i = 0; i < n; ++i)
        t.indexById.emplace (t.ids[i], i);
}

const ParameterTables& ParameterTables::shared()
{
    static const ParameterTables table = [] {
        ParameterTables t;
        createParams (t);
        return t;
    }();
    return table;
}

int ParameterTables::indexOf (const juce::String& parameterId) const
{
    auto it = indexById.find (parameterId);
    return it == indexById.end() ? -1 : it->second;
}
