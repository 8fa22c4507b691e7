// orvek-rtcheck: a minimal VST3 host built with clang's RealtimeSanitizer. It loads the plug-in
// binary as a host does (factory, component, controller, connection, buses, setup, state) and
// calls the processor's process() from an audio callback marked nonblocking, so the sanitizer
// reports every allocation, lock or other blocking call the plug-in makes on the audio thread.
// It speaks the VST3 interfaces directly, without JUCE, so that the host adds nothing of its own
// to the real-time path: every block's audio, events, parameter changes and transport are
// prepared before the callback in fixed storage.
//
//   orvek-rtcheck BUNDLE [--rate HZ] [--block N] [--seconds S] STATE...
//   orvek-rtcheck --planted LIBRARY
//
// As in a DAW, audio runs on a thread of its own, started after the plug-in is loaded, while the
// host thread loads each STATE (host state for the plug-in; an empty file keeps the rack a new
// instance starts with) during playback; each rack then plays for S seconds with all 64 Rack
// Controls automated every block, notes, pitch bend and the mod wheel through the controller's
// MIDI mapping, host input and a running transport. Halfway through the racks, processing stops
// and starts again on a second new thread, as after an audio device change. So the first block
// on each new thread is checked too: a thread_local the plug-in touches there makes the loader
// allocate that thread's storage.
//
// The host also reports the first run of a function-local static's initialisation on the audio
// thread (its guard can lock): it interposes __cxa_guard_acquire, which the compiler calls only
// while a static is not yet initialised. --planted renders a small library that breaks both rules
// (see PlantedModule.cpp) the same way, to show that both are caught.

#include "vst3host/HostObjects.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// The interface ids this host uses (the base interfaces' ids come with the SDK's coreiids.cpp).
namespace Steinberg::Vst
{
DEF_CLASS_IID (IAudioProcessor)
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IConnectionPoint)
DEF_CLASS_IID (IEditController)
DEF_CLASS_IID (IEventList)
DEF_CLASS_IID (IHostApplication)
DEF_CLASS_IID (IMidiMapping)
DEF_CLASS_IID (IParamValueQueue)
DEF_CLASS_IID (IParameterChanges)
} // namespace Steinberg::Vst

using namespace vemla::orvek::vst3host;

namespace
{
// The host's audio callback: everything the plug-in does below it runs in a real-time context.
tresult processInRealTime (IAudioProcessor& processor, ProcessData& data) [[clang::nonblocking]]
{
    return processor.process (data);
}

std::vector<char> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

int fail (const std::string& message)
{
    std::cerr << "orvek-rtcheck: " << message << "\n";
    return 1;
}

// The audio side: plays blocks on its own thread until stopped. Everything a block needs lives
// here in fixed storage; the host thread reads only the atomic counters while audio runs.
class Playback
{
public:
    Playback (IAudioProcessor& processorIn, int blockSizeIn, double rateIn, std::vector<ParamID> rackControlsIn,
              std::vector<ParamID> midiControlsIn)
        : processor (processorIn),
          blockSize (blockSizeIn),
          rate (rateIn),
          rackControls (std::move (rackControlsIn)),
          midiControls (std::move (midiControlsIn))
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            in[ch].assign ((size_t) blockSize, 0.0f);
            out[ch].assign ((size_t) blockSize, 0.0f);
            inChannels[ch] = in[ch].data();
            outChannels[ch] = out[ch].data();
        }
        inputBus.numChannels = outputBus.numChannels = 2;
        inputBus.channelBuffers32 = inChannels;
        outputBus.channelBuffers32 = outChannels;

        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = &parameterChanges;
        data.inputEvents = &events;
        data.processContext = &context;
    }

    // A new audio thread, as a host starts one for its audio device.
    void start()
    {
        running = true;
        thread = std::thread ([this] {
            while (running.load())
                renderBlock();
        });
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Waits until the audio thread has rendered the block with this count; false after a minute
    // without progress (a plug-in that hangs).
    bool waitForBlocks (long count) const
    {
        auto last = blocksRendered.load();
        auto lastChange = std::chrono::steady_clock::now();
        while (last < count)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            const auto now = blocksRendered.load();
            if (now != last)
                lastChange = std::chrono::steady_clock::now();
            else if (std::chrono::steady_clock::now() - lastChange > std::chrono::minutes (1))
                return false;
            last = now;
        }
        return true;
    }

    std::atomic<long> blocksRendered { 0 };
    std::atomic<long> nonFiniteSamples { 0 };
    std::atomic<long> failedBlocks { 0 };
    size_t rackControlCount() const { return rackControls.size(); }
    size_t midiControlCount() const { return midiControls.size(); }

private:
    void renderBlock()
    {
        const long block = blocksRendered.load();
        const auto start = (int64) block * blockSize;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                in[ch][(size_t) i] = 0.5f * std::sin (0.05f * (float) (start + i));

        events.clear();
        static constexpr int16 chord[] = { 48, 55, 60, 64, 67, 72 };
        if (block % 24 == 0 || block % 24 == 16)
            for (auto pitch : chord)
                events.note (block % 24 == 0, pitch, block % 24 == 0 ? 0 : blockSize / 2);

        parameterChanges.clear();
        for (size_t k = 0; k < rackControls.size(); ++k)
            parameterChanges.add (rackControls[k], 0, 0.5 + 0.5 * std::sin (0.2 * (double) block + (double) k));
        for (size_t k = 0; k < midiControls.size(); ++k)
            parameterChanges.add (midiControls[k], blockSize / 3, 0.5 + 0.4 * std::sin (0.3 * (double) block + (double) k));

        context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid
                      | ProcessContext::kTimeSigValid | ProcessContext::kBarPositionValid;
        context.sampleRate = rate;
        context.projectTimeSamples = start;
        context.tempo = 128.0;
        context.projectTimeMusic = (double) start / rate * context.tempo / 60.0;
        context.barPositionMusic = std::floor (context.projectTimeMusic / 4.0) * 4.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;

        if (processInRealTime (processor, data) != kResultTrue)
            ++failedBlocks;
        long nonFinite = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (float sample : out[ch])
                nonFinite += std::isfinite (sample) ? 0 : 1;
        nonFiniteSamples += nonFinite;
        ++blocksRendered;
    }

    IAudioProcessor& processor;
    const int blockSize;
    const double rate;
    const std::vector<ParamID> rackControls, midiControls;

    std::vector<float> in[2], out[2];
    float* inChannels[2] {};
    float* outChannels[2] {};
    AudioBusBuffers inputBus {}, outputBus {};
    ParameterChanges parameterChanges;
    EventList events;
    ProcessContext context {};
    ProcessData data {};

    std::atomic<bool> running { false };
    std::thread thread;
};

// --planted: a library that breaks the rules, called as the plug-in is, on two new threads.
using PlantedCall = int (*) (int);

int callPlantedInRealTime (PlantedCall threadLocal, PlantedCall guardedStatic, int x) [[clang::nonblocking]]
{
    return threadLocal (x) + guardedStatic (x);
}

int renderPlanted (const std::string& path)
{
    void* library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return fail ("cannot load " + path + ": " + dlerror());
    auto threadLocal = reinterpret_cast<PlantedCall> (dlsym (library, "orvekPlantedThreadLocal"));
    auto guardedStatic = reinterpret_cast<PlantedCall> (dlsym (library, "orvekPlantedGuardedStatic"));
    if (threadLocal == nullptr || guardedStatic == nullptr)
        return fail ("not the planted library: " + path);
    for (int run = 1; run <= 2; ++run)
    {
        int result = 0;
        std::thread audio ([&] {
            for (int block = 0; block < 4; ++block)
                result += callPlantedInRealTime (threadLocal, guardedStatic, block);
        });
        audio.join();
        std::cout << "rendered the planted library on audio thread " << run << " (" << result << ")" << std::endl;
    }
    return 0;
}

// The real __cxa_guard_acquire, found once before any audio runs (a plain pointer: no guard of its own).
int (*realGuardAcquire) (__cxxabiv1::__guard*) = nullptr;

void findRealGuardAcquire()
{
    if (realGuardAcquire == nullptr)
        realGuardAcquire = reinterpret_cast<int (*) (__cxxabiv1::__guard*)> (dlsym (RTLD_NEXT, "__cxa_guard_acquire"));
}
} // namespace

extern "C" void __rtsan_notify_intercepted_call (const char* interceptedFunctionName);

// The compiler calls this only while a function-local static is not yet initialised. On the audio
// thread that first run can lock, and its initialiser may allocate: report it, then go on.
// The host exports it (scripts/rtcheck links with --export-dynamic-symbol), so the plug-in's
// calls reach it before the C++ runtime's.
namespace __cxxabiv1
{
extern "C" int __cxa_guard_acquire (__guard* guard)
{
    __rtsan_notify_intercepted_call ("__cxa_guard_acquire");
    findRealGuardAcquire();
    return realGuardAcquire (guard);
}
} // namespace __cxxabiv1

int main (int argc, char* argv[])
{
    findRealGuardAcquire();
    if (argc == 3 && std::string (argv[1]) == "--planted")
        return renderPlanted (argv[2]);

    std::string bundle;
    double rate = 48000.0, seconds = 0.25;
    int blockSize = 128;
    std::vector<std::string> states;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rate" && hasValue) rate = std::atof (argv[++i]);
        else if (arg == "--block" && hasValue) blockSize = std::atoi (argv[++i]);
        else if (arg == "--seconds" && hasValue) seconds = std::atof (argv[++i]);
        else if (bundle.empty()) bundle = arg;
        else states.push_back (arg);
    }
    if (bundle.empty() || states.empty() || rate <= 0.0 || blockSize <= 0 || blockSize > 8192 || seconds <= 0.0)
        return fail ("usage: orvek-rtcheck BUNDLE [--rate HZ] [--block N] [--seconds S] STATE...\n"
                     "       orvek-rtcheck --planted LIBRARY");
    auto module = loadModule (bundle);
    if (! module.error.empty())
        return fail (module.error);
    auto* factory = module.factory;

    HostApplication hostApplication ("orvek-rtcheck");
    IComponent* component = nullptr;
    if (TUID componentId; findClass (*factory, kVstAudioEffectClass, componentId))
        factory->createInstance (componentId, IComponent::iid, reinterpret_cast<void**> (&component));
    if (component == nullptr || component->initialize (&hostApplication) != kResultOk)
        return fail ("the plug-in's component could not be created");

    TUID controllerId;
    IEditController* controller = nullptr;
    if (component->getControllerClassId (controllerId) == kResultTrue)
        factory->createInstance (controllerId, IEditController::iid, reinterpret_cast<void**> (&controller));
    if (controller == nullptr || controller->initialize (&hostApplication) != kResultOk)
        return fail ("the plug-in's controller could not be created");
    auto* componentConnection = queryFrom<IConnectionPoint> (component);
    auto* controllerConnection = queryFrom<IConnectionPoint> (controller);
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }

    auto* processor = queryFrom<IAudioProcessor> (component);
    if (processor == nullptr)
        return fail ("the plug-in has no audio processor");
    SpeakerArrangement stereo = SpeakerArr::kStereo, inputs[] = { stereo }, outputs[] = { stereo };
    if (processor->setBusArrangements (inputs, 1, outputs, 1) != kResultTrue)
        return fail ("the plug-in refuses stereo in and out");
    component->activateBus (kAudio, kInput, 0, true);
    component->activateBus (kAudio, kOutput, 0, true);
    component->activateBus (kEvent, kInput, 0, true);
    ProcessSetup setup { kRealtime, kSample32, blockSize, rate };
    if (processor->setupProcessing (setup) != kResultOk)
        return fail ("the plug-in refuses the process setup");
    component->setActive (true);
    processor->setProcessing (true);

    // The 64 Rack Controls, and the parameters the controller maps pitch bend and the mod wheel to.
    std::vector<ParamID> rackControls;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & ParameterInfo::kCanAutomate) != 0
            && toAscii (info.title).rfind ("Rack Control", 0) == 0)
            rackControls.push_back (info.id);
    }
    std::vector<ParamID> midiControls;
    if (auto* mapping = queryFrom<IMidiMapping> (controller))
    {
        for (CtrlNumber number : { (CtrlNumber) kPitchBend, (CtrlNumber) 1, (CtrlNumber) kCtrlExpression })
        {
            ParamID id = 0;
            if (mapping->getMidiControllerAssignment (0, 0, number, id) == kResultTrue)
                midiControls.push_back (id);
        }
        mapping->release();
    }

    // Audio starts on its own thread once the plug-in is loaded and active; the host thread loads
    // each rack while it plays. Halfway through, the device "changes": processing stops, the
    // plug-in is set up again and audio goes on on a second new thread.
    Playback playback (*processor, blockSize, rate, std::move (rackControls), std::move (midiControls));
    playback.start();

    const auto blocks = (long) std::ceil (seconds * rate / blockSize);
    const size_t middleRack = states.size() / 2;
    int failures = 0;
    for (size_t rack = 0; rack < states.size(); ++rack)
    {
        const auto& statePath = states[rack];
        const auto bytes = readFile (statePath);
        if (! bytes.empty())
        {
            MemoryStream state (bytes), controllerState (bytes);
            if (component->setState (&state) != kResultOk)
            {
                playback.stop();
                return fail ("the plug-in refused the state in " + statePath);
            }
            controller->setComponentState (&controllerState);
        }

        const long first = playback.blocksRendered.load();
        const long nonFiniteBefore = playback.nonFiniteSamples.load();
        bool rendered = playback.waitForBlocks (first + (rack == middleRack ? blocks / 2 : blocks));
        if (rendered && rack == middleRack)
        {
            playback.stop();
            processor->setProcessing (false);
            component->setActive (false);
            if (processor->setupProcessing (setup) != kResultOk)
                return fail ("the plug-in refuses the process setup after the device change");
            component->setActive (true);
            processor->setProcessing (true);
            const long resumed = playback.blocksRendered.load();
            playback.start();
            std::cout << "audio moved to a second new thread" << std::endl;
            rendered = playback.waitForBlocks (resumed + blocks - blocks / 2);
        }
        if (! rendered)
        {
            playback.stop();
            return fail ("the audio thread stopped making progress with " + statePath);
        }

        std::cout << "rendered " << statePath << " (" << playback.rackControlCount() << " Rack Controls and "
                  << playback.midiControlCount() << " MIDI controllers automated)" << std::endl;
        if (const long nonFinite = playback.nonFiniteSamples.load() - nonFiniteBefore; nonFinite > 0)
        {
            std::cout << "  " << nonFinite << " samples were not finite" << std::endl;
            ++failures;
        }
    }
    playback.stop();
    failures += (int) playback.failedBlocks.load();

    processor->setProcessing (false);
    component->setActive (false);
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
        componentConnection->release();
        controllerConnection->release();
    }
    processor->release();
    controller->terminate();
    controller->release();
    component->terminate();
    component->release();
    exitModule (module);
    return failures == 0 ? 0 : fail (std::to_string (failures) + " blocks or racks failed");
}
