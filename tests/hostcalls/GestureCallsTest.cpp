// The host calls a plug-in makes while the user works its editor, which is attached through the
// host's run loop: the host's UI thread is the plug-in's message thread. A drag of a knob bound to
// Rack Control 01, made with the display's own pointer, ends while the host's engine thread
// deactivates the plug-in (the deactivation waits for a long block on its audio thread), and the
// host then restores a state on its UI thread without running its loop first; or the host
// restores a state while the knob is still held. The host must hear every beginEdit it heard
// ended, from its UI thread, never from inside one of its own calls. And while the engine thread
// sets the plug-in up back to back, the host must hear every state change on its UI thread.
// ORVEK_GESTURE_RUNS and ORVEK_DIRTY_RUNS set how many runs, ORVEK_LONG_BLOCK the long block's
// samples (a slower build needs fewer to outlast the drag's end).
// The rows need an X display with XTest: CTest runs them under a virtual one.

#include "Block.h"
#include "EditorWindow.h"
#include "HandlerSet.h"
#include "HostCall.h"
#include "HostSetups.h"
#include "Plugin.h"
#include "RunLoop.h"

#include "host/RealInput.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vemla::orvek::hostcalls
{
namespace
{
using namespace std::chrono_literals;
using vemla::orvek::host::movePointer;
using vemla::orvek::host::setPointerButton;

int runs()
{
    return countFromEnvironment ("ORVEK_GESTURE_RUNS", 20);
}

constexpr auto heardLimit = 10s;
const std::string knobRackName = "rack-with-a-knob-on-rack-control-01";

struct Point
{
    int x = 0, y = 0;
};

// Where the rack writer found the knob's centre in the editor; the host's window, and the editor
// in it, sit at the display's origin.
Point knobCentre()
{
    std::ifstream in (std::string (ORVEK_HOST_CALL_RACKS) + "/000-" + knobRackName + ".knob");
    Point p;
    if (! (in >> p.x >> p.y))
        throw SetupError ("no knob centre beside " + knobRackName);
    return p;
}

// The host's component handler: counts what it hears per parameter, and notes calls off its UI
// thread and calls from inside one of its own calls into the plug-in.
class GestureHandler : public Vst::IComponentHandler
{
public:
    // Marks one of the host's calls on its UI thread while it lasts.
    struct HostCallScope
    {
        HostCallScope (GestureHandler& h, const char* name) : handler (h) { handler.inside = name; }
        ~HostCallScope() { handler.inside = nullptr; }
        GestureHandler& handler;
    };

    int begins (ParamID id) { return countOf (id).begins; }
    int ends (ParamID id) { return countOf (id).ends; }
    int dirties()
    {
        const std::scoped_lock lock (mutex);
        return dirtyCount;
    }
    std::vector<std::string> faults()
    {
        const std::scoped_lock lock (mutex);
        return noted;
    }

    tresult PLUGIN_API beginEdit (ParamID id) override
    {
        hear ("beginEdit");
        const std::scoped_lock lock (mutex);
        ++counts[id].begins;
        return kResultOk;
    }
    tresult PLUGIN_API performEdit (ParamID, Vst::ParamValue) override
    {
        hear ("performEdit");
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (ParamID id) override
    {
        hear ("endEdit");
        const std::scoped_lock lock (mutex);
        ++counts[id].ends;
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent (int32) override
    {
        hear ("restartComponent");
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) ||
            FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2::iid))
        {
            *object = &second;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    struct Counts
    {
        int begins = 0, ends = 0;
    };
    struct Second : Vst::IComponentHandler2
    {
        explicit Second (GestureHandler& h) : owner (h) {}
        tresult PLUGIN_API setDirty (TBool state) override
        {
            owner.hear ("setDirty");
            if (state != 0)
            {
                const std::scoped_lock lock (owner.mutex);
                ++owner.dirtyCount;
            }
            return kResultOk;
        }
        tresult PLUGIN_API requestOpenEditor (FIDString) override { return kResultFalse; }
        tresult PLUGIN_API startGroupEdit() override { return kNotImplemented; }
        tresult PLUGIN_API finishGroupEdit() override { return kNotImplemented; }
        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            return owner.queryInterface (iid, object);
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        GestureHandler& owner;
    };

    Counts countOf (ParamID id)
    {
        const std::scoped_lock lock (mutex);
        return counts[id];
    }

    void hear (const char* call)
    {
        std::string fault;
        if (std::this_thread::get_id() != uiThread)
            fault = std::string ("the plug-in called the host's ") + call + " off the host's UI thread";
        else if (const char* in = inside.load())
            fault = std::string ("the plug-in called the host's ") + call + " from inside " + in;
        if (fault.empty())
            return;
        const std::scoped_lock lock (mutex);
        noted.push_back (fault);
    }

    const std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<const char*> inside{ nullptr };
    Second second{ *this };
    std::mutex mutex; // guards the counts and the faults, never held across a call
    std::map<ParamID, Counts> counts;
    std::vector<std::string> noted;
    int dirtyCount = 0;
};

// The host's audio thread in a block far longer than the setup promised, which it plays in pieces,
// while its engine thread stops processing and deactivates the plug-in: the deactivation waits for
// the block to end. Both threads are done once this has gone.
class DeactivationDuringALongBlock
{
public:
    explicit DeactivationDuringALongBlock (Instance& instance)
        : block (countFromEnvironment ("ORVEK_LONG_BLOCK", 1 << 20)),
          audio (
              [this, &instance]
              {
                  inBlock = true;
                  instance.processor->process (block.data());
              }),
          engine (
              [this, &instance]
              {
                  while (! inBlock.load())
                      std::this_thread::yield();
                  std::this_thread::sleep_for (10ms);
                  instance.processor->setProcessing (false);
                  instance.component->setActive (false);
              })
    {
        while (! inBlock.load())
            std::this_thread::yield();
        std::this_thread::sleep_for (20ms);
    }
    ~DeactivationDuringALongBlock()
    {
        audio.join();
        engine.join();
    }

private:
    Block block;
    std::atomic<bool> inBlock{ false };
    std::thread audio, engine;
};

// The host's engine thread setting the plug-in up back to back while it lives.
class BackToBackSetups
{
public:
    explicit BackToBackSetups (Instance& instance)
        : thread (
              [this, &instance]
              {
                  ProcessSetup setup{ kRealtime, kSample32, setupBlockSize, sampleRate };
                  while (! stop.load())
                  {
                      instance.processor->setupProcessing (setup);
                      ++made;
                  }
              })
    {
        while (made.load() == 0)
            std::this_thread::yield();
    }
    ~BackToBackSetups()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{ false };
    std::atomic<int> made{ 0 };
    std::thread thread;
};

class Drag
{
public:
    Drag (RunLoop& runLoop, Point from) : loop (runLoop), at (from)
    {
        if (! movePointer (at.x, at.y))
            throw SetupError ("no X display with XTest");
        loop.run (60ms);
        if (! setPointerButton (1, true))
            throw SetupError ("no X display with XTest");
        loop.run (40ms);
    }
    ~Drag()
    {
        if (held)
            setPointerButton (1, false);
    }
    // Up by a few pixels, with the loop served between the steps.
    void move (int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            at.y -= 3;
            movePointer (at.x, at.y);
            loop.run (20ms);
        }
    }
    // Lets the button go; the loop is not served.
    void letGo()
    {
        setPointerButton (1, false);
        held = false;
    }

private:
    RunLoop& loop;
    Point at;
    bool held = true;
};

enum class Restore
{
    afterTheDragEndsDuringADeactivation, // the drag ends while the engine thread deactivates; then setState
    whileTheKnobIsHeld                   // setState mid-drag; the drag ends after it
};

tresult dragAndRestore (Session& session, Report& report, Restore restore)
{
    auto& instance = session.instance();
    instance.arrange();
    instance.setUp();
    const auto knobRack = writtenRack (knobRackName);
    instance.load (knobRack);

    RunLoop loop;
    EditorWindow editor (*instance.controller, loop);
    loop.run (400ms);
    GestureHandler handler;
    const HandlerSet handlerSet (instance, handler);
    const auto control = instance.rackControl (1);
    const auto knob = knobCentre();

    for (int run = 0; run < runs() && report.faults.empty(); ++run)
    {
        const auto inRun = " (run " + std::to_string (run + 1) + " of " + std::to_string (runs()) + ")";
        const int begunBefore = handler.begins (control);
        {
            Drag drag (loop, knob);
            drag.move (6);
            loop.run (heardLimit, [&] { return handler.begins (control) > begunBefore; });
            if (handler.begins (control) == begunBefore)
                throw SetupError ("the drag on the knob reached no gesture of Rack Control 01" + inRun);

            if (restore == Restore::afterTheDragEndsDuringADeactivation)
            {
                {
                    const GestureHandler::HostCallScope inside (handler, "setActive");
                    instance.component->setActive (true);
                    instance.processor->setProcessing (true);
                }
                {
                    const DeactivationDuringALongBlock deactivation (instance);
                    drag.move (4);
                    drag.letGo();
                    loop.run (150ms);
                }
                // A new document of the same rack: the knob stays where it was.
                const GestureHandler::HostCallScope inside (handler, "setState");
                instance.load (knobRack);
            }
            else
            {
                {
                    const GestureHandler::HostCallScope inside (handler, "setState");
                    instance.load (knobRack);
                }
                loop.run (100ms);
                drag.move (2);
                drag.letGo();
            }
        }
        loop.run (heardLimit, [&] { return handler.ends (control) >= handler.begins (control); });
        loop.run (100ms);
        report.expect (handler.ends (control) == handler.begins (control),
                       "the host heard " + std::to_string (handler.begins (control)) + " beginEdit and " +
                           std::to_string (handler.ends (control)) + " endEdit of Rack Control 01" + inRun);
        for (const auto& fault : handler.faults())
            report.expect (false, fault + inRun);
        loop.run (200ms);
    }
    return kResultOk;
}

// Restores of racks naming files without their hashes, on the UI thread, while the engine thread
// sets the plug-in up back to back: once the plug-in has decoded the files, the host hears that
// its state changed, on its UI thread, each time.
tresult stateNewsDuringSetups (Session& session, Report& report)
{
    auto& instance = session.instance();
    instance.arrange();
    instance.setUp();

    RunLoop loop;
    EditorWindow editor (*instance.controller, loop);
    loop.run (200ms);
    GestureHandler handler;
    const HandlerSet handlerSet (instance, handler);
    const std::vector<char> racks[] = { writtenRack ("rack-naming-unhashed-files-a"),
                                        writtenRack ("rack-naming-unhashed-files-b") };

    const BackToBackSetups setups (instance);
    const int n = countFromEnvironment ("ORVEK_DIRTY_RUNS", 100);
    for (int run = 0; run < n && report.faults.empty(); ++run)
    {
        const auto inRun = " (run " + std::to_string (run + 1) + " of " + std::to_string (n) + ")";
        const int before = handler.dirties();
        {
            const GestureHandler::HostCallScope inside (handler, "setState");
            instance.load (racks[run % 2]);
        }
        loop.run (heardLimit, [&] { return handler.dirties() > before; });
        report.expect (handler.dirties() > before,
                       "the host did not hear of the state change the decodes made while the engine thread "
                       "set up" +
                           inRun);
        for (const auto& fault : handler.faults())
            report.expect (false, fault + inRun);
    }
    return kResultOk;
}

std::vector<HostCall> gestureCalls()
{
    return {
        { "knob_drag_ends_while_the_engine_thread_deactivates_then_setState_on_the_UI_thread", kResultOk,
          [] (Session& s, Report& r) { return dragAndRestore (s, r, Restore::afterTheDragEndsDuringADeactivation); },
          false, false, true },
        { "setState_on_the_UI_thread_while_the_knob_is_held", kResultOk,
          [] (Session& s, Report& r) { return dragAndRestore (s, r, Restore::whileTheKnobIsHeld); }, false, false,
          true },
        { "state_news_heard_while_the_engine_thread_sets_up_back_to_back", kResultOk, stateNewsDuringSetups, false,
          false, true },
    };
}
} // namespace

ORVEK_HOST_CALLS (GestureCalls, gestureCalls);
} // namespace vemla::orvek::hostcalls
