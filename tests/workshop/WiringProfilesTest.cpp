// The wiring profiles against the catalogue: every named port of every type exists in its
// direction with the kind its field promises; the roles and manual reasons by type; the lookups.

#include "workshop/WiringProfiles.h"

#include "core/RackModel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace vemla::orvek;

namespace
{
// One row per port field of a profile. The field name is there for the failure messages and for
// the one exception by name in the catalogue test. The id is a view, so the characters it points
// at must outlive the row.
struct NamedPort
{
    const char* field;
    std::string_view id;
    PortDirection direction;
    std::optional<PortKind> kind; // none: any kind
};

// Flattens a profile into twelve rows so the tests can loop over its port fields. A port field
// without a row here is skipped by the catalogue check and by the checks that a manual profile
// names nothing.
std::vector<NamedPort> namedPorts (const WiringProfile& p)
{
    using enum PortDirection;
    return {
        { "audioInLeft", p.audioInLeft, input, PortKind::audio },
        { "audioInRight", p.audioInRight, input, PortKind::audio },
        { "audioOutLeft", p.audioOutLeft, output, PortKind::audio },
        { "audioOutRight", p.audioOutRight, output, PortKind::audio },
        { "audioOutThird", p.audioOutThird, output, PortKind::audio },
        { "pitchIn", p.pitchIn, input, PortKind::pitch },
        { "pitchOut", p.pitchOut, output, PortKind::pitch },
        { "gateIn", p.gateIn, input, PortKind::gate },
        { "gateOut", p.gateOut, output, PortKind::gate },
        { "cvIn", p.cvIn, input, std::nullopt },
        { "modulationCvIn", p.modulationCvIn, input, std::nullopt },
        { "modulationOut", p.modulationOut, output, std::nullopt },
    };
}
} // namespace

TEST (WiringProfiles, EveryNamedPortExistsInTheCatalogueWithItsDirectionAndKind)
{
    // Types are walked by number and cast, which relies on the catalogue being numbered from 0
    // without gaps.
    for (int t = 0; t < numModuleTypes; ++t)
    {
        const auto type = (ModuleType) t;
        const auto& descriptor = getModuleDescriptor (type);
        const auto profile = getWiringProfile (type);
        for (const auto& named : namedPorts (profile))
        {
            // An empty id means the profile has no port for that purpose, so there is nothing to
            // look up.
            if (named.id.empty())
                continue;
            const auto index = findPortIndex (type, named.direction, named.id);
            // A negative index must stop the test here, because the next step uses it to fetch the
            // port. The assertion ends the whole test, so later types are not checked after such a
            // failure.
            ASSERT_GE (index, 0) << descriptor.id << " " << named.field << " " << named.id;
            const auto* port = descriptor.findPort (named.direction, index);
            ASSERT_NE (port, nullptr);
            // voltage-carousel's note voltage leaves through its CV output.
            const auto expected = type == ModuleType::voltageCarousel && std::string (named.field) == "pitchOut"
                                      ? std::optional (PortKind::cv)
                                      : named.kind;
            // The rows for cvIn, modulationCvIn and modulationOut carry no kind, so for them the
            // test ends at existence and direction.
            if (expected)
            {
                EXPECT_EQ (port->kind, *expected) << descriptor.id << " " << named.field << " " << named.id;
            }
        }

        // Manual types name no port and give a reason; the others give none.
        const bool isManual = profile.role == WiringRole::manual;
        // The comparison works both ways: a manual type without a reason fails, and so does a
        // wired type that has one.
        EXPECT_EQ (! profile.manualReason.empty(), isManual) << descriptor.id;
        for (const auto& named : namedPorts (profile))
        {
            if (isManual)
            {
                EXPECT_TRUE (named.id.empty()) << descriptor.id << " " << named.field;
            }
        }
    }
}

TEST (WiringProfiles, RolesAndManualReasonsByType)
{
    using enum WiringRole;
    // Both tables use raw type numbers, so renumbering ModuleType breaks them even when the
    // profiles are unchanged.
    const std::map<WiringRole, std::vector<int>> roles = {
        { midiNoteSource, { 0, 64 } },
        { soundSource, { 1, 8, 11, 12, 25, 26, 36, 39, 40, 44, 46, 47, 60, 65, 67, 70, 76, 87 } },
        { sampleSource, { 33, 42, 49 } },
        { filter, { 2, 73, 79, 80, 81, 82, 83 } },
        { vca, { 3, 48, 57 } },
        { mixer, { 5, 45, 62 } },
        { stereoEffect, { 13, 17, 30, 53, 54, 61, 63, 77, 78, 88, 90, 91, 92, 93, 94, 95, 96 } },
        { envelopeOrFunction, { 6, 14, 24, 50, 66, 86 } },
        { modulator, { 4, 71, 85 } },
        { sequencer, { 15, 18, 84 } },
        { pitchProcessor, { 21, 27, 72 } },
        { envelopeFollower, { 56 } },
        { mainOutput, { 7 } },
    };
    const std::map<std::string, std::vector<int>> reasons = {
        { "Utility routing depends on the intended modulation and gain.", { 9, 29, 32, 55 } },
        { "Splitters are optional: outputs already support cable fan-out.", { 10, 51 } },
        { "Cross-modulation needs a deliberate carrier/modulator pairing.", { 16 } },
        { "Sample/hold needs both a signal and a sampling trigger.", { 19 } },
        { "Logic needs a deliberate gate/clock relationship.", { 20, 34, 35, 37, 38, 52, 58, 59 } },
        { "Clock routing is left explicit so external clocking cannot stop a working sequence.",
          { 22, 23, 41, 43, 68 } },
        { "Switch/matrix routes depend on their current settings.", { 28, 31 } },
        { "MIDI expression/drum maps are performance-specific.", { 69, 74, 75 } },
        { "Memory needs separate writing and reading timing.", { 89 } },
    };

    // The tables are written by role and by reason for reading, then turned round here so the loop
    // below can look up a type directly.
    std::map<int, WiringRole> expectedRole;
    std::map<int, std::string> expectedReason;
    for (const auto& [role, types] : roles)
        for (auto t : types)
            expectedRole[t] = role;
    for (const auto& [reason, types] : reasons)
        for (auto t : types)
            expectedReason[t] = reason;
    // 70 types with a role and 27 with a reason make 97. This has to hold before the loop, because
    // operator[] on a type left out of both maps would insert a default role and compare against
    // that.
    ASSERT_EQ (expectedRole.size() + expectedReason.size(), (size_t) numModuleTypes);

    for (int t = 0; t < numModuleTypes; ++t)
    {
        const auto profile = getWiringProfile ((ModuleType) t);
        // Reasons are looked up with count, which inserts nothing. A type found there must have
        // the manual role, which is why the role table has no manual row.
        if (expectedReason.count (t) != 0)
        {
            EXPECT_EQ (profile.role, manual) << t;
            EXPECT_EQ (std::string (profile.manualReason), expectedReason[t]) << t;
        }
        else
        {
            EXPECT_EQ (profile.role, expectedRole[t]) << t;
        }
    }

    // 97 is the first number after the catalogue. An unknown number gets a manual profile with its
    // own reason and no ports, so a caller needs no separate range check.
    for (int t : { 97, 255 })
    {
        const auto profile = getWiringProfile ((ModuleType) t);
        EXPECT_EQ (profile.role, manual);
        EXPECT_EQ (profile.manualReason, "Unknown module: connect it manually.");
        for (const auto& named : namedPorts (profile))
            EXPECT_TRUE (named.id.empty()) << named.field;
    }
    // The reason passed in comes back unchanged, and a default-constructed profile starts with no
    // left audio input.
    EXPECT_EQ (manualWiringProfile ("why").manualReason, "why");
    EXPECT_EQ (manualWiringProfile ("why").role, manual);
    EXPECT_TRUE (WiringProfile{}.audioInLeft.empty());
}

// The index counts within one direction: the VCA's "audio" is 0 both as input and as output, and
// its "cv" is input 1.
TEST (WiringProfiles, FindPortIndexResolvesByDirectionAndExactId)
{
    using enum PortDirection;
    struct Case
    {
        ModuleType type;
        PortDirection direction;
        std::string_view id;
        int expected;
    };
    // The misses cover the wrong direction, an empty id, different case, a prefix and an unknown
    // type. The hitConstellation row passes its profile's pitchIn, which must be empty since a
    // named one would be found, so an unset field can go straight into the lookup and gives -1.
    const Case cases[] = {
        { ModuleType::vcf, output, "lowpass", 0 },
        { ModuleType::vcf, input, "lowpass", -1 },
        { ModuleType::vcf, input, "", -1 },
        { ModuleType::vcf, output, "", -1 },
        { ModuleType::vca, input, "audio", 0 },
        { ModuleType::vca, output, "audio", 0 },
        { ModuleType::vca, input, "cv", 1 },
        { ModuleType::vco, output, "saw", 1 },
        { ModuleType::vco, output, "Saw", -1 },
        { ModuleType::vco, output, "sa", -1 },
        { ModuleType::hitConstellation, input, getWiringProfile (ModuleType::hitConstellation).pitchIn, -1 },
        { (ModuleType) 97, input, "audio", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (findPortIndex (c.type, c.direction, c.id), c.expected) << (int) c.type << " " << c.id;

    // The sample players' trigger inputs differ.
    EXPECT_EQ (getWiringProfile (ModuleType::hitConstellation).gateIn, "trigger1");
    EXPECT_EQ (getWiringProfile (ModuleType::clipCell).gateIn, "trigger");
    EXPECT_EQ (getWiringProfile (ModuleType::sliceHarbor).pitchIn, "pitch");
}

TEST (WiringProfiles, MixerInputNamesAndEffectGroups)
{
    ModulePlacement mixer;
    mixer.type = ModuleType::mixer;
    // Channels count from 0 while the port names count from 1, so channel 3 is "in4".
    EXPECT_EQ (mixerInputPortName (mixer, 0), "in1");
    EXPECT_EQ (mixerInputPortName (mixer, 3), "in4");
    // The round trip ties the generated names to the catalogue: the name built for channel i must
    // resolve to input i. The temporary std::string lives until the comparison call is done.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (findPortIndex (ModuleType::mixer, PortDirection::input, mixerInputPortName (mixer, i).toStdString()),
                   i);

    // Running to 255 covers numbers beyond the catalogue, which must fall in neither group. The
    // two ranges touch at 93 and 94, so a bound that is off by one shows up here.
    for (int t = 0; t < 256; ++t)
    {
        const auto type = (ModuleType) t;
        EXPECT_EQ (isStudioEffectType (type), t >= 91 && t <= 93) << t;
        EXPECT_EQ (isModulationEffectType (type), t >= 94 && t <= 96) << t;
    }
}
