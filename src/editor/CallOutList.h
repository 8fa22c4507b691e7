#pragma once
// The call-out panels a window opened (guide, automation map, sample files). The list owns each
// box and its panel, so that the window can close them synchronously before it goes away: a
// panel that holds the processor and runs a timer must never outlive the window into a moment
// when the processor may already be gone. Boxes the user dismissed are released on the next
// launch or prune.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vemla::orvek
{

class CallOutList
{
public:
    CallOutList() = default;
    ~CallOutList() { closeAll(); }

    // Shows the panel in a call-out pointing at area (in the parent's coordinates).
    juce::CallOutBox& launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                              juce::Component& parent);
    // Releases the boxes that were dismissed.
    void pruneClosed();
    // Closes and deletes every box and panel now.
    void closeAll();
    int numOpen() const;

private:
    struct Entry
    {
        std::unique_ptr<juce::Component> content;
        std::unique_ptr<juce::CallOutBox> box;
    };
    std::vector<std::unique_ptr<Entry>> entries;

    JUCE_DECLARE_NON_COPYABLE (CallOutList)
};

} // namespace vemla::orvek
