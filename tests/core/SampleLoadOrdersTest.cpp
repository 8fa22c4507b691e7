// Sample loads in orders that no timing reaches on its own: the decode thread is held at each
// moment a decode can be seen (a job beginning, a file read and waiting to tell its outcome) and
// moved on as one of the steps, beside what a user and a host do: picks (good, broken, missing and
// identity-checked), knob turns, a player removed, UNDO and REDO, patch files saved and opened,
// NEW, host state saved and restored. A model rack takes the same steps with every request landing
// or failing the moment it is asked. Whenever the decode thread is idle, at the end and through
// the whole history, every slot must name what the model's does, with its hash and length, and
// play that file's audio. The audio thread plays all along, or no block is played at all (a host
// whose engine stopped); a state from elsewhere may name the file in another spelling of its path.

#include "core/ModelHistory.h"
#include "core/PatchStream.h"
#include "core/ProcessorAudioThread.h"
#include "core/SampleHistoryBench.h"
#include "support/DecodeTurns.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t clip = samplerClip;
constexpr int slotsUsed = 2;

// The files every sequence uses, made once: two good ones, a copy of the first at another path
// (for identity-checked picks), a broken one and a missing one.
struct OrderFiles
{
    OrderFiles()
    {
        for (const auto& file : { distinctSampleFile (folder, 1), distinctSampleFile (folder, 2) })
            good.push_back (file);
        copyOfFirst = folder.file ("copy-of-take-1.wav");
        good.front().copyFileTo (copyOfFirst);
        for (const auto& file : { good[0], good[1], copyOfFirst })
            identities.emplace (file.getFullPathName(), FileIdentity::of (file));
        // A FLAC cut short: it fails only once its blocks are read.
        writeSampleFile (broken, makeNoisyTestAudio (1, 9000), 48000.0);
        auto bytes = readBytes (broken);
        bytes.resize (bytes.size() / 2);
        writeBytes (broken, bytes);

        // A state from elsewhere naming the first file, with its identity, as "folder//./sub/../take-1.wav".
        folder.file ("sub").createDirectory();
        auto rack = samplerRack();
        auto& named = rack.findPlacement (samplerClip)->samples[0];
        named.location = folder.path().getFullPathName() + "//./sub/../" + good[0].getFileName();
        named.hash = identityOf (good[0].getFullPathName())->sha256;
        named.name = good[0].getFileName();
        named.frames = identityOf (good[0].getFullPathName())->frames;
        named.sampleRate = 8000;
        named.channels = 1;
        spelledState = writePatchStream (rack);
    }

    const FileIdentity* identityOf (const juce::String& path) const
    {
        const auto found = identities.find (path);
        return found == identities.end() ? nullptr : &found->second;
    }

    TemporaryFolder folder;
    std::vector<juce::File> good;
    juce::File copyOfFirst;
    const juce::File broken = folder.file ("cut.flac");
    const juce::File missing = folder.file ("missing.wav");
    std::map<juce::String, FileIdentity> identities;
    juce::MemoryBlock spelledState;
};

// The model's rack: whether the player is there, and the file each slot holds (empty: none).
struct ModelRack
{
    bool hasPlayer = true;
    std::array<juce::String, slotsUsed> slots;
};

enum class Step
{
    pickFirst,     // the first good file into slot 0
    pickSecond,    // the second good file into slot 0
    pickBroken,    // the broken file into slot 0
    pickMissing,   // a file that does not exist into slot 0
    pickOtherSlot, // the second good file into slot 1
    relinkToCopy,  // slot 0 relinked, identity checked, to the copy of the first file
    turnKnob,
    removePlayer,
    undo,
    redo,
    savePatch,
    openPatch,
    newRack,
    saveState,
    restoreState,
    restoreSpelled, // the host restores a state from elsewhere whose slot 0 spells the first file's path another way
    decodeMoves,    // the held decode goes on to its next moment
    decodesRunOut, // the decode thread goes on until it has no job left
};

const char* nameOf (Step step)
{
    switch (step)
    {
    case Step::pickFirst:
        return "pick the first file";
    case Step::pickSecond:
        return "pick the second file";
    case Step::pickBroken:
        return "pick the broken file";
    case Step::pickMissing:
        return "pick a missing file";
    case Step::pickOtherSlot:
        return "pick the second file into slot 1";
    case Step::relinkToCopy:
        return "relink to the copy";
    case Step::turnKnob:
        return "turn a knob";
    case Step::removePlayer:
        return "remove the player";
    case Step::undo:
        return "UNDO";
    case Step::redo:
        return "REDO";
    case Step::savePatch:
        return "save the patch";
    case Step::openPatch:
        return "open the patch";
    case Step::newRack:
        return "NEW";
    case Step::saveState:
        return "host saves the state";
    case Step::restoreState:
        return "host restores the state";
    case Step::restoreSpelled:
        return "host restores a state spelling the first file's path another way";
    case Step::decodeMoves:
        return "the decode moves on";
    case Step::decodesRunOut:
        return "the decodes run out";
    }
    return "?";
}

class OrderedSequence
{
public:
    // Without blocks, no audio thread ever plays: the hand-over of audio happens between blocks.
    explicit OrderedSequence (const OrderFiles& orderFiles, bool playsBlocks = true) : files (orderFiles)
    {
        if (playsBlocks)
            audio.emplace (b.p());
        p().getStateInformation (firstState);
    }

    // Back to the rack it started with, as a host restoring that state leaves it: a new document
    // with no history, and nothing saved.
    void restart()
    {
        turns.runOut();
        p().setStateInformation (firstState.getData(), (int) firstState.getSize());
        turns.runOut();
        model = {};
        history.clear();
        savedPatch.reset();
        savedState.reset();
        picksWaiting = 0;
    }

    OrvekProcessor& p() { return b.p(); }

    // Takes the step on the processor and on the model, then lets the decode thread reach its
    // next moment; compares the slots when it is idle.
    // False when the step changed nothing (an UNDO with no history, a decode moved on with none
    // held): the sequence is then the same as the one without it.
    bool take (Step step)
    {
        const bool tookEffect = apply (step);
        if (! turns.settle())
        {
            picksWaiting = 0;
            expectSameSlots();
        }
        return tookEffect;
    }

    // The decode thread runs out of jobs, one moment at a time; then every rack of the history,
    // back to the oldest and forward again, is compared with the model's.
    void finish()
    {
        turns.runOut();
        expectSameSlots();
        while (! history.undo.empty() && ! ::testing::Test::HasFailure())
        {
            apply (Step::undo);
            turns.runOut();
            expectSameSlots();
        }
        while (! history.redo.empty() && ! ::testing::Test::HasFailure())
        {
            apply (Step::redo);
            turns.runOut();
            expectSameSlots();
        }
    }

    // Picks asked for since the decode thread was last idle.
    int picksWaiting = 0;

private:
    bool apply (Step step)
    {
        switch (step)
        {
        case Step::pickFirst:
            return pick (0, files.good[0], false);
        case Step::pickSecond:
            return pick (0, files.good[1], false);
        case Step::pickBroken:
            return pick (0, files.broken, false);
        case Step::pickMissing:
            return pick (0, files.missing, false);
        case Step::pickOtherSlot:
            return pick (1, files.good[1], false);
        case Step::relinkToCopy:
            return pick (0, files.copyOfFirst, true);
        case Step::turnKnob:
            b.turnKnob ((float) (++knobTurns % 12));
            pushModelStep();
            return true;
        case Step::removePlayer:
            if (! model.hasPlayer)
                return false;
            b.removeClip();
            pushModelStep();
            model.hasPlayer = false;
            model.slots = {};
            return true;
        case Step::undo:
            p().undo();
            return history.step (model, true);
        case Step::redo:
            p().redo();
            return history.step (model, false);
        case Step::savePatch:
            EXPECT_EQ (p().savePatchFile (patchFile), "");
            savedPatch = model;
            return true;
        case Step::openPatch:
            if (! savedPatch)
                return false;
            EXPECT_EQ (p().loadPatchFile (patchFile), "");
            pushModelStep();
            model = *savedPatch;
            return true;
        case Step::newRack:
            newRack();
            return true;
        case Step::saveState:
            savedState.emplace();
            p().getStateInformation (*savedState);
            savedStateModel = model;
            return true;
        case Step::restoreState:
            if (! savedState)
                return false;
            p().setStateInformation (savedState->getData(), (int) savedState->getSize());
            model = savedStateModel;
            history.clear();
            return true;
        case Step::restoreSpelled:
            p().setStateInformation (files.spelledState.getData(), (int) files.spelledState.getSize());
            model = ModelRack{ true, { files.good[0].getFullPathName(), {} } };
            history.clear();
            return true;
        case Step::decodeMoves:
            return turns.moveOn();
        case Step::decodesRunOut:
            return turns.runOut() > 0;
        }
        return false;
    }

    // A file picked as the editor picks it: its own undo step, kept when the request was made. An
    // identity-checked pick is checked against the hash the slot names as it is asked.
    bool pick (int slot, const juce::File& file, bool verifyIdentity)
    {
        juce::String checkedAgainst;
        const auto rack = p().rackStore.copyState();
        if (const auto* placement = rack.findPlacement (clip))
            checkedAgainst = placement->samples[(size_t) slot].hash;

        const bool asked = b.pick (clip, slot, file, verifyIdentity);

        const auto* identity = files.identityOf (file.getFullPathName());
        const bool modelAsks =
            model.hasPlayer && file.existsAsFile() && (! verifyIdentity || checkedAgainst.isNotEmpty());
        EXPECT_EQ (asked, modelAsks) << "picking " << file.getFileName();
        if (! modelAsks)
            return model.hasPlayer; // a missing file still shows as the slot's request
        pushModelStep();
        ++picksWaiting;
        const bool lands = identity != nullptr && (! verifyIdentity || identity->sha256 == checkedAgainst);
        if (lands)
            model.slots[(size_t) slot] = file.getFullPathName();
        return true;
    }

    void newRack()
    {
        p().startDefaultRack();
        pushModelStep();
        model = ModelRack{ false, {} };
    }

    void expectSameSlots()
    {
        const auto rack = p().rackStore.copyState();
        const auto* placement = rack.findPlacement (clip);
        if (! model.hasPlayer)
        {
            EXPECT_TRUE (placement == nullptr || ! isSamplePlayerType (placement->type)) << "the player is back";
            return;
        }
        for (int slot = 0; slot < slotsUsed; ++slot)
        {
            const auto& expected = model.slots[(size_t) slot];
            EXPECT_TRUE (slotHolds (p(), clip, slot, expected.isEmpty() ? nullptr : files.identityOf (expected)));
        }
    }

    void pushModelStep() { history.push (model); }

    const OrderFiles& files;
    SampleHistoryBench b;
    DecodeTurns turns{ b.p().sampleAssets };
    std::optional<AudioThread> audio;
    const juce::File patchFile = b.folder.file ("orders.vmopatch");
    int knobTurns = 0;

    ModelRack model;
    ModelHistory<ModelRack> history;
    std::optional<ModelRack> savedPatch;
    std::optional<juce::MemoryBlock> savedState;
    ModelRack savedStateModel;
    juce::MemoryBlock firstState;
};

std::string describe (const std::vector<Step>& steps)
{
    std::string text;
    for (const auto step : steps)
        text += std::string (text.empty() ? "" : ", ") + nameOf (step);
    return text;
}

// Every sequence of 1 to length steps drawn from the alphabet, each after the steps that set it up,
// on one processor brought back to its first rack before each. A sequence whose last step changed
// nothing is the same as a shorter one, and so is every sequence that starts with it: they are
// skipped.
class EveryOrder
{
public:
    EveryOrder (std::vector<Step> setUpSteps, std::vector<Step> steps, int length, bool playsBlocks = true)
        : setUp (std::move (setUpSteps)), alphabet (std::move (steps)), maxLength (length), sequence (files, playsBlocks)
    {
    }

    void run()
    {
        std::vector<Step> prefix;
        explore (prefix);
        ::testing::Test::RecordProperty ("sequences", sequences);
    }

private:
    void explore (std::vector<Step>& prefix)
    {
        if (::testing::Test::HasFailure() || (! prefix.empty() && ! tryOne (prefix)))
            return;
        if ((int) prefix.size() == maxLength)
            return;
        for (const auto step : alphabet)
        {
            prefix.push_back (step);
            explore (prefix);
            prefix.pop_back();
        }
    }

    // False when the last step changed nothing, or the sequence failed.
    bool tryOne (const std::vector<Step>& steps)
    {
        sequence.restart();
        for (const auto step : setUp)
            sequence.take (step);
        bool lastTookEffect = true;
        for (const auto step : steps)
            if (! ::testing::Test::HasFailure())
                lastTookEffect = sequence.take (step);
        if (! ::testing::Test::HasFailure() && lastTookEffect)
        {
            ++sequences;
            sequence.finish();
        }
        if (::testing::Test::HasFailure())
        {
            ADD_FAILURE() << "the steps: " << describe (setUp) << "; then " << describe (steps) << " (after "
                          << sequences << " sequences)";
            return false;
        }
        return lastTookEffect;
    }

    const std::vector<Step> setUp, alphabet;
    const int maxLength;
    OrderFiles files;
    OrderedSequence sequence;
    int sequences = 0;
};

const std::vector<Step> picksAndHistory{ Step::pickFirst,    Step::pickSecond,  Step::pickBroken,   Step::pickOtherSlot,
                                         Step::removePlayer, Step::undo,        Step::redo,         Step::saveState,
                                         Step::restoreState, Step::decodeMoves, Step::decodesRunOut };
const std::vector<Step> relinksAndDocuments{ Step::pickFirst, Step::pickBroken,  Step::pickMissing,  Step::relinkToCopy,
                                             Step::turnKnob,  Step::undo,        Step::savePatch,    Step::openPatch,
                                             Step::newRack,   Step::decodeMoves, Step::decodesRunOut };
} // namespace

// The decode's moments against picks into one slot and another, a failing pick, a removal, the
// history and a host's state: from an empty slot, from one whose file landed, and from one whose
// file is still being read.
TEST (SampleLoadOrders, EveryOrderOfPicksRemovalHistoryAndHostStateEndsAsTheModel)
{
    EveryOrder ({}, picksAndHistory, 4).run();
}

TEST (SampleLoadOrders, EveryOrderFromALandedFileEndsAsTheModel)
{
    EveryOrder ({ Step::pickFirst, Step::decodesRunOut }, picksAndHistory, 4).run();
}

TEST (SampleLoadOrders, EveryOrderFromAFileStillReadEndsAsTheModel)
{
    EveryOrder ({ Step::pickFirst, Step::decodeMoves }, picksAndHistory, 4).run();
}

// The decode's moments against identity-checked and missing picks, knob turns, patch files and NEW.
TEST (SampleLoadOrders, EveryOrderOfRelinksPatchFilesAndNewEndsAsTheModel)
{
    EveryOrder ({ Step::pickFirst, Step::decodesRunOut }, relinksAndDocuments, 4).run();
}

// The same orders with no block played at all, and with a state naming the slot's file in another
// spelling of its path.
TEST (SampleLoadOrders, EveryOrderWithoutBlocksEndsAsTheModel)
{
    EveryOrder ({ Step::pickFirst, Step::decodesRunOut }, picksAndHistory, 4, false).run();
}

TEST (SampleLoadOrders, EveryOrderAfterAStateSpellingTheFileAnotherWayEndsAsTheModel)
{
    const std::vector<Step> alphabet{ Step::pickSecond,     Step::pickBroken, Step::removePlayer, Step::turnKnob,
                                      Step::undo,           Step::redo,       Step::saveState,    Step::restoreState,
                                      Step::restoreSpelled, Step::decodeMoves, Step::decodesRunOut };
    for (const bool playsBlocks : { true, false })
    {
        SCOPED_TRACE (playsBlocks ? "blocks playing" : "no block at all");
        EveryOrder ({ Step::restoreSpelled }, alphabet, 4, playsBlocks).run();
    }
}

// A file still being read when a broken one is picked over it and the player is removed: the file
// lands while only the removal's undo entry waits for it. UNDO brings the player back naming that
// file; the broken pick comes back too and fails, and the slot plays the file it names.
TEST (SampleLoadOrders, AFileThatLandedForTheRemovalsUndoEntryPlaysWhenTheNewerPickFails)
{
    OrderFiles files;
    OrderedSequence sequence (files);
    for (const auto step : { Step::pickFirst, Step::decodeMoves, Step::pickBroken, Step::removePlayer,
                             Step::decodesRunOut, Step::undo, Step::decodesRunOut })
        sequence.take (step);
    const auto request = sequence.p().sampleAssets.getSampleRequest (clip, 0);
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->status, SampleLoadStatus::failed);
    EXPECT_TRUE (slotHolds (sequence.p(), clip, 0, files.identityOf (files.good[0].getFullPathName())));
}

// Long seeded sequences of every kind of step on the same seam. The model lands each request at
// once, which holds while a slot waits for no more loads than a saved slot brings back; the decode
// thread runs out before a slot could wait for more.
TEST (SampleLoadOrders, SeededSequencesEndAsTheModel)
{
    constexpr int steps = 300;
    const std::vector<std::pair<Step, int>> weights{
        { Step::pickFirst, 8 },     { Step::pickSecond, 8 },   { Step::pickBroken, 7 },   { Step::pickMissing, 2 },
        { Step::pickOtherSlot, 5 }, { Step::relinkToCopy, 4 }, { Step::turnKnob, 5 },     { Step::removePlayer, 3 },
        { Step::undo, 10 },         { Step::redo, 8 },         { Step::savePatch, 3 },    { Step::openPatch, 2 },
        { Step::newRack, 1 },       { Step::saveState, 3 },    { Step::restoreState, 2 }, { Step::decodeMoves, 25 },
        { Step::decodesRunOut, 4 },
    };
    int total = 0;
    for (const auto& [step, weight] : weights)
        total += weight;

    OrderFiles files;
    for (std::uint32_t seed = 10001; seed <= 10040; ++seed)
    {
        SCOPED_TRACE (::testing::Message() << "seed " << seed);
        std::mt19937 random (seed);
        OrderedSequence sequence (files);
        std::vector<Step> taken;
        for (int i = 0; i < steps && ! ::testing::Test::HasFailure(); ++i)
        {
            auto roll = std::uniform_int_distribution<int> (0, total - 1) (random);
            auto step = weights.back().first;
            for (const auto& [candidate, weight] : weights)
            {
                if (roll < weight)
                {
                    step = candidate;
                    break;
                }
                roll -= weight;
            }
            if (sequence.picksWaiting >= 12)
                step = Step::decodesRunOut;
            taken.push_back (step);
            sequence.take (step);
        }
        if (! ::testing::Test::HasFailure())
            sequence.finish();
        if (::testing::Test::HasFailure())
        {
            ADD_FAILURE() << "the steps: " << describe (taken);
            break;
        }
    }
}
