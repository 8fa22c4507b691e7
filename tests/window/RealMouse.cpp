/*
 * Fakes pointer input and reads a window's pixels back, both through the X server. Each public
 * function opens its own TestDisplay, whose display is null when the server or XTest is absent, so
 * one null test covers both failures. A button pressed by one call is released by another on a new
 * connection, as the server keeps the held state.
 */
#include "window/RealMouse.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace vemla::orvek::testing
{
namespace
{
// A display connection with XTest, closed at the end of the scope.
struct TestDisplay
{
    TestDisplay() : display (XOpenDisplay (nullptr))
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (display != nullptr && ! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
        {
            XCloseDisplay (display);
            display = nullptr;
        }
    }
    ~TestDisplay()
    {
        if (display != nullptr)
        {
            // Waits until the server has handled the buffered requests, so a faked event has been
            // processed before the caller goes on.
            XSync (display, False);
            XCloseDisplay (display);
        }
    }
    Display* display;
};

// The shift that brings a channel mask's lowest bit to bit 0.
int maskShift (unsigned long mask)
{
    // A mask of 0xff00 gives 8. A zero mask gives 0 at once; without that test the loop would not
    // end.
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}
} // namespace

bool movePointerTo (int screenX, int screenY)
{
    TestDisplay x;
    // Screen -1 stands for the screen the pointer is on.
    return x.display != nullptr && XTestFakeMotionEvent (x.display, -1, screenX, screenY, CurrentTime) != 0;
}

bool setPointerButton (int button, bool down)
{
    TestDisplay x;
    return x.display != nullptr &&
           XTestFakeButtonEvent (x.display, (unsigned int) button, down ? True : False, CurrentTime) != 0;
}

std::vector<std::uint32_t> windowPixels (unsigned long window, int width, int height)
{
    TestDisplay x;
    if (x.display == nullptr)
        return {};
    XSync (x.display, False);
    XImage* image =
        XGetImage (x.display, (Window) window, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    const int shifts[] = { maskShift (image->red_mask), maskShift (image->green_mask), maskShift (image->blue_mask) };
    std::vector<std::uint32_t> pixels ((size_t) width * (size_t) height);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
        {
            const auto p = XGetPixel (image, px, py);
            const auto r = (p & image->red_mask) >> shifts[0], g = (p & image->green_mask) >> shifts[1],
                       b = (p & image->blue_mask) >> shifts[2];
            pixels[(size_t) py * (size_t) width + (size_t) px] = 0xff000000u | (std::uint32_t) (r << 16 | g << 8 | b);
        }
    XDestroyImage (image);
    return pixels;
}

} // namespace vemla::orvek::testing
