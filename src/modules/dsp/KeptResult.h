#pragma once
// A costly function of an argument that mostly holds still from one sample to the next (a pitch,
// cutoff or rate exponent without modulation, an envelope's curve in sustain) is called again only
// when its argument changes. Arguments are compared by their bits, so -0 and +0 (and NaNs) stay
// apart and the kept result is always exactly what the call would return. The three places a
// result is kept in are a voice's own fields (a ChannelState's spare ones).

#include <bit>
#include <cstdint>

namespace vemla::orvek
{

template <typename Result, typename Function>
inline Result callKept (float x, float& keptArgument, Result& keptResult, std::uint8_t& kept, Function function) noexcept
{
    if (kept != 0 && std::bit_cast<std::uint32_t> (x) == std::bit_cast<std::uint32_t> (keptArgument))
        return keptResult;
    keptArgument = x;
    keptResult = function (x);
    kept = 1;
    return keptResult;
}

} // namespace vemla::orvek
