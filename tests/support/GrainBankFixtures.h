#pragma once
// Well-formed grain-bank blobs for tests of the bank check, the rack store and the patch tree, and a
// small rack that records into a grain bank.

#include "core/RackStore.h"
#include "hosted/grain/GrainBank.h"

#include <cstdint>
#include <vector>

namespace vemla::orvek
{

// A blob for a mode (0..3) and a quality (bit 0 one channel, bit 1 low fidelity); the second head
// is stored only with two channels.
inline std::vector<std::uint32_t> makeGrainBankBlob (std::uint32_t mode = 0, std::uint32_t quality = 1, std::int32_t head0 = 100,
                                                     std::int32_t head1 = 200)
{
    const bool mono = (quality & 1) != 0;
    const auto bufferBytes = mono ? GrainBankBlob::monoBufferBytes : GrainBankBlob::stereoBufferBytes;

    std::vector<std::uint32_t> words { GrainBankBlob::magic, 0x00010000u + (mode << 8) + quality, 0, 0,
                                       GrainBankBlob::statTag, 12, (std::uint32_t) head0, mono ? 0u : (std::uint32_t) head1,
                                       quality | ((mode == 3 ? 1u : 0u) << 8) };
    for (std::uint32_t c = 0; c < (mono ? 1u : 2u); ++c)
    {
        words.push_back (GrainBankBlob::buffTag);
        words.push_back (bufferBytes);
        words.resize (words.size() + bufferBytes / 4, 0x01020304u * (c + 1));
    }
    words[2] = (std::uint32_t) words.size() - 4;
    return words;
}

// Host input (module 1) -> grain-citadel (module 2) -> main output (module 3); the citadel records
// in "MONO 16" as a looping delay, fully wet.
inline RackState grainCitadelRecordingRack()
{
    RackState rack;
    addDefaultPatchModule (rack, 1, ModuleType::hostInlet, 0, 0);
    addDefaultPatchModule (rack, 2, ModuleType::grainCitadel, 14, 0);
    addDefaultPatchModule (rack, 3, ModuleType::audioOutput, 50, 0);
    rack.nextModuleId = 4;
    rack.findPlacement (2)->parameters[20] = 1.0f; // TIME
    rack.findPlacement (2)->parameters[21] = 2.0f; // MODE
    rack.findPlacement (2)->parameters[8] = 1.0f;  // MIX
    rack.cables = { { 1, 1, 0, 2, 0, 0 }, { 2, 1, 1, 2, 1, 0 }, { 3, 2, 0, 3, 0, 0 }, { 4, 2, 1, 3, 1, 0 } };
    rack.nextCableId = 5;
    return rack;
}

} // namespace vemla::orvek
