#pragma once
// Key presses and mouse clicks made on the X display through its XTest extension, so that they
// reach a window the way a keyboard's and a mouse's do: through the X server and the window's
// toolkit. Kept apart from JUCE's headers, whose names X11's macros would clash with.

namespace vemla::orvek::host
{

// Holds Ctrl, presses and releases the key of an X key symbol, releases Ctrl. False when there is
// no display, no XTest or no key for the symbol.
bool pressWithControl (unsigned long keySymbol);

// Moves the pointer to a point of the screen; with click, then presses and releases the left
// button there. False when there is no display or no XTest.
bool movePointer (int screenX, int screenY, bool click = false);

// Presses (down) or releases a pointer button where the pointer is: 1 left, 2 middle, 3 right.
// False when there is no display or no XTest.
bool setPointerButton (int button, bool down);

} // namespace vemla::orvek::host
