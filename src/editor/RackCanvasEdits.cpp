// The canvas's own edits of the rack: modules dropped in from the browser, and the module
// clipboard (copy, cut, paste and duplicate next to a module).
#include "editor/ModulePanel.h"
#include "editor/RackCanvas.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"
#include "editor/RackGeometry.h"

namespace vemla::orvek
{
namespace
{
// Takes cables in either direction, in rack order. A cable from the module to itself is listed
// once.
std::vector<Cable> cablesTouching (const RackState& rack, std::uint32_t moduleId)
{
    std::vector<Cable> touching;
    for (const auto& cable : rack.cables)
        if (cable.source == moduleId || cable.target == moduleId)
            touching.push_back (cable);
    return touching;
}

// The column right of a module, with one HP to spare.
int columnRightOf (const ModulePlacement& placement)
{
    // A module 8 HP wide at column 10 covers columns 10 to 17, so 10 + 8 + 1 = 19 leaves column 18
    // free.
    return placement.column + (int) getModuleDescriptor (placement.type).widthHp + 1;
}
} // namespace

// Tests only the prefix. A drag with an unusable type number is still accepted here, but it shows
// no preview and inserts nothing when dropped.
bool RackCanvas::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith (moduleDragPrefix);
}

// The description is read once, on entry; moves update only the point. dropType keeps its old
// value when no type can be read, so it means something only while dropTypeValid is set.
void RackCanvas::itemDragEnter (const SourceDetails& details)
{
    const auto description = details.description.toString();
    const auto type = moduleTypeFromDragDescription (description);
    dropTypeValid = type.has_value();
    if (type)
        dropType = *type;
    dropPreviewShown = description.startsWith (moduleDragPrefix) && dropTypeValid;
    dropPoint = details.localPosition.toFloat();
    repaint();
}

void RackCanvas::itemDragMove (const SourceDetails& details)
{
    dropPoint = details.localPosition.toFloat();
    repaint();
}

void RackCanvas::itemDragExit (const SourceDetails&)
{
    dropTypeValid = false;
    dropPreviewShown = false;
    repaint();
}

// JUCE may not call itemDragExit after a drop, so the preview is cleared here as well. The type is
// read again from the description rather than taken from dropType.
void RackCanvas::itemDropped (const SourceDetails& details)
{
    dropTypeValid = false;
    dropPreviewShown = false;
    if (const auto type = moduleTypeFromDragDescription (details.description.toString()))
        insertModuleAt (*type, details.localPosition.toFloat());
    repaint();
}

// Checks the limits twice, first on the canvas's copy and then on the live rack under its lock,
// since the two can differ. Returns true only if the module went in.
bool RackCanvas::insertModuleAt (ModuleType type, juce::Point<float> canvasPoint)
{
    // The copy already at a limit: refused without an undo step.
    if (! rackAcceptsModule (rack, type))
        return false;

    // The drop point is turned into a cell with the copy's row count, the rack the user was aiming
    // at. The row is limited again below by the live rack's rows.
    const int column = rackColumnAt (canvasPoint.x);
    const int row = rackRowAt (canvasPoint.y, rack.rows);

    bool inserted = false;
    {
        const auto edit = processor.beginEdit();
        auto snapshot = processor.makeUndoSnapshot();
        {
            const std::scoped_lock lock (processor.rackStore.mutex);
            auto& live = processor.rackStore.state;
            // The live rack may have reached a limit the copy had not, or be of another document,
            // whose modules the drop point was never chosen among.
            if (live.document == rack.document && rackAcceptsModule (live, type))
            {
                const auto& descriptor = getModuleDescriptor (type);
                ModulePlacement placement;
                // The id comes from the live rack's own counter, so it must be taken under the
                // lock.
                placement.id = live.nextModuleId++;
                placement.type = type;
                placement.column = std::max (column, 0);
                placement.row = juce::jlimit (0, std::max (live.rows - 1, 0), row);
                // Stops at the shorter of the two lists; slots beyond the descriptor's parameters
                // keep the placement's initial values.
                for (size_t i = 0; i < descriptor.parameters.size() && i < placement.parameters.size(); ++i)
                    placement.parameters[i] = descriptor.parameters[i].defaultValue;
                placement.sanitiseSequencerBank();
                // makeDropPreview settles its column with the same call, so the module lands where
                // the preview showed it as long as both racks agree.
                resolvePlacementColumn (placement, live);
                // Grows the rack to leave two columns after the module: 8 HP at column 10 needs at
                // least 20. This reads the settled column, so it has to come after
                // resolvePlacementColumn and before the placement is moved away.
                live.columns = std::max (live.columns, placement.column + (int) descriptor.widthHp + 2);
                live.placements.push_back (std::move (placement));
                ++processor.rackStore.revision;
                inserted = true;
            }
        }
        // Runs after the rack's lock is released but still inside the edit.
        if (inserted)
        {
            processor.pushUndoSnapshot (std::move (snapshot));
            processor.publishRackToEngine (true, nullptr, 0);
        }
    }

    // Also reached when the live rack refused the module, so the canvas then catches up with what
    // made it refuse.
    refreshFromProcessor();
    return inserted;
}

// Reads the module from a fresh capture rather than the canvas's copy. If it is gone, the previous
// clipboard stays as it was.
bool RackCanvas::copyModuleToClipboard (const ModuleTarget& module, bool withCables)
{
    const auto edit = processor.beginEdit();
    // Comes before the capture, so whatever it brings into the rack is part of the copy.
    processor.pullEngineFeedback();
    const auto capture = processor.captureRackSnapshot();
    const auto* placement = module.find (capture.state);
    if (placement == nullptr)
        return false;
    const auto moduleId = placement->id;
    clipboard = ModuleClipboardEntry{
        *placement, withCables ? cablesTouching (capture.state, moduleId) : std::vector<Cable>{}, withCables, {}
    };
    // Notes the module at the other end of each cable together with its document, and pasting
    // hands these on beside the cables. For a cable from the module to itself, that is the module
    // itself.
    for (const auto& cable : clipboard->cables)
        if (const auto* end = capture.state.findPlacement (cable.source == moduleId ? cable.target : cable.source))
            clipboard->cableEnds.push_back (ShownModule::of (*end, capture.state.document));
    return true;
}

// The snapshot is taken before the removal and pushed only if the removal succeeded, so a refusal
// leaves no undo step. Refreshing the canvas is left to the callers.
bool RackCanvas::removeModuleAsOneStep (const ModuleTarget& module)
{
    const auto edit = processor.beginEdit();
    auto snapshot = processor.makeUndoSnapshot();
    if (! processor.removeModule (module))
        return false;
    processor.pushUndoSnapshot (std::move (snapshot));
    return true;
}

// The outer edit spans both steps, so the module removed is the one just copied. Both steps begin
// an edit of their own inside it, so beginEdit has to allow nesting. A failed copy stops the
// removal; after a refused removal, the clipboard already holds the new copy.
bool RackCanvas::cutModuleToClipboard (const ModuleTarget& module, bool withCables)
{
    {
        const auto edit = processor.beginEdit();
        if (! copyModuleToClipboard (module, withCables) || ! removeModuleAsOneStep (module))
            return false;
    }
    refreshFromProcessor();
    return true;
}

// Places the clipboard's module in the anchor's row, just right of it. The clipboard is not
// emptied, so it can be pasted again. An empty clipboard or a missing anchor gives false.
bool RackCanvas::pasteClipboardNextTo (const ModuleTarget& module)
{
    if (! clipboard)
        return false;
    std::optional<std::uint32_t> pasted;
    {
        const auto edit = processor.beginEdit();
        const auto current = processor.getCurrentRack();
        const auto* anchor = module.find (current);
        if (anchor == nullptr)
            return false;
        pasted = processor.duplicateModule (clipboard->placement, clipboard->cables, columnRightOf (*anchor),
                                            anchor->row, clipboard->withCables, nullptr, &clipboard->cableEnds);
    }
    if (pasted)
        refreshFromProcessor();
    return pasted.has_value();
}

// Works straight from the current rack and leaves the clipboard alone. The cables come from the
// same reading as the module, so no noted ends are passed, unlike in pasteClipboardNextTo.
bool RackCanvas::duplicateModuleNextTo (const ModuleTarget& module, bool withCables)
{
    std::optional<std::uint32_t> copied;
    {
        // The source is read in the edit that writes its copy, as the menu showed it.
        const auto edit = processor.beginEdit();
        const auto current = processor.getCurrentRack();
        const auto* source = module.find (current);
        if (source == nullptr)
            return false;
        copied = processor.duplicateModule (*source,
                                            withCables ? cablesTouching (current, source->id) : std::vector<Cable>{},
                                            columnRightOf (*source), source->row, withCables);
    }
    if (copied)
        refreshFromProcessor();
    return copied.has_value();
}

} // namespace vemla::orvek
