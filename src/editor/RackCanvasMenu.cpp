// The module context menu of the canvas: clipboard, duplicate, disconnect and delete for every
// module, and the grain citadel's playback, recording, random and bank entries. The menu is
// asynchronous, so every result looks the module up again and does nothing when it is gone.
#include "editor/RackCanvas.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"
#include "editor/CableEdits.h"
#include "editor/EditorSeams.h"
#include "editor/HostControlMenus.h"
#include "editor/ModuleContextMenu.h"
#include "editor/ModulePanel.h"

namespace vemla::orvek
{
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
                   [owner, shown = ShownModule::of (*shownPlacement, rack.document)] (int result)
                   {
                       if (owner == nullptr || result == 0)
                           return;
                       {
                           // The check and the edit it allows, with no host's state between them.
                           const auto edit = owner->processor.beginEdit();
                           // While the menu was open, a host's state may have given the id to another module.
                           if (owner->processor.rackStore.holds (shown))
                           {
                               owner->handleModuleMenuResult (shown, result);
                               return;
                           }
                       }
                       owner->refreshFromProcessor();
                   });
}

void RackCanvas::handleModuleMenuResult (const ModuleTarget& module, int result)
{
    namespace m = moduleMenu;
    switch (result)
    {
    case m::copy:
    case m::copyWithCables:
        copyModuleToClipboard (module, result == m::copyWithCables);
        return;
    case m::cut:
    case m::cutWithCables:
        cutModuleToClipboard (module, result == m::cutWithCables);
        return;
    case m::paste:
        pasteClipboardNextTo (module);
        return;
    case m::duplicate:
    case m::duplicateWithCables:
        duplicateModuleNextTo (module, result == m::duplicateWithCables);
        return;
    case m::disconnectAll:
        if (disconnectModule (processor, module))
            refreshFromProcessor();
        return;
    case m::remove:
        if (removeModuleAsOneStep (module))
            refreshFromProcessor();
        return;
    default:
        break;
    }

    if (result >= m::hostAutomation + 20 && result <= m::hostAutomation + 31)
    {
        const auto current = processor.getCurrentRack();
        if (const auto* placement = module.find (current))
            showParameterHostControlMenu (processor, ShownModule::of (*placement, current.document),
                                          (unsigned char) (result - m::hostAutomation), *this, refreshCallback());
        return;
    }

    const auto rack = processor.getCurrentRack();
    const auto* placement = module.find (rack);
    if (placement == nullptr)
        return;
    if (const auto change = grainCitadelMenuChange (*placement, result))
    {
        const auto edit = processor.beginEdit();
        auto snapshot = processor.makeUndoSnapshot();
        if (processor.setModuleParameter (module, change->parameter, change->value))
        {
            processor.pushUndoSnapshot (std::move (snapshot));
            if (change->pulse)
                processor.setModuleParameter (module, change->parameter, 0.0f);
        }
        refreshFromProcessor();
    }
}

} // namespace vemla::orvek
