/*
 * Shows the module catalogue as a scrolling column of tiles that can be filtered by text and
 * category and dragged out. The constructor makes one tile per descriptor; filtering afterwards
 * only switches tile visibility, which layoutTiles reads to decide what gets a place. Both a
 * resize and a filter change end in layoutTiles, which also frees the cached images of tiles that
 * are out of view.
 */
#include "editor/ModuleBrowser.h"

#include "editor/ChromeImageCache.h"
#include "editor/EditorFonts.h"
#include "editor/EditorSeams.h"
#include "editor/ModuleBrowserModel.h"
#include "editor/OpaqueFill.h"

namespace vemla::orvek
{

ModuleBrowser::BrowserTile::BrowserTile (const ModuleDescriptor& moduleDescriptor) : descriptor (moduleDescriptor)
{
    setName (descriptor.displayName);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setTooltip (descriptor.description);
}

void ModuleBrowser::BrowserTile::paint (juce::Graphics& g)
{
    const auto tile = makeBrowserTileFace (descriptor, getWidth(), getHeight(), isMouseOver());
    g.setColour (tile.faceColour);
    g.fillRoundedRectangle (tile.face, 7.0f);
    g.setColour (tile.outlineColour);
    g.drawRoundedRectangle (tile.face, 7.0f, 1.0f);
    g.setColour (tile.accentColour);
    g.fillRoundedRectangle (tile.accent, 3.0f);

    for (const auto& line : tile.lines)
    {
        g.setColour (line.colour);
        g.setFont (editorFont (line.fontHeight, line.bold));
        // The minimum scale of 1 keeps the letters at full width, so long text wraps onto a second
        // line instead of being squeezed.
        if (line.fit == BrowserTileLine::Fit::twoLines)
            g.drawFittedText (line.text, line.area, juce::Justification::centredLeft, 2, 1.0f);
        else
            g.drawText (line.text, line.area, juce::Justification::centredLeft,
                        line.fit == BrowserTileLine::Fit::ellipsis);
    }
}

void ModuleBrowser::BrowserTile::mouseDrag (const juce::MouseEvent& e)
{
    if (! tileDragShouldStart (dragStarted, e.getMouseDownPosition(), e.getPosition()))
        return;
    // Without a container above (not yet in the window) a later move tries again.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;
    // Set only after the container check, so a move that finds no container leaves the flag clear.
    // From here until mouseUp it marks this press as having begun its drag.
    dragStarted = true;
    startDragFrom (*container, moduleDragDescription (descriptor.type), *this);
}

void ModuleBrowser::BrowserTile::mouseUp (const juce::MouseEvent&)
{
    dragStarted = false;
}

ModuleBrowser::ModuleBrowser()
{
    // An opaque component must cover its whole area itself, which is why paint starts with a full
    // fill.
    setOpaque (true);

    titleLabel.setText ("MODULE LIBRARY", juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe9d7bb));
    titleLabel.setFont (editorFont (15.0f, true));
    addAndMakeVisible (titleLabel);

    searchBox.setFont (editorFont (12.0f, false));
    searchBox.setTextToShowWhenEmpty ("Search modules...", juce::Colour (0xff77726a));
    searchBox.onTextChange = [this] { applyFilter(); };
    addAndMakeVisible (searchBox);

    // A ComboBox uses id 0 for "nothing selected", so the entry for all modules takes 1 and
    // category i takes i + 2. applyFilter relies on this split.
    categoryBox.addItem (allModulesText, 1);
    for (size_t i = 0; i < moduleBrowserCategories.size(); ++i)
        categoryBox.addItem (moduleBrowserCategories[i], (int) i + 2);
    categoryBox.setSelectedId (1, juce::dontSendNotification);
    categoryBox.setTooltip ("Filter the module library by functional category");
    categoryBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff202426));
    categoryBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xffe9d7bb));
    categoryBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff6c5942));
    categoryBox.onChange = [this] { applyFilter(); };
    addAndMakeVisible (categoryBox);

    // The false leaves ownership of content with this class; the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    // The scroll bar reads its own colour, so it gets the viewport's too.
    viewport.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff6c5942));
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff6c5942));
    addAndMakeVisible (viewport);

    for (const auto& descriptor : getModuleDescriptors())
    {
        auto tile = std::make_unique<BrowserTile> (descriptor);
        content.addAndMakeVisible (*tile);
        keepChromeImage (*tile);
        // Moving the unique_ptr leaves the tile at the same address, so the reference given to
        // content stays valid as the vector grows.
        tiles.push_back (std::move (tile));
    }
    keepChromeImage (titleLabel);
    // Scrolling moves the content.
    content.addComponentListener (&scrollWatcher);
}

ModuleBrowser::~ModuleBrowser()
{
    // The listener goes first, so that detaching the content cannot notify scrollWatcher. Both
    // links are cut while the members still exist.
    content.removeComponentListener (&scrollWatcher);
    viewport.setViewedComponent (nullptr, false);
}

void ModuleBrowser::paint (juce::Graphics& g)
{
    fillAllOpaque (g, juce::Colour (0xff161819));
    g.setColour (juce::Colour (0xff3d342b));
    g.fillRect (getWidth() - 1, 0, 1, getHeight());
}

void ModuleBrowser::resized()
{
    const auto layout = layoutBrowserColumn (getWidth(), getHeight());
    titleLabel.setBounds (layout.title);
    searchBox.setBounds (layout.searchBox);
    categoryBox.setBounds (layout.categoryBox);
    viewport.setBounds (layout.viewport);
    // Comes last because it reads the viewport's new size.
    layoutTiles();
}

void ModuleBrowser::applyFilter()
{
    const auto query = browserQueryFrom (searchBox.getText());
    // Only ids from 2 up name a category; the entry for all modules (1) and no selection (0) send
    // no category text.
    const auto category = categoryBox.getSelectedId() > 1 ? categoryBox.getText() : juce::String();
    for (auto& tile : tiles)
        tile->setVisible (browserTileMatches (tile->descriptor, query, category));
    layoutTiles();
}

void ModuleBrowser::layoutTiles()
{
    // The two lists run in parallel: the rectangle at index i belongs to the type and the tile at
    // i. Tiles keep their catalogue order, as filtering never reorders them.
    std::vector<ModuleType> visibleTypes;
    std::vector<BrowserTile*> visibleTiles;
    for (auto& tile : tiles)
        if (tile->isVisible())
        {
            visibleTypes.push_back (tile->descriptor.type);
            visibleTiles.push_back (tile.get());
        }

    const auto layout =
        layoutBrowserTiles (visibleTypes, viewport.getWidth(), viewport.getHeight(), viewport.getScrollBarThickness());
    for (size_t i = 0; i < visibleTiles.size(); ++i)
        visibleTiles[i]->setBounds (layout.tiles[i]);
    content.setSize (layout.contentWidth, layout.contentHeight);
    // Needed even without a scroll, since a filter can hide or move tiles while the content keeps
    // its position and size.
    releaseTileImagesOutOfView();
}

void ModuleBrowser::releaseTileImagesOutOfView()
{
    // From the content's own position: the viewport learns of a scroll after this does.
    const juce::Rectangle<int> view (-content.getX(), -content.getY(), viewport.getMaximumVisibleWidth(),
                                     viewport.getMaximumVisibleHeight());
    // A tile that is even partly in view keeps its image. The others drop only the stored pixels;
    // the cache object stays attached and can render again on a later paint.
    for (auto& tile : tiles)
        if (! tile->isVisible() || ! tile->getBounds().intersects (view))
            if (auto* cache = tile->getCachedComponentImage())
                cache->releaseResources();
}

size_t ModuleBrowser::chromeImageBytes() const
{
    // The namespace has to be spelled out, because inside the class the plain name finds this
    // member, which takes no argument.
    size_t bytes = vemla::orvek::chromeImageBytes (titleLabel);
    for (const auto& tile : tiles)
        bytes += vemla::orvek::chromeImageBytes (*tile);
    return bytes;
}

} // namespace vemla::orvek
