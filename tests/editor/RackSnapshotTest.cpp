// A patched two-module rack rendered as the editor draws it: the cables lie over the panels in
// their palette colours. With ORVEK_SNAPSHOT_DIR set the picture is also written there as a PNG.
#include "editor/CableGeometry.h"
#include "editor/OrvekLookAndFeel.h"
#include "editor/PanelSkin.h"
#include "editor/PanelFixtures.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

// Renders the canvas into an image and reads single pixels back, so painting order and colour are
// tested together. The first test samples the middle of the saved cables and a bare spot of a
// panel face; the second drags a loose cable from an output jack and samples its free end over
// different jacks. Comparisons leave a tolerance because the drawn colours are blended with what
// lies beneath.
TEST (RackSnapshot, PatchedTwoModuleRackShowsItsCablesOverThePanels)
{
    auto rack = twoModulesAndCableRack();
    rack.cables.push_back ({ 2, vcoId, 1, vcfId, 1, 4 });
    // The next id has to stay above the cable added by hand with id 2.
    rack.nextCableId = 3;
    PanelRig r (rack);
    OrvekLookAndFeel lookAndFeel;
    r.canvas->setLookAndFeel (&lookAndFeel);

    const auto area = r.canvas->getLocalBounds().withHeight (460).withWidth (560);
    // The area starts at the canvas origin and the scale is 1, so canvas coordinates serve
    // directly as pixel coordinates below.
    const auto image = r.canvas->createComponentSnapshot (area, true, 1.0f);

    for (const auto& cable : r.canvas->rack.cables)
    {
        const auto a = r.canvas->getPortCentre ({ cable.source, cable.sourcePort, 1 });
        const auto b = r.canvas->getPortCentre ({ cable.target, cable.targetPort, 0 });
        const auto path = makeCablePath (a, b);
        const auto middle = path.getPointAlongPath (path.getLength() / 2.0f).toInt();
        // The body at alpha 0.78 over whatever lies below: mostly the cable's own colour.
        const auto pixel = image.getPixelAt (middle.x, middle.y);
        const auto colour = cableColour (cable.colour);
        // At alpha 0.78 the background contributes at most 0.22 * 255, about 56 per channel, which
        // stays within 60.
        EXPECT_NEAR (pixel.getRed(), colour.getRed(), 60) << cable.id;
        EXPECT_NEAR (pixel.getGreen(), colour.getGreen(), 60) << cable.id;
        EXPECT_NEAR (pixel.getBlue(), colour.getBlue(), 60) << cable.id;
    }

    // The panel faces show their own colours (shaded by the face gradient) beside the controls.
    const auto face = r.canvas->getLocalPoint (&r.panel (1), juce::Point<int> (60, 205));
    const auto shown = image.getPixelAt (face.x, face.y), faceColour = moduleFaceColour (ModuleType::vcf);
    EXPECT_NEAR (shown.getRed(), faceColour.getRed(), 30);
    EXPECT_NEAR (shown.getGreen(), faceColour.getGreen(), 30);
    EXPECT_NEAR (shown.getBlue(), faceColour.getBlue(), 30);

    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("ORVEK_SNAPSHOT_DIR", {}); dir.isNotEmpty())
    {
        juce::File file (juce::File (dir).getChildFile ("patched-two-module-rack.png"));
        // A JUCE file stream appends to an existing file, so an earlier picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    // The look-and-feel is declared after the rig and destroyed before it, so the canvas must let
    // go of it here.
    r.canvas->setLookAndFeel (nullptr);
}

TEST (RackSnapshot, DraggedCableTurnsGreenOverAValidJackAndRedOverAnInvalidOne)
{
    PanelRig r;
    auto& from = r.jack (0, 1, true);
    const auto press = from.getLocalBounds().toFloat().getCentre();
    const auto colourAtEnd = [&] (PortJack& over) {
        const auto end = r.centreIn (*r.canvas, over);
        // The pressed jack receives the whole drag, so the end point is converted from canvas to
        // that jack's coordinates.
        from.mouseDrag (mouseAt (from, from.getLocalPoint (r.canvas.get(), end), leftButton, 1, press));
        const auto image = r.canvas->createComponentSnapshot (r.canvas->getLocalBounds(), true, 1.0f);
        return image.getPixelAt (juce::roundToInt (end.x), juce::roundToInt (end.y));
    };

    from.mouseDown (mouseAt (from, press, leftButton));
    const auto valid = colourAtEnd (r.jack (1, 1, false));
    EXPECT_GT (valid.getGreen(), valid.getRed() + 50);
    const auto sameDirection = colourAtEnd (r.jack (1, 0, true));
    EXPECT_GT (sameDirection.getRed(), sameDirection.getGreen() + 50);
    // This jack has the right direction but belongs to the module the cable starts from.
    const auto sameModule = colourAtEnd (r.jack (0, 0, false));
    EXPECT_GT (sameModule.getRed(), sameModule.getGreen() + 50);
    EXPECT_TRUE (from.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}
