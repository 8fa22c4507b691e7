// The plug-in's state as a host keeps it, through the built VST3 bundle: a fresh instance holds
// the default patch's tree, restoring a state gives back the same rack and the same bytes, and
// bytes that cannot be read leave the plug-in playing its previous rack.
//
// A host saves the component's state inside its own record; JUCE's VST3 wrapper appends a short
// private trailer (the bypass state) after the plug-in's own bytes. The helpers below take the
// plug-in's bytes out of that and put crafted ones in.

#include "../support/PatchFileFixtures.h"
#include "../support/PluginRackControls.h"
#include "../support/TemporaryFolder.h"
#include "../support/ValueTreeComparison.h"
#include "host/HeadlessHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace vemla::orvek::host;
using vemla::orvek::testing::compareTrees;
using vemla::orvek::testing::nestedTreeBytes;
using vemla::orvek::testing::rackControls;
using vemla::orvek::testing::streamOf;

namespace
{
constexpr double rate = 48000.0;
constexpr const char* trailerMagic = "JUCEPrivateData";

LoadedPlugin loadBuiltPlugin()
{
    auto loaded = loadPlugin (ORVEK_VST3_BUNDLE, rate, 512);
    EXPECT_TRUE (loaded.error.isEmpty()) << loaded.error;
    return loaded;
}

struct StateFiles
{
    juce::File file (const juce::String& name) const { return temporary.file (name); }

    vemla::orvek::testing::TemporaryFolder temporary{ "orvek-host-state" };
};

// The plug-in's own bytes in a host's saved state, without the wrapper's trailer.
juce::MemoryBlock pluginBytesOf (const juce::File& hostState)
{
    juce::MemoryBlock saved, component;
    if (! hostState.loadFileAsData (saved))
        return {};
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr ||
        ! component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()))
        return {};

    // ... plug-in bytes, int64 0, private data, int64 its size, "JUCEPrivateData".
    const auto magicBytes = std::strlen (trailerMagic);
    const auto* bytes = static_cast<const char*> (component.getData());
    auto size = component.getSize();
    if (size >= magicBytes + 16 && std::memcmp (bytes + size - magicBytes, trailerMagic, magicBytes) == 0)
    {
        juce::int64 privateSize = 0;
        std::memcpy (&privateSize, bytes + size - magicBytes - 8, 8);
        size -= (size_t) privateSize + magicBytes + 16;
    }
    return juce::MemoryBlock (bytes, size);
}

juce::ValueTree treeOf (const juce::MemoryBlock& bytes)
{
    return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
}

// A host's saved state that hands exactly these bytes to the plug-in.
juce::File hostStateWith (const StateFiles& files, const juce::String& name, const juce::MemoryBlock& pluginBytes)
{
    const auto blob = hostStateAround (pluginBytes);
    const auto file = files.file (name);
    file.replaceWithData (blob.getData(), blob.getSize());
    return file;
}

juce::ValueTree childWith (const juce::ValueTree& root, const char* type, const char* property, juce::int64 value)
{
    for (const auto& child : root)
        if (child.hasType (type) && (juce::int64) child.getProperty (property) == value)
            return child;
    return {};
}

// Middle C through the rack's voice: finite, and loud enough to hear.
void expectItPlays (juce::AudioPluginInstance& plugin)
{
    juce::MidiMessageSequence midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    RenderOptions options;
    options.seconds = 0.5;
    const auto audio = render (plugin, midi, options);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (c, i)));
    EXPECT_GT (audio.getRMSLevel (0, 4800, audio.getNumSamples() - 4800), 0.01f);
}

// The default patch's rack with an lfo added, the vcf's resonance changed, a cable gone and a
// wider rack, as a tree a host could hold.
juce::MemoryBlock editedDefaultState (const juce::MemoryBlock& fresh)
{
    auto tree = treeOf (fresh).createCopy();
    tree.setProperty ("columns", 100, nullptr);
    tree.setProperty ("nextModuleId", (juce::int64) 10, nullptr);
    childWith (tree, "MODULE", "id", 3).setProperty ("p1", 0.5, nullptr);
    tree.removeChild (childWith (tree, "CABLE", "id", 4), nullptr);

    juce::ValueTree lfo ("MODULE");
    lfo.setProperty ("id", (juce::int64) 9, nullptr);
    lfo.setProperty ("type", 4, nullptr);
    lfo.setProperty ("xHp", 60, nullptr);
    lfo.setProperty ("row", 1, nullptr);
    lfo.setProperty ("p0", 3.0, nullptr);
    tree.addChild (lfo, tree.indexOf (childWith (tree, "MODULE", "id", 8)) + 1, nullptr);
    return streamOf (tree);
}

// A new instance playing the edited default rack.
LoadedPlugin loadEditedDefault (const StateFiles& files)
{
    auto loaded = loadBuiltPlugin();
    if (loaded.instance == nullptr)
        return loaded;
    EXPECT_EQ (saveState (*loaded.instance, files.file ("fresh.state")), "");
    const auto edited = editedDefaultState (pluginBytesOf (files.file ("fresh.state")));
    EXPECT_EQ (loadState (*loaded.instance, hostStateWith (files, "edited.state", edited)), "");
    return loaded;
}
} // namespace

TEST (HostState, AFreshInstanceHoldsTheDefaultPatchTreeAlone)
{
    StateFiles files;
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded.instance, nullptr);
    ASSERT_EQ (saveState (*loaded.instance, files.file ("fresh.state")), "");
    const auto bytes = pluginBytesOf (files.file ("fresh.state"));
    const auto tree = treeOf (bytes);

    // The tree with nothing around it: JUCE's reader consumes the bytes exactly.
    ASSERT_TRUE (tree.hasType ("VEMLA_MODULAR_ORVEK_PATCH"));
    EXPECT_EQ (streamOf (tree), bytes);
    EXPECT_EQ ((int) tree["schema"], 6);
    EXPECT_EQ ((int) tree["columns"], 56);
    EXPECT_EQ ((int) tree["rows"], 2);
    EXPECT_EQ ((juce::int64) tree["nextModuleId"], 9);
    EXPECT_EQ ((juce::int64) tree["nextCableId"], 9);

    struct Module
    {
        int id, type, column, row;
    };
    const Module modules[] = { { 1, 0, 0, 0 },  { 2, 1, 10, 0 }, { 3, 2, 26, 0 }, { 4, 3, 44, 0 },
                               { 5, 7, 40, 1 }, { 6, 6, 0, 1 },  { 7, 4, 12, 1 }, { 8, 5, 24, 1 } };
    struct CableEnds
    {
        int id, source, sourcePort, target, targetPort, colour;
    };
    const CableEnds cables[] = {
        { 1, 1, 0, 2, 0, 3 }, { 2, 1, 1, 6, 0, 4 }, { 3, 2, 1, 3, 0, 0 }, { 4, 7, 0, 3, 1, 2 },
        { 5, 3, 0, 4, 0, 0 }, { 6, 6, 0, 4, 1, 1 }, { 7, 4, 0, 5, 0, 0 }, { 8, 4, 0, 5, 1, 0 }
    };

    std::vector<juce::ValueTree> moduleNodes, cableNodes, controlNodes;
    for (const auto& child : tree)
        (child.hasType ("MODULE")  ? moduleNodes
         : child.hasType ("CABLE") ? cableNodes
                                   : controlNodes)
            .push_back (child);
    ASSERT_EQ (moduleNodes.size(), std::size (modules));
    for (size_t i = 0; i < moduleNodes.size(); ++i)
    {
        const auto& node = moduleNodes[i];
        EXPECT_EQ ((int) (juce::int64) node["id"], modules[i].id);
        EXPECT_EQ ((int) node["type"], modules[i].type);
        EXPECT_EQ ((int) node["xHp"], modules[i].column);
        EXPECT_EQ ((int) node["row"], modules[i].row);
        EXPECT_TRUE (node.hasProperty ("p0")) << modules[i].id;
    }
    ASSERT_EQ (cableNodes.size(), std::size (cables));
    for (size_t i = 0; i < cableNodes.size(); ++i)
    {
        const auto& node = cableNodes[i];
        const auto& c = cables[i];
        EXPECT_EQ ((int) (juce::int64) node["id"], c.id);
        EXPECT_EQ ((int) (juce::int64) node["source"], c.source);
        EXPECT_EQ ((int) node["sourcePort"], c.sourcePort);
        EXPECT_EQ ((int) (juce::int64) node["target"], c.target);
        EXPECT_EQ ((int) node["targetPort"], c.targetPort);
        EXPECT_EQ ((int) node["colour"], c.colour);
    }

    // Rack Controls 01..04 on parameter 0 of modules 2..5, holding the host's values.
    const auto controls = rackControls (*loaded.instance);
    ASSERT_EQ (controlNodes.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        const auto& node = controlNodes[(size_t) i];
        ASSERT_TRUE (node.hasType ("HOST_CONTROL"));
        EXPECT_EQ ((int) node["slot"], i);
        EXPECT_EQ ((int) (juce::int64) node["module"], i + 2);
        EXPECT_EQ ((int) node["parameter"], 0);
        EXPECT_NEAR ((double) node["value"], controls[(size_t) i]->getValue(), 1.0e-7);
    }

    // Every fresh instance holds the same bytes.
    auto other = loadBuiltPlugin();
    ASSERT_NE (other.instance, nullptr);
    ASSERT_EQ (saveState (*other.instance, files.file ("other.state")), "");
    EXPECT_EQ (pluginBytesOf (files.file ("other.state")), bytes);
}

TEST (HostState, RestoringAStateGivesBackTheRackAndTheSameBytes)
{
    StateFiles files;
    auto first = loadEditedDefault (files);
    ASSERT_NE (first.instance, nullptr);
    auto& plugin = *first.instance;
    ASSERT_TRUE (setParameterNormalised (plugin, "Rack Control 02", 0.8f)); // bound to the vcf's cutoff
    ASSERT_TRUE (setParameterNormalised (plugin, "Rack Control 10", 0.3f)); // unbound
    expectItPlays (plugin);

    ASSERT_EQ (saveState (plugin, files.file ("one.state")), "");
    const auto one = pluginBytesOf (files.file ("one.state"));
    const auto tree = treeOf (one);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ ((int) tree["columns"], 100);
    EXPECT_EQ ((double) childWith (tree, "MODULE", "id", 3)["p1"], 0.5);
    EXPECT_EQ ((double) childWith (tree, "MODULE", "id", 9)["p0"], 3.0);
    EXPECT_FALSE (childWith (tree, "CABLE", "id", 4).isValid());
    EXPECT_NEAR ((double) childWith (tree, "HOST_CONTROL", "slot", 1)["value"], 0.8, 1.0e-7);
    EXPECT_NEAR ((double) childWith (tree, "HOST_CONTROL", "slot", 9)["value"], 0.3, 1.0e-7);
    // The cutoff is what the host value gives: 20 Hz x 1000^0.8.
    EXPECT_NEAR ((double) childWith (tree, "MODULE", "id", 3)["p0"], 20.0 * std::pow (1000.0, 0.8), 0.01);

    // Into itself, and into a new instance: the same rack, and the same bytes again.
    ASSERT_EQ (loadState (plugin, files.file ("one.state")), "");
    ASSERT_EQ (saveState (plugin, files.file ("two.state")), "");
    auto second = loadBuiltPlugin();
    ASSERT_NE (second.instance, nullptr);
    ASSERT_EQ (loadState (*second.instance, files.file ("one.state")), "");
    expectItPlays (*second.instance);
    ASSERT_EQ (saveState (*second.instance, files.file ("three.state")), "");

    for (const char* name : { "two.state", "three.state" })
    {
        SCOPED_TRACE (name);
        const auto again = pluginBytesOf (files.file (name));
        if (again == one)
            continue;
        // Only a bound parameter may move in its last bits on its way through the host value.
        const auto comparison = compareTrees (treeOf (again), tree, 1.0e-6);
        EXPECT_TRUE (comparison.matches()) << comparison.differences.joinIntoString ("\n");
        for (const auto& where : comparison.nearlyEqual)
            EXPECT_TRUE (where.fromLastOccurrenceOf (".", false, false).startsWithChar ('p')) << where;
    }

    const auto controlsOne = rackControls (plugin), controlsTwo = rackControls (*second.instance);
    ASSERT_EQ (controlsOne.size(), controlsTwo.size());
    for (size_t i = 0; i < controlsOne.size(); ++i)
        EXPECT_NEAR (controlsOne[i]->getValue(), controlsTwo[i]->getValue(), 1.0e-7) << i;
}

// The racks the real-time check writes are a plug-in's own bytes, not a host's record of them.
TEST (HostState, APlugInsOwnBytesRestoreAsTheHostsRecordOfThemDoes)
{
    StateFiles files;
    auto throughRecord = loadEditedDefault (files);
    ASSERT_NE (throughRecord.instance, nullptr);
    ASSERT_EQ (saveState (*throughRecord.instance, files.file ("record.state")), "");

    const auto fresh = pluginBytesOf (files.file ("fresh.state"));
    const auto edited = editedDefaultState (fresh);
    const auto own = files.file ("own.state");
    ASSERT_TRUE (own.replaceWithData (edited.getData(), edited.getSize()));
    auto direct = loadBuiltPlugin();
    ASSERT_NE (direct.instance, nullptr);
    ASSERT_EQ (loadState (*direct.instance, own), "");
    ASSERT_EQ (saveState (*direct.instance, files.file ("direct.state")), "");

    const auto restored = pluginBytesOf (files.file ("direct.state"));
    EXPECT_NE (restored, fresh);
    EXPECT_EQ (restored, pluginBytesOf (files.file ("record.state")));
}

TEST (HostState, BytesThatCannotBeReadLeaveThePreviousRackPlaying)
{
    StateFiles files;
    auto loaded = loadEditedDefault (files);
    ASSERT_NE (loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    ASSERT_EQ (saveState (plugin, files.file ("before.state")), "");
    const auto before = pluginBytesOf (files.file ("before.state"));
    ASSERT_TRUE (treeOf (before).isValid());

    juce::Random random (11);
    juce::MemoryBlock garbage (2048);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "garbage", garbage },
        { "the first half of a state", juce::MemoryBlock (before.getData(), before.getSize() / 2) },
        { "all but the last byte", juce::MemoryBlock (before.getData(), before.getSize() - 1) },
        { "60,000 nested nodes", nestedTreeBytes (60000) },
        { "a property count of 2^31 - 1", juce::MemoryBlock ("A\0\x04\xff\xff\xff\x7f", 7) },
        { "a tree of another type", streamOf (juce::ValueTree ("SOMETHING")) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (loadState (plugin, hostStateWith (files, "crafted.state", c.bytes)), "");
        ASSERT_EQ (saveState (plugin, files.file ("after.state")), "");
        EXPECT_EQ (pluginBytesOf (files.file ("after.state")), before);
        expectItPlays (plugin);
    }
}
