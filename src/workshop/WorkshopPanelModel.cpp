/*
 * Derives the panel's texts, combo entries and button states from a rack, and prepares edited
 * workshops for it. Module ids are resolved through the rack's placements, and types through the
 * catalogue's descriptors, which supply the labels and port kinds. The editing functions take the
 * workshop by value, change that copy and return it, so nothing happens to the rack until the
 * caller installs the result. Combo ids start at 1 and equal an index plus one, a convention the
 * builders and macroButtonStates must share.
 */
#include "workshop/WorkshopPanelModel.h"

#include "workshop/AssistantParameters.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
juce::String displayNameOf (ModuleType type)
{
    return getModuleDescriptor (type).displayName;
}

// Gives null for an id that is not in the rack. The pointer leads into rack.placements, so it must
// not outlive a change to that vector.
const ModulePlacement* findPlacementById (const RackState& rack, std::uint32_t moduleId)
{
    for (const auto& placement : rack.placements)
        if (placement.id == moduleId)
            return &placement;
    return nullptr;
}

// Null covers both a missing module and an output index its type does not have, so callers need a
// single test.
const PortDescriptor* findOutputOf (const RackState& rack, std::uint32_t moduleId, int outputPort)
{
    const auto* placement = findPlacementById (rack, moduleId);
    return placement == nullptr ? nullptr
                                : getModuleDescriptor (placement->type).findPort (PortDirection::output, outputPort);
}

// The kind is what ties a lesson to cables: buildPatchLessons collects those whose source output
// has it. The order of the table below is the order in which lessons are numbered.
struct LessonText
{
    const char* title;
    const char* body;
    const char* tryThis;
    PortKind kind;
};

constexpr LessonText lessonTexts[] = {
    { "Pitch: choose the note", "Pitch CV sets the oscillator frequency. One volt raises pitch by one octave.",
      "Play two notes an octave apart, or change one sequencer step.", PortKind::pitch },
    { "Gate: start and stop the note",
      "A gate tells an envelope when a note is held. It is different from pitch and audio.",
      "Hold a MIDI key and watch GATE, then release it.", PortKind::gate },
    { "Audio: follow the sound", "The sound travels from a source through processing to MAIN OUTPUT.",
      "Change filter cutoff and listen to the brightness.", PortKind::audio },
    { "Modulation: add movement", "Control signals change loudness, timbre or another parameter over time.",
      "Change envelope decay, then LFO rate. Listen to each change separately.", PortKind::cv },
};

juce::String percentText (double value01)
{
    return juce::String (value01 * 100.0, 1) + "%";
}
} // namespace

// ---- INSPIRE LAB

std::optional<std::uint64_t> parseSeedText (const juce::String& text)
{
    // A blank field gives nullopt, which keeps "no seed" distinct from seed 0. The text is read as
    // hexadecimal, so 1F means 31.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    return (std::uint64_t) trimmed.getHexValue64();
}

juce::String lockRowText (const WorkshopState& workshop, const ModulePlacement& placement)
{
    const auto& locks = workshop.lockedModules;
    // A linear search, because the list is unsorted after withLockToggled has appended an id.
    const bool locked = std::find (locks.begin(), locks.end(), placement.id) != locks.end();
    return juce::String (locked ? "[LOCKED]  " : "[free]  ") + displayNameOf (placement.type) + "  #" +
           juce::String (placement.id);
}

WorkshopState withLockToggled (WorkshopState workshop, std::uint32_t moduleId)
{
    // Erasing one entry is enough to unlock, as normaliseLocks keeps each id once. Whether the
    // module exists is not checked here; normaliseLocks drops ids the rack lacks.
    auto& locks = workshop.lockedModules;
    if (auto found = std::find (locks.begin(), locks.end(), moduleId); found != locks.end())
        locks.erase (found);
    else
        locks.push_back (moduleId);
    return workshop;
}

// ---- PATCH DOCTOR and LEARN

std::vector<PatchLesson> buildPatchLessons (const RackState& rack)
{
    std::vector<PatchLesson> lessons;
    for (const auto& text : lessonTexts)
    {
        PatchLesson lesson { text.title, text.body, text.tryThis, {}, {} };
        for (const auto& cable : rack.cables)
        {
            // The source output alone decides the kind; the input at the other end is not looked
            // at. A cable whose source cannot be resolved joins no lesson.
            const auto* port = findOutputOf (rack, cable.source, cable.sourcePort);
            if (port == nullptr || port->kind != text.kind)
                continue;
            lesson.cableIds.push_back (cable.id);
            lesson.moduleIds.push_back (cable.source);
            lesson.moduleIds.push_back (cable.target);
        }
        // Modules that sit on several cables were added repeatedly: cables 1 to 2 and 2 to 3 give
        // 1, 2, 2, 3, which ends as 1, 2, 3.
        auto& ids = lesson.moduleIds;
        std::sort (ids.begin(), ids.end());
        ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
        if (lesson.cableIds.empty())
            lesson.body << " This rack currently has no cables of this kind; add them manually or try Auto Patch.";
        lessons.push_back (std::move (lesson));
    }
    return lessons;
}

juce::String lessonDisplayText (const std::vector<PatchLesson>& lessons, int index)
{
    // Must come before the clamp, whose upper limit would be -1 for an empty list. With four
    // lessons, an index of 9 shows the last one as "4 / 4".
    if (lessons.empty())
        return {};
    index = juce::jlimit (0, (int) lessons.size() - 1, index);
    const auto& lesson = lessons[(size_t) index];
    return juce::String (index + 1) + " / " + juce::String ((int) lessons.size()) + "    " + lesson.title + "\n\n" +
           lesson.body + "\n\nTRY THIS\n" + lesson.tryThis;
}

juce::String liveLessonLine (const RackState& rack, const PatchLesson& lesson, const OutputReader& readOutput)
{
    juce::String text ("LIVE: ");
    // Fixed before the look-up, so a cable that has left the rack since the lesson was built is
    // skipped and not replaced by a third one.
    const size_t shown = std::min<size_t> (2, lesson.cableIds.size());
    for (size_t i = 0; i < shown; ++i)
    {
        const auto cable = std::find_if (rack.cables.begin(), rack.cables.end(),
                                         [&] (const Cable& c) { return c.id == lesson.cableIds[i]; });
        if (cable == rack.cables.end())
            continue;
        const auto* source = findPlacementById (rack, cable->source);
        // Without a reader the line is still built, from a default reading.
        const auto reading = readOutput ? readOutput (cable->source, cable->sourcePort) : OutputReading {};
        text << (source != nullptr ? displayNameOf (source->type) : juce::String()) << " "
             << juce::String (reading.volts, 2) << " V / " << juce::String ((int) reading.channels) << " ch   ";
    }
    return text;
}

// ---- SCENES

MorphCvChoices buildMorphCvChoices (const RackState& rack)
{
    // Sources and items are filled in step, so one index serves both.
    MorphCvChoices choices;
    choices.sources.push_back ({});
    choices.items.push_back ("MORPH CV: NONE");
    const auto& workshop = rack.workshop;
    for (const auto& placement : rack.placements)
    {
        const auto& descriptor = getModuleDescriptor (placement.type);
        for (const auto& port : descriptor.ports)
        {
            if (port.direction != PortDirection::output || port.kind != PortKind::cv)
                continue;
            const MorphCvSource source { placement.id, port.index };
            choices.sources.push_back (source);
            choices.items.push_back (juce::String (descriptor.displayName) + " / " + port.label);
            // The size after the push is the new entry's id: the first port found sits at index 1
            // and gets id 2. If the workshop's source matches no port, the selection stays on
            // NONE.
            if (workshop.morphCvModule == source.module && workshop.morphCvPort == source.port)
                choices.selectedId = (int) choices.sources.size();
        }
    }
    return choices;
}

juce::String capturedControlsSummary (const WorkshopState& workshop)
{
    juce::String text;
    for (int j = 0; j < numWorkshopScenes; ++j)
    {
        const auto& scene = workshop.scenes[(size_t) j];
        text << "SCENE " << (j + 1) << "  " << scene.name << "  /  " << (int) scene.controls.size()
             << " captured controls\n";
    }
    return text;
}

juce::String sceneNameFieldText (const WorkshopState& workshop, int scene)
{
    // The default is for display and is not written back. The scene index counts from 0, so an
    // unnamed scene 2 shows "Scene 3".
    const auto& name = workshop.scenes[(size_t) scene].name;
    return name.isEmpty() ? "Scene " + juce::String (scene + 1) : name;
}

WorkshopScene captureScene (const RackState& rack, const juce::String& name)
{
    // Macro values come from their host control slots, the rest from the placements' stored
    // parameters. The type is saved beside the module id so that isInvalidCapturedControl can drop
    // the entry if that id later belongs to another type. The name is taken whole here;
    // normaliseScene cuts it to the byte limit.
    WorkshopScene scene;
    scene.name = name;
    for (int m = 0; m < numWorkshopMacros; ++m)
        scene.macroValues[(size_t) m] = rack.hostControls[(size_t) (firstMacroHostControl + m)].value;
    for (const auto& placement : rack.placements)
    {
        const int count = (int) getModuleDescriptor (placement.type).parameters.size();
        for (int p = 0; p < count; ++p)
            if (isTargetableParameter (placement.type, p))
                scene.controls.push_back (
                    { placement.id, placement.type, (std::uint8_t) p, placement.parameters[(size_t) p] });
    }
    return scene;
}

WorkshopState withSceneCleared (WorkshopState workshop, int scene)
{
    // The name goes with the rest of the scene. The morph is switched off whichever scene is
    // cleared, even one that is neither A nor B.
    workshop.scenes[(size_t) scene] = WorkshopScene {};
    workshop.morphEnabled = false;
    return workshop;
}

juce::String morphPositionText (double value)
{
    return percentText (value) + " A > B";
}

// ---- PERFORM

MappingModules buildMappingModules (const RackState& rack)
{
    MappingModules modules;
    for (const auto& placement : rack.placements)
    {
        // Asking the function that fills the parameter combo keeps the two in agreement: no listed
        // module leads to an empty one.
        if (mappingParameterItems (placement.type).empty())
            continue;
        modules.moduleIds.push_back (placement.id);
        modules.items.push_back (displayNameOf (placement.type) + " #" + juce::String (placement.id));
    }
    return modules;
}

// Ids follow the parameter's index in the type, not its place in the list. If only parameters 0
// and 2 are targetable, the ids are 1 and 3.
std::vector<ParameterItem> mappingParameterItems (ModuleType type)
{
    std::vector<ParameterItem> items;
    const auto& parameters = getModuleDescriptor (type).parameters;
    for (int k = 0; k < (int) parameters.size(); ++k)
        if (isTargetableParameter (type, k))
            items.push_back ({ k + 1, parameters[(size_t) k].label });
    return items;
}

juce::String macroNameFieldText (const WorkshopState& workshop, int macro)
{
    const auto& name = workshop.macros[(size_t) macro].name;
    return name.isEmpty() ? "Macro " + juce::String (macro + 1) : name;
}

// The macro index counts from 0, so the first macro is control 57 and the eighth is 64.
juce::String macroSliderTooltip (int macro, size_t targets)
{
    return "DAW Rack Control " + juce::String (macro + 57) + " / " + juce::String ((int) targets) + " targets";
}

juce::String macroValueText (double value)
{
    return percentText (value);
}

// Low and high are stored as fractions and printed in stored order, so a reversed target reads
// "100.0% > 0.0%". The label is left empty when the type has no such parameter.
juce::String targetRowText (const MacroTarget& target)
{
    const auto parameter = getParameterDescriptor (target.type, target.parameter);
    return displayNameOf (target.type) + " #" + juce::String (target.module) + " / " +
           (parameter ? juce::String (parameter->label) : juce::String()) + "   " + juce::String (target.low * 100.0, 1) +
           "% > " + juce::String (target.high * 100.0, 1) + "%   curve " + juce::String (target.curve, 2);
}

// Decides from the chosen macro's own targets; those of other macros are not compared. A macro id
// out of range disables all three buttons.
MacroButtonStates macroButtonStates (const WorkshopState& workshop, const MappingChoice& choice)
{
    if (choice.macroId < 1 || choice.macroId > numWorkshopMacros)
        return {};
    const bool chosen = choice.module.has_value() && choice.parameterId >= 1;
    const auto& targets = workshop.macros[(size_t) (choice.macroId - 1)].targets;
    const bool rowValid = choice.selectedRow >= 0 && choice.selectedRow < (int) targets.size();
    // Dereferences the optional module, so it may run only once chosen is true. The order of the
    // && operands below ensures that.
    auto isChoice = [&] (const MacroTarget& t) { return t.module == *choice.module && t.parameter + 1 == choice.parameterId; };

    MacroButtonStates states;
    states.add = chosen && (int) targets.size() < maxMacroTargets && std::none_of (targets.begin(), targets.end(), isChoice);
    states.update = rowValid && chosen && isChoice (targets[(size_t) choice.selectedRow]);
    states.remove = rowValid;
    return states;
}

// A macro or row out of range gives nullopt, which tells the caller there is nothing to install.
// After a removal the later rows move up by one, so a row index kept from before then points at
// the next target.
std::optional<WorkshopState> withMacroTargetRemoved (WorkshopState workshop, int macro, int row)
{
    if (macro < 0 || macro >= numWorkshopMacros)
        return std::nullopt;
    auto& targets = workshop.macros[(size_t) macro].targets;
    if (row < 0 || row >= (int) targets.size())
        return std::nullopt;
    targets.erase (targets.begin() + row);
    return workshop;
}

} // namespace vemla::orvek
