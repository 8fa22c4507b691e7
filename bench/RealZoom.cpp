#include "RealZoom.h"

#include "editor/EditorLayout.h"
#include "editor/OrvekLookAndFeel.h"
#include "editor/ZoomMath.h"
#include "host/RealInput.h"

#include <X11/keysym.h>

#include <cmath>

namespace vemla::orvek::bench
{
namespace
{
constexpr int inputSettleMs = 250;

// The zoom label's inside, where its face and text are painted whatever lies behind the button.
juce::Rectangle<int> labelInside (juce::Rectangle<int> button)
{
    return button.withZeroOrigin().reduced (4, 4);
}

// Every zoom's label as the editor paints it, by percent.
struct LabelFaces
{
    explicit LabelFaces (juce::Rectangle<int> buttonBounds)
    {
        OrvekLookAndFeel lookAndFeel;
        juce::TextButton button;
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (buttonBounds.getWidth(), buttonBounds.getHeight());
        for (int percent = 75; percent <= 200; ++percent)
        {
            button.setButtonText (juce::String (percent) + "%");
            juce::Image face (juce::Image::RGB, button.getWidth(), button.getHeight(), true);
            juce::Graphics g (face);
            button.paintEntireComponent (g, true);
            faces.push_back ({ percent, face.getClippedImage (labelInside (buttonBounds)).createCopy() });
        }
        button.setLookAndFeel (nullptr);
    }

    // The percent whose face is nearest the picture, when one matches it closely.
    std::optional<int> read (const juce::Image& picture) const
    {
        std::optional<int> best;
        long long bestDistance = -1;
        int bestWorstLevel = 0;
        for (const auto& [percent, face] : faces)
        {
            long long distance = 0;
            int worstLevel = 0;
            const juce::Image::BitmapData a (face, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (picture, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x)
                {
                    const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
                    for (const int d : { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                         std::abs (p.getBlue() - q.getBlue()) })
                    {
                        distance += d;
                        worstLevel = std::max (worstLevel, d);
                    }
                }
            if (bestDistance < 0 || distance < bestDistance)
            {
                best = percent;
                bestDistance = distance;
                bestWorstLevel = worstLevel;
            }
        }
        // The same code paints both; a few levels allow for another text renderer's rounding.
        if (bestWorstLevel > 8)
            return std::nullopt;
        return best;
    }

    std::vector<std::pair<int, juce::Image>> faces;
};

struct Reader
{
    const host::EditorWindow& window;
    juce::Rectangle<int> label; // window coordinates
    LabelFaces faces;

    // The label once it shows another zoom than before, or what it shows after the time given (a
    // big window of a dense rack takes a while to repaint).
    std::optional<int> readChanged (int before, int waitMs, juce::String& error) const
    {
        for (int waited = 0;; waited += 100)
        {
            host::pumpMessages (100);
            error.clear();
            const auto shown = read (error);
            if ((shown && *shown != before) || waited >= waitMs)
                return shown;
        }
    }

    std::optional<int> read (juce::String& error) const
    {
        const auto picture = window.grab (error);
        if (error.isNotEmpty())
            return std::nullopt;
        const auto inside = labelInside (label) + label.getPosition();
        const auto shown = faces.read (picture.getClippedImage (inside));
        if (! shown)
            error = "the zoom label shows no zoom from 75 to 200 %";
        return shown;
    }
};

bool clickAt (const host::EditorWindow& window, juce::Rectangle<int> area)
{
    const auto point = window.screenBounds().getPosition() + area.getCentre();
    return host::movePointer (point.x, point.y, true);
}
} // namespace

std::optional<ZoomRequest> parseZoomRequest (const juce::String& text)
{
    if (text == "fit-width")
        return ZoomRequest{ 100, true };
    for (const float step : zoomSteps)
        if (text == juce::String (juce::roundToInt (step * 100.0f)))
            return ZoomRequest{ juce::roundToInt (step * 100.0f), false };
    return std::nullopt;
}

ZoomResult reachZoom (const host::EditorWindow& window, const ZoomRequest& request)
{
    const auto bounds = window.screenBounds();
    const auto layout = layoutEditor (bounds.getWidth(), bounds.getHeight(), false);
    const auto header = layout.rackHeader.getPosition();
    Reader reader{ window, layout.zoomResetButton + header, LabelFaces (layout.zoomResetButton) };

    ZoomResult result;
    auto shown = reader.read (result.error);
    if (! shown)
        return result;
    if (*shown != 100)
    {
        result.error = "the editor opened at " + juce::String (*shown) + " %, not 100 %";
        return result;
    }

    // The window takes the keyboard once it is clicked; the rack's title does nothing else.
    if (! clickAt (window, layout.rackTitleLabel + header))
    {
        result.error = "no XTest extension on the display";
        return result;
    }
    host::pumpMessages (inputSettleMs);

    // FIT WIDTH may keep 100 %: then the label stays as it is.
    if (request.fitWidth)
    {
        clickAt (window, layout.fitWidthButton + header);
        shown = reader.readChanged (*shown, 2000, result.error);
    }
    // Each press must move the label one step.
    while (shown && ! request.fitWidth && *shown != request.stepPercent)
    {
        const bool in = request.stepPercent > *shown;
        host::pressWithControl (in ? XK_KP_Add : XK_KP_Subtract);
        const int expected = juce::roundToInt (
            100.0f * (in ? nextZoomStepAbove ((float) *shown / 100.0f) : nextZoomStepBelow ((float) *shown / 100.0f)));
        shown = reader.readChanged (*shown, 10000, result.error);
        if (shown && *shown != expected)
        {
            result.error = juce::String ("Ctrl with the numeric-pad ") + (in ? "plus" : "minus") +
                           " took the zoom to " + juce::String (*shown) + " %, not " + juce::String (expected) + " %";
            return result;
        }
    }
    if (! shown)
        return result;
    result.percent = *shown;

    // Off the window, where the screen leaves room.
    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    const juce::Point<int> away (screen.getRight() - 1, screen.getBottom() - 1);
    if (! bounds.contains (away))
        host::movePointer (away.x, away.y);
    host::pumpMessages (inputSettleMs);
    return result;
}

} // namespace vemla::orvek::bench
