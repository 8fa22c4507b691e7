/*
 * Builds menu entries, turns a list of them into a JUCE popup menu and shows it. buildPopupMenu
 * walks the list in order and calls itself for the children of a submenu; showMenuNextTo builds
 * the menu afresh on each call and passes the result on to its callback.
 */
#include "editor/MenuModel.h"

#include "editor/EditorSeams.h"

namespace vemla::orvek
{

// JUCE reports 0 for a dismissed menu, so an item needs a non-zero id to be told apart from that.
MenuEntry MenuEntry::makeItem (int id, juce::String text, bool enabled, bool ticked)
{
    return { Kind::item, id, std::move (text), enabled, ticked, {} };
}

MenuEntry MenuEntry::makeSeparator()
{
    return { Kind::separator, 0, {}, true, false, {} };
}

MenuEntry MenuEntry::makeHeader (juce::String text)
{
    return { Kind::header, 0, std::move (text), true, false, {} };
}

MenuEntry MenuEntry::makeSubmenu (juce::String title, std::vector<MenuEntry> children)
{
    return { Kind::submenu, 0, std::move (title), true, false, std::move (children) };
}

juce::PopupMenu buildPopupMenu (const MenuModel& model)
{
    juce::PopupMenu menu;
    for (const auto& entry : model)
    {
        switch (entry.kind)
        {
            case MenuEntry::Kind::item:
                menu.addItem (entry.id, entry.text, entry.enabled, entry.ticked);
                break;
            case MenuEntry::Kind::separator:
                menu.addSeparator();
                break;
            case MenuEntry::Kind::header:
                menu.addSectionHeader (entry.text);
                break;
            case MenuEntry::Kind::submenu:
                menu.addSubMenu (entry.text, buildPopupMenu (entry.children), entry.enabled);
                break;
        }
    }
    return menu;
}

void showMenuNextTo (const MenuModel& model, juce::Component& target, std::function<void (int)> onResult)
{
    auto menu = buildPopupMenu (model);
    // The result arrives after this function has returned, so the lambda owns the callback and
    // holds the target through a SafePointer, which turns null when the component is deleted.
    showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (&target),
                   [safeTarget = juce::Component::SafePointer<juce::Component> (&target),
                    done = std::move (onResult)] (int result)
                   {
                       if (safeTarget != nullptr)
                           done (result);
                   });
}

} // namespace vemla::orvek
