// Patch Doctor: the findings, their order and texts for the racks a user meets, live readings
// through a fake reader, and the reach set on long paths.

#include "workshop/PatchDoctor.h"

#include "support/WiringRacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// One finding as a test states it; module 0 stands for the rack as a whole. The detail text is
// left to the tests that check the wording.
struct Expected
{
    std::uint32_t module;
    const char* title;
    bool blocker;
};

void expectFindings (const std::vector<DoctorFinding>& findings, const std::vector<Expected>& expected,
                     const char* name)
{
    // A failed ASSERT leaves just this helper, which keeps the loop from indexing past a shorter
    // list; the calling test goes on.
    ASSERT_EQ (findings.size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (findings[i].moduleId, expected[i].module) << name << " #" << i;
        EXPECT_EQ (findings[i].title, expected[i].title) << name << " #" << i;
        EXPECT_EQ (findings[i].blocker, expected[i].blocker) << name << " #" << i;
    }
}

juce::String nameOf (ModuleType type)
{
    return getModuleDescriptor (type).displayName;
}
} // namespace

TEST (PatchDoctor, FindingsInOrderForTypicalRacks)
{
    // build wires a fresh rack, and findings lists what the doctor must say in order: in these
    // cases first the findings tied to a module, by rising id, then those of the whole rack.
    struct Case
    {
        const char* name;
        std::function<void (WiringRack&)> build;
        std::vector<Expected> findings;
    };
    // Module ids follow the order of add (1, 2, 3...).
    const Case cases[] = {
        { "empty rack", [] (WiringRack&) {}, { { 0, "No sound source", true }, { 0, "No main output", true } } },
        { "main output alone",
          [] (WiringRack& w) { w.add (ModuleType::audioOutput); },
          { { 1, "Output has no input", true }, { 0, "No sound source", true } } },
        { "vco, vcf, main output left only",
          [] (WiringRack& w)
          {
              // Declarators of one declaration run left to right, so vco is 1, vcf 2 and out 3.
              const auto vco = w.add (ModuleType::vco), vcf = w.add (ModuleType::vcf),
                         out = w.add (ModuleType::audioOutput);
              w.cable (vco, "saw", vcf, "audio");
              // LEFT alone counts as a connected output; RIGHT stays open.
              w.cable (vcf, "lowpass", out, "left");
          },
          { { 0, "No basic wiring blockers found", false } } },
        { "vco only into the cutoff of a filter off the path",
          [] (WiringRack& w)
          {
              const auto vco = w.add (ModuleType::vco), vcf = w.add (ModuleType::vcf);
              const auto noise = w.add (ModuleType::noise), out = w.add (ModuleType::audioOutput);
              // The filter feeds nothing, so the VCO is reported while the noise, cabled straight
              // to the output, is not. In the next case the filter does lead on to the output, and
              // there the same cutoff cable is enough.
              w.cable (vco, "saw", vcf, "cutoffCv");
              w.cable (noise, "pink", out, "left");
          },
          { { 1, "Source does not reach an output", true } } },
        { "any input of a stage on the path counts",
          [] (WiringRack& w)
          {
              const auto vco = w.add (ModuleType::vco), vcf = w.add (ModuleType::vcf);
              const auto noise = w.add (ModuleType::noise), out = w.add (ModuleType::audioOutput);
              w.cable (vco, "saw", vcf, "cutoffCv");
              w.cable (noise, "pink", vcf, "audio");
              w.cable (vcf, "lowpass", out, "left");
          },
          { { 0, "No basic wiring blockers found", false } } },
        { "path stops at a filter",
          [] (WiringRack& w)
          {
              const auto vco = w.add (ModuleType::vco), vcf = w.add (ModuleType::vcf);
              // Id 3, left without a cable. The filter at which the path stops gets no finding of
              // its own; the source and the output do.
              w.add (ModuleType::audioOutput);
              w.cable (vco, "saw", vcf, "audio");
          },
          { { 1, "Source does not reach an output", true }, { 3, "Output has no input", true } } },
        { "empty clip-cell",
          [] (WiringRack& w) { w.add (ModuleType::clipCell); },
          { { 1, "Source does not reach an output", true },
            { 1, "Sample player is empty", true },
            { 0, "No main output", true } } },
        { "vca with bias but no cv, envelope without gate",
          [] (WiringRack& w)
          {
              const auto vco = w.add (ModuleType::vco), vca = w.add (ModuleType::vca),
                         out = w.add (ModuleType::audioOutput);
              // Id 4 with no cable at all; it is reported for its open gate, not for its unused
              // output.
              w.add (ModuleType::adsr);
              // A bias of 1 does not silence the finding about the open CV input, though the
              // advice text names it as another way to open the VCA.
              w.rack.findPlacement (vca)->parameters[0] = 1.0f;
              w.cable (vco, "saw", vca, "audio");
              w.cable (vca, "audio", out, "left");
          },
          { { 2, "VCA has no envelope cable", true }, { 4, "Envelope has no gate", true } } },
        { "output level zero and a stopped carousel",
          [] (WiringRack& w)
          {
              const auto vco = w.add (ModuleType::vco), out = w.add (ModuleType::audioOutput);
              const auto carousel = w.add (ModuleType::voltageCarousel);
              w.cable (vco, "saw", out, "left");
              w.rack.findPlacement (out)->parameters[0] = 0.0f;
              // Looks the index up by id, comparing text rather than pointers. A placement keeps
              // its values in the descriptor's order, so the distance found in one fits the other.
              auto& run = w.rack.findPlacement (carousel)->parameters[(size_t) std::distance (
                  getModuleDescriptor (ModuleType::voltageCarousel).parameters.begin(),
                  std::find_if (getModuleDescriptor (ModuleType::voltageCarousel).parameters.begin(),
                                getModuleDescriptor (ModuleType::voltageCarousel).parameters.end(),
                                [] (auto& p) { return std::string_view (p.id) == "run"; }))];
              // 0.4 must count as stopped, so a test for exactly zero would not do.
              run = 0.4f;
          },
          { { 2, "Level is zero", true }, { 3, "Transport is stopped", true } } },
    };

    for (const auto& c : cases)
    {
        WiringRack w;
        c.build (w);
        // With an empty reader the doctor adds no live findings, which leaves the findings about
        // the rack itself to compare.
        const auto findings = runPatchDoctor (w.rack, {});
        expectFindings (findings, c.findings, c.name);
        // In these cases the no-blockers line stands first or not at all, so looking at the front
        // title is enough. Wrapping the literal in std::string makes this a comparison of text,
        // not of addresses.
        EXPECT_EQ (noDoctorBlockers (findings),
                   c.findings.front().title == std::string ("No basic wiring blockers found"))
            << c.name;
    }
}

TEST (PatchDoctor, DetailsNameTheModuleAndGiveAdvice)
{
    // Nothing is cabled, so the four modules give five findings in id order, two of them for the
    // clip player. That player counts as a sound source even while empty, which is why no line
    // about the whole rack follows.
    WiringRack w;
    w.add (ModuleType::audioOutput);
    const auto clip = w.add (ModuleType::clipCell);
    const auto vca = w.add (ModuleType::vca);
    const auto adsr = w.add (ModuleType::adsr);
    juce::ignoreUnused (clip, vca, adsr);

    const auto findings = runPatchDoctor (w.rack, {});
    const std::vector<juce::String> details = {
        nameOf (ModuleType::audioOutput) + ": connect the last audio stage to LEFT / RIGHT.",
        nameOf (ModuleType::clipCell) + ": follow its AUDIO output through VCF / VCA to MAIN OUTPUT.",
        nameOf (ModuleType::clipCell) + ": load an audio file before triggering it.",
        nameOf (ModuleType::vca) + ": connect envelope OUT to its CV input; a positive BIAS can also open it.",
        nameOf (ModuleType::adsr) + ": connect MIDI / sequencer GATE, not the pitch output.",
    };
    ASSERT_EQ (findings.size(), details.size());
    for (size_t i = 0; i < details.size(); ++i)
        EXPECT_EQ (findings[i].detail, details[i]) << i;

    expectFindings (runPatchDoctor ({}, {}), { { 0, "No sound source", true }, { 0, "No main output", true } },
                    "empty");
    EXPECT_EQ (runPatchDoctor ({}, {})[0].detail, "Add a VCO / synth or a loaded sample player.");
    EXPECT_EQ (runPatchDoctor ({}, {})[1].detail, "Add MAIN OUTPUT to send rack audio to the host.");

    WiringRack level;
    const auto out = level.add (ModuleType::audioOutput);
    // -0.0f compares equal to 0.0f, so a negative zero must count as level zero too. The finding
    // is at index 1 because the output's open input is reported first.
    level.rack.findPlacement (out)->parameters[0] = -0.0f;
    EXPECT_EQ (runPatchDoctor (level.rack, {})[1].detail,
               nameOf (ModuleType::audioOutput) + ": raise LEVEL to hear this stage.");
}

TEST (PatchDoctor, LiveLinesReadTheGateAndEnvelopeOutputs)
{
    WiringRack w;
    const auto midi = w.add (ModuleType::midiCv), vco = w.add (ModuleType::vco), vca = w.add (ModuleType::vca);
    const auto adsr = w.add (ModuleType::adsr), out = w.add (ModuleType::audioOutput);
    w.cable (midi, "pitch", vco, "pitch");
    w.cable (midi, "gate", adsr, "gate");
    w.cable (adsr, "envelope", vca, "cv");
    w.cable (vco, "saw", vca, "audio");
    w.cable (vca, "audio", out, "left");

    // Records each request, so the last check can prove that the doctor read the MIDI gate and the
    // envelope output once each, in this order, and no pitch or audio port.
    std::vector<std::pair<std::uint32_t, int>> asked;
    const OutputReader reader = [&] (std::uint32_t module, int port)
    {
        asked.emplace_back (module, port);
        // Different values per module show which reading landed in which line: 0 V on 16 channels
        // for MIDI, 7.25 V on one for the envelope.
        return module == midi ? OutputReading{ 0.0f, 16 } : OutputReading{ 7.25f, 1 };
    };
    const auto findings = runPatchDoctor (w.rack, reader);

    // Live lines are not blockers and come after the verdict on the wiring.
    expectFindings (findings,
                    { { 0, "No basic wiring blockers found", false },
                      { midi, "Live control signal", false },
                      { adsr, "Live control signal", false } },
                    "voice");
    EXPECT_EQ (findings[0].detail, "Play MIDI or run your sequencer. Live zero readings can be normal; this check does "
                                   "not prove every custom patch will sound.");
    // Voltages print with six decimals, and a zero reading still gets its line.
    EXPECT_EQ (findings[1].detail, "MIDI POLY CV: 0.000000 V / 16 channels. Zero can be normal between notes.");
    EXPECT_EQ (findings[2].detail,
               nameOf (ModuleType::adsr) + ": 7.250000 V / 1 channels. Zero can be normal between notes.");
    EXPECT_EQ (asked, (std::vector<std::pair<std::uint32_t, int>>{ { midi, w.out (midi, "gate").port },
                                                                   { adsr, w.out (adsr, "envelope").port } }));
}

TEST (PatchDoctor, LongPathsAndLargeModuleIds)
{
    // vco -> 61 filters -> output, cables added from the source on: one hop per pass of the reach set.
    WiringRack w;
    std::vector<std::uint32_t> chain{ w.add (ModuleType::vco) };
    for (int i = 0; i < 61; ++i)
        chain.push_back (w.add (ModuleType::vcf, 1 + i / 10));
    chain.push_back (w.add (ModuleType::audioOutput, 7));
    // The chain holds 63 modules and so needs 62 cables: the first starts at the VCO's saw, the
    // last (i = 61, 61 + 2 = 63) ends at the output's LEFT, and those between run from lowpass to
    // audio.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        w.cable (chain[i], i == 0 ? "saw" : "lowpass", chain[i + 1], i + 2 == chain.size() ? "left" : "audio");
    EXPECT_TRUE (noDoctorBlockers (runPatchDoctor (w.rack, {})));

    // Cutting the path in the middle leaves the source unheard.
    w.rack.cables.erase (w.rack.cables.begin() + 30);
    // Cable 30 joined the 30th filter to the 31st. The output still has its cable from the last
    // filter, so it is not reported, nor are the filters on either side of the cut.
    expectFindings (runPatchDoctor (w.rack, {}), { { chain.front(), "Source does not reach an output", true } }, "cut");

    // Module ids above 2^31 stay what they are.
    RackState big;
    // As a signed 32-bit number this id would be negative; the finding must give it back unsigned
    // and unchanged.
    addDefaultPatchModule (big, 0x80000005u, ModuleType::audioOutput, 0, 0);
    expectFindings (runPatchDoctor (big, {}),
                    { { 0x80000005u, "Output has no input", true }, { 0, "No sound source", true } }, "large id");
}
