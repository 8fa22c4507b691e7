/*
 * Checks which grain bank blobs the validator accepts, using vectors of 32-bit words built by a
 * fixture from a mode, a quality and optional head positions. Tests either pass such a blob on as
 * built or damage a copy first, then ask for a plain yes or no. Several fields depend on each
 * other, so an edit that changes the size also rewrites the length word, which must equal the word
 * count less 4. The last test applies the same check to a whole set of banks.
 */
#include "hosted/grain/GrainBank.h"
#include "support/GrainBankFixtures.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

namespace
{
bool valid (const std::vector<std::uint32_t>& words) { return GrainBankBlob::isValid (words.data(), words.size()); }
} // namespace

TEST (GrainBankBlob, WellFormedBlobsOfEveryModeAndQualityAreValid)
{
    // Nine words precede the buffers, and each buffer adds a tag, a length and its payload.
    // Quality 1 has one buffer, 9 + 2 + 29696 = 29707 words; quality 0 has two, 9 + 2 x (2 +
    // 16352) = 32717.
    EXPECT_EQ (makeGrainBankBlob (0, 1).size(), 29707u);
    EXPECT_EQ (makeGrainBankBlob (0, 0).size(), 32717u);
    for (std::uint32_t mode = 0; mode < 4; ++mode)
        for (std::uint32_t quality = 0; quality < 4; ++quality)
            EXPECT_TRUE (valid (makeGrainBankBlob (mode, quality))) << "mode " << mode << " quality " << quality;
}

TEST (GrainBankBlob, EmptyIsValidAndSizeLimitsHold)
{
    EXPECT_TRUE (GrainBankBlob::isValid (nullptr, 0));
    EXPECT_FALSE (valid (std::vector<std::uint32_t> (10, 0)));
    EXPECT_FALSE (valid (std::vector<std::uint32_t> (32769, 0)));

    auto tooLong = makeGrainBankBlob (0, 0);
    tooLong.resize (32769, 0);
    // The length word is made to agree with the new size, so it cannot be the reason for the
    // refusal.
    tooLong[2] = 32769 - 4;
    EXPECT_FALSE (valid (tooLong));
}

TEST (GrainBankBlob, RefusesDamagedBlobs)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> words;
    };
    // Takes the blob by value, so each case starts from an undamaged fixture and the edits do not
    // add up.
    auto edit = [] (std::vector<std::uint32_t> w, auto change)
    {
        change (w);
        return w;
    };
    const auto stereo = makeGrainBankBlob (1, 0);
    const auto mono = makeGrainBankBlob (2, 1);

    const Case cases[] = {
        { "magic", edit (stereo, [] (auto& w) { w[0] = 0x56434743; }) },
        { "version 2", edit (stereo, [] (auto& w) { w[1] += 0x10000; }) },
        { "quality 4", edit (stereo, [] (auto& w) { w[1] |= 4; }) },
        { "mode 4", edit (stereo, [] (auto& w) { w[1] |= 0x400; }) },
        { "length word", edit (stereo, [] (auto& w) { w[2] -= 1; }) },
        { "reserved word", edit (stereo, [] (auto& w) { w[3] = 1; }) },
        { "stat tag", edit (stereo, [] (auto& w) { w[4] = GrainBankBlob::buffTag; }) },
        { "stat length", edit (stereo, [] (auto& w) { w[5] = 16; }) },
        { "header quality 1, stat quality 0", edit (stereo, [] (auto& w) { w[1] |= 1; }) },
        { "spectral flag without mode 3", edit (stereo, [] (auto& w) { w[8] |= 0x100; }) },
        { "mode 3 without spectral flag", edit (makeGrainBankBlob (3, 0), [] (auto& w) { w[8] &= ~0x100u; }) },
        { "negative head", edit (stereo, [] (auto& w) { w[6] = 0xffffffff; }) },
        { "stereo head at ring length", edit (stereo, [] (auto& w) { w[7] = 32696; }) },
        { "mono head at ring length", edit (mono, [] (auto& w) { w[6] = 59384; }) },
        { "buff tag", edit (stereo, [] (auto& w) { w[9] = GrainBankBlob::statTag; }) },
        { "buff length", edit (stereo, [] (auto& w) { w[10] = GrainBankBlob::monoBufferBytes; }) },
        { "second buff tag", edit (stereo, [] (auto& w) { w[9 + 2 + 16352] = 0; }) },
        { "stereo with one buff", edit (stereo, [] (auto& w) { w.resize (9 + 2 + 16352); w[2] = (std::uint32_t) w.size() - 4; }) },
        { "word left over", edit (stereo, [] (auto& w) { w.push_back (0); w[2] = (std::uint32_t) w.size() - 4; }) },
        { "payload cut short", edit (mono, [] (auto& w) { w.pop_back(); w[2] = (std::uint32_t) w.size() - 4; }) },
    };
    for (auto& c : cases)
        EXPECT_FALSE (valid (c.words)) << c.name;
}

TEST (GrainBankBlob, HeadsJustBelowTheRingLengthAreValid)
{
    EXPECT_TRUE (valid (makeGrainBankBlob (0, 0, 32695, 32695)));
    // At one byte per sample the same 65408-byte payload gives a ring of 65408 - 8 = 65400, so
    // 65399 is the last valid head.
    EXPECT_TRUE (valid (makeGrainBankBlob (0, 2, 65399, 0))); // low fidelity: one byte per sample
    EXPECT_FALSE (valid (makeGrainBankBlob (0, 2, 65400, 0)));
    EXPECT_TRUE (valid (makeGrainBankBlob (0, 1, 59383)));
    // One channel: the second head is not checked.
    auto mono = makeGrainBankBlob (0, 1);
    mono[7] = 0xffffffff;
    EXPECT_TRUE (valid (mono));
}

TEST (GrainBankBlob, SetIsValidOnlyWhenEveryBankIs)
{
    GrainBankSet set;
    // A new set passes because an empty bank counts as valid.
    EXPECT_TRUE (areGrainBanksValid (set));
    set.banks[1] = makeGrainBankBlob (0, 1);
    EXPECT_TRUE (areGrainBanksValid (set));
    // Three words are too few for a blob, and this one bank fails the set although bank 1 is still
    // valid.
    set.banks[3] = { 1, 2, 3 };
    EXPECT_FALSE (areGrainBanksValid (set));
}
