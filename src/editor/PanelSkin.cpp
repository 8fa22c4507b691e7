/*
 * Looks up panel colours and header rules from fixed tables keyed by the numeric value of the
 * module type. Each lookup casts the type to a number and either indexes the face table or
 * searches lists of numbers and inclusive ranges, with a fallback for numbers found in none. The
 * tables therefore depend on the order of the type enumeration: inserting a type in the middle
 * shifts the look of those after it, and the compiler does not notice.
 */
#include "editor/PanelSkin.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// One ARGB colour per type number, 0 to 96. A new type needs its entry at its own position and a
// larger array size; an entry left out at the end would be filled with 0, which is fully
// transparent and still passes the bounds test of the lookup.
constexpr std::array<std::uint32_t, 97> faceColours{
    0xff28343a, 0xffd7d0c2, 0xff343536, 0xff88785f, 0xff334139, 0xffb9b1a3, 0xff3d3946, 0xff282b2d, 0xff5c463c,
    0xffb2aa94, 0xff373a3b, 0xffc8c4b7, 0xff33404a, 0xff6e7d78, 0xff58435f, 0xff4f6a58, 0xff3f566d, 0xff6b5148,
    0xff27343b, 0xff9b8062, 0xff425460, 0xff6d5a76, 0xff3d4944, 0xff304653, 0xff8b6b58, 0xff49445f, 0xff4a3335,
    0xff55625f, 0xff384650, 0xffb7ad98, 0xff403b46, 0xff465653, 0xff66514b, 0xff3f4d58, 0xff4a4053, 0xff51443b,
    0xff3c4655, 0xff3d4f47, 0xff4b5960, 0xff554c5e, 0xff58463f, 0xff394b58, 0xff43545e, 0xff3c4b46, 0xff454953,
    0xff4d5654, 0xff4b4540, 0xff51443d, 0xff3f3531, 0xff45494c, 0xff52565a, 0xff303c45, 0xff4a403b, 0xff363b40,
    0xff5a4438, 0xff3f5052, 0xff394b45, 0xff463d4b, 0xff3f4655, 0xff414b48, 0xff3f4358, 0xff554238, 0xff394a50,
    0xff41464d, 0xff253c43, 0xff4a4234, 0xff453b52, 0xff36505a, 0xff33424d, 0xff3f3b52, 0xff403b38, 0xff293f46,
    0xff555148, 0xff35484a, 0xff343c50, 0xff493c43, 0xff454442, 0xff3f4542, 0xff334842, 0xff4a453f, 0xff3b403d,
    0xff51463d, 0xff364955, 0xff51424f, 0xff4b4740, 0xff304852, 0xff4b4658, 0xff344f4c, 0xff344755, 0xff414d43,
    0xff25282a, 0xff45413c, 0xff34464e, 0xff4b3836, 0xff3f4447, 0xff4f4059, 0xff304c4b,
};

template <size_t N> bool contains (const std::array<int, N>& list, int value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}

// Inclusive ranges of type numbers.
struct TypeRange
{
    int first, last;
};
// The ranges may stand in any order, since they are tried until one holds the value. A single type
// is written with equal ends, such as { 5, 5 }.
template <size_t N> bool inRanges (const std::array<TypeRange, N>& ranges, int value)
{
    return std::any_of (ranges.begin(), ranges.end(),
                        [value] (const TypeRange& r) { return value >= r.first && value <= r.last; });
}
} // namespace

juce::Colour portKindColour (PortKind kind)
{
    switch (kind)
    {
        case PortKind::audio: return juce::Colour (0xffef6b61);
        case PortKind::pitch: return juce::Colour (0xff68c4d8);
        case PortKind::cv: return juce::Colour (0xffe5b85a);
        case PortKind::gate: return juce::Colour (0xff75ce83);
    }
    // Reached only by a value that matches none of the cases.
    return juce::Colours::white;
}

juce::Colour moduleFaceColour (ModuleType type)
{
    const auto index = (size_t) type;
    // The index is unsigned, so one comparison guards the table: type 96 reads the last entry, 97
    // and up get the dark grey.
    return juce::Colour (index < faceColours.size() ? faceColours[index] : 0xff3a3b3c);
}

bool isLightColour (juce::Colour colour)
{
    const float r = (float) colour.getRed() / 255.0f, g = (float) colour.getGreen() / 255.0f,
                b = (float) colour.getBlue() / 255.0f;
    // The weights add up to 1, so a grey's brightness is its own level: 123 / 255 = 0.482 counts
    // as light, 122 / 255 = 0.478 as dark. Green weighs most: pure green gives 0.83, pure blue
    // 0.26.
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) > 0.48f;
}

juce::Colour knobFillColour (ModuleType type)
{
    // No number stands in both the slate list and the pale ranges, so the order of the two tests
    // does not affect the result. Keep it so when adding a type: a number in both would come out
    // slate.
    static constexpr std::array<int, 13> slate{ 12, 15, 20, 22, 23, 24, 26, 31, 37, 38, 41, 52, 56 };
    static constexpr std::array<TypeRange, 12> pale{ { { 5, 5 },
                                                       { 11, 11 },
                                                       { 13, 13 },
                                                       { 19, 19 },
                                                       { 21, 21 },
                                                       { 25, 25 },
                                                       { 27, 30 },
                                                       { 32, 36 },
                                                       { 39, 40 },
                                                       { 42, 47 },
                                                       { 49, 50 },
                                                       { 53, 55 } } };
    // Type 86 lies between these two ranges and so gets the dark fill at the end, as do 0 to 4 and
    // 88 up.
    static constexpr std::array<TypeRange, 2> paleTail{ { { 57, 85 }, { 87, 87 } } };
    const int t = (int) type;
    if (contains (slate, t))
        return juce::Colour (0xff4b5355);
    if (inRanges (pale, t) || inRanges (paleTail, t))
        return juce::Colour (0xffaaa99f);
    return juce::Colour (0xff353a3d);
}

bool shortensCategoryHeader (ModuleType type)
{
    static constexpr std::array<TypeRange, 16> shortened{ { { 1, 2 },
                                                            { 4, 4 },
                                                            { 11, 12 },
                                                            { 17, 27 },
                                                            { 31, 31 },
                                                            { 33, 33 },
                                                            { 36, 42 },
                                                            { 44, 44 },
                                                            { 47, 47 },
                                                            { 49, 50 },
                                                            { 56, 56 },
                                                            { 60, 60 },
                                                            { 63, 63 },
                                                            { 68, 85 },
                                                            { 88, 89 },
                                                            { 91, 96 } } };
    return inRanges (shortened, (int) type);
}

juce::String toJuceString (std::string_view text)
{
    // A default-made view has a null pointer; it gives an empty string without being read.
    if (text.data() == nullptr || text.empty())
        return {};
    // The length is passed because a view need not end in a zero byte. It counts UTF-8 bytes, not
    // characters: an accented letter may take two.
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

} // namespace vemla::orvek
