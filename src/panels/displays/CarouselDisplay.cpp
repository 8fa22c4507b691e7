/*
 * Turns a sequencer snapshot into drawable text and step lamps. carouselDisplayValues supplies the
 * values, using the live snapshot when it is valid and the knob settings otherwise; both scene
 * builders then work from such values. The valid flag stays 0 in the knob-based case, and the
 * builders rely on it to show BASE instead of LIVE and to light no current step.
 */
#include "panels/displays/CarouselDisplay.h"

#include "editor/KnobValueText.h"
#include "modules/dsp/CarouselWindow.h"
#include "panels/displays/DisplayTexts.h"

namespace vemla::orvek
{
namespace
{
using Rect = juce::Rectangle<float>;

constexpr const char* orderNames[] = { "FORWARD", "REVERSE", "PENDULUM", "RANDOM", "ADDRESS" };
constexpr const char* outputNames[] = { "CV", "GATE", "TRIG", "CLOCK", "END" };
constexpr int rateParameter = 0, lengthParameter = 1, directionParameter = 2, gateWidthParameter = 3,
              runParameter = 7, firstParameter = 25;

} // namespace

// The array p must reach at least index 25 when the cache is not valid. Fields not set from p keep
// whatever the cache held.
CarouselSnapshot carouselDisplayValues (const CarouselSnapshot& cache, const float* p)
{
    if (cache.valid != 0)
        return cache;
    auto v = cache;
    v.window = carouselWindow (p[firstParameter], p[lengthParameter], 0.0f, 0.0f, 0.0f, 0.0f);
    v.absoluteStep = v.window.firstStep;
    // Held to 0..4 so that it fits the five entries of orderNames.
    v.directionMode = (std::uint8_t) juce::jlimit (0, 4, roundHalfAway (p[directionParameter]));
    v.running = p[runParameter] >= 0.5f ? 1 : 0;
    v.shownTempo = p[rateParameter];
    v.gateFraction = p[gateWidthParameter];
    return v;
}

DisplayScene makeCarouselStepRow (const CarouselSnapshot& values, int panelWidth, juce::Colour caption)
{
    DisplayScene scene;
    // A panel 432 wide gives a pitch of 50, so step 0 is centred on 41 and its lamp on 16.
    const float pitch = (float) (panelWidth - 32) / 8.0f;
    const auto& window = values.window;
    for (int j = 0; j < carouselSteps; ++j)
    {
        const float cx = 16.0f + ((float) j + 0.5f) * pitch;
        const bool inside = carouselStepInWindow (j, window);
        const bool current = values.valid != 0 && j == values.absoluteStep;
        scene.fillEllipse (Rect (cx - 30.0f, 150.0f, 10.0f, 10.0f), juce::Colours::black.withAlpha (0.82f));
        // The inner disc shares its centre with the dark ring, 25 left of cx. The current step's
        // colour wins over the in-window colour.
        scene.fillEllipse (Rect (cx - 28.3f, 151.7f, 6.6f, 6.6f),
                           juce::Colour (current ? 0xffffbd58 : inside ? 0xff68a184 : 0xff282622));
        scene.text (inside ? juce::String (carouselRelativeStep (j, window) + 1) + "/" + juce::String (window.length)
                           : juce::String ("OUT"),
                    sceneRect (juce::roundToInt (cx) - 16, 148, 50, 14), caption.withAlpha (inside ? 0.9f : 0.55f), 10.0f,
                    true);
    }
    return scene;
}

DisplayScene makeCarouselDisplay (const CarouselDisplayInput& in)
{
    DisplayScene scene;
    const auto& v = in.values;
    const bool live = v.valid != 0;
    const int x = in.box.getX(), y = in.box.getY(), w = in.box.getWidth();
    const int first = v.window.firstStep, length = v.window.length;

    juce::StringArray order;
    // The order wraps past the last step and is shown counting from 1: if carouselSteps is 8,
    // first 6 and length 4 give 7>8>1>2.
    for (int i = 0; i < length; ++i)
        order.add (juce::String (((first + i) % carouselSteps) + 1));

    const juce::Colour colour (0xffa4dec0);
    const int c = (w - 24) / 3;
    // Steps and positions are stored from 0 and shown from 1. INT or EXT appears only for live
    // values, because the clock connection is not known from the knobs.
    const juce::String texts[] = {
        (live ? "LIVE CV1" : "BASE") + juce::String (" / STEP ") + juce::String (v.absoluteStep + 1) + " / POS "
            + juce::String (v.position + 1) + "/" + juce::String (length),
        "FIRST " + juce::String (first + 1) + " / LEN " + juce::String (length) + " / " + order.joinIntoString (">"),
        juce::String (orderNames[juce::jlimit (0, 4, (int) v.directionMode)]) + (v.running != 0 ? " RUN" : " STOP")
            + " / " + (live ? (v.clockConnected != 0 ? "EXT " : "INT ") : "BASE ") + formatTempo (v.shownTempo)
            + (v.resetPending != 0 ? " WAIT" : ""),
    };
    const int columnX[] = { x + 14, x + c + 8, x + 2 * c + 8 };
    for (int t = 0; t < 3; ++t)
        scene.text (texts[t], sceneRect (columnX[t], y + 2, c - 10, 13), colour, 11.0f, true);

    for (int k = 0; k < 5; ++k)
        scene.text (juce::String (outputNames[k]) + " " + voltageText (in.outputs[(size_t) k]),
                    sceneRect (x + 8 + 82 * k, y + 16, 78, 11), colour, 10.0f, false);

    auto timing = "WIDTH " + juce::String (juce::roundToInt (100.0f * v.gateFraction)) + "%";
    // Until a step has been seen there is no last gate to describe, so dashes stand in for it.
    // Gate times are in milliseconds and are scaled to seconds for formatSeconds.
    if (v.stepSeen != 0)
        timing += " / LAST " + juce::String (juce::roundToInt (100.0f * v.lastGateFraction)) + "% "
                  + (v.lastGateOn != 0 ? formatSeconds (v.lastGateLengthMs * 0.001) : juce::String ("REST"));
    else
        timing += " / LAST --";
    timing += " / LEFT " + formatSeconds (v.gateTimeLeftMs * 0.001);
    // The five output texts end at x + 414, so this one starts clear of them at x + 426 and stops
    // 8 short of the box's right edge.
    scene.text (timing, sceneRect (x + 426, y + 16, w - 434, 11), juce::Colour (0xff8aaf9e), 10.0f, false);
    return scene;
}

} // namespace vemla::orvek
