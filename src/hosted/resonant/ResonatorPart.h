#pragma once
// The signal processing of one resonant-body module on 24-frame blocks at 48 kHz: up to four
// voices that strums rotate through, a pitch tracker, the excitation of each voice, the selected
// model per voice (modal bank, sympathetic / chord / dispersive strings, FM voice), the mix to
// the odd and even outputs, stereo spread and reverb in the string-and-reverb model, and a
// limiter.

#include "hosted/common/EffectLfo.h"
#include "hosted/resonant/BodyReverb.h"
#include "hosted/resonant/FmBodyVoice.h"
#include "hosted/resonant/ModalResonatorBank.h"
#include "hosted/resonant/StringVoices.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

struct ResonatorPatch
{
    float structure = 0.5f;
    float brightness = 0.5f;
    float damping = 0.5f;
    float position = 0.5f;
};

struct ResonatorPerformance
{
    bool strum = false;
    bool internalExciter = true;
    float tonic = 0.0f;
    float note = 60.0f; // semitones, MIDI numbering
    float fm = 0.0f;    // semitones
    int chord = 0;
};

enum class ResonatorModel : int
{
    modal = 0,
    sympatheticStrings = 1,
    string = 2,
    fmVoice = 3,
    quantizedStrings = 4,
    stringAndReverb = 5
};

class ResonatorPart
{
public:
    static constexpr int maxVoices = 4;
    static constexpr int stringCount = 8;
    static constexpr int maxBlock = 24;

    // Starts over with model 0 and one voice, marked for configuration; the reverb takes the
    // ring of BodyReverb::cellCount cells and zeroes it.
    void init (std::int16_t* reverbMemory) noexcept;

    int getModel() const noexcept { return model; }
    int getPolyphony() const noexcept { return polyphony; }
    int getActiveVoice() const noexcept { return activeVoice; }
    float getVoiceNote (int voice) const noexcept { return voiceNotes[(std::size_t) voice]; }
    void setVoiceNote (int voice, float note) noexcept { voiceNotes[(std::size_t) voice] = note; }
    // Both mark the part for reconfiguration at the next block when the value changes.
    void setModel (int newModel) noexcept;
    void setPolyphony (int voices) noexcept;

    // n <= maxBlock frames; odd and even arrive zeroed.
    void process (const ResonatorPerformance& performance, const ResonatorPatch& patch, const float* input, float* odd,
                  float* even, int n) noexcept;

    const DispersiveString& string (int index) const noexcept { return strings[(std::size_t) index]; }
    const ModalResonatorBank& bank (int voice) const noexcept { return voices[(std::size_t) voice].bank; }
    const FmBodyVoice& fmVoice (int voice) const noexcept { return voices[(std::size_t) voice].fm; }
    float getLimiterEnvelope() const noexcept { return limiterEnvelope; }
    // The pitch tracker's fast and slow smoothed notes.
    float getTrackedNote() const noexcept { return trackedA; }
    float getSlowTrackedNote() const noexcept { return trackedB; }

private:
    struct Voice
    {
        ResonatorSvf excitationFilter;
        float dcInput = 0.0f, dcOutput = 0.0f; // DC blocker, 10 Hz
        ExciterBurst burst;
        ModalResonatorBank bank;
        FmBodyVoice fm;
    };

    void setupModel() noexcept;
    void trackPitch (const ResonatorPerformance& performance) noexcept;
    void renderStringVoice (int voice, const ResonatorPerformance& performance, const ResonatorPatch& patch,
                            float voiceFrequency, float exciterCutoff, int n) noexcept;
    void limit (float* odd, float* even, int n) noexcept;
    void flushStates() noexcept;

    int model = 0;
    int polyphony = 1;
    bool needsSetup = true;
    int activeVoice = 0;
    int orderCounter = 0;
    std::array<float, maxVoices> voiceNotes{};

    // Pitch tracker: a median of the last four block notes smoothed by two one-pole stages; the
    // slow stage's last 16 values are kept so a strum can give the leaving voice an earlier note.
    std::array<float, 4> noteHistory{ 69.0f, 69.0f, 69.0f, 69.0f };
    float trackedA = 69.0f, trackedB = 69.0f, coefficientA = 0.5f, coefficientB = 0.05f;
    std::array<float, 16> slowNoteRing{};
    int ringIndex = 0;

    std::array<Voice, maxVoices> voices{};
    std::array<DispersiveString, stringCount> strings{};
    std::array<EffectLfo, stringCount> stringLfos{};

    std::array<float, maxBlock> excitation{}, voiceOdd{}, voiceEven{}, sympathetic{}, burstScratch{};

    BodyReverb reverb;
    float limiterEnvelope = 0.5f;
};

} // namespace vemla::orvek
