#pragma once
// The threads inside some call, each as often as its calls nest, so that a thread can ask whether
// it is itself inside one: a flag that one thread's call sets would also mask what other threads do
// meanwhile. Lock-free and allocation-free, so that any thread may enter, leave and ask.

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace vemla::orvek
{

class ThreadsInCall
{
public:
    // The calling thread enters a call.
    void enter() noexcept;
    // The calling thread leaves the call it entered last.
    void leave() noexcept;
    // Whether the calling thread is inside a call.
    bool includesCallingThread() const noexcept;

    struct Scope
    {
        explicit Scope (ThreadsInCall& t) : threads (t) { threads.enter(); }
        ~Scope() { threads.leave(); }
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
        ThreadsInCall& threads;
    };

private:
    // One entry per call under way. More calls at once than entries (a host that nests deeper or
    // calls from more threads than any does) count apart, and then every thread counts as inside:
    // what waits for a call to end waits a little longer, and is never lost.
    static constexpr int maxEntries = 32;
    std::array<std::atomic<juce::Thread::ThreadID>, maxEntries> entries{};
    std::atomic<int> beyondEntries{ 0 };
};

} // namespace vemla::orvek
