#pragma once
// The module library at the left of the window: a title, a search box, a category box and a
// scrolling column of one tile per module type in catalogue order. Dragging a tile onto the rack
// adds that module (the drag carries "module:<type>"); a click adds nothing. The window is the
// drag-and-drop container the drags run in.

#include "core/ModuleCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vemla::orvek
{

class ModuleBrowser : public juce::Component
{
public:
    class BrowserTile : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        explicit BrowserTile (const ModuleDescriptor& descriptor);

        void paint (juce::Graphics& g) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        const ModuleDescriptor& descriptor;
        bool dragStarted = false; // for the current press

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserTile)
    };

    ModuleBrowser();
    ~ModuleBrowser() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Shows the tiles that the search text and the category let through, then lays them out.
    void applyFilter();
    void layoutTiles();

    // The pixels that the library's title and tiles keep (ChromeImageCache), in bytes: only
    // tiles in the library's view keep any.
    size_t chromeImageBytes() const;

    juce::Label titleLabel;
    juce::TextEditor searchBox;
    juce::ComboBox categoryBox;
    juce::Viewport viewport;
    juce::Component content;
    std::vector<std::unique_ptr<BrowserTile>> tiles;

private:
    // Tiles hidden or scrolled out of view let their kept pixels go.
    void releaseTileImagesOutOfView();
    struct ScrollWatcher : juce::ComponentListener
    {
        explicit ScrollWatcher (ModuleBrowser& b) : browser (b) {}
        void componentMovedOrResized (juce::Component&, bool, bool) override { browser.releaseTileImagesOutOfView(); }
        ModuleBrowser& browser;
    };
    ScrollWatcher scrollWatcher{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleBrowser)
};

} // namespace vemla::orvek
