// Writes the four built-in songs as Standard MIDI Files SONG1.mid .. SONG4.mid into the
// folder given as the only argument, and reports for each its format, length, note count and
// any melody note on a beat that is not in its chord (for proof-reading the note data).

#include "tools/lib/MidiReader.h"
#include "tools/songs/Songs.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_songs OUTPUT_FOLDER\n";
        return 2;
    }
    try {
        const songs::Arranged all[] = {songs::odeToJoy(), songs::minuetInG(), songs::canonInD(),
                                       songs::greensleeves()};
        int n = 0;
        for (const songs::Arranged& a : all) {
            ++n;
            const artwork::Bytes bytes = artwork::renderSong(a.song);
            const artwork::MidiFile check = artwork::readStandardMidiFile(bytes);
            const std::string path = std::string(argv[1]) + "/SONG" + std::to_string(n) + ".mid";
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out.flush())
                throw std::runtime_error("cannot write " + path);
            std::printf("SONG%d %-28s format %d, %zu tracks, %d notes, %.0f s\n", n,
                        a.song.title.c_str(), check.format, check.tracks.size(),
                        check.noteOnCount(), check.durationSeconds());
            for (const std::string& clash : artwork::beatClashes(a.melody, a.chords, a.song.meter))
                std::printf("    passing note on the beat: %s\n", clash.c_str());
        }
    } catch (const std::exception& e) {
        std::cerr << "make_songs: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
