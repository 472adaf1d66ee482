// Text laid out in a rectangle and drawn one bit per pixel: style runs with
// their fonts, sizes and styles, wrapped at word ends unless told not to
// (a word wider than the line is broken where it must be), aligned left,
// centre or right, lines as tall as their tallest font or a fixed height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/draw.h"
#include "render/fonts.h"

namespace render {

struct textlook {
  std::string font;       // classic name
  int size = 0;           // pixels; 0 is the default size
  std::uint8_t style = 0; // style bits (fonts.h)
  // Pixels taken off every character's advance by the fit step (below);
  // letter-spacing of minus that on a page.
  int squeeze = 0;
};

// From character `start` (code points of the text) to the next run's start.
struct textrun {
  std::size_t start = 0;
  textlook look;
};

struct styledtext {
  std::string text;            // UTF-8, LF ends a line; bad bytes draw as U+FFFD
  textlook base;               // where no run says otherwise
  std::vector<textrun> runs;   // ascending starts; out-of-order ones are ignored
};

struct layoutopts {
  int width = 0;           // of the line, in pixels
  int align = 0;           // 0 left, 1 centre, -1 right (others: left)
  int lineheight = 0;      // > 0: every line this tall; else the fonts'
  bool wrap = true;
  // The fit step: a paragraph that the stand-in faces run past `width` but
  // that fitted on one line in the stack's own fonts (as classicwidth()
  // estimates it) is set narrower until it fits: one pixel less between
  // characters first, then one size smaller at a time, never below
  // minfitsize (nor below its own size). Text in the stack's own bitmap
  // faces keeps its true widths and is never squeezed.
  bool fit = false;
};

constexpr int minfitsize = 9;

// The width HyperCard gave `count` characters of a look, estimated from the
// classic font's average advance (in tenths of a pixel: Chicago 12 65,
// Charcoal 12 65, Geneva 9 50, 10 55, 12 65, 14 75, Monaco 9 60, 12 70 (fixed
// widths), New York 9 50, 10 55, 12 65, 14 75; other sizes of these
// in proportion to the nearest listed one), with the styles' widening as
// advance() adds it. -1 for a font not listed: its stand-in is
// metric-compatible (Times, Helvetica, ...) or nothing better is known.
int classicwidth(const textlook& look, std::size_t count);

struct textline {
  std::size_t first = 0, end = 0;  // characters [first, end) drawn on it
  int top = 0;       // from the top of the text
  int height = 0;
  int ascent = 0;    // baseline = top + ascent
  int width = 0;     // ink advance, spaces at the end left out
  int advance = 0;   // of every character on it, spaces at the end too
  int x = 0;         // where it starts, from the left of the text, aligned
};

struct layout {
  std::vector<char32_t> chars;       // the decoded text
  std::vector<std::uint16_t> looks;  // per character, into `styles`
  std::vector<textlook> styles;
  std::vector<textline> lines;
  int height = 0;                    // of all lines
};

// Lays the text out. Lines end at LF and, when wrapping, before the word
// that would pass `width`.
layout laytext(fonts& f, const styledtext& t, const layoutopts& opts);

// Draws the laid-out text with its top left at (left, top) through the pen
// (which clips). Lines wholly outside the clip are skipped.
void drawtext(pen& p, fonts& f, const layout& l, int left, int top);

// The advance of one character in a look, with condense and extend and the
// widening of bold, outline and shadow.
int advance(fonts& f, const textlook& look, char32_t ch);

// UTF-8 to code points; a bad sequence is one U+FFFD per bad byte.
std::vector<char32_t> decodeutf8(const std::string& s);

}  // namespace render
