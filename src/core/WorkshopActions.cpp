// The assistants' results reach the live rack here: computed on a captured copy, installed as
// exactly one undo step, and only when accepted. Auto Patch only adds cables and guide texts, so
// it commits through the store (module state and samples untouched) instead of replacing the rack.

#include "core/OrvekProcessor.h"
#include "workshop/AutoPatch.h"

namespace vemla::orvek
{

AssistantResult OrvekProcessor::applyAutoPatch()
{
    auto before = makeUndoSnapshot();
    auto basis = getCurrentRack();
    auto result = autoPatch (basis);
    if (! result.accepted)
        return result;
    return commitAutoPatchResult (std::move (before), basis, std::move (result));
}

AssistantResult OrvekProcessor::commitAutoPatchResult (RackState before, const RackState& basis, AssistantResult result)
{
    if (! result.accepted)
        return result;

    bool committed = false;
    if (result.state.cables.size() > basis.cables.size())
    {
        const std::vector<Cable> added (result.state.cables.begin() + (std::ptrdiff_t) basis.cables.size(),
                                        result.state.cables.end());
        auto held = sampleAssets.lockRequests();
        committed = rackStore.commitAutoPatch (basis, added, result.state.guide);
        if (committed)
            publishRackToEngine (true, nullptr, 0);
    }

    if (committed)
    {
        pushUndoSnapshot (std::move (before));
    }
    else
    {
        result.accepted = false;
        result.primaryCount = 0;
        result.message = "Rack routing changed. Try Auto Patch again.";
    }
    result.state = getCurrentRack();
    return result;
}

} // namespace vemla::orvek
