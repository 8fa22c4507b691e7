#pragma once
// The hand-over of decoded samples to the audio thread. Each of the 64 entries serves one sample
// module with eight slots. The message side (whoever holds the table's mutex) queues an asset per
// slot and hands it over under a new generation once the audio thread has acknowledged the
// previous one; an asset is released only after the audio thread has acknowledged a newer
// generation of its slot, so the audio thread never reads freed audio and never waits.

#include "core/RackModel.h"
#include "core/SampleAssets.h"
#include "engine/SampleSlotView.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

namespace vemla::orvek
{

// The message side's records of one slot.
struct SamplePublicationSlot
{
    SharedSampleAsset heldAsset; // the asset the audio thread may still be reading
    SharedSampleAsset publishedAsset; // the asset last handed over
    std::uint64_t nextGeneration = 1;
    std::uint64_t heldGeneration = 0; // the acknowledged generation heldAsset belongs to
    bool awaitingAcknowledgement = false;
};

struct SamplePublication
{
    std::atomic<std::uint32_t> moduleId { 0 }; // 0 = free
    std::mutex entryMutex; // guards slots; always taken inside the table's mutex
    std::array<SamplePublicationSlot, numSampleSlots> slots;

    // Written by the message side: the asset of publishedGeneration, stored before it.
    std::array<std::atomic<const DecodedSampleAsset*>, numSampleSlots> handoverData {};
    std::array<std::atomic<std::uint64_t>, numSampleSlots> publishedGeneration {};
    // The audio thread ignores its asset while its acknowledged generation is below this.
    std::array<std::atomic<std::uint64_t>, numSampleSlots> minimumGeneration {};

    // Audio thread only, except acknowledgedGeneration, which the message side reads.
    std::array<const DecodedSampleAsset*, numSampleSlots> activeData {};
    std::array<std::atomic<std::uint64_t>, numSampleSlots> seenGeneration {};
    std::array<std::atomic<std::uint64_t>, numSampleSlots> acknowledgedGeneration {};

    // Message side only.
    std::array<SharedSampleAsset, numSampleSlots> latestAsset; // none = the slot is cleared
    std::array<bool, numSampleSlots> pendingUpdate {};
    bool retiring = false; // the module left the rack; freed once the audio thread let go

    // Takes entryMutex. For each slot whose audio thread switched to the published generation,
    // the published asset becomes the held one and the asset held before is released.
    void releaseRetiredAssets();
};

inline constexpr int numSamplePublications = 64;
using SamplePublicationTable = std::array<SamplePublication, numSamplePublications>;

// Message side, with the table's mutex held: one pass of the hand-over over every entry in use;
// frees retiring entries that the audio thread has let go of.
void updateSamplePublications (SamplePublicationTable& table);

// Audio side, lock-free and allocation-free: picks up new hand-overs (acknowledging them) and
// writes eight views per entry with a module id into views, in entry order; returns the count.
int buildSampleSlotViews (SamplePublicationTable& table, std::span<SampleSlotView> views) noexcept;

} // namespace vemla::orvek
