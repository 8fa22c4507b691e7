// Sample files. The first bytes pick the name the decoder sees, as a user's file would carry it:
// "fLaC" a .flac, "OggS" an .ogg, "FORM" an .aiff, anything else a .wav. The file goes through
// the decode job's own call with a budget of the processor's size; whatever the outcome, the
// budget is whole again once the asset is gone, and a loaded asset is well-formed. A WAV or AIFF
// decodes exactly as the tests' reference reads its bytes: the same error, or the same channels,
// frames, rate and every sample, no integer sample past full scale.

#include "core/SampleDecoding.h"
#include "support/ReferencePcmDecode.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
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

// Differential: the decoder against the reference, for the formats the reference reads. A missing
// file (JUCE deletes the file it is asked to fill with nothing), one refused for its size and a
// budget refusal are the decoder's own answers.
void checkAgainstReference (const SampleDecodeResult& result, const std::uint8_t* data, std::size_t size)
{
    if (result.error == SampleDecodeError::missing || result.error == SampleDecodeError::encodedSize ||
        result.error == SampleDecodeError::memory)
        return;
    const auto expected = vemla::orvek::testing::referenceDecodePcm (std::vector<std::uint8_t> (data, data + size));
    const auto difference = vemla::orvek::testing::differenceFromReference (result, expected);
    if (! difference.empty())
    {
        std::fprintf (stderr, "the decode differs from the reference: %s\n", difference.c_str());
        std::abort();
    }
    if (result.succeeded() && ! expected.floatingPoint)
    {
        const auto& buffer = result.asset->buffer;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int f = 0; f < buffer.getNumSamples(); ++f)
                check (std::abs (buffer.getSample (c, f)) <= 1.0f);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* extension = extensionFor (data, size);
    const auto file = scratchFolder().getChildFile (juce::String ("input") + extension);
    if (! file.replaceWithData (data, size) && size > 0)
        std::abort();

    SampleMemoryBudget budget;
    {
        const auto result = decodeSampleFile (file, [&budget] (std::int64_t bytes) { return budget.reserve (bytes); });
        check (result.succeeded() == (result.asset != nullptr));
        check (result.succeeded() == result.message.isEmpty());
        if (std::strcmp (extension, ".wav") == 0 || std::strcmp (extension, ".aiff") == 0)
            checkAgainstReference (result, data, size);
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
