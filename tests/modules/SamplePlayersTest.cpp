// The three sample players rendered through the rig with sample data bound as the processor binds
// it. The data is a ramp (frame f holds f x step), so the output voltage tells which frame was
// read: windows, directions, speeds, loops, slices, fades, pads and end pulses are measured from it.

#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include "modules/SamplePlayers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr float unityLevel = 0.2f; // x 5 V: a gain of exactly 1

// The bindings made from this data hold plain pointers into these vectors, so a Sample has to
// outlive the renders that play it and must not be resized while it is bound. That is why the
// tests keep it in a named local.
struct Sample
{
    // An empty right channel marks the data as mono; bind then points both sides at the left one.
    std::vector<float> left, right;
    double sampleRate = 48000.0;
};

// The right channel gets the negated ramp, so a swapped or duplicated side shows up as a wrong
// sign. Dividing its voltage by -step gives back the same frame number as the left.
Sample ramp (int frames, float step, double rate = 48000.0, bool stereo = false)
{
    Sample sample;
    sample.sampleRate = rate;
    for (int f = 0; f < frames; ++f)
        sample.left.push_back ((float) f * step);
    if (stereo)
        for (int f = 0; f < frames; ++f)
            sample.right.push_back (-(float) f * step);
    return sample;
}

// With the same value in every frame, the output shows the gain alone, wherever the voice is
// reading. The level and fade tests need this.
Sample constant (int frames, float value)
{
    Sample sample;
    sample.left.assign ((size_t) frames, value);
    return sample;
}

// Binds the data to a module's slot as the processor's views do; replaces an earlier binding.
void bind (Rig& rig, std::uint32_t moduleId, int slot, const Sample& sample, std::uint64_t generation = 1)
{
    // The view borrows the vectors' memory and copies no frames; only the pointers, the length and
    // the rate are passed on.
    SampleSlotView view;
    view.moduleId = moduleId;
    view.slot = (std::uint8_t) slot;
    view.left = sample.left.data();
    // For mono data both pointers refer to the left vector, while the channel count below still
    // says 1.
    view.right = sample.right.empty() ? sample.left.data() : sample.right.data();
    view.frames = sample.left.size();
    view.sampleRate = sample.sampleRate;
    // The generation tells one binding of a slot from the next. A test that swaps data during
    // playback passes a new number here.
    view.generation = generation;
    view.channels = sample.right.empty() ? 1 : 2;
    // Removing the earlier entry first leaves one view for this pair of module and slot, so the
    // rig never holds two that disagree.
    std::erase_if (rig.sampleViews, [&] (auto& v) { return v.moduleId == moduleId && v.slot == slot; });
    rig.sampleViews.push_back (view);
}

// The slot keeps an entry after this call, but one that carries only the module id and the slot
// number and has its other fields at their initial values. The module therefore sees a slot
// without data.
void unbind (Rig& rig, std::uint32_t moduleId, int slot)
{
    std::erase_if (rig.sampleViews, [&] (auto& v) { return v.moduleId == moduleId && v.slot == slot; });
    SampleSlotView empty;
    empty.moduleId = moduleId;
    empty.slot = (std::uint8_t) slot;
    rig.sampleViews.push_back (empty);
}

// The frames read, from a ramp of the given step at a gain of 1.
std::vector<double> framesRead (const std::vector<float>& volts, float step)
{
    // Dividing by the step undoes the ramp. Rounding to a thousandth of a frame removes the float
    // error, so 0.57 V at a step of 0.01 compares equal to 57, while a fractional position such as
    // 0.25 survives.
    std::vector<double> frames;
    for (float v : volts)
        frames.push_back (std::round ((double) v / step * 1000.0) / 1000.0);
    return frames;
}

// Counts samples at 1 V or more. Since the end pulses are 10 V, the result on an end output is the
// total pulse length in samples, over however many pulses there were.
int countHigh (const std::vector<float>& gate)
{
    return (int) std::count_if (gate.begin(), gate.end(), [] (float v) { return v >= 1.0f; });
}

// Gives the index of the first sample at 1 V or more, or -1 if the gate never rises, so an absent
// pulse cannot be mistaken for one at sample 0.
int firstHigh (const std::vector<float>& gate)
{
    const auto found = std::find_if (gate.begin(), gate.end(), [] (float v) { return v >= 1.0f; });
    return found == gate.end() ? -1 : (int) (found - gate.begin());
}

// A clip-cell fed by a scripted source on every input, at unity level.
struct Clip
{
    explicit Clip (double rate = 48000.0) : rig (rate), source (rig)
    {
        id = rig.add (ModuleType::clipCell);
        // Source output i feeds input i, so a test uses the same number for both: 0 is the
        // trigger, 1 the pitch, 2 the window start and 5 the direction gate.
        for (int i = 0; i < 6; ++i)
            if (i != 4) // the level input stays unconnected: full level
                rig.connect (source.id(), i, id, i);
        // Parameter 3 is the level. At this setting a ramp's voltage is its frame number times the
        // step, which framesRead relies on.
        rig.setParameter (id, 3, unityLevel);
        left = rig.watch (id, 0);
        right = rig.watch (id, 1);
        end = rig.watch (id, 2);
    }

    // The rig has to be declared before the source: members are built in this order, and the
    // source is constructed on the rig.
    Rig rig;
    TestSource source;
    std::uint32_t id = 0;
    // These are the handles that watch returned, and they select an output in the rendered result.
    // They are not output numbers of the module.
    int left = 0, right = 0, end = 0;
};
} // namespace

TEST (SamplePlayersClipCell, PlaysItsWindowOnceAndEndsWithOneMillisecondPulse)
{
    Clip clip;
    const auto sample = ramp (100, 0.01f, 48000.0, true);
    bind (clip.rig, clip.id, 0, sample);
    clip.source.set (0, 5.0f);
    // Twice the sample's length leaves room for the whole pulse, which covers samples 99 to 146.
    const auto out = clip.rig.renderSamples (200);

    const auto left = framesRead (out.voltages (clip.left), 0.01f);
    const auto right = framesRead (out.voltages (clip.right), -0.01f);
    for (int n = 0; n < 100; ++n)
    {
        EXPECT_EQ (left[(size_t) n], n) << n;
        EXPECT_EQ (right[(size_t) n], n) << "the right channel reads the second channel, " << n;
    }
    EXPECT_EQ (out.voltages (clip.left)[100], 0.0f);

    // The voice stops in the sample it reads the last frame: 48 samples of 10 V from there.
    const auto end = out.voltages (clip.end);
    EXPECT_EQ (firstHigh (end), 99);
    EXPECT_EQ (countHigh (end), 48);
    EXPECT_EQ (end[99], 10.0f);
}

TEST (SamplePlayersClipCell, WindowAndDirectionDecideWhatIsRead)
{
    struct Case
    {
        // Start and end are fractions of the file. The direction gate is a voltage, while reverse
        // is a switch of 0 or 1.
        const char* name;
        float start, end, reverse, directionGate;
        std::vector<double> expected; // frames read from the trigger on; then silence
    };
    // The window runs from the floor of the start to the ceiling of the end, and is at least two
    // frames long. With 100 frames, 0.5 to 0.5 becomes 50 up to but not including 52. The switch
    // and the gate cancel out: one of them alone plays backwards, both together play forward.
    const Case cases[] = {
        { "start and end 0.5 still play two frames", 0.5f, 0.5f, 0.0f, 0.0f, { 50, 51 } },
        { "a window from 0.9 to the end", 0.9f, 1.0f, 0.0f, 0.0f, { 90, 91, 92, 93, 94, 95, 96, 97, 98, 99 } },
        { "reverse plays from the window's last frame", 0.9f, 1.0f, 1.0f, 0.0f,
          { 99, 98, 97, 96, 95, 94, 93, 92, 91, 90 } },
        { "the direction gate alone plays backwards", 0.0f, 0.04f, 0.0f, 5.0f, { 3, 2, 1, 0 } },
        { "reverse with a high direction gate plays forward", 0.0f, 0.04f, 1.0f, 5.0f, { 0, 1, 2, 3 } },
    };
    for (auto& c : cases)
    {
        Clip clip;
        const auto sample = ramp (100, 0.01f);
        bind (clip.rig, clip.id, 0, sample);
        clip.rig.setParameter (clip.id, 0, c.start);
        clip.rig.setParameter (clip.id, 1, c.end);
        clip.rig.setParameter (clip.id, 5, c.reverse);
        clip.source.set (5, c.directionGate);
        clip.source.set (0, 5.0f);
        // The five extra samples show that the voice falls silent right after the window.
        const auto out = clip.rig.renderSamples ((std::int64_t) c.expected.size() + 5);
        auto read = framesRead (out.voltages (clip.left), 0.01f);
        // The silent tail would read as frame 0, so it is cut off before the comparison.
        read.resize (c.expected.size());
        EXPECT_EQ (read, c.expected) << c.name;
        EXPECT_EQ (out.voltages (clip.left)[c.expected.size()], 0.0f) << c.name << ": stopped";
        // The pulse starts in the sample that reads the last frame, hence the count minus one.
        // Four frames give sample 3.
        EXPECT_EQ (firstHigh (out.voltages (clip.end)), (int) c.expected.size() - 1) << c.name;
    }
}

TEST (SamplePlayersClipCell, SpeedFollowsPitchTuneAndTheFilesRateWithinLimits)
{
    struct Case
    {
        const char* name;
        double fileRate;
        float tune, pitchVolts;
        double framesPerSample;
    };
    // The speed is the file's rate over 48 kHz, times 2 to the power of tune / 12 plus the pitch
    // volts, held between 1/64 and 64. A 24 kHz file tuned up by 12 gives 0.5 x 2 = 1. Ten volts
    // would ask for 1,024 and get 64; -24 semitones with -10 V would ask for 1/4,096 and get 1/64.
    const Case cases[] = {
        { "same rate, no tune", 48000.0, 0.0f, 0.0f, 1.0 },
        { "a 24 kHz file at 48 kHz", 24000.0, 0.0f, 0.0f, 0.5 },
        { "a 24 kHz file tuned up an octave", 24000.0, 12.0f, 0.0f, 1.0 },
        { "one volt is an octave", 48000.0, 0.0f, 1.0f, 2.0 },
        { "tune down two octaves", 48000.0, -24.0f, 0.0f, 0.25 },
        { "limited to 64 frames per sample", 48000.0, 0.0f, 10.0f, 64.0 },
        { "limited to a 64th of a frame", 48000.0, -24.0f, -10.0f, 1.0 / 64.0 },
    };
    for (auto& c : cases)
    {
        Clip clip;
        // The file has to outlast the fastest case: at 64 frames per sample, sample 99 reads frame
        // 6,336. The small step keeps that frame at about 3.17 V.
        const auto sample = ramp (20000, 0.0005f, c.fileRate);
        bind (clip.rig, clip.id, 0, sample);
        clip.rig.setParameter (clip.id, 2, c.tune);
        clip.source.set (1, c.pitchVolts);
        clip.source.set (0, 5.0f);
        const auto read = framesRead (clip.rig.renderSamples (100).voltages (clip.left), 0.0005f);
        // Sample 0 reads frame 0, so sample 10 has moved ten steps. The difference at the end of
        // the render shows that the speed is still the same there.
        EXPECT_NEAR (read[10], 10.0 * c.framesPerSample, 0.01) << c.name;
        EXPECT_NEAR (read[99] - read[98], c.framesPerSample, 0.01) << c.name;
    }
}

TEST (SamplePlayersClipCell, ReadsBetweenFramesByLinearInterpolation)
{
    Clip clip;
    // Neighbouring frames differ by a whole volt in both directions, so the blend between them can
    // be read directly from the output.
    Sample sample;
    sample.left = { 0.0f, 1.0f, 0.0f, -1.0f };
    sample.sampleRate = 12000.0; // a quarter of a frame per sample
    bind (clip.rig, clip.id, 0, sample);
    clip.source.set (0, 5.0f);
    const auto left = clip.rig.renderSamples (8).voltages (clip.left);
    // Sample 5 stands at position 1.25, a quarter of the way from 1 down to 0, which gives 0.75.
    const float expected[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f };
    for (int n = 0; n < 8; ++n)
        EXPECT_FLOAT_EQ (left[(size_t) n], expected[n]) << n;
}

TEST (SamplePlayersClipCell, ALoopContinuesAsFarPastTheStartAsItPassedTheEnd)
{
    Clip clip;
    // A step of 7 does not divide the window of 100, so the voice jumps over the end instead of
    // landing on it. A loop that restarted at the start itself would read 0 where 5 is expected.
    const auto sample = ramp (1000, 0.005f, 336000.0); // 7 frames per sample
    bind (clip.rig, clip.id, 0, sample);
    clip.rig.setParameter (clip.id, 1, 0.1f); // window 0..100
    // Parameter 4 is the loop switch.
    clip.rig.setParameter (clip.id, 4, 1.0f);
    clip.source.set (0, 5.0f);
    const auto out = clip.rig.renderSamples (400);
    const auto read = framesRead (out.voltages (clip.left), 0.005f);
    EXPECT_EQ (read[14], 98);
    EXPECT_EQ (read[15], 5) << "105 is 5 past the end";
    EXPECT_EQ (read[16], 12);
    EXPECT_EQ (countHigh (out.voltages (clip.end)), 0) << "a loop never ends";
}

TEST (SamplePlayersClipCell, AReverseLoopStaysInsideItsWindowAtEverySizeAndSpeed)
{
    struct Case
    {
        float start, end; // on 100 frames
        double fileRate; // speed = file rate / 48 kHz
    };
    // On the two-frame window the speeds are 0.5, 1, 1.5, 3 and 16 frames per sample, so one step
    // can be longer than the window itself. The last case goes the other way, with 1/48 of a frame
    // per sample on ten frames.
    const Case cases[] = {
        { 0.5f, 0.5f, 24000.0 },  { 0.5f, 0.5f, 48000.0 },  { 0.5f, 0.5f, 72000.0 },  { 0.5f, 0.5f, 144000.0 },
        { 0.5f, 0.5f, 768000.0 }, { 0.2f, 0.23f, 72000.0 }, { 0.2f, 0.23f, 96000.0 }, { 0.0f, 1.0f, 768000.0 },
        { 0.1f, 0.2f, 1000.0 },
    };
    for (auto& c : cases)
    {
        Clip clip;
        const auto sample = ramp (100, 0.01f, c.fileRate);
        bind (clip.rig, clip.id, 0, sample);
        clip.rig.setParameter (clip.id, 0, c.start);
        clip.rig.setParameter (clip.id, 1, c.end);
        clip.rig.setParameter (clip.id, 4, 1.0f);
        clip.rig.setParameter (clip.id, 5, 1.0f);
        clip.source.set (0, 5.0f);
        // Long enough for repeated turns even in the slowest case: 2,000 samples at 1/48 frame are
        // about 41 frames, or four turns of ten.
        const auto out = clip.rig.renderSamples (2000);

        // These bounds repeat the window rule on 100 frames. A start and end of 0.5 give first =
        // 50 and last = max (50, 52) - 1 = 51.
        const double first = (double) std::floor (c.start * 100.0f);
        const double last = std::max ((double) std::ceil (c.end * 100.0f), first + 2) - 1;
        const auto read = framesRead (out.voltages (clip.left), 0.01f);
        const auto label = ::testing::Message() << c.start << ".." << c.end << " at " << c.fileRate << " Hz";
        EXPECT_EQ (countHigh (out.voltages (clip.end)), 0) << label;
        for (std::size_t n = 0; n < read.size(); ++n)
        {
            // Position 51.5 lies inside the window 50..52, but blending it with frame 52 would
            // read 51.5 and break the upper bound. The check therefore covers the frames used for
            // interpolation as well as the position. ASSERT stops at the first bad sample instead
            // of reporting thousands.
            ASSERT_GE (read[n], first) << label << ", sample " << n;
            ASSERT_LE (read[n], last) << label << ", sample " << n;
        }
        // Silence would read as frame 0 and could pass for valid output in a window that starts at
        // 0, so the voice's own state is checked too.
        EXPECT_EQ (clip.rig.slot (clip.id).play.playing[0], 1) << label << ": still playing";
    }

    // At one frame per sample a reverse loop reads every frame of the window once per turn.
    Clip clip;
    const auto sample = ramp (100, 0.01f);
    bind (clip.rig, clip.id, 0, sample);
    clip.rig.setParameter (clip.id, 0, 0.1f);
    clip.rig.setParameter (clip.id, 1, 0.14f);
    clip.rig.setParameter (clip.id, 4, 1.0f);
    clip.rig.setParameter (clip.id, 5, 1.0f);
    clip.source.set (0, 5.0f);
    // Nine samples are two full turns of the four frames 10 to 13 plus the first frame of a third.
    const auto read = framesRead (clip.rig.renderSamples (9).voltages (clip.left), 0.01f);
    EXPECT_EQ (read, (std::vector<double> { 13, 12, 11, 10, 13, 12, 11, 10, 13 }));
}

TEST (SamplePlayersClipCell, MovingTheWindowPastTheVoiceStopsItWithAPulse)
{
    Clip clip;
    const auto sample = ramp (100, 0.01f);
    bind (clip.rig, clip.id, 0, sample);
    clip.source.set (0, 5.0f);
    // These samples read frames 0 to 9, so the voice is about to read frame 10 when the window
    // moves.
    clip.rig.renderSamples (10);
    clip.source.set (2, 6.0f); // start 0.6: frame 60, past the voice at frame 10
    const auto out = clip.rig.renderSamples (60);
    // The voice stops in the very first sample after the change, and the pulse starts there
    // without waiting for a frame to be read.
    EXPECT_EQ (firstHigh (out.voltages (clip.end)), 0);
    EXPECT_EQ (countHigh (out.voltages (clip.end)), 48);
    EXPECT_EQ (countHigh (out.voltages (clip.left)), 0);
    EXPECT_EQ (out.voltages (clip.left)[0], 0.0f);
    // With the voice stopped, the readout goes back to 0 and does not keep the last position.
    EXPECT_EQ (readoutOf (clip.rig, clip.id), 0.0f);
}

TEST (SamplePlayersClipCell, LevelReadoutAndChannels)
{
    Clip clip;
    const auto sample = constant (1000, 1.0f);
    bind (clip.rig, clip.id, 0, sample);
    // At full level a sample value of 1 comes out as 5 V.
    clip.rig.setParameter (clip.id, 3, 1.0f);
    clip.source.set (0, { 5.0f, 5.0f, 0.0f }); // three voices, the third not triggered
    auto out = clip.rig.renderSamples (500);
    // The untriggered third voice still counts: the outputs take their channel count from the
    // trigger's channels, not from the voices that are sounding.
    EXPECT_EQ (out.channelCounts (clip.left).back(), 3);
    EXPECT_EQ (out.channelCounts (clip.end).back(), 3);
    EXPECT_FLOAT_EQ (out.voltages (clip.left, 0).back(), 5.0f);
    EXPECT_FLOAT_EQ (out.voltages (clip.right, 1).back(), 5.0f) << "a mono file plays on both sides";
    EXPECT_EQ (out.voltages (clip.left, 2).back(), 0.0f);
    EXPECT_NEAR (readoutOf (clip.rig, clip.id), 0.5f, 0.001f) << "half of the file played";

    // A connected level input scales 0..10 V to 0..1.
    clip.rig.connect (clip.source.id(), 4, clip.id, 4);
    clip.source.set (4, 2.5f);
    out = clip.rig.renderSamples (2);
    EXPECT_FLOAT_EQ (out.voltages (clip.left, 0).back(), 1.25f);
}

TEST (SamplePlayersClipCell, WithoutAPlayableSampleItIsSilentAndGivesNoPulse)
{
    Clip clip;
    clip.source.set (0, 5.0f);
    auto out = clip.rig.renderSamples (10);
    EXPECT_EQ (countHigh (out.voltages (clip.end)), 0);
    EXPECT_EQ (out.voltages (clip.left).back(), 0.0f);
    EXPECT_EQ (readoutOf (clip.rig, clip.id), 0.0f);

    // The trigger held high while nothing was bound gives no edge once a sample arrives.
    const auto sample = ramp (100, 0.01f);
    bind (clip.rig, clip.id, 0, sample);
    EXPECT_EQ (countHigh (clip.rig.renderSamples (10).voltages (clip.left)), 0);
    // A voice starts on a rising edge, so the trigger has to be low for at least one rendered
    // sample before it goes high again.
    clip.source.set (0, 0.0f);
    clip.rig.renderSamples (1);
    clip.source.set (0, 5.0f);
    // The tenth sample reads frame 9, or 0.09 V. The first would be no proof, as frame 0 of the
    // ramp is 0 V.
    EXPECT_GT (clip.rig.renderSamples (10).voltages (clip.left).back(), 0.0f);

    // Taking the sample away silences the voice at once, without an end pulse; so does a new one.
    unbind (clip.rig, clip.id, 0);
    out = clip.rig.renderSamples (10);
    EXPECT_EQ (countHigh (out.voltages (clip.end)), 0);
    EXPECT_EQ (out.voltages (clip.left)[0], 0.0f);
}

TEST (SamplePlayersClipCell, ANewBindingStopsPlaybackWithoutAPulse)
{
    Clip clip;
    // Both samples live to the end of the test, so the pointers stay valid on either side of the
    // swap.
    const auto first = ramp (100, 0.01f), second = ramp (100, 0.02f);
    bind (clip.rig, clip.id, 0, first, 1);
    clip.source.set (0, 5.0f);
    clip.rig.renderSamples (10);
    // The trigger is still high, so no new edge can start the second sample. Anything heard after
    // this would be the old voice carrying on.
    bind (clip.rig, clip.id, 0, second, 2);
    const auto out = clip.rig.renderSamples (10);
    EXPECT_EQ (countHigh (out.voltages (clip.end)), 0);
    EXPECT_EQ (out.voltages (clip.left).back(), 0.0f);
}

namespace
{
struct Slicer
{
    Slicer() : rig (48000.0), source (rig)
    {
        id = rig.add (ModuleType::sliceHarbor);
        // As in the clip fixture, output and input numbers match: 0 is the trigger, 1 the slice
        // index and 2 the pitch. Input 5 gets no cable.
        for (int i = 0; i < 7; ++i)
            if (i != 5)
                rig.connect (source.id(), i, id, i);
        // Parameter 4 is the level here, where the clip-cell has it at 3.
        rig.setParameter (id, 4, unityLevel);
        rig.setParameter (id, 6, 0.0f); // no fade unless a test asks
        left = rig.watch (id, 0);
        end = rig.watch (id, 2);
        sliceCv = rig.watch (id, 3);
    }

    // Declared before the source, which is constructed on it.
    Rig rig;
    TestSource source;
    std::uint32_t id = 0;
    int left = 0, end = 0, sliceCv = 0;
};
} // namespace

TEST (SamplePlayersSliceHarbor, PlaysTheRequestedEighthOfTheFile)
{
    struct Case
    {
        const char* name;
        float sliceKnob, indexCv;
        int slice;
    };
    // The slice is the knob plus 0.7 per volt of index, rounded and held within 0 to 7. Two volts
    // give 1.4 and so slice 1; knob 2 with -10 V gives -5 and so slice 0.
    const Case cases[] = {
        { "slice 0", 0.0f, 0.0f, 0 },
        { "knob at 3", 3.0f, 0.0f, 3 },
        { "10 V of index from slice 0 is slice 7", 0.0f, 10.0f, 7 },
        { "2 V of index rounds 1.4 to slice 1", 0.0f, 2.0f, 1 },
        { "index below 0 stays at slice 0", 2.0f, -10.0f, 0 },
    };
    for (auto& c : cases)
    {
        Slicer slicer;
        // 800 frames make eight slices of exactly 100, so a slice's first frame is 100 times its
        // number.
        const auto sample = ramp (800, 0.01f);
        bind (slicer.rig, slicer.id, 0, sample);
        slicer.rig.setParameter (slicer.id, 0, c.sliceKnob);
        slicer.source.set (1, c.indexCv);
        slicer.source.set (0, 5.0f);
        const auto out = slicer.rig.renderSamples (120);
        const auto read = framesRead (out.voltages (slicer.left), 0.01f);
        EXPECT_EQ (read[0], 100 * c.slice) << c.name;
        EXPECT_EQ (read[99], 100 * c.slice + 99) << c.name;
        EXPECT_EQ (firstHigh (out.voltages (slicer.end)), 99) << c.name;
        // The slice output spreads the eight slices over 0 to 10 V in steps of 10/7, so slice 3
        // gives about 4.29 V.
        EXPECT_NEAR (out.voltages (slicer.sliceCv).back(), (float) c.slice * 10.0f / 7.0f, 1e-5f) << c.name;
        // The readout counts slices from 1, while the knob and the parameters count from 0.
        EXPECT_EQ (readoutOf (slicer.rig, slicer.id), (float) (c.slice + 1)) << c.name;
    }
}

TEST (SamplePlayersSliceHarbor, APlayingVoiceKeepsItsSlice)
{
    Slicer slicer;
    const auto sample = ramp (800, 0.01f);
    bind (slicer.rig, slicer.id, 0, sample);
    slicer.rig.setParameter (slicer.id, 0, 2.0f);
    slicer.source.set (0, 5.0f);
    // Slice 2 has read frames 200 to 209 by now, so the knob moves in the middle of the slice.
    slicer.rig.renderSamples (10);

    slicer.rig.setParameter (slicer.id, 0, 6.0f);
    auto out = slicer.rig.renderSamples (10);
    // Twenty samples after the trigger the voice is at 200 + 19. Had it followed the knob, the
    // number would be above 600.
    EXPECT_EQ (framesRead (out.voltages (slicer.left), 0.01f).back(), 219);
    EXPECT_NEAR (out.voltages (slicer.sliceCv).back(), 2.0f * 10.0f / 7.0f, 1e-5f);
    EXPECT_EQ (readoutOf (slicer.rig, slicer.id), 3.0f);

    // Once it stopped, the outputs follow the knob; a new trigger plays the new slice.
    out = slicer.rig.renderSamples (100);
    EXPECT_NEAR (out.voltages (slicer.sliceCv).back(), 6.0f * 10.0f / 7.0f, 1e-5f);
    slicer.source.set (0, 0.0f);
    slicer.rig.renderSamples (1);
    slicer.source.set (0, 5.0f);
    EXPECT_EQ (framesRead (slicer.rig.renderSamples (1).voltages (slicer.left), 0.01f)[0], 600);
}

TEST (SamplePlayersSliceHarbor, TrimsAndEachSlicesOwnDirection)
{
    Slicer slicer;
    const auto sample = ramp (800, 0.01f);
    bind (slicer.rig, slicer.id, 0, sample);
    // Slice 2 covers frames 200 to 299. The trims are fractions of a slice, not of the file, so
    // 0.1 is 10 frames and 0.2 is 20, which leaves 70.
    slicer.rig.setParameter (slicer.id, 0, 2.0f);
    slicer.rig.setParameter (slicer.id, 1, 0.1f); // 10 frames off the start
    slicer.rig.setParameter (slicer.id, 2, 0.2f); // 20 off the end: frames 210..279
    slicer.rig.setParameter (slicer.id, 7 + 2, 1.0f); // slice 3's direction switch: backwards
    slicer.source.set (0, 5.0f);
    auto out = slicer.rig.renderSamples (80);
    auto read = framesRead (out.voltages (slicer.left), 0.01f);
    EXPECT_EQ (read[0], 279);
    EXPECT_EQ (read[69], 210);
    EXPECT_EQ (firstHigh (out.voltages (slicer.end)), 69);

    // Another slice keeps its own switch: slice 4 plays forward.
    slicer.rig.setParameter (slicer.id, 0, 3.0f);
    slicer.source.set (0, 0.0f);
    slicer.rig.renderSamples (1);
    slicer.source.set (0, 5.0f);
    read = framesRead (slicer.rig.renderSamples (2).voltages (slicer.left), 0.01f);
    // The trims are shared by the slices, unlike the direction: slice 3 starts at 300 + 10.
    EXPECT_EQ (read[0], 310);
    EXPECT_EQ (read[1], 311);
}

TEST (SamplePlayersSliceHarbor, FadeIsLimitedToHalfTheWindow)
{
    Slicer slicer;
    const auto sample = constant (8000, 0.5f); // slices of 1,000 frames
    bind (slicer.rig, slicer.id, 0, sample);
    // The setting is in seconds: 0.1 s at 48 kHz is 4,800 frames. Half of the 1,000-frame slice is
    // the limit, so the fade in and the fade out meet in the middle.
    slicer.rig.setParameter (slicer.id, 6, 0.1f); // 4,800 frames asked, 500 given
    slicer.source.set (0, 5.0f);
    const auto out = slicer.rig.renderSamples (1000).voltages (slicer.left);
    EXPECT_FLOAT_EQ (out[0], 0.0f);
    // The gain is the distance to the nearer edge over 500. Frame 250 gets 250/500 and so half of
    // the 0.5 V; frame 500 is 499 away from the last frame, 999, and gets 499/500.
    EXPECT_FLOAT_EQ (out[250], 0.25f);
    EXPECT_FLOAT_EQ (out[500], 0.5f * 499.0f / 500.0f);
    EXPECT_FLOAT_EQ (out[749], 0.25f);
    EXPECT_FLOAT_EQ (out[999], 0.0f);
}

TEST (SamplePlayersSliceHarbor, EachChannelIsAVoiceWithItsOwnSliceAndPulse)
{
    Slicer slicer;
    const auto sample = ramp (800, 0.01f);
    bind (slicer.rig, slicer.id, 0, sample);
    slicer.source.set (1, { 0.0f, 2.0f, 6.0f, 10.0f }); // slices 0, 1, 4, 7
    slicer.source.set (2, { 0.0f, 0.0f, 1.0f, 0.0f }); // voice 2 at double speed
    // One trigger value starts all four voices; the number of voices comes from the other inputs.
    slicer.source.set (0, 5.0f);
    const auto out = slicer.rig.renderSamples (160);
    EXPECT_EQ (out.channelCounts (slicer.left).back(), 4);
    EXPECT_EQ (out.channelCounts (slicer.sliceCv).back(), 4);
    const double firstFrames[] = { 0, 100, 400, 700 };
    // At two frames per sample the third voice reads frame 498 in sample 49. Its next step would
    // reach the end of the slice at 500, so it finishes there.
    const int ends[] = { 99, 99, 49, 99 };
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ (framesRead (out.voltages (slicer.left, n), 0.01f)[0], firstFrames[n]) << n;
        EXPECT_EQ (firstHigh (out.voltages (slicer.end, n)), ends[n]) << n;
        EXPECT_EQ (countHigh (out.voltages (slicer.end, n)), 48) << n;
    }
}

TEST (SamplePlayersSliceHarbor, WithoutASampleOnlyTheSliceOutputsMove)
{
    Slicer slicer;
    slicer.rig.setParameter (slicer.id, 0, 5.0f);
    slicer.source.set (0, 5.0f);
    const auto out = slicer.rig.renderSamples (20);
    EXPECT_EQ (countHigh (out.voltages (slicer.left)), 0);
    EXPECT_EQ (countHigh (out.voltages (slicer.end)), 0);
    // Knob 5 gives 5 x 10/7 V. The slice outputs follow the knob even though no voice can start.
    EXPECT_NEAR (out.voltages (slicer.sliceCv).back(), 50.0f / 7.0f, 1e-5f);
    EXPECT_EQ (readoutOf (slicer.rig, slicer.id), 6.0f);
}

namespace
{
struct Pads
{
    Pads() : rig (48000.0), source (rig)
    {
        id = rig.add (ModuleType::hitConstellation);
        // Inputs 0 to 7 are the triggers of the eight pads. Outputs 0 and 1 carry the mix, and
        // outputs 2 to 9 the pads' end pulses in the same order.
        for (int i = 0; i < 8; ++i)
            rig.connect (source.id(), i, id, i);
        left = rig.watch (id, 0);
        right = rig.watch (id, 1);
        for (int i = 0; i < 8; ++i)
            ends.push_back (rig.watch (id, 2 + i));
    }

    Rig rig;
    TestSource source;
    std::uint32_t id = 0;
    int left = 0, right = 0;
    std::vector<int> ends;
};
} // namespace

TEST (SamplePlayersHitConstellation, PadsSumBeforeTheClampAndEachEndsWithOnePulse)
{
    struct Case
    {
        const char* name;
        float master;
        float expected;
    };
    // The eight pads together reach 8 x 0.9 x 0.5 x 5 = 18 V, which passes unchanged. At 0.85 the
    // sum would be 30.6 V and is held at 20 V. Clamping the pads one by one would not show this,
    // as a single pad stays below 4 V.
    const Case cases[] = {
        { "eight pads at 0.9 x 0.5 x 5 V", 0.5f, 18.0f },
        { "eight pads at 0.9 x 0.85 x 5 V are clamped", 0.85f, 20.0f },
    };
    for (auto& c : cases)
    {
        Pads pads;
        std::vector<Sample> samples;
        // Lengths of 10 to 80 frames give each pad its own end sample, so a pulse on the wrong
        // output is noticed. The vector is filled completely before the first binding takes
        // pointers into it.
        for (int i = 0; i < 8; ++i)
            samples.push_back (constant (10 * (i + 1), 1.0f));
        for (int i = 0; i < 8; ++i)
            bind (pads.rig, pads.id, i, samples[(size_t) i]);
        pads.rig.setParameter (pads.id, 2, c.master);
        for (int i = 0; i < 8; ++i)
            pads.source.set (i, 5.0f);
        const auto out = pads.rig.renderSamples (200);
        // Sample 0 is the moment when all eight pads are certain to sound, since the shortest
        // lasts only ten samples.
        EXPECT_FLOAT_EQ (out.voltages (pads.left)[0], c.expected) << c.name;
        EXPECT_FLOAT_EQ (out.voltages (pads.right)[0], c.expected) << c.name;
        for (int i = 0; i < 8; ++i)
        {
            const auto end = out.voltages (pads.ends[(size_t) i]);
            EXPECT_EQ (firstHigh (end), 10 * (i + 1) - 1) << c.name << ", pad " << i;
            EXPECT_EQ (countHigh (end), 48) << c.name << ", pad " << i;
        }
        // The longest pad has 80 frames and reads its last one in sample 79.
        EXPECT_EQ (out.voltages (pads.left)[80], 0.0f) << c.name << ": every pad has ended";
    }
}

TEST (SamplePlayersHitConstellation, APadPlaysOnceFromTheStartAndRestartsOnATrigger)
{
    Pads pads;
    const auto sample = ramp (100, 0.01f, 48000.0, true);
    bind (pads.rig, pads.id, 3, sample);
    pads.rig.setParameter (pads.id, 2, 1.0f);
    // Pad levels start at parameter 3. With the master at 1, 0.2 x 5 V gives the gain of 1 that
    // framesRead needs.
    pads.rig.setParameter (pads.id, 3 + 3, 0.2f); // pad 4's level: a gain of 1
    pads.rig.setParameter (pads.id, 1, 12.0f); // an octave up: two frames per sample
    pads.source.set (3, 5.0f);
    auto out = pads.rig.renderSamples (60);
    auto read = framesRead (out.voltages (pads.left), 0.01f);
    EXPECT_EQ (read[0], 0);
    EXPECT_EQ (read[10], 20);
    // Frame 98 is the last one reached at this speed. The next step would land on 100, past the
    // data, so the pulse starts here, in sample 49.
    EXPECT_EQ (read[49], 98);
    EXPECT_EQ (out.voltages (pads.left)[50], 0.0f);
    EXPECT_EQ (framesRead (out.voltages (pads.right), -0.01f)[10], 20);
    EXPECT_EQ (firstHigh (out.voltages (pads.ends[3])), 49);
    EXPECT_EQ (readoutOf (pads.rig, pads.id), 4.0f);

    pads.source.set (3, 0.0f);
    pads.rig.renderSamples (1);
    pads.source.set (3, 5.0f);
    read = framesRead (pads.rig.renderSamples (2).voltages (pads.left), 0.01f);
    EXPECT_EQ (read[0], 0);
    EXPECT_EQ (read[1], 2);
}

TEST (SamplePlayersHitConstellation, ReadoutShowsTheLastTriggeredPadOrTheSelection)
{
    Pads pads;
    pads.rig.setParameter (pads.id, 0, 5.0f);
    pads.source.set (2, 5.0f); // no sample on pad 3: the trigger changes nothing
    pads.rig.renderSamples (5);
    EXPECT_EQ (readoutOf (pads.rig, pads.id), 6.0f);
    EXPECT_EQ (countHigh (pads.rig.renderSamples (5).voltages (pads.ends[2])), 0);

    const auto sample = constant (10, 1.0f);
    bind (pads.rig, pads.id, 6, sample);
    pads.source.set (6, 5.0f);
    // Five samples are fewer than the ten frames of data, so the pad is still sounding when the
    // readout is taken. Slot 6 shows as pad 7.
    pads.rig.renderSamples (5);
    EXPECT_EQ (readoutOf (pads.rig, pads.id), 7.0f);
}

TEST (SamplePlayersHelpers, WrapIntoWindowNeverLeavesTheWindow)
{
    struct Case
    {
        double position, start, end, expected;
    };
    // The result is the start plus the distance from it modulo the window's length, taken as
    // positive. For 49 in 50..52 the distance -1 becomes 1 and gives 51. The end does not belong
    // to the window, so 52 wraps to 50, and a position many lengths away, such as -14, still lands
    // inside.
    const Case cases[] = {
        { 103.0, 0.0, 100.0, 3.0 },   { 49.0, 50.0, 52.0, 51.0 },   { 48.5, 50.0, 52.0, 50.5 },
        { 48.0, 50.0, 52.0, 50.0 },   { -14.0, 50.0, 52.0, 50.0 },  { 52.0, 50.0, 52.0, 50.0 },
        { 9.75, 10.0, 14.0, 13.75 },  { 250.0, 0.0, 100.0, 50.0 },
    };
    for (auto& c : cases)
        EXPECT_DOUBLE_EQ (wrapIntoWindow (c.position, c.start, c.end), c.expected)
            << c.position << " in " << c.start << ".." << c.end;

    // A position a hair below the start must not land on the end itself.
    const double start = 1.0e6, end = start + 3.0;
    // This is the nearest double below the start. It wraps to a value just as close below the end,
    // where rounding could easily yield the end itself, so the test checks the two bounds and not
    // an exact number.
    const double below = std::nextafter (start, 0.0);
    const double wrapped = wrapIntoWindow (below, start, end);
    EXPECT_GE (wrapped, start);
    EXPECT_LT (wrapped, end);
}

TEST (SamplePlayersAll, StayFiniteAndBoundedWithSamplesAtRandomSettingsAndInputs)
{
    const ModuleType types[] = { ModuleType::clipCell, ModuleType::sliceHarbor, ModuleType::hitConstellation };
    // The voltage limits of the two audio outputs, in the order of the types above. The pads sum
    // into their outputs and so have the higher one.
    const float limits[] = { 10.0f, 10.0f, 20.0f };
    // Three extremes: values far beyond any normal level, a file of only two frames at a low rate,
    // and a stereo file that runs at more than 17 frames per sample before any tuning.
    Sample loud = ramp (3, 1.0e30f), tiny = ramp (2, 1.0e-3f, 4000.0), stereo = ramp (5000, 2.0e-4f, 768000.0, true);
    // The largest float overflows to infinity when multiplied by 5 in single precision, so an
    // output that is not guarded would fail the check below.
    loud.left[2] = std::numeric_limits<float>::max();
    for (int t = 0; t < 3; ++t)
    {
        Rig rig (44100.0);
        TestSource first (rig), second (rig);
        const auto id = rig.add (types[t]);
        const auto& descriptor = getModuleDescriptor (types[t]);
        for (int i = 0; i < descriptor.numInputs(); ++i)
        {
            // A module may have more inputs than one source has outputs. Those beyond the first
            // source go to the second, starting again at its output 0.
            auto& source = i < first.numOutputs() ? first : second;
            const int output = i % first.numOutputs();
            rig.connect (source.id(), output, id, i);
            source.setRandom (output, 1 + (i * 5) % 16);
        }
        const Sample* samples[] = { &loud, &tiny, &stereo };
        for (int slot = 0; slot < 8; ++slot)
            bind (rig, id, slot, *samples[slot % 3]);
        std::vector<int> watched;
        for (int o = 0; o < RackEngine::outputCountOf (types[t]); ++o)
            watched.push_back (rig.watch (id, o));

        // The seed is fixed per module type, so a failure comes back with the same settings on the
        // next run.
        std::mt19937 random (77u + (unsigned) t);
        for (int chunk = 0; chunk < 10; ++chunk)
        {
            // Random positions from 0 to 1 are mapped through each parameter's own range, so the
            // settings are extreme but valid.
            for (std::size_t p = 0; p < descriptor.parameters.size(); ++p)
                rig.setParameter (id, (int) p,
                                  (float) descriptor.parameters[p].fromNormalised (
                                      std::uniform_real_distribution<double> (0.0, 1.0) (random)));
            // Chunks 2, 5 and 8 replace slot 0 with the loud, the tiny and the stereo data in
            // turn. The chunk number serves as the generation and differs from the 1 used at
            // first, so the swap counts as a new binding.
            if (chunk % 3 == 2)
                bind (rig, id, 0, *samples[(chunk / 3) % 3], (std::uint64_t) chunk);
            const auto out = rig.renderSamples (4410);
            for (std::size_t w = 0; w < watched.size(); ++w)
                for (auto& port : out.ports[w])
                    for (int n = 0; n < port.channels; ++n)
                    {
                        ASSERT_FALSE (isBadSample (port.voltages[n])) << descriptor.id << " output " << w;
                        // Outputs 0 and 1 are audio and have the module's own limit; the others
                        // are pulses and control voltages of at most 10 V.
                        ASSERT_LE (std::fabs (port.voltages[n]), w < 2 ? limits[t] : 10.0f) << descriptor.id;
                    }
            ASSERT_FALSE (isBadSample (readoutOf (rig, id))) << descriptor.id;
        }
    }
}
