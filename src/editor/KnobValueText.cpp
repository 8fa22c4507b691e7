/*
 * Turns knob values into the text a knob shows, and typed text back into values. Nothing is kept
 * between calls: a result depends only on the arguments and the constant name lists. The parsers
 * accept the displayed form as well as a bare number, and text that holds neither reads as 0
 * before any clamp.
 */
#include "editor/KnobValueText.h"

#include <cmath>

namespace vemla::orvek
{
namespace
{
juce::String toString (std::string_view text)
{
    return juce::String (text.data(), text.size());
}

// The number a text starts with (after blanks), 0 when there is none.
double leadingNumber (const juce::String& text)
{
    return text.getDoubleValue();
}

// The clamps need an upper bound of at least 0, so a list must hold at least one name; an empty
// one gives -1.
int lastIndex (NameList names)
{
    return (int) names.size() - 1;
}
} // namespace

juce::String namedValueText (NameList names, double value)
{
    const auto index = juce::jlimit (0, lastIndex (names), (int) std::round (value));
    return toString (names[(size_t) index]);
}

double namedValueFromText (NameList names, const juce::String& text)
{
    // Names go first because some look like numbers: in echoAtlasClockDivision "2" is entry 4,
    // where the leading number would give 2.
    for (size_t i = 0; i < names.size(); ++i)
        if (text.equalsIgnoreCase (toString (names[i])))
            return (double) i;
    return juce::jlimit (0.0, (double) lastIndex (names), leadingNumber (text));
}

juce::String percentText (double value)
{
    return juce::String (juce::roundToInt (value * 100.0)) + "%";
}

double percentFromText (const juce::String& text, double minimum, double maximum)
{
    // With a range of 0 to 1, "76%" and "76" both give 0.76, while "1" stays 1 because it does not
    // exceed the maximum. Small percentages need the sign: "0.5%" gives 0.005, "0.5" gives 0.5.
    auto x = leadingNumber (text);
    if (text.containsChar ('%') || x > maximum)
        x *= 0.01;
    return juce::jlimit (minimum, maximum, x);
}

juce::String formatSeconds (double seconds)
{
    const bool milliseconds = seconds < 1.0;
    const auto value = milliseconds ? seconds * 1000.0 : seconds;
    const int decimals = milliseconds ? (value < 10.0 ? 2 : 1) : (value < 10.0 ? 3 : 2);
    auto text = juce::String (value, decimals);
    // Zeros go first, then the point: "250.0" becomes "250." and then "250". A single pass over
    // both characters would go on to "25".
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text + (milliseconds ? " ms" : " s");
}

double secondsFromText (const juce::String& text, double minimum, double maximum)
{
    const auto trimmed = text.trim().toLowerCase();
    auto x = leadingNumber (trimmed);
    if (trimmed.endsWith ("ms"))
        x *= 0.001;
    return juce::jlimit (minimum, maximum, x);
}

juce::String hitCountText (double value)
{
    return juce::String (juce::jlimit (0, 16, juce::roundToInt (value))) + "/16";
}

juce::String rotationText (double value)
{
    return "R " + juce::String (juce::jlimit (0, 15, juce::roundToInt (value))).paddedLeft ('0', 2);
}

double rotationFromText (const juce::String& text)
{
    // Reads the displayed form ("R 07") as well as a bare number.
    auto t = text.trim();
    if (t.startsWithIgnoreCase ("R"))
        t = t.substring (1);
    // Neither rounded nor clamped here, so "R 40" comes back as 40.
    return leadingNumber (t);
}

juce::String formatMorphPosition (double position)
{
    const auto p = juce::jlimit (0.0, 4.0, position);
    const auto i = (int) std::floor (p);
    const auto f = p - i;
    const NameList vowels = knobNames::vowel;
    if (f > 0.00001 && i < 4)
        return toString (vowels[(size_t) i]) + ">" + toString (vowels[(size_t) i + 1]) + " " +
               juce::String (f * 100.0, 1) + "%";
    return toString (vowels[(size_t) i]);
}

double morphPositionFromText (const juce::String& text)
{
    const auto t = text.trim().toUpperCase();
    const NameList vowels = knobNames::vowel;
    for (size_t i = 0; i < vowels.size(); ++i)
    {
        if (t == toString (vowels[i]))
            return (double) i;
        if (i + 1 < vowels.size() && t.startsWith (toString (vowels[i]) + ">" + toString (vowels[i + 1]) + " "))
        {
            // "O>U 50.0%" matches at i = 3, and the part after the blank gives 0.5, so the result
            // is 3.5.
            const auto fraction = leadingNumber (t.fromFirstOccurrenceOf (" ", false, false)) * 0.01;
            return (double) i + juce::jlimit (0.0, 1.0, fraction);
        }
    }
    return juce::jlimit (0.0, 4.0, leadingNumber (t));
}

juce::String curveShapeText (double value)
{
    const auto v = juce::jlimit (0.0, 7.0, value);
    const auto i = (int) v;
    // This can round up to 100: 2.996 shows as "PLAT+100", which curveShapeFromText reads back as
    // 3.
    const auto d = juce::roundToInt ((v - i) * 100.0);
    auto text = toString (knobNames::curveShape[(size_t) i]);
    if (d >= 1)
        text << "+" << d;
    return text;
}

double curveShapeFromText (const juce::String& text)
{
    const auto t = text.trim();
    // No shape name begins another, so the first match is the only one. Only the sum is clamped:
    // "PLAT+250" gives 4.5.
    for (size_t i = 0; i < knobNames::curveShape.size(); ++i)
        if (t.startsWithIgnoreCase (toString (knobNames::curveShape[i])))
        {
            const auto fraction =
                t.containsChar ('+') ? leadingNumber (t.fromFirstOccurrenceOf ("+", false, false)) * 0.01 : 0.0;
            return juce::jlimit (0.0, 7.0, (double) i + fraction);
        }
    return juce::jlimit (0.0, 7.0, leadingNumber (t));
}

} // namespace vemla::orvek
