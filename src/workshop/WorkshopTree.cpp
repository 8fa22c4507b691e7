/*
 * Stores a workshop as one value-tree node and fills a workshop from such a node. Empty macros and
 * scenes without controls are skipped on writing, so macro and scene children carry their slot
 * number and the reader goes by type and number, not by position. The reader appends to the lists
 * it finds, so it needs a workshop whose locks, targets and controls are still empty. It bounds
 * list lengths, slot numbers, types and parameters, but copies module ids, target ranges and the
 * morph depth as they stand.
 */
#include "WorkshopTree.h"

#include "core/TreeProperty.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
namespace id
{
// These strings are the stored format: nodes and properties are found by them, so a renamed one no
// longer matches trees written earlier.
const juce::Identifier lock ("LOCK"), macro ("MACRO"), target ("TARGET"), scene ("SCENE"), value ("VALUE");
const juce::Identifier version ("version"), a ("a"), b ("b"), enabled ("enabled"), cv ("cv"), port ("port"),
    depth ("depth"), lockId ("id"), index ("index"), name ("name"), module ("module"), type ("type"),
    parameter ("parameter"), low ("low"), high ("high"), curve ("curve"), raw ("raw");

const juce::Identifier& macroValue (int k)
{
    // The caller keeps k within 0..7, as the index is not checked. The identifiers are built once,
    // on first use.
    static const juce::Identifier names[numWorkshopMacros]{ "macro0", "macro1", "macro2", "macro3",
                                                            "macro4", "macro5", "macro6", "macro7" };
    return names[k];
}
} // namespace id

constexpr int workshopVersion = 1;

// Scene choice, depth, CV source, scene names and scene macro values do not count here, so a
// workshop that differs from a new one in its depth alone is not written.
bool hasSomethingToStore (const WorkshopState& workshop)
{
    return workshop.morphEnabled || ! workshop.lockedModules.empty() ||
           std::any_of (workshop.macros.begin(), workshop.macros.end(),
                        [] (auto& m) { return m.name.isNotEmpty() || ! m.targets.empty(); }) ||
           std::any_of (workshop.scenes.begin(), workshop.scenes.end(), [] (auto& s) { return ! s.controls.empty(); });
}

juce::var moduleIdValue (std::uint32_t module)
{
    // Widened to 64 bits because an id above 2147483647 would turn negative as an int.
    return (juce::int64) module;
}

juce::ValueTree makeTargetNode (const MacroTarget& target)
{
    juce::ValueTree node (id::target);
    node.setProperty (id::module, moduleIdValue (target.module), nullptr);
    node.setProperty (id::type, (int) target.type, nullptr);
    node.setProperty (id::parameter, (int) target.parameter, nullptr);
    node.setProperty (id::low, (double) target.low, nullptr);
    node.setProperty (id::high, (double) target.high, nullptr);
    node.setProperty (id::curve, (double) target.curve, nullptr);
    return node;
}

juce::ValueTree makeValueNode (const CapturedControl& control)
{
    juce::ValueTree node (id::value);
    node.setProperty (id::module, moduleIdValue (control.module), nullptr);
    node.setProperty (id::type, (int) control.type, nullptr);
    node.setProperty (id::parameter, (int) control.parameter, nullptr);
    node.setProperty (id::raw, (double) control.value, nullptr);
    return node;
}

std::uint32_t readModuleId (const juce::ValueTree& node, const juce::Identifier& name)
{
    return (std::uint32_t) readInt64Property (node, name, 0);
}

// Type and parameter are compared without sign, so negative numbers fail too.
bool readTypeAndParameter (const juce::ValueTree& node, ModuleType& type, std::uint8_t& parameter)
{
    // The fallback of -1 becomes 4294967295 here, so a missing property fails the range test as
    // well.
    const auto typeNumber = (unsigned) readIntProperty (node, id::type, -1);
    const auto parameterNumber = (unsigned) readIntProperty (node, id::parameter, -1);
    if (typeNumber >= (unsigned) numModuleTypes || parameterNumber >= (unsigned) maxParameters)
        return false;
    type = (ModuleType) typeNumber;
    parameter = (std::uint8_t) parameterNumber;
    return true;
}

juce::String readName (const juce::ValueTree& node)
{
    // The cut counts characters, not bytes: 48 accented letters can still take 96 bytes in UTF-8.
    return readTextProperty (node, id::name).substring (0, maxWorkshopNameCharacters);
}

void readMacro (const juce::ValueTree& node, WorkshopMacro& macro)
{
    macro.name = readName (node);
    for (const auto& child : node)
    {
        // Kept targets are counted, not children, so malformed nodes use up none of the eight
        // places.
        if ((int) macro.targets.size() >= maxMacroTargets)
            break;

        MacroTarget target;
        if (! child.hasType (id::target) || ! readTypeAndParameter (child, target.type, target.parameter))
            continue;
        target.module = readModuleId (child, id::module);
        // Missing values give a straight sweep from 0 to 1; those present are not clamped here.
        target.low = (float) readDoubleProperty (child, id::low, 0.0);
        target.high = (float) readDoubleProperty (child, id::high, 1.0);
        target.curve = (float) readDoubleProperty (child, id::curve, 1.0);
        macro.targets.push_back (target);
    }
}

void readScene (const juce::ValueTree& node, WorkshopScene& scene)
{
    scene.name = readName (node);
    for (int k = 0; k < numWorkshopMacros; ++k)
    {
        const auto value = (float) readDoubleProperty (node, id::macroValue (k), 0.0);
        // The finite test has to come first, since std::clamp hands a NaN back unchanged. 1.5
        // becomes 1, -0.2 becomes 0, and infinity becomes 0 rather than 1.
        scene.macroValues[(size_t) k] = std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
    }

    for (const auto& child : node)
    {
        if ((int) scene.controls.size() >= maxSceneControls)
            break;

        CapturedControl control;
        if (! child.hasType (id::value) || ! readTypeAndParameter (child, control.type, control.parameter))
            continue;
        control.module = readModuleId (child, id::module);
        control.value = (float) readDoubleProperty (child, id::raw, 0.0);
        scene.controls.push_back (control);
    }
}
} // namespace

void writeWorkshopTree (juce::ValueTree& root, const WorkshopState& workshop)
{
    if (! hasSomethingToStore (workshop))
        return;

    // The nullptr passed with each property and child stands for the UndoManager: building the
    // tree records no undo steps.
    juce::ValueTree node (workshopTreeType);
    node.setProperty (id::version, workshopVersion, nullptr);
    node.setProperty (id::a, (int) workshop.sceneA, nullptr);
    node.setProperty (id::b, (int) workshop.sceneB, nullptr);
    node.setProperty (id::enabled, workshop.morphEnabled, nullptr);
    node.setProperty (id::cv, moduleIdValue (workshop.morphCvModule), nullptr);
    node.setProperty (id::port, (int) workshop.morphCvPort, nullptr);
    node.setProperty (id::depth, (double) workshop.morphDepth, nullptr);

    for (auto locked : workshop.lockedModules)
    {
        juce::ValueTree lock (id::lock);
        lock.setProperty (id::lockId, moduleIdValue (locked), nullptr);
        node.appendChild (lock, nullptr);
    }

    for (int m = 0; m < numWorkshopMacros; ++m)
    {
        const auto& macro = workshop.macros[(size_t) m];
        // If slot 5 alone is in use, its node is stored with index 5 and read back into slot 5.
        if (macro.name.isEmpty() && macro.targets.empty())
            continue;

        juce::ValueTree macroNode (id::macro);
        macroNode.setProperty (id::index, m, nullptr);
        macroNode.setProperty (id::name, macro.name, nullptr);
        for (auto& target : macro.targets)
            macroNode.appendChild (makeTargetNode (target), nullptr);
        node.appendChild (macroNode, nullptr);
    }

    for (int s = 0; s < numWorkshopScenes; ++s)
    {
        const auto& scene = workshop.scenes[(size_t) s];
        // The name and macro values of a scene without controls are dropped with it, in line with
        // hasSomethingToStore.
        if (scene.controls.empty())
            continue;

        juce::ValueTree sceneNode (id::scene);
        sceneNode.setProperty (id::index, s, nullptr);
        sceneNode.setProperty (id::name, scene.name, nullptr);
        for (int k = 0; k < numWorkshopMacros; ++k)
            sceneNode.setProperty (id::macroValue (k), (double) scene.macroValues[(size_t) k], nullptr);
        for (auto& control : scene.controls)
            sceneNode.appendChild (makeValueNode (control), nullptr);
        node.appendChild (sceneNode, nullptr);
    }

    // Appending does not replace, so a second call on the same root leaves two nodes.
    root.appendChild (node, nullptr);
}

void readWorkshopTree (const juce::ValueTree& node, WorkshopState& workshop)
{
    if (readIntProperty (node, id::version, 0) != workshopVersion)
        return;

    // Held to 0..3 because the scene numbers serve as array indices: 7 becomes 3.
    workshop.sceneA = std::clamp (readIntProperty (node, id::a, 0), 0, numWorkshopScenes - 1);
    workshop.sceneB = std::clamp (readIntProperty (node, id::b, 1), 0, numWorkshopScenes - 1);
    workshop.morphEnabled = readBoolProperty (node, id::enabled, false);
    workshop.morphCvModule = readModuleId (node, id::cv);
    // Clamped before the narrowing, as 256 would otherwise wrap to output 0.
    workshop.morphCvPort = (std::uint8_t) std::clamp (readIntProperty (node, id::port, 0), 0, 255);
    workshop.morphDepth = (float) readDoubleProperty (node, id::depth, 1.0);

    // Each index is read once per node; a second node reads every index again.
    std::array<bool, numWorkshopMacros> macroRead{};
    std::array<bool, numWorkshopScenes> sceneRead{};

    for (const auto& child : node)
    {
        if (child.hasType (id::lock))
        {
            // Locks past the limit are dropped while the loop goes on, so macros and scenes after
            // them are still read. Order and duplicates stay as stored.
            if ((int) workshop.lockedModules.size() < maxWorkshopLocks)
                workshop.lockedModules.push_back (readModuleId (child, id::lockId));
            continue;
        }

        const auto index = (unsigned) readIntProperty (child, id::index, -1);
        // readMacro and readScene append, so a repeated index would pile its entries onto the
        // earlier ones. The first child of an index wins; later ones are ignored, as are children
        // of an unknown type.
        if (child.hasType (id::macro) && index < (unsigned) numWorkshopMacros && ! macroRead[index])
        {
            macroRead[index] = true;
            readMacro (child, workshop.macros[index]);
        }
        else if (child.hasType (id::scene) && index < (unsigned) numWorkshopScenes && ! sceneRead[index])
        {
            sceneRead[index] = true;
            readScene (child, workshop.scenes[index]);
        }
    }
}

} // namespace vemla::orvek
