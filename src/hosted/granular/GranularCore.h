#pragma once
// The sound engine of granular-field and of every grain-citadel slot: records a stereo input
// into two fixed memory blocks and plays it back as grains, time-stretched, as a looping delay
// or as a spectral texture, always at 32,000 frames per second (16,000 at low fidelity) in
// blocks of 32 stereo 16-bit frames, followed by diffuser, pitch shifter, tone filters, reverb
// and the dry/wet mix. The core never allocates: it divides the owner's two blocks itself.
//
// Owner's cycle per block: set the parameters, prepare(), process(), prepare(). Mode and quality
// requests take effect in prepare(); until then process() returns silence.

#include "hosted/granular/CoreEffects.h"
#include "hosted/granular/GrainPlayer.h"
#include "hosted/granular/GranularParameters.h"
#include "hosted/granular/HalfRateFilter.h"
#include "hosted/granular/RecordingBuffer.h"
#include "hosted/granular/SignCorrelator.h"
#include "hosted/granular/SpectralProcessor.h"
#include "hosted/granular/StretchPlayer.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vemla::orvek
{

// One piece of the core's memory as a bank keeps it: its tag, its length in bytes and where
// it lies. The bytes are the memory exactly as it is.
struct PersistentChunk
{
    std::uint32_t tag = 0;
    std::uint32_t bytes = 0;
    std::byte* data = nullptr;
};

// The chunks of one configuration: the state, then one buffer per recorded channel.
struct PersistentChunkList
{
    std::array<PersistentChunk, 3> chunks{};
    int count = 0;
};

enum class GranularMode
{
    granular = 0,
    stretch = 1,
    loopingDelay = 2,
    spectral = 3,
};

class GranularCore
{
public:
    static constexpr std::size_t block0Bytes = 118784;
    static constexpr std::size_t block1Bytes = 65408;
    static constexpr int blockFrames = 32;
    static constexpr int noModeYet = 4;

    // Attaches the two memory blocks and starts over: two channels, 16-bit, gain 1, filters and
    // rate converters reset, a full layout pending. Set a mode and call prepare() next.
    void init (void* block0, std::size_t block0Size, void* block1, std::size_t block1Size) noexcept;

    // 0 granular, 1 stretch, 2 looping delay, 3 spectral (clamped).
    void requestMode (int mode) noexcept;
    // 0 "STEREO 16", 1 "MONO 16", 2 "STEREO 8", 3 "MONO 8": bit 0 one channel, bit 1 low fidelity.
    void requestQuality (int quality) noexcept;
    void setOutputGain (float gain01) noexcept { outputGain = gain01; }
    GranularParameters& parameters() noexcept { return params; }
    // The word every random draw of the core advances (the process-wide one until set).
    void useRandomWord (std::uint32_t& word) noexcept
    {
        grains.useRandomWord (word);
        spectral.useRandomWord (word);
    }

    // Applies pending configuration, then runs the mode's background work (spectral frames, the
    // stretch search). Called before and after every block.
    void prepare() noexcept;
    // Interleaved stereo 16-bit frames in and out; frames even, any count (processed 32 at a time).
    void process (const std::int16_t* input, std::int16_t* output, int frames) noexcept;

    // Persistence. capturePersistentState() fills the 12-byte state (write heads of the buffers
    // in use, quality byte: bit 1 low fidelity, bit 0 one channel; spectral flag in byte 1 of the
    // third word); listPersistentChunks() names the state and the channel memories of the current
    // configuration. loadPersistentChunks() takes the chunk words that follow a bank's header,
    // switches to the stored configuration, copies the memories in, restores the heads and
    // freezes; false when a chunk is missing, does not match or a head lies outside its ring.
    void capturePersistentState() noexcept;
    PersistentChunkList listPersistentChunks() noexcept;
    bool loadPersistentChunks (const std::uint32_t* words, std::size_t count) noexcept;
    const std::array<std::uint32_t, 3>& persistentStateWords() const noexcept { return persistentState; }

    int getMode() const noexcept { return mode; }
    int getAppliedMode() const noexcept { return appliedMode; }
    int getChannelCount() const noexcept { return channelCount; }
    bool isLowFidelity() const noexcept { return lowFidelity; }
    bool isReconfigurePending() const noexcept { return reconfigurePending; }
    int getRecordingRate() const noexcept { return lowFidelity ? 16000 : 32000; }
    float getFreezeAmount() const noexcept { return freezeAmount; }
    int getGrainLimit() const noexcept { return grainLimit; }

    // The recording of channel c in the width that lowFidelity selects (the other set is idle).
    const RecordingBuffer16& recording16 (int c) const noexcept { return recordings16[(std::size_t) c]; }
    const RecordingBufferMuLaw& recordingMuLaw (int c) const noexcept { return recordingsMuLaw[(std::size_t) c]; }
    RecordingBuffer16& recording16 (int c) noexcept { return recordings16[(std::size_t) c]; }
    RecordingBufferMuLaw& recordingMuLaw (int c) noexcept { return recordingsMuLaw[(std::size_t) c]; }
    const GrainPlayer& grainPlayer() const noexcept { return grains; }
    const StretchPlayer& stretchPlayer() const noexcept { return stretch; }
    const LoopingPlayer& loopingPlayer() const noexcept { return looping; }
    const SpectralProcessor& spectralProcessor() const noexcept { return spectral; }
    const LoopPitchShifter& pitchShifter() const noexcept { return shifter; }
    // The last block's wet signal before gain and reverb (what feeds back), interleaved stereo.
    const float* wetSignal() const noexcept { return feedbackBlock.data(); }

private:
    void processChunk (const std::int16_t* input, std::int16_t* output, int frames) noexcept;
    // The player's step at the recording rate: record the block, then play the mode.
    void recordAndPlay (const float* input, float* wet, int frames) noexcept;
    template <typename Format>
    void recordAndPlayWith (std::array<RecordingBuffer<Format>, 2>& recordings, const float* input, float* wet,
                            int frames) noexcept;
    void layOutMemory() noexcept;
    void resetFilters() noexcept;
    // The stored write heads back into the buffers in use; false when one lies outside its ring.
    bool restoreWriteHeads() noexcept;

    int mode = 0;
    int appliedMode = noModeYet;
    int channelCount = 2;
    bool lowFidelity = false;
    float outputGain = 1.0f;
    bool reconfigurePending = true;
    float freezeAmount = 0.0f;
    float dryWetRamp = 0.0f;
    int grainLimit = 32;

    std::byte* blocks[2] = { nullptr, nullptr };
    std::size_t blockSizes[2] = { 0, 0 };

    SignCorrelator correlator;
    GrainPlayer grains;
    StretchPlayer stretch;
    LoopingPlayer looping;
    SpectralProcessor spectral;

    TextureDiffuser diffuser;
    TextureReverb reverb;
    LoopPitchShifter shifter;
    CoreFilter feedbackHighPass[2], toneHighPass[2], toneLowPass[2];

    std::array<RecordingBufferMuLaw, 2> recordingsMuLaw{};
    std::array<RecordingBuffer16, 2> recordings16{};
    std::array<std::array<std::int16_t, spliceLength>, 4> spliceCells{};

    std::array<float, 2 * blockFrames> inputBlock{}, wetBlock{}, feedbackBlock{};
    std::array<float, blockFrames> halfInput{}, halfOutput{}; // 16 stereo frames each
    HalfRateFilter decimator, interpolator;

    GranularParameters params;
    // Head 0, head 1, quality byte | spectral flag << 8: the "stat" chunk, little-endian words.
    std::array<std::uint32_t, 3> persistentState{};
};

// (wet gain, dry gain) for a dry/wet value: equal power, wet^2 + dry^2 = 0.5.
std::pair<float, float> granularWetDryGains (float dryWet) noexcept;

} // namespace vemla::orvek
