/*
 * Assembles a sixteen-bar theme from four-bar phrases and plays it three times with changing
 * instruments. Two lambdas deliver the tune and the chords of a given pass, already moved to its
 * start tick, and the parts pick the passes they play in. The closing bar is built separately and
 * appended to the parts that sound in it.
 */
#include "tools/songs/Songs.h"

#include <string>

namespace songs {

using namespace artwork;

// Beethoven's theme in D major, written an octave below where the melody instruments play it.
// Three passes of the sixteen bars: oboe over sustained strings, flute over broken piano
// chords, trumpet over pulsing strings; then a closing chord.
Arranged odeToJoy()
{
    const Meter meter{4, 4};
    // A length stays in force across the bar line: the second bar gives none and still holds four
    // quarter notes.
    const std::string phraseA =
        "F#4/4 F#4 G4 A4 | A4 G4 F#4 E4 | D4 D4 E4 F#4 | F#4/4. E4/8 E4/2 | ";
    // Differs from the first phrase in its last bar alone, which closes on D4 instead of resting
    // on E4.
    const std::string phraseA2 =
        "F#4/4 F#4 G4 A4 | A4 G4 F#4 E4 | D4 D4 E4 F#4 | E4/4. D4/8 D4/2 | ";
    const std::string phraseB =
        "E4/4 E4 F#4 D4 | E4/4 F#4/8 G4 F#4/4 D4 | E4/4 F#4/8 G4 F#4/4 E4 | D4/4 E4 A3/2 | ";
    // The chord text below must follow this same order of phrases, four bars each.
    const std::string theme = phraseA + phraseA2 + phraseB + phraseA2;

    const std::string chordsA = "D/1 | A/2 D/4 A/4 | D/1 | D/2 A/2 | ";
    const std::string chordsA2 = "D/1 | A/2 D/4 A/4 | D/1 | A7/2 D/2 | ";
    const std::string chordsB = "A/2 D/2 | A/2 D/2 | A/2 D/4 A/4 | Bm/4 E7/4 A7/2 | ";
    const std::string themeChords = chordsA + chordsA2 + chordsB + chordsA2;

    // Passes 0, 1 and 2 start after 0, 16 and 32 bars, and 3 * pass is the start of the closing
    // bar.
    const uint32_t pass = 16 * meter.barTicks();
    const uint32_t beat = meter.beatTicks();
    // The shift by 12 semitones lifts the written F#4 to F#5 without moving it in time.
    auto melody = [&](int n) {
        return shifted(parseNotes(theme, meter, uint32_t(n) * pass), 0, 12);
    };
    auto chords = [&](int n) { return parseChords(themeChords, meter, uint32_t(n) * pass); };
    // Kept apart from the chords of the passes so that each part can end with its own figure or a
    // held chord.
    const std::vector<ChordSpan> ending = parseChords("D/1 |", meter, 3 * pass);
    const int padLow = parsePitch("F#3");
    const int pianoLow = parsePitch("D3");
    const int bassLow = parsePitch("E2");

    Arranged a;
    Song& song = a.song;
    song.title = "Ode to Joy (Beethoven)";
    song.format = 1;
    song.meter = meter;
    song.beatsPerMinute = 108;
    song.ritardandoBars = 2;
    // The trumpet's final D5 bypasses the octave shift and is written at sounding pitch, matching
    // the theme's last D4 once raised. The accompaniment patterns fit the 4/4 bar: the piano's
    // four half-beat steps fill two beats, so they fit twice, while the bass goes from steps of
    // two beats in the first pass to single beats in the others.
    song.parts = {
        Part{.name = "Oboe",
             .channel = 0,
             .program = 68,
             .volume = 100,
             .pan = 54,
             .velocity = 92,
             .gate = 0.9,
             .notes = melody(0)},
        Part{.name = "Flute",
             .channel = 1,
             .program = 73,
             .volume = 105,
             .pan = 74,
             .velocity = 96,
             .gate = 0.88,
             .notes = melody(1)},
        Part{.name = "Trumpet",
             .channel = 2,
             .program = 56,
             .volume = 92,
             .pan = 64,
             .velocity = 90,
             .gate = 0.86,
             .notes = joined({melody(2), parseNotes("D5/1 |", meter, 3 * pass)})},
        Part{.name = "Strings",
             .channel = 3,
             .program = 48,
             .volume = 80,
             .pan = 40,
             .velocity = 62,
             .gate = 0.98,
             .notes =
                 joined({blockChords(chords(0), padLow, 0), blockChords(chords(2), padLow, beat),
                         blockChords(ending, padLow, 0)})},
        Part{.name = "Piano",
             .channel = 4,
             .program = 0,
             .volume = 84,
             .pan = 88,
             .velocity = 66,
             .gate = 0.95,
             .notes = joined({brokenChords(chords(1), pianoLow, beat / 2, {0, 2, 3, 2}),
                              blockChords(ending, pianoLow, 0)})},
        Part{.name = "Bass",
             .channel = 5,
             .program = 32,
             .volume = 100,
             .pan = 64,
             .velocity = 88,
             .gate = 0.85,
             .notes = joined({brokenChords(chords(0), bassLow, 2 * beat, {0}),
                              brokenChords(chords(1), bassLow, beat, {0, 2}),
                              brokenChords(chords(2), bassLow, beat, {0, 2, 3, 2}),
                              brokenChords(ending, bassLow, 4 * beat, {0})})},
    };
    // Both lists stop after the third pass, at 48 bars. The closing bar is in neither, so melody
    // and chords still cover the same stretch.
    a.melody = joined({melody(0), melody(1), melody(2)});
    a.chords = joined({chords(0), chords(1), chords(2)});
    return a;
}

} // namespace songs
