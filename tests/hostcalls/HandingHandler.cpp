/*
 * Plays a host that changes its engine on another thread while the plug-in's call waits. Both
 * restartComponent and setDirty go through answer(), which first notes where the call came from,
 * then has the engine thread run the setup and blocks until it ends or the limit passes. Findings
 * gather in heard, under heardMutex, until take() collects them.
 */
#include "HandingHandler.h"

#include <utility>

namespace vemla::orvek::hostcalls
{
HandingHandler::HandingHandler (std::string setupNameIn, std::function<void()> setupIn,
                                std::chrono::milliseconds limitIn)
    : setupName (std::move (setupNameIn)), setup (std::move (setupIn)), limit (limitIn)
{
}

HandingHandler::HostSetup::HostSetup (HandingHandler& handler, const char* name) : owner (handler)
{
    // Only the pointer is stored, so the text must outlive the mark.
    owner.hostSetup = name;
}

HandingHandler::HostSetup::~HostSetup()
{
    owner.hostSetup = nullptr;
}

HandingHandler::Heard HandingHandler::take()
{
    const std::scoped_lock lock (heardMutex);
    // Leaves an empty record behind, so the next take starts from no faults and a count of zero.
    return std::exchange (heard, {});
}

int HandingHandler::stateNewsSoFar()
{
    const std::scoped_lock lock (heardMutex);
    return heard.stateNews;
}

tresult PLUGIN_API HandingHandler::restartComponent (int32)
{
    // A restart counts as news of the state whatever its flags are.
    answer ("restartComponent", true);
    return kResultOk;
}

tresult PLUGIN_API HandingHandler::setDirty (TBool state)
{
    answer ("setDirty", state != 0);
    return kResultOk;
}

void HandingHandler::note (const std::string& fault, bool newsOfState)
{
    const std::scoped_lock lock (heardMutex);
    if (! fault.empty())
        heard.faults.push_back (fault);
    if (newsOfState)
        ++heard.stateNews;
}

void HandingHandler::answer (const char* call, bool newsOfState)
{
    const bool onUiThread = std::this_thread::get_id() == uiThread;
    // The mark speaks for the UI thread alone, so a call from another thread is not matched
    // against it.
    const char* inside = onUiThread ? hostSetup.load() : nullptr;
    if (! onUiThread)
        note (std::string ("the plug-in called the host's ") + call + " on a thread other than the host's UI thread",
              false);
    else if (inside != nullptr)
        note (std::string ("the plug-in called the host's ") + call + " from inside " + inside, false);
    else
        note ({}, newsOfState);

    // note() has released heardMutex by now, so other threads can still record while this one
    // waits.
    switch (engine.runAndWait (setup, limit))
    {
    case EngineThread::Handed::finished:
        break;
    case EngineThread::Handed::timedOut:
        note ("a " + setupName + " handed to another thread from inside the host's " + call +
                  " did not finish within " + std::to_string (limit.count() / 1000) + " s: deadlock" +
                  (inside != nullptr ? std::string (" (the plug-in called the host from inside ") + inside + ")" : ""),
              false);
        break;
    case EngineThread::Handed::busy:
        break; // the one that outlived its limit is reported already
    }
}

tresult PLUGIN_API HandingHandler::queryInterface (const TUID iid, void** object)
{
    // Both handler interfaces derive from FUnknown, so a request for it must go through one of
    // them.
    if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        *object = static_cast<Vst::IComponentHandler*> (this);
    else if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2::iid))
        *object = static_cast<Vst::IComponentHandler2*> (this);
    else
        *object = nullptr;
    return *object != nullptr ? kResultOk : kNoInterface;
}
} // namespace vemla::orvek::hostcalls
