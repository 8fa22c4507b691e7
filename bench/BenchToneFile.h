// A sound file for the sample-load benchmarks: music-like content the codecs have to work for
// (two detuned tones and a little noise), written once in the format its extension names.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace vemla::orvek::bench
{
inline void writeToneFile (const juce::File& file, int channels, int frames, double rate, int bits, int noiseSeed)
{
    juce::AudioBuffer<float> audio (channels, frames);
    juce::Random noise (noiseSeed);
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f)
            audio.setSample (c, f,
                             0.4f * std::sin ((float) f * (0.0312f + 0.0011f * (float) c)) +
                                 0.3f * std::sin ((float) f * 0.00731f) + 0.05f * (noise.nextFloat() - 0.5f));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto out = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        formats.findFormatForFileExtension (file.getFileExtension())
            ->createWriterFor (out.get(), rate, (unsigned) channels, bits, {}, 0));
    out.release();
    writer->writeFromAudioSampleBuffer (audio, 0, frames);
}
} // namespace vemla::orvek::bench
