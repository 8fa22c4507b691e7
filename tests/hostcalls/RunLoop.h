// The host's UI loop as a plug-in's editor sees it on Linux: the run loop a frame offers, whose
// file descriptors and timers the host serves on its own UI thread. A plug-in that registers here
// makes that thread its message thread. Registrations may come from any thread and from inside a
// handler; the handlers are called with no lock held.
#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace vemla::orvek::hostcalls
{
using namespace Steinberg;

class RunLoop : public Linux::IRunLoop
{
public:
    using Clock = std::chrono::steady_clock;

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override;

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Serves the descriptors that are ready and the timers that are due, waiting for them, until
    // the time is up or `done` answers true (asked after each round).
    void run (Clock::duration duration, const std::function<bool()>& done = {});

    // Whether anything is registered: the plug-in has taken the loop.
    bool hasHandlers() const;

private:
    struct Watch
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    struct Timer
    {
        Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    // One round: waits at most until `until` for a descriptor or a timer, then serves them.
    void serve (Clock::time_point until);

    mutable std::mutex mutex; // guards the lists, never held while a handler runs
    std::vector<Watch> watches;
    std::vector<Timer> timers;
};
} // namespace vemla::orvek::hostcalls
