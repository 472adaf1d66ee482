// Fonts for drawing a stack's text: the classic Macintosh font names mapped
// to free faces found through fontconfig, and glyphs rendered by FreeType one
// bit per pixel with hinting, so that 9, 10 and 12 pixel text stays crisp as
// the stacks' own bitmap fonts were.
//
// Sizes are pixels: HyperCard's point sizes were screen pixels at 72 dpi.
//
// The name table (facetable()) says which free face stands in for each
// classic name and why. The URW base 35 faces are metric-compatible with the
// PostScript fonts of the same design (Times, Helvetica, Courier, Palatino,
// Bookman, Avant Garde, New Century Schoolbook, Zapf Chancery, Symbol, Zapf
// Dingbats), so lines wrap where they did. Chicago, Geneva, New York and
// Monaco were bitmap screen fonts with no metric twin; the DejaVu faces
// (Bitstream Vera's descendants) were drawn for screens in the same spirit:
// wide, large x-height, open shapes. Chicago was heavy, so its stand-in is
// DejaVu Sans Bold; Monaco's is DejaVu Sans Mono, a monospaced screen sans
// like it. Names in no table are drawn in the sans face with a note.
//
// Styles are drawn as QuickDraw drew them, in spirit: bold smears each glyph
// one pixel to the right and widens it by one; italic slants the outline;
// outline draws the ring of pixels around the glyph in black and clears the
// glyph's own pixels to white; shadow adds one more ring down and to the
// right; condense and extend move every character by one
// pixel; underline is a line under the baseline.
//
// A `fonts` belongs to one thread at a time: a program that draws on several
// threads gives each its own, so that no glyph lookup waits for another
// thread's (the stack's bitmap faces are shared, read only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace render {

class bitmapfaces;
class strikeset;

// One row of the name table.
struct facechoice {
  const char* classic;  // the Macintosh name, as a stack's font table holds it
  const char* family;   // fontconfig family of the stand-in face
  bool heavy;           // the stand-in is that family's bold face
  const char* css;      // a CSS font stack for web pages, classic name first
};

// The whole table, in a fixed order; the last row is the fallback used for
// names in no row.
const std::vector<facechoice>& facetable();
// The row for a classic name, compared without case and spaces; the fallback
// row (with known = false) when the name is in none.
const facechoice& findface(std::string_view classic, bool* known = nullptr);

// Style bits, as stacks store them.
enum : std::uint8_t {
  stylebold = 1, styleitalic = 2, styleunderline = 4, styleoutline = 8, styleshadow = 16,
  stylecondense = 32, styleextend = 64,
};

// A rendered glyph: `rows` rows of `width` pixels, one byte per pixel (0 or
// 1), its top left at (left, -top) from the pen on the baseline.
struct glyph {
  int advance = 0;  // pixels, hinted
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  std::vector<std::uint8_t> ink;
};

struct metrics {
  int ascent = 0;   // pixels above the baseline
  int descent = 0;  // pixels below
  int leading = 0;  // extra pixels between lines
  int height() const { return ascent + descent + leading; }
};

// Sizes outside this range are drawn at its nearest end, with a note.
constexpr int minsize = 1;
constexpr int maxsize = 128;
// A size of 0 (the part says none) means this.
constexpr int defaultsize = 12;

// The font set-up the fonts of one run's threads share (fontconfig's, read
// once); a fonts made without one reads its own.
struct fontsetup;
std::shared_ptr<fontsetup> newfontsetup();
// The same, read from now on on a thread of its own (the signals of
// base/tempfiles.h held back there), so that reading it and what the caller
// does next (reading a stack) overlap; the first fonts that needs it waits
// for what is left. Without a thread to spare, read on first use.
std::shared_ptr<fontsetup> earlyfontsetup();

class fonts {
 public:
  explicit fonts(std::shared_ptr<fontsetup> setup = nullptr);
  ~fonts();
  fonts(const fonts&) = delete;
  fonts& operator=(const fonts&) = delete;

  // Line metrics of a classic font at a size (in pixels); all 0 when no face
  // could be opened.
  metrics measure(const std::string& classic, int size);
  // The glyph of Unicode character `ch`; nullptr when no face could be
  // opened. Italic glyphs are slanted outlines; the other styles are drawn
  // from the plain glyph (see drawtext). It stays valid until the next call
  // of get on this object.
  const glyph* get(const std::string& classic, int size, bool italic, char32_t ch);

  // What could not be drawn as asked, one sentence each, sorted and without
  // repeats: unknown names, faces not installed, sizes out of range.
  std::vector<std::string> notes() const;
  // Adds a note of the caller's (kept with the others).
  void note(const std::string& sentence);

  // The file of the face a classic name is drawn with ("" when none).
  std::string facefile(const std::string& classic);

  // The stack's own bitmap faces (bitmapfont.h), used before the free faces
  // for the names and sizes they carry; set before drawing starts.
  void usebitmaps(std::shared_ptr<const bitmapfaces> faces) { bitmaps_ = std::move(faces); }
  // Whether a classic name at a size is drawn from one of those faces (with
  // the widths the Macintosh gave it) rather than a stand-in.
  bool ownface(const std::string& classic, int size) const;

  // Recorded strikes (strikes.h), answered from before anything else, the
  // stack's bitmap faces included; set before drawing starts.
  void usestrikes(std::shared_ptr<const strikeset> strikes) { strikes_ = std::move(strikes); }
  // Records every answer of measure and get into `into` (nullptr: stop).
  void record(std::shared_ptr<strikeset> into) { recording_ = std::move(into); }

 private:
  // The answers of the faces: the stack's bitmap faces, then the free ones
  // (fonts.cc; fonts_none.cc without FreeType).
  metrics facemeasure(const std::string& classic, int size);
  const glyph* faceget(const std::string& classic, int size, bool italic, char32_t ch);

  std::shared_ptr<const bitmapfaces> bitmaps_;
  std::shared_ptr<const strikeset> strikes_;
  std::shared_ptr<strikeset> recording_;
  struct state;
  std::unique_ptr<state> s_;
};

// A size as it is drawn: 0 is defaultsize; others are clamped to
// [minsize, maxsize].
int drawnsize(int size);

// The index in facetable() of the row for a classic name (the fallback row,
// the last, when none has it).
std::size_t facerow(std::string_view classic, bool* known = nullptr);

}  // namespace render
