// A load request that fails changes nothing: the slot and every copy of the rack end as had it
// failed the moment it was asked. The slot keeps the file it holds, or goes on loading the file
// asked for before, which then lands as it would have; a patch or host state saved while the
// failing pick waits opens with what the slot held before it, and with the pick when it loads. The
// decode is held so that the loads end at the named moments. A path that names no regular file
// fails at once however it is named, and a saved rack from outside that repeats a module asks for
// no more than one copy of it would.

#include "core/BinaryTreeCheck.h"
#include "core/PatchStream.h"
#include "core/PatchTree.h"
#include "core/SampleHistoryBench.h"
#include "support/PatchFileFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t clip = samplerClip;
using Bench = SampleHistoryBench;

juce::File randomBytesNamedWav (const TemporaryFolder& folder)
{
    const auto file = folder.file ("corrupt.wav");
    std::vector<std::uint8_t> bytes (4096);
    juce::Random random (96);
    for (auto& byte : bytes)
        byte = (std::uint8_t) random.nextInt (256);
    writeBytes (file, bytes);
    return file;
}

juce::File truncatedFlac (const TemporaryFolder& folder)
{
    const auto file = writeSampleFile (folder.file ("cut.flac"), makeNoisyTestAudio (2, 70001), 48000.0);
    auto bytes = readBytes (file);
    bytes.resize (bytes.size() * 3 / 4);
    writeBytes (file, bytes);
    return file;
}

// A file picked into the clip-cell's slot 0 as the editor picks it.
bool pickAsOneStep (Bench& b, const juce::File& file, bool verifyIdentity = false)
{
    return b.pick (clip, 0, file, verifyIdentity);
}

// The bench's rack saved as a patch file or as host state and opened by another processor; the
// state's bytes when saved as host state.
juce::MemoryBlock saveAndOpen (Bench& b, OrvekProcessor& into, bool asPatchFile)
{
    auto& p = b.p();
    juce::MemoryBlock state;
    if (asPatchFile)
    {
        const auto patch = b.folder.file ("saved.vmopatch");
        EXPECT_EQ (p.savePatchFile (patch), "");
        EXPECT_EQ (into.loadPatchFile (patch), "");
        return state;
    }
    p.getStateInformation (state);
    into.setStateInformation (state.getData(), (int) state.getSize());
    return state;
}

// A file that fails, the status its request ends with, and the request for it into the clip-cell's
// slot 0 (a different file is asked for under the identity the slot names).
struct FailingFile
{
    const char* name;
    SampleLoadStatus status;
    std::function<juce::File (const Bench&)> file;
    bool verifyIdentity = false;
};

const FailingFile failingFiles[] = {
    { "a missing file", SampleLoadStatus::missing, [] (const Bench& b) { return b.folder.file ("missing.wav"); } },
    { "random bytes named .wav", SampleLoadStatus::failed,
      [] (const Bench& b) { return randomBytesNamedWav (b.folder); } },
    { "a truncated FLAC", SampleLoadStatus::failed, [] (const Bench& b) { return truncatedFlac (b.folder); } },
    { "a different file under a hash check", SampleLoadStatus::differentFile,
      [] (const Bench& b) { return distinctSampleFile (b.folder, 3); }, true },
};

} // namespace

// What came before the failing pick, by the file the slot must end with: one landed; one landed and
// another picked over it, still decoding; a restored state reloading the file it names, saved once
// the file had landed or while it decoded. The pick,
// then a knob turn; UNDO of the turn brings back the entry taken while the pick waited, REDO turns
// the knob again. Wherever the pick fails, the live slot and each step give the slot what came
// before, whole: its file named with its identity and its audio playing.
TEST (SampleLoadFailure, AFailingPickLeavesTheSlotAndItsHistoryWithWhatCameBefore)
{
    struct Before
    {
        const char* name;
        int endsWith; // the index of distinctSampleFile the slot ends with
        std::function<void (Bench&, std::optional<DecodeGate>&)> take;
        bool namesAHash = true; // an identity can be checked against the slot
    };
    const Before befores[] = {
        { "a landed file", 1,
          [] (Bench& b, std::optional<DecodeGate>& gate)
          {
              ASSERT_TRUE (b.p().requestSampleLoad (clip, 0, b.file, false));
              ASSERT_TRUE (waitForDecodes (b.p().sampleAssets));
              gate.emplace (b.p().sampleAssets);
          } },
        { "a pick still decoding", 2,
          [] (Bench& b, std::optional<DecodeGate>& gate)
          {
              ASSERT_TRUE (b.p().requestSampleLoad (clip, 0, b.file, false));
              ASSERT_TRUE (waitForDecodes (b.p().sampleAssets));
              gate.emplace (b.p().sampleAssets);
              ASSERT_TRUE (pickAsOneStep (b, distinctSampleFile (b.folder, 2)));
          } },
        { "a restored state's reload", 1,
          [] (Bench& b, std::optional<DecodeGate>& gate)
          {
              // The clip-cell's slot 0 names the file as a state saved once it had landed names it.
              const auto identity = FileIdentity::of (b.file);
              auto rack = samplerRack();
              rack.findPlacement (clip)->samples[0] = {
                  0, b.file.getFullPathName(), identity.sha256, b.file.getFileName(), identity.frames, 8000, 1
              };
              gate.emplace (b.p().sampleAssets);
              setStateAsHost (b.p(), std::move (rack));
              ASSERT_TRUE (isLoading (b.p(), clip, 0));
          } },
        { "a restored state saved while its file decoded", 1,
          [] (Bench& b, std::optional<DecodeGate>& gate)
          {
              juce::MemoryBlock state;
              {
                  ProcessorRig saving;
                  saving.install (samplerRack());
                  const DecodeGate held (saving.processor->sampleAssets);
                  ASSERT_TRUE (saving.processor->requestSampleLoad (clip, 0, b.file, false));
                  saving.processor->getStateInformation (state);
              }
              gate.emplace (b.p().sampleAssets);
              b.p().setStateInformation (state.getData(), (int) state.getSize());
              ASSERT_TRUE (isLoading (b.p(), clip, 0));
          },
          false },
    };
    const char* const stepNames[] = { "the pick", "a knob turn", "UNDO", "REDO" };
    const std::function<void (Bench&)> steps[] = {
        [] (Bench& b) { b.turnKnob (7.0f); },
        [] (Bench& b) { b.p().undo(); },
        [] (Bench& b) { b.p().redo(); },
    };

    for (const auto& failing : failingFiles)
    {
        for (const auto& before : befores)
        {
            if (failing.verifyIdentity && ! before.namesAHash)
                continue;
            for (size_t landing = 0; landing <= std::size (steps); ++landing)
            {
                SCOPED_TRACE (::testing::Message() << failing.name << " over " << before.name
                                                   << ", the decode let go after " << stepNames[landing]);
                Bench b;
                const auto expected = FileIdentity::of (distinctSampleFile (b.folder, before.endsWith));
                std::optional<DecodeGate> gate;
                before.take (b, gate);
                const auto file = failing.file (b);
                EXPECT_EQ (pickAsOneStep (b, file, failing.verifyIdentity),
                           failing.status != SampleLoadStatus::missing);

                for (size_t k = 0; k <= std::size (steps); ++k)
                {
                    if (k == landing)
                    {
                        b.landNow (gate);
                        if (k == 0)
                        {
                            // The failure reaches the user as the slot's request.
                            const auto request = b.p().sampleAssets.getSampleRequest (clip, 0);
                            ASSERT_TRUE (request.has_value());
                            EXPECT_EQ (request->status, failing.status);
                            EXPECT_TRUE (request->message.isNotEmpty());
                        }
                    }
                    if (k >= landing)
                    {
                        ASSERT_TRUE (waitForDecodes (b.p().sampleAssets));
                        EXPECT_TRUE (slotHolds (b.p(), clip, 0, &expected)) << "after " << stepNames[k];
                    }
                    if (k < std::size (steps))
                        steps[k](b);
                }
                EXPECT_EQ (b.coarseValue(), 7.0f);
            }
        }
    }
}

// A file lands in slot 0, another is picked into slot 1 and waits on the decode thread, and a file
// is picked into slot 0 behind it; a patch file and a host state are saved meanwhile. Each names the
// pick in slot 0, as before, and what the slot held before it; opened, the slot holds that file
// when the pick fails, and the pick when it loads, as the rack they were saved from ends.
TEST (SampleLoadFailure, APatchOrStateSavedWhileAPickWaitsOpensWithWhatTheRackEndsWith)
{
    struct Pick
    {
        const char* name;
        std::function<juce::File (const Bench&)> file;
        bool verifyIdentity = false;
        bool loads = false;
        bool failsAtOnce = false;
    };
    std::vector<Pick> picks;
    for (const auto& failing : failingFiles)
        picks.push_back (
            { failing.name, failing.file, failing.verifyIdentity, false, failing.status == SampleLoadStatus::missing });
    picks.push_back (
        { "a file that loads", [] (const Bench& b) { return distinctSampleFile (b.folder, 2); }, false, true, false });

    for (const bool asPatchFile : { true, false })
    {
        for (const auto& pick : picks)
        {
            SCOPED_TRACE (::testing::Message()
                          << pick.name << ", saved as " << (asPatchFile ? "a patch file" : "host state"));
            Bench b;
            auto& p = b.p();
            const auto landed = FileIdentity::of (b.file);
            const auto waiting = FileIdentity::of (distinctSampleFile (b.folder, 4));
            const auto picked = pick.loads ? std::optional (FileIdentity::of (pick.file (b))) : std::nullopt;
            const auto& endsWith = picked.has_value() ? *picked : landed;

            ASSERT_TRUE (p.requestSampleLoad (clip, 0, b.file, false));
            ASSERT_TRUE (waitForDecodes (p.sampleAssets));
            const auto before = p.rackStore.copyState().findPlacement (clip)->samples[0];
            std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
            ASSERT_TRUE (p.requestSampleLoad (clip, 1, waiting.file, false));
            const auto file = pick.file (b);
            EXPECT_EQ (p.requestSampleLoad (clip, 0, file, pick.verifyIdentity), ! pick.failsAtOnce);

            ProcessorRig opened;
            auto& q = *opened.processor;
            const auto state = saveAndOpen (b, q, asPatchFile);
            if (! asPatchFile)
            {
                // A reader that knows no fall-backs reads the slot as it did: the pick's file.
                const auto saved = readHostStateStream (state.getData(), state.getSize());
                ASSERT_TRUE (saved.has_value());
                const auto& named = saved->findPlacement (clip)->samples[0];
                EXPECT_EQ (named.location, pick.failsAtOnce ? before.location : file.getFullPathName());
                const auto fallbacks = std::find_if (saved->sampleFallbacks.begin(), saved->sampleFallbacks.end(),
                                                     [] (const SampleFallbacks& f) { return f.slot == 0; });
                if (pick.failsAtOnce)
                {
                    EXPECT_EQ (fallbacks, saved->sampleFallbacks.end());
                }
                else
                {
                    ASSERT_NE (fallbacks, saved->sampleFallbacks.end());
                    EXPECT_EQ (fallbacks->module, clip);
                    EXPECT_EQ (fallbacks->references, std::vector<SampleAssetReference>{ before });
                }
            }
            ASSERT_TRUE (waitForDecodes (q.sampleAssets));
            EXPECT_TRUE (slotHolds (q, clip, 0, &endsWith)) << "opened";
            EXPECT_TRUE (slotHolds (q, clip, 1, &waiting)) << "opened";

            b.landNow (gate);
            EXPECT_TRUE (slotHolds (p, clip, 0, &endsWith)) << "the rack saved from";
            EXPECT_TRUE (slotHolds (p, clip, 1, &waiting)) << "the rack saved from";
        }
    }
}

// The slot holds a file; with the decode thread busy, a good file is picked into it, then many
// broken ones, each at a path of its own, and a patch file and a host state are saved meanwhile.
// Opened, each ends the slot with the file the live slot ends with: a slot waits for as many loads
// as a saved slot brings back, so the good pick counts only while it is among them.
TEST (SampleLoadFailure, ManyPicksWaitingEndTheSlotAsTheRackSavedFromEndsIt)
{
    for (const int brokenPicks : { 14, 15, 16, 19 })
    {
        for (const bool asPatchFile : { true, false })
        {
            SCOPED_TRACE (::testing::Message() << brokenPicks << " broken picks, saved as "
                                               << (asPatchFile ? "a patch file" : "host state"));
            Bench b;
            auto& p = b.p();
            const auto held = FileIdentity::of (b.file);
            const auto good = FileIdentity::of (distinctSampleFile (b.folder, 2));
            const auto broken = truncatedFlac (b.folder);
            const auto& endsWith = brokenPicks < SampleFallbacks::maxRead ? good : held;

            ASSERT_TRUE (p.requestSampleLoad (clip, 0, b.file, false));
            ASSERT_TRUE (waitForDecodes (p.sampleAssets));
            std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
            ASSERT_TRUE (pickAsOneStep (b, good.file));
            for (int i = 0; i < brokenPicks; ++i)
            {
                const auto copy = b.folder.file ("cut-" + juce::String (i) + ".flac");
                ASSERT_TRUE (broken.copyFileTo (copy));
                ASSERT_TRUE (pickAsOneStep (b, copy));
            }

            ProcessorRig opened;
            auto& q = *opened.processor;
            saveAndOpen (b, q, asPatchFile);
            ASSERT_TRUE (waitForDecodes (q.sampleAssets));
            EXPECT_TRUE (slotHolds (q, clip, 0, &endsWith)) << "opened";

            b.landNow (gate);
            EXPECT_TRUE (slotHolds (p, clip, 0, &endsWith)) << "the rack saved from";
        }
    }
}

namespace
{
enum class WayIn
{
    pick,
    hostState,
    patchFile,
};

const char* nameOf (WayIn way)
{
    return way == WayIn::pick ? "a pick" : way == WayIn::hostState ? "a host state" : "a patch file";
}

// The sampler rack with the clip-cell's slot 0 naming the file as a saved rack names it.
RackState rackNaming (const juce::File& file)
{
    auto rack = samplerRack();
    rack.findPlacement (clip)->samples[0].location = file.getFullPathName();
    rack.findPlacement (clip)->samples[0].name = file.getFileName();
    return rack;
}

// The slot's request has left loading; false when it is still loading after the limit.
bool failsWithin (OrvekProcessor& p, std::uint32_t moduleId, int slot, juce::uint32 milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + milliseconds;
    while (isLoading (p, moduleId, slot))
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}
} // namespace

// A path that names no regular file, as a pick, a host's saved state or a patch file names it.
// Opening or reading a pipe with no writer would wait for ever, and with it every later load and
// the processor's close. Each fails at once with a message of its own instead, a later load into
// another slot lands, and the processor closes at once. A file that cannot be read for want of
// permission says so.
TEST (SampleLoadFailure, APathThatIsNoRegularFileOrCannotBeReadFailsAtOnceWhereverItIsNamed)
{
    const auto fifo = [] (const TemporaryFolder& folder)
    {
        const auto file = folder.file ("pipe.wav");
        if (::mkfifo (file.getFullPathName().toRawUTF8(), 0600) != 0)
            throw std::runtime_error ("mkfifo failed");
        return file;
    };
    struct Path
    {
        const char* name;
        std::function<juce::File (const TemporaryFolder&)> make;
        SampleLoadStatus status;
        const char* message;
        bool refusedByPermissions = false; // root reads it all the same
    };
    const char* notAFile = "The sample path names a folder, pipe, socket or device, not a file";
    const Path paths[] = {
        { "a FIFO with no writer", fifo, SampleLoadStatus::missing, notAFile },
        { "a symlink to a FIFO",
          [&fifo] (const TemporaryFolder& folder)
          {
              const auto link = folder.file ("link.wav");
              fifo (folder).createSymbolicLink (link, true);
              return link;
          },
          SampleLoadStatus::missing, notAFile },
        { "a Unix socket",
          [] (const TemporaryFolder& folder)
          {
              const auto file = folder.file ("socket.wav");
              sockaddr_un address{};
              address.sun_family = AF_UNIX;
              file.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
              const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
              const bool bound = fd >= 0 && ::bind (fd, (const sockaddr*) &address, sizeof (address)) == 0;
              if (fd >= 0)
                  ::close (fd); // the socket's file stays
              if (! bound)
                  throw std::runtime_error ("bind failed");
              return file;
          },
          // The request's own check, which takes a socket for a folder, refuses it when it is asked for.
          SampleLoadStatus::missing, "Sample file is missing or unavailable." },
        { "a character device", [] (const TemporaryFolder&) { return juce::File ("/dev/zero"); },
          SampleLoadStatus::missing, notAFile },
        { "a folder",
          [] (const TemporaryFolder& folder)
          {
              const auto sub = folder.file ("folder.wav");
              sub.createDirectory();
              return sub;
          },
          SampleLoadStatus::missing, "Sample file is missing or unavailable." },
        { "a file without read permission",
          [] (const TemporaryFolder& folder)
          {
              const auto file = distinctSampleFile (folder, 5);
              ::chmod (file.getFullPathName().toRawUTF8(), 0200);
              return file;
          },
          SampleLoadStatus::failed, "The sample file cannot be read: permission denied", true },
    };

    for (const auto& path : paths)
    {
        for (const auto way : { WayIn::pick, WayIn::hostState, WayIn::patchFile })
        {
            SCOPED_TRACE (::testing::Message() << path.name << ", named by " << nameOf (way));
            if (path.refusedByPermissions && ::geteuid() == 0)
            {
                std::cout << "Not checked as root, who may read any file: " << path.name << "\n";
                continue;
            }
            TemporaryFolder folder;
            const auto file = path.make (folder);
            auto rig = std::make_unique<ProcessorRig>();
            auto& p = *rig->processor;
            rig->install (samplerRack());

            const auto start = juce::Time::getMillisecondCounterHiRes();
            if (way == WayIn::pick)
                p.requestSampleLoad (clip, 0, file, false);
            else if (way == WayIn::hostState)
                setStateAsHost (p, rackNaming (file));
            else
                ASSERT_EQ (loadAsPatchFile (p, rackNaming (file), folder.file ("saved.vmopatch")), "");
            const bool failed = failsWithin (p, clip, 0, 2000);
            EXPECT_TRUE (failed) << "still loading after "
                                 << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start) << " ms";
            if (! failed && file.getFileName() != "folder.wav")
            {
                // A decode held in its open waits for a writer: one comes and goes, so the test ends.
                const int writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close (writer);
            }
            const auto request = p.sampleAssets.getSampleRequest (clip, 0);
            ASSERT_TRUE (request.has_value());
            EXPECT_EQ (request->status, path.status);
            EXPECT_EQ (request->message, path.message);

            const auto later = distinctSampleFile (folder, 1);
            ASSERT_TRUE (p.requestSampleLoad (clip, 1, later, false));
            ASSERT_TRUE (waitForDecodes (p.sampleAssets));
            EXPECT_TRUE (loadIsWhole (p, clip, 1, later));

            const auto closing = juce::Time::getMillisecondCounterHiRes();
            rig.reset();
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 2000.0) << "the processor's close";
        }
    }
}

// A saved slot still asking for files (its SAMPLE_ASSET with 16 SAMPLE_FALLBACK children), its
// clip-cell's MODULE node repeated with the same id, as a file from outside may repeat it: 1, 100,
// 1,000 times and as often as a tree may hold nodes. The store keeps the first placement of an id,
// and the slot asks for what one node asks for, so each opening takes as many requests as with one
// node, ends the slot with the same file, and costs in proportion to the nodes.
TEST (SampleLoadFailure, ARepeatedModuleNodeOpensAsOneInTimeThatGrowsWithItsSize)
{
    TemporaryFolder folder;
    // Oldest first: what the slot held before, then the files asked for, the newest named.
    const auto files = distinctSampleFiles (folder, 1, SampleFallbacks::maxRead + 1);
    const auto named = FileIdentity::of (files.back());

    // Only what the reader needs, so that a tree at the node limit stays within a patch file's size.
    juce::ValueTree clipNode ("MODULE");
    clipNode.setProperty ("id", (juce::int64) clip, nullptr).setProperty ("type", (int) ModuleType::clipCell, nullptr);
    juce::ValueTree asset ("SAMPLE_ASSET");
    asset.setProperty ("slot", 0, nullptr).setProperty ("location", files.back().getFullPathName(), nullptr);
    for (auto f = files.size() - 1; f-- > 0;)
        asset.appendChild (
            juce::ValueTree ("SAMPLE_FALLBACK").setProperty ("location", files[f].getFullPathName(), nullptr), nullptr);
    clipNode.appendChild (asset, nullptr);

    auto base = writePatchTree (samplerRack());
    for (int i = base.getNumChildren(); i-- > 0;)
        if (base.getChild (i).hasType ("MODULE") && (juce::int64) base.getChild (i)["id"] == clip)
            base.removeChild (i, nullptr);
    const auto countNodes = [] (const juce::ValueTree& tree, auto& self) -> int
    {
        int nodes = 1;
        for (const auto& child : tree)
            nodes += self (child, self);
        return nodes;
    };
    const int copiesAtTheLimit =
        (binaryTreeLimits::maxNodes - countNodes (base, countNodes)) / countNodes (clipNode, countNodes);

    for (const auto way : { WayIn::hostState, WayIn::patchFile })
    {
        std::map<int, double> openMs;
        std::optional<std::uint64_t> requestsWithOne;
        for (const int copies : { 1, 100, 1000, copiesAtTheLimit })
        {
            SCOPED_TRACE (::testing::Message() << copies << " copies, as " << nameOf (way));
            auto tree = base.createCopy();
            for (int i = 0; i < copies; ++i)
                tree.appendChild (clipNode.createCopy(), nullptr);
            const auto payload = streamOf (tree);
            const auto patch = folder.file ("repeated.vmopatch");
            ASSERT_TRUE (
                patch.replaceWithData (patchFileBytesOf (payload).getData(), patchFileBytesOf (payload).getSize()));

            // The best of three opens, for a time the machine's other work hardly touches.
            double best = 0.0;
            for (int open = 0; open < 3; ++open)
            {
                ProcessorRig rig;
                auto& q = *rig.processor;
                const auto start = juce::Time::getMillisecondCounterHiRes();
                if (way == WayIn::hostState)
                    q.setStateInformation (payload.getData(), (int) payload.getSize());
                else
                    ASSERT_EQ (q.loadPatchFile (patch), "");
                const auto took = juce::Time::getMillisecondCounterHiRes() - start;
                best = open == 0 ? took : std::min (best, took);

                // Every request is taken when the rack opens; the slot's newest tells how many.
                const auto request = q.sampleAssets.getSampleRequest (clip, 0);
                ASSERT_TRUE (request.has_value());
                if (! requestsWithOne.has_value())
                    requestsWithOne = request->requestId;
                ASSERT_EQ (request->requestId, *requestsWithOne) << "requests taken";
                ASSERT_EQ (q.rackStore.copyState().placements.size(), samplerRack().placements.size());

                ASSERT_TRUE (waitForDecodes (q.sampleAssets));
                EXPECT_TRUE (slotHolds (q, clip, 0, &named));
                EXPECT_TRUE (loadIsWhole (q, clip, 0, named.file));
            }
            openMs[copies] = best;
        }
        EXPECT_EQ (*requestsWithOne, (std::uint64_t) SampleFallbacks::maxRead + 1);
        const auto describe = [&openMs]
        {
            juce::String text;
            for (const auto& [copies, ms] : openMs)
                text << copies << " copies: " << juce::String (ms, 1) << " ms; ";
            return text;
        };
        // Linear growth gives 10 and 3.6; a cost that grew with the square would give 100 and 13.
        EXPECT_LT (openMs[1000], 25.0 * std::max (openMs[100], 1.0)) << describe();
        EXPECT_LT (openMs[copiesAtTheLimit], 9.0 * std::max (openMs[1000], 1.0)) << describe();
    }
}
