/*
 * Parses a byte vector into tracks of events with absolute times and answers two questions about
 * the result. readStandardMidiFile walks the chunks with one bounds-checked Cursor and hands each
 * track's byte range to readTrack, which opens a second Cursor that cannot leave that range.
 * Malformed input ends in a std::runtime_error instead of a partial result. noteOnCount and
 * durationSeconds then work on the stored events alone.
 */
#include "tools/lib/MidiReader.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

namespace artwork {
namespace {

// Reads forward from begin up to, but not including, end; reads go through need first, so they
// throw rather than cross the end. It keeps a reference, so the vector must outlive it.
class Cursor {
public:
    Cursor(const Bytes& bytes, size_t begin, size_t end) : bytes_(bytes), pos_(begin), end_(end) {}
    bool atEnd() const { return pos_ >= end_; }
    uint8_t peek() const
    {
        need(1);
        return bytes_[pos_];
    }
    uint8_t byte()
    {
        need(1);
        return bytes_[pos_++];
    }
    uint32_t big(int count)
    {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i)
            v = (v << 8) | byte();
        return v;
    }
    // Adds seven bits per byte until one has its high bit clear: 0x81 0x48 gives (1 << 7) | 0x48 =
    // 200. A fourth byte with the high bit still set is an error.
    uint32_t variableLength()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = byte();
            v = (v << 7) | (b & 0x7f);
            if (!(b & 0x80))
                return v;
        }
        throw std::runtime_error("variable-length quantity longer than four bytes");
    }
    Bytes take(uint32_t count)
    {
        need(count);
        Bytes out(bytes_.begin() + long(pos_), bytes_.begin() + long(pos_ + count));
        pos_ += count;
        return out;
    }
    size_t position() const { return pos_; }

private:
    void need(size_t count) const
    {
        if (pos_ + count > end_)
            throw std::runtime_error("data runs past the end of its chunk");
    }
    const Bytes& bytes_;
    size_t pos_;
    size_t end_;
};

// Expects a channel status, 0x80 to 0xef; program change and channel pressure carry one data byte,
// the rest two.
int dataLength(uint8_t status)
{
    switch (status & 0xf0) {
    case 0xc0:
    case 0xd0:
        return 1;
    default:
        return 2;
    }
}

MidiFileTrack readTrack(const Bytes& bytes, size_t begin, size_t end)
{
    MidiFileTrack track;
    Cursor in(bytes, begin, end);
    uint32_t tick = 0;
    uint8_t running = 0;
    bool ended = false;
    while (!in.atEnd()) {
        if (ended)
            throw std::runtime_error("events after End of Track");
        tick += in.variableLength();
        MidiFileEvent e;
        e.tick = tick;
        // Only peeked at, because under running status this byte is already the first data byte
        // and must stay for the loop below.
        uint8_t first = in.peek();
        if (first == 0xff) {
            in.byte();
            e.status = 0xff;
            e.metaType = in.byte();
            e.data = in.take(in.variableLength());
            // Zero means that no running status is in force, so the next channel message must
            // bring its own.
            running = 0;
            if (e.metaType == 0x2f)
                ended = true;
        } else if (first == 0xf0 || first == 0xf7) {
            e.status = in.byte();
            e.data = in.take(in.variableLength());
            running = 0;
        } else {
            if (first & 0x80) {
                running = in.byte();
                if (running >= 0xf0)
                    throw std::runtime_error("system common message inside a file");
            } else if (running == 0) {
                throw std::runtime_error("data byte without a status byte");
            }
            e.status = running;
            for (int i = 0; i < dataLength(running); ++i) {
                const uint8_t b = in.byte();
                if (b & 0x80)
                    throw std::runtime_error("status byte where a data byte belongs");
                e.data.push_back(b);
            }
        }
        track.events.push_back(std::move(e));
    }
    if (!ended)
        throw std::runtime_error("track without End of Track");
    return track;
}

} // namespace

MidiFile readStandardMidiFile(const Bytes& bytes)
{
    Cursor in(bytes, 0, bytes.size());
    if (in.take(4) != Bytes{'M', 'T', 'h', 'd'})
        throw std::runtime_error("no MThd header chunk");
    const uint32_t headerLength = in.big(4);
    if (headerLength < 6)
        throw std::runtime_error("header chunk too short");
    MidiFile file;
    file.format = int(in.big(2));
    const uint32_t trackCount = in.big(2);
    file.ticksPerQuarter = int(in.big(2));
    if (file.ticksPerQuarter & 0x8000)
        throw std::runtime_error("time-code division is not supported");
    if (file.format > 2 || (file.format == 0 && trackCount != 1) || trackCount == 0)
        throw std::runtime_error("format and track count do not fit");
    // A longer header is allowed; its extra bytes are skipped.
    in.take(headerLength - 6);
    for (uint32_t t = 0; t < trackCount; ++t) {
        if (in.take(4) != Bytes{'M', 'T', 'r', 'k'})
            throw std::runtime_error("missing MTrk chunk");
        const uint32_t length = in.big(4);
        const size_t begin = in.position();
        // Checks that the whole chunk is present before readTrack is given its range, and moves on
        // to the next chunk.
        in.take(length);
        file.tracks.push_back(readTrack(bytes, begin, begin + length));
    }
    if (!in.atEnd())
        throw std::runtime_error("bytes after the last track");
    return file;
}

int MidiFile::noteOnCount() const
{
    int count = 0;
    for (const MidiFileTrack& track : tracks)
        for (const MidiFileEvent& e : track.events)
            if ((e.status & 0xf0) == 0x90 && e.data.size() == 2 && e.data[1] > 0)
                ++count;
    return count;
}

// Pools the tempo events of all tracks into one map sorted by tick, then sums the stretches
// between them. With 480 ticks per quarter, 500000 up to tick 960 and 1000000 from there to a last
// event at 1440, it adds 1.0 and 1.0 for 2 seconds.
double MidiFile::durationSeconds() const
{
    // The standard's default, 120 quarters a minute, holds until a tempo event; one at tick 0
    // replaces it.
    std::map<uint32_t, uint32_t> tempoAt{{0, 500000}};
    uint32_t last = 0;
    for (const MidiFileTrack& track : tracks) {
        for (const MidiFileEvent& e : track.events) {
            last = std::max(last, e.tick);
            if (e.status == 0xff && e.metaType == 0x51 && e.data.size() == 3)
                tempoAt[e.tick] = uint32_t(e.data[0]) << 16 | uint32_t(e.data[1]) << 8 | e.data[2];
        }
    }
    double seconds = 0;
    for (auto it = tempoAt.begin(); it != tempoAt.end() && it->first < last; ++it) {
        const auto next = std::next(it);
        const uint32_t until = (next == tempoAt.end() || next->first > last) ? last : next->first;
        seconds += double(until - it->first) * it->second / 1e6 / ticksPerQuarter;
    }
    return seconds;
}

} // namespace artwork
