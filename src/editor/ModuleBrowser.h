#pragma once
// The module library at the left of the window. For now it only holds its place in the layout;
// the searchable tiles that drag "module:<type>" onto the rack come with the browser itself.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vemla::orvek
{

class ModuleBrowser : public juce::Component
{
public:
    ModuleBrowser();
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleBrowser)
};

} // namespace vemla::orvek
