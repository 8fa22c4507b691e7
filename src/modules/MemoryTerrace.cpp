// memory-terrace. Stored and read voltages are finite and within +-20 V; the read head's cell
// index is taken modulo 8 also when the wrapped position rounds up to 8.

#include "modules/MemoryTerrace.h"

#include "modules/dsp/GatePulses.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// Runs one sample of an eight-cell voltage memory. Parameters are conditioned first, then the
// gates are updated, clear and reset are applied, cells are written, and only then is the read
// head computed, so a value stored in this sample can already be read in it. All state lives in
// the MemoryTerrace kept in the module's slot. The module entry point gathers the inputs, runs
// that one step, and afterwards copies cells, read channels and wrap pulse to the outputs.
struct Range
{
    float low, high;
};
constexpr Range parameterRanges[8] = { { 1.0f, 8.0f },  { 1.0f, 8.0f }, { 1.0f, 8.0f },  { 0.0f, 1.0f },
                                       { -2.0f, 2.0f }, { 0.0f, 2.0f }, { -2.0f, 2.0f }, { -5.0f, 5.0f } };
// The position in this list is also the index of the smoother, so parameter 4 keeps its ramp in
// smoothers[1]. Reordering the list would hand a running ramp to another parameter.
constexpr int rampedParameters[5] = { 0, 4, 5, 6, 7 };

// Gates with hysteresis: high from 1 V, low at 0.1 V or below. True on the step from low to high.
bool updateGate (float volts, std::uint8_t& high) noexcept
{
    // Between 0.1 V and 1 V neither branch applies and the state holds: a gate falling from 5 V to
    // 0.5 V stays high, and rising again to 2 V gives no new edge.
    const bool was = high != 0;
    if (volts >= 1.0f)
        high = 1;
    else if (volts <= 0.1f)
        high = 0;
    return high != 0 && ! was;
}
} // namespace

void MemoryTerrace::storeCell (int cell, const PortValue& signal, int channelCount) noexcept
{
    auto& target = cells[cell];
    // At least one channel is recorded, since the read head indexes with channels - 1.
    const int count = std::clamp (channelCount, 1, maxChannels);
    target.channels = (std::uint8_t) count;
    // Channels past the count are zeroed, so a narrower signal leaves nothing of a wider one
    // stored earlier.
    for (int c = 0; c < maxChannels; ++c)
        target.volts[c] = c < count ? clampFinite (readInputChannel (signal, c), -20.0f, 20.0f) : 0.0f;
    filledMask = (std::uint8_t) (filledMask | (1u << cell));
}

void MemoryTerrace::process (const PortValue& signal, int signalChannels, float writeGate, float reset, float readCv,
                             float freeze, float clear, const float* rawParameters, double sampleRate,
                             std::int32_t rampSamples, MemorySnapshot& snapshot) noexcept
{
    // 1. Parameters: finite and in range; the stepped ones rounded, the continuous ones ramped.
    float conditioned[8];
    for (int p = 0; p < 8; ++p)
        conditioned[p] = clampFinite (rawParameters[p], parameterRanges[p].low, parameterRanges[p].high);
    for (int p : { 1, 2, 3 })
        parameters[p] = std::round (conditioned[p]);
    for (int i = 0; i < 5; ++i)
    {
        const int p = rampedParameters[i];
        parameters[p] = smoothers[i].advance (conditioned[p], std::max (rampSamples, 1), false);
    }

    const int first = (int) parameters[1] - 1;
    const int length = (int) parameters[2];
    const bool track = parameters[3] >= 0.5f;

    // 2. A new window start, or a window shortened below the counter, restarts the window.
    if (first != writeFirst)
    {
        writeFirst = first;
        writeCounter = 0;
    }
    // With the counter at 5, shortening the window to 3 cells continues at its first cell.
    if (writeCounter >= length)
        writeCounter = 0;

    // 3. Gates.
    const bool writeEdge = updateGate (writeGate, writeHigh);
    const bool resetEdge = updateGate (reset, resetHigh);
    // Freeze matters only as a level, so its edge is dropped. The detectors also run while writing
    // is blocked: a write edge that arrives under freeze is used up and does not fire when freeze
    // falls.
    updateGate (freeze, freezeHigh);
    const bool clearEdge = updateGate (clear, clearHigh);

    // 4, 5. Clear empties every cell; reset only moves the window back to its first cell.
    if (clearEdge)
    {
        // A fresh cell holds 0 V on one channel. The glide memory is left alone, so with a glide
        // time set the read output slews away from its old value instead of jumping.
        for (auto& cell : cells)
            cell = MemoryCell{};
        filledMask = 0;
        writeCounter = 0;
        wrapSamplesLeft = 0;
    }
    if (resetEdge)
    {
        writeCounter = 0;
        wrapSamplesLeft = 0;
    }

    // 6. Writing.
    if (clearHigh == 0 && freezeHigh == 0)
    {
        // The window may run past the last cell: first 6 with counter 3 gives cell 9 % 8 = 1.
        if (track)
            storeCell ((first + writeCounter) % memoryCells, signal, signalChannels);

        // When reset and write rise in the same sample, reset wins and the counter stays at 0.
        if (writeEdge && ! resetEdge)
        {
            if (! track)
                storeCell ((first + writeCounter) % memoryCells, signal, signalChannels);
            if (++writeCounter >= length)
            {
                writeCounter = 0;
                // Rounded up, at 44100 Hz the pulse lasts 45 samples (44.1 before rounding). A
                // window of one cell wraps on every accepted write.
                wrapSamplesLeft = (std::uint32_t) std::max (std::ceil (0.001 * sampleRate), 1.0); // 1 ms
            }
            // After the move the new current cell takes the signal in the same sample, without
            // waiting for the next call.
            if (track)
                storeCell ((first + writeCounter) % memoryCells, signal, signalChannels);
        }
    }

    // 7. Wrap pulse.
    wrapVolts = stepPulse (wrapSamplesLeft);

    // 8. Read position in cells from A, wrapped into [0, 8).
    const double position =
        (double) clampFinite (readCv, -20.0f, 20.0f) * (double) parameters[4] + ((double) parameters[0] - 1.0);
    // The floor, unlike a plain remainder, also brings negative positions into range: -2 gives -2
    // - (-1 * 8) = 6.
    const double wrapped = position - std::floor (position / memoryCells) * memoryCells;
    const double whole = std::floor (wrapped);
    const int i = ((int) whole % memoryCells + memoryCells) % memoryCells;
    const int next = (i + 1) % memoryCells;
    const auto t = (float) (wrapped - whole);
    const auto& a = cells[i];
    const auto& b = cells[next];

    // 9..11. Read channels: a cell short of channels repeats its last one.
    readChannels = (std::uint8_t) (t == 0.0f ? a.channels : std::max (a.channels, b.channels));
    const float glideSeconds = parameters[5];
    // The glide time is the time for 10 V: 0.5 s at 48 kHz allows 10 / 24000 V, about 0.00042 V,
    // per sample. Without glide the limit is 40 V, the whole span from -20 to 20 V, so the target
    // is reached at once.
    const double slewVolts = glideSeconds > 0.0f ? 10.0 / ((double) glideSeconds * sampleRate) : 40.0;
    const float gain = parameters[6];
    const float offset = parameters[7];
    bool clipped = false;
    for (int j = 0; j < maxChannels; ++j)
    {
        if (j >= readChannels)
        {
            read[j] = 0.0f;
            // A channel that comes back later starts its glide from 0 V, not from a stale value.
            glide[j] = 0.0;
            continue;
        }
        const float va = a.volts[std::min ((int) a.channels - 1, j)];
        const float vb = b.volts[std::min ((int) b.channels - 1, j)];
        const float v = (va + (vb - va) * t) * gain + offset;
        const float target = clampFinite (v, -20.0f, 20.0f);
        // Compared before the slew, so the flag reports a target beyond the limits even while the
        // output is still on its way.
        clipped = clipped || target != v;
        glide[j] += std::clamp ((double) target - glide[j], -slewVolts, slewVolts);
        read[j] = flushSubnormal ((float) glide[j]);
    }

    // 12. Display record.
    for (int k = 0; k < memoryCells; ++k)
    {
        snapshot.cellVolts[(size_t) k] = cells[k].volts[0];
        snapshot.cellChannels[(size_t) k] = cells[k].channels;
    }
    std::copy (parameters, parameters + 8, snapshot.parameters.begin());
    // Kept below 9 when the float rounds up.
    snapshot.readPosition = std::min ((float) (wrapped + 1.0), std::nextafter (9.0f, 0.0f));
    snapshot.readOutput = read[0];
    // Taken after any advance, so this is the cell the next write goes to.
    snapshot.writeCell = (std::uint8_t) ((first + writeCounter) % memoryCells);
    snapshot.readChannels = readChannels;
    snapshot.writeLength = (std::uint8_t) length;
    snapshot.filledMask = filledMask;
    snapshot.trackMode = track ? 1 : 0;
    snapshot.freeze = freezeHigh;
    snapshot.clear = clearHigh;
    snapshot.clip = clipped ? 1 : 0;
    snapshot.valid = 1;
}

void processMemoryTerrace (ModuleContext& m) noexcept
{
    auto& terrace = m.slot.state<MemoryTerrace>();
    const auto& signal = m.inputs[0];
    terrace.process (signal, signal.channels, readInputChannel (m.inputs[1], 0), readInputChannel (m.inputs[2], 0),
                     readInputChannel (m.inputs[3], 0), readInputChannel (m.inputs[4], 0),
                     readInputChannel (m.inputs[5], 0), m.slot.parameters, m.engine.sampleRate, m.engine.rampSamples,
                     m.slot.display<MemorySnapshot>());

    for (int k = 0; k < memoryCells; ++k)
    {
        auto& out = m.outputs[(size_t) k];
        // Outputs 0 to 7 mirror the cells, 8 carries the read head and 9 the wrap pulse.
        out.channels = terrace.cells[k].channels;
        std::copy (terrace.cells[k].volts, terrace.cells[k].volts + maxChannels, out.voltages);
    }
    auto& read = m.outputs[8];
    read.channels = terrace.readChannels;
    std::copy (terrace.read, terrace.read + maxChannels, read.voltages);
    m.outputs[9].voltages[0] = terrace.wrapVolts;

    storeReadout (m.readoutWord(), terrace.read[0]);
}

} // namespace vemla::orvek
