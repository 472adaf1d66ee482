/*
 * Turns the words of a notes text into sounds with a playback rate, a start and a length in ticks.
 * playnotes() splits the text at white space and hands each word to readnote(), which works on a
 * copy of the carried octave and duration and stores it back only when the whole word reads. A
 * running tick total places each note after the last, and a rest adds to it without adding a note.
 */
#include "web/notes.h"

#include <cctype>
#include <cmath>
#include <optional>

namespace web {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Quarters per duration letter; 0 for none.
double quarters(char c) {
  switch (lower(c)) {
    case 'w': return 4;
    case 'h': return 2;
    case 'q': return 1;
    case 'e': return 0.5;
    case 's': return 0.25;
    case 't': return 0.125;
    case 'x': return 0.0625;
    default: return 0;
  }
}

// What carries from one note to the next.
struct carried {
  int octave = 4;
  double length = 1;  // quarters, dot and triplet included
};

struct parsed {
  bool rest = false;
  int pitch = 60;  // MIDI numbering: 60 is c4
};

// Semitones above c of a note name; -1 for none.
int semitone(char c) {
  switch (lower(c)) {
    case 'c': return 0;
    case 'd': return 2;
    case 'e': return 4;
    case 'f': return 5;
    case 'g': return 7;
    case 'a': return 9;
    case 'b': return 11;
    default: return -1;
  }
}

// Reads a duration (letter, dot, 3) at `at` into `c`; false when the word
// has something else there.
bool duration(std::string_view w, std::size_t at, carried& c) {
  // A word that ends here keeps the carried duration, dot and triplet included.
  if (at == w.size()) return true;
  double q = quarters(w[at]);
  if (q == 0) return false;
  ++at;
  // The dot comes before the 3: "q.3" gives 1 * 1.5 * 2/3 = 1 quarter, while "q3." leaves the dot
  // unread and fails.
  if (at < w.size() && w[at] == '.') {
    q *= 1.5;
    ++at;
  }
  if (at < w.size() && w[at] == '3') {
    q *= 2.0 / 3.0;
    ++at;
  }
  c.length = q;
  return at == w.size();
}

std::optional<parsed> readnote(std::string_view w, carried& c) {
  carried next = c;
  parsed p;
  std::size_t at = 0;
  if (digit(w[0])) {
    int n = 0;
    while (at < w.size() && digit(w[at]) && n < 1000) n = n * 10 + (w[at++] - '0');
    if (n > 127) return std::nullopt;
    p.pitch = n;
  } else {
    p.rest = lower(w[0]) == 'r';
    const int s = semitone(w[0]);
    if (s < 0 && !p.rest) return std::nullopt;
    ++at;
    int accidental = 0;
    while (!p.rest && at < w.size() && (w[at] == '#' || lower(w[at]) == 'b')) {
      accidental += w[at] == '#' ? 1 : -1;
      ++at;
    }
    // Digits right after the name are the octave, so "c3" is c in octave 3 and "cq3" is a triplet.
    if (at < w.size() && digit(w[at])) {
      int octave = 0;
      while (at < w.size() && digit(w[at]) && octave < 100) octave = octave * 10 + (w[at++] - '0');
      if (octave > 10) return std::nullopt;
      next.octave = octave;
    }
    // c4 gives (4 + 1) * 12 + 0 = 60, and eb5 gives (5 + 1) * 12 + 4 - 1 = 75. For a rest the
    // value is not used.
    p.pitch = (next.octave + 1) * 12 + s + accidental;
  }
  if (!duration(w, at, next)) return std::nullopt;
  c = next;
  return p;
}

}  // namespace

playing playnotes(std::string_view sound, std::string_view notes, double tempo) {
  playing out;
  // Written as !(tempo > 0) so that NaN is caught as well.
  if (!(tempo > 0) || !std::isfinite(tempo)) {
    out.faults.push_back("Tempo " + std::to_string(tempo) + " is not a positive number: " +
                         "played at " + std::to_string(static_cast<int>(defaulttempo)) + ".");
    tempo = defaulttempo;
  }
  const double quarter = 3600.0 / tempo;
  carried c;
  bool any = false;
  std::size_t at = 0;
  while (at < notes.size()) {
    while (at < notes.size() && std::isspace(static_cast<unsigned char>(notes[at]))) ++at;
    std::size_t end = at;
    while (end < notes.size() && !std::isspace(static_cast<unsigned char>(notes[end]))) ++end;
    if (end == at) break;
    const std::string_view w = notes.substr(at, end - at);
    at = end;
    // Set for bad words too, so a text of nothing but bad words plays nothing instead of the whole
    // sound.
    any = true;
    const std::optional<parsed> p = readnote(w, c);
    if (!p) {
      out.faults.push_back("\"" + std::string(w) + "\" is not a note: left out.");
      continue;
    }
    const double length = c.length * quarter;
    if (!p->rest) {
      out.notes.push_back({std::string(sound), std::exp2((p->pitch - 60) / 12.0), out.ticks, length});
    }
    out.ticks += length;
  }
  if (!any) out.notes.push_back({std::string(sound), 1, 0, 0});
  return out;
}

}  // namespace web
