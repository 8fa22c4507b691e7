#pragma once
// Popup menus caught instead of shown: what the framework's menu holds (read back as data), the
// component it was shown next to, and its result callback for the test to answer.

#include "editor/EditorSeams.h"
#include "editor/MenuModel.h"

#include <functional>
#include <vector>

namespace vemla::orvek::testing
{

inline MenuModel readBackMenu (const juce::PopupMenu& menu)
{
    MenuModel model;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            model.push_back (MenuEntry::makeSeparator());
        else if (item.isSectionHeader)
            model.push_back (MenuEntry::makeHeader (item.text));
        else if (item.subMenu != nullptr)
            model.push_back (MenuEntry::makeSubmenu (item.text, readBackMenu (*item.subMenu)));
        else
            model.push_back (MenuEntry::makeItem (item.itemID, item.text, item.isEnabled, item.isTicked));
    }
    return model;
}

struct MenuCapture
{
    struct Shown
    {
        MenuModel model;
        juce::Component* target;
        std::function<void (int)> choose;
    };

    std::vector<Shown> shown;
    ScopedEditorSeam<PopupMenuLauncher> seam{
        &EditorSeams::showPopupMenu,
        [this] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> callback)
        { shown.push_back ({ readBackMenu (menu), options.getTargetComponent(), std::move (callback) }); }
    };
};

} // namespace vemla::orvek::testing
