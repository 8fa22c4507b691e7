// Inspire: the generator, the recipe's layout and draws, reproducibility by seed, the identity
// refusal, the guide and the six Rack Control bindings.

#include "core/PatchStream.h"
#include "workshop/AssistantParameters.h"
#include "workshop/Inspire.h"
#include "workshop/RackWiring.h"
#include "workshop/SplitMix64.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vemla::orvek;

namespace
{
using T = ModuleType;

// 64-bit FNV-1a over the serialised rack: equal only for byte-identical patches.
std::uint64_t digestOf (const RackState& rack)
{
    const auto bytes = writePatchStream (rack);
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        // The cast stops sign extension: bytes[i] is a plain char, so on a signed-char platform
        // 0x80 would widen to 0xFFFFFFFFFFFFFF80 and flip the upper 56 bits. FNV-1a also needs
        // this XOR before the multiply; the reverse order gives a different hash.
        hash ^= (std::uint8_t) bytes[i];
        // The product wraps modulo 2^64, which unsigned arithmetic defines, so the digest is the
        // same on each platform.
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Starts from an empty rack, so the result depends on nothing but the arguments. The parameter
// order differs from InspireOptions, which takes mode, goal, complexity; the defaults mean
// complexity 1 in mode 0.
AssistantResult inspire (std::uint64_t seed, int goal = 0, int complexity = 1, std::uint8_t mode = 0)
{
    return inspirePatch (RackState {}, InspireOptions { mode, goal, complexity }, seed);
}

// The result points into rack.placements, so the caller must keep the rack in a named variable for
// as long as it uses the pointer. With several modules of the type, the earliest placement wins;
// with none, the result is null.
const ModulePlacement* firstOfType (const RackState& rack, ModuleType type)
{
    for (auto& p : rack.placements)
        if (p.type == type)
            return &p;
    return nullptr;
}

// The id must exist on the module's type: a negative index would turn into a huge size_t in the
// cast. RecipeNamesOnlyParametersAndPortsTheModulesHave checks the ids for that reason.
float valueOf (const ModulePlacement& p, const char* id) { return p.parameters[(size_t) findParameterIndex (p.type, id)]; }

// Direction counts: a cable from b to a does not match a query from a to b. Both module ids and
// both ports have to agree, within one and the same cable.
bool hasCable (const RackState& rack, const PortRef& from, const PortRef& to)
{
    for (auto& c : rack.cables)
        if (c.source == from.moduleId && c.sourcePort == from.port && c.target == to.moduleId && c.targetPort == to.port)
            return true;
    return false;
}
} // namespace

TEST (Inspire, GeneratorIsTheStandardSplitMix64)
{
    std::uint64_t state = 0;
    // The two constants are the first outputs of the reference generator for seed 0. The state is
    // advanced in place, so the second call continues the stream.
    EXPECT_EQ (nextSplitMix64 (state), 0xE220A8397B1DCDAFull);
    EXPECT_EQ (nextSplitMix64 (state), 0x6E789E6AA1B965F4ull);

    // In range: (t (b - a)) 2^-24 + a in single precision, t the top 24 bits.
    state = 0;
    // 24 bits is what a float holds exactly, so this conversion loses nothing. Here t is 0xE220A8
    // = 14819496, about 0.8833 of 2^24, which maps to roughly 170.08 in the range 95 to 180.
    const float t = (float) (0xE220A8397B1DCDAFull >> 40);
    // Compared exactly, so the grouping matters: t times 85 is rounded first, then scaled, then
    // offset. Another order of the same formula could differ in the last bit and change patches
    // for existing seeds.
    EXPECT_EQ (nextRandomInRange (state, 95.0f, 180.0f), (t * 85.0f) * 0x1p-24f + 95.0f);
    // Rewinds to the start of the stream, so the next draw uses the first output again.
    state = 0;
    // The bounded draw is a plain remainder of the full 64-bit output, here 2, and consumes one
    // output.
    EXPECT_EQ (nextRandomBelow (state, 7), 0xE220A8397B1DCDAFull % 7);
}

TEST (Inspire, RecipeNamesOnlyParametersAndPortsTheModulesHave)
{
    // A misspelt id would be skipped silently, so every id the recipe relies on is checked here.
    struct Case { T type; std::vector<const char*> ids; };
    // Kept by hand: an id newly used by the recipe has to be added here as well, or a misspelling
    // in it goes unnoticed.
    const Case cases[] = {
        { T::midiCv, { "voices" } },
        { T::vco, { "coarse", "level", "fine" } },
        { T::vcf, { "cutoff", "resonance" } },
        { T::adsr, { "attack", "decay", "sustain", "release" } },
        { T::contourBank, { "attackA", "decayA", "sustainA", "releaseA" } },
        { T::lfo, { "rate" } },
        { T::audioOutput, { "level", "softClip" } },
        { T::voltageCarousel, { "rate", "gateWidth", "range", "direction", "step1", "step8", "gate1", "gate8" } },
        { T::echoAtlas, { "mix", "time", "clockDivision", "feedback", "tone", "head4", "freeze" } },
        { T::aetherVault, { "predelay", "size", "decay", "damping", "lowCut", "level", "freeze" } },
        { T::triadFurnace, { "lowDrive", "midLevel", "highSplit", "bias", "output", "style" } },
        { T::chromeCurrent, { "delay", "polarity", "shape", "stereo" } },
        { T::velvetChoir, { "voices", "spread", "wander" } },
        { T::driftEnsemble, { "ensemble", "wander" } },
    };
    for (auto& c : cases)
        for (auto* id : c.ids)
            EXPECT_GE (findParameterIndex (c.type, id), 0) << getModuleDescriptor (c.type).displayName << " " << id;

    // The lookup includes the direction, since the same name can sit on either side: the
    // carousel's clock is an output, the echo's an input. These ports carry the two connections
    // that the self-playing tests look for.
    EXPECT_GE (findPortIndex (T::voltageCarousel, PortDirection::input, "transpose"), 0);
    EXPECT_GE (findPortIndex (T::voltageCarousel, PortDirection::output, "clock"), 0);
    EXPECT_GE (findPortIndex (T::echoAtlas, PortDirection::input, "clock"), 0);
    EXPECT_GE (findPortIndex (T::midiCv, PortDirection::output, "pitch"), 0);
}

TEST (Inspire, ComplexityZeroIsTheClassicVoice)
{
    // Both ends of the seed range are included, because at complexity 0 the layout must not depend
    // on the seed at all.
    for (std::uint64_t seed : { 0ull, 1ull, 5ull, 0xFFFFFFFFFFFFFFFFull })
    {
        const auto result = inspire (seed, 0, 0);
        ASSERT_TRUE (result.accepted);
        const auto& rack = result.state;
        struct Expected { T type; int row, column; };
        const Expected expected[] = { { T::midiCv, 0, 0 }, { T::vco, 0, 10 }, { T::vcf, 0, 26 }, { T::vca, 0, 44 },
                                      { T::audioOutput, 0, 54 }, { T::adsr, 1, 0 }, { T::lfo, 1, 12 } };
        // Fatal on purpose: the loop below indexes placements by the expected table and would read
        // past the end of a shorter rack.
        ASSERT_EQ (rack.placements.size(), std::size (expected));
        for (size_t i = 0; i < std::size (expected); ++i)
        {
            EXPECT_EQ (rack.placements[i].type, expected[i].type) << i;
            EXPECT_EQ (rack.placements[i].row, expected[i].row) << i;
            EXPECT_EQ (rack.placements[i].column, expected[i].column) << i;
            // Ids are handed out in placement order from the empty rack's counter, so index 0 has
            // id 1 and index 6 has id 7.
            EXPECT_EQ (rack.placements[i].id, (std::uint32_t) i + 1);
        }
        EXPECT_EQ (rack.rows, 2);
        EXPECT_EQ (rack.columns, 66);
        EXPECT_EQ (valueOf (rack.placements[0], "voices"), 4.0f);
        EXPECT_EQ (valueOf (rack.placements[1], "level"), 0.5f);
        EXPECT_FALSE (rack.cables.empty());
        // For an accepted patch primaryCount is the number of cables.
        EXPECT_EQ (result.primaryCount, rack.cables.size());
        EXPECT_TRUE (rack.guide.inspired);
        EXPECT_EQ (rack.guide.seed, seed);
        EXPECT_EQ (rack.guide.tips[0], "Play your MIDI keyboard. Gate triggers the envelope, pitch tunes the oscillator.");
        EXPECT_EQ (rack.guide.tips[2],
                   "Change the LFO rate to hear movement. Each cable has a musical role; Undo returns to the previous rack.");
    }

    // The only draw before the parameters is the ignored source draw: the fine tune is the second
    // draw of the seed's stream.
    std::uint64_t state = 12;
    // Steps over the source draw. The recipe consumes it even where the VCO is fixed, so the draws
    // that follow keep their positions.
    nextSplitMix64 (state);
    EXPECT_EQ (valueOf (inspire (12, 0, 0).state.placements[1], "fine"), nextRandomInRange (state, -0.02f, 0.02f));
}

TEST (Inspire, TitleRouteMessageAndRecipeName)
{
    const auto keys = inspire (0, 0, 0);
    EXPECT_EQ (keys.state.guide.title, "Velvet Keys / MIDI keys");
    // The filter's name is read from its descriptor while the other names in the route are
    // literals, so renaming the filter module does not break this check but renaming the others
    // does.
    EXPECT_EQ (keys.state.guide.route, "ORVEK VCO > " + juce::String (getModuleDescriptor (T::vcf).displayName)
                                           + " > VCA > MAIN OUTPUT");
    EXPECT_EQ (keys.message, "Velvet Keys / MIDI keys - play your MIDI keyboard.");

    // With a goal other than 0 the title gains the goal's name in front, and the last part names
    // the mode. The message is the title followed by a hint that also depends on the mode.
    const auto bass = inspire (9, 1, 0, inspireSelfPlaying);
    EXPECT_EQ (bass.state.guide.title, "Bass / Soft Bass / Self-playing");
    EXPECT_EQ (bass.message, "Bass / Soft Bass / Self-playing - playing now.");
    EXPECT_TRUE (bass.state.guide.selfPlaying);
    EXPECT_EQ (bass.state.guide.tips[0],
               "The sequence plays immediately. MIDI keys transpose it; step knobs edit pitch and GATE buttons make rests.");
}

TEST (Inspire, SameSeedGivesAByteIdenticalRack)
{
    for (std::uint64_t seed = 0; seed < 60; ++seed)
    {
        // 2, 7 and 3 share no factor, so the first 42 seeds already run through each combination
        // of mode, goal and complexity once. Seed 41, for example, gives mode 1, goal 6,
        // complexity 2.
        const InspireOptions options { (std::uint8_t) (seed % 2), (int) (seed % 7), (int) (seed % 3) };
        // Multiplying by an odd constant modulo 2^64 keeps the seeds distinct while spreading the
        // small loop counter over all 64 bits.
        const auto a = inspirePatch (RackState {}, options, seed * 0x9E3779B97F4A7C15ull);
        const auto b = inspirePatch (RackState {}, options, seed * 0x9E3779B97F4A7C15ull);
        EXPECT_EQ (digestOf (a.state), digestOf (b.state)) << seed;
        // Compared on their own, so that a difference in the Rack Controls or the guide is
        // reported as such and does not depend on what the stream contains.
        EXPECT_EQ (a.state.hostControls, b.state.hostControls);
        EXPECT_EQ (a.state.guide, b.state.guide);
    }
}

// Digests recorded once from this implementation; a change to any draw, table or default moves them.
TEST (Inspire, SeedTable)
{
    struct Case { std::uint64_t seed; InspireOptions options; std::uint64_t digest; };
    // The options are mode, goal, complexity. Together the rows use goals 0 to 6, complexities 0
    // to 2 and both modes. After an intended change to the recipe, the digests it moves must be
    // recorded again.
    const Case cases[] = {
        { 0, { 0, 0, 1 }, 0xaa1cde498b5cad83ull },
        { 1, { 0, 0, 1 }, 0x93dda484d5a2290cull },
        { 2, { 1, 0, 2 }, 0x3b182ae75a7a0c1aull },
        { 3, { 0, 1, 1 }, 0x9350a0298393981aull },
        { 4, { 1, 2, 2 }, 0xe848bb6479c3bf4aull },
        { 5, { 0, 5, 0 }, 0xe6b98ab363aaf398ull },
        { 0x0123456789ABCDEFull, { 1, 6, 1 }, 0x94605c56a41d5fabull },
        { 0xFEDCBA9876543210ull, { 0, 3, 2 }, 0xe35cebcb2b31f6ebull },
        { 0xD63A8F12B4907CE5ull, { 1, 4, 2 }, 0x2db21fa223420ed6ull },
    };
    for (auto& c : cases)
        EXPECT_EQ (digestOf (inspirePatch (RackState {}, c.options, c.seed).state), c.digest) << std::hex << c.seed;
}

TEST (Inspire, IdentitySpaceRefusal)
{
    struct Case { std::uint32_t nextModule, nextCable; bool accepted; };
    // Each limit is tested on both sides. A module counter of 0xFFFFFFF0 leaves 16 values before
    // 32 bits wrap and is refused, one less is accepted; for cables 0xFFFFFFC0 leaves 64. A
    // counter of 0 is refused for either kind.
    const Case cases[] = { { 0xFFFFFFEFu, 1, true },       { 0xFFFFFFF0u, 1, false }, { 0, 1, false },
                           { 1, 0xFFFFFFBFu, true },       { 1, 0xFFFFFFC0u, false }, { 1, 0, false } };
    for (auto& c : cases)
    {
        RackState current;
        current.nextModuleId = c.nextModule;
        current.nextCableId = c.nextCable;
        // A marker: it survives only if a refusal hands back the caller's rack instead of a new
        // one.
        current.guide.title = "mine";
        const auto result = inspirePatch (current, {}, 7);
        EXPECT_EQ (result.accepted, c.accepted) << c.nextModule << " " << c.nextCable;
        if (c.accepted)
        {
            // New ids continue from the rack's own counter, which must then have moved past them
            // without wrapping.
            EXPECT_EQ (result.state.placements.front().id, c.nextModule);
            EXPECT_GT (result.state.nextModuleId, c.nextModule);
        }
        else
        {
            EXPECT_EQ (result.message, "Patch identity space is exhausted.");
            EXPECT_EQ (result.state.guide.title, "mine");
            EXPECT_EQ (result.primaryCount + result.secondaryCount, 0u);
        }
    }
}

TEST (Inspire, SixRackControlsOnTheUsefulParameters)
{
    for (std::uint64_t seed = 0; seed < 40; ++seed)
    {
        const auto rack = inspire (seed, 0, (int) (seed % 3)).state;
        // The envelope is an ADSR in some recipes and a Contour Bank in others, and the Rack
        // Control follows whichever is present. The ADSR is looked for first.
        const auto* envelope = firstOfType (rack, T::adsr);
        if (envelope == nullptr)
            envelope = firstOfType (rack, T::contourBank);
        ASSERT_NE (envelope, nullptr);
        // Relies on the recipe's placement order: index 1 is the sound source and index 2 the
        // filter. The filter's controls are given as indices 0 and 1 because its type, and with it
        // the parameter ids, varies with the draws.
        const struct { std::uint32_t module; int parameter; } expected[] = {
            { rack.placements[1].id, findParameterIndex (rack.placements[1].type, "coarse") },
            { rack.placements[2].id, 0 },
            { rack.placements[2].id, 1 },
            { envelope->id, findParameterIndex (envelope->type, envelope->type == T::adsr ? "decay" : "decayA") },
            { 0, -1 }, // the modulator's rate: its type varies, checked below
            { firstOfType (rack, T::audioOutput)->id, findParameterIndex (T::audioOutput, "level") },
        };
        for (int i = 0; i < 6; ++i)
        {
            const auto& slot = rack.hostControls[(size_t) i];
            const auto* placement = rack.findPlacement (slot.module);
            // Must be fatal, since the placement is dereferenced just below.
            ASSERT_NE (placement, nullptr) << seed << " " << i;
            EXPECT_TRUE (slot.reserved);
            EXPECT_EQ (slot.bindingGeneration, 0u);
            EXPECT_EQ (slot.type, placement->type);
            // The slot holds the normalised value while the placement holds the parameter in its
            // own units, so the two are compared after conversion.
            EXPECT_FLOAT_EQ (slot.value, normalisedParameterValue (*placement, slot.parameter));
            // The modulator has no expected row, so only its parameter is checked, through
            // whatever module the slot points at.
            if (i == 4)
            {
                EXPECT_EQ (slot.parameter, findParameterIndex (placement->type, "rate"));
                continue;
            }
            EXPECT_EQ (slot.module, expected[i].module) << seed << " " << i;
            EXPECT_EQ (slot.parameter, expected[i].parameter) << seed << " " << i;
        }
        // Module 0 marks a slot as unbound; the recipe leaves the slots after the sixth that way.
        for (int i = 6; i < numHostControls; ++i)
            EXPECT_EQ (rack.hostControls[(size_t) i].module, 0u);
    }
}

TEST (Inspire, GoalsForceTheirSources)
{
    for (int complexity = 0; complexity < 3; ++complexity)
        for (std::uint64_t seed = 0; seed < 12; ++seed)
        {
            // The goal overrides both the source draw and, at complexity 0, the classic VCO: goal
            // 5 gives the Swarm Helix, goals 4 and 6 the Impact Voice.
            EXPECT_EQ (inspire (seed, 5, complexity).state.placements[1].type, T::swarmHelix);
            EXPECT_EQ (inspire (seed, 4, complexity).state.placements[1].type, T::impactVoice);
            EXPECT_EQ (inspire (seed, 6, complexity).state.placements[1].type, T::impactVoice);
        }

    const auto rhythm = inspire (3, 6, 1, inspireSelfPlaying).state;
    const auto* carousel = firstOfType (rhythm, T::voltageCarousel);
    ASSERT_NE (carousel, nullptr);
    // For goal 6 the sequence stays on one pitch and the rate is fixed at 130, where goal 0 yields
    // rates between 95 and 180.
    for (int step = 1; step <= 8; ++step)
        EXPECT_EQ (valueOf (*carousel, ("step" + std::to_string (step)).c_str()), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (*carousel, "rate"), 130.0f);
}

TEST (Inspire, SelfPlayingSequenceAndLayout)
{
    for (std::uint64_t seed = 0; seed < 30; ++seed)
    {
        const auto rack = inspire (seed, 0, (int) (seed % 3), inspireSelfPlaying).state;
        // The sequencer takes a third row of its own below the voice, starting at column 0.
        EXPECT_EQ (rack.rows, 3);
        EXPECT_GE (rack.columns, 74);
        const auto* carousel = firstOfType (rack, T::voltageCarousel);
        ASSERT_NE (carousel, nullptr);
        EXPECT_EQ (carousel->row, 2);
        EXPECT_EQ (carousel->column, 0);
        EXPECT_EQ (valueOf (*carousel, "step1"), 0.0f);
        EXPECT_FLOAT_EQ (valueOf (*carousel, "step5"), 7.0f / 12.0f);
        // Only these gates are certain to be on; the others are left unchecked.
        for (const char* gate : { "gate1", "gate2", "gate5" })
            EXPECT_EQ (valueOf (*carousel, gate), 1.0f);
        const auto rate = valueOf (*carousel, "rate");
        EXPECT_TRUE (rate >= 95.0f && rate <= 180.0f) << rate;
        const auto* midi = firstOfType (rack, T::midiCv);
        // The keyboard's pitch goes into the sequencer's transpose input, which is how held keys
        // shift the running sequence.
        EXPECT_TRUE (hasCable (rack, resolvePort (*midi, "pitch", PortDirection::output),
                               resolvePort (*carousel, "transpose", PortDirection::input)));
        EXPECT_EQ (valueOf (*midi, "voices"), 1.0f);
    }
}

TEST (Inspire, SelfPlayingEchoFollowsTheSequencerClock)
{
    int found = 0;
    // Not each seed draws an echo, so the search runs until three racks have one. The final count
    // makes the test fail if too few turn up, instead of passing without a check.
    for (std::uint64_t seed = 0; seed < 400 && found < 3; ++seed)
    {
        const auto rack = inspire (seed, 0, 2, inspireSelfPlaying).state;
        const auto* echo = firstOfType (rack, T::echoAtlas);
        if (echo == nullptr)
            continue;
        ++found;
        const auto* carousel = firstOfType (rack, T::voltageCarousel);
        const int division = (int) valueOf (*echo, "clockDivision");
        // Guards the array lookup below. Index 0 of the factors is there only to keep the
        // positions aligned with the parameter's values.
        ASSERT_TRUE (division >= 1 && division <= 3);
        const float factors[] = { 0.25f, 0.5f, 1.0f, 1.5f };
        // The echo time must agree with the clock it is patched to. At rate 120 one beat is 60 /
        // 120 = 0.5, so division 1 gives 0.25 and division 3 gives 0.75.
        EXPECT_FLOAT_EQ (valueOf (*echo, "time"), 60.0f / valueOf (*carousel, "rate") * factors[division]);
        EXPECT_TRUE (hasCable (rack, resolvePort (*carousel, "clock", PortDirection::output),
                               resolvePort (*echo, "clock", PortDirection::input)));
        EXPECT_TRUE (rack.guide.tips[2].startsWith ("Echo follows the sequencer CLOCK."));
    }
    EXPECT_EQ (found, 3);
}

TEST (Inspire, CopperPluckSustainTakesNoDraw)
{
    // Recipe 1 at complexity 0: draws are source (ignored), 8 source values, cutoff, 4 filter
    // values, attack, decay, then the release: the sustain is fixed at 0.18.
    const std::uint64_t seed = 7; // 7 % 6 = recipe 1
    const auto rack = inspire (seed, 0, 0).state;
    const auto& envelope = rack.placements[5];
    std::uint64_t state = seed;
    // Skips 16 draws, which leaves the release as the 17th. If the sustain took a draw as well,
    // the release would come from the 18th and the exact comparison below would fail.
    for (int i = 0; i < 1 + 8 + 1 + 4 + 2; ++i)
        nextSplitMix64 (state);
    EXPECT_FLOAT_EQ (valueOf (envelope, "sustain"), 0.18f);
    EXPECT_EQ (valueOf (envelope, "release"), nextRandomInRange (state, 0.08f, 0.45f));
}

TEST (Inspire, FoldChamberNextToToneHorizonBecomesPhaseCanopy)
{
    // Complexity 2: the draws are source, filter, effect; look for filter 6 with effect 1.
    int found = 0;
    for (std::uint64_t seed = 0; seed < 20000 && found < 2; ++seed)
    {
        // Replays the recipe's first draws on a copy of the seed, which is much cheaper than
        // building each patch. About one seed in 7 x 9 = 63 fits, so 20000 seeds leave ample room
        // for two.
        std::uint64_t state = seed;
        nextSplitMix64 (state);
        // The order of the two operands is the order of the draws, filter before effect. When the
        // first test fails the second draw is skipped, which does no harm because the state is
        // discarded.
        if (nextRandomBelow (state, 7) != 6 || nextRandomBelow (state, 9) != 1)
            continue;
        ++found;
        const auto rack = inspire (seed, 0, 2).state;
        EXPECT_EQ (rack.placements[2].type, T::toneHorizon);
        EXPECT_EQ (firstOfType (rack, T::foldChamber), nullptr);
        ASSERT_NE (firstOfType (rack, T::phaseCanopy), nullptr);
        EXPECT_TRUE (rack.guide.route.contains (" > VCA > "));
    }
    EXPECT_EQ (found, 2);
}
