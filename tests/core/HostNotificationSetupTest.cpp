// Inside one of the host's calls into the plug-in (a state, an activation, a processing setup) the
// host hears nothing on the thread that makes it: its framework drops a gesture's end inside a
// state call, and a host may answer a callback by handing a setup to another thread and waiting
// for it, which would wait for the call it is still in. What edits queued meanwhile, or had queued
// before, goes out from the message thread once the call has returned, never from inside it. A
// call on another thread holds nothing back: the host hears the news while that call runs.

#include "core/ProcessorTestRig.h"
#include "support/HostHearing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <thread>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using Kind = HostHearing::Kind;

struct Case
{
    const char* name;
    bool callOnAnotherThread; // else on the message thread, as a host whose UI thread it is
    bool editOnAnotherThread; // a finished load or a host's thread; else the user's edit
    int nesting;              // calls made inside one another
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}

// An edit with an undo step tells the host the state changed.
void editWithUndoStep (OrvekProcessor& p)
{
    const auto edit = p.beginEdit();
    p.pushUndoCheckpoint();
}

int heardOfKind (const HostHearing& hearing, Kind kind, int index = -1)
{
    int n = 0;
    for (const auto& h : hearing.heard())
        if (h.kind == kind && (index < 0 || h.index == index))
            ++n;
    return n;
}

bool heardStateChange (const HostHearing& hearing)
{
    return heardOfKind (hearing, Kind::stateChanged) > 0;
}

bool heardOnlyFromTheMessageThread (const HostHearing& hearing)
{
    for (const auto& h : hearing.heard())
        if (! h.onMessageThread)
            return false;
    return true;
}

// Runs calls on a thread of its own, one at a time, each when the test asks for it.
class CallThread
{
public:
    CallThread() : thread ([this] { run(); }) {}
    ~CallThread()
    {
        post ({});
        thread.join();
    }

    void call (std::function<void()> f)
    {
        post (std::move (f));
        while (pending.load())
            std::this_thread::yield();
    }

private:
    void post (std::function<void()> f)
    {
        next = std::move (f);
        last = ! next;
        pending = true;
    }

    void run()
    {
        for (;;)
        {
            while (! pending.load())
                std::this_thread::yield();
            if (last)
            {
                pending = false;
                return;
            }
            next();
            pending = false;
        }
    }

    std::function<void()> next;
    bool last = false;
    std::atomic<bool> pending{ false };
    std::thread thread;
};

class HostNotificationSetups : public ::testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (HostNotificationSetups, WhatAnEditQueuesLeavesFromTheMessageThreadOutsideItsOwnHostCalls)
{
    const auto& c = GetParam();
    ProcessorRig rig;
    auto& p = *rig.processor;
    ProcessorRig::pumpMessages (5);
    HostHearing hearing (p);

    CallThread callThread;
    const auto onCallThread = [&] (const std::function<void()>& f)
    {
        if (c.callOnAnotherThread)
            callThread.call (f);
        else
            f();
    };

    for (int i = 0; i < c.nesting; ++i)
        onCallThread ([&] { p.hostCallBegins(); });
    if (c.editOnAnotherThread)
        std::thread ([&] { editWithUndoStep (p); }).join();
    else
        editWithUndoStep (p);
    // An activation prepares the processor, which is an edit of its own.
    onCallThread ([&] { p.prepareToPlay (48000.0, 512); });

    if (c.callOnAnotherThread)
    {
        // The message thread is in no call of the host's: the news goes out while the other
        // thread's calls are still under way.
        EXPECT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return heardStateChange (hearing); }))
            << "another thread's host call held the news back";
        for (int i = 0; i < c.nesting; ++i)
            onCallThread ([&] { p.hostCallEnds(); });
    }
    else
    {
        // The message loop runs meanwhile (a host's modal loop inside its own call).
        ProcessorRig::pumpMessages (30);
        EXPECT_FALSE (heardStateChange (hearing)) << "heard from inside the host's call";
        for (int i = c.nesting; i-- > 1;)
        {
            p.hostCallEnds();
            ProcessorRig::pumpMessages (30);
            EXPECT_FALSE (heardStateChange (hearing)) << "heard while the outer call ran";
        }
        p.hostCallEnds();
        EXPECT_FALSE (heardStateChange (hearing)) << "heard from inside the call's own end";
        EXPECT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return heardStateChange (hearing); }))
            << "the host never heard of the state change";
    }
    EXPECT_TRUE (heardOnlyFromTheMessageThread (hearing));
}

INSTANTIATE_TEST_SUITE_P (
    Setups, HostNotificationSetups,
    ::testing::Values (Case{ "activation_on_the_message_thread_edit_there", false, false, 1 },
                       Case{ "activation_on_the_message_thread_load_landing_on_another", false, true, 1 },
                       Case{ "call_inside_a_call_on_the_message_thread", false, false, 2 },
                       Case{ "activation_on_another_thread_edit_on_the_message_thread", true, false, 1 },
                       Case{ "activation_on_another_thread_load_landing_on_a_third", true, true, 1 },
                       Case{ "call_inside_a_call_on_another_thread", true, true, 2 }),
    [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });

// A Rack Control's drag the host heard begin, and a state the host restores on its UI thread: the
// drag ends before the restore (its end waiting for another thread's setup), or the restore ends
// it. Either way the end goes out once the host's call has returned, never from inside it, and
// the host hears every begun gesture end, once.
TEST (HostNotificationStateCalls, AGestureBegunBeforeAHostsRestoreEndsAfterIt)
{
    for (const bool dragEndsFirst : { true, false })
    {
        SCOPED_TRACE (dragEndsFirst ? "the drag ends, then the host restores" : "the host restores mid-drag");
        ProcessorRig rig;
        auto& p = *rig.processor;
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        ProcessorRig::pumpMessages (5);
        HostHearing hearing (p);
        constexpr int control = 0;

        ASSERT_TRUE (p.beginHostControlGesture (control, std::nullopt));
        ASSERT_EQ (heardOfKind (hearing, Kind::begin, control), 1) << "the host did not hear the drag begin";

        p.hostCallBegins();
        if (dragEndsFirst)
            p.endHostControlGesture (control);
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (heardOfKind (hearing, Kind::end, control), 0) << "sent from inside the host's state call";
        p.hostCallEnds();
        EXPECT_EQ (heardOfKind (hearing, Kind::end, control), 0) << "sent from inside the call's own end";

        EXPECT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return heardOfKind (hearing, Kind::end, control) > 0; }))
            << "the host never heard the gesture end";
        ProcessorRig::pumpMessages (20);
        EXPECT_EQ (heardOfKind (hearing, Kind::end, control), 1);
        EXPECT_TRUE (heardOnlyFromTheMessageThread (hearing));
        if (! dragEndsFirst)
        {
            // A drag the restore ended is over: its own end later tells the host nothing more.
            p.endHostControlGesture (control);
            ProcessorRig::pumpMessages (20);
            EXPECT_EQ (heardOfKind (hearing, Kind::end, control), 1);
        }
    }
}
