#pragma once
// The editor in a real window on the X display, driven by the display's own pointer: what the
// window shows is read back from the X server and compared with a whole, uncached paint of the
// same state. The window's peer paints each batch of areas into a buffer of their bounds, so the
// parts it paints again are painted at a device origin other than the window's.

#include "editor/EditorSeams.h"
#include "editor/OrvekEditor.h"
#include "editor/WindowGrid.h"
#include "host/RealInput.h"
#include "support/PaintScenes.h"
#include "support/PictureTolerance.h"
#include "window/WindowPixels.h"

#include <gtest/gtest.h>

namespace vemla::orvek::testing
{

using vemla::orvek::host::movePointer;
using vemla::orvek::host::setPointerButton;

struct EditorInWindow
{
    explicit EditorInWindow (std::optional<RackState> rack = {})
    {
        if (rack)
            rig.install (std::move (*rack));
        editor.reset (dynamic_cast<OrvekEditor*> (rig.processor->createEditorIfNeeded()));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        ProcessorRig::pumpMessages (300);
    }
    ~EditorInWindow()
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

    // A drag with a pointer button (1 left, 2 middle) over a component from one point to another,
    // in steps; the button is let go at the end unless held.
    void drag (juce::Component& c, juce::Point<int> from, juce::Point<int> to, int button, bool hold = false)
    {
        pointAt (c, from);
        ASSERT_TRUE (setPointerButton (button, true));
        for (int step = 1; step <= 10; ++step)
            pointAt (c, from + (to - from) * step / 10, 20);
        if (! hold)
        {
            ASSERT_TRUE (setPointerButton (button, false));
        }
        ProcessorRig::pumpMessages (60);
    }

    // A middle-button drag over the rack view from one point to another, in steps.
    void middleDrag (juce::Point<int> from, juce::Point<int> to) { drag (editor->viewport, from, to, 2); }

    // A click of the left button at the centre of a component.
    void click (juce::Component& c)
    {
        const auto p = c.localPointToGlobal (c.getLocalBounds().getCentre());
        ASSERT_TRUE (movePointer (p.x, p.y, true));
        ProcessorRig::pumpMessages (150);
    }

    // What the window shows on the X display, once its pending paints are done: read until two
    // reads a moment apart agree, since a slow build (a sanitizer's) or a busy machine may still
    // be painting what the last tick changed.
    juce::Image shown()
    {
        ProcessorRig::pumpMessages (150);
        const int w = editor->getWidth(), h = editor->getHeight();
        const auto window = (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
        auto pixels = windowPixels (window, w, h);
        for (int read = 0; read < 10; ++read)
        {
            ProcessorRig::pumpMessages (100);
            auto again = windowPixels (window, w, h);
            const bool settled = again == pixels;
            pixels = std::move (again);
            if (settled)
                break;
        }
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
        CachedPaints::enabled = false;
        juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        CachedPaints::enabled = true;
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

} // namespace vemla::orvek::testing
