// The editor on the desktop: its window, the keyboard path through the window to the zoom keys,
// call-out panels over a live window that close before the editor and processor go, and the
// display's own wheel and drag on a knob of panels that show an older rack.
#include "editor/EditorFixtures.h"
#include "editor/EditorSeams.h"
#include "editor/ModulePanel.h"
#include "editor/OrvekEditor.h"
#include "editor/PanelFixtures.h"
#include "editor/PanelImageCache.h"
#include "editor/WindowGrid.h"
#include "host/RealInput.h"
#include "support/PaintScenes.h"
#include "workshop/AssistantParameters.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;
using vemla::orvek::host::movePointer;
using vemla::orvek::host::pressWithControl;
using vemla::orvek::host::setPointerButton;

namespace
{
struct WindowRig
{
    WindowRig()
    {
        rig.install (twoModulesAndCableRack());
        editor.reset (dynamic_cast<OrvekEditor*> (rig.processor->createEditorIfNeeded()));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        ProcessorRig::pumpMessages (150);
    }
    ~WindowRig()
    {
        editor.reset();
        ProcessorRig::pumpMessages (20);
    }

    ProcessorRig rig;
    std::unique_ptr<OrvekEditor> editor;
};

} // namespace

TEST (EditorWindow, OpensAsAWindowWithItsResizer)
{
    WindowRig w;
    auto* peer = w.editor->getPeer();
    ASSERT_NE (peer, nullptr);
    EXPECT_TRUE (w.editor->isShowing());
    EXPECT_EQ (w.editor->getBounds().getWidth(), 1320);
    EXPECT_EQ (w.editor->getBounds().getHeight(), 820);
    bool hasCorner = false;
    for (auto* child : w.editor->getChildren())
        hasCorner = hasCorner || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr;
    EXPECT_TRUE (hasCorner);

    // The tooltip window belongs to the editor.
    EXPECT_EQ (w.editor->tooltipWindow.getParentComponent(), w.editor.get());
}

TEST (EditorWindow, ZoomKeysArriveThroughTheWindow)
{
    WindowRig w;
    w.editor->grabKeyboardFocus();
    ProcessorRig::pumpMessages (50);
    EXPECT_TRUE (w.editor->hasKeyboardFocus (true));
    auto* peer = w.editor->getPeer();
    ASSERT_NE (peer, nullptr);
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('+', juce::ModifierKeys::commandModifier, '+')));
    EXPECT_FLOAT_EQ (w.editor->viewport.zoom, 1.25f);
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('0', juce::ModifierKeys::commandModifier, '0')));
    EXPECT_FLOAT_EQ (w.editor->viewport.zoom, 1.0f);
    // Alt disables the zoom keys.
    peer->handleKeyPress (
        juce::KeyPress ('-', juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, '-'));
    EXPECT_FLOAT_EQ (w.editor->viewport.zoom, 1.0f);
}

// Ctrl with the zoom keys pressed on the X display: the numeric-pad keys arrive as JUCE's X11
// layer delivers them (the pad minus as 0xAD, the pad plus as '+').
TEST (EditorWindow, ZoomKeysFromTheKeyboard)
{
    WindowRig w;
    w.editor->grabKeyboardFocus();
    ProcessorRig::pumpMessages (50);
    struct Case
    {
        unsigned long keySymbol;
        const char* key;
        float zoom;
    };
    const Case cases[] = { { XK_KP_Add, "keypad plus", 1.25f },
                           { XK_KP_Subtract, "keypad minus", 1.0f },
                           { XK_KP_Subtract, "keypad minus", 0.9f },
                           { XK_equal, "=", 1.0f },
                           { XK_minus, "-", 0.9f },
                           { XK_0, "0", 1.0f } };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (pressWithControl (c.keySymbol)) << c.key;
        ProcessorRig::pumpMessages (60);
        EXPECT_FLOAT_EQ (w.editor->viewport.zoom, c.zoom) << "Ctrl + " << c.key;
    }
}

TEST (EditorWindow, OpenCallOutsCloseBeforeTheEditorAndTheProcessorGo)
{
    WindowRig w;
    int ticks = 0;
    w.editor->launchCallOut (std::make_unique<ProcessorWatchingPanel> (*w.rig.processor, ticks),
                             w.editor->guideButton.getBounds() + w.editor->workflowBar.getPosition());
    w.editor->launchCallOut (std::make_unique<ProcessorWatchingPanel> (*w.rig.processor, ticks),
                             w.editor->patchButton.getBounds());
    ProcessorRig::pumpMessages (100);
    EXPECT_EQ (w.editor->numOpenCallOuts(), 2);
    EXPECT_GT (ticks, 0);

    // The host closes the window, then unloads the plug-in; messages keep flowing.
    w.editor.reset();
    w.rig.processor.reset();
    const int ticksAtClose = ticks;
    ProcessorRig::pumpMessages (150);
    EXPECT_EQ (ticks, ticksAtClose);
}

// The library's tiles keep their pixels between paints (ChromeImageCache), and a tile's face
// follows the mouse: moved over a tile by the window's own mouse events, and away again, the
// window shows what a fresh paint without the kept pixels shows.
TEST (EditorWindow, LibraryTileUnderTheMouseIsNeverStale)
{
    WindowRig w;
    auto& e = *w.editor;
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto paint = [&] (bool kept)
    {
        CachedPaints::enabled = kept;
        juce::Image image (juce::Image::RGB, e.getWidth(), e.getHeight(), true);
        juce::Graphics g (image);
        e.paintEntireComponent (g, true);
        CachedPaints::enabled = true;
        return pixelHash (image);
    };
    // The pointer of the X display moves, and the window hears of it, as from a user's mouse; no
    // message is dispatched until the pictures are taken, so the window's own paint cannot
    // refresh the kept pixels first.
    const auto moveOver = [&] (juce::Component& target)
    {
        const auto centre = target.localPointToGlobal (target.getLocalBounds().getCentre());
        juce::Desktop::setMousePosition (centre);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (centre.toFloat()),
                                {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };

    auto& tile = *e.browser.tiles[2];
    moveOver (e.browser.titleLabel);
    paint (true);
    const auto plain = paint (true);
    ASSERT_GT (e.chromeImageBytes(), 0u);

    struct Step
    {
        const char* name;
        juce::Component& over;
        bool onTile;
    };
    const Step steps[] = { { "the mouse over the tile", tile, true },
                           { "the mouse on to the next tile", *e.browser.tiles[3], false },
                           { "the mouse back over the tile", tile, true },
                           { "the mouse off the tiles", e.browser.titleLabel, false } };
    for (const auto& step : steps)
    {
        moveOver (step.over);
        ASSERT_EQ (tile.isMouseOver(), step.onTile) << step.name;
        const auto kept = paint (true);
        const auto fresh = paint (false);
        EXPECT_EQ (kept, fresh) << step.name;
        if (step.onTile)
        {
            EXPECT_NE (kept, plain) << step.name << ": the tile looks as it does without the mouse";
        }
        paint (true); // the pixels kept for the next step
    }
    EXPECT_EQ (paint (true), plain);
}

// In a real window the panels keep their images from tick to tick: the display scale their images
// were painted at is the one the window's peer paints with, so no tick lets them go, and no panel
// paints itself.
TEST (EditorWindow, TicksKeepThePanelImages)
{
    WindowRig w;
    const auto& canvas = w.editor->canvas;
    const auto counts = [&]
    {
        std::pair<int, int> wholeAndDirect;
        for (const auto& panel : canvas.panels)
            if (const auto* cache = dynamic_cast<const PanelImageCache*> (panel->getCachedComponentImage()))
            {
                wholeAndDirect.first += cache->imagePaintsWhole();
                wholeAndDirect.second += cache->directPaints();
            }
        return wholeAndDirect;
    };
    ASSERT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return counts().first >= (int) canvas.panels.size(); }))
        << "the window painted no panel image";
    const auto painted = counts();
    ProcessorRig::pumpMessages (600); // about seven ticks of the editor's timer
    EXPECT_EQ (counts(), painted) << "(whole image paints, direct paints)";
    EXPECT_EQ (painted.second, 0);
}

// A host sets a state that swaps the ids of the VCO and the VCF (the cable follows them) while the
// editor's tick is held back, so the panels still show the older rack; the display's own wheel
// or drag then reaches the VCO's COARSE knob. Neither writes into the VCF, nor anything else, nor
// adds an undo step; the refusal itself brings the panels to the live rack, where the same wheel
// turns the VCO.
TEST (EditorWindow, RealInputOnAKnobOfAnOlderRackTurnsNoOtherModule)
{
    WindowRig w;
    auto& e = *w.editor;
    auto& processor = *w.rig.processor;
    const auto coarse = (std::uint8_t) findParameterIndex (ModuleType::vco, "coarse");
    const auto vcoKnob = [&]() -> RackKnob&
    {
        for (auto& panel : e.canvas.panels)
            if (auto* knob = panel->placement.type == ModuleType::vco ? knobFor (*panel, coarse) : nullptr)
                return *knob;
        throw std::runtime_error ("no VCO knob");
    };
    const auto pointerTo = [] (juce::Point<int> screen)
    {
        ASSERT_TRUE (movePointer (screen.x, screen.y)) << "no X display with XTest";
        ProcessorRig::pumpMessages (40);
    };
    const auto wheelNotch = [&]
    {
        pointerTo (vcoKnob().localPointToGlobal (vcoKnob().getLocalBounds().getCentre()));
        ASSERT_TRUE (setPointerButton (4, true));
        ASSERT_TRUE (setPointerButton (4, false));
        ProcessorRig::pumpMessages (150);
    };
    const auto dragUp = [&]
    {
        const auto from = vcoKnob().localPointToGlobal (vcoKnob().getLocalBounds().getCentre());
        pointerTo (from);
        ASSERT_TRUE (setPointerButton (1, true));
        for (int step = 1; step <= 10; ++step)
            pointerTo (from.translated (0, -4 * step));
        ASSERT_TRUE (setPointerButton (1, false));
        ProcessorRig::pumpMessages (100);
    };
    const auto vcoId = [&]
    {
        return e.canvas.panels[0]->placement.type == ModuleType::vco ? e.canvas.panels[0]->placement.id
                                                                     : e.canvas.panels[1]->placement.id;
    };

    e.stopTimer();
    const std::pair<const char*, std::function<void()>> gestures[] = { { "a wheel notch", wheelNotch },
                                                                       { "a drag", dragUp } };
    for (const auto& [name, gesture] : gestures)
    {
        // The same patch with the two ids swapped, which the panels do not show yet.
        const auto shownVco = vcoId();
        auto swapped = processor.rackStore.copyState();
        for (auto& p : swapped.placements)
            p.id = 3 - p.id;
        for (auto& c : swapped.cables)
        {
            c.source = 3 - c.source;
            c.target = 3 - c.target;
        }
        setStateAsHost (processor, swapped);
        const auto host = processor.rackStore.copyState();
        ASSERT_EQ (vcoId(), shownVco) << name;

        gesture();
        const auto live = processor.rackStore.copyState();
        ASSERT_EQ (live.placements.size(), host.placements.size());
        for (size_t i = 0; i < live.placements.size(); ++i)
            EXPECT_EQ (live.placements[i].parameters, host.placements[i].parameters) << name;
        EXPECT_EQ (live.cables, host.cables) << name;
        EXPECT_TRUE (processor.undoEntries().empty()) << name;

        // With the tick still held back, the panels come to show the live rack.
        EXPECT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return vcoId() == 3 - shownVco; })) << name;
    }

    const auto vco = vcoId();
    const float before = processor.rackStore.copyState().findPlacement (vco)->parameters[coarse];
    wheelNotch();
    EXPECT_NE (processor.rackStore.copyState().findPlacement (vco)->parameters[coarse], before);
    EXPECT_EQ (processor.undoEntries().size(), 1u);
    e.startTimer (messageTimerIntervalMs);
}

// A drag on the VCO's COARSE knob, pressed and turned with the display's own pointer, goes on after
// a host sets a state that keeps every module as it was: a new document, which the panels do not
// show yet. The rest of the drag writes nothing into it and keeps no undo step of the older
// document; once the panels show the new document, a drag turns the knob again.
TEST (EditorWindow, RealInputOfADragThatSpansANewDocumentWritesNothingIntoIt)
{
    WindowRig w;
    auto& e = *w.editor;
    auto& processor = *w.rig.processor;
    const auto coarse = parameterIndexOf (ModuleType::vco, "coarse");
    const auto vco = [&]() -> RackCanvas::ModulePanel&
    {
        for (auto& panel : e.canvas.panels)
            if (panel->placement.type == ModuleType::vco)
                return *panel;
        throw std::runtime_error ("no VCO");
    };
    const auto knobCentre = [&]
    {
        auto& knob = *knobFor (vco(), coarse);
        return knob.localPointToGlobal (knob.getLocalBounds().getCentre());
    };
    const auto pointerTo = [] (juce::Point<int> screen)
    {
        ASSERT_TRUE (movePointer (screen.x, screen.y)) << "no X display with XTest";
        ProcessorRig::pumpMessages (40);
    };
    const auto coarseNow = [&]
    { return processor.rackStore.copyState().findPlacement (vco().placement.id)->parameters[coarse]; };

    e.stopTimer();
    for (const bool newDocument : { false, true })
    {
        SCOPED_TRACE (newDocument ? "a host's state during the drag" : "no state during the drag");
        const auto from = knobCentre();
        pointerTo (from);
        ASSERT_TRUE (setPointerButton (1, true));
        for (int step = 1; step <= 5; ++step)
            pointerTo (from.translated (0, -4 * step));
        if (newDocument)
            setStateAsHost (processor, processor.rackStore.copyState());
        const auto undoSteps = processor.undoEntries().size();
        const float before = coarseNow();
        for (int step = 6; step <= 10; ++step)
            pointerTo (from.translated (0, -4 * step));
        ASSERT_TRUE (setPointerButton (1, false));
        ProcessorRig::pumpMessages (100);

        if (! newDocument)
        {
            EXPECT_NE (coarseNow(), before) << "the drag reached the knob";
            EXPECT_EQ (processor.undoEntries().size(), 1u);
            continue;
        }
        EXPECT_EQ (coarseNow(), before);
        EXPECT_EQ (processor.undoEntries().size(), undoSteps);
        EXPECT_EQ (undoSteps, 0u) << "the host's state empties the undo list";
    }

    // The editor's tick shows the new document; a drag then turns the knob as one undo step.
    e.canvas.refreshFromProcessor();
    const float before = coarseNow();
    const auto from = knobCentre();
    pointerTo (from);
    ASSERT_TRUE (setPointerButton (1, true));
    for (int step = 1; step <= 10; ++step)
        pointerTo (from.translated (0, 4 * step));
    ASSERT_TRUE (setPointerButton (1, false));
    ProcessorRig::pumpMessages (100);
    EXPECT_NE (coarseNow(), before);
    EXPECT_EQ (processor.undoEntries().size(), 1u);
    e.startTimer (messageTimerIntervalMs);
}
