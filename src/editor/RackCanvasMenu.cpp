// The module context menu of the canvas: clipboard, duplicate, disconnect and delete for every
// module, and the grain citadel's playback, recording, random and bank entries. The menu is
// asynchronous, so every result looks the module up again and does nothing when it is gone.
#include "editor/RackCanvas.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"
#include "editor/EditorSeams.h"
#include "editor/HostControlMenus.h"
#include "editor/ModuleContextMenu.h"
#include "editor/ShownRack.h"
#include "editor/ModulePanel.h"

namespace vemla::orvek
{
namespace
{
bool liveModuleIs (OrvekProcessor& processor, const ModulePlacement& shown)
{
    const std::scoped_lock lock (processor.rackStore.mutex);
    return findShownModule (processor.rackStore.state, shown) != nullptr;
}
} // namespace

void RackCanvas::showModuleContextMenu (std::uint32_t moduleId, juce::Point<int> screenPosition)
{
    auto menu = makeModuleContextMenu (processor.getCurrentRack(), moduleId, clipboard.has_value());
    if (menu.getNumItems() == 0)
        return;
    // The module as the panel the user clicked shows it.
    const auto* shownPlacement = rack.findPlacement (moduleId);
    if (shownPlacement == nullptr)
        return;
    juce::Component::SafePointer<RackCanvas> owner (this);
    showPopupMenu (menu, juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
                   [owner, moduleId, shown = *shownPlacement] (int result)
                   {
                       if (owner == nullptr || result == 0)
                           return;
                       // While the menu was open, a host's state may have given the id to another module.
                       if (! liveModuleIs (owner->processor, shown))
                       {
                           owner->refreshFromProcessor();
                           return;
                       }
                       owner->handleModuleMenuResult (moduleId, result);
                   });
}

void RackCanvas::handleModuleMenuResult (std::uint32_t moduleId, int result)
{
    namespace m = moduleMenu;
    switch (result)
    {
    case m::copy:
    case m::copyWithCables:
        copyModuleToClipboard (moduleId, result == m::copyWithCables);
        return;
    case m::cut:
    case m::cutWithCables:
        cutModuleToClipboard (moduleId, result == m::cutWithCables);
        return;
    case m::paste:
        pasteClipboardNextTo (moduleId);
        return;
    case m::duplicate:
    case m::duplicateWithCables:
        duplicateModuleNextTo (moduleId, result == m::duplicateWithCables);
        return;
    case m::disconnectAll:
    {
        std::vector<std::uint32_t> ids;
        for (const auto& cable : processor.getCurrentRack().cables)
            if (cable.source == moduleId || cable.target == moduleId)
                ids.push_back (cable.id);
        if (ids.empty())
            return;
        processor.pushUndoSnapshot (processor.makeUndoSnapshot());
        bool removed = false;
        for (const auto id : ids)
            removed = processor.removeCable (id) || removed;
        if (removed)
            refreshFromProcessor();
        return;
    }
    case m::remove:
        processor.pushUndoCheckpoint();
        if (processor.removeModule (moduleId))
            refreshFromProcessor();
        return;
    default:
        break;
    }

    if (result >= m::hostAutomation + 20 && result <= m::hostAutomation + 31)
    {
        showParameterHostControlMenu (processor, moduleId, (unsigned char) (result - m::hostAutomation), *this);
        return;
    }

    const auto rack = processor.getCurrentRack();
    const auto* placement = rack.findPlacement (moduleId);
    if (placement == nullptr)
        return;
    if (const auto change = grainCitadelMenuChange (*placement, result))
    {
        processor.pushUndoCheckpoint();
        processor.setModuleParameter (moduleId, change->parameter, change->value);
        if (change->pulse)
            processor.setModuleParameter (moduleId, change->parameter, 0.0f);
        refreshFromProcessor();
    }
}

} // namespace vemla::orvek
