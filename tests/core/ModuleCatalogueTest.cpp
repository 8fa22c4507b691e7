// The whole catalogue: every row against the summary figures, and the normalisation rules.
#include "core/ModuleCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

using namespace vemla::orvek;

namespace
{
// The expected shape of one module type. The table is indexed by type number, so a new type needs
// its row at the position of that number; a row in the wrong place makes the comparisons fail from
// there on.
struct Summary
{
    const char* id;
    // Filled by position, so the order matters: the vco row 64, 4, 4, 5 means at most 64
    // instances, 4 inputs, 4 outputs and 5 parameters.
    int most, inputs, outputs, parameters;
};

// Most instances, inputs, outputs and parameters of every type, in type order.
constexpr Summary summaries[] = {
    { "midi-cv", 64, 0, 3, 1 },
    { "vco", 64, 4, 4, 5 },
    { "vcf", 64, 3, 3, 4 },
    { "vca", 64, 2, 1, 3 },
    { "lfo", 64, 2, 4, 3 },
    { "mixer", 64, 4, 1, 5 },
    { "adsr", 64, 2, 2, 5 },
    { "audio-output", 64, 2, 0, 2 },
    { "noise", 64, 0, 3, 2 },
    { "attenuverter", 64, 2, 1, 2 },
    { "multiple", 64, 1, 4, 0 },
    { "spectrum-voice", 8, 8, 2, 12 },
    { "resonant-body", 4, 8, 2, 11 },
    { "particle-loom", 2, 8, 2, 12 },
    { "tidal-function", 64, 8, 4, 11 },
    { "chance-garden", 64, 8, 7, 12 },
    { "vector-fold", 8, 5, 2, 8 },
    { "granular-field", 2, 8, 2, 12 },
    { "matrix-sequencer", 4, 4, 38, 8 },
    { "sample-slew", 64, 2, 2, 4 },
    { "logic-array", 64, 3, 4, 2 },
    { "pitch-compass", 64, 2, 2, 4 },
    { "clockwork", 64, 3, 4, 2 },
    { "pulse-orchestra", 64, 3, 4, 27 },
    { "arc-weaver", 64, 6, 8, 16 },
    { "prism-table", 64, 6, 3, 9 },
    { "impact-voice", 64, 6, 3, 8 },
    { "harmony-grid", 64, 6, 9, 18 },
    { "crossroads-matrix", 64, 4, 4, 16 },
    { "voltage-palette", 64, 4, 7, 8 },
    { "stage-mix", 64, 10, 3, 18 },
    { "pathfinder", 64, 8, 5, 3 },
    { "mirror-lab", 64, 4, 16, 8 },
    { "clip-cell", 64, 6, 3, 6 },
    { "memory-gates", 64, 6, 6, 4 },
    { "event-orvek", 64, 6, 4, 10 },
    { "phase-alloy", 64, 7, 4, 8 },
    { "gate-jury", 64, 5, 6, 2 },
    { "window-scout", 64, 4, 6, 3 },
    { "tetra-foundry", 64, 8, 6, 9 },
    { "kinetic-skin", 64, 9, 5, 9 },
    { "ratio-mesh", 64, 7, 6, 12 },
    { "slice-harbor", 64, 7, 4, 15 },
    { "rhythm-lattice", 64, 11, 8, 16 },
    { "harmonic-basin", 64, 7, 4, 9 },
    { "blend-array", 64, 6, 8, 5 },
    { "static-ecology", 64, 4, 5, 5 },
    { "formant-ridge", 64, 5, 4, 9 },
    { "ember-gate", 64, 6, 4, 8 },
    { "hit-constellation", 64, 8, 10, 11 },
    { "waypoint-function", 64, 5, 7, 11 },
    { "bus-branch", 64, 4, 12, 0 },
    { "edge-lantern", 64, 5, 12, 2 },
    { "stereo-lathe", 64, 4, 4, 3 },
    { "fold-chamber", 64, 4, 2, 6 },
    { "voltage-algebra", 64, 4, 6, 4 },
    { "dynamic-trace", 64, 2, 3, 4 },
    { "transient-quartet", 64, 12, 8, 16 },
    { "decision-mesh", 64, 8, 8, 9 },
    { "state-river", 64, 3, 8, 4 },
    { "swarm-helix", 64, 5, 4, 9 },
    { "harmonic-press", 64, 3, 4, 6 },
    { "vector-plane", 64, 6, 2, 6 },
    { "raster-mill", 64, 4, 3, 6 },
    { "keybed-bridge", 64, 0, 11, 4 },
    { "entropy-atlas", 64, 3, 6, 6 },
    { "contour-bank", 64, 8, 8, 20 },
    { "host-inlet", 64, 0, 4, 1 },
    { "midi-pulse-bridge", 64, 0, 6, 3 },
    { "midi-expression-bridge", 64, 0, 6, 2 },
    { "dust-choir", 64, 4, 3, 6 },
    { "chaos-orbit", 64, 3, 4, 6 },
    { "interval-ledger", 64, 3, 5, 7 },
    { "spectral-delta", 64, 5, 4, 6 },
    { "midi-control-bank", 64, 0, 8, 9 },
    { "midi-trigger-grid", 64, 0, 16, 10 },
    { "alloy-swarm", 64, 6, 4, 9 },
    { "undertone-array", 64, 3, 6, 8 },
    { "phase-canopy", 64, 6, 3, 9 },
    { "tone-horizon", 64, 5, 4, 6 },
    { "ladder-orvek", 64, 4, 3, 5 },
    { "diode-ridge", 64, 4, 3, 6 },
    { "twin-morph", 64, 4, 3, 7 },
    { "formant-chamber", 64, 4, 3, 7 },
    { "voltage-carousel", 64, 9, 5, 30 },
    { "phase-atlas", 64, 10, 12, 22 },
    { "curve-atelier", 64, 13, 12, 24 },
    { "impulse-terrain", 64, 9, 6, 18 },
    { "sideband-weave", 64, 6, 4, 8 },
    { "memory-terrace", 64, 6, 10, 8 },
    { "grain-citadel", 2, 17, 2, 32 },
    { "echo-atlas", 4, 8, 8, 16 },
    { "aether-vault", 4, 7, 4, 12 },
    { "triad-furnace", 4, 6, 5, 13 },
    { "chrome-current", 4, 7, 5, 11 },
    { "velvet-choir", 4, 7, 5, 11 },
    { "drift-ensemble", 4, 7, 5, 10 },
};
} // namespace

TEST (ModuleCatalogue, EveryRowMatchesItsSummary)
{
    auto rows = getModuleDescriptors();
    // Has to be fatal: the loop below indexes rows up to numModuleTypes, so a shorter catalogue
    // must stop the test here.
    ASSERT_EQ ((int) rows.size(), numModuleTypes);
    std::set<std::string> ids;
    for (int t = 0; t < numModuleTypes; ++t)
    {
        auto& row = rows[(size_t) t];
        auto& expected = summaries[t];
        // Adds the type id to failures raised in this pass of the loop, since the numeric checks
        // below do not name the type themselves.
        SCOPED_TRACE (expected.id);
        // A type's number is its position in the catalogue. Tests that build patches from bare
        // numbers, such as 18 for matrix-sequencer or 90 for grain-citadel, rest on this.
        EXPECT_EQ ((int) row.type, t);
        EXPECT_STREQ (row.id, expected.id);
        EXPECT_EQ (getMaxInstances (row.type), expected.most);
        EXPECT_EQ (row.numInputs(), expected.inputs);
        EXPECT_EQ (row.numOutputs(), expected.outputs);
        EXPECT_EQ ((int) row.parameters.size(), expected.parameters);
        // The largest count in the table is grain-citadel's 32, so maxParameters cannot drop below
        // that.
        EXPECT_LE ((int) row.parameters.size(), maxParameters);
        EXPECT_GE (row.widthHp, 8u);
        EXPECT_LE (row.widthHp, 104u);
        // insert reports false in second when the id is already in the set. The set holds
        // std::string, so ids are compared by their text and not by pointer.
        EXPECT_TRUE (ids.insert (row.id).second) << "duplicate type id";

        // Latches at the first output and stays set for the rest of the row, so an input listed
        // after an output fails the check below.
        bool seenOutput = false;
        for (auto& port : row.ports)
        {
            seenOutput = seenOutput || port.direction == PortDirection::output;
            EXPECT_FALSE (seenOutput && port.direction == PortDirection::input) << "inputs are listed first";
            // Compares addresses: the lookup by direction and index must lead back to this very
            // port. Two ports of one row sharing both direction and index would fail, because a
            // single lookup cannot return both.
            EXPECT_EQ (row.findPort (port.direction, port.index), &port) << port.id;
        }
        for (auto& parameter : row.parameters)
        {
            // Together with the next check this gives minimum <= default <= maximum, which also
            // rules out a row whose minimum lies above its maximum.
            EXPECT_LE (parameter.minimum, parameter.defaultValue) << parameter.id;
            EXPECT_GE (parameter.maximum, parameter.defaultValue) << parameter.id;
        }
    }
}

TEST (ModuleCatalogue, CategoryCounts)
{
    // The counts add up to 97, one for each type from 0 to 96. A new type must raise one of them.
    const std::map<std::string, int> expected = {
        { "INPUT / MIDI", 7 }, { "VCO / SYNTH", 10 }, { "VCF", 7 }, { "VCA / LPG", 2 }, { "ENVELOPE / FUNCTION", 8 },
        { "LFO / MODULATION", 2 }, { "RANDOM / NOISE", 7 }, { "CLOCK / LOGIC", 10 }, { "SEQUENCER", 5 },
        { "SAMPLER / PERCUSSION", 6 }, { "EFFECTS", 16 }, { "MIXER / ROUTER", 7 }, { "UTILITY", 9 }, { "OUTPUT", 1 },
    };
    std::map<std::string, int> counted;
    for (auto& row : getModuleDescriptors())
        ++counted[row.category];
    // Map equality compares the names as well as the counts, so a misspelt category shows up as an
    // extra key even if the total is still right.
    EXPECT_EQ (counted, expected);
}

TEST (ModuleCatalogue, LookupsNeverFail)
{
    // A number past the last type, 96, falls back to type 0 instead of failing, so callers get a
    // usable row even for a bad number.
    EXPECT_STREQ (getModuleDescriptor ((ModuleType) 200).id, "midi-cv");
    EXPECT_STREQ (getModuleDescriptor (ModuleType::driftEnsemble).id, "drift-ensemble");
    // The vco has five parameters, 0 to 4, so 5 is the first index past the end. Unlike a bad
    // type, a bad index gives an empty result and does not fall back.
    EXPECT_FALSE (getParameterDescriptor (ModuleType::vco, 5).has_value());
    EXPECT_FALSE (getParameterDescriptor (ModuleType::vco, -1).has_value());
    ASSERT_TRUE (getParameterDescriptor (ModuleType::vco, 4).has_value());
    EXPECT_STREQ (getParameterDescriptor (ModuleType::vco, 4)->id, "level");
    // The type falls back first and the index is then applied to the fallback row: 97 becomes
    // midi-cv, whose parameter 0 is voices.
    ASSERT_TRUE (getParameterDescriptor ((ModuleType) 97, 0).has_value());
    EXPECT_STREQ (getParameterDescriptor ((ModuleType) 97, 0)->id, "voices");
    EXPECT_EQ (getMaxInstances ((ModuleType) 150), 64);

    struct Case { int kind; const char* name; };
    // 255 stands for a number outside the named kinds; it must still give a printable name.
    for (auto c : { Case { 0, "AUDIO" }, Case { 1, "PITCH" }, Case { 2, "CV" }, Case { 3, "GATE" }, Case { 4, "SIGNAL" }, Case { 255, "SIGNAL" } })
        EXPECT_STREQ (getPortKindName ((PortKind) c.kind), c.name);
}

TEST (ModuleCatalogue, ArcWeaverKeepsItsInputOrder)
{
    auto& row = getModuleDescriptor (ModuleType::arcWeaver);
    const char* labels[] = { "A TRIG", "A IN", "A TIME", "B TRIG", "B IN", "B TIME" };
    // The place in the port list is not the port index: A TIME is third in the list but has index
    // 4, while the fourth entry, B TRIG, has index 2. Code that needs a port by index has to
    // search for it and not subscript the list.
    const int indices[] = { 0, 1, 4, 2, 3, 5 };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ (row.ports[(size_t) i].label, labels[i]);
        EXPECT_EQ (row.ports[(size_t) i].index, indices[i]);
    }
}

TEST (ModuleCatalogue, Clamp01)
{
    struct Case { float in, out; };
    // Finite values go to the nearer end, but both infinities go to 0, so positive infinity does
    // not become 1. NaN gives 0 too.
    for (auto c : { Case { -0.5f, 0.0f }, Case { 2.0f, 1.0f }, Case { 0.25f, 0.25f }, Case { INFINITY, 0.0f },
                    Case { -INFINITY, 0.0f }, Case { NAN, 0.0f } })
        EXPECT_EQ (clamp01 (c.in), c.out) << c.in;
}

TEST (ModuleCatalogue, NormalisationOfALogarithmicFrequency)
{
    // Positional fields: after the id and label come minimum, maximum, default, unit and the
    // logarithmic flag.
    const ParameterDescriptor cutoff { "cutoff", "CUTOFF", 20.0f, 20000.0f, 1800.0f, "Hz", true };
    EXPECT_EQ (cutoff.fromNormalised (0.0), 20.0);
    EXPECT_EQ (cutoff.fromNormalised (1.0), 20000.0);
    // Halfway on a logarithmic scale is the geometric mean of the ends: sqrt(20 * 20000) =
    // 632.456. A linear law would give 10010.
    EXPECT_NEAR (cutoff.fromNormalised (0.5), 632.456, 0.001);
    // A NaN position gives the minimum, while positions outside 0 to 1 are held at the nearer end.
    EXPECT_EQ (cutoff.fromNormalised (NAN), 20.0);
    EXPECT_EQ (cutoff.fromNormalised (1.5), 20000.0);
    EXPECT_EQ (cutoff.fromNormalised (-3.0), 20.0);
    EXPECT_NEAR (cutoff.toNormalised (632.456), 0.5, 1e-6);
    // In this direction NaN is replaced by the default, 1800, and not by the minimum as in
    // fromNormalised.
    EXPECT_NEAR (cutoff.toNormalised (NAN), cutoff.toNormalised (1800.0), 1e-12);
    EXPECT_EQ (cutoff.toNormalised (1.0e9), 1.0);
    EXPECT_EQ (cutoff.fromNormalisedClamped (2.0f), 20000.0f);

    // The vcf's real cutoff row behaves the same.
    auto vcfCutoff = getParameterDescriptor (ModuleType::vcf, 0);
    ASSERT_TRUE (vcfCutoff.has_value());
    EXPECT_NEAR (vcfCutoff->fromNormalised (0.5), 632.456, 0.001);
}

TEST (ModuleCatalogue, NormalisationEdgeCases)
{
    // Minimum and maximum are equal, so the range is zero and a plain division by it would be
    // undefined. The result is 0 whatever the value.
    const ParameterDescriptor flat { "x", "X", 3.0f, 3.0f, 3.0f, "", false };
    EXPECT_EQ (flat.toNormalised (3.0), 0.0);
    EXPECT_EQ (flat.toNormalised (100.0), 0.0);

    // The maximum lies below the minimum. The plain linear formula would give (2 - 5) / (1 - 5) =
    // 0.75; the rule is 0 for a range that is not positive.
    const ParameterDescriptor inverted { "x", "X", 5.0f, 1.0f, 2.0f, "", false };
    EXPECT_EQ (inverted.toNormalised (2.0), 0.0);

    // A logarithmic law needs a positive minimum; otherwise both directions are linear.
    const ParameterDescriptor zeroLog { "glide", "GLIDE", 0.0f, 2.0f, 0.0f, "s", true };
    EXPECT_NEAR (zeroLog.fromNormalised (0.5), 1.0, 1e-9);
    EXPECT_NEAR (zeroLog.toNormalised (1.0), 0.5, 1e-9);
    const ParameterDescriptor negativeLog { "x", "X", -1.0f, 1.0f, 0.0f, "", true };
    // Linear despite the flag: -1 + 0.75 * 2 = 0.5, and back again (0.5 + 1) / 2 = 0.75.
    EXPECT_NEAR (negativeLog.fromNormalised (0.75), 0.5, 1e-9);
    EXPECT_NEAR (negativeLog.toNormalised (0.5), 0.75, 1e-9);

    const ParameterDescriptor linear { "level", "LEVEL", 0.0f, 1.5f, 0.8f, "", false };
    // NaN becomes the default, so the expected value is 0.8 / 1.5. The tolerance is wider than in
    // the next check because 0.8 is stored as a float.
    EXPECT_NEAR (linear.toNormalised (NAN), 0.8 / 1.5, 1e-7);
    EXPECT_NEAR (linear.fromNormalised (0.5), 0.75, 1e-9);
    EXPECT_EQ (linear.fromNormalisedClamped (NAN), 0.0f);
}

TEST (ModuleCatalogue, TargetableParameters)
{
    // Finds the index by id, so the cases below keep their meaning if a row's parameters are
    // reordered.
    auto indexOf = [] (ModuleType type, const char* id) {
        auto& row = getModuleDescriptor (type);
        for (size_t i = 0; i < row.parameters.size(); ++i)
            if (std::string (row.parameters[i].id) == id)
                return (int) i;
        // Records the failure without stopping, because gtest's fatal macros cannot be used in a
        // function that returns a value. The -1 then goes on to the caller as an index that
        // matches nothing.
        ADD_FAILURE() << "no parameter " << id << " on " << row.id;
        return -1;
    };

    struct Case { ModuleType type; const char* id; bool targetable; };
    const Case cases[] = {
        { ModuleType::midiCv, "voices", false },
        { ModuleType::vcf, "cutoff", true },
        { ModuleType::pitchCompass, "gateLength", false },
        { ModuleType::stageMix, "muteA", false },
        { ModuleType::rhythmLattice, "stepsA", false },
        { ModuleType::vco, "pulseWidth", true },
        { ModuleType::adsr, "attack", true },
    };
    for (auto& c : cases)
        EXPECT_EQ (isTargetableParameter (c.type, indexOf (c.type, c.id)), c.targetable) << c.id;

    EXPECT_FALSE (isTargetableParameter (ModuleType::vco, 5)); // no such parameter
    // An unknown type is not targetable. The fallback row would give the same answer, since
    // midi-cv's parameter 0 is voices, which is refused above.
    EXPECT_FALSE (isTargetableParameter ((ModuleType) 120, 0));
    // The three modulation effects answer by index alone, even past their parameter count.
    EXPECT_TRUE (isTargetableParameter (ModuleType::driftEnsemble, 9));
    EXPECT_FALSE (isTargetableParameter (ModuleType::chromeCurrent, 9));
    EXPECT_FALSE (isTargetableParameter (ModuleType::velvetChoir, 3));
    // The velvet-choir has 11 parameters, so 10 is its last index and 11 the first one past the
    // end. Index 3 shows that a parameter inside the range can be refused too.
    EXPECT_TRUE (isTargetableParameter (ModuleType::velvetChoir, 10));
    EXPECT_FALSE (isTargetableParameter (ModuleType::velvetChoir, 11));
}
