#pragma once
// What the engine hands spectrum-voice for one voice and one host sample, and how those controls
// become the macro voice's patch and modulation records.

#include "hosted/spectrum/MacroRecords.h"

namespace vemla::orvek
{

// One voice's controls for one host sample (built from channel v of every input).
struct SpectrumVoiceInputs
{
    float note = 60.0f;
    float engine = 0.0f;
    float engineCv = 0.0f;
    float frequencyCv = 0.0f;
    float harmonics = 0.5f;
    float harmonicsCv = 0.0f;
    float timbre = 0.5f;
    float timbreCv = 0.0f;
    float morph = 0.5f;
    float morphCv = 0.0f;
    float fmAmount = 0.0f;
    float timbreAmount = 0.0f;
    float morphAmount = 0.0f;
    float trigger = 0.0f;
    float levelCv = 1.0f;
    float decay = 0.5f;
    float colour = 0.5f;
    float level = 0.8f;
    bool engineCvPatched = false;
    bool frequencyCvPatched = false;
    bool harmonicsCvPatched = false;
    bool timbreCvPatched = false;
    bool morphCvPatched = false;
    bool triggerPatched = false;
    bool levelCvPatched = false;
};

struct MacroRecords
{
    macro::MacroPatch patch;
    macro::MacroModulations modulations;
};

// Every field clamped to the range the voice accepts; the trigger is handed in separately (the
// highest value since the previous render, so a trigger shorter than a render is not lost).
MacroRecords makeMacroRecords (const SpectrumVoiceInputs& inputs, float trigger) noexcept;

} // namespace vemla::orvek
