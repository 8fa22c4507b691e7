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

// Ranges, defaults, units and labels of every parameter of a row.
inline void expectParametersWellFormed (const ModuleDescriptor& row)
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
        if (p.logarithmic)
        {
            EXPECT_GT (p.minimum, 0.0f);
        }
    }
}

} // namespace vemla::orvek::test
