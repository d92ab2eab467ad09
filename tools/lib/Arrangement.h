#pragma once

#include "tools/lib/MidiWriter.h"
#include "tools/lib/Notation.h"

#include <string>
#include <vector>

namespace artwork {

// One instrument of an arrangement: its General MIDI program, channel, mix and notes.
struct Part {
    std::string name;
    int channel = 0;
    int program = 0;    // General MIDI program, 0-based (0 = Acoustic Grand Piano)
    int volume = 100;   // controller 7
    int pan = 64;       // controller 10, 0 = left, 127 = right
    int reverb = 40;    // controller 91
    int velocity = 80;  // base velocity; downbeats are a little stronger, off-beats softer
    double gate = 0.92; // sounding fraction of each note's written length
    std::vector<Note> notes;
};

struct Song {
    std::string title;
    int format = 1; // 0: one track; 1: a tempo track and one track per part
    Meter meter;
    int beatsPerMinute = 100; // quarter notes per minute
    int ritardandoBars = 0;   // the last bars slow down step by step
    std::vector<Part> parts;
};

// Writes the song as a Standard MIDI File of its format.
Bytes renderSong(const Song& song);

// Time of the last note's end, in ticks.
uint32_t songEnd(const Song& song);

} // namespace artwork
