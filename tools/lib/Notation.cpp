/*
 * Turns a compact text notation into timed notes and chords, and builds accompaniment from the
 * chords. parseNotes and parseChords share one path: tokenize splits the text and checks the bars
 * against the meter, timed assigns start ticks and merges ties, and then each head is read as
 * pitches or as a chord symbol. Chord spans feed blockChords and brokenChords, which yield notes
 * again, and beatClashes compares a melody with the spans. Starts and lengths are in ticks
 * throughout.
 */
#include "tools/lib/Notation.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

namespace artwork {
namespace {

const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

int letterClass(char letter)
{
    switch (letter) {
    case 'C':
        return 0;
    case 'D':
        return 2;
    case 'E':
        return 4;
    case 'F':
        return 5;
    case 'G':
        return 7;
    case 'A':
        return 9;
    case 'B':
        return 11;
    default:
        return -1;
    }
}

// Reads letter and accidentals from the front of text; returns the semitones above the
// letter's C (-1 for Cb, 12 for B#: accidentals may cross the octave) and the characters used.
std::pair<int, size_t> readSpelledPitch(std::string_view text)
{
    if (text.empty() || letterClass(text[0]) < 0)
        throw std::invalid_argument("not a pitch: " + std::string(text));
    int semitones = letterClass(text[0]);
    size_t i = 1;
    for (; i < text.size() && (text[i] == '#' || text[i] == 'b'); ++i)
        semitones += text[i] == '#' ? 1 : -1;
    return {semitones, i};
}

// C++ keeps the sign of the dividend, so -5 % 12 is -5; adding 12 and reducing again gives 7.
int pitchClass(int semitones) { return ((semitones % 12) + 12) % 12; }

struct Token {
    std::string head; // pitch(es), chord symbol or "r"
    uint32_t ticks = 0;
    bool tie = false;
};

// Splits text into timed tokens, checking bar lines.
std::vector<Token> tokenize(std::string_view text, Meter meter)
{
    std::vector<Token> tokens;
    std::istringstream in{std::string(text)};
    std::string word;
    // Carried from token to token, dot included: in "C4/4. D4" both notes last a dotted quarter.
    uint32_t value = 0;
    uint32_t inBar = 0;
    int bar = 1;
    auto fail = [&](const std::string& what) {
        throw std::invalid_argument("bar " + std::to_string(bar) + ": " + what);
    };
    while (in >> word) {
        if (word == "|") {
            // A bar must be exactly full, so a "|" before the first note is an error, while one
            // after the last bar is fine.
            if (inBar != meter.barTicks())
                fail("holds " + std::to_string(inBar) + " ticks instead of " +
                     std::to_string(meter.barTicks()));
            inBar = 0;
            ++bar;
            continue;
        }
        Token t;
        if (word.back() == '~') {
            t.tie = true;
            word.pop_back();
        }
        const size_t slash = word.find('/');
        t.head = word.substr(0, slash);
        if (slash != std::string::npos) {
            std::string spec = word.substr(slash + 1);
            bool dotted = false;
            if (!spec.empty() && spec.back() == '.') {
                dotted = true;
                spec.pop_back();
            }
            int n = 0;
            try {
                n = std::stoi(spec);
            } catch (const std::exception&) {
                fail("bad note value in " + word);
            }
            if (n < 1 || n > 32 || (n & (n - 1)) != 0)
                fail("bad note value in " + word);
            value = uint32_t(4 * kTicksPerQuarter / n);
            if (dotted)
                value += value / 2;
        }
        if (value == 0)
            fail("the first token needs a note value: " + word);
        if (t.head.empty())
            fail("token without a pitch: " + word);
        t.ticks = value;
        inBar += value;
        // A note that sounds across a bar line has to be split into two tied tokens.
        if (inBar > meter.barTicks())
            fail("notes run over the bar line at " + word);
        tokens.push_back(t);
    }
    if (inBar != 0 && inBar != meter.barTicks())
        fail("last bar holds " + std::to_string(inBar) + " ticks instead of " +
             std::to_string(meter.barTicks()));
    return tokens;
}

// Tokens with their start times, ties merged into the first token of a tied run.
std::vector<std::pair<uint32_t, Token>> timed(const std::vector<Token>& tokens, uint32_t startTick)
{
    std::vector<std::pair<uint32_t, Token>> out;
    uint32_t now = startTick;
    bool tiedFromPrevious = false;
    for (const Token& t : tokens) {
        if (tiedFromPrevious) {
            // Heads are compared as text, so C#4 tied to Db4 is refused although both are the same
            // key.
            if (out.back().second.head != t.head)
                throw std::invalid_argument(
                    "tie between different notes: " + out.back().second.head + " and " + t.head);
            // The first token grows and no new entry is made: a half tied to a quarter becomes one
            // entry three quarters long.
            out.back().second.ticks += t.ticks;
            out.back().second.tie = t.tie;
        } else {
            out.emplace_back(now, t);
        }
        tiedFromPrevious = t.tie;
        now += t.ticks;
    }
    if (tiedFromPrevious)
        throw std::invalid_argument("tie at the end of the notes");
    return out;
}

} // namespace

// C4 gives 12 * (4 + 1) + 0 = 60. The octave belongs to the letter and the accidental is added
// afterwards, so B#3 is also 60 and Cb4 is 59.
int parsePitch(std::string_view name)
{
    const auto [raw, used] = readSpelledPitch(name);
    const std::string_view octaveText = name.substr(used);
    if (octaveText.empty() || !std::all_of(octaveText.begin(), octaveText.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        throw std::invalid_argument("pitch without an octave: " + std::string(name));
    const int key = 12 * (std::stoi(std::string(octaveText)) + 1) + raw;
    if (key < 0 || key > 127)
        throw std::invalid_argument("pitch out of range: " + std::string(name));
    return key;
}

std::string pitchName(int key) { return kNames[key % 12] + std::to_string(key / 12 - 1); }

std::vector<Note> parseNotes(std::string_view text, Meter meter, uint32_t startTick)
{
    std::vector<Note> notes;
    for (const auto& [start, token] : timed(tokenize(text, meter), startTick)) {
        if (token.head == "r")
            continue;
        std::string_view rest = token.head;
        // Pitches joined by "+" become separate notes with the same start and length: C4+E4+G4
        // gives three.
        while (true) {
            const size_t plus = rest.find('+');
            notes.push_back(Note{start, token.ticks, parsePitch(rest.substr(0, plus))});
            if (plus == std::string_view::npos)
                break;
            rest = rest.substr(plus + 1);
        }
    }
    return notes;
}

// Compares the distance above the root without regard to octave: F4 (65) over G7 is (65 - 7) mod
// 12 = 10, the seventh, so it belongs.
bool Chord::contains(int key) const
{
    const int pc = pitchClass(key - root);
    return std::any_of(intervals.begin(), intervals.end(), [&](int i) { return i % 12 == pc; });
}

Chord parseChordSymbol(std::string_view symbol)
{
    const auto [semitones, used] = readSpelledPitch(symbol);
    const std::string_view quality = symbol.substr(used);
    Chord chord;
    chord.root = pitchClass(semitones);
    if (quality.empty())
        chord.intervals = {0, 4, 7};
    else if (quality == "m")
        chord.intervals = {0, 3, 7};
    else if (quality == "7")
        chord.intervals = {0, 4, 7, 10};
    else if (quality == "m7")
        chord.intervals = {0, 3, 7, 10};
    else if (quality == "maj7")
        chord.intervals = {0, 4, 7, 11};
    else if (quality == "dim")
        chord.intervals = {0, 3, 6};
    else if (quality == "sus4")
        chord.intervals = {0, 5, 7};
    else
        throw std::invalid_argument("unknown chord: " + std::string(symbol));
    return chord;
}

std::vector<ChordSpan> parseChords(std::string_view text, Meter meter, uint32_t startTick)
{
    std::vector<ChordSpan> spans;
    for (const auto& [start, token] : timed(tokenize(text, meter), startTick))
        if (token.head != "r")
            spans.push_back(ChordSpan{start, token.ticks, parseChordSymbol(token.head)});
    return spans;
}

// Puts the root on the first matching key at or above lowest and stacks the intervals on it: G
// from 48 gives 55, 59, 62. The upper tones may lie more than an octave above lowest.
std::vector<int> rootPosition(const Chord& chord, int lowest)
{
    const int root = lowest + pitchClass(chord.root - lowest);
    std::vector<int> keys;
    for (int interval : chord.intervals)
        keys.push_back(root + interval);
    return keys;
}

// Moves each tone separately into the twelve keys from lowest up, so the chord is inverted as
// needed and successive chords stay in one register: G from 48 gives 50, 55, 59.
std::vector<int> closeVoicing(const Chord& chord, int lowest)
{
    std::vector<int> keys;
    for (int interval : chord.intervals) {
        keys.push_back(lowest + pitchClass(chord.root + interval - lowest));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Strikes the whole chord every step ticks, or once for its full length when step is 0. The last
// strike is cut at the span's end: length 1000 with step 400 gives 400, 400 and 200.
std::vector<Note> blockChords(const std::vector<ChordSpan>& chords, int lowest, uint32_t step)
{
    std::vector<Note> notes;
    for (const ChordSpan& span : chords) {
        const uint32_t stride = step == 0 ? span.length : step;
        for (uint32_t t = 0; t < span.length; t += stride)
            for (int key : closeVoicing(span.chord, lowest))
                notes.push_back(Note{span.start + t, std::min(stride, span.length - t), key});
    }
    return notes;
}

// Plays single chord tones in the order of pattern, starting the pattern afresh for each span.
// Needs a step above 0 and a non-empty pattern of indices from 0 up.
std::vector<Note> brokenChords(const std::vector<ChordSpan>& chords, int lowest, uint32_t step,
                               const std::vector<int>& pattern)
{
    std::vector<Note> notes;
    for (const ChordSpan& span : chords) {
        const std::vector<int> tones = rootPosition(span.chord, lowest);
        const int n = int(tones.size());
        size_t i = 0;
        for (uint32_t t = 0; t < span.length; t += step, ++i) {
            // Indices past the chord's tones continue an octave higher: with a triad, 4 picks tone
            // 1 plus 12, while with a seventh chord 4 is the root plus 12.
            const int index = pattern[i % pattern.size()];
            notes.push_back(Note{span.start + t, std::min(step, span.length - t),
                                 tones[size_t(index % n)] + 12 * (index / n)});
        }
    }
    return notes;
}

// Only notes that start on a beat are tested, so passing notes between beats are not reported.
// Beats and bars are counted from tick 0, whatever start tick the melody was parsed with.
std::vector<std::string> beatClashes(const std::vector<Note>& melody,
                                     const std::vector<ChordSpan>& chords, Meter meter)
{
    std::vector<std::string> out;
    for (const Note& note : melody) {
        if (note.start % meter.beatTicks() != 0)
            continue;
        for (const ChordSpan& span : chords) {
            // The span's end is exclusive, so a note on a chord change is judged against the new
            // chord.
            if (note.start >= span.start && note.start < span.start + span.length &&
                !span.chord.contains(note.key)) {
                std::ostringstream line;
                line << "bar " << note.start / meter.barTicks() + 1 << " beat "
                     << (note.start % meter.barTicks()) / meter.beatTicks() + 1 << ": "
                     << pitchName(note.key) << " over " << kNames[span.chord.root] << " chord";
                out.push_back(line.str());
            }
        }
    }
    return out;
}

// Works on its own copy of the notes; the new keys are not checked against the range 0 to 127.
std::vector<Note> shifted(std::vector<Note> notes, uint32_t ticks, int semitones)
{
    for (Note& n : notes) {
        n.start += ticks;
        n.key += semitones;
    }
    return notes;
}

} // namespace artwork
