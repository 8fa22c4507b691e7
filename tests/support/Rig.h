#pragma once
// A rack on a bench: builds an engine, prepares it, changes the rack through engine commands,
// feeds MIDI, transport, host controls and host input, and records what comes out per sample.
//
//   Rig rig (48000);
//   auto vco = rig.add (ModuleType::vco);
//   auto out = rig.add (ModuleType::audioOutput);
//   rig.connect (vco, 0, out, 0);
//   auto probe = rig.watch (vco, 0);
//   auto recording = rig.render (0.5);
//   recording.voltages (probe, 0)...

#include "engine/RackEngine.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vemla::orvek::testing
{

struct Recording
{
    std::vector<float> left, right;            // host output per sample
    std::vector<std::vector<PortValue>> ports; // per watched output, per sample (or per block end)

    std::vector<float> voltages (int watchIndex, int channel = 0) const;
    std::vector<int> channelCounts (int watchIndex) const;
    std::size_t numSamples() const noexcept { return left.size(); }
};

class Rig
{
public:
    explicit Rig (double sampleRate = 48000.0);

    RackEngine& engine() noexcept { return *rack; }
    double sampleRate() const noexcept { return rack->sampleRate; }

    // Rack edits go through the command ring and take effect at the next block (or apply()).
    std::uint32_t add (ModuleType type);
    void remove (std::uint32_t moduleId);
    std::uint32_t connect (std::uint32_t sourceModule, int outputPort, std::uint32_t targetModule, int inputPort);
    void disconnect (std::uint32_t cableId);
    void setParameter (std::uint32_t moduleId, int parameterIndex, float value);
    void send (const EngineCommand& command);
    // Runs a block of no samples, so every waiting command is applied.
    void apply();

    // The engine slot that holds a module, -1 when none (after apply()).
    int slotOf (std::uint32_t moduleId) const;
    // The same for reading the slot's records: a module without a slot throws, failing the test.
    size_t slotIndex (std::uint32_t moduleId) const;
    ModuleSlot& slot (std::uint32_t moduleId);

    // MIDI at an absolute sample position of the rendering.
    void midi (std::int64_t samplePosition, const RackMidiEvent& event);
    void noteOn (std::int64_t samplePosition, int note, float velocity = 1.0f);
    void noteOff (std::int64_t samplePosition, int note);

    void setTransport (double bpm, bool playing, double positionQuarterNotes = 0.0, bool positionValid = true);
    void setHostInput (std::function<float (std::int64_t)> left, std::function<float (std::int64_t)> right);

    // Host controls as the processor keeps them: binding sends a SetHostControl command.
    void bindHostControl (int index, std::uint32_t moduleId, int parameterIndex);
    void setHostControlValue (int index, float value);

    std::vector<SampleSlotView> sampleViews;

    // Records an output of a module on every rendered sample; returns its index in a Recording.
    int watch (std::uint32_t moduleId, int outputPort);

    // Samples per engine block; with more than one, watched outputs are read at block ends only.
    void setBlockSize (int samples);

    Recording render (double seconds);
    Recording renderSamples (std::int64_t samples);
    std::int64_t samplesRendered() const noexcept { return position; }

    // Prepares the engine again (as a host does on a rate or block-size change).
    void prepare (double sampleRate);

private:
    struct Watch
    {
        std::uint32_t moduleId;
        int port;
    };

    struct TimedEvent
    {
        std::int64_t position;
        RackMidiEvent event;
    };

    std::unique_ptr<RackEngine> rack;
    std::unique_ptr<std::array<HostControlValue, engineHostControlCount>> hostValues;
    std::vector<Watch> watches;
    std::vector<TimedEvent> events;
    std::function<float (std::int64_t)> inputLeft, inputRight;
    TransportState transport;
    std::uint32_t nextModuleId = 1;
    std::uint32_t nextCableId = 1;
    int blockSize = 1;
    std::int64_t position = 0;
};

} // namespace vemla::orvek::testing
