#pragma once
// One macro voice: the shell around the 24 engine slots. Per render it selects the engine (with
// hysteresis, crossfading from the previous one), works out pitch and the three macros (ramped
// from the previous render), runs the trigger's decay envelope and low-pass gate and the level,
// blocks DC and converts to 16-bit frames (full scale 5 V). Nothing here allocates, locks or waits.

#include "hosted/common/HysteresisQuantizer.h"
#include "hosted/spectrum/EngineSet.h"
#include "hosted/spectrum/MacroRecords.h"

namespace vemla::orvek::macro
{

class MacroVoice
{
public:
    MacroVoice() noexcept = default;
    MacroVoice (const MacroVoice&) = delete;
    MacroVoice& operator= (const MacroVoice&) = delete;

    // Takes the engines' buffers from the arena and sets every state the voice reads.
    void init (VoiceArena& arena) noexcept;
    // count frames of main and aux at 48 kHz.
    void render (const MacroPatch& patch, const MacroModulations& modulations, MacroFrame* frames, int count) noexcept;

    int activeEngine() const noexcept { return active; }

    // Frames over which a change of engine crossfades (2 ms).
    static constexpr int crossfadeFrames = 96;

private:
    struct Targets
    {
        float frequency, harmonics, timbre, morph, level;
    };

    bool detectStrike (const MacroPatch& patch, const MacroModulations& modulations) noexcept;
    void runEnvelope (bool strike, float decay, int frames) noexcept;
    void renderChunk (const EngineBlock& block, const Ramp& level, const MacroPatch& patch,
                      const MacroModulations& modulations, MacroFrame* frames) noexcept;

    EngineSet engines;

    int active = 0;
    int fadingEngine = -1; // the engine being faded out, -1 when none
    int fadeFramesLeft = 0;
    // A CV hovering at a boundary between two slots does not flip the engine back and forth.
    HysteresisQuantizer engineQuantizer{ engineCount, 0.25f, 1.0f, 0.0f, 0 };

    bool started = false; // false until the first render after init: nothing to ramp from
    Targets last{};
    float lastStruckNote = 0.0f;
    bool strikePending = false; // a percussive engine waits for its first strike
    bool triggerHigh = false;

    float envelope = 0.0f;
    bool attacking = false;
    float gate[2] = {}; // the low-pass gate's one-pole states
    float dcInput[2] = {}, dcOutput[2] = {};

    float envelopeFrames[maxBlockFrames] = {};
    float mainBuffer[maxBlockFrames] = {}, auxBuffer[maxBlockFrames] = {};
    float fadeMain[maxBlockFrames] = {}, fadeAux[maxBlockFrames] = {};
};

} // namespace vemla::orvek::macro
