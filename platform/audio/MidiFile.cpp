#include "platform/audio/MidiFile.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr int kMaxTracks = 128;       // FluidSynth's player holds no more
constexpr int kDefaultTempo = 500000; // microseconds per quarter note

quint32 BigEndian32(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint32 LittleEndian32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Reads the bytes of one file with the end-of-data rules of FluidSynth's loader.
class Reader {
public:
    explicit Reader(const QByteArray& data)
        : data_(reinterpret_cast<const uchar*>(data.constData())), size_(data.size())
    {}

    qint64 pos() const { return pos_; }
    // One byte; a byte given back with pushBack comes first.
    std::optional<int> byte()
    {
        if (pushed_) {
            auto value = pushed_;
            pushed_.reset();
            return value;
        }
        if (pos_ >= size_)
            return std::nullopt;
        return data_[pos_++];
    }
    // Under running status the first data byte was read as a status byte.
    void pushBack(int value) { pushed_ = value; }
    // A run of bytes straight from the data (a byte given back is not part of it).
    const uchar* bytes(qint64 count)
    {
        if (count < 0 || count > size_ - pos_)
            return nullptr;
        const uchar* start = data_ + pos_;
        pos_ += count;
        return start;
    }
    // A variable-length quantity of at most four bytes.
    std::optional<quint32> varlen()
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i) {
            auto c = byte();
            if (!c)
                return std::nullopt;
            value = (value << 7) | quint32(*c & 0x7F);
            if (!(*c & 0x80))
                return value;
        }
        return std::nullopt;
    }
    void skipTo(qint64 position) { pos_ = position; }

private:
    const uchar* data_;
    qint64 size_;
    qint64 pos_ = 0;
    std::optional<int> pushed_;
};

struct Track {
    quint64 endTick = 0;
    std::vector<std::pair<quint64, int>> tempos; // (tick, microseconds per quarter note)
    int notes = 0;
};

// Reads one event; false when the event is malformed. `running` is the running status, kept
// across every kind of event as FluidSynth keeps it.
bool ReadEvent(Reader& in, int& running, quint64& tick, Track& track, bool& endOfTrack)
{
    auto delta = in.varlen();
    if (!delta)
        return false;
    tick += *delta;
    auto first = in.byte();
    if (!first)
        return false;
    int status = *first;
    if (!(status & 0x80)) {
        if (!(running & 0x80))
            return false;
        in.pushBack(status);
        status = running;
    }
    running = status;

    if (status == 0xF0) { // system exclusive
        auto length = in.varlen();
        return length && in.bytes(*length);
    }
    if (status == 0xFF) { // meta event
        auto type = in.byte();
        if (!type)
            return false;
        auto length = in.varlen();
        if (!length)
            return false;
        const uchar* data = in.bytes(*length);
        if (!data)
            return false;
        const std::map<int, quint32> requiredLength{{0x2F, 0},
                                                    {0x51, 3},
                                                    {0x54, 5},
                                                    {0x58, 4},
                                                    {0x59, 2}};
        if (auto it = requiredLength.find(*type);
            it != requiredLength.end() && it->second != *length)
            return false;
        if (*type == 0x2F)
            endOfTrack = true;
        else if (*type == 0x51) {
            const int tempo = (data[0] << 16) | (data[1] << 8) | data[2];
            if (tempo == 0) // would stop the player's clock
                return false;
            track.tempos.emplace_back(tick, tempo);
        }
        track.endTick = tick;
        return true;
    }
    const int kind = status & 0xF0;
    if (kind == 0xF0) // system common and real-time messages have no place in a file
        return false;
    auto param1 = in.byte();
    if (!param1)
        return false;
    const bool twoBytes = kind != 0xC0 && kind != 0xD0;
    std::optional<int> param2;
    if (twoBytes && !(param2 = in.byte()))
        return false;
    if (kind == 0x90 && *param2 > 0)
        ++track.notes;
    track.endTick = tick;
    return true;
}

// Reads the next chunk as a track. FluidSynth's loader cannot step over a chunk of another
// type: it takes the bytes after it for further chunk lengths until the data runs out.
std::optional<Track> ReadTrack(Reader& in)
{
    {
        const uchar* id = in.bytes(4);
        const uchar* lengthBytes = in.bytes(4);
        if (!id || !lengthBytes || QByteArray(reinterpret_cast<const char*>(id), 4) != "MTrk")
            return std::nullopt;
        const qint64 length = BigEndian32(lengthBytes);
        Track track;
        const qint64 start = in.pos();
        int running = 0;
        quint64 tick = 0;
        bool endOfTrack = false;
        while (!endOfTrack && in.pos() - start < length) {
            if (!ReadEvent(in, running, tick, track, endOfTrack))
                return std::nullopt;
        }
        if (in.pos() - start < length)
            in.skipTo(start + length);
        return track;
    }
}

// Seconds from the start to `tick`, with every track's tempo changes applied to all tracks.
double Seconds(quint64 tick, const std::vector<std::pair<quint64, int>>& tempos, int division)
{
    double seconds = 0;
    quint64 at = 0;
    int tempo = kDefaultTempo;
    for (const auto& [changeTick, changeTempo] : tempos) {
        if (changeTick >= tick)
            break;
        seconds += double(changeTick - at) * tempo / division / 1e6;
        at = changeTick;
        tempo = changeTempo;
    }
    return seconds + double(tick - at) * tempo / division / 1e6;
}

} // namespace

QByteArray StandardMidiData(const QByteArray& file)
{
    if (!file.startsWith("RIFF") || file.size() < 12 || file.mid(8, 4) != "RMID")
        return file;
    const auto* p = reinterpret_cast<const uchar*>(file.constData());
    qint64 pos = 12;
    while (pos + 8 <= file.size()) {
        const qint64 length = LittleEndian32(p + pos + 4);
        if (file.mid(pos, 4) == "data")
            return file.mid(pos + 8, length);
        pos += 8 + length + (length & 1);
    }
    return {};
}

MidiFileSummary InspectMidiFile(const QByteArray& file)
{
    MidiFileSummary summary;
    const QByteArray data = StandardMidiData(file);
    Reader in(data);
    const uchar* header = in.bytes(14);
    if (!header || QByteArray(reinterpret_cast<const char*>(header), 4) != "MThd" ||
        BigEndian32(header + 4) != 6)
        return summary;
    const int format = (header[8] << 8) | header[9];
    const int trackCount = (header[10] << 8) | header[11];
    const int division = (header[12] << 8) | header[13];
    if (format > 2 || trackCount < 1 || trackCount > kMaxTracks || division == 0 ||
        (division & 0x8000))
        return summary;

    std::vector<std::pair<quint64, int>> tempos;
    quint64 endTick = 0;
    for (int i = 0; i < trackCount; ++i) {
        auto track = ReadTrack(in);
        if (!track)
            return summary;
        endTick = std::max(endTick, track->endTick);
        tempos.insert(tempos.end(), track->tempos.begin(), track->tempos.end());
        summary.notes += track->notes;
    }
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    summary.valid = true;
    summary.tracks = trackCount;
    summary.durationSeconds = Seconds(endTick, tempos, division);
    return summary;
}
