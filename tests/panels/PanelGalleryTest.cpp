// Every module type's panel painted at its width (nothing may throw or leave the panel blank).
// With ORVEK_SNAPSHOT_DIR set, the panels are also written there as a few PNG sheets to look at.

#include "editor/OrvekLookAndFeel.h"
#include "editor/PanelFixtures.h"
#include "editor/RackGeometry.h"

#include "core/RackStore.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

TEST (PanelGallery, EveryTypePaintsItsPanel)
{
    PanelRig r (RackState{});
    OrvekLookAndFeel lookAndFeel;
    const auto dir = juce::SystemStats::getEnvironmentVariable ("ORVEK_SNAPSHOT_DIR", {});

    constexpr int sheetWidth = 1700, rowHeight = 420;
    juce::Image sheet;
    std::unique_ptr<juce::Graphics> sheetGraphics;
    int x = 0, y = 0, sheetNumber = 0;
    const auto flush = [&] {
        if (sheet.isValid() && dir.isNotEmpty())
        {
            auto file = juce::File (dir).getChildFile ("panels-" + juce::String (++sheetNumber) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (sheet, out);
        }
        sheetGraphics.reset();
        sheet = juce::Image (juce::Image::RGB, sheetWidth, rowHeight * 2, true);
        sheetGraphics = std::make_unique<juce::Graphics> (sheet);
        x = y = 0;
    };
    flush();

    for (int t = 0; t < numModuleTypes; ++t)
    {
        const auto type = (ModuleType) t;
        RackState scratch;
        addDefaultPatchModule (scratch, 40, type, 0, 0);
        RackCanvas::ModulePanel panel (*r.canvas, *r.rig.processor, scratch.placements.front());
        panel.setLookAndFeel (&lookAndFeel);
        panel.setBounds (modulePanelBounds (0, 0, (int) getModuleDescriptor (type).widthHp));
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        panel.setLookAndFeel (nullptr);

        // The face is painted: the middle of the panel is not left black.
        EXPECT_NE (image.getPixelAt (panel.getWidth() / 2, 200), juce::Colour (0xff000000)) << t;

        if (dir.isEmpty())
            continue;
        if (x + image.getWidth() > sheetWidth)
        {
            x = 0;
            y += rowHeight;
            if (y + rowHeight > sheet.getHeight())
                flush();
        }
        sheetGraphics->drawImageAt (image, x, y);
        x += image.getWidth() + 4;
    }
    flush();
}
