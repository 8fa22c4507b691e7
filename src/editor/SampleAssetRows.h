#pragma once
// What the sample files panel shows, as plain values: one row per sample slot that has a saved
// location or a load request, the status word and colour, the texts of a row, which repair
// buttons a selected row allows, and where the panel's children go.

#include "core/ModuleTarget.h"
#include "core/RackModel.h"
#include "core/SampleAssets.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace vemla::orvek
{

struct SampleAssetRow
{
    std::uint32_t moduleId = 0;
    std::uint8_t slot = 0;
    juce::String moduleName; // the type's display name
    ShownModule module;      // the module as the list shows it: a locate or retry names it
    SampleAssetReference reference; // as stored in the rack
    SampleLoadStatus status = SampleLoadStatus::none;
    juce::String message;
    bool hasAudio = false; // decoded audio is held for the slot

    bool operator== (const SampleAssetRow&) const = default;
};

using SampleRequestMap = std::map<std::pair<std::uint32_t, std::uint8_t>, SampleRequest>;
using SampleAudioCheck = std::function<bool (std::uint32_t moduleId, int slot)>;

inline constexpr const char* unresolvedManagedMessage = "Managed folder is not resolved. Locate the original sample.";
inline constexpr const char* notLoadedMessage = "Sample is not loaded. Retry its saved location or locate the file.";

// The sample players' slots in rack order, slot 0..7: a slot without a saved location is listed
// only while it has a request. Without a request a slot is ready when it has audio, else not loaded.
std::vector<SampleAssetRow> buildSampleAssetRows (const RackState& rack, const SampleRequestMap& requests,
                                                  const SampleAudioCheck& hasAudio);

struct SampleStatusWord
{
    juce::String word;
    juce::Colour colour;
};
SampleStatusWord sampleStatusWord (SampleLoadStatus status);

// "CLIP CELL #3 / SLOT 1"
juce::String sampleRowHeading (const SampleAssetRow& row);
// The saved file name, or "Sample file".
juce::String sampleRowFileLine (const SampleAssetRow& row);
// The message; else the loading text; else "2 ch / 48000 Hz / 96000 frames"; plus a note that the
// current audio stays while a slot with audio is not ready.
juce::String sampleRowDetail (const SampleAssetRow& row);

// The repair buttons and texts for the selected row (none while the locate dialog is open).
struct SampleRepairState
{
    bool locateEnabled = false;
    bool retryEnabled = false;
    juce::String detail;
    juce::String listTooltip;
};
SampleRepairState sampleRepairState (const SampleAssetRow* selected);

struct SamplePanelLayout
{
    juce::Rectangle<int> list, detail, locateButton, retryButton;
};
SamplePanelLayout layoutSamplePanel (int width, int height);

} // namespace vemla::orvek
