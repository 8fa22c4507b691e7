// The editor's chrome in a real window, driven by the X display's own pointer: what the window
// shows after the mouse went over its buttons, or after a middle-button pan of the rack, must be
// what a whole, uncached paint of the same state gives, within the cached paints' tolerance. The
// window's peer paints each batch of areas into a buffer of their bounds, so these parts are
// painted at a device origin other than the window's.
#include "window/EditorInWindow.h"

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

// Each button's face lights under the mouse and goes back when the mouse moves on; the window
// then shows the buttons as a whole paint does (their rounded corners too).
TEST (ChromeWindow, ButtonsAfterTheMouseWentOverThem)
{
    EditorInWindow w;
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
    EditorInWindow w (fullPaintRack());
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
    EditorInWindow w;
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
