// The checks run by role (workshop/WiringProfiles.h): outputs without input, sources that never
// reach an output, amplifiers without an envelope, envelopes without a gate, empty sample
// players, levels at zero and stopped transports, then the whole-rack findings.

#include "workshop/PatchDoctor.h"

#include "workshop/RackWiring.h"

#include <algorithm>
#include <cstdio>

namespace vemla::orvek
{
namespace
{
// Every module whose audio reaches a main output through AUDIO cables (into any input).
ModuleIdList modulesReachingAnOutput (const RackState& rack)
{
    // Works backwards from the main outputs: they count as reached, and a module joins when one of
    // its audio outputs feeds a module already in the list.
    ModuleIdList reached;
    for (const auto& placement : rack.placements)
        if (getWiringProfile (placement.type).role == WiringRole::mainOutput)
            reached.add (placement.id);

    // One pass per placement is enough for the longest possible path; stop early once a pass adds nothing.
    for (size_t pass = 0; pass < rack.placements.size(); ++pass)
    {
        const auto before = reached.size();
        for (const auto& cable : rack.cables)
        {
            // Testing against the growing list lets one pass cover several hops when the cables
            // nearest the output are stored first. In the worst order, a chain of VCO, VCF, VCA
            // and output gains one module per pass and needs three.
            if (reached.contains (cable.source) || ! reached.contains (cable.target))
                continue;
            const auto* source = rack.findPlacement (cable.source);
            // A cable from a control output does not bring its module into the list, and a cable
            // whose source is not in the rack is ignored.
            if (source != nullptr && isAudioOutput (*source, cable.sourcePort))
                reached.add (cable.source);
        }
        if (reached.size() == before)
            break;
    }
    return reached;
}

bool anyCableInto (const RackState& rack, std::uint32_t module)
{
    return std::any_of (rack.cables.begin(), rack.cables.end(), [=] (auto& c) { return c.target == module; });
}

juce::String liveDetail (const juce::String& name, OutputReading reading)
{
    // %f writes six decimals, so 1.5 shows as 1.500000. Even the largest float needs just 39
    // digits, a sign, a point and six decimals, 47 characters, so 64 bytes hold it.
    char volts[64];
    std::snprintf (volts, sizeof (volts), "%f", (double) reading.volts);
    return name + ": " + juce::String (volts) + " V / " + juce::String ((int) reading.channels) +
           " channels. Zero can be normal between notes.";
}
} // namespace

// Findings come in placement order, then those for the whole rack. The list of modules that reach
// an output is built once up front, because each source looks itself up in it.
std::vector<DoctorFinding> runPatchDoctor (const RackState& rack, const OutputReader& readOutput)
{
    std::vector<DoctorFinding> findings;
    const auto reachesOutput = modulesReachingAnOutput (rack);
    bool hasSource = false, hasOutput = false;

    auto add = [&] (std::uint32_t module, const char* title, juce::String detail, bool blocker) {
        findings.push_back ({ module, title, std::move (detail), blocker });
    };

    for (const auto& placement : rack.placements)
    {
        const auto profile = getWiringProfile (placement.type);
        const auto& descriptor = getModuleDescriptor (placement.type);
        const juce::String name (descriptor.displayName);
        const auto id = placement.id;
        const auto input = [&] (std::string_view port) { return resolvePort (placement, port, PortDirection::input); };

        switch (profile.role)
        {
        case WiringRole::mainOutput:
            hasOutput = true;
            if (! anyCableInto (rack, id))
                add (id, "Output has no input", name + ": connect the last audio stage to LEFT / RIGHT.", true);
            break;
        case WiringRole::soundSource:
        case WiringRole::sampleSource:
            // Set before the wiring check, so an unconnected source still counts as present and
            // gets the wiring advice, not "No sound source".
            hasSource = true;
            if (! reachesOutput.contains (id))
                add (id, "Source does not reach an output",
                     name + ": follow its AUDIO output through VCF / VCA to MAIN OUTPUT.", true);
            break;
        case WiringRole::vca:
            // A profile that names no CV input is passed over, since there is no port to look up.
            // The envelope case below does the same with its gate.
            if (! profile.cvIn.empty() && ! rack.isInputOccupied (input (profile.cvIn)))
                add (id, "VCA has no envelope cable",
                     name + ": connect envelope OUT to its CV input; a positive BIAS can also open it.", true);
            break;
        case WiringRole::envelopeOrFunction:
            if (! profile.gateIn.empty() && ! rack.isInputOccupied (input (profile.gateIn)))
                add (id, "Envelope has no gate", name + ": connect MIDI / sequencer GATE, not the pitch output.", true);
            break;
        default:
            break;
        }

        // Kept apart from the switch, so a sample player can get both this finding and the one
        // about reaching an output.
        if (profile.role == WiringRole::sampleSource && allSampleSlotsEmpty (placement))
            add (id, "Sample player is empty", name + ": load an audio file before triggering it.", true);

        // Runs for each module whatever its role. Descriptors and stored values are matched by
        // index, and the double bound stops at the shorter of the two. RUN is a float that counts
        // as off below 0.5.
        for (size_t p = 0; p < descriptor.parameters.size() && p < placement.parameters.size(); ++p)
        {
            const std::string_view parameterId = descriptor.parameters[p].id;
            const auto value = placement.parameters[p];
            if (parameterId == "level" && value <= 0.0f)
                add (id, "Level is zero", name + ": raise LEVEL to hear this stage.", true);
            else if (parameterId == "run" && value < 0.5f)
                add (id, "Transport is stopped", name + ": enable RUN or provide the intended external transport.",
                     true);
        }

        // Live lines have blocker set to false, so they do not affect the final check. One is
        // added only where the port name resolves to an index of 0 or more.
        if (readOutput)
        {
            std::string_view live;
            if (profile.role == WiringRole::midiNoteSource)
                live = profile.gateOut;
            else if (profile.role == WiringRole::envelopeOrFunction)
                live = profile.modulationOut;
            const auto port = findPortIndex (placement.type, PortDirection::output, live);
            if (port >= 0)
                add (id, "Live control signal", liveDetail (name, readOutput (id, port)), false);
        }
    }

    if (! hasSource)
        add (0, "No sound source", "Add a VCO / synth or a loaded sample player.", true);
    if (! hasOutput)
        add (0, "No main output", "Add MAIN OUTPUT to send rack audio to the host.", true);

    // Must come after the other checks, as it looks at all findings so far. The notice goes to the
    // front, ahead of any live lines, and is itself no blocker.
    if (noDoctorBlockers (findings))
        findings.insert (findings.begin(),
                         { 0, "No basic wiring blockers found",
                           "Play MIDI or run your sequencer. Live zero readings can be normal; this check does not "
                           "prove every custom patch will sound.",
                           false });
    return findings;
}

bool noDoctorBlockers (const std::vector<DoctorFinding>& findings)
{
    return std::none_of (findings.begin(), findings.end(), [] (auto& f) { return f.blocker; });
}

} // namespace vemla::orvek
