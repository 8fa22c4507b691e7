#pragma once
// A module's measured frequency response: a test source gives one sample of an impulse, then
// silence, and the watched outputs' impulse responses are read at chosen frequencies.
//
//   const auto h = renderImpulseResponses (rig, source, 0, { low, band }, 0.01f, 16384);
//   const auto lowAt1k = responseAt (h[0], 1000.0, rig.sampleRate()) / 0.01;

#include "support/Rig.h"
#include "support/TestSource.h"

#include <complex>
#include <numbers>
#include <vector>

namespace vemla::orvek::testing
{

// The source's output is set to amplitude for the first sample and to 0 afterwards; the source
// must sit in an earlier slot than the module, so the module sees the impulse in sample 0.
inline std::vector<std::vector<float>> renderImpulseResponses (Rig& rig, TestSource& source, int sourceOutput,
                                                               const std::vector<int>& watches, float amplitude,
                                                               int samples)
{
    std::vector<std::vector<float>> responses (watches.size());
    source.set (sourceOutput, amplitude);
    const auto first = rig.renderSamples (1);
    source.set (sourceOutput, 0.0f);
    const auto rest = rig.renderSamples (samples - 1);
    for (std::size_t w = 0; w < watches.size(); ++w)
    {
        responses[w] = first.voltages (watches[w]);
        const auto tail = rest.voltages (watches[w]);
        responses[w].insert (responses[w].end(), tail.begin(), tail.end());
    }
    return responses;
}

// The discrete-time Fourier transform of an impulse response at one frequency.
inline std::complex<double> responseAt (const std::vector<float>& h, double frequencyHz, double sampleRate)
{
    const double w = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    std::complex<double> sum;
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -w * (double) n);
    return sum;
}

} // namespace vemla::orvek::testing
