/*
 * Checks how a sample reference is compared and cleaned up for storage, and how text is cut to a
 * byte limit. Most reference tests start from the well-formed values built by linked or managed,
 * change one thing, pass the result through sanitiseSampleAssetReference and look at what was
 * kept, corrected or emptied. The tests share only a constant hash and small builders, so they do
 * not depend on running order.
 */
#include "core/SampleAssetReference.h"
#include "core/Utf8Text.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

namespace
{
// Sixty-four hex digits, the length of a SHA-256. Later cases replace its a, f and 0 or turn it to
// upper case, so it must contain those characters or the altered hash would equal this one.
const juce::String hashLower = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Hash, rate, channels and frames are all within the accepted limits, so a test that spoils one
// field sees only that field corrected. Storage keeps its default.
SampleAssetReference linked (juce::String location)
{
    SampleAssetReference r;
    r.location = location;
    r.hash = hashLower;
    r.name = "kick.wav";
    r.frames = 48000;
    r.sampleRate = 48000;
    r.channels = 2;
    return r;
}

// Differs from linked only in storage, so a different result for the same location comes from the
// stricter managed rules.
SampleAssetReference managed (juce::String location)
{
    auto r = linked (location);
    r.storage = 1;
    return r;
}

// The plain const char* constructor of juce::String is meant for ASCII, so multi-byte text has to
// go through fromUTF8.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

TEST (RackSampleReference, EqualityComparesEveryFieldExactly)
{
    const auto base = linked ("C:/x/kick.wav");
    EXPECT_EQ (base, linked ("C:/x/kick.wav"));

    struct Case
    {
        const char* name;
        void (*change) (SampleAssetReference&);
    };
    const Case cases[] = {
        { "hash case", [] (auto& r) { r.hash = r.hash.replace ("a", "A"); } },
        { "location case", [] (auto& r) { r.location = "C:/X/kick.wav"; } },
        { "name", [] (auto& r) { r.name = "Kick.wav"; } },
        { "storage", [] (auto& r) { r.storage = 1; } },
        { "frames", [] (auto& r) { r.frames += 1; } },
        { "sample rate", [] (auto& r) { r.sampleRate = 44100; } },
        { "channels", [] (auto& r) { r.channels = 1; } },
    };
    for (auto& c : cases)
    {
        // A fresh copy per row leaves exactly one field different. If changes piled up, an earlier
        // one would hide a field that the comparison forgot.
        auto other = base;
        c.change (other);
        EXPECT_FALSE (other == base) << c.name;
    }
}

TEST (RackSampleReference, ManagedLocationsMustStayInsideTheFolder)
{
    struct Case
    {
        const char* location;
        bool kept;
    };
    // Only a step that is exactly ".." climbs out: "a/..b/c.wav", "a/.../b.wav" and "x..wav"
    // merely contain dots and are kept. A colon is refused even in a later step, as in
    // "a/b:c.wav".
    const Case cases[] = {
        { "a/../b.wav", false }, { "C:/x.wav", false },   { "/x.wav", false },     { "..", false },
        { "a\\..\\b.wav", false }, { "a/b:c.wav", false }, { "", false },          { "a/..b/c.wav", true },
        { "drums/kick.wav", true }, { "a/.../b.wav", true }, { "x..wav", true },
    };
    for (auto& c : cases)
    {
        auto result = sanitiseSampleAssetReference (managed (c.location));
        if (c.kept)
        {
            EXPECT_EQ (result.location, c.location);
            EXPECT_EQ (result.storage, 1);
        }
        else
        {
            // Refusal clears the hash, name and numbers too, not just the location.
            EXPECT_EQ (result, SampleAssetReference {}) << c.location;
        }
    }
}

TEST (RackSampleReference, LinkedLocationsUseForwardSlashes)
{
    auto result = sanitiseSampleAssetReference (linked ("C:\\x\\y.wav"));
    EXPECT_EQ (result.location, "C:/x/y.wav");
    EXPECT_EQ (result.storage, 0);
    // A linked file may lie anywhere, so climbing steps that would empty a managed reference
    // survive here.
    EXPECT_EQ (sanitiseSampleAssetReference (linked ("../up/y.wav")).location, "../up/y.wav");
}

TEST (RackSampleReference, ALinkedLocationIsStoredInOneSpelling)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Each ".." removes the step before it: "/s/a/b/../../kick.wav" loses b, then a. At the root
    // there is nothing to remove, so the step is dropped. Exactly two leading slashes mark a
    // server path and stay, while three collapse to one. The case of a drive letter is kept.
    const Case cases[] = {
        { "/s/kick.wav", "/s/kick.wav" },
        { "/s//kick.wav", "/s/kick.wav" },
        { "///s/./kick.wav", "/s/kick.wav" },
        { "/s/sub/../kick.wav", "/s/kick.wav" },
        { "/s/a/b/../../kick.wav", "/s/kick.wav" },
        { "/../../kick.wav", "/kick.wav" },
        { "/s/kick.wav/", "/s/kick.wav" },
        { "C:\\s\\.\\sub\\..\\kick.wav", "C:/s/kick.wav" },
        { "c:/s//kick.wav", "c:/s/kick.wav" },
        { "\\\\server\\share\\s\\..\\kick.wav", "//server/share/kick.wav" },
        { "//server//share/kick.wav", "//server/share/kick.wav" },
        { "/s/..kick.wav", "/s/..kick.wav" },
        { "../up/./y.wav", "../up/./y.wav" }, // not rooted: never opened, kept as written
        { "~/s//kick.wav", "~/s//kick.wav" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sanitiseSampleAssetReference (linked (c.in)).location, c.out) << c.in;

    // What the platform opens is what the slot stores, and storing it again changes nothing.
    for (const auto& c : cases)
    {
        const auto stored = sanitiseSampleAssetReference (linked (c.in)).location;
        // juce::File expects an absolute path, so a drive-letter row gets only the text check
        // above on a platform without drive letters.
        if (! isAbsoluteOnThisPlatform (stored))
            continue;
        // Equality compares locations as text, so two spellings of one file would count as
        // different references.
        EXPECT_EQ (storedLocationOf (juce::File (stored)), stored) << c.in;
        // (The framework reads a step above the root as a relative path, and a backslash separates
        // steps only where the platform says so.)
        if (! juce::String (c.in).startsWith ("/..") && juce::File::isAbsolutePath (c.in))
            EXPECT_EQ (storedLocationOf (juce::File (c.in)), stored) << c.in;
    }

    // A managed location is checked, not rewritten.
    EXPECT_EQ (sanitiseSampleAssetReference (managed ("a//b.wav")).location, "a//b.wav");
}

TEST (RackSampleReference, NumbersAreLimited)
{
    struct Case
    {
        const char* name;
        void (*change) (SampleAssetReference&);
        void (*check) (const SampleAssetReference&);
    };
    // Excess frames are clamped to the limit, but a bad rate or channel count becomes 0. Rates
    // 4000 and 768000 are themselves accepted. The ull suffix matters, since shifting a 32-bit int
    // by 48 is undefined.
    const Case cases[] = {
        { "storage 2", [] (auto& r) { r.storage = 2; }, [] (auto& r) { EXPECT_EQ (r.storage, 0); } },
        { "frames 2^48 + 1", [] (auto& r) { r.frames = (1ull << 48) + 1; }, [] (auto& r) { EXPECT_EQ (r.frames, 1ull << 48); } },
        { "frames 2^48", [] (auto& r) { r.frames = 1ull << 48; }, [] (auto& r) { EXPECT_EQ (r.frames, 1ull << 48); } },
        { "rate 3999", [] (auto& r) { r.sampleRate = 3999; }, [] (auto& r) { EXPECT_EQ (r.sampleRate, 0); } },
        { "rate 4000", [] (auto& r) { r.sampleRate = 4000; }, [] (auto& r) { EXPECT_EQ (r.sampleRate, 4000); } },
        { "rate 768000", [] (auto& r) { r.sampleRate = 768000; }, [] (auto& r) { EXPECT_EQ (r.sampleRate, 768000); } },
        { "rate 768001", [] (auto& r) { r.sampleRate = 768001; }, [] (auto& r) { EXPECT_EQ (r.sampleRate, 0); } },
        { "rate negative", [] (auto& r) { r.sampleRate = -48000; }, [] (auto& r) { EXPECT_EQ (r.sampleRate, 0); } },
        { "channels 3", [] (auto& r) { r.channels = 3; }, [] (auto& r) { EXPECT_EQ (r.channels, 0); } },
        { "channels 2", [] (auto& r) { r.channels = 2; }, [] (auto& r) { EXPECT_EQ (r.channels, 2); } },
    };
    for (auto& c : cases)
    {
        // The location must not be empty, or the whole reference would be cleared and the checks
        // for 0 would pass for the wrong reason.
        auto r = linked ("a.wav");
        c.change (r);
        // The expectations sit inside the lambdas, so this trace is what names the failing row.
        SCOPED_TRACE (c.name);
        c.check (sanitiseSampleAssetReference (r));
    }
}

TEST (RackSampleReference, HashIsLowerCaseHexOrNothing)
{
    struct Case
    {
        juce::String in, out;
        bool valid;
    };
    // No hash at all counts as valid. The dropped and added digits give lengths 63 and 65; the g
    // and space rows keep 64, so only a check of the characters can refuse them.
    const Case cases[] = {
        { "", "", true },
        { hashLower, hashLower, true },
        { hashLower.toUpperCase(), hashLower, true },
        { hashLower.dropLastCharacters (1), "", false },
        { hashLower + "0", "", false },
        { hashLower.replace ("f", "g"), "", false },
        { hashLower.replace ("0", " "), "", false },
    };
    for (auto& c : cases)
    {
        // normaliseSha256Hex rewrites its argument, and clears it on failure, so it works on a
        // copy.
        auto hash = c.in;
        EXPECT_EQ (normaliseSha256Hex (hash), c.valid) << c.in;
        EXPECT_EQ (hash, c.out);
    }

    auto r = linked ("a.wav");
    r.hash = hashLower.toUpperCase();
    EXPECT_EQ (sanitiseSampleAssetReference (r).hash, hashLower);
}

TEST (RackSampleReference, LongTextsAreCutAtWholeCharacters)
{
    auto r = linked ("a/" + juce::String::repeatedString ("b", 5000));
    r.name = juce::String::repeatedString (utf8 ("\xc3\xa9"), 300); // 600 bytes of two-byte characters
    auto result = sanitiseSampleAssetReference (r);
    EXPECT_EQ (result.location.getNumBytesAsUTF8(), 4096u);
    EXPECT_EQ (result.name.getNumBytesAsUTF8(), 512u);
    EXPECT_EQ (result.name.length(), 256);

    // One byte for the x plus 255 two-byte characters makes 511. The next character would end at
    // byte 513, so it is dropped whole.
    r.name = "x" + r.name; // now the 512th byte falls inside a character
    result = sanitiseSampleAssetReference (r);
    EXPECT_EQ (result.name.getNumBytesAsUTF8(), 511u);
    EXPECT_TRUE (result.name.endsWith (utf8 ("\xc3\xa9")));
}

TEST (RackSampleReference, EmptyLocationEmptiesTheWholeReference)
{
    // The hash, name and numbers are still set here, which shows that isEmpty does not need them
    // to be blank.
    auto r = linked ("");
    EXPECT_TRUE (r.isEmpty());
    EXPECT_EQ (sanitiseSampleAssetReference (r), SampleAssetReference {});
    EXPECT_FALSE (linked ("a.wav").isEmpty());
}

TEST (RackText, CutKeepsWholeUtf8Characters)
{
    struct Case
    {
        juce::String text;
        int maxBytes;
        juce::String expected;
    };
    const auto euro = utf8 ("\xe2\x82\xac"); // three bytes
    const auto note = utf8 ("\xf0\x9d\x84\x9e"); // four bytes
    // "a" plus the euro sign takes 1 + 3 = 4 bytes, so a limit of 4 keeps both while 2 or 3 leaves
    // only "a". The limit is a maximum, so the result may be shorter, even empty when the first
    // character does not fit.
    const Case cases[] = {
        { "abcdef", 4, "abcd" },
        { "abc", 3, "abc" },
        { "abc", 10, "abc" },
        { "abc", 0, "" },
        { "a" + euro + "b", 3, "a" },
        { "a" + euro + "b", 4, "a" + euro },
        { "a" + euro + "b", 2, "a" },
        { note + note, 7, note },
        { note, 3, "" },
    };
    for (auto& c : cases)
    {
        auto cut = cutUtf8ToBytes (c.text, c.maxBytes);
        EXPECT_EQ (cut, c.expected) << c.text << " at " << c.maxBytes;
        // The large number is just an upper bound on reading; the check stops at the terminating
        // zero.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (cut.toRawUTF8(), 1 << 20));
    }
}
