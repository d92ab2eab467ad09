/*
 * Builds one arrangement from short note and chord texts. The texts are joined into two passes and
 * parsed at tick offsets counted in bars, and the resulting lists feed both the instrument parts
 * and the separate melody and chord lists returned beside the song. Tune and chords are tied
 * together by their bar counts alone, so a bar added to one must be added to the other and to the
 * pass length.
 */
#include "tools/songs/Songs.h"

#include <string>

namespace songs {

using namespace artwork;

// The English air "Greensleeves" in A minor, played twice: flute, then oboe with a string
// pad, over a nylon guitar picking the chords and a bass on each bar's root.
Arranged greensleeves()
{
    const Meter meter{3, 4};
    // Some literals break in mid-bar. The space before the closing quote then keeps two notes
    // apart: without it "C5/2 " and "A4/4" would join as "C5/2A4/4".
    const std::string verse = "C5/2 D5/4 | E5/4. F5/8 E5/4 | D5/2 B4/4 | G4/4. A4/8 B4/4 | C5/2 "
                              "A4/4 | A4/4. G#4/8 A4/4 | B4/2 G#4/4 | E4/2 A4/4 | "
                              "C5/2 D5/4 | E5/4. F5/8 E5/4 | D5/2 B4/4 | G4/4. A4/8 B4/4 | C5/4. "
                              "B4/8 A4/4 | G#4/4. F#4/8 G#4/4 | A4/2. | A4/2. | ";
    // Fifteen bars, one fewer than the refrain's chords: each pass adds the sixteenth itself,
    // because that bar differs between them.
    const std::string refrain = "G5/2. | G5/4. F#5/8 E5/4 | D5/2 B4/4 | G4/4. A4/8 B4/4 | C5/2 "
                                "A4/4 | A4/4. G#4/8 A4/4 | B4/2 G#4/4 | E4/2. | "
                                "G5/2. | G5/4. F#5/8 E5/4 | D5/2 B4/4 | G4/4. A4/8 B4/4 | C5/4. "
                                "B4/8 A4/4 | G#4/4. F#4/8 G#4/4 | A4/2. | ";
    // The tune starts on an up-beat; the last bar of the first pass carries the up-beat of
    // the second.
    const std::string pickup = "r/2 A4/4 | ";
    // 1 + 16 + 15 + 1 = 33 bars, counting the up-beat's bar.
    const std::string firstPass = pickup + verse + refrain + "A4/2 A4/4 | ";
    // No pickup here, since its A4 has already sounded in the flute's last bar.
    const std::string secondPass = verse + refrain + "A4/2. | ";
    const std::string verseChords = "Am/2. | C/2. | G/2. | Em/2. | Am/2. | F/2. | E/2. | E/2. | "
                                    "Am/2. | C/2. | G/2. | Em/2. | Am/2. | E/2. | Am/2. | Am/2. | ";
    const std::string refrainChords =
        "C/2. | Em/2. | G/2. | Em/2. | Am/2. | F/2. | E/2. | E/2. | "
        "C/2. | Em/2. | G/2. | Em/2. | Am/2. | E/2. | Am/2. | Am/2. | ";
    const std::string passChords = verseChords + refrainChords;

    const uint32_t bar = meter.barTicks();
    const uint32_t beat = meter.beatTicks();
    // Verse and refrain without the pickup bar. The second pass thus starts after 1 + 32 = 33
    // bars, just where the flute's text ends.
    const uint32_t passLength = 32 * bar;
    const std::vector<Note> flute = parseNotes(firstPass, meter);
    const std::vector<Note> oboe = parseNotes(secondPass, meter, bar + passLength);
    // The chords start one bar in, so the pickup has no harmony under it.
    const std::vector<ChordSpan> chords = joined(
        {parseChords(passChords, meter, bar), parseChords(passChords, meter, bar + passLength)});
    const std::vector<ChordSpan> secondChords = parseChords(passChords, meter, bar + passLength);

    Arranged a;
    Song& song = a.song;
    song.title = "Greensleeves (traditional)";
    song.format = 0;
    song.meter = meter;
    song.beatsPerMinute = 100;
    song.ritardandoBars = 2;
    // The picking patterns are sized to the bar: the guitar's six steps of half a beat make three
    // beats, and the bass has one step of three beats. A change of meter needs both changed.
    song.parts = {
        Part{.name = "Flute",
             .channel = 0,
             .program = 73,
             .volume = 104,
             .pan = 58,
             .velocity = 92,
             .gate = 0.93,
             .notes = flute},
        Part{.name = "Oboe",
             .channel = 1,
             .program = 68,
             .volume = 98,
             .pan = 70,
             .velocity = 90,
             .gate = 0.93,
             .notes = oboe},
        Part{.name = "Guitar",
             .channel = 2,
             .program = 24,
             .volume = 100,
             .pan = 44,
             .velocity = 72,
             .gate = 1.0,
             .notes = brokenChords(chords, parsePitch("E2"), beat / 2, {0, 2, 3, 4, 3, 2})},
        Part{.name = "Strings",
             .channel = 3,
             .program = 49,
             .volume = 64,
             .pan = 84,
             .velocity = 52,
             .gate = 0.98,
             .notes = blockChords(secondChords, parsePitch("A3"), 0)},
        Part{.name = "Bass",
             .channel = 4,
             .program = 32,
             .volume = 96,
             .pan = 64,
             .velocity = 86,
             .gate = 0.9,
             .notes = brokenChords(chords, parsePitch("E1"), 3 * beat, {0})},
    };
    a.melody = joined({flute, oboe});
    a.chords = chords;
    return a;
}

} // namespace songs
