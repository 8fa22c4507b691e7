// The editor's pictures against references recorded from the painting code before any paint
// caching: the default rack, a full rack, racks holding every module type, the workshop panel and
// the matrix sequencer, at two window sizes and three zooms, after half a second of audio.
//
// The references are pixel hashes in PaintReferences.txt. With ORVEK_SNAPSHOT_DIR set every
// picture is also written there as a PNG. With ORVEK_PAINT_REFERENCES_UPDATE=1 the file is
// rewritten from the pictures of this build: do that only from painting code whose pictures
// changed on purpose, never to make a cache's picture pass.
#include "editor/EditorSeams.h"
#include "support/PaintScenes.h"

#include <gtest/gtest.h>

#include <map>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
const juce::File referenceFile = juce::File (ORVEK_TESTS_DIR).getChildFile ("editor/PaintReferences.txt");

bool updating()
{
    return juce::SystemStats::getEnvironmentVariable ("ORVEK_PAINT_REFERENCES_UPDATE", {}) == "1";
}

std::map<juce::String, juce::String> readReferences()
{
    std::map<juce::String, juce::String> references;
    juce::StringArray lines;
    lines.addLines (referenceFile.loadFileAsString());
    for (const auto& line : lines)
        if (const auto tokens = juce::StringArray::fromTokens (line, false); tokens.size() == 2)
            references[tokens[0]] = tokens[1];
    return references;
}

void writeReferences (const std::map<juce::String, juce::String>& references)
{
    juce::String text ("# Pixel hashes of the editor's reference pictures (PaintReferenceTest.cpp).\n");
    for (const auto& [name, hash] : references)
        text << name << " " << hash << "\n";
    referenceFile.replaceWithText (text);
}

// Compares a picture with its reference, or records it when updating.
void check (const juce::String& name, const juce::Image& image)
{
    const auto hash = juce::String::toHexString ((juce::int64) pixelHash (image)).paddedLeft ('0', 16);
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("ORVEK_SNAPSHOT_DIR", {}); dir.isNotEmpty())
    {
        auto file = juce::File (dir).getChildFile ("paint-" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    auto references = readReferences();
    if (updating())
    {
        references[name] = hash;
        writeReferences (references);
        return;
    }
    ASSERT_TRUE (references.count (name) != 0) << name << " has no reference";
    EXPECT_EQ (references[name], hash) << name;
}

struct WindowSize
{
    int width, height;
};
constexpr WindowSize windowSizes[] = { { 1320, 820 }, { 1920, 1080 } };
constexpr float zooms[] = { 0.75f, 1.0f, 1.5f };

// Blinking lamps read the editor's clock: a fixed time keeps every picture the same.
struct FixedClock
{
    ScopedEditorSeam<MillisecondClock> clock{ &EditorSeams::millisecondClock, [] { return 5000.0; } };
};

juce::String sceneName (const juce::String& rack, WindowSize size, float zoom)
{
    return rack + "-" + juce::String (size.width) + "x" + juce::String (size.height) + "-" +
           juce::String (juce::roundToInt (zoom * 100.0f));
}

// Every window size and zoom, the view at the given point of the zoom-1.0 canvas.
void checkWindows (EditorPaintRig& r, const juce::String& rack, juce::Point<int> view = {}, bool workshop = false)
{
    for (const auto size : windowSizes)
        for (const auto zoom : zooms)
        {
            r.arrange (size.width, size.height, zoom, (view.toFloat() * zoom).toInt(), workshop);
            check (sceneName (rack, size, zoom), r.paintWindow());
        }
}
} // namespace

TEST (PaintReference, DefaultRackAndWorkshop)
{
    FixedClock fixedClock;
    EditorPaintRig r (std::nullopt);
    checkWindows (r, "default");
    checkWindows (r, "workshop", {}, true);
}

TEST (PaintReference, FullRack)
{
    FixedClock fixedClock;
    EditorPaintRig r (fullPaintRack());
    checkWindows (r, "full");
    checkWindows (r, "full-middle", { 1400, 420 });
    check ("full-canvas", r.paintCanvas());
}

TEST (PaintReference, MatrixSequencer)
{
    FixedClock fixedClock;
    EditorPaintRig r (sequencerPaintRack());
    checkWindows (r, "sequencer");
    checkWindows (r, "sequencer-right", { 900, 0 });
}

TEST (PaintReference, EveryModuleType)
{
    FixedClock fixedClock;
    int index = 0;
    for (auto& rack : everyTypePaintRacks())
    {
        EditorPaintRig r (std::move (rack));
        const auto name = "types-" + juce::String (++index);
        checkWindows (r, name);
        for (const auto zoom : zooms)
            check (name + "-canvas-" + juce::String (juce::roundToInt (zoom * 100.0f)), r.paintCanvas (zoom));
    }
}
