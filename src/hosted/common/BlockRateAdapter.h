#pragma once
// Joins a processor that renders fixed blocks at an internal rate of its own to the engine's one
// call per host sample: the adapted inputs are interpolated linearly to internal frames and
// collected into a block; a full block runs the processor, whose rendered frames (already in
// volts) queue in a FIFO that is read back at the host rate, again interpolated linearly.
//
// The processor passed to process() provides
//   InputFrame convertInput (const std::array<float, InputChannels>& volts);
//   void processBlock (const std::array<InputFrame, BlockLength>& block);
// and processBlock hands its rendered frames, in order, to appendOutputFrame.
//
// Every buffer is a fixed array inside the adapter: nothing here allocates, locks or waits.

#include "hosted/common/PoolSampleRate.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One rendered or returned frame in volts (main and aux, or odd and even).
struct AdaptedFrame
{
    float first = 0.0f;
    float second = 0.0f;
};

template <int InputChannels, typename InputFrame, int BlockLength, int FifoCapacity> class BlockRateAdapter
{
public:
    static_assert (InputChannels >= 1 && BlockLength >= 1);
    static_assert (FifoCapacity >= 2 && (FifoCapacity & (FifoCapacity - 1)) == 0, "indices wrap by masking");

    using Inputs = std::array<float, InputChannels>;
    using Block = std::array<InputFrame, BlockLength>;

    static constexpr int blockLength = BlockLength;
    static constexpr int fifoCapacity = FifoCapacity;

    explicit BlockRateAdapter (double internalRateHz) noexcept : internalRate (internalRateHz)
    {
        reset (defaultPoolSampleRate);
    }

    // Back to unprimed and silent at a new host rate (non-finite: 48 kHz; then 8..384 kHz). The
    // processor re-creates its block engine alongside, so nothing rendered before is heard.
    void reset (double rate) noexcept
    {
        hostRate = clampPoolSampleRate (rate);
        outputStep = internalRate / hostRate;
        inputStep = hostRate / internalRate;
        inputTime = 0.0;
        nextInputPosition = 0.0;
        outputPhase = 0.0;
        blockFill = 0;
        fifoRead = fifoWrite = fifoCount = 0;
        previousInput = {};
        currentFrame = nextFrame = {};
        inputPrimed = outputStarted = false;
    }

    // One host sample. The gain applies once output has started; before the first block has
    // been rendered the result is silence whatever the gain.
    template <typename Processor> AdaptedFrame process (const Inputs& inputs, float finalGain, Processor& processor)
    {
        consumeInputs (inputs, processor);

        if (! outputStarted)
        {
            if (fifoCount < 2)
                return {};
            currentFrame = pop();
            nextFrame = pop();
            outputStarted = true;
        }

        const auto p = (float) outputPhase;
        const AdaptedFrame out{ currentFrame.first + (nextFrame.first - currentFrame.first) * p,
                                currentFrame.second + (nextFrame.second - currentFrame.second) * p };

        outputPhase += outputStep;
        while (outputPhase >= 1.0)
        {
            currentFrame = nextFrame;
            if (fifoCount > 0)
                nextFrame = pop(); // else the last frame is held
            outputPhase -= 1.0;
        }

        return { out.first * finalGain, out.second * finalGain };
    }

    // Called by the processor's block for each rendered frame; a full FIFO drops its oldest.
    void appendOutputFrame (AdaptedFrame frame) noexcept
    {
        if (fifoCount == FifoCapacity)
        {
            fifoRead = (fifoRead + 1) & mask;
            fifoCount = FifoCapacity - 1;
        }
        outputFifo[(std::size_t) fifoWrite] = frame;
        fifoWrite = (fifoWrite + 1) & mask;
        ++fifoCount;
    }

    double getHostRate() const noexcept { return hostRate; }
    double getInternalRate() const noexcept { return internalRate; }
    int queuedFrames() const noexcept { return fifoCount; }
    int framesInBlock() const noexcept { return (int) blockFill; }
    bool hasStarted() const noexcept { return outputStarted; }

private:
    static constexpr int mask = FifoCapacity - 1;

    template <typename Processor> void consumeInputs (const Inputs& inputs, Processor& processor)
    {
        if (! inputPrimed)
        {
            inputPrimed = true;
            previousInput = inputs;
            pushInputFrame (inputs, processor);
            nextInputPosition = inputStep;
            inputTime = 1.0;
            return;
        }

        // The slack makes a frame that falls exactly on this host sample belong to this call
        // despite rounding: at equal rates each call yields one frame, equal to its input.
        const double limit = inputTime + 1e-9;
        const double base = inputTime - 1.0;
        while (nextInputPosition <= limit)
        {
            double frac = nextInputPosition - base;
            frac = frac < 0.0 ? 0.0 : (frac > 1.0 ? 1.0 : frac);
            const auto f = (float) frac;
            Inputs frame = inputs; // a frame on this host sample is its input, to the bit
            if (f < 1.0f)
                for (int c = 0; c < InputChannels; ++c)
                    frame[(std::size_t) c] =
                        previousInput[(std::size_t) c] + (inputs[(std::size_t) c] - previousInput[(std::size_t) c]) * f;
            pushInputFrame (frame, processor);
            nextInputPosition += inputStep;
        }
        previousInput = inputs;
        inputTime += 1.0;
    }

    template <typename Processor> void pushInputFrame (const Inputs& frame, Processor& processor)
    {
        inputBlock[(std::size_t) blockFill] = processor.convertInput (frame);
        if (++blockFill == (std::uint64_t) BlockLength)
        {
            processor.processBlock (inputBlock);
            blockFill = 0;
        }
    }

    AdaptedFrame pop() noexcept
    {
        const AdaptedFrame frame = outputFifo[(std::size_t) fifoRead];
        fifoRead = (fifoRead + 1) & mask;
        --fifoCount;
        return frame;
    }

    const double internalRate;
    double hostRate = defaultPoolSampleRate;
    double outputStep = 1.0;
    double inputStep = 1.0;
    // Grow without bound while the module runs: as doubles they stay exact well below one host
    // sample for days.
    double inputTime = 0.0;
    double nextInputPosition = 0.0;
    Inputs previousInput{};
    bool inputPrimed = false;
    bool outputStarted = false;
    Block inputBlock{};
    std::uint64_t blockFill = 0;
    std::array<AdaptedFrame, (std::size_t) FifoCapacity> outputFifo{};
    int fifoRead = 0, fifoWrite = 0, fifoCount = 0;
    AdaptedFrame currentFrame, nextFrame;
    double outputPhase = 0.0;
};

} // namespace vemla::orvek
