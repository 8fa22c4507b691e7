/*
 * Passes bank contents from one writing thread to a reader without locks. publish makes the
 * counter odd, stores the data and makes the counter even again; read copies the data and accepts
 * the copy only if the counter was even before and unchanged after. The data itself is held in
 * relaxed atomics, so overlapping access is no data race, and the fences give the order.
 */
#include "hosted/grain/GrainBankSnapshot.h"

#include <algorithm>

namespace vemla::orvek
{

void GrainBankSnapshot::publish (std::uint32_t moduleId, std::uint64_t bankToken, std::uint64_t publishCount,
                                 const GrainBankStores& stores, unsigned bankMask) noexcept
{
    // A plain load and store are enough to advance the counter because there is a single writer; a
    // second one would break the scheme.
    const auto start = counter.load (std::memory_order_relaxed);
    counter.store (start + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (size_t k = 0; k < (size_t) numGrainBanks; ++k)
    {
        // A bank outside the mask keeps the image and count of an earlier publish.
        if ((bankMask & (1u << k)) == 0)
            continue;
        const auto& store = stores[k];
        const auto count = std::min<std::uint32_t> (store.count, (std::uint32_t) GrainBankBlob::maxWords);
        counts[k].store (count, std::memory_order_relaxed);
        for (std::uint32_t i = 0; i < count; i += 2)
        {
            // An odd count leaves the last upper half zero: with 5 words the third pair holds word
            // 4 and 0.
            const std::uint64_t high = i + 1 < count ? store.words[i + 1] : 0;
            images[k][i / 2].store (store.words[i] | (high << 32), std::memory_order_relaxed);
        }
    }

    owner.store (moduleId, std::memory_order_relaxed);
    token.store (bankToken, std::memory_order_relaxed);
    revision.store (publishCount, std::memory_order_relaxed);
    counter.store (start + 2, std::memory_order_release);
}

GrainBankExport GrainBankSnapshot::read (std::uint32_t moduleId, std::uint64_t bankToken,
                                         std::uint64_t lastPublishCount) const
{
    GrainBankExport result;
    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        const auto before = counter.load (std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;

        // Another owner, another bank set, or nothing new since the caller's last copy.
        const auto publishCount = revision.load (std::memory_order_relaxed);
        // A mismatch ends the read without a retry, even when a write is under way; the caller
        // asks again later.
        if (owner.load (std::memory_order_relaxed) != moduleId || token.load (std::memory_order_relaxed) != bankToken ||
            publishCount == lastPublishCount)
            return {};

        bool torn = false;
        for (size_t k = 0; k < (size_t) numGrainBanks && ! torn; ++k)
        {
            const auto count = counts[k].load (std::memory_order_relaxed);
            // Bounds the loop to the size of images before anything is resized or read.
            if (count > GrainBankBlob::maxWords)
            {
                torn = true;
                break;
            }
            auto& bank = result.banks[k];
            bank.resize (count);
            for (std::uint32_t i = 0; i < count; i += 2)
            {
                const auto pair = images[k][i / 2].load (std::memory_order_relaxed);
                bank[i] = (std::uint32_t) pair;
                if (i + 1 < count)
                    bank[i + 1] = (std::uint32_t) (pair >> 32);
            }
        }

        // Keeps the data loads above from moving past the second look at the counter, which would
        // let a mixed copy through.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (! torn && counter.load (std::memory_order_relaxed) == before)
        {
            result.publishCount = publishCount;
            result.bankToken = bankToken;
            result.present = true;
            return result;
        }
    }
    return {};
}

} // namespace vemla::orvek
