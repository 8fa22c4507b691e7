/*
 * Opens a plug-in's editor inside an X window and undoes it again. The constructor goes from
 * display to view, window, frame and attachment, and any failure on the way ends in close(), which
 * the destructor uses too. The pointers, the window id and the attached flag record how far the
 * opening got, so close() undoes just that much. While the editor is open, the plug-in comes back
 * through queryInterface for the run loop and through resizeView for a new size.
 */
#include "EditorWindow.h"

#include "Plugin.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>

namespace vemla::orvek::hostcalls
{
namespace
{
// As hosts do: a plug-in's framework leaves X errors to its host, and on a display without a
// window manager it names atoms that do not exist there. Xlib's own handler would end the host.
int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

bool displayReachable()
{
    const char* name = std::getenv ("DISPLAY");
    // An empty DISPLAY counts as unset, so no connection is tried.
    if (name == nullptr || *name == 0)
        return false;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay (display);
    return true;
}

EditorWindow::EditorWindow (Vst::IEditController& controller, RunLoop& loop) : runLoop (loop)
{
    try
    {
        if (! displayReachable() || (display = XOpenDisplay (nullptr)) == nullptr)
            throw SetupError ("no X display to open the editor on");
        // Xlib keeps one error handler per process, so this one also covers connections other than
        // this window's.
        XSetErrorHandler (ignoreError);
        view = controller.createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            throw SetupError ("the controller creates no editor");
        if (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            throw SetupError ("the editor does not take an X11 window");
        ViewRect size{};
        view->getSize (&size);
        // X refuses a window with a zero side, and a negative one would turn huge as unsigned: 0
        // or -5 becomes 1.
        const auto width = (unsigned) std::max (size.getWidth(), 1), height = (unsigned) std::max (size.getHeight(), 1);
        const auto screen = DefaultScreen (display);
        window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, width, height, 0,
                                      BlackPixel (display, screen), BlackPixel (display, screen));
        XMapWindow (display, window);
        XFlush (display);
        if (view->setFrame (this) != kResultTrue)
            throw SetupError ("the editor refuses the host's frame");
        // The window's id itself travels in the pointer argument; it is not the address of a
        // variable.
        if (view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) != kResultTrue)
            throw SetupError ("the editor does not attach to the host's window");
        // Set before the run loop check, so that a throw there still makes close() call removed().
        attached = true;
        if (! runLoop.hasHandlers())
            throw SetupError ("the editor registered nothing with the host's run loop");
    }
    catch (...)
    {
        // A constructor that throws gets no destructor call, so what was opened so far is released
        // here.
        close();
        throw;
    }
}

EditorWindow::~EditorWindow()
{
    close();
}

void EditorWindow::close()
{
    if (view != nullptr)
    {
        // The editor leaves the window first, then loses its frame and is released; the window and
        // its connection go last.
        if (attached)
            view->removed();
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
    }
    if (display != nullptr)
    {
        if (window != 0)
            XDestroyWindow (display, window);
        XCloseDisplay (display);
        display = nullptr;
    }
}

tresult PLUGIN_API EditorWindow::resizeView (IPlugView* resized, ViewRect* newSize)
{
    if (resized == nullptr || newSize == nullptr || display == nullptr)
        return kInvalidArgument;
    XResizeWindow (display, window, (unsigned) std::max (newSize->getWidth(), 1),
                   (unsigned) std::max (newSize->getHeight(), 1));
    XFlush (display);
    return resized->onSize (newSize);
}

tresult PLUGIN_API EditorWindow::queryInterface (const TUID iid, void** object)
{
    // The frame is handed out without counting, since addRef and release do nothing: whoever made
    // the EditorWindow decides how long it lives.
    if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *object = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }
    // The run loop is the frame's on Linux: a plug-in asks the frame for it.
    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        return runLoop.queryInterface (iid, object);
    *object = nullptr;
    return kNoInterface;
}
} // namespace vemla::orvek::hostcalls
