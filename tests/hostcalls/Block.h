// One block's ProcessData as a host hands it to process(): stereo in and out, with every buffer,
// pointer array and struct the plug-in is given between canaries.
#pragma once

#include "Guarded.h"
#include "HostCall.h"

#include "vst3host/HostObjects.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <memory>

namespace vemla::orvek::hostcalls
{
using namespace vemla::orvek::vst3host;

class Block
{
public:
    // A block of `frames` samples a channel, as the host allocated it; the data claims the same
    // count until a row changes it.
    explicit Block (int32 frames);

    ProcessData& data() { return *processData; }
    AudioBusBuffers& inputBus() { return *inputs; }
    AudioBusBuffers& outputBus() { return *outputs; }
    ProcessContext& context() { return *processContext; }
    float* output (int channel) { return outputChannels[(size_t) channel]->get(); }

    // Room for the densest blocks the rows send: the notes on and off of 1,024 notes, and every
    // MIDI controller parameter of every channel changed once. A stream of many points on one
    // parameter goes through changes of its own (data().inputParameterChanges).
    BasicEventList<2048> events;
    BasicParameterChanges<2304, 4> changes;

    // Reports a write outside any of the memory the block gave the plug-in.
    void checkGuards (Report& report);
    // Reports NaN or infinity in the outputs the host allocated.
    void checkFinite (Report& report);
    // RMS of an output channel over samples [from, to).
    double rms (int channel, int32 from, int32 to);

    const int32 frames;

private:
    std::unique_ptr<Guarded<float>> inputChannels[2], outputChannels[2];
    Guarded<float*> inputPointers{ 2 }, outputPointers{ 2 };
    Guarded<AudioBusBuffers> inputs, outputs;
    Guarded<ProcessContext> processContext;
    Guarded<ProcessData> processData;
};
} // namespace vemla::orvek::hostcalls
