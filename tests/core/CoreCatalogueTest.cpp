// Port and parameter tables of the core group: voices, utilities, MIDI bridges, matrix sequencer,
// sample players, mixers and routers.

#include "core/ModuleCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace vemla::orvek;

namespace
{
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

constexpr std::string_view knownUnits[] = {
    "", "Hz", "s", "ms", "V", "st", "oct", "dB", "x", "BPM", "ct", "cent", "semi", "deg", "rad", "bit", "ppqn",
    "step", "oct/V", "st/V", "Hz/V", "s/V", "%/V", "step/V", "cell/V",
};

bool isUpperCaseLabel (std::string_view label)
{
    return ! label.empty()
           && std::none_of (label.begin(), label.end(), [] (char c) { return std::islower ((unsigned char) c); });
}

bool isLowerCamelId (std::string_view id)
{
    return ! id.empty() && std::islower ((unsigned char) id.front())
           && std::all_of (id.begin(), id.end(), [] (char c) { return std::isalnum ((unsigned char) c); });
}

void expectPort (const ModuleDescriptor& row, PortDirection direction, int index, const char* id, const char* label,
                 PortKind kind)
{
    SCOPED_TRACE (std::string (row.id) + " port " + id);
    auto* port = row.findPort (direction, index);
    ASSERT_NE (port, nullptr);
    EXPECT_STREQ (port->id, id);
    EXPECT_STREQ (port->label, label);
    EXPECT_EQ (port->kind, kind);
}

void expectParameter (ModuleType type, int index, const ParameterDescriptor& expected)
{
    SCOPED_TRACE (std::string (getModuleDescriptor (type).id) + " parameter " + expected.id);
    auto actual = getParameterDescriptor (type, index);
    ASSERT_TRUE (actual.has_value());
    EXPECT_STREQ (actual->id, expected.id);
    EXPECT_STREQ (actual->label, expected.label);
    EXPECT_FLOAT_EQ (actual->minimum, expected.minimum);
    EXPECT_FLOAT_EQ (actual->maximum, expected.maximum);
    EXPECT_FLOAT_EQ (actual->defaultValue, expected.defaultValue);
    EXPECT_STREQ (actual->unit, expected.unit);
    EXPECT_EQ (actual->logarithmic, expected.logarithmic);
}
} // namespace

TEST (CoreCatalogue, CountsMatchTheSummary)
{
    for (auto& c : coreTypes)
    {
        auto& row = getModuleDescriptor (c.type);
        SCOPED_TRACE (row.id);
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

        // Inputs come first in the list.
        auto firstOutput = std::find_if (row.ports.begin(), row.ports.end(),
                                         [] (auto& p) { return p.direction == PortDirection::output; });
        EXPECT_TRUE (std::all_of (firstOutput, row.ports.end(),
                                  [] (auto& p) { return p.direction == PortDirection::output; }));

        for (auto direction : { PortDirection::input, PortDirection::output })
        {
            std::set<std::string> ids;
            std::vector<int> indices;
            for (auto& port : row.ports)
            {
                if (port.direction != direction)
                    continue;
                SCOPED_TRACE (port.id);
                EXPECT_TRUE (ids.insert (port.id).second) << "duplicate id";
                EXPECT_TRUE (isLowerCamelId (port.id));
                EXPECT_TRUE (isUpperCaseLabel (port.label));
                EXPECT_LE ((int) port.kind, (int) PortKind::gate);
                indices.push_back (port.index);
            }
            std::sort (indices.begin(), indices.end());
            for (size_t i = 0; i < indices.size(); ++i)
                EXPECT_EQ (indices[i], (int) i) << "indices must run 0..n-1 without gaps";
        }
    }
}

TEST (CoreCatalogue, ParametersAreWellFormed)
{
    for (auto& c : coreTypes)
    {
        auto& row = getModuleDescriptor (c.type);
        SCOPED_TRACE (row.id);
        EXPECT_LE ((int) row.parameters.size(), maxParameters);

        std::set<std::string> ids;
        for (auto& p : row.parameters)
        {
            SCOPED_TRACE (p.id);
            EXPECT_TRUE (ids.insert (p.id).second) << "duplicate id";
            EXPECT_TRUE (isLowerCamelId (p.id));
            EXPECT_TRUE (isUpperCaseLabel (p.label));
            EXPECT_LT (p.minimum, p.maximum);
            EXPECT_GE (p.defaultValue, p.minimum);
            EXPECT_LE (p.defaultValue, p.maximum);
            EXPECT_NE (std::find (std::begin (knownUnits), std::end (knownUnits), std::string_view (p.unit)),
                       std::end (knownUnits))
                << "unit \"" << p.unit << "\"";
        }
    }
}

// A logarithmic knob needs a positive minimum; the two smoothing times start at 0 s ("off") and are
// the only ones converted linearly.
TEST (CoreCatalogue, LogarithmicParametersHavePositiveMinimumsExceptSmoothing)
{
    std::set<std::string> nonPositiveLogarithmic;
    for (auto& c : coreTypes)
        for (auto& p : getModuleDescriptor (c.type).parameters)
            if (p.logarithmic && p.minimum <= 0.0f)
                nonPositiveLogarithmic.insert (std::string (getModuleDescriptor (c.type).id) + "/" + p.id);

    EXPECT_EQ (nonPositiveLogarithmic,
               (std::set<std::string> { "midi-expression-bridge/smoothing", "midi-control-bank/smoothing" }));

    auto smoothing = *getParameterDescriptor (ModuleType::midiControlBank, 8);
    EXPECT_NEAR (smoothing.fromNormalised (0.5), 0.25, 1.0e-6);
}

TEST (CoreCatalogue, SpotChecksOfFullRows)
{
    expectParameter (ModuleType::vcf, 0, { "cutoff", "CUTOFF", 20.0f, 20000.0f, 1800.0f, "Hz", true });
    expectParameter (ModuleType::vca, 0, { "gain", "BIAS", 0.0f, 1.0f, 0.0f, "", false });
    expectParameter (ModuleType::adsr, 3, { "release", "RELEASE", 0.001f, 20.0f, 0.45f, "s", true });
    expectParameter (ModuleType::matrixSequencer, 1, { "tempo", "TEMPO", 20.0f, 300.0f, 120.0f, "BPM", false });
    expectParameter (ModuleType::stageMix, 13, { "panD", "D PAN", -1.0f, 1.0f, 0.0f, "", false });
    expectParameter (ModuleType::crossroadsMatrix, 10, { "cTo3", "C TO 3", -1.0f, 1.0f, 1.0f, "", false });
    expectParameter (ModuleType::sliceHarbor, 14, { "direction8", "8 DIRECTION", 0.0f, 1.0f, 0.0f, "", false });
    expectParameter (ModuleType::midiPulseBridge, 0, { "division", "STEP DIVISION", 1.0f, 24.0f, 6.0f, "ppqn", false });
    expectParameter (ModuleType::midiTriggerGrid, 5, { "noteF", "NOTE F", 0.0f, 127.0f, 43.0f, "", false });
    expectParameter (ModuleType::hostInlet, 0, { "level", "INPUT LEVEL", 0.0f, 2.0f, 1.0f, "x", false });

    auto& sequencer = getModuleDescriptor (ModuleType::matrixSequencer);
    expectPort (sequencer, PortDirection::input, 3, "transpose", "TRANS", PortKind::pitch);
    expectPort (sequencer, PortDirection::output, 15, "pitch16", "P16", PortKind::pitch);
    expectPort (sequencer, PortDirection::output, 16, "gate01", "G01", PortKind::gate);
    expectPort (sequencer, PortDirection::output, 32, "velocity", "VELOCITY", PortKind::cv);
    expectPort (sequencer, PortDirection::output, 33, "step", "STEP", PortKind::gate);
    expectPort (sequencer, PortDirection::output, 37, "mod4", "MOD 4", PortKind::cv);

    expectPort (getModuleDescriptor (ModuleType::blendArray), PortDirection::output, 3, "yB", "B Y", PortKind::audio);
    expectPort (getModuleDescriptor (ModuleType::keybedBridge), PortDirection::output, 10, "gateD", "D GATE",
                PortKind::gate);
    expectPort (getModuleDescriptor (ModuleType::stageMix), PortDirection::input, 9, "returnRight", "RET R",
                PortKind::audio);
    expectPort (getModuleDescriptor (ModuleType::hitConstellation), PortDirection::output, 9, "end8", "END 8",
                PortKind::gate);
    expectPort (getModuleDescriptor (ModuleType::pathfinder), PortDirection::input, 7, "address", "ADDRESS",
                PortKind::cv);
}
