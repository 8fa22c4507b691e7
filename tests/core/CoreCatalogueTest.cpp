// Port and parameter tables of the core group: voices, utilities, MIDI bridges, matrix sequencer,
// sample players, mixers and routers.

#include "core/ModuleCatalogue.h"
#include "support/CatalogueChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>

using namespace vemla::orvek;

namespace
{
// Compares the descriptor rows returned by getModuleDescriptor with expectations written out here.
// One table of types and counts drives the first four tests: each walks it and fetches the row for
// every listed type, so a type absent from the table goes unchecked by those loops. The last test
// instead picks single parameters and ports and compares them field by field. The tests share only
// this constant table, so they need no order among themselves.
struct CountCase
{
    ModuleType type;
    int inputs, outputs, parameters;
};

// Counts from the catalogue's summary of types.
constexpr CountCase coreTypes[] = {
    { ModuleType::midiCv, 0, 3, 1 },
    { ModuleType::vco, 4, 4, 5 },
    { ModuleType::vcf, 3, 3, 4 },
    { ModuleType::vca, 2, 1, 3 },
    { ModuleType::lfo, 2, 4, 3 },
    { ModuleType::mixer, 4, 1, 5 },
    { ModuleType::adsr, 2, 2, 5 },
    { ModuleType::audioOutput, 2, 0, 2 },
    { ModuleType::noise, 0, 3, 2 },
    { ModuleType::attenuverter, 2, 1, 2 },
    { ModuleType::multiple, 1, 4, 0 },
    { ModuleType::matrixSequencer, 4, 38, 8 },
    { ModuleType::crossroadsMatrix, 4, 4, 16 },
    { ModuleType::stageMix, 10, 3, 18 },
    { ModuleType::pathfinder, 8, 5, 3 },
    { ModuleType::clipCell, 6, 3, 6 },
    { ModuleType::sliceHarbor, 7, 4, 15 },
    { ModuleType::blendArray, 6, 8, 5 },
    { ModuleType::hitConstellation, 8, 10, 11 },
    { ModuleType::stereoLathe, 4, 4, 3 },
    { ModuleType::vectorPlane, 6, 2, 6 },
    { ModuleType::keybedBridge, 0, 11, 4 },
    { ModuleType::hostInlet, 0, 4, 1 },
    { ModuleType::midiPulseBridge, 0, 6, 3 },
    { ModuleType::midiExpressionBridge, 0, 6, 2 },
    { ModuleType::midiControlBank, 0, 8, 9 },
    { ModuleType::midiTriggerGrid, 0, 16, 10 },
};

// Accepts a lower-case first letter followed by letters and digits only: "cTo3" and "gate01" pass,
// while "Gate01", "gate-1" and an empty id fail. Module ids such as "midi-control-bank" would fail
// too, so this is applied to port and parameter ids only.
bool isLowerCamelId (std::string_view id)
{
    // The empty check has to come first, because front() on an empty view is undefined. The casts
    // matter as well: the cctype functions are undefined for negative values, which a plain char
    // can hold.
    return ! id.empty() && std::islower ((unsigned char) id.front())
           && std::all_of (id.begin(), id.end(), [] (char c) { return std::isalnum ((unsigned char) c); });
}

// The index is zero-based and counts within one direction: output 37 of the matrix sequencer is
// the last of its 38 outputs, although the row has four inputs as well.
void expectPort (const ModuleDescriptor& row, PortDirection direction, int index, const char* id, const char* label,
                 PortKind kind)
{
    SCOPED_TRACE (std::string (row.id) + " port " + id);
    auto* port = row.findPort (direction, index);
    // A missing port ends this helper before the pointer is used. The assertion returns from the
    // helper alone, so the calling test still goes on to its next port.
    ASSERT_NE (port, nullptr);
    // Compares the characters; a plain equality check on two const char* would compare addresses.
    EXPECT_STREQ (port->id, id);
    EXPECT_STREQ (port->label, label);
    EXPECT_EQ (port->kind, kind);
}

// The two smoothing times start at 0 s ("off") and are converted linearly.
bool isSmoothingFromZero (ModuleType type, std::string_view parameterId)
{
    // Both the type and the id must match, so a parameter called "smoothing" in some third type
    // gets no exemption.
    return (type == ModuleType::midiExpressionBridge || type == ModuleType::midiControlBank)
           && parameterId == "smoothing";
}
} // namespace

TEST (CoreCatalogue, CountsMatchTheSummary)
{
    for (auto& c : coreTypes)
    {
        auto& row = getModuleDescriptor (c.type);
        // Adds the module's id to each failure below, since the bare counts would not tell which
        // pass of the loop failed.
        SCOPED_TRACE (row.id);
        // These expectations don't stop the test, so one wrong count still lets the remaining
        // counts and types be reported.
        EXPECT_EQ (row.numInputs(), c.inputs);
        EXPECT_EQ (row.numOutputs(), c.outputs);
        EXPECT_EQ ((int) row.parameters.size(), c.parameters);
    }
}

TEST (CoreCatalogue, PortsAreWellFormed)
{
    for (auto& c : coreTypes)
    {
        auto& row = getModuleDescriptor (c.type);
        SCOPED_TRACE (row.id);

        test::expectInputsListedFirst (row);
        // The port counts come from the row itself, not from the table, so this test covers the
        // ports a row really has and leaves a wrong count to CountsMatchTheSummary.
        test::expectPortsWellFormed (row, PortDirection::input, row.numInputs());
        test::expectPortsWellFormed (row, PortDirection::output, row.numOutputs());
        for (auto& port : row.ports)
            EXPECT_TRUE (isLowerCamelId (port.id)) << port.id;
    }
}

TEST (CoreCatalogue, ParametersAreWellFormed)
{
    for (auto& c : coreTypes)
    {
        auto& row = getModuleDescriptor (c.type);
        SCOPED_TRACE (row.id);
        // The predicate is handed over as a function, which keeps the exemption for the two
        // smoothing times in this file instead of in the shared helper.
        test::expectParametersWellFormed (row, isSmoothingFromZero);
        test::expectParameterIdsUnique (row);
        for (auto& p : row.parameters)
            EXPECT_TRUE (isLowerCamelId (p.id)) << p.id;
    }
}

// A logarithmic knob needs a positive minimum; the two smoothing times start at 0 s ("off") and are
// the only ones converted linearly.
TEST (CoreCatalogue, LogarithmicParametersHavePositiveMinimumsExceptSmoothing)
{
    // Collecting names in a set makes the result independent of the table's order, and a failure
    // prints the offending "module/parameter" pairs.
    std::set<std::string> nonPositiveLogarithmic;
    for (auto& c : coreTypes)
        for (auto& p : getModuleDescriptor (c.type).parameters)
            if (p.logarithmic && p.minimum <= 0.0f)
                nonPositiveLogarithmic.insert (std::string (getModuleDescriptor (c.type).id) + "/" + p.id);

    // Equality works in both directions: a new logarithmic parameter with a minimum of zero or
    // less fails here, and so does a smoothing time that loses its flag or gets a positive
    // minimum.
    EXPECT_EQ (nonPositiveLogarithmic,
               (std::set<std::string> { "midi-expression-bridge/smoothing", "midi-control-bank/smoothing" }));

    // Index 8 is the last of the bank's nine parameters. A logarithmic mapping can't start at 0,
    // as it needs the ratio of maximum to minimum; on a straight line from 0 s, 0.25 s at the
    // midpoint means a maximum of 0.5 s.
    auto smoothing = *getParameterDescriptor (ModuleType::midiControlBank, 8);
    EXPECT_NEAR (smoothing.fromNormalised (0.5), 0.25, 1.0e-6);
}

TEST (CoreCatalogue, SpotChecksOfFullRows)
{
    // The fields run id, label, minimum, maximum, default, unit, logarithmic. Id and label are
    // independent texts, as the vca's "gain" labelled "BIAS" shows.
    test::expectParameterRow (ModuleType::vcf, 0, { "cutoff", "CUTOFF", 20.0f, 20000.0f, 1800.0f, "Hz", true });
    test::expectParameterRow (ModuleType::vca, 0, { "gain", "BIAS", 0.0f, 1.0f, 0.0f, "", false });
    test::expectParameterRow (ModuleType::adsr, 3, { "release", "RELEASE", 0.001f, 20.0f, 0.45f, "s", true });
    test::expectParameterRow (ModuleType::matrixSequencer, 1, { "tempo", "TEMPO", 20.0f, 300.0f, 120.0f, "BPM", false });
    test::expectParameterRow (ModuleType::stageMix, 13, { "panD", "D PAN", -1.0f, 1.0f, 0.0f, "", false });
    // Index 10 fits a table of four destinations per source: C is the third source, so C to 3 lies
    // at 2 * 4 + 2.
    test::expectParameterRow (ModuleType::crossroadsMatrix, 10, { "cTo3", "C TO 3", -1.0f, 1.0f, 1.0f, "", false });
    test::expectParameterRow (ModuleType::sliceHarbor, 14, { "direction8", "8 DIRECTION", 0.0f, 1.0f, 0.0f, "", false });
    test::expectParameterRow (ModuleType::midiPulseBridge, 0, { "division", "STEP DIVISION", 1.0f, 24.0f, 6.0f, "ppqn", false });
    test::expectParameterRow (ModuleType::midiTriggerGrid, 5, { "noteF", "NOTE F", 0.0f, 127.0f, 43.0f, "", false });
    test::expectParameterRow (ModuleType::hostInlet, 0, { "level", "INPUT LEVEL", 0.0f, 2.0f, 1.0f, "x", false });

    auto& sequencer = getModuleDescriptor (ModuleType::matrixSequencer);
    expectPort (sequencer, PortDirection::input, 3, "transpose", "TRANS", PortKind::pitch);
    // The chosen indices sit on the borders between groups: 15 is the sixteenth pitch, 16 the
    // first gate, 32 the first output after sixteen gates and 37 the last of all. A port added or
    // dropped in between shifts at least one of them.
    expectPort (sequencer, PortDirection::output, 15, "pitch16", "P16", PortKind::pitch);
    expectPort (sequencer, PortDirection::output, 16, "gate01", "G01", PortKind::gate);
    expectPort (sequencer, PortDirection::output, 32, "velocity", "VELOCITY", PortKind::cv);
    expectPort (sequencer, PortDirection::output, 33, "step", "STEP", PortKind::gate);
    expectPort (sequencer, PortDirection::output, 37, "mod4", "MOD 4", PortKind::cv);

    expectPort (getModuleDescriptor (ModuleType::blendArray), PortDirection::output, 3, "yB", "B Y", PortKind::audio);
    // This port and the three after it are each the last of their direction, at count minus one:
    // 10 of 11, 9 of 10, 9 of 10 and 7 of 8.
    expectPort (getModuleDescriptor (ModuleType::keybedBridge), PortDirection::output, 10, "gateD", "D GATE",
                PortKind::gate);
    expectPort (getModuleDescriptor (ModuleType::stageMix), PortDirection::input, 9, "returnRight", "RET R",
                PortKind::audio);
    expectPort (getModuleDescriptor (ModuleType::hitConstellation), PortDirection::output, 9, "end8", "END 8",
                PortKind::gate);
    expectPort (getModuleDescriptor (ModuleType::pathfinder), PortDirection::input, 7, "address", "ADDRESS",
                PortKind::cv);
}
