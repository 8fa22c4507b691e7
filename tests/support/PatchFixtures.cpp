/*
 * Builds a rack by hand with distinct values in its guide, workshop, modules, banks, samples,
 * cables and host controls, so that a field lost or mixed up on its way through a patch shows in a
 * comparison. makeRichRack adds the modules first, then reaches them by id to change parameters
 * and attach banks and samples. The ids tie the parts together: buildWorkshop, the cables and the
 * bound host control refer to modules that makeRichRack numbers 1 to 8. normalisedRack passes a
 * rack through a RackStore, and describeProperties turns a tree node into text.
 */
#include "support/PatchFixtures.h"

#include "core/RackStore.h"
#include "hosted/grain/GrainBank.h"
#include "support/GrainBankFixtures.h"
#include "support/ValueTreeComparison.h"

namespace vemla::orvek::testing
{

namespace
{
SampleAssetReference makeSample (std::uint8_t storage, const char* location, const char* name, std::uint64_t frames,
                                 std::int32_t sampleRate, std::uint8_t channels)
{
    SampleAssetReference sample;
    sample.storage = storage;
    sample.location = juce::String::fromUTF8 (location);
    // Sixteen digits four times over make 64 characters. All samples share this hash, so the other
    // fields alone tell them apart.
    sample.hash = juce::String::repeatedString ("0123456789abcdef", 4);
    sample.name = juce::String::fromUTF8 (name);
    sample.frames = frames;
    sample.sampleRate = sampleRate;
    sample.channels = channels;
    return sample;
}

void buildWorkshop (WorkshopState& workshop)
{
    workshop.macros[0].name = "Sweep";
    // Ids and types have to agree with makeRichRack, where 3 is the vcf and 2 the vco. The pair
    // 0.1f, 0.9f rises and 0.75f, 0.25f falls, so swapped or sorted ends would show.
    workshop.macros[0].targets = { { 3, ModuleType::vcf, 0, 0.1f, 0.9f, 2.0f },
                                   { 2, ModuleType::vco, 1, 0.75f, 0.25f, 0.5f } };
    workshop.macros[2].name = juce::String::fromUTF8 ("R\xc3\xa4um");

    auto& a = workshop.scenes[0];
    a.name = "Calm";
    a.controls = { { 2, ModuleType::vco, 2, 0.3f }, { 3, ModuleType::vcf, 1, 0.4f } };
    a.macroValues = { 0.5f, 0.0f, 1.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.125f };

    auto& b = workshop.scenes[1];
    b.name = "Storm";
    b.controls = { { 2, ModuleType::vco, 2, 0.7f }, { 3, ModuleType::vcf, 1, 0.9f } };
    b.macroValues[1] = 0.75f;

    workshop.lockedModules = { 2, 5 };
    workshop.sceneA = 0;
    workshop.sceneB = 1;
    workshop.morphEnabled = true;
    workshop.morphCvModule = 8; // the lfo
    workshop.morphCvPort = 1;
    workshop.morphDepth = -1.5f;
}

std::shared_ptr<const SequencerBank> makeEditedBank()
{
    auto bank = makeDefaultSequencerBank();
    auto& step = bank.patterns[3].steps[2][5];
    step.gate = 1;
    step.note = 71;
    step.ratchet = 3;
    step.timingOffset = -20;
    step.condition = 4;
    bank.patterns[3].tracks[2].length = 7;
    bank.patterns[3].laneValues[1][4] = 99;
    // Eight entries against a chainLength of 5: the last three lie past that length and still hold
    // non-zero values.
    bank.chain = { 3, 1, 4, 1, 5, 2, 6, 5 };
    bank.repeats[3] = 4;
    bank.sceneMasks[2] = 0x8001;
    bank.currentPattern = 3;
    bank.chainLength = 5;
    bank.chainOn = 1;
    bank.recordOn = 1;
    bank.replace = 1;
    bank.armedTrack = 2;
    bank.fillMask = 0x0f0f; // not kept in a patch
    return makeSharedSequencerBank (bank);
}
} // namespace

RackState makeRichRack()
{
    RackState rack;
    // The escaped bytes need fromUTF8, as juce::String's plain char constructor expects ASCII.
    rack.guide.title = juce::String::fromUTF8 ("Glass Harbour \xe2\x80\x94 n\xc3\xa4ve");
    rack.guide.route = "MIDI > VCO > VCF > OUT";
    rack.guide.tips = { "Turn CUTOFF slowly.", "Morph the scenes.", juce::String::fromUTF8 ("\xe2\x99\xaa") };
    // The top bit is set, so this turns negative when carried as a signed 64-bit integer and has
    // to be cast back bit for bit.
    rack.guide.seed = 0xdeadbeefcafef00dULL;
    rack.guide.inspired = true;
    rack.guide.selfPlaying = true;
    rack.columns = 150;
    rack.rows = 3;
    rack.nextModuleId = 40;
    rack.nextCableId = 70;

    addDefaultPatchModule (rack, 1, ModuleType::midiCv, 0, 0);
    addDefaultPatchModule (rack, 2, ModuleType::vco, 10, 0);
    addDefaultPatchModule (rack, 3, ModuleType::vcf, 26, 0);
    addDefaultPatchModule (rack, 4, ModuleType::audioOutput, 40, 1);
    addDefaultPatchModule (rack, 5, ModuleType::matrixSequencer, 0, 2);
    addDefaultPatchModule (rack, 6, ModuleType::grainCitadel, 60, 0);
    addDefaultPatchModule (rack, 7, ModuleType::hitConstellation, 60, 1);
    addDefaultPatchModule (rack, 8, ModuleType::lfo, 12, 1);

    // findPlacement's result is used without a null check here and below, so these ids must
    // already have been added.
    auto& vco = *rack.findPlacement (2);
    vco.parameters[0] = -12.0f;
    vco.parameters[1] = 0.123456789f;
    vco.parameters[4] = 0.5f;

    rack.findPlacement (5)->sequencerBank = makeEditedBank();

    auto banks = std::make_shared<GrainBankSet>();
    banks->banks[0] = makeGrainBankBlob (1, 1, 123);
    banks->banks[2] = makeGrainBankBlob (3, 0, 0, 0);
    rack.findPlacement (6)->grainBanks = banks;

    auto& drums = rack.findPlacement (7)->samples;
    drums[0] = makeSample (0, "/home/a/kick.wav", "kick.wav", 48000, 48000, 1);
    // 12345678901 frames do not fit in 32 bits (at most 4294967295), so a narrowed count would
    // show.
    drums[3] = makeSample (1, "kits/snare \xc3\xa9.aif", "snare \xc3\xa9.aif", 12345678901ULL, 96000, 2);
    drums[7] = makeSample (0, "C:/Samples/hat.flac", "hat.flac", 100, 44100, 2);

    rack.cables = {
        { 11, 1, 0, 2, 0, 3 }, { 12, 2, 1, 3, 0, 0 }, { 13, 3, 0, 4, 0, 5 },
        { 14, 8, 1, 3, 1, 2 }, { 15, 5, 2, 7, 0, 1 },
    };

    auto& bound = rack.hostControls[0];
    bound.module = 2;
    bound.type = ModuleType::vco;
    bound.parameter = 0;
    bound.reserved = true;
    bound.value = 0.375f;
    bound.bindingGeneration = 7;           // not kept in a patch
    rack.hostControls[10].reserved = true; // reserved, unbound, at 0
    rack.hostControls[20].value = 0.5f;    // never bound, but moved

    buildWorkshop (rack.workshop);
    return rack;
}

// Order counts as well as kind: an int "id" followed by a text "type" gives "id:int type:text",
// and the reverse order gives another string.
juce::String describeProperties (const juce::ValueTree& node)
{
    juce::StringArray parts;
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        parts.add (name.toString() + ":" + propertyKindOf (node[name]));
    }
    return parts.joinIntoString (" ");
}

// The rack comes in by value and is moved into a store that lives for this call, so an lvalue
// passed in stays as it was.
RackState normalisedRack (RackState rack)
{
    RackStore store;
    store.replaceState (std::move (rack));
    return store.copyState();
}

} // namespace vemla::orvek::testing
