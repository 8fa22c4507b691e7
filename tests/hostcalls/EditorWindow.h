// The plug-in's editor in an X window of the host's own, attached through a frame that also offers
// the host's run loop: from then on the editor's framework takes the host's UI thread, the one
// that attached it, as its message thread, and is served only when the host runs the loop.
#pragma once

#include "RunLoop.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

struct _XDisplay;

namespace vemla::orvek::hostcalls
{
// Whether an X display answers where DISPLAY points.
bool displayReachable();

class EditorWindow : public IPlugFrame
{
public:
    // Opens the controller's editor and attaches it; throws SetupError when there is no display or
    // the plug-in gives or attaches no editor.
    EditorWindow (Vst::IEditController& controller, RunLoop& loop);
    // Removes the editor and closes the window, as a host closes a plug-in's window.
    ~EditorWindow();
    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

    // Follows the editor's size, and tells the editor the size it got.
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override;

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    void close();

    RunLoop& runLoop;
    _XDisplay* display = nullptr;
    unsigned long window = 0;
    IPlugView* view = nullptr;
    bool attached = false;
};
} // namespace vemla::orvek::hostcalls
