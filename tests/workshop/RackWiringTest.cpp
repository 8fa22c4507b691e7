// The wiring operations on a private rack copy: reading order, connect and its refusals, loops,
// inserting a module into an audio chain (mono, stereo, third output) and following an existing
// audio path to its end.

#include "support/WiringRacks.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Scans the cables in storage order and returns a copy of the first one ending at the given input,
// so a second cable on the same input would go unnoticed. If nothing feeds the input, the result
// is a default Cable instead of a failure; callers detect that by comparing source with the module
// id they expect.
Cable cableInto (const RackState& rack, const PortRef& input)
{
    for (const auto& c : rack.cables)
        if (c.target == input.moduleId && c.targetPort == input.port)
            return c;
    return {};
}
} // namespace

// Modules are added out of order so that each sort key decides something. Row comes first, so 4, 9
// and 0x90000000 in row 0 precede 3, 2 and 7 in row 1. The three modules sharing column 20 and row
// 0 are separated by id alone.
TEST (RackWiring, ReadingOrderIsRowThenColumnThenId)
{
    RackState rack;
    addDefaultPatchModule (rack, 7, ModuleType::vco, 40, 1);
    addDefaultPatchModule (rack, 9, ModuleType::vcf, 20, 0);
    addDefaultPatchModule (rack, 4, ModuleType::vcf, 20, 0);
    // The high bit is set to check that ids compare as unsigned: read as a signed 32-bit number
    // this one would be negative and sort ahead of 4.
    addDefaultPatchModule (rack, 0x90000000u, ModuleType::lfo, 20, 0);
    addDefaultPatchModule (rack, 2, ModuleType::lfo, 0, 1);
    // Columns may be negative and must compare as signed, which puts -5 before column 0 in the
    // same row.
    addDefaultPatchModule (rack, 3, ModuleType::lfo, -5, 1);

    std::vector<std::uint32_t> ids;
    for (const ModulePlacement& p : rack.placementsInReadingOrder())
        ids.push_back (p.id);
    EXPECT_EQ (ids, (std::vector<std::uint32_t>{ 4, 9, 0x90000000u, 3, 2, 7 }));

    // The iterator points into placements itself, which keeps the order of adding: 7 is at index 0
    // and 9 at index 1. An unknown id gives end().
    EXPECT_EQ (rack.findPlacementOrEnd (9) - rack.placements.begin(), 1);
    EXPECT_EQ (rack.findPlacementOrEnd (5), rack.placements.end());
}

TEST (RackWiring, ConnectAddsOneColouredCableOrRefusesChangingNothing)
{
    // vco 1, vcf 2, vca 3, adsr 4, midi-cv 5, out 6 (ids in the order added).
    auto fixture = []
    {
        // Each case builds its own rack, so cables or counters altered by one prepare step cannot
        // reach the next case. The literal ids 1 to 6 in the table depend on the order of the list
        // below.
        WiringRack w;
        for (auto type : { ModuleType::vco, ModuleType::vcf, ModuleType::vca, ModuleType::adsr, ModuleType::midiCv,
                           ModuleType::audioOutput })
            w.add (type);
        return w;
    };

    struct Case
    {
        const char* name;
        std::function<void (WiringRack&)> prepare;
        // Ports are given as functions because turning a port name into an index needs a rack, and
        // the rack exists only once the loop has built it.
        std::function<PortRef (const WiringRack&)> source, target;
        bool added;
        // Compared only when a cable is added, so the refused rows leave it at its default.
        std::uint8_t colour = 0;
    };
    // Capturing by value matters here: the returned lambda runs long after m and id, the
    // parameters of the outer one, have gone out of scope.
    auto out = [] (std::uint32_t m, const char* id) { return [=] (const WiringRack& w) { return w.out (m, id); }; };
    auto in = [] (std::uint32_t m, const char* id) { return [=] (const WiringRack& w) { return w.in (m, id); }; };
    // Skips the lookup by name, so that ids and ports that do not exist can be handed to connect.
    auto raw = [] (std::uint32_t m, int port) { return [=] (const WiringRack&) { return PortRef{ m, port }; }; };
    auto nothing = [] (WiringRack&) {};

    // Expected colours are 0 for audio, 2 for cv, 3 for pitch and 4 for gate. Refusals cover unset
    // references (id 0 or port -1) as well as well-formed ones that name nothing (module 42, or a
    // port just past the last). A next id of 0xFFFFFFFF is refused although it is not zero, since
    // counting on from it would wrap to 0. In the loop case 2 already feeds 3, so 3 into 2 would
    // close the circle.
    const Case cases[] = {
        { "audio cable", nothing, out (1, "saw"), in (2, "audio"), true, 0 },
        { "pitch cable", nothing, out (5, "pitch"), in (1, "pitch"), true, 3 },
        { "gate cable", nothing, out (5, "gate"), in (4, "gate"), true, 4 },
        { "cv cable", nothing, out (5, "velocity"), in (3, "cv"), true, 2 },
        { "envelope is a cv cable", nothing, out (4, "envelope"), in (3, "cv"), true, 2 },
        { "no source module", nothing, raw (0, 0), in (2, "audio"), false },
        { "no source port", nothing, raw (1, -1), in (2, "audio"), false },
        { "no target module", nothing, out (1, "saw"), raw (0, 0), false },
        { "no target port", nothing, out (1, "saw"), raw (2, -1), false },
        { "module to itself", nothing, raw (3, 0), raw (3, 0), false },
        { "input already fed", [] (WiringRack& w) { w.cable (1, "sine", 2, "audio"); }, out (1, "saw"), in (2, "audio"),
          false },
        { "256 cables", [] (WiringRack& w) { w.rack.cables.resize (256); }, out (1, "saw"), in (2, "audio"), false },
        { "next cable id 0", [] (WiringRack& w) { w.rack.nextCableId = 0; }, out (1, "saw"), in (2, "audio"), false },
        { "next cable id exhausted", [] (WiringRack& w) { w.rack.nextCableId = 0xFFFFFFFFu; }, out (1, "saw"),
          in (2, "audio"), false },
        { "closes a loop", [] (WiringRack& w) { w.cable (2, "lowpass", 3, "audio"); }, out (3, "audio"),
          in (2, "cutoffCv"), false },
        { "source module missing", nothing, raw (42, 0), in (2, "audio"), false },
        { "source port out of range", nothing, raw (1, 4), in (2, "audio"), false },
        { "target module missing", nothing, out (1, "saw"), raw (42, 0), false },
        { "target port out of range", nothing, out (1, "saw"), raw (2, 3), false },
    };

    for (const auto& c : cases)
    {
        auto w = fixture();
        c.prepare (w);
        // Copied after prepare, so the comparisons below measure what connect did and not the
        // setup.
        const auto before = w.rack;
        const auto target = c.target (w);
        EXPECT_EQ (w.rack.connect (c.source (w), target), c.added) << c.name;
        // A refusal must leave the id counter alone too, not just the cable list; an id may not be
        // used up by a failed attempt.
        if (! c.added)
        {
            EXPECT_EQ (w.rack.cables, before.cables) << c.name;
            EXPECT_EQ (w.rack.nextCableId, before.nextCableId) << c.name;
            continue;
        }
        // Must be an ASSERT, because back() below is undefined on an empty list.
        ASSERT_EQ (w.rack.cables.size(), before.cables.size() + 1) << c.name;
        const auto& cable = w.rack.cables.back();
        // The new cable takes the counter's old value, and the counter then moves on by exactly
        // one.
        EXPECT_EQ (cable.id, before.nextCableId) << c.name;
        EXPECT_EQ (w.rack.nextCableId, before.nextCableId + 1) << c.name;
        EXPECT_EQ (cable.source, c.source (w).moduleId) << c.name;
        EXPECT_EQ ((int) cable.sourcePort, c.source (w).port) << c.name;
        EXPECT_EQ (cable.target, target.moduleId) << c.name;
        EXPECT_EQ ((int) cable.targetPort, target.port) << c.name;
        EXPECT_EQ (cable.colour, c.colour) << c.name;
    }
}

TEST (RackWiring, LoopsAreFoundThroughSixtyThreeModules)
{
    // 64 filters in a row, each feeding the next.
    WiringRack w;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 64; ++i)
        ids.push_back (w.add (ModuleType::vcf, i / 8));
    // Stops at i = 62, giving 63 cables for 64 filters. A failed connect ends the test, since the
    // checks below rely on an unbroken row.
    for (int i = 0; i + 1 < 64; ++i)
        ASSERT_TRUE (w.rack.connect (w.out (ids[(size_t) i], "lowpass"), w.in (ids[(size_t) i + 1], "audio")));

    // The search has to cross all 63 cables to get from first to last. It follows cables from
    // source to target only, so the opposite direction finds nothing, and a module counts as
    // reaching itself even without a loop.
    EXPECT_TRUE (w.rack.reaches (ids.front(), ids.back()));
    EXPECT_FALSE (w.rack.reaches (ids.back(), ids.front()));
    EXPECT_TRUE (w.rack.reaches (ids[10], ids[10]));
    // Feeding the first filter from the last is refused even through a cv input, so loop detection
    // is not limited to audio cables.
    EXPECT_FALSE (w.rack.connect (w.out (ids.back(), "lowpass"), w.in (ids.front(), "cutoffCv")));
    // A second path in the same direction is no loop: first to last is allowed although the row
    // already joins them.
    EXPECT_TRUE (w.rack.connect (w.out (ids.front(), "bandpass"), w.in (ids.back(), "cutoffCv")));
}

TEST (RackWiring, InputTests)
{
    WiringRack w;
    const auto vco = w.add (ModuleType::vco), vcf = w.add (ModuleType::vcf);
    // A reference without a valid module or port counts as occupied, so a caller needs only this
    // one test before plugging in a cable.
    EXPECT_TRUE (w.rack.isInputOccupied ({}));
    EXPECT_TRUE (w.rack.isInputOccupied ({ vcf, -1 }));
    EXPECT_FALSE (w.rack.isInputOccupied (w.in (vcf, "audio")));
    w.cable (vco, "saw", vcf, "audio");
    EXPECT_TRUE (w.rack.isInputOccupied (w.in (vcf, "audio")));
    EXPECT_TRUE (w.rack.isOnlyCableBetween (w.out (vco, "saw"), w.in (vcf, "audio")));
    // The input has exactly one cable, but it comes from saw; the single cable must also start at
    // the output asked about.
    EXPECT_FALSE (w.rack.isOnlyCableBetween (w.out (vco, "sine"), w.in (vcf, "audio")));
    // The cable helper puts a second cable on an input that is already fed, which connect would
    // refuse. The saw cable is still there, yet it no longer has the input to itself, so the next
    // check turns false.
    w.cable (vco, "sine", vcf, "audio");
    EXPECT_FALSE (w.rack.isOnlyCableBetween (w.out (vco, "saw"), w.in (vcf, "audio")));
}

// A chain with only a left end is mono and feeds both sides of a stereo module. A stereo chain
// needs two inputs, or a third output to use in their place. Insertion is all or nothing: when the
// cables it needs cannot all be added, none is.
TEST (RackWiring, InsertIntoChainFeedsTheModuleMonoStereoOrThroughTheThirdOutput)
{
    struct Case
    {
        const char* name;
        ModuleType source, module;
        // Receives the rack, the source id and the module id, in that order.
        std::function<void (WiringRack&, std::uint32_t, std::uint32_t)> prepare;
        // True means that at least one cable was added, not that the module is fed: the row that
        // is already fed exactly expects false.
        bool inserted;
        // Expected new cables as (source output id, module input id).
        std::vector<std::pair<const char*, const char*>> cables;
        // Set where the insertion is also expected to rewrite the caller's chain to the third
        // output.
        bool narrowedToThird = false;
    };
    auto nothing = [] (WiringRack&, std::uint32_t, std::uint32_t) {};
    // The limit rows use a stereo module because it needs two cables. With 255 present only one
    // more fits below 256, so both are refused. With the next id at 0xFFFFFFFD, two cables would
    // move the counter to 0xFFFFFFFF, a value connect no longer accepts. A left side that is
    // already fed correctly is kept and only the right is added, whereas an input fed by a
    // different output is neither replaced nor doubled.
    const Case cases[] = {
        { "mono into mono", ModuleType::vco, ModuleType::vcf, nothing, true, { { "saw", "audio" } } },
        { "mono into stereo feeds both inputs",
          ModuleType::vco,
          ModuleType::audioOutput,
          nothing,
          true,
          { { "saw", "left" }, { "saw", "right" } } },
        { "stereo into stereo",
          ModuleType::dustChoir,
          ModuleType::echoAtlas,
          nothing,
          true,
          { { "left", "left" }, { "right", "right" } } },
        { "stereo into mono without a third output", ModuleType::dustChoir, ModuleType::vcf, nothing, false, {} },
        { "stereo into mono through the third output",
          ModuleType::swarmHelix,
          ModuleType::vcf,
          nothing,
          true,
          { { "mono", "audio" } },
          true },
        { "already fed exactly",
          ModuleType::vco,
          ModuleType::vcf,
          [] (WiringRack& w, std::uint32_t s, std::uint32_t m) { w.cable (s, "saw", m, "audio"); },
          false,
          {} },
        { "left fed, right missing",
          ModuleType::vco,
          ModuleType::audioOutput,
          [] (WiringRack& w, std::uint32_t s, std::uint32_t m) { w.cable (s, "saw", m, "left"); },
          true,
          { { "saw", "right" } } },
        { "left fed by another output",
          ModuleType::vco,
          ModuleType::vcf,
          [] (WiringRack& w, std::uint32_t s, std::uint32_t m) { w.cable (s, "sine", m, "audio"); },
          false,
          {} },
        { "would close a loop",
          ModuleType::vco,
          ModuleType::vcf,
          [] (WiringRack& w, std::uint32_t s, std::uint32_t m) { w.cable (m, "lowpass", s, "fm"); },
          false,
          {} },
        { "256 cables",
          ModuleType::vco,
          ModuleType::audioOutput,
          [] (WiringRack& w, std::uint32_t, std::uint32_t) { w.rack.cables.resize (255); },
          false,
          {} },
        { "cable ids running out",
          ModuleType::vco,
          ModuleType::audioOutput,
          [] (WiringRack& w, std::uint32_t, std::uint32_t) { w.rack.nextCableId = 0xFFFFFFFDu; },
          false,
          {} },
    };

    for (const auto& c : cases)
    {
        WiringRack w;
        const auto source = w.add (c.source), module = w.add (c.module);
        c.prepare (w, source, module);
        const auto before = w.rack;
        // Not const, because insertIntoChain may narrow the chain it is given.
        auto chain = resolveAudioOutputs (*w.rack.findPlacement (source));
        const auto& placement = *w.rack.findPlacement (module);
        // No input names are passed, so the insertion picks the module's inputs itself.
        EXPECT_EQ (w.rack.insertIntoChain (chain, placement, {}, {}), c.inserted) << c.name;

        // Also proves that refused rows added nothing, as their expected list is empty. It has to
        // stop the test on a mismatch, because the loop below indexes past the old cables.
        ASSERT_EQ (w.rack.cables.size(), before.cables.size() + c.cables.size()) << c.name;
        for (size_t i = 0; i < c.cables.size(); ++i)
        {
            // New cables are appended behind the existing ones, left before right, so entry i of
            // the expected list sits at the old size plus i.
            const auto& cable = w.rack.cables[before.cables.size() + i];
            EXPECT_EQ (PortRef (cable.source, cable.sourcePort), w.out (source, c.cables[i].first)) << c.name;
            EXPECT_EQ (PortRef (cable.target, cable.targetPort), w.in (module, c.cables[i].second)) << c.name;
        }
        if (c.narrowedToThird)
        {
            EXPECT_EQ (chain.leftEnd, w.out (source, "mono")) << c.name;
            // Clearing the right end makes the chain mono for whatever is inserted after it.
            EXPECT_FALSE (chain.rightEnd.isValid()) << c.name;
        }
    }
}

TEST (RackWiring, InsertIntoChainTakesGivenInputsAndNeverAdvancesOnARefusedCable)
{
    WiringRack w;
    const auto vco = w.add (ModuleType::vco), mixer = w.add (ModuleType::mixer), echo = w.add (ModuleType::echoAtlas);

    auto chain = resolveAudioOutputs (*w.rack.findPlacement (vco));
    // A given input name overrides the automatic choice, so the cable must land on in3.
    ASSERT_TRUE (w.rack.insertIntoChain (chain, *w.rack.findPlacement (mixer), "in3", {}));
    EXPECT_EQ (cableInto (w.rack, w.in (mixer, "in3")).source, vco);

    // A chain whose right end names an output the module does not have: the left cable alone
    // would leave the module half fed, so nothing is added.
    const auto before = w.rack;
    // The left end is a real output, but port 9 is beyond the vco's outputs; the table for connect
    // already refuses port 4.
    AudioChain bogus{ w.out (vco, "saw"), { vco, 9 }, {} };
    EXPECT_FALSE (w.rack.insertIntoChain (bogus, *w.rack.findPlacement (echo), {}, {}));
    EXPECT_EQ (w.rack.cables, before.cables);
    EXPECT_EQ (w.rack.nextCableId, before.nextCableId);

    // A mono chain whose only end names module 77, which is not in the rack, so neither side of
    // the stereo module can be fed.
    AudioChain missingSource{ { 77, 0 }, {}, {} };
    EXPECT_FALSE (w.rack.insertIntoChain (missingSource, *w.rack.findPlacement (echo), {}, {}));
    EXPECT_EQ (w.rack.cables, before.cables);
}

// The walk goes from module to module along audio cables and returns the outputs of the last one
// reached. It can change the rack on the way: where only one half of a stereo input pair is wired,
// it adds the other.
TEST (RackWiring, FollowAudioChainWalksToThePathEndCompletingStereoPairs)
{
    {
        // source -> VCF -> MAIN OUTPUT LEFT only: the walk adds RIGHT from the same filter output.
        WiringRack w;
        const auto vco = w.add (ModuleType::vco), vcf = w.add (ModuleType::vcf), out = w.add (ModuleType::audioOutput);
        w.cable (vco, "saw", vcf, "audio");
        w.cable (vcf, "lowpass", out, "left");
        // The chain comes back empty because the path ends in the main output, which has no audio
        // outputs to continue from.
        EXPECT_TRUE (w.rack.followAudioChain (resolveAudioOutputs (*w.rack.findPlacement (vco))).isEmpty());
        ASSERT_EQ (w.rack.cables.size(), 3u);
        EXPECT_EQ (cableInto (w.rack, w.in (out, "right")).source, vcf);
        EXPECT_EQ ((int) cableInto (w.rack, w.in (out, "right")).sourcePort, w.out (vcf, "lowpass").port);
    }
    {
        // The path ends at a filter that feeds nothing onward; it left the vco through another output.
        WiringRack w;
        const auto vco = w.add (ModuleType::vco), vcf = w.add (ModuleType::vcf);
        w.cable (vco, "sine", vcf, "audio");
        // The resolved chain of a vco starts at saw, but the cable leaves from sine. The walk
        // still follows it, so what counts is the module a cable comes from, not the exact output.
        const auto end = w.rack.followAudioChain (resolveAudioOutputs (*w.rack.findPlacement (vco)));
        EXPECT_EQ (end, resolveAudioOutputs (*w.rack.findPlacement (vcf)));
        EXPECT_EQ (w.rack.cables.size(), 1u);
    }
    {
        // Only the mixer's in1 continues a path; a CV cable never does.
        WiringRack w;
        const auto vco = w.add (ModuleType::vco), mixer = w.add (ModuleType::mixer), vcf = w.add (ModuleType::vcf);
        w.cable (vco, "saw", mixer, "in2");
        w.cable (vco, "sine", vcf, "cutoffCv");
        const auto start = resolveAudioOutputs (*w.rack.findPlacement (vco));
        // Neither in2 nor a cv input leads onward, so the walk never leaves the vco and hands back
        // the chain it was given.
        EXPECT_EQ (w.rack.followAudioChain (start), start);
    }
    {
        // An audio loop between two filters ends the walk instead of running forever.
        WiringRack w;
        const auto vco = w.add (ModuleType::vco), a = w.add (ModuleType::vcf), b = w.add (ModuleType::vcf);
        w.cable (vco, "saw", a, "audio");
        w.cable (a, "lowpass", b, "audio");
        // Built with the cable helper because connect would refuse this cable twice over: it
        // closes a loop, and the input of a is already fed.
        w.cable (b, "lowpass", a, "audio");
        const auto end = w.rack.followAudioChain (resolveAudioOutputs (*w.rack.findPlacement (vco)));
        // The walk goes vco, a, b and back to a, where it stops on meeting a module it has already
        // passed; hence the end is a and not b.
        EXPECT_EQ (end.leftEnd.moduleId, a);
    }
    {
        // A stereo source into a stereo effect wired on the left only gets its right half.
        WiringRack w;
        const auto choir = w.add (ModuleType::dustChoir), echo = w.add (ModuleType::echoAtlas);
        w.cable (choir, "left", echo, "left");
        const auto end = w.rack.followAudioChain (resolveAudioOutputs (*w.rack.findPlacement (choir)));
        EXPECT_EQ (end, resolveAudioOutputs (*w.rack.findPlacement (echo)));
        // A stereo source completes the pair from its own right output, unlike the mono filter
        // above, whose single output feeds both sides.
        EXPECT_EQ (cableInto (w.rack, w.in (echo, "right")).source, choir);
        EXPECT_EQ ((int) cableInto (w.rack, w.in (echo, "right")).sourcePort, w.out (choir, "right").port);
    }
}

TEST (RackWiring, SampleSlotsAndResolvedPorts)
{
    WiringRack w;
    const auto clip = w.add (ModuleType::clipCell);
    // The placement is looked up again for each check, so the second one sees the slot filled in
    // between.
    EXPECT_TRUE (allSampleSlotsEmpty (*w.rack.findPlacement (clip)));
    w.loadSample (clip, 7);
    EXPECT_FALSE (allSampleSlotsEmpty (*w.rack.findPlacement (clip)));

    const auto chain = resolveAudioOutputs (*w.rack.findPlacement (clip));
    EXPECT_EQ (chain.leftEnd, w.out (clip, "left"));
    EXPECT_EQ (chain.rightEnd, w.out (clip, "right"));
    // Without a third output such a source cannot be inserted into a mono module, as with
    // dustChoir in the insertion table.
    EXPECT_FALSE (chain.thirdEnd.isValid());
    // The result keeps the module id and only the port is -1, the same form that isInputOccupied
    // reports as occupied.
    EXPECT_EQ (resolvePort (*w.rack.findPlacement (clip), "", PortDirection::input), (PortRef{ clip, -1 }));
}
