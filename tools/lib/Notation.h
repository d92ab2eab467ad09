#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace artwork {

constexpr int kTicksPerQuarter = 480;

struct Meter {
    int beats = 4;    // per bar
    int beatUnit = 4; // note value of one beat
    uint32_t beatTicks() const { return uint32_t(4 * kTicksPerQuarter / beatUnit); }
    uint32_t barTicks() const { return uint32_t(beats) * beatTicks(); }
};

struct Note {
    uint32_t start = 0;  // ticks
    uint32_t length = 0; // ticks
    int key = 0;         // MIDI key number, 60 = middle C (C4)
    bool operator==(const Note&) const = default;
};

// Key number of a pitch name: letter, any number of '#' or 'b', octave ("C4" = 60, "F#3" = 54,
// "Bb2" = 46). Throws std::invalid_argument on anything else.
int parsePitch(std::string_view name);

// Note text: tokens separated by blanks. A token is a pitch ("E4"), a chord of pitches joined
// by '+' ("C4+E4+G4") or a rest ("r"), then optionally '/' and a note value (1, 2, 4, 8, 16,
// 32) with an optional '.' for a dotted value; without one the previous value holds. A token
// ending in '~' is tied to the next token, which must have the same pitches. "|" marks a bar
// line: the notes since the previous bar line must fill exactly one bar of the meter, and so
// must the notes after the last one. Errors throw std::invalid_argument naming the bar.
std::vector<Note> parseNotes(std::string_view text, Meter meter, uint32_t startTick = 0);

// A chord as a root pitch class (0 = C) and the intervals of its tones above the root.
struct Chord {
    int root = 0;
    std::vector<int> intervals; // first entry 0
    bool contains(int key) const;
};

// "D", "Bm", "A7", "Em7", "Gmaj7", "F#dim", "Dsus4".
Chord parseChordSymbol(std::string_view symbol);

struct ChordSpan {
    uint32_t start = 0;
    uint32_t length = 0;
    Chord chord;
};

// Chord text in the rhythm syntax of parseNotes, with chord symbols in place of pitches
// ("D/2 A7/2 | Bm/1 |"); "r" leaves a span without harmony.
std::vector<ChordSpan> parseChords(std::string_view text, Meter meter, uint32_t startTick = 0);

// The chord's tones with the root at the lowest key not below lowest, the others above it.
std::vector<int> rootPosition(const Chord& chord, int lowest);
// Each tone at the lowest key not below lowest (a close voicing inside one octave), so that
// consecutive chords move by small steps.
std::vector<int> closeVoicing(const Chord& chord, int lowest);

// Accompaniment figures made from chord spans:
// every tone of the close voicing, struck every step ticks and held until the next stroke
// (step 0: held for the whole span);
std::vector<Note> blockChords(const std::vector<ChordSpan>& chords, int lowest, uint32_t step);
// one tone per step, taken from the root-position voicing by the pattern's indices (index n
// counts through the tones and then the same tones an octave higher, and so on).
std::vector<Note> brokenChords(const std::vector<ChordSpan>& chords, int lowest, uint32_t step,
                               const std::vector<int>& pattern);

// Melody notes that start on a beat and are not a tone of the chord sounding then, as
// readable lines ("bar 3 beat 2: D5 over A7"). Used to proof-read note data.
std::vector<std::string> beatClashes(const std::vector<Note>& melody,
                                     const std::vector<ChordSpan>& chords, Meter meter);

std::string pitchName(int key);

// Shifts notes by ticks and semitones.
std::vector<Note> shifted(std::vector<Note> notes, uint32_t ticks, int semitones = 0);

} // namespace artwork
