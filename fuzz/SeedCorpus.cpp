// Writes the fuzzers' seed corpus: a few patch streams and patch files that reach every kind of
// node and value, and small sample files of each codec: WAV and AIFF in each of their containers
// and sample formats, with metadata chunks before and after the audio. Run once after a format change:
// orvek_fuzz_seeds <corpus folder>.

#include "core/PatchFileContainer.h"
#include "core/PatchStream.h"
#include "core/PatchTree.h"
#include "core/RackStore.h"
#include "support/ChunkFiles.h"
#include "support/PatchFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <utility>
#include <vector>

using namespace vemla::orvek;

namespace
{
// Writes the tree as it stands with JUCE's binary ValueTree format, with no RackState in between.
// That lets main encode trees it has altered by hand, such as oddTree's and the one with its
// schema number replaced.
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// The rich rack without its grain banks, which would make every seed over 200 KB.
RackState smallRichRack()
{
    auto rack = testing::normalisedRack (testing::makeRichRack());
    for (auto& placement : rack.placements)
        placement.grainBanks.reset();
    return rack;
}

// Starts from the tree of an empty rack and adds nodes by hand, mixing the value types: p0 is an
// array of an integer, a string, a double and an undefined value, and the host control's value is
// text instead of a number.
juce::ValueTree oddTree()
{
    auto root = writePatchTree (RackState{});
    root.setProperty ("schema", 5, nullptr);
    juce::ValueTree module ("MODULE");
    module.setProperty ("id", (juce::int64) 3, nullptr);
    module.setProperty ("type", 90, nullptr);
    // The length is passed because the literal holds zero bytes: the data is 8 bytes, while a
    // string length would stop after 5.
    module.setProperty ("grainBank2", juce::MemoryBlock ("BGCV\1\0\1\0", 8), nullptr);
    module.setProperty ("p0", juce::Array<juce::var>{ 1, "two", 3.0, juce::var::undefined() }, nullptr);
    juce::ValueTree sample ("SAMPLE_ASSET");
    sample.setProperty ("slot", 1, nullptr);
    sample.setProperty ("location", "../x.wav", nullptr);
    sample.setProperty ("storage", 1, nullptr);
    module.appendChild (sample, nullptr);
    root.appendChild (module, nullptr);
    juce::ValueTree control ("HOST_CONTROL");
    control.setProperty ("slot", 63, nullptr);
    control.setProperty ("value", "0.5", nullptr);
    root.appendChild (control, nullptr);
    return root;
}

// A short tone with a little noise, so that the codecs have something to code.
juce::AudioBuffer<float> seedAudio (int channels, int frames)
{
    juce::AudioBuffer<float> audio (channels, frames);
    // A fixed seed gives the same noise on every run. nextFloat lies in 0 to 1, so the sum stays
    // between -0.6 and 0.7 and does not clip in the integer formats.
    juce::Random noise (7);
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f)
            audio.setSample (c, f,
                             0.6f * std::sin ((float) f * (0.05f + 0.02f * (float) c)) + 0.1f * noise.nextFloat());
    return audio;
}

// A sample file written by JUCE's writer for its extension, as its bytes.
juce::MemoryBlock sampleFileOf (const char* extension, int channels, int frames, double rate, int bits,
                                const juce::File& scratch)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto file = scratch.withFileExtension (extension);
    // FileOutputStream continues at the end of an existing file, so a leftover from an earlier run
    // would stay in front of the new header.
    file.deleteFile();
    {
        auto out = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            formats.findFormatForFileExtension (extension)->createWriterFor (out.get(), rate, (unsigned int) channels,
                                                                             bits, {}, 0));
        // A null writer has not taken the stream over, so out still frees it on this return. That
        // is why the release comes after the check; releasing earlier would leak the stream here.
        if (writer == nullptr)
            return {};
        out.release(); // the writer owns it now
        if (! writer->writeFromAudioSampleBuffer (seedAudio (channels, frames), 0, frames))
            return {};
    }
    // The block above has ended, so the writer's destructor has completed the header and closed
    // the file. Read inside the block, the bytes could lack their final lengths or last audio.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    file.deleteFile();
    return bytes;
}

// The same FLAC with no total in its STREAMINFO (the low 36 bits of bytes 18..25).
juce::MemoryBlock withoutFlacTotal (juce::MemoryBlock flac)
{
    auto* bytes = static_cast<std::uint8_t*> (flac.getData());
    // The block is a copy, so the caller's FLAC keeps its total. One too short to hold the field
    // comes back unchanged, which includes the empty block of a failed encode.
    if (flac.getSize() > 26)
    {
        // The upper half of byte 21 belongs to the bit depth and has to survive, so the mask
        // clears just the top 4 bits of the total; bytes 22 to 25 are its other 32. A total of
        // 3000 becomes 0, which FLAC reads as unknown.
        bytes[21] &= 0xF0;
        for (int i = 22; i < 26; ++i)
            bytes[i] = 0;
    }
    return flac;
}

// WAV and AIFF files put together chunk by chunk: RF64, AIFF-C, WAVE_FORMAT_EXTENSIBLE, each
// sample format, and the metadata chunks JUCE's readers parse, before and after the audio. Then
// files the decoder must refuse or read exactly: odd depths, float tags over integer words,
// extensible variants, block aligns and rates that disagree, audio cut short of its header.
std::vector<std::pair<const char*, testing::Bytes>> chunkSeeds()
{
    using namespace testing;
    // Bodies and headers both take their length from this count, and the cut files add to it, so a
    // change here keeps the intact files consistent.
    constexpr int frames = 64;
    // bits is the space a sample takes in the data, which may differ from the depth in the header.
    // 20-bit stereo gives 64 * 2 * 20 / 8 = 320 bytes, 5 per frame. bigEndian merely shifts the
    // byte pattern by 11; nothing is swapped.
    const auto audio = [] (int channels, int bits, bool bigEndian)
    {
        Bytes bytes;
        for (int i = 0; i < frames * channels * bits / 8; ++i)
            bytes.push_back ((std::uint8_t) (i * 37 + (bigEndian ? 11 : 0)));
        return bytes;
    };
    const auto data = [&] (int channels, int bits) { return Chunk{ "data", audio (channels, bits, false), {} }; };
    // Takes the literal as an array, so zeros inside it are kept, and drops just the terminating
    // one: "tag1\0tag2\0" gives 10 bytes.
    const auto body = [] (const auto& text) { return Bytes (std::begin (text), std::end (text) - 1); };
    const Chunk list{ "LIST", body ("INFOINAM\6\0\0\0title\0"), {} };
    // The label's size of 10 covers the 4-byte cue number and the 6 bytes of text with its zero.
    const Chunk adtl{ "LIST", body ("adtllabl\x0a\0\0\0\1\0\0\0a cue\0"), {} };
    // 36 fixed bytes and one 24-byte loop make 60, so the size agrees with the loop count set
    // next.
    Bytes smplBody (60, 0);
    smplBody[28] = 1; // one loop
    const Chunk smpl{ "smpl", smplBody, {} };
    const Chunk cue{ "cue ", Bytes (28, 0), {} };
    const Chunk bext{ "bext", Bytes (64, ' '), {} };
    const Chunk ixml{ "iXML", body ("<BWFXML><NOTE>x</NOTE></BWFXML>"), {} };
    const Chunk acid{ "acid", Bytes (24, 0), {} };
    const Chunk inst{ "inst", Bytes (7, 0), {} };
    const Chunk mark{ "MARK", { 0, 1, 0, 1, 0, 0, 0, 10, 1, 'a' }, {} };
    const Chunk comt{ "COMT", { 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 'x', 0 }, {} };
    const Chunk fver{ "FVER", { 0xA2, 0x80, 0x51, 0x40 }, {} };
    const Chunk cate{ "cate", body ("tag1\0tag2\0"), {} };
    const auto fmt = [] (int channels, int bits) { return fmtChunk (1, channels, 48000, bits); };
    const auto comm = [] (int channels, int bits, const char* compression = nullptr)
    { return commChunk (channels, frames, bits, 44100, compression); };
    const auto ssnd = [&] (int channels, int bits, std::uint32_t offset = 0, bool bigEndian = true)
    { return ssndChunk (audio (channels, bits, bigEndian), offset); };
    auto id3 = riffFile ({ fmt (1, 16), data (1, 16) });
    // The last zero before the year is spelled \000 because an octal escape takes up to three
    // digits: \0 followed by 2024 would be read as \020 and "24". The tag goes on after riffFile
    // has returned, so it lies behind the finished RIFF form.
    const auto tag = body ("TAGtitle\0\0\0\0artist\0\0\0album\0\0\0\0002024comment");
    id3.insert (id3.end(), tag.begin(), tag.end());
    // Pads the 41 bytes of tag text with 87 zeros to the 128 bytes of an ID3v1 tag.
    id3.resize (id3.size() + 128 - tag.size(), 0);

    // Depth and block align are set independently, so a header can describe padded words or
    // contradict itself: 24-bit stereo with an align of 8 means 4-byte words. The byte rate
    // follows from the align.
    const auto fields = [] (std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, std::uint16_t align)
    {
        FmtFields f;
        f.tag = tag;
        f.channels = channels;
        f.bits = bits;
        f.blockAlign = align;
        f.byteRate = f.rate * align;
        return f;
    };
    // bits is the container's width and validBits the part in use, as in 20 bits within 24. The
    // speaker mask is front centre for mono, front left and right otherwise. subFormat 1 is PCM
    // and 3 is float.
    const auto extensible = [&] (std::uint16_t subFormat, std::uint16_t channels, std::uint16_t bits,
                                 std::uint16_t align, std::uint16_t validBits)
    {
        auto f = fields (0xFFFE, channels, bits, align);
        f.extensible = FmtFields::Extensible{ validBits, channels == 1 ? 4u : 3u, subFormatGuid (subFormat) };
        return f;
    };
    // The header comes from f alone, while channels and bits size the audio. The 12-bit file
    // passes 16 here, giving 128 bytes: 64 frames at its align of 2.
    const auto wav = [&] (const FmtFields& f, int channels, int bits) {
        return riffFile ({ fmtChunk (f), data (channels, bits) });
    };
    // The rate is the largest 32-bit value, and multiplied by the align of 125 it no longer fits
    // 32 bits. The byte rate is therefore set by hand, to 2^31, one more than a signed 32-bit
    // integer holds.
    auto overflowing = fields (1, 1, 1000, 125);
    overflowing.rate = 0xFFFFFFFFu;
    overflowing.byteRate = 0x80000000u;
    // Just the last of the GUID's 16 bytes changes, so the format code at its start still says
    // PCM, and a reader that looks at the code alone would not notice.
    auto brokenGuid = extensible (1, 2, 16, 4, 16);
    brokenGuid.extensible->subFormat[15] = 0;
    // Unlike comm, this takes the frame count too, so the header can promise other audio than the
    // SSND chunk holds: cut-offset.aiff declares 80 frames over 64. In the 32767-bit file, one
    // stereo frame is 65,534 bits, or 8191 whole bytes, the size of its body.
    auto commOf =
        [] (std::uint16_t channels, std::uint32_t count, std::uint16_t bits, const char* compression = nullptr)
    {
        CommFields f;
        f.channels = channels;
        f.frames = count;
        f.bits = bits;
        if (compression != nullptr)
            f.compression = compression;
        return commChunk (f);
    };
    // Changes the size the chunk declares and leaves its body alone. In cut.wav the header says 2
    // * 64 + 64 = 192 bytes over a body of 128.
    const auto cut = [] (Chunk chunk, std::uint32_t declared)
    {
        chunk.declared = declared;
        return chunk;
    };
    // Makes the file far longer than the 256 bytes its cut data chunk declares, so comparing that
    // size with the whole file's length would not show that 128 of them are absent.
    const Chunk bigList{ "LIST", Bytes (4000, 0x20), {} };
    auto cutRf64 = rf64File ({ fmt (2, 16), data (2, 16), smpl });
    // Byte 28 follows the 12-byte RF64 header, ds64's own 8-byte header and the 8-byte RIFF size.
    // The audio is 256 bytes, whose low byte is 0, so adding 16 gives 272 without a carry; a low
    // byte above 239 would need one. The smpl chunk behind the audio means the extra bytes exist
    // but are not samples.
    cutRf64[28] = (std::uint8_t) (cutRf64[28] + 16); // ds64's data size: 4 frames more than it holds

    // Each name becomes a file name in one folder, so it has to be unique or a later seed replaces
    // an earlier one. In rf64-long-smpl.wav the smpl chunk declares over 1.2 GB on a 60-byte body.
    return {
        { "pcm8.wav", riffFile ({ fmt (1, 8), data (1, 8) }) },
        { "pcm24.wav", riffFile ({ fmt (2, 24), data (2, 24) }) },
        { "pcm32.wav", riffFile ({ fmt (2, 32), data (2, 32) }) },
        { "float.wav", riffFile ({ fmtChunk (3, 2, 44100, 32), data (2, 32) }) },
        { "extensible24.wav", riffFile ({ fmtChunk (0xFFFE, 2, 96000, 24, 1), data (2, 24) }) },
        { "extensible-float.wav", riffFile ({ fmtChunk (0xFFFE, 1, 48000, 32, 3), data (1, 32) }) },
        { "chunks-before.wav", riffFile ({ list, bext, fmt (1, 16), cue, ixml, data (1, 16) }) },
        { "chunks-after.wav", riffFile ({ fmt (2, 16), data (2, 16), smpl, adtl, acid, inst }) },
        { "zero-length-chunks.wav",
          riffFile ({ { "LIST", {}, {} }, fmt (1, 16), { "cue ", {}, {} }, data (1, 16), { "smpl", {}, {} } }) },
        { "id3.wav", id3 },
        { "rf64.wav", rf64File ({ fmt (1, 16), list, data (1, 16), smpl }) },
        { "rf64-long-smpl.wav", rf64File ({ fmt (1, 16), data (1, 16), { "smpl", smplBody, 0x48000000u } }) },
        { "pcm8.aiff", formFile ("AIFF", { comm (1, 8), ssnd (1, 8), mark }) },
        { "pcm16-offset.aiff", formFile ("AIFF", { comt, comm (2, 16), ssnd (2, 16, 4), cate }) },
        { "none.aifc", formFile ("AIFC", { fver, comm (2, 24, "NONE"), mark, ssnd (2, 24) }) },
        { "sowt.aifc", formFile ("AIFC", { fver, comm (2, 16, "sowt"), ssnd (2, 16, 0, false), comt }) },
        { "fl32.aifc", formFile ("AIFC", { fver, comm (1, 32, "fl32"), ssnd (1, 32), mark }) },
        // Odd depths, in whole-byte words and not.
        { "pcm12-in-2-bytes.wav", wav (fields (1, 1, 12, 2), 1, 16) },
        { "pcm20-stereo.wav", wav (fields (1, 2, 20, 5), 2, 20) },
        { "pcm4-stereo.wav", wav (fields (1, 2, 4, 1), 2, 8) },
        { "pcm1000-rate-overflow.wav", riffFile ({ fmtChunk (overflowing), { "data", {}, {} } }) },
        { "pcm24-in-4-bytes.wav", wav (fields (1, 2, 24, 8), 2, 32) },
        { "pcm20-stereo.aiff", formFile ("AIFF", { commOf (2, frames, 20), ssnd (2, 20) }) },
        { "pcm12-sowt.aifc", formFile ("AIFC", { fver, commOf (1, frames, 12, "sowt"), ssnd (1, 16, 0, false) }) },
        { "pcm32767-stereo.aiff", formFile ("AIFF", { commOf (2, 1, 32767), ssndChunk (Bytes (8191, 0x5A)) }) },
        // Float tags over integer words.
        { "float16.wav", wav (fields (3, 1, 16, 2), 1, 16) },
        { "float24-stereo.wav", wav (fields (3, 2, 24, 6), 2, 24) },
        { "fl32-16.aifc", formFile ("AIFC", { fver, commOf (1, frames, 16, "fl32"), ssnd (1, 16) }) },
        { "FL32-24.aifc", formFile ("AIFC", { fver, commOf (2, frames, 24, "FL32"), ssnd (2, 24) }) },
        // Extensible: fewer valid bits, float at 16 bits, a broken sub-format GUID.
        { "extensible20-in-24.wav", wav (extensible (1, 2, 24, 6, 20), 2, 24) },
        { "extensible-float16.wav", wav (extensible (3, 1, 16, 2, 16), 1, 16) },
        { "extensible-broken-guid.wav", wav (brokenGuid, 2, 16) },
        // Audio cut short of what its header says.
        { "cut.wav", riffFile ({ fmt (1, 16), cut (data (1, 16), 2 * frames + 64) }) },
        { "cut-behind-list.wav", riffFile ({ fmt (1, 16), bigList, cut (data (1, 16), 4 * frames) }) },
        { "cut.rf64.wav", cutRf64 },
        { "cut-offset.aiff", formFile ("AIFF", { commOf (1, frames + 16, 16), ssnd (1, 16, 400) }) },
        { "cut.aiff", formFile ("AIFF", { comm (2, 16), cut (ssnd (2, 16), 8 + frames * 4 + 40) }) },
    };
}

// An Ogg Vorbis file followed by the first page alone of another (another serial number): a
// chained stream whose second link ends in its headers. libvorbisfile leaks 8 bytes refusing it,
// which fuzz/sample_file.lsan suppresses; this seed makes every run go through that suppression.
juce::MemoryBlock withCutSecondLink (const juce::MemoryBlock& first, const juce::MemoryBlock& second)
{
    const auto* page = static_cast<const std::uint8_t*> (second.getData());
    // A Vorbis stream's first page holds its 30-byte identification packet alone, so this comes to
    // 27 + 1 + 30 = 58 bytes.
    std::size_t pageBytes = 27u + page[26]; // header, segment count, lacing values, then the body
    for (std::size_t i = 0; i < page[26]; ++i)
        pageBytes += page[27 + i];
    auto chained = first;
    chained.append (page, std::min (pageBytes, second.getSize()));
    return chained;
}

// Creating a folder that already exists succeeds, so each call can ask for it. An older seed of
// the same name is replaced, which allows a rerun into the same corpus.
bool save (const juce::File& folder, const char* name, const juce::MemoryBlock& bytes)
{
    return folder.createDirectory() && folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
}

// The container is written to a file, so the payload goes through scratch and is read back. An
// empty message from the writer means success; after an error the result stays empty. Scratch is
// deleted either way.
juce::MemoryBlock fileOf (const juce::MemoryBlock& payload, const juce::File& scratch)
{
    juce::MemoryBlock file;
    if (writePatchFileContainer (scratch, payload).isEmpty())
        scratch.loadFileAsData (file);
    scratch.deleteFile();
    return file;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvek_fuzz_seeds <corpus folder>\n";
        return 2;
    }
    // A relative argument is resolved against the working directory, and an absolute one replaces
    // it; juce::File itself expects absolute paths.
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto trees = corpus.getChildFile ("patch_tree");
    const auto files = corpus.getChildFile ("patch_file");

    const auto defaultRack = streamOf (writePatchTree (RackStore().copyState()));
    const auto richRack = writePatchStream (smallRichRack());
    const auto odd = streamOf (oddTree());
    auto schema7 = writePatchTree (RackStore().copyState());
    // The rest of the tree is the default patch as the current writer lays it out; the number
    // alone differs.
    schema7.setProperty ("schema", 7, nullptr);

    // Has to come before the first encode: the scratch files live directly in this folder, and
    // save, which would create it along with its subfolders, runs later.
    corpus.createDirectory();
    const auto samples = corpus.getChildFile ("sample_file");
    const auto scratch = corpus.getChildFile ("scratch.vmopatch");
    // Encoded once and used twice, so mono16.flac and unknown-length.flac differ in nothing but
    // the total. monoOgg likewise serves as a seed and as the first link of the chained one.
    const auto monoFlac = sampleFileOf ("flac", 1, 3000, 48000.0, 16, scratch);
    const auto monoOgg = sampleFileOf ("ogg", 1, 3000, 44100.0, 16, scratch);
    // The chain stops at the first failure, so the seeds after it are neither encoded nor written.
    const bool ok = save (trees, "default.bin", defaultRack) && save (trees, "rich.bin", richRack) &&
                    save (trees, "odd.bin", odd) && save (files, "default.vmopatch", fileOf (defaultRack, scratch)) &&
                    save (files, "rich.vmopatch", fileOf (richRack, scratch)) &&
                    save (files, "schema7.vmopatch", fileOf (streamOf (schema7), scratch)) &&
                    save (samples, "mono16.wav", sampleFileOf ("wav", 1, 400, 48000.0, 16, scratch)) &&
                    save (samples, "stereo24.aiff", sampleFileOf ("aiff", 2, 200, 44100.0, 24, scratch)) &&
                    save (samples, "mono16.flac", monoFlac) &&
                    save (samples, "stereo24.flac", sampleFileOf ("flac", 2, 1500, 96000.0, 24, scratch)) &&
                    save (samples, "unknown-length.flac", withoutFlacTotal (monoFlac)) &&
                    save (samples, "mono.ogg", monoOgg) &&
                    save (samples, "chained-cut.ogg",
                          withCutSecondLink (monoOgg, sampleFileOf ("ogg", 1, 500, 44100.0, 16, scratch))) &&
                    save (samples, "stereo.ogg", sampleFileOf ("ogg", 2, 2000, 48000.0, 16, scratch));
    bool chunksOk = true;
    // Runs even if the chain above failed; after a failed save here, the remaining chunk files are
    // skipped.
    for (const auto& [name, bytes] : chunkSeeds())
        chunksOk = chunksOk && save (samples, name, juce::MemoryBlock (bytes.data(), bytes.size()));
    if (! ok || ! chunksOk)
        std::cerr << "could not write the corpus into " << corpus.getFullPathName() << "\n";
    // 1 means a seed could not be written, with those saved before it left in place; 2 is kept for
    // wrong usage.
    return ok && chunksOk ? 0 : 1;
}
