#pragma once
// A record of 64-bit words that the audio thread writes and the message thread reads without
// locks: the counter is odd while a write is under way, and a reader retries a torn read.

#include <array>
#include <atomic>
#include <cstdint>

namespace vemla::orvek
{

template <int Words> struct SequenceLockedRecord
{
    std::atomic<std::uint64_t> counter{0};
    std::array<std::atomic<std::uint64_t>, Words> payload{};

    void write (const std::array<std::uint64_t, Words>& words) noexcept
    {
        const auto start = counter.load (std::memory_order_relaxed);
        counter.store (start + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        for (int i = 0; i < Words; ++i)
            payload[(size_t) i].store (words[(size_t) i], std::memory_order_relaxed);
        counter.store (start + 2, std::memory_order_release);
    }

    void publishEmpty() noexcept { write ({}); }

    // False when every attempt met a write in progress.
    bool read (std::array<std::uint64_t, Words>& words, int attempts) const noexcept
    {
        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            const auto before = counter.load (std::memory_order_acquire);
            if ((before & 1) != 0)
                continue;
            for (int i = 0; i < Words; ++i)
                words[(size_t) i] = payload[(size_t) i].load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);
            if (counter.load (std::memory_order_relaxed) == before)
                return true;
        }
        return false;
    }
};

} // namespace vemla::orvek
