#include "tools/songs/Songs.h"

#include <string>

namespace songs {

using namespace artwork;

// Pachelbel's Canon in D over its two-bar ground. The cello plays the ground throughout; three
// string voices enter two bars apart and play the same chain of two-bar variations, so that
// each voice is accompanied by the others in canon. Every variation fits the ground's chords
// beat by beat (D A Bm F#m G D G A), which keeps the three voices consonant.
Arranged canonInD()
{
    const Meter meter{4, 4};
    const uint32_t twoBars = 2 * meter.barTicks();
    const std::string ground = "D3/4 A2 B2 F#2 | G2 D2 G2 A2 | ";
    const std::string groundChords = "D/4 A/4 Bm/4 F#m/4 | G/4 D/4 G/4 A/4 | ";
    const std::string variations[] = {
        "F#5/4 E5 D5 C#5 | B4 A4 B4 C#5 | ",
        "D5/4 C#5 B4 A4 | G4 F#4 G4 E4 | ",
        "D4/8 F#4 A4 G4 F#4 D4 F#4 E4 | D4 B3 D4 A4 G4 B4 A4 G4 | ",
        "F#4/8 D4 E4 C#5 D5 F#5 A5 A4 | B4 G4 A4 F#4 D4 D5 D5 C#5 | ",
        "A4/8 D5 C#5 E5 D5 B4 C#5 A4 | B4 D5 A4 F#4 G4 B4 A4 C#5 | ",
        "D5/16 E5 F#5 D5 C#5 D5 E5 C#5 B4 C#5 D5 B4 A4 B4 C#5 A4 | "
        "G4 A4 B4 G4 F#4 G4 A4 F#4 G4 A4 B4 D5 C#5 B4 A4 C#5 | ",
        "F#5/4 A5 F#5 F#5/8 E5 | D5/4 F#5 D5 E5 | ",
        "F#5/16 A5 D6 A5 E5 A5 C#6 A5 F#5 B5 D6 B5 F#5 A5 C#6 A5 | "
        "D5 G5 B5 G5 D5 F#5 A5 F#5 D5 G5 B5 G5 E5 A5 C#6 A5 | ",
        "D6/8 A5 C#6 A5 B5 F#5 A5 F#5 | G5 D5 F#5 A5 G5 B5 A5 E5 | ",
        "F#5/4 E5 D5 C#5 | B4 A4 B4 C#5 | ",
    };
    std::string chain;
    for (const std::string& v : variations)
        chain += v;
    constexpr int kVariations = std::size(variations);
    constexpr int kVoices = 3;
    // Cycles of the ground: one alone, then until the last voice has played its last variation.
    const int cycles = 1 + kVariations + (kVoices - 1);
    const uint32_t end = uint32_t(cycles) * twoBars;

    std::string bassText, chordText;
    for (int i = 0; i < cycles; ++i) {
        bassText += ground;
        chordText += groundChords;
    }
    const std::vector<ChordSpan> chords = parseChords(chordText, meter);
    const char* closing[] = {"D5/1 |", "F#5/1 |", "A5/1 |"};

    std::vector<Part> voices;
    const int programs[] = {40, 40, 48};
    const int pans[] = {36, 92, 64};
    const char* names[] = {"Violin I", "Violin II", "Strings"};
    // The voices that enter first go on with a few variations more, so all three end together.
    const std::string tails[] = {variations[1] + variations[6], variations[1], ""};
    for (int v = 0; v < kVoices; ++v) {
        const uint32_t entry = uint32_t(1 + v) * twoBars;
        voices.push_back(Part{.name = names[v],
                              .channel = v,
                              .program = programs[v],
                              .volume = 96,
                              .pan = pans[v],
                              .velocity = v == 0 ? 88 : 78,
                              .gate = 0.96,
                              .notes = joined({parseNotes(chain + tails[v], meter, entry),
                                               parseNotes(closing[v], meter, end)})});
    }

    Arranged a;
    Song& song = a.song;
    song.title = "Canon in D (Pachelbel)";
    song.format = 1;
    song.meter = meter;
    song.beatsPerMinute = 63;
    song.ritardandoBars = 2;
    song.parts = voices;
    song.parts.push_back(
        Part{.name = "Cello",
             .channel = 3,
             .program = 42,
             .volume = 100,
             .pan = 56,
             .velocity = 86,
             .gate = 0.94,
             .notes = joined({parseNotes(bassText, meter), parseNotes("D2/1 |", meter, end)})});
    song.parts.push_back(
        Part{.name = "Contrabass",
             .channel = 4,
             .program = 43,
             .volume = 70,
             .pan = 72,
             .velocity = 70,
             .gate = 0.9,
             .notes = shifted(
                 joined({parseNotes(bassText, meter), parseNotes("D2/1 |", meter, end)}), 0, -12)});
    a.melody = parseNotes(chain, meter, twoBars);
    a.chords = chords;
    return a;
}

} // namespace songs
