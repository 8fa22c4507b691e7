/*
 * Opens a plug-in's editor in a window on the desktop and saves what the screen shows there as a
 * PNG. snapshotEditor runs the whole path: the EditorWindow constructor opens the display and
 * shows the editor, pumped messages give it time to draw, and writePng grabs the pixels and
 * encodes them. Display access has a Windows and an X11 form with the same three functions, so the
 * code after them is common to both. When construction fails, failure holds the reason and there
 * is no window, which the later calls check.
 */
#include "host/EditorSnapshot.h"

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace juce
{
// JUCE's own step of its message loop (modal loops are off in this build).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vemla::orvek::host
{
namespace
{
#ifdef _WIN32
// The desktop's device context stands for the display on Windows.
struct DisplayCloser
{
    // Matches GetDC (nullptr): a context obtained that way is released, not deleted.
    void operator() (HDC screenDc) const { ReleaseDC (nullptr, screenDc); }
};
using DisplayPtr = std::unique_ptr<std::remove_pointer_t<HDC>, DisplayCloser>;

DisplayPtr openDisplay (juce::String& error)
{
    DisplayPtr display (GetDC (nullptr));
    if (display == nullptr)
        error = "no desktop to open the editor on";
    return display;
}

// Covers the primary monitor only, so a window on another one counts as not fitting the display.
juce::Rectangle<int> displayBounds (HDC)
{
    return { 0, 0, GetSystemMetrics (SM_CXSCREEN), GetSystemMetrics (SM_CYSCREEN) };
}

// The screen's pixels in the rectangle, copied from the desktop (what is on screen there).
juce::Image grabScreen (HDC screenDc, juce::Rectangle<int> area, juce::String& error)
{
    HDC memoryDc = CreateCompatibleDC (screenDc);
    HBITMAP bitmap = CreateCompatibleBitmap (screenDc, area.getWidth(), area.getHeight());
    HGDIOBJ previous = SelectObject (memoryDc, bitmap);
    const bool copied = BitBlt (memoryDc, 0, 0, area.getWidth(), area.getHeight(), screenDc, area.getX(),
                                area.getY(), SRCCOPY) != 0;
    // GetDIBits requires that the bitmap is not selected into a device context, so the old object
    // goes back first.
    SelectObject (memoryDc, previous);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = area.getWidth();
    info.bmiHeader.biHeight = -area.getHeight(); // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding, so a pixel sits at y * width + x.
    std::vector<juce::uint32> pixels ((size_t) area.getWidth() * (size_t) area.getHeight());
    // Skipped when the copy failed. The result is kept until the bitmap and context are deleted,
    // so both outcomes free them.
    const bool read = copied && GetDIBits (memoryDc, bitmap, 0, (UINT) area.getHeight(), pixels.data(), &info,
                                           DIB_RGB_COLORS) != 0;
    DeleteObject (bitmap);
    DeleteDC (memoryDc);
    if (! read)
    {
        error = "could not read the screen";
        return {};
    }
    juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00336699 gives 0x33,
            // 0x66, 0x99.
            const auto pixel = pixels[(size_t) y * (size_t) area.getWidth() + (size_t) x];
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8),
                                                    (juce::uint8) pixel));
        }
    return picture;
}
#else
struct DisplayCloser
{
    void operator() (Display* display) const { XCloseDisplay (display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openDisplay (juce::String& error)
{
    const char* displayName = std::getenv ("DISPLAY");
    // XOpenDisplay (nullptr) reads DISPLAY itself. An empty variable is treated like an unset one,
    // and the message below makes the same distinction.
    DisplayPtr display (displayName != nullptr && *displayName != 0 ? XOpenDisplay (nullptr) : nullptr);
    if (display == nullptr)
        error = "no X display to open the editor on (DISPLAY is " +
                juce::String (displayName != nullptr && *displayName != 0 ? "not reachable" : "not set") +
                "); run it under a virtual display: xvfb-run -a -s '-screen 0 1600x1000x24' orvek-host "
                "--editor-snapshot FILE.png";
    return display;
}

juce::Rectangle<int> displayBounds (Display* display)
{
    return { 0, 0, DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)) };
}

// The screen's pixels in the rectangle, read from the root window (what is on screen there).
juce::Image grabScreen (Display* display, juce::Rectangle<int> area, juce::String& error)
{
    const auto root = DefaultRootWindow (display);
    // X reports an error for a rectangle that reaches outside the screen, so the caller has to
    // check the bounds first, as EditorWindow::grab does.
    XImage* image = XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                               (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        error = "could not read the screen";
        return {};
    }
    juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            // The shifts expect eight bits per colour, with red in the highest of the three bytes
            // and blue in the lowest.
            picture.setPixelAt (x, y,
                                juce::Colour ((juce::uint8) ((pixel & image->red_mask) >> 16),
                                              (juce::uint8) ((pixel & image->green_mask) >> 8),
                                              (juce::uint8) (pixel & image->blue_mask)));
        }
    // Frees the pixel data along with the image structure.
    XDestroyImage (image);
    return picture;
}
#endif

// The host's window around the editor: it follows the editor's size.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& e) : editor (e)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
    }
    void resized() override { editor.setBounds (getLocalBounds()); }
    // Works as a pair with resized(): a new window size goes to the editor, and a size the editor
    // picks itself comes back to the window. The exchange ends once both agree, since setting an
    // unchanged size does not call resized() again.
    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }

private:
    // Not owned. EditorWindow::Parts holds the editor.
    juce::AudioProcessorEditor& editor;
};
} // namespace

bool wantsEditorSnapshot (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--editor-snapshot") == 0)
            return true;
    return false;
}

void prepareForWindows()
{
    // JUCE regards the process as a standalone application once this pointer is set. The function
    // returns null because there is no application object to create.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
}

void pumpMessages (int milliseconds)
{
    // The time is checked between messages, so a slow handler can run past the end. The short
    // sleep keeps an empty queue from using a whole core.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

// The display comes first so that it is destroyed last, after the editor and window. The
// destructor of EditorWindow resets those two itself, in the order they need.
struct EditorWindow::Parts
{
    DisplayPtr display;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
};

EditorWindow::EditorWindow (juce::AudioPluginInstance& plugin, int width, int height) : parts (std::make_unique<Parts>())
{
    // The display is tried before the plug-in is asked for anything, so without one no editor is
    // created. Each early return leaves the window null.
    parts->display = openDisplay (failure);
    if (parts->display == nullptr)
        return;
    if (! plugin.hasEditor())
    {
        failure = "the plug-in has no editor";
        return;
    }
    // The caller has to delete the editor it gets from JUCE, so parts takes ownership at once.
    parts->editor.reset (plugin.createEditorIfNeeded());
    if (parts->editor == nullptr)
    {
        failure = "the plug-in did not create its editor";
        return;
    }

    parts->window = std::make_unique<HostWindow> (*parts->editor);
    auto& window = *parts->window;
    // Placed in the screen's corner to leave the most room, because grab() refuses a window that
    // is partly outside the display.
    window.setTopLeftPosition (0, 0);
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (false);
    // The plug-in's view takes a new size only once it is attached to the window.
    if (width > 0 && height > 0)
    {
        // Gives the view time to be attached. With a width or height of 0 or less this is skipped
        // and the editor keeps its own size.
        pumpMessages (200);
        window.setSize (width, height);
    }
}

EditorWindow::~EditorWindow()
{
    // The editor goes while its window is still on the desktop: its embedded view may hold the
    // keyboard, and lets go of it through the window's peer.
    if (parts->window != nullptr)
        parts->window->removeChildComponent (parts->editor.get());
    parts->editor.reset();
    if (parts->window != nullptr)
        parts->window->removeFromDesktop();
    parts->window.reset();
    // Handles messages that closing the window left in the queue, while the display is still open.
    pumpMessages (50);
}

juce::Rectangle<int> EditorWindow::screenBounds() const
{
    return parts->window != nullptr ? parts->window->getScreenBounds() : juce::Rectangle<int>();
}

juce::Image EditorWindow::grab (juce::String& error) const
{
    if (parts->window == nullptr)
    {
        error = failure;
        return {};
    }
    const auto screen = displayBounds (parts->display.get());
    const auto area = screenBounds();
    // An editor partly off the screen has no complete pixels to copy, so this is an error giving
    // both sizes rather than a cropped picture.
    if (! screen.contains (area))
    {
        error = "the editor (" + juce::String (area.getWidth()) + " x " + juce::String (area.getHeight()) +
                ") does not fit the display (" + juce::String (screen.getWidth()) + " x " +
                juce::String (screen.getHeight()) + ")";
        return {};
    }
    return grabScreen (parts->display.get(), area, error);
}

// Returns an empty string on success and otherwise the reason, from the grab or from the file.
juce::String EditorWindow::writePng (const juce::File& png) const
{
    juce::String error;
    const auto picture = grab (error);
    if (error.isNotEmpty())
        return error;
    // A FileOutputStream on an existing file writes after its old content, so the file has to go
    // first. A failed grab returns before this and leaves an earlier picture in place.
    png.deleteFile();
    juce::FileOutputStream out (png);
    juce::PNGImageFormat format;
    if (! out.openedOk() || ! format.writeImageToStream (picture, out))
        return "could not write " + png.getFullPathName();
    return {};
}

juce::String snapshotEditor (juce::AudioPluginInstance& plugin, const juce::File& png, const SnapshotOptions& options)
{
    EditorWindow window (plugin, options.width, options.height);
    // Checked before the wait, so a failed start is reported without spending the settling time.
    if (window.error().isNotEmpty())
        return window.error();
    pumpMessages (options.settleMilliseconds);
    return window.writePng (png);
}

} // namespace vemla::orvek::host
