/*
 * Sends a Ctrl chord through a display connection that is opened and closed within the one call,
 * so nothing is shared between presses.
 */
#include "window/RealKeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vemla::orvek::testing
{

bool pressWithControl (unsigned long keySymbol)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const auto control = XKeysymToKeycode (display, XK_Control_L);
    const auto key = XKeysymToKeycode (display, (KeySym) keySymbol);
    // XKeysymToKeycode gives 0 for a symbol that no key carries. Nothing is sent in that case, so
    // Ctrl is not left held down.
    const bool ok = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) && control != 0 && key != 0;
    if (ok)
    {
        XTestFakeKeyEvent (display, control, True, CurrentTime);
        XTestFakeKeyEvent (display, key, True, CurrentTime);
        XTestFakeKeyEvent (display, key, False, CurrentTime);
        XTestFakeKeyEvent (display, control, False, CurrentTime);
        XSync (display, False);
    }
    XCloseDisplay (display);
    return ok;
}

} // namespace vemla::orvek::testing
