#pragma once
// The one value a module's panel shows as text: a single atomic 32-bit store per sample.

#include <atomic>

namespace vemla::orvek
{

inline void storeReadout (std::atomic<float>& word, float value,
                          std::memory_order order = std::memory_order_relaxed) noexcept
{
    if (order == std::memory_order_relaxed || order == std::memory_order_release)
        word.store (value, order);
    else
        word.exchange (value, order);
}

} // namespace vemla::orvek
