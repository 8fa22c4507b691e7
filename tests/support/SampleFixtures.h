#pragma once
// Sample files made by the tests themselves, and helpers for the decode thread: a folder that
// cleans up after itself, files written through JUCE's writers in every format the decoder reads,
// a gate that holds the decode thread, a decode under a time limit, and a rack with sample players.

#include "core/RackStore.h"
#include "core/SampleAssetStore.h"
#include "core/SampleDecoding.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "support/TemporaryFolder.h"

namespace vemla::orvek::testing
{

// channels x frames of a slow ramp per channel: channel c, frame f holds ((f mod 200) - 100) / 128
// + c / 256, so every frame and channel differs and stays inside +-1.
juce::AudioBuffer<float> makeTestAudio (int channels, int frames);

// channels x frames of a tone with a little deterministic noise, within +-0.8: the codecs have work
// to do (a ramp compresses to almost nothing), so a file holds many bytes per second.
juce::AudioBuffer<float> makeNoisyTestAudio (int channels, int frames);

// Writes the audio with the writer that the file's extension names (wav, aiff, flac, ogg); an
// existing file is replaced. Throws when the writer refuses.
juce::File writeSampleFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                            int bitsPerSample = 16);

// Runs the decode on a thread of its own and waits up to the limit: none when it still runs. Its
// thread is then left running, as a thread that does not return can be neither joined nor
// stopped: the caller ends the program once it has said what ran too long.
std::optional<SampleDecodeResult> decodeWithin (std::chrono::seconds limit, std::function<SampleDecodeResult()> decode);
// The decode's result; a decode that still runs after ten seconds ends the whole program rather
// than holding it.
SampleDecodeResult decodeWithin10Seconds (std::function<SampleDecodeResult()> decode);

void writeBytes (const juce::File& file, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes (const juce::File& file);
// Writes over the file's own bytes (writeBytes replaces the file with another): a reader that has it
// open sees the new bytes.
void writeBytesInPlace (const juce::File& file, const std::vector<std::uint8_t>& bytes);

// Sets the total frame count in a FLAC file's STREAMINFO (0 means unknown); nothing else changes.
void setFlacTotalFrames (const juce::File& file, std::uint64_t frames);

// The Ogg page check: CRC-32 with polynomial 0x04C11DB7, no reflection, starting from 0.
std::uint32_t oggPageCrc (const std::uint8_t* data, std::size_t size);

// Sets the granule position of an Ogg file's last page and makes its check anew. A file with more
// than one audio page then claims that many frames, less the first audio page's start.
void setLastOggGranule (const juce::File& file, std::uint64_t granule);

// A 16-bit PCM mono WAV file of the given samples, byte for byte (44-byte header).
std::vector<std::uint8_t> makePcm16WavBytes (int sampleRate, std::initializer_list<std::int16_t> samples);

// Waits until a change made to the file from now on moves its change time: the system's clock
// for it moves in ticks of a few milliseconds, and a change within the tick of the last one shows
// no time of its own.
void waitUntilAChangeWouldShow (const juce::File& file);

// Holds the store's one decode thread until released, so that jobs queued meanwhile wait.
class DecodeGate
{
public:
    explicit DecodeGate (SampleAssetStore& store);
    ~DecodeGate();
    void release();

    struct Events;

private:
    std::shared_ptr<Events> events;
};

// Holds the first decode the store starts after it at the first check the decode makes in the
// stage, until released (or destroyed). Later decodes run on.
class StageHold
{
public:
    StageHold (SampleAssetStore& store, SampleDecodeStage stage);
    ~StageHold();
    // Waits (at most ten seconds) until the decode is held.
    bool reached();
    void release();

    struct State;

private:
    std::shared_ptr<State> state;
};

// Waits (at most ten seconds) until the decode thread has no job left; false when it still has.
bool waitForDecodes (SampleAssetStore& store);

// A rack store holding the default patch plus one clip-cell, one slice-harbor, one
// hit-constellation and one vco, whose ids it gives.
struct SampleRack
{
    SampleRack();

    RackStore store;
    std::uint32_t clipCell = 0, sliceHarbor = 0, hitConstellation = 0, vco = 0;

    SampleAssetReference stored (std::uint32_t moduleId, int slot) const;
};

} // namespace vemla::orvek::testing
