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

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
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

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Objects the host owns for the whole run: no reference counting.
#define ORVEK_FIXED_LIFETIME_UNKNOWN(Interface)                                                        \
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override                       \
    {                                                                                                  \
        if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid)) \
        {                                                                                              \
            *object = this;                                                                            \
            return kResultOk;                                                                          \
        }                                                                                              \
        *object = nullptr;                                                                             \
        return kNoInterface;                                                                           \
    }                                                                                                  \
    uint32 PLUGIN_API addRef() override { return 1; }                                                  \
    uint32 PLUGIN_API release() override { return 1; }

class HostApplication : public IHostApplication
{
public:
    tresult PLUGIN_API getName (String128 name) override
    {
        const char* text = "orvek-rtcheck";
        for (size_t i = 0; i <= std::strlen (text); ++i)
            name[i] = (char16) text[i];
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kNotImplemented;
    }
    ORVEK_FIXED_LIFETIME_UNKNOWN (IHostApplication)
};

// Host state handed to setState / setComponentState.
class StateStream : public IBStream, public ISizeableStream
{
public:
    explicit StateStream (std::vector<char> bytesIn) : bytes (std::move (bytesIn)) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32) std::min<int64> (std::max (numBytes, 0), (int64) bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void*, int32, int32* numBytesWritten) override
    {
        if (numBytesWritten != nullptr)
            *numBytesWritten = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekCur ? position : mode == kIBSeekEnd ? (int64) bytes.size() : 0;
        position = std::clamp<int64> (base + pos, 0, (int64) bytes.size());
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultTrue;
    }
    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64) bytes.size();
        return kResultTrue;
    }
    tresult PLUGIN_API setStreamSize (int64) override { return kResultFalse; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *object = static_cast<IBStream*> (this);
        else if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
            *object = static_cast<ISizeableStream*> (this);
        else
            *object = nullptr;
        return *object != nullptr ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<char> bytes;
    int64 position = 0;
};

class ParameterQueue : public IParamValueQueue
{
public:
    void reset (ParamID idIn)
    {
        id = idIn;
        count = 0;
    }

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;
        sampleOffset = points[(size_t) index].offset;
        value = points[(size_t) index].value;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint (int32 sampleOffset, ParamValue value, int32& index) override
    {
        if (count >= (int32) points.size())
            return kResultFalse;
        points[(size_t) count] = { sampleOffset, value };
        index = count++;
        return kResultTrue;
    }
    ORVEK_FIXED_LIFETIME_UNKNOWN (IParamValueQueue)

private:
    struct Point
    {
        int32 offset;
        ParamValue value;
    };
    ParamID id = 0;
    int32 count = 0;
    std::array<Point, 4> points {};
};

class ParameterChanges : public IParameterChanges
{
public:
    void clear() { used = 0; }

    int32 PLUGIN_API getParameterCount() override { return used; }
    IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override
    {
        for (int32 i = 0; i < used; ++i)
            if (queues[(size_t) i].getParameterId() == id)
                return &queues[(size_t) (index = i)];
        if (used >= (int32) queues.size())
            return nullptr;
        queues[(size_t) used].reset (id);
        index = used;
        return &queues[(size_t) used++];
    }
    ORVEK_FIXED_LIFETIME_UNKNOWN (IParameterChanges)

    void add (ParamID id, int32 offset, double value)
    {
        int32 index = 0, point = 0;
        if (auto* queue = addParameterData (id, index))
            queue->addPoint (offset, value, point);
    }

private:
    std::array<ParameterQueue, 128> queues {};
    int32 used = 0;
};

class EventList : public IEventList
{
public:
    void clear() { count = 0; }

    int32 PLUGIN_API getEventCount() override { return count; }
    tresult PLUGIN_API getEvent (int32 index, Event& e) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;
        e = events[(size_t) index];
        return kResultTrue;
    }
    tresult PLUGIN_API addEvent (Event& e) override
    {
        if (count >= (int32) events.size())
            return kResultFalse;
        events[(size_t) count++] = e;
        return kResultTrue;
    }
    ORVEK_FIXED_LIFETIME_UNKNOWN (IEventList)

    void note (bool on, int16 pitch, int32 offset)
    {
        Event e {};
        e.busIndex = 0;
        e.sampleOffset = offset;
        if (on)
        {
            e.type = Event::kNoteOnEvent;
            e.noteOn = { 0, pitch, 0.0f, 0.8f, 0, -1 };
        }
        else
        {
            e.type = Event::kNoteOffEvent;
            e.noteOff = { 0, pitch, 0.0f, -1, 0.0f };
        }
        addEvent (e);
    }

private:
    std::array<Event, 64> events {};
    int32 count = 0;
};

// The host's audio callback: everything the plug-in does below it runs in a real-time context.
tresult processInRealTime (IAudioProcessor& processor, ProcessData& data) [[clang::nonblocking]]
{
    return processor.process (data);
}

std::string toAscii (const String128 text)
{
    std::string out;
    for (size_t i = 0; i < 128 && text[i] != 0; ++i)
        out += text[i] < 128 ? (char) text[i] : '?';
    return out;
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

template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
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
    // The binary inside the bundle: <bundle>/Contents/x86_64-linux/<name>.so
    auto name = bundle;
    while (! name.empty() && name.back() == '/')
        name.pop_back();
    name = name.substr (name.find_last_of ('/') + 1);
    name = name.substr (0, name.rfind (".vst3"));
    const auto binary = bundle + "/Contents/x86_64-linux/" + name + ".so";

    void* library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return fail ("cannot load " + binary + ": " + dlerror());
    using ModuleEntry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*) ();
    auto moduleEntry = reinterpret_cast<ModuleEntry> (dlsym (library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
    if (moduleEntry == nullptr || getFactory == nullptr || ! moduleEntry (library))
        return fail ("not a VST3 module: " + binary);
    auto* factory = getFactory();
    if (factory == nullptr)
        return fail ("no plug-in factory in " + binary);

    HostApplication hostApplication;
    IComponent* component = nullptr;
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, IComponent::iid, reinterpret_cast<void**> (&component));
    }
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
            StateStream state (bytes), controllerState (bytes);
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
    factory->release();
    if (auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
        moduleExit();
    return failures == 0 ? 0 : fail (std::to_string (failures) + " blocks or racks failed");
}
