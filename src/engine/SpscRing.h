#pragma once
// A fixed single-producer single-consumer ring. Its storage is allocated once, at construction;
// push and pop copy one entry and never block. It is full when advancing the write position
// would reach the read position, so it holds at most Capacity - 1 entries.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vemla::orvek
{

template <typename Entry, std::uint32_t Capacity> class SpscRing
{
public:
    SpscRing() : entries (std::make_unique<Entry[]> (Capacity)) {}

    static constexpr std::uint32_t capacity() noexcept { return Capacity; }

    // Producer side.
    bool push (const Entry& entry) noexcept
    {
        const auto write = writePosition.load (std::memory_order_relaxed);
        const auto next = (write + 1) % Capacity;
        if (next == readPosition.load (std::memory_order_acquire))
            return false;
        entries[write] = entry;
        writePosition.store (next, std::memory_order_release);
        return true;
    }

    // Consumer side.
    bool pop (Entry& destination) noexcept
    {
        const auto read = readPosition.load (std::memory_order_relaxed);
        if (read == writePosition.load (std::memory_order_acquire))
            return false;
        destination = entries[read];
        readPosition.store ((read + 1) % Capacity, std::memory_order_release);
        return true;
    }

    bool isEmpty() const noexcept
    {
        return readPosition.load (std::memory_order_acquire) == writePosition.load (std::memory_order_acquire);
    }

private:
    std::unique_ptr<Entry[]> entries;
    alignas (64) std::atomic<std::uint32_t> readPosition{0};
    alignas (64) std::atomic<std::uint32_t> writePosition{0};
};

} // namespace vemla::orvek
