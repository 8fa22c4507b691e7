/*
 * Renders the tidal function, with one function per mode, output mode and range, or one serving
 * both ranges, reached through the table. Each variant hands renderFrames a lambda that turns one
 * frame's ramped controls into four voltages: it advances the phases, warps them or forms a
 * triangle (AD, LOOP) or tracks an envelope level (AR), reads the shape rows, folds and scales.
 * Phases, shaper states, level trackers and ratios live in the generator and carry over between
 * calls and mode changes. Each variant also leaves the increments that the low-pass reads
 * afterwards, per output in the FREQ modes and in entry 0 otherwise.
 */
#include "hosted/tidal/TidalRenderFamily.h"

#include "hosted/common/RampedParameter.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// LOOP outputs swing either side of zero by 5 V, while AD and AR envelopes and the gates rise from
// 0 to 8 V.
constexpr float bipolarVolts = 5.0f, unipolarVolts = 8.0f;
constexpr float linearRow = 8.0f; // the straight rise-and-fall row of the raw outputs

// One frame's controls after the parameter ramps, and its trigger and clock-ramp input.
struct FrameControls
{
    // shift is already bipolar here, -1 to 1 with 0 at the knob's centre, and row is a fractional
    // position among the shape rows.
    float frequency, slope, shift, foldAmount, row;
    TidalEdgeFlags gate;
    bool hasRamp;
    float ramp;

    // Only the AD and LOOP variants use this edge; AR works from the level, so a held gate keeps
    // its envelope up.
    bool rising() const noexcept { return (gate & tidal_edge::rising) != 0; }
    // The AR gate: the trigger's level, or the first half of each clock-ramp cycle.
    bool arGate() const noexcept { return hasRamp ? ramp < 0.5f : (gate & tidal_edge::high) != 0; }
};

// Maps a 0..1 shape to -1..1 and crossfades it into its folded form. The fold input is centred on
// 0.5 and widens with the amount: at full fold it spans 0.01 to 0.99, while just above zero it
// spans about 0.47 to 0.53. The crossfade starts from v itself, so there is no step where folding
// sets in.
float bipolarValue (float shaped, float foldAmount) noexcept
{
    const float v = 2.0f * shaped - 1.0f;
    if (foldAmount <= 0.0f)
        return v;
    const float folded = tidalFold ((0.46f * foldAmount + 0.03f) * v + 0.5f);
    return v + foldAmount * (folded - v);
}

// The one-sided counterpart for envelopes: the amount both drives the fold, which sees 0 to
// foldAmount, and sets the mix. Level 0.5 at amount 0.5 reads the fold at 0.25 and takes half of
// the result.
float unipolarValue (float level, float foldAmount) noexcept
{
    if (foldAmount <= 0.0f)
        return level;
    const float folded = tidalUnipolarFold (level * foldAmount);
    return level + foldAmount * (folded - level);
}

// The cap of a quarter cycle per sample is what lets wrapped subtract just once. A frequency of
// 0.1 at ratio 4 would ask for 0.4 and gets 0.25. The AR path relies on it too, because render may
// raise the frequency above 0.25 after its own clamp.
float increment (float frequency, float ratio) noexcept
{
    return std::min (0.25f, frequency * ratio);
}

// One subtraction is enough for a phase below 1 plus a capped increment, which stays under 1.25.
float wrapped (float phase) noexcept
{
    return phase >= 1.0f ? phase - 1.0f : phase;
}

// LOOP: follows the clock ramp, restarts on a trigger (no advance in that frame), else runs.
float advanceLoopPhase (float phase, float inc, const FrameControls& c) noexcept
{
    // The caller stores the returned ramp value as the phase, so when the clock is unpatched the
    // loop runs on from there without a jump.
    if (c.hasRamp)
        return c.ramp;
    if (c.rising())
        return 0.0f;
    return wrapped (phase + inc);
}

// AD: one cycle per trigger, then rests at 1.
float advanceAdPhase (float phase, float inc, float ratio, const FrameControls& c) noexcept
{
    // The ramp covers one clocked cycle, so the ratio scales it directly: ratio 2 reaches 1 at
    // ramp 0.5 and rests for the second half, and ratio 0.5 gets only to 0.5 before the ramp
    // starts over.
    if (c.hasRamp)
        return std::min (1.0f, c.ramp * ratio);
    // Unlike LOOP, the restart falls through to the addition, so the trigger frame already moves
    // one increment into the attack.
    if (c.rising())
        phase = 0.0f;
    return std::min (1.0f, phase + inc);
}

// AMP: SHIFT sweeps the function from OUT 1 to OUT 4; the AUDIO range rounds each crossfade.
template <bool Audio> TidalFrame panned (float value, float shift, float volts) noexcept
{
    // Each output is a triangle of width 2 around its own number, so at most two neighbours sound
    // together. With shift 0.5 the position is 2.55, giving OUT 2 a gain of 0.45 and OUT 3 a gain
    // of 0.55. Position 0, at the centre of SHIFT, and positions from 5 up, at its very ends,
    // leave the four outputs silent.
    const float position = std::fabs (5.1f * shift);
    // Turning SHIFT below its centre visits the outputs in the same order with the signal
    // inverted.
    const float sign = shift < 0.0f ? -1.0f : 1.0f;
    TidalFrame out{};
    for (int k = 0; k < 4; ++k)
    {
        // The rounding lifts the middle of a crossfade and keeps its ends: gains of 0.45 and 0.55
        // become about 0.70 and 0.80, while 0 and 1 are unchanged.
        const float j = std::max (0.0f, 1.0f - std::fabs ((float) (k + 1) - position));
        out[(size_t) k] = volts * value * sign * (Audio ? j * (2.0f - j) : j);
    }
    return out;
}

// The SLOPE/PH slopes of AD and AR: spread towards 1 or towards 0 by SHIFT.
std::array<float, 4> spreadSlopes (float slope, float shift) noexcept
{
    // The step is scaled by the room left on that side, so the slopes stay within 0..1. Slope 0.4
    // with shift 1 gives 0.4, 0.6, 0.8 and 1.0; with shift -1 the last one reaches 0.
    const float step = shift > 0.0f ? shift / 3.0f * (1.0f - slope) : shift / 3.0f * slope;
    return { slope, slope + step, slope + 2.0f * step, slope + 3.0f * step };
}

// Moves the generator's parameter states to their targets across the call and renders each
// frame with its ramped controls.
template <typename RenderFrame>
void renderFrames (TidalFunctionGenerator& g, float frequency, float slope, float shape, float smoothness, float shift,
                   bool triangleRows, const TidalEdgeFlags* gateFlags, const float* ramp, TidalFrame* frames,
                   int frameCount, RenderFrame&& renderFrame) noexcept
{
    // Shape 1 stops just short of the last row of the chosen group. The triangle rows serve the
    // AUDIO loops, whose input already rises and falls; the other rows take a warped phase that
    // runs once from 0 to 1.
    const float rowTarget = triangleRows ? shape * 3.9999f : (float) tidalFirstCycleRow + shape * 5.9999f;
    // The states live in the generator and are shared by every variant, so after a mode change the
    // controls glide from the old mode's values. The fold target is 0 up to SMOOTHNESS 0.5 and
    // reaches 1 at SMOOTHNESS 1; SHIFT is stretched from 0..1 to -1..1.
    RampedParameter frequencyRamp (g.frequency, frequency, frameCount), slopeRamp (g.slope, slope, frameCount),
        shiftRamp (g.shift, 2.0f * shift - 1.0f, frameCount),
        foldRamp (g.foldAmount, std::max (0.0f, 2.0f * (smoothness - 0.5f)), frameCount),
        rowRamp (g.shapeRow, rowTarget, frameCount);
    for (int n = 0; n < frameCount; ++n)
    {
        // Either input may be null: without gates no frame has an edge or a high level, and
        // without a ramp the phases run from the frequency.
        const FrameControls c{ frequencyRamp.next(), slopeRamp.next(),
                               shiftRamp.next(),     foldRamp.next(),
                               rowRamp.next(),       gateFlags != nullptr ? gateFlags[n] : (TidalEdgeFlags) 0,
                               ramp != nullptr,      ramp != nullptr ? ramp[n] : 0.0f };
        frames[n] = renderFrame (c);
    }
}

// The FREQ modes choose their ratio set from SHIFT again at every call.
const RatioSet& selectRatioSet (TidalFunctionGenerator& g, bool audio, float shift) noexcept
{
    // The quantizer takes the call's unramped SHIFT and keeps its state in the generator, so the
    // set is constant within a call and a value near a boundary does not flip back and forth
    // between two sets.
    const int set = g.ratioQuantizer.process (shift);
    g.selectedRatios = &(audio ? audioRatioSets : controlRatioSets)[(size_t) set];
    return *g.selectedRatios;
}

//==============================================================================
template <bool Audio>
void renderAdAmp (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                  const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderFrames (g, f, slope, shape, smoothness, shift, false, gates, ramp, frames, count,
                  [&g] (const FrameControls& c)
                  {
                      const float inc = increment (c.frequency, 1.0f);
                      g.increments[0] = inc;
                      // One phase and one shaper make the single function that panned then spreads
                      // over the outputs, so entries 1 to 3 of these arrays are left untouched.
                      g.phases[0] = advanceAdPhase (g.phases[0], inc, 1.0f, c);
                      const float warped = warpPhase (g.shapers[0], g.phases[0], 0.0f, inc, c.slope);
                      const float value = unipolarValue (tidalShapeAt (c.row, warped), c.foldAmount);
                      return panned<Audio> (value, c.shift, unipolarVolts);
                  });
}

template <bool Audio>
void renderAdFreq (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                   const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    const RatioSet& ratios = selectRatioSet (g, Audio, shift);
    renderFrames (g, f, slope, shape, smoothness, shift, false, gates, ramp, frames, count,
                  [&g, &ratios] (const FrameControls& c)
                  {
                      TidalFrame out{};
                      for (size_t k = 0; k < 4; ++k)
                      {
                          const float inc = increment (c.frequency, ratios[k].ratio);
                          g.increments[k] = inc;
                          // The ratio goes in twice because the two ways of running need it in
                          // different places: the increment carries it when the phase runs freely,
                          // and the ramp is multiplied by it when a clock drives the phase. One
                          // trigger restarts all four envelopes together, and each rests at 1 when
                          // its own cycle is done.
                          g.phases[k] = advanceAdPhase (g.phases[k], inc, ratios[k].ratio, c);
                          const float warped = warpPhase (g.shapers[k], g.phases[k], 0.0f, inc, c.slope);
                          out[k] = unipolarVolts * unipolarValue (tidalShapeAt (c.row, warped), c.foldAmount);
                      }
                      return out;
                  });
}

// The main LOOP function: the phase through the triangle and rows 0-4 (AUDIO) or the warp and
// rows 5-11 (CONTROL). Also hands back the triangle or warped phase for the raw outputs.
template <bool Audio>
float loopValue (TidalFunctionGenerator& g, std::size_t shaper, float phase, float offset, float inc,
                 const FrameControls& c, float& raw) noexcept
{
    // raw is handed back before the shape and fold are applied, so OUT 2 of the GATES mode stays
    // plain whatever SHAPE and SMOOTHNESS do.
    raw = Audio ? bandLimitedTriangle (g.shapers[shaper], phase, offset, inc, c.slope)
                : warpPhase (g.shapers[shaper], phase, offset, inc, c.slope);
    return bipolarValue (tidalShapeAt (c.row, raw), c.foldAmount);
}

template <bool Audio>
void renderLoopGates (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                      const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderFrames (g, f, slope, shape, smoothness, shift, Audio, gates, ramp, frames, count,
                  [&g] (const FrameControls& c)
                  {
                      const float inc = increment (c.frequency, 1.0f);
                      g.increments[0] = inc;
                      const float phase = g.phases[0] = advanceLoopPhase (g.phases[0], inc, c);
                      float raw = 0.0f;
                      const float value = loopValue<Audio> (g, 0, phase, 0.0f, inc, c, raw);
                      // The start pulse keeps a fixed length of 96 samples, or 2 ms at 48 kHz. At
                      // an increment of 0.001 that is a width of 0.096 cycles; from 1/192 upwards
                      // it would pass half a cycle, so it becomes a square.
                      const float startWidth = std::min (96.0f * inc, 0.5f); // 96 samples per cycle
                      TidalFrame out{};
                      // SHIFT acts as a bipolar level for OUT 1 alone: silent at the centre,
                      // inverted below it.
                      out[0] = bipolarVolts * value * c.shift;
                      if constexpr (Audio)
                      {
                          // In AUDIO raw is already the triangle and needs only scaling from 0..1
                          // to -5..5 V. Each pulse has its own shaper because its edge corrections
                          // carry state from frame to frame.
                          out[1] = 10.0f * raw - 5.0f;
                          out[2] = unipolarVolts * bandLimitedPulse (g.shapers[2], phase, inc, c.slope);
                          out[3] = unipolarVolts * (1.0f - bandLimitedPulse (g.shapers[3], phase, inc, startWidth));
                      }
                      else
                      {
                          // In CONTROL raw is a warped ramp, so it goes through the straight row
                          // to become a triangle. The gates below are plain comparisons with hard
                          // edges, with OUT 3 high from the slope point to the end of the cycle.
                          out[1] = 10.0f * tidalShapeRow ((int) linearRow, raw) - 5.0f;
                          out[2] = phase >= c.slope ? unipolarVolts : 0.0f;
                          out[3] = phase < startWidth ? unipolarVolts : 0.0f;
                      }
                      return out;
                  });
}

template <bool Audio>
void renderLoopAmp (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                    const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderFrames (g, f, slope, shape, smoothness, shift, Audio, gates, ramp, frames, count,
                  [&g] (const FrameControls& c)
                  {
                      const float inc = increment (c.frequency, 1.0f);
                      g.increments[0] = inc;
                      g.phases[0] = advanceLoopPhase (g.phases[0], inc, c);
                      // loopValue needs somewhere to put its raw phase, which this mode does not
                      // use.
                      float raw = 0.0f;
                      return panned<Audio> (loopValue<Audio> (g, 0, g.phases[0], 0.0f, inc, c, raw), c.shift,
                                            bipolarVolts);
                  });
}

template <bool Audio>
void renderLoopSlopePhase (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                           const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderFrames (g, f, slope, shape, smoothness, shift, Audio, gates, ramp, frames, count,
                  [&g] (const FrameControls& c)
                  {
                      const float inc = increment (c.frequency, 1.0f);
                      g.increments[0] = inc;
                      g.phases[0] = advanceLoopPhase (g.phases[0], inc, c);
                      // At full SHIFT the CONTROL offsets are 0, 1/4, 1/2 and 3/4 of a cycle, an
                      // even four-phase spread. The AUDIO offsets are 0, 1/3, 2/3 and 1, so OUT 4
                      // comes back into step with OUT 1.
                      const float spread = c.shift / (Audio ? 3.0f : 4.0f);
                      TidalFrame out{};
                      for (size_t k = 0; k < 4; ++k)
                      {
                          float raw = 0.0f;
                          // The four outputs share one phase and differ only by offset, so they
                          // cannot drift apart. Each still needs its own shaper, since the offset
                          // moves the points where its state changes.
                          out[k] =
                              bipolarVolts * loopValue<Audio> (g, k, g.phases[0], -(float) k * spread, inc, c, raw);
                      }
                      return out;
                  });
}

template <bool Audio>
void renderArAmp (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                  const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderFrames (g, f, slope, shape, smoothness, shift, false, gates, ramp, frames, count,
                  [&g] (const FrameControls& c)
                  {
                      const float inc = increment (c.frequency, 1.0f);
                      g.increments[0] = inc;
                      // A clock ramp is not used as the phase here. Its first half merely holds
                      // the gate high through arGate, and the envelope then moves at its own rate.
                      g.phases[0] = advanceArPhase (g.phases[0], inc, c.slope, c.arGate());
                      const float value =
                          unipolarValue (arLevel (g.levelTrackers[0], g.phases[0], c.row), c.foldAmount);
                      return panned<Audio> (value, c.shift, unipolarVolts);
                  });
}

template <bool Audio>
void renderArFreq (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                   const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    const RatioSet& ratios = selectRatioSet (g, Audio, shift);
    renderFrames (g, f, slope, shape, smoothness, shift, false, gates, ramp, frames, count,
                  [&g, &ratios] (const FrameControls& c)
                  {
                      // The phases of this frame must be advanced before the levels are read,
                      // because arLevel compares each new phase with the one it stored in the
                      // frame before.
                      advanceArRatioPhases (g.phases, ratios, c.frequency, c.slope, c.arGate());
                      TidalFrame out{};
                      for (size_t k = 0; k < 4; ++k)
                      {
                          // The phases have already moved; these values are kept for the output
                          // low-pass, which follows each output's own rate.
                          g.increments[k] = increment (c.frequency, ratios[k].ratio);
                          out[k] = unipolarVolts *
                                   unipolarValue (arLevel (g.levelTrackers[k], g.phases[k], c.row), c.foldAmount);
                      }
                      return out;
                  });
}
} // namespace

//==============================================================================
float advanceArPhase (float phase, float inc, float slope, bool gate) noexcept
{
    // Phases 0 to 0.5 are the attack and 0.5 to 1 the release; a high gate holds at 0.5 and a low
    // one rests at 1. SLOPE divides one period between the two. With slope 0.25 and an increment
    // of 0.01, the attack steps by 0.02 and takes 25 samples, and the release takes 75.
    if (gate)
    {
        // A gate that returns during the release or at rest starts a new attack from phase 0. The
        // phase jumps, but arLevel picks up from the level reached so far.
        if (phase > 0.5f)
            phase = 0.0f;
        // The small constant keeps the division finite at slope 0, where the attack then completes
        // in one sample.
        const float duration = phase < 0.5f ? slope + 0.000001f : 1.000001f - slope;
        return std::min (0.5f, phase + 0.5f * inc / duration);
    }
    // An attack cut short skips to the start of the release and moves on in the same frame. That
    // leaves the phase above 0.5 for any positive increment, which is how arLevel notices the
    // change of direction.
    if (phase < 0.5f)
        phase = 0.5f;
    return std::min (1.0f, phase + 0.5f * inc / (1.000001f - slope));
}

// The slopes differ but the rate is shared, so the attacks end at different times and each output
// waits at 0.5 by itself until the gate falls.
void advanceArPhases (std::array<float, 4>& phases, const std::array<float, 4>& slopes, float frequency,
                      bool gate) noexcept
{
    const float inc = increment (frequency, 1.0f);
    for (size_t k = 0; k < 4; ++k)
        phases[k] = advanceArPhase (phases[k], inc, slopes[k], gate);
}

// Here the slope is shared and the ratios differ: at ratio 2 an attack takes half as long as at
// ratio 1. The cap applies to each output after its ratio.
void advanceArRatioPhases (std::array<float, 4>& phases, const RatioSet& ratios, float frequency, float slope,
                           bool gate) noexcept
{
    for (size_t k = 0; k < 4; ++k)
        phases[k] = advanceArPhase (phases[k], increment (frequency, ratios[k].ratio), slope, gate);
}

// A gate that flutters multiplies anchors together, so the level is kept out of the subnormals.
float arLevel (ArLevelTracker& tracker, float phase, float rowPosition) noexcept
{
    // The curve is scaled to begin at the level where the gate changed. If it falls at level 0.6,
    // the anchor is 0.6 and the release is 0.6 times the curve. If it returns at level 0.3, the
    // attack is 0.3 plus 0.7 times the curve. The tracker must see each output once per frame, in
    // order, or the stored level is not the one last heard.
    const float curve = tidalShapeAt (rowPosition, phase);
    const bool crossed =
        (tracker.previousPhase <= 0.5f && phase > 0.5f) || (tracker.previousPhase > 0.5f && phase < 0.5f);
    // The crossing is tested first, since a very fast release can go from 0.5 to 1 in one frame
    // and still needs its starting level. Otherwise resting at 1 or holding at 0.5 clears what
    // earlier interrupted gates left in the anchor.
    if (crossed)
        tracker.anchor = tracker.previousLevel;
    else if (phase == 1.0f)
        tracker.anchor = 1.0f;
    else if (phase == 0.5f)
        tracker.anchor = 0.0f;
    const float level =
        flushSubnormal (phase <= 0.5f ? tracker.anchor + (1.0f - tracker.anchor) * curve : tracker.anchor * curve);
    // Stored after use: the next frame's crossing test needs this phase, and its anchor may need
    // this level.
    tracker.previousPhase = phase;
    tracker.previousLevel = level;
    return level;
}

//==============================================================================
void renderAdGates (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                    const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderFrames (
        g, f, slope, shape, smoothness, shift, false, gates, ramp, frames, count,
        [&g] (const FrameControls& c)
        {
            const float inc = increment (c.frequency, 1.0f);
            g.increments[0] = inc;
            const float phase = g.phases[0] = advanceAdPhase (g.phases[0], inc, 1.0f, c);
            const float warped = warpPhase (g.shapers[0], phase, 0.0f, inc, c.slope);
            const float value = unipolarValue (tidalShapeAt (c.row, warped), c.foldAmount);
            // OUT 3 and OUT 4 compare the phase before warping. OUT 3 goes high when the rise ends
            // and stays high at rest, while OUT 4 is high only once the cycle is complete. Before
            // the first trigger the phase runs up from 0 once by itself.
            return TidalFrame{ unipolarVolts * value * c.shift, unipolarVolts * tidalShapeRow ((int) linearRow, warped),
                               phase >= c.slope ? unipolarVolts : 0.0f, phase >= 1.0f ? unipolarVolts : 0.0f };
        });
}

void renderAdAmpControl (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                         const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderAdAmp<false> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

// The range changes only the crossfade law in panned for this mode; phase, warp and shape rows are
// the same in both.
void renderAdAmpAudio (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                       const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderAdAmp<true> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

void renderAdSlopePhase (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                         const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderFrames (g, f, slope, shape, smoothness, shift, false, gates, ramp, frames, count,
                  [&g] (const FrameControls& c)
                  {
                      const float inc = increment (c.frequency, 1.0f);
                      g.increments[0] = inc;
                      g.phases[0] = advanceAdPhase (g.phases[0], inc, 1.0f, c);
                      // Worked out for each frame because both slope and shift may still be
                      // ramping. The shared phase makes the four envelopes start and finish
                      // together, and only their peaks move apart.
                      const auto slopes = spreadSlopes (c.slope, c.shift);
                      TidalFrame out{};
                      for (size_t k = 0; k < 4; ++k)
                      {
                          const float warped = warpPhase (g.shapers[k], g.phases[0], 0.0f, inc, slopes[k]);
                          out[k] = unipolarVolts * unipolarValue (tidalShapeAt (c.row, warped), c.foldAmount);
                      }
                      return out;
                  });
}

void renderAdFreqControl (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                          const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderAdFreq<false> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

// The range decides only which table of ratio sets is used; the envelopes are computed in the same
// way.
void renderAdFreqAudio (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                        const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderAdFreq<true> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

void renderLoopGatesControl (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness,
                             float shift, const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames,
                             int count) noexcept
{
    renderLoopGates<false> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

// In the loops the range goes deeper than in AD: it swaps the warp for a band-limited triangle,
// selects the other group of shape rows, and replaces the compared gates with band-limited pulses.
void renderLoopGatesAudio (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                           const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderLoopGates<true> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

void renderLoopAmpControl (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                           const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderLoopAmp<false> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

void renderLoopAmpAudio (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                         const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderLoopAmp<true> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

void renderLoopSlopePhaseControl (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness,
                                  float shift, const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames,
                                  int count) noexcept
{
    renderLoopSlopePhase<false> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

void renderLoopSlopePhaseAudio (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness,
                                float shift, const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames,
                                int count) noexcept
{
    renderLoopSlopePhase<true> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

void renderLoopFreqControl (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                            const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    // The set chosen now is only a wish: outputs keep playing workingRatios and adopt their new
    // entry when their count of master cycles is complete. Changing SHIFT therefore does not break
    // a pattern in the middle.
    const RatioSet& selected = selectRatioSet (g, false, shift);
    renderFrames (g, f, slope, shape, smoothness, shift, false, gates, ramp, frames, count,
                  [&g, &selected] (const FrameControls& c)
                  {
                      // Output 0's ratio is 1 in every set, so its phase is the master phase.
                      const float previous = g.phases[0];
                      // Stays false on a trigger, so the counters cleared there are not advanced
                      // in the same frame.
                      bool cycleEnded = false;
                      float master;
                      if (c.hasRamp)
                      {
                          master = c.ramp;
                          // The ramp gives no separate end-of-cycle signal, so a value lower than
                          // the last one marks the wrap.
                          cycleEnded = master < previous;
                      }
                      else if (c.rising())
                      {
                          master = 0.0f;
                          // A trigger is a common starting point, so the whole set can be taken
                          // over at once without waiting for the counts.
                          g.workingRatios = selected;
                          g.cycleCounters.fill (0);
                      }
                      else
                      {
                          master = previous + increment (c.frequency, g.workingRatios[0].ratio);
                          // The end has to be noted before wrapping, which removes the evidence.
                          cycleEnded = master >= 1.0f;
                          master = wrapped (master);
                      }
                      TidalFrame out{};
                      for (size_t k = 0; k < 4; ++k)
                      {
                          auto& counter = g.cycleCounters[k];
                          // The counter moves only when a master cycle ends, as the test stops
                          // short otherwise. After prepare each working count is 1, so the first
                          // completed cycle brings in the selected ratios.
                          if (cycleEnded && ++counter >= g.workingRatios[k].count)
                          {
                              g.workingRatios[k] = selected[k];
                              counter = 0;
                          }
                          // The phase is derived from the count and the master, not accumulated,
                          // so rounding cannot make an output drift. With ratio 1.5 and count 2,
                          // counter 1 and master 0.5 give 2.25 cycles and phase 0.25. After two
                          // master cycles the total is exactly 3, so resetting the counter there
                          // causes no jump.
                          const float cycles = ((float) counter + master) * g.workingRatios[k].ratio;
                          const float inc = increment (c.frequency, g.workingRatios[k].ratio);
                          g.increments[k] = inc;
                          // Output 0 stores the master unchanged because the next frame reads it
                          // back as the previous master phase.
                          g.phases[k] = k == 0 ? master : cycles - std::floor (cycles);
                          const float warped = warpPhase (g.shapers[k], g.phases[k], 0.0f, inc, c.slope);
                          out[k] = bipolarVolts * bipolarValue (tidalShapeAt (c.row, warped), c.foldAmount);
                      }
                      return out;
                  });
}

void renderLoopFreqAudio (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                          const TidalEdgeFlags* gates, const float* /* the clock sets only the rate here */,
                          TidalFrame* frames, int count) noexcept
{
    const RatioSet& ratios = selectRatioSet (g, true, shift);
    // The four phases run free at the follower's frequency.
    renderFrames (g, f, slope, shape, smoothness, shift, true, gates, nullptr, frames, count,
                  [&g, &ratios] (const FrameControls& c)
                  {
                      TidalFrame out{};
                      for (size_t k = 0; k < 4; ++k)
                      {
                          const float inc = increment (c.frequency, ratios[k].ratio);
                          g.increments[k] = inc;
                          // Each phase has its own accumulator, so the ratios need no cycle counts
                          // here. A trigger sets the four to 0 in the same frame, which realigns
                          // them.
                          g.phases[k] = c.rising() ? 0.0f : wrapped (g.phases[k] + inc);
                          const float triangle = bandLimitedTriangle (g.shapers[k], g.phases[k], 0.0f, inc, c.slope);
                          out[k] = bipolarVolts * bipolarValue (tidalShapeAt (c.row, triangle), c.foldAmount);
                      }
                      return out;
                  });
}

void renderArGates (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                    const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderFrames (g, f, slope, shape, smoothness, shift, false, gates, ramp, frames, count,
                  [&g] (const FrameControls& c)
                  {
                      const float inc = increment (c.frequency, 1.0f);
                      g.increments[0] = inc;
                      const float phase = g.phases[0] = advanceArPhase (g.phases[0], inc, c.slope, c.arGate());
                      // OUT 1 and OUT 2 follow the same phase through different rows, so their
                      // levels differ when a gate changes. Each needs its own tracker to continue
                      // from its own level.
                      const float value = unipolarValue (arLevel (g.levelTrackers[0], phase, c.row), c.foldAmount);
                      // OUT 3 is high from the end of the attack, through the hold and the
                      // release, and at rest. OUT 4 is high only at rest. Both drop when a new
                      // attack starts, unless the attack completes within that frame and OUT 3
                      // stays up.
                      return TidalFrame{ unipolarVolts * value * c.shift,
                                         unipolarVolts * arLevel (g.levelTrackers[1], phase, linearRow),
                                         phase >= 0.5f ? unipolarVolts : 0.0f, phase >= 1.0f ? unipolarVolts : 0.0f };
                  });
}

void renderArAmpControl (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                         const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderArAmp<false> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

// As in AD, the range affects only how panned rounds the crossfade.
void renderArAmpAudio (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                       const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderArAmp<true> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

void renderArSlopePhase (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                         const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderFrames (g, f, slope, shape, smoothness, shift, false, gates, ramp, frames, count,
                  [&g] (const FrameControls& c)
                  {
                      // With slope 0.4 and full SHIFT the attacks last 0.4, 0.6, 0.8 and 1.0 of a
                      // period. The uncapped frequency is passed because advanceArPhases applies
                      // the cap itself.
                      advanceArPhases (g.phases, spreadSlopes (c.slope, c.shift), c.frequency, c.arGate());
                      g.increments[0] = increment (c.frequency, 1.0f);
                      TidalFrame out{};
                      for (size_t k = 0; k < 4; ++k)
                          out[k] = unipolarVolts *
                                   unipolarValue (arLevel (g.levelTrackers[k], g.phases[k], c.row), c.foldAmount);
                      return out;
                  });
}

void renderArFreqControl (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                          const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderArFreq<false> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

void renderArFreqAudio (TidalFunctionGenerator& g, float f, float slope, float shape, float smoothness, float shift,
                        const TidalEdgeFlags* gates, const float* ramp, TidalFrame* frames, int count) noexcept
{
    renderArFreq<true> (g, f, slope, shape, smoothness, shift, gates, ramp, frames, count);
}

// The order is part of the contract with tidalRenderIndex: by mode, then output mode, then range
// with CONTROL first. LOOP with FREQ in AUDIO sits at 1 x 8 + 3 x 2 + 1 = 15. A function that
// serves both ranges appears twice, so the lookup needs no special case.
const std::array<TidalRenderVariant, 24> tidalRenderTable = {
    renderAdGates,
    renderAdGates,
    renderAdAmpControl,
    renderAdAmpAudio,
    renderAdSlopePhase,
    renderAdSlopePhase,
    renderAdFreqControl,
    renderAdFreqAudio,
    renderLoopGatesControl,
    renderLoopGatesAudio,
    renderLoopAmpControl,
    renderLoopAmpAudio,
    renderLoopSlopePhaseControl,
    renderLoopSlopePhaseAudio,
    renderLoopFreqControl,
    renderLoopFreqAudio,
    renderArGates,
    renderArGates,
    renderArAmpControl,
    renderArAmpAudio,
    renderArSlopePhase,
    renderArSlopePhase,
    renderArFreqControl,
    renderArFreqAudio,
};

} // namespace vemla::orvek
