// The wiring operations the assistants share. Every cable goes through connect, which refuses
// anything the rack model or the engine would not want: stacked cables on one input, loops,
// more than 256 cables, exhausted ids. Cables are only ever appended, so "the first matching
// cable" is always the earliest one added.

#include "workshop/RackWiring.h"

#include <algorithm>
#include <limits>

namespace vemla::orvek
{
namespace
{
// Top of the id range. connect refuses once the counter stands here, so the increment after a new
// cable never wraps round to 0.
constexpr std::uint32_t lastCableId = std::numeric_limits<std::uint32_t>::max();

const PortDescriptor* findOutput (const ModulePlacement& placement, int port)
{
    return getModuleDescriptor (placement.type).findPort (PortDirection::output, port);
}

bool inRange (const ModulePlacement& placement, PortDirection direction, int port)
{
    return getModuleDescriptor (placement.type).findPort (direction, port) != nullptr;
}

// The cv kind leaves the switch and shares the last return with any value outside the enum, so a
// cable always gets a colour.
std::uint8_t cableColourFor (PortKind kind)
{
    switch (kind)
    {
    case PortKind::audio:
        return 0;
    case PortKind::pitch:
        return 3;
    case PortKind::gate:
        return 4;
    case PortKind::cv:
        break;
    }
    return 2;
}

// Roles whose audio input continues an audio path.
bool continuesAudioPath (WiringRole role)
{
    // An envelope follower is left out although its profile names an audio input: what it passes
    // on is an envelope, so followAudioChain must not walk into it.
    switch (role)
    {
    case WiringRole::soundSource:
    case WiringRole::sampleSource:
    case WiringRole::filter:
    case WiringRole::vca:
    case WiringRole::mixer:
    case WiringRole::stereoEffect:
    case WiringRole::mainOutput:
        return true;
    default:
        return false;
    }
}

// The stored port is widened to the signed type of PortRef, so a port of -1 matches no cable that
// connect has made.
bool sameInput (const Cable& cable, const PortRef& input)
{
    return cable.target == input.moduleId && (std::int32_t) cable.targetPort == input.port;
}

} // namespace

bool isAudioOutput (const ModulePlacement& placement, int port)
{
    const auto* descriptor = findOutput (placement, port);
    return descriptor != nullptr && descriptor->kind == PortKind::audio;
}

// An id that is empty or unknown gives port -1, so the result is invalid even though it still
// carries the module id.
PortRef resolvePort (const ModulePlacement& placement, std::string_view portId, PortDirection direction)
{
    return { placement.id, findPortIndex (placement.type, direction, portId) };
}

// Outputs the profile leaves empty become invalid ends. A vco gives only a left end, a
// stereo-lathe all three, and an audio-output none, which makes the chain empty.
AudioChain resolveAudioOutputs (const ModulePlacement& placement)
{
    const auto profile = getWiringProfile (placement.type);
    return { resolvePort (placement, profile.audioOutLeft, PortDirection::output),
             resolvePort (placement, profile.audioOutRight, PortDirection::output),
             resolvePort (placement, profile.audioOutThird, PortDirection::output) };
}

bool allSampleSlotsEmpty (const ModulePlacement& placement)
{
    return std::all_of (placement.samples.begin(), placement.samples.end(),
                        [] (auto& s) { return s.location.isEmpty(); });
}

// The references point into placements, so the list must not be used after modules are added or
// removed. The id decides between modules at the same row and column.
std::vector<std::reference_wrapper<const ModulePlacement>> RackState::placementsInReadingOrder() const
{
    std::vector<std::reference_wrapper<const ModulePlacement>> order (placements.begin(), placements.end());
    std::stable_sort (order.begin(), order.end(),
                      [] (const ModulePlacement& a, const ModulePlacement& b)
                      {
                          if (a.row != b.row)
                              return a.row < b.row;
                          if (a.column != b.column)
                              return a.column < b.column;
                          return a.id < b.id;
                      });
    return order;
}

// An invalid input counts as occupied, so a caller looking for a free input never picks a port
// that does not exist.
bool RackState::isInputOccupied (const PortRef& input) const
{
    return ! input.isValid() ||
           std::any_of (cables.begin(), cables.end(), [&] (auto& c) { return sameInput (c, input); });
}

// Two cables stacked on the target give false even when one of them comes from the source.
bool RackState::isOnlyCableBetween (const PortRef& source, const PortRef& target) const
{
    int entering = 0;
    const Cable* only = nullptr;
    for (const auto& cable : cables)
    {
        if (! sameInput (cable, target))
            continue;
        ++entering;
        only = &cable;
    }
    // The count is tested first, so the pointer is only followed when a cable was found.
    return entering == 1 && only->source == source.moduleId && (std::int32_t) only->sourcePort == source.port;
}

// A module reaches itself, even without a cable.
bool RackState::reaches (std::uint32_t fromModule, std::uint32_t toModule) const
{
    // Breadth first; the queue holds each module once, at most 64 of them.
    ModuleIdList queue;
    queue.add (fromModule);
    // The size is read again on every pass because add extends the list during the walk. Repeats
    // are ignored, so a loop in the cables still ends.
    for (int next = 0; next < queue.size(); ++next)
    {
        const auto module = queue[next];
        if (module == toModule)
            return true;
        for (const auto& cable : cables)
            if (cable.source == module)
                queue.add (cable.target);
    }
    return false;
}

// Adds one cable or changes nothing: every test comes before the append.
bool RackState::connect (const PortRef& source, const PortRef& target)
{
    // The last test looks for a path from target back to source. With A to B and B to C in place,
    // C to A is refused because A already reaches C.
    if (! source.isValid() || ! target.isValid() || source.moduleId == target.moduleId || isInputOccupied (target) ||
        cables.size() >= (size_t) maxRackCables || nextCableId == 0 || nextCableId == lastCableId ||
        reaches (target.moduleId, source.moduleId))
        return false;

    const auto* sourcePlacement = findPlacement (source.moduleId);
    if (sourcePlacement == nullptr)
        return false;
    const auto* output = findOutput (*sourcePlacement, source.port);
    if (output == nullptr)
        return false;

    // A cable to a module that is not there, or into an input it does not have, would be dropped
    // by the store and would make a commit of the whole result fail.
    const auto* targetPlacement = findPlacement (target.moduleId);
    if (targetPlacement == nullptr || ! inRange (*targetPlacement, PortDirection::input, target.port))
        return false;

    cables.push_back ({ nextCableId++, source.moduleId, (std::uint8_t) source.port, target.moduleId,
                        (std::uint8_t) target.port, cableColourFor (output->kind) });
    return true;
}

// Wires the chain's end into the module and returns true only if it added a cable. It may reduce
// the chain to its third output and still return false later, so a caller that needs the old chain
// passes a copy. It does not move the chain on to the module's outputs.
bool RackState::insertIntoChain (AudioChain& chain, const ModulePlacement& module, std::string_view leftInputId,
                                 std::string_view rightInputId)
{
    const auto profile = getWiringProfile (module.type);
    if (leftInputId.empty())
        leftInputId = profile.audioInLeft;
    if (rightInputId.empty())
        rightInputId = profile.audioInRight;

    const auto leftTarget = resolvePort (module, leftInputId, PortDirection::input);
    const auto rightTarget = resolvePort (module, rightInputId, PortDirection::input);

    // A stereo chain feeds a mono module only through its third output.
    PortRef rightSource = chain.leftEnd;
    // For a mono chain this block is skipped and the left end feeds both inputs of a stereo
    // module.
    if (chain.rightEnd.isValid())
    {
        if (rightTarget.isValid())
        {
            rightSource = chain.rightEnd;
        }
        else if (chain.thirdEnd.isValid())
        {
            chain.leftEnd = chain.thirdEnd;
            chain.rightEnd = {};
            rightSource = chain.leftEnd;
        }
        else
        {
            // Refused, because feeding the left end alone would lose the right channel.
            return false;
        }
    }

    if (! chain.leftEnd.isValid() || ! leftTarget.isValid())
        return false;

    const bool leftFree = ! isInputOccupied (leftTarget);
    const bool rightFree = rightTarget.isValid() && ! isInputOccupied (rightTarget);
    // An occupied input is accepted only if its one cable already comes from this chain. That lets
    // a half-wired stereo pair be completed.
    if (! leftFree && ! isOnlyCableBetween (chain.leftEnd, leftTarget))
        return false;
    if (rightTarget.isValid() && ! rightFree && ! isOnlyCableBetween (rightSource, rightTarget))
        return false;

    // The two ends may sit on different modules, so both are checked for a loop before anything is
    // added.
    if (reaches (module.id, chain.leftEnd.moduleId) ||
        (chain.rightEnd.isValid() && reaches (module.id, chain.rightEnd.moduleId)))
        return false;

    // Zero means every input is already wired, which also returns false. Room is checked for both
    // cables together: with 255 in the rack and two needed, 257 exceeds the limit of 256 and
    // neither is added.
    const std::uint64_t needed = (leftFree ? 1 : 0) + (rightFree ? 1 : 0);
    if (needed == 0 || cables.size() + needed > (size_t) maxRackCables || nextCableId >= lastCableId - needed)
        return false;

    // Only a module fed with every cable it needs continues the chain; a refused connect leaves
    // the rack as it was.
    const auto cablesBefore = cables.size();
    const auto nextIdBefore = nextCableId;
    if ((leftFree && ! connect (chain.leftEnd, leftTarget)) || (rightFree && ! connect (rightSource, rightTarget)))
    {
        // connect only appends, so cutting back to the old size removes just the cables added
        // here.
        cables.resize (cablesBefore);
        nextCableId = nextIdBefore;
        return false;
    }
    return true;
}

// Walks along existing cables to the open end of the path and may add missing stereo cables on the
// way. An empty result means that the path already arrives at a main output.
AudioChain RackState::followAudioChain (AudioChain chain)
{
    ModuleIdList visited;
    for (;;)
    {
        // A module seen before ends the walk, so a rack that already holds a loop cannot keep it
        // running.
        if (! chain.leftEnd.isValid() || visited.contains (chain.leftEnd.moduleId))
            return chain;
        visited.add (chain.leftEnd.moduleId);

        const auto* from = findPlacement (chain.leftEnd.moduleId);
        if (from == nullptr)
            return chain;

        const Cable* next = nullptr;
        const ModulePlacement* target = nullptr;
        for (const auto& cable : cables)
        {
            if (cable.source != from->id || ! isAudioOutput (*from, cable.sourcePort))
                continue;
            const auto* candidate = findPlacement (cable.target);
            if (candidate == nullptr)
                continue;
            const auto profile = getWiringProfile (candidate->type);
            if (! continuesAudioPath (profile.role))
                continue;
            const auto left = findPortIndex (candidate->type, PortDirection::input, profile.audioInLeft);
            const auto right = findPortIndex (candidate->type, PortDirection::input, profile.audioInRight);
            const auto port = (std::int32_t) cable.targetPort;
            // Where the path branches, the earliest matching cable wins. Cables into other inputs,
            // such as a cutoff CV, do not count as the audio path.
            if (port == left || port == right)
            {
                next = &cable;
                target = candidate;
                break;
            }
        }
        if (next == nullptr)
            return chain;

        // The path leaves through another output of the module: follow that one alone.
        const auto port = (std::int32_t) next->sourcePort;
        // The third end is not compared, so a path leaving a stereo-lathe by its mid output goes
        // on as a mono chain from that output.
        if (port != chain.leftEnd.port && ! (chain.rightEnd.isValid() && port == chain.rightEnd.port))
            chain = { { from->id, port }, {}, {} };

        // Completes a stereo pair that is wired on one side only. The copy keeps the chain as it was.
        auto copy = chain;
        // The result is ignored because false also means already wired, and the path continues
        // either way. The call may grow the cable list, so next must not be used after it.
        insertIntoChain (copy, *target, {}, {});

        if (getWiringProfile (target->type).role == WiringRole::mainOutput)
            return {};
        chain = resolveAudioOutputs (*target);
    }
}

} // namespace vemla::orvek
