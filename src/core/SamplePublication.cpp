#include "core/SamplePublication.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
// Called with entryMutex held. Between blocks the audio thread reads nothing, and its next block
// takes the published generation before it reads, so what was held before may go too.
void releaseRetiredAsset (SamplePublication& entry, int k, bool audioBetweenBlocks, ReleasedSampleAssets& released)
{
    auto& slot = entry.slots[(size_t) k];
    if (! slot.awaitingAcknowledgement)
        return;

    const auto published = entry.publishedGeneration[(size_t) k].load (std::memory_order_relaxed);
    const auto acknowledged = entry.acknowledgedGeneration[(size_t) k].load (std::memory_order_acquire);
    if (audioBetweenBlocks || (acknowledged != slot.heldGeneration && acknowledged == published))
    {
        letGo (slot.heldAsset, released);
        slot.heldAsset = slot.publishedAsset;
        slot.heldGeneration = published;
        slot.awaitingAcknowledgement = false;
    }
}

bool audioHasTakenLastHandover (const SamplePublication& entry, int k)
{
    return entry.acknowledgedGeneration[(size_t) k].load (std::memory_order_acquire) ==
           entry.publishedGeneration[(size_t) k].load (std::memory_order_relaxed);
}

void handOverPendingSlots (SamplePublication& entry, bool audioBetweenBlocks, ReleasedSampleAssets& released)
{
    for (int k = 0; k < numSampleSlots; ++k)
    {
        // Wait (for a later pass) until the audio thread has taken the previous hand-over, or no
        // longer runs a block that could have missed it.
        if (! entry.pendingUpdate[(size_t) k] || ! (audioBetweenBlocks || audioHasTakenLastHandover (entry, k)))
            continue;

        const std::scoped_lock lock (entry.entryMutex);
        releaseRetiredAsset (entry, k, audioBetweenBlocks, released);
        if (! (audioBetweenBlocks || audioHasTakenLastHandover (entry, k)))
            continue;

        auto& slot = entry.slots[(size_t) k];
        const auto generation = slot.nextGeneration;
        slot.nextGeneration = generation + 1 == 0 ? 1 : generation + 1; // a generation is never 0
        letGo (slot.publishedAsset, released);
        slot.publishedAsset = entry.latestAsset[(size_t) k];
        entry.handoverData[(size_t) k].store (slot.publishedAsset.get(), std::memory_order_relaxed);
        slot.awaitingAcknowledgement = true;
        entry.publishedGeneration[(size_t) k].store (generation, std::memory_order_release);
        entry.pendingUpdate[(size_t) k] = false;
    }
}

// Only the audio thread's own acknowledgements count here: its block has then bound the empty
// views, so the engine keeps no binding into the entry's audio once it is freed.
bool hasLetGoOfEverything (const SamplePublication& entry)
{
    for (int k = 0; k < numSampleSlots; ++k)
        if (entry.pendingUpdate[(size_t) k] || ! audioHasTakenLastHandover (entry, k))
            return false;
    return true;
}

bool hasPendingUpdate (const SamplePublication& entry)
{
    return std::any_of (entry.pendingUpdate.begin(), entry.pendingUpdate.end(), [] (bool pending) { return pending; });
}

// Frees the entry with everything it holds.
void freeEntry (SamplePublication& entry, ReleasedSampleAssets& released)
{
    {
        const std::scoped_lock lock (entry.entryMutex);
        for (int k = 0; k < numSampleSlots; ++k)
        {
            auto& slot = entry.slots[(size_t) k];
            letGo (slot.heldAsset, released);
            letGo (slot.publishedAsset, released);
            slot.heldGeneration = entry.publishedGeneration[(size_t) k].load (std::memory_order_relaxed);
            slot.awaitingAcknowledgement = false;
        }
    }
    for (auto& asset : entry.latestAsset)
        letGo (asset, released);
    entry.moduleId.store (0, std::memory_order_release);
    entry.retiring = false;
}

bool stillWaits (const SamplePublication& entry)
{
    for (int k = 0; k < numSampleSlots; ++k)
        if (entry.pendingUpdate[(size_t) k] ||
            (entry.slots[(size_t) k].awaitingAcknowledgement && entry.slots[(size_t) k].heldAsset != nullptr))
            return true;
    // A retiring entry is freed by the next pass that finds no block running, or by the first pass
    // after a block took its empty hand-overs: the room it takes is never left to a block alone.
    return entry.retiring;
}
} // namespace

void SamplePublication::claimFor (std::uint32_t newModuleId, ReleasedSampleAssets& released)
{
    for (int k = 0; k < numSampleSlots; ++k)
        clearSlotAtOnce (k, released);
    moduleId.store (newModuleId, std::memory_order_release);
}

void SamplePublication::clearSlotAtOnce (int k, ReleasedSampleAssets& released)
{
    minimumGeneration[(size_t) k].store (publishedGeneration[(size_t) k].load() + 1, std::memory_order_release);
    letGo (latestAsset[(size_t) k], released);
    pendingUpdate[(size_t) k] = true;
}

bool WaitingPublication::isEmpty() const
{
    return std::all_of (assets.begin(), assets.end(), [] (const SharedSampleAsset& asset) { return asset == nullptr; });
}

bool placeWaitingPublications (SamplePublicationTable& table, WaitingPublications& waiting,
                               ReleasedSampleAssets& released)
{
    std::size_t placed = 0;
    for (auto& entry : table)
    {
        if (placed == waiting.size())
            break;
        if (entry.moduleId.load (std::memory_order_relaxed) != 0)
            continue;
        auto& module = waiting[placed++];
        entry.claimFor (module.moduleId, released);
        for (int k = 0; k < numSampleSlots; ++k)
            entry.latestAsset[(size_t) k] = std::move (module.assets[(size_t) k]);
    }
    waiting.erase (waiting.begin(), waiting.begin() + (std::ptrdiff_t) placed);
    return placed > 0;
}

std::int64_t bytesKeptByTheRack (const SamplePublicationTable& table, const WaitingPublications& waiting,
                                 const SampleMemoryBudget& budget)
{
    std::vector<const DecodedSampleAsset*> kept;
    for (const auto& module : waiting)
        for (const auto& asset : module.assets)
            kept.push_back (asset.get());
    for (const auto& entry : table)
        if (entry.moduleId.load (std::memory_order_relaxed) != 0 && ! entry.retiring)
            for (const auto& asset : entry.latestAsset)
                kept.push_back (asset.get());
    std::sort (kept.begin(), kept.end());
    kept.erase (std::unique (kept.begin(), kept.end()), kept.end());
    std::int64_t bytes = 0;
    for (const auto* asset : kept)
        if (asset != nullptr && budget.counts (asset->memory))
            bytes += asset->memory.bytes();
    return bytes;
}

void SamplePublication::releaseRetiredAssets (bool audioBetweenBlocks, ReleasedSampleAssets& released)
{
    const std::scoped_lock lock (entryMutex);
    for (int k = 0; k < numSampleSlots; ++k)
        releaseRetiredAsset (*this, k, audioBetweenBlocks, released);
}

bool updateSamplePublications (SamplePublicationTable& table, AudioBlockState& blocks, ReleasedSampleAssets& released)
{
    const bool audioBetweenBlocks = blocks.isBetweenBlocks();
    bool waits = false;
    for (auto& entry : table)
    {
        if (entry.moduleId.load (std::memory_order_relaxed) == 0)
            continue;

        // Its empty hand-overs went out before this pass found no block running: a block from now
        // on takes them before it reads anything, or finds the entry free and is told to let go
        // of the module's bindings (noted before the module id goes, so that it sees the note).
        if (entry.retiring && audioBetweenBlocks && ! hasPendingUpdate (entry))
        {
            blocks.noteFreedUnseen();
            freeEntry (entry, released);
            continue;
        }

        entry.releaseRetiredAssets (audioBetweenBlocks, released);
        handOverPendingSlots (entry, audioBetweenBlocks, released);

        if (entry.retiring && hasLetGoOfEverything (entry))
        {
            freeEntry (entry, released);
            continue;
        }
        waits = waits || stillWaits (entry);
    }
    return waits;
}

int buildSampleSlotViews (SamplePublicationTable& table, std::span<SampleSlotView> views) noexcept
{
    std::size_t count = 0;
    for (auto& entry : table)
    {
        const auto moduleId = entry.moduleId.load (std::memory_order_acquire);
        if (moduleId == 0)
            continue;

        for (int k = 0; k < numSampleSlots; ++k)
        {
            // Take a new hand-over and acknowledge it: from now on the message side may release
            // the asset of the generation before.
            const auto published = entry.publishedGeneration[(size_t) k].load (std::memory_order_acquire);
            if (published != entry.seenGeneration[(size_t) k].load (std::memory_order_relaxed))
            {
                entry.activeData[(size_t) k] = entry.handoverData[(size_t) k].load (std::memory_order_relaxed);
                entry.seenGeneration[(size_t) k].store (published, std::memory_order_relaxed);
                entry.acknowledgedGeneration[(size_t) k].store (published, std::memory_order_release);
            }

            const auto acknowledged = entry.acknowledgedGeneration[(size_t) k].load (std::memory_order_relaxed);
            const auto* asset = acknowledged < entry.minimumGeneration[(size_t) k].load (std::memory_order_acquire)
                                    ? nullptr
                                    : entry.activeData[(size_t) k];

            // The entry was freed or given to another module meanwhile.
            if (entry.moduleId.load (std::memory_order_acquire) != moduleId)
                break;
            if (count == views.size())
                return (int) count;

            auto& view = views[count++];
            view = SampleSlotView{};
            view.moduleId = moduleId;
            view.slot = (std::uint8_t) k;
            if (asset != nullptr && asset->buffer.getNumChannels() >= 1 && asset->buffer.getNumSamples() >= 2)
            {
                const int channels = std::min (asset->buffer.getNumChannels(), 2);
                view.left = asset->buffer.getReadPointer (0);
                view.right = asset->buffer.getReadPointer (channels - 1);
                view.frames = (std::uint64_t) asset->buffer.getNumSamples();
                view.sampleRate = asset->sampleRate;
                view.generation = acknowledged;
                view.channels = (std::uint8_t) channels;
            }
        }
    }
    return (int) count;
}

} // namespace vemla::orvek
