// The panel skin: port kind colours, face colours with their light/dark split, knob fills and the
// shortened category lines.
#include "editor/PanelSkin.h"

#include <gtest/gtest.h>

#include <set>

using namespace vemla::orvek;

// The kinds are cast from plain integers so the table can go past the coloured ones: 0 to 3 have a
// colour each, while 4 and 255 must both come out as opaque white.
TEST (PanelSkin, PortKindColoursWithWhiteForUnknownKinds)
{
    struct Case
    {
        int kind;
        juce::uint32 colour;
    };
    for (auto c : { Case{ 0, 0xffef6b61 }, Case{ 1, 0xff68c4d8 }, Case{ 2, 0xffe5b85a }, Case{ 3, 0xff75ce83 },
                    Case{ 4, 0xffffffff }, Case{ 255, 0xffffffff } })
        EXPECT_EQ (portKindColour ((PortKind) c.kind).getARGB(), c.colour) << c.kind;
}

TEST (PanelSkin, FaceColoursAndExactlySevenLightFaces)
{
    EXPECT_EQ (moduleFaceColour ((ModuleType) 0).getARGB(), 0xff28343au);
    EXPECT_EQ (moduleFaceColour (ModuleType::grainCitadel).getARGB(), 0xff25282au);
    EXPECT_EQ (moduleFaceColour ((ModuleType) 96).getARGB(), 0xff304c4bu);
    // Type 97 is one past the last type the sweep below visits, so this holds the face colour for
    // a number without a module.
    EXPECT_EQ (moduleFaceColour ((ModuleType) 97).getARGB(), 0xff3a3b3cu);

    // Gathering the types in a set makes a failure print which ones differ, so a colour edit that
    // tips a single face over the limit is named at once.
    std::set<int> light;
    for (int t = 0; t <= 96; ++t)
        if (isLightColour (moduleFaceColour ((ModuleType) t)))
            light.insert (t);
    EXPECT_EQ (light, (std::set<int>{ 1, 3, 5, 9, 11, 19, 29 }));
}

TEST (PanelSkin, LightTestAtItsThresholdAndIgnoringAlpha)
{
    struct Case
    {
        juce::uint32 colour;
        bool light;
    };
    // The first two mid-tones rule out a plain channel average: 0xff88785f sums to 351 and is
    // light, while 0xff6e7d78 sums to 355 and is dark.
    for (auto c : { Case{ 0xffd7d0c2, true }, Case{ 0xff6e7d78, false }, Case{ 0xff88785f, true },
                    Case{ 0xffffffff, true }, Case{ 0xff000000, false }, Case{ 0x00ffffff, true } })
        EXPECT_EQ (isLightColour (juce::Colour (c.colour)), c.light) << std::hex << c.colour;
}

TEST (PanelSkin, KnobFillsAndShortenedHeaders)
{
    struct Case
    {
        int type;
        juce::uint32 fill;
        bool shortened;
    };
    // Fill and shortening are independent: types 30 and 33 share a fill but only 33 is shortened.
    for (auto c : { Case{ 0, 0xff353a3d, false }, Case{ 3, 0xff353a3d, false }, Case{ 5, 0xffaaa99f, false },
                    Case{ 12, 0xff4b5355, true }, Case{ 30, 0xffaaa99f, false }, Case{ 31, 0xff4b5355, true },
                    Case{ 32, 0xffaaa99f, false }, Case{ 33, 0xffaaa99f, true }, Case{ 52, 0xff4b5355, false },
                    Case{ 85, 0xffaaa99f, true }, Case{ 86, 0xff353a3d, false }, Case{ 87, 0xffaaa99f, false },
                    Case{ 96, 0xff353a3d, true }, Case{ 97, 0xff353a3d, false } })
    {
        EXPECT_EQ (knobFillColour ((ModuleType) c.type).getARGB(), c.fill) << c.type;
        EXPECT_EQ (shortensCategoryHeader ((ModuleType) c.type), c.shortened) << c.type;
    }

    // The table samples a few types; the total over all 97 also catches a change in one it leaves
    // out.
    int shortenedCount = 0;
    for (int t = 0; t <= 96; ++t)
        shortenedCount += shortensCategoryHeader ((ModuleType) t) ? 1 : 0;
    EXPECT_EQ (shortenedCount, 58);
}

TEST (PanelSkin, CatalogueTextsBecomeJuceStrings)
{
    EXPECT_TRUE (toJuceString ({}).isEmpty());
    // The pointer is valid but the length is 0, so the length must decide, not the terminator.
    EXPECT_TRUE (toJuceString (std::string_view ("TRI", 0)).isEmpty());
    EXPECT_EQ (toJuceString ("TRI"), "TRI");
    // The two bytes are one UTF-8 character, so the result has two characters, not three.
    EXPECT_EQ (toJuceString ("\xc2\xb5s"), juce::String (juce::CharPointer_UTF8 ("\xc2\xb5s")));
}
