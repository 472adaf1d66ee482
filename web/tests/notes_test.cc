/*
 * Tests playnotes, which turns a sound name, a string of notes and a tempo into timed notes with
 * playback rates. One table holds well-formed strings, with pitches as semitones from middle C and
 * times as multiples of a quarter; the other holds bad words and bad tempos, where the number of
 * notes kept and of faults matters.
 */
#include "web/notes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A note as semitones from middle C, start and length in ticks.
struct played {
  double semitones;
  double start;
  double length;
};

TEST(Notes, NoteStringsGiveTheirPitchesAndTimes) {
  // 120 quarters a minute are two a second, and a second has 60 ticks, so a quarter is 30.
  const double q = 30;  // a quarter at tempo 120
  struct {
    const char* name;
    const char* notes;
    double tempo;
    std::vector<played> want;
    double ticks;
  } cases[] = {
      {"middle c, a quarter", "c4q", 120, {{0, 0, q}}, q},
      {"defaults: octave 4, quarter", "c d e f g a b", 120,
       {{0, 0, q}, {2, q, q}, {4, 2 * q, q}, {5, 3 * q, q}, {7, 4 * q, q}, {9, 5 * q, q},
        {11, 6 * q, q}},
       7 * q},
      {"octave and duration carry", "c4q e g c5h e", 120,
       {{0, 0, q}, {4, q, q}, {7, 2 * q, q}, {12, 3 * q, 2 * q}, {16, 5 * q, 2 * q}}, 7 * q},
      {"every duration", "cw ch cq ce cs ct cx", 120,
       {{0, 0, 4 * q}, {0, 4 * q, 2 * q}, {0, 6 * q, q}, {0, 7 * q, q / 2}, {0, 7.5 * q, q / 4},
        {0, 7.75 * q, q / 8}, {0, 7.875 * q, q / 16}},
       7.9375 * q},
      {"dot and triplet, carried", "cq. d eq3 f", 120,
       {{0, 0, 1.5 * q}, {2, 1.5 * q, 1.5 * q}, {4, 3 * q, 2 * q / 3}, {5, 3 * q + 2 * q / 3, 2 * q / 3}},
       3 * q + 4 * q / 3},
      {"sharps and flats, not carried", "c#4 d eb bb b c##", 120,
       {{1, 0, q}, {2, q, q}, {3, 2 * q, q}, {10, 3 * q, q}, {11, 4 * q, q}, {2, 5 * q, q}}, 6 * q},
      {"rests take time and set the duration", "c rh d r e", 120,
       {{0, 0, q}, {2, 3 * q, 2 * q}, {4, 7 * q, 2 * q}}, 9 * q},
      {"low and high octaves", "c3 c5 a4 c0 c8", 120,
       {{-12, 0, q}, {12, q, q}, {9, 2 * q, q}, {-48, 3 * q, q}, {48, 4 * q, q}}, 5 * q},
      {"note numbers", "60q 72 69e", 120, {{0, 0, q}, {12, q, q}, {9, 2 * q, q / 2}}, 2.5 * q},
      {"tempo doubles the speed", "c d", 240, {{0, 0, 15}, {2, 15, 15}}, 30},
      {"capitals and spacing", "  C4Q\tE  G5E.\n", 120,
       {{0, 0, q}, {4, q, q}, {19, 2 * q, 0.75 * q}}, 2.75 * q},
      {"no notes: the sound whole", "", 120, {{0, 0, 0}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const web::playing p = web::playnotes("harpsichord", c.notes, c.tempo);
    EXPECT_TRUE(p.faults.empty());
    // The total includes rests and the last note's length. With no notes the sound plays once at
    // its own rate, and both its length and the total are 0.
    EXPECT_DOUBLE_EQ(p.ticks, c.ticks);
    ASSERT_EQ(p.notes.size(), c.want.size());
    for (std::size_t i = 0; i < p.notes.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(p.notes[i].sound, "harpsichord");
      // Twelve semitones double the rate: c5 gives 2, c3 gives 0.5 and middle C gives 1.
      EXPECT_NEAR(p.notes[i].rate, std::exp2(c.want[i].semitones / 12), 1e-12);
      EXPECT_NEAR(p.notes[i].start, c.want[i].start, 1e-9);
      EXPECT_NEAR(p.notes[i].length, c.want[i].length, 1e-9);
    }
  }
}

// A bad word costs one fault and its neighbours still play. When no word is good nothing plays,
// unlike the empty string, which plays the sound whole. A tempo of zero, below zero or NaN costs
// one fault too, and the notes stay.
TEST(Notes, WordsThatAreNoNoteAreLeftOutWithAFault) {
  struct {
    const char* notes;
    double tempo;
    std::size_t notescount;
    std::size_t faults;
  } cases[] = {
      {"c hello e", 120, 2, 1},
      {"c4z c4q..", 120, 0, 2},  // no note: nothing plays
      {"c11 c 200 #", 120, 1, 3},
      {"c d", 0, 2, 1},
      {"c d", -5, 2, 1},
      {"c d", NAN, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notes);
    const web::playing p = web::playnotes("boing", c.notes, c.tempo);
    EXPECT_EQ(p.notes.size(), c.notescount);
    EXPECT_EQ(p.faults.size(), c.faults);
    // 30 ticks is a quarter at 120, so this also shows that a bad tempo falls back to 120.
    for (const auto& n : p.notes) EXPECT_EQ(n.length, 30);
  }
  // A bad word does not change what the next note carries.
  const web::playing p = web::playnotes("boing", "c5h c9z e", 120);
  // Must stop the test on a wrong count, because the lines below index the second note.
  ASSERT_EQ(p.notes.size(), 2u);
  // The e keeps octave 5 and the half from "c5h": 4 + 12 = 16 semitones and 60 ticks. Had the
  // refused "c9z" left its octave behind, it would be 64 semitones.
  EXPECT_NEAR(p.notes[1].rate, std::exp2(16 / 12.0), 1e-12);
  EXPECT_EQ(p.notes[1].length, 60);
}

}  // namespace
