// Sample files. The first bytes pick the name the decoder sees, as a user's file would carry it:
// "fLaC" a .flac, "OggS" an .ogg, "FORM" an .aiff, anything else a .wav. The file goes through
// the decode job's own call with a budget of the processor's size; whatever the outcome, the
// budget is whole again once the asset is gone, and a loaded asset is well-formed.

#include "core/SampleDecoding.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace vemla::orvek;

namespace
{
void check (bool holds)
{
    if (! holds)
        std::abort();
}

const char* extensionFor (const std::uint8_t* data, std::size_t size)
{
    const auto startsWith = [&] (const char* magic) { return size >= 4 && std::memcmp (data, magic, 4) == 0; };
    if (startsWith ("fLaC"))
        return ".flac";
    if (startsWith ("OggS"))
        return ".ogg";
    if (startsWith ("FORM"))
        return ".aiff";
    return ".wav";
}

// A folder of this process's own: libFuzzer's workers run side by side.
juce::File scratchFolder()
{
    static const auto folder = []
    {
        auto made = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("orvek-sample-fuzz", {}, false);
        made.createDirectory();
        return made;
    }();
    return folder;
}

void checkLoaded (const DecodedSampleAsset& asset, const juce::String& fileName)
{
    const auto& buffer = asset.buffer;
    const int channels = buffer.getNumChannels(), frames = buffer.getNumSamples();
    check (channels == 1 || channels == 2);
    check (frames >= 1 && frames <= maxDecodedSampleFrames);
    check (asset.sampleRate >= minDecodedSampleRate && asset.sampleRate <= maxDecodedSampleRate);
    check (asset.sha256.length() == 64 && asset.sha256.containsOnly ("0123456789abcdef"));
    check (asset.fileName == fileName);
    check (asset.memory.bytes() == (std::int64_t) frames * channels * (std::int64_t) sizeof (float));
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f)
            check (std::isfinite (buffer.getSample (c, f)));
    check (asset.overview == computeSampleOverview (buffer));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = scratchFolder().getChildFile (juce::String ("input") + extensionFor (data, size));
    if (! file.replaceWithData (data, size) && size > 0)
        std::abort();

    SampleMemoryBudget budget;
    {
        const auto result = decodeSampleFile (file, [&budget] (std::int64_t bytes) { return budget.reserve (bytes); });
        check (result.succeeded() == (result.asset != nullptr));
        check (result.succeeded() == result.message.isEmpty());
        if (result.succeeded())
        {
            checkLoaded (*result.asset, file.getFileName());
            check (budget.usedBytes() == result.asset->memory.bytes());
        }
        else
            check (budget.usedBytes() == 0);
    }
    check (budget.usedBytes() == 0);
    return 0;
}
