#pragma once
// How a module reads its inputs: a one-channel input feeds every channel, a narrower input
// repeats its last channel, and a polyphonic module runs as many channels as its widest input.

#include "engine/EngineLimits.h"
#include "engine/PortValue.h"

#include <algorithm>
#include <initializer_list>

namespace vemla::orvek
{

// An input that a module reads for each of its voices in one call: its last channel is found
// once, then each voice reads channel n (or the last, if n is past it).
struct InputChannels
{
    const float* voltages;
    int last;

    float operator[] (int n) const noexcept { return voltages[std::min (n, last)]; }
};

inline InputChannels inputChannels (const PortValue& port) noexcept
{
    return { port.voltages, std::max ((int) port.channels, 1) - 1 };
}

// Channel n of an input: a one-channel input feeds every channel, a narrower input repeats its
// last channel.
inline float readInputChannel (const PortValue& port, int n) noexcept
{
    return inputChannels (port)[n];
}

// clamp (widest channel count among the named inputs, 1, 16); an unconnected input counts as 1.
inline int polyphonicChannelCount (const PortArray& inputs, std::initializer_list<int> inputIndices) noexcept
{
    int widest = 1;
    for (int index : inputIndices)
        widest = std::max (widest, (int) inputs[(size_t) index].channels);
    return std::clamp (widest, 1, maxChannels);
}

} // namespace vemla::orvek
