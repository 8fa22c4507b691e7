// The state the host keeps with its project: the patch tree alone, without a container. State
// that cannot be read is ignored and the current rack stays; a restored state starts a new
// document with empty undo lists.

#include "core/OrvekProcessor.h"

#include "core/PatchStream.h"

namespace vemla::orvek
{

void OrvekProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // The saved state holds the steps, so the host is not told of a change.
    storeRecordedSteps();
    pullEngineFeedback();
    destination = writePatchStream (captureRackSnapshot().state);
}

void OrvekProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto rack = readHostStateStream (data, (std::size_t) sizeInBytes);
    if (! rack)
        return;

    undoStack.clear();
    redoStack.clear();
    applyRackState (std::move (*rack), false, false);
}

} // namespace vemla::orvek
