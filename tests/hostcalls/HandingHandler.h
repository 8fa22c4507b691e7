// The host's component handler, made on the host's UI thread. It answers every restartComponent
// and setDirty as a host that moves its engine's changes off the UI thread does: it hands a setup
// to its engine thread and waits for it, at most a limit, then goes on. It notes what it hears:
// a setup that did not end in time (a deadlock: the plug-in holds what the setup needs while it
// calls the host), a call made while the host was inside a setup of its own, a call from another
// thread, and the news of a changed state heard on the UI thread.
#pragma once

#include "EngineThread.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vemla::orvek::hostcalls
{
using namespace Steinberg;

class HandingHandler : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
public:
    HandingHandler (std::string setupName, std::function<void()> setup, std::chrono::milliseconds limit);

    // Marks a setup the host makes on its UI thread, named as the host calls it, while it lasts.
    class HostSetup
    {
    public:
        HostSetup (HandingHandler& handler, const char* name);
        ~HostSetup();
        HostSetup (const HostSetup&) = delete;
        HostSetup& operator= (const HostSetup&) = delete;

    private:
        HandingHandler& owner;
    };

    struct Heard
    {
        int stateNews = 0; // setDirty (true) or restartComponent on the UI thread, outside the host's setups
        std::vector<std::string> faults;
    };
    // What was heard since the last take.
    Heard take();
    int stateNewsSoFar();

    // The engine thread, idle once a setup that outlived its limit has ended.
    void waitUntilIdle() { engine.waitUntilIdle(); }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override;

    tresult PLUGIN_API setDirty (TBool state) override;
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return kResultFalse; }
    tresult PLUGIN_API startGroupEdit() override { return kNotImplemented; }
    tresult PLUGIN_API finishGroupEdit() override { return kNotImplemented; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    void answer (const char* call, bool newsOfState);
    void note (const std::string& fault, bool newsOfState);

    const std::string setupName;
    const std::function<void()> setup;
    const std::chrono::milliseconds limit;
    const std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<const char*> hostSetup{ nullptr }; // the UI thread's setup under way

    std::mutex heardMutex; // guards heard alone, never held across a call
    Heard heard;
    EngineThread engine; // last: it stops, ending its setup, before the rest goes
};
} // namespace vemla::orvek::hostcalls
