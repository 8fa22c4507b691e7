// The one order between the editor's edits, a host's state and a finished sample load: each holds
// the edit lock from its first check to its last write. What an edit tells the host waits until
// the lock is free, leaves from the message thread once no call of the host's is under way there,
// and its values and state changes only while their document is the live one.

#include "core/OrvekProcessor.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace vemla::orvek
{

OrvekProcessor::EditScope::EditScope (OrvekProcessor& processor, bool hostCall) : owner (processor)
{
    if (hostCall)
        ++owner.hostCallsWaiting;
    owner.editMutex.lock();
    if (hostCall)
        --owner.hostCallsWaiting;
    ++owner.editDepth;
}

OrvekProcessor::EditScope::~EditScope()
{
    const bool last = --owner.editDepth == 0;
    bool queued = false;
    if (last && ! owner.hostNotifications.empty())
    {
        const std::scoped_lock outboxLock (owner.outboxMutex);
        owner.outbox.insert (owner.outbox.end(), owner.hostNotifications.begin(), owner.hostNotifications.end());
        owner.hostNotifications.clear();
        queued = true;
    }
    owner.editMutex.unlock();

    if (last)
    {
        // Outside the lock: a host may answer any of these with a state of its own.
        owner.deliverHostNotifications (queued);

        // The lock is not fair: an editor that edits again at once could keep a waiting host out.
        while (owner.hostCallsWaiting.load() > 0)
            std::this_thread::yield();
    }
}

void OrvekProcessor::notifyHost (HostNotification notification)
{
    const auto edit = beginEdit();
    // Stamped with the document live now: a value or state change raised before the edit installs
    // another document (the engine's feedback collected for its undo step) is news of the older
    // one, and goes out only while that one is still the live document.
    notification.document = rackStore.currentDocument();
    const bool toldAlready = notification.kind == HostNotification::Kind::stateChanged &&
                             std::any_of (hostNotifications.begin(), hostNotifications.end(),
                                          [&] (const HostNotification& n) {
                                              return n.kind == notification.kind && n.document == notification.document;
                                          });
    if (! toldAlready)
        hostNotifications.push_back (notification);
}

bool OrvekProcessor::editToldStateChange() const
{
    return std::any_of (hostNotifications.begin(), hostNotifications.end(),
                        [] (const HostNotification& n) { return n.kind == HostNotification::Kind::stateChanged; });
}

void OrvekProcessor::deliverHostNotifications (bool queuedNow)
{
    // Without any message machinery there is no other thread to leave them to.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread())
        sendQueuedHostNotifications();
    else if (queuedNow)
        triggerAsyncUpdate(); // a host's framework takes gestures and values from its message thread only
}

void OrvekProcessor::hostCallBegins() noexcept
{
    hostCallThreads.enter();
}

void OrvekProcessor::hostCallEnds() noexcept
{
    hostCallThreads.leave();
    bool waiting = false;
    {
        const std::scoped_lock outboxLock (outboxMutex);
        waiting = ! outbox.empty();
    }
    // Never sent from here, even on the message thread: the host's call has not returned.
    if (waiting && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        triggerAsyncUpdate();
}

void OrvekProcessor::sendQueuedHostNotifications()
{
    using Kind = HostNotification::Kind;
    // Not from inside a call of the host's on this thread: its framework drops a gesture's end
    // inside a state call and masks a dirty notice inside a setup, and a host that answered by
    // handing a setup to another thread and waiting for it would wait for the call it is in. The
    // call's end leaves the outbox to the message thread. Another thread's call holds nothing back.
    const auto insideHostCall = [this] { return callingThreadInsideHostCall(); };
    for (;;)
    {
        // A host that calls back into the processor from a notification must not have the ones
        // after it sent before that notification reached every listener: they wait for this loop.
        if (sendingToHost.exchange (true))
            return;
        for (;;)
        {
            if (insideHostCall())
                break;
            HostNotification next;
            {
                const std::scoped_lock outboxLock (outboxMutex);
                if (outbox.empty())
                    break;
                next = outbox.front();
                outbox.pop_front();
            }
            // Checked as it leaves: a host's state that landed after the edit makes its values and
            // its state change news of an earlier document, which the host would hand back to the
            // restored one. Gestures always go: every begun gesture the host heard must end.
            const bool ofEarlierDocument = next.document != rackStore.currentDocument();
            if (ofEarlierDocument && (next.kind == Kind::value || next.kind == Kind::stateChanged))
                continue;
            sendToHost (next);
        }
        sendingToHost = false;

        const std::scoped_lock outboxLock (outboxMutex);
        if (outbox.empty() || insideHostCall())
            return;
    }
}

void OrvekProcessor::sendToHost (const HostNotification& notification)
{
    using Kind = HostNotification::Kind;
    switch (notification.kind)
    {
    case Kind::value:
        hostControls[(size_t) notification.index]->sendValueChangedMessageToListeners (notification.value);
        break;
    case Kind::beginGesture:
        hostControls[(size_t) notification.index]->beginChangeGesture();
        break;
    case Kind::endGesture:
        hostControls[(size_t) notification.index]->endChangeGesture();
        break;
    case Kind::stateChanged:
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
        break;
    }
}

bool OrvekProcessor::canUndo()
{
    const auto edit = beginEdit();
    return ! undoStack.empty();
}

bool OrvekProcessor::canRedo()
{
    const auto edit = beginEdit();
    return ! redoStack.empty();
}

} // namespace vemla::orvek
