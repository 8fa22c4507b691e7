#pragma once
// The X display's pointer moved and its buttons pressed through the XTest extension, so that a
// window hears of them as of a user's mouse (through the X server and JUCE's X11 layer), and the
// pixels a window shows read back from the X server. Kept apart from JUCE's headers, whose names
// X11's macros would clash with.

#include <cstdint>
#include <vector>

namespace vemla::orvek::testing
{

// Moves the pointer to a point of the screen. False without a display or XTest.
bool movePointerTo (int screenX, int screenY);

// Presses (down) or releases a pointer button: 1 left, 2 middle, 3 right.
bool setPointerButton (int button, bool down);

// The pixels an X window shows, row by row as 0xffRRGGBB; empty when it cannot be read.
std::vector<std::uint32_t> windowPixels (unsigned long window, int width, int height);

} // namespace vemla::orvek::testing
