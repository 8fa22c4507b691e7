#pragma once
// What a macro-voice engine sees and does. The voice shell turns the patch and modulation
// records into one EngineBlock per render (pitch, the three macros ramped across the block,
// strikes); the engine renders main and aux floats where +-1 is full scale (5 V). Envelope,
// low-pass gate, level, DC blocking and the 16-bit conversion belong to the shell.

#include "hosted/spectrum/MacroRecords.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek::macro
{

inline constexpr float frameRate = 48000.0f;
// The longest block an engine is asked to render; the shell splits longer renders.
inline constexpr int maxBlockFrames = 24;

// A control moved linearly across a block: frame i of n gets start + (end - start)(i + 1)/n,
// so the last frame reaches the new value and the next block starts from it.
struct Ramp
{
    float start = 0.0f;
    float end = 0.0f;

    float increment (int frames) const noexcept { return (end - start) / (float) frames; }
};

struct EngineBlock
{
    int frames = 0;
    float note = 60.0f;  // semitones after frequency modulation, not clamped
    Ramp frequency;      // cycles per 48 kHz frame from the note, not clamped: each engine clamps its own
    Ramp harmonics;      // 0..1
    Ramp timbre;         // 0..1
    Ramp morph;          // 0..1
    float decay = 0.5f;  // 0..1, for engines with an envelope of their own
    float colour = 0.5f; // 0..1, the tone of the percussive engines (the shell's gate shapes the others)
    bool strike = false; // a trigger edge (percussive engines: also a note change, and the first block)
    bool triggerPatched = false;
};

// What the shell must know about a slot's engine.
struct EngineTraits
{
    // Shapes its own amplitude from strikes: the shell's decay envelope and low-pass gate stay open,
    // and with no trigger patched the shell strikes it on note changes and once after init.
    bool percussive = false;
};

class Engine
{
public:
    Engine() = default;
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;
    virtual ~Engine() = default;

    // Once per voice init: take buffers from the arena (and only the bytes arenaBytes() states).
    virtual void init (VoiceArena&) noexcept {}
    // A clean state, buffers included: called after init and whenever the slot is selected.
    virtual void reset() noexcept = 0;
    // block.frames (1..maxBlockFrames) frames into main and aux.
    virtual void render (const EngineBlock& block, float* main, float* aux) noexcept = 0;
};

// Cycles per 48 kHz frame of a note (A4 = note 69 = 440 Hz).
inline float noteToFrequency (float note) noexcept
{
    return 440.0f / frameRate * std::exp2 ((note - 69.0f) / 12.0f);
}

// A ramp of frequencies kept inside an engine's safe range.
inline Ramp clampRamp (Ramp r, float low, float high) noexcept
{
    return { std::clamp (r.start, low, high), std::clamp (r.end, low, high) };
}

} // namespace vemla::orvek::macro
