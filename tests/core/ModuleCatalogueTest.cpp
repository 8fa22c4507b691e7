#include "core/ModuleCatalogue.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

TEST (ModuleCatalogue, HasEveryTypeInOrder)
{
    auto rows = getModuleDescriptors();
    ASSERT_EQ ((int) rows.size(), numModuleTypes);
    for (int t = 0; t < numModuleTypes; ++t)
        EXPECT_EQ ((int) rows[(size_t) t].type, t);
}
