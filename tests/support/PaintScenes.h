#pragma once
// The editor's pictures for the paint reference test and the paint benchmarks: racks (the default
// rack, full racks of 64 modules and 194 cables, random or fanned out across the panels, racks
// that together hold every module type, a matrix sequencer with a busy bank), half a second of
// audio run through the processor so the displays, lamps and meters are live, and the whole
// window painted into an image as its peer paints it, at a window size, zoom and view position.
// The same rack and audio give the same pixels on every run.

#include "../core/ProcessorTestRig.h"
#include "LoadRacks.h"
#include "WiringRacks.h"

#include "core/RackStore.h"
#include "editor/EditorSeams.h"
#include "editor/OrvekEditor.h"
#include "editor/RackCanvas.h"
#include "editor/WindowGrid.h"
#include "workshop/PatchWorkshopPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vemla::orvek::testing
{

// Packs the placements left to right into rows of at most rowHp, in list order.
inline void packPlacements (RackState& rack, int rowHp)
{
    int column = 0, row = 0;
    for (auto& placement : rack.placements)
    {
        const int hp = (int) getModuleDescriptor (placement.type).widthHp;
        if (column > 0 && column + hp > rowHp)
        {
            column = 0;
            ++row;
        }
        placement.column = column;
        placement.row = row;
        column += hp;
    }
    rack.rows = row + 1;
    rack.columns = rowHp;
}

// 64 modules of random types (fixed seed) packed into rows of 240 HP, joined by 194 random cables
// in every colour; no sample files, so nothing decodes in the background.
inline RackState fullPaintRack()
{
    auto rack = makeRandomRack (47, 64, 194, true);
    for (auto& placement : rack.placements)
        for (auto& sample : placement.samples)
            sample = {};
    packPlacements (rack, maxRackColumns);
    return rack;
}

// fullPaintRack's 64 modules with 194 cables that fan out from the outputs of the free-running
// modules of the first and the last row (two oscillators and an LFO) into about three inputs of
// every other module: the cables cross the displays of every row but the first (cables hang below
// their jacks), and the displays they feed move, where fullPaintRack's random cables rarely cross
// a live area.
inline RackState densePaintRack()
{
    auto unwired = fullPaintRack();
    unwired.cables.clear();
    // Placed as the plug-in places them: the ninth row's module moves to the end of the eighth.
    RackStore store;
    store.replaceState (std::move (unwired));
    auto rack = store.copyState();
    // The oscillators and LFOs of the first and the last row: their outputs move at every block.
    std::vector<const ModulePlacement*> sources;
    for (const auto& placement : rack.placements)
    {
        const std::string_view category = getModuleDescriptor (placement.type).category;
        if ((placement.row == 0 || placement.row == rack.rows - 1) &&
            (category.starts_with ("VCO") || category.starts_with ("LFO")))
            sources.push_back (&placement);
    }

    // Module after module takes a cable into its first input, then into its second, and so on,
    // each from the next source in turn, from that source's next output.
    constexpr size_t numCables = 194;
    size_t turn = 0;
    std::vector<int> outputTurn (sources.size(), 0);
    int mostInputs = 0;
    for (const auto& placement : rack.placements)
        mostInputs = std::max (mostInputs, getModuleDescriptor (placement.type).numInputs());
    for (int input = 0; rack.cables.size() < numCables && input < mostInputs; ++input)
        for (const auto& target : rack.placements)
        {
            const bool isSource = std::find (sources.begin(), sources.end(), &target) != sources.end();
            if (isSource || input >= getModuleDescriptor (target.type).numInputs() || rack.cables.size() == numCables)
                continue;
            const auto index = turn++ % sources.size();
            const auto& source = *sources[index];
            const int outputs = getModuleDescriptor (source.type).numOutputs();
            rack.cables.push_back ({ rack.nextCableId++, source.id, (std::uint8_t) (outputTurn[index]++ % outputs),
                                     target.id, (std::uint8_t) input,
                                     (std::uint8_t) (rack.cables.size() % numCableColours) });
        }
    return rack;
}

// Every module type once, split over racks of up to 40 modules; a MIDI POLY CV and a MAIN OUTPUT
// lead each rack, and each module's first output feeds the next module's first input.
inline std::vector<RackState> everyTypePaintRacks()
{
    std::vector<RackState> racks;
    constexpr int perRack = 40;
    std::vector<ModuleType> others;
    for (int t = 0; t < numModuleTypes; ++t)
        if ((ModuleType) t != ModuleType::midiCv && (ModuleType) t != ModuleType::audioOutput)
            others.push_back ((ModuleType) t);
    for (size_t first = 0; first < others.size(); first += perRack)
    {
        WiringRack w;
        std::vector<std::uint32_t> ids{ w.add (ModuleType::midiCv), w.add (ModuleType::audioOutput) };
        for (size_t i = first; i < std::min (others.size(), first + perRack); ++i)
            ids.push_back (w.add (others[i]));
        for (size_t i = 0; i + 1 < ids.size(); ++i)
        {
            const auto& from = *w.rack.findPlacement (ids[i]);
            const auto& to = *w.rack.findPlacement (ids[i + 1]);
            if (getModuleDescriptor (from.type).numOutputs() > 0 && getModuleDescriptor (to.type).numInputs() > 0)
                w.rack.cables.push_back ({ w.rack.nextCableId++, from.id, 0, to.id, 0, (std::uint8_t) (i % 6) });
        }
        packPlacements (w.rack, 200);
        racks.push_back (std::move (w.rack));
    }
    return racks;
}

// A matrix sequencer with every step gated at the left of row 0, driving a voice to its right.
inline RackState sequencerPaintRack()
{
    WiringRack w;
    const auto sequencer = w.add (ModuleType::matrixSequencer);
    const auto vco = w.add (ModuleType::vco);
    const auto output = w.add (ModuleType::audioOutput);
    auto bank = std::make_shared<SequencerBank> (makeDefaultSequencerBank());
    makeHeaviestSequencerBank (*bank);
    w.rack.findPlacement (sequencer)->sequencerBank = bank;
    w.rack.cables.push_back ({ w.rack.nextCableId++, sequencer, 0, vco, 0, 1 });
    w.rack.cables.push_back ({ w.rack.nextCableId++, vco, 0, output, 0, 2 });
    packPlacements (w.rack, 240);
    return w.rack;
}

// The areas a window's own component asked to have repainted, collected as its peer collects
// them (the window's component paints itself directly: this image only listens).
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& component) : owner (component) {}
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        area = owner.getLocalBounds();
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& part) override
    {
        area.add (part);
        return true;
    }
    void releaseResources() override {}

    juce::Component& owner;
    juce::RectangleList<int> area;
};

// A processor that has played a chord for half a second, with its editor.
struct EditorPaintRig
{
    // An empty optional keeps the processor's default rack.
    explicit EditorPaintRig (std::optional<RackState> rack)
    {
        if (rack)
            rig.install (std::move (*rack));
        std::vector<TimedMidi> chord;
        for (const int note : { 48, 60, 64, 67 })
            chord.push_back ({ 0, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) });
        rig.render (24000, 512, chord);
        editor.reset (dynamic_cast<OrvekEditor*> (rig.processor->createEditorIfNeeded()));
    }
    ~EditorPaintRig() { editor.reset(); }

    // Window size, zoom and the view's top-left in zoomed canvas pixels; the workshop panel
    // shown or not.
    void arrange (int width, int height, float zoom, juce::Point<int> view = {}, bool workshop = false)
    {
        editor->setSize (width, height);
        if (editor->workshopPanel->isVisible() != workshop)
            editor->setWorkshopVisible (workshop);
        editor->viewport.setZoomAround (zoom, {});
        editor->viewport.setViewPosition (view);
    }

    // One tick of the editor's timer after 83 ms of audio: the displays move, and every panel is
    // repainted as the timer repaints it.
    void tick()
    {
        rig.render (4000, 512);
        editor->timerCallback();
    }

    // The whole window painted as its peer paints it, at a display scale.
    juce::Image paintWindow (float displayScale = 1.0f)
    {
        juce::Image image (juce::Image::RGB, juce::roundToInt ((float) editor->getWidth() * displayScale),
                           juce::roundToInt ((float) editor->getHeight() * displayScale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (displayScale));
        editor->paintEntireComponent (g, true);
        return image;
    }

    // The window made as wide as FIT WIDTH needs to give about a zoom (off the zoom steps), then
    // FIT WIDTH; the whole window asks to be painted again.
    void fitWidthNear (float zoom)
    {
        const auto& view = editor->viewport;
        const int besideView = editor->getWidth() - view.getWidth();
        editor->setSize (juce::roundToInt (zoom * (float) editor->canvas.getWidth()) + view.getScrollBarThickness() +
                             1 + besideView,
                         editor->getHeight());
        editor->viewport.fitZoomToWidth();
        editor->repaint();
    }

    // A blank picture of the window at a display scale, to be painted where asked.
    juce::Image blankWindow (float displayScale, juce::Image::PixelFormat format = juce::Image::RGB) const
    {
        return { format, juce::roundToInt ((float) editor->getWidth() * displayScale),
                 juce::roundToInt ((float) editor->getHeight() * displayScale), true };
    }

    // From here on, the areas the editor asks to have repainted are collected.
    void recordRepaints()
    {
        recorder = new RepaintRecorder (*editor);
        editor->setCachedComponentImage (recorder);
        editor->setVisible (true); // a hidden component passes no repaint on
        recorder->area.clear();
    }

    // The window's picture brought up to date as its peer does it: only the areas asked for
    // since the last call are painted again, with the peer's clip (the areas in device pixels,
    // rounded outwards), at the display scale the picture was painted at. An X window of depth
    // 32 (an ARGB picture) is cleared there first. The peer paints into a buffer of the areas'
    // bounds, so its device origin moves with them: with shiftedBuffer so does this paint (JUCE
    // then draws what no cache holds, such as cables, a level off here and there; the caches
    // keep to the window's pixels). Without, the buffer starts at the window's origin.
    void paintAskedAreas (juce::Image& window, float displayScale = 1.0f, bool shiftedBuffer = false)
    {
        jassert (recorder != nullptr);
        juce::RectangleList<int> device;
        for (const auto& part : recorder->area)
            device.add (part * displayScale);
        recorder->area.clear();
        device.clipTo (window.getBounds());
        if (device.isEmpty())
            return;
        // The peer paints into a buffer of the areas' bounds, its origin moved there; a window
        // with an alpha channel is cleared where it is painted again.
        const auto bounds = shiftedBuffer ? device.getBounds() : device.getBounds().withLeft (0).withTop (0);
        juce::Image buffer (window.getFormat(), bounds.getWidth(), bounds.getHeight(), false);
        auto clip = device;
        clip.offsetAll (-bounds.getX(), -bounds.getY());
        if (buffer.hasAlphaChannel())
            for (const auto& part : clip)
                buffer.clear (part);
        {
            juce::LowLevelGraphicsSoftwareRenderer context (buffer, -bounds.getPosition(), clip);
            juce::Graphics g (context);
            g.addTransform (juce::AffineTransform::scale (displayScale));
            editor->paintEntireComponent (g, true);
        }
        // Shown area by area, as the peer puts each one on the screen.
        const juce::Image::BitmapData from (buffer, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (window, juce::Image::BitmapData::readWrite);
        for (const auto& part : device)
            for (int y = part.getY(); y < part.getBottom(); ++y)
                std::memcpy (to.getPixelPointer (part.getX(), y),
                             from.getPixelPointer (part.getX() - bounds.getX(), y - bounds.getY()),
                             (size_t) (part.getWidth() * to.pixelStride));
    }

    // The areas asked for since the last paintAskedAreas.
    const juce::RectangleList<int>& askedAreas() const { return recorder->area; }

    // The whole rack canvas at a scale (how a zoomed-out view of a large rack paints).
    juce::Image paintCanvas (float scale = 1.0f)
    {
        auto& canvas = editor->canvas;
        juce::Image image (juce::Image::RGB, juce::roundToInt ((float) canvas.getWidth() * scale),
                           juce::roundToInt ((float) canvas.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        canvas.paintEntireComponent (g, true);
        return image;
    }

    ProcessorRig rig;
    std::unique_ptr<OrvekEditor> editor;
    RepaintRecorder* recorder = nullptr; // owned by the editor once recording
};

// Blinking lamps read the editor's clock: a fixed time keeps every picture the same.
struct FixedEditorClock
{
    ScopedEditorSeam<MillisecondClock> clock{ &EditorSeams::millisecondClock, [] { return 5000.0; } };
};

// The whole window painted without the panels' caches: the paint every cached picture is held to.
inline juce::Image paintUncached (EditorPaintRig& r, float displayScale = 1.0f)
{
    CachedPaints::enabled = false;
    auto image = r.paintWindow (displayScale);
    CachedPaints::enabled = true;
    return image;
}

// 64-bit FNV-1a of every pixel's ARGB value, row by row.
inline std::uint64_t pixelHash (const juce::Image& image)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto argb = data.getPixelColour (x, y).getARGB();
            for (int b = 0; b < 4; ++b)
            {
                hash ^= (argb >> (8 * b)) & 0xffu;
                hash *= 0x100000001b3ull;
            }
        }
    return hash;
}

} // namespace vemla::orvek::testing
