/*
 * Renders a bank of band-pass modes into two outputs. Each block first recomputes the
 * coefficients, then runs every sample through the active modes in pairs, with pickup weights that
 * follow a position ramped across the block. The filter states carry over between blocks.
 */
#include "hosted/resonant/ModalResonatorBank.h"

#include "hosted/common/HostedMath.h"

#include <algorithm>

namespace vemla::orvek
{

int ModalResonatorBank::computeFilters() noexcept
{
    if (modeCount < 1)
        return 0;

    const float a = structure;
    float stiffness = stiffnessAt (a);
    float quality = 500.0f * modeQualityAt (damping);

    // High modes lose energy faster the darker the brightness (and, below structure 1, the more).
    const float w = (1.0f - a) * (1.0f - a);
    const float b = (1.0f - 0.2f * w * w * w * w) * brightness;
    // The factor applied to the quality from mode to mode: 1 at full brightness and structure 1,
    // 0.15 at brightness 0.
    float loss = (2.0f - b) * b * 0.85f + 0.15f;

    float partial = frequency;
    float stretch = 1.0f;
    int active = 0;
    const int count = std::min (modeCount, maxModes);
    for (int i = 0; i < count; ++i)
    {
        const float u = stretch * partial;
        // The cap keeps the tangent clear of its pole at 0.5 cycles per sample.
        const float x = std::min (u, 0.49f);
        auto& m = modes[(std::size_t) i];
        m.g = tanPiApprox (x);
        m.k = 1.0f / (1.0f + x * quality);
        m.h = 1.0f / (m.g * m.k + 1.0f + m.g * m.g);

        loss += (2.0f - a) * a * 0.1f * (1.0f - loss);
        if (u < 0.49f)
            active = i + 1;

        // Advanced after use, so mode 0 sits at the plain frequency and mode 1 at 2 x frequency x
        // (1 + stiffness).
        partial += frequency;
        quality *= loss;
        stretch += stiffness;
        // The shrinking step bounds the stretch: a negative stiffness adds at most about 14.3
        // times its starting value in total.
        stiffness *= stiffness < 0.0f ? 0.93f : 0.98f;
    }
    return active;
}

void ModalResonatorBank::process (const float* excitation, float* odd, float* even, int count) noexcept
{
    const int active = computeFilters();
    const float positionStep = (positionTarget - positionState) / (float) count;

    for (int s = 0; s < count; ++s)
    {
        // F = 2 cos (2 pi c) by a parabola per quarter period.
        const float c = positionState + (float) (s + 1) * positionStep;
        // Position 0 gives 2, 0.25 gives 0, 0.5 gives -2 and 1 gives 2 again.
        float d = c - 0.25f, e;
        if (d < 0.0f)
        {
            d = -d;
            e = 16.0f;
        }
        else
        {
            e = -16.0f;
            if (d > 0.5f)
            {
                d -= 0.5f;
                e = 16.0f;
            }
        }
        const float f = (1.0f - 2.0f * d) * e * d;

        // The pickup weights follow the cosine recurrence A, B (one step per mode).
        const float in = excitation[s] * 0.125f;
        // These start as 0.5 cos of one step and of zero. At position 0.5 they are -0.5 and 0.5,
        // so odd-numbered modes get weight 0 and even-numbered ones 1.
        float weightA = f * 0.25f, weightB = 0.5f;
        float sumOdd = 0.0f, sumEven = 0.0f;
        for (int j = 0; j < active; j += 2)
        {
            float bandJ, bandNext;
            modes[(std::size_t) j].step (in, bandJ);
            modes[(std::size_t) j + 1].step (in, bandNext);
            weightA = f * weightB - weightA;
            sumOdd += (weightB + 0.5f) * bandJ;
            // Must follow the sumOdd line, which needs the weight of mode j, not j + 2.
            weightB = weightA * f - weightB;
            sumEven += (weightA + 0.5f) * bandNext;
        }
        odd[s] = sumOdd;
        even[s] = sumEven;
    }
    positionState = positionTarget;
}

void ModalResonatorBank::flushStates() noexcept
{
    for (auto& m : modes)
        m.flushStates();
}

} // namespace vemla::orvek
