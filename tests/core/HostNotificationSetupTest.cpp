// While a host's setup runs (an activation, a processing setup, on the message thread or another),
// the host hears nothing: it holds its setup turn, and a host may answer a callback by handing a
// setup to another thread and waiting for it, which would wait for that turn for ever. What edits
// queued meanwhile, or had queued before, goes out from the message thread once the last setup has
// ended, never from inside the setup's own call.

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
struct Case
{
    const char* name;
    bool setupOnAnotherThread; // else on the message thread, as a host whose UI thread it is
    bool editOnAnotherThread;  // a finished load or a host's thread; else the user's edit
    int nesting;               // setups made inside one another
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

bool heardStateChange (const HostHearing& hearing)
{
    for (const auto& h : hearing.heard())
        if (h.kind == HostHearing::Kind::stateChanged)
            return true;
    return false;
}

bool heardOnlyFromTheMessageThread (const HostHearing& hearing)
{
    for (const auto& h : hearing.heard())
        if (! h.onMessageThread)
            return false;
    return true;
}

// Runs calls on a thread of its own, one at a time, each when the test asks for it.
class SetupThread
{
public:
    SetupThread() : thread ([this] { run(); }) {}
    ~SetupThread()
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

TEST_P (HostNotificationSetups, WhatAnEditQueuesWaitsForTheLastSetupToEndAndLeavesFromTheMessageThread)
{
    const auto& c = GetParam();
    ProcessorRig rig;
    auto& p = *rig.processor;
    ProcessorRig::pumpMessages (5);
    HostHearing hearing (p);

    SetupThread setupThread;
    const auto onSetupThread = [&] (const std::function<void()>& f)
    {
        if (c.setupOnAnotherThread)
            setupThread.call (f);
        else
            f();
    };

    for (int i = 0; i < c.nesting; ++i)
        onSetupThread ([&] { p.hostSetupBegins(); });
    if (c.editOnAnotherThread)
        std::thread ([&] { editWithUndoStep (p); }).join();
    else
        editWithUndoStep (p);
    // An activation prepares the processor, which is an edit of its own.
    onSetupThread ([&] { p.prepareToPlay (48000.0, 512); });

    // The message loop runs meanwhile (a setup on another thread, or a host's own loop).
    ProcessorRig::pumpMessages (30);
    EXPECT_FALSE (heardStateChange (hearing)) << "heard while a setup ran";

    for (int i = c.nesting; i-- > 1;)
    {
        onSetupThread ([&] { p.hostSetupEnds(); });
        ProcessorRig::pumpMessages (30);
        EXPECT_FALSE (heardStateChange (hearing)) << "heard while the outer setup ran";
    }
    onSetupThread ([&] { p.hostSetupEnds(); });
    EXPECT_FALSE (heardStateChange (hearing)) << "heard from inside the setup's own call";

    EXPECT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return heardStateChange (hearing); }))
        << "the host never heard of the state change";
    EXPECT_TRUE (heardOnlyFromTheMessageThread (hearing));
}

INSTANTIATE_TEST_SUITE_P (
    Setups, HostNotificationSetups,
    ::testing::Values (Case{ "activation_on_the_message_thread_edit_there", false, false, 1 },
                       Case{ "activation_on_the_message_thread_load_landing_on_another", false, true, 1 },
                       Case{ "setup_inside_a_setup_on_the_message_thread", false, false, 2 },
                       Case{ "activation_on_another_thread_edit_on_the_message_thread", true, false, 1 },
                       Case{ "activation_on_another_thread_load_landing_on_a_third", true, true, 1 },
                       Case{ "setup_inside_a_setup_on_another_thread", true, true, 2 }),
    [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });
