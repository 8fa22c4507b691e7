#include "editor/CallOutList.h"

namespace vemla::orvek
{

juce::CallOutBox& CallOutList::launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                       juce::Component& parent)
{
    pruneClosed();
    auto entry = std::make_unique<Entry>();
    entry->content = std::move (content);
    entry->box = std::make_unique<juce::CallOutBox> (*entry->content, area, &parent);
    entry->box->setVisible (true);
    // A click outside dismisses the box; the list deletes it later.
    entry->box->enterModalState (true, nullptr, false);
    auto& box = *entry->box;
    entries.push_back (std::move (entry));
    return box;
}

void CallOutList::pruneClosed()
{
    std::erase_if (entries, [] (const auto& entry) { return ! entry->box->isCurrentlyModal (false); });
}

void CallOutList::closeAll()
{
    // Box first (it leaves the modal stack as it is deleted), then its panel, whose destructor
    // stops its own timer.
    for (auto& entry : entries)
    {
        entry->box->exitModalState (0);
        entry->box.reset();
        entry->content.reset();
    }
    entries.clear();
}

int CallOutList::numOpen() const
{
    return (int) std::count_if (entries.begin(), entries.end(),
                                [] (const auto& entry) { return entry->box->isCurrentlyModal (false); });
}

} // namespace vemla::orvek
