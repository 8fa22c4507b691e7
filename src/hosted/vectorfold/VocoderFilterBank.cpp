/*
 * Splits blocks of audio into 20 bands and adds them up again, filtering the lower bands at
 * reduced rates. init lays out coefficients, sample storage and delay lines from one table and
 * must run before the other two. analyze leaves the filtered samples in bandStorage, where a
 * caller may change them through bandSamples; synthesize then delays and sums them, from the
 * slowest group upwards. Both directions share rate32k and rate8k as scratch, while filter states,
 * delay lines and resampling histories carry over between blocks.
 */
#include "hosted/vectorfold/VocoderFilterBank.h"

#include "hosted/vectorfold/CrossModulatorTables.h"

#include <algorithm>
#include <cstddef>

namespace vemla::orvek
{
namespace
{
struct BandRow
{
    // delay counts samples at the band's own rate; init multiplies it by decimation, so the first
    // row's 110 becomes 1,320 full-rate samples.
    int decimation, delay;
    float gain, m1, e1, m2, e2;
};

// Rows 13..18 repeat rows 7..12 at four times the rate, two octaves higher.
constexpr BandRow vocoderBandTable[vocoderBandCount] = {
    { 12, 110, 1.0f, -0.0702777f, 0.0237423f, -0.0403628f, 0.0564182f },
    { 12, 306, 0.25f, -0.0933915f, 0.0151849f, -0.0793104f, 0.0129068f },
    { 12, 243, 0.25f, -0.1175254f, 0.0190919f, -0.0998261f, 0.0162363f },
    { 12, 192, 0.25f, -0.1478403f, 0.0239902f, -0.1256103f, 0.0204172f },
    { 12, 153, 0.25f, -0.1858796f, 0.0301228f, -0.157989f, 0.0256636f },
    { 12, 121, 0.25f, -0.2335416f, 0.0377865f, -0.1986018f, 0.0322418f },
    { 12, 96, 0.25f, -0.2931359f, 0.0473398f, -0.2494586f, 0.040483f },
    { 12, 76, 0.25f, -0.3674252f, 0.0592091f, -0.3129924f, 0.0507987f },
    { 12, 60, 0.25f, -0.4596235f, 0.0738891f, -0.3920878f, 0.0637028f },
    { 12, 48, 0.25f, -0.5732942f, 0.0919306f, -0.4900471f, 0.0798411f },
    { 12, 38, 0.25f, -0.7120398f, 0.1139025f, -0.6104159f, 0.1000408f },
    { 12, 30, 0.25f, -0.8787817f, 0.1402986f, -0.7565126f, 0.1253976f },
    { 12, 24, 0.25f, -0.9303629f, 0.1574589f, -1.0742832f, 0.1713175f },
    { 3, 76, 0.25f, -0.3674252f, 0.0592091f, -0.3129924f, 0.0507987f },
    { 3, 60, 0.25f, -0.4596235f, 0.0738891f, -0.3920878f, 0.0637028f },
    { 3, 48, 0.25f, -0.5732942f, 0.0919306f, -0.4900471f, 0.0798411f },
    { 3, 38, 0.25f, -0.7120398f, 0.1139025f, -0.6104159f, 0.1000408f },
    { 3, 30, 0.25f, -0.8787817f, 0.1402986f, -0.7565126f, 0.1253976f },
    { 3, 24, 0.25f, -0.9303629f, 0.1574589f, -1.0742832f, 0.1713175f },
    { 1, 6, 3.08f, -0.4088136f, 0.1514311f, -0.5414723f, 0.6413463f },
};

// The mirrored taps sum to 1 within rounding, so decimation keeps a constant level; interpolate
// uses the same 36 taps as three phases of 12.
const std::array<float, 36> decimateThreeFir = mirroredFir (
    std::array<float, 18>{ 7.037258e-5f, 0.00031330454f, 0.00083878567f, 0.0016158357f, 0.002304029f, 0.0021748587f,
                           0.0002859952f, -0.0040115537f, -0.0103456555f, -0.01671165f, -0.019423809f, -0.013946032f,
                           0.0034613041f, 0.033818487f, 0.07408431f, 0.11718088f, 0.15366918f, 0.17462136f });

const std::array<float, 48> decimateFourFir = mirroredFir (std::array<float, 24>{
    -0.0001503593f, -0.00027900687f, -0.00038689247f, -0.00032215202f, 6.9672154e-5f, 0.0008823357f,
    0.002050789f,   0.0032724265f,   0.0040005f,      0.0035476866f,   0.0013077597f, -0.0029447891f,
    -0.008766847f,  -0.014883131f,   -0.019249834f,   -0.019394755f,   -0.012996242f, 0.0014259293f,
    0.023898996f,   0.052666515f,    0.08428276f,     0.11416509f,     0.1375022f,    0.15030135f });

// Output k = sum_j h[j] in[F k + F - 1 - j]: the newest input of each group meets h[0]. The work
// buffer holds Taps - 1 samples of history in front of the block.
template <int Factor, std::size_t Taps, std::size_t Work>
void decimate (std::array<float, Work>& work, const std::array<float, Taps>& h, const float* in, int n, float* out)
{
    constexpr int history = (int) Taps - 1;
    // A rejected length leaves out and the history as they were.
    if (n % Factor != 0 || n + history > (int) Work)
        return;
    std::copy (in, in + n, work.begin() + history);
    // Four outputs accumulate side by side, each over the taps in order.
    const int outputs = n / Factor;
    int k = 0;
    for (; k + 4 <= outputs; k += 4)
    {
        const float* newest = work.data() + history + Factor * k + Factor - 1;
        float sum[4] = {};
        for (int j = 0; j < (int) Taps; ++j)
            for (int q = 0; q < 4; ++q)
                sum[q] += h[(std::size_t) j] * newest[Factor * q - j];
        for (int q = 0; q < 4; ++q)
            out[k + q] = sum[q];
    }
    // Takes what is left after the groups of four: a 12-sample block gives the second decimator 4
    // inputs, hence a single output.
    for (; k < outputs; ++k)
    {
        const float* newest = work.data() + history + Factor * k + Factor - 1;
        float sum = 0.0f;
        for (int j = 0; j < (int) Taps; ++j)
            sum += h[(std::size_t) j] * newest[-j];
        out[k] = sum;
    }
    // Keeps the newest samples for the next block. With n below history the ranges overlap, which
    // std::copy allows here because the destination starts before the source.
    std::copy (work.begin() + n, work.begin() + n + history, work.begin());
}

// Each input x[i] yields F outputs, phase r = 0..F-1: F sum_j h[F j + r] x[i - j]. The work buffer
// holds 12 samples of history in front of the block.
template <int Factor, std::size_t Taps, std::size_t Work>
void interpolate (std::array<float, Work>& work, const std::array<float, Taps>& h, const float* in, int n, float* out)
{
    constexpr int history = 12, perPhase = (int) Taps / Factor;
    static_assert (perPhase <= history + 1);
    std::copy (in, in + n, work.begin() + history);
    for (int i = 0; i < n; ++i)
    {
        // The phases accumulate side by side, each over its taps in order.
        const float* current = work.data() + history + i;
        float sum[Factor] = {};
        for (int j = 0; j < perPhase; ++j)
            for (int r = 0; r < Factor; ++r)
                sum[r] += h[(std::size_t) (Factor * j + r)] * current[-j];
        // A phase holds only a Factor-th of the taps, which sum to about 1 / Factor, so the
        // multiplication restores the level.
        for (int r = 0; r < Factor; ++r)
            out[Factor * i + r] = (float) Factor * sum[r];
    }
    std::copy (work.begin() + n, work.begin() + n + history, work.begin());
}

// Band 0: two low-pass sections.
inline float lowPass (VocoderStage& s, float x) noexcept
{
    // f is stepped with the old g, then g with the new f, so the order of these lines is part of
    // the filter. At a constant input g and l settle at 0 and m f = m h = x, a gain of 1.
    s.f += s.m * s.g;
    s.g += -s.e * s.g - s.m * s.f + x;
    s.h += s.m * s.l;
    // Read before l takes the new input, so an impulse of 1 into a resting stage shows only in the
    // third call, as m to the fourth power.
    const float y = s.m * s.h;
    s.l += -s.e * s.l - s.m * s.h + s.m * s.f;
    return y;
}

// Band 19: two high-pass sections.
inline float highPass (VocoderStage& s, float x) noexcept
{
    s.f += s.m * s.g;
    s.g += -s.e * s.g - s.m * s.f + x;
    // Uses the updated f and g. A constant input drives m f to x and g to 0, so w fades to 0.
    const float w = x - s.m * s.f - s.e * s.g;
    s.h += s.m * s.l;
    s.l += -s.e * s.l - s.m * s.h + w;
    return w - s.m * s.h - s.e * s.l;
}

// Bands 1..18: two band-pass sections, each driven by the sum of its current and previous input,
// which puts a zero at half the band rate.
inline float bandPass (VocoderStage& s, float x) noexcept
{
    s.h += s.m * s.l;
    s.f += s.m * s.g;
    s.g += -s.e * s.g - s.m * s.f + x + s.previousInput;
    const float w = s.e * s.g;
    s.l += -s.e * s.l - s.m * s.h + w + s.previousIntermediate;
    const float y = s.e * s.l;
    // Stored only now because g and l above need the values of the previous call.
    s.previousIntermediate = w;
    s.previousInput = x;
    return y;
}

// The sections' states stay in registers over a band's samples (a copy, written back after).
template <float (*Section) (VocoderStage&, float)>
void filterBand (VocoderBand& band, const float* in, float* out, int m) noexcept
{
    VocoderStage first = band.stage1, second = band.stage2;
    for (int k = 0; k < m; ++k)
        out[k] = Section (first, in[k]);
    // Runs in place on the first stage's output; the gain is applied once, here, not per stage.
    for (int k = 0; k < m; ++k)
        out[k] = Section (second, out[k]) * band.gain;
    band.stage1 = first;
    band.stage2 = second;
}
} // namespace

void VocoderFilterBank::init (double sampleRate) noexcept
{
    bandStorage.fill (0.0f);
    delayStorage.fill (0.0f);
    decimateThreeInput.fill (0.0f);
    decimateFourInput.fill (0.0f);
    interpolateFourInput.fill (0.0f);
    interpolateThreeInput.fill (0.0f);
    rate32k.fill (0.0f);
    rate8k.fill (0.0f);

    int group = 0, maxDelay = 0, bufferOffset = 0;
    for (int j = 0; j < vocoderBandCount; ++j)
    {
        const auto& row = vocoderBandTable[j];
        // The group number rises wherever decimation changes, giving 0, 1 and 2, so rows of equal
        // decimation must stay together, the slowest first.
        if (j > 0 && row.decimation != vocoderBandTable[j - 1].decimation)
            ++group;
        auto& b = bands[(std::size_t) j];
        b = VocoderBand{};
        b.group = group;
        b.decimation = row.decimation;
        b.bandRate = (float) (sampleRate / row.decimation);
        b.gain = row.gain;
        b.stage1.m = row.m1;
        b.stage1.e = row.e1;
        b.stage2.m = row.m2;
        b.stage2.e = row.e2;
        b.fullRateDelay = row.decimation * row.delay;
        b.bufferOffset = bufferOffset;
        // Room for a full block at the band's rate: 8, 32 or 96 floats, 392 in all, exactly the
        // size of bandStorage.
        bufferOffset += vocoderBlockLength / row.decimation;
        maxDelay = std::max (maxDelay, b.fullRateDelay);
    }

    // The bands of a group line up with the slowest band the bank can still afford (256 samples).
    int delayOffset = 0;
    for (auto& b : bands)
    {
        const int groupLatency = b.group == 0 ? 144 : (b.group == 1 ? 24 : 0);
        const int x = std::min (maxDelay, 256) - b.fullRateDelay - groupLatency - b.decimation / 2;
        // Negative alignments count as 0, leaving a line of one entry and no delay, as throughout
        // group 0. Band 14 has 256 - 180 - 24 - 1 = 51, so 18 entries delay it by 17 band samples.
        // All lines together take 456 of the 512 floats in delayStorage.
        b.delayLength = std::max (x, 0) / b.decimation + 1;
        b.delayOffset = delayOffset;
        delayOffset += b.delayLength;
    }
}

void VocoderFilterBank::analyze (const float* input, int n) noexcept
{
    if (n <= 0 || n > vocoderBlockLength || n % 12 != 0)
        return;
    // The order matters: the second decimator reads the 32 kHz block the first has just written,
    // 96 samples becoming 32 and then 8.
    decimate<3> (decimateThreeInput, decimateThreeFir, input, n, rate32k.data());
    decimate<4> (decimateFourInput, decimateFourFir, rate32k.data(), n / 3, rate8k.data());

    for (int j = 0; j < vocoderBandCount; ++j)
    {
        auto& band = bands[(std::size_t) j];
        const float* source = band.group == 0 ? rate8k.data() : (band.group == 1 ? rate32k.data() : input);
        float* out = bandSamples (j);
        const int m = band.samplesPer (n);
        if (j == 0)
            filterBand<lowPass> (band, source, out, m);
        else if (j == vocoderBandCount - 1)
            filterBand<highPass> (band, source, out, m);
        else
            filterBand<bandPass> (band, source, out, m);
    }
}

void VocoderFilterBank::synthesize (float* output, int n) noexcept
{
    if (n <= 0 || n > vocoderBlockLength || n % 12 != 0)
        return;
    // Only the slowest sum needs clearing: the interpolators overwrite rate32k and output before
    // the next group adds to them.
    rate8k.fill (0.0f);
    for (int j = 0; j < vocoderBandCount; ++j)
    {
        auto& band = bands[(std::size_t) j];
        float* sum = band.group == 0 ? rate8k.data() : (band.group == 1 ? rate32k.data() : output);
        const float* samples = bandSamples (j);
        float* line = delayStorage.data() + band.delayOffset;
        const int m = band.samplesPer (n);
        for (int k = 0; k < m; ++k)
        {
            line[band.delayIndex] = samples[k];
            band.delayIndex = band.delayIndex + 1 == band.delayLength ? 0 : band.delayIndex + 1;
            // After the step, delayIndex points at the oldest entry, written delayLength - 1
            // samples ago. With a length of 1 it wraps to the entry just written, so the band
            // passes undelayed.
            sum[k] += line[band.delayIndex];
        }

        // After a group's last band its sum is brought up to the next rate, over that rate's buffer.
        const bool lastOfGroup = j + 1 == vocoderBandCount || bands[(std::size_t) j + 1].group != band.group;
        if (lastOfGroup && band.group == 0)
            interpolate<4> (interpolateFourInput, decimateFourFir, rate8k.data(), n / 12, rate32k.data());
        else if (lastOfGroup && band.group == 1)
            interpolate<3> (interpolateThreeInput, decimateThreeFir, rate32k.data(), n / 3, output);
    }
}

} // namespace vemla::orvek
