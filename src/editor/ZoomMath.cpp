/*
 * Turns wheel travel, step counts and view sizes into zoom factors, scroll positions and holder
 * sizes. Nothing is stored here: the caller keeps the zoom and the wheel remainder and passes them
 * back in.
 */
#include "editor/ZoomMath.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

// The epsilon keeps a zoom a rounding error below a step from yielding that same step again. From
// 1.1 the next is 1.25.
float nextZoomStepAbove (float zoom)
{
    for (auto step : zoomSteps)
        if (step > zoom + zoomEpsilon)
            return step;
    return maxZoom;
}

float nextZoomStepBelow (float zoom)
{
    for (auto it = zoomSteps.rbegin(); it != zoomSteps.rend(); ++it)
        if (*it < zoom - zoomEpsilon)
            return *it;
    return minZoom;
}

float zoomAfterSteps (float zoom, int count)
{
    // Seven moves reach either end from anywhere, so larger counts add nothing.
    count = std::clamp (count, -(int) zoomSteps.size(), (int) zoomSteps.size());
    for (; count > 0; --count)
        zoom = nextZoomStepAbove (zoom);
    for (; count < 0; ++count)
        zoom = nextZoomStepBelow (zoom);
    return zoom;
}

juce::Point<int> anchoredViewPosition (juce::Point<int> viewPosition, juce::Point<int> anchor, float oldZoom,
                                       float newZoom)
{
    // Content under the anchor at the old zoom: view 100, anchor 50, zoom 1 to 2 gives 150, then
    // 300 - 50 = 250.
    const double contentX = (double) (viewPosition.x + anchor.x) / (double) oldZoom;
    const double contentY = (double) (viewPosition.y + anchor.y) / (double) oldZoom;
    return { juce::roundToInt (contentX * (double) newZoom - (double) anchor.x),
             juce::roundToInt (contentY * (double) newZoom - (double) anchor.y) };
}

float fitWidthZoom (int viewportWidth, int scrollBarThickness, int canvasWidth)
{
    const float available = (float) std::max (viewportWidth - scrollBarThickness - 1, 1);
    return std::max (minZoom, available / (float) std::max (canvasWidth, 1));
}

juce::Rectangle<int> zoomedSize (int canvasWidth, int canvasHeight, float zoom)
{
    // Rounded up so the last partial pixel stays reachable: 101 at 0.75 is 75.75, hence 76.
    return { 0, 0, (int) std::ceil ((double) canvasWidth * (double) zoom),
             (int) std::ceil ((double) canvasHeight * (double) zoom) };
}

WheelZoom wheelZoomSteps (float remainder, float deltaY, bool smooth)
{
    if (! smooth)
        return { deltaY > 0.0f ? 1 : -1, 0.0f };

    // A change of direction discards travel collected the other way.
    if ((deltaY > 0.0f && remainder < 0.0f) || (deltaY < 0.0f && remainder > 0.0f))
        remainder = 0.0f;
    const float sum = remainder + std::clamp (deltaY, -1.0f, 1.0f);
    // The cast truncates toward zero, so both directions behave alike: a sum of 0.4 gives 2 steps
    // and leaves 0.04.
    const int steps = (int) (sum / smoothWheelPerStep);
    return { steps, sum - (float) steps * smoothWheelPerStep };
}

} // namespace vemla::orvek
