#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artwork {

using Bytes = std::vector<uint8_t>;

// A variable-length quantity of a Standard MIDI File: seven bits per byte, most significant
// group first, the high bit set on every byte but the last. Values above 0x0FFFFFFF throw.
Bytes encodeVariableLength(uint32_t value);

// One track of timed events. Events may be added in any order; they are written sorted by
// time, and at equal times setup events (meta, program, controller) come before note-offs,
// and note-offs before note-ons, so a repeated note is released before it is struck again.
class MidiTrack {
public:
    void trackName(uint32_t tick, const std::string& name);
    void tempo(uint32_t tick, uint32_t microsecondsPerQuarter);
    void timeSignature(uint32_t tick, int numerator, int denominator);
    void programChange(uint32_t tick, int channel, int program);
    void controlChange(uint32_t tick, int channel, int controller, int value);
    void noteOn(uint32_t tick, int channel, int key, int velocity);
    // Written as a note-on with velocity 0, which lets running status cover whole phrases.
    void noteOff(uint32_t tick, int channel, int key);

    // Appends every event of other (used to merge parts into one format-0 track).
    void append(const MidiTrack& other);

    // The complete "MTrk" chunk, ending with End of Track at the time of its last event.
    // With runningStatus the status byte of a channel message is left out when it repeats the
    // previous one; meta events cancel running status.
    Bytes encode(bool runningStatus = true) const;

    bool empty() const { return events_.empty(); }

private:
    struct Event {
        uint32_t tick;
        int rank;   // order among events at the same tick
        size_t seq; // insertion order, for a stable result
        Bytes data; // status byte and data, or FF type length data
    };
    void add(uint32_t tick, int rank, Bytes data);
    std::vector<Event> events_;
};

// A complete Standard MIDI File: header chunk (format, track count, ticks per quarter note)
// followed by the tracks. Format 0 requires exactly one track.
Bytes writeStandardMidiFile(int format, int ticksPerQuarter, const std::vector<MidiTrack>& tracks,
                            bool runningStatus = true);

} // namespace artwork
