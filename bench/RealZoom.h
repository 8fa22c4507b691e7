#pragma once
// Takes the open editor of the built plug-in to a zoom the way a user does, with real X input:
// a click on the rack header gives the window the keyboard, Ctrl with the numeric-pad minus or
// plus steps the zoom, and FIT WIDTH is clicked. The zoom reached is read off the window's zoom
// label (100% at first), matched against the label painted here for every zoom from 75 to 200 %.

#include "host/EditorSnapshot.h"

#include <optional>

namespace vemla::orvek::bench
{

// A step of the zoom ("75", "90", "100", "125", "150", "175", "200") or "fit-width"; none for
// anything else.
struct ZoomRequest
{
    int stepPercent = 100; // used when fitWidth is false
    bool fitWidth = false;
};
std::optional<ZoomRequest> parseZoomRequest (const juce::String& text);

struct ZoomResult
{
    int percent = 0;    // as the window's zoom label shows it
    juce::String error; // empty when the zoom was reached and read
};

// The window must show the editor at the given size (editor coordinates = window coordinates).
// At the end the pointer is moved off the window where the screen leaves room, so nothing is
// hovered while the editor is measured.
ZoomResult reachZoom (const host::EditorWindow& window, const ZoomRequest& request);

} // namespace vemla::orvek::bench
