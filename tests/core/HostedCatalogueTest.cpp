/*
 * Holds fourteen module types of the catalogue to expected values written out here, so that a
 * changed port, parameter or macro rule fails a test until the table follows. The first four tests
 * walk the same constant table and look up each type's descriptor; the last one compares a few
 * single ports and parameters field by field. Nothing is shared but that constant table, so the
 * tests can run in any order.
 */
#include "core/ModuleCatalogue.h"
#include "support/CatalogueChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace vemla::orvek;

namespace
{
// The counts are kept apart from the descriptor on purpose: they are the second opinion it is
// compared with, so never compute them from it.
struct HostedType
{
    ModuleType type;
    int inputs;
    int outputs;
    int parameters;
    // One character per parameter index: '1' where macros and scene morphs may drive it.
    std::string_view targetable;
};

// The position in the last string is the parameter index, so a parameter inserted in the middle
// shifts each flag after it. For vectorFold, "01000111" marks parameters 1, 5, 6 and 7 of its 8.
// The string must be as long as the parameter count before it.
constexpr HostedType hostedTypes[] = {
    { ModuleType::spectrumVoice, 8, 2, 12, "011111100111" },
    { ModuleType::resonantBody, 8, 2, 11, "00111111101" },
    { ModuleType::particleLoom, 8, 2, 12, "001011110001" },
    { ModuleType::tidalFunction, 8, 4, 11, "00010000001" },
    { ModuleType::chanceGarden, 8, 7, 12, "001101100001" },
    { ModuleType::vectorFold, 5, 2, 8, "01000111" },
    { ModuleType::granularField, 8, 2, 12, "011111011000" },
    { ModuleType::grainCitadel, 17, 2, 32, "11110010110000000000000000000000" },
    { ModuleType::echoAtlas, 8, 8, 16, "1111111111111100" },
    { ModuleType::aetherVault, 7, 4, 12, "111111111110" },
    { ModuleType::triadFurnace, 6, 5, 13, "1111111111110" },
    { ModuleType::chromeCurrent, 7, 5, 11, "11111111101" },
    { ModuleType::velvetChoir, 7, 5, 11, "11101111111" },
    { ModuleType::driftEnsemble, 7, 5, 10, "1111111111" },
};

} // namespace

TEST (HostedCatalogue, CountsMatchTheCatalogueSummary)
{
    for (auto& expected : hostedTypes)
    {
        auto& row = getModuleDescriptor (expected.type);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (row.numInputs(), expected.inputs);
        EXPECT_EQ (row.numOutputs(), expected.outputs);
        EXPECT_EQ ((int) row.parameters.size(), expected.parameters);
    }
}

// The expected counts go into the port checks too, so a port added to a type needs its row in the
// table changed first.
TEST (HostedCatalogue, PortsAreNumberedWithoutGapsInputsFirst)
{
    for (auto& expected : hostedTypes)
    {
        auto& row = getModuleDescriptor (expected.type);
        SCOPED_TRACE (row.id);
        test::expectPortsWellFormed (row, PortDirection::input, expected.inputs);
        test::expectPortsWellFormed (row, PortDirection::output, expected.outputs);
        test::expectInputsListedFirst (row);
    }
}

TEST (HostedCatalogue, ParameterRangesAreSound)
{
    for (auto& expected : hostedTypes)
    {
        auto& row = getModuleDescriptor (expected.type);
        SCOPED_TRACE (row.id);
        test::expectParametersWellFormed (row);
        test::expectParameterIdsUnique (row);
    }
}

TEST (HostedCatalogue, MacroTargetsFollowTheTargetableRule)
{
    for (auto& expected : hostedTypes)
    {
        auto& row = getModuleDescriptor (expected.type);
        // Must stop the test on a mismatch: the loop below indexes the string by parameter, and a
        // string_view does not check its bounds.
        ASSERT_EQ (expected.targetable.size(), row.parameters.size()) << row.id;
        for (int i = 0; i < (int) row.parameters.size(); ++i)
            EXPECT_EQ (isTargetableParameter (expected.type, i), expected.targetable[(size_t) i] == '1')
                << row.id << " parameter " << i << " (" << row.parameters[(size_t) i].id << ")";
    }
}

// Catches what counts and well-formedness cannot, such as two labels swapped.
TEST (HostedCatalogue, SpotRowsMatchTheirTables)
{
    struct PortCase
    {
        ModuleType type;
        PortDirection direction;
        int index;
        std::string_view id, label;
        PortKind kind;
    };
    // The index starts again at 0 for each direction: resonantBody's output 1 is its second
    // output, although it has 8 inputs. Ids and labels are checked separately because they can
    // differ, as "aux" and "EVEN" do.
    const PortCase portCases[] = {
        { ModuleType::granularField, PortDirection::input, 6, "pitchCv", "PITCH", PortKind::pitch },
        { ModuleType::chanceGarden, PortDirection::output, 3, "x1", "X 1", PortKind::pitch },
        { ModuleType::grainCitadel, PortDirection::input, 16, "spaceCv", "SPACE", PortKind::cv },
        { ModuleType::resonantBody, PortDirection::output, 1, "aux", "EVEN", PortKind::audio },
        { ModuleType::chromeCurrent, PortDirection::input, 3, "depthCv", "DELAY CV", PortKind::cv },
    };
    for (auto& c : portCases)
    {
        auto* port = getModuleDescriptor (c.type).findPort (c.direction, c.index);
        // A missing port ends the test here, before the pointer is read.
        ASSERT_NE (port, nullptr) << c.id;
        EXPECT_EQ (port->id, c.id);
        EXPECT_EQ (port->label, c.label);
        EXPECT_EQ (port->kind, c.kind) << c.id;
    }

    struct ParameterCase
    {
        ModuleType type;
        int index;
        std::string_view id, label;
        float minimum, maximum, defaultValue;
        std::string_view unit;
        bool logarithmic;
    };
    const ParameterCase parameterCases[] = {
        { ModuleType::tidalFunction, 3, "rate", "RATE", 0.01f, 12000.0f, 1.0f, "Hz", true },
        { ModuleType::grainCitadel, 29, "randomRate", "RND RATE", 1.0f, 100.0f, 1.0f, "Hz", true },
        { ModuleType::echoAtlas, 13, "timeCvDepth", "TIME CV", -0.25f, 0.25f, 0.02f, "s/V", false },
        { ModuleType::triadFurnace, 11, "output", "OUTPUT", -18.0f, 6.0f, -3.0f, "dB", false },
        { ModuleType::driftEnsemble, 5, "stereo", "STEREO", 0.0f, 180.0f, 120.0f, "deg", false },
    };
    for (auto& c : parameterCases)
    {
        auto p = getParameterDescriptor (c.type, c.index);
        ASSERT_TRUE (p.has_value()) << c.id;
        EXPECT_EQ (p->id, c.id);
        EXPECT_EQ (p->label, c.label);
        // Compared exactly, without a tolerance, so the numbers above must be the same float
        // values as the catalogue's.
        EXPECT_EQ (p->minimum, c.minimum) << c.id;
        EXPECT_EQ (p->maximum, c.maximum) << c.id;
        EXPECT_EQ (p->defaultValue, c.defaultValue) << c.id;
        EXPECT_EQ (p->unit, c.unit);
        EXPECT_EQ (p->logarithmic, c.logarithmic) << c.id;
    }
}
