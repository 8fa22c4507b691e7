/*
 * Combines a carrier and a modulator block by block, moving through a row of combining functions
 * and on into a band vocoder as the algorithm amount rises. The inputs are first gated, driven and
 * saturated, or the carrier comes from two internal oscillators with the external carrier as their
 * modulation input. Below the vocoder range both signals are upsampled by six, blended through two
 * neighbouring functions and filtered back down. The auxiliary output carries the input mix or the
 * internal oscillator. Parameters are read from current, and previous holds the last block's
 * values so that changes are ramped.
 */
#include "hosted/vectorfold/CrossModulator.h"

#include "hosted/common/HostedMath.h"
#include "hosted/common/SampleConversion.h"
#include "hosted/vectorfold/CrossModulatorTables.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr float fromSample = 1.0f / 32768.0f;

// 0 for |v| <= 0.667, then a square law: the conduction curve of one diode pair.
inline float diodeCurve (float v) noexcept
{
    // a + |a| is 0 below the threshold and 2a above it, which avoids a branch. v = 2 gives a bend
    // of 2.666 and a result of about 0.307; the sign of v is put back, so the curve is odd.
    const float a = std::abs (v) - 0.667f;
    const float bend = a + std::abs (a);
    return std::copysign (0.04324766f * bend * bend, v);
}

inline float combineModulator (float m, float, float) noexcept
{
    // The last partner in the row: its unused arguments only match the signature blendPair
    // expects.
    return m;
}

template <float (*First) (float, float, float), float (*Second) (float, float, float)>
void blendPair (float amountStart, float amountEnd, float timbreStart, float timbreEnd, const float* modulator,
                const float* carrier, float* out, int count)
{
    // The ramps start exactly at the previous value and stop one step short of the new one, which
    // the next block starts from. Each output is written after its own inputs are read, so out may
    // be the carrier buffer.
    const float amountStep = (amountEnd - amountStart) / (float) count;
    const float timbreStep = (timbreEnd - timbreStart) / (float) count;
    for (int i = 0; i < count; ++i)
    {
        const float amount = amountStart + (float) i * amountStep;
        const float t = timbreStart + (float) i * timbreStep;
        const float a = First (modulator[i], carrier[i], t);
        const float b = Second (modulator[i], carrier[i], t);
        out[i] = a + (b - a) * amount;
    }
}

void blendCrossfadeFold (float a0, float a1, float t0, float t1, const float* m, const float* c, float* o, int n)
{
    blendPair<combineCrossfade, combineFold> (a0, a1, t0, t1, m, c, o, n);
}
void blendFoldAnalogRing (float a0, float a1, float t0, float t1, const float* m, const float* c, float* o, int n)
{
    blendPair<combineFold, combineDiodeRing> (a0, a1, t0, t1, m, c, o, n);
}
void blendAnalogRingDigitalRing (float a0, float a1, float t0, float t1, const float* m, const float* c, float* o,
                                 int n)
{
    blendPair<combineDiodeRing, combineDigitalRing> (a0, a1, t0, t1, m, c, o, n);
}
void blendDigitalRingXor (float a0, float a1, float t0, float t1, const float* m, const float* c, float* o, int n)
{
    blendPair<combineDigitalRing, combineXor> (a0, a1, t0, t1, m, c, o, n);
}
void blendXorComparator (float a0, float a1, float t0, float t1, const float* m, const float* c, float* o, int n)
{
    blendPair<combineXor, combineComparator> (a0, a1, t0, t1, m, c, o, n);
}
void blendComparatorModulator (float a0, float a1, float t0, float t1, const float* m, const float* c, float* o, int n)
{
    blendPair<combineComparator, combineModulator> (a0, a1, t0, t1, m, c, o, n);
}

// The timbre each combination sees: t (1 + (t - 1) a), pulled down as the algorithm rises.
inline float effectiveTimbre (const CrossModulatorParameters& p) noexcept
{
    // The ends stay fixed, since timbre 0 gives 0 and timbre 1 gives 1 at any algorithm. Between
    // them it sags: timbre 0.5 at algorithm 0.5 gives 0.375.
    return p.timbre * (1.0f + (p.timbre - 1.0f) * p.algorithm);
}
} // namespace

// Each entry starts with the function the one before it ends on, so crossing from amount 1 of one
// pair to amount 0 of the next changes nothing in the sound. Reordering the entries would break
// that.
const std::array<AlgorithmPair, 6> algorithmPairTable = { blendCrossfadeFold,         blendFoldAnalogRing,
                                                          blendAnalogRingDigitalRing, blendDigitalRingXor,
                                                          blendXorComparator,         blendComparatorModulator };

float combineCrossfade (float m, float c, float t) noexcept
{
    // Equal-power: the carrier alone at t = 0, the modulator alone at t = 1, each at 0.7071.
    const float position = std::clamp (t, 0.0f, 1.0f) * 256.0f;
    // t = 1 gives i = 256 with f = 0 and still reads entry 257, so both tables need 258 entries.
    const int i = (int) position;
    const float f = position - (float) i;
    const auto& g = crossfadeGainTables;
    const float toModulator =
        g.rising[(std::size_t) i] + (g.rising[(std::size_t) i + 1] - g.rising[(std::size_t) i]) * f;
    const float toCarrier =
        g.falling[(std::size_t) i] + (g.falling[(std::size_t) i + 1] - g.falling[(std::size_t) i]) * f;
    return toModulator * m + toCarrier * c;
}

float readFoldTable (float u) noexcept
{
    // The index is u truncated toward zero, so a negative u reads with a negative fraction;
    // beyond either end of the table the shoulder's last value holds.
    float held = u > -4096.0f ? u : -4096.0f; // NaN reads the bottom
    held = held < 4096.0f ? held : 4096.0f;
    // u = -2.25 splits into -2 and -0.25, which extends the segment above entry centre - 2
    // slightly downwards. The limits above keep the conversion to int in range.
    const int whole = (int) held;
    int index = whole + foldTableCentre;
    float fraction = held - (float) whole;
    if (index < 0)
    {
        index = 0;
        fraction = 0.0f;
    }
    else if (index >= foldTableLast)
    {
        // Entry last - 1 with fraction 1 yields the last value while keeping index + 1 inside the
        // table. At index 0 a negative fraction would run past the bottom value, so it is raised
        // to 0.
        index = foldTableLast - 1;
        fraction = 1.0f;
    }
    else if (index == 0)
        fraction = std::max (fraction, 0.0f);
    return foldTable[(std::size_t) index] +
           (foldTable[(std::size_t) index + 1] - foldTable[(std::size_t) index]) * fraction;
}

// The offset of 0.02 keeps some signal at t = 0, where m = c = 1 reads about 40 entries from the
// centre. The product term makes the folding differ between positive and negative inputs.
float combineFold (float m, float c, float t) noexcept
{
    // m = c = 1 at t = 1 lands exactly on the last entry.
    return readFoldTable ((m + c + m * c * 0.25f) * (t + 0.02f) * 892.3747f);
}

float combineDiodeRing (float m, float c, float t) noexcept
{
    // With a silent modulator the two curves cancel, as they are odd, so the carrier alone does
    // not leak through. Timbre raises the gain into the clipper from 4 to 28.
    return softClip ((diodeCurve (m + 2.0f * c) + diodeCurve (m - 2.0f * c)) * (4.0f + 24.0f * t));
}

float combineDigitalRing (float m, float c, float t) noexcept
{
    // The quotient stays between -1 and 1 however large the product gets. m = c = 0.5 gives p = 1
    // and 0.5 at t = 0, and p = 9 and 0.9 at t = 1.
    const float p = 4.0f * m * c * (1.0f + 8.0f * t);
    return p / (std::abs (p) + 1.0f);
}

float combineXor (float m, float c, float t) noexcept
{
    const float sum = 0.7f * (m + c);
    // The XOR works on the 16-bit sample patterns, so equal inputs give 0 at t = 1, while at t = 0
    // only the plain sum is heard.
    const auto bits = (std::int16_t) (quantiseToInt16 (m) ^ quantiseToInt16 (c));
    return sum + ((float) bits * fromSample - sum) * t;
}

float combineComparator (float m, float c, float t) noexcept
{
    const bool modulatorLouder = std::abs (m) > std::abs (c);
    // Timbre morphs through these in order: the minimum, the carrier where it is above 0.05, the
    // louder input, and the louder input's magnitude with its sign telling which one won. For m =
    // 0.3 and c = -0.8 they are -0.8, 0.3, -0.8 and -0.8.
    const float curves[4] = { std::min (m, c), c > 0.05f ? c : m, modulatorLouder ? m : c,
                              modulatorLouder ? std::abs (m) : -std::abs (c) };
    const float z = std::clamp (t, 0.0f, 1.0f) * 2.995f;
    // z ends at 2.995, so j + 1 never passes the last curve. t = 0.5 gives 1.4975, about halfway
    // between curves 1 and 2.
    const int j = std::min ((int) z, 2);
    return curves[j] + (curves[j + 1] - curves[j]) * (z - (float) j);
}

// Interpolates without computing the zeros a sixfold expansion would insert: output 6i + r uses
// only every sixth coefficient, starting at r, over the latest eight inputs. The factor 6 restores
// the level those zeros would cost. n must be at least 1 for the history update to stay inside x.
void upsampleBySix (std::array<float, 8>& history, const float* in, int n, float* out) noexcept
{
    // history[j] is the input j + 1 samples before the block; laid out oldest first, then the block.
    constexpr int before = 7;
    n = std::min (n, crossModulatorBlock);
    std::array<float, before + crossModulatorBlock> x;
    for (int j = 0; j < before; ++j)
        x[(std::size_t) j] = history[(std::size_t) (before - 1 - j)];
    std::copy (in, in + n, x.begin() + before);

    // The six phases accumulate side by side, each over the taps in order.
    const auto& h = oversamplingFir;
    for (int i = 0; i < n; ++i)
    {
        float sum[crossModulatorOversampling] = {};
        for (int j = 0; j < 8; ++j)
        {
            const float xj = x[(std::size_t) (before + i - j)];
            for (int r = 0; r < crossModulatorOversampling; ++r)
                sum[r] += h[(std::size_t) (6 * j + r)] * xj;
        }
        for (int r = 0; r < crossModulatorOversampling; ++r)
            out[6 * i + r] = 6.0f * sum[r];
    }
    for (int j = 0; j < 8; ++j)
        history[(std::size_t) j] = x[(std::size_t) (before + n - 1 - j)];
}

// Filters and keeps every sixth sample, so only the outputs that survive are computed. The buffer
// holds downsampleHistory old samples followed by 6n new ones; output 0 reaches back over the old
// part, which must therefore cover the filter length less one.
void downsampleBySix (float* oversampledWithHistory, int n, float* out) noexcept
{
    // Four outputs accumulate side by side, each over the taps in order.
    const auto& h = oversamplingFir;
    const float* y = oversampledWithHistory + downsampleHistory;
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        float sum[4] = {};
        for (int j = 0; j < oversamplingTaps; ++j)
            for (int q = 0; q < 4; ++q)
                sum[q] += h[(std::size_t) j] * y[6 * (k + q) - j];
        for (int q = 0; q < 4; ++q)
            out[k + q] = sum[q];
    }
    for (; k < n; ++k)
    {
        float sum = 0.0f;
        for (int j = 0; j < oversamplingTaps; ++j)
            sum += h[(std::size_t) j] * y[6 * k - j];
        out[k] = sum;
    }
    // The newest samples move to the front as the history of the next call, so the caller must
    // write its next block after them and leave the front untouched.
    std::copy (y + 6 * n - downsampleHistory, y + 6 * n, oversampledWithHistory);
}

void CrossModulator::init (double sampleRate) noexcept
{
    // Both sets return to defaults together, so the first block does not ramp from older settings;
    // parameters must be set after this call. Clearing oversampledCarrier below also clears the
    // downsampler's history.
    current = previous = CrossModulatorParameters{};
    carrierConditioner = modulatorConditioner = InputConditioner{};
    oscillatorA.init (sampleRate);
    oscillatorB.init (sampleRate);
    bandVocoder.init (sampleRate);
    carrierInterpolatorHistory.fill (0.0f);
    modulatorInterpolatorHistory.fill (0.0f);
    carrier.fill (0.0f);
    modulator.fill (0.0f);
    auxiliary.fill (0.0f);
    externalCarrier.fill (0.0f);
    oversampledCarrier.fill (0.0f);
    oversampledModulator.fill (0.0f);
}

void CrossModulator::conditionInput (InputConditioner& s, float drive, float saturation, const SampleFrame* in,
                                     int channel, float* out) noexcept
{
    constexpr int n = crossModulatorBlock;
    constexpr float perSample = 1.0f / (float) n;

    // A gate that opens with the input's power (fully above -40 dB), the gated input added to
    // the auxiliary mix at the ramped drive.
    for (int k = 0; k < n; ++k)
    {
        const float x = (float) in[k][(std::size_t) channel] * fromSample;
        const float e = x * x - s.power;
        // The power rises quickly and decays slowly, so the gate opens on an attack and does not
        // chatter in short gaps. A power of 0.00005 gives a gate of 0.5.
        s.power += e * (e > 0.0f ? 0.1f : 0.0001f);
        const float gate = s.power <= 0.0001f ? s.power * 10000.0f : 1.0f;
        const float y = gate * x;
        out[k] = y;
        // This adds to the auxiliary mix, so the caller has to clear it before the first input of
        // a block.
        auxiliary[(std::size_t) k] += y * (s.previousDrive + (float) (k + 1) * (drive - s.previousDrive) * perSample);
    }

    // Gain 0 at drive 0, 1.364 at 0.65, 24 at 1; the normalisation keeps the clipped level even.
    const float d3 = drive * drive * drive;
    const float gain = 24.0f * d3 * d3 * drive - 0.5f * d3 + 0.5f * drive;
    // The clipper's argument moves from 0.33 at drive 0 to the gain itself at drive 1. For drives
    // of 0..1 it stays positive, so the division is well defined.
    const float normalisation = 1.0f / clampedSoftClip ((2.0f - drive) * drive * (gain - 0.33f) + 0.33f);
    for (int k = 0; k < n; ++k)
    {
        const float ramp = (float) (k + 1) * perSample;
        const float g = s.previousGain + ramp * (gain - s.previousGain);
        const float r = s.previousNormalisation + ramp * (normalisation - s.previousNormalisation);
        const float u = g * out[k];
        // Saturation 0 leaves the signal merely amplified and 1 gives the clipped, level-corrected
        // one. The ramps reach their new values on the last sample of the block.
        out[k] = u + (r * clampedSoftClip (u) - u) * saturation;
    }
    s.previousDrive = drive;
    s.previousGain = gain;
    s.previousNormalisation = normalisation;
}

void CrossModulator::renderInternalCarrier (float vocoderAmount) noexcept
{
    // Shape s plays the pair (s - 1, s + 1): sine / saw, triangle / pulse, saw / noise; the
    // second takes over towards the vocoder.
    const int s = std::clamp (current.carrierShape, 1, 3);
    // The first oscillator only gets sine, triangle or saw, whose gain is 1, so its return value
    // is not needed. The second can get the pulse, whose gain has to be applied.
    const auto shapeA = (CarrierShape) (s - 1), shapeB = (CarrierShape) (s + 1);
    const float note = current.note;
    const float* fm = externalCarrier.data();
    constexpr int n = crossModulatorBlock;

    if (vocoderAmount <= 0.0f)
    {
        oscillatorA.render (shapeA, note, fm, auxiliary.data(), n);
        for (int i = 0; i < n; ++i)
            carrier[(std::size_t) i] = 0.5f * auxiliary[(std::size_t) i];
    }
    else if (vocoderAmount < 0.5f)
    {
        oscillatorA.render (shapeA, note, fm, carrier.data(), n);
        const float gainB = oscillatorB.render (shapeB, note, fm, auxiliary.data(), n);
        // k reaches 1 as the amount reaches 0.5, where the last branch takes over with the second
        // shape alone, so the branches meet without a jump. The carrier buffer holds the first
        // shape until this loop mixes it.
        const float k = 2.0f * vocoderAmount;
        for (int i = 0; i < n; ++i)
        {
            const float a = carrier[(std::size_t) i], b = auxiliary[(std::size_t) i];
            auxiliary[(std::size_t) i] = a + (b - a) * k;
            carrier[(std::size_t) i] = 0.5f * a + (gainB * b - 0.5f * a) * k;
        }
    }
    else
    {
        const float gainB = oscillatorB.render (shapeB, note, fm, auxiliary.data(), n);
        for (int i = 0; i < n; ++i)
            carrier[(std::size_t) i] = gainB * auxiliary[(std::size_t) i];
    }
}

void CrossModulator::runAlgorithms() noexcept
{
    // The upsampled carrier goes behind the downsampler's history, and the blend overwrites it in
    // place, which gives downsampleBySix the layout it expects.
    float* oversampledResult = oversampledCarrier.data() + downsampleHistory;
    upsampleBySix (carrierInterpolatorHistory, carrier.data(), crossModulatorBlock, oversampledResult);
    upsampleBySix (modulatorInterpolatorHistory, modulator.data(), crossModulatorBlock, oversampledModulator.data());

    // The pair and the amount within it; a pair change between blocks starts at the new amount.
    const float x = std::min (current.algorithm * 8.0f, 5.999f);
    // Algorithm 0.3 gives x = 2.4: pair 2, amount 0.4. If the previous block was at 0.26, the
    // amount ramps from 0.08; from another pair it would stay at 0.4, since the old amount belongs
    // to different functions.
    const int pair = std::clamp ((int) x, 0, 5);
    const float amountEnd = x - (float) pair;
    const float xq = std::min (previous.algorithm * 8.0f, 5.999f);
    const float amountStart = (int) xq == pair ? xq - (float) (int) xq : amountEnd;

    algorithmPairTable[(std::size_t) pair](amountStart, amountEnd, effectiveTimbre (previous),
                                           effectiveTimbre (current), oversampledModulator.data(), oversampledResult,
                                           oversampledResult, oversampledBlock);
    downsampleBySix (oversampledCarrier.data(), crossModulatorBlock, carrier.data());
}

void CrossModulator::process (const CrossModulatorBlock& in, CrossModulatorBlock& out) noexcept
{
    constexpr int n = crossModulatorBlock;
    const auto& p = current;

    // 0 below algorithm 0.675, 1 above 0.725: the path into the vocoder.
    const float v = std::clamp ((p.algorithm - 0.7f) * 20.0f + 0.5f, 0.0f, 1.0f);

    // Shape 0 uses the external carrier. It is conditioned first because the modulator's pass then
    // adds to the same auxiliary mix.
    if (p.carrierShape == 0)
    {
        auxiliary.fill (0.0f);
        conditionInput (carrierConditioner, p.carrierDrive, 1.0f - v, in.data(), 0, carrier.data());
    }
    // Must run before renderInternalCarrier, which overwrites the auxiliary buffer; with an
    // internal carrier the auxiliary output is then the oscillator alone. Saturation fades out as
    // the vocoder takes over.
    conditionInput (modulatorConditioner, p.modulatorDrive, 1.0f - v, in.data(), 1, modulator.data());

    if (p.carrierShape != 0)
    {
        // With an internal carrier, the external input skips gate and drive and serves as the
        // oscillators' modulation.
        for (int i = 0; i < n; ++i)
            externalCarrier[(std::size_t) i] = (float) in[(std::size_t) i][0] * fromSample;
        renderInternalCarrier (v);
    }

    if (v >= 0.5f)
    {
        // Algorithm 0.875 gives w = 0.5 and a release amount of 0.75. Above about 0.982 the amount
        // passes 0.995, where the vocoder freezes its followers.
        const float w = std::clamp ((p.algorithm - 0.75f) * 4.0f, 0.0f, 1.0f);
        bandVocoder.setReleaseAmount ((2.0f - w) * w);
        bandVocoder.setFormantAmount (p.timbre);
        bandVocoder.process (modulator.data(), carrier.data(), carrier.data(), n);
    }
    else
        runAlgorithms();

    // Through the plain modulator between the algorithms and the vocoder (alone at 0.7).
    const float k = v < 0.5f ? 2.0f * v : 2.0f * (1.0f - v);
    if (k != 0.0f)
        for (int i = 0; i < n; ++i)
            carrier[(std::size_t) i] += (modulator[(std::size_t) i] - carrier[(std::size_t) i]) * k;

    // Outputs are written only after every read of the input, so in and out may be the same block.
    // The auxiliary mix gets half scale because two inputs at full drive can add up to 2.
    for (int i = 0; i < n; ++i)
        out[(std::size_t) i] = { quantiseToInt16 (carrier[(std::size_t) i]),
                                 quantiseToInt16 (auxiliary[(std::size_t) i], 16384.0f) };
    // Has to come last, as runAlgorithms still needs the old values for its ramps.
    previous = current;
}

} // namespace vemla::orvek
