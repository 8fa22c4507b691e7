#pragma once
// A popup menu as plain data, so that what a menu offers can be built and checked without showing
// it; buildPopupMenu turns it into the framework's menu at the moment it is shown.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vemla::orvek
{

struct MenuEntry
{
    enum class Kind
    {
        item,
        separator,
        header,  // a section header (text only)
        submenu, // text is the title; children hold the entries
    };

    Kind kind = Kind::item;
    int id = 0;
    juce::String text;
    bool enabled = true;
    bool ticked = false;
    std::vector<MenuEntry> children;

    static MenuEntry makeItem (int id, juce::String text, bool enabled = true, bool ticked = false);
    static MenuEntry makeSeparator();
    static MenuEntry makeHeader (juce::String text);
    static MenuEntry makeSubmenu (juce::String title, std::vector<MenuEntry> children);

    bool operator== (const MenuEntry&) const = default;
};

using MenuModel = std::vector<MenuEntry>;

juce::PopupMenu buildPopupMenu (const MenuModel& model);

// Shows the menu asynchronously next to the target; the callback gets the chosen id (0 when the
// menu was dismissed) only while the target still exists.
void showMenuNextTo (const MenuModel& model, juce::Component& target, std::function<void (int)> onResult);

} // namespace vemla::orvek
