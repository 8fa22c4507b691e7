#pragma once
// The patch workshop panel at the bottom of the editor: a title, five tabs and the two callbacks
// the editor listens to. The tabs are empty until the workshop's assistants, scenes and macros
// are built into them.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vemla::orvek
{

class OrvekProcessor;

inline constexpr int numWorkshopTabs = 5;

class PatchWorkshopPanel : public juce::Component
{
public:
    explicit PatchWorkshopPanel (OrvekProcessor& processor);
    ~PatchWorkshopPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Modules and cables the rack canvas is asked to highlight; empty lists clear it.
    std::function<void (const std::vector<std::uint32_t>& moduleIds, const std::vector<std::uint32_t>& cableIds)>
        onHighlightRequest;
    // After every workshop edit of the rack; true only when the whole rack was replaced.
    std::function<void (bool replaced)> onPatchChanged;

    int getActiveTab() const { return activeTab; }
    void setActiveTab (int tab);

private:
    OrvekProcessor& processor;
    int activeTab = 0;
    std::array<juce::TextButton, numWorkshopTabs> tabButtons;
    juce::Label titleLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchWorkshopPanel)
};

} // namespace vemla::orvek
