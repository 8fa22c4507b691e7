// One classic voice from the roles: note source -> pitch processors -> sound sources (through a
// QUAD MIX when there are several) -> mono filters -> amplifiers -> stereo filters -> effects ->
// performance mixers -> MAIN OUTPUT, the envelope on the amplifiers and the modulators on the
// filters. Every cable goes through RackState::connect, so anything unsafe is simply not made.

#include "workshop/AutoPatch.h"

#include "workshop/RackWiring.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
using Placements = std::vector<const ModulePlacement*>;

// The modules sorted by the part they play in the voice. The pointers are borrowed, and the
// vectors keep reading order, which later decides the order of wiring.
struct VoiceRoles
{
    const ModulePlacement* noteSource = nullptr;
    Placements sources, filters, vcas, effects, modulators, pitchProcessors;
    const ModulePlacement* mixBus = nullptr;
    const ModulePlacement* envelope = nullptr;
    const ModulePlacement* mainOutput = nullptr;
};

VoiceRoles classify (const RackState& rack)
{
    VoiceRoles roles;
    for (const ModulePlacement& placement : rack.placementsInReadingOrder())
    {
        switch (getWiringProfile (placement.type).role)
        {
        case WiringRole::sequencer:
            roles.noteSource = &placement;
            break; // the last sequencer wins
        // A MIDI source fills the place only while it is empty, but a sequencer always takes it.
        // MIDI, sequencer A, sequencer B ends with B; sequencer A, MIDI stays with A.
        case WiringRole::midiNoteSource:
            if (roles.noteSource == nullptr)
                roles.noteSource = &placement;
            break;
        case WiringRole::sampleSource:
            // A sampler with nothing loaded does not count as a source, so it takes no mixer input
            // and cannot be the one source that lets the patch go ahead.
            if (! allSampleSlotsEmpty (placement))
                roles.sources.push_back (&placement);
            break;
        case WiringRole::soundSource:
            roles.sources.push_back (&placement);
            break;
        case WiringRole::filter:
            roles.filters.push_back (&placement);
            break;
        case WiringRole::vca:
            roles.vcas.push_back (&placement);
            break;
        case WiringRole::stereoEffect:
            roles.effects.push_back (&placement);
            break;
        case WiringRole::modulator:
            roles.modulators.push_back (&placement);
            break;
        case WiringRole::pitchProcessor:
            roles.pitchProcessors.push_back (&placement);
            break;
        case WiringRole::mixer:
            // Other module types with the mixer role are passed over; only this type can become
            // the mix bus, and the first one found is kept.
            if (placement.type == ModuleType::mixer && roles.mixBus == nullptr)
                roles.mixBus = &placement;
            break;
        case WiringRole::envelopeOrFunction:
            if (roles.envelope == nullptr)
                roles.envelope = &placement;
            break;
        case WiringRole::mainOutput:
            if (roles.mainOutput == nullptr)
                roles.mainOutput = &placement;
            break;
        // These roles get no automatic cables. Such modules still count as unconnected at the end
        // if nothing is plugged into them.
        case WiringRole::manual:
        case WiringRole::envelopeFollower:
            break;
        }
    }
    return roles;
}

PortRef input (const ModulePlacement& placement, std::string_view id)
{
    return resolvePort (placement, id, PortDirection::input);
}

PortRef output (const ModulePlacement& placement, std::string_view id)
{
    return resolvePort (placement, id, PortDirection::output);
}

bool hasCable (const RackState& rack, std::uint32_t module)
{
    return std::any_of (rack.cables.begin(), rack.cables.end(),
                        [=] (auto& c) { return c.source == module || c.target == module; });
}

// Stricter than hasCable: a source with only pitch and gate cables coming in, or a control output
// in use, still counts as not heard.
bool sendsAudio (const RackState& rack, const ModulePlacement& source)
{
    return std::any_of (rack.cables.begin(), rack.cables.end(),
                        [&] (const Cable& c) { return c.source == source.id && isAudioOutput (source, c.sourcePort); });
}

// Several sources into the QUAD MIX's free inputs; the mix's path end when any was mixed.
AudioChain mixSources (RackState& rack, const VoiceRoles& roles, const std::vector<AudioChain>& pathEnds,
                       bool& anyMixed)
{
    const auto& mixer = *roles.mixBus;
    // Shared by all sources and only ever moves forward, so no input is offered twice.
    int nextInput = 0;
    anyMixed = false;
    for (size_t s = 0; s < roles.sources.size(); ++s)
    {
        const auto& source = *roles.sources[s];
        // A source that already arrives at the mixer needs no new cable but still counts as mixed,
        // so the chain goes on from the mixer.
        if (rack.reaches (source.id, mixer.id))
        {
            anyMixed = true;
            continue;
        }
        if (pathEnds[s].isEmpty())
            continue;

        // nextInput is captured by reference, so each call names the input that is current at that
        // moment.
        auto inputId = [&] { return mixerInputPortName (mixer, nextInput).toStdString(); };
        // With inputs 0 and 2 taken, the first source gets 1, the second skips to 3 and a third
        // finds none left.
        while (nextInput < 4 && rack.isInputOccupied (input (mixer, inputId())))
            ++nextInput;
        // The loop goes on instead of stopping, because a later source may already reach the mixer
        // and has to set anyMixed.
        if (nextInput >= 4)
            continue;

        // Starting at the source's own outputs is enough: mixerIsUsable has turned down any source
        // whose path runs on elsewhere without reaching the mixer.
        auto chain = resolveAudioOutputs (source);
        // The input number advances only after a successful insert, so a refused source leaves its
        // input to the next one.
        if (rack.insertIntoChain (chain, mixer, inputId(), {}))
        {
            ++nextInput;
            anyMixed = true;
        }
    }

    if (! anyMixed)
        return {};
    // Follows cables already leaving the mixer, so the chain continues from the end of that path
    // and not from the mixer itself.
    return rack.followAudioChain (resolveAudioOutputs (mixer));
}

bool mixerIsUsable (const RackState& rack, const VoiceRoles& roles, const std::vector<AudioChain>& pathEnds)
{
    // A single source can go straight into the chain without a mixer.
    if (roles.sources.size() < 2 || roles.mixBus == nullptr)
        return false;

    // A source whose existing path already runs on to another module, bypassing the mixer, keeps it.
    for (size_t s = 0; s < roles.sources.size(); ++s)
    {
        // An end on the source's own module means that its path has not left it yet. One source
        // that bypasses the mixer rules it out for all of them.
        const auto& end = pathEnds[s];
        if (end.leftEnd.isValid() && end.leftEnd.moduleId != roles.sources[s]->id &&
            ! rack.reaches (roles.sources[s]->id, roles.mixBus->id))
            return false;
    }
    return true;
}

// Inserts the processing modules one after another, each starting where the last success ended.
// chain is a copy, so the caller's path end does not change.
void buildAudioChain (RackState& rack, const VoiceRoles& roles, AudioChain chain)
{
    auto insert = [&] (const ModulePlacement& module)
    {
        // The existing path may already end at this module, and inserting it again would feed it
        // from itself.
        if (chain.leftEnd.moduleId == module.id)
            return;
        // The insert works on a copy, so a refusal leaves chain untouched: that module is left out
        // and the next one is tried from the same point.
        auto attempt = chain;
        if (rack.insertIntoChain (attempt, module, {}, {}))
            chain = resolveAudioOutputs (module);
    };
    // A filter is stereo if its wiring profile names a right audio input. Mono filters go before
    // the amplifiers and stereo ones after them.
    auto isStereoFilter = [] (const ModulePlacement* p) { return ! getWiringProfile (p->type).audioInRight.empty(); };

    for (auto* filter : roles.filters)
        if (! isStereoFilter (filter))
            insert (*filter);
    for (auto* vca : roles.vcas)
        insert (*vca);
    for (auto* filter : roles.filters)
        if (isStereoFilter (filter))
            insert (*filter);
    for (auto* effect : roles.effects)
        if (effect->type != ModuleType::stageMix)
            insert (*effect);
    // A second pass over the effects places the stage mixes after every other effect, whatever
    // their order in the rack.
    for (auto* effect : roles.effects)
        if (effect->type == ModuleType::stageMix)
            insert (*effect);

    auto attempt = chain;
    rack.insertIntoChain (attempt, *roles.mainOutput, {}, {});
}

juce::String manualExplorationTip (const RackState& rack)
{
    juce::StringArray names;
    // Lists the first five modules without a cable in reading order. It must run after the wiring,
    // or modules about to be connected would be named too.
    for (const ModulePlacement& placement : rack.placementsInReadingOrder())
    {
        if (names.size() == 5)
            break;
        if (! hasCable (rack, placement.id))
            names.add (getModuleDescriptor (placement.type).displayName);
    }
    return "Manual exploration: " + names.joinIntoString (", ") +
           ". Utilities, logic and external clocks need a deliberate role; they are not connected arbitrarily.";
}
} // namespace

// Works on its own copy of the rack and hands it back in the result. Control cables come first,
// then audio, then modulation. The count of new cables at the end decides whether the patch is
// accepted.
AssistantResult autoPatch (RackState rack)
{
    AssistantResult result;
    const auto cablesBefore = rack.cables.size();
    const auto roles = classify (rack);

    // Without an output or a source there is no voice to build, so no cable is made and all
    // modules are reported as unconnected.
    if (roles.mainOutput == nullptr || roles.sources.empty())
    {
        result.secondaryCount = rack.placements.size();
        result.message = roles.mainOutput == nullptr
                             ? "Add MAIN OUTPUT, then try Auto Patch."
                             : "Add a VCO / Synth or a loaded sample source, then try Auto Patch.";
        // The rack is moved out last because the count above still reads it.
        result.state = std::move (rack);
        return result;
    }

    // Control signals: pitch through every pitch processor, gate and envelope.
    PortRef pitchSignal, gateSignal;
    if (roles.noteSource != nullptr)
    {
        const auto profile = getWiringProfile (roles.noteSource->type);
        pitchSignal = output (*roles.noteSource, profile.pitchOut);
        gateSignal = output (*roles.noteSource, profile.gateOut);
    }

    for (auto* processor : roles.pitchProcessors)
    {
        if (! pitchSignal.isValid())
            break;
        const auto profile = getWiringProfile (processor->type);
        // The signal moves on only if the processor took it. If A accepts and B refuses, the
        // sources are fed from A.
        if (rack.connect (pitchSignal, input (*processor, profile.pitchIn)))
            pitchSignal = output (*processor, profile.pitchOut);
    }

    for (auto* source : roles.sources)
    {
        const auto profile = getWiringProfile (source->type);
        // Sources get the pitch from the end of the processor chain, which is why the processors
        // are wired first. The gate comes straight from the note source.
        rack.connect (pitchSignal, input (*source, profile.pitchIn));
        rack.connect (gateSignal, input (*source, profile.gateIn));
    }

    PortRef envelopeOut;
    if (roles.envelope != nullptr)
    {
        const auto profile = getWiringProfile (roles.envelope->type);
        // After the connect, an occupied gate input means that a new or an existing cable drives
        // the envelope. An envelope with no gate input is accepted as it is.
        const auto gateIn = input (*roles.envelope, profile.gateIn);
        rack.connect (gateSignal, gateIn);
        // An envelope nothing gates would keep the amplifiers shut.
        if (! (gateIn.isValid() && ! rack.isInputOccupied (gateIn)))
            envelopeOut = output (*roles.envelope, profile.modulationOut);
    }
    // If the envelope cannot be used, the gate itself controls the amplifiers, so they still
    // follow the notes.
    const auto envelopeOrGate = envelopeOut.isValid() ? envelopeOut : gateSignal;

    for (auto* vca : roles.vcas)
    {
        const auto profile = getWiringProfile (vca->type);
        rack.connect (envelopeOrGate, input (*vca, profile.cvIn));
        rack.connect (gateSignal, input (*vca, profile.gateIn));
        if (vca->type == ModuleType::emberGate)
            rack.connect (envelopeOrGate, input (*vca, "cvB"));
    }

    // All four level inputs of a stage mix get the same control signal as the amplifiers.
    for (auto* effect : roles.effects)
        if (effect->type == ModuleType::stageMix)
            for (auto id : { "levelCvA", "levelCvB", "levelCvC", "levelCvD" })
                rack.connect (envelopeOrGate, input (*effect, id));

    // Audio: the existing path of every source, then one chain to MAIN OUTPUT.
    std::vector<AudioChain> pathEnds;
    // pathEnds[s] belongs to roles.sources[s], and the mixer functions index both with s, so no
    // source may be skipped here.
    for (auto* source : roles.sources)
        pathEnds.push_back (rack.followAudioChain (resolveAudioOutputs (*source)));

    AudioChain chain;
    bool mixed = false;
    if (mixerIsUsable (rack, roles, pathEnds))
        chain = mixSources (rack, roles, pathEnds, mixed);
    // Once sources run into the mixer, the chain goes on from the mixer or not at all: a source's
    // own path end would now start a second path that could only end in an occupied output.
    if (chain.isEmpty() && ! mixed)
    {
        // Without the mixer, only the first source with an open path is carried on to the output.
        // Others that send no audio are reported in the message.
        auto firstOpen = std::find_if (pathEnds.begin(), pathEnds.end(), [] (auto& end) { return ! end.isEmpty(); });
        if (firstOpen != pathEnds.end())
            chain = *firstOpen;
    }
    if (! chain.isEmpty())
        buildAudioChain (rack, roles, chain);

    // Modulators onto the filters, one each, in order.
    size_t modulator = 0;
    for (auto* filter : roles.filters)
    {
        if (modulator >= roles.modulators.size())
            break;
        const auto from =
            output (*roles.modulators[modulator], getWiringProfile (roles.modulators[modulator]->type).modulationOut);
        // A modulator is used up only when its cable is made. If the first filter refuses, the
        // same modulator is offered to the second.
        if (rack.connect (from, input (*filter, getWiringProfile (filter->type).modulationCvIn)))
            ++modulator;
    }

    // Counts and texts.
    const auto added = rack.cables.size() - cablesBefore;
    const auto unconnected = (std::uint64_t) std::count_if (rack.placements.begin(), rack.placements.end(),
                                                            [&] (auto& p) { return ! hasCable (rack, p.id); });
    // Counted after the wiring, so it includes sources that found the mixer full or were left out
    // of the chain.
    const auto unmixed =
        std::count_if (roles.sources.begin(), roles.sources.end(), [&] (auto* s) { return ! sendsAudio (rack, *s); });

    auto message =
        added > 0 ? juce::String (added) + " connections added. " : juce::String ("No safe missing connections. ");
    message += roles.noteSource != nullptr ? "Play MIDI or run the sequencer."
                                           : "Add MIDI / a sequencer for note and envelope control.";
    if (unmixed > 0)
        message += " " + juce::String (unmixed) + " sound sources need QUAD MIX or a separate voice chain.";
    if (unconnected > 0)
        message += " " + juce::String (unconnected) + " modules left for manual exploration.";

    // The guide is replaced only when cables were added, so a run that changes nothing keeps the
    // rack's current guide.
    if (added > 0)
    {
        auto& guide = rack.guide;
        guide.title = "Auto Patch";
        guide.route = "Existing cables and settings kept. " + message;
        guide.tips = {
            "Follow the audio cables from your sound source through VCF and VCA to MAIN OUTPUT.",
            "Gate opens the envelope; the envelope controls loudness at the VCA.",
            "Move filter cutoff, envelope decay and LFO rate one at a time. Undo restores the previous routing."
        };
        // The third tip gives way to the list of unconnected modules, so the guide still has three
        // tips.
        if (unconnected > 0)
            guide.tips[2] = manualExplorationTip (rack);
        guide.seed = 0;
        guide.inspired = false;
        guide.selfPlaying = false;
    }

    result.primaryCount = added;
    result.secondaryCount = unconnected;
    result.message = message;
    result.accepted = added > 0;
    // The rack goes into the result only after the counts, the message and the guide have been
    // taken from it or written to it.
    result.state = std::move (rack);
    return result;
}

} // namespace vemla::orvek
