/*
 * Plays the host's UI loop for a plug-in: registrations fill two lists under a mutex, and run()
 * repeats serve() until time is up or `done` answers true. A round copies the watches, sleeps in
 * poll() until a descriptor is ready, a timer is due or 20 ms have passed, then calls descriptor
 * handlers before timer handlers. The lists may change while the lock is free, so each handler is
 * looked up again just before its call.
 */
#include "RunLoop.h"

#include <poll.h>

#include <algorithm>

namespace vemla::orvek::hostcalls
{
tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    const std::scoped_lock lock (mutex);
    watches.push_back ({ handler, fd });
    return kResultTrue;
}

// Removes every descriptor registered for this handler, and answers kResultFalse if there was
// none.
tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const std::scoped_lock lock (mutex);
    const auto removed = std::erase_if (watches, [handler] (const Watch& w) { return w.handler == handler; });
    return removed > 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // An interval of 0 would be due in every round, and poll() would never sleep.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    const auto interval = std::chrono::milliseconds (milliseconds);
    const std::scoped_lock lock (mutex);
    timers.push_back ({ handler, interval, Clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    const std::scoped_lock lock (mutex);
    const auto removed = std::erase_if (timers, [handler] (const Timer& t) { return t.handler == handler; });
    return removed > 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API RunLoop::queryInterface (const TUID iid, void** object)
{
    // No reference is added, as the count is fixed at 1: the loop's owner decides how long it
    // lives.
    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *object = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

bool RunLoop::hasHandlers() const
{
    const std::scoped_lock lock (mutex);
    return ! watches.empty();
}

void RunLoop::run (Clock::duration duration, const std::function<bool()>& done)
{
    // `done` is also asked before the first round, so a condition already met returns without
    // serving anything.
    const auto end = Clock::now() + duration;
    while (Clock::now() < end && ! (done && done()))
        serve (end);
}

void RunLoop::serve (Clock::time_point until)
{
    std::vector<Watch> watched;
    {
        const std::scoped_lock lock (mutex);
        watched = watches;
        for (const auto& timer : timers)
            until = std::min (until, timer.due);
    }
    // Short rounds, so that a caller's `done` is asked often and a registration made on another
    // thread is watched soon.
    until = std::min (until, Clock::now() + std::chrono::milliseconds (20));

    // Built in the order of `watched`, so index i means the same watch in both.
    std::vector<pollfd> fds;
    for (const auto& watch : watched)
        fds.push_back ({ watch.fd, POLLIN, 0 });
    // Rounded up, since 0.4 ms cut to 0 would spin until the timer is due. A negative timeout
    // would make poll() wait without end, hence the floor of 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds> (until - Clock::now());
    ::poll (fds.data(), fds.size(), (int) std::max<long> (wait.count(), 0));

    const auto stillWatched = [this] (const Watch& watch)
    {
        const std::scoped_lock lock (mutex);
        return std::any_of (watches.begin(), watches.end(),
                            [&] (const Watch& w) { return w.handler == watch.handler && w.fd == watch.fd; });
    };
    for (size_t i = 0; i < fds.size(); ++i)
        // A handler called before may have unregistered this one.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && stillWatched (watched[i]))
            watched[i].handler->onFDIsSet (watched[i].fd);

    std::vector<Linux::ITimerHandler*> due;
    {
        const std::scoped_lock lock (mutex);
        const auto now = Clock::now();
        for (auto& timer : timers)
            if (timer.due <= now)
            {
                due.push_back (timer.handler);
                // Counted from now, not from the missed time: a 10 ms timer served 35 ms late is
                // called once, not several times in a row.
                timer.due = now + timer.interval;
            }
    }
    const auto stillTimed = [this] (Linux::ITimerHandler* handler)
    {
        const std::scoped_lock lock (mutex);
        return std::any_of (timers.begin(), timers.end(), [&] (const Timer& t) { return t.handler == handler; });
    };
    for (auto* handler : due)
        if (stillTimed (handler))
            handler->onTimer();
}
} // namespace vemla::orvek::hostcalls
