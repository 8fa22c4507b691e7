// What a load makes resident, as the kernel counts it: an honest file at most its audio and one
// block more (no second copy of the audio at any moment), a header that claims more than its stream
// holds no more than what was decoded, though the buffer was sized for the claim.

#include "core/SampleDecoding.h"
#include "support/ResidentMemory.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::int64_t blockBytes = 65536 * 2 * 4; // one decode block of stereo
constexpr std::int64_t slack = 3 << 20;            // the codec's own state and file buffers

struct Load
{
    SampleDecodeResult result;
    std::int64_t residentAdded = 0; // at the load's peak
};

Load loadWatched (const juce::File& file)
{
    Load load;
    ResidentMemory::resetPeak();
    const auto before = ResidentMemory::now();
    load.result = decodeSampleFile (file);
    load.residentAdded = ResidentMemory::peak() - before;
    return load;
}
} // namespace

TEST (SampleDecodeResident, AnHonestLoadHoldsItsAudioOnce)
{
    if (! ResidentMemory::measurable())
        GTEST_SKIP() << "no resident memory count here";
    // 20 s of stereo at 48 kHz: 7.68 MB of audio, about a hundred decode blocks.
    constexpr int frames = 20 * 48000;
    constexpr std::int64_t audioBytes = (std::int64_t) frames * 2 * 4;
    TemporaryFolder folder;
    for (const char* name : { "long.flac", "long.ogg" })
    {
        const auto file = writeSampleFile (folder.file (name), makeNoisyTestAudio (2, frames), 48000.0);
        const auto load = loadWatched (file);
        ASSERT_TRUE (load.result.succeeded()) << name << ": " << load.result.message;
        EXPECT_EQ (load.result.asset->buffer.getNumSamples(), frames) << name;
        EXPECT_GE (load.residentAdded, audioBytes * 9 / 10) << name << ": the audio itself is resident";
        EXPECT_LE (load.residentAdded, audioBytes + blockBytes + slack)
            << name << ": at most the audio and one block at the peak";
    }
}

TEST (SampleDecodeResident, AHeaderThatClaimsMoreMakesResidentOnlyWhatWasDecoded)
{
    if (! ResidentMemory::measurable())
        GTEST_SKIP() << "no resident memory count here";
    // 4,000 frames under a header claiming the frame limit: 92 MB of buffer, of which a few
    // pages are ever written.
    TemporaryFolder folder;
    const auto file = writeSampleFile (folder.file ("lying.flac"), makeNoisyTestAudio (2, 4000), 48000.0);
    setFlacTotalFrames (file, (std::uint64_t) maxDecodedSampleFrames);
    const auto load = loadWatched (file);
    EXPECT_EQ (load.result.error, SampleDecodeError::shortOfHeader) << load.result.message;
    EXPECT_LE (load.residentAdded, blockBytes + slack);
}

TEST (SampleDecodeResident, AFlacWithoutALengthEndsWithABufferOfItsOwnLength)
{
    if (ResidentMemory::allocated() < 0)
        GTEST_SKIP() << "no count of allocated memory here";
    // A FLAC whose STREAMINFO gives no length is decoded into a buffer sized for the most the
    // file could hold: 92 MB of stereo for a second of audio. The asset must keep a buffer of the
    // second alone, as a heap that commits the whole block would otherwise hold it all.
    constexpr int frames = 48000;
    constexpr std::int64_t audioBytes = (std::int64_t) frames * 2 * 4;
    TemporaryFolder folder;
    const auto file = writeSampleFile (folder.file ("untold.flac"), makeNoisyTestAudio (2, frames), 48000.0);
    setFlacTotalFrames (file, 0);
    SampleMemoryBudget budget;

    const auto before = ResidentMemory::allocated();
    auto result = decodeSampleFile (file, [&budget] (std::int64_t bytes) { return budget.reserve (bytes); });
    const auto held = ResidentMemory::allocated() - before;

    ASSERT_TRUE (result.succeeded()) << result.message;
    EXPECT_EQ (result.asset->buffer.getNumSamples(), frames);
    EXPECT_EQ (budget.usedBytes(), audioBytes);
    EXPECT_GE (held, audioBytes) << "the asset holds its audio";
    EXPECT_LE (held, audioBytes + (1 << 20)) << "and no more than its audio, give or take the heap's own";
}
