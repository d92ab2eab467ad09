/*
 * Turns a Song into the bytes of a Standard MIDI File. renderSong builds a conductor track with
 * title, metre and tempo map, then adds the parts either to that same track or to tracks of their
 * own. Times are absolute ticks from the start of the song, and songEnd supplies the end from
 * which the closing slowdown is counted back.
 */
#include "tools/lib/Arrangement.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace artwork {
namespace {

// The bar test comes first because a bar start also falls on a beat. A base velocity of 80 gives
// 90 on a downbeat, 80 on other beats and 74 between beats. The clamp keeps the result above 0,
// since a MIDI note-on with velocity 0 means note-off.
int accentedVelocity(const Part& part, const Meter& meter, uint32_t start)
{
    int v = part.velocity;
    if (start % meter.barTicks() == 0)
        v += 10;
    else if (start % meter.beatTicks() != 0)
        v -= 6;
    return std::clamp(v, 1, 127);
}

void addTempoMap(MidiTrack& track, const Song& song)
{
    // MIDI stores tempo as microseconds per quarter note: 100 beats per minute give 600000.
    const double quarterMicros = 60e6 / song.beatsPerMinute;
    track.tempo(0, uint32_t(std::lround(quarterMicros)));
    if (song.ritardandoBars <= 0)
        return;
    // Each beat of the last bars a few per cent slower than the one before.
    const uint32_t end = songEnd(song);
    const uint32_t bar = song.meter.barTicks();
    // Rounds the end up to a whole bar and steps back one. With bars of 1920 ticks, an end at 5000
    // or at exactly 5760 gives 3840.
    const uint32_t lastBarStart = ((end + bar - 1) / bar) * bar - bar;
    // The comparison before the unsigned subtraction prevents wrapping: a song shorter than its
    // ritardando slows down from tick 0.
    const uint32_t first = lastBarStart >= bar * uint32_t(song.ritardandoBars - 1)
                               ? lastBarStart - bar * uint32_t(song.ritardandoBars - 1)
                               : 0;
    double factor = 1.0;
    for (uint32_t t = first; t < end; t += song.meter.beatTicks()) {
        // The factor compounds, so 600000 becomes 636000 on the first beat and 674160 on the
        // second.
        factor *= 1.06;
        track.tempo(t, uint32_t(std::lround(quarterMicros * factor)));
    }
}

void addPart(MidiTrack& track, const Part& part, const Meter& meter)
{
    track.programChange(0, part.channel, part.program);
    track.controlChange(0, part.channel, 7, part.volume);
    track.controlChange(0, part.channel, 10, part.pan);
    track.controlChange(0, part.channel, 91, part.reverb);
    for (const Note& note : part.notes) {
        // A length of 480 with gate 0.92 sounds for 442 ticks. At least one tick keeps the
        // note-off after its note-on.
        const uint32_t sounding =
            std::max<uint32_t>(1, uint32_t(std::lround(note.length * part.gate)));
        track.noteOn(note.start, part.channel, note.key, accentedVelocity(part, meter, note.start));
        track.noteOff(note.start + sounding, part.channel, note.key);
    }
}

} // namespace

uint32_t songEnd(const Song& song)
{
    // Uses written lengths, not gated ones; a song without notes ends at 0.
    uint32_t end = 0;
    for (const Part& part : song.parts)
        for (const Note& note : part.notes)
            end = std::max(end, note.start + note.length);
    return end;
}

Bytes renderSong(const Song& song)
{
    MidiTrack conductor;
    conductor.trackName(0, song.title);
    conductor.timeSignature(0, song.meter.beats, song.meter.beatUnit);
    addTempoMap(conductor, song);

    std::vector<MidiTrack> tracks;
    // In one track the parts stay apart only by channel, and their names are not written.
    if (song.format == 0) {
        for (const Part& part : song.parts)
            addPart(conductor, part, song.meter);
        tracks.push_back(conductor);
    } else {
        tracks.push_back(conductor);
        for (const Part& part : song.parts) {
            MidiTrack track;
            track.trackName(0, part.name);
            addPart(track, part, song.meter);
            tracks.push_back(track);
        }
    }
    return writeStandardMidiFile(song.format, kTicksPerQuarter, tracks);
}

} // namespace artwork
