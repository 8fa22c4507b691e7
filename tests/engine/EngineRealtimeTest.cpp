// The audio thread never allocates, frees or blocks: blocks run under a guard that counts heap
// use and blocking calls while the rack changes through commands.

#include "engine/RackEngine.h"
#include "support/AllocationGuard.h"
#include "support/Rig.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <mutex>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

// The guard is tested first because the zero counts in the next test would prove nothing if it
// missed heap use or locks.
TEST (EngineRealtime, TheGuardSeesAllocationsAndLocks)
{
    std::mutex mutex;
    AllocationGuard guard;
    {
        // The inner scope ends before the counts are read, so the vector's buffer has been freed
        // by then and one allocation pairs with one deallocation.
        std::vector<int> values (16);
        std::lock_guard<std::mutex> lock (mutex);
        values[3] = 1;
    }
    EXPECT_EQ (guard.allocations(), 1);
    EXPECT_EQ (guard.deallocations(), 1);
    EXPECT_GE (guard.blockingCalls(), 1);
}

TEST (EngineRealtime, BlocksNeverAllocateOrBlockWhileTheRackChanges)
{
    Rig rig;
    auto& engine = rig.engine();
    installTestModules (engine);

    constexpr ModuleType types[] = {
        ModuleType::noise,
        ModuleType::vca,
        ModuleType::attenuverter,
        ModuleType::lfo,
        ModuleType::audioOutput,
        ModuleType::hostInlet,
        ModuleType::matrixSequencer,
        ModuleType::spectrumVoice,
        ModuleType::grainCitadel,
        ModuleType::echoAtlas,
        ModuleType::velvetChoir,
        ModuleType::tidalFunction,
        ModuleType::clipCell,
        ModuleType::prismTable,
        ModuleType::vcf,
        ModuleType::granularField,
    };
    constexpr int blockSize = 64;
    std::array<float, blockSize> outLeft{}, outRight{}, inLeft{}, inRight{};
    // A sine with a step of 0.1 radians per sample, so the input is not silence.
    for (int i = 0; i < blockSize; ++i)
        inLeft[(size_t) i] = inRight[(size_t) i] = std::sin ((float) i * 0.1f);
    std::array<HostControlValue, engineHostControlCount> hostValues;
    // The note-on falls on sample 0 and its note-off on sample 63, the first and last samples of a
    // 64-sample block.
    const std::array<RackMidiEvent, 3> midi{{{0, 0, 60, 0.8f, 0}, {10, 9, 7, 0.5f, 0}, {63, 1, 60, 0.0f, 0}}};
    const float audio[32] = {};
    const std::array<SampleSlotView, 1> views{{{13, 0, audio, audio, 32, 48000.0, 1, 1}}};

    // Everything a block or a command could need is created before the guard.
    AllocationGuard guard;
    std::uint32_t nextId = 1, nextCable = 1;
    for (int block = 0; block < 400; ++block)
    {
        // The message thread's side of an edit: pushing never allocates either.
        if (block % 50 == 49)
            engine.pushCommand (EngineCommand::clearRack());
        for (int edit = 0; edit < 3; ++edit)
        {
            // Successive adds walk the table in order and wrap: block 0 takes entries 0 to 2,
            // block 5 takes 15, 0 and 1.
            const auto type = types[(size_t) ((block * 3 + edit) % std::size (types))];
            engine.pushCommand (EngineCommand::addModule (nextId++, type));
        }
        // First true in block 1, where nextId is 7 and the cables run from module 5 to 6 and from
        // 4 to 5, all added just before.
        if (nextId > 4)
        {
            engine.pushCommand (EngineCommand::addCable (nextCable++, nextId - 2, 0, nextId - 1, 0));
            engine.pushCommand (EngineCommand::connectCable (nextCable++, nextId - 3, 1, nextId - 2, 1));
            engine.pushCommand (EngineCommand::setParameter (nextId - 1, 0, (float) block));
        }
        if (block % 7 == 0 && nextId > 10)
        {
            // The module and the cable belong together: in block 7 these are module 16 and cable
            // 10, which leaves that module, so the cable is removed after its source. In block 49
            // the clear was pushed first, so both commands name things already gone.
            engine.pushCommand (EngineCommand::removeModule (nextId - 9));
            engine.pushCommand (EngineCommand::removeCable (nextCable - 5));
        }
        if (block % 16 == 0)
        {
            EngineHostControl binding;
            binding.module = nextId - 1;
            binding.bindingGeneration = 1;
            engine.pushCommand (EngineCommand::setHostControl (block % 64, binding));
        }
        // The upper 32 bits hold the binding generation and the lower 32 the bits of the float, so
        // this raises the generation and leaves the value alone.
        hostValues[(size_t) (block % 64)].valueWord.fetch_add (std::uint64_t{1} << 32);

        engine.setHostTempo (120.0, true, block * 0.1, true);
        engine.processBlock (outLeft.data(), outRight.data(), blockSize, midi, hostValues.data(), views, inLeft.data(),
                             inRight.data());
    }

    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.deallocations(), 0);
    EXPECT_EQ (guard.blockingCalls(), 0);
    // 400 blocks with three adds each end at 1201, so the zero counts come from a loop that really
    // ran.
    EXPECT_GT (nextId, 1000u);
}
