#pragma once
// The pixels an X window shows, read back from the X server. Kept apart from JUCE's headers,
// whose names X11's macros would clash with.

#include <cstdint>
#include <vector>

namespace vemla::orvek::testing
{

// The window's pixels from its top-left corner, row by row as 0xffRRGGBB; empty when they cannot
// be read.
std::vector<std::uint32_t> windowPixels (unsigned long window, int width, int height);

} // namespace vemla::orvek::testing
