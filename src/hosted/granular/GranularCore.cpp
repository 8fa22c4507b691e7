/*
 * Runs one sound engine over two caller-supplied memory blocks. Requests only note a mode or
 * quality; prepare() turns them into a memory layout and process() stays silent until it has. Each
 * chunk then passes through feedback, recording and the mode's player, diffuser, pitch shifter,
 * tone filters, reverb and the dry/wet mix. Granular, stretch and looping delay share the
 * recordings, while spectral takes over the same channel memory, so entering or leaving it needs a
 * full layout.
 */
#include "hosted/granular/GranularCore.h"

#include "hosted/common/HostedMath.h"
#include "hosted/common/SemitoneRatio.h"

#include "hosted/granular/GranularTables.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// Grain-player limit by quality: 32, 40, 46 and 57 for qualities 0 to 3.
int grainLimitFor (int channelCount, bool lowFidelity) noexcept
{
    // The shift divides by 16 and truncates: mono at low fidelity gives 23 * 40 = 920, so 57.
    return ((lowFidelity ? 23 : 16) * (channelCount == 1 ? 40 : 32)) >> 4;
}

// In bytes, and a multiple of four so that the destination words stay aligned.
constexpr std::size_t correlatorDestinationOffset = 520;
} // namespace

// Both gains come from one 17-point curve, the dry one read from the opposite end. For v =
// 0.53125, x is 8.5, so wet lies halfway between points 8 and 9 and dry halfway between 8 and 7.
// The early returns keep i within 0 to 15, so neither i + 1 nor 15 - i leaves the table.
std::pair<float, float> granularWetDryGains (float v) noexcept
{
    const float x = 16.0f * v;
    if (v <= 0.0f)
        return { 0.0f, wetGainCurve[16] };
    if (x >= 16.0f)
        return { wetGainCurve[16], 0.0f };
    const int i = (int) x;
    const float f = x - (float) i;
    const auto at = [] (int k) { return wetGainCurve[(std::size_t) k]; };
    return { at (i) + (at (i + 1) - at (i)) * f, at (16 - i) + (at (15 - i) - at (16 - i)) * f };
}

void GranularCore::init (void* block0, std::size_t block0Size, void* block1, std::size_t block1Size) noexcept
{
    blocks[0] = static_cast<std::byte*> (block0);
    blocks[1] = static_cast<std::byte*> (block1);
    blockSizes[0] = block0Size;
    blockSizes[1] = block1Size;
    channelCount = 2;
    lowFidelity = false;
    outputGain = 1.0f;
    decimator.reset();
    interpolator.reset();
    resetFilters();
    // No request can equal this value because modes are clamped to 0 to 3, so process() gives
    // silence until prepare() has run.
    appliedMode = noModeYet;
    reconfigurePending = true;
    dryWetRamp = 0.0f;
    freezeAmount = 0.0f;
}

void GranularCore::requestMode (int newMode) noexcept
{
    mode = std::clamp (newMode, 0, 3);
}

void GranularCore::requestQuality (int quality) noexcept
{
    const int channels = (quality & 1) != 0 ? 1 : 2;
    const bool low = (quality >> 1) != 0;
    // The flag is only ever added to here: changing quality and back before prepare() still causes
    // a new layout. Channel count and width change at once, ahead of the memory, which is why
    // processChunk() must check the flag.
    reconfigurePending = reconfigurePending || channels != channelCount || low != lowFidelity;
    channelCount = channels;
    lowFidelity = low;
}

void GranularCore::resetFilters() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        feedbackHighPass[c].reset();
        toneHighPass[c].reset();
        toneLowPass[c].reset();
    }
}

void GranularCore::layOutMemory() noexcept
{
    const bool stereo = channelCount == 2;
    // Stereo: channel 0 in the front of block 0 (as large as block 1), channel 1 in block 1 and
    // the workspace behind channel 0. Mono: channel 0 in block 0, the workspace in block 1.
    const std::size_t channel0Bytes = stereo ? std::min (blockSizes[1], blockSizes[0]) : blockSizes[0];
    void* channelMemory[2] = { blocks[0], stereo ? blocks[1] : nullptr };
    std::size_t channelBytes[2] = { channel0Bytes, stereo ? blockSizes[1] : 0 };
    std::byte* workspace = stereo ? blocks[0] + channel0Bytes : blocks[1];
    std::size_t workspaceLeft = stereo ? blockSizes[0] - channel0Bytes : blockSizes[1];

    // Hands out consecutive pieces of the workspace. A request that does not fit returns null and
    // uses up nothing, so a smaller one may still succeed.
    auto take = [&] (std::size_t bytes) -> std::byte*
    {
        if (workspaceLeft < bytes)
            return nullptr;
        std::byte* piece = workspace;
        workspace += bytes;
        workspaceLeft -= bytes;
        return piece;
    };
    diffuser.attach (reinterpret_cast<float*> (take (TextureDiffuser::ringSize * sizeof (float))));
    reverb.attach (reinterpret_cast<std::int16_t*> (take (TextureReverb::memoryBytes)));
    // The correlator (stretch only) and the pitch shifter (looping delay only) share the rest.
    const bool sharedFits =
        workspaceLeft >= (std::size_t) LoopPitchShifter::memoryBytes &&
        workspaceLeft >= correlatorDestinationOffset + StretchPlayer::destinationWordCapacity * sizeof (std::uint32_t);
    // Correlator and shifter overlay the same bytes, so only one of them can hold valid contents
    // at a time; both get null if either would not fit.
    std::byte* shared = sharedFits ? workspace : nullptr;
    correlator.init (reinterpret_cast<std::uint32_t*> (shared),
                     shared != nullptr ? reinterpret_cast<std::uint32_t*> (shared + correlatorDestinationOffset)
                                       : nullptr);
    shifter.attach (reinterpret_cast<std::int16_t*> (shared));

    if (mode == (int) GranularMode::spectral)
    {
        // The spectral processor works directly in the channel memory, so the recordings are not
        // attached and the players not reset.
        spectral.init (channelMemory, channelBytes, channelCount);
        return;
    }
    for (int c = 0; c < channelCount; ++c)
    {
        // Each width has its own splice cells: rows 0 and 1 for mu-law, 2 and 3 for 16-bit.
        if (lowFidelity)
            recordingsMuLaw[(std::size_t) c].attach (channelMemory[c], channelBytes[c],
                                                     spliceCells[(std::size_t) c].data());
        else
            recordings16[(std::size_t) c].attach (channelMemory[c], channelBytes[c],
                                                  spliceCells[(std::size_t) c + 2].data());
    }
    grainLimit = grainLimitFor (channelCount, lowFidelity);
    grains.init (channelCount, grainLimit);
    stretch.reset (correlator, channelCount);
    looping.reset (channelCount);
}

void GranularCore::prepare() noexcept
{
    const int a = appliedMode, b = mode;
    const bool lightSwitchAllowed = a != 3 && b != 3 && a != noModeYet;
    if (! reconfigurePending && a != b && lightSwitchAllowed)
    {
        // Among granular, stretch and looping delay the recording and the players carry on.
        resetFilters();
        // The shifter shares its memory with the correlator, which may have written there during
        // stretch.
        shifter.clear();
        appliedMode = mode;
    }
    else if (reconfigurePending || a != b)
    {
        // Freeze is released with every full layout, so loadPersistentChunks() sets it only after
        // its own prepare().
        params.freeze = false;
        layOutMemory();
        appliedMode = mode;
        reconfigurePending = false;
    }

    if (appliedMode == (int) GranularMode::spectral)
        spectral.bufferFrames();
    else if (appliedMode == (int) GranularMode::stretch)
    {
        if (lowFidelity)
            stretch.search (recordingsMuLaw.data());
        else
            stretch.search (recordings16.data());
    }
}

void GranularCore::process (const std::int16_t* input, std::int16_t* output, int frames) noexcept
{
    for (int done = 0; done < frames; done += blockFrames)
    {
        // 48 frames become chunks of 32 and 16. Low fidelity halves each chunk, hence the need for
        // an even count.
        const int n = std::min (blockFrames, frames - done);
        processChunk (input + 2 * done, output + 2 * done, n);
    }
}

void GranularCore::processChunk (const std::int16_t* input, std::int16_t* output, int n) noexcept
{
    if (reconfigurePending || appliedMode != mode)
    {
        std::fill (output, output + 2 * n, (std::int16_t) 0);
        return;
    }
    const float rate = (float) getRecordingRate();
    float* in = inputBlock.data();
    float* wet = wetBlock.data();
    float* feedback = feedbackBlock.data();

    for (int i = 0; i < 2 * n; ++i)
        in[i] = (float) input[i] * 0x1.0p-15f;
    // Mono puts the average in both channels, so later stages can stay stereo. The dry path reads
    // the untouched input and keeps its stereo image.
    if (channelCount == 1)
        for (int k = 0; k < n; ++k)
            in[2 * k] = in[2 * k + 1] = (in[2 * k] + in[2 * k + 1]) * 0.5f;

    // Moves 1/2000 of the remaining way per block, a time constant of about two seconds for blocks
    // of 32 frames at 32,000 frames per second.
    freezeAmount += ((params.freeze ? 1.0f : 0.0f) - freezeAmount) * 0.0005f;

    // Feedback of the previous block's wet signal, high-passed and soft-clipped into the input.
    const float feedbackCutoff = (100.0f * params.feedback * params.feedback + 20.0f) / rate;
    const float feedbackAmount = (1.0f - freezeAmount) * params.feedback;
    for (int c = 0; c < 2; ++c)
    {
        feedbackHighPass[c].setCutoff (feedbackCutoff, 1.0f);
        feedbackHighPass[c].processHighPass (feedback + c, feedback + c, n, 2);
    }
    // Crossfades from the plain input to the clipped sum: at amount 0 the input passes unchanged,
    // at 1 only the clipped sum remains. A settled freeze brings the amount close to 0.
    for (int i = 0; i < 2 * n; ++i)
        in[i] += feedbackAmount * (softClip (in[i] + 1.4f * feedbackAmount * feedback[i]) - in[i]);

    if (lowFidelity)
    {
        std::fill (wet, wet + 2 * n, 0.0f);
        decimator.decimate (in, halfInput.data(), n);
        recordAndPlay (halfInput.data(), halfOutput.data(), n / 2);
        interpolator.interpolate (halfOutput.data(), wet, n / 2);
    }
    else
        recordAndPlay (in, wet, n);

    if (appliedMode != (int) GranularMode::spectral)
    {
        const float t = params.texture;
        // In granular mode the diffuser starts where the window shape reaches its end, at texture
        // 0.75; 0.875 gives 0.5. The other modes use density directly.
        diffuser.setAmount (appliedMode == (int) GranularMode::granular ? (t > 0.75f ? (t - 0.75f) * 4.0f : 0.0f)
                                                                        : params.density);
        diffuser.process (wet, n);
    }

    if (appliedMode == (int) GranularMode::loopingDelay && (! params.freeze || looping.isHeldLoop()))
    {
        shifter.setRatio (semitoneRatio (params.pitch));
        shifter.followSize (params.size);
        shifter.process (wet, n);
    }

    if (appliedMode == (int) GranularMode::stretch || appliedMode == (int) GranularMode::loopingDelay)
    {
        // Tone: TEXTURE below 0.5 closes a low-pass, above 0.5 opens a high-pass (2^(18 x ...)).
        const float t = params.texture;
        // At texture 0.5 the low-pass is fully open at 0.499 and the high-pass sits at 0.25 / 512,
        // about 0.0005. Texture 0 closes the low-pass to 0.5 / 512, and texture 1 raises the
        // high-pass to 0.25.
        const float lowPass = std::clamp (0.5f * semitoneRatio (216.0f * std::min (t - 0.5f, 0.0f)), 0.0f, 0.499f);
        // Without feedback this falls from about 1 with the filter open to about 0.4 with it
        // closed. Full feedback holds it at 1, which matters because the tone filters are inside
        // the feedback loop.
        const float lowPassDamping = 1.0f / ((1.0f - params.feedback) * 3.0f * (0.5f - lowPass) + 1.0f);
        const float highPass =
            std::clamp (0.25f * semitoneRatio (216.0f * (t >= 0.5f ? t - 1.0f : -0.5f)), 0.0f, 0.499f);
        for (int c = 0; c < 2; ++c)
        {
            toneLowPass[c].setCutoff (lowPass, lowPassDamping);
            toneLowPass[c].processLowPass (wet + c, wet + c, n, 2);
            toneHighPass[c].setCutoff (highPass, 1.0f);
            toneHighPass[c].processHighPass (wet + c, wet + c, n, 2);
        }
    }

    // Must come before gain and reverb, or both would be applied again on every pass through the
    // loop.
    std::copy (wet, wet + 2 * n, feedback);

    if (outputGain != 1.0f)
        for (int i = 0; i < 2 * n; ++i)
            wet[i] *= outputGain;

    const float fb = params.feedback;
    // As freezing fades the feedback out, this term brings reverb in instead: at feedback 0.5 and
    // full freeze it adds 0.75.
    const float e = std::clamp ((2.0f - fb) * fb * freezeAmount + params.reverb * 0.95f, 0.0f, 1.0f);
    reverb.setParameters (0.54f * e, 0.2f, 0.63f * e + 0.35f, 0.7f, 0.37f * fb + 0.6f);
    reverb.process (wet, n);

    // Using k + 1 makes the last frame land exactly on the new value, where the next block's ramp
    // begins.
    const float step = (params.dryWet - dryWetRamp) / (float) n;
    for (int k = 0; k < n; ++k)
    {
        const auto [wetGain, dryGain] = granularWetDryGains (dryWetRamp + (float) (k + 1) * step);
        for (int c = 0; c < 2; ++c)
        {
            const float dry = (float) input[2 * k + c] * 0x1.0p-15f;
            // The wet signal already carries the output gain, so only the dry part is multiplied
            // by it here.
            const float mixed = (wet[2 * k + c] * 1.2f * wetGain + dry * dryGain * outputGain) * 0.5f;
            output[2 * k + c] = quantiseToInt16 (softClip (mixed));
        }
    }
    dryWetRamp = params.dryWet;
}

template <typename Format>
void GranularCore::recordAndPlayWith (std::array<RecordingBuffer<Format>, 2>& recordings, const float* input,
                                      float* wet, int frames) noexcept
{
    // Recording comes first, so the players work on a ring that has already taken in this block.
    // Mono reads the left samples, which hold the average.
    for (int c = 0; c < channelCount; ++c)
        for (int k = 0; k < frames; ++k)
            recordings[(std::size_t) c].record (input[2 * k + c], params.freeze);

    switch ((GranularMode) appliedMode)
    {
    case GranularMode::granular:
    {
        const float d = params.density;
        params.periodic = d < 0.5f;
        // Rate is 0 between 0.47 and 0.53 and rises to about 1 at either end; density 0.25 gives
        // 0.22 * 2.12 = 0.47, periodic.
        params.grainRate = d >= 0.53f ? (d - 0.53f) * 2.12f : d <= 0.47f ? (0.47f - d) * 2.12f : 0.0f;
        params.windowShape = params.texture < 0.75f ? params.texture * 1.333f : 1.0f;
        grains.play (recordings.data(), params, wet, frames);
        break;
    }
    case GranularMode::stretch:
        stretch.play (recordings.data(), params, wet, frames);
        break;
    default:
        looping.play (recordings.data(), params, wet, frames);
        break;
    }
}

void GranularCore::recordAndPlay (const float* input, float* wet, int frames) noexcept
{
    if (appliedMode == (int) GranularMode::spectral)
    {
        const float d = params.density;
        SpectralParameters sp;
        sp.position = params.position;
        sp.pitch = params.pitch;
        sp.texture = params.texture;
        sp.density = d * 0.99f + 0.01f;
        const float s = params.size - 0.5f;
        // The cubic keeps the range 0 to 1 but flattens the middle: size 0.75 becomes 0.5625.
        sp.size = 4.0f * s * s * s + 0.5f;
        // Zero within about 0.11 of centre density, reaching 1 at both ends.
        sp.noise = std::clamp (4.2f * (d - 0.5f) * (d - 0.5f) - 0.05f, 0.0f, 1.0f);
        sp.freeze = params.freeze;
        sp.gate = params.gate;
        spectral.process (sp, input, wet, frames);
        // With one channel the left samples are copied to the right, since later stages expect
        // stereo.
        if (channelCount == 1)
            for (int k = 0; k < frames; ++k)
                wet[2 * k + 1] = wet[2 * k];
        return;
    }
    if (lowFidelity)
        recordAndPlayWith (recordingsMuLaw, input, wet, frames);
    else
        recordAndPlayWith (recordings16, input, wet, frames);
}

} // namespace vemla::orvek
