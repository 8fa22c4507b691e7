#pragma once
// Slot bookkeeping shared by the hosted pools whose slots carry a used flag and a module id:
// a fixed array allocated once, claimed by module id and released by module id.

#include "hosted/common/PoolSampleRate.h"

#include <cstdint>
#include <memory>

namespace vemla::orvek
{

// Slot needs `bool used` and `std::uint32_t moduleId`; a new slot is value-initialised.
template <typename Slot, int Capacity> class ModuleSlotPool
{
public:
    ModuleSlotPool() : slots (std::make_unique<Slot[]> (Capacity)) {}

    static constexpr int capacity() noexcept { return Capacity; }

    Slot* find (std::uint32_t moduleId) noexcept
    {
        for (int i = 0; i < Capacity; ++i)
            if (slots[i].used && slots[i].moduleId == moduleId)
                return &slots[i];
        return nullptr;
    }

    // A module id already present keeps its slot untouched; otherwise the first free slot is
    // marked used and handed to initialise. False when every slot is in use.
    template <typename Initialise> bool claim (std::uint32_t moduleId, Initialise&& initialise)
    {
        if (find (moduleId) != nullptr)
            return true;
        for (int i = 0; i < Capacity; ++i)
        {
            if (! slots[i].used)
            {
                slots[i].used = true;
                slots[i].moduleId = moduleId;
                initialise (slots[i]);
                return true;
            }
        }
        return false;
    }

    Slot* release (std::uint32_t moduleId) noexcept
    {
        auto* slot = find (moduleId);
        if (slot != nullptr)
        {
            slot->used = false;
            slot->moduleId = 0;
        }
        return slot;
    }

    template <typename Visit> void forEachUsed (Visit&& visit)
    {
        for (int i = 0; i < Capacity; ++i)
            if (slots[i].used)
                visit (slots[i]);
    }

    void releaseAll() noexcept
    {
        for (int i = 0; i < Capacity; ++i)
        {
            slots[i].used = false;
            slots[i].moduleId = 0;
        }
    }

    int usedCount() const noexcept
    {
        int count = 0;
        for (int i = 0; i < Capacity; ++i)
            count += slots[i].used ? 1 : 0;
        return count;
    }

private:
    std::unique_ptr<Slot[]> slots;
};

} // namespace vemla::orvek
