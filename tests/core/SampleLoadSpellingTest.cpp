// One file, however its path is spelled, is one file: a state or patch from elsewhere whose slot
// names the file it held as "dir//f", "dir/./f" or "dir/sub/../f", waiting for as many loads as a
// saved slot brings back, all failing, plays that file, like a plainly spelled one. The load that
// reads it again stands for what the slot holds: the bound of loads a slot waits for does not count
// it, and however often the rack is replaced or edited, no second load of it is asked for.

#include "core/PatchStream.h"
#include "core/SampleHistoryBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t clip = samplerClip;
using Bench = SampleHistoryBench;

struct Spelling
{
    const char* name;
    std::function<juce::String (const juce::File&)> spell;
};

const Spelling spellings[] = {
    { "plain", [] (const juce::File& f) { return f.getFullPathName(); } },
    { "a doubled separator", [] (const juce::File& f) { return f.getParentDirectory().getFullPathName() + "//" + f.getFileName(); } },
    { "a step of '.'", [] (const juce::File& f) { return f.getParentDirectory().getFullPathName() + "/./" + f.getFileName(); } },
    { "a step down and up", [] (const juce::File& f) { return f.getParentDirectory().getFullPathName() + "/sub/../" + f.getFileName(); } },
};

SampleAssetReference linkedReference (const juce::String& location, const juce::String& hash = {})
{
    SampleAssetReference reference;
    reference.location = location;
    reference.hash = hash;
    reference.name = location.fromLastOccurrenceOf ("/", false, false);
    return reference;
}

// The loads the live clip-cell's slot 0 waits for.
long liveLoadsOfClip (OrvekProcessor& p)
{
    const auto loads = p.sampleAssets.loadsInFlight();
    return std::count_if (loads.begin(), loads.end(),
                          [] (const SampleLoadInFlight& load) { return load.module == clip && load.slot == 0; });
}
} // namespace

TEST (SampleLoadSpelling, ASlotNamingItsFileInAnySpellingPlaysItAndAsksForItOnce)
{
    constexpr long mostLoads = SampleFallbacks::maxRead + 1; // the bound, and the held file's own load
    for (const auto& spelling : spellings)
    {
        for (const int fallbacks : { SampleFallbacks::maxRead - 1, SampleFallbacks::maxRead })
        {
            for (const bool asPatchFile : { false, true })
            {
                SCOPED_TRACE (::testing::Message() << spelling.name << ", " << fallbacks << " fall-backs, opened from "
                                                   << (asPatchFile ? "a patch file" : "host state"));
                Bench b;
                auto& p = b.p();
                ASSERT_TRUE (b.folder.file ("sub").createDirectory());
                const auto held = FileIdentity::of (b.file);

                // Saved while the newest of `fallbacks` broken picks still loaded: the slot names it,
                // and falls back to the others, newest first, then to the file it held.
                auto rack = samplerRack();
                std::vector<SampleAssetReference> broken;
                for (int i = 0; i < fallbacks; ++i)
                {
                    const auto file = b.folder.file ("broken-" + juce::String (i) + ".wav");
                    writeBytes (file, std::vector<std::uint8_t> (512, (std::uint8_t) (7 * i + 1)));
                    broken.push_back (linkedReference (file.getFullPathName()));
                }
                auto heldReference = linkedReference (spelling.spell (b.file), held.sha256);
                heldReference.frames = held.frames;
                heldReference.sampleRate = 8000;
                heldReference.channels = 1;
                rack.findPlacement (clip)->samples[0] = broken.front();
                SampleFallbacks waiting{ clip, 0, { std::next (broken.begin()), broken.end() } };
                waiting.references.push_back (heldReference);
                rack.sampleFallbacks.push_back (waiting);

                std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
                if (asPatchFile)
                {
                    ASSERT_EQ (loadAsPatchFile (p, rack, b.folder.file ("elsewhere.vmopatch")), "");
                }
                else
                {
                    const auto state = writePatchStream (rack);
                    p.setStateInformation (state.getData(), (int) state.getSize());
                }
                EXPECT_LE (liveLoadsOfClip (p), mostLoads) << "opened";

                for (int i = 0; i < 40; ++i)
                {
                    b.turnKnob ((float) (i % 5));
                    p.undo();
                    p.redo();
                    ASSERT_LE (liveLoadsOfClip (p), mostLoads) << "after " << i + 1 << " replacements";
                }
                for (int i = 0; i < 40; ++i)
                {
                    const auto vco = *p.rackStore.copyState().findPlacement (samplerVco);
                    ASSERT_TRUE (p.duplicateModule (vco, {}, 2 + i % 30, 2, false).has_value());
                    ASSERT_LE (liveLoadsOfClip (p), mostLoads) << "after " << i + 1 << " duplicates";
                }

                b.landNow (gate);
                EXPECT_TRUE (slotHolds (p, clip, 0, &held));
            }
        }
    }
}

TEST (SampleLoadSpelling, ASlotStoresOneSpellingOfItsFile)
{
    // A pick, a state and a patch name the file as the platform opens it, "/" between steps.
    Bench b;
    auto& p = b.p();
    ASSERT_TRUE (b.folder.file ("sub").createDirectory());
    for (const auto& spelling : spellings)
    {
        SCOPED_TRACE (spelling.name);
        auto rack = samplerRack();
        rack.findPlacement (clip)->samples[0] = linkedReference (spelling.spell (b.file));
        const auto state = writePatchStream (rack);
        p.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        EXPECT_EQ (b.slotLocation (0), b.file.getFullPathName());
        EXPECT_TRUE (loadIsWhole (p, clip, 0, b.file));
    }
}
