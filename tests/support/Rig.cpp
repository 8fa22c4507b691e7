/*
 * Drives an engine one block at a time and records its output, for tests that need exact sample
 * positions. Edits are queued as commands and take hold when a block is processed, so slot lookups
 * made before the next render or apply still see the old rack. Rendering advances one running
 * position, shared by MIDI events and host input, so successive renders continue the same
 * timeline. Watched outputs are read after each block and collected in a Recording.
 */
#include "support/Rig.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

namespace vemla::orvek::testing
{

// The channel is read from each entry even where the port reports fewer channels; channelCounts
// tells which ones count.
std::vector<float> Recording::voltages (int watchIndex, int channel) const
{
    std::vector<float> values;
    values.reserve (ports[(size_t) watchIndex].size());
    for (auto& port : ports[(size_t) watchIndex])
        values.push_back (port.voltages[channel]);
    return values;
}

std::vector<int> Recording::channelCounts (int watchIndex) const
{
    std::vector<int> counts;
    for (auto& port : ports[(size_t) watchIndex])
        counts.push_back (port.channels);
    return counts;
}

Rig::Rig (double rate)
    : rack (std::make_unique<RackEngine>()),
      hostValues (std::make_unique<std::array<HostControlValue, engineHostControlCount>>())
{
    rack->prepare (rate);
}

void Rig::send (const EngineCommand& command)
{
    if (! rack->pushCommand (command))
        throw std::runtime_error ("engine command ring is full");
}

// Ids come from a counter and are not reused after a removal. The id is returned at once, but the
// module has no slot until a block has run.
std::uint32_t Rig::add (ModuleType type)
{
    const auto id = nextModuleId++;
    send (EngineCommand::addModule (id, type));
    return id;
}

void Rig::remove (std::uint32_t moduleId)
{
    send (EngineCommand::removeModule (moduleId));
}

std::uint32_t Rig::connect (std::uint32_t sourceModule, int outputPort, std::uint32_t targetModule, int inputPort)
{
    const auto id = nextCableId++;
    send (EngineCommand::addCable (id, sourceModule, outputPort, targetModule, inputPort));
    return id;
}

void Rig::disconnect (std::uint32_t cableId)
{
    send (EngineCommand::removeCable (cableId));
}

void Rig::setParameter (std::uint32_t moduleId, int parameterIndex, float value)
{
    send (EngineCommand::setParameter (moduleId, parameterIndex, value));
}

// The empty block carries no MIDI and leaves the rig's position as it was, so later events keep
// their timing.
void Rig::apply()
{
    rack->processBlock (nullptr, nullptr, 0, {}, hostValues->data(), sampleViews, nullptr, nullptr);
}

int Rig::slotOf (std::uint32_t moduleId) const
{
    return rack->findModuleSlot (moduleId);
}

size_t Rig::slotIndex (std::uint32_t moduleId) const
{
    const int index = slotOf (moduleId);
    if (index < 0)
        throw std::runtime_error ("no engine slot holds module " + std::to_string (moduleId));
    return (size_t) index;
}

ModuleSlot& Rig::slot (std::uint32_t moduleId)
{
    return rack->slots[slotIndex (moduleId)];
}

// The stable sort keeps events at one sample in the order they were added. An event placed before
// the current position is not delivered, since rendering only moves forward.
void Rig::midi (std::int64_t samplePosition, const RackMidiEvent& event)
{
    events.push_back ({samplePosition, event});
    std::stable_sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.position < b.position; });
}

void Rig::noteOn (std::int64_t samplePosition, int note, float velocity)
{
    midi (samplePosition, {0, (std::uint8_t) RackMidiEventKind::noteOn, (std::uint8_t) note, velocity, 0});
}

void Rig::noteOff (std::int64_t samplePosition, int note)
{
    midi (samplePosition, {0, (std::uint8_t) RackMidiEventKind::noteOff, (std::uint8_t) note, 0.0f, 0});
}

void Rig::setTransport (double bpm, bool playing, double positionQuarterNotes, bool positionValid)
{
    transport = {bpm, positionQuarterNotes, playing, positionValid};
}

void Rig::setHostInput (std::function<float (std::int64_t)> left, std::function<float (std::int64_t)> right)
{
    inputLeft = std::move (left);
    inputRight = std::move (right);
}

// The module should already hold a slot, so apply its addition first; without one the binding is
// sent with the midiCv type.
void Rig::bindHostControl (int index, std::uint32_t moduleId, int parameterIndex)
{
    auto& value = (*hostValues)[(size_t) index];
    const auto generation = value.bindingGeneration.fetch_add (1) + 1;
    EngineHostControl binding;
    binding.module = moduleId;
    const int slotIndex = slotOf (moduleId);
    binding.type = slotIndex >= 0 ? rack->slots[(size_t) slotIndex].type : ModuleType::midiCv;
    binding.parameter = (std::uint8_t) parameterIndex;
    binding.reserved = true;
    binding.bindingGeneration = generation;
    binding.valueAtBinding = value.valueWord.load();
    send (EngineCommand::setHostControl (index, binding));
}

// The word holds a change counter in its high 32 bits and the float's bits in its low 32. Setting
// 0.5 when the counter is 3 stores 4 above 0x3F000000, so even a repeated value changes the word.
void Rig::setHostControlValue (int index, float value)
{
    auto& word = (*hostValues)[(size_t) index].valueWord;
    auto old = word.load();
    std::uint64_t updated;
    do
    {
        const auto generation = (old >> 32) + 1;
        updated = (generation << 32) | std::bit_cast<std::uint32_t> (std::clamp (value, 0.0f, 1.0f));
    } while (! word.compare_exchange_weak (old, updated));
}

// The index stays good because watches are never removed, but a Recording made earlier has no
// entry for it.
int Rig::watch (std::uint32_t moduleId, int outputPort)
{
    watches.push_back ({moduleId, outputPort});
    return (int) watches.size() - 1;
}

void Rig::setBlockSize (int samples)
{
    blockSize = std::max (1, samples);
}

void Rig::prepare (double rate)
{
    rack->prepare (rate);
}

// Rounds to the nearest sample: 0.5 s at 48000 gives 24000.
Recording Rig::render (double seconds)
{
    return renderSamples ((std::int64_t) std::llround (seconds * rack->sampleRate));
}

Recording Rig::renderSamples (std::int64_t samples)
{
    Recording recording;
    recording.left.resize ((size_t) samples);
    recording.right.resize ((size_t) samples);
    recording.ports.resize (watches.size());

    std::vector<float> inLeft ((size_t) blockSize), inRight ((size_t) blockSize);
    std::vector<RackMidiEvent> blockEvents;

    for (std::int64_t done = 0; done < samples;)
    {
        // The last block may be shorter: 100 samples in blocks of 64 run as 64 and then 36.
        const int count = (int) std::min<std::int64_t> (blockSize, samples - done);
        for (int s = 0; s < count; ++s)
        {
            inLeft[(size_t) s] = inputLeft ? inputLeft (position + s) : 0.0f;
            inRight[(size_t) s] = inputRight ? inputRight (position + s) : 0.0f;
        }

        blockEvents.clear();
        for (auto& timed : events)
        {
            // Events use the rig's position, not the start of this recording. With a block
            // starting at 64, an event at 100 gets offset 36.
            if (timed.position >= position && timed.position < position + count)
            {
                auto event = timed.event;
                event.sampleOffset = (std::int32_t) (timed.position - position);
                blockEvents.push_back (event);
            }
        }

        rack->setHostTempo (transport.tempo, transport.playing, transport.position, transport.positionValid);
        rack->processBlock (recording.left.data() + done, recording.right.data() + done, count, blockEvents,
                            hostValues->data(), sampleViews, inputLeft ? inLeft.data() : nullptr,
                            inputRight ? inRight.data() : nullptr);
        // Carries the engine's advanced position into the next setHostTempo call, which would
        // otherwise send the starting position again for each block.
        transport.position = rack->transport.position;

        for (size_t w = 0; w < watches.size(); ++w)
        {
            // Looked up after each block because commands in it may add or remove the module. A
            // missing one records an empty value, so the entries of all watches stay aligned.
            const int slotIndex = slotOf (watches[w].moduleId);
            recording.ports[w].push_back (slotIndex >= 0 ? rack->currentOutput (slotIndex, watches[w].port)
                                                         : PortValue{});
        }

        done += count;
        position += count;
    }
    return recording;
}

} // namespace vemla::orvek::testing
