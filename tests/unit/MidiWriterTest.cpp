// The MIDI writer and reader of the artwork tools, and the note-data helpers the songs are
// written with: variable-length quantities, chunk headers, delta times, running status,
// event order, the strict reader's refusals, note and chord text, and accompaniment figures.

#include "tools/lib/MidiWriter.h"
#include "tools/lib/Arrangement.h"
#include "tools/lib/MidiReader.h"
#include "tools/lib/Notation.h"

#include <gtest/gtest.h>

#include <stdexcept>

using artwork::Bytes;
using artwork::Meter;
using artwork::MidiTrack;
using artwork::Note;

namespace {

// The events of a track chunk without its 8-byte header.
Bytes body(const MidiTrack& track, bool runningStatus = true)
{
    // The 8 bytes dropped by the caller are the four letters of the chunk type and the 32-bit
    // length.
    const Bytes chunk = track.encode(runningStatus);
    return Bytes(chunk.begin() + 8, chunk.end());
}

} // namespace

// Each byte carries seven bits, highest group first, with the top bit set on every byte but the
// last. For example 0x1e0 is 480 = 3 * 128 + 96, which gives 0x83 0x60. The cases sit on both
// sides of each change in length.
TEST(MidiWriter, VariableLengthQuantities)
{
    const std::pair<uint32_t, Bytes> cases[] = {
        {0x00, {0x00}},
        {0x40, {0x40}},
        {0x7f, {0x7f}},
        {0x80, {0x81, 0x00}},
        {0x1e0, {0x83, 0x60}},
        {0x2000, {0xc0, 0x00}},
        {0x3fff, {0xff, 0x7f}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x1fffff, {0xff, 0xff, 0x7f}},
        {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0fffffff, {0xff, 0xff, 0xff, 0x7f}},
    };
    for (const auto& [value, bytes] : cases)
        EXPECT_EQ(artwork::encodeVariableLength(value), bytes) << std::hex << value;
    // Four bytes hold 28 bits, so 0x0fffffff is the largest value and the next one would need a
    // fifth byte.
    EXPECT_THROW(artwork::encodeVariableLength(0x10000000), std::invalid_argument);
}

TEST(MidiWriter, HeaderChunkAndTrackChunkLength)
{
    MidiTrack track;
    track.noteOn(0, 0, 60, 100);
    track.noteOff(480, 0, 60);
    const Bytes file = artwork::writeStandardMidiFile(0, 480, {track});
    // After the chunk length of 6 come three big-endian 16-bit fields: format 0, one track, and
    // 480 ticks per quarter as 0x01 0xe0.
    const Bytes header{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0};
    // Guards the fixed offsets below, which reach up to byte 21.
    ASSERT_GE(file.size(), header.size() + 8);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), header);
    EXPECT_EQ(Bytes(file.begin() + 14, file.begin() + 18), (Bytes{'M', 'T', 'r', 'k'}));
    const uint32_t length =
        uint32_t(file[18]) << 24 | uint32_t(file[19]) << 16 | uint32_t(file[20]) << 8 | file[21];
    // The length counts only the events: 14 bytes of header chunk and 8 bytes of track header come
    // before them.
    EXPECT_EQ(length, file.size() - 22);

    const Bytes two = artwork::writeStandardMidiFile(1, 96, {track, track});
    // Bytes 9, 11 and 13 are the low halves of the 16-bit fields that start at 8, 10 and 12.
    EXPECT_EQ(two[9], 1);  // format
    EXPECT_EQ(two[11], 2); // tracks
    EXPECT_EQ(two[13], 96);
    // Format 0 holds exactly one track, so two are refused. Format 2 is refused even with a single
    // track.
    EXPECT_THROW(artwork::writeStandardMidiFile(0, 480, {track, track}), std::invalid_argument);
    EXPECT_THROW(artwork::writeStandardMidiFile(2, 480, {track}), std::invalid_argument);
}

TEST(MidiWriter, DeltaTimesAndRunningStatus)
{
    // Calls take absolute ticks and the encoder writes differences. The last one is 20000 - 480 =
    // 19520, or 1 * 16384 + 24 * 128 + 64, hence 0x81 0x98 0x40.
    MidiTrack track;
    track.noteOn(0, 0, 60, 100);
    track.noteOff(480, 0, 60);
    track.noteOn(480, 0, 62, 90);
    track.noteOff(20000, 0, 62);
    // Note-offs are note-ons with velocity 0, so the status byte 0x90 is written once.
    EXPECT_EQ(body(track), (Bytes{0x00, 0x90, 60,   100,    //
                                  0x83, 0x60, 60,   0,      // 480 ticks later
                                  0x00, 62,   90,           //
                                  0x81, 0x98, 0x40, 62,  0, // 19520 ticks later
                                  0x00, 0xff, 0x2f, 0x00}));
}

TEST(MidiWriter, StatusIsRepeatedWhenItChangesOrAfterMetaEvents)
{
    MidiTrack track;
    track.noteOn(0, 0, 60, 100);
    track.noteOn(0, 1, 64, 100); // another channel: new status
    track.noteOn(10, 1, 67, 100);
    // 500000 microseconds per quarter is 0x07a120, the three data bytes expected below. The next
    // note stays on channel 1 but must still write 0x91 again.
    track.tempo(20, 500000); // meta event: cancels running status
    track.noteOn(30, 1, 72, 100);
    EXPECT_EQ(body(track), (Bytes{0x00, 0x90, 60,   100,                                         //
                                  0x00, 0x91, 64,   100,                                         //
                                  0x0a, 67,   100,                                               //
                                  0x0a, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x0a, 0x91, 72, 100, //
                                  0x00, 0xff, 0x2f, 0x00}));
    // Without running status every channel message carries its status byte.
    const Bytes plain = body(track, false);
    // The first two messages take four bytes each and byte 8 is the delta, so byte 9 is the status
    // of the third note. That is the only status running status leaves out here, hence a
    // difference of one byte.
    EXPECT_EQ(plain[9], 0x91);
    EXPECT_EQ(plain.size(), body(track).size() + 1);
}

TEST(MidiWriter, EventsAreSortedAndRepeatedNotesReleasedFirst)
{
    // Events are added out of order on purpose. Encoding sorts them by tick, and within a tick a
    // release goes before a new stroke of the same key. The other way round, the release at 100
    // would silence the note that had just started.
    MidiTrack track;
    track.noteOn(100, 0, 60, 80); // added before the end of the previous stroke
    track.noteOff(200, 0, 60);
    track.noteOn(0, 0, 60, 80);
    track.noteOff(100, 0, 60);
    track.programChange(0, 0, 40);                      // setup comes first at its time
    EXPECT_EQ(body(track), (Bytes{0x00, 0xc0, 40,       //
                                  0x00, 0x90, 60,   80, //
                                  0x64, 60,   0,        // release at 100 ...
                                  0x00, 60,   80,       // ... before the new stroke
                                  0x64, 60,   0,        //
                                  0x00, 0xff, 0x2f, 0x00}));
}

TEST(MidiWriter, RejectsOutOfRangeMessages)
{
    MidiTrack track;
    // The channel is stored in the low four bits of the status byte, so 15 is the highest. Data
    // bytes have seven bits, so keys and programs end at 127.
    EXPECT_THROW(track.noteOn(0, 16, 60, 100), std::invalid_argument);
    EXPECT_THROW(track.noteOn(0, 0, 128, 100), std::invalid_argument);
    // A note-on with velocity 0 means a release, so it cannot be accepted as a stroke.
    EXPECT_THROW(track.noteOn(0, 0, 60, 0), std::invalid_argument);
    EXPECT_THROW(track.programChange(0, 0, 128), std::invalid_argument);
    // MIDI stores the lower number of a time signature as a power of two, and 5 is not one.
    EXPECT_THROW(track.timeSignature(0, 3, 5), std::invalid_argument);
    EXPECT_THROW(track.tempo(0, 0), std::invalid_argument);
}

TEST(MidiReader, ReadsBackWhatTheWriterWrote)
{
    MidiTrack conductor;
    conductor.tempo(0, 250000); // 240 quarter notes per minute
    conductor.timeSignature(0, 3, 4);
    MidiTrack part;
    part.programChange(0, 2, 73);
    part.noteOn(0, 2, 60, 90);
    part.noteOff(480, 2, 60);
    part.noteOn(480, 2, 64, 91);
    part.noteOff(1920, 2, 64);
    const artwork::MidiFile file =
        artwork::readStandardMidiFile(artwork::writeStandardMidiFile(1, 480, {conductor, part}));
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.ticksPerQuarter, 480);
    ASSERT_EQ(file.tracks.size(), 2u);
    // The part holds four note messages, but releases with velocity 0 are not counted as notes.
    EXPECT_EQ(file.noteOnCount(), 2);
    // The tempo stands in the first track and the notes in the second, so the tempo has to apply
    // across tracks.
    EXPECT_DOUBLE_EQ(file.durationSeconds(), 1.0); // 1920 ticks = 4 quarters at 0.25 s
    const auto& events = file.tracks[1].events;
    // Program change, two strokes, two releases and End of Track make six. Index 3 is the second
    // stroke, because the release at the same tick 480 comes before it. Ticks are absolute again
    // after reading.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[3].tick, 480u);
    EXPECT_EQ(events[3].status, 0x92);
    EXPECT_EQ(events[3].data, (Bytes{64, 91}));
    EXPECT_EQ(events[5].metaType, 0x2f);
}

TEST(MidiReader, RejectsMalformedFiles)
{
    const Bytes header{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0};
    // Fills in the true length, so a case fails because of its events and not because of a wrong
    // chunk size. The length is written in one byte, so the events must stay under 256 bytes.
    auto withTrack = [&](const Bytes& events) {
        Bytes file = header;
        file.insert(file.end(), {'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(events.size())});
        file.insert(file.end(), events.begin(), events.end());
        return file;
    };
    const Bytes cases[] = {
        withTrack({0x00, 60, 100, 0x00, 0xff, 0x2f, 0x00}),         // data byte without status
        withTrack({0x00, 0x90, 60, 100}),                           // no End of Track
        withTrack({0x00, 0x90, 60}),                                // message cut off
        withTrack({0x00, 0xff, 0x2f, 0x00, 0x00, 0x90, 60, 100}),   // events after the end
        withTrack({0x00, 0x90, 0x90, 100, 0x00, 0xff, 0x2f, 0x00}), // status where data belongs
        withTrack({0x80, 0x80, 0x80, 0x80, 0x00}),                  // delta longer than 4 bytes
        Bytes(header.begin(), header.begin() + 10),                 // header cut off
    };
    for (const Bytes& bytes : cases)
        EXPECT_THROW(artwork::readStandardMidiFile(bytes), std::runtime_error);
    // The counterpart to the refusals: the same header and helper with valid events, including a
    // release that relies on running status, must be read.
    EXPECT_NO_THROW(artwork::readStandardMidiFile(
        withTrack({0x00, 0x90, 60, 100, 0x10, 60, 0, 0x00, 0xff, 0x2f, 0x00})));
}

TEST(SongNotation, PitchNames)
{
    // A key is 12 * (octave + 1) plus the steps above C, so A4 is 60 + 9 = 69. The octave belongs
    // to the letter before the accidental is applied: B#3 is 59 + 1 = 60 and Cb4 is 60 - 1 = 59.
    const std::pair<const char*, int> cases[] = {{"C4", 60},  {"A4", 69},  {"F#3", 54}, {"Bb2", 46},
                                                 {"B#3", 60}, {"Cb4", 59}, {"C#6", 85}, {"E1", 28}};
    for (const auto& [name, key] : cases)
        EXPECT_EQ(artwork::parsePitch(name), key) << name;
    for (const char* bad : {"H4", "C", "c4", "C4x", ""})
        EXPECT_THROW(artwork::parsePitch(bad), std::invalid_argument) << bad;
    // Key 61 could also be read as D flat; names are written with the sharp.
    EXPECT_EQ(artwork::pitchName(61), "C#4");
}

TEST(SongNotation, NoteValuesDotsTiesChordsAndRests)
{
    const Meter fourFour{4, 4};
    // A value holds until the next one is given, for rests too: the first r is an eighth, the
    // second a quarter. Bar 1 adds up to 720 + 240 + 240 + 240 + 480 = 1920 ticks, so with the
    // start offset of 100 the chord begins at 2020.
    const std::vector<Note> notes =
        artwork::parseNotes("E4/4. F4/8 G4 r r/4 | C4+E4/2 A4/4~ A4/8 B4 |", fourFour, 100);
    const std::vector<Note> expected = {
        {100, 720, 64},  {820, 240, 65},  {1060, 240, 67}, // the eighth holds for G4
        {2020, 960, 60}, {2020, 960, 64},                  // chord
        {2980, 720, 69},                                   // tied quarter + eighth
        {3700, 240, 71},
    };
    EXPECT_EQ(notes, expected);
}

TEST(SongNotation, BarLinesCatchWrongRhythms)
{
    const Meter threeFour{3, 4};
    EXPECT_NO_THROW(artwork::parseNotes("D5/4 G4/8 A4 B4 C5 | D5/2. |", threeFour));
    // A bar of 3/4 is 1440 ticks. The first text reaches only 1200 in bar 1 and the second 1680.
    // In both tie cases the bars add up, so the tie alone must cause the refusal.
    const char* wrong[] = {
        "D5/4 G4/8 A4 B4 | D5/2. |", // bar 1 short by an eighth
        "D5/2 G4/4 A4/8 | D5/2. |",  // bar 1 runs over
        "D5/2. | D5/2 |",            // last bar incomplete
        "D5/3 G4 |",                 // not a note value
        "D5 G4 |",                   // no value yet
        "D5/2~ E5/4 |",              // tie between different pitches
        "D5/2. | G4/2 A4/4~ |",      // tie at the end
    };
    for (const char* text : wrong)
        EXPECT_THROW(artwork::parseNotes(text, threeFour), std::invalid_argument) << text;
}

TEST(SongNotation, ChordsVoicingsAndFigures)
{
    const artwork::Chord a7 = artwork::parseChordSymbol("A7");
    // Roots are counted in semitones from C, so A is 9. Chord membership ignores the octave: G5 is
    // key 79, and 79 mod 12 = 7 is the seventh of A7.
    EXPECT_EQ(a7.root, 9);
    EXPECT_TRUE(a7.contains(artwork::parsePitch("G5")));
    EXPECT_FALSE(a7.contains(artwork::parsePitch("F#5")));
    // The root is the lowest F# at or above 40, which is 42, and the other tones are stacked on
    // it. The close voicing below instead takes chord tones upwards from its limit, so D from 54
    // starts on F#, not on the root.
    EXPECT_EQ(artwork::rootPosition(artwork::parseChordSymbol("F#m"), 40),
              (std::vector<int>{42, 45, 49}));
    EXPECT_EQ(artwork::closeVoicing(artwork::parseChordSymbol("D"), 54),
              (std::vector<int>{54, 57, 62}));
    EXPECT_THROW(artwork::parseChordSymbol("Dx9"), std::invalid_argument);

    const Meter threeFour{3, 4};
    const auto spans = artwork::parseChords("Am/2. | r/4 C/2 |", threeFour);
    ASSERT_EQ(spans.size(), 2u);
    // The rest produces no span but still takes up time, so C starts one quarter into bar 2.
    EXPECT_EQ(spans[1].start, 1440u + 480u);
    // Pattern indices run through the root-position tones and on into the next octave.
    const std::vector<Note> broken = artwork::brokenChords({spans[0]}, 40, 240, {0, 2, 3, 4, 3, 2});
    std::vector<int> keys;
    for (const Note& n : broken)
        keys.push_back(n.key);
    EXPECT_EQ(keys, (std::vector<int>{45, 52, 57, 60, 57, 52})); // A2 E3 A3 C4 A3 E3
    const std::vector<Note> block = artwork::blockChords({spans[1]}, 55, 480);
    EXPECT_EQ(block.size(), 6u); // two strokes of three tones
    // C lasts 960 ticks, which gives two strokes 480 apart. Index 3 is the first tone of the
    // second stroke.
    EXPECT_EQ(block[3].start, spans[1].start + 480);
}

TEST(SongNotation, ProofReadingFindsNotesOutsideTheChord)
{
    const Meter fourFour{4, 4};
    const auto melody = artwork::parseNotes("F#4/4 G4 A4 B4 |", fourFour);
    const auto chords = artwork::parseChords("D/2 D/2 |", fourFour);
    // D major holds D, F# and A, so F#4 and A4 pass while G4 and B4 are reported. Bars and beats
    // are counted from 1 in the messages.
    EXPECT_EQ(artwork::beatClashes(melody, chords, fourFour),
              (std::vector<std::string>{"bar 1 beat 2: G4 over D chord",
                                        "bar 1 beat 4: B4 over D chord"}));
}

TEST(SongArrangement, FormatsTracksAndTempo)
{
    artwork::Song song;
    song.title = "test";
    song.meter = {4, 4};
    song.beatsPerMinute = 120;
    song.parts = {artwork::Part{.name = "a",
                                .channel = 0,
                                .program = 0,
                                .notes = artwork::parseNotes("C4/1 | C4/1 |", song.meter)},
                  artwork::Part{.name = "b",
                                .channel = 1,
                                .program = 32,
                                .notes = artwork::parseNotes("C3/1 | C3/1 |", song.meter)}};
    song.format = 1;
    const artwork::MidiFile one = artwork::readStandardMidiFile(artwork::renderSong(song));
    // Format 1 gives one track more than there are parts, whereas format 0 below puts everything
    // into a single track with the same four notes.
    EXPECT_EQ(one.tracks.size(), 3u);
    EXPECT_EQ(one.noteOnCount(), 4);
    EXPECT_NEAR(one.durationSeconds(), 4.0,
                0.35); // two bars at 120; the last note is shortened by the gate

    song.format = 0;
    const artwork::MidiFile zero = artwork::readStandardMidiFile(artwork::renderSong(song));
    EXPECT_EQ(zero.tracks.size(), 1u);
    EXPECT_EQ(zero.noteOnCount(), 4);

    // The format stays 0, so the slowing down is the only difference from the previous rendering
    // and must account for the extra time.
    song.ritardandoBars = 1;
    const artwork::MidiFile slower = artwork::readStandardMidiFile(artwork::renderSong(song));
    EXPECT_GT(slower.durationSeconds(), zero.durationSeconds() + 0.2);
}
