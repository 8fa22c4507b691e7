/*
 * Draws eight memory cells with their levels, the share of the read head on each and the cell
 * being written. memorySnapshotShown first picks the reported record or one made from the knobs,
 * and memoryTerraceDisplay lays that out, asking memoryReadWeights for the read shares. Read
 * positions and the window start count from 1, whereas writeCell and the array indices count from
 * 0, so conversions between the two subtract one.
 */
#include "panels/displays/MemoryTerraceDisplay.h"

#include "panels/displays/DisplayTexts.h"

#include "editor/KnobValueText.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr juce::uint32 brightColour = 0xff9ddac2;
constexpr juce::uint32 dimColour = 0xff85aa9e;
constexpr juce::uint32 writeColour = 0xffdfbc7b;

// Positions in the snapshot's parameters array. The knob fallback copies the first eight knobs
// there unchanged, so this order must also be the knob order.
enum : size_t
{
    readPositionValue,
    writeFirstValue,
    writeLengthValue,
    writeModeValue,
    readCvDepthValue,
    glideValue,
    readGainValue,
    readOffsetValue,
};

juce::String cellLetter (int i)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + i));
}

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int nearestEven (double x)
{
    return (int) std::nearbyint (x);
}
} // namespace

MemorySnapshot memorySnapshotShown (const MemorySnapshot& cached, const std::array<float, maxParameters>& p)
{
    auto s = cached;
    if (s.valid)
        return s;
    std::copy_n (p.begin(), 8, s.parameters.begin());
    s.cellChannels.fill (1);
    s.readPosition = p[0];
    // The knob counts cells from 1, so 3 becomes index 2, cell C. The limits keep the index within
    // the eight cells.
    s.writeCell = (std::uint8_t) std::clamp (nearestEven (p[1]) - 1, 0, 7);
    s.writeLength = (std::uint8_t) std::clamp (nearestEven (p[2]), 1, 8);
    s.trackMode = p[3] >= 0.5f ? 1 : 0;
    return s;
}

std::array<float, 8> memoryReadWeights (float readPosition)
{
    std::array<float, 8> weights{};
    // The upper limit is the largest float below 8, so i0 stays at 7 or less. Position 3.25
    // becomes 2.25 and gives C 0.75 and D 0.25; position 8.5 becomes 7.5 and splits evenly between
    // H and A.
    const float p = std::clamp (readPosition - 1.0f, 0.0f, 7.9999995f);
    const int i0 = (int) p;
    const float f = p - (float) i0;
    weights[(size_t) i0] = 1.0f - f;
    weights[(size_t) ((i0 + 1) % 8)] += f;
    return weights;
}

DisplayScene memoryTerraceDisplay (const MemorySnapshot& s, juce::Rectangle<int> info, juce::Rectangle<int> out)
{
    DisplayScene scene;
    const auto line = [&scene] (const juce::String& text, int x, int y, int width, juce::uint32 colour,
                                float height = 10.0f) {
        scene.text (text, juce::Rectangle<int> (x, y, width, 13).toFloat(), juce::Colour (colour), height, false);
    };
    const bool live = s.valid != 0;
    const auto& v = s.parameters;

    line (juce::String (live ? "LIVE" : "BASE") + " / READ " + fixedText (s.readPosition, 2) + " / WRITE "
              + cellLetter (s.writeCell) + " / " + (s.trackMode != 0 ? "TRACK" : "SNAP"),
          info.getX() + 14, info.getY() + 4, info.getWidth() - 22, brightColour, 11.0f);
    auto status = live ? "OUT " + fixedText (s.readOutput, 3) + " V / " + juce::String (s.readChannels) + " CH"
                       : juce::String ("NO AUDIO / EMPTY");
    // The three marks are independent and can appear together, in this order.
    if (s.freeze != 0)
        status << " / FROZEN";
    if (s.clear != 0)
        status << " / CLEAR";
    if (s.clip != 0)
        status << " / LIMIT";
    line (status, info.getX() + 8, info.getY() + 22, info.getWidth() - 16, brightColour);

    scene.fillRoundedRect (out.toFloat(), 3.0f, juce::Colour (0xff06120e));
    line ("READ GAIN " + fixedText (v[readGainValue], 2) + " / OFFSET " + fixedText (v[readOffsetValue], 2) + " V",
          out.getX() + 6, out.getY() + 3, out.getWidth() - 12, brightColour);
    line ("GLIDE " + formatSeconds (v[glideValue]) + " / 10 V", out.getX() + 6, out.getY() + 19, out.getWidth() - 12,
          dimColour);

    const auto weights = memoryReadWeights (s.readPosition);
    const float pitch = (float) (info.getWidth() - 16) * 0.125f;
    const int cw = nearestEven (pitch) - 3;
    const int top = info.getY();
    const float zeroLine = (float) top + 84.0f;
    for (int i = 0; i < 8; ++i)
    {
        // Each left edge is computed from the fractional pitch instead of adding up rounded
        // widths, so rounding errors do not build up. With a box 340 wide the pitch is 40.5, and
        // cell 3 starts 122 pixels in.
        const int left = info.getX() + nearestEven ((float) i * pitch);
        const bool writing = i == s.writeCell;
        line (cellLetter (i) + (writing ? " W" : ""), left + 10, top + 43, cw, writing ? writeColour : dimColour);
        scene.fillRoundedRect (juce::Rectangle<int> (left + 15, top + 62, cw - 13, 44).toFloat(), 2.0f,
                               juce::Colour (0xff142a22));

        // 20 V of either sign fills half the cell, 21 pixels. 5 V gives 0.25 and a bar 5.25 pixels
        // above the zero line; negative levels hang below it. Zero still draws a one-pixel line.
        const float level = std::clamp (s.cellVolts[(size_t) i] / 20.0f, -1.0f, 1.0f);
        const float barHeight = std::max (21.0f * std::abs (level), 1.0f);
        scene.fillRect ({ (float) (left + 17), level > 0.0f ? zeroLine - 21.0f * level : zeroLine, (float) (cw - 17),
                          barHeight },
                        juce::Colour (level < 0.0f ? writeColour : brightColour));

        if (const float w = weights[(size_t) i]; w > 0.0f)
            scene.fillRect (
                juce::Rectangle<int> (left + 10, top + 58, nearestEven ((float) (cw - 4) * w), 2).toFloat(),
                juce::Colour (0xff8fcee0));
        // Drawn after the bar and the read strip so that the outline stays on top.
        if (writing)
            scene.outlineRoundedRect (juce::Rectangle<int> (left + 13, top + 60, std::max (cw - 9, 0), 48).toFloat(),
                                      2.0f, 1.0f, juce::Colour (writeColour));

        const bool filled = ((s.filledMask >> i) & 1) != 0;
        const float volts = s.cellVolts[(size_t) i];
        // A voltage that would round to zero at two decimals is passed on as plain 0, which drops
        // the sign of a value such as -0.003. The filled bit, not the voltage, decides between a
        // number and dashes.
        line (filled ? fixedText (std::abs (volts) < 0.005f ? 0.0f : volts, 2) : juce::String ("--"), left + 8,
              top + 112, cw, brightColour);
        line (filled ? juce::String (s.cellChannels[(size_t) i]) + "ch" : juce::String ("empty"), left + 8, top + 129,
              cw, dimColour);
    }

    // The letter comes from the window's first-cell setting, not from writeCell, which marks the
    // cell being written and can differ.
    line ("WRITE WINDOW " + cellLetter (std::clamp (nearestEven (v[writeFirstValue]), 1, 8) - 1) + " / "
              + juce::String (s.writeLength) + " CELLS / READ CV " + fixedText (v[readCvDepthValue], 2) + " cell/V",
          info.getX() + 8, info.getY() + 147, info.getWidth() - 16, dimColour);
    return scene;
}

} // namespace vemla::orvek
