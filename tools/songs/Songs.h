#pragma once

#include "tools/lib/Arrangement.h"

#include <initializer_list>
#include <vector>

// The four built-in songs, each an arrangement of a public-domain composition with melody,
// harmony and bass on General MIDI instruments.
namespace songs {

// A song with its melody and chords kept apart, so that the tool can proof-read the note
// data (melody notes on the beat that are not in the chord are listed).
struct Arranged {
    artwork::Song song;
    std::vector<artwork::Note> melody;
    std::vector<artwork::ChordSpan> chords;
};

Arranged odeToJoy();     // Beethoven, Symphony No. 9, finale theme (format 1)
Arranged minuetInG();    // Petzold, Minuet in G, BWV Anh. 114 (format 0)
Arranged canonInD();     // Pachelbel, Canon in D (format 1)
Arranged greensleeves(); // traditional English air (format 0)

// Concatenates several lists (notes or chord spans).
template <typename T> std::vector<T> joined(std::initializer_list<std::vector<T>> lists)
{
    std::vector<T> out;
    for (const std::vector<T>& list : lists)
        out.insert(out.end(), list.begin(), list.end());
    return out;
}

} // namespace songs
