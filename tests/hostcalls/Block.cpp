/*
 * Builds the ProcessData for one stereo block and afterwards inspects what the plug-in did to it.
 * The constructor fills guarded buffers first, then the pointer arrays, buses and transport that
 * refer to them, and last the ProcessData that ties all of it together. After a process call, the
 * checks report stray writes and non-finite output, and the level of a channel can be measured.
 */
#include "Block.h"

#include <cmath>

namespace vemla::orvek::hostcalls
{
Block::Block (int32 framesIn) : frames (framesIn)
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        inputChannels[ch] = std::make_unique<Guarded<float>> ((size_t) frames);
        outputChannels[ch] = std::make_unique<Guarded<float>> ((size_t) frames);
        // A quiet signal in, and outputs the plug-in must overwrite.
        for (int32 i = 0; i < frames; ++i)
            (*inputChannels[ch])[(size_t) i] = 0.1f * std::sin (0.05f * (float) i);
        outputChannels[ch]->fill (0.0f);
        inputPointers.set (inputChannels[ch]->get(), ch);
        outputPointers.set (outputChannels[ch]->get(), ch);
    }
    AudioBusBuffers bus;
    bus.numChannels = 2;
    bus.channelBuffers32 = inputPointers.get();
    inputs.set (bus);
    bus.channelBuffers32 = outputPointers.get();
    outputs.set (bus);

    ProcessContext transport{};
    // The project time is flagged valid and stays at 0 from the value initialisation; nothing here
    // advances it between calls.
    transport.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid |
                      ProcessContext::kTimeSigValid;
    transport.sampleRate = 48000.0;
    transport.tempo = 120.0;
    transport.timeSigNumerator = 4;
    transport.timeSigDenominator = 4;
    processContext.set (transport);

    // The struct points at this block's own changes and events, so the block must stay where it
    // was built while the plug-in uses it.
    ProcessData process;
    process.processMode = kRealtime;
    process.symbolicSampleSize = kSample32;
    process.numSamples = frames;
    process.numInputs = 1;
    process.numOutputs = 1;
    process.inputs = inputs.get();
    process.outputs = outputs.get();
    process.inputParameterChanges = &changes;
    process.inputEvents = &events;
    process.processContext = processContext.get();
    processData.set (process);
}

void Block::checkGuards (Report& report)
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        report.expect (inputChannels[ch]->guardsIntact(), "wrote outside input channel " + std::to_string (ch));
        report.expect (outputChannels[ch]->guardsIntact(), "wrote outside output channel " + std::to_string (ch));
    }
    report.expect (inputPointers.guardsIntact() && outputPointers.guardsIntact(),
                   "wrote outside a channel pointer array");
    report.expect (inputs.guardsIntact() && outputs.guardsIntact(), "wrote outside an AudioBusBuffers");
    report.expect (processContext.guardsIntact(), "wrote outside the ProcessContext");
    report.expect (processData.guardsIntact(), "wrote outside the ProcessData");
}

void Block::checkFinite (Report& report)
{
    // The scan covers the allocated frames, even where a row has changed numSamples.
    for (size_t ch = 0; ch < 2; ++ch)
        for (int32 i = 0; i < frames; ++i)
            if (! std::isfinite ((*outputChannels[ch])[(size_t) i]))
            {
                report.expect (false,
                               "output " + std::to_string (ch) + " is not finite at sample " + std::to_string (i));
                // One report is enough: a broken output could otherwise add one for each sample.
                return;
            }
}

double Block::rms (int channel, int32 from, int32 to)
{
    double sum = 0.0;
    for (int32 i = from; i < to; ++i)
        sum += (double) output (channel)[i] * output (channel)[i];
    // An empty or reversed range gives 0 instead of dividing by zero. Four samples of 0.5 sum to
    // 1.0, average 0.25 and give 0.5.
    return to > from ? std::sqrt (sum / (to - from)) : 0.0;
}
} // namespace vemla::orvek::hostcalls
