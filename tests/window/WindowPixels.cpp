/*
 * Copies a window's contents from the X server into a vector of opaque pixels, on a display
 * connection opened for the one call. A missing display and a failed XGetImage both lead to an
 * empty vector.
 */
#include "window/WindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vemla::orvek::testing
{
namespace
{
// The shift that brings a channel mask's lowest bit to bit 0.
int maskShift (unsigned long mask)
{
    int shift = 0;
    for (; mask != 0 && (mask & 1) == 0; mask >>= 1)
        ++shift;
    return shift;
}
} // namespace

std::vector<std::uint32_t> windowPixels (unsigned long window, int width, int height)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    std::vector<std::uint32_t> pixels;
    if (XImage* image =
            XGetImage (display, (Window) window, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap))
    {
        const unsigned long masks[] = { image->red_mask, image->green_mask, image->blue_mask };
        pixels.resize ((size_t) width * (size_t) height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                std::uint32_t argb = 0;
                // The masks run red, green, blue, and each pass moves the earlier channels up by 8
                // bits: 0x12, 0x34 and 0x56 become 0x123456. This needs channels 8 bits wide.
                for (const auto mask : masks)
                    argb = (argb << 8) | (std::uint32_t) ((pixel & mask) >> maskShift (mask));
                pixels[(size_t) y * (size_t) width + (size_t) x] = 0xff000000u | argb;
            }
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return pixels;
}

} // namespace vemla::orvek::testing
