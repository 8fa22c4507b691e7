#pragma once
// Stretch mode's playback: the recording at a chosen pitch and speed through two overlapping
// triangular windows, each new window placed where its material agrees best with the window
// that is playing (found by the sign correlator between blocks).

#include "hosted/granular/GranularParameters.h"
#include "hosted/granular/RecordingBuffer.h"
#include "hosted/granular/SignCorrelator.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

struct StretchWindow
{
    int start = 0;
    std::uint32_t phase = 0;     // 16.16
    std::uint32_t increment = 0; // 16.16
    float envelopeStep = 0.0f;   // 2 / window size
    bool done = true;
    bool halfPassed = false;
    bool nextScheduled = false;
};

class StretchPlayer
{
public:
    // Word capacities of the correlator's two bit buffers in the core's workspace.
    static constexpr int sourceWordCapacity = 130;
    static constexpr int destinationWordCapacity = 256;

    void reset (SignCorrelator& correlator, int channelCount) noexcept;

    template <typename Format>
    void play (const RecordingBuffer<Format>* channels, const GranularParameters& p, float* wet, int frames) noexcept;

    // Between blocks: starts a requested window search and scores (bits / 4) + 16 candidates.
    template <typename Format> void search (const RecordingBuffer<Format>* channels) noexcept;

    int getWindowSize() const noexcept { return windowSize; }
    float getRatio() const noexcept { return ratio; }
    float getSmoothedPitch() const noexcept { return smoothedPitch; }
    float getEffectivePosition() const noexcept { return effectivePosition; }
    const StretchWindow& window (int index) const noexcept { return windows[(std::size_t) index]; }

private:
    // Places a window on the correlator's last match and requests the next search.
    template <typename Format> void scheduleWindow (const RecordingBuffer<Format>* channels, StretchWindow& w) noexcept;
    template <typename Format>
    void renderWindow (const RecordingBuffer<Format>* channels, StretchWindow& w, float& left, float& right) noexcept;

    SignCorrelator* correlator = nullptr;
    std::array<StretchWindow, 2> windows{};
    int windowSize = 2048;
    int channelCount = 2;
    float pitch = 0.0f, smoothedPitch = 0.0f, ratio = 1.0f, inverse = 1.0f;
    float size = 0.5f, effectivePosition = 0.0f;
    bool searchDone = true;
    int reference = 0, candidate = 0;
    float ramp = 0.0f, rampStep = 0.5f;
    int blocksSinceTrigger = 0;
};

// Looping-delay mode's playback: a delay line whose delay follows POSITION or the time between
// triggers, turning into a loop while freeze is on.
class LoopingPlayer
{
public:
    void reset (int channelCount) noexcept;

    template <typename Format>
    void play (const RecordingBuffer<Format>* channels, const GranularParameters& p, float* wet, int frames) noexcept;

    // A trigger-measured loop of more than 128 samples is in force.
    bool isHeldLoop() const noexcept { return heldLoop; }
    int getLoopLength() const noexcept { return loopLength; }
    float getDelay() const noexcept { return delay; }
    float getLoopStart() const noexcept { return loopStart; }
    float getLoopDuration() const noexcept { return loopDuration; }
    float getCrossfadeLength() const noexcept { return crossfadeLength; }

private:
    float loopPhase = 0.0f, delay = 0.0f, loopStart = 0.0f, loopDuration = 0.0f;
    float previousLoopPosition = 0.0f, crossfadeLength = 1.0f, savedPhase = 0.0f;
    bool heldLoop = false;
    int channelCount = 2;
    int loopLength = 0, sinceTrigger = 0;
};

} // namespace vemla::orvek
