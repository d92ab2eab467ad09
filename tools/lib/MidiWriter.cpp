/*
 * Collects timed events as ready-made message bytes and serialises them into track chunks and a
 * complete file. The adding methods build the bytes and store them through MidiTrack::add with a
 * rank and a sequence number. Nothing is sorted until encode, which orders the events, turns
 * absolute ticks into deltas and can drop repeated status bytes. writeStandardMidiFile puts the
 * header in front of the encoded tracks.
 */
#include "tools/lib/MidiWriter.h"

#include <algorithm>
#include <stdexcept>

namespace artwork {
namespace {

enum Rank { kSetup = 0, kNoteOff = 1, kNoteOn = 2 };

// The channel is OR-ed into the low four bits of the status byte, so 16 would turn a program
// change, 0xc0, into 0xd0.
void checkChannel(int channel)
{
    if (channel < 0 || channel > 15)
        throw std::invalid_argument("MIDI channel out of range");
}

// Data bytes keep the high bit clear, since a reader takes a set high bit for a status byte.
uint8_t data7(int v)
{
    if (v < 0 || v > 127)
        throw std::invalid_argument("MIDI data byte out of range");
    return uint8_t(v);
}

Bytes meta(uint8_t type, const Bytes& payload)
{
    Bytes out{0xff, type};
    const Bytes length = encodeVariableLength(uint32_t(payload.size()));
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

void put32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

} // namespace

// Builds the bytes from the last to the first: 200 gives 0x48, then 200 >> 7 = 1 goes in front as
// 0x81. Zero still yields one byte.
Bytes encodeVariableLength(uint32_t value)
{
    if (value > 0x0fffffff)
        throw std::invalid_argument("value too large for a MIDI variable-length quantity");
    Bytes out{uint8_t(value & 0x7f)};
    while (value >>= 7)
        out.insert(out.begin(), uint8_t(0x80 | (value & 0x7f)));
    return out;
}

void MidiTrack::add(uint32_t tick, int rank, Bytes data)
{
    events_.push_back(Event{tick, rank, events_.size(), std::move(data)});
}

void MidiTrack::trackName(uint32_t tick, const std::string& name)
{
    add(tick, kSetup, meta(0x03, Bytes(name.begin(), name.end())));
}

// Stored as three bytes, high byte first, hence the 0xffffff limit: 500000 becomes 0x07 0xa1 0x20.
void MidiTrack::tempo(uint32_t tick, uint32_t microsecondsPerQuarter)
{
    if (microsecondsPerQuarter == 0 || microsecondsPerQuarter > 0xffffff)
        throw std::invalid_argument("tempo out of range");
    add(tick, kSetup,
        meta(0x51, {uint8_t(microsecondsPerQuarter >> 16), uint8_t(microsecondsPerQuarter >> 8),
                    uint8_t(microsecondsPerQuarter)}));
}

// The format stores the denominator as a power of two, so 6/8 is written as 6 and 3, and a
// denominator such as 6 is refused.
void MidiTrack::timeSignature(uint32_t tick, int numerator, int denominator)
{
    int power = 0;
    while ((1 << power) < denominator)
        ++power;
    if (numerator < 1 || numerator > 255 || (1 << power) != denominator)
        throw std::invalid_argument("time signature out of range");
    // 24 MIDI clocks per metronome click, 8 thirty-second notes per quarter.
    add(tick, kSetup, meta(0x58, {uint8_t(numerator), uint8_t(power), 24, 8}));
}

void MidiTrack::programChange(uint32_t tick, int channel, int program)
{
    checkChannel(channel);
    add(tick, kSetup, {uint8_t(0xc0 | channel), data7(program)});
}

void MidiTrack::controlChange(uint32_t tick, int channel, int controller, int value)
{
    checkChannel(channel);
    add(tick, kSetup, {uint8_t(0xb0 | channel), data7(controller), data7(value)});
}

void MidiTrack::noteOn(uint32_t tick, int channel, int key, int velocity)
{
    checkChannel(channel);
    if (velocity < 1)
        throw std::invalid_argument("a note-on needs a velocity of at least 1");
    add(tick, kNoteOn, {uint8_t(0x90 | channel), data7(key), data7(velocity)});
}

void MidiTrack::noteOff(uint32_t tick, int channel, int key)
{
    checkChannel(channel);
    add(tick, kNoteOff, {uint8_t(0x90 | channel), data7(key), 0});
}

// Going through add gives the copies new sequence numbers, so at equal tick and rank they follow
// the events already here.
void MidiTrack::append(const MidiTrack& other)
{
    for (const Event& e : other.events_)
        add(e.tick, e.rank, e.data);
}

Bytes MidiTrack::encode(bool runningStatus) const
{
    std::vector<const Event*> order;
    for (const Event& e : events_)
        order.push_back(&e);
    // std::sort is not stable, so seq settles the remaining ties and makes the output repeatable.
    std::sort(order.begin(), order.end(), [](const Event* a, const Event* b) {
        if (a->tick != b->tick)
            return a->tick < b->tick;
        if (a->rank != b->rank)
            return a->rank < b->rank;
        return a->seq < b->seq;
    });

    Bytes body;
    uint32_t now = 0;
    uint8_t status = 0; // running status in force, 0 for none
    for (const Event* e : order) {
        const Bytes delta = encodeVariableLength(e->tick - now);
        body.insert(body.end(), delta.begin(), delta.end());
        now = e->tick;
        auto first = e->data.begin();
        if (e->data[0] == 0xff) {
            status = 0;
        } else {
            // Stored statuses have their high bit set, so the initial 0 cannot match and the first
            // channel message keeps its status byte.
            if (runningStatus && e->data[0] == status)
                ++first;
            status = e->data[0];
        }
        body.insert(body.end(), first, e->data.end());
    }
    body.insert(body.end(), {0x00, 0xff, 0x2f, 0x00});

    // The body is built first because the chunk header needs its length.
    Bytes chunk{'M', 'T', 'r', 'k'};
    put32(chunk, uint32_t(body.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

Bytes writeStandardMidiFile(int format, int ticksPerQuarter, const std::vector<MidiTrack>& tracks,
                            bool runningStatus)
{
    if (format < 0 || format > 1)
        throw std::invalid_argument("only formats 0 and 1 are written");
    if (tracks.empty() || (format == 0 && tracks.size() != 1))
        throw std::invalid_argument("format 0 holds exactly one track, format 1 at least one");
    // The top bit of the division word would select time-code timing, so only 15 bits are
    // available.
    if (ticksPerQuarter < 1 || ticksPerQuarter > 0x7fff)
        throw std::invalid_argument("division out of range");
    Bytes out{'M',
              'T',
              'h',
              'd',
              0,
              0,
              0,
              6,
              0,
              uint8_t(format),
              uint8_t(tracks.size() >> 8),
              uint8_t(tracks.size()),
              uint8_t(ticksPerQuarter >> 8),
              uint8_t(ticksPerQuarter)};
    for (const MidiTrack& track : tracks) {
        const Bytes chunk = track.encode(runningStatus);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

} // namespace artwork
