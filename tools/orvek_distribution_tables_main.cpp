// Writes chance-garden's random distribution tables as C++ data, each value as an exact hex float:
//   build/orvek-distribution-tables > src/hosted/chance/RandomDistributionData.cpp
#include "hosted/chance/RandomDistributions.h"

#include <cstdio>

// Prints to standard output only, so the caller redirects it into the source file. The three loops
// follow the table's nesting: bias, table, entry.
int main()
{
    using namespace vemla::orvek;
    const auto tables = computeRandomDistributionTables();
    // The extern declaration matters: a const at namespace scope otherwise has internal linkage
    // and other sources could not link to it.
    std::printf ("// Chance-garden's random distribution tables, written by orvek-distribution-tables from\n"
                 "// computeRandomDistributionTables (a test checks that they are equal). Not to be edited.\n"
                 "// clang-format off\n"
                 "#include \"hosted/chance/RandomDistributions.h\"\n\n"
                 "namespace vemla::orvek\n{\n\n"
                 "extern const RandomDistributionTables randomDistributionData;\n"
                 "const RandomDistributionTables randomDistributionData = { {\n");
    for (const auto& bias : tables)
    {
        std::printf ("    { {\n");
        for (const auto& table : bias)
        {
            std::printf ("        { {");
            // %a writes the binary value with no decimal rounding. A new line starts at entries 0,
            // 6, 12 and so on.
            for (int e = 0; e < distributionEntries; ++e)
                std::printf ("%s%af,", e % 6 == 0 ? "\n            " : " ", (double) table[(size_t) e]);
            std::printf ("\n        } },\n");
        }
        std::printf ("    } },\n");
    }
    std::printf ("} };\n\n} // namespace vemla::orvek\n");
    return 0;
}
