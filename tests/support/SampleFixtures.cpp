/*
 * Makes the audio files, damaged headers and controlled decode timings that sample loading tests
 * need. Audio is generated by formula, so a test can rebuild the expected samples, and the byte
 * helpers then alter a written file in memory and write it back. DecodeGate and StageHold block
 * decode work through events shared with the worker, and let it go on release or destruction.
 * Waits on decodes have time limits, so a stuck one shows as a failure instead of a hang.
 */
#include "support/SampleFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

namespace vemla::orvek::testing
{

// A ramp of 200 frames from -100/128 to 99/128, raised by 1/256 for each channel so swapped
// channels show. Every value is a multiple of 1/256, which 16-bit and float samples hold exactly;
// frame 0 of channel 1 is -199/256.
juce::AudioBuffer<float> makeTestAudio (int channels, int frames)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f)
            audio.setSample (c, f, (float) ((f % 200) - 100) / 128.0f + (float) c / 256.0f);
    return audio;
}

// The fixed seed makes each call with the same sizes give the same audio. The peak stays within
// 0.7: 0.6 from the tone and 0.1 from the noise.
juce::AudioBuffer<float> makeNoisyTestAudio (int channels, int frames)
{
    juce::AudioBuffer<float> audio (channels, frames);
    std::uint32_t state = 12345u;
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f)
        {
            // Unsigned overflow wraps, as the generator needs. The top 24 bits fit a float
            // exactly, giving noise from -0.5 up to just below 0.5.
            state = state * 1664525u + 1013904223u;
            const float noise = (float) (state >> 8) / (float) (1u << 24) - 0.5f;
            const float tone = std::sin ((float) f * (0.031f + 0.007f * (float) c));
            audio.setSample (c, f, 0.6f * tone + 0.2f * noise);
        }
    return audio;
}

// The extension picks the format. The writer is destroyed on return, which completes the file, so
// the caller can read it straight away.
juce::File writeSampleFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                            int bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        throw std::runtime_error ("no writer for " + file.getFileName().toStdString());

    // A FileOutputStream opens an existing file at its end, so old contents would stay in front of
    // the new ones.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        throw std::runtime_error ("cannot create " + file.getFullPathName().toStdString());

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));
    // On refusal the stream still belongs to the unique_ptr, which closes it.
    if (writer == nullptr)
        throw std::runtime_error ("the writer refused " + file.getFileName().toStdString());
    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        throw std::runtime_error ("cannot write " + file.getFileName().toStdString());
    return file;
}

// Empty when the limit passes; the decode then runs on in a detached thread, so whatever it refers
// to must outlive it. An exception from the decode is thrown again here by get.
std::optional<SampleDecodeResult> decodeWithin (std::chrono::seconds limit, std::function<SampleDecodeResult()> decode)
{
    // Shared with the thread, which may outlive this call.
    auto task = std::make_shared<std::packaged_task<SampleDecodeResult()>> (std::move (decode));
    auto result = task->get_future();
    std::thread thread ([task] { (*task)(); });
    if (result.wait_for (limit) != std::future_status::ready)
    {
        thread.detach();
        return std::nullopt;
    }
    thread.join();
    return result.get();
}

// Aborting on a timeout keeps the caller's locals from being destroyed under a decode that still
// uses them.
SampleDecodeResult decodeWithin10Seconds (std::function<SampleDecodeResult()> decode)
{
    auto result = decodeWithin (std::chrono::seconds (10), std::move (decode));
    if (! result)
    {
        std::fprintf (stderr, "the decode is still running after 10 s\n");
        std::abort();
    }
    return std::move (*result);
}

// Non-empty data goes through a temporary file that takes the old one's place, unlike
// writeBytesInPlace.
void writeBytes (const juce::File& file, const std::vector<std::uint8_t>& bytes)
{
    // JUCE deletes the file when asked to replace it with nothing.
    const bool written =
        bytes.empty() ? file.deleteFile() && file.create().wasOk() : file.replaceWithData (bytes.data(), bytes.size());
    if (! written)
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

std::vector<std::uint8_t> readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString());
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

// Changes only the stated length, leaving the audio as it was. The total is not masked, so it must
// fit in 36 bits or it would spill into the sample format fields; the file must hold at least 26
// bytes.
void setFlacTotalFrames (const juce::File& file, std::uint64_t frames)
{
    // STREAMINFO follows "fLaC" and its block header; its total is the low 36 bits of the 8 bytes
    // after the block and frame sizes.
    auto bytes = readBytes (file);
    std::uint64_t packed = 0;
    for (std::size_t i = 18; i < 26; ++i)
        packed = packed << 8 | bytes[i];
    packed = (packed & ~((std::uint64_t{ 1 } << 36) - 1)) | frames;
    // Runs from byte 25 down to 18, since the field is big-endian and the low byte comes off
    // first.
    for (std::size_t i = 26; i-- > 18; packed >>= 8)
        bytes[i] = (std::uint8_t) packed;
    writeBytes (file, bytes);
}

// Works from the high bit with a zero start and no final inversion, as Ogg requires. The single
// byte 0x01 gives 0x04C11DB7; no bytes give 0.
std::uint32_t oggPageCrc (const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        crc ^= (std::uint32_t) data[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

void setLastOggGranule (const juce::File& file, std::uint64_t granule)
{
    // A page: 27 header bytes (granule at 6, check at 22), byte 26 lacing bytes, then their sum.
    auto bytes = readBytes (file);
    std::size_t last = 0, end = 0;
    for (std::size_t next = 0; next + 27 <= bytes.size();)
    {
        last = next;
        // With two lacing bytes of 255 and 10, the next page starts 27 + 2 + 265 = 294 bytes on.
        next = last + 27 + bytes[last + 26];
        for (std::size_t i = 0; i < bytes[last + 26]; ++i)
            next += bytes[last + 27 + i];
        end = next;
    }
    if (end != bytes.size())
        throw std::runtime_error ("not a whole Ogg stream: " + file.getFullPathName().toStdString());
    for (int i = 0; i < 8; ++i)
        bytes[last + 6 + (std::size_t) i] = (std::uint8_t) (granule >> (8 * i));
    // The check is defined over the page with its own field zeroed, and must be taken after the
    // granule is changed.
    for (std::size_t i = 22; i < 26; ++i)
        bytes[last + i] = 0;
    const auto crc = oggPageCrc (bytes.data() + last, end - last);
    for (int i = 0; i < 4; ++i)
        bytes[last + 22 + (std::size_t) i] = (std::uint8_t) (crc >> (8 * i));
    writeBytes (file, bytes);
}

// Two samples give 4 data bytes, a RIFF size of 40 and a file of 48 bytes. Negative samples are
// stored in two's complement, so -1 becomes FF FF.
std::vector<std::uint8_t> makePcm16WavBytes (int sampleRate, std::initializer_list<std::int16_t> samples)
{
    std::vector<std::uint8_t> bytes;
    auto text = [&] (const char* four)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((std::uint8_t) four[i]);
    };
    auto le = [&] (std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes.push_back ((std::uint8_t) (value >> (8 * i)));
    };
    const auto dataBytes = (std::uint32_t) (samples.size() * 2);
    text ("RIFF");
    le (36 + dataBytes, 4);
    text ("WAVE");
    text ("fmt ");
    le (16, 4);
    le (1, 2); // PCM
    le (1, 2); // mono
    le ((std::uint32_t) sampleRate, 4);
    le ((std::uint32_t) sampleRate * 2, 4);
    le (2, 2);
    le (16, 2);
    text ("data");
    le (dataBytes, 4);
    for (auto sample : samples)
        le ((std::uint16_t) sample, 2);
    return bytes;
}

// Shared by the gate and its job, so the job can still use the events after the gate is gone.
struct DecodeGate::Events
{
    juce::WaitableEvent started, open;
};

namespace
{
class GateJob : public juce::ThreadPoolJob
{
public:
    explicit GateJob (std::shared_ptr<DecodeGate::Events> gateEvents)
        : juce::ThreadPoolJob ("gate"), events (std::move (gateEvents))
    {
    }

    JobStatus runJob() override;

private:
    std::shared_ptr<DecodeGate::Events> events;
};
} // namespace

// The pool deletes the job when it ends. Returning only after the job has started means a decode
// thread is already occupied.
DecodeGate::DecodeGate (SampleAssetStore& store) : events (std::make_shared<Events>())
{
    store.getDecodePool()->addJob (new GateJob (events), true);
    if (! events->started.wait (10000))
        throw std::runtime_error ("the decode thread did not start the gate");
}

DecodeGate::~DecodeGate()
{
    release();
}

void DecodeGate::release()
{
    events->open.signal();
}

juce::ThreadPoolJob::JobStatus GateJob::runJob()
{
    events->started.signal();
    // Waits in 5 ms steps so that a pool asking its jobs to exit is noticed even if the gate is
    // never released.
    while (! shouldExit() && ! events->open.wait (5))
    {
    }
    return jobHasFinished;
}

// Truncates and rewrites the existing file instead of replacing it. The state after the flush also
// covers a failed open or write.
void writeBytesInPlace (const juce::File& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    if (! out.flush())
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

// Rewrites a probe beside the file until its change stamp is later than the file's. A write
// straight after the file's last change could otherwise get the same stamp and go unnoticed.
void waitUntilAChangeWouldShow (const juce::File& file)
{
    const auto changed = SampleFileIdentity::ofPath (file).value().changed;
    const auto probe = file.getSiblingFile (".clock-probe");
    for (;;)
    {
        probe.replaceWithText ("tick");
        if (SampleFileIdentity::ofPath (probe).value().changed > changed)
            break;
        juce::Thread::sleep (1);
    }
    probe.deleteFile();
}

// Held by the callback as well, which the store may keep longer than the StageHold lives.
struct StageHold::State
{
    SampleDecodeStage stage{};
    std::atomic<bool> taken{ false };
    juce::WaitableEvent reached, released;
};

StageHold::StageHold (SampleAssetStore& store, SampleDecodeStage stage) : state (std::make_shared<State>())
{
    state->stage = stage;
    store.watchDecodes (
        [held = state] (SampleDecodeStage at)
        {
            // The stage is compared first, so other stages do not use up the hold. The exchange
            // lets only the first arrival be held; later decodes pass.
            if (at != held->stage || held->taken.exchange (true))
                return;
            held->reached.signal();
            held->released.wait (20000); // a broken test still ends
        });
}

StageHold::~StageHold()
{
    release();
}

// False after 10 s. A successful wait resets the event, so a second call would wait for a signal
// that does not come again.
bool StageHold::reached()
{
    return state->reached.wait (10000);
}

// The signal stays set until a wait takes it, so releasing before the stage is reached lets the
// decode pass straight through.
void StageHold::release()
{
    state->released.signal();
}

// Polls for about 10 s (2000 waits of 5 ms) and tells whether the pool emptied. A store without a
// pool counts as finished.
bool waitForDecodes (SampleAssetStore& store)
{
    auto* pool = store.getDecodePool();
    for (int i = 0; pool != nullptr && pool->getNumJobs() > 0 && i < 2000; ++i)
        juce::Thread::sleep (5);
    return pool == nullptr || pool->getNumJobs() == 0;
}

// Edits a copy of the state and hands it back whole. Reading the last module added from a fresh
// copy shows whether the store took it.
SampleRack::SampleRack()
{
    auto state = store.copyState();
    auto add = [&] (ModuleType type, int row)
    {
        const auto id = state.nextModuleId++;
        addDefaultPatchModule (state, id, type, 0, row);
        return id;
    };
    clipCell = add (ModuleType::clipCell, 4);
    sliceHarbor = add (ModuleType::sliceHarbor, 5);
    hitConstellation = add (ModuleType::hitConstellation, 6);
    vco = add (ModuleType::vco, 7);
    store.replaceState (state);
    if (store.copyState().findPlacement (vco) == nullptr)
        throw std::runtime_error ("the rack refused the sample players");
}

// A module that is not placed gives a default reference; the slot itself must be in range.
SampleAssetReference SampleRack::stored (std::uint32_t moduleId, int slot) const
{
    const auto state = store.copyState();
    const auto* placement = state.findPlacement (moduleId);
    return placement != nullptr ? placement->samples[(size_t) slot] : SampleAssetReference{};
}

} // namespace vemla::orvek::testing
