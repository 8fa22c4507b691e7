// Writes the fuzzers' seed corpus: a few patch streams and patch files that reach every kind of
// node and value, and small honest sample files of each codec. Run once after a format change:
// orvek_fuzz_seeds <corpus folder>.

#include "core/PatchFileContainer.h"
#include "core/PatchStream.h"
#include "core/PatchTree.h"
#include "core/RackStore.h"
#include "support/PatchFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

using namespace vemla::orvek;

namespace
{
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

juce::ValueTree oddTree()
{
    auto root = writePatchTree (RackState{});
    root.setProperty ("schema", 5, nullptr);
    juce::ValueTree module ("MODULE");
    module.setProperty ("id", (juce::int64) 3, nullptr);
    module.setProperty ("type", 90, nullptr);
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
    file.deleteFile();
    {
        auto out = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            formats.findFormatForFileExtension (extension)->createWriterFor (out.get(), rate, (unsigned int) channels,
                                                                             bits, {}, 0));
        if (writer == nullptr)
            return {};
        out.release(); // the writer owns it now
        if (! writer->writeFromAudioSampleBuffer (seedAudio (channels, frames), 0, frames))
            return {};
    }
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    file.deleteFile();
    return bytes;
}

// The same FLAC with no total in its STREAMINFO (the low 36 bits of bytes 18..25).
juce::MemoryBlock withoutFlacTotal (juce::MemoryBlock flac)
{
    auto* bytes = static_cast<std::uint8_t*> (flac.getData());
    if (flac.getSize() > 26)
    {
        bytes[21] &= 0xF0;
        for (int i = 22; i < 26; ++i)
            bytes[i] = 0;
    }
    return flac;
}

bool save (const juce::File& folder, const char* name, const juce::MemoryBlock& bytes)
{
    return folder.createDirectory() && folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
}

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
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto trees = corpus.getChildFile ("patch_tree");
    const auto files = corpus.getChildFile ("patch_file");

    const auto defaultRack = streamOf (writePatchTree (RackStore().copyState()));
    const auto richRack = writePatchStream (smallRichRack());
    const auto odd = streamOf (oddTree());
    auto schema7 = writePatchTree (RackStore().copyState());
    schema7.setProperty ("schema", 7, nullptr);

    corpus.createDirectory();
    const auto samples = corpus.getChildFile ("sample_file");
    const auto scratch = corpus.getChildFile ("scratch.vmopatch");
    const auto monoFlac = sampleFileOf ("flac", 1, 3000, 48000.0, 16, scratch);
    const bool ok = save (trees, "default.bin", defaultRack) && save (trees, "rich.bin", richRack) &&
                    save (trees, "odd.bin", odd) && save (files, "default.vmopatch", fileOf (defaultRack, scratch)) &&
                    save (files, "rich.vmopatch", fileOf (richRack, scratch)) &&
                    save (files, "schema7.vmopatch", fileOf (streamOf (schema7), scratch)) &&
                    save (samples, "mono16.wav", sampleFileOf ("wav", 1, 400, 48000.0, 16, scratch)) &&
                    save (samples, "stereo24.aiff", sampleFileOf ("aiff", 2, 200, 44100.0, 24, scratch)) &&
                    save (samples, "mono16.flac", monoFlac) &&
                    save (samples, "stereo24.flac", sampleFileOf ("flac", 2, 1500, 96000.0, 24, scratch)) &&
                    save (samples, "unknown-length.flac", withoutFlacTotal (monoFlac)) &&
                    save (samples, "mono.ogg", sampleFileOf ("ogg", 1, 3000, 44100.0, 16, scratch)) &&
                    save (samples, "stereo.ogg", sampleFileOf ("ogg", 2, 2000, 48000.0, 16, scratch));
    if (! ok)
        std::cerr << "could not write the corpus into " << corpus.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
