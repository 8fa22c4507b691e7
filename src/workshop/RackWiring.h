#pragma once
// Wiring a private copy of a rack: port addresses, audio path ends and the lookups that go with
// them. The operations that change the copy (connect, insertIntoChain, followAudioChain) and the
// reading-order walk are RackState's own (core/RackModel.h) and live in RackWiring.cpp. None of
// them locks anything: the assistants work on a value no other thread sees.

#include "core/RackModel.h"
#include "workshop/WiringProfiles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace vemla::orvek
{

// A port of a module by its index within its direction; whether it is an input or an output
// follows from where it is used.
struct PortRef
{
    std::uint32_t moduleId = 0; // 0 = none
    std::int32_t port = -1;     // -1 = none

    bool isValid() const { return moduleId != 0 && port >= 0; }
    bool operator== (const PortRef&) const = default;
};

// The current end of an audio path, all three naming outputs. leftEnd is the signal of a mono
// chain; rightEnd the right channel of a stereo chain; thirdEnd a mono or mid output of the same
// module that can feed a mono input. Empty when leftEnd is invalid.
struct AudioChain
{
    PortRef leftEnd;
    PortRef rightEnd;
    PortRef thirdEnd;

    bool isEmpty() const { return ! leftEnd.isValid(); }
    bool operator== (const AudioChain&) const = default;
};

// Module ids in the order added, without repeats, at most one per module the rack can hold; the
// searches over the rack use it instead of allocating.
class ModuleIdList
{
public:
    bool contains (std::uint32_t id) const
    {
        return std::find (ids.begin(), ids.begin() + count, id) != ids.begin() + count;
    }
    // Ignored when the id is already listed or the list is full.
    void add (std::uint32_t id)
    {
        if (count < maxRackModules && ! contains (id))
            ids[(size_t) count++] = id;
    }
    int size() const { return count; }
    std::uint32_t operator[] (int index) const { return ids[(size_t) index]; }

private:
    std::array<std::uint32_t, maxRackModules> ids{};
    int count = 0;
};

PortRef resolvePort (const ModulePlacement& placement, std::string_view portId, PortDirection direction);
// The profile's audio outputs of the placement as a chain.
AudioChain resolveAudioOutputs (const ModulePlacement& placement);
// True when the placement's type has this output and it carries AUDIO.
bool isAudioOutput (const ModulePlacement& placement, int port);
// True when none of the eight sample slots names a location.
bool allSampleSlotsEmpty (const ModulePlacement& placement);

} // namespace vemla::orvek
