/*
 * Makes key and pointer events through XTest, each call on a short-lived connection to the default
 * display. The public functions only describe which events to send; withXTest opens the display,
 * checks for the extension, runs them and closes again.
 */
#include "host/RealInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>

namespace vemla::orvek::host
{
namespace
{
// Runs the events on a connection of its own, flushed before it closes.
bool withXTest (const std::function<bool (Display*)>& send)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // send runs only when the extension is present. Its result is the caller's result.
    const bool ok = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) && send (display);
    // Waits until the server has handled the events, so they have taken effect there when the call
    // returns.
    XSync (display, False);
    XCloseDisplay (display);
    return ok;
}
} // namespace

bool pressWithControl (unsigned long keySymbol)
{
    return withXTest (
        [keySymbol] (Display* display)
        {
            const auto control = XKeysymToKeycode (display, XK_Control_L);
            const auto key = XKeysymToKeycode (display, (KeySym) keySymbol);
            // Keycode 0 means the keyboard map has no key for the symbol; checking first means
            // Ctrl is not pressed and left down.
            if (control == 0 || key == 0)
                return false;
            // The last argument of the XTest calls is a delay in milliseconds; CurrentTime is 0,
            // so there is none.
            XTestFakeKeyEvent (display, control, True, CurrentTime);
            XTestFakeKeyEvent (display, key, True, CurrentTime);
            XTestFakeKeyEvent (display, key, False, CurrentTime);
            XTestFakeKeyEvent (display, control, False, CurrentTime);
            return true;
        });
}

bool movePointer (int screenX, int screenY, bool click)
{
    return withXTest (
        [=] (Display* display)
        {
            // Screen -1 stands for the screen the pointer is on.
            XTestFakeMotionEvent (display, -1, screenX, screenY, CurrentTime);
            if (click)
            {
                XTestFakeButtonEvent (display, Button1, True, CurrentTime);
                XTestFakeButtonEvent (display, Button1, False, CurrentTime);
            }
            return true;
        });
}

// A press and its release are separate calls, so a drag is down, movePointer, then up.
bool setPointerButton (int button, bool down)
{
    return withXTest (
        [=] (Display* display)
        {
            XTestFakeButtonEvent (display, (unsigned int) button, down ? True : False, CurrentTime);
            return true;
        });
}

} // namespace vemla::orvek::host
