#pragma once
// Turns a sample file into a DecodedSampleAsset: the checks in order (the first failure wins),
// non-finite samples made 0, the SHA-256 identity of the file's bytes and the overview.
// Runs on the decode thread; nothing here touches the rack.

#include "core/SampleAssets.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace vemla::orvek
{

class SampleStream;

enum class SampleDecodeError : std::uint8_t
{
    none = 0,
    missing = 1,
    encodedSize = 2,
    format = 3, // also a file that changed while it was decoded and identified
    channels = 4,
    sampleRate = 5,
    frames = 6,
    read = 7,
    shortOfHeader = 8, // claims more frames than its bytes can hold (checked after frames, before reading),
                       // or than its compressed stream holds (found where the stream ends)
    memory = 9,        // the audio would pass the processor's sample memory budget
    empty = 10,        // a header that gives no frames, or a stream that ends before its first
    damaged = 11,      // a compressed stream that fails its checks or changes its shape
    lengthUntold = 12, // an Ogg Vorbis stream whose length its granule positions do not give
    cancelled = 13,    // the caller asked the decode to stop; no message, the result is dropped
};

struct SampleDecodeResult
{
    SharedSampleAsset asset; // set exactly when error is none
    SampleDecodeError error = SampleDecodeError::none;
    juce::String message;

    bool succeeded() const noexcept { return error == SampleDecodeError::none; }
};

// The message that goes with each error; empty for none.
juce::String messageFor (SampleDecodeError error);

// A file's size and modification time, taken before it is decoded and compared after it was hashed.
struct SampleFileStamp
{
    std::int64_t bytes = 0;
    juce::Time modified;

    static SampleFileStamp of (const juce::File& file);
    bool operator== (const SampleFileStamp&) const = default;
};

// Takes the budget share of audio about to be decoded (frames x channels x 4 bytes): at once for a
// file whose size proves its header's length (WAV, AIFF), block by block for a compressed stream,
// whose end shows only as it is read. An empty share refuses the load. Without a reserver the
// audio is not counted: for callers that hold it briefly.
using SampleMemoryReserver = std::function<SampleMemoryBudget::Share (std::int64_t bytes)>;

// Asked between the stages of a decode and between its blocks (of audio, of the hashed bytes):
// true ends the decode as cancelled within one block, so closing never waits on a long file.
// Empty: never asked.
using SampleDecodeExit = std::function<bool()>;

// decodeSampleAudio, then identifySample.
SampleDecodeResult decodeSampleFile (const juce::File& file, const SampleMemoryReserver& reserve = {},
                                     const SampleDecodeExit& shouldExit = {});

// The checks, the audio and the clean-up; the asset has no identity or overview yet. Fills stamp
// when the file exists. The asset carries its budget share.
SampleDecodeResult decodeSampleAudio (const juce::File& file, SampleFileStamp& stamp,
                                      const SampleMemoryReserver& reserve = {},
                                      const SampleDecodeExit& shouldExit = {});

// The same checks, audio and clean-up for a FLAC or Ogg Vorbis stream opened over any input;
// mostFrames is the most its input's bytes can hold.
SampleDecodeResult decodeCodecStream (SampleStream& stream, std::int64_t mostFrames,
                                      const SampleMemoryReserver& reserve = {},
                                      const SampleDecodeExit& shouldExit = {});

// The identity and the overview of freshly decoded audio. When the file's size or modification
// time differs from the stamp, the hash may describe other bytes than the audio: the file counts
// as damaged and no asset is returned.
SampleDecodeResult identifySample (const juce::File& file, const SampleFileStamp& stamp,
                                   std::shared_ptr<DecodedSampleAsset> asset, const SampleDecodeExit& shouldExit = {});

// 64 lower-case hex digits, or empty when the file cannot be read whole, its length differs from
// expectedBytes (a negative count accepts any length) or shouldExit stopped it.
juce::String hashFileSha256 (const juce::File& file, std::int64_t expectedBytes = -1,
                             const SampleDecodeExit& shouldExit = {});

// Bucket i of 512 covers frames floor(n i / 512) up to max(start + 1, floor(n (i + 1) / 512)),
// limited to n, so every bucket holds at least one frame; its pair runs over every channel.
SampleOverview computeSampleOverview (const juce::AudioBuffer<float>& buffer);

// NaN and the infinities (every exponent bit set) become 0.
void zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept;

} // namespace vemla::orvek
