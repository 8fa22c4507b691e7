#pragma once
// Key presses made on the X display through its XTest extension, so that they reach a window the
// way a keyboard's do: through the X server and JUCE's X11 layer. Kept apart from JUCE's headers,
// whose names X11's macros would clash with.

namespace vemla::orvek::testing
{

// Holds Ctrl, presses and releases the key of an X key symbol, releases Ctrl. False when there is
// no display, no XTest or no key for the symbol.
bool pressWithControl (unsigned long keySymbol);

} // namespace vemla::orvek::testing
