// Patch files: the same tree as the host state inside the 48-byte container. Saving writes
// through a temporary file; a load that fails at any check changes nothing, and one that
// succeeds is one undo step.

#include "core/OrvekProcessor.h"

#include "core/PatchFileContainer.h"
#include "core/PatchStream.h"

namespace vemla::orvek
{

juce::String OrvekProcessor::savePatchFile (const juce::File& file)
{
    juce::MemoryBlock stream;
    {
        const auto edit = beginEdit();
        drainRecordedSteps();
        stream = writePatchStream (captureRackToSave());
    }
    // The file is written outside the edit lock: a host's state need not wait for the disk.
    return writePatchFileContainer (file, stream);
}

juce::String OrvekProcessor::loadPatchFile (const juce::File& file)
{
    juce::MemoryBlock payload;
    if (auto error = readPatchFileContainer (file, payload); error.isNotEmpty())
        return error;

    RackState rack;
    if (auto error = readPatchFilePayload (payload, rack); error.isNotEmpty())
        return error;

    const auto edit = beginEdit();
    pushUndoCheckpoint(); // the load can be undone
    applyRackState (std::move (rack), false, false);
    return {};
}

} // namespace vemla::orvek
