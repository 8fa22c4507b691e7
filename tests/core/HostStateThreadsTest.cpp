// A DAW that restores states from a thread of its own while the user works: a host thread sets two
// states in turn without pause, the message thread edits, undoes, redoes, binds and unbinds Rack
// Controls and saves, and the audio thread renders. Each state must land between two edits, never
// inside one: nothing crashes, no undo step of an earlier document is left in the lists, and
// afterwards the engine plays what the store holds and every bound Rack Control drives its
// parameter. A file the user asks for meanwhile is asked for between two states: it ends with its
// own file or is refused, and a restore never puts the state's file in its place. scripts/sanitize
// runs these under ThreadSanitizer.

#include "core/ProcessorAudioThread.h"
#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "support/ParameterLookup.h"
#include "support/SampleLoads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t vco = 1, vcf = 2;
constexpr int cutoffControl = 6; // Rack Control 07

// A VCO and a VCF, Rack Control 07 on the filter's cutoff; the second state swaps their ids and has
// three rows, so a write of the first landing in the second would show.
RackState hostRack (bool swapped)
{
    RackState rack;
    rack.columns = 120;
    rack.rows = swapped ? 3 : 2;
    addDefaultPatchModule (rack, swapped ? vcf : vco, ModuleType::vco, 2, 0);
    addDefaultPatchModule (rack, swapped ? vco : vcf, ModuleType::vcf, 40, swapped ? 2 : 0);
    rack.nextModuleId = 3;
    const auto cutoff = (std::uint8_t) parameterIndexOf (ModuleType::vcf, "cutoff");
    rack.hostControls[(size_t) cutoffControl] = { swapped ? vco : vcf, ModuleType::vcf, cutoff, true, 0.3f, 0 };
    return rack;
}

// A DAW's thread that restores two states in turn until stopped, pausing between two restores.
class RestoringHost
{
public:
    RestoringHost (OrvekProcessor& p, const std::array<juce::MemoryBlock, 2>& states,
                   std::chrono::microseconds pause = {})
        : thread (
              [this, &p, &states, pause]
              {
                  for (int i = 0; hosting.load(); ++i)
                  {
                      const auto& state = states[(size_t) (i % 2)];
                      p.setStateInformation (state.getData(), (int) state.getSize());
                      ++restores;
                      std::this_thread::sleep_for (pause);
                  }
              })
    {
    }
    ~RestoringHost() { stop(); }

    void stop()
    {
        hosting = false;
        if (thread.joinable())
            thread.join();
    }
    int restored() const { return restores.load(); }

private:
    std::atomic<bool> hosting{ true };
    std::atomic<int> restores{ 0 };
    std::thread thread;
};
} // namespace

TEST (HostStateThreads, StatesRestoredOnAHostThreadLandBetweenTheEditsOfTheMessageThread)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    const std::array<juce::MemoryBlock, 2> states{ savedStateOf (hostRack (false)), savedStateOf (hostRack (true)) };
    p.setStateInformation (states[0].getData(), (int) states[0].getSize());
    const auto coarse = (std::uint8_t) parameterIndexOf (ModuleType::vco, "coarse");

    AudioThread audio (p);
    RestoringHost host (p, states);

    // The message thread: what the editor does, each edit on the rack as it last saw it.
    for (int round = 0; round < 300 || host.restored() < 20; ++round)
    {
        const auto shown = p.rackStore.copyState();
        const auto* oscillator = shown.findPlacement (vco);
        ASSERT_NE (oscillator, nullptr);
        const ShownModule module = ShownModule::of (*oscillator, shown.document);
        {
            const auto edit = p.beginEdit();
            auto before = p.makeUndoSnapshot();
            if (p.setModuleParameter (module, coarse, (float) (round % 7)))
                p.pushUndoSnapshot (std::move (before));
        }
        switch (round % 6)
        {
        case 0:
            p.undo();
            break;
        case 1:
            p.redo();
            break;
        case 2:
            p.bindHostControl (20, module, coarse);
            break;
        case 3:
            p.clearHostControl (20);
            break;
        case 4:
            p.unbindHostControl (cutoffControl);
            break;
        default:
        {
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            EXPECT_GT (saved.getSize(), 0u);
        }
        }
    }

    host.stop();

    // The lists hold steps of the live document only.
    {
        const auto edit = p.beginEdit();
        const auto document = p.rackStore.currentDocument();
        for (const auto* list : { &p.undoEntries(), &p.redoEntries() })
            for (const auto& entry : *list)
                EXPECT_EQ (entry.state.document, document);
    }

    // One more state, then the engine plays what the store holds and Rack Control 07 drives the cutoff.
    p.setStateInformation (states[1].getData(), (int) states[1].getSize());
    const auto live = p.rackStore.copyState();
    const ShownModule oscillator = ShownModule::of (*live.findPlacement (vcf), live.document); // swapped ids
    ASSERT_EQ (oscillator.type, ModuleType::vco);
    ASSERT_TRUE (p.setModuleParameter (oscillator, coarse, 5.0f));
    p.hostControls[(size_t) cutoffControl]->setValue (0.9f);
    audio.waitForBlocks (3);
    audio.stop();

    EXPECT_FLOAT_EQ (rig.engineParameter (vcf, coarse), 5.0f);
    const auto cutoff = getModuleDescriptor (ModuleType::vcf).parameters[parameterIndexOf (ModuleType::vcf, "cutoff")];
    EXPECT_FLOAT_EQ (rig.engineParameter (vco, parameterIndexOf (ModuleType::vcf, "cutoff")),
                     cutoff.fromNormalisedClamped (0.9f));
    EXPECT_TRUE (audio.outputWasFinite());
}

// The host restores two states in turn, each naming a file of its own in the clip-cell's slot, which
// the restore asks for again; the user asks for files in the same slot of the module the editor
// shows. A request is accepted or refused between two restores: an accepted one ends with its own
// file unless a later state starts another document, never with the state's file in its place.
TEST (HostStateThreads, AFileAskedForWhileAHostRestoresEndsWithItsOwnFileOrIsRefused)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    TemporaryFolder folder;
    const auto stateOf = [&] (int k)
    {
        auto rack = samplerRack();
        auto& slot = rack.findPlacement (samplerClip)->samples[0];
        slot.location = distinctSampleFile (folder, 100 + k).getFullPathName();
        slot.name = "state-" + juce::String (k) + ".wav";
        return savedStateOf (std::move (rack));
    };
    const std::array<juce::MemoryBlock, 2> states{ stateOf (0), stateOf (1) };
    const auto files = distinctSampleFiles (folder, 0, 8);
    p.setStateInformation (states[0].getData(), (int) states[0].getSize());

    AudioThread audio (p);
    RestoringHost host (p, states, std::chrono::microseconds (500));

    int refused = 0, kept = 0, overtaken = 0, replaced = 0;
    // A slower build (a sanitizer's, a loaded machine) lands fewer loads between two restores: the
    // rounds go on until one has, up to ten times as many.
    for (int round = 0; round < 400 || host.restored() < 1000 || (kept == 0 && round < 4000); ++round)
    {
        const auto shown = p.rackStore.copyState();
        const auto module = ShownModule::of (*shown.findPlacement (samplerClip), shown.document);
        const auto& file = files[(size_t) (round % (int) files.size())];
        if (! p.requestSampleLoad (module, 0, file, false))
        {
            ++refused;
            continue;
        }

        // Until the load ends, or a later state starts another document (which drops it).
        const auto end = juce::Time::getMillisecondCounter() + 10000u;
        for (bool settled = false; ! settled;)
        {
            ASSERT_LT (juce::Time::getMillisecondCounter(), end) << "round " << round << "'s load never ended";
            // No edit is held, so that the restores go on meanwhile: the rack's copy gives its
            // document and slot as one, and a load that ended before it is in it.
            const bool loading = isLoading (p, samplerClip, 0);
            const auto live = p.rackStore.copyState();
            if (live.document != module.document)
            {
                ++overtaken;
                settled = true;
            }
            else if (! loading)
            {
                const bool own = live.findPlacement (samplerClip)->samples[0].location == file.getFullPathName();
                ++(own ? kept : replaced);
                settled = true;
            }
            std::this_thread::yield();
        }
    }

    host.stop();
    audio.stop();
    EXPECT_EQ (replaced, 0) << kept << " kept, " << overtaken << " overtaken by a later state, " << refused
                            << " refused, over " << host.restored() << " restores";
    EXPECT_GT (kept, 0);
    EXPECT_TRUE (audio.outputWasFinite());
}
