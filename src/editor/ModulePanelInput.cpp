// Mouse input on a module panel outside its controls: the module menu on the right button,
// Shift+click recolouring of a cable lying over the panel, the matrix sequencer's SOURCE switch,
// and moving the module by dragging its title area, snapped to the rack grid on release.
#include "editor/ModulePanel.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"
#include "editor/RackGeometry.h"
#include "editor/SequencerGrid.h"

#include <optional>

namespace vemla::orvek
{
namespace
{
constexpr int dragHandleHeight = 48;
const juce::Rectangle<int> sequencerSourceSwitch{ 16, 33, 110, 28 };

// The grid cell nearest to a panel's top-left corner (ties to even): rows round like columns.
juce::Point<int> nearestCell (juce::Point<int> topLeft)
{
    return { juce::roundToInt ((topLeft.x - rackMarginPixels) / (double) rackHpPixels),
             juce::roundToInt ((topLeft.y - rackMarginPixels) / (double) rackRowPixels) };
}
} // namespace

void RackCanvas::ModulePanel::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        canvas.showModuleContextMenu (placement.id, event.getScreenPosition());
        return;
    }
    // Cables are drawn over the panels, so a Shift+click may be meant for one.
    if (event.mods.isShiftDown() && event.mods.isLeftButtonDown() &&
        canvas.cycleCableColour (canvas.getLocalPoint (this, event.position)))
        return;

    if (placement.type == ModuleType::matrixSequencer)
    {
        if (! event.mods.isLeftButtonDown())
            return;
        grabKeyboardFocus();
        if (sequencerSourceSwitch.contains (event.getPosition()))
        {
            const float source = placement.parameters[0] >= 0.5f ? 0.0f : 1.0f;
            if (edits.setParameterAsOneStep (0, source))
                placement.parameters[0] = source;
            repaint();
            return;
        }
        if (const auto cell = sequencerCellAt (event.getPosition()); cell && sequencer != nullptr)
        {
            sequencer->editor.selectCell (cell->track, cell->step, event.getNumberOfClicks() > 1);
            refreshSequencerControls();
            repaint();
            return;
        }
    }

    if (event.mods.isLeftButtonDown() && event.position.y < (float) dragHandleHeight)
    {
        moduleDragActive = true;
        dragGrabOffset = event.position;
        toFront (false);
    }
}

void RackCanvas::ModulePanel::mouseDrag (const juce::MouseEvent& event)
{
    if (! moduleDragActive)
        return;
    const auto topLeft = canvas.getLocalPoint (this, event.position) - dragGrabOffset;
    setTopLeftPosition (juce::roundToInt (topLeft.x), juce::roundToInt (topLeft.y));
    // The cables at the panel's jacks follow it.
    canvas.repaint();
}

void RackCanvas::ModulePanel::mouseUp (const juce::MouseEvent&)
{
    if (! moduleDragActive)
        return;
    moduleDragActive = false;

    {
        const auto edit = processor.beginEdit();
        const auto cell = nearestCell (getPosition());
        std::optional<RackState> snapshot;
        if (cell.x != placement.column || cell.y != placement.row)
            snapshot = processor.makeUndoSnapshot();
        bool moved = false;
        {
            const std::scoped_lock lock (processor.rackStore.mutex);
            auto& live = processor.rackStore.state;
            const auto found = live.findPlacementOrEnd (placement.id);
            // Only the module this panel shows, in the document it shows: a host's state may have
            // given its id to another module, or started a new document.
            if (found != live.placements.end() && shownModule().isShownBy (*found, live.document))
            {
                // Moved to the end of the list even when the cell is the same: it is drawn last.
                auto movedPlacement = *found;
                live.placements.erase (found);
                movedPlacement.column = std::max (cell.x, 0);
                movedPlacement.row = juce::jlimit (0, std::max (live.rows - 1, 0), cell.y);
                resolvePlacementColumn (movedPlacement, live);
                live.columns = std::max (live.columns, movedPlacement.column + (int) descriptor.widthHp + 2);
                live.placements.push_back (std::move (movedPlacement));
                ++processor.rackStore.revision;
                moved = true;
            }
        }
        if (moved && snapshot)
            processor.pushUndoSnapshot (std::move (*snapshot));
    }
    // Positions never reach the engine. A refused move puts the panel back, or rebuilds the panels.
    canvas.refreshFromControl();
}

void RackCanvas::ModulePanel::mouseMove (const juce::MouseEvent& event)
{
    if (placement.type != ModuleType::matrixSequencer)
        return;
    const auto cell = sequencerCellAt (event.getPosition());
    const int index = cell ? cell->index() : -1;
    if (index != hoveredCell)
    {
        hoveredCell = index;
        setTooltip (cell ? sequencerCellTooltip (*cell) : juce::String (descriptor.description));
        repaint();
    }
    setMouseCursor (cell                                          ? juce::MouseCursor::PointingHandCursor
                    : event.position.y < (float) dragHandleHeight ? juce::MouseCursor::DraggingHandCursor
                                                                  : juce::MouseCursor::NormalCursor);
}

void RackCanvas::ModulePanel::mouseExit (const juce::MouseEvent&)
{
    if (hoveredCell == -1)
        return;
    hoveredCell = -1;
    setTooltip (descriptor.description);
    repaint();
}

bool RackCanvas::ModulePanel::keyPressed (const juce::KeyPress& key)
{
    if (placement.type != ModuleType::matrixSequencer || sequencer == nullptr)
        return false;
    auto& editor = sequencer->editor;
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        editor.toggleSelectedGate();
        refreshSequencerControls();
        return true;
    }
    const std::pair<int, SequencerArrowKey> arrows[] = { { juce::KeyPress::leftKey, SequencerArrowKey::left },
                                                         { juce::KeyPress::rightKey, SequencerArrowKey::right },
                                                         { juce::KeyPress::upKey, SequencerArrowKey::up },
                                                         { juce::KeyPress::downKey, SequencerArrowKey::down } };
    for (const auto& [code, arrow] : arrows)
        if (key.isKeyCode (code))
        {
            editor.moveSelection (arrow);
            refreshSequencerControls();
            repaint();
            return true;
        }
    return false;
}

void RackCanvas::ModulePanel::focusGained (FocusChangeType)
{
    if (placement.type == ModuleType::matrixSequencer)
        repaint();
}

void RackCanvas::ModulePanel::focusLost (FocusChangeType cause)
{
    focusGained (cause);
}

} // namespace vemla::orvek
