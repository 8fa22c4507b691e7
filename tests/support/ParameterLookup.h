#pragma once
// A module type's parameter index by its id, for tests that set parameters by name.

#include "core/ModuleCatalogue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vemla::orvek::testing
{

inline int parameterIndexOf (ModuleType type, const char* id)
{
    const auto& list = getModuleDescriptor (type).parameters;
    for (std::size_t p = 0; p < list.size(); ++p)
        if (std::strcmp (list[p].id, id) == 0)
            return (int) p;
    ADD_FAILURE() << "no parameter " << id;
    return 0;
}

} // namespace vemla::orvek::testing
