// Auto Patch: refusals, the classic voice, note sources, mixing, the audio chain order,
// envelopes and modulators, counts, message and guide, and a property test over random racks.

#include "workshop/AutoPatch.h"

#include "support/WiringRacks.h"

#include <gtest/gtest.h>

#include <set>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The cables a result added, as "source.output -> target.input" with the modules' catalogue ids.
std::vector<std::string> addedCables (const RackState& before, const RackState& after)
{
    std::vector<std::string> texts;
    // Counts on new cables being appended: whatever lies past the old count is new, and the old
    // ones at the front are not compared. With 2 cables before and 5 after, the loop visits
    // indexes 2 to 4.
    for (size_t i = before.cables.size(); i < after.cables.size(); ++i)
    {
        const auto& c = after.cables[i];
        const auto& from = getModuleDescriptor (after.findPlacement (c.source)->type);
        const auto& to = getModuleDescriptor (after.findPlacement (c.target)->type);
        texts.push_back (std::string (from.id) + std::to_string (c.source) + "." +
                         from.findPort (PortDirection::output, c.sourcePort)->id + " -> " + to.id +
                         std::to_string (c.target) + "." + to.findPort (PortDirection::input, c.targetPort)->id);
    }
    return texts;
}

// True only for a direct cable between exactly these two ports. A path through another module does
// not count, so the tests check a chain hop by hop. The cable's colour plays no part.
bool feeds (const RackState& rack, const PortRef& output, const PortRef& input)
{
    return std::any_of (rack.cables.begin(), rack.cables.end(),
                        [&] (const Cable& c)
                        {
                            return c.source == output.moduleId && c.sourcePort == output.port &&
                                   c.target == input.moduleId && c.targetPort == input.port;
                        });
}

bool anyCableInto (const RackState& rack, const PortRef& input)
{
    return rack.isInputOccupied (input);
}
} // namespace

// The cases fix which refusal wins and what counts as a sound source. The empty rack lacks both an
// output and a source and gets the message about the output, so that one takes precedence. In the
// last case neither MIDI nor a clip-cell without a sample amounts to a source.
TEST (AutoPatch, RefusesWithoutOutputOrSource)
{
    struct Case
    {
        const char* name;
        std::vector<ModuleType> types;
        const char* message;
    };
    const Case cases[] = {
        { "empty rack", {}, "Add MAIN OUTPUT, then try Auto Patch." },
        { "no output", { ModuleType::vco, ModuleType::vcf }, "Add MAIN OUTPUT, then try Auto Patch." },
        { "main output only",
          { ModuleType::audioOutput },
          "Add a VCO / Synth or a loaded sample source, then try Auto Patch." },
        { "empty clip-cell is no source",
          { ModuleType::clipCell, ModuleType::midiCv, ModuleType::audioOutput },
          "Add a VCO / Synth or a loaded sample source, then try Auto Patch." },
    };
    for (const auto& c : cases)
    {
        WiringRack w;
        for (auto type : c.types)
            w.add (type);
        const auto result = autoPatch (w.rack);
        EXPECT_FALSE (result.accepted) << c.name;
        EXPECT_EQ (result.message, c.message) << c.name;
        EXPECT_EQ (result.primaryCount, 0u) << c.name;
        // Without cables no module is connected, so the second count is the whole rack: 0, 2, 1
        // and 3 for the four cases.
        EXPECT_EQ (result.secondaryCount, c.types.size()) << c.name;
        EXPECT_TRUE (result.state.cables.empty()) << c.name;
        EXPECT_EQ (result.state.guide, w.rack.guide) << c.name;
    }
}

TEST (AutoPatch, WiresTheClassicVoiceWithSevenCablesAndAGuide)
{
    WiringRack w;
    const auto midi = w.add (ModuleType::midiCv), vco = w.add (ModuleType::vco), vcf = w.add (ModuleType::vcf);
    const auto vca = w.add (ModuleType::vca), adsr = w.add (ModuleType::adsr), out = w.add (ModuleType::audioOutput);
    // The checks for seed 0 and inspired false further down prove a reset only because the guide
    // starts with other values.
    w.rack.guide.seed = 99;
    w.rack.guide.inspired = true;

    const auto result = autoPatch (w.rack);
    const auto id = [] (const char* type, std::uint32_t m) { return std::string (type) + std::to_string (m); };
    // The comparison covers the order of the added cables too: notes and envelope first, then the
    // audio path from source to output. The count of 7 is 3 control cables, 2 between audio
    // modules and 2 from the VCA, whose audio output goes to both sides of the main output. The
    // list of colours below follows the same order.
    const std::vector<std::string> expected = {
        id ("midi-cv", midi) + ".pitch -> " + id ("vco", vco) + ".pitch",
        id ("midi-cv", midi) + ".gate -> " + id ("adsr", adsr) + ".gate",
        id ("adsr", adsr) + ".envelope -> " + id ("vca", vca) + ".cv",
        id ("vco", vco) + ".saw -> " + id ("vcf", vcf) + ".audio",
        id ("vcf", vcf) + ".lowpass -> " + id ("vca", vca) + ".audio",
        id ("vca", vca) + ".audio -> " + id ("audio-output", out) + ".left",
        id ("vca", vca) + ".audio -> " + id ("audio-output", out) + ".right",
    };
    EXPECT_EQ (addedCables (w.rack, result.state), expected);
    EXPECT_TRUE (result.accepted);
    EXPECT_EQ (result.primaryCount, 7u);
    EXPECT_EQ (result.secondaryCount, 0u);
    EXPECT_EQ (result.message, "7 connections added. Play MIDI or run the sequencer.");

    const auto& guide = result.state.guide;
    EXPECT_EQ (guide.title, "Auto Patch");
    EXPECT_EQ (guide.route, "Existing cables and settings kept. 7 connections added. Play MIDI or run the sequencer.");
    EXPECT_EQ (guide.tips[0], "Follow the audio cables from your sound source through VCF and VCA to MAIN OUTPUT.");
    EXPECT_EQ (guide.tips[1], "Gate opens the envelope; the envelope controls loudness at the VCA.");
    EXPECT_EQ (guide.tips[2],
               "Move filter cutoff, envelope decay and LFO rate one at a time. Undo restores the previous routing.");
    EXPECT_EQ (guide.seed, 0u);
    EXPECT_FALSE (guide.inspired);
    EXPECT_FALSE (guide.selfPlaying);

    // Colours by kind: pitch 3, gate 4, envelope (CV) 2, audio 0.
    std::vector<int> colours;
    for (const auto& c : result.state.cables)
        colours.push_back (c.colour);
    EXPECT_EQ (colours, (std::vector<int>{ 3, 4, 2, 0, 0, 0, 0 }));

    // Nothing else changed.
    EXPECT_EQ (result.state.placements.size(), w.rack.placements.size());
    for (size_t i = 0; i < w.rack.placements.size(); ++i)
        EXPECT_EQ (result.state.placements[i].parameters, w.rack.placements[i].parameters);

    // A second run adds nothing and keeps the first run's guide.
    const auto again = autoPatch (result.state);
    // accepted means that cables were added, not that the rack is usable: a fully wired rack gives
    // false, with a message of its own that differs from the refusals for a missing output or
    // source.
    EXPECT_FALSE (again.accepted);
    EXPECT_EQ (again.primaryCount, 0u);
    EXPECT_EQ (again.message, "No safe missing connections. Play MIDI or run the sequencer.");
    EXPECT_EQ (again.state.cables, result.state.cables);
    EXPECT_EQ (again.state.guide, result.state.guide);
}

TEST (AutoPatch, TheSequencerIsTheNoteSourceWhereverItSits)
{
    // The bridges sit in row 1, so row 0 puts the sequencer ahead of them in reading order and row
    // 2 puts it after. Both must give the same choice, which shows that its type decides and not
    // its position.
    for (int sequencerRow : { 0, 2 })
    {
        WiringRack w;
        const auto midi = w.add (ModuleType::midiCv, 1);
        const auto keybed = w.add (ModuleType::keybedBridge, 1);
        const auto vco = w.add (ModuleType::vco, 1);
        w.add (ModuleType::audioOutput, 1);
        const auto sequencer = w.add (ModuleType::voltageCarousel, sequencerRow);

        const auto result = autoPatch (w.rack);
        EXPECT_TRUE (feeds (result.state, w.out (sequencer, "cv"), w.in (vco, "pitch"))) << sequencerRow;
        // The note cable is at the front because the rack starts without cables and pitch is wired
        // before audio. The colour follows the kind of the output: 2 here, where the pitch output
        // of a midi-cv gives 3.
        EXPECT_EQ (result.state.cables.front().colour, 2); // the carousel's note voltage leaves a CV output
        for (auto bridge : { midi, keybed })
            EXPECT_FALSE (std::any_of (result.state.cables.begin(), result.state.cables.end(),
                                       [&] (auto& c) { return c.source == bridge; }));
        EXPECT_TRUE (result.message.contains ("Play MIDI or run the sequencer."));
    }
}

// The pitch passes through both processors in series, which takes three hops: MIDI to compass,
// compass to grid, grid to VCO. Since an input holds one cable, the last check also shows that
// MIDI does not feed the VCO directly.
TEST (AutoPatch, PitchProcessorsAreChainedBeforeTheSources)
{
    WiringRack w;
    const auto midi = w.add (ModuleType::midiCv), compass = w.add (ModuleType::pitchCompass);
    const auto grid = w.add (ModuleType::harmonyGrid), vco = w.add (ModuleType::vco);
    w.add (ModuleType::audioOutput);

    const auto state = autoPatch (w.rack).state;
    EXPECT_TRUE (feeds (state, w.out (midi, "pitch"), w.in (compass, "pitch")));
    EXPECT_TRUE (feeds (state, w.out (compass, "pitch"), w.in (grid, "pitchA")));
    EXPECT_TRUE (feeds (state, w.out (grid, "quantizedA"), w.in (vco, "pitch")));
}

TEST (AutoPatch, SeveralSourcesGoThroughTheQuadMixOrOnlyTheFirstIsChained)
{
    {
        WiringRack w;
        const auto vco = w.add (ModuleType::vco), noise = w.add (ModuleType::noise), mixer = w.add (ModuleType::mixer);
        const auto vcf = w.add (ModuleType::vcf), out = w.add (ModuleType::audioOutput);
        const auto result = autoPatch (w.rack);
        // Sources take the mixer's inputs in turn, and the filter then gets the mix as the one
        // voice. The 5 connections are 2 into the mixer, mixer to VCF, and VCF to the left and
        // right output.
        EXPECT_TRUE (feeds (result.state, w.out (vco, "saw"), w.in (mixer, "in1")));
        EXPECT_TRUE (feeds (result.state, w.out (noise, "pink"), w.in (mixer, "in2")));
        EXPECT_TRUE (feeds (result.state, w.out (mixer, "mix"), w.in (vcf, "audio")));
        EXPECT_TRUE (feeds (result.state, w.out (vcf, "lowpass"), w.in (out, "left")));
        EXPECT_EQ (result.message, "5 connections added. Add MIDI / a sequencer for note and envelope control.");
    }
    {
        // No QUAD MIX: the first source in reading order is the voice; the other is reported.
        WiringRack w;
        // Noise is added first but in row 1, the VCO second but in row 0, so taking the VCO shows
        // that reading order counts and not the order of adding.
        const auto noise = w.add (ModuleType::noise, 1), vco = w.add (ModuleType::vco, 0);
        const auto vcf = w.add (ModuleType::vcf, 0);
        w.add (ModuleType::audioOutput, 0);
        const auto result = autoPatch (w.rack);
        EXPECT_TRUE (feeds (result.state, w.out (vco, "saw"), w.in (vcf, "audio")));
        EXPECT_FALSE (std::any_of (result.state.cables.begin(), result.state.cables.end(),
                                   [&] (auto& c) { return c.source == noise; }));
        // The noise module is counted twice here, once as a sound source without a path and once
        // as a module without a cable. Only the ending is matched, since the connection count
        // stands before it.
        EXPECT_TRUE (result.message.endsWith (
            " 1 sound sources need QUAD MIX or a separate voice chain. 1 modules left for manual exploration."))
            << result.message;
    }
    {
        // An input already taken is passed over; a source already in the mix counts as mixed.
        WiringRack w;
        const auto vco = w.add (ModuleType::vco), lfo = w.add (ModuleType::lfo), noise = w.add (ModuleType::noise);
        const auto mixer = w.add (ModuleType::mixer), out = w.add (ModuleType::audioOutput);
        w.cable (lfo, "sine", mixer, "in1");
        w.cable (vco, "saw", mixer, "in2");
        const auto result = autoPatch (w.rack);
        // in1 holds the LFO and in2 the VCO, so the first free input is in3. The VCO gets no
        // second cable; the 3 additions are noise to in3 and the mix to both outputs.
        EXPECT_TRUE (feeds (result.state, w.out (noise, "pink"), w.in (mixer, "in3")));
        EXPECT_TRUE (feeds (result.state, w.out (mixer, "mix"), w.in (out, "left")));
        EXPECT_TRUE (feeds (result.state, w.out (mixer, "mix"), w.in (out, "right")));
        EXPECT_EQ (result.primaryCount, 3u);
    }
    {
        // The mixer already reaches the output: the sources join it and no second path is started.
        WiringRack w;
        const auto vco = w.add (ModuleType::vco), noise = w.add (ModuleType::noise), mixer = w.add (ModuleType::mixer);
        const auto vcf = w.add (ModuleType::vcf), out = w.add (ModuleType::audioOutput);
        w.cable (mixer, "mix", out, "left");
        w.cable (mixer, "mix", out, "right");
        const auto result = autoPatch (w.rack);
        EXPECT_TRUE (feeds (result.state, w.out (vco, "saw"), w.in (mixer, "in1")));
        EXPECT_TRUE (feeds (result.state, w.out (noise, "pink"), w.in (mixer, "in2")));
        // With the same modules and no cables, the first block above sends the mix through the
        // VCF. Here the existing cables are kept and both outputs are taken, so a path through the
        // filter would have no free output to end in.
        EXPECT_FALSE (anyCableInto (result.state, w.in (vcf, "audio")));
    }
}

// A module's place in the chain comes from its type: the rack is filled from stageMix back to the
// VCO, yet the sound runs VCO, VCF, VCA, toneHorizon, echoAtlas, output.
TEST (AutoPatch, AudioChainRunsMonoFiltersAmplifiersStereoFiltersEffectsThenStageMix)
{
    WiringRack w;
    // Placed in an order that differs from the chain order.
    const auto stage = w.add (ModuleType::stageMix), echo = w.add (ModuleType::echoAtlas);
    const auto tilt = w.add (ModuleType::toneHorizon), vca = w.add (ModuleType::vca);
    const auto vcf = w.add (ModuleType::vcf), vco = w.add (ModuleType::vco), out = w.add (ModuleType::audioOutput);

    const auto state = autoPatch (w.rack).state;
    EXPECT_TRUE (feeds (state, w.out (vco, "saw"), w.in (vcf, "audio")));
    EXPECT_TRUE (feeds (state, w.out (vcf, "lowpass"), w.in (vca, "audio")));
    EXPECT_TRUE (feeds (state, w.out (vca, "audio"), w.in (tilt, "left")));
    EXPECT_TRUE (feeds (state, w.out (vca, "audio"), w.in (tilt, "right")));
    EXPECT_TRUE (feeds (state, w.out (tilt, "leftOut"), w.in (echo, "left")));
    EXPECT_TRUE (feeds (state, w.out (tilt, "rightOut"), w.in (echo, "right")));
    // stage-mix is a mono insert: the stereo echo has no third output, so the chain skips it.
    EXPECT_FALSE (anyCableInto (state, w.in (stage, "inputA")));
    EXPECT_TRUE (feeds (state, w.out (echo, "leftOut"), w.in (out, "left")));
    EXPECT_TRUE (feeds (state, w.out (echo, "rightOut"), w.in (out, "right")));
}

TEST (AutoPatch, EnvelopesAmplifiersAndModulators)
{
    {
        // No note source: the envelope has no gate, so it is not used, and the VCA gets no CV.
        WiringRack w;
        w.add (ModuleType::vco);
        const auto adsr = w.add (ModuleType::adsr), vca = w.add (ModuleType::vca);
        w.add (ModuleType::audioOutput);
        const auto state = autoPatch (w.rack).state;
        EXPECT_FALSE (anyCableInto (state, w.in (adsr, "gate")));
        EXPECT_FALSE (anyCableInto (state, w.in (vca, "cv")));
    }
    {
        // ember-gate: envelope to both CVs, gate to its strike input.
        WiringRack w;
        const auto midi = w.add (ModuleType::midiCv);
        w.add (ModuleType::vco);
        const auto adsr = w.add (ModuleType::adsr), ember = w.add (ModuleType::emberGate);
        w.add (ModuleType::audioOutput);
        const auto state = autoPatch (w.rack).state;
        EXPECT_TRUE (feeds (state, w.out (adsr, "envelope"), w.in (ember, "cvA")));
        EXPECT_TRUE (feeds (state, w.out (adsr, "envelope"), w.in (ember, "cvB")));
        EXPECT_TRUE (feeds (state, w.out (midi, "gate"), w.in (ember, "strikeA")));
    }
    {
        // Without an envelope the gate opens the amplifier and the stage-mix levels.
        WiringRack w;
        const auto midi = w.add (ModuleType::midiCv);
        w.add (ModuleType::vco);
        const auto vca = w.add (ModuleType::vca), stage = w.add (ModuleType::stageMix);
        w.add (ModuleType::audioOutput);
        const auto state = autoPatch (w.rack).state;
        EXPECT_TRUE (feeds (state, w.out (midi, "gate"), w.in (vca, "cv")));
        for (auto id : { "levelCvA", "levelCvB", "levelCvC", "levelCvD" })
            EXPECT_TRUE (feeds (state, w.out (midi, "gate"), w.in (stage, id))) << id;
    }
    {
        // Two LFOs, three filters: one each for the first two in reading order.
        WiringRack w;
        const auto lfo1 = w.add (ModuleType::lfo, 0), lfo2 = w.add (ModuleType::chaosOrbit, 0);
        // f3 is added before f1 and f2 but sits a row lower, so it is last in reading order and
        // goes without. Modulators pair off with filters one to one and are not shared: lfo1 to
        // f1, the x output of chaosOrbit to f2.
        const auto f3 = w.add (ModuleType::ladderOrvek, 1), f1 = w.add (ModuleType::vcf, 0),
                   f2 = w.add (ModuleType::diodeRidge, 0);
        w.add (ModuleType::vco, 1);
        w.add (ModuleType::audioOutput, 1);
        const auto state = autoPatch (w.rack).state;
        EXPECT_TRUE (feeds (state, w.out (lfo1, "sine"), w.in (f1, "cutoffCv")));
        EXPECT_TRUE (feeds (state, w.out (lfo2, "x"), w.in (f2, "cutoffCv")));
        EXPECT_FALSE (anyCableInto (state, w.in (f3, "cutoffCv")));
    }
}

TEST (AutoPatch, SampleSourcesCountOnlyWhenLoaded)
{
    WiringRack w;
    const auto midi = w.add (ModuleType::midiCv), clip = w.add (ModuleType::clipCell),
               out = w.add (ModuleType::audioOutput);
    // Without this call the rack holds the same three modules as the last case of the refusal
    // test, which autoPatch turns down for want of a source.
    w.loadSample (clip, 3);
    const auto result = autoPatch (w.rack);
    ASSERT_TRUE (result.accepted);
    EXPECT_TRUE (feeds (result.state, w.out (midi, "pitch"), w.in (clip, "pitch")));
    EXPECT_TRUE (feeds (result.state, w.out (midi, "gate"), w.in (clip, "trigger")));
    EXPECT_TRUE (feeds (result.state, w.out (clip, "left"), w.in (out, "left")));
    EXPECT_TRUE (feeds (result.state, w.out (clip, "right"), w.in (out, "right")));
}

TEST (AutoPatch, ManualExplorationTipListsTheFirstFiveUnconnectedModules)
{
    WiringRack w;
    w.add (ModuleType::midiCv);
    w.add (ModuleType::vco);
    w.add (ModuleType::audioOutput);
    // Six modules stay unconnected while the tip names five: the count in the message covers all
    // six, and pathfinder, the last one, is missing from the list.
    for (auto type : { ModuleType::attenuverter, ModuleType::multiple, ModuleType::logicArray, ModuleType::clockwork,
                       ModuleType::sampleSlew, ModuleType::pathfinder })
        w.add (type, 1);

    const auto result = autoPatch (w.rack);
    EXPECT_EQ (result.secondaryCount, 6u);
    EXPECT_TRUE (result.message.endsWith (" 6 modules left for manual exploration.")) << result.message;
    juce::StringArray names;
    for (auto type : { ModuleType::attenuverter, ModuleType::multiple, ModuleType::logicArray, ModuleType::clockwork,
                       ModuleType::sampleSlew })
        names.add (getModuleDescriptor (type).displayName);
    EXPECT_EQ (
        result.state.guide.tips[2],
        "Manual exploration: " + names.joinIntoString (", ") +
            ". Utilities, logic and external clocks need a deliberate role; they are not connected arbitrarily.");
}

TEST (AutoPatch, RandomRacksOnlyGainValidCablesTheStoreWouldCommit)
{
    std::uint64_t accepted = 0;
    for (std::uint64_t seed = 1; seed <= 300; ++seed)
    {
        // Gives 1 to 64 modules: seed 63 yields 64 and seed 64 starts again at 1. The cable counts
        // asked for lie between 0 and 199; seed 6 gives 222 % 200 = 22.
        const int modules = 1 + (int) (seed % 64);
        const int cables = (int) ((seed * 37) % 200);
        RackStore store;
        store.replaceState (makeRandomRack (seed, modules, cables, seed % 4 != 0));
        // The basis is read back from the store and not kept from the generator, so autoPatch and
        // the commit further down work from the rack the store really holds.
        const auto basis = store.copyState();
        const auto result = autoPatch (basis);
        const auto& state = result.state;

        ASSERT_GE (state.cables.size(), basis.cables.size()) << seed;
        // std::equal walks the length of the first range and reads the second without a bound, so
        // the size check above has to come first. It proves that the old cables keep their values
        // and places.
        ASSERT_TRUE (std::equal (basis.cables.begin(), basis.cables.end(), state.cables.begin())) << seed;
        ASSERT_EQ (result.primaryCount, state.cables.size() - basis.cables.size()) << seed;
        ASSERT_EQ (result.accepted, result.primaryCount > 0) << seed;
        ASSERT_LE (state.cables.size(), (size_t) maxRackCables) << seed;
        ASSERT_EQ (state.placements.size(), basis.placements.size()) << seed;

        // Holds each input seen, as module and port. Old and new cables both go in, so insert
        // returns false when a new cable lands on an input already taken as well as when two new
        // ones meet.
        std::set<std::pair<std::uint32_t, int>> inputs;
        for (const auto& c : state.cables)
        {
            const auto* from = state.findPlacement (c.source);
            const auto* to = state.findPlacement (c.target);
            ASSERT_TRUE (from != nullptr && to != nullptr) << seed;
            ASSERT_NE (c.source, c.target) << seed;
            ASSERT_NE (getModuleDescriptor (from->type).findPort (PortDirection::output, c.sourcePort), nullptr)
                << seed;
            ASSERT_NE (getModuleDescriptor (to->type).findPort (PortDirection::input, c.targetPort), nullptr) << seed;
            ASSERT_TRUE (inputs.insert ({ c.target, c.targetPort }).second) << "stacked input, seed " << seed;
        }

        if (result.accepted)
        {
            ++accepted;
            // Only the tail is handed over: with 10 cables in the basis and 14 in the result,
            // these are indexes 10 to 13. The store has not changed since the basis was copied, so
            // the commit meets the state the cables were computed from.
            const std::vector<Cable> added (state.cables.begin() + (std::ptrdiff_t) basis.cables.size(),
                                            state.cables.end());
            ASSERT_TRUE (store.commitAutoPatch (basis, added, state.guide)) << seed;
        }
    }
    // Keeps the test from passing on refusals alone: of the 300 racks, more than 100 must have
    // gained cables and gone through the commit.
    EXPECT_GT (accepted, 100u);
}
