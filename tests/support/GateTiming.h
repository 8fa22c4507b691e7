#pragma once
// Gate timing in a rendered signal, in samples: where a gate rises and how long it stays high
// (high is at least 1 V, as the modules read it).

#include <cstddef>
#include <vector>

namespace vemla::orvek::testing
{

// Sample indices where the signal reaches 1 V from below (a signal high at sample 0 rises there).
inline std::vector<std::size_t> risingEdges (const std::vector<float>& volts)
{
    std::vector<std::size_t> edges;
    for (std::size_t i = 0; i < volts.size(); ++i)
        if (volts[i] >= 1.0f && (i == 0 || volts[i - 1] < 1.0f))
            edges.push_back (i);
    return edges;
}

// Samples from `from` on that stay high.
inline std::size_t highRun (const std::vector<float>& volts, std::size_t from)
{
    std::size_t i = from;
    while (i < volts.size() && volts[i] >= 1.0f)
        ++i;
    return i - from;
}

} // namespace vemla::orvek::testing
