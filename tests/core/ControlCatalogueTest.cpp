/*
 * Compares the catalogue's rows for a group of module types with figures written out by hand. One
 * table of expected counts also names the types that the count, port and range tests walk through,
 * so a type without an entry there is skipped by all three. The remaining tests look up single
 * ports and parameters by index and compare whole descriptors, which catches a swap that leaves
 * the counts right.
 */
#include "core/ModuleCatalogue.h"
#include "support/CatalogueChecks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

using namespace vemla::orvek;

namespace
{
struct ControlTypeCounts
{
    ModuleType type;
    // Written out rather than derived from the descriptors, so a port or parameter lost from the
    // catalogue shows up as a difference.
    int inputs, outputs, parameters;
};

constexpr ControlTypeCounts controlTypes[] = {
    { ModuleType::sampleSlew, 2, 2, 4 },
    { ModuleType::logicArray, 3, 4, 2 },
    { ModuleType::pitchCompass, 2, 2, 4 },
    { ModuleType::clockwork, 3, 4, 2 },
    { ModuleType::pulseOrchestra, 3, 4, 27 },
    { ModuleType::harmonyGrid, 6, 9, 18 },
    { ModuleType::voltagePalette, 4, 7, 8 },
    { ModuleType::mirrorLab, 4, 16, 8 },
    { ModuleType::memoryGates, 6, 6, 4 },
    { ModuleType::eventOrvek, 6, 4, 10 },
    { ModuleType::gateJury, 5, 6, 2 },
    { ModuleType::windowScout, 4, 6, 3 },
    { ModuleType::ratioMesh, 7, 6, 12 },
    { ModuleType::rhythmLattice, 11, 8, 16 },
    { ModuleType::staticEcology, 4, 5, 5 },
    { ModuleType::busBranch, 4, 12, 0 },
    { ModuleType::edgeLantern, 5, 12, 2 },
    { ModuleType::voltageAlgebra, 4, 6, 4 },
    { ModuleType::decisionMesh, 8, 8, 9 },
    { ModuleType::stateRiver, 3, 8, 4 },
    { ModuleType::entropyAtlas, 3, 6, 6 },
    { ModuleType::dustChoir, 4, 3, 6 },
    { ModuleType::chaosOrbit, 3, 4, 6 },
    { ModuleType::intervalLedger, 3, 5, 7 },
    { ModuleType::voltageCarousel, 9, 5, 30 },
    { ModuleType::phaseAtlas, 10, 12, 22 },
};

// Interval-ledger's glide is logarithmic from 0 s: the normalisation falls back to a linear law for it.
bool isLinearFallback (ModuleType type, std::string_view parameterId)
{
    // The exemption covers this one parameter; any other logarithmic range that starts at zero
    // still fails. Comparing with a string_view compares the text, not the pointers.
    return type == ModuleType::intervalLedger && parameterId == "glide";
}

void expectPort (ModuleType type, PortDirection direction, int index, const PortDescriptor& expected)
{
    // Failures inside this helper report its own lines, so the trace adds the module they belong
    // to.
    SCOPED_TRACE (getModuleDescriptor (type).id);
    auto* port = getModuleDescriptor (type).findPort (direction, index);
    // A failed ASSERT leaves this helper before the pointer is used, but not the calling test,
    // which goes on to its next port.
    ASSERT_NE (port, nullptr);
    // Both sides are C strings, and EXPECT_EQ would compare their addresses.
    EXPECT_STREQ (port->id, expected.id);
    EXPECT_STREQ (port->label, expected.label);
    EXPECT_EQ (port->direction, expected.direction);
    EXPECT_EQ (port->kind, expected.kind);
    EXPECT_EQ (port->index, expected.index);
}

} // namespace

TEST (ControlCatalogue, CountsMatchTheCatalogueTable)
{
    for (auto& expected : controlTypes)
    {
        auto& row = getModuleDescriptor (expected.type);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (row.numInputs(), expected.inputs);
        EXPECT_EQ (row.numOutputs(), expected.outputs);
        // The cast avoids comparing a signed count with an unsigned size.
        EXPECT_EQ ((int) row.parameters.size(), expected.parameters);
    }
}

TEST (ControlCatalogue, PortsAreUniqueAndIndexedWithoutGaps)
{
    for (auto& expected : controlTypes)
    {
        auto& row = getModuleDescriptor (expected.type);
        SCOPED_TRACE (row.id);

        // Inputs and outputs are numbered separately, so an input and an output may share an index
        // and each direction is checked on its own.
        test::expectInputsListedFirst (row);
        for (auto& port : row.ports)
            EXPECT_NE (std::string_view (port.id), "");
        // The expected number comes from the row itself; the count test is what ties it to the
        // table.
        test::expectPortsWellFormed (row, PortDirection::input, row.numInputs());
        test::expectPortsWellFormed (row, PortDirection::output, row.numOutputs());
    }
}

TEST (ControlCatalogue, ParameterRangesAreSound)
{
    for (auto& expected : controlTypes)
    {
        auto& row = getModuleDescriptor (expected.type);
        // A new set for each module: ids must be unique within a row, while different modules may
        // use the same one.
        std::set<std::string> ids;
        for (auto& p : row.parameters)
        {
            SCOPED_TRACE (std::string (row.id) + " " + p.id);
            // The second member of insert's result is false when the id was already in the set.
            EXPECT_TRUE (ids.insert (p.id).second) << "duplicate id";
            EXPECT_NE (std::string_view (p.label), ""); // flat degrees are labelled "b2", "b3", ...
            // Strictly less, since a range of no width leaves nothing to normalise over.
            EXPECT_LT (p.minimum, p.maximum);
            EXPECT_GE (p.defaultValue, p.minimum);
            EXPECT_LE (p.defaultValue, p.maximum);
            EXPECT_TRUE (test::isCatalogueUnit (p.unit)) << "unit " << p.unit;
            // A logarithmic law works with the ratio of maximum to minimum, which has no value
            // when the minimum is 0.
            if (p.logarithmic && ! isLinearFallback (row.type, p.id))
            {
                EXPECT_GT (p.minimum, 0.0f);
            }
        }
    }
}

TEST (ControlCatalogue, LogarithmicGlideFromZeroNormalisesLinearly)
{
    auto glide = getParameterDescriptor (ModuleType::intervalLedger, 6);
    // Has to stop the test on failure, because the optional is dereferenced from here on.
    ASSERT_TRUE (glide.has_value());
    EXPECT_STREQ (glide->id, "glide");
    EXPECT_TRUE (glide->logarithmic);
    EXPECT_EQ (glide->minimum, 0.0f);
    // With a minimum of 0 the two results fit a maximum of 2: half of the way is 0.5 * 2 = 1 s,
    // and 0.5 s is 0.5 / 2 = 0.25 of the way. A logarithmic law could not start from 0.
    EXPECT_NEAR (glide->fromNormalised (0.5), 1.0, 1.0e-6);
    EXPECT_NEAR (glide->toNormalised (0.5), 0.25, 1.0e-6);
}

TEST (ControlCatalogue, SpotRowsMatchTheirTables)
{
    // Short names keep each row below on one line, where the index stands twice: once for the
    // lookup and once in the expected descriptor.
    constexpr auto in = PortDirection::input;
    constexpr auto out = PortDirection::output;

    // Inputs and outputs whose indices interleave two sections.
    expectPort (ModuleType::eventOrvek, in, 3, { "triggerB", "B TRIGGER", in, PortKind::gate, 3 });
    // The direction is part of the lookup, so output 1 is found apart from input 1 of the same
    // module.
    expectPort (ModuleType::eventOrvek, out, 1, { "endA", "A END", out, PortKind::gate, 1 });
    expectPort (ModuleType::mirrorLab, out, 9, { "signA", "A SIGN", out, PortKind::gate, 9 });
    expectPort (ModuleType::mirrorLab, out, 14, { "absoluteD", "D ABS", out, PortKind::cv, 14 });
    expectPort (ModuleType::decisionMesh, in, 5, { "probabilityCvC", "C PROB CV", in, PortKind::cv, 5 });
    expectPort (ModuleType::intervalLedger, in, 1, { "transposeCv", "SHIFT CV", in, PortKind::pitch, 1 });
    expectPort (ModuleType::voltageCarousel, out, 2, { "trigger", "TRIG", out, PortKind::gate, 2 });
    expectPort (ModuleType::phaseAtlas, in, 7, { "reset2", "RST 2", in, PortKind::gate, 7 });
    // Index 11 is the last of the twelve outputs, so a port missing anywhere before it would move
    // it.
    expectPort (ModuleType::busBranch, out, 11, { "d3", "D3", out, PortKind::cv, 11 });

    // The numbers are minimum, maximum and default, followed by the unit and whether the range is
    // logarithmic.
    test::expectParameterRow (ModuleType::eventOrvek, 6, { "widthB", "B WIDTH", 0.001f, 2.0f, 0.08f, "s", true });
    test::expectParameterRow (ModuleType::pulseOrchestra, 18, { "clockMode", "CLOCK MODE", 0.0f, 1.0f, 0.0f, "", false });
    // The last of 27 parameters: one inserted or dropped earlier in the row would shift it.
    test::expectParameterRow (ModuleType::pulseOrchestra, 26, { "rotateD", "D ROTATE", 0.0f, 15.0f, 0.0f, "step", false });
    test::expectParameterRow (ModuleType::pulseOrchestra, 17, { "chanceD", "D CHANCE", 0.0f, 1.0f, 0.75f, "", false });
    test::expectParameterRow (ModuleType::voltageCarousel, 6, { "bipolar", "POLARITY", 0.0f, 1.0f, 0.0f, "", false });
    test::expectParameterRow (ModuleType::voltageCarousel, 11, { "step4", "STEP 4", 0.0f, 1.0f, 0.43f, "", false });
    // Also the last of its row, and one whose range runs to both sides of zero.
    test::expectParameterRow (ModuleType::voltageCarousel, 29, { "widthCvDepth", "WIDTH CV", -20.0f, 20.0f, 10.0f, "%/V", false });
    test::expectParameterRow (ModuleType::harmonyGrid, 12, { "degreeSharp4", "#4", 0.0f, 1.0f, 0.0f, "", false });
    test::expectParameterRow (ModuleType::phaseAtlas, 0, { "rate", "MASTER RATE", 0.001f, 1000.0f, 1.0f, "Hz", true });
    test::expectParameterRow (ModuleType::phaseAtlas, 20, { "depth4", "CV DEPTH 4", -2.0f, 2.0f, 1.0f, "oct/V", false });
    test::expectParameterRow (ModuleType::rhythmLattice, 12, { "stepsD", "D STEPS", 1.0f, 16.0f, 7.0f, "", false });
    test::expectParameterRow (ModuleType::ratioMesh, 9, { "ratioD", "D RATIO", 0.0f, 10.0f, 3.0f, "", false });
    test::expectParameterRow (ModuleType::memoryGates, 2, { "modeB", "B MODE", 0.0f, 2.0f, 1.0f, "", false });
    // Index 8 closes a row of nine parameters, and the default lies in the middle of the range
    // rather than at its lower end.
    test::expectParameterRow (ModuleType::decisionMesh, 8, { "correlation", "CORRELATE", -1.0f, 1.0f, 0.0f, "", false });
}
