/*
 * Turns a grain status into drawing commands and three toggle states, without touching a component
 * itself. grainCitadelDisplay first settles on one status through grainStatusShown, and the text,
 * lamps and toggles are then derived from that copy. Lamps sit at fixed panel coordinates, while
 * the status line and button captions follow the rectangles passed in. The blink phase also
 * arrives as an input, so equal inputs give an equal scene.
 */
#include "panels/displays/GrainCitadelDisplay.h"

#include <algorithm>
#include <cstdint>

namespace vemla::orvek
{
namespace
{
constexpr juce::uint32 captionColour = 0xffe4e7e5;
constexpr juce::uint32 labelColour = 0xffd6dbd8;
constexpr juce::uint32 rowLampColour = 0xffe6cb66;
constexpr juce::uint32 armedBankColour = 0xffffa15c;
constexpr juce::uint32 occupancyColour = 0xff8cbba5;
constexpr juce::uint32 holdLampColour = 0xfff96b53;
constexpr float fontHeight = 10.0f;

constexpr int levelLampY[] = { 50, 75, 100, 125 };
constexpr float levelThresholds[] = { 4.5f, 2.5f, 1.0f, 0.1f };
constexpr juce::uint32 levelColours[] = { 0xffff6350, 0xffead35c, 0xff7fc45c, 0xff7fc45c };
constexpr int timeLampX[] = { 163, 187, 212, 237 };
constexpr int bankLampX[] = { 387, 412, 437, 462 };
constexpr int rowY = 169;
constexpr const char* modeNames[] = { "GRAIN", "STRETCH", "LOOP DELAY", "SPECTRAL" };
constexpr const char* buttonCaptions[] = { "TIME", "HOLD", "TRIG", "BANK", "MUTE", "MUTE" };

// Scales the three colour channels and cuts off the fraction, so 255 becomes 68. Alpha is kept,
// which leaves an unlit lamp as opaque as a lit one.
juce::Colour dimmed (juce::Colour c)
{
    const auto scale = [] (std::uint8_t channel) { return (std::uint8_t) (int) ((float) channel * 0.27027026f); };
    return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
}

void centredText (DisplayScene& scene, const juce::String& text, juce::Rectangle<float> box, juce::uint32 colour)
{
    scene.text (text, box, juce::Colour (colour), fontHeight, false, juce::Justification::centred);
}
} // namespace

GrainCitadelStatus grainStatusShown (const GrainCitadelStatus& cached, const std::array<float, maxParameters>& p)
{
    auto status = cached;
    // Four fields are replaced here; fill, peaks, mutes, armed and occupancy keep their cached
    // values. The casts cut off the fraction, so a knob at 2.9 selects 2.
    if (! status.valid)
    {
        status.mode = (std::uint8_t) (int) p[21];
        status.quality = (std::uint8_t) (int) p[20];
        status.bank = (std::uint8_t) (int) p[26];
        status.hold = p[22] >= 0.5f;
    }
    return status;
}

juce::String grainStatusText (const GrainCitadelStatus& s, bool modeSelectOpen)
{
    juce::String text;
    if (modeSelectOpen)
        text << "MODE > ";
    // One quality number carries three readings: the shift gives 1, 2, 4 or 8 seconds, bit 0
    // selects mono and bit 1 selects 8 bits. Quality 2 therefore reads "4s STEREO 8b". The masks
    // keep the name index and the bank letter within four choices.
    text << modeNames[s.mode & 3] << "  " << (1 << (s.quality & 3)) << "s "
         << ((s.quality & 1) != 0 ? "MONO" : "STEREO") << ((s.quality & 2) != 0 ? " 8b" : " 16b") << "  "
         << (s.hold ? "HOLD " : "REC ") << juce::roundToInt (s.fill * 100.0f) << "%  "
         << (s.armed ? "SAVE > " : "BANK ") << juce::String::charToString ((juce::juce_wchar) ('A' + (s.bank & 3)));
    if (s.failed)
        text << " EMPTY";
    return text;
}

bool grainBlinkPhaseOn (double milliseconds) noexcept
{
    // Counts whole 250 ms steps and lights the even ones: 620 ms is step 2, so lit. The time must
    // fit an unsigned 32-bit integer, since the conversion is undefined outside that range.
    return ((std::uint32_t) milliseconds / 250u) % 2u == 0u;
}

void addGrainStatusLed (DisplayScene& scene, int centreX, int centreY, int diameter, bool lit, juce::Colour colour)
{
    const float d = (float) diameter;
    const float left = (float) centreX - d / 2.0f;
    const float top = (float) centreY - d / 2.0f;
    // The order matters because later ellipses cover earlier ones: ring, then lamp, then
    // highlight. The ring extends one pixel beyond the lamp on each side.
    scene.fillEllipse ({ left - 1.0f, top - 1.0f, d + 2.0f, d + 2.0f }, juce::Colour (0xff0d1011));
    scene.fillEllipse ({ left, top, d, d }, lit ? colour : dimmed (colour));
    if (lit)
        scene.fillEllipse ({ left + 0.18f * d, top + 0.18f * d, 0.4f * d, 0.4f * d }, juce::Colour (0x6bffffff));
}

GrainDisplayModel grainCitadelDisplay (const GrainDisplayInputs& in)
{
    GrainDisplayModel model;
    auto& scene = model.scene;
    const auto s = grainStatusShown (in.status, in.parameters);
    const bool selecting = in.modeSelectOpen;

    const auto info = in.information.toFloat();
    // The margins are taken off the box, and the size stops at zero so that a tiny box cannot give
    // a negative width or height.
    scene.text (grainStatusText (s, selecting),
                { info.getX() + 5.0f, info.getY() + 2.0f, std::max (info.getWidth() - 10.0f, 0.0f),
                  std::max (info.getHeight() - 4.0f, 0.0f) },
                juce::Colour (0xffa3dac2), fontHeight, false, juce::Justification::centredLeft);

    for (int channel = 0; channel < 2; ++channel)
    {
        centredText (scene, channel == 0 ? "IN" : "OUT", { channel == 0 ? 6.0f : 47.0f, 29.0f, 40.0f, 13.0f },
                     captionColour);
        const bool muted = channel == 0 ? s.inputMute : s.outputMute;
        const float peak = channel == 0 ? s.inputPeak : s.outputPeak;
        for (int j = 0; j < 4; ++j)
        {
            // A muted channel ignores its peak and lights just the top lamp.
            const bool lit = muted ? j == 0 : peak >= levelThresholds[j];
            addGrainStatusLed (scene, channel == 0 ? 26 : 67, levelLampY[j], 9, lit, juce::Colour (levelColours[j]));
        }
    }

    const auto bankColour = juce::Colour (s.armed ? armedBankColour : rowLampColour);
    for (int i = 0; i < 4; ++i)
    {
        // The TIME row has two uses: it shows the mode while mode selection is open and the time
        // setting otherwise. It blinks while fill is below 1, but holds steady during selection so
        // that the choice stays readable.
        const int timeIndex = selecting ? s.mode : s.quality;
        const bool timeBlinks = s.fill < 1.0f && ! selecting;
        addGrainStatusLed (scene, timeLampX[i], rowY, 10, i == timeIndex && (! timeBlinks || in.blinkOn),
                           juce::Colour (rowLampColour));
        // An armed bank changes colour and blinks; otherwise its lamp is steady.
        addGrainStatusLed (scene, bankLampX[i], rowY, 10, i == s.bank && (! s.armed || in.blinkOn), bankColour);
        centredText (scene, juce::String (1 << i), { (float) timeLampX[i] - 10.0f, 145.0f, 20.0f, 13.0f },
                     labelColour);
        centredText (scene, juce::String::charToString ((juce::juce_wchar) ('A' + i)),
                     { (float) bankLampX[i] - 10.0f, 145.0f, 20.0f, 13.0f }, labelColour);
        // Bit i belongs to bank i, so an occupancy of 5 puts dots under A and C.
        if ((s.occupancy >> i) & 1)
            addGrainStatusLed (scene, bankLampX[i], 185, 3, true, juce::Colour (occupancyColour));
    }

    addGrainStatusLed (scene, 312, rowY, 15, s.hold, juce::Colour (holdLampColour));

    // buttonCaptions is read with the same index, so its order and length must match the buttons
    // array.
    for (size_t b = 0; b < in.buttons.size(); ++b)
    {
        const auto& r = in.buttons[b];
        centredText (scene, buttonCaptions[b],
                     { (float) (r.getX() + r.getWidth() / 2 - 23), (float) (r.getY() - 17), 46.0f, 13.0f },
                     captionColour);
    }
    centredText (scene, "VEMLA", { 96.0f, 385.0f, 432.0f, 13.0f }, labelColour);

    // Taken from the resolved status, so before a valid report the HOLD toggle follows its knob.
    model.holdOn = s.hold;
    model.inputMuted = s.inputMute;
    model.outputMuted = s.outputMute;
    return model;
}

} // namespace vemla::orvek
