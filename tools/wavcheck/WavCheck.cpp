// wavcheck: reads the host's float WAV renders and checks them, without JUCE, so that the Windows
// build's renders are judged by the same program as the Linux build's.
//   wavcheck info FILE                  channels, frames, peak; fails on a non-finite sample
//   wavcheck compare A B TOLERANCE [STEP PER_SECOND]
//                                       same shape and every sample within TOLERANCE; with STEP and
//                                       PER_SECOND, up to PER_SECOND samples a second of each channel
//                                       may differ by more, but none by more than STEP
//   wavcheck pitch FILE START END       fundamental (Hz) of channel 0 between START and END seconds
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{
struct Wav
{
    int channels = 0;
    double sampleRate = 0.0;
    std::vector<std::vector<float>> samples; // [channel][frame]

    size_t frames() const { return samples.empty() ? 0 : samples[0].size(); }
};

uint32_t readLE (const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// 32-bit float or 16/24/32-bit integer PCM, plain or extensible format.
std::optional<Wav> readWav (const std::string& path, std::string& error)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<unsigned char> data ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::memcmp (data.data(), "RIFF", 4) != 0 || std::memcmp (data.data() + 8, "WAVE", 4) != 0)
    {
        error = "not a WAV file: " + path;
        return std::nullopt;
    }

    Wav wav;
    int format = 0, bits = 0;
    const unsigned char* body = nullptr;
    size_t bodySize = 0;
    for (size_t pos = 12; pos + 8 <= data.size();)
    {
        const auto size = (size_t) readLE (&data[pos + 4], 4);
        const auto* chunk = &data[pos + 8];
        const auto available = std::min (size, data.size() - pos - 8);
        if (std::memcmp (&data[pos], "fmt ", 4) == 0 && available >= 16)
        {
            format = (int) readLE (chunk, 2);
            wav.channels = (int) readLE (chunk + 2, 2);
            wav.sampleRate = readLE (chunk + 4, 4);
            bits = (int) readLE (chunk + 14, 2);
            if (format == 0xfffe && available >= 26)
                format = (int) readLE (chunk + 24, 2);
        }
        else if (std::memcmp (&data[pos], "data", 4) == 0)
        {
            body = chunk;
            bodySize = available;
        }
        pos += 8 + size + (size & 1);
    }

    const bool isFloat = format == 3 && bits == 32;
    const bool isInt = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    if (body == nullptr || wav.channels < 1 || (! isFloat && ! isInt))
    {
        error = "unsupported or incomplete WAV file: " + path;
        return std::nullopt;
    }

    const int bytes = bits / 8;
    const size_t frames = bodySize / (size_t) (bytes * wav.channels);
    wav.samples.assign ((size_t) wav.channels, std::vector<float> (frames));
    for (size_t f = 0; f < frames; ++f)
        for (int ch = 0; ch < wav.channels; ++ch)
        {
            const auto* p = body + (f * (size_t) wav.channels + (size_t) ch) * (size_t) bytes;
            const auto word = readLE (p, bytes);
            float value;
            if (isFloat)
                std::memcpy (&value, &word, 4);
            else
            {
                const int shift = 32 - bits;
                value = (float) ((double) (int32_t) (word << shift) / 2147483648.0);
            }
            wav.samples[(size_t) ch][f] = value;
        }
    return wav;
}

int info (const Wav& wav)
{
    float peak = 0.0f;
    for (auto& channel : wav.samples)
        for (auto s : channel)
        {
            if (! std::isfinite (s))
            {
                std::cout << "non-finite sample\n";
                return 1;
            }
            peak = std::max (peak, std::abs (s));
        }
    std::printf ("channels %d frames %zu rate %g peak %.9g\n", wav.channels, wav.frames(), wav.sampleRate,
                 (double) peak);
    return 0;
}

// Beyond the tolerance, a processor with integer stages may differ by a whole step of a stage now
// and then: `step` bounds those samples and `perSecond` how many of each channel there may be.
struct StepAllowance
{
    double step = 0.0;
    double perSecond = 0.0;
};

int compare (const Wav& a, const Wav& b, double tolerance, StepAllowance allowance)
{
    if (a.channels != b.channels || a.frames() != b.frames() || a.sampleRate != b.sampleRate)
    {
        std::printf ("shapes differ: %d x %zu at %g against %d x %zu at %g\n", a.channels, a.frames(), a.sampleRate,
                     b.channels, b.frames(), b.sampleRate);
        return 1;
    }
    const auto allowed = (size_t) std::floor (allowance.perSecond * (double) a.frames() / a.sampleRate);
    double worst = 0.0;
    size_t worstFrame = 0;
    int worstChannel = 0;
    bool ok = true;
    for (int ch = 0; ch < a.channels; ++ch)
    {
        size_t beyond = 0;
        for (size_t f = 0; f < a.frames(); ++f)
        {
            const double x = a.samples[(size_t) ch][f], y = b.samples[(size_t) ch][f];
            // A non-finite sample on either side is a difference, whatever the other holds.
            const double d = (std::isfinite (x) && std::isfinite (y)) ? std::abs (x - y) : INFINITY;
            if (d > tolerance)
                ++beyond;
            if (d > worst)
            {
                worst = d;
                worstFrame = f;
                worstChannel = ch;
            }
        }
        if (allowance.perSecond > 0.0)
            std::printf ("channel %d: %zu samples beyond the tolerance, %zu allowed\n", ch, beyond, allowed);
        ok = ok && beyond <= allowed;
    }
    std::printf ("largest difference %.3g (channel %d, frame %zu), tolerance %g", worst, worstChannel, worstFrame,
                 tolerance);
    if (allowance.perSecond > 0.0)
        std::printf (", a step up to %g", allowance.step);
    std::printf ("\n");
    return ok && worst <= std::max (tolerance, allowance.step) ? 0 : 1;
}

// Fundamental frequency by the cumulative mean normalised difference: the first dip below a threshold,
// refined to its minimum and by a parabola through its neighbours. The median over several windows.
int pitch (const Wav& wav, double start, double end)
{
    const auto& x = wav.samples[0];
    const auto first = (size_t) std::max (0.0, start * wav.sampleRate);
    const auto last = std::min (x.size(), (size_t) (end * wav.sampleRate));
    const size_t window = 2048, maxLag = (size_t) (wav.sampleRate / 40.0), minLag = (size_t) (wav.sampleRate / 4000.0);
    std::vector<double> estimates;
    for (size_t begin = first; begin + window + maxLag + 1 <= last; begin += window / 2)
    {
        std::vector<double> d (maxLag + 2, 0.0), cmnd (maxLag + 2, 1.0);
        double running = 0.0;
        for (size_t lag = 1; lag <= maxLag + 1; ++lag)
        {
            double sum = 0.0;
            for (size_t i = 0; i < window; ++i)
            {
                const double diff = (double) x[begin + i] - (double) x[begin + i + lag];
                sum += diff * diff;
            }
            d[lag] = sum;
            running += sum;
            cmnd[lag] = running > 0.0 ? sum * (double) lag / running : 1.0;
        }
        size_t lag = minLag;
        while (lag < maxLag && cmnd[lag] >= 0.1)
            ++lag;
        if (lag >= maxLag)
            continue;
        while (lag + 1 < maxLag && cmnd[lag + 1] < cmnd[lag])
            ++lag;
        const double a = cmnd[lag - 1], b = cmnd[lag], c = cmnd[lag + 1];
        const double denominator = a - 2.0 * b + c;
        const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
        estimates.push_back (wav.sampleRate / ((double) lag + offset));
    }
    if (estimates.empty())
    {
        std::cout << "no periodic signal between " << start << " and " << end << " s\n";
        return 1;
    }
    std::nth_element (estimates.begin(), estimates.begin() + (long) estimates.size() / 2, estimates.end());
    std::printf ("%.3f\n", estimates[estimates.size() / 2]);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    const char* usage = "usage: wavcheck info FILE | compare A B TOLERANCE [STEP PER_SECOND] | pitch FILE START END\n";
    if (args.empty())
    {
        std::cerr << usage;
        return 2;
    }
    std::string error;
    auto load = [&] (const std::string& path)
    {
        auto wav = readWav (path, error);
        if (! wav)
            std::cerr << "wavcheck: " << error << "\n";
        return wav;
    };

    if (args[0] == "info" && args.size() == 2)
    {
        auto wav = load (args[1]);
        return wav ? info (*wav) : 2;
    }
    if (args[0] == "compare" && (args.size() == 4 || args.size() == 6))
    {
        auto a = load (args[1]), b = load (args[2]);
        StepAllowance allowance;
        if (args.size() == 6)
            allowance = { std::stod (args[4]), std::stod (args[5]) };
        return a && b ? compare (*a, *b, std::stod (args[3]), allowance) : 2;
    }
    if (args[0] == "pitch" && args.size() == 4)
    {
        auto wav = load (args[1]);
        return wav ? pitch (*wav, std::stod (args[2]), std::stod (args[3])) : 2;
    }
    std::cerr << usage;
    return 2;
}
