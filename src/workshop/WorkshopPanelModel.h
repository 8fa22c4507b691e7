#pragma once
// What the workshop panel shows, built from a rack: row texts, combo items, the scene summary,
// the lessons with their highlights and live line, and the enabling of the macro-target buttons.
// Pure functions of the rack (and of an output reader for live values); the panel only copies
// the results into its controls.

#include "core/RackModel.h"
#include "workshop/PatchDoctor.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vemla::orvek
{

namespace workshopColours
{
inline constexpr juce::uint32 panelFill = 0xff1b2223, panelOutline = 0xff8a714f;
inline constexpr juce::uint32 statusText = 0xff9fdbbe, hintText = 0xffdacdb9;
inline constexpr juce::uint32 listBackground = 0xff161c1d, selectedRow = 0xff314b43, rowText = 0xffeee2cb;
inline constexpr juce::uint32 blockerTitle = 0xffffc77c, findingTitle = 0xff98d7b5, findingDetail = 0xffd3d4c9;
inline constexpr juce::uint32 seedPlaceholder = 0xffa9b7ac;
} // namespace workshopColours

inline constexpr const char* workshopTabNames[] = { "INSPIRE LAB", "PATCH DOCTOR", "LEARN", "SCENES", "PERFORM" };

// The six hint labels in creation order: two on INSPIRE LAB, one on PATCH DOCTOR, two on SCENES,
// one on PERFORM.
inline constexpr const char* workshopHintTexts[] = {
    "PARTIAL VARIATIONS: preserve cables and locked modules. Click a module below to lock / unlock it.",
    "NEW PATCH replaces the whole rack; Undo restores it. Locks apply to partial variations only.",
    "Select a finding to highlight its module. Live zero readings can be normal between notes.",
    "MORPH: same wiring, continuous controls only. CV adds voltage / 10 x depth. Disable morph to edit captured "
    "knobs.",
    "Scene morph uses DAW Rack Control 56. Each recall / store / clear is one Undo step.",
    "8 macros x 8 targets. MIN > MAX reverses direction. Existing target DAW mapping transfers to the selected macro.",
};
inline constexpr int workshopHintTabs[] = { 0, 0, 1, 3, 3, 4 };

// ---- INSPIRE LAB

// The seed typed as hexadecimal (surrounding white space ignored); none for an empty field.
std::optional<std::uint64_t> parseSeedText (const juce::String& text);
// "[LOCKED]  VCO  #3" or "[free]  VCO  #3".
juce::String lockRowText (const WorkshopState& workshop, const ModulePlacement& placement);
// The workshop with the module's lock flipped (normalisation sorts the list later).
WorkshopState withLockToggled (WorkshopState workshop, std::uint32_t moduleId);

// ---- PATCH DOCTOR and LEARN

struct PatchLesson
{
    juce::String title, body, tryThis;
    std::vector<std::uint32_t> moduleIds; // both ends of the lesson's cables, ascending, each once
    std::vector<std::uint32_t> cableIds; // in the rack's cable order
};

// The four lessons (pitch, gate, audio, modulation) tied to the rack's cables of that kind.
std::vector<PatchLesson> buildPatchLessons (const RackState& rack);
// "2 / 4    Title\n\nBody\n\nTRY THIS\nTry this".
juce::String lessonDisplayText (const std::vector<PatchLesson>& lessons, int index);
// "LIVE: " and the reading of the first two lesson cables' sources.
juce::String liveLessonLine (const RackState& rack, const PatchLesson& lesson, const OutputReader& readOutput);

// ---- SCENES

struct MorphCvSource
{
    std::uint32_t module = 0; // 0 = none
    std::uint8_t port = 0;

    bool operator== (const MorphCvSource&) const = default;
};

struct MorphCvChoices
{
    std::vector<MorphCvSource> sources; // entry 0 is always none; item id = index + 1
    std::vector<juce::String> items;
    int selectedId = 1; // the workshop's source, or none
};

// "MORPH CV: NONE" and every CV output of the rack, "LFO / SINE".
MorphCvChoices buildMorphCvChoices (const RackState& rack);
// Four lines "SCENE 1  Name  /  12 captured controls\n".
juce::String capturedControlsSummary (const WorkshopState& workshop);
// The text of a scene-name field: the scene's name, or "Scene n" while it has none.
juce::String sceneNameFieldText (const WorkshopState& workshop, int scene);
// STORE: the rack's targetable parameters as heard and the eight macro values, under the name.
WorkshopScene captureScene (const RackState& rack, const juce::String& name);
// CLEAR: the scene emptied and the morph switched off.
WorkshopState withSceneCleared (WorkshopState workshop, int scene);
// "37.5% A > B"; and the morph slider's text back to a value.
juce::String morphPositionText (double value);

// ---- PERFORM

struct MappingModules
{
    std::vector<std::uint32_t> moduleIds; // item id = index + 1
    std::vector<juce::String> items; // "VCF #2"
};

// The modules of the rack, in placement order, that have at least one targetable parameter.
MappingModules buildMappingModules (const RackState& rack);

struct ParameterItem
{
    int id = 0; // parameter index + 1
    juce::String label;
};

// The targetable parameters of the type, by their labels.
std::vector<ParameterItem> mappingParameterItems (ModuleType type);
// The text of a macro-name field: the macro's name, or "Macro n" while it has none.
juce::String macroNameFieldText (const WorkshopState& workshop, int macro);
// "DAW Rack Control 57 / 2 targets".
juce::String macroSliderTooltip (int macro, size_t targets);
// "42.0%": the macro knob's text.
juce::String macroValueText (double value);
// "VCF #2 / Cutoff   0.0% > 100.0%   curve 1.00".
juce::String targetRowText (const MacroTarget& target);

struct MacroButtonStates
{
    bool add = false, update = false, remove = false;
};

struct MappingChoice
{
    int macroId = 0; // 1..8
    std::optional<std::uint32_t> module; // the chosen module, when one is chosen
    int parameterId = 0; // parameter index + 1; 0 = none
    int selectedRow = -1;
};

// ADD needs a free parameter on a macro with fewer than eight targets; UPDATE the selected row's
// own module and parameter; REMOVE any selected row.
MacroButtonStates macroButtonStates (const WorkshopState& workshop, const MappingChoice& choice);

// The workshop with target row of the macro erased; unchanged when the row is not one.
std::optional<WorkshopState> withMacroTargetRemoved (WorkshopState workshop, int macro, int row);

// Scene and macro name fields take at most this many characters.
inline constexpr int workshopNameMaxCharacters = 48;

} // namespace vemla::orvek
