#include "rtcheck/CheckRacks.h"

#include "core/BinaryTreeCheck.h"
#include "core/PatchStream.h"
#include "core/RackStore.h"
#include "modules/MatrixSequencer.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>
#include <span>

namespace vemla::orvek::rtcheck
{
namespace
{
constexpr std::uint32_t firstAddedModule = 9;
constexpr int firstAddedRow = 2;

// An output of the default rack for each port kind: midi-cv pitch and gate, the lfo's sine, the vco's saw.
struct Source
{
    std::uint32_t module;
    std::uint8_t port;
};
Source sourceFor (PortKind kind)
{
    switch (kind)
    {
    case PortKind::pitch:
        return { 1, 0 };
    case PortKind::gate:
        return { 1, 1 };
    case PortKind::cv:
        return { 7, 0 };
    case PortKind::audio:
        break;
    }
    return { 2, 1 };
}

void bindEveryRackControl (RackState& rack)
{
    // The added modules' parameters first, then every other module's, as long as slots are free.
    auto placements = rack.placements;
    std::stable_partition (placements.begin(), placements.end(),
                           [] (const ModulePlacement& p) { return p.id >= firstAddedModule; });
    int slot = 0;
    for (const auto& placement : placements)
    {
        const auto& parameters = getModuleDescriptor (placement.type).parameters;
        for (int index = 0; index < (int) parameters.size() && slot < numHostControls; ++index)
        {
            if (! isTargetableParameter (placement.type, index))
                continue;
            auto& control = rack.hostControls[(size_t) slot++];
            control.module = placement.id;
            control.type = placement.type;
            control.parameter = (std::uint8_t) index;
            control.reserved = true;
            control.value = (float) parameters[(size_t) index].toNormalised (placement.parameters[(size_t) index]);
        }
    }
}

void patchIn (RackState& rack, std::uint32_t module, ModuleType type)
{
    for (const auto& port : getModuleDescriptor (type).ports)
    {
        if (port.direction == PortDirection::input)
        {
            const auto source = sourceFor (port.kind);
            rack.cables.push_back ({ rack.nextCableId++, source.module, source.port, module, port.index, 0 });
        }
        else if (port.index < 2)
        {
            rack.cables.push_back ({ rack.nextCableId++, module, port.index, 5, port.index, 1 }); // main output
        }
    }
}
} // namespace

const std::array<ModuleType, 14> hostedModuleTypes = {
    ModuleType::spectrumVoice, ModuleType::resonantBody,  ModuleType::particleLoom,  ModuleType::tidalFunction,
    ModuleType::chanceGarden,  ModuleType::vectorFold,    ModuleType::granularField, ModuleType::grainCitadel,
    ModuleType::echoAtlas,     ModuleType::aetherVault,   ModuleType::triadFurnace,  ModuleType::chromeCurrent,
    ModuleType::velvetChoir,   ModuleType::driftEnsemble,
};

RackState makeRackWith (std::span<const ModuleType> types)
{
    auto rack = RackStore().copyState();
    rack.nextModuleId = firstAddedModule;
    int row = firstAddedRow, column = 0;
    for (const auto type : types)
    {
        const auto width = (int) getModuleDescriptor (type).widthHp;
        if (column > 0 && column + width > maxRackColumns)
        {
            ++row;
            column = 0;
        }
        const auto module = rack.nextModuleId++;
        addDefaultPatchModule (rack, module, type, column, row);
        patchIn (rack, module, type);
        column += width;
    }
    rack.rows = row + 1;

    bindEveryRackControl (rack);
    return rack;
}

namespace
{
CheckRack checkRack (const juce::String& name, const RackState& rack)
{
    RackStore store;
    store.replaceState (rack);
    const auto kept = store.copyState();
    const bool whole = kept.placements.size() == rack.placements.size() && kept.cables.size() == rack.cables.size();
    return { name, writePatchStream (rack), whole };
}

CheckRack rackWith (ModuleType type)
{
    return checkRack (juce::String ("rack with ") + getModuleDescriptor (type).id, makeRackWith (type));
}

CheckRack rackWithEveryHostedType()
{
    return checkRack ("rack with every hosted type", makeRackWith (hostedModuleTypes));
}

CheckRack rackWithHostClockedSequencer()
{
    return checkRack ("rack with a host-clocked sequencer", makeRackWithHostClockedSequencer());
}

CheckRack rackWithExpressionBridge()
{
    return checkRack ("rack showing the expression bridge", makeRackWithExpressionBridge());
}
} // namespace

std::vector<CheckRack> makeHostedRacks()
{
    std::vector<CheckRack> racks;
    for (const auto type : hostedModuleTypes)
        racks.push_back (rackWith (type));
    racks.push_back (rackWithEveryHostedType());
    return racks;
}

std::vector<CheckRack> makeCheckRacks()
{
    std::vector<CheckRack> racks;
    racks.push_back ({ "default rack", {} });
    for (const auto& descriptor : getModuleDescriptors())
        racks.push_back (rackWith (descriptor.type));
    racks.push_back (rackWithEveryHostedType());
    racks.push_back (rackWithHostClockedSequencer());
    racks.push_back (rackWithExpressionBridge());
    return racks;
}

RackState makeRackWithHostClockedSequencer()
{
    auto rack = RackStore().copyState();
    rack.nextModuleId = firstAddedModule;
    const auto module = rack.nextModuleId++;
    addDefaultPatchModule (rack, module, ModuleType::matrixSequencer, 0, firstAddedRow);
    auto& sequencer = rack.placements.back();
    sequencer.parameters[0] = 1.0f; // its own steps, not MIDI pass-through
    sequencer.parameters[2] = 1.0f; // run
    sequencer.parameters[7] = 1.0f; // clock mode: the host's
    // Nothing into its clock, reset or run inputs, so the host's position alone moves it; its step
    // output, into both main outputs, shows where it stands.
    for (const std::uint8_t side : { 0, 1 })
        rack.cables.push_back ({ rack.nextCableId++, module, matrixSequencerPorts::stepOutput, 5, side, 2 });
    rack.rows = firstAddedRow + 1;
    bindEveryRackControl (rack);
    return rack;
}

RackState makeRackWithExpressionBridge()
{
    auto rack = RackStore().copyState();
    rack.nextModuleId = firstAddedModule;
    const auto module = rack.nextModuleId++;
    addDefaultPatchModule (rack, module, ModuleType::midiExpressionBridge, 0, firstAddedRow);
    rack.placements.back().parameters[1] = 0.0f;  // smoothing off
    rack.findPlacement (5)->parameters[1] = 0.0f; // the main output's soft clip off
    // Bend, mod, pressure, sustain, expression and breath, to the left and right in turn.
    for (std::uint8_t port = 0; port < 6; ++port)
        rack.cables.push_back ({ rack.nextCableId++, module, port, 5, (std::uint8_t) (port % 2), 3 });
    rack.rows = firstAddedRow + 1;
    bindEveryRackControl (rack);
    return rack;
}

namespace
{
// A 16-bit WAV file of the samples, interleaved.
void writeWav (const juce::File& file, std::span<const std::int16_t> samples, int channels, int sampleRate)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (std::uint32_t) (samples.size() * sizeof (std::int16_t));
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort ((short) channels);
    out.writeInt (sampleRate);
    out.writeInt (sampleRate * channels * 2);
    out.writeShort ((short) (channels * 2));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (const auto sample : samples)
        out.writeShort (sample);
    file.replaceWithData (out.getData(), out.getDataSize());
}

// A mono 8 kHz file of a few samples whose values tell it from the others.
void writeSmallWav (const juce::File& file, int index)
{
    const std::int16_t samples[] = { 0, (std::int16_t) (100 + index), (std::int16_t) -index, 0 };
    writeWav (file, samples, 1, 8000);
}

SampleAssetReference namedAt (const juce::String& location)
{
    SampleAssetReference reference;
    reference.location = location;
    reference.name = location.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
    return reference;
}

// The default rack playing a clip-cell alone, triggered by the notes' gate; its slot holds a file
// and waits for as many loads as a saved slot brings back (the newest and 16 fall-backs, the last
// being the held file), all but the held one failing. The slot must play the held file.
juce::MemoryBlock heldFileBehindFailingLoads (const juce::File& folder, const juce::String& hostFolder)
{
    const auto separator = hostFolder.containsChar ('\\') ? "\\" : "/";
    const auto at = [&] (const juce::String& name) { return namedAt (hostFolder + separator + name); };
    writeSmallWav (folder.getChildFile ("held.wav"), 20000); // loud: its playing shows

    auto rack = RackStore().copyState();
    const auto clip = firstAddedModule;
    rack.nextModuleId = clip + 1;
    addDefaultPatchModule (rack, clip, ModuleType::clipCell, 0, firstAddedRow);
    rack.rows = firstAddedRow + 1;
    std::erase_if (rack.cables, [] (const Cable& cable) { return cable.target == 5; }); // the output's
    rack.cables.push_back ({ rack.nextCableId++, 1, 1, clip, 0, 1 }); // midi-cv gate -> trigger
    for (const std::uint8_t side : { 0, 1 })
        rack.cables.push_back ({ rack.nextCableId++, clip, side, 5, side, 1 });

    SampleFallbacks fallbacks{ clip, 0, {} };
    for (int i = 0; i <= SampleFallbacks::maxRead - 1; ++i)
    {
        const auto name = "broken-" + juce::String (i) + ".wav";
        const std::vector<char> noise (512, (char) (0x5a + i));
        folder.getChildFile (name).replaceWithData (noise.data(), noise.size());
        if (i == 0)
            rack.placements.back().samples[0] = at (name);
        else
            fallbacks.references.push_back (at (name));
    }
    auto held = at ("held.wav");
    held.frames = 4;
    held.sampleRate = 8000;
    held.channels = 1;
    fallbacks.references.push_back (held);
    rack.sampleFallbacks.push_back (fallbacks);
    return writePatchStream (rack);
}
} // namespace

std::vector<CheckRack> makeSamplePathRacks (const juce::File& folder, const juce::String& hostFolder)
{
    const auto separator = hostFolder.containsChar ('\\') ? "\\" : "/";
    std::vector<juce::String> files;
    for (int i = 1; i <= SampleFallbacks::maxRead + 1; ++i)
    {
        const auto name = "take-" + juce::String (i) + ".wav";
        writeSmallWav (folder.getChildFile (name), i);
        files.push_back (hostFolder + separator + name);
    }

    std::vector<CheckRack> racks;
    auto rack = RackStore().copyState();
    rack.nextModuleId = firstAddedModule;
    const auto clip = rack.nextModuleId++;
    addDefaultPatchModule (rack, clip, ModuleType::clipCell, 0, firstAddedRow);
    rack.rows = firstAddedRow + 1;
    auto& samples = rack.placements.back().samples;
    samples[0] = namedAt ("\\\\.\\NUL");
    samples[1] = namedAt ("\\\\.\\pipe\\vemla-orvek-no-such-pipe");
    samples[2] = namedAt (files.front());
    racks.push_back ({ "device and pipe paths", writePatchStream (rack) });

    // The slot names the newest file and falls back to the 16 before it, newest first; the clip-cell's
    // node is repeated until the tree holds nearly as many nodes as it may.
    samples = {};
    samples[0] = namedAt (files.back());
    SampleFallbacks fallbacks{ clip, 0, {} };
    for (auto f = files.size() - 1; f-- > 0;)
        fallbacks.references.push_back (namedAt (files[f]));
    rack.sampleFallbacks.push_back (fallbacks);
    const auto node = rack.placements.back();
    constexpr int nodesPerCopy = 2 + SampleFallbacks::maxRead;
    const int copies = (binaryTreeLimits::maxNodes - 2000) / nodesPerCopy;
    for (int i = 1; i < copies; ++i)
        rack.placements.push_back (node);
    racks.push_back ({ "clip-cell repeated up to the node limit", writePatchStream (rack) });
    racks.push_back ({ "held file behind failing loads", heldFileBehindFailingLoads (folder, hostFolder) });
    return racks;
}

std::vector<CheckRack> makeUnhashedSampleRacks (const juce::File& folder)
{
    std::vector<CheckRack> racks;
    for (const juce::String letter : { "a", "b" })
    {
        auto rack = RackStore().copyState();
        const auto clip = firstAddedModule;
        rack.nextModuleId = clip + 1;
        addDefaultPatchModule (rack, clip, ModuleType::clipCell, 0, firstAddedRow);
        rack.rows = firstAddedRow + 1;
        // A long file first: the decode thread takes a few milliseconds over it, far longer than a
        // restore takes, so both files land after the restore that asked for them has returned.
        const auto longFile = folder.getChildFile ("unhashed-" + letter + "-long.wav");
        std::vector<std::int16_t> tone (4 * 48000 * 2);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = (std::int16_t) (8000.0 * std::sin (0.01 * (double) (i / 2) * (racks.empty() ? 1.0 : 1.5)));
        writeWav (longFile, tone, 2, 48000);
        const auto shortFile = folder.getChildFile ("unhashed-" + letter + "-short.wav");
        writeSmallWav (shortFile, 30000 + (int) racks.size());
        std::vector<juce::String> hashes;
        for (const auto& file : { longFile, shortFile })
        {
            rack.placements.back().samples[hashes.size()] = namedAt (file.getFullPathName());
            hashes.push_back (juce::SHA256 (file).toHexString().toLowerCase());
        }
        auto written = checkRack ("rack naming unhashed files " + letter, rack);
        written.sampleHashes = hashes;
        racks.push_back (written);
    }
    return racks;
}

} // namespace vemla::orvek::rtcheck
