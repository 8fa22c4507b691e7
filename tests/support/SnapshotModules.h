#pragma once
// Finding a module of a published snapshot by its id.

#include "engine/PatchSnapshot.h"

#include <cstddef>
#include <cstdint>

namespace vemla::orvek::testing
{

// The snapshot's entry for module `id`, or nullptr where the snapshot does not hold it.
inline const SnapshotModule* findModule (const PatchSnapshot& snapshot, std::uint32_t id)
{
    for (std::size_t i = 0; i < (std::size_t) snapshot.moduleCount; ++i)
        if (snapshot.modules[i].moduleId == id)
            return &snapshot.modules[i];
    return nullptr;
}

} // namespace vemla::orvek::testing
