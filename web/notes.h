// The `play` command's notes: `play "harpsichord" tempo 120 "c4q e g c5h"`
// turned into the sampled sound played at a rate for each note, as
// HyperCard played them.
//
// A note is a word: a name a-g (or r, a rest), any number of accidentals #
// (sharp) or b (flat), an octave (4 holds middle C), a duration w h q e s t
// x (whole, half, quarter, eighth, sixteenth, thirty-second, sixty-fourth),
// a dot (half as long again) and a 3 (a triplet: two thirds as long). A
// word may also give the note as a number, 60 for middle C (as MIDI counts),
// followed by its duration. Letters are read without case.
//
// What a note leaves out it takes from the note before: the octave, and the
// duration with its dot and triplet; the first note's are octave 4 and a
// quarter. Accidentals belong to their own note only. A rest keeps the
// octave and sets the duration as a note does.
//
// The sampled sound is taken to be middle C: c4 plays it at its recorded
// rate, each semitone up multiplies the rate by the twelfth root of 2.
//
// Tempo: quarter notes per minute, 120 when the command gives none, so a
// quarter note lasts 3600 / tempo ticks (30 at the default). HyperCard's
// own documents leave the unit unsaid; this reading keeps `tempo 120` at two
// quarters a second, and the scripts' tempos of 100 to 400 sound as brisk
// as their authors wrote them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace web {

struct note {
  std::string sound;
  double rate = 1;    // of the sampled sound's own rate (1: middle C)
  double start = 0;   // ticks (1/60 s) from the start of the command
  double length = 0;  // ticks; 0 for a sound played whole (no notes given)
  bool operator==(const note&) const = default;
};

struct playing {
  std::vector<note> notes;
  double ticks = 0;                 // until the last note (or rest) ends
  std::vector<std::string> faults;  // words that are no note, one sentence each
};

constexpr double defaulttempo = 120;

// The notes of `play sound [tempo t] notes`. A tempo that is not a positive
// number is the default (with a fault). Words that are no note are left out,
// each with a fault, and take no time. No words at all play the sound once,
// whole, at its own rate.
playing playnotes(std::string_view sound, std::string_view notes, double tempo = defaulttempo);

}  // namespace web
