// The state the host keeps with its project: the patch tree alone, without a container. State
// that cannot be read is refused and the current rack stays (the VST3 wrapper tells the host so
// through restoreHostState); a restored state starts a new document with empty undo lists. Both
// land between two edits of the editor, never inside one.

#include "core/OrvekProcessor.h"

#include "core/PatchStream.h"

namespace vemla::orvek
{

void OrvekProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // Between two edits, whichever thread the host saves from.
    const auto edit = beginHostCall();
    // The saved state holds the steps, so the host is not told of a change.
    storeRecordedSteps();
    destination = writePatchStream (captureRackToSave());
}

RackState OrvekProcessor::captureRackToSave()
{
    const auto edit = beginEdit();
    pullEngineFeedback();
    auto rack = captureRackSnapshot().state;
    sampleAssets.nameLoadsUnderWay (rack);
    return rack;
}

void OrvekProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreHostState (data, sizeInBytes);
}

bool OrvekProcessor::restoreHostState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;

    auto rack = readHostStateStream (data, (std::size_t) sizeInBytes);
    if (! rack)
        return false;

    // Read outside the lock; applied between two edits, whichever thread the host restores from.
    const auto edit = beginHostCall();
    undoStack.clear();
    redoStack.clear();
    applyRackState (std::move (*rack), false, false);
    return true;
}

} // namespace vemla::orvek
