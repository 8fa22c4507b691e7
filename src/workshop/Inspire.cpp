// Inspire's recipe. The draws run in a fixed order, each one happening whether or not the module
// it is for was chosen, so every later draw is independent of earlier choices and a seed keeps
// meaning the same rack. Three streams: the main one (the seed), the studio effects' own
// (seed ^ studioEffectSalt) and, for a modulation effect, the main one restarted at
// seed ^ modulationEffectSalt.

#include "workshop/Inspire.h"

#include "core/RackStore.h"
#include "workshop/AssistantParameters.h"
#include "workshop/AutoPatch.h"
#include "workshop/RackWiring.h"
#include "workshop/SplitMix64.h"

#include <algorithm>
#include <array>

namespace vemla::orvek
{
namespace
{
using T = ModuleType;

constexpr std::uint64_t studioEffectSalt = 0xD63A8F12B4907CE5ull;
constexpr std::uint64_t modulationEffectSalt = 0xA275CF1843B96E0Dull;

// The draws index these tables with literal bounds (7, 7, 9 and 3), so adding or removing an entry
// means changing the matching call to below() in chooseModules. Reordering entries changes which
// module a stored seed picks.
constexpr std::array sources { T::vco, T::phaseAlloy, T::prismTable, T::harmonicBasin,
                               T::tetraFoundry, T::formantRidge, T::swarmHelix };
constexpr std::array filters { T::vcf, T::ladderOrvek, T::diodeRidge, T::twinMorph,
                               T::formantChamber, T::spectralDelta, T::toneHorizon };
constexpr std::array effects { T::phaseCanopy, T::foldChamber, T::grainCitadel, T::echoAtlas, T::aetherVault,
                               T::triadFurnace, T::chromeCurrent, T::velvetChoir, T::driftEnsemble };
constexpr std::array modulators { T::lfo, T::phaseAtlas, T::chaosOrbit };

// Indexed by seed % 6. The position matters beyond the name, because setBaseParameters,
// setSequence and the space helpers test recipe numbers 1, 3 and 4 directly.
constexpr std::array<const char*, 6> recipeNames { "Velvet Keys", "Copper Pluck", "Glass Motion",
                                                   "Soft Bass",   "Slow Orbit",   "Folded Light" };
constexpr std::array<const char*, numInspireGoals> goalNames { "Any",        "Bass",            "Pad",
                                                               "Melody",     "Percussion",      "Ambient texture",
                                                               "Generative rhythm" };

// Semitones of the self-playing sequence, one row drawn per patch.
constexpr int scaleRows[4][8] = { { 0, 2, 4, 7, 9, 12, 7, 4 },
                                  { 0, 3, 5, 7, 10, 12, 7, 3 },
                                  { 0, 2, 3, 5, 7, 9, 10, 12 },
                                  { 0, 4, 7, 11, 12, 7, 4, 2 } };
constexpr std::array echoDivisionFactors { 0.25f, 0.5f, 1.0f, 1.5f };

// Highest next ids a recipe may start from. A recipe adds at most nine modules, so starting at
// 0xFFFFFFEF uses ids up to 0xFFFFFFF7 and the counter never wraps to 0, the value that marks an
// absent module. The cable limit leaves 64 values above it for the same reason.
constexpr std::uint32_t lastInspireModuleId = 0xFFFFFFEFu;
constexpr std::uint32_t lastInspireCableId = 0xFFFFFFBFu;

const char* const selfPlayingTip
    = "The sequence plays immediately. MIDI keys transpose it; step knobs edit pitch and GATE buttons make rests.";
const char* const keysTip = "Play your MIDI keyboard. Gate triggers the envelope, pitch tunes the oscillator.";
const char* const studioTipEnd = " MAIN OUTPUT stays at 0.8; Undo restores the previous rack.";

bool isStudioEffect (ModuleType t) { return t == T::echoAtlas || t == T::aetherVault || t == T::triadFurnace; }
bool isModulationEffect (ModuleType t) { return t == T::chromeCurrent || t == T::velvetChoir || t == T::driftEnsemble; }

struct Rows
{
    std::array<int, 3> width {}; // each row's column cursor: its width so far in HP
};

// Places the module at the row's current width and then advances the cursor by the module's own
// width, so modules sit side by side without gaps. The order of calls therefore fixes both the
// left-to-right layout and the ids.
std::uint32_t addModuleToRow (RackState& rack, ModuleType type, int row, Rows& rows)
{
    const auto id = rack.nextModuleId++;
    addDefaultPatchModule (rack, id, type, rows.width[(size_t) row], row);
    rows.width[(size_t) row] += (int) getModuleDescriptor (type).widthHp;
    return id;
}

// The modules a recipe chose; 0 for one it did not add.
struct Chosen
{
    // Zero can stand for "not added" because inspirePatch refuses a rack whose next module id is 0
    // and ids only count up from there.
    std::uint32_t midi = 0, source = 0, filter = 0, vca = 0, effect = 0, output = 0;
    std::uint32_t envelope = 0, modulator = 0, sequencer = 0;
    // The default effectType is neither a studio nor a modulation effect, so a recipe without an
    // effect matches none of the effect branches.
    ModuleType sourceType = T::vco, filterType = T::vcf, effectType = T::midiCv, envelopeType = T::adsr;
};

// Builds one rack and is then spent: build() moves the rack into its result, and the main stream
// has advanced. The steps share the rack, the chosen ids in m and the stream, so they depend on
// the order in which build() calls them.
class Recipe
{
public:
    // The recipe number comes straight from the seed and costs no draw: seed 10 gives 10 % 6 = 4,
    // "Slow Orbit". Goal and complexity are brought into range here, so later code can index
    // goalNames and compare values without checking again.
    Recipe (const InspireOptions& o, std::uint64_t s)
        : seed (s), recipe ((int) (s % 6)), goal (o.goal >= 0 && o.goal < numInspireGoals ? o.goal : 0),
          complexity (std::clamp (o.complexity, 0, 2)), selfPlaying (o.mode == inspireSelfPlaying), main (s)
    {
    }

    AssistantResult build (const RackState& current);

private:
    bool padGoal() const { return goal == 2 || goal == 5; }
    bool percussiveGoal() const { return goal == 4 || goal == 6; }
    // With a named goal the goal alone decides the amount of space; only "Any" lets the recipe
    // number decide. No request can be both big and tight.
    bool bigSpace() const { return padGoal() || (goal == 0 && recipe == 4); }
    bool tightSpace() const { return goal == 1 || (goal == 0 && recipe == 3); }

    // Each call advances the shared main stream, so adding, removing or reordering a call changes
    // the rack for existing seeds. Where two draws sit in a conditional expression, only the
    // chosen arm runs.
    std::uint64_t below (std::uint64_t n) { return nextRandomBelow (main, n); }
    float drawn (float a, float b) { return nextRandomInRange (main, a, b); }

    // Absent modules (id 0) take no value; the draw for it has already happened.
    void set (std::uint32_t id, std::string_view parameterId, float value)
    {
        // The same parameter names are offered to whichever module type was chosen, and the
        // outcome is not checked here, so a misspelt name gives no sign at this level.
        if (auto* placement = rack.findPlacement (id))
            setParameterByName (*placement, parameterId, value);
    }
    // Reads back what the rack holds now, including later overwrites by adjustForGoal. It gives 0
    // for an absent module or unknown parameter, which matters to a caller that divides by it.
    float valueOf (std::uint32_t id, std::string_view parameterId) const
    {
        const auto* placement = rack.findPlacement (id);
        const int index = placement != nullptr ? findParameterIndex (placement->type, parameterId) : -1;
        return index >= 0 ? placement->parameters[(size_t) index] : 0.0f;
    }

    void chooseModules();
    void setBaseParameters();
    void setSequence();
    void adjustForGoal();
    void setStudioEffect();
    void setModulationEffect();
    void addExtraCables();
    void writeGuide();
    void bindHostControls();

    const std::uint64_t seed;
    const int recipe, goal, complexity;
    const bool selfPlaying;
    // State of the main stream. It starts as the seed and is replaced once, in
    // setModulationEffect.
    std::uint64_t main;
    RackState rack;
    Chosen m;
};

// Picks the module types and adds them in a fixed order. Row 0 holds the audio path from MIDI to
// output, row 1 the effect, envelope and modulator, and row 2 the sequencer. The ids kept in m are
// how the later steps find these modules.
void Recipe::chooseModules()
{
    Rows rows;
    // Complexity 2 always has an effect and 0 never has one, both without drawing. Complexity 1
    // spends one draw and adds an effect for two of its three results.
    const bool effectWanted = complexity == 2 || (complexity == 1 && below (3) != 0);

    m.midi = addModuleToRow (rack, T::midiCv, 0, rows);

    // Drawn before complexity and goal are looked at, so replacing the source below does not shift
    // the draws that follow.
    const auto sourceDraw = below (7);
    m.sourceType = complexity == 0 ? T::vco : sources[sourceDraw];
    // These goals fix the source at every complexity, including 0, where it would otherwise be a
    // plain vco.
    if (goal == 4 || goal == 6)
        m.sourceType = T::impactVoice;
    else if (goal == 5)
        m.sourceType = T::swarmHelix;
    m.source = addModuleToRow (rack, m.sourceType, 0, rows);

    m.filterType = complexity == 0 ? T::vcf : filters[below (7)];
    m.filter = addModuleToRow (rack, m.filterType, 0, rows);
    m.vca = addModuleToRow (rack, T::vca, 0, rows);

    if (effectWanted)
    {
        m.effectType = effects[below (9)];
        // This pairing is swapped for a fixed substitute instead of being drawn again, so the
        // stream stays in step.
        if (m.filterType == T::toneHorizon && m.effectType == T::foldChamber)
            m.effectType = T::phaseCanopy;
        m.effect = addModuleToRow (rack, m.effectType, 1, rows);
    }

    m.output = addModuleToRow (rack, T::audioOutput, 0, rows);

    // Complexity 0 keeps the default adsr. Complexity 1 picks adsr for three of four results, and
    // complexity 2 always takes contourBank.
    if (complexity == 2)
        m.envelopeType = T::contourBank;
    else if (complexity == 1)
        m.envelopeType = below (4) != 0 ? T::adsr : T::contourBank;
    const auto modulatorType = complexity == 0 ? T::lfo : modulators[below (3)];
    m.envelope = addModuleToRow (rack, m.envelopeType, 1, rows);
    m.modulator = addModuleToRow (rack, modulatorType, 1, rows);

    if (selfPlaying)
        m.sequencer = addModuleToRow (rack, T::voltageCarousel, 2, rows);

    rack.rows = selfPlaying ? 3 : 2;
    // The widest row sets the width, with minRackColumns as the floor and two spare columns added.
    // A row that was not used has width 0 and has no influence.
    rack.columns = std::max ({ minRackColumns, rows.width[0], rows.width[1], rows.width[2] }) + 2;
}

// Gives every recipe a working starting point. The goal and effect steps run later and overwrite
// some of these values, so a change here may be invisible for a named goal or for an effect with
// its own step.
void Recipe::setBaseParameters()
{
    // With an effect or a sequencer present the patch drops from four voices to one, and the
    // source level rises slightly from 0.5 to 0.55.
    const bool lighter = m.effect != 0 || selfPlaying;
    set (m.midi, "voices", lighter ? 1.0f : 4.0f);

    set (m.source, "coarse", recipe == 3 || recipe == 4 ? -12.0f : 0.0f);
    set (m.source, "level", lighter ? 0.55f : 0.5f);
    struct Range { const char* id; float low, high; };
    constexpr Range sourceRanges[] = { { "fine", -0.02f, 0.02f }, { "index", 0.4f, 3.0f },   { "fold", 0.05f, 0.28f },
                                       { "x", 0.1f, 0.8f },       { "y", 0.1f, 0.8f },       { "terrain", 0.15f, 0.8f },
                                       { "colour", 0.15f, 0.65f }, { "tilt", 0.2f, 0.65f } };
    // All eight values are drawn whatever the source type is, so the filter and envelope draws
    // that follow do not depend on which source was chosen. The order of the table is part of what
    // a seed means.
    for (auto& r : sourceRanges)
        set (m.source, r.id, drawn (r.low, r.high));
    set (m.source, "span", recipe == 3 ? 0.0f : 12.0f);

    set (m.filter, "cutoff", recipe == 3 ? drawn (350.0f, 1100.0f) : drawn (1000.0f, 4200.0f));
    constexpr Range filterRanges[] = { { "root", 140.0f, 240.0f }, { "resonance", 0.12f, 0.45f },
                                       { "cvDepth", 0.08f, 0.22f }, { "vowel", 0.3f, 2.8f } };
    for (auto& r : filterRanges)
        set (m.filter, r.id, drawn (r.low, r.high));
    set (m.filter, "level", 0.8f);

    const float attack = recipe == 4 ? drawn (0.12f, 0.35f) : drawn (0.003f, 0.025f);
    const float decay = drawn (0.12f, 0.6f);
    // Recipe 1 uses a fixed sustain and skips this draw. That is still repeatable, since the
    // recipe number itself comes from the seed.
    const float sustain = recipe == 1 ? 0.18f : drawn (0.45f, 0.75f);
    const float release = drawn (0.08f, 0.45f);
    // The two envelope types name their stages differently: adsr uses "decay" and contourBank
    // "decayA". Writing both spellings of values drawn beforehand gives either type the same
    // shape.
    for (const char* suffix : { "", "A" })
    {
        const juce::String s (suffix);
        set (m.envelope, ("attack" + s).toStdString(), attack);
        set (m.envelope, ("decay" + s).toStdString(), decay);
        set (m.envelope, ("sustain" + s).toStdString(), sustain);
        set (m.envelope, ("release" + s).toStdString(), release);
    }

    set (m.modulator, "rate", drawn (0.06f, 0.6f));
    set (m.modulator, "depth", drawn (1.0f, 2.5f));
    set (m.modulator, "level1", 2.0f);
    set (m.modulator, "scale", 1.5f);

    set (m.output, "level", 0.8f);
    set (m.output, "softClip", 0.1f);

    set (m.effect, "mix", 0.22f);
    set (m.effect, "feedback", 0.08f);
    set (m.effect, "space", 0.22f);
    set (m.effect, "position", 0.15f);
    set (m.effect, "fold", drawn (0.1f, 0.3f)); // drawn even without an effect
    set (m.effect, "depth", 0.25f);
}

// Fills the eight steps with a random walk along one scale row, so neighbouring notes stay close,
// and then pins a few steps to give the phrase a fixed frame.
void Recipe::setSequence()
{
    set (m.sequencer, "rate", drawn (95.0f, 180.0f));
    set (m.sequencer, "gateWidth", recipe == 4 ? 0.8f : 0.52f);
    set (m.sequencer, "range", 0.0f);
    set (m.sequencer, "direction", below (2) != 0 ? 0.0f : 2.0f);

    const auto& scale = scaleRows[below (4)];
    // Starts in the lower half of the row and moves by -1, 0 or +1 per step, held within 0..7. On
    // row 0, going from position 3 to 4 selects semitone 9, stored as 9 / 12 = 0.75. The walk
    // keeps moving under the pinned steps.
    int position = (int) below (4);
    for (int i = 0; i < 8; ++i)
    {
        position = std::clamp (position + (int) below (3) - 1, 0, 7);
        int semitone = scale[position];
        // The first step is the root and the fifth is 7 semitones above it. The last step takes
        // entry 0, 2 or 3 of the row, so row 0 ends on 0, 4 or 7.
        if (i == 0)
            semitone = 0;
        else if (i == 4)
            semitone = 7;
        else if (i == 7)
            semitone = scale[std::array { 0, 2, 3 }[below (3)]];

        // Steps 1, 2 and 5 always sound and use no draw. Each other step sounds for four of five
        // results, so no sequence is silent.
        const bool alwaysOn = i == 0 || i == 1 || i == 4;
        const bool gate = alwaysOn || below (5) != 0;
        const auto number = juce::String (i + 1);
        set (m.sequencer, ("step" + number).toStdString(), (float) semitone / 12.0f);
        set (m.sequencer, ("gate" + number).toStdString(), gate ? 1.0f : 0.0f);
    }
}

// Runs only for a named goal and overwrites the pitch, cutoff, envelope and sequencer values set
// earlier. It has to follow setBaseParameters and setSequence, and precede setStudioEffect, which
// reads the sequencer rate.
void Recipe::adjustForGoal()
{
    set (m.source, "coarse", goal == 1 ? -12.0f : 0.0f);

    if (goal == 1)
        set (m.filter, "cutoff", drawn (300.0f, 950.0f));
    else if (padGoal())
        set (m.filter, "cutoff", drawn (1200.0f, 3600.0f));
    else
        set (m.filter, "cutoff", drawn (1800.0f, 5500.0f));

    // Unlike in setBaseParameters, the draws here are inside the loop, so each spelling gets its
    // own values. Both passes run for either envelope type, which keeps the number of draws the
    // same.
    for (const char* suffix : { "", "A" })
    {
        const juce::String s (suffix);
        set (m.envelope, ("attack" + s).toStdString(), padGoal() ? drawn (0.45f, 1.5f) : 0.003f);
        set (m.envelope, ("decay" + s).toStdString(), percussiveGoal() ? drawn (0.08f, 0.22f) : 0.35f);
        // Zero sustain lets a percussive note die away through its short decay, however long the
        // gate stays open.
        set (m.envelope, ("sustain" + s).toStdString(), percussiveGoal() ? 0.0f : padGoal() ? 0.8f : 0.45f);
        set (m.envelope, ("release" + s).toStdString(), padGoal() ? 1.2f : percussiveGoal() ? 0.04f : 0.16f);
    }

    set (m.sequencer, "rate", padGoal() ? 60.0f : goal == 1 ? 110.0f : percussiveGoal() ? 130.0f : 118.0f);
    set (m.sequencer, "gateWidth", padGoal() ? 0.92f : percussiveGoal() ? 0.23f : 0.55f);
    // Flattens the melody to a single pitch but leaves the drawn gates alone, so the pattern is
    // carried by rhythm only.
    if (goal == 6)
        for (int i = 1; i <= 8; ++i)
            set (m.sequencer, ("step" + juce::String (i)).toStdString(), 0.0f);
}

// Draws from a local stream, so the number of values used here cannot disturb the main one. Each
// branch writes the parameters of one effect type.
void Recipe::setStudioEffect()
{
    std::uint64_t studio = seed ^ studioEffectSalt;
    auto u = [&studio] (float a, float b) { return nextRandomInRange (studio, a, b); };
    const auto e = m.effect;
    const bool big = bigSpace(), tight = tightSpace();

    // Drawn before the type is examined, so all three effects use up the same first value.
    const float mix = big ? u (0.32f, 0.46f) : tight ? u (0.12f, 0.22f) : u (0.2f, 0.34f);
    set (e, "mix", mix);

    if (m.effectType == T::echoAtlas)
    {
        // Percussive goals use division 0 or 1, and the others 1 to 3. The number indexes
        // echoDivisionFactors and is also stored as clockDivision, so the two must keep the same
        // order.
        const int division = percussiveGoal() ? (int) nextRandomBelow (studio, 2) : (int) nextRandomBelow (studio, 3) + 1;
        // The free-running time is drawn even when the sequencer replaces it, so tone, drive and
        // the rest match in both modes. For a self-playing percussive goal, rate 130 and division
        // 1 give 60 / 130 * 0.5, about 0.23 s.
        float time = big ? u (0.45f, 0.85f) : u (0.18f, 0.55f);
        if (selfPlaying)
            time = 60.0f / valueOf (m.sequencer, "rate") * echoDivisionFactors[(size_t) division];
        set (e, "time", time);
        set (e, "clockDivision", (float) division);
        set (e, "feedback", big ? u (0.35f, 0.5f) : tight ? u (0.14f, 0.26f) : u (0.22f, 0.38f));
        set (e, "tone", u (2200.0f, 7000.0f));
        set (e, "drive", u (0.04f, 0.18f));
        set (e, "wow", u (0.15f, 1.1f));
        set (e, "rate", u (0.06f, 0.32f));
        set (e, "crossfeed", u (0.25f, 0.85f));
        set (e, "spacing", u (0.12f, 0.8f));
        set (e, "head1", u (0.4f, 0.8f));
        set (e, "head2", u (0.18f, 0.5f));
        set (e, "head3", u (0.12f, 0.45f));
        set (e, "head4", u (0.35f, 0.75f));
        set (e, "freeze", 0.0f);
    }
    else if (m.effectType == T::aetherVault)
    {
        set (e, "predelay", u (0.008f, 0.045f));
        set (e, "size", big ? u (1.1f, 2.0f) : u (0.65f, 1.35f));
        set (e, "decay", big ? u (6.0f, 13.0f) : tight ? u (1.2f, 2.8f) : u (2.0f, 5.5f));
        set (e, "damping", u (2800.0f, 8500.0f));
        set (e, "lowCut", tight ? u (180.0f, 380.0f) : u (80.0f, 240.0f));
        set (e, "modDepth", u (0.2f, 1.3f));
        set (e, "modRate", u (0.05f, 0.35f));
        set (e, "diffusion", u (0.55f, 0.9f));
        set (e, "width", u (0.95f, 1.5f));
        set (e, "level", u (0.65f, 0.85f));
        set (e, "freeze", 0.0f);
    }
    else
    {
        // Reached only for triadFurnace, because build() calls this method just for the types in
        // isStudioEffect. A type added there needs its own branch.
        set (e, "lowDrive", tight ? u (0.2f, 0.42f) : u (0.12f, 0.35f));
        set (e, "midDrive", big ? u (0.15f, 0.3f) : u (0.2f, 0.48f));
        set (e, "highDrive", tight ? u (0.05f, 0.2f) : u (0.12f, 0.35f));
        set (e, "lowLevel", u (-2.0f, 0.0f));
        set (e, "midLevel", u (-3.0f, 0.0f));
        set (e, "highLevel", u (-4.0f, -0.5f));
        set (e, "lowSplit", u (120.0f, 400.0f));
        set (e, "highSplit", u (2300.0f, 6500.0f));
        set (e, "bias", u (-0.14f, 0.14f));
        set (e, "width", u (0.9f, 1.35f));
        // Replaces the mix set above with a lower range for big spaces. Otherwise the earlier
        // value is written again without another draw.
        set (e, "mix", big ? u (0.18f, 0.3f) : mix);
        set (e, "output", u (-6.0f, -4.0f));
        set (e, "style", (float) nextRandomBelow (studio, 3));
    }
}

void Recipe::setModulationEffect()
{
    // Restarting the stream makes these values depend on the seed, goal and effect type, not on
    // how many draws came before. Anything drawn from main after this point would continue the new
    // stream, so this has to stay the last step that draws.
    main = seed ^ modulationEffectSalt;
    const auto e = m.effect;
    set (e, "level", drawn (0.9f, 1.0f));
    set (e, "tone", drawn (6500.0f, 14000.0f));
    set (e, "rate", padGoal() ? drawn (0.12f, 0.55f) : drawn (0.12f, 1.1f));
    set (e, "mix", padGoal() ? drawn (0.35f, 0.55f) : drawn (0.22f, 0.4f));

    if (m.effectType == T::chromeCurrent)
    {
        set (e, "delay", drawn (0.65f, 3.0f));
        set (e, "depth", drawn (0.35f, 0.8f));
        set (e, "feedback", drawn (-0.55f, 0.55f));
        set (e, "stereo", drawn (45.0f, 150.0f));
        set (e, "lowCut", drawn (40.0f, 160.0f));
        set (e, "shape", drawn (0.0f, 0.5f));
        set (e, "polarity", (float) below (2));
    }
    else if (m.effectType == T::velvetChoir)
    {
        set (e, "delay", drawn (8.0f, 22.0f));
        set (e, "depth", drawn (1.2f, 4.5f));
        // Gives 2, 3 or 4 voices.
        set (e, "voices", (float) (below (3) + 2));
        set (e, "spread", drawn (0.45f, 1.0f));
        set (e, "feedback", drawn (0.02f, 0.2f));
        set (e, "width", drawn (1.0f, 1.5f));
        set (e, "wander", drawn (0.1f, 0.6f));
    }
    else
    {
        set (e, "delay", drawn (6.0f, 13.0f));
        set (e, "depth", drawn (1.0f, 5.0f));
        set (e, "ensemble", drawn (0.2f, 0.95f));
        set (e, "wander", drawn (0.1f, 0.6f));
        set (e, "stereo", drawn (60.0f, 160.0f));
        set (e, "shape", drawn (0.0f, 0.4f));
    }
}

// The connections Auto Patch does not know; not counted in the result.
void Recipe::addExtraCables()
{
    // Looks a port up by module id and port name, and yields an empty PortRef when the module was
    // not added.
    auto port = [this] (std::uint32_t id, std::string_view portId, PortDirection direction) {
        const auto* placement = rack.findPlacement (id);
        return placement != nullptr ? resolvePort (*placement, portId, direction) : PortRef {};
    };
    if (! selfPlaying)
        return;
    // Lets the keyboard shift the running sequence, as the self-playing tip promises.
    rack.connect (port (m.midi, "pitch", PortDirection::output), port (m.sequencer, "transpose", PortDirection::input));
    // The clock cable goes with the echo time that setStudioEffect derived from the sequencer
    // rate.
    if (m.effectType == T::echoAtlas && m.effect != 0)
        rack.connect (port (m.sequencer, "clock", PortDirection::output), port (m.effect, "clock", PortDirection::input));
}

// Describes the finished choices in words and stores the seed with them. The texts repeat
// decisions made elsewhere, such as signal order and control names, so they need changing together
// with those.
void Recipe::writeGuide()
{
    auto& guide = rack.guide;
    auto name = [] (ModuleType t) { return juce::String (getModuleDescriptor (t).displayName); };

    // Goal 1 with recipe 3 reads "Bass / Soft Bass / Self-playing". With goal 0 the first part is
    // left out.
    guide.title = (goal != 0 ? juce::String (goalNames[(size_t) goal]) + " / " : juce::String())
                  + recipeNames[(size_t) recipe] + " / " + (selfPlaying ? "Self-playing" : "MIDI keys");
    guide.seed = seed;
    guide.inspired = true;
    guide.selfPlaying = selfPlaying;

    guide.route = name (m.sourceType);
    // toneHorizon is listed after the VCA, while the other filters come before it.
    guide.route += m.filterType == T::toneHorizon ? " > VCA > " + name (m.filterType) : " > " + name (m.filterType) + " > VCA";
    if (m.effect != 0)
        guide.route += " > " + name (m.effectType);
    guide.route += " > MAIN OUTPUT";

    guide.tips[0] = selfPlaying ? selfPlayingTip : keysTip;

    // Names the filter's first two parameters, the same two that bindHostControls puts on controls
    // 2 and 3. Every type in the filters table therefore needs at least two, with the most useful
    // ones first.
    const auto filterParameters = getModuleDescriptor (m.filterType).parameters;
    guide.tips[1] = juce::String ("Explore ") + filterParameters[0].label + " and " + filterParameters[1].label + " on "
                    + name (m.filterType) + "; then envelope attack and decay.";

    // The first three branches and the modulation branch cover the effects that have their own
    // settings step. The last one serves both the remaining effects and a rack without any.
    if (m.effect != 0 && m.effectType == T::echoAtlas)
        guide.tips[2] = juce::String (selfPlaying ? "Echo follows the sequencer CLOCK. Explore CLOCK DIV, head levels and FEEDBACK."
                                                  : "Explore Echo TIME, head levels and FEEDBACK; patch CLOCK for sync.")
                        + studioTipEnd;
    else if (m.effect != 0 && m.effectType == T::aetherVault)
        guide.tips[2] = juce::String ("Explore Vault SIZE, DECAY and DRY / WET; FREEZE holds the existing tail.") + studioTipEnd;
    else if (m.effect != 0 && m.effectType == T::triadFurnace)
        guide.tips[2] = juce::String ("Explore Furnace's three DRIVE / LEVEL pairs and STYLE; ENV outputs can modulate the rack.")
                        + studioTipEnd;
    else if (m.effect != 0 && isModulationEffect (m.effectType))
        guide.tips[2] = "Explore RATE, DEPTH and DRY / WET on " + name (m.effectType)
                        + ". Short delays keep the live attack; MOTION is an LFO CV output. MAIN OUTPUT stays at 0.8.";
    else
        guide.tips[2] = "Change the LFO rate to hear movement. Each cable has a musical role; Undo returns to the previous rack.";
}

// Rack Controls 01..06 on the most useful parameters of the new rack.
void Recipe::bindHostControls()
{
    // Position in this list is the control number. An entry that cannot be resolved leaves its
    // slot untouched and does not move the later ones up.
    const auto* filterParameters = getModuleDescriptor (m.filterType).parameters.data();
    const struct { std::uint32_t module; std::string_view parameter; } bindings[] = {
        { m.source, "coarse" },
        { m.filter, filterParameters[0].id },
        { m.filter, filterParameters[1].id },
        { m.envelope, m.envelopeType == T::contourBank ? "decayA" : "decay" },
        { m.modulator, "rate" },
        { m.output, "level" },
    };
    for (size_t i = 0; i < std::size (bindings); ++i)
    {
        const auto* placement = rack.findPlacement (bindings[i].module);
        const int index = placement != nullptr ? findParameterIndex (placement->type, bindings[i].parameter) : -1;
        if (index < 0)
            continue;
        auto& slot = rack.hostControls[i];
        slot.module = placement->id;
        slot.type = placement->type;
        slot.parameter = (std::uint8_t) index;
        slot.reserved = true;
        // Takes the control's value from the parameter as it stands, so binding must come after
        // every step that sets parameters. Otherwise the control and the module would disagree.
        slot.value = normalisedParameterValue (*placement, index);
        slot.bindingGeneration = 0;
    }
}

// Runs the steps in the order they depend on: modules first, then base values, sequence, goal and
// effect, and finally cables, guide and controls. Of the current rack only the two id counters are
// carried over.
AssistantResult Recipe::build (const RackState& current)
{
    rack.nextModuleId = current.nextModuleId;
    rack.nextCableId = current.nextCableId;

    chooseModules();
    setBaseParameters();
    if (selfPlaying)
        setSequence();
    if (goal != 0)
        adjustForGoal();
    if (m.effect != 0 && isStudioEffect (m.effectType))
        setStudioEffect();
    if (m.effect != 0 && isModulationEffect (m.effectType))
        setModulationEffect();

    // The rack is moved out for cabling and must be put back from the result before the remaining
    // steps use it.
    auto patched = autoPatch (std::move (rack));
    rack = std::move (patched.state);
    addExtraCables();
    writeGuide();
    bindHostControls();

    AssistantResult result;
    result.primaryCount = patched.primaryCount;
    result.secondaryCount = patched.secondaryCount;
    // Reads the title while the rack is still here; the move into result.state has to come last.
    result.message = rack.guide.title + (selfPlaying ? " - playing now." : " - play your MIDI keyboard.");
    result.accepted = true;
    result.state = std::move (rack);
    return result;
}
} // namespace

// Checks the id counters before anything is built, so a refusal returns the current rack unchanged
// with a message. Each accepted request gets a fresh Recipe, so no stream or rack state passes
// from one call to the next.
AssistantResult inspirePatch (const RackState& current, const InspireOptions& options, std::uint64_t seed)
{
    if (current.nextModuleId == 0 || current.nextModuleId > lastInspireModuleId || current.nextCableId == 0
        || current.nextCableId > lastInspireCableId)
    {
        AssistantResult refused;
        refused.state = current;
        refused.message = "Patch identity space is exhausted.";
        return refused;
    }
    return Recipe (options, seed).build (current);
}

} // namespace vemla::orvek
