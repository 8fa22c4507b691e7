// The workshop panel inside the editor's window: its timer refreshes only while the panel shows,
// a host's automation reaches the panel's knobs on the next ticks, and every tab paints in the
// window. Set ORVEK_WORKSHOP_PICTURES to a folder to keep a picture of each tab there.
#include "editor/EditorFixtures.h"
#include "editor/OrvekEditor.h"
#include "support/WiringRacks.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// An unwired voice with an LFO and a macro on the filter's cutoff.
RackState workshopRack()
{
    VoiceRack w;
    w.add (ModuleType::lfo, 1);
    w.cable (w.midi, "pitch", w.vco, "pitch");
    w.cable (w.vco, "saw", w.vcf, "audio");
    w.rack.workshop.macros[0].name = "Sweep";
    w.rack.workshop.macros[0].targets.push_back ({ w.vcf, ModuleType::vcf, 0, 0.1f, 0.9f, 1.0f });
    return w.rack;
}

struct WorkshopWindow
{
    WorkshopWindow()
    {
        rig.install (workshopRack());
        editor.reset (dynamic_cast<OrvekEditor*> (rig.processor->createEditorIfNeeded()));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        editor->workshopButton.onClick();
        ProcessorRig::pumpMessages (150);
    }
    ~WorkshopWindow()
    {
        editor.reset();
        ProcessorRig::pumpMessages (20);
    }

    PatchWorkshopPanel& panel() { return *editor->workshopPanel; }

    ProcessorRig rig;
    std::unique_ptr<OrvekEditor> editor;
};
} // namespace

TEST (WorkshopWindow, TimerRefreshesOnlyWhileThePanelShows)
{
    WorkshopWindow w;
    auto& panel = w.panel();
    ASSERT_TRUE (panel.isShowing());
    auto& host = *w.rig.processor->hostControls[(size_t) firstMacroHostControl];

    host.setValueNotifyingHost (0.7f);
    ProcessorRig::pumpMessages (250);
    EXPECT_FLOAT_EQ ((float) panel.macroSliders[0].getValue(), 0.7f);

    // Hidden: no refresh however much changes.
    w.editor->workshopButton.onClick();
    ASSERT_FALSE (panel.isShowing());
    const auto sumWhileHidden = panel.lastChangeSum;
    host.setValueNotifyingHost (0.2f);
    ProcessorRig::pumpMessages (250);
    EXPECT_EQ (panel.lastChangeSum, sumWhileHidden);
    EXPECT_FLOAT_EQ ((float) panel.macroSliders[0].getValue(), 0.7f);

    // Shown again: the next tick catches up.
    w.editor->workshopButton.onClick();
    ProcessorRig::pumpMessages (250);
    EXPECT_FLOAT_EQ ((float) panel.macroSliders[0].getValue(), 0.2f);
}

TEST (WorkshopWindow, EveryTabPaintsInTheWindow)
{
    WorkshopWindow w;
    auto& panel = w.panel();
    const auto folder = juce::SystemStats::getEnvironmentVariable ("ORVEK_WORKSHOP_PICTURES", {});
    const char* names[] = { "inspire-lab", "patch-doctor", "learn", "scenes", "perform" };
    for (int tab = 0; tab < numWorkshopTabs; ++tab)
    {
        panel.tabButtons[(size_t) tab].onClick();
        ProcessorRig::pumpMessages (200);
        const auto picture = w.editor->createComponentSnapshot (w.editor->getLocalBounds());
        const auto origin = panel.getBounds().getTopLeft();
        // The outline at the panel's corner, its fill just inside, and the status line's strip.
        EXPECT_EQ (picture.getPixelAt (origin.x, origin.y + 100), juce::Colour (0xff8a714f)) << tab;
        EXPECT_EQ (picture.getPixelAt (origin.x + 4, origin.y + 4), juce::Colour (0xff1b2223)) << tab;
        if (folder.isNotEmpty())
        {
            juce::FileOutputStream out (juce::File (folder).getChildFile (juce::String ("workshop-") + names[tab] + ".png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (picture, out);
        }
    }
}

// The workshop's text editors draw their texts in the look and feel's text colour from the
// editor's first paint on, as they do once a text is set again (the SCENES summary after STORE):
// the panel sets its first texts before it is inside the editor.
TEST (WorkshopWindow, TextsShowTheLookAndFeelsTextColourFromTheFirstPaint)
{
    WorkshopWindow w;
    auto& panel = w.panel();
    const auto textColour = w.editor->lookAndFeel.findColour (juce::TextEditor::textColourId).toDisplayString (true);
    // The brightest pixel of a text editor's picture: a glyph's stem, drawn in the text's colour.
    const auto textColourOf = [] (juce::TextEditor& text)
    {
        const auto picture = text.createComponentSnapshot (text.getLocalBounds());
        juce::Colour brightest;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (const auto c = picture.getPixelAt (x, y);
                    c.getPerceivedBrightness() > brightest.getPerceivedBrightness())
                    brightest = c;
        return brightest.toDisplayString (true);
    };

    panel.tabButtons[(size_t) scenesTab].onClick();
    ProcessorRig::pumpMessages (100);
    EXPECT_EQ (textColourOf (panel.capturedControlsText), textColour) << "the SCENES summary";
    for (auto& name : panel.sceneNameEditors)
    {
        EXPECT_EQ (textColourOf (name), textColour) << name.getName();
    }
    panel.storeScene (0);
    ProcessorRig::pumpMessages (100);
    EXPECT_EQ (textColourOf (panel.capturedControlsText), textColour) << "the SCENES summary after STORE";

    panel.tabButtons[(size_t) performTab].onClick();
    ProcessorRig::pumpMessages (100);
    for (auto& name : panel.macroNameEditors)
    {
        EXPECT_EQ (textColourOf (name), textColour) << name.getName();
    }
}
