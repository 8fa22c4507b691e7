#pragma once
// What a WAV (RIFF, RF64) or AIFF (AIFF, AIFF-C) file means, worked out from its bytes alone and
// plainly, without JUCE: the error the decoder must give, or the channels, frames, rate and every
// sample a decode must hold. The oracle the decoder's tests and its fuzz target compare with.

#include "core/SampleDecoding.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vemla::orvek::testing
{

struct ReferenceDecode
{
    SampleDecodeError error = SampleDecodeError::format; // none: the file decodes
    int channels = 0;
    std::int64_t frames = 0;
    double sampleRate = 0.0;
    bool floatingPoint = false;              // IEEE float samples; otherwise integers, within +-1
    std::vector<std::vector<float>> samples; // [channel][frame]

    bool succeeded() const noexcept { return error == SampleDecodeError::none; }
};

// The file's form by its first 12 bytes; anything else is refused as a format error.
ReferenceDecode referenceDecodePcm (const std::vector<std::uint8_t>& file);

// The message the decoder gives with that error (for the errors the reference gives).
const char* referenceMessage (SampleDecodeError error);

// Empty when the decode equals the reference: the same error and message, and on success the same
// channels, frames, rate and every sample's bits. Otherwise the first difference, in words.
std::string differenceFromReference (const SampleDecodeResult& decoded, const ReferenceDecode& expected);

} // namespace vemla::orvek::testing
