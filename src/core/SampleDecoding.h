#pragma once
// Turns a sample file into a DecodedSampleAsset: the checks in order (the first failure wins),
// non-finite samples made 0, the SHA-256 identity of the file's bytes and the overview.
// Runs on the decode thread; nothing here touches the rack.

#include "core/SampleAssets.h"
#include "core/SampleFile.h"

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
    format = 3, // also a file that kept changing while it was decoded and identified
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
    notAFile = 14,     // the path names a folder, pipe, socket or device: refused before anything is read
    notPermitted = 15, // the file is there, but may not be read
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

// Takes the budget share of audio about to be decoded (frames x channels x 4 bytes) before any of it
// is read: the whole length its header declares (a WAV's or AIFF's frames, FLAC's STREAMINFO total,
// an Ogg Vorbis stream's), given back when the stream ends short of it; block by block for a FLAC
// whose header gives no length, whose end shows only as it is read. An empty share refuses the
// load. Without a reserver the audio is not counted: for callers that hold it briefly.
using SampleMemoryReserver = std::function<SampleMemoryBudget::Share (std::int64_t bytes)>;

// Asked once the reserver refused a block of a stream whose header gives no length: whether that
// many bytes more (the refused block's and the rest read so far) could fit once the audio on its
// way out of the budget has gone. While it says yes, the decode reads on without keeping the
// audio, only to find where the stream ends: refused either way, but a stream that ends within that
// room may wait for the audio to go, and one that passes it is refused as soon as it does.
using SampleMemoryWait = std::function<bool (std::int64_t moreBytes)>;

// Asked between the stages of a decode, between its blocks (of audio, of the hashed bytes) and at
// every read of the file: true ends the decode as cancelled within one block, so closing never
// waits on a long file. Once it said so it is not asked again. Empty: never asked.
using SampleDecodeExit = std::function<bool()>;

// Where a decode stands when it asks whether to stop.
enum class SampleDecodeStage : std::uint8_t
{
    opening,     // the codec reads the stream's headers, or the first bytes of a WAV or AIFF file
    chunks,      // the walk through a WAV or AIFF file's chunks
    firstBlock,  // before the first block of audio
    laterBlocks, // before each later one
    hashing,
};

// What a decode tells and asks as it goes, on the decode thread; any may be empty. opened: the file
// was opened (again, when it changed while it was read), with its identity then. checking: before
// each time the decode asks whether to stop, with its stage (for tests that hold a decode there).
// fitsOnceAudioLeaves: see SampleMemoryWait.
struct SampleDecodeProgress
{
    std::function<void (const SampleFileIdentity&)> opened;
    std::function<void (SampleDecodeStage)> checking;
    SampleMemoryWait fitsOnceAudioLeaves;
};

// Opens the file once and takes its audio and its hash from that one open file, so both describe
// the same bytes whatever happens at the path meanwhile. A file written in place while it was read
// (its identity moved) is decoded again from a fresh open, up to three times in all; then it fails
// as damaged. The asset carries its budget share.
SampleDecodeResult decodeSampleFile (const juce::File& file, const SampleMemoryReserver& reserve = {},
                                     const SampleDecodeExit& shouldExit = {},
                                     const SampleDecodeProgress& progress = {});

// The same checks, audio and clean-up for a FLAC or Ogg Vorbis stream opened over any input;
// mostFrames is the most its input's bytes can hold.
SampleDecodeResult decodeCodecStream (SampleStream& stream, std::int64_t mostFrames,
                                      const SampleMemoryReserver& reserve = {},
                                      const SampleDecodeExit& shouldExit = {});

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
