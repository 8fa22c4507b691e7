// The status line of each module type, from the read-out and the parameters.

#include "panels/painting/PanelStatusLine.h"

#include "editor/KnobValueText.h"
#include "panels/displays/DisplayTexts.h"

#include <cmath>

namespace vemla::orvek
{
namespace
{
// Indexed by semitone within the octave, starting at C, so an index has to be brought into 0 to 11
// first.
constexpr const char* noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
constexpr double middleCHz = 261.625565;

// Pads to at least the given number of digits; a longer number is kept whole. 7 with two digits
// becomes 07.
juce::String padded (int n, int digits)
{
    return juce::String (n).paddedLeft ('0', digits);
}

// The range is chosen before rounding, so 1234 gives 1.23 kHz while a value just under 1000 stays
// in Hz. The flag selects between two sets of decimals: 5.5 reads 5.500 Hz with it and 5.5 Hz
// without.
juce::String kiloOrHertz (double f, bool threeDecimalsBelowTen)
{
    if (f >= 1000.0)
        return fixedText (f * 0.001, 2) + " kHz";
    if (threeDecimalsBelowTen)
        return (f < 10.0 ? fixedText (f, 3) : fixedText (f, 1)) + " Hz";
    return (f < 100.0 ? fixedText (f, 1) : statusGeneralNumber (f)) + " Hz";
}

// Formats parameter 0, not firstKnobParameter, so it suits types whose first knob controls
// parameter 0. Without a knob formatter the caller's fixed word is shown.
juce::String firstKnobText (const PanelStatusSources& s, const char* withoutKnobs)
{
    if (! s.firstKnobText)
        return withoutKnobs;
    return s.firstKnobText (s.parameters[0]);
}

// The measured tempo wins when it is positive, otherwise parameter 1 is shown. Stored indices
// start at 0 and shown numbers at 1. With pattern 0 selected the text has P1; with the chain on
// and pattern 2 playing it has E1/P3.
juce::String sequencerText (const PanelStatusSources& s)
{
    const double tempo = s.readout > 0.0f ? s.readout : s.parameters[1];
    const int current = s.sequencerBank != nullptr ? s.sequencerBank->currentPattern : 0;
    juce::String pattern = "P" + juce::String (current + 1);
    if (s.sequencerBank != nullptr && s.sequencerBank->chainOn != 0 && s.playingPattern >= 0)
        pattern = "E" + juce::String (current + 1) + "/P" + juce::String (s.playingPattern + 1);

    // Track and step are used as array indices below, so the selection is clamped first; a
    // selection of -1 is shown as the first one.
    const int track = juce::jlimit (0, sequencerTracks - 1, s.selectedTrack);
    const int step = juce::jlimit (0, sequencerSteps - 1, s.selectedStep);
    // Without a bank the note comes from the default pattern, so the line still has a full text.
    const auto& steps = s.sequencerBank != nullptr ? s.sequencerBank->selectedPattern().steps
                                                   : makeDefaultSequencerPattern().steps;
    const int note = steps[(size_t) track][(size_t) step].note;
    return fixedText (tempo, 1) + " BPM  " + pattern + " T" + padded (track + 1, 2) + " S" + padded (step + 1, 2) + "  "
           + statusNoteName (note);
}

// The first knob's label and value, with its unit unless it is a time.
juce::String labelAndValue (const PanelStatusSources& s)
{
    const auto parameter = getParameterDescriptor (s.type, s.firstKnobParameter);
    // Both the descriptor and the formatter are needed; if either is missing the status line is
    // empty.
    if (! parameter || ! s.firstKnobText)
        return {};
    auto text = juce::String (parameter->label) + " " + s.firstKnobText (s.parameters[(size_t) s.firstKnobParameter]);
    const juce::String unit (parameter->unit);
    if (unit.isNotEmpty() && unit != "s")
        text << " " << unit;
    return text;
}
} // namespace

// Note 60 has remainder 0 and octave 60 / 12 - 1, which gives C4. Negative input is raised to 0
// first, because its remainder would be a negative array index.
juce::String statusNoteName (int midiNote)
{
    const int n = juce::jmax (0, midiNote);
    return juce::String (noteNames[n % 12]) + juce::String (n / 12 - 1);
}

// In JUCE zero decimals does not mean a whole number: it selects the default stream format with up
// to six significant digits, so 1234.5678 gives 1234.57.
juce::String statusGeneralNumber (double value)
{
    return juce::String (value, 0);
}

juce::String statusHertz (double hertz)
{
    return (hertz < 1000.0 ? fixedText (hertz, 1) : statusGeneralNumber (hertz)) + " Hz";
}

// The read-out means something different for each type: a frequency, a voltage, an index, a tempo
// or two packed numbers. Each case therefore decides for itself what counts as no reading and
// whether a knob value replaces it.
juce::String panelStatusText (const PanelStatusSources& s)
{
    const double r = s.readout;
    const auto& p = s.parameters;
    // Zero or less counts as no reading. That suits frequencies and tempos; the voltage cases
    // print r directly because zero and negative values are real results there.
    const auto readingOr = [r] (double fallback) { return r > 0.0 ? r : fallback; };
    const auto on = [&p] (int i) { return p[(size_t) i] >= 0.5f; };
    // Only the plus sign is added here, since a negative number brings its own minus: 7.5 gives
    // +7.50 st.
    const auto signedSemitones = [] (double v) { return (v >= 0.0 ? "+" : "") + fixedText (v, 2) + " st"; };

    switch (s.type)
    {
        case ModuleType::vco:
        case ModuleType::phaseAlloy:
        case ModuleType::tetraFoundry:
        case ModuleType::formantRidge:
            // Both parameters are semitones from middle C. A sum of 12 doubles the frequency and
            // shows 523.3 Hz.
            return statusHertz (readingOr (middleCHz * std::pow (2.0, ((double) p[0] + p[1]) / 12.0)));
        case ModuleType::swarmHelix:
            // Here parameter 1 is in cents, 1200 to the octave, and parameter 0 in semitones.
            return statusHertz (readingOr (middleCHz * std::pow (2.0, p[1] / 1200.0 + p[0] / 12.0)));
        case ModuleType::lfo: return fixedText (readingOr (p[0]), 2) + " Hz";
        // Parameter 1 scales the frequency: 0 gives 0.75 times parameter 0, 0.5 gives it unchanged
        // and 1 gives 1.25 times.
        case ModuleType::kineticSkin: return fixedText (readingOr (p[0] * (0.5 * p[1] + 0.75)), 1) + " Hz";
        case ModuleType::dustChoir:
        // The decimals follow the reading, not the number shown: a reading of 25 gives 25.0 Hz,
        // while a knob value of 25 without a reading gives 25.00 Hz.
        case ModuleType::chaosOrbit: return fixedText (readingOr (p[0]), r < 10.0 ? 2 : 1) + " Hz";
        case ModuleType::alloySwarm: return kiloOrHertz (readingOr (p[0]), false);
        case ModuleType::phaseAtlas: return kiloOrHertz (readingOr (p[0]), true);
        case ModuleType::undertoneArray:
            return r <= 0.0 ? juce::String ("-- Hz") : (r < 100.0 ? fixedText (r, 1) : statusGeneralNumber (r)) + " Hz";
        case ModuleType::spectrumVoice: return firstKnobText (s, "ENGINE");
        case ModuleType::resonantBody:
        case ModuleType::impactVoice: return firstKnobText (s, "MODEL");
        case ModuleType::granularField: return firstKnobText (s, "MODE");
        case ModuleType::matrixSequencer: return sequencerText (s);
        case ModuleType::sampleSlew:
        case ModuleType::logicArray:
        case ModuleType::windowScout: return fixedText (r, 2) + " V";
        case ModuleType::arcWeaver: return "BUS " + fixedText (r, 2) + " V";
        case ModuleType::dynamicTrace: return fixedText (r, 2) + " V ENV";
        case ModuleType::pitchCompass:
        {
            int n = roundHalfAway (r);
            // A rounded reading below 1 counts as none, and parameter 2 is then taken as an offset
            // from note 60: -3 gives 57, shown as A3.
            if (n < 1)
                n = roundHalfAway (p[2]) + 60;
            return statusNoteName (juce::jlimit (0, 127, n));
        }
        case ModuleType::clockwork:
        case ModuleType::ratioMesh: return r > 0.0 ? fixedText (r, 1) + " BPM" : juce::String ("--- BPM");
        case ModuleType::pulseOrchestra: return (on (18) ? "H " : "I ") + fixedText (readingOr (p[0]), 1) + " BPM";
        case ModuleType::midiPulseBridge:
            return (on (2) ? "H " : "M ") + (r > 0.0 ? fixedText (r, 1) + " BPM" : juce::String ("WAIT"));
        case ModuleType::harmonyGrid:
        {
            const int root = juce::jlimit (0, 11, roundHalfAway (p[0]));
            int notes = 0;
            // Parameters 6 to 17 are twelve switches, counted when on. The count shown is at least
            // 1, even with all of them off.
            for (int i = 6; i <= 17; ++i)
                notes += on (i) ? 1 : 0;
            return juce::String (noteNames[root]) + " / " + juce::String (juce::jmax (1, notes)) + " NOTES";
        }
        case ModuleType::pathfinder:
            return (on (0) ? "4>1  S" : "1>4  S") + juce::String (juce::jmax (1, roundHalfAway (r)));
        case ModuleType::clipCell:
            if (s.firstSampleEmpty)
                return "NO SAMPLE";
            return "POS " + juce::String (juce::roundToInt (100.0 * juce::jlimit (0.0, 1.0, r))) + "%";
        case ModuleType::gateJury: return juce::String (juce::jlimit (0, 4, roundHalfAway (r))) + " / 4";
        case ModuleType::sliceHarbor:
        {
            const int k = roundHalfAway (r);
            // Readings 1 to 8 name a slice; others fall back to parameter 0, which counts from 0.
            // Each slice has its own switch from parameter 7 up: reading 3 gives slice 2, shown as
            // S3, with its arrow taken from parameter 9.
            const int slice = k >= 1 && k <= 8 ? k - 1 : juce::jlimit (0, 7, roundHalfAway (p[0]));
            return "S" + juce::String (slice + 1) + (on (7 + slice) ? "  <" : "  >");
        }
        case ModuleType::hitConstellation:
        {
            const int k = roundHalfAway (r);
            // The same scheme as for the slices: 1 to 8 is a reading, and 0 leaves the choice to
            // parameter 0.
            const int cell = k >= 1 && k <= 8 ? k - 1 : juce::jlimit (0, 7, roundHalfAway (p[0]));
            return "CELL " + juce::String (cell + 1);
        }
        case ModuleType::waypointFunction:
        {
            const int k = juce::jlimit (0, 4, roundHalfAway (r));
            return k != 0 ? "STAGE " + juce::String (k) : juce::String ("IDLE");
        }
        case ModuleType::rasterMill:
        {
            // The read-out packs bits x 256 + division.
            const int k = roundHalfAway (r);
            // 2052 unpacks to 8 bits and division 4. If either part is out of range, both come
            // from the knobs, so the two numbers shown belong together; a reading of 0 takes that
            // way too.
            int bits = k / 256, division = k % 256;
            if (bits < 2 || bits > 16 || division < 1)
            {
                bits = juce::jlimit (2, 16, roundHalfAway (p[0]));
                division = juce::jlimit (1, 128, roundHalfAway (p[1]));
            }
            return juce::String (bits) + " bit / " + juce::String (division) + "x";
        }
        case ModuleType::midiExpressionBridge: return signedSemitones (r);
        case ModuleType::intervalLedger:
        {
            double v = r;
            // A reading near zero gives way to the knobs, parameter 0 in semitones and parameter 1
            // in hundredths: 7 and 50 give +7.50 st. If the knobs are near zero as well, the
            // reading stays.
            if (std::abs (r) < 0.0001)
            {
                const double knobs = p[0] + 0.01 * p[1];
                if (std::abs (knobs) >= 0.0001)
                    v = knobs;
            }
            return signedSemitones (v);
        }
        case ModuleType::midiControlBank:
        {
            // The read-out packs controller x 1000 + value 0..999.
            if (r <= 0.0)
                return "CC --";
            // A reading of 74500 splits into controller 74 and value 500, shown as CC 074 50%. The
            // value is what remains after the clamped controller is taken off, and 999 stands for
            // 100%.
            const int cc = juce::jlimit (0, 127, (int) (r / 1000.0));
            const int value = juce::jlimit (0, 999, roundHalfAway (r - 1000.0 * cc));
            return "CC " + padded (cc, 3) + " " + juce::String (juce::roundToInt (value * 100.0 / 999.0)) + "%";
        }
        case ModuleType::midiTriggerGrid: return juce::String (juce::jlimit (0, 8, roundHalfAway (r))) + " ACTIVE";
        case ModuleType::curveAtelier:
            return "A " + formatSeconds (p[0]) + (on (5) ? " / CYCLE" : " / TRIGGER");
        default: break;
    }
    // Reached by the types without a case above. Those without knobs get a fixed text, the others
    // the name and value of their first knob.
    if (! s.firstKnobText)
        return s.type == ModuleType::busBranch ? "4 CASCADED BUSES" : "BUFFERED 1 > 4";
    return labelAndValue (s);
}

} // namespace vemla::orvek
