#pragma once
// A granular core on its own two memory blocks, fed with 32-frame blocks the way its owners
// feed it, and the small generators the granular tests render with.

#include "hosted/granular/GranularCore.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace vemla::orvek::testing
{

struct CoreRender
{
    std::vector<float> left, right; // output x 2^-15
};

class CoreHarness
{
public:
    explicit CoreHarness (int mode = 0, int quality = 0)
        : block0 (new std::uint64_t[GranularCore::block0Bytes / 8]()),
          block1 (new std::uint64_t[GranularCore::block1Bytes / 8]()), core (std::make_unique<GranularCore>())
    {
        core->init (block0.get(), GranularCore::block0Bytes, block1.get(), GranularCore::block1Bytes);
        core->requestMode (mode);
        core->requestQuality (quality);
        core->prepare();
    }

    GranularParameters& params() { return core->parameters(); }

    // frames of input from source (time in samples at 32 kHz -> left, right in -1..1), rendered
    // in 32-frame blocks with prepare() around each; trigger is cleared after every block.
    CoreRender render (int frames, const std::function<std::pair<float, float> (int)>& source)
    {
        CoreRender out;
        std::int16_t in[64], result[64];
        for (int done = 0; done < frames; done += 32)
        {
            for (int k = 0; k < 32; ++k)
            {
                const auto [l, r] = source (time + k);
                in[2 * k] = toSample (l);
                in[2 * k + 1] = toSample (r);
            }
            core->prepare();
            core->process (in, result, 32);
            core->prepare();
            params().trigger = false;
            for (int k = 0; k < 32; ++k)
            {
                out.left.push_back ((float) result[2 * k] * 0x1.0p-15f);
                out.right.push_back ((float) result[2 * k + 1] * 0x1.0p-15f);
            }
            time += 32;
        }
        return out;
    }

    static std::int16_t toSample (float x)
    {
        return (std::int16_t) std::lround (std::fmax (-1.0f, std::fmin (1.0f, x)) * 32767.0f);
    }

    std::unique_ptr<std::uint64_t[]> block0, block1;
    std::unique_ptr<GranularCore> core;
    int time = 0;
};

inline std::function<std::pair<float, float> (int)> sineSource (double hz, float level, double rate = 32000.0)
{
    return [=] (int t)
    {
        const auto x = (float) (level * std::sin (2.0 * std::numbers::pi * hz * t / rate));
        return std::pair{ x, x };
    };
}

inline std::function<std::pair<float, float> (int)> silentSource()
{
    return [] (int) { return std::pair{ 0.0f, 0.0f }; };
}

// The parameters that make a mode's wet path plain: no feedback, reverb, shaping or spread.
inline void setPlainParameters (GranularParameters& p)
{
    p = GranularParameters{};
    p.dryWet = 1.0f;
    p.texture = 0.5f;
    p.density = 0.5f;
    p.size = 0.5f;
}

} // namespace vemla::orvek::testing
