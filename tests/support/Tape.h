#pragma once
// A rig's watched outputs recorded end to end across many renders, so a test can change inputs
// between short renders and read the whole run afterwards. Watch every output through the tape
// (its indices are the rig's), before the first run.

#include "support/Rig.h"

#include <cstdint>
#include <vector>

namespace vemla::orvek::testing
{

class Tape
{
public:
    explicit Tape (Rig& r) : rig (r) {}

    // Returns the output's index on the tape.
    int watch (std::uint32_t moduleId, int output)
    {
        ports.emplace_back();
        return rig.watch (moduleId, output);
    }

    void run (std::int64_t samples)
    {
        const auto out = rig.renderSamples (samples);
        for (std::size_t w = 0; w < ports.size(); ++w)
            ports[w].insert (ports[w].end(), out.ports[w].begin(), out.ports[w].end());
    }

    std::vector<float> volts (int watchIndex, int channel = 0) const
    {
        std::vector<float> values;
        for (const auto& port : ports[(size_t) watchIndex])
            values.push_back (port.voltages[channel]);
        return values;
    }

    int channelsNow (int watchIndex) const { return ports[(size_t) watchIndex].back().channels; }
    std::size_t length() const { return ports.empty() ? 0 : ports[0].size(); }

private:
    Rig& rig;
    std::vector<std::vector<PortValue>> ports;
};

} // namespace vemla::orvek::testing
