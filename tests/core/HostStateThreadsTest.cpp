// A DAW that restores states from a thread of its own while the user works: a host thread sets two
// states in turn without pause, the message thread edits, undoes, redoes, binds and unbinds Rack
// Controls and saves, and the audio thread renders. Each state must land between two edits, never
// inside one: nothing crashes, no undo step of an earlier document is left in the lists, and
// afterwards the engine plays what the store holds and every bound Rack Control drives its
// parameter. scripts/sanitize runs this under ThreadSanitizer.

#include "core/ProcessorAudioThread.h"
#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "support/ParameterLookup.h"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace

TEST (HostStateThreads, StatesRestoredOnAHostThreadLandBetweenTheEditsOfTheMessageThread)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    const std::array<juce::MemoryBlock, 2> states{ savedStateOf (hostRack (false)), savedStateOf (hostRack (true)) };
    p.setStateInformation (states[0].getData(), (int) states[0].getSize());
    const auto coarse = (std::uint8_t) parameterIndexOf (ModuleType::vco, "coarse");

    AudioThread audio (p);
    std::atomic<bool> hosting{ true };
    std::atomic<int> restores{ 0 };
    std::thread host (
        [&]
        {
            for (int i = 0; hosting.load(); ++i)
            {
                const auto& state = states[(size_t) (i % 2)];
                p.setStateInformation (state.getData(), (int) state.getSize());
                ++restores;
            }
        });

    // The message thread: what the editor does, each edit on the rack as it last saw it.
    for (int round = 0; round < 300 || restores.load() < 20; ++round)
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

    hosting = false;
    host.join();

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
