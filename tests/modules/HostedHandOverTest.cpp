// The hand-over to the hosted pools: which input and parameter reaches which field of each
// type's record (found by the catalogue's ids, so a wrong index shows), the connected flags,
// rounding of stepped fields, spectrum-voice's voices, written outputs and their channel counts,
// the effects' readouts, grain-citadel's bank write-back and a module that has no pool slot.

#include "modules/HostedHandOver.h"
#include "hosted/grain/GrainCitadelPool.h"
#include "hosted/particle/ParticleLoomPool.h"
#include "hosted/spectrum/SpectrumVoicePool.h"
#include "support/GrainBankFixtures.h"
#include "support/ModuleReadings.h"
#include "support/ParameterLookup.h"
#include "support/Rig.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// A type's parameters and gathered inputs as the engine hands them to the record builders.
struct Bench
{
    ModuleType type;
    // Indexed in descriptor order, the same order the record builders read. The constructor fills
    // in the defaults, so a test states just the values it cares about.
    float parameters[maxParameters]{};
    // Starts out with the ports unconnected at 0 V, which the tests of unpatched behaviour rely
    // on.
    PortArray inputs{};

    explicit Bench (ModuleType t) : type (t)
    {
        const auto& list = getModuleDescriptor (type).parameters;
        for (size_t p = 0; p < list.size(); ++p)
            parameters[p] = list[p].defaultValue;
    }

    int parameterIndex (const char* id) const { return parameterIndexOf (type, id); }

    // Looks the port up by id and direction. An unknown id records a test failure and returns 0,
    // so the caller still indexes a valid port and the test runs on.
    int inputIndex (const char* id) const
    {
        for (auto& port : getModuleDescriptor (type).ports)
            if (port.direction == PortDirection::input && std::strcmp (port.id, id) == 0)
                return port.index;
        ADD_FAILURE() << "no input " << id;
        return 0;
    }

    float parameter (const char* id) const { return parameters[parameterIndex (id)]; }
    // Returns the bench itself so that settings can be chained, also inside a call to a record
    // builder. The value is stored as given, without clamping to the parameter's range.
    Bench& set (const char* id, float value)
    {
        parameters[parameterIndex (id)] = value;
        return *this;
    }

    // Channel n of the named input, as the cable delivered it.
    float volts (const char* id, int channel = 0) const { return inputs[(size_t) inputIndex (id)].voltages[channel]; }

    Bench& connect (const char* id, std::initializer_list<float> channelVolts)
    {
        auto& port = inputs[(size_t) inputIndex (id)];
        // Clearing first makes a second connect to the same input replace the earlier cable
        // instead of leaving old channels behind.
        port.clear();
        int n = 0;
        for (float v : channelVolts)
            port.voltages[n++] = v;
        port.channels = (std::uint8_t) n;
        // The flag marks the cable, not the voltage: an input connected at 0 V counts as patched,
        // and the flag tests depend on that.
        port.flag = 1;
        return *this;
    }

    // Every input connected with four channels, each value different from every other one and
    // from twice or five times any other one (so a swapped input or scale shows): port k carries
    // 1 + k/32 V on channel 0 and 10 V more per channel after it. Every parameter takes a
    // distinct value inside its range.
    Bench& distinct()
    {
        const int count = getModuleDescriptor (type).numInputs();
        for (int k = 0; k < count; ++k)
        {
            auto& port = inputs[(size_t) k];
            port.clear();
            for (int n = 0; n < 4; ++n)
                port.voltages[n] = 1.0f + (float) k / 32.0f + 10.0f * (float) n;
            port.channels = 4;
            port.flag = 1;
        }
        const auto& list = getModuleDescriptor (type).parameters;
        // The fraction runs from 1/(n + 3) to n/(n + 3) for n parameters, so neither end of a
        // range is used. With seven parameters that is 0.1 to 0.7.
        for (size_t p = 0; p < list.size(); ++p)
            parameters[p] =
                list[p].minimum + (list[p].maximum - list[p].minimum) * (float) (p + 1) / (float) (list.size() + 3);
        return *this;
    }
};

// Connecting exactly one input sets exactly its flag among a record's flags.
template <typename Record> struct FlagCase
{
    const char* input;
    // A pointer to member lets one helper read the same flag from different records and also
    // compare flags by identity.
    bool Record::*flag;
};

template <typename Record, typename Make>
void expectFlagsFollowConnections (ModuleType type, std::initializer_list<FlagCase<Record>> flags, Make make)
{
    {
        Bench none (type);
        const auto record = make (none);
        // With nothing connected each listed flag has to be clear, which catches a flag that is
        // stuck at true before the single-cable cases run.
        for (auto& f : flags)
            EXPECT_FALSE (record.*(f.flag)) << f.input << " unconnected";
    }
    for (auto& connected : flags)
    {
        Bench bench (type);
        // Connected at 0 V on purpose, so a flag derived from the voltage instead of the cable
        // fails.
        bench.connect (connected.input, { 0.0f });
        const auto record = make (bench);
        // The right-hand side is true for the connected input's own flag and false for the others,
        // so two swapped flags fail on both of their rows.
        for (auto& f : flags)
            EXPECT_EQ (record.*(f.flag), f.flag == connected.flag)
                << "only " << connected.input << " connected, flag of " << f.input;
    }
}
} // namespace

//==============================================================================
TEST (HostedHandOverRecords, SpectrumVoiceTakesChannelVOfEveryInputPerVoice)
{
    Bench b (ModuleType::spectrumVoice);
    b.distinct();
    for (int v = 0; v < 4; ++v)
    {
        // The voice number selects the channel read from the inputs, while the parameters are the
        // same for the four voices.
        const auto r = makeSpectrumVoiceInputs (b.parameters, b.inputs, v);
        SCOPED_TRACE ("voice " + std::to_string (v));
        // The pitch cable is in volts per octave and the note in semitones: 1 V adds 12, and 60 is
        // the note at 0 V with coarse and fine at zero.
        EXPECT_FLOAT_EQ (r.note, b.volts ("pitch", v) * 12.0f + 60.0f + b.parameter ("coarse") + b.parameter ("fine"));
        EXPECT_FLOAT_EQ (r.engine, b.parameter ("engine"));
        // This record takes its modulation inputs scaled so that 5 V becomes 1, while trigger and
        // level use 10 V for 1.
        EXPECT_FLOAT_EQ (r.engineCv, b.volts ("engineCv", v) * 0.2f);
        EXPECT_FLOAT_EQ (r.frequencyCv, b.volts ("frequencyCv", v) * 0.2f);
        EXPECT_FLOAT_EQ (r.harmonics, b.parameter ("harmonics"));
        EXPECT_FLOAT_EQ (r.harmonicsCv, b.volts ("harmonicsCv", v) * 0.2f);
        EXPECT_FLOAT_EQ (r.timbre, b.parameter ("timbre"));
        EXPECT_FLOAT_EQ (r.timbreCv, b.volts ("timbreCv", v) * 0.2f);
        EXPECT_FLOAT_EQ (r.morph, b.parameter ("morph"));
        EXPECT_FLOAT_EQ (r.morphCv, b.volts ("morphCv", v) * 0.2f);
        EXPECT_FLOAT_EQ (r.fmAmount, b.parameter ("fmAmount"));
        EXPECT_FLOAT_EQ (r.timbreAmount, b.parameter ("timbreAmount"));
        EXPECT_FLOAT_EQ (r.morphAmount, b.parameter ("morphAmount"));
        EXPECT_FLOAT_EQ (r.trigger, b.volts ("trigger", v) * 0.1f);
        // From voice 1 on the bench delivers more than 10 V, so those voices check the upper clamp
        // and voice 0 checks the scale.
        EXPECT_FLOAT_EQ (r.levelCv, std::min (b.volts ("levelCv", v) * 0.1f, 1.0f));
        EXPECT_FLOAT_EQ (r.decay, b.parameter ("decay"));
        EXPECT_FLOAT_EQ (r.colour, b.parameter ("colour"));
        EXPECT_FLOAT_EQ (r.level, b.parameter ("level"));
    }

    // A mono cable feeds every voice; a narrower one repeats its last channel.
    Bench narrow (ModuleType::spectrumVoice);
    // Voice 2 asks for a third channel that neither cable has. Pitch repeats its last, 2 V, giving
    // 2 * 12 + 60 = 84; the mono timbre cable gives 3 * 0.2 = 0.6.
    narrow.connect ("pitch", { 1.0f, 2.0f }).connect ("timbreCv", { 3.0f });
    const auto third = makeSpectrumVoiceInputs (narrow.parameters, narrow.inputs, 2);
    EXPECT_FLOAT_EQ (third.note, 84.0f);
    EXPECT_FLOAT_EQ (third.timbreCv, 0.6f);

    using R = SpectrumVoiceInputs;
    // The record type is named explicitly because it cannot be deduced from the nested braces of
    // the flag list; the lambda's type still is.
    expectFlagsFollowConnections<R> (ModuleType::spectrumVoice,
                                     { { "engineCv", &R::engineCvPatched },
                                       { "frequencyCv", &R::frequencyCvPatched },
                                       { "harmonicsCv", &R::harmonicsCvPatched },
                                       { "timbreCv", &R::timbreCvPatched },
                                       { "morphCv", &R::morphCvPatched },
                                       { "trigger", &R::triggerPatched },
                                       { "levelCv", &R::levelCvPatched } },
                                     [] (const Bench& bench)
                                     { return makeSpectrumVoiceInputs (bench.parameters, bench.inputs, 0); });
}

TEST (HostedHandOverRecords, SpectrumVoiceLevelCvAndPitchUnconnected)
{
    struct Case
    {
        const char* name;
        bool connected;
        float volts;
        float expected;
    };
    // Without a cable the level is full, while a connected 0 V closes it, so the builder has to
    // look at the flag and not at the voltage. In between, 10 V corresponds to 1, and values
    // outside 0 to 1 are clamped.
    const Case cases[] = {
        { "unconnected", false, 0.0f, 1.0f },      { "5 V", true, 5.0f, 0.5f },
        { "15 V clamps to 1", true, 15.0f, 1.0f }, { "-3 V clamps to 0", true, -3.0f, 0.0f },
        { "0 V connected", true, 0.0f, 0.0f },
    };
    for (auto& c : cases)
    {
        Bench b (ModuleType::spectrumVoice);
        if (c.connected)
            b.connect ("levelCv", { c.volts });
        EXPECT_FLOAT_EQ (makeSpectrumVoiceInputs (b.parameters, b.inputs, 0).levelCv, c.expected) << c.name;
    }

    Bench b (ModuleType::spectrumVoice);
    b.set ("coarse", -7.0f).set ("fine", 0.25f);
    // No pitch cable still means one voice, so the module sounds without any patching.
    EXPECT_EQ (spectrumVoiceCount (b.inputs), 1);
    // The unconnected pitch counts as 0 V: 60 - 7 + 0.25 = 53.25.
    EXPECT_FLOAT_EQ (makeSpectrumVoiceInputs (b.parameters, b.inputs, 0).note, 53.25f);
}

TEST (HostedHandOverRecords, ResonantBodyFieldsAndFlags)
{
    Bench b (ModuleType::resonantBody);
    b.distinct();
    const auto r = makeResonantBodyInputs (b.parameters, b.inputs);
    // A mono record: it reads channel 0, although the bench delivers four different ones. Apart
    // from strum, the control inputs are handed over in volts.
    EXPECT_FLOAT_EQ (r.audio, b.volts ("audio"));
    // The same conversion from volts to semitones as for spectrum-voice, with 60 at 0 V, but
    // frequency modulation stays separate in fm.
    EXPECT_FLOAT_EQ (r.note, b.volts ("pitch") * 12.0f + 60.0f + b.parameter ("coarse") + b.parameter ("fine"));
    EXPECT_FLOAT_EQ (r.fm, b.volts ("fm"));
    EXPECT_FLOAT_EQ (r.strum, b.volts ("strum") * 0.1f);
    EXPECT_FLOAT_EQ (r.structure, b.parameter ("structure"));
    EXPECT_FLOAT_EQ (r.structureCv, b.volts ("structureCv"));
    EXPECT_FLOAT_EQ (r.brightness, b.parameter ("brightness"));
    EXPECT_FLOAT_EQ (r.brightnessCv, b.volts ("brightnessCv"));
    EXPECT_FLOAT_EQ (r.damping, b.parameter ("damping"));
    EXPECT_FLOAT_EQ (r.dampingCv, b.volts ("dampingCv"));
    EXPECT_FLOAT_EQ (r.position, b.parameter ("position"));
    EXPECT_FLOAT_EQ (r.positionCv, b.volts ("positionCv"));
    EXPECT_FLOAT_EQ (r.fmAmount, b.parameter ("fmAmount"));
    EXPECT_FLOAT_EQ (r.level, b.parameter ("level"));

    // The switch turns on at exactly 0.5. The last row returns to 0 after two rows that are on,
    // and the same bench is reused throughout.
    for (auto [exciter, expected] : std::initializer_list<std::pair<float, bool>>{
             { 0.49f, false }, { 0.5f, true }, { 1.0f, true }, { 0.0f, false } })
        EXPECT_EQ (makeResonantBodyInputs (b.set ("internalExciter", exciter).parameters, b.inputs).internalExciter,
                   expected)
            << exciter;
}

TEST (HostedHandOverRecords, ParticleLoomFieldsFlagsAndRightNormalledToLeft)
{
    Bench b (ModuleType::particleLoom);
    b.distinct();
    const auto r = makeParticleLoomInputs (b.parameters, b.inputs);
    // Left and right carry different voltages here, so the normalling must not overwrite a right
    // input that has its own cable.
    EXPECT_FLOAT_EQ (r.left, b.volts ("left"));
    EXPECT_FLOAT_EQ (r.right, b.volts ("right"));
    EXPECT_FLOAT_EQ (r.time, b.parameter ("time"));
    EXPECT_FLOAT_EQ (r.timeCv, b.volts ("timeCv"));
    EXPECT_FLOAT_EQ (r.size, b.parameter ("size"));
    EXPECT_FLOAT_EQ (r.sizeCv, b.volts ("sizeCv"));
    EXPECT_FLOAT_EQ (r.shape, b.parameter ("shape"));
    EXPECT_FLOAT_EQ (r.shapeCv, b.volts ("shapeCv"));
    EXPECT_FLOAT_EQ (r.pitch, b.parameter ("pitch"));
    EXPECT_FLOAT_EQ (r.pitchCv, b.volts ("pitchCv"));
    EXPECT_FLOAT_EQ (r.density, b.parameter ("density"));
    EXPECT_FLOAT_EQ (r.densityCv, b.volts ("densityCv"));
    EXPECT_FLOAT_EQ (r.feedback, b.parameter ("feedback"));
    EXPECT_FLOAT_EQ (r.mix, b.parameter ("mix"));
    EXPECT_FLOAT_EQ (r.reverb, b.parameter ("reverb"));
    EXPECT_FLOAT_EQ (r.timeSpread, b.parameter ("timeSpread"));
    EXPECT_FLOAT_EQ (r.pitchSpread, b.parameter ("pitchSpread"));
    // Freeze is the one input of this record that is scaled, so that a 10 V gate becomes 1; the
    // CVs keep their volts.
    EXPECT_FLOAT_EQ (r.freeze, b.volts ("freeze") * 0.1f);
    EXPECT_FLOAT_EQ (r.level, b.parameter ("level"));

    Bench leftOnly (ModuleType::particleLoom);
    // The second channel must not turn up on the right: normalling copies the left input's channel
    // 0, so both sides read 3.5 V and the 9 V is ignored.
    leftOnly.connect ("left", { 3.5f, 9.0f });
    const auto normalled = makeParticleLoomInputs (leftOnly.parameters, leftOnly.inputs);
    EXPECT_FLOAT_EQ (normalled.left, 3.5f);
    EXPECT_FLOAT_EQ (normalled.right, 3.5f);

    using R = ParticleLoomInputs;
    expectFlagsFollowConnections<R> (ModuleType::particleLoom,
                                     { { "timeCv", &R::timeCvPatched },
                                       { "sizeCv", &R::sizeCvPatched },
                                       { "shapeCv", &R::shapeCvPatched },
                                       { "pitchCv", &R::pitchCvPatched } },
                                     [] (const Bench& bench)
                                     { return makeParticleLoomInputs (bench.parameters, bench.inputs); });
}

TEST (HostedHandOverRecords, TidalFunctionFieldsFlagsAndLevelCvWithoutCable)
{
    Bench b (ModuleType::tidalFunction);
    b.distinct();
    const auto r = makeTidalFunctionInputs (b.parameters, b.inputs);
    // Gates and the level CV are scaled by 0.1, while pitch and the remaining CVs stay in volts.
    EXPECT_FLOAT_EQ (r.trigger, b.volts ("trigger") * 0.1f);
    EXPECT_FLOAT_EQ (r.clock, b.volts ("clock") * 0.1f);
    EXPECT_FLOAT_EQ (r.pitch, b.volts ("pitch"));
    EXPECT_FLOAT_EQ (r.slope, b.parameter ("slope"));
    EXPECT_FLOAT_EQ (r.slopeCv, b.volts ("slopeCv"));
    EXPECT_FLOAT_EQ (r.shape, b.parameter ("shape"));
    EXPECT_FLOAT_EQ (r.shapeCv, b.volts ("shapeCv"));
    EXPECT_FLOAT_EQ (r.smoothness, b.parameter ("smoothness"));
    EXPECT_FLOAT_EQ (r.smoothCv, b.volts ("smoothCv"));
    EXPECT_FLOAT_EQ (r.shift, b.parameter ("shift"));
    EXPECT_FLOAT_EQ (r.shiftCv, b.volts ("shiftCv"));
    EXPECT_FLOAT_EQ (r.rate, b.parameter ("rate"));
    EXPECT_FLOAT_EQ (r.pitchAmount, b.parameter ("pitchAmount"));
    EXPECT_FLOAT_EQ (r.level, b.parameter ("level"));
    EXPECT_FLOAT_EQ (r.levelCv, b.volts ("levelCv") * 0.1f);

    Bench none (ModuleType::tidalFunction);
    const auto unconnected = makeTidalFunctionInputs (none.parameters, none.inputs);
    // Unlike spectrum-voice, a missing level cable gives 0 here and not 1. The cleared flag below
    // is what distinguishes it from a cable at 0 V.
    EXPECT_FLOAT_EQ (unconnected.levelCv, 0.0f);
    EXPECT_FALSE (unconnected.levelCvPatched);
    // 25 V would scale to 2.5 and has to be limited to 1. The unclamped scale is covered above,
    // where the bench's level voltage stays small.
    none.connect ("levelCv", { 25.0f });
    EXPECT_FLOAT_EQ (makeTidalFunctionInputs (none.parameters, none.inputs).levelCv, 1.0f);

    using R = TidalFunctionInputs;
    expectFlagsFollowConnections<R> (
        ModuleType::tidalFunction,
        { { "trigger", &R::triggerPatched }, { "clock", &R::clockPatched }, { "levelCv", &R::levelCvPatched } },
        [] (const Bench& bench) { return makeTidalFunctionInputs (bench.parameters, bench.inputs); });
}

TEST (HostedHandOverRecords, ChanceGardenFieldsAndFlags)
{
    Bench b (ModuleType::chanceGarden);
    b.distinct();
    const auto r = makeChanceGardenInputs (b.parameters, b.inputs);
    // The two clocks and the reset are scaled by 0.1; the CVs further down are passed in volts.
    // Length, model, range and scale are rounded to whole numbers and have their own test below.
    EXPECT_FLOAT_EQ (r.tClock, b.volts ("tClock") * 0.1f);
    EXPECT_FLOAT_EQ (r.xClock, b.volts ("xClock") * 0.1f);
    EXPECT_FLOAT_EQ (r.reset, b.volts ("reset") * 0.1f);
    EXPECT_FLOAT_EQ (r.rate, b.parameter ("rate"));
    EXPECT_FLOAT_EQ (r.rateCv, b.volts ("rateCv"));
    EXPECT_FLOAT_EQ (r.bias, b.parameter ("bias"));
    EXPECT_FLOAT_EQ (r.biasCv, b.volts ("biasCv"));
    EXPECT_FLOAT_EQ (r.jitter, b.parameter ("jitter"));
    EXPECT_FLOAT_EQ (r.jitterCv, b.volts ("jitterCv"));
    EXPECT_FLOAT_EQ (r.pulseWidth, b.parameter ("pulseWidth"));
    EXPECT_FLOAT_EQ (r.spread, b.parameter ("spread"));
    EXPECT_FLOAT_EQ (r.spreadCv, b.volts ("spreadCv"));
    // Steps stays a continuous value in this record, despite its name, and is handed over without
    // rounding.
    EXPECT_FLOAT_EQ (r.steps, b.parameter ("steps"));
    EXPECT_FLOAT_EQ (r.stepsCv, b.volts ("stepsCv"));
    EXPECT_FLOAT_EQ (r.dejaVu, b.parameter ("dejaVu"));
    EXPECT_FLOAT_EQ (r.level, b.parameter ("level"));

    using R = ChanceGardenInputs;
    expectFlagsFollowConnections<R> (
        ModuleType::chanceGarden,
        { { "tClock", &R::tClockPatched }, { "xClock", &R::xClockPatched }, { "reset", &R::resetPatched } },
        [] (const Bench& bench) { return makeChanceGardenInputs (bench.parameters, bench.inputs); });
}

TEST (HostedHandOverRecords, VectorFoldFields)
{
    Bench b (ModuleType::vectorFold);
    b.distinct();
    const auto r = makeVectorFoldInputs (b.parameters, b.inputs);
    EXPECT_FLOAT_EQ (r.carrier, b.volts ("carrier"));
    EXPECT_FLOAT_EQ (r.modulator, b.volts ("modulator"));
    EXPECT_FLOAT_EQ (r.algorithm, b.parameter ("algorithm"));
    EXPECT_FLOAT_EQ (r.algorithmCv, b.volts ("algorithmCv"));
    EXPECT_FLOAT_EQ (r.timbre, b.parameter ("timbre"));
    EXPECT_FLOAT_EQ (r.timbreCv, b.volts ("timbreCv"));
    EXPECT_FLOAT_EQ (r.carrierDrive, b.parameter ("carrierDrive"));
    EXPECT_FLOAT_EQ (r.modulatorDrive, b.parameter ("modulatorDrive"));
    // Coarse and fine are summed in semitones without the offset of 60 that note carries
    // elsewhere, and the pitch voltage travels in a field of its own.
    EXPECT_FLOAT_EQ (r.transpose, b.parameter ("coarse") + b.parameter ("fine"));
    EXPECT_FLOAT_EQ (r.pitch, b.volts ("pitch"));
    EXPECT_FLOAT_EQ (r.level, b.parameter ("level"));
}

TEST (HostedHandOverRecords, GranularFieldFieldsRightNormalAndFreeze)
{
    Bench b (ModuleType::granularField);
    b.distinct();
    const auto r = makeGranularFieldInputs (b.parameters, b.inputs);
    EXPECT_FLOAT_EQ (r.left, b.volts ("left"));
    EXPECT_FLOAT_EQ (r.right, b.volts ("right"));
    EXPECT_FLOAT_EQ (r.position, b.parameter ("position"));
    EXPECT_FLOAT_EQ (r.positionCv, b.volts ("positionCv"));
    EXPECT_FLOAT_EQ (r.size, b.parameter ("size"));
    EXPECT_FLOAT_EQ (r.sizeCv, b.volts ("sizeCv"));
    EXPECT_FLOAT_EQ (r.pitch, b.parameter ("pitch"));
    EXPECT_FLOAT_EQ (r.pitchCv, b.volts ("pitchCv"));
    EXPECT_FLOAT_EQ (r.density, b.parameter ("density"));
    EXPECT_FLOAT_EQ (r.densityCv, b.volts ("densityCv"));
    EXPECT_FLOAT_EQ (r.texture, b.parameter ("texture"));
    EXPECT_FLOAT_EQ (r.dryWet, b.parameter ("dryWet"));
    EXPECT_FLOAT_EQ (r.spread, b.parameter ("spread"));
    EXPECT_FLOAT_EQ (r.feedback, b.parameter ("feedback"));
    EXPECT_FLOAT_EQ (r.reverb, b.parameter ("reverb"));
    // The trigger is handed over in volts here, where particle-loom's freeze gate is scaled to 1.
    EXPECT_FLOAT_EQ (r.trigger, b.volts ("trigger"));
    // No parameter or input of the bench feeds this field; with the other values all set to
    // distinct ones it still has to read 1.
    EXPECT_FLOAT_EQ (r.outputGain, 1.0f);

    Bench leftOnly (ModuleType::granularField);
    leftOnly.connect ("left", { -2.5f });
    EXPECT_FLOAT_EQ (makeGranularFieldInputs (leftOnly.parameters, leftOnly.inputs).right, -2.5f);

    struct Case
    {
        const char* name;
        float parameter;
        bool connected;
        float gateVolts;
        float expected;
    };
    // The result is the larger of the parameter and the gate times 0.2. So 10 V gives 2 with no
    // upper clamp, 2.5 V gives 0.5 and beats 0.3, 1 V gives 0.2 and loses, and -5 V gives -1,
    // which leaves a parameter of 0 in place.
    const Case cases[] = {
        { "10 V gate over parameter 0.3", 0.3f, true, 10.0f, 2.0f },
        { "0 V gate leaves parameter 0.3", 0.3f, true, 0.0f, 0.3f },
        { "1 V gate under parameter 0.3", 0.3f, true, 1.0f, 0.3f },
        { "2.5 V gate over parameter 0.3", 0.3f, true, 2.5f, 0.5f },
        { "negative gate leaves parameter 0", 0.0f, true, -5.0f, 0.0f },
        { "unconnected", 0.7f, false, 0.0f, 0.7f },
    };
    for (auto& c : cases)
    {
        Bench f (ModuleType::granularField);
        f.set ("freeze", c.parameter);
        if (c.connected)
            f.connect ("freeze", { c.gateVolts });
        EXPECT_FLOAT_EQ (makeGranularFieldInputs (f.parameters, f.inputs).freeze, c.expected) << c.name;
    }
}

TEST (HostedHandOverRecords, GrainCitadelFieldsCvsAndFlags)
{
    Bench b (ModuleType::grainCitadel);
    b.distinct();
    // This builder takes the inputs alone. The module's parameters are not part of this record.
    const auto r = makeGrainCitadelInputs (b.inputs);
    EXPECT_FLOAT_EQ (r.left, b.volts ("left"));
    EXPECT_FLOAT_EQ (r.right, b.volts ("right"));
    EXPECT_FLOAT_EQ (r.inVca, b.volts ("inVca"));
    EXPECT_FLOAT_EQ (r.outVca, b.volts ("outVca"));
    EXPECT_FLOAT_EQ (r.hold, b.volts ("hold"));
    EXPECT_FLOAT_EQ (r.trigger, b.volts ("trigger"));
    EXPECT_FLOAT_EQ (r.vOct, b.volts ("vOct"));
    EXPECT_FLOAT_EQ (r.aux, b.volts ("aux"));
    // The position in this list is the index into the record's cvs and cvPatched, so the order is
    // part of what is tested.
    const char* cvs[] = { "posiCv", "sizeCv", "pitchCv", "densCv", "shapeCv", "fdbkCv", "panCv", "mixCv", "spaceCv" };
    for (size_t k = 0; k < 9; ++k)
    {
        EXPECT_FLOAT_EQ (r.cvs[k], b.volts (cvs[k])) << cvs[k];
        EXPECT_TRUE (r.cvPatched[k]) << cvs[k];
    }

    // Left alone is not normalled to the right here; each flag follows its own cable.
    Bench leftOnly (ModuleType::grainCitadel);
    leftOnly.connect ("left", { 4.0f }).connect ("densCv", { 1.0f });
    const auto mono = makeGrainCitadelInputs (leftOnly.inputs);
    EXPECT_FLOAT_EQ (mono.right, 0.0f);
    EXPECT_FALSE (mono.rightPatched);
    EXPECT_FALSE (mono.auxPatched);
    // densCv is entry 3 of the list above and the one CV with a cable, so the other eight flags
    // have to stay clear.
    for (size_t k = 0; k < 9; ++k)
        EXPECT_EQ (mono.cvPatched[k], k == 3) << cvs[k];

    // Both cables carry 0 V, which shows that these flags too follow the connection and not the
    // signal.
    leftOnly.connect ("right", { 0.0f }).connect ("aux", { 0.0f });
    const auto stereo = makeGrainCitadelInputs (leftOnly.inputs);
    EXPECT_TRUE (stereo.rightPatched);
    EXPECT_TRUE (stereo.auxPatched);
}

TEST (HostedHandOverRecords, EffectsTakeInputsZeroToSevenAndTheRightFlag)
{
    // Six types share one builder and one generic record, so the mapping is by input index and the
    // input ids matter only for the right flag.
    for (auto type : { ModuleType::echoAtlas, ModuleType::aetherVault, ModuleType::triadFurnace,
                       ModuleType::chromeCurrent, ModuleType::velvetChoir, ModuleType::driftEnsemble })
    {
        Bench b (type);
        b.distinct();
        const auto r = makeEffectInputs (b.inputs);
        const int count = getModuleDescriptor (type).numInputs();
        for (int k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ (r.inputs[(size_t) k], k < count ? b.inputs[(size_t) k].voltages[0] : 0.0f)
                << getModuleDescriptor (type).id << " input " << k;
        EXPECT_TRUE (r.rightPatched);

        Bench leftOnly (type);
        // The right flag is tested per type, since the shared record must still find the right
        // input of each one.
        leftOnly.connect ("left", { 1.0f });
        EXPECT_FALSE (makeEffectInputs (leftOnly.inputs).rightPatched) << getModuleDescriptor (type).id;
    }
}

TEST (HostedHandOverRecords, SteppedFieldsRoundHalfAwayFromZeroWithinTheirTables)
{
    struct Case
    {
        ModuleType type;
        const char* parameter;
        float value;
        std::int32_t expected;
    };
    // Builds the record for the bench's type and picks the field that belongs to the parameter id.
    // In each branch the last alternative catches every other name, so a new case with another
    // parameter needs its own comparison here.
    const auto stepped = [] (const Bench& b, const char* id) -> std::int32_t
    {
        // Turned into a string so that the comparisons below look at the text and not at pointer
        // values.
        const std::string name = id;
        switch (b.type)
        {
        case ModuleType::resonantBody:
        {
            const auto r = makeResonantBodyInputs (b.parameters, b.inputs);
            return name == "model" ? r.model : r.polyphony;
        }
        case ModuleType::particleLoom:
            return makeParticleLoomInputs (b.parameters, b.inputs).media;
        case ModuleType::tidalFunction:
        {
            const auto r = makeTidalFunctionInputs (b.parameters, b.inputs);
            return name == "mode"         ? r.mode
                   : name == "outputMode" ? r.outputMode
                   : name == "range"      ? r.range
                                          : r.clockRatio;
        }
        case ModuleType::chanceGarden:
        {
            const auto r = makeChanceGardenInputs (b.parameters, b.inputs);
            return name == "length" ? r.length : name == "model" ? r.model : name == "range" ? r.range : r.scale;
        }
        case ModuleType::vectorFold:
            return makeVectorFoldInputs (b.parameters, b.inputs).carrierShape;
        case ModuleType::granularField:
        {
            const auto r = makeGranularFieldInputs (b.parameters, b.inputs);
            return name == "mode" ? r.mode : r.quality;
        }
        default:
            // Lies outside the expected values, so a type added to the table without a branch
            // above fails instead of passing by accident.
            return -99;
        }
    };
    // Halves on an even whole number tell the rounding modes apart: 2.5 has to give 3 and 0.5 has
    // to give 1, where rounding to even gives 2 and 0, and truncation fails on the same rows.
    // Whole values such as 5 and 0 have to come through unchanged.
    const Case cases[] = {
        { ModuleType::resonantBody, "model", 2.5f, 3 },         { ModuleType::resonantBody, "model", 2.49f, 2 },
        { ModuleType::resonantBody, "model", 5.0f, 5 },         { ModuleType::resonantBody, "polyphony", 3.5f, 4 },
        { ModuleType::resonantBody, "polyphony", 1.0f, 1 },     { ModuleType::particleLoom, "media", 1.5f, 2 },
        { ModuleType::particleLoom, "media", 0.4f, 0 },         { ModuleType::tidalFunction, "mode", 1.5f, 2 },
        { ModuleType::tidalFunction, "outputMode", 2.6f, 3 },   { ModuleType::tidalFunction, "range", 0.5f, 1 },
        { ModuleType::tidalFunction, "clockRatio", 15.5f, 16 }, { ModuleType::tidalFunction, "clockRatio", 0.2f, 0 },
        { ModuleType::chanceGarden, "length", 1.0f, 1 },        { ModuleType::chanceGarden, "length", 12.5f, 13 },
        { ModuleType::chanceGarden, "model", 5.5f, 6 },         { ModuleType::chanceGarden, "range", 0.5f, 1 },
        { ModuleType::chanceGarden, "scale", 4.5f, 5 },         { ModuleType::vectorFold, "carrierShape", 2.5f, 3 },
        { ModuleType::vectorFold, "carrierShape", 0.0f, 0 },    { ModuleType::granularField, "mode", 2.5f, 3 },
        { ModuleType::granularField, "quality", 1.5f, 2 },
    };
    for (auto& c : cases)
    {
        Bench b (c.type);
        b.set (c.parameter, c.value);
        EXPECT_EQ (stepped (b, c.parameter), c.expected)
            << getModuleDescriptor (c.type).id << " " << c.parameter << " = " << c.value;
    }
}

//==============================================================================
TEST (HostedHandOverRig, EachTypeWritesItsOutputsWithFlagAndOneChannel)
{
    struct Case
    {
        ModuleType type;
        // How many outputs, counted from index 0, the module marks as written; later outputs of
        // the type, if it has them, keep a flag of 0.
        int written;
    };
    const Case cases[] = {
        { ModuleType::resonantBody, 2 },  { ModuleType::particleLoom, 2 },  { ModuleType::tidalFunction, 4 },
        { ModuleType::chanceGarden, 7 },  { ModuleType::vectorFold, 2 },    { ModuleType::granularField, 2 },
        { ModuleType::grainCitadel, 2 },  { ModuleType::echoAtlas, 8 },     { ModuleType::aetherVault, 4 },
        { ModuleType::triadFurnace, 5 },  { ModuleType::chromeCurrent, 5 }, { ModuleType::velvetChoir, 5 },
        { ModuleType::driftEnsemble, 5 },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        const auto module = rig.add (c.type);
        // Polyphonic cables into every input: only their channel 0 counts, the outputs stay mono.
        const int inputs = getModuleDescriptor (c.type).numInputs();
        // Limited by the number of outputs the source has, so a type with more inputs than that
        // leaves its remaining ones unconnected.
        for (int i = 0; i < std::min (inputs, source.numOutputs()); ++i)
        {
            rig.connect (source.id(), i, module, i);
            source.set (i, 3.0f, 6);
        }
        const int outputs = RackEngine::outputCountOf (c.type);
        // Stops the test if engine and catalogue disagree, because the watches below are made for
        // exactly this many outputs.
        ASSERT_EQ (outputs, getModuleDescriptor (c.type).numOutputs()) << getModuleDescriptor (c.type).id;
        std::vector<int> watched;
        for (int o = 0; o < outputs; ++o)
            watched.push_back (rig.watch (module, o));

        const auto out = rig.renderSamples (3);
        for (int o = 0; o < outputs; ++o)
        {
            // Each watch holds one port state per rendered sample; the last of the three is
            // examined.
            const auto& port = out.ports[(size_t) watched[(size_t) o]].back();
            EXPECT_EQ (port.flag, o < c.written ? 1 : 0) << getModuleDescriptor (c.type).id << " output " << o;
            // Checked for unwritten outputs too: six-channel inputs must not widen any output of
            // these types.
            EXPECT_EQ (port.channels, 1) << getModuleDescriptor (c.type).id << " output " << o;
        }
    }
}

TEST (HostedHandOverRig, SpectrumVoicePlaysOneVoicePerPitchChannelUpToFour)
{
    struct Case
    {
        const char* name;
        int pitchChannels; // 0: unconnected
        int voices;
    };
    // The count follows the pitch cable, with at least one voice and at most four, so 8 and 16
    // channels both give 4.
    const Case cases[] = {
        { "unconnected", 0, 1 }, { "mono", 1, 1 },  { "three", 3, 3 },
        { "four", 4, 4 },        { "eight", 8, 4 }, { "sixteen", 16, 4 },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        const auto voice = rig.add (ModuleType::spectrumVoice);
        if (c.pitchChannels > 0)
        {
            rig.connect (source.id(), 0, voice, 0);
            source.set (0, 1.0f, c.pitchChannels);
        }
        // A wide cable elsewhere does not add voices.
        rig.connect (source.id(), 1, voice, 4);
        // Sixteen channels on input 4 would raise the count to four if the widest input decided,
        // as it does for harmonic-basin. The unconnected and mono rows would then fail.
        source.set (1, 2.0f, 16);
        const int main = rig.watch (voice, 0), aux = rig.watch (voice, 1);
        const auto out = rig.renderSamples (2);
        for (int w : { main, aux })
        {
            EXPECT_EQ (out.ports[(size_t) w].back().channels, c.voices) << c.name;
            EXPECT_EQ (out.ports[(size_t) w].back().flag, 1) << c.name;
        }
    }
}

TEST (HostedHandOverRig, EffectsReadOutTheirMainParameter)
{
    struct Case
    {
        ModuleType type;
        const char* parameter;
        float value;
        float readout;
    };
    // Echo-atlas shows its time in milliseconds, so 0.375 s reads 375. The other types show the
    // parameter's value unchanged.
    const Case cases[] = {
        { ModuleType::echoAtlas, "time", 0.375f, 375.0f },  { ModuleType::echoAtlas, "time", 2.0f, 2000.0f },
        { ModuleType::aetherVault, "decay", 12.5f, 12.5f }, { ModuleType::triadFurnace, "midDrive", 0.8f, 0.8f },
        { ModuleType::chromeCurrent, "rate", 3.0f, 3.0f },  { ModuleType::velvetChoir, "rate", 0.5f, 0.5f },
        { ModuleType::driftEnsemble, "rate", 7.0f, 7.0f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        const auto module = rig.add (c.type);
        // The temporary bench serves just to translate the parameter id into its index.
        rig.setParameter (module, Bench (c.type).parameterIndex (c.parameter), c.value);
        rig.renderSamples (1);
        EXPECT_FLOAT_EQ (readoutOf (rig, module), c.readout) << getModuleDescriptor (c.type).id;
    }

    // The other pooled types leave the readout word alone.
    Rig rig;
    const auto loom = rig.add (ModuleType::particleLoom);
    // The module needs its engine slot before slotIndex can name the readout word to write to.
    rig.apply();
    // A value planted by hand: if the module wrote a readout during the two samples, it would be
    // overwritten.
    rig.engine().readouts.readouts[rig.slotIndex (loom)].store (-4.0f);
    rig.renderSamples (2);
    EXPECT_EQ (readoutOf (rig, loom), -4.0f);
}

namespace
{
// A grain-citadel whose pool holds a bank stored with mode 1 and time 2, recalled at its next sample.
struct ReloadingCitadel
{
    static constexpr std::uint64_t token = 77;
    // Declared before id, whose initialiser adds the module to this rig; members are initialised
    // in order of declaration.
    Rig rig;
    std::uint32_t id = rig.add (ModuleType::grainCitadel);
    GrainBankSet banks;

    ReloadingCitadel()
    {
        // The three starting values differ from those the reload brings, time 0 to 2, mode 3 to 1
        // and hold 0 to 1, so each write-back can be seen.
        rig.setParameter (id, 20, 0.0f); // time
        rig.setParameter (id, 21, 3.0f); // mode
        rig.setParameter (id, 22, 0.0f); // hold
        // Gives the module its slot and parameters before the token is written into that slot
        // below.
        rig.apply();
        banks.banks[0] = makeGrainBankBlob (1, 2);
        // Slot and pool receive the same token, and the feedback record is expected to carry it as
        // well, which ties a reload to the bank set it came from.
        rig.slot (id).grainBankToken = token;
        rig.engine().grainCitadelPool->loadBanks (id, &banks, token);
    }

    std::array<float, 3> timeModeHold()
    {
        // Time, mode, hold: the same order as the expected and values arrays of ParameterFeedback,
        // so the tests can compare them directly.
        return { rig.slot (id).parameters[20], rig.slot (id).parameters[21], rig.slot (id).parameters[22] };
    }
};
} // namespace

TEST (HostedHandOverRig, GrainCitadelReloadSetsTimeModeHoldAndQueuesOneFeedback)
{
    ReloadingCitadel citadel;
    const auto before = citadel.timeModeHold();
    EXPECT_EQ (before, (std::array<float, 3>{ 0.0f, 3.0f, 0.0f }));

    const int left = citadel.rig.watch (citadel.id, 0);
    // A single sample has to be enough for the recall and for its write-back into the slot's
    // parameters.
    const auto out = citadel.rig.renderSamples (1);
    EXPECT_EQ (out.ports[(size_t) left][0].flag, 1);
    // Time and mode come from the stored bank. Hold becomes 1 although it was set to 0 before, so
    // the reload also switches hold on.
    EXPECT_EQ (citadel.timeModeHold(), (std::array<float, 3>{ 2.0f, 1.0f, 1.0f }));

    ParameterFeedback feedback;
    ASSERT_TRUE (citadel.rig.engine().popFeedback (feedback));
    EXPECT_EQ (feedback.moduleId, citadel.id);
    EXPECT_EQ (feedback.grainBankToken, ReloadingCitadel::token);
    // The record carries the values from before the reload next to the new ones, so expected has
    // to match the copy taken before the render.
    EXPECT_EQ (feedback.expected, before);
    EXPECT_EQ (feedback.values, (std::array<float, 3>{ 2.0f, 1.0f, 1.0f }));

    // The recall happened once: later samples send nothing more.
    citadel.rig.renderSamples (64);
    EXPECT_FALSE (citadel.rig.engine().popFeedback (feedback));
    EXPECT_EQ (citadel.timeModeHold(), (std::array<float, 3>{ 2.0f, 1.0f, 1.0f }));
}

TEST (HostedHandOverRig, GrainCitadelKeepsReloadedValuesWhenTheFeedbackRingIsFull)
{
    ReloadingCitadel citadel;
    auto& engine = citadel.rig.engine();
    ParameterFeedback filler;
    // An id that differs from the citadel's, so its feedback would stand out among the fillers.
    filler.moduleId = 999;
    int queued = 0;
    // Pushes until the ring refuses, so the test does not depend on its capacity.
    while (engine.pushFeedback (filler))
        ++queued;
    ASSERT_GT (queued, 0);

    citadel.rig.renderSamples (1);
    // The slot's parameters are updated even though the feedback cannot be queued: the write-back
    // must not hang on the push succeeding.
    EXPECT_EQ (citadel.timeModeHold(), (std::array<float, 3>{ 2.0f, 1.0f, 1.0f }));

    ParameterFeedback feedback;
    int popped = 0;
    while (engine.popFeedback (feedback))
    {
        EXPECT_EQ (feedback.moduleId, 999u);
        ++popped;
    }
    // Equal counts, with fillers alone among them, show that the reload neither squeezed its own
    // record in nor pushed a queued one out.
    EXPECT_EQ (popped, queued);
}

TEST (HostedHandOverRig, AModuleWithoutAPoolSlotIsSilent)
{
    // A pool that is full refuses the third particle-loom: it gets no engine slot and no output.
    Rig rig;
    TestSource source (rig);
    const auto first = rig.add (ModuleType::particleLoom);
    const auto second = rig.add (ModuleType::particleLoom);
    const auto third = rig.add (ModuleType::particleLoom);
    for (auto loom : { first, second, third })
        rig.connect (source.id(), 0, loom, 0);
    source.set (0, 5.0f);
    // Slots are assigned here, so the checks on the pool and on slotOf have to come after it.
    rig.apply();
    EXPECT_EQ (rig.engine().particleLoomPool->usedSlotCount(), 2);
    EXPECT_GE (rig.slotOf (second), 0);
    // A negative slot means the module is in the rig but has no place in the engine. Slot 0 is
    // valid, hence the comparison with 0 above.
    EXPECT_LT (rig.slotOf (third), 0);

    // Watching the refused module is allowed and yields ports at 0 V with the flag clear, the same
    // as an output that is not written.
    const int refused = rig.watch (third, 0), kept = rig.watch (second, 0);
    auto out = rig.renderSamples (4);
    for (auto& port : out.ports[(size_t) refused])
    {
        EXPECT_EQ (port.voltages[0], 0.0f);
        EXPECT_EQ (port.flag, 0);
    }
    EXPECT_EQ (out.ports[(size_t) kept].back().flag, 1);

    // A slot that lost its pool entry hands over all the same and gets zeros, still marked written.
    rig.engine().particleLoomPool->removeModule (second);
    out = rig.renderSamples (2);
    EXPECT_EQ (out.ports[(size_t) kept].back().voltages[0], 0.0f);
    // The flag separates the two kinds of silence: here the output is written with zeros, while
    // the refused module's output above is not written at all.
    EXPECT_EQ (out.ports[(size_t) kept].back().flag, 1);
}
