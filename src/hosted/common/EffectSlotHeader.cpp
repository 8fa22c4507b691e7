/*
 * Packs a processor's owner, flags and display values into 64-bit words and unpacks them for a
 * panel, so encoder and reader must change together.
 */
#include "hosted/common/EffectSlotHeader.h"

#include <bit>

namespace vemla::orvek
{

std::array<std::uint64_t, effectSnapshotWords>
encodeEffectSnapshot (std::uint32_t moduleId, ModuleType type, std::uint32_t flags,
                      const std::array<float, effectDisplayValueCount>& values) noexcept
{
    std::array<std::uint64_t, effectSnapshotWords> words{};
    // Flags get the 24 bits above the type byte; the mask drops higher ones.
    words[0] = (std::uint64_t) moduleId | ((std::uint64_t) (std::uint8_t) type << 32) |
               ((std::uint64_t) (flags & 0xffffffu) << 40);
    for (int i = 0; i < effectDisplayValueCount; ++i)
    {
        const auto bits = (std::uint64_t) std::bit_cast<std::uint32_t> (values[(size_t) i]);
        // Or-ing relies on words starting zeroed; value 5, for example, fills the upper half of
        // word 3.
        words[(size_t) (1 + i / 2)] |= (i % 2 == 0) ? bits : bits << 32;
    }
    return words;
}

DelayEffectSnapshot readEffectSnapshot (const EffectSnapshotRecord& record, std::uint32_t moduleId) noexcept
{
    DelayEffectSnapshot result;
    std::array<std::uint64_t, effectSnapshotWords> words{};
    // Id 0 is refused because a released processor's all-zero record would otherwise match it.
    if (moduleId == 0 || ! record.read (words, effectSnapshotReadAttempts))
        return result;
    if ((std::uint32_t) words[0] != moduleId)
        return result;

    result.moduleId = moduleId;
    result.type = (ModuleType) (std::uint8_t) (words[0] >> 32);
    result.flags = (std::uint32_t) (words[0] >> 40);
    for (int i = 0; i < effectDisplayValueCount; ++i)
    {
        const auto word = words[(size_t) (1 + i / 2)];
        result.values[(size_t) i] = std::bit_cast<float> ((std::uint32_t) ((i % 2 == 0) ? word : word >> 32));
    }
    result.valid = true;
    return result;
}

// Owner and published record stay, so panels keep reading the old values until the next publish.
void EffectSlotHeader::resetHeader() noexcept
{
    smoothing.reset();
    statusFlags = 0;
    displayValues = {};
}

// Leaves the record alone: readers find the new id only after publish has run.
void EffectSlotHeader::claim (std::uint32_t id, ModuleType type) noexcept
{
    moduleId = id;
    snapshotModuleId = id;
    snapshotType = type;
}

void EffectSlotHeader::release() noexcept
{
    moduleId = 0;
    snapshotModuleId = 0;
    snapshotType = ModuleType::midiCv;
    snapshot.publishEmpty();
}

void EffectSlotHeader::publish() noexcept
{
    snapshot.write (encodeEffectSnapshot (snapshotModuleId, snapshotType, statusFlags, displayValues));
}

} // namespace vemla::orvek
