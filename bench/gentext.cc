/*
 * Makes test stacks filled with seeded text. Both makers fill a content plan with one background
 * and its cards, then hand it to hcfix::buildcontent. All their text comes from one pseudo-random
 * state passed by reference, so reordering the calls that draw from it changes the output for a
 * given seed.
 */
#include "bench/gentext.h"

#include "testing/contentbuilder.h"

namespace benchgen {

namespace {

// Seeded words, with now and then a MacRoman letter beyond ASCII, and a
// line end after every dozen words or so.
std::string words(std::uint32_t& x, std::size_t length) {
  static const char* const pool[] = {"stack", "card", "field", "button", "the", "of", "and",
                                     "Karte", "\x8A" "hnlich", "caf\x8E", "na\x9Fve", "\xD2" "quoted\xD3",
                                     "HyperCard", "archive", "text", "1987", "index"};
  std::string s;
  s.reserve(length + 16);
  while (s.size() < length) {
    // A xorshift step; the new x picks both the word and its separator.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s += pool[x % (sizeof pool / sizeof *pool)];
    s += x % 12 == 0 ? '\r' : ' ';
  }
  // The last word may overshoot, so cut to exactly the length asked for.
  s.resize(length);
  return s;
}

}  // namespace

std::string textstack(std::uint64_t bytes, std::uint32_t seed) {
  // Each card holds two fields of about 15 KiB of text each.
  constexpr std::size_t pertext = 15000;
  // The added one guarantees a card even for 0 bytes; 1,000,000 bytes give 33 + 1 = 34.
  const std::uint64_t cards = bytes / (2 * pertext + 200) + 1;
  std::uint32_t x = seed * 2654435761u + 1;
  hcfix::contentplan p;
  p.fonts = {{0, "Chicago"}, {3, "Geneva"}, {4, "Monaco"}};
  p.styles = {{1, -1, 0x0100, -1}, {2, 4, -1, 9}};
  p.cardsperpage = 200;
  hcfix::clayer bg;
  bg.id = 2000;
  hcfix::cpart f;
  f.id = 1;
  f.name = "Notes";
  bg.parts = {f};
  p.backgrounds = {bg};
  for (std::uint64_t k = 0; k < cards; ++k) {
    hcfix::ccard c;
    c.id = 3000 + static_cast<int>(k);
    c.background = 2000;
    c.name = "Card " + std::to_string(k + 1);
    hcfix::cpart own;
    own.id = 1;
    own.name = "Body";
    c.parts = {own};
    hcfix::ctext styled{-1, words(x, pertext), k % 8 == 0, {}};
    // Cards 0, 8, 16 and so on get 15 runs, at 0, 1000 up to 14000, alternating styles 1 and 2.
    if (styled.styled)
      for (std::uint16_t at = 0; at < pertext; at += 1000)
        styled.runs.push_back({at, static_cast<std::uint16_t>(1 + at / 1000 % 2)});
    c.texts = {{1, words(x, pertext), false, {}}, styled};
    p.cards.push_back(std::move(c));
  }
  return hcfix::buildcontent(p);
}

std::string scriptstack(std::uint64_t bytes, std::uint32_t seed) {
  std::uint32_t x = seed * 2654435761u + 1;
  hcfix::contentplan p;
  hcfix::clayer bg;
  bg.id = 2000;
  p.backgrounds = {bg};
  hcfix::ccard c;
  c.id = 3000;
  c.background = 2000;
  // The two handler lines add 24 bytes to the length asked for.
  c.script = "on mouseUp\r" + words(x, bytes) + "\rend mouseUp\r";
  p.cards.push_back(std::move(c));
  return hcfix::buildcontent(p);
}

}  // namespace benchgen
