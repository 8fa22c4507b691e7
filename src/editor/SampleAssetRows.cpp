/*
 * Works out the panel's rows, texts, button states and child bounds from values passed in, without
 * keeping any state. buildSampleAssetRows joins the rack's slots with the load requests and an
 * audio check, and the other functions turn a finished row, its status or the panel size into what
 * is shown. The rows carry copies, so they do not depend on the rack or the request map
 * afterwards.
 */
#include "editor/SampleAssetRows.h"

#include <algorithm>

namespace vemla::orvek
{

std::vector<SampleAssetRow> buildSampleAssetRows (const RackState& rack, const SampleRequestMap& requests,
                                                  const SampleAudioCheck& hasAudio)
{
    std::vector<SampleAssetRow> rows;
    for (const auto& placement : rack.placements)
    {
        if (! isSamplePlayerType (placement.type))
            continue;
        for (int slot = 0; slot < numSampleSlots; ++slot)
        {
            const auto& reference = placement.samples[(size_t) slot];
            const auto request = requests.find ({ placement.id, (std::uint8_t) slot });
            // A request alone is enough to list a slot, so a first load shows up before the rack
            // holds a location for it.
            if (reference.location.isEmpty() && request == requests.end())
                continue;

            SampleAssetRow row;
            row.moduleId = placement.id;
            row.module = ShownModule::of (placement, rack.document);
            row.slot = (std::uint8_t) slot;
            row.moduleName = getModuleDescriptor (placement.type).displayName;
            row.reference = reference;
            row.hasAudio = hasAudio (placement.id, slot);
            // A request outranks the audio check: a slot that still has audio while its new file
            // is missing shows as missing, with hasAudio set for the note in sampleRowDetail.
            if (request != requests.end())
            {
                row.status = request->second.status;
                row.message = request->second.message;
            }
            else if (row.hasAudio)
                row.status = SampleLoadStatus::ready;
            else
                row.message = reference.storage == 1 ? unresolvedManagedMessage : notLoadedMessage;
            rows.push_back (std::move (row));
        }
    }
    return rows;
}

// The switch has no default, so a compiler can warn about a new status; none, and any value
// without a case, ends at NOT LOADED.
SampleStatusWord sampleStatusWord (SampleLoadStatus status)
{
    const juce::Colour attention (0xffefbc85);
    switch (status)
    {
        case SampleLoadStatus::loading: return { "LOADING", juce::Colour (0xff97cce0) };
        case SampleLoadStatus::ready: return { "READY", juce::Colour (0xff91d8bc) };
        case SampleLoadStatus::missing: return { "MISSING", attention };
        case SampleLoadStatus::differentFile: return { "DIFFERENT FILE", attention };
        case SampleLoadStatus::failed: return { "LOAD FAILED", attention };
        case SampleLoadStatus::none: break;
    }
    return { "NOT LOADED", attention };
}

juce::String sampleRowHeading (const SampleAssetRow& row)
{
    // Slots count from 0 in the data and from 1 on screen, so slot 7 reads SLOT 8.
    return row.moduleName + " #" + juce::String (row.moduleId) + " / SLOT " + juce::String ((int) row.slot + 1);
}

juce::String sampleRowFileLine (const SampleAssetRow& row)
{
    return row.reference.name.isNotEmpty() ? row.reference.name : juce::String ("Sample file");
}

juce::String sampleRowDetail (const SampleAssetRow& row)
{
    juce::String text;
    if (row.message.isNotEmpty())
        text = row.message;
    else if (row.status == SampleLoadStatus::loading)
        text = "Reading and verifying the sample in the background...";
    else
        text = juce::String ((int) row.reference.channels) + " ch / " + juce::String (row.reference.sampleRate) +
               " Hz / " + juce::String ((juce::uint64) row.reference.frames) + " frames";
    // Added to whichever text was chosen above, so a loading, missing or failed slot with audio
    // also says that the audio stays.
    if (row.hasAudio && row.status != SampleLoadStatus::ready)
        text += "  Current audio is retained.";
    return text;
}

SampleRepairState sampleRepairState (const SampleAssetRow* selected)
{
    SampleRepairState state;
    if (selected == nullptr)
    {
        state.detail = "Select a sample to inspect or repair its link.";
        return state;
    }

    // Set before the hash test, so a row without a saved identity still shows its location as a
    // tooltip.
    state.listTooltip = selected->reference.location;
    // Without a hash there is nothing to compare a chosen file with, so both buttons stay off.
    if (selected->reference.hash.isEmpty())
    {
        state.detail = "No saved identity. Use the player's LOAD SAMPLE button to choose a replacement.";
        return state;
    }
    state.locateEnabled = true;
    // A location written on another system (a drive letter here) is not a file on this one.
    state.retryEnabled = selected->reference.storage == 0 && isAbsoluteOnThisPlatform (selected->reference.location);
    state.detail = "Relinking verifies the original content; a different file leaves the patch unchanged.";
    return state;
}

// Cuts the area from the outside in: title, buttons, detail line, gap, and the list gets the rest.
// At 700 x 500 the buttons start at y 456, the detail at 426, and the list runs from 64 to 421,
// four full rows of 86 px.
SamplePanelLayout layoutSamplePanel (int width, int height)
{
    juce::Rectangle<int> area (12, 12, std::max (0, width - 24), std::max (0, height - 24));
    auto take = [&area] (int amount, bool fromTop)
    {
        // In a panel that is too short the later pieces shrink to zero height, the list first.
        amount = std::min (amount, area.getHeight());
        return fromTop ? area.removeFromTop (amount) : area.removeFromBottom (amount);
    };

    SamplePanelLayout layout;
    take (52, true); // title and hint
    const auto buttons = take (32, false);
    layout.locateButton = { 12, buttons.getY(), 178, buttons.getHeight() };
    // 202 is the left margin 12, the locate button's 178 and a gap of 12.
    layout.retryButton = { 202, buttons.getY(), 166, buttons.getHeight() };
    layout.detail = take (30, false);
    take (5, false);
    layout.list = area;
    return layout;
}

} // namespace vemla::orvek
