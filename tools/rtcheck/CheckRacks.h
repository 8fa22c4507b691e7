#pragma once
// The racks the real-time check renders through the plug-in: the default rack, for every module
// type the default rack with one module of that type patched in, and the default rack with every
// hosted type patched in, with all 64 Rack Controls bound to parameters of the rack.

#include "core/RackModel.h"

#include <juce_core/juce_core.h>

#include <array>
#include <span>
#include <vector>

namespace vemla::orvek::rtcheck
{

struct CheckRack
{
    juce::String name;
    juce::MemoryBlock hostState; // empty: the rack a new instance starts with
    bool whole = true;           // false: loading it, the plug-in would drop some of its modules or cables
    // The SHA-256 of each sample file the rack names without one: what the plug-in's saved state
    // shows once it has decoded them.
    std::vector<juce::String> sampleHashes{};
};

// The module types processed in the hosted pools.
extern const std::array<ModuleType, 14> hostedModuleTypes;

// The default rack, one rack per module type, one rack holding every hosted type, then the
// default rack with a matrix sequencer that follows the host's position alone and the default rack
// showing the MIDI expression bridge's outputs.
std::vector<CheckRack> makeCheckRacks();

// The racks the Windows check compares with Linux: one per hosted type, then one holding them all.
std::vector<CheckRack> makeHostedRacks();

// The racks the Windows check opens to see that sample paths never hold the host: the default rack
// with a clip-cell whose slots name the NUL device, a pipe and, last, a file that loads; and the
// same with the clip-cell's node, still asking for 17 files, repeated up to the tree's node limit;
// then the default rack playing a clip-cell alone from the notes, its slot holding a file behind 16
// loads that fail, which must play that file.
// The sample files are written into folder; the states name them under hostFolder, the folder as
// the host that opens them sees it.
std::vector<CheckRack> makeSamplePathRacks (const juce::File& folder, const juce::String& hostFolder);

// Two racks (a and b) for the host-call tests, each the default rack with a clip-cell whose first
// two slots name files of its own (a 4 s stereo tone, then a few samples) by absolute path, without
// their hashes: restoring one, the plug-in decodes them and then tells the host its state changed.
// The files are written into folder.
std::vector<CheckRack> makeUnhashedSampleRacks (const juce::File& folder);

// The default rack with modules of the types added (ids 9 on, from the third row down) and
// patched: each input from a default module's output of the same kind, the first two outputs of
// each into the main output. Every Rack Control is bound, the new modules' parameters first. The
// rack is not normalised here.
RackState makeRackWith (std::span<const ModuleType> types);
inline RackState makeRackWith (ModuleType type)
{
    return makeRackWith (std::span (&type, 1));
}

// The default rack with a matrix sequencer (id 9) running on the host's clock, nothing patched into
// its inputs, its step output into both main outputs: what the rack plays follows the host's
// musical position alone. Every Rack Control is bound.
RackState makeRackWithHostClockedSequencer();

// The default rack with a MIDI expression bridge (id 9), unsmoothed, and its outputs into the main
// output, whose soft clip is off: bend, pressure and expression into the left side, mod, sustain
// and breath into the right. The output shows the controller values the rack holds. Every Rack
// Control is bound.
RackState makeRackWithExpressionBridge();

} // namespace vemla::orvek::rtcheck
