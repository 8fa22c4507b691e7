#pragma once
// A resonator part on a bench: renders 24-frame blocks at 48 kHz with a chosen performance and
// patch, strumming when asked, and collects both outputs.

#include "support/SharedRandomScope.h"
#include "hosted/resonant/ResonatorPart.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace vemla::orvek::testing
{

inline double noteHz (double note)
{
    return 440.0 * std::exp2 ((note - 69.0) / 12.0);
}

inline double cents (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}

struct PartOutput
{
    std::vector<float> odd, even;
};

class PartBench
{
public:
    explicit PartBench (int model = 0, int polyphony = 1)
        : memory (std::make_unique<std::int16_t[]> (BodyReverb::cellCount)), part (std::make_unique<ResonatorPart>())
    {
        part->init (memory.get());
        part->setModel (model);
        part->setPolyphony (polyphony);
    }

    ResonatorPerformance performance;
    ResonatorPatch patch;
    // Input sample by internal frame index; silence when empty.
    std::function<float (std::int64_t)> input;

    // Renders blocks; strums in the first one when strumFirst is set.
    PartOutput render (int blocks, bool strumFirst = false)
    {
        PartOutput out;
        float in[24], odd[24], even[24];
        for (int b = 0; b < blocks; ++b)
        {
            for (int s = 0; s < 24; ++s)
            {
                in[s] = input ? input (frame + s) : 0.0f;
                odd[s] = even[s] = 0.0f;
            }
            auto p = performance;
            p.strum = strumFirst && b == 0;
            part->process (p, patch, in, odd, even, 24);
            out.odd.insert (out.odd.end(), odd, odd + 24);
            out.even.insert (out.even.end(), even, even + 24);
            frame += 24;
        }
        return out;
    }

    ResonatorPart& operator*() noexcept { return *part; }
    ResonatorPart* operator->() noexcept { return part.get(); }

private:
    // The strings' noise draws from a word of the bench's own, so renders repeat exactly.
    std::uint32_t randomWord = 0x21u;
    SharedRandomScope sharedRandom{ randomWord };
    std::unique_ptr<std::int16_t[]> memory;
    std::unique_ptr<ResonatorPart> part;
    std::int64_t frame = 0;
};

} // namespace vemla::orvek::testing
