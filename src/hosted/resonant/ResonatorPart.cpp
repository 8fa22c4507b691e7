/*
 * Renders a block by passing each voice's excitation through a filter and the chosen model, then
 * mixes, limits and tidies state once for the whole block. The setters just mark a change, which
 * process applies through setupModel before it touches a voice. Pitch tracking has to run ahead of
 * voice rotation, since a strum takes the arriving voice's note from the tracker and the leaving
 * voice's from its ring. Voices share one set of scratch buffers, so each is rendered and mixed
 * before the next begins.
 */
#include "hosted/resonant/ResonatorPart.h"

#include "hosted/common/HostedMath.h"
#include "hosted/common/SemitoneRatio.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// Rotation for three voices, so each value must stay below 3. No voice follows itself, not even
// across the wrap from the last 0 to the first 1.
constexpr int voiceOrderTable[8] = { 1, 0, 2, 1, 0, 2, 1, 0 };
constexpr float modelOutputGain[6] = { 1.4f, 1.0f, 1.4f, 0.7f, 1.0f, 1.4f };
// Rates in Hz: 0.0005 s is the length of a 24-frame block, so string 0 moves 0.00025 cycles a
// block. Shorter blocks would run the LFOs faster, as each block steps them once.
constexpr float stringLfoFrequency[8] = { 0.5f, 0.4f, 0.35f, 0.23f, 0.211f, 0.2f, 0.171f, 0.0f };
constexpr float dcBlockerCoefficient = 0.9997917f;      // 1 - 10 / 48,000
constexpr float inactiveExciterCutoff = 0.00020833334f; // 10 Hz

// Cycles per 48 kHz sample of a note: 440 Hz at note 69.
float noteFrequency (float note) noexcept
{
    return 0.009166666f * semitoneRatio (note - 69.0f);
}

bool usesStrings (int model) noexcept
{
    return model == 1 || model == 2 || model == 4 || model == 5;
}
} // namespace

void ResonatorPart::init (std::int16_t* reverbMemory) noexcept
{
    activeVoice = 0;
    voiceNotes = {};
    polyphony = 1;
    model = 0;
    needsSetup = true;
    orderCounter = 0;
    for (auto& voice : voices)
    {
        voice.excitationFilter.reset();
        voice.burst.reset();
        voice.dcInput = voice.dcOutput = 0.0f;
    }
    noteHistory = { 69.0f, 69.0f, 69.0f, 69.0f };
    trackedA = trackedB = 69.0f;
    coefficientA = 0.5f;
    coefficientB = 0.05f;
    slowNoteRing = {};
    ringIndex = 0;
    reverb.init (reverbMemory);
    limiterEnvelope = 0.5f;
}

void ResonatorPart::setModel (int newModel) noexcept
{
    newModel = std::clamp (newModel, 0, 5);
    // A repeated value must not set the flag, since setupModel reinitialises the sounding model
    // and would cut off its ringing.
    if (newModel != model)
    {
        model = newModel;
        needsSetup = true;
    }
}

void ResonatorPart::setPolyphony (int voiceCount) noexcept
{
    voiceCount = std::clamp (voiceCount, 1, maxVoices);
    if (voiceCount != polyphony)
    {
        polyphony = voiceCount;
        needsSetup = true;
    }
}

void ResonatorPart::setupModel() noexcept
{
    if (model == 0)
    {
        // More voices trade modes for polyphony: 60, 28, 16 or 12 modes.
        const int modes = std::min ((64 / polyphony - 4) / 2 * 2, ModalResonatorBank::maxModes);
        for (int v = 0; v < polyphony; ++v)
        {
            voices[(std::size_t) v].bank.init();
            voices[(std::size_t) v].bank.setModeCount (modes);
        }
    }
    else if (model == 3)
    {
        for (int v = 0; v < polyphony; ++v)
            voices[(std::size_t) v].fm.init();
    }
    else if (usesStrings (model))
    {
        const bool dispersive = model == 2 || model == 5;
        for (int s = 0; s < stringCount; ++s)
        {
            strings[(std::size_t) s].init (dispersive);
            // Cycles per block; the LFO helper counts in 32-sample steps.
            setEffectLfoFrequency (stringLfos[(std::size_t) s], stringLfoFrequency[s] * 0.0005f / 32.0f);
        }
        for (int v = 0; v < polyphony; ++v)
            voices[(std::size_t) v].burst.reset();
    }
    // After a cut in polyphony the old index could lie outside the voice loop, and no voice would
    // then receive the input.
    if (activeVoice >= polyphony)
        activeVoice = 0;
    needsSetup = false;
}

// Smooths small wobbles but follows real changes at once: a strum, or a note over 0.4 semitones
// from the fast tracker, restarts both stages on the new note.
void ResonatorPart::trackPitch (const ResonatorPerformance& performance) noexcept
{
    const float note = performance.note;
    if (std::fabs (note - trackedA) > 0.4f || performance.strum)
    {
        coefficientA = 0.5f;
        coefficientB = 0.05f;
        trackedA = trackedB = note;
        noteHistory = { note, note, note, note };
        // Leaving before the ring is written keeps older notes in it, so a strum still finds the
        // pitch from before the jump.
        return;
    }

    std::rotate (noteHistory.begin(), noteHistory.begin() + 1, noteHistory.end());
    noteHistory[3] = note;
    auto sorted = noteHistory;
    std::sort (sorted.begin(), sorted.end());
    const float median = 0.5f * (sorted[1] + sorted[2]);
    trackedA += (median - trackedA) * coefficientA;
    trackedB += (trackedA - trackedB) * coefficientB;
    coefficientA += (0.05f - coefficientA) * 0.01f;
    coefficientB += (0.01f - coefficientB) * 0.01f;
    slowNoteRing[(std::size_t) ringIndex] = trackedB;
    ringIndex = nonNegativeModulo (ringIndex - 1, 16);
}

void ResonatorPart::process (const ResonatorPerformance& performance, const ResonatorPatch& patch, const float* input,
                             float* odd, float* even, int n) noexcept
{
    n = std::clamp (n, 0, maxBlock);
    if (needsSetup)
        setupModel();

    trackPitch (performance);
    // ringIndex moves down and points at the next cell to write, so ringIndex + 8 is the eighth
    // newest entry. A note that changed a few blocks ahead of its strum has already bent the
    // active voice; this puts the voice back before it is left ringing.
    if (performance.strum)
    {
        // The leaving voice keeps the note of eight blocks ago; the next voice takes over.
        voiceNotes[(std::size_t) activeVoice] = slowNoteRing[(std::size_t) nonNegativeModulo (ringIndex + 8, 16)];
        if (polyphony == 3)
        {
            activeVoice = voiceOrderTable[orderCounter];
            orderCounter = (orderCounter + 1) % 8;
        }
        else
        {
            activeVoice = (activeVoice + 1) % polyphony;
        }
    }
    // Has to follow the rotation, so that the arriving voice gets the new note. With one voice it
    // also overwrites the ring value stored just above.
    voiceNotes[(std::size_t) activeVoice] = trackedA;

    const bool strike = performance.strum && performance.internalExciter;
    for (int v = 0; v < polyphony; ++v)
    {
        auto& voice = voices[(std::size_t) v];
        const bool active = v == activeVoice;
        // tonic and fm are added here and not stored, so they also transpose voices that are
        // ringing out.
        const float frequency = noteFrequency (voiceNotes[(std::size_t) v] + performance.tonic + performance.fm);

        // Excitation low-pass: with the internal exciter from four octaves below to four above the
        // voice's pitch, else an absolute range; 10 Hz for the voices not being played.
        const float b = (2.0f - patch.brightness) * patch.brightness;
        // At brightness 0.5, b is 0.75: the internal exciter's cutoff is then 24 semitones up,
        // four times the pitch, and the external one 27 semitones below 0.4, about 4 kHz.
        float cutoff = performance.internalExciter ? frequency * semitoneRatio ((b - 0.5f) * 96.0f)
                                                   : 0.4f * semitoneRatio ((b - 1.0f) * 108.0f);
        const float damping = performance.internalExciter ? 1.0f / 1.5f : 1.0f / 0.8f;
        if (! active)
            cutoff = inactiveExciterCutoff;
        cutoff = std::min (cutoff, 0.499f);
        voice.excitationFilter.setCoefficients (excitationFilterG (cutoff), damping);

        for (int s = 0; s < n; ++s)
            excitation[(std::size_t) s] = active ? input[s] : 0.0f;

        if (model == 0)
        {
            // A one-sample pulse leaves a low-pass smaller the lower the cutoff, so its height
            // grows as 1 / cutoff: about 25 at a cutoff of 0.01. It must be in the buffer before
            // the filter runs.
            if (strike && active)
                excitation[0] += semitoneRatio (24.0f * cutoff * cutoff) * 0.25f / cutoff;
            voice.excitationFilter.lowPassInPlace (excitation.data(), n);
            voice.bank.setFrequency (frequency);
            voice.bank.setStructure (patch.structure);
            voice.bank.setBrightness (patch.brightness * patch.brightness);
            voice.bank.setPosition (patch.position);
            voice.bank.setDamping (patch.damping);
            voice.bank.process (excitation.data(), voiceOdd.data(), voiceEven.data(), n);
        }
        else if (model == 3)
        {
            if (strike && active)
                voice.fm.strike();
            voice.fm.setFrequency (frequency);
            voice.fm.setStructure (patch.structure);
            voice.fm.setBrightness (patch.brightness);
            voice.fm.setDamping (patch.damping);
            voice.fm.setPosition (patch.position);
            voice.fm.render (excitation.data(), voiceOdd.data(), voiceEven.data(), n);
        }
        else
        {
            renderStringVoice (v, performance, patch, frequency, cutoff, n);
        }

        // One voice: both pickups as they are; several: each voice's difference on one side.
        for (int s = 0; s < n; ++s)
        {
            if (polyphony == 1)
            {
                odd[s] += voiceOdd[(std::size_t) s];
                even[s] += voiceEven[(std::size_t) s];
            }
            else
            {
                (v % 2 == 0 ? odd : even)[s] += voiceOdd[(std::size_t) s] - voiceEven[(std::size_t) s];
            }
        }
    }

    if (model == 5)
    {
        const float p = patch.position;
        for (int s = 0; s < n; ++s)
        {
            // Position sets the width: 1 keeps the sides, 0 swaps them and 0.5 puts half their sum
            // on both. Both samples are read first because each output needs the two old values.
            const float o = odd[s], e = even[s];
            odd[s] = (1.0f - p) * e + p * o;
            even[s] = (1.0f - p) * o + p * e;
        }
        reverb.setAmount (0.1f + 0.5f * patch.damping);
        reverb.setInputGain (0.2f);
        reverb.setFeedback (0.35f + 0.63f * patch.damping);
        reverb.setDiffusion (0.625f);
        reverb.setLowPass (0.3f + 0.6f * patch.brightness);
        reverb.process (odd, even, n);
        for (int s = 0; s < n; ++s)
            even[s] = -even[s];
    }

    limit (odd, even, n);
    flushStates();
}

// Runs one voice's strings on the shared excitation buffer and leaves their sum in voiceOdd and
// voiceEven. Voices own interleaved strings, v + i * polyphony: with three voices, voice 2 has
// strings 2 and 5, while 6 and 7 rest.
void ResonatorPart::renderStringVoice (int v, const ResonatorPerformance& performance, const ResonatorPatch& patch,
                                       float voiceFrequency, float exciterCutoff, int n) noexcept
{
    auto& voice = voices[(std::size_t) v];
    const bool active = v == activeVoice;
    const bool chordModel = model == 1 || model == 4;
    const int count = chordModel ? stringCount / polyphony : 1;
    float* e = excitation.data();

    if (active)
    {
        const float gain = 1.0f / std::sqrt (2.0f * (float) count);
        for (int s = 0; s < n; ++s)
            e[s] *= gain;
    }
    voice.excitationFilter.lowPassInPlace (e, n);

    // The burst has its own filter, so it joins after the excitation filter. It is armed on the
    // strummed voice but rendered for each voice, letting an unfinished burst end in the voice
    // that started it.
    if (performance.internalExciter)
    {
        if (performance.strum && active)
            voice.burst.arm (patch.position, voiceFrequency, exciterCutoff);
        voice.burst.render (burstScratch.data(), n);
        for (int s = 0; s < n; ++s)
            e[s] += burstScratch[(std::size_t) s];
    }

    for (int s = 0; s < n; ++s)
    {
        const float x = e[s];
        voice.dcOutput = dcBlockerCoefficient * voice.dcOutput + x - voice.dcInput;
        voice.dcInput = x;
        e[s] = voice.dcOutput;
    }

    std::fill_n (voiceOdd.begin(), n, 0.0f);
    std::fill_n (voiceEven.begin(), n, 0.0f);

    const float s0 = patch.structure;
    // Maps structure 0 to about -1, 0.24 to 0.26 to 0, and 1 to about 1. It takes effect in models
    // 2 and 5, whose strings are initialised as dispersive.
    const float dispersion = s0 < 0.24f ? (s0 - 0.24f) * 4.166f : (s0 > 0.26f ? (s0 - 0.26f) * 1.35135f : 0.0f);

    float notes[stringCount];
    if (chordModel)
    {
        const float low = performance.tonic + performance.fm;
        const float root = voiceNotes[(std::size_t) v] + performance.tonic + performance.fm;
        computeStringNotes (low, root, model == 4 ? (float) performance.chord + 2.0f : patch.structure, notes, count);
    }

    for (int i = 0; i < count; ++i)
    {
        auto& string = strings[(std::size_t) (v + i * polyphony)];
        auto& lfo = stringLfos[(std::size_t) (v + i * polyphony)];
        lfo.step();
        const float w = lfo.value();

        float brightness = patch.brightness;
        float damping = model == 5 ? (2.0f - patch.damping) * patch.damping : patch.damping;
        float position = patch.position;
        float glide = 1.0f;
        const float* stringExcitation = e;
        if (i > 0 && performance.internalExciter)
        {
            // Sympathetic strings: brighter, longer, gliding, driven by the first string.
            brightness = (2.0f - brightness) * brightness;
            // Applied twice, the curve takes a brightness of 0.5 to 0.75 and then 0.9375, which
            // makes glide 0.88: the string covers 88% of the remaining pitch distance per block.
            brightness = brightness * (2.0f - brightness);
            glide = semitoneRatio ((brightness - 1.0f) * 36.0f);
            stringExcitation = sympathetic.data();
            damping = patch.damping * 0.27f + 0.7f;
            position += (0.5f - std::fabs (0.5f - position)) * 0.9f * (w + 0.5f);
        }

        const float target = chordModel ? noteFrequency (notes[i]) : voiceFrequency;
        string.frequency += (target - string.frequency) * glide;
        string.dispersion = dispersion;
        string.brightness = brightness;
        string.position = position;
        // Spreads the decay times by moving later strings towards 0.95: from damping 0.5, string 2
        // of 4 gets 0.725.
        string.damping = (0.95f - damping) * ((float) i / (float) count) + damping;
        string.process (stringExcitation, voiceOdd.data(), voiceEven.data(), n);

        if (i == 0)
            for (int s = 0; s < n; ++s)
                sympathetic[(std::size_t) s] =
                    (voiceOdd[(std::size_t) s] - voiceEven[(std::size_t) s]) * 0.2f / (float) count;
    }
}

// Scales both sides by one gain so the balance holds. The envelope rises in some 20 samples, falls
// over about a second and acts above 1: at 2 the gain is halved, so a sample of 2 reaches the soft
// clipper as 0.8.
void ResonatorPart::limit (float* odd, float* even, int n) noexcept
{
    const float gain = modelOutputGain[model];
    for (int s = 0; s < n; ++s)
    {
        const float l = gain * odd[s], r = gain * even[s];
        const float peak = std::max ({ std::fabs (l), std::fabs (r), std::fabs (l - r) });
        limiterEnvelope += (peak - limiterEnvelope) * (peak > limiterEnvelope ? 0.05f : 0.00002f);
        const float c = limiterEnvelope <= 1.0f ? 1.0f : 1.0f / limiterEnvelope;
        odd[s] = softClip (0.8f * c * l);
        even[s] = softClip (0.8f * c * r);
    }
}

// Clears tiny leftovers from recursive state after each block, as decaying tails would otherwise
// slip into subnormal numbers, which many processors handle slowly.
void ResonatorPart::flushStates() noexcept
{
    for (int v = 0; v < maxVoices; ++v)
    {
        auto& voice = voices[(std::size_t) v];
        voice.excitationFilter.flushStates();
        voice.burst.filter.flushStates();
        voice.dcInput = flushSubnormal (voice.dcInput);
        voice.dcOutput = flushSubnormal (voice.dcOutput);
    }
    if (model == 0)
        for (int v = 0; v < polyphony; ++v)
            voices[(std::size_t) v].bank.flushStates();
    else if (model == 3)
        for (int v = 0; v < polyphony; ++v)
            voices[(std::size_t) v].fm.flushStates();
    else
        for (auto& string : strings)
            string.flushStates();
    reverb.flushStates();
    limiterEnvelope = flushSubnormal (limiterEnvelope);
}

} // namespace vemla::orvek
