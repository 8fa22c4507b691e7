#pragma once
// One particle-loom module: its recording and reverb memories, its particle engine, and the
// block rate adapter that joins the host rate to the engine's 48 kHz, 12-frame blocks. Holds
// everything in place (about 850 KB): construct it once, on the heap, and re-initialise it with
// prepare().

#include "hosted/common/BlockRateAdapter.h"
#include "hosted/particle/ParticleLoomEngine.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One module's controls for one host sample.
struct ParticleLoomInputs
{
    float left = 0.0f;
    float right = 0.0f;
    float time = 0.18f;
    float timeCv = 0.0f;
    float size = 0.62f;
    float sizeCv = 0.0f;
    float shape = 0.35f;
    float shapeCv = 0.0f;
    float pitch = 0.0f;
    float pitchCv = 0.0f;
    float density = 0.58f;
    float densityCv = 0.0f;
    float feedback = 0.12f;
    float mix = 0.9f;
    float reverb = 0.12f;
    float timeSpread = 0.0f;
    float pitchSpread = 0.0f;
    float freeze = 0.0f; // 10 V = 1
    float level = 0.8f;
    std::int32_t media = 3;
    bool timeCvPatched = false;
    bool sizeCvPatched = false;
    bool shapeCvPatched = false;
    bool pitchCvPatched = false;
};

class ParticleLoomProcessor
{
public:
    static constexpr int blockFrames = particleBlockFrames;

    ParticleLoomProcessor() noexcept;

    // Starts over at a host rate (non-finite: 48 kHz; then 8..384 kHz): memories silent,
    // medium 3, silent until the first block has been rendered.
    void prepare (double hostRate) noexcept;
    // One host sample: (left, right) in volts.
    std::array<float, 2> process (const ParticleLoomInputs& inputs) noexcept;

    // Used by the block rate adapter: an internal frame in the engine's unit with the freeze
    // state of the host sample it was made in.
    struct Frame
    {
        StereoFrame audio;
        std::uint8_t freeze = 0;
    };
    Frame convertInput (const std::array<float, 2>& volts) noexcept;
    void processBlock (const std::array<Frame, blockFrames>& block) noexcept;

    const ParticleLoomEngine& engine() const noexcept { return particleEngine; }
    int getCurrentMedium() const noexcept { return currentMedium; }
    double getHostRate() const noexcept { return adapter.getHostRate(); }

private:
    alignas (16) std::array<std::uint8_t, particleRecordingBytes> recordingMemory{};
    alignas (16) std::array<std::int16_t, ParticleReverb::ringSize> reverbMemory{};
    ParticleLoomEngine particleEngine;
    BlockRateAdapter<2, Frame, blockFrames, 256> adapter{ particleEngineRate };
    ParticleLoomInputs inputs;
    int currentMedium = particleDefaultMedium;
};

} // namespace vemla::orvek
