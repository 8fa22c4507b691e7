#pragma once
// A scripted voltage source for module tests. It stands in for a module type that the test does
// not exercise (its processing is overridden in that rig only) and drives each of its outputs
// with what the test set: fixed voltages on a chosen channel count, or a random signal that
// changes every sample and now and then changes character (noise over +-20 V, gates, extremes,
// fast squares, tiny values).
//
//   TestSource source (rig);
//   rig.connect (source.id(), 0, vco, 0);
//   source.set (0, { 0.0f, 1.0f, 2.0f }); // three channels
//   rig.render (0.1);

#include "support/Rig.h"

#include <initializer_list>
#include <span>
#include <vector>

namespace vemla::orvek::testing
{

class TestSource
{
public:
    // Adds the stand-in module and applies it; the stand-in must have outputs and no pool.
    explicit TestSource (Rig& rig, ModuleType standIn = ModuleType::midiTriggerGrid);

    std::uint32_t id() const noexcept { return moduleId; }
    int numOutputs() const noexcept;

    // Fixed voltages; the channel count is the number of values (1..16).
    void set (int output, std::initializer_list<float> voltages);
    void set (int output, const std::vector<float>& voltages);
    void set (int output, float volts, int channels = 1);
    // A fresh random signal on the given number of channels every sample.
    void setRandom (int output, int channels);

private:
    void setVoltages (int output, std::span<const float> voltages);

    Rig& rig;
    ModuleType standIn;
    std::uint32_t moduleId;
};

} // namespace vemla::orvek::testing
