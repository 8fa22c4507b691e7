// The one order between the editor's edits and a host's state: an edit holds the edit lock from
// its first check to its last write, and what it tells the host waits until the lock is free.

#include "core/OrvekProcessor.h"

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
    std::vector<HostNotification> due;
    if (--owner.editDepth == 0 && ! owner.hostNotifications.empty())
    {
        due = std::move (owner.hostNotifications);
        owner.hostNotifications.clear();
    }
    const bool last = owner.editDepth == 0;
    owner.editMutex.unlock();

    // Outside the lock: a host may answer any of these with a state of its own.
    for (const auto& notification : due)
        owner.sendToHost (notification);

    // The lock is not fair: an editor that edits again at once could keep a waiting host out.
    if (last)
        while (owner.hostCallsWaiting.load() > 0)
            std::this_thread::yield();
}

void OrvekProcessor::notifyHost (HostNotification notification)
{
    const auto edit = beginEdit();
    hostNotifications.push_back (notification);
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
