/*
 * Turns two sixteen-bar halves into a piece of 64 bars with one loop over four sections. Each turn
 * parses the section's tune and chords at its own start tick and appends the results to running
 * lists, some in every section, others just in first playings or repeats. Those lists then become
 * the parts, while melody and chords are also returned on their own.
 */
#include "tools/songs/Songs.h"

#include <string>

namespace songs {

using namespace artwork;

// The Minuet in G major from the Notebook for Anna Magdalena Bach (attributed to Christian
// Petzold), with both halves repeated as written: harpsichord melody over a soft string
// chord and a cello on each bar's root; in the repeats a flute joins the melody and the
// harpsichord's left hand breaks the chords.
Arranged minuetInG()
{
    const Meter meter{3, 4};
    // The bars add up when a note without a length takes the last one given: "D5/4 G4/8 A4 B4 C5"
    // is one beat plus four halves, three beats in all.
    const std::string partA =
        "D5/4 G4/8 A4 B4 C5 | D5/4 G4 G4 | E5/4 C5/8 D5 E5 F#5 | G5/4 G4 G4 | "
        "C5/4 D5/8 C5 B4 A4 | B4/4 C5/8 B4 A4 G4 | F#4/4 G4/8 A4 B4 G4 | A4/2. | "
        "D5/4 G4/8 A4 B4 C5 | D5/4 G4 G4 | E5/4 C5/8 D5 E5 F#5 | G5/4 G4 G4 | "
        "C5/4 D5/8 C5 B4 A4 | B4/4 C5/8 B4 A4 G4 | A4/4 B4/8 A4 G4 F#4 | G4/2. | ";
    const std::string partB =
        "B5/4 G5/8 A5 B5 G5 | A5/4 D5/8 E5 F#5 D5 | G5/4 E5/8 F#5 G5 D5 | C#5/4 B4/8 C#5 A4/4 | "
        "A4/8 B4 C#5 D5 E5 F#5 | G5/4 F#5 E5 | F#5/4 A4 C#5 | D5/2. | "
        "D5/4 G4/8 F#4 G4/4 | E5/4 G4/8 F#4 G4/4 | D5/4 C5 B4 | A4/8 G4 F#4 G4 A4/4 | "
        "D4/8 E4 F#4 G4 A4 B4 | C5/4 B4 A4 | B4/8 D5 G4/4 F#4 | G4/2. | ";
    // Chords change within a bar where the tune asks for it: in "D/4 G/2" the D carries the F#4 on
    // beat one, and the G carries G4 and B4 on beats two and three.
    const std::string chordsA = "G/2. | G/2. | C/2. | G/2. | Am/2. | G/2. | D/4 G/2 | D/2. | "
                                "G/2. | G/2. | C/2. | G/2. | Am/2. | G/2. | D7/2. | G/2. | ";
    const std::string chordsB = "G/2. | D/2. | Em/2. | A7/2. | A7/2. | Em/2. | D/4 A7/2 | D/2. | "
                                "G/2. | C/2. | G/2. | D7/2. | D/2. | Am/2. | G/2 D7/4 | G/2. | ";

    // Holds for both halves, in notes as in chords. A longer text would run into the next section,
    // and a shorter one would leave a gap.
    const uint32_t section = 16 * meter.barTicks();
    const uint32_t beat = meter.beatTicks();
    // Sections in playing order: A, A again, B, B again.
    const std::string sectionNotes[] = {partA, partA, partB, partB};
    // Read with the same index as the notes above, so both arrays must keep the same order and the
    // four entries the loop counts on.
    const std::string sectionChords[] = {chordsA, chordsA, chordsB, chordsB};
    std::vector<Note> melody, flute, harpsichordLeft, strings, cello;
    std::vector<ChordSpan> allChords;
    for (int i = 0; i < 4; ++i) {
        // The sections start after 0, 16, 32 and 48 bars.
        const uint32_t at = uint32_t(i) * section;
        const std::vector<Note> tune = parseNotes(sectionNotes[i], meter, at);
        const std::vector<ChordSpan> chords = parseChords(sectionChords[i], meter, at);
        // Sections 1 and 3 are the second playings.
        const bool repeat = i % 2 == 1;
        // The list so far goes first, so the sections stay in time order.
        melody = joined({melody, tune});
        allChords = joined({allChords, chords});
        // The accompaniment alternates: flute and left hand play in the repeats, the string chords
        // in the first playings.
        if (repeat) {
            flute = joined({flute, tune});
            harpsichordLeft =
                joined({harpsichordLeft, brokenChords(chords, parsePitch("G2"), beat, {0, 2, 1})});
        } else {
            strings = joined({strings, blockChords(chords, parsePitch("G3"), 0)});
        }
        cello = joined({cello, brokenChords(chords, parsePitch("G2"), 3 * beat, {0})});
    }

    Arranged a;
    Song& song = a.song;
    song.title = "Minuet in G (Petzold)";
    song.format = 0;
    song.meter = meter;
    song.beatsPerMinute = 116;
    song.ritardandoBars = 2;
    // The left hand shares program 6 with the melody but has a channel of its own, so its lower
    // volume and different pan leave the melody's settings alone.
    song.parts = {
        Part{.name = "Harpsichord",
             .channel = 0,
             .program = 6,
             .volume = 100,
             .pan = 60,
             .velocity = 90,
             .gate = 0.9,
             .notes = melody},
        Part{.name = "Flute",
             .channel = 1,
             .program = 73,
             .volume = 76,
             .pan = 80,
             .velocity = 78,
             .gate = 0.9,
             .notes = flute},
        Part{.name = "Harpsichord left hand",
             .channel = 2,
             .program = 6,
             .volume = 78,
             .pan = 48,
             .velocity = 70,
             .gate = 0.85,
             .notes = harpsichordLeft},
        Part{.name = "Strings",
             .channel = 3,
             .program = 49,
             .volume = 70,
             .pan = 40,
             .velocity = 56,
             .gate = 0.97,
             .notes = strings},
        Part{.name = "Cello",
             .channel = 4,
             .program = 42,
             .volume = 96,
             .pan = 70,
             .velocity = 84,
             .gate = 0.9,
             .notes = cello},
    };
    // The flute is left out here, as it doubles notes this list already holds.
    a.melody = melody;
    a.chords = allChords;
    return a;
}

} // namespace songs
