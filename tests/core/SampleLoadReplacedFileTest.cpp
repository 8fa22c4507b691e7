// A file replaced at its path while its decode reads it: by a rename, by a rename of a file of the
// same size and modification time (a copy that keeps times), or rewritten in place keeping both.
// A request made after the replacement joins the running decode only when the path still names
// the file that decode opened, so it gets the file as it is now, plain and under both identity
// checks; and the first load ends with the audio and the hash of one and the same file.

#include "core/SampleDecoding.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <juce_cryptography/juce_cryptography.h>

#include <filesystem>
#include <functional>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using Bytes = std::vector<std::uint8_t>;

juce::String sha256Of (const Bytes& bytes)
{
    return juce::SHA256 (bytes.data(), bytes.size()).toHexString().toLowerCase();
}

SampleOverview overviewOf (const Bytes& bytes, const TemporaryFolder& folder)
{
    const auto copy = folder.file ("expected.wav");
    writeBytes (copy, bytes);
    const auto decoded = decodeSampleFile (copy);
    copy.deleteFile();
    if (! decoded.succeeded())
        throw std::runtime_error ("the expected file does not decode");
    return decoded.asset->overview;
}

enum class Check
{
    none,
    oldHash,
    newHash,
};
} // namespace

TEST (SampleLoadReplacedFile, ARequestAfterTheReplacementGetsTheFileAsItIsNowAndEachLoadOneFileWhole)
{
    const Bytes oldBytes = makePcm16WavBytes (8000, { 0, 1000, -1000, 0, 500 });
    const Bytes sameSize = makePcm16WavBytes (8000, { 0, 1000, -1000, 0, 501 });
    const Bytes longer = makePcm16WavBytes (8000, { 0, 1000, -1000, 0, 502, 9, 9 });
    struct Replacement
    {
        const char* name;
        const Bytes& bytes;
        bool keepsTimes;
        bool inPlace; // the path still names the file the first decode opened
    };
    const Replacement replacements[] = {
        { "renamed over by another file", longer, false, false },
        { "renamed over by a file of the same size and time", sameSize, true, false },
        { "rewritten in place with the same size and time", sameSize, true, true },
    };
    struct Request
    {
        const char* name;
        Check check;
        SampleLoadStatus status;
    };
    const Request requests[] = {
        { "a plain load", Check::none, SampleLoadStatus::ready },
        { "checked against the old file's hash", Check::oldHash, SampleLoadStatus::differentFile },
        { "checked against the new file's hash", Check::newHash, SampleLoadStatus::ready },
    };
    for (const auto& replacement : replacements)
        for (const auto& request : requests)
        {
            SCOPED_TRACE (::testing::Message() << replacement.name << ", then " << request.name);
            TemporaryFolder folder;
            const auto path = folder.file ("take.wav");
            writeBytes (path, oldBytes);
            const auto newBytes = replacement.bytes;
            const auto oldHash = sha256Of (oldBytes), newHash = sha256Of (newBytes);

            SampleRack rack;
            SampleAssetStore store (rack.store, {});
            const auto clip = rack.clipCell;
            if (request.check != Check::none)
            {
                SampleAssetReference stored;
                stored.location = path.getFullPathName();
                stored.hash = request.check == Check::oldHash ? oldHash : newHash;
                stored.name = "take.wav";
                for (const int slot : { 0, 1 })
                    ASSERT_TRUE (rack.store.setSampleSlot (clip, slot, stored));
            }

            // Both loads ask with the same identity check: the second may join the first's decode.
            const bool checked = request.check != Check::none;
            StageHold hold (store, SampleDecodeStage::firstBlock);
            ASSERT_TRUE (store.requestSampleLoad (clip, 0, path, checked));
            ASSERT_TRUE (hold.reached()) << "the first decode has opened the old file";

            waitUntilAChangeWouldShow (path);
            const auto modified = std::filesystem::last_write_time (path.getFullPathName().toStdString());
            const auto written = replacement.inPlace ? path : folder.file ("incoming.wav");
            (replacement.inPlace ? writeBytesInPlace : writeBytes) (written, newBytes);
            if (replacement.keepsTimes)
                std::filesystem::last_write_time (written.getFullPathName().toStdString(), modified);
            if (! replacement.inPlace)
            {
                ASSERT_TRUE (written.moveFileTo (path));
            }

            ASSERT_TRUE (store.requestSampleLoad (clip, 1, path, checked));
            hold.release();
            ASSERT_TRUE (waitForDecodes (store));
            // It joins only the decode of the file the path still names.
            EXPECT_EQ (store.getDecodeCounts().started, replacement.inPlace ? 1u : 2u);

            const auto second = store.getSampleRequest (clip, 1);
            ASSERT_TRUE (second.has_value());
            EXPECT_EQ (second->status, request.status) << second->message;
            SampleOverview overview{};
            if (request.status == SampleLoadStatus::ready)
            {
                EXPECT_EQ (rack.stored (clip, 1).hash, newHash);
                ASSERT_TRUE (store.getSampleOverview (clip, 1, overview));
                EXPECT_EQ (overview, overviewOf (newBytes, folder)) << "the new file's audio";
            }
            else
            {
                EXPECT_FALSE (store.getSampleOverview (clip, 1, overview));
            }

            // The first load: the old file whole (read through the handle it opened) or the new one
            // whole (read again once the old one's identity moved), never one's audio under the
            // other's hash; the identity check judges the file whose audio it would play.
            const auto first = store.getSampleRequest (clip, 0);
            if (first->status != SampleLoadStatus::ready)
            {
                EXPECT_EQ (first->status, SampleLoadStatus::differentFile) << first->message;
                EXPECT_TRUE (checked);
                EXPECT_FALSE (store.getSampleOverview (clip, 0, overview));
                continue;
            }
            const auto firstHash = rack.stored (clip, 0).hash;
            ASSERT_TRUE (firstHash == oldHash || firstHash == newHash) << firstHash;
            if (checked)
            {
                EXPECT_EQ (firstHash, request.check == Check::oldHash ? oldHash : newHash);
            }
            ASSERT_TRUE (store.getSampleOverview (clip, 0, overview));
            EXPECT_EQ (overview, overviewOf (firstHash == oldHash ? oldBytes : newBytes, folder));
            if (replacement.inPlace)
            {
                EXPECT_EQ (firstHash, newHash) << "the open file changed under the decode: read again";
            }
        }
}
