#pragma once
// The slow sine oscillator of the granular and particle reverbs (and of the effect stages that
// step it without reading it). Stepped once every 32 engine samples by the recursion
// y1' = y2, y2' = y2 c - y1; the value read is y1 after the step, a sine of amplitude about 0.5.

namespace vemla::orvek
{

struct EffectLfo
{
    float y1 = 0.0f;
    float y2 = 0.0f;
    float coefficient = 0.0f; // about 2 cos (2 pi x 32 x frequency)

    void step() noexcept
    {
        const float next = y2 * coefficient - y1;
        y1 = y2;
        y2 = next;
    }

    float value() const noexcept { return y1; }
};

// Tunes an LFO to a frequency in cycles per engine sample and restarts it at phase 0: the
// coefficient is a parabolic approximation of 2 cos (2 pi x 32 x frequency).
inline void setEffectLfoFrequency (EffectLfo& lfo, float frequency) noexcept
{
    float b = 32.0f * frequency - 0.25f;
    float s = -16.0f;
    if (b < 0.0f)
    {
        b = -b;
        s = 16.0f;
    }
    else if (b > 0.5f)
    {
        b -= 0.5f;
        s = 16.0f;
    }
    lfo.coefficient = (1.0f - 2.0f * b) * s * b;
    lfo.y1 = lfo.coefficient * 0.25f;
    lfo.y2 = 0.5f;
}

} // namespace vemla::orvek
