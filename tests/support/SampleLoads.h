#pragma once
// Sample loads through the processor, for the tests of their order among edits: files of content
// distinct by index, and what a whole load is (the rack names the file, the request is ready and
// the audio is there).

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"
#include "core/SampleDecoding.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vemla::orvek::testing
{

// A clip-cell on its own row, and a VCO cabled into a VCF below it.
inline constexpr std::uint32_t samplerClip = 1, samplerVco = 2, samplerVcf = 3;
inline RackState samplerRack()
{
    RackState rack;
    rack.columns = 120;
    rack.rows = 3;
    addDefaultPatchModule (rack, samplerClip, ModuleType::clipCell, 2, 0);
    addDefaultPatchModule (rack, samplerVco, ModuleType::vco, 2, 1);
    addDefaultPatchModule (rack, samplerVcf, ModuleType::vcf, 40, 1);
    rack.nextModuleId = 4;
    rack.cables.push_back ({ 1, samplerVco, 0, samplerVcf, 0, 0 });
    rack.nextCableId = 2;
    return rack;
}

// A 16-bit mono WAV file in the folder whose content differs from every other index's.
inline juce::File distinctSampleFile (const TemporaryFolder& folder, int index)
{
    const auto file = folder.file ("take-" + juce::String (index) + ".wav");
    writeBytes (file, makePcm16WavBytes (8000, { 0, (std::int16_t) (100 + index), (std::int16_t) -index, 0, 7 }));
    return file;
}

// Files first .. first + count - 1 of distinctSampleFile.
inline std::vector<juce::File> distinctSampleFiles (const TemporaryFolder& folder, int first, int count)
{
    std::vector<juce::File> files;
    for (int i = 0; i < count; ++i)
        files.push_back (distinctSampleFile (folder, first + i));
    return files;
}

inline bool isLoading (OrvekProcessor& p, std::uint32_t moduleId, int slot)
{
    return p.sampleAssets.isLoading (moduleId, slot);
}

inline ::testing::AssertionResult loadIsWhole (OrvekProcessor& p, std::uint32_t moduleId, int slot,
                                               const juce::File& file)
{
    const auto rack = p.rackStore.copyState();
    const auto* placement = rack.findPlacement (moduleId);
    if (placement == nullptr)
        return ::testing::AssertionFailure() << "module " << moduleId << " is gone";
    const auto& stored = placement->samples[(size_t) slot];
    if (stored.location != file.getFullPathName())
        return ::testing::AssertionFailure() << "slot " << slot << " names \"" << stored.location << "\"";
    const auto request = p.sampleAssets.getSampleRequest (moduleId, slot);
    if (! request.has_value() || request->status != SampleLoadStatus::ready)
        return ::testing::AssertionFailure()
               << "slot " << slot << "'s request is " << (request.has_value() ? (int) request->status : -1);
    SampleOverview overview;
    if (! p.getSampleOverview (moduleId, slot, overview))
        return ::testing::AssertionFailure() << "slot " << slot << " has no audio";
    return ::testing::AssertionSuccess();
}

// What a file decodes to: the identity, length and overview a slot holding it must show.
struct FileIdentity
{
    juce::File file;
    juce::String sha256;
    std::uint64_t frames = 0;
    SampleOverview overview{};

    static FileIdentity of (const juce::File& file)
    {
        const auto decoded = decodeSampleFile (file);
        if (! decoded.succeeded())
            throw std::runtime_error ("the file does not decode");
        return { file, decoded.asset->sha256, (std::uint64_t) decoded.asset->buffer.getNumSamples(),
                 decoded.asset->overview };
    }
};

// The slot names the file, with its identity and length, and the audio handed over is the file's;
// for no file, the slot is empty and has no audio.
inline ::testing::AssertionResult slotHolds (OrvekProcessor& p, std::uint32_t moduleId, int slot,
                                             const FileIdentity* expected)
{
    const auto rack = p.rackStore.copyState();
    const auto* placement = rack.findPlacement (moduleId);
    if (placement == nullptr)
        return ::testing::AssertionFailure() << "module " << moduleId << " is gone";
    const auto& stored = placement->samples[(size_t) slot];
    SampleOverview overview;
    const bool hasAudio = p.getSampleOverview (moduleId, slot, overview);
    if (expected == nullptr)
    {
        if (! stored.isEmpty() || hasAudio)
            return ::testing::AssertionFailure() << "slot " << slot << " of module " << moduleId << " names '"
                                                 << stored.location << "'" << (hasAudio ? " with audio" : "");
        return ::testing::AssertionSuccess();
    }
    const auto where = [&] { return "slot " + juce::String (slot) + " of module " + juce::String (moduleId); };
    if (stored.location != expected->file.getFullPathName())
        return ::testing::AssertionFailure()
               << where() << " names '" << stored.location << "', not '" << expected->file.getFullPathName() << "'";
    if (stored.hash != expected->sha256 || stored.frames != expected->frames)
        return ::testing::AssertionFailure()
               << where() << " names its file with hash '" << stored.hash << "' and " << stored.frames << " frames";
    if (! hasAudio)
        return ::testing::AssertionFailure() << where() << " has no audio";
    if (overview != expected->overview)
        return ::testing::AssertionFailure() << where() << " plays the audio of another file";
    return ::testing::AssertionSuccess();
}

// Lets the decode thread finish the load: it then waits for the edit lock the caller holds, or
// has stored its outcome already. False after ten seconds.
inline bool waitForLoadOutcome (OrvekProcessor& p, std::uint32_t moduleId, int slot)
{
    const auto end = juce::Time::getMillisecondCounter() + 10000u;
    while (! p.hasCallsWaitingForEdits() && isLoading (p, moduleId, slot))
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

} // namespace vemla::orvek::testing
