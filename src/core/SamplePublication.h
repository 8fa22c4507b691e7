#pragma once
// The hand-over of decoded samples to the audio thread. Each of the 64 entries serves one sample
// module with eight slots. The message side (whoever holds the table's mutex) queues an asset per
// slot and hands it over under a new generation once the audio thread has acknowledged the
// previous one, or while no audio block runs. An asset is released on the same terms: the audio
// thread reads sample audio only inside a block, and each block takes the newest hand-overs and
// binds every entry's views before it plays. So the audio thread never reads freed audio and never
// waits, and audio is given back even when no audio thread runs at all (a host that suspended the
// plug-in). The message side only lets go of assets; its caller has them freed on another thread.
// A removed module's entry is freed once the audio thread acknowledged its empty hand-overs, or,
// while no block runs, once they went out before a pass found no block running: a later block
// takes them before it reads, or finds the entry free. The engine keeps a module's binding from
// block to block until a view replaces it, so an entry freed the second way tells the next block
// to let go of every binding its views do not name.
// A module whose audio finds every entry taken (removed modules' entries waiting for a block that
// may still read them) waits for room: it takes the first entry a pass frees, so its audio is
// handed over as soon as there is room, whether blocks run or not, and never fails for want of it.

#include "core/RackModel.h"
#include "core/SampleAssets.h"
#include "core/SampleAudioReleaser.h"
#include "engine/SampleSlotView.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace vemla::orvek
{

// The message side's records of one slot.
struct SamplePublicationSlot
{
    SharedSampleAsset heldAsset;      // the asset the audio thread may still be reading
    SharedSampleAsset publishedAsset; // the asset last handed over
    std::uint64_t nextGeneration = 1;
    std::uint64_t heldGeneration = 0; // the generation heldAsset belongs to
    bool awaitingAcknowledgement = false;
};

struct SamplePublication
{
    std::atomic<std::uint32_t> moduleId{ 0 }; // 0 = free
    std::mutex entryMutex;                    // guards slots; always taken inside the table's mutex
    std::array<SamplePublicationSlot, numSampleSlots> slots;

    // Written by the message side: the asset of publishedGeneration, stored before it.
    std::array<std::atomic<const DecodedSampleAsset*>, numSampleSlots> handoverData{};
    std::array<std::atomic<std::uint64_t>, numSampleSlots> publishedGeneration{};
    // The audio thread ignores its asset while its acknowledged generation is below this.
    std::array<std::atomic<std::uint64_t>, numSampleSlots> minimumGeneration{};

    // Audio thread only, except acknowledgedGeneration, which the message side reads.
    std::array<const DecodedSampleAsset*, numSampleSlots> activeData{};
    std::array<std::atomic<std::uint64_t>, numSampleSlots> seenGeneration{};
    std::array<std::atomic<std::uint64_t>, numSampleSlots> acknowledgedGeneration{};

    // Message side only.
    std::array<SharedSampleAsset, numSampleSlots> latestAsset; // none = the slot is cleared
    std::array<bool, numSampleSlots> pendingUpdate{};
    bool retiring = false; // the module left the rack; freed once the audio thread let go

    // A free entry given to the module: every slot starts empty under a new generation, so no block
    // reads what the entry handed over before (it may have been freed before a block took that).
    void claimFor (std::uint32_t newModuleId, ReleasedSampleAssets& released);
    // The audio thread stops using the slot's asset with its next block, before the empty hand-over.
    void clearSlotAtOnce (int k, ReleasedSampleAssets& released);

    // Takes entryMutex. For each slot whose audio thread switched to the published generation (or
    // every slot, between audio blocks), the published asset becomes the held one and the asset
    // held before goes to released.
    void releaseRetiredAssets (bool audioBetweenBlocks, ReleasedSampleAssets& released);
};

inline constexpr int numSamplePublications = 64;
using SamplePublicationTable = std::array<SamplePublication, numSamplePublications>;

// Message side: the audio of a module that found no free entry, per slot (none = empty).
struct WaitingPublication
{
    std::uint32_t moduleId = 0;
    std::array<SharedSampleAsset, numSampleSlots> assets;

    bool isEmpty() const;
};
// In the order the modules began to wait. A module never waits while it has an entry, and the
// modules of a rack are at most as many as the entries, so the list stays as short as a rack.
using WaitingPublications = std::vector<WaitingPublication>;

// Message side, with the table's mutex held: waiting modules take free entries, first come first
// served, their audio queued for the next pass's hand-over. True when one did.
bool placeWaitingPublications (SamplePublicationTable& table, WaitingPublications& waiting,
                               ReleasedSampleAssets& released);

// Message side, with the table's mutex held: the bytes of the budget held by the audio the rack
// still plays or waits to play (an entry's latest, a waiting module's), each asset once. Whatever
// else the budget counts is on its way out: audio only a block may still read (a retiring entry's,
// a slot's replaced asset), audio let go of and not freed yet, or a decode's share.
std::int64_t bytesKeptByTheRack (const SamplePublicationTable& table, const WaitingPublications& waiting,
                                 const SampleMemoryBudget& budget);

// Whether an audio block, which may read published audio, is running. Blocks never overlap (the
// host runs one at a time), so the audio side never races with itself; everything is lock-free.
class AudioBlockState
{
public:
    // Audio thread, before the block reads any publication; again within the block, nothing. Always
    // a read-modify-write, so the block is ordered after the message side's last pass even when the
    // host moved processing to another thread.
    void enter() noexcept { blocks.fetch_or (1, std::memory_order_acq_rel); }

    // Audio thread, after the block's last read of sample audio.
    void leave() noexcept
    {
        if ((blocks.load (std::memory_order_relaxed) & 1) != 0)
            blocks.fetch_add (1, std::memory_order_release);
    }

    // Message side, after its hand-overs: true when no block runs. A block that starts later then
    // sees those hand-overs, and what the blocks before read happened before this call. Both sides
    // change the count with read-modify-writes, so one of them always sees the other.
    bool isBetweenBlocks() noexcept { return (blocks.fetch_add (0, std::memory_order_acq_rel) & 1) == 0; }

    // Message side, before it clears the module id of an entry freed without a block taking its
    // empty hand-overs: the engine may still hold bindings into the entry's audio.
    void noteFreedUnseen() noexcept { freedUnseen.fetch_add (1, std::memory_order_acq_rel); }

    // Audio thread, after the block read every entry's module id: true when an entry was freed
    // unseen since the last call. A block that found such an entry free sees the note.
    bool takeFreedUnseen() noexcept
    {
        const auto freed = freedUnseen.load (std::memory_order_acquire);
        const bool news = freed != seenFreedUnseen;
        seenFreedUnseen = freed;
        return news;
    }

private:
    std::atomic<std::uint64_t> blocks{ 0 }; // odd while a block runs
    std::atomic<std::uint64_t> freedUnseen{ 0 };
    std::uint64_t seenFreedUnseen = 0; // audio thread only
};

// Message side, with the table's mutex held: one pass of the hand-over over every entry in use;
// frees retiring entries that no block can still read (see above). Whether a block runs is asked of
// blocks at the start of the pass. The assets the pass lets go of go to released, for the caller to
// free off its own thread. True while a later pass has work: an asset not yet handed over or one
// the audio thread may still read, or a retiring entry, which a pass frees once its empty hand-overs
// went out before it and no block runs, or once a block took them.
bool updateSamplePublications (SamplePublicationTable& table, AudioBlockState& blocks, ReleasedSampleAssets& released);

// Audio side, lock-free and allocation-free: picks up new hand-overs (acknowledging them) and
// writes eight views per entry with a module id into views, in entry order; returns the count.
int buildSampleSlotViews (SamplePublicationTable& table, std::span<SampleSlotView> views) noexcept;

} // namespace vemla::orvek
