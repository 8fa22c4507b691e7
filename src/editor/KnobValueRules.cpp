/*
 * Decides from module type and parameter id how a knob is stepped, shown and typed into, and
 * applies that to a juce::Slider. knobValueRuleFor is a pure lookup that returns a small rule and
 * touches no slider. configureNamedParameter asks it for the rule and switches on the kind to set
 * range, decimals and text functions. The setters for names, percentages and times can also be
 * called directly.
 */
#include "editor/KnobValueRules.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vemla::orvek
{
namespace
{
using Kind = KnobValueRuleKind;

// The rule's fields are positional: kind, names, minimum, maximum, decimals, unit. Those a kind
// does not use stay zero or empty.
KnobValueRule names (NameList list)
{
    return { Kind::names, list, 0, 0, 0, {} };
}
// Both ends belong to the range: count (1, 16) gives sixteen positions.
KnobValueRule count (int minimum, int maximum)
{
    return { Kind::count, {}, minimum, maximum, 0, {} };
}
// For kinds that need no data of their own, because their limits are fixed in
// configureNamedParameter or already set on the knob.
KnobValueRule rule (Kind kind)
{
    return { kind, {}, 0, 0, 0, {} };
}

bool isOneOf (std::string_view id, std::initializer_list<std::string_view> words)
{
    for (auto word : words)
        if (id == word)
            return true;
    return false;
}
// Serves families of ids that share a stem: the word "rate" matches "rate" itself and also
// "rate2".
bool beginsWith (std::string_view id, std::string_view word)
{
    return id.starts_with (word);
}
bool contains (std::string_view id, std::string_view word)
{
    return id.find (word) != std::string_view::npos;
}
} // namespace

// The type is tested first because the same id has different meanings: "mode" picks one name list
// for tidalFunction and another for clockwork. Within a case the first match returns, and an id
// without a match breaks out to the default rule at the end. Ids are compared exactly and with
// case, so renaming a parameter without changing it here drops its rule without any error.
KnobValueRule knobValueRuleFor (ModuleType type, std::string_view id)
{
    namespace n = knobNames;
    switch (type)
    {
    case ModuleType::midiCv:
        if (id == "voices")
            return count (1, 16);
        break;
    case ModuleType::spectrumVoice:
        if (id == "engine")
            return names (n::spectrumVoiceEngine);
        break;
    case ModuleType::resonantBody:
        if (id == "model")
            return names (n::resonantBodyModel);
        if (id == "polyphony")
            return count (1, 4);
        break;
    case ModuleType::particleLoom:
        if (id == "media")
            return names (n::particleLoomMedia);
        break;
    case ModuleType::tidalFunction:
        if (id == "mode")
            return names (n::tidalFunctionMode);
        if (id == "outputMode")
            return names (n::tidalFunctionOutputMode);
        if (id == "range")
            return names (n::tidalFunctionRange);
        if (id == "clockRatio")
            return names (n::tidalFunctionClockRatio);
        break;
    case ModuleType::chanceGarden:
        if (id == "model")
            return names (n::chanceGardenModel);
        if (id == "range")
            return names (n::chanceGardenRange);
        if (id == "scale")
            return names (n::chanceGardenScale);
        if (id == "length")
            return count (1, 16);
        break;
    case ModuleType::vectorFold:
        if (id == "carrierShape")
            return names (n::vectorFoldCarrierShape);
        break;
    case ModuleType::granularField:
        if (id == "mode")
            return names (n::granularFieldMode);
        if (id == "quality")
            return names (n::granularFieldQuality);
        if (id == "freeze")
            return names (n::offOn);
        break;
    case ModuleType::matrixSequencer:
        if (id == "source")
            return names (n::matrixSequencerSource);
        if (id == "run")
            return names (n::offOn);
        if (id == "clockMode")
            return names (n::matrixSequencerClockMode);
        if (id == "scale")
            return names (n::matrixSequencerScale);
        if (id == "root")
            return names (n::rootNote);
        break;
    case ModuleType::pitchCompass:
        if (id == "root")
            return names (n::rootNote);
        if (id == "scale")
            return names (n::pitchCompassScale);
        break;
    case ModuleType::clockwork:
        if (id == "mode")
            return names (n::clockworkMode);
        break;
    case ModuleType::pulseOrchestra:
        // None of the prefixes in this case begins another one, so the order of these tests does
        // not affect the result. A new prefix has to keep that up or go before the shorter one.
        if (beginsWith (id, "rate"))
            return names (n::pulseOrchestraRate);
        if (beginsWith (id, "shape"))
            return names (n::pulseOrchestraShape);
        if (beginsWith (id, "hits"))
            return rule (Kind::hitCount);
        if (beginsWith (id, "rotate"))
            return rule (Kind::rotation);
        if (id == "clockMode")
            return names (n::pulseOrchestraClockMode);
        if (id == "swing" || beginsWith (id, "chance"))
            return rule (Kind::percentage);
        break;
    case ModuleType::arcWeaver:
        if (isOneOf (id, { "modeA", "modeB" }))
            return names (n::arcWeaverMode);
        break;
    case ModuleType::impactVoice:
        if (id == "model")
            return names (n::impactVoiceModel);
        break;
    case ModuleType::harmonyGrid:
        if (id == "root")
            return names (n::rootNote);
        if (id == "mode")
            return names (n::harmonyGridDirection);
        break;
    case ModuleType::pathfinder:
        if (id == "direction")
            return names (n::pathfinderDirection);
        break;
    case ModuleType::memoryGates:
        if (isOneOf (id, { "modeA", "modeB" }))
            return names (n::memoryGatesMode);
        break;
    case ModuleType::eventOrvek:
        if (isOneOf (id, { "repeatsA", "repeatsB" }))
            return count (1, 8);
        if (isOneOf (id, { "chanceA", "chanceB" }))
            return rule (Kind::percentage);
        break;
    case ModuleType::ratioMesh:
        // Looks for the word anywhere in the id, so the order matters: an id holding both "ratio"
        // and "phase" would get the ratio names and not a percentage.
        if (contains (id, "ratio"))
            return names (n::ratio);
        if (contains (id, "phase") || contains (id, "width"))
            return rule (Kind::percentage);
        break;
    case ModuleType::rhythmLattice:
        // This case returns for each id of the type and never reaches the default rule. Ids with
        // "chance" become percentages and the others move in whole steps, so a new parameter with
        // fractional values needs its own test before this line.
        return rule (contains (id, "chance") ? Kind::percentage : Kind::countOverRange);
    case ModuleType::harmonicBasin:
        if (id == "partials")
            return count (1, 16);
        break;
    case ModuleType::waypointFunction:
        if (id == "mode")
            return names (n::waypointFunctionMode);
        break;
    case ModuleType::stateRiver:
        if (id == "direction")
            return names (n::stateRiverDirection);
        if (id == "loop")
            return names (n::offOn);
        if (id == "length")
            return count (1, 8);
        break;
    case ModuleType::swarmHelix:
        if (id == "voices")
            return count (1, 7);
        break;
    case ModuleType::rasterMill:
        // The limits are not given here; the knob keeps its own and only moves in whole steps
        // between them.
        if (isOneOf (id, { "bits", "division" }))
            return rule (Kind::countOverRange);
        break;
    case ModuleType::keybedBridge:
        if (isOneOf (id, { "voices", "transpose" }))
            return rule (Kind::countOverRange);
        break;
    case ModuleType::midiPulseBridge:
        if (id == "source")
            return names (n::midiPulseBridgeSource);
        break;
    case ModuleType::midiControlBank:
        if (beginsWith (id, "cc"))
            return count (0, 127);
        break;
    case ModuleType::midiTriggerGrid:
        if (beginsWith (id, "note"))
            return count (0, 127);
        break;
    case ModuleType::phaseCanopy:
        if (id == "stages")
            return count (1, 6);
        break;
    case ModuleType::formantChamber:
        if (id == "vowel")
            return rule (Kind::vowelPosition);
        break;
    case ModuleType::voltageCarousel:
        if (isOneOf (id, { "length", "first" }))
            return count (1, 8);
        if (id == "direction")
            return names (n::voltageCarouselDirection);
        if (id == "gateWidth")
            return rule (Kind::percentage);
        if (id == "range")
            return names (n::voltageCarouselRange);
        if (id == "bipolar")
            return names (n::voltageCarouselPolarity);
        if (id == "run")
            return names (n::offOn);
        // The number is the count of decimals and the text is the unit: 1.5 is shown as "1.50
        // oct/V" here, and 12.5 as "12.5 %/V" for the width depth below.
        if (id == "rateCvDepth")
            return { Kind::cvDepth, {}, 0, 0, 2, "oct/V" };
        if (id == "widthCvDepth")
            return { Kind::cvDepth, {}, 0, 0, 1, "%/V" };
        break;
    case ModuleType::phaseAtlas:
        if (id == "mode")
            return names (n::phaseAtlasLinkMode);
        if (beginsWith (id, "ratio"))
            return names (n::ratio);
        if (beginsWith (id, "shape"))
            return names (n::phaseAtlasShape);
        if (beginsWith (id, "phase"))
            return rule (Kind::percentage);
        break;
    case ModuleType::curveAtelier:
        if (beginsWith (id, "cycle"))
            return names (n::offOn);
        if (beginsWith (id, "shape"))
            return rule (Kind::curveShape);
        break;
    case ModuleType::impulseTerrain:
        if (id == "mode")
            return names (n::impulseTerrainMode);
        if (isOneOf (id, { "ampRise", "travel", "width", "accent", "level" }))
            return rule (Kind::percentage);
        break;
    case ModuleType::sidebandWeave:
        // One decimal for these and two for "fine"; the zeros before it are unused limits, not a
        // range.
        if (isOneOf (id, { "shift", "spread", "shiftCvDepth" }))
            return { Kind::fixedDecimals, {}, 0, 0, 1, {} };
        if (id == "fine")
            return { Kind::fixedDecimals, {}, 0, 0, 2, {} };
        if (isOneOf (id, { "mix", "level" }))
            return rule (Kind::percentage);
        break;
    case ModuleType::memoryTerrace:
        if (isOneOf (id, { "writeFirst", "writeLength" }))
            return count (1, 8);
        if (id == "writeMode")
            return names (n::memoryTerraceWriteMode);
        if (id == "readPosition")
            return rule (Kind::twoDecimals);
        break;
    case ModuleType::echoAtlas:
        if (id == "clockDivision")
            return names (n::echoAtlasClockDivision);
        if (id == "freeze")
            return names (n::offOn);
        break;
    case ModuleType::aetherVault:
        if (id == "freeze")
            return names (n::offOn);
        break;
    case ModuleType::triadFurnace:
        if (id == "style")
            return names (n::triadFurnaceStyle);
        break;
    case ModuleType::chromeCurrent:
        if (id == "polarity")
            return names (n::chromeCurrentPolarity);
        break;
    case ModuleType::velvetChoir:
        if (id == "voices")
            return count (1, 4);
        break;
    default:
        break;
    }
    // Reached by types without a case and by ids that matched nothing in theirs.
    return {};
}

// The knob's value becomes an index into the list: four names give the range 0 to 3 in steps of 1.
// The list needs at least two names, as a single one gives 0 to 0 and an empty one 0 to -1.
void setNamedValues (juce::Slider& knob, NameList names)
{
    knob.setRange (0.0, (double) names.size() - 1.0, 1.0);
    knob.setNumDecimalPlacesToDisplay (0);

    // The installed functions share their own copy of the names.
    struct OwnedNames
    {
        std::vector<std::string> texts;
        std::vector<std::string_view> views;
    };
    // Both functions share this one copy, and copying a std::function copies only the pointer. The
    // names therefore live as long as the last function that uses them, whatever happens to the
    // caller's list.
    auto owned = std::make_shared<OwnedNames>();
    owned->texts.assign (names.begin(), names.end());
    // Filled only after texts is complete. The views point at the characters of those strings, so
    // adding to texts later or copying the struct would leave views that refer to the wrong
    // storage.
    owned->views.assign (owned->texts.begin(), owned->texts.end());
    knob.textFromValueFunction = [owned] (double value) { return namedValueText (owned->views, value); };
    knob.valueFromTextFunction = [owned] (const juce::String& text) { return namedValueFromText (owned->views, text); };
}

// Changes only the text side; the range and step stay as the caller set them.
void setPercentageValue (juce::Slider& knob)
{
    knob.setNumDecimalPlacesToDisplay (0);
    knob.textFromValueFunction = [] (double value) { return percentText (value); };
    auto* k = &knob;
    // The limits are read when text is typed and not now, so a later setRange still counts. The
    // pointer leads to the slider that holds this function, so the function should not be copied
    // to another slider that may live longer.
    knob.valueFromTextFunction = [k] (const juce::String& text)
    { return percentFromText (text, k->getMinimum(), k->getMaximum()); };
}

// The value itself stays in seconds, and range and step are untouched; only its display and the
// reading of typed text change. As with percentages, the limits are looked up at the time of
// typing.
void setTimeValue (juce::Slider& knob)
{
    knob.textFromValueFunction = [] (double seconds) { return formatSeconds (seconds); };
    auto* k = &knob;
    knob.valueFromTextFunction = [k] (const juce::String& text)
    { return secondsFromText (text, k->getMinimum(), k->getMaximum()); };
}

// Call this after the knob has its own range. The kinds names, count, hitCount, rotation and
// vowelPosition replace the limits; countOverRange, percentage, curveShape, cvDepth, fixedDecimals
// and twoDecimals build on the ones already there. A range set afterwards would also undo the
// whole steps chosen here.
void configureNamedParameter (juce::Slider& knob, ModuleType type, std::string_view parameterId)
{
    const auto r = knobValueRuleFor (type, parameterId);
    // JUCE counts steps from the minimum, so the limits should be whole numbers: a minimum of 0.5
    // would give 0.5, 1.5, 2.5.
    const auto wholeSteps = [&knob] (double minimum, double maximum)
    {
        knob.setRange (minimum, maximum, 1.0);
        knob.setNumDecimalPlacesToDisplay (0);
    };
    switch (r.kind)
    {
    // The slider stays exactly as the caller configured it.
    case Kind::none:
        break;
    case Kind::names:
        setNamedValues (knob, r.names);
        break;
    case Kind::count:
        wholeSteps (r.minimum, r.maximum);
        break;
    case Kind::countOverRange:
        // Passes the current limits back in, so only the step changes: a knob from 1 to 24 keeps
        // both ends and loses its fractions.
        wholeSteps (knob.getMinimum(), knob.getMaximum());
        break;
    case Kind::percentage:
        setPercentageValue (knob);
        break;
    case Kind::hitCount:
        // Seventeen positions, since 0 counts too. Only the display function is set; typed text
        // still goes through the parser the slider already has.
        wholeSteps (0.0, 16.0);
        knob.textFromValueFunction = [] (double value) { return hitCountText (value); };
        break;
    case Kind::rotation:
        // Sixteen positions from 0 to 15, one fewer than for the hit counts. Here both directions
        // are set, so typed text is read by the counterpart of the function that displays it.
        wholeSteps (0.0, 15.0);
        knob.textFromValueFunction = [] (double value) { return rotationText (value); };
        knob.valueFromTextFunction = [] (const juce::String& text) { return rotationFromText (text); };
        break;
    case Kind::vowelPosition:
        // A step of 0 makes the knob continuous, so a position between two whole numbers, such as
        // 2.5, can be set.
        knob.setRange (0.0, 4.0, 0.0);
        knob.textFromValueFunction = [] (double value) { return formatMorphPosition (value); };
        knob.valueFromTextFunction = [] (const juce::String& text) { return morphPositionFromText (text); };
        break;
    case Kind::curveShape:
        knob.setNumDecimalPlacesToDisplay (0);
        knob.textFromValueFunction = [] (double value) { return curveShapeText (value); };
        // The parser does not get the knob's limits, unlike the percentage one; the slider itself
        // clamps the result to its range.
        knob.valueFromTextFunction = [] (const juce::String& text) { return curveShapeFromText (text); };
        break;
    case Kind::cvDepth:
    {
        // The one kind that also sets the text box: below the knob, 84 by 17 pixels, and open to
        // typing, since false means not read-only.
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 84, 17);
        const auto decimals = r.decimals;
        // Built with an explicit length, because a string view need not end in a zero. The
        // functions capture copies, as the rule is a local that is gone once this method returns.
        const auto unit = juce::String (r.unit.data(), r.unit.size());
        knob.textFromValueFunction = [decimals, unit] (double value)
        { return juce::String (value, decimals) + " " + unit; };
        // getDoubleValue reads the number at the start and ignores what follows, so the shown
        // "1.50 oct/V" reads back as 1.5. Text without a leading number gives 0.
        knob.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue(); };
        break;
    }
    case Kind::fixedDecimals:
    {
        const auto decimals = r.decimals;
        // Rounds only the display: with one decimal 3.14159 reads 3.1, while the knob's value and
        // step stay as they were.
        knob.textFromValueFunction = [decimals] (double value) { return juce::String (value, decimals); };
        knob.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue(); };
        break;
    }
    case Kind::twoDecimals:
        // Keeps the slider's own text conversion and sets just the decimals, where fixedDecimals
        // replaces both text functions.
        knob.setNumDecimalPlacesToDisplay (2);
        break;
    }
}

} // namespace vemla::orvek
