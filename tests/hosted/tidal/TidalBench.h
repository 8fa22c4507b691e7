#pragma once
// One tidal-function generator driven sample by sample with its input record, recording the
// four outputs.

#include "hosted/tidal/TidalFunctionGenerator.h"

#include <functional>
#include <vector>

namespace vemla::orvek::testing
{

struct TidalBench
{
    explicit TidalBench (double rate = 48000.0) { generator.prepare (rate); }

    // n samples; perSample may change the inputs before each (its argument counts from 0).
    std::vector<TidalFrame> run (int n, const std::function<void (int, TidalFunctionInputs&)>& perSample = {})
    {
        std::vector<TidalFrame> out;
        out.reserve ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            if (perSample)
                perSample (i, inputs);
            out.push_back (generator.process (inputs));
        }
        return out;
    }

    static std::vector<float> output (const std::vector<TidalFrame>& frames, int k)
    {
        std::vector<float> v;
        v.reserve (frames.size());
        for (const auto& f : frames)
            v.push_back (f[(size_t) k]);
        return v;
    }

    TidalFunctionGenerator generator;
    TidalFunctionInputs inputs;
};

// A clock of pulses: 1 (10 V after the hand-over) for highSamples at the start of every period.
inline float pulseTrain (int sample, int period, int highSamples) noexcept
{
    return sample % period < highSamples ? 1.0f : 0.0f;
}

} // namespace vemla::orvek::testing
