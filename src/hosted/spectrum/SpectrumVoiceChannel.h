#pragma once
// One spectrum-voice voice: the macro voice on its own arena, the 12 frames it rendered last, and
// the pull resampler that turns 48 kHz frames into host-rate volts (linear interpolation; below
// 48 kHz frames are passed over unfiltered). The voice type is a parameter so that the resampler
// can be driven by a scripted voice.

#include "hosted/common/SampleConversion.h"
#include "hosted/spectrum/MacroRecords.h"
#include "hosted/spectrum/SpectrumVoiceInputs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vemla::orvek
{

template <typename Voice> struct BasicSpectrumVoiceChannel
{
    static constexpr int blockFrames = 12;
    static constexpr double frameRate = 48000.0;

    alignas (16) std::array<std::byte, macro::voiceArenaBytes> arena{};
    Voice voice;
    std::array<macro::MacroFrame, blockFrames> renderedFrames{};
    std::uint64_t blockCursor = blockFrames; // the next frame to read; blockFrames: used up
    double hostRate = frameRate;
    double step = 1.0;  // 48 kHz frames per host sample
    double phase = 0.0; // between olderFrame (0) and newerFrame (1)
    std::array<float, 2> olderFrame{}, newerFrame{};
    bool primed = false;
    float triggerPeak = 0.0f; // the highest trigger since the last render

    // A module claims the slot: a fresh voice on a fresh arena, and a fresh resampler.
    void start (double rate) noexcept
    {
        auto memory = macro::VoiceArena::over (arena.data(), arena.size());
        voice.init (memory);
        triggerPeak = 0.0f;
        restart (rate);
    }

    // A new host rate: the voice goes on, the frames already rendered are dropped.
    void restart (double rate) noexcept
    {
        hostRate = rate;
        step = frameRate / rate;
        blockCursor = blockFrames;
        phase = 0.0;
        olderFrame = newerFrame = {};
        primed = false;
    }

    std::array<float, 2> nextFrame (const SpectrumVoiceInputs& inputs) noexcept
    {
        return nextFrame (inputs.trigger, inputs.level, [&inputs]() -> const SpectrumVoiceInputs& { return inputs; });
    }

    // The same from the sample's trigger and level (the record's), with the whole record made by
    // makeInputs only for a block to render: about one sample in twelve needs it.
    template <typename MakeInputs>
    std::array<float, 2> nextFrame (float trigger, float level, MakeInputs&& makeInputs) noexcept
    {
        triggerPeak = std::max (triggerPeak, trigger);
        if (! primed)
        {
            olderFrame = takeFrame (makeInputs);
            newerFrame = takeFrame (makeInputs);
            primed = true;
        }
        const float t = (float) phase;
        const std::array<float, 2> out{ olderFrame[0] + (newerFrame[0] - olderFrame[0]) * t,
                                        olderFrame[1] + (newerFrame[1] - olderFrame[1]) * t };
        phase += step;
        while (phase >= 1.0)
        {
            olderFrame = newerFrame;
            newerFrame = takeFrame (makeInputs);
            phase -= 1.0;
        }
        return { out[0] * level, out[1] * level };
    }

    void renderBlock (const SpectrumVoiceInputs& inputs) noexcept
    {
        const auto records = makeMacroRecords (inputs, triggerPeak);
        triggerPeak = 0.0f;
        voice.render (records.patch, records.modulations, renderedFrames.data(), blockFrames);
        blockCursor = 0;
    }

private:
    template <typename MakeInputs> std::array<float, 2> takeFrame (MakeInputs& makeInputs) noexcept
    {
        if (blockCursor >= (std::uint64_t) blockFrames)
            renderBlock (makeInputs());
        const auto frame = renderedFrames[(size_t) blockCursor++];
        return { sampleToVolts (frame.main), sampleToVolts (frame.aux) };
    }
};

} // namespace vemla::orvek
