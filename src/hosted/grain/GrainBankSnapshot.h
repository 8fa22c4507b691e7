#pragma once
// How a grain-citadel slot's four bank stores reach the message thread: the audio thread writes
// them into a snapshot under a sequence counter, and the processor copies them out without locks
// whenever the slot's publish count has moved since it last looked.

#include "hosted/grain/GrainBank.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vemla::orvek
{

// One bank of a slot: room for the largest blob and the words in use (0 = empty).
struct GrainBankStore
{
    std::array<std::uint32_t, GrainBankBlob::maxWords> words{};
    std::uint32_t count = 0;
};

using GrainBankStores = std::array<GrainBankStore, numGrainBanks>;

// What the message thread copies out: present only when the snapshot held the module with the
// token asked for and a publish count other than the one the caller already has.
struct GrainBankExport
{
    std::array<std::vector<std::uint32_t>, numGrainBanks> banks;
    std::uint64_t publishCount = 0;
    std::uint64_t bankToken = 0;
    bool present = false;
};

class GrainBankSnapshot
{
public:
    static constexpr int readAttempts = 3;

    // Audio thread: the banks whose bit (bit k = bank k) is set in the mask, then the owner.
    void publish (std::uint32_t moduleId, std::uint64_t bankToken, std::uint64_t publishCount,
                  const GrainBankStores& stores, unsigned bankMask) noexcept;

    // Message thread; never waits: a read that keeps meeting the writer reports nothing.
    GrainBankExport read (std::uint32_t moduleId, std::uint64_t bankToken, std::uint64_t lastPublishCount) const;

private:
    static constexpr int wordPairs = (int) GrainBankBlob::maxWords / 2;

    std::atomic<std::uint64_t> counter{ 0 };
    std::atomic<std::uint32_t> owner{ 0 };
    std::atomic<std::uint64_t> token{ 0 };
    std::atomic<std::uint64_t> revision{ 0 };
    std::array<std::atomic<std::uint32_t>, numGrainBanks> counts{};
    // Two words to a store, the lower word first.
    std::array<std::array<std::atomic<std::uint64_t>, wordPairs>, numGrainBanks> images{};
};

} // namespace vemla::orvek
