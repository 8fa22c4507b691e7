#pragma once
// Patch Doctor: what stands between a rack and sound, as a list of findings in a fixed order.
// It changes nothing. The workshop's doctor tab runs it on a copy of the rack every 83 ms.

#include "core/RackModel.h"
#include "engine/ModuleSnapshots.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vemla::orvek
{

struct DoctorFinding
{
    std::uint32_t moduleId = 0; // 0 = the whole rack
    juce::String title;
    juce::String detail;  // as a rule the module's display name followed by advice
    bool blocker = false; // the problem keeps the rack silent or broken

    bool operator== (const DoctorFinding&) const = default;
};

// What the engine publishes for an output: (module id, output index) -> reading.
using OutputReader = std::function<OutputReading (std::uint32_t moduleId, int outputPort)>;

// Without a reader no live findings are made.
std::vector<DoctorFinding> runPatchDoctor (const RackState& rack, const OutputReader& readOutput);

// True when no finding is a blocker (an empty list included).
bool noDoctorBlockers (const std::vector<DoctorFinding>& findings);

} // namespace vemla::orvek
