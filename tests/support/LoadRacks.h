#pragma once
// The racks that load the engine the most, shared by the benchmarks and the sample-identity test:
// a full rack of 64 core-voice modules (twelve voices of 16 channels, extra oscillators on FM and
// into the mix, three LFOs on the cutoffs) and the matrix sequencer's heaviest bank.

#include "core/SequencerBank.h"
#include "engine/EngineCommand.h"

#include <cstdint>
#include <vector>

namespace vemla::orvek::testing
{

namespace fullRack
{
inline constexpr int voices = 12;
inline constexpr int extraOscillators = 7;
inline constexpr int lfos = 3;
inline constexpr int mixers = 4;

// Module ids: the MIDI to CV first, then the LFOs, oscillators, envelopes, filters, amplifiers,
// mixers and the output, so the slots run in that order.
inline constexpr std::uint32_t midiCvId = 1;
inline constexpr std::uint32_t firstLfoId = midiCvId + 1;
inline constexpr std::uint32_t firstVcoId = firstLfoId + lfos;
inline constexpr std::uint32_t firstAdsrId = firstVcoId + voices + extraOscillators;
inline constexpr std::uint32_t firstVcfId = firstAdsrId + voices;
inline constexpr std::uint32_t firstVcaId = firstVcfId + voices;
inline constexpr std::uint32_t firstMixerId = firstVcaId + voices;
inline constexpr std::uint32_t outputId = firstMixerId + mixers;
static_assert (outputId == 64);
} // namespace fullRack

// 64 modules (19 vco, 12 vcf, 12 vca, 12 adsr, 3 lfo, 4 mixers, midi-cv, output) joined by 103
// cables, the MIDI to CV at 16 voices, as engine commands for an empty engine.
inline std::vector<EngineCommand> fullVoiceRackCommands()
{
    using namespace fullRack;
    std::vector<EngineCommand> commands;
    const auto add = [&commands] (std::uint32_t first, int count, ModuleType type)
    {
        for (int k = 0; k < count; ++k)
            commands.push_back (EngineCommand::addModule (first + (std::uint32_t) k, type));
    };
    add (midiCvId, 1, ModuleType::midiCv);
    add (firstLfoId, lfos, ModuleType::lfo);
    add (firstVcoId, voices + extraOscillators, ModuleType::vco);
    add (firstAdsrId, voices, ModuleType::adsr);
    add (firstVcfId, voices, ModuleType::vcf);
    add (firstVcaId, voices, ModuleType::vca);
    add (firstMixerId, mixers, ModuleType::mixer);
    add (outputId, 1, ModuleType::audioOutput);

    const auto set = [&commands] (std::uint32_t id, int parameter, float value)
    { commands.push_back (EngineCommand::setParameter (id, parameter, value)); };
    set (midiCvId, 0, 16.0f);
    for (int l = 0; l < lfos; ++l)
        set (firstLfoId + (std::uint32_t) l, 0, 0.3f + 1.7f * (float) l); // rate, Hz
    for (int v = 0; v < voices + extraOscillators; ++v)
    {
        const auto vco = firstVcoId + (std::uint32_t) v;
        set (vco, 0, (float) (v % 5 * 7 - 12)); // coarse
        set (vco, 1, 0.01f * (float) v);        // fine
        if (v < extraOscillators)
            set (vco, 3, 0.2f + 0.1f * (float) v); // FM depth
    }
    for (int v = 0; v < voices; ++v)
    {
        set (firstVcfId + (std::uint32_t) v, 0, 300.0f + 250.0f * (float) v); // cutoff
        set (firstVcfId + (std::uint32_t) v, 1, 0.1f + 0.07f * (float) v);   // resonance
        set (firstAdsrId + (std::uint32_t) v, 4, -0.5f + 0.1f * (float) v);  // curve
    }

    std::uint32_t cableId = 1;
    const auto connect = [&commands, &cableId] (std::uint32_t from, int output, std::uint32_t to, int input)
    { commands.push_back (EngineCommand::addCable (cableId++, from, output, to, input)); };
    for (int v = 0; v < voices + extraOscillators; ++v)
        connect (midiCvId, 0, firstVcoId + (std::uint32_t) v, 0); // pitch
    for (int j = 0; j < extraOscillators; ++j)
        connect (firstVcoId + (std::uint32_t) (voices + j), 0, firstVcoId + (std::uint32_t) j, 1); // sine -> FM
    for (int v = 0; v < voices; ++v)
    {
        const auto k = (std::uint32_t) v;
        connect (midiCvId, 1, firstAdsrId + k, 0);                         // gate
        connect (firstVcoId + k, 1 + v % 3, firstVcfId + k, 0);            // saw, pulse or triangle
        connect (firstLfoId + (std::uint32_t) (v % lfos), v % 2, firstVcfId + k, 1); // cutoff CV
        connect (firstVcfId + k, 0, firstVcaId + k, 0);                    // low-pass
        connect (firstAdsrId + k, 0, firstVcaId + k, 1);                   // envelope
        connect (firstVcaId + k, 0, firstMixerId + k / 4, v % 4);
    }
    for (int m = 0; m < mixers - 1; ++m)
        connect (firstMixerId + (std::uint32_t) m, 0, firstMixerId + mixers - 1, m);
    connect (firstMixerId + mixers - 1, 0, outputId, 0);
    connect (firstMixerId + mixers - 1, 0, outputId, 1);
    return commands;
}

// Every pattern with 16 tracks of 16 gated steps, every step with a timing offset, 8 ratchets and
// a slide, random directions, a scale to snap to, four slewed lanes and the chain on.
inline void makeHeaviestSequencerBank (SequencerBank& bank)
{
    for (auto& pattern : bank.patterns)
    {
        for (int t = 0; t < sequencerTracks; ++t)
        {
            auto& track = pattern.tracks[(size_t) t];
            track.direction = 3;
            track.divisor = (std::uint8_t) (1 + t % 3);
            track.cvLink = 0;
            for (int s = 0; s < sequencerSteps; ++s)
            {
                auto& step = pattern.steps[(size_t) t][(size_t) s];
                step.gate = 1;
                step.note = (std::uint8_t) (40 + 3 * s + t);
                step.gateLength = 60;
                step.ratchet = 8;
                step.timingOffset = (std::int8_t) ((s % 2 == 0 ? 1 : -1) * (5 + 8 * (s % 6)));
                step.slide = 1;
                step.probability = 90;
            }
        }
        for (int lane = 0; lane < sequencerLanes; ++lane)
        {
            for (int s = 0; s < sequencerSteps; ++s)
                pattern.laneValues[(size_t) lane][(size_t) s] = (std::uint8_t) ((s * 37 + lane * 11) % 128);
            pattern.laneSlew[(size_t) lane] = 1;
            pattern.laneCurve[(size_t) lane] = 2;
            pattern.laneDirection[(size_t) lane] = 3;
        }
    }
    bank.chainOn = 1;
    bank.chainLength = 8;
    bank.repeats = {1, 2, 1, 3, 1, 1, 2, 1};
    bank.fillMask = 0x0F0F;
}

} // namespace vemla::orvek::testing
