/*
 * Turns one effect snapshot into a scene of text lines and level bars placed inside an information
 * rectangle. studioEffectDisplay checks the snapshot's valid mark first, then hands a Lines helper
 * to the writer for the module type, and that writer appends to the scene in drawing order. The
 * helper keeps a reference to the scene, so the writers return nothing and the finished scene is
 * returned at the end. The meaning of values and flags depends on the type: v[0] is a time in one
 * writer and a split frequency in another.
 */
#include "panels/displays/StudioEffectDisplays.h"

#include "panels/displays/DisplayTexts.h"
#include "panels/painting/PanelStatusLine.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr juce::uint32 mainColour = 0xffa0dfca;
constexpr juce::uint32 accentColour = 0xffe3ba7a;

// Offsets passed to these methods count from the top left corner of info, so a writer needs no
// panel coordinates. The scene is held by reference and must outlive this object.
struct Lines
{
    DisplayScene& scene;
    juce::Rectangle<int> info;

    void text (const juce::String& s, int dx, int dy, int width, juce::uint32 colour, float height = 11.0f)
    {
        scene.text (s, juce::Rectangle<int> (info.getX() + dx, info.getY() + dy, width, 15).toFloat(),
                    juce::Colour (colour), height, false);
    }
    void line (const juce::String& s, int dy, juce::uint32 colour = mainColour, float height = 11.0f)
    {
        text (s, 10, dy, info.getWidth() - 20, colour, height);
    }
    // Full at 10 V either way.
    void meter (int dx, int dy, int width, float level, juce::uint32 colour)
    {
        const juce::Rectangle<int> trough (info.getX() + dx, info.getY() + dy, width, 5);
        scene.fillRect (trough.toFloat(), juce::Colour (0xff10271f));
        // The sign is dropped and the level clamped, so a bar grows from the left for either
        // polarity and cannot leave its trough. With a width of 178, -5 V gives 0.5 and 89 filled
        // pixels; 12 V fills all 178.
        const auto filled = (int) std::nearbyint ((double) width * std::clamp (std::abs (level) * 0.1f, 0.0f, 1.0f));
        scene.fillRect (trough.withWidth (filled).toFloat(), juce::Colour (colour));
    }
};

// The bit is an index, not a mask: bit 2 tests the value 4.
bool flag (const DelayEffectSnapshot& s, int bit)
{
    return ((s.flags >> bit) & 1u) != 0;
}

void triadFurnace (Lines& out, const DelayEffectSnapshot& s)
{
    const auto& v = s.values;
    const int w = out.info.getWidth();
    out.text ("LIVE AUDIO CH1 / 4x / 24 SAMPLES", 10, 4, 270, mainColour);
    out.text ("SPLIT " + statusGeneralNumber (v[0]) + " / " + statusGeneralNumber (v[1]) + " Hz", 298, 4, 238, mainColour);
    out.text (flag (s, 2) ? "OUTPUT LIMIT" : "STEREO / ENV CV", 558, 4, w - 570, accentColour);
    constexpr const char* bands[] = { "LOW", "MID", "HIGH" };
    for (int i = 0; i < 3; ++i)
    {
        // Multiplying before dividing keeps the columns even. At w = 740 they start at offsets 0,
        // 240 and 480, and each meter is 232 wide, which leaves 8 pixels between bars.
        const int o = ((w - 20) * i) / 3;
        const float envelope = v[(size_t) (5 + i)];
        out.text (juce::String (bands[i]) + " ENV " + fixedText (envelope, 2) + " V", 10 + o, 23, 210, accentColour);
        out.meter (10 + o, 44, (w - 44) / 3, envelope, mainColour);
    }
}

void echoAtlas (Lines& out, const DelayEffectSnapshot& s, int col)
{
    const auto& v = s.values;
    const bool frozen = flag (s, 0);
    out.line (fixedText (v[0] * 1000.0, 1) + " ms / " + (flag (s, 1) ? fixedText (v[10], 1) + " BPM" : "FREE TIME"), 25,
              mainColour, 13.0f);
    // Fills a two by two grid row by row from values 4 to 7. For i = 2 the remainder is 0 and the
    // quotient 1, so HEAD 3 starts the second row at y 66.
    for (int i = 0; i < 4; ++i)
        out.text ("HEAD " + juce::String (i + 1) + "   " + fixedText (v[(size_t) (4 + i)], 1) + " ms",
                  10 + (i % 2) * col, 48 + 18 * (i / 2), col, mainColour);
    out.line (juce::String (frozen ? "BASE FB " : "FB ") + statusGeneralNumber (v[1] * 100.0f) + "% / TONE "
                  + statusGeneralNumber (v[2]) + " Hz / MIX " + statusGeneralNumber (v[3] * 100.0f) + "%",
              89);
    // Frozen, the capture and wow readings give way to the loop length, which is v[0] again in
    // seconds: 0.375 reads as 375.0 ms at the top and 0.375 s here.
    if (frozen)
        out.line ("LOOP " + fixedText (v[0], 3) + " s / INPUT CLOSED", 109);
    else
        out.line ("CAPTURE " + fixedText (v[12], 2) + " s / WOW " + fixedText (v[11], 2) + " ms"
                      + (flag (s, 5) ? " / TIME LIMIT" : ""),
                  109);
    out.line ("WET L " + fixedText (v[8], 2) + " V / R " + fixedText (v[9], 2) + " V", 129);
    out.meter (10, 150, col - 6, v[8], mainColour);
    out.meter (col + 16, 150, col - 6, v[9], accentColour);
}

// The frozen flag replaces the decay, filter and modulation readings with fixed words, while size,
// pre-delay, diffusion, width, mix and wet levels stay live.
void aetherVault (Lines& out, const DelayEffectSnapshot& s, int col)
{
    const auto& v = s.values;
    const bool frozen = flag (s, 0);
    out.line ("SIZE " + fixedText (v[1], 2) + (frozen ? " / TAIL HELD" : " / DECAY " + fixedText (v[2], 2) + " s"), 25,
              mainColour, 13.0f);
    out.line ("PRE " + fixedText (v[0], 1) + " ms / DIFF " + statusGeneralNumber (v[7] * 100.0f) + "%", 49);
    out.line (frozen ? juce::String ("DAMP / HP BYPASSED")
                     : "DAMP " + statusGeneralNumber (v[3]) + " Hz / HP " + statusGeneralNumber (v[4]) + " Hz",
              68);
    out.line (frozen ? juce::String ("MOTION STOPPED / UNITY LOOP")
                     : "MOD " + fixedText (v[5], 2) + " ms / " + fixedText (v[6], 2) + " Hz",
              87);
    out.line ("WIDTH " + statusGeneralNumber (v[9] * 100.0f) + "% / MIX " + statusGeneralNumber (v[8] * 100.0f) + "%", 106);
    out.line ("WET L " + fixedText (v[10], 2) + " V / R " + fixedText (v[11], 2) + " V", 128);
    out.meter (10, 150, col - 6, v[10], mainColour);
    out.meter (col + 16, 150, col - 6, v[11], accentColour);
}
} // namespace

DisplayScene studioEffectDisplay (ModuleType type, const DelayEffectSnapshot& snapshot, juce::Rectangle<int> info)
{
    DisplayScene scene;
    Lines out{ scene, info };
    // Returns before any value or flag is read, so an unreported snapshot never shows numbers.
    if (! snapshot.valid)
    {
        out.line ("AUDIO CH1 / WAITING FOR AUDIO", 6);
        out.line ("LEFT normals to RIGHT / stereo outputs", 26);
        return scene;
    }
    if (type == ModuleType::triadFurnace)
    {
        triadFurnace (out, snapshot);
        return scene;
    }
    out.line (juce::String ("LIVE AUDIO CH1 / ") + (flag (snapshot, 0) ? "FROZEN" : "RUNNING")
                  + (flag (snapshot, 4) ? " / CLEAR" : "") + (flag (snapshot, 2) ? " / LIMIT" : ""),
              5, accentColour);
    const int col = (info.getWidth() - 20) / 2;
    // Every type other than the two tested by name ends in the last writer, so a new effect needs
    // its own branch here.
    if (type == ModuleType::echoAtlas)
        echoAtlas (out, snapshot, col);
    else
        aetherVault (out, snapshot, col);
    return scene;
}

} // namespace vemla::orvek
