#pragma once
// The rack drawn at zoom 1.0: wood, one panel bed and two rails per row, one module panel per
// placed module, and the preview of a module dragged in from the browser. The canvas keeps a copy
// of the rack from its last refresh for drawing and hit tests, and changes the rack only through
// the processor (or the store under its mutex), refreshing itself afterwards.

#include "core/ModuleTarget.h"
#include "core/RackModel.h"
#include "editor/CableLayer.h"
#include "editor/PortJack.h"
#include "editor/StaticLayerImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vemla::orvek
{

class OrvekProcessor;

// The cable gesture started on a jack: only one exists at a time, and a panel rebuild ends it.
struct CableDragState
{
    PortAddress source;            // the fixed end of the cable being dragged
    juce::Point<float> dragPoint;  // pointer, canvas coordinates
    juce::Point<float> pressPoint; // pointer at the press, canvas coordinates
    Cable pickedCable;             // the cable picked up (while replugging)
    bool replugging = false;       // moves pickedCable instead of making a new cable
    bool moved = false;            // the pointer travelled at least 3 px
    bool active = false;
};

struct ModuleClipboardEntry
{
    ModulePlacement placement;
    std::vector<Cable> cables; // the cables that touched the module; empty when copied without
    bool withCables = false;
    // The modules at the cables' other ends as copied, in the copy's document. The module pastes
    // into any rack; a cable only while its other end is still that module.
    std::vector<ShownModule> cableEnds;
};

// A knob's lock: whether the scene morph or a fixed macro range owns it, and its tooltip.
struct KnobLock
{
    bool enabled = true;
    juce::String tooltip;
};
KnobLock knobLockFor (const RackState& rack, std::uint32_t moduleId, ModuleType type, int parameterIndex);

class RackCanvas : public juce::Component, public juce::DragAndDropTarget
{
public:
    class ModulePanel;

    explicit RackCanvas (OrvekProcessor& processor);
    ~RackCanvas() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    // A panel moved (placed, or dragged by the mouse): the cables on its jacks move with it.
    void childBoundsChanged (juce::Component* child) override;
    // Right-click removes the cable under the pointer; Shift+click gives it the next colour.
    void mouseDown (const juce::MouseEvent& event) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    // Brings the panels in line with the processor's current rack: rebuilds them when the module
    // ids and types changed in any position, otherwise pushes the new placements into them.
    void refreshFromProcessor();
    // The same, asked for by a child's own mouse or key handler (a jack, a panel, its buttons): a
    // refresh that keeps the panels happens now; one that rebuilds them, and so would destroy the
    // control while its handler runs, is posted to run after the handler has returned.
    void refreshFromControl();
    // A refreshFromProcessor to call later (after a refused edit); it does nothing once the canvas
    // is gone.
    std::function<void()> refreshCallback();
    void setHighlightedItems (std::vector<std::uint32_t> moduleIds, std::vector<std::uint32_t> cableIds);
    void setCablesDimmed (bool dimmed);

    // The module clipboard.
    // Each reads its module, as the menu showed it, in the edit that writes.
    bool copyModuleToClipboard (const ModuleTarget& module, bool withCables);
    bool cutModuleToClipboard (const ModuleTarget& module, bool withCables);
    bool pasteClipboardNextTo (const ModuleTarget& module);
    // Removes the module and its cables as one undo step; false when refused.
    bool removeModuleAsOneStep (const ModuleTarget& module);
    bool duplicateModuleNextTo (const ModuleTarget& module, bool withCables);

    // Jacks: the front-most jack within 5 px of a canvas point, and a jack's centre ((0, 0)
    // when no panel shows it).
    std::optional<PortAddress> findPortAt (juce::Point<float> canvasPoint) const;
    juce::Point<float> getPortCentre (PortAddress address) const;

    // Cables: drawing, the topmost cable within a distance of a point, and recolouring one as an
    // undo step of its own (the engine never hears of colours).
    static void drawCable (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour,
                           float width, float alpha);
    static void drawPlug (juce::Graphics& g, juce::Point<float> centre, float alpha, juce::Colour colour);
    std::optional<std::uint32_t> findCableAt (juce::Point<float> canvasPoint, float maximumDistance) const;
    bool cycleCableColour (juce::Point<float> canvasPoint);

    // The module context menu at a screen position, and what its result does (item ids of
    // makeModuleContextMenu; 0 is a dismissed menu) to the module as the menu's panel showed it.
    void showModuleContextMenu (std::uint32_t moduleId, juce::Point<int> screenPosition);
    void handleModuleMenuResult (const ModuleTarget& module, int result);

    // Asks the window to paint an area (canvas coordinates) again, widened to the right until
    // no cable, plug or outline of the overlay crosses its right edge: JUCE's renderer gives a
    // shape a level less in the last column of its clip's bounds than a whole paint does.
    void repaintBelowOverlay (juce::Rectangle<int> area);

    // The panels' cached images: those of panels outside an area (canvas coordinates) are let
    // go; the bytes that all of them hold.
    void releasePanelImagesOutside (juce::Rectangle<int> area);
    size_t cachedImageBytes() const;
    // The bytes the cable layer holds (CableLayer), those it keeps for its next rasterisation,
    // how often it was rasterised, and how often the overlay was drawn straight into a paint
    // because the layer could not serve it.
    size_t cableLayerBytes() const;
    size_t cableLayerScratchBytes() const;
    int cableLayerRasterisations() const;
    int overlayPaintsWithoutLayer() const;
    // Lets the cable layer and the wood's image go (the window is hidden or closed).
    void releaseLayers();

    // Adds a module of the type at a canvas point as one undo step; false when refused.
    bool insertModuleAt (ModuleType type, juce::Point<float> canvasPoint);

    OrvekProcessor& processor;
    RackState rack;
    std::vector<std::unique_ptr<ModulePanel>> panels;
    CableDragState cableDrag;
    std::optional<ModuleClipboardEntry> clipboard;
    ModuleType dropType = ModuleType::midiCv;
    bool dropTypeValid = false;
    bool dropPreviewShown = false;
    bool cablesDimmed = false;
    std::vector<std::uint32_t> highlightedModuleIds;
    std::vector<std::uint32_t> highlightedCableIds;
    juce::Point<float> dropPoint;

private:
    void showRack (RackState current);
    bool panelsShow (const std::vector<ModulePlacement>& placements) const;
    void placePanels();
    void applyKnobLocks();
    void paintBackground (juce::Graphics& g) const;
    void paintRails (juce::Graphics& g, int w, int top) const;
    void paintDropPreview (juce::Graphics& g) const;
    void paintHighlightOutlines (juce::Graphics& g) const;
    void paintDraggedCable (juce::Graphics& g) const;
    // The overlay over the panels that stays while nothing of the rack changes: the highlight
    // outlines and every cable with its plugs (not the one a jack gesture carries).
    void paintOverlay (juce::Graphics& g);
    // What the overlay shows changed (cables, their ends, highlights, dimming).
    void overlayChanged();

    // A cable's three stroke outlines (shadow, body, highlight) as strokePath would fill them.
    struct CableOutlines
    {
        juce::Point<float> a, b;
        float width = 0.0f, pixelScale = 0.0f;
        std::array<juce::Path, 3> strokes;
    };
    static CableOutlines makeCableOutlines (juce::Point<float> a, juce::Point<float> b, float width, float pixelScale);
    static void drawCableOutlines (juce::Graphics& g, const CableOutlines& outlines, juce::Colour colour, float alpha);
    std::unordered_map<std::uint32_t, CableOutlines> cableOutlines; // by cable id
    // Bounds (canvas coordinates) of the overlay's cables, plugs and outlines, built when first
    // needed after a change of the rack, the panels' places, the highlights or the dimming.
    const std::vector<juce::Rectangle<int>>& overlayShapeBounds();
    std::vector<juce::Rectangle<int>> overlayShapes;
    bool overlayShapesValid = false;
    // The overlay kept for the view; its content key counts the overlay's changes.
    CableLayer cableLayer;
    std::uint64_t overlayVersion = 0;
    int overlayPaintsDrawn = 0;               // without the layer
    std::optional<std::uint32_t> liftedCable; // the cable a jack gesture carries, left out of the layer
    static void paintPlugShapes (juce::Graphics& g, juce::Point<float> centre, float alpha, juce::Colour colour);

    // The wood, beds and rails, kept as an image of what the view shows; painted again when the
    // canvas's size or the rack's rows or columns change (the inputs, in that order).
    StaticLayerImage background;
    std::array<int, 4> backgroundInputs{};

    bool rebuildPosted = false; // a refresh from a control waits for its handler to return

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackCanvas)
};

} // namespace vemla::orvek
