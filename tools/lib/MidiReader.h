#pragma once

#include "tools/lib/MidiWriter.h"

#include <cstdint>
#include <vector>

namespace artwork {

// A strict reader for Standard MIDI Files, used to check the songs we write. It understands
// running status, meta and system-exclusive events, and rejects anything malformed: a bad
// chunk, a track whose events overrun its length, a data byte without a status, or a track
// that does not end with End of Track.
struct MidiFileEvent {
    uint32_t tick = 0;    // absolute time in ticks
    uint8_t status = 0;   // channel status byte, 0xff for meta, 0xf0/0xf7 for system exclusive
    uint8_t metaType = 0; // for meta events
    Bytes data;           // data bytes of a channel message, or the meta/sysex payload
};

struct MidiFileTrack {
    std::vector<MidiFileEvent> events;
};

struct MidiFile {
    int format = 0;
    int ticksPerQuarter = 0;
    std::vector<MidiFileTrack> tracks;

    int noteOnCount() const;        // note-ons with a velocity above 0
    double durationSeconds() const; // time of the last event, by the file's tempo map
};

// Throws std::runtime_error with a reason when the bytes are not a well-formed file.
MidiFile readStandardMidiFile(const Bytes& bytes);

} // namespace artwork
