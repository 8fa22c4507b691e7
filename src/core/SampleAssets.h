#pragma once
// Sample files as the rack plays them: the status of a load request and the decoded, identified
// audio that is shared read-only between the decode thread, the message thread and the audio
// thread. An asset is never changed after decoding.

#include "core/SampleMemoryBudget.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>

namespace vemla::orvek
{

enum class SampleLoadStatus : std::uint8_t
{
    none = 0,
    loading = 1,
    ready = 2,
    missing = 3,
    differentFile = 4,
    failed = 5,
};

// One (module, slot)'s newest load: its id, how it went and, when it did not, why.
struct SampleRequest
{
    std::uint64_t requestId = 0;
    SampleLoadStatus status = SampleLoadStatus::none;
    juce::String message;

    bool operator== (const SampleRequest&) const = default;
};

inline constexpr int sampleOverviewPairs = 512;

// The lowest and highest value over every channel of one stretch of the file.
struct SampleOverviewPair
{
    float minimum = 0.0f;
    float maximum = 0.0f;

    bool operator== (const SampleOverviewPair&) const = default;
};

using SampleOverview = std::array<SampleOverviewPair, sampleOverviewPairs>;

struct DecodedSampleAsset
{
    juce::AudioBuffer<float> buffer; // 1 or 2 channels, 1..11,520,000 frames
    SampleOverview overview{};
    double sampleRate = 0.0;          // the file's own, 4,000..768,000 Hz
    juce::String sha256;              // identity: the SHA-256 of the file's bytes, 64 lower-case hex digits
    juce::String fileName;            // without its folder
    SampleMemoryBudget::Share memory; // the audio's share of its processor's budget, while it lives
};

using SharedSampleAsset = std::shared_ptr<const DecodedSampleAsset>;

// Limits of a file the decoder accepts.
inline constexpr std::int64_t maxEncodedSampleBytes = std::int64_t{ 512 } * 1024 * 1024;
inline constexpr std::int64_t maxDecodedSampleFrames = 11520000;
inline constexpr double minDecodedSampleRate = 4000.0;
inline constexpr double maxDecodedSampleRate = 768000.0;

namespace sampleMessages
{
inline constexpr const char* unavailable = "Sample file is missing or unavailable.";
inline constexpr const char* doesNotExist = "Sample file does not exist";
inline constexpr const char* badSize = "Encoded sample file is empty or exceeds the configured limit";
inline constexpr const char* unsupportedOrDamaged = "Sample format is unsupported or the file is damaged";
inline constexpr const char* badChannels = "Only bounded mono or stereo samples are supported";
inline constexpr const char* badRate = "Sample rate is outside the supported range";
inline constexpr const char* tooManyFrames = "Decoded sample exceeds the configured frame limit";
inline constexpr const char* unreadable = "The sample decoder could not read all frames";
inline constexpr const char* shortOfHeader = "The sample file holds less audio than its header says";
inline constexpr const char* empty = "The sample file holds no audio";
inline constexpr const char* damaged = "The sample file is damaged";
inline constexpr const char* lengthUntold = "The sample file does not tell how long its audio is";
inline constexpr const char* overMemoryLimit = "Decoded samples would exceed the configured memory limit";
inline constexpr const char* contentDiffers = "Content differs from the saved sample. Choose the original file.";
inline constexpr const char* notPublished = "The sample could not be published.";
inline constexpr const char* notAFile = "The sample path names a folder, pipe, socket or device, not a file";
inline constexpr const char* notPermitted = "The sample file cannot be read: permission denied";
} // namespace sampleMessages

} // namespace vemla::orvek
