// Catalogue rows of the oscillators, percussion voices, filters, functions, envelopes and inline effects.

#include "core/ModuleCatalogue.h"
#include "support/CatalogueChecks.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

using namespace vemla::orvek;

namespace
{
// One expected row for each module type. The type is the lookup key, and the three counts are
// compared with what the catalogue reports.
struct SoundType
{
    ModuleType type;
    int inputs;
    int outputs;
    int parameters;
};

// Counts from the catalogue's summary table.
constexpr SoundType soundTypes[] = {
    { ModuleType::arcWeaver, 6, 8, 16 },
    { ModuleType::prismTable, 6, 3, 9 },
    { ModuleType::impactVoice, 6, 3, 8 },
    { ModuleType::phaseAlloy, 7, 4, 8 },
    { ModuleType::tetraFoundry, 8, 6, 9 },
    { ModuleType::kineticSkin, 9, 5, 9 },
    { ModuleType::harmonicBasin, 7, 4, 9 },
    { ModuleType::formantRidge, 5, 4, 9 },
    { ModuleType::emberGate, 6, 4, 8 },
    { ModuleType::waypointFunction, 5, 7, 11 },
    { ModuleType::foldChamber, 4, 2, 6 },
    { ModuleType::dynamicTrace, 2, 3, 4 },
    { ModuleType::transientQuartet, 12, 8, 16 },
    { ModuleType::swarmHelix, 5, 4, 9 },
    { ModuleType::harmonicPress, 3, 4, 6 },
    { ModuleType::rasterMill, 4, 3, 6 },
    { ModuleType::contourBank, 8, 8, 20 },
    { ModuleType::spectralDelta, 5, 4, 6 },
    { ModuleType::alloySwarm, 6, 4, 9 },
    { ModuleType::undertoneArray, 3, 6, 8 },
    { ModuleType::phaseCanopy, 6, 3, 9 },
    { ModuleType::toneHorizon, 5, 4, 6 },
    { ModuleType::ladderOrvek, 4, 3, 5 },
    { ModuleType::diodeRidge, 4, 3, 6 },
    { ModuleType::twinMorph, 4, 3, 7 },
    { ModuleType::formantChamber, 4, 3, 7 },
    { ModuleType::curveAtelier, 13, 12, 24 },
    { ModuleType::impulseTerrain, 9, 6, 18 },
    { ModuleType::sidebandWeave, 6, 4, 8 },
    { ModuleType::memoryTerrace, 6, 10, 8 },
};

// googletest finds this overload through the namespace of SoundType and uses it when it prints a
// parameter. Without it a failure would show the struct's raw bytes instead of the module id.
void PrintTo (const SoundType& soundType, std::ostream* os) { *os << getModuleDescriptor (soundType.type).id; }

// googletest accepts only letters, digits and underscores in a parameterised test's name, and the
// names must be unique. Module ids are therefore used with each '-' turned into '_', and two ids
// that differ only in that character would clash.
std::string caseName (const testing::TestParamInfo<SoundType>& info)
{
    std::string name = getModuleDescriptor (info.param.type).id;
    for (auto& c : name)
        if (c == '-')
            c = '_';
    return name;
}

// The fixture needs no state of its own; it only gives the TEST_P bodies access to their row
// through GetParam.
class SoundCatalogueRow : public testing::TestWithParam<SoundType>
{
};

TEST_P (SoundCatalogueRow, CountsMatchTheSummaryTable)
{
    auto& row = getModuleDescriptor (GetParam().type);
    EXPECT_EQ (row.numInputs(), GetParam().inputs);
    EXPECT_EQ (row.numOutputs(), GetParam().outputs);
    EXPECT_EQ ((int) row.parameters.size(), GetParam().parameters);
}

// The expected counts come from the table and not from the catalogue row, so a missing port cannot
// lower the number it is checked against.
TEST_P (SoundCatalogueRow, PortsAreNumberedWithoutGapsAndInputsComeFirst)
{
    auto& row = getModuleDescriptor (GetParam().type);
    test::expectPortsWellFormed (row, PortDirection::input, GetParam().inputs);
    test::expectPortsWellFormed (row, PortDirection::output, GetParam().outputs);
    test::expectInputsListedFirst (row);
}

TEST_P (SoundCatalogueRow, ParametersHaveValidRangesDefaultsAndUnits)
{
    test::expectParametersWellFormed (getModuleDescriptor (GetParam().type));
}

// Runs the three TEST_P bodies above once for each of the 30 rows, 90 tests in all. A module type
// added to the table is covered without further code.
INSTANTIATE_TEST_SUITE_P (SoundCatalogue, SoundCatalogueRow, testing::ValuesIn (soundTypes), caseName);

// A port's index and its place in the list are separate things. A TIME is listed third but has
// index 4, so code that uses the index as a list position would reach B IN instead.
TEST (SoundCatalogue, ArcWeaverTimeInputsAreFoundByIndexNotListPosition)
{
    auto& row = getModuleDescriptor (ModuleType::arcWeaver);
    constexpr std::string_view listedLabels[] = { "A TRIG", "A IN", "A TIME", "B TRIG", "B IN", "B TIME" };
    constexpr int listedIndices[] = { 0, 1, 4, 2, 3, 5 };
    for (size_t i = 0; i < std::size (listedLabels); ++i)
    {
        EXPECT_EQ (row.ports[i].label, listedLabels[i]);
        EXPECT_EQ ((int) row.ports[i].index, listedIndices[i]);
    }

    // Looking up index 4 must return A TIME, although list position 4 holds B IN, whose index is
    // 3.
    auto* timeA = row.findPort (PortDirection::input, 4);
    ASSERT_NE (timeA, nullptr);
    EXPECT_EQ (std::string_view (timeA->id), "timeCvA");
    EXPECT_EQ (std::string_view (row.findPort (PortDirection::input, 2)->label), "B TRIG");
}

// The expected descriptor serves two purposes: its direction and index select the port, and its
// id, label and kind are then compared.
struct PortRow
{
    ModuleType type;
    PortDescriptor expected;
};

// Samples single ports, since the count and numbering tests would not notice two ports with
// exchanged names or kinds. The direction belongs to the lookup because inputs and outputs are
// numbered separately: D END is output 11, the last of 12 counted from 0.
TEST (SoundCatalogue, SpotPortRowsMatchTheirModules)
{
    const PortRow rows[] = {
        { ModuleType::impulseTerrain, { "amp", "AMP ENV", PortDirection::output, PortKind::cv, 3 } },
        { ModuleType::memoryTerrace, { "clock", "WRITE", PortDirection::input, PortKind::gate, 1 } },
        { ModuleType::transientQuartet, { "signalC", "C IN", PortDirection::input, PortKind::audio, 7 } },
        { ModuleType::curveAtelier, { "endD", "D END", PortDirection::output, PortKind::gate, 11 } },
        { ModuleType::spectralDelta, { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 1 } },
        { ModuleType::undertoneArray, { "divide3", "/3", PortDirection::output, PortKind::audio, 1 } },
    };
    for (auto& r : rows)
    {
        auto& row = getModuleDescriptor (r.type);
        SCOPED_TRACE (row.id);
        auto* port = row.findPort (r.expected.direction, r.expected.index);
        ASSERT_NE (port, nullptr);
        // The string_view makes this a comparison of characters; two plain char pointers would be
        // compared by address.
        EXPECT_EQ (std::string_view (port->id), r.expected.id);
        EXPECT_EQ (std::string_view (port->label), r.expected.label);
        EXPECT_EQ (port->kind, r.expected.kind);
    }
}

// index is the parameter's number within its module, counted from 0, so 18 is valid for
// contourBank with its 20 parameters.
struct ParameterRow
{
    ModuleType type;
    int index;
    ParameterDescriptor expected;
};

TEST (SoundCatalogue, SpotParameterRowsMatchTheirModules)
{
    // The three numbers are minimum, maximum and default, so RATIO runs from 0.125 to 16 and
    // starts at 2. These rows fix exact values, while the well-formedness test above covers every
    // parameter in general terms.
    const ParameterRow rows[] = {
        { ModuleType::prismTable, 2, { "x", "TERRAIN X", 0.0f, 1.0f, 0.25f, "", false } },
        { ModuleType::phaseAlloy, 2, { "ratio", "RATIO", 0.125f, 16.0f, 2.0f, "x", true } },
        { ModuleType::sidebandWeave, 5, { "damping", "DAMP", 200.0f, 16000.0f, 8000.0f, "Hz", true } },
        { ModuleType::memoryTerrace, 5, { "glide", "GLIDE /10V", 0.0f, 2.0f, 0.0f, "s", false } },
        { ModuleType::impulseTerrain, 14, { "sweep", "PITCH SWEEP", -24.0f, 24.0f, 4.0f, "semi", false } },
        { ModuleType::waypointFunction, 8, { "level3", "LEVEL 3", -10.0f, 10.0f, 6.0f, "V", false } },
        { ModuleType::emberGate, 4, { "tone", "B TONE", 40.0f, 12000.0f, 1400.0f, "Hz", true } },
        { ModuleType::contourBank, 18, { "releaseD", "D RELEASE", 0.001f, 20.0f, 1.2f, "s", true } },
        { ModuleType::curveAtelier, 19, { "shapeD", "D SHAPE", 0.0f, 7.0f, 3.0f, "", false } },
        { ModuleType::formantChamber, 5, { "pitchDepth", "PITCH DEPTH", -2.0f, 2.0f, 1.0f, "oct", false } },
        { ModuleType::rasterMill, 1, { "division", "DIVISION", 1.0f, 64.0f, 4.0f, "x", true } },
        { ModuleType::arcWeaver, 7, { "curveB", "B CURVE", -1.0f, 1.0f, -0.2f, "", false } },
    };
    for (auto& r : rows)
        test::expectParameterRow (r.type, r.index, r.expected);
}

} // namespace
