#pragma once
// Structural checks of one catalogue row, shared by the per-group catalogue tests.

#include "core/ModuleCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace vemla::orvek::test
{

inline constexpr std::string_view catalogueUnits[] = {
    "", "Hz", "s", "ms", "V", "st", "oct", "dB", "x", "BPM", "ct", "cent", "semi", "deg", "rad", "bit", "ppqn", "step",
    "oct/V", "st/V", "Hz/V", "s/V", "%/V", "step/V", "cell/V",
};

inline bool isCatalogueUnit (std::string_view unit)
{
    return std::find (std::begin (catalogueUnits), std::end (catalogueUnits), unit) != std::end (catalogueUnits);
}

inline bool isUpperCaseLabel (std::string_view label)
{
    return ! label.empty()
           && std::none_of (label.begin(), label.end(), [] (char c) { return std::islower ((unsigned char) c) != 0; });
}

// Ports of one direction: unique ids, indices 0..n-1 without gaps, each found again by (direction, index).
inline void expectPortsWellFormed (const ModuleDescriptor& row, PortDirection direction, int expectedCount)
{
    std::set<std::string> ids;
    std::set<int> indices;
    for (auto& port : row.ports)
    {
        if (port.direction != direction)
            continue;
        EXPECT_TRUE (ids.insert (port.id).second) << "repeated port id " << port.id;
        EXPECT_TRUE (indices.insert (port.index).second) << "repeated index " << (int) port.index << " at " << port.id;
        EXPECT_TRUE (isUpperCaseLabel (port.label)) << port.id;
        EXPECT_LE ((int) port.kind, (int) PortKind::gate) << port.id;
        EXPECT_EQ (row.findPort (direction, port.index), &port) << port.id;
    }
    EXPECT_EQ ((int) indices.size(), expectedCount);
    if (! indices.empty())
    {
        EXPECT_EQ (*indices.begin(), 0);
        EXPECT_EQ (*indices.rbegin(), (int) indices.size() - 1);
    }
}

// All inputs are listed before the first output.
inline void expectInputsListedFirst (const ModuleDescriptor& row)
{
    bool seenOutput = false;
    for (auto& port : row.ports)
    {
        if (port.direction == PortDirection::output)
            seenOutput = true;
        else
            EXPECT_FALSE (seenOutput) << "input " << port.id << " listed after an output";
    }
}

// Ranges, defaults, units and labels of every parameter of a row. A logarithmic parameter needs
// a positive minimum unless linearFallback names it as one normalised linearly from 0.
inline void expectParametersWellFormed (const ModuleDescriptor& row,
                                        bool (*linearFallback) (ModuleType, std::string_view) = nullptr)
{
    EXPECT_LE ((int) row.parameters.size(), maxParameters);
    for (auto& p : row.parameters)
    {
        SCOPED_TRACE (p.id);
        EXPECT_FALSE (std::string_view (p.id).empty());
        EXPECT_TRUE (isUpperCaseLabel (p.label)) << p.label;
        EXPECT_LT (p.minimum, p.maximum);
        EXPECT_GE (p.defaultValue, p.minimum);
        EXPECT_LE (p.defaultValue, p.maximum);
        EXPECT_TRUE (isCatalogueUnit (p.unit)) << '"' << p.unit << '"';
        if (p.logarithmic && ! (linearFallback != nullptr && linearFallback (row.type, p.id)))
        {
            EXPECT_GT (p.minimum, 0.0f);
        }
    }
}

// No two parameters of a row share an id (rows whose sections repeat their ids leave this out).
inline void expectParameterIdsUnique (const ModuleDescriptor& row)
{
    std::set<std::string> ids;
    for (auto& p : row.parameters)
        EXPECT_TRUE (ids.insert (p.id).second) << "repeated parameter id " << p.id;
}

// One parameter row against the values its module states.
inline void expectParameterRow (ModuleType type, int index, const ParameterDescriptor& expected)
{
    SCOPED_TRACE (std::string (getModuleDescriptor (type).id) + " parameter " + std::to_string (index));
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

} // namespace vemla::orvek::test
