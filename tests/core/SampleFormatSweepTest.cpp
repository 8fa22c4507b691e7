// Every field of a WAV `fmt ` chunk and of an AIFF `COMM` chunk through its boundary values, alone
// and crossed where JUCE's readers compute with them together (channels with bits, the rate with
// the byte rate, the block align with the bits), in RIFF, RF64, AIFF and AIFF-C; and audio cut
// short of what its header says. Each file is decoded under a watchdog and must come out as the
// reference decode of its bytes says: the same error, or the same channels, frames, rate and the
// bits of every sample.

#include "core/SampleDecoding.h"
#include "support/ChunkFiles.h"
#include "support/ReferencePcmDecode.h"
#include "support/SampleFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
struct SweepCase
{
    std::string name;
    Bytes file;
    std::optional<SampleDecodeError> known = {}; // what the reference must say too, where it is known by heart
};

// Audio bytes read as words of wordBytes: first the extremes of every reading of such a word (the
// most positive and negative integers, 0, -1, 1; for 4 bytes also +-1.0f, the infinities, a NaN,
// the largest float and denormals), then noise. A conversion that is off anywhere shows.
Bytes testAudio (std::size_t bytes, int wordBytes, bool bigEndian)
{
    std::vector<std::uint32_t> words;
    if (wordBytes >= 1 && wordBytes <= 4)
    {
        const auto top = std::uint32_t{ 1 } << (8 * wordBytes - 1);
        words = { top - 1, top, 0, (top << 1) - 1, 1, top >> 1 };
        if (wordBytes == 4)
            words.insert (words.end(), { 0x3F800000u, 0xBF800000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F7FFFFFu,
                                         0x00000001u, 0x80000001u });
    }
    Bytes audio;
    for (const auto word : words)
        bigEndian ? putBigEndian (audio, word, wordBytes) : putLittleEndian (audio, word, wordBytes);
    audio.resize (std::min (audio.size(), bytes));
    std::uint32_t noise = 0x9E3779B9u;
    while (audio.size() < bytes)
    {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        audio.push_back ((std::uint8_t) (noise >> 11));
    }
    return audio;
}

// Audio for a file whose frames take frameBytes: 48 frames, fewer for wide frames, at most 32 KB
// (less than two frames of the widest), and some bytes when a frame takes none.
std::size_t audioBytesFor (std::int64_t frameBytes)
{
    if (frameBytes <= 0)
        return 96;
    return (std::size_t) std::min<std::int64_t> (frameBytes * std::clamp<std::int64_t> (4096 / frameBytes, 2, 48),
                                                 32768);
}

enum class Riff
{
    riff,
    rf64,
};

const char* nameOf (Riff container)
{
    return container == Riff::riff ? "WAV" : "RF64";
}

Bytes wavFile (Riff container, const std::vector<Chunk>& chunks)
{
    return container == Riff::riff ? riffFile (chunks) : rf64File (chunks);
}

// A WAV file of those fields and audio enough for its frames.
Bytes wavFile (Riff container, const FmtFields& fields)
{
    const auto frameBytes = (std::int64_t) fields.channels * fields.bits / 8;
    const int wordBytes = fields.bits / 8;
    return wavFile (container, { fmtChunk (fields),
                                 Chunk{ "data", testAudio (audioBytesFor (frameBytes), wordBytes, false), {} } });
}

FmtFields fmtOf (std::uint16_t tag, std::uint16_t channels, std::uint16_t bits)
{
    FmtFields fields;
    fields.tag = tag;
    fields.channels = channels;
    fields.bits = bits;
    fields.blockAlign = (std::uint16_t) (channels * bits / 8);
    fields.byteRate = fields.rate * fields.blockAlign;
    return fields;
}

FmtFields extensibleOf (std::uint16_t subFormat, std::uint16_t channels, std::uint16_t bits, std::uint16_t validBits)
{
    auto fields = fmtOf (0xFFFE, channels, bits);
    fields.extensible = FmtFields::Extensible{ validBits, channels == 1 ? 4u : 3u, subFormatGuid (subFormat) };
    return fields;
}

std::string describe (const FmtFields& f)
{
    std::string text = "tag " + std::to_string (f.tag) + ", " + std::to_string (f.channels) + " ch, " +
                       std::to_string (f.rate) + " Hz, byte rate " + std::to_string (f.byteRate) + ", align " +
                       std::to_string (f.blockAlign) + ", " + std::to_string (f.bits) + " bits";
    if (f.extensible)
        text += ", valid " + std::to_string (f.extensible->validBits) + ", sub-format " +
                std::to_string (f.extensible->subFormat[0] | f.extensible->subFormat[1] << 8);
    return text;
}

enum class Form
{
    aiff,
    aifc,
};

const char* nameOf (Form form)
{
    return form == Form::aiff ? "AIFF" : "AIFF-C";
}

// An AIFF or AIFF-C file of those fields (AIFF-C: with NONE unless the fields give a type) over
// the audio, or over audio enough for the fields' frames.
Bytes aiffFile (Form form, CommFields fields, std::optional<Bytes> audio = std::nullopt, std::uint32_t offset = 0)
{
    const auto channels = (std::int16_t) fields.channels, bits = (std::int16_t) fields.bits;
    const auto frameBytes = (std::int64_t) channels * bits / 8;
    if (form == Form::aifc && ! fields.compression)
        fields.compression = "NONE";
    if (! audio)
        audio = testAudio (audioBytesFor (frameBytes), bits / 8, fields.compression != "sowt");
    if (fields.frames == 0 && frameBytes > 0 && ! audio->empty())
        fields.frames = (std::uint32_t) ((std::int64_t) audio->size() / frameBytes);
    std::vector<Chunk> chunks{ commChunk (fields), ssndChunk (*audio, offset) };
    if (form == Form::aifc)
        chunks.insert (chunks.begin(), Chunk{ "FVER", { 0xA2, 0x80, 0x51, 0x40 }, {} });
    return formFile (form == Form::aiff ? "AIFF" : "AIFC", chunks);
}

// COMM fields with no frame count yet: aiffFile gives the audio's own.
CommFields commOf (std::uint16_t channels, std::uint16_t bits, std::optional<std::string> compression = {})
{
    CommFields fields;
    fields.channels = channels;
    fields.bits = bits;
    fields.compression = std::move (compression);
    return fields;
}

std::string describe (const CommFields& f)
{
    return std::to_string ((std::int16_t) f.channels) + " ch, " + std::to_string ((std::int16_t) f.bits) + " bits" +
           (f.compression ? ", " + *f.compression : std::string{});
}

// Runs each decode on a thread of its own. One that has not ended after ten seconds fails its
// case and is left running: a thread that does not return can be neither joined nor stopped, so
// once the table is done the program ends, naming what still runs.
class Watchdog
{
public:
    std::optional<SampleDecodeResult> decode (const juce::File& file, const std::string& name)
    {
        auto result = decodeWithin (std::chrono::seconds (10), [file] { return decodeSampleFile (file); });
        if (! result)
            stillRunning.push_back (name);
        return result;
    }

    void endTheProgramIfADecodeStillRuns() const
    {
        if (stillRunning.empty())
            return;
        std::fprintf (stderr, "%d decode(s) never ended; their threads cannot be joined, so the tests stop here:\n",
                      (int) stillRunning.size());
        for (const auto& name : stillRunning)
            std::fprintf (stderr, "  %s\n", name.c_str());
        std::fflush (stdout);
        std::fflush (stderr);
        std::_Exit (1);
    }

private:
    std::vector<std::string> stillRunning;
};

// Every case's decode must equal its reference. A table whose files are all refused would prove
// little of the samples: some must decode.
void expectDecodesAsTheirBytesMean (const std::vector<SweepCase>& cases)
{
    TemporaryFolder folder;
    Watchdog watchdog;
    int decoded = 0, index = 0;
    for (const auto& c : cases)
    {
        const auto expected = referenceDecodePcm (c.file);
        if (c.known)
        {
            EXPECT_EQ ((int) expected.error, (int) *c.known) << c.name << ": the reference itself";
        }
        decoded += expected.succeeded() ? 1 : 0;

        // A file of its own for each case: a decode left running still reads its file.
        const bool aiff = c.file.size() >= 4 && std::memcmp (c.file.data(), "FORM", 4) == 0;
        const auto file = folder.file (juce::String (index++) + (aiff ? ".aiff" : ".wav"));
        writeBytes (file, c.file);
        const auto result = watchdog.decode (file, c.name);
        if (! result)
        {
            ADD_FAILURE() << c.name << ": the decode has not ended after 10 s";
            continue;
        }
        const auto difference = differenceFromReference (*result, expected);
        EXPECT_TRUE (difference.empty()) << c.name << ": " << difference;
    }
    EXPECT_GT (decoded, 0) << "no case of the table decodes";
    watchdog.endTheProgramIfADecodeStillRuns();
}

const std::uint16_t oddAndEvenDepths[] = { 0, 1, 4, 7, 8, 12, 16, 20, 24, 31, 32, 33, 48, 64, 65, 255, 1000, 65535 };
} // namespace

// The oracle itself, against JUCE's readers on files JUCE's writers made (every depth they write:
// WAV at 8 to 32 bits, 32 as float; AIFF at 8 to 24): the same rate and every sample.
TEST (SampleFormatSweep, TheReferenceReadsWrittenFilesAsJuceDoes)
{
    TemporaryFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const char* extension : { ".wav", ".aiff" })
        for (const int bits : { 8, 16, 24, 32 })
            for (const int channels : { 1, 2 })
            {
                if (bits == 32 && juce::String (extension) == ".aiff")
                    continue;
                const auto name = juce::String (bits) + "-" + juce::String (channels) + extension;
                const auto file = writeSampleFile (folder.file (name), makeTestAudio (channels, 500), 44100.0, bits);
                std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
                ASSERT_NE (reader, nullptr) << name;
                auto read = std::make_shared<DecodedSampleAsset>();
                read->buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
                reader->read (&read->buffer, 0, read->buffer.getNumSamples(), 0, true, true);
                read->sampleRate = reader->sampleRate;
                const auto difference = differenceFromReference ({ read, SampleDecodeError::none, {} },
                                                                 referenceDecodePcm (readBytes (file)));
                EXPECT_TRUE (difference.empty()) << name << ": " << difference;
            }
}

// Files met in the field or made to break the readers, each with its answer: refused before any
// reader sees a field it would trust, or read exactly; beside them honest files of each kind.
TEST (SampleFormatSweep, KnownHostileFilesAreRefusedAndHonestOnesReadExactly)
{
    using E = SampleDecodeError;
    std::vector<SweepCase> cases;
    const auto wav = [&] (std::string name, FmtFields fields, E known) {
        cases.push_back ({ std::move (name), wavFile (Riff::riff, fields), known });
    };
    const auto aiff = [&] (std::string name, Form form, CommFields fields, E known) {
        cases.push_back ({ std::move (name), aiffFile (form, fields), known });
    };

    // Rate 0xFFFFFFFF and byte rate 0x80000000 at a depth over 64 bits: INT_MIN / -1 in the reader.
    for (const auto& [name, tag, channels, bits] :
         { std::tuple{ "1,000 bits", 1, 1, 1000 }, std::tuple{ "65 bits in stereo", 1, 2, 65 },
           std::tuple{ "the float tag at 65,535 bits", 3, 1, 65535 } })
    {
        auto fields = fmtOf ((std::uint16_t) tag, (std::uint16_t) channels, (std::uint16_t) bits);
        fields.rate = 0xFFFFFFFFu;
        fields.byteRate = 0x80000000u;
        cases.push_back ({ std::string ("WAV at ") + name + ", rate 0xFFFFFFFF, byte rate 0x80000000, empty data",
                           riffFile ({ fmtChunk (fields), Chunk{ "data", {}, {} } }), E::format });
    }
    EXPECT_EQ (cases[0].file.size(), 44u);

    // A frame wider than the reader's buffer: 2 x 32,767 bits, one frame in 8,191 bytes.
    {
        auto fields = commOf (2, 32767);
        fields.frames = 1;
        cases.push_back ({ "stereo AIFF at 32,767 bits, one frame",
                           aiffFile (Form::aiff, fields, testAudio (8191, 4, true)), E::format });
    }

    // Depths the readers do not copy, so the buffer would keep what the heap held.
    {
        auto fields = fmtOf (1, 1, 12);
        fields.blockAlign = 2;
        wav ("mono WAV at 12 bits in 2-byte words", fields, E::format);
    }
    for (const std::uint16_t bits : { 20, 31 })
        wav ("mono WAV at " + std::to_string (bits) + " bits", fmtOf (1, 1, bits), E::format);
    for (const std::uint16_t bits : { 4, 7 })
        wav ("stereo WAV at " + std::to_string (bits) + " bits", fmtOf (1, 2, bits), E::format);
    for (const std::uint16_t bits : { 12, 20 })
    {
        auto fields = extensibleOf (1, 2, bits, bits);
        fields.blockAlign = (std::uint16_t) (2 * ((bits + 7) / 8));
        wav ("extensible PCM at " + std::to_string (bits) + " bits in whole bytes", fields, E::format);
    }
    aiff ("stereo AIFF at 20 bits", Form::aiff, commOf (2, 20), E::format);
    for (const std::uint16_t bits : { 12, 20, 31, 33, 48, 63, 64, 65, 255 })
        aiff ("mono AIFF at " + std::to_string (bits) + " bits", Form::aiff, commOf (1, bits), E::format);
    aiff ("AIFF-C sowt at 12 bits", Form::aifc, commOf (1, 12, "sowt"), E::format);
    aiff ("AIFF-C twos at 20 bits", Form::aifc, commOf (2, 20, "twos"), E::format);

    // Integer words under a float tag.
    for (const std::uint16_t bits : { 8, 16, 24 })
    {
        wav ("WAV float tag at " + std::to_string (bits) + " bits", fmtOf (3, 1, bits), E::format);
        for (const char* type : { "fl32", "FL32" })
            aiff (std::string ("AIFF-C ") + type + " at " + std::to_string (bits) + " bits", Form::aifc,
                  commOf (1, bits, type), E::format);
    }
    for (const std::uint16_t bits : { 16, 24 })
        wav ("extensible float at " + std::to_string (bits) + " bits", extensibleOf (3, 2, bits, bits), E::format);

    // 24-bit samples in 4-byte words: the block align disagrees with the depth.
    for (const std::uint16_t channels : { 1, 2 })
    {
        auto fields = fmtOf (1, channels, 24);
        fields.blockAlign = (std::uint16_t) (4 * channels);
        fields.byteRate = fields.rate * fields.blockAlign;
        wav ("WAV of 24-bit samples in 4-byte words, " + std::to_string (channels) + " ch", fields, E::format);
    }

    // Honest files of each kind, and the least and most of each checked field that passes.
    wav ("honest 8-bit mono WAV", fmtOf (1, 1, 8), E::none);
    wav ("honest 16-bit stereo WAV", fmtOf (1, 2, 16), E::none);
    wav ("honest 24-bit stereo WAV", fmtOf (1, 2, 24), E::none);
    wav ("honest 32-bit mono WAV", fmtOf (1, 1, 32), E::none);
    wav ("honest float stereo WAV", fmtOf (3, 2, 32), E::none);
    wav ("extensible 20 valid bits in 24", extensibleOf (1, 2, 24, 20), E::none);
    wav ("extensible float, valid bits 0", extensibleOf (3, 1, 32, 0), E::none);
    for (const std::uint32_t rate : { 4000u, 768000u })
    {
        auto fields = fmtOf (1, 1, 16);
        fields.rate = rate;
        wav ("WAV at " + std::to_string (rate) + " Hz", fields, E::none);
    }
    aiff ("honest 8-bit mono AIFF", Form::aiff, commOf (1, 8), E::none);
    aiff ("honest 24-bit stereo AIFF", Form::aiff, commOf (2, 24), E::none);
    aiff ("honest 32-bit stereo AIFF", Form::aiff, commOf (2, 32), E::none);
    aiff ("AIFF-C sowt at 16 bits", Form::aifc, commOf (2, 16, "sowt"), E::none);
    aiff ("AIFF-C twos at 24 bits", Form::aifc, commOf (1, 24, "twos"), E::none);
    aiff ("AIFF-C fl32", Form::aifc, commOf (2, 32, "fl32"), E::none);
    aiff ("AIFF-C FL32", Form::aifc, commOf (1, 32, "FL32"), E::none);
    expectDecodesAsTheirBytesMean (cases);
}

TEST (SampleFormatSweep, EveryWavFormatFieldThroughItsBoundaries)
{
    std::vector<SweepCase> cases;
    for (const auto container : { Riff::riff, Riff::rf64 })
    {
        const auto add = [&] (const FmtFields& fields) {
            cases.push_back (
                { std::string (nameOf (container)) + ", " + describe (fields), wavFile (container, fields) });
        };

        // The tag with the depth and the channels: PCM, float, extensible of each, and tags the
        // readers know of but the decoder does not take.
        for (const std::uint16_t tag : { 0, 1, 2, 3, 6, 7, 0xFFFE, 0xFFFF })
            for (const auto bits : oddAndEvenDepths)
                for (const std::uint16_t channels : { 1, 2 })
                {
                    if (tag == 0xFFFE)
                        for (const std::uint16_t subFormat : { 1, 3 })
                            add (extensibleOf (subFormat, channels, bits, bits));
                    else
                        add (fmtOf (tag, channels, bits));
                }

        // The channel count at each depth; the block align follows it as far as 16 bits hold it.
        for (const std::uint16_t channels : { 0, 3, 6, 8, 255, 0xFFFF })
            for (const std::uint16_t bits : { 8, 16, 24, 32 })
            {
                add (fmtOf (1, channels, bits));
                if (bits == 32)
                    add (fmtOf (3, channels, bits));
            }

        // The rate with the byte rate, which the readers divide one by the other past 64 bits.
        for (const std::uint32_t rate :
             { 0u, 1u, 3999u, 4000u, 44100u, 768000u, 768001u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu })
            for (const auto& [channels, bits] :
                 { std::pair<std::uint16_t, std::uint16_t>{ 1, 16 }, { 2, 24 }, { 1, 65 }, { 1, 1000 } })
            {
                auto fields = fmtOf (1, channels, bits);
                fields.rate = rate;
                std::vector<std::uint32_t> byteRates{ 0u, rate * fields.blockAlign, 0x80000000u, 0xFFFFFFFFu };
                std::sort (byteRates.begin(), byteRates.end());
                byteRates.erase (std::unique (byteRates.begin(), byteRates.end()), byteRates.end());
                for (const auto byteRate : byteRates)
                {
                    fields.byteRate = byteRate;
                    add (fields);
                }
            }

        // The block align against the depth: too small, exact, too large, the sample in wider words.
        for (const std::uint16_t bits : { 8, 12, 16, 20, 24, 31, 32 })
            for (const std::uint16_t channels : { 1, 2 })
            {
                const int exact = channels * bits / 8, words = channels * ((bits + 7) / 8);
                std::vector<int> aligns{ 0, exact - 1, exact, exact + 1, words, 4 * channels, 2 * exact, 0xFFFF };
                std::sort (aligns.begin(), aligns.end());
                aligns.erase (std::unique (aligns.begin(), aligns.end()), aligns.end());
                for (const int align : aligns)
                    for (const std::uint16_t tag : { 1, 3 })
                    {
                        if (align < 0 || (tag == 3 && bits != 32))
                            continue;
                        auto fields = fmtOf (tag, channels, bits);
                        fields.blockAlign = (std::uint16_t) align;
                        fields.byteRate = fields.rate * fields.blockAlign;
                        add (fields);
                    }
            }

        // Extensible: the valid bits against the container's, each sub-format, the GUID's tail and
        // a body too short for the extension.
        for (const std::uint16_t bits : { 8, 12, 16, 20, 24, 32 })
            for (const std::uint16_t valid : { 0, 1, 12, 20, (int) bits - 1, (int) bits, (int) bits + 1, 0xFFFF })
                for (const std::uint16_t subFormat : { 1, 2, 3 })
                    add (extensibleOf (subFormat, 1, bits, valid));
        for (const std::uint16_t subFormat : { 1, 3 })
        {
            auto brokenTail = extensibleOf (subFormat, 2, 32, 32);
            brokenTail.extensible->subFormat[15] ^= 0x01;
            add (brokenTail);
            auto wideTag = extensibleOf (subFormat, 2, 32, 32);
            wideTag.extensible->subFormat[2] = 1; // the tag read as 32 bits is no longer 1 or 3
            add (wideTag);

            auto shortBody = fmtChunk (extensibleOf (subFormat, 1, 16, 16));
            shortBody.body.resize (39);
            auto noExtension = fmtChunk (extensibleOf (subFormat, 1, 16, 16));
            noExtension.body.resize (18);
            for (const auto& [what, fmt] : { std::pair{ "39-byte", shortBody }, { "18-byte", noExtension } })
                cases.push_back ({ std::string (nameOf (container)) + ", extensible in a " + what +
                                       " fmt, sub-format " + std::to_string (subFormat),
                                   wavFile (container, { fmt, Chunk{ "data", testAudio (96, 2, false), {} } }) });
        }
    }
    expectDecodesAsTheirBytesMean (cases);
}

TEST (SampleFormatSweep, EveryAiffCommonFieldThroughItsBoundaries)
{
    std::vector<SweepCase> cases;
    for (const auto form : { Form::aiff, Form::aifc })
    {
        const auto add = [&] (const std::string& what, const CommFields& fields, std::optional<Bytes> audio = {})
        {
            cases.push_back (
                { std::string (nameOf (form)) + ", " + describe (fields) + what, aiffFile (form, fields, audio) });
        };

        // The channels with the depth: the reader's frame is their product.
        for (const std::uint16_t channels : { 0xFFFF, 0, 1, 2, 3, 6, 32767 })
            for (const std::uint16_t bits :
                 { 0xFFFF, 0, 1, 4, 7, 8, 12, 16, 20, 24, 31, 32, 33, 48, 63, 64, 65, 255, 32767 })
                add ({}, commOf (channels, bits));

        // The frame count against the 48 frames the SSND holds and against the limit.
        for (const auto& [channels, bits] :
             { std::pair<std::uint16_t, std::uint16_t>{ 1, 8 }, { 2, 16 }, { 1, 24 }, { 2, 32 } })
            for (const std::uint32_t frames : { 1u, 47u, 48u, 49u, 96u, 11520000u, 11520001u, 0xFFFFFFFFu })
            {
                auto fields = commOf (channels, bits);
                fields.frames = frames;
                add (", " + std::to_string (frames) + " frames", fields,
                     testAudio (48u * channels * bits / 8, bits / 8, true));
            }
        {
            auto none = commOf (2, 16);
            add (", no frames", none, Bytes{});
        }

        // The 80-bit rate: zero, denormals, the edges of the range and just past them (by a double's
        // least step, 2^11 of the mantissa's), a fraction finer than a double holds, a clear integer
        // bit, negative, infinite, NaN and huge.
        const auto above = [] (std::uint32_t value, std::int64_t ulps)
        {
            auto rate = extendedOf (value);
            rate.mantissa = (std::uint64_t) ((std::int64_t) rate.mantissa + ulps);
            return rate;
        };
        auto unnormal = extendedOf (88200);
        unnormal.mantissa >>= 1; // 44,100 with the integer bit clear
        auto negative = extendedOf (44100);
        negative.signAndExponent |= 0x8000;
        const std::pair<const char*, ExtendedFloat> rates[] = {
            { "0", {} },
            { "-0", { 0x8000, 0 } },
            { "the least denormal", { 0, 1 } },
            { "the largest denormal", { 0, 0x7FFFFFFFFFFFFFFFull } },
            { "a pseudo-denormal", { 0, 0x8000000000000000ull } },
            { "the least normal", { 1, 0x8000000000000000ull } },
            { "3999", extendedOf (3999) },
            { "just under 4000", above (4000, -2048) },
            { "4000", extendedOf (4000) },
            { "44100", extendedOf (44100) },
            { "44100 and 1023 ulps", above (44100, 1023) },
            { "44100.5", above (44100, (std::int64_t) 1 << (63 - 15 - 1)) },
            { "44100 with its integer bit clear", unnormal },
            { "-44100", negative },
            { "768000", extendedOf (768000) },
            { "just over 768000", above (768000, 2048) },
            { "768001", extendedOf (768001) },
            { "2^31", { 16383 + 31, 0x8000000000000000ull } },
            { "2^32", { 16383 + 32, 0x8000000000000000ull } },
            { "2^63", { 16383 + 63, 0x8000000000000000ull } },
            { "the largest finite", { 0x7FFE, 0xFFFFFFFFFFFFFFFFull } },
            { "infinite", { 0x7FFF, 0x8000000000000000ull } },
            { "-infinite", { 0xFFFF, 0x8000000000000000ull } },
            { "a pseudo-infinity", { 0x7FFF, 0 } },
            { "NaN", { 0x7FFF, 0xC000000000000000ull } },
        };
        for (const auto& [what, rate] : rates)
            for (const auto& [channels, bits] : { std::pair<std::uint16_t, std::uint16_t>{ 1, 16 }, { 2, 24 } })
            {
                auto fields = commOf (channels, bits);
                fields.rate = rate;
                add (std::string (", rate ") + what, fields);
            }
    }
    expectDecodesAsTheirBytesMean (cases);
}

TEST (SampleFormatSweep, EveryAiffcCompressionTypeAtEachDepth)
{
    std::vector<SweepCase> cases;
    for (const char* type : { "NONE", "twos", "sowt", "fl32", "FL32", "none", "SOWT", "raw ", "in24", "in32", "fl64",
                              "FL64", "ulaw", "alaw", "ima4", "    " })
        for (const std::uint16_t bits : { 8, 12, 16, 20, 24, 32, 64 })
            for (const std::uint16_t channels : { 1, 2 })
            {
                const auto fields = commOf (channels, bits, type);
                cases.push_back ({ "AIFF-C, " + describe (fields), aiffFile (Form::aifc, fields) });
            }

    // Where the COMM ends before the type, the type is NONE; plain AIFF never reads one.
    for (const std::size_t length : { 18, 20, 21, 22 })
    {
        auto comm = commChunk (commOf (2, 16, "sowt"));
        comm.body.resize (length);
        comm.body[5] = 48; // frames
        cases.push_back ({ "AIFF-C sowt in a COMM of " + std::to_string (length) + " bytes",
                           formFile ("AIFC", { comm, ssndChunk (testAudio (192, 2, true)) }) });
    }
    for (const char* type : { "sowt", "fl32" })
    {
        auto fields = commOf (1, 32, type);
        fields.frames = 48;
        cases.push_back ({ std::string ("plain AIFF whose COMM carries ") + type,
                           formFile ("AIFF", { commChunk (fields), ssndChunk (testAudio (192, 4, true)) }) });
    }
    expectDecodesAsTheirBytesMean (cases);
}

TEST (SampleFormatSweep, AudioCutShortOfItsHeaderIsRefused)
{
    using E = SampleDecodeError;
    std::vector<SweepCase> cases;

    // A data chunk that declares more frames than the file holds, at the edge and beyond, at each
    // depth; a partial last frame does not count.
    for (const auto container : { Riff::riff, Riff::rf64 })
        for (const auto& [tag, channels, bits] : { std::tuple<int, int, int>{ 1, 1, 8 },
                                                   { 1, 1, 16 },
                                                   { 1, 2, 16 },
                                                   { 1, 2, 24 },
                                                   { 1, 1, 32 },
                                                   { 3, 2, 32 } })
        {
            const int frameBytes = channels * bits / 8;
            for (const auto& [declared, held] : { std::pair{ 8, 6 }, { 8, 8 }, { 7, 6 }, { 48, 47 }, { 100, 1 } })
                for (int extraBytes = 0; extraBytes < frameBytes; extraBytes += std::max (1, frameBytes - 1))
                {
                    const auto heldBytes = (std::size_t) (held * frameBytes + extraBytes);
                    Chunk data{ "data", testAudio (heldBytes, bits / 8, false),
                                (std::uint32_t) (declared * frameBytes) };
                    auto file = wavFile (container, { fmtChunk (tag, channels, 48000, bits), data });
                    if (container == Riff::rf64) // the length is ds64's
                        for (int i = 0; i < 8; ++i)
                            file[28 + (std::size_t) i] =
                                (std::uint8_t) ((std::uint64_t) (declared * frameBytes) >> (8 * i));
                    cases.push_back ({ std::string (nameOf (container)) + ", tag " + std::to_string (tag) + ", " +
                                           std::to_string (channels) + " ch, " + std::to_string (bits) +
                                           " bits: data declares " + std::to_string (declared) + " frames, holds " +
                                           std::to_string (held) + " and " + std::to_string (extraBytes) + " bytes",
                                       file });
                }
        }

    // 56 bytes: the data chunk declares 8 frames of 16 bits and holds 6.
    cases.push_back ({ "the 56-byte WAV",
                       riffFile ({ fmtChunk (1, 1, 48000, 16), Chunk{ "data", testAudio (12, 2, false), 16u } }),
                       E::shortOfHeader });
    EXPECT_EQ (cases.back().file.size(), 56u);

    // Behind 96,000 bytes of LIST, a data chunk declaring 48,000 frames holds 100.
    const Chunk list{ "LIST", testAudio (96000, 1, false), {} };
    cases.push_back (
        { "a data chunk behind a 96,000-byte LIST declaring 48,000 frames, holding 100",
          riffFile ({ fmtChunk (1, 1, 48000, 16), list, Chunk{ "data", testAudio (200, 2, false), 96000u } }),
          E::shortOfHeader });
    // A data chunk whose declared length runs on over the chunks after it holds their bytes.
    cases.push_back ({ "a data chunk declaring what the LIST after it makes up",
                       riffFile ({ fmtChunk (1, 2, 48000, 16), Chunk{ "data", testAudio (200, 2, false), 320u },
                                   Chunk{ "LIST", testAudio (112, 1, false), {} } }),
                       E::none });
    // A RIFF length that ends inside the audio: the audio still counts to the file's end.
    {
        auto file = riffFile ({ fmtChunk (1, 1, 48000, 16), Chunk{ "data", testAudio (200, 2, false), {} } });
        file[4] = 60, file[5] = file[6] = file[7] = 0;
        cases.push_back ({ "a RIFF length that ends inside the audio", file, E::none });
    }

    // RF64's ds64: too short, data sizes of none, too many and past the limit, a RIFF size past the file.
    {
        const auto honest = rf64File ({ fmtChunk (1, 2, 48000, 16), Chunk{ "data", testAudio (192, 2, false), {} } });
        const auto withDs64 = [&] (std::size_t at, std::uint64_t value, int size)
        {
            auto file = honest;
            for (int i = 0; i < size; ++i)
                file[at + (std::size_t) i] = (std::uint8_t) (value >> (8 * i));
            return file;
        };
        cases.push_back ({ "RF64 whose ds64 is 27 bytes", withDs64 (16, 27, 4), E::format });
        cases.push_back ({ "RF64 whose ds64 gives no data", withDs64 (28, 0, 8), E::empty });
        cases.push_back ({ "RF64 whose ds64 gives 3 bytes of data", withDs64 (28, 3, 8), E::empty });
        cases.push_back ({ "RF64 whose ds64 gives a frame too many", withDs64 (28, 196, 8), E::shortOfHeader });
        cases.push_back (
            { "RF64 whose ds64 gives 2^40 bytes of data", withDs64 (28, std::uint64_t{ 1 } << 40, 8), E::frames });
        cases.push_back ({ "RF64 whose ds64 RIFF size passes the file", withDs64 (20, 0xFFFFFFFFFFull, 8), E::none });
    }

    // AIFF: the SSND offset with a COMM count too high, the SSND itself cut, the offset at and past its end.
    for (const auto form : { Form::aiff, Form::aifc })
    {
        const auto name = [form] (const std::string& what) { return std::string (nameOf (form)) + ", " + what; };
        auto fields = commOf (1, 16);
        fields.frames = 3000;
        cases.push_back ({ name ("SSND offset 4,000, the COMM count 1,000 frames too high"),
                           aiffFile (form, fields, testAudio (4000, 2, true), 4000), E::shortOfHeader });
        fields.frames = 2000;
        cases.push_back ({ name ("SSND offset 4,000, the COMM count right"),
                           aiffFile (form, fields, testAudio (4000, 2, true), 4000), E::none });
        fields = commOf (2, 24);
        fields.frames = 49;
        cases.push_back ({ name ("24-bit stereo, a frame more than the SSND holds"),
                           aiffFile (form, fields, testAudio (48 * 6, 3, true)), E::shortOfHeader });
        {
            auto file = aiffFile (form, commOf (2, 24), testAudio (48 * 6, 3, true));
            file.resize (file.size() - 5); // the SSND declares its whole length still
            cases.push_back ({ name ("the SSND cut inside its last frame"), file, E::shortOfHeader });
        }
        fields = commOf (1, 16);
        fields.frames = 1;
        const auto offsetFile = [&] (std::uint32_t offset)
        {
            auto chunk = ssndChunk (testAudio (8, 2, true));
            chunk.body[3] = (std::uint8_t) offset;
            return formFile (form == Form::aiff ? "AIFF" : "AIFC", { commChunk (fields), chunk });
        };
        cases.push_back ({ name ("SSND offset at its end"), offsetFile (8), E::shortOfHeader });
        cases.push_back ({ name ("SSND offset past its end"), offsetFile (9), E::format });
        cases.push_back ({ name ("SSND offset before its last frame"), offsetFile (6), E::none });
        {
            // The file ends inside the SSND's block size: its fields do not fit.
            auto file = aiffFile (form, commOf (1, 16), testAudio (96, 2, true));
            const auto ssnd = std::search (file.begin(), file.end(), std::begin ("SSND"), std::begin ("SSND") + 4);
            file.resize ((std::size_t) (ssnd - file.begin()) + 8 + 5);
            cases.push_back ({ name ("the file ending inside the SSND's block size"), file, E::format });
        }
    }
    expectDecodesAsTheirBytesMean (cases);
}
