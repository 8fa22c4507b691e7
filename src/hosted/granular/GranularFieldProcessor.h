#pragma once
// One granular core behind a host-rate adapter: each host sample of the module goes into the
// core's 32 kHz, 32-frame, 16-bit world and back. The sound engine of granular-field and of
// every grain-citadel slot. Holds its whole state in place (about 196 KB): construct it once,
// on the heap, and re-initialise it with prepare().

#include "hosted/common/BlockRateAdapter.h"
#include "hosted/common/SharedRandom.h"
#include "hosted/granular/GranularCore.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One module's controls for one host sample.
struct GranularFieldInputs
{
    float left = 0.0f;
    float right = 0.0f;
    float position = 0.35f;
    float positionCv = 0.0f;
    float size = 0.5f;
    float sizeCv = 0.0f;
    float pitch = 0.0f;
    float pitchCv = 0.0f;
    float density = 0.55f;
    float densityCv = 0.0f;
    float texture = 0.45f;
    float dryWet = 0.8f;
    float spread = 0.5f;
    float feedback = 0.1f;
    float reverb = 0.15f;
    float freeze = 0.0f;
    float trigger = 0.0f;
    std::int32_t mode = 0;
    std::int32_t quality = 0;
    float outputGain = 1.0f;
};

class GranularFieldProcessor
{
public:
    static constexpr double internalRate = 32000.0;
    static constexpr int blockFrames = GranularCore::blockFrames;

    GranularFieldProcessor() noexcept;
    // The core draws from a word inside this object: it stays where it was made.
    GranularFieldProcessor (const GranularFieldProcessor&) = delete;
    GranularFieldProcessor& operator= (const GranularFieldProcessor&) = delete;

    // Turns the processor's own random state on (every draw of the core advances it) or off
    // (the core draws from the process-wide state).
    void setRandomOverride (bool enabled, std::uint32_t state) noexcept;

    // Starts over at a host rate (non-finite: 48 kHz; then 8..384 kHz): memory zeroed, recording
    // empty, mode 0, quality 0, default inputs, silent until the first block has been rendered.
    void prepare (double hostRate) noexcept;
    // One host sample: (left, right) in volts.
    std::array<float, 2> process (const GranularFieldInputs& inputs) noexcept;

    // Used by the block rate adapter.
    using Frame = std::array<std::int16_t, 2>;
    Frame convertInput (const std::array<float, 2>& volts) noexcept;
    void processBlock (const std::array<Frame, blockFrames>& block) noexcept;

    GranularCore& core() noexcept { return granularCore; }
    const GranularCore& core() const noexcept { return granularCore; }
    int getLastMode() const noexcept { return lastMode; }
    int getLastQuality() const noexcept { return lastQuality; }
    // A stored recording (the chunk words of a bank) in a mode and quality: the core is switched
    // to them and prepared, then loads the chunks (drawing from the processor's random word).
    // Mode and quality become the ones the next block compares its inputs with. False when the
    // chunks do not fit the configuration.
    bool loadRecording (int mode, int quality, const std::uint32_t* chunkWords, std::size_t count) noexcept;
    const GranularFieldInputs& storedInputs() const noexcept { return inputs; }
    double getHostRate() const noexcept { return adapter.getHostRate(); }
    std::uint32_t& randomStateWord() noexcept { return randomState; }
    bool usesRandomOverride() const noexcept { return randomOverrideEnabled; }

private:
    std::uint32_t& randomWord() noexcept { return randomOverrideEnabled ? randomState : sharedRandomState; }
    void setCoreParameters() noexcept;

    alignas (16) std::array<std::uint8_t, GranularCore::block0Bytes> block0{};
    alignas (16) std::array<std::uint8_t, GranularCore::block1Bytes> block1{};
    GranularCore granularCore;
    BlockRateAdapter<2, Frame, blockFrames, 256> adapter{ internalRate };
    GranularFieldInputs inputs;
    int lastMode = 0;
    int lastQuality = 0;
    bool triggerLatched = false;
    bool triggerHigh = false;
    bool randomOverrideEnabled = false;
    std::uint32_t randomState = 0;
    std::array<std::int16_t, 2 * blockFrames> coreInput{}, coreOutput{};
};

} // namespace vemla::orvek
