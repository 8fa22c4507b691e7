// A host's engine thread: it makes the setups the UI thread hands it, one at a time, while the UI
// thread waits for each with a limit, as a host that moves its audio engine's changes off the UI
// thread does. A setup that outlives the limit keeps running; the thread takes no other until it
// ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vemla::orvek::hostcalls
{
class EngineThread
{
public:
    EngineThread() : thread ([this] { serve(); }) {}

    // Waits for a setup still running, then stops.
    ~EngineThread()
    {
        {
            const std::scoped_lock lock (mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    EngineThread (const EngineThread&) = delete;
    EngineThread& operator= (const EngineThread&) = delete;

    enum class Handed
    {
        finished,
        timedOut,
        busy // an earlier setup has not ended yet: this one was not handed over
    };

    Handed runAndWait (std::function<void()> setup, std::chrono::milliseconds limit)
    {
        std::unique_lock lock (mutex);
        if (busy)
            return Handed::busy;
        pending = std::move (setup);
        busy = true;
        const auto ticket = ++handed;
        changed.notify_all();
        return changed.wait_for (lock, limit, [&] { return finished >= ticket; }) ? Handed::finished : Handed::timedOut;
    }

    // Until a setup that outlived its limit has ended.
    void waitUntilIdle()
    {
        std::unique_lock lock (mutex);
        changed.wait (lock, [this] { return ! busy; });
    }

private:
    void serve()
    {
        std::unique_lock lock (mutex);
        for (;;)
        {
            changed.wait (lock, [this] { return stopping || pending; });
            if (! pending)
                return;
            auto setup = std::move (pending);
            pending = nullptr;
            // The setup calls into the plug-in, which may call the host back: no lock held.
            lock.unlock();
            setup();
            lock.lock();
            busy = false;
            ++finished;
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> pending;
    bool busy = false, stopping = false;
    unsigned long handed = 0, finished = 0;
    std::thread thread; // last: it starts once the rest is made
};
} // namespace vemla::orvek::hostcalls
