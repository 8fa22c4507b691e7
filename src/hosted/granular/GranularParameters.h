#pragma once
// The controls the granular core's owner writes before every block, already clamped, and the
// three values the core derives from them in granular mode.

namespace vemla::orvek
{

struct GranularParameters
{
    float position = 0.0f;     // 0..1
    float size = 0.5f;         // 0..1
    float pitch = 0.0f;        // semitones -48..48
    float density = 0.5f;      // 0..1
    float texture = 0.5f;      // 0..1
    float dryWet = 0.0f;       // 0..1
    float stereoSpread = 0.0f; // 0..1
    float feedback = 0.0f;     // 0..1
    float reverb = 0.0f;       // 0..1
    bool freeze = false;
    bool trigger = false; // a rising edge arrived since the last block
    bool gate = false;    // the trigger input is high

    // Granular mode only, set by the core.
    float grainRate = 0.0f;   // 0..1; 0 starts grains only on triggers
    float windowShape = 0.0f; // 0..1
    bool periodic = false;    // steady onsets instead of random ones
};

} // namespace vemla::orvek
