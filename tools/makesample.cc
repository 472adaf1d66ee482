// makesample: writes the bundled sample stack, the same bytes on every run.
//
//   makesample [outfile]     (default samples/sample.stak)
//
// and its resource fork beside it, as OUTFILE without its extension plus
// .rsrc: two ICONs the Next and Previous buttons show, and the snd "Boing".
//
// A small valid stack that every program of the suite has something to show
// for: two backgrounds and five cards of 512 x 342, two cards a page, with
// checksums, MAST, FTBL and STBL as HyperCard writes them. Pictures: a
// background frame drawn through a mask, shapes, dither patterns, lines of
// text-like marks, a lettered title; one card has no picture. Buttons and
// fields in several styles, plain and styled field text, scripts (go next,
// go prev, beep, play).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "testing/contentbuilder.h"
#include "testing/stackbuilder.h"
#include "testing/wrapwriters.h"
#include "testing/woba_encoder.h"

namespace {

using hcfix::bitimage;
using hcfix::rect;

constexpr int cardw = 512;
constexpr int cardh = 342;

// ---- drawing ----

void line(bitimage& img, int x0, int y0, int x1, int y1) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
  for (;;) {
    img.set(x0, y0);
    if (x0 == x1 && y0 == y1) return;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void frame(bitimage& img, rect r, int thickness = 1) {
  for (int t = 0; t < thickness; t++) {
    rect q{r.top + t, r.left + t, r.bottom - t, r.right - t};
    img.fill({q.top, q.left, q.top + 1, q.right});
    img.fill({q.bottom - 1, q.left, q.bottom, q.right});
    img.fill({q.top, q.left, q.bottom, q.left + 1});
    img.fill({q.top, q.right - 1, q.bottom, q.right});
  }
}

// Integer arithmetic, so the sample is the same bytes on every machine.
bool inellipse(int x, int y, rect r) {
  long long w = r.width(), h = r.height();
  long long dx = 2LL * x - (r.left + r.right - 1), dy = 2LL * y - (r.top + r.bottom - 1);
  return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
}

void ellipse(bitimage& img, rect r, bool filled, bool on = true) {
  for (int y = r.top; y < r.bottom; y++)
    for (int x = r.left; x < r.right; x++) {
      if (!inellipse(x, y, r)) continue;
      bool edge = !inellipse(x - 1, y, r) || !inellipse(x + 1, y, r) || !inellipse(x, y - 1, r) ||
                  !inellipse(x, y + 1, r);
      if (filled || edge) img.set(x, y, on);
    }
}

// An 8 x 8 pattern, one byte a row, as the paint tools had them.
void pattern(bitimage& img, rect r, const unsigned char (&p)[8]) {
  for (int y = r.top; y < r.bottom; y++)
    for (int x = r.left; x < r.right; x++) img.set(x, y, (p[y & 7] >> (7 - (x & 7))) & 1);
}

// 5 x 7 capitals, one row of five bits per byte.
const unsigned char* glyph(char c) {
  struct g {
    char c;
    unsigned char rows[7];
  };
  static const g font[] = {
      {'A', {14, 17, 17, 31, 17, 17, 17}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
      {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}},
      {'H', {17, 17, 17, 31, 17, 17, 17}}, {'K', {17, 18, 20, 24, 20, 18, 17}},
      {'L', {16, 16, 16, 16, 16, 16, 31}}, {'M', {17, 27, 21, 21, 17, 17, 17}},
      {'N', {17, 25, 21, 19, 17, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
      {'P', {30, 17, 17, 30, 16, 16, 16}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
      {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
      {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'1', {4, 12, 4, 4, 4, 4, 14}},
      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {30, 1, 1, 14, 1, 1, 30}},
      {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},
  };
  for (const g& f : font)
    if (f.c == c) return f.rows;
  return nullptr;
}

void text(bitimage& img, int x, int y, const char* s, int scale) {
  for (; *s; s++, x += 6 * scale) {
    const unsigned char* rows = glyph(*s);
    if (!rows) continue;
    for (int gy = 0; gy < 7; gy++)
      for (int gx = 0; gx < 5; gx++)
        if ((rows[gy] >> (4 - gx)) & 1) img.fill({y + gy * scale, x + gx * scale, y + (gy + 1) * scale, x + (gx + 1) * scale});
  }
}

// Lines of marks shaped like words: x-height blobs with ascenders now and then.
void fakeprose(bitimage& img, rect area, std::uint32_t seed) {
  std::uint32_t s = seed;
  auto next = [&s](int n) {
    s = s * 1103515245u + 12345u;
    return int((s >> 16) % std::uint32_t(n));
  };
  for (int y = area.top; y + 9 <= area.bottom; y += 14) {
    int x = area.left + (y == area.top ? 16 : 0);
    int end = area.right - next(60);
    while (x < end) {
      int word = 2 + next(8);
      for (int i = 0; i < word && x + 5 < end; i++, x += 6) {
        img.fill({y + 3, x, y + 9, x + 5});
        img.fill({y + 4, x + 1, y + 8, x + 4}, false);  // letters are open
        if (next(4) == 0) {
          int side = next(2) ? 0 : 4;
          img.fill({y, x + side, y + 3, x + side + 1});
        }
        if (next(6) == 0) img.fill({y + 9, x, y + 11, x + 1});
      }
      x += 6;
    }
  }
}

// The smallest rectangle holding every set pixel ({0,0,0,0} for none).
rect bounds(const bitimage& img) {
  rect r{img.gheight(), img.gwidth(), 0, 0};
  for (int y = 0; y < img.gheight(); y++)
    for (int x = 0; x < img.gwidth(); x++)
      if (img.get(x, y)) {
        r.top = std::min(r.top, y);
        r.bottom = std::max(r.bottom, y + 1);
        r.left = std::min(r.left, x);
        r.right = std::max(r.right, x + 1);
      }
  return r.empty() ? rect{} : r;
}

// ---- the pictures ----

constexpr unsigned char gray[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
constexpr unsigned char lightgray[8] = {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22};
constexpr unsigned char darkgray[8] = {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD};
constexpr unsigned char bricks[8] = {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08};
constexpr unsigned char diagonal[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
constexpr unsigned char weave[8] = {0x88, 0x54, 0x22, 0x45, 0x88, 0x15, 0x22, 0x51};
constexpr unsigned char dots[8] = {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00};
constexpr unsigned char checks[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};

hcfix::bmapinput base(std::int32_t id, std::uint32_t seed) {
  hcfix::bmapinput in;
  in.id = id;
  in.card = {0, 0, cardh, cardw};
  in.opts.seed = seed;
  return in;
}

void setimage(hcfix::bmapinput& in, bitimage img) {
  in.imagerect = bounds(img);
  in.image = std::move(img);
}

// Background 1: a double frame with a gray title band; the mask covers the
// frame and band only, so the cards' own pictures show inside.
std::string background1() {
  hcfix::bmapinput in = base(2001, 11);
  bitimage img(cardw, cardh), mask(cardw, cardh);
  frame(img, {0, 0, cardh, cardw}, 3);
  frame(img, {6, 6, cardh - 6, cardw - 6}, 1);
  pattern(img, {7, 7, 40, cardw - 7}, lightgray);
  img.fill({40, 7, 42, cardw - 7});
  img.fill({12, 180, 35, 332}, false);
  frame(img, {12, 180, 35, 332});
  text(img, 196, 17, "HYPERCARD", 2);
  mask.fill({0, 0, 42, cardw});
  mask.fill({0, 0, cardh, 7});
  mask.fill({0, cardw - 7, cardh, cardw});
  mask.fill({cardh - 7, 0, cardh, cardw});
  setimage(in, std::move(img));
  in.mask = hcfix::maskkind::data;
  in.maskrect = bounds(mask);
  in.maskimage = std::move(mask);
  return hcfix::buildbmap(in);
}

// Background 2: a brick wall along the bottom, opaque over its rectangle.
std::string background2() {
  hcfix::bmapinput in = base(2002, 12);
  bitimage img(cardw, cardh);
  pattern(img, {290, 0, cardh, cardw}, bricks);
  img.fill({288, 0, 290, cardw});
  setimage(in, std::move(img));
  in.mask = hcfix::maskkind::rectangle;
  in.maskrect = {288, 0, cardh, cardw};
  return hcfix::buildbmap(in);
}

// Shapes, with a mask that keeps the filled shapes opaque.
std::string shapes() {
  hcfix::bmapinput in = base(4001, 21);
  bitimage img(cardw, cardh), mask(cardw, cardh);
  ellipse(img, {70, 40, 190, 200}, false);
  ellipse(mask, {70, 40, 190, 200}, true);
  ellipse(img, {95, 65, 165, 175}, true);
  ellipse(img, {110, 80, 150, 160}, true, false);
  frame(img, {70, 240, 180, 380}, 2);
  pattern(img, {72, 242, 178, 378}, diagonal);
  mask.fill({70, 240, 180, 380});
  img.fill({200, 410, 280, 470});
  mask.fill({200, 410, 280, 470});
  for (int i = 0; i <= 8; i++) line(img, 60, 300, 60 + i * 40, 210 + (i % 2) * 20);
  line(img, 420, 60, 500, 180);
  line(img, 500, 60, 420, 180);
  for (int k = 0; k < 5; k++) ellipse(img, {200 + k * 8, 240 + k * 12, 260 - k * 2, 330 + k * 4}, false);
  setimage(in, std::move(img));
  in.mask = hcfix::maskkind::data;
  in.maskrect = bounds(mask);
  in.maskimage = std::move(mask);
  return hcfix::buildbmap(in);
}

// A swatch book of dither patterns; no mask data, so the mask is the picture.
std::string dithers() {
  hcfix::bmapinput in = base(4002, 22);
  bitimage img(cardw, cardh);
  const unsigned char(*all[])[8] = {&gray, &lightgray, &darkgray, &bricks, &diagonal, &weave, &dots, &checks};
  for (int i = 0; i < 8; i++) {
    rect r{60 + (i / 4) * 110, 30 + (i % 4) * 118, 60 + (i / 4) * 110 + 90, 30 + (i % 4) * 118 + 100};
    pattern(img, r, *all[i]);
    frame(img, r);
  }
  // A gray ramp: ordered dither from white to black.
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = 290; y < 320; y++)
    for (int x = 30; x < 482; x++) img.set(x, y, bayer[y & 3][x & 3] < (x - 30) * 17 / 452);
  setimage(in, std::move(img));
  return hcfix::buildbmap(in);
}

// A page of text-like marks under a lettered heading, opaque over its block.
std::string prose() {
  hcfix::bmapinput in = base(4003, 23);
  bitimage img(cardw, cardh);
  text(img, 40, 56, "SAMPLE STACK", 3);
  img.fill({82, 40, 84, 256});
  fakeprose(img, {96, 40, 280, 472}, 5);
  setimage(in, std::move(img));
  in.mask = hcfix::maskkind::rectangle;
  in.maskrect = {50, 33, 285, 479};
  return hcfix::buildbmap(in);
}

// A title card: big letters, a checkerboard and a dark band.
std::string title() {
  hcfix::bmapinput in = base(4005, 25);
  bitimage img(cardw, cardh);
  text(img, 70, 80, "CARDS 1 2 3 4 5", 4);
  pattern(img, {150, 64, 230, 448}, checks);
  pattern(img, {236, 64, 250, 448}, darkgray);
  for (int x = 64; x < 448; x += 16) line(img, x, 260, x + 8, 278);
  setimage(in, std::move(img));
  return hcfix::buildbmap(in);
}

// ---- the resource fork ----

constexpr int nexticon = 128;
constexpr int previcon = 129;

// A 32 x 32 arrow, pointing right or left, in a round-cornered frame.
std::string arrowicon(bool right) {
  bitimage img(32, 32);
  frame(img, {0, 0, 32, 32});
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      int ax = right ? x : 31 - x;
      bool shaft = y >= 13 && y < 19 && ax >= 5 && ax < 18;
      bool head = ax >= 17 && ax < 27 && std::abs(2 * y - 31) <= 2 * (27 - ax);
      if (shaft || head) img.set(x, y);
    }
  std::string bytes(128, '\0');
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      if (img.get(x, y)) bytes[static_cast<std::size_t>(y * 4 + x / 8)] |= static_cast<char>(0x80 >> (x % 8));
  return bytes;
}

// "Boing": a falling square tone that dies away, a third of a second at
// 11025 Hz, 8-bit samples around 0x80.
std::string boing() {
  std::string samples;
  const int n = 3675;
  for (int k = 0; k < n; k++) {
    int period = 20 + k / 120;
    int amplitude = 100 * (n - k) / n;
    samples += static_cast<char>(0x80 + ((k % period) < period / 2 ? amplitude : -amplitude));
  }
  return wrapfix::snd(1, wrapfix::standard(samples, 11025u << 16));
}

std::string samplefork() {
  return wrapfix::fork({{"ICON", nexticon, "Next", arrowicon(true)},
                        {"ICON", previcon, "Previous", arrowicon(false)},
                        {"snd ", 8000, "Boing", boing()}});
}

// ---- the stack ----

hcfix::cpart button(int id, const char* name, int style, int top, int left, int bottom, int right,
                    const char* script) {
  hcfix::cpart p;
  p.id = id;
  p.type = 1;
  p.name = name;
  p.style = static_cast<std::uint8_t>(style);
  p.top = top;
  p.left = left;
  p.bottom = bottom;
  p.right = right;
  p.flags2 = 0x80 | 0x20;  // showName, autoHilite
  p.align = 1;             // centred
  p.font = 0;
  p.script = script;
  return p;
}

hcfix::cpart field(int id, const char* name, int style, int top, int left, int bottom, int right) {
  hcfix::cpart p;
  p.id = id;
  p.type = 2;
  p.name = name;
  p.style = static_cast<std::uint8_t>(style);
  p.top = top;
  p.left = left;
  p.bottom = bottom;
  p.right = right;
  return p;
}

const char* gonext = "on mouseUp\r  go next\rend mouseUp\r";
const char* goprev = "on mouseUp\r  go prev\rend mouseUp\r";

hcfix::ccard card(int id, int background, int bitmap, const char* name) {
  hcfix::ccard c;
  c.id = id;
  c.background = background;
  c.bitmap = bitmap;
  c.name = name;
  return c;
}

std::string samplestack() {
  hcfix::contentplan plan;
  plan.cardwidth = cardw;
  plan.cardheight = cardh;
  plan.script = "on openStack\r  go first\rend openStack\r";
  plan.fonts = {{0, "Chicago"}, {3, "Geneva"}, {21, "Helvetica"}};
  plan.styles = {{1, 21, 0x0100, 18}, {2, -1, 0x0200, -1}, {3, 3, 0, 12}};  // Helvetica bold 18; italic; Geneva 12
  plan.cardsperpage = 2;

  // Background 1: buttons to the next and the previous card.
  hcfix::clayer b1;
  b1.id = 1001;
  b1.bitmap = 2001;
  b1.name = "Framed";
  b1.parts = {button(2, "Next", 0, 286, 420, 336, 490, gonext), button(3, "Previous", 0, 286, 22, 336, 92, goprev)};
  b1.parts[0].icon = nexticon;
  b1.parts[1].icon = previcon;
  // Background 2: bricks, a scrolling field for notes above the cards' own
  // pictures (which hide the background's parts where they are opaque) and a
  // way home.
  hcfix::clayer b2;
  b2.id = 1002;
  b2.bitmap = 2002;
  b2.name = "Wall";
  b2.parts = {field(1, "Notes", 7, 4, 20, 48, 380), button(2, "Home", 4, 20, 400, 44, 480,
                                                              "on mouseUp\r  go first\rend mouseUp\r")};
  b2.parts[0].flags2 = 0x40;  // showLines
  plan.backgrounds = {b1, b2};

  hcfix::ccard c1 = card(3005, 1001, 4005, "Title");
  c1.script = "on openCard\r  put \"Welcome\" into msg\rend openCard\r";
  c1.parts = {field(4, "Welcome", 2, 60, 60, 140, 452)};
  c1.texts = {{-4, "A small stack to show every program: pictures, buttons, fields and their text.",
                  true, {{0, 2}, {8, 3}}}};

  hcfix::ccard c2 = card(3001, 1001, 4001, "Shapes");
  c2.parts = {button(5, "Circle", 2, 200, 60, 224, 160, "on mouseUp\r  beep\rend mouseUp\r"),
                  button(6, "Round", 5, 240, 60, 258, 200, ""), button(7, "Square", 6, 262, 60, 280, 200, "")};
  c2.parts[1].flags2 = 0x80 | 0x40;  // showName, hilite

  hcfix::ccard c3 = card(3002, 1001, 4002, "Patterns");
  c3.parts = {button(8, "Sound", 1, 24, 40, 44, 120, "on mouseUp\r  play \"Boing\"\rend mouseUp\r")};
  c3.marked = true;

  hcfix::ccard c4 = card(3003, 1002, 4003, "Prose");
  c4.texts = {{1, "Notes are kept on the background,\rone field for every card.", true, {{0, 1}, {5, 3}}}};

  hcfix::ccard c5 = card(3004, 1002, 0, "Plain");
  c5.parts = {field(9, "Card field", 1, 60, 40, 120, 300)};
  c5.texts = {{-9, "This card has no picture of its own.", false, {}}, {1, "The last card.", false, {}}};

  plan.cards = {c1, c2, c3, c4, c5};
  plan.pictures = {background1(), background2(), shapes(), dithers(), prose(), title()};
  return hcfix::buildcontent(plan);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs("Usage: makesample [outfile]\n", stderr);
    return 2;
  }
  std::string path = argc > 1 ? argv[1] : "samples/sample.stak";
  // The resource fork goes beside the stack, where the programs look for it.
  std::string fork = path;
  std::size_t slash = fork.rfind('/'), dot = fork.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) fork.erase(dot);
  fork += ".rsrc";
  for (const auto& [file, bytes] : {std::pair{path, samplestack()}, std::pair{fork, samplefork()}})
    if (int error = base::replacewith(file, base::outputkind::named, bytes); error != 0) {
      base::diag("makesample", file, base::errortext(error));
      return 1;
    }
  return 0;
}
