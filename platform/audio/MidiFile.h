#pragma once

#include <QByteArray>

// What the player needs to know of a Standard MIDI File before it is handed to FluidSynth.
struct MidiFileSummary {
    bool valid = false; // FluidSynth's MIDI player can load every track
    int tracks = 0;
    int notes = 0;              // note-on events with a velocity above 0
    double durationSeconds = 0; // time of the last event of the longest track
};

// Checks a Standard MIDI File (or a RIFF "RMID" file wrapping one) event by event, with the
// rules of FluidSynth's own loader: FluidSynth loads a song only once it plays, on the sound
// thread, so a file it would reject must be caught when it is opened. Accepted: running status
// (kept across meta and system-exclusive events, as FluidSynth does), tracks without an
// end-of-track event. Rejected: SMPTE time division, no tracks or more than 128, chunks other
// than tracks, bad meta event lengths, a tempo of zero, system common and real-time status
// bytes, data cut short.
MidiFileSummary InspectMidiFile(const QByteArray& file);

// The Standard MIDI File inside the data: the data itself, or the "data" chunk of a RIFF RMID
// file. Empty when a RIFF file holds none.
QByteArray StandardMidiData(const QByteArray& file);
