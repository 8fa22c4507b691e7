#pragma once
// MIDI as the engine receives it, and the engine's note voices, clock and controller state.

#include "engine/EngineLimits.h"

#include <cstdint>

namespace vemla::orvek
{

enum class RackMidiEventKind : std::uint8_t
{
    noteOn = 0,
    noteOff = 1,
    allNotesOff = 2,
    songPosition = 3,
    clock = 4,
    start = 5,
    continuePlaying = 6,
    stop = 7,
    pitchBend = 8,
    controller = 9,
    channelPressure = 10,
};

struct RackMidiEvent
{
    std::int32_t sampleOffset = 0;
    std::uint8_t kind = 0; // a RackMidiEventKind; anything above 10 counts as a note-on
    std::uint8_t data = 0; // note or controller number
    float value = 0.0f;
    std::uint16_t position14 = 0; // song position in sixteenth notes
};

struct MidiVoice
{
    bool gate = false;
    std::uint8_t note = 60;
    float velocity = 0.0f; // 0..1
    std::uint64_t age = 0; // note-on stamp, larger is newer
};

inline constexpr std::uint8_t noController = 128;

struct MidiState
{
    std::uint64_t noteAgeCounter = 0;
    std::uint64_t stealRotation = 0;
    bool clockRunning = false;
    bool clockSeen = false;
    bool songPositionValid = false;
    std::uint8_t clockTick = 0; // the four one-sample flags
    std::uint8_t startFlag = 0;
    std::uint8_t stopFlag = 0;
    std::uint8_t continueFlag = 0;
    std::uint64_t clockPosition = 0; // MIDI clocks, 24 per quarter note
    std::uint64_t samplesSinceClock = 0;
    double clockInterval = 0.0; // samples per clock, 0 = no estimate
    float pitchBend = 0.0f;
    float modulationWheel = 0.0f;
    float pressure = 0.0f;
    float sustain = 0.0f;
    float expression = 0.0f;
    float breath = 0.0f;
    float controllers[128]{};
    std::uint8_t lastController = noController;
    float lastControllerValue = 0.0f;

    void clearOneSampleFlags() noexcept { clockTick = startFlag = stopFlag = continueFlag = 0; }
};

// A note being recorded into a sequencer bank, waiting for its note-off.
struct PendingRecordedNote
{
    bool active = false;
    std::uint32_t moduleId = 0;
    std::uint8_t pattern = 0;
    std::uint8_t track = 0;
    std::uint8_t step = 0;
    double start = 0.0; // in sequencer steps
};

struct TransportState
{
    double tempo = 120.0;  // BPM
    double position = 0.0; // quarter notes
    bool playing = false;
    bool positionValid = false;
};

} // namespace vemla::orvek
