// The editor's chrome in a real window, driven by the X display's own pointer: what the window
// shows after the mouse went over its buttons, or after a middle-button pan of the rack, must be
// what a whole, uncached paint of the same state gives, within the cached paints' tolerance. The
// window's peer paints each batch of areas into a buffer of their bounds, so these parts are
// painted at a device origin other than the window's.
#include "editor/EditorSeams.h"
#include "editor/OrvekEditor.h"
#include "editor/PanelImageCache.h"
#include "host/RealInput.h"
#include "support/PaintScenes.h"
#include "support/PictureTolerance.h"
#include "window/WindowPixels.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;
using vemla::orvek::host::movePointer;
using vemla::orvek::host::setPointerButton;

namespace
{
struct ChromeWindow
{
    explicit ChromeWindow (std::optional<RackState> rack = {})
    {
        if (rack)
            rig.install (std::move (*rack));
        editor.reset (dynamic_cast<OrvekEditor*> (rig.processor->createEditorIfNeeded()));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        ProcessorRig::pumpMessages (300);
    }
    ~ChromeWindow()
    {
        editor.reset();
        ProcessorRig::pumpMessages (20);
    }

    // The pointer at a point of a component, then the window's messages for a while.
    void pointAt (juce::Component& c, juce::Point<int> local, int milliseconds = 60)
    {
        const auto p = c.localPointToGlobal (local);
        ASSERT_TRUE (movePointer (p.x, p.y)) << "no X display with XTest";
        ProcessorRig::pumpMessages (milliseconds);
    }
    void pointAt (juce::Component& c) { pointAt (c, c.getLocalBounds().getCentre()); }

    // A middle-button drag over the rack view from one point to another, in steps.
    void middleDrag (juce::Point<int> from, juce::Point<int> to)
    {
        auto& view = editor->viewport;
        pointAt (view, from);
        ASSERT_TRUE (setPointerButton (2, true));
        for (int step = 1; step <= 10; ++step)
            pointAt (view, from + (to - from) * step / 10, 20);
        ASSERT_TRUE (setPointerButton (2, false));
        ProcessorRig::pumpMessages (60);
    }

    // A click of the left button at the centre of a component.
    void click (juce::Component& c)
    {
        const auto p = c.localPointToGlobal (c.getLocalBounds().getCentre());
        ASSERT_TRUE (movePointer (p.x, p.y, true));
        ProcessorRig::pumpMessages (150);
    }

    // What the window shows on the X display, once its pending paints are done.
    juce::Image shown()
    {
        ProcessorRig::pumpMessages (150);
        const int w = editor->getWidth(), h = editor->getHeight();
        const auto window = (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
        const auto pixels = windowPixels (window, w, h);
        juce::Image image (juce::Image::RGB, w, h, true);
        if (pixels.size() != (size_t) (w * h))
        {
            ADD_FAILURE() << "the window's pixels could not be read";
            return image;
        }
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                data.setPixelColour (x, y, juce::Colour (pixels[(size_t) (y * w + x)]));
        return image;
    }

    // The whole window painted afresh, without any kept pixels.
    juce::Image wholePaint()
    {
        PanelImageCache::enabled = false;
        juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        PanelImageCache::enabled = true;
        return image;
    }

    void expectShowsAWholePaint (const juce::String& name)
    {
        const auto picture = shown();
        expectWithinPaintTolerance (name, wholePaint(), picture);
    }

    // Blinking lamps read the editor's clock: a fixed time keeps the pictures still.
    ScopedEditorSeam<MillisecondClock> clock{ &EditorSeams::millisecondClock, [] { return 5000.0; } };
    ProcessorRig rig;
    std::unique_ptr<OrvekEditor> editor;
};
} // namespace

// Each button's face lights under the mouse and goes back when the mouse moves on; the window
// then shows the buttons as a whole paint does (their rounded corners too).
TEST (ChromeWindow, ButtonsAfterTheMouseWentOverThem)
{
    ChromeWindow w;
    auto& e = *w.editor;
    w.pointAt (e.titleLabel);
    w.expectShowsAWholePaint ("before the mouse moved");
    for (auto* button :
         { &e.narrowerButton, &e.widerButton, &e.removeRowButton, &e.addRowButton, &e.undoButton, &e.redoButton,
           &e.cablesButton, &e.panicButton, &e.patchButton, &e.autoPatchButton, &e.inspireButton, &e.guideButton,
           &e.workshopButton, &e.zoomOutButton, &e.zoomResetButton, &e.zoomInButton, &e.fitWidthButton })
    {
        w.pointAt (*button);
        if (button->isEnabled())
        {
            EXPECT_TRUE (button->isOver()) << button->getButtonText();
        }
        w.pointAt (e.titleLabel);
        w.expectShowsAWholePaint ("after the mouse went over " + button->getButtonText());
    }
}

// A middle-button drag pans the full rack away and back: the scroll bars' thumbs move with it
// and their ends show as a whole paint shows them.
TEST (ChromeWindow, ScrollBarsAfterAMiddleButtonPanAwayAndBack)
{
    ChromeWindow w (fullPaintRack());
    auto& view = w.editor->viewport;
    ASSERT_TRUE (view.getHorizontalScrollBar().isVisible());
    const auto centre = view.getLocalBounds().getCentre();
    const juce::Point<int> away (-300, -100);

    w.middleDrag (centre, centre + away);
    EXPECT_EQ (view.getViewPosition(), -away);
    w.expectShowsAWholePaint ("panned away");

    w.middleDrag (centre + away, centre);
    EXPECT_EQ (view.getViewPosition(), juce::Point<int>());
    w.expectShowsAWholePaint ("panned back");
}

// The workshop panel opened with a click, and the mouse over each of its tab buttons: their
// faces, and every control the panel shows, as a whole paint shows them.
TEST (ChromeWindow, WorkshopAfterTheMouseWentOverItsTabs)
{
    ChromeWindow w;
    auto& e = *w.editor;
    w.click (e.workshopButton);
    ASSERT_TRUE (e.workshopPanel->isShowing());
    w.pointAt (e.titleLabel);
    w.expectShowsAWholePaint ("the workshop opened");
    for (auto& tab : e.workshopPanel->tabButtons)
    {
        w.pointAt (tab);
        EXPECT_TRUE (tab.isOver()) << tab.getButtonText();
        w.pointAt (e.titleLabel);
        w.expectShowsAWholePaint ("after the mouse went over " + tab.getButtonText());
    }
}
