#pragma once
// Edge detection for types whose Part keeps the previous input in one of a ChannelState's packed
// aux words (read as a float) instead of lastInputA / lastInputB.

#include "engine/ChannelState.h"
#include "modules/dsp/EdgeDetection.h"

namespace vemla::orvek
{

inline bool risingEdgeKeptIn (float volts, PackedWord& kept) noexcept
{
    float previous = kept.asFloat();
    const bool rising = risingEdge (volts, previous);
    kept.setFloat (previous);
    return rising;
}

} // namespace vemla::orvek
