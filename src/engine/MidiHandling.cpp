// MIDI into shared engine state: 16 note voices with oldest-voice stealing, the MIDI clock with
// its interval estimate and position, transport messages, controllers; and live recording of
// played notes into the matrix sequencers' banks.

#include "engine/RackEngine.h"

#include "modules/MatrixSequencerSteps.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// NaN and both infinities give 0, so a velocity of plus infinity becomes 0 and not 1. The bend,
// controller and pressure cases test only for NaN and clamp an infinity to the end of its range.
float clampedUnit (float value) noexcept
{
    return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
}

// The first free voice, else the oldest; the rotation decides only between equal ages.
int chooseVoice (const std::array<MidiVoice, numMidiVoices>& voices, std::uint64_t& stealRotation) noexcept
{
    for (int k = 0; k < numMidiVoices; ++k)
        if (! voices[(size_t) k].gate)
            return k;

    // The scan starts from voice r and replaces it only on a strictly smaller age, which is how r
    // wins a tie. Ages are stamped from ++noteAgeCounter, so with all voices gated the smallest
    // age belongs to the note that started first.
    const int r = (int) (stealRotation % numMidiVoices);
    ++stealRotation;
    int candidate = r;
    for (int k = 0; k < numMidiVoices; ++k)
        if (voices[(size_t) k].age < voices[(size_t) candidate].age)
            candidate = k;
    return candidate;
}
} // namespace

// Applies one event to the state at once. sampleOffset is not read here, so the caller has to make
// the call at the sample the event belongs to. Note events also drive recording:
// recordSequencerNote opens a pending entry and finishRecordedNote closes it.
void RackEngine::handleMidiEvent (const RackMidiEvent& event)
{
    auto kind = event.kind;
    // Folded before the cast, so the switch meets only the kinds it has a case for.
    if (kind > (std::uint8_t) RackMidiEventKind::channelPressure)
        kind = (std::uint8_t) RackMidiEventKind::noteOn;

    switch ((RackMidiEventKind) kind)
    {
    case RackMidiEventKind::noteOn:
    {
        auto& voice = midiVoices[(size_t) chooseVoice (midiVoices, midi.stealRotation)];
        voice.gate = true;
        voice.note = event.data;
        voice.velocity = clampedUnit (event.value);
        voice.age = ++midi.noteAgeCounter;
        recordSequencerNote (event);
        break;
    }

    case RackMidiEventKind::noteOff:
        finishRecordedNote (event.data);
        // Releases every gated voice with this note, because repeated note-ons of one note each
        // take a voice of their own.
        for (auto& voice : midiVoices)
            if (voice.gate && voice.note == event.data)
                voice.gate = false;
        break;

    case RackMidiEventKind::allNotesOff:
        midi.sustain = 0.0f;
        // Ends the notes still being recorded as if their note-offs had arrived, so their steps
        // get a measured gate length.
        for (int note = 0; note < 128; ++note)
            finishRecordedNote (note);
        for (auto& voice : midiVoices)
            voice.gate = false;
        break;

    case RackMidiEventKind::songPosition:
        midi.songPositionValid = true;
        // Position 16 gives 96 clocks, which is four quarter notes at 24 clocks each.
        midi.clockPosition = 6u * event.position14; // six MIDI clocks per sixteenth
        break;

    case RackMidiEventKind::clock:
    {
        midi.clockTick = 1;
        const auto since = midi.samplesSinceClock;
        // The first clock has no predecessor to measure from, and a gap below two samples does not
        // count as an interval.
        if (midi.clockSeen && since >= 2)
        {
            // A jump of more than a factor of two replaces the estimate; anything closer is smoothed.
            const double s = (double) since;
            const double e = midi.clockInterval;
            // With an estimate of 1000 samples, a gap of 1100 gives 0.25 * 1100 + 0.75 * 1000 =
            // 1025, while 400 or 2100 lies outside 500 to 2000 and is adopted as it is. An
            // estimate of 0 means none yet, so the first gap is also adopted whole.
            midi.clockInterval = (e <= 0.0 || e * 0.5 > s || s > 2.0 * e) ? s : 0.25 * s + 0.75 * e;
        }
        midi.clockSeen = true;
        midi.samplesSinceClock = 0;
        if (midi.clockRunning)
        {
            // Start clears songPositionValid, so the first clock after it lands on position 0 and
            // the second on 1. Counting at once would put the first clock on 1.
            if (midi.songPositionValid)
                ++midi.clockPosition;
            else
            {
                midi.clockPosition = 0;
                midi.songPositionValid = true;
            }
        }
        break;
    }

    case RackMidiEventKind::start:
        midi.clockRunning = true;
        midi.clockPosition = 0;
        midi.startFlag = 1;
        midi.songPositionValid = false;
        // Count and fraction both go back to 0 so the sequencers begin at their first position;
        // continue leaves them where they are.
        for (auto& slot : slots)
        {
            if (slot.active && slot.type == ModuleType::matrixSequencer)
            {
                slot.sequencerStepCount = 0;
                slot.sequencerStepFraction = 0.0;
            }
        }
        break;

    case RackMidiEventKind::continuePlaying:
        midi.clockRunning = true;
        midi.continueFlag = 1;
        break;

    case RackMidiEventKind::stop:
        midi.clockRunning = false;
        midi.stopFlag = 1;
        break;

    case RackMidiEventKind::pitchBend:
        midi.pitchBend = std::isnan (event.value) ? 0.0f : std::clamp (event.value, -1.0f, 1.0f);
        break;

    case RackMidiEventKind::controller:
    {
        const float v = std::isnan (event.value) ? 0.0f : std::clamp (event.value, 0.0f, 1.0f);
        // data can hold up to 255, so it is limited before it indexes the table. The switch below
        // looks at the unlimited number.
        const auto n = std::min<std::uint8_t> (event.data, 127);
        midi.controllers[n] = v;
        midi.lastControllerValue = v;
        midi.lastController = n;
        switch (event.data)
        {
        case 1:
            midi.modulationWheel = v;
            break;
        case 2:
            midi.breath = v;
            break;
        case 11:
            midi.expression = v;
            break;
        case 64:
            midi.sustain = v;
            break;
        default:
            break;
        }
        break;
    }

    case RackMidiEventKind::channelPressure:
        midi.pressure = std::isnan (event.value) ? 0.0f : std::clamp (event.value, 0.0f, 1.0f);
        break;
    }
}

// Writes the played note into the step that each recording sequencer is playing right now.
void RackEngine::recordSequencerNote (const RackMidiEvent& event)
{
    // Raised for each note-on, even when no slot below records it.
    ++sequencerBankRevision;
    for (auto& slot : slots)
    {
        if (! slot.active || slot.type != ModuleType::matrixSequencer || slot.parameters[0] < 0.5f)
            continue;
        const int a = slot.sequencerBankIndex;
        // The range test has to come before the two lookups, since a slot without a bank holds
        // noSequencerBank (255).
        if (a >= numSequencerBanks || ! bankInUse[(size_t) a] || banks[(size_t) a].recordOn == 0)
            continue;
        auto& bank = banks[(size_t) a];

        const auto pos = slot.sequencerStepCount;
        const int patternIndex = selectChainPattern (bank, pos).pattern;
        auto& pattern = bank.patterns[(size_t) patternIndex];
        const int track = std::min<int> (bank.armedTrack, 15);
        const auto& settings = pattern.tracks[(size_t) track];
        // A stored length or divisor of 0 counts as 1, which also keeps the division below
        // defined.
        const int length = settings.length == 0 ? 1 : std::min<int> (settings.length, sequencerSteps);
        const std::uint64_t divisor = settings.divisor == 0 ? 1 : settings.divisor;

        const auto& trackSteps = pattern.steps[(size_t) track];
        const auto playable = collectPlayableSteps (trackSteps, settings, length);
        // Integer division keeps a track in place for divisor positions: with a divisor of 4,
        // positions 8 to 11 all give 2. If no step is playable, nextSequencerStep picks one, so
        // the note still has a step to land in.
        const auto b = pos / divisor;
        const int stepIndex = playable.count > 0
                                  ? nextPlayableStep (b, settings, playable, slot.moduleId, (std::uint32_t) track)
                                  : nextSequencerStep (b, settings, length, slot.moduleId, (std::uint32_t) track);

        auto& step = pattern.steps[(size_t) track][(size_t) stepIndex];
        step.gate = 1;
        step.skip = 0;
        step.note = std::min<std::uint8_t> (event.data, 127);
        // A value of 0.5 gives 63.5, which lround takes to 64.
        step.velocity = (std::uint8_t) std::clamp (std::lround (clampedUnit (event.value) * 127.0f), 0L, 127L);
        if (bank.replace != 0)
        {
            // Without replace the step keeps its own settings here. The 80 is provisional:
            // gateLength is in hundredths of a step and finishRecordedNote overwrites it, with or
            // without replace.
            step.gateLength = 80;
            step.probability = 100;
            step.ratchet = 1;
            step.timingOffset = 0;
            step.condition = 0;
            step.slide = 0;
        }

        // Reports the step at note-on; the note-off queues the same step again with its measured
        // gate length.
        queueRecordedStep (
            {slot.moduleId, (std::uint8_t) patternIndex, (std::uint8_t) track, (std::uint8_t) stepIndex, step});

        // A second note-on of the same note before its note-off takes the note over.
        auto& pending = pendingNotes[(size_t) a][std::min<std::uint8_t> (event.data, 127)];
        pending.active = true;
        pending.moduleId = slot.moduleId;
        pending.pattern = (std::uint8_t) patternIndex;
        pending.track = (std::uint8_t) track;
        pending.step = (std::uint8_t) stepIndex;
        pending.start = (double) slot.sequencerStepCount + slot.sequencerStepFraction;
    }
}

void RackEngine::finishRecordedNote (int note)
{
    if (note < 0 || note >= 128)
        return;
    ++sequencerBankRevision;

    for (int i = 0; i < numSequencerBanks; ++i)
    {
        auto& pending = pendingNotes[(size_t) i][(size_t) note];
        if (! pending.active || ! bankInUse[(size_t) i])
            continue;

        const int slotIndex = findModuleSlot (pending.moduleId);
        // If the module is gone nothing is written, but the pending entry is still cleared below.
        if (slotIndex >= 0 && pending.pattern < sequencerPatterns && pending.track < sequencerTracks &&
            pending.step < sequencerSteps)
        {
            const auto& slot = slots[(size_t) slotIndex];
            const double held = (double) slot.sequencerStepCount + slot.sequencerStepFraction - pending.start;
            // A note held for 0.356 steps gives 36, and anything from one step up gives 100. A
            // start message in between sets the count back to 0 and can make held negative; the
            // lower bound turns that into 1.
            const auto gate = std::clamp (std::lround (std::max (held, 0.01) * 100.0), 1L, 100L);

            auto& step = banks[(size_t) i].patterns[pending.pattern].steps[pending.track][pending.step];
            step.gateLength = (std::uint8_t) gate;
            queueRecordedStep ({pending.moduleId, pending.pattern, pending.track, pending.step, step});
        }
        pending = PendingRecordedNote{};
    }
}

// A full ring drops the report; the step itself is already in the engine's bank. A new document
// always arrives with a reset that ends the notes held before it, so every step belongs to the
// document of the last snapshot.
void RackEngine::queueRecordedStep (const RecordedStep& step) noexcept
{
    auto stamped = step;
    stamped.document = lastSnapshotDocument;
    recordedStepRing.push (stamped);
}

bool RackEngine::popRecordedStep (RecordedStep& step)
{
    return recordedStepRing.pop (step);
}

} // namespace vemla::orvek
