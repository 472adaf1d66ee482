/*
 * Checks text layout and drawing by laying out short texts and then reading the lines, the looks
 * or the inked pixels. plain() makes a text with one look, drawn puts its layout on a one-bit
 * picture through a clipping pen, and fitted() lays out a paragraph unwrapped with the fit step
 * on. Widths are largely compared with one another or with classicwidth(), because the advances
 * come from the faces that are installed. The last tests point fontconfig at a configuration of
 * their own, which has to be in place before the fonts object under test is made.
 */
#include "render/text.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "render/bitmapfont.h"
#include "render/tests/ink.h"
#include "resource/tests/fontswriter.h"
#include "testing/wrapwriters.h"
#include "testing/testhelp.h"

namespace {

using render::box;

render::styledtext plain(const std::string& s, const std::string& font = "Geneva", int size = 12,
                         std::uint8_t style = 0) {
  // No runs are set, so assignlooks() gives every character the base look, at index 0 of the
  // layout's style table.
  render::styledtext t;
  t.text = s;
  t.base = {font, size, style};
  return t;
}

// Draws `t` laid out with `o` at (4, 4) on a 240 x 120 picture; the pen
// clips to `clip` when given.
struct drawn {
  picture p{240, 120, 1, false};
  render::layout l;
  // A box is top, left, bottom, right, so the default clip is the whole picture, 120 high and 240
  // wide.
  drawn(render::fonts& f, const render::styledtext& t, const render::layoutopts& o,
        box clip = {0, 0, 120, 240}) {
    // The layout is kept next to the picture so that a test can work out from the line metrics
    // where ink should be.
    l = render::laytext(f, t, o);
    render::pen pen(p, clip);
    render::drawtext(pen, f, l, 4, 4);
  }
};

class Text : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so faces and notes set on f do not carry over
  // to the next one.
  render::fonts f;
};

TEST_F(Text, WrappingDecidesTheLines) {
  const std::string words = "The quick brown fox jumps over the lazy dog";
  // With "one\n" the paragraph [0, 3) gives one line, and the text end after the line end gives
  // the empty line [4, 4). With zero width, lineend() breaks only past the line's first character,
  // so "abc" gives three lines instead of looping forever.
  struct {
    const char* name;
    std::string text;
    int width;
    bool wrap;
    std::size_t lines;  // 0: more than one
  } cases[] = {
      {"fits", words, 1000, true, 1},
      {"narrow wraps", words, 80, true, 0},
      {"no wrap keeps one line", words, 80, false, 1},
      {"line ends count", "one\ntwo\n\nfour", 1000, true, 4},
      {"trailing line end gives an empty line", "one\n", 1000, true, 2},
      {"empty text is one line", "", 100, true, 1},
      {"a word wider than the line breaks", "Supercalifragilistic", 30, true, 0},
      {"zero width still moves on", "abc", 0, true, 3},
      {"leading spaces stay with the long word", "  Supercalifragilistic", 60, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    render::layoutopts o;
    o.width = c.width;
    o.wrap = c.wrap;
    render::layout l = render::laytext(f, plain(c.text), o);
    if (c.lines == 0) {
      EXPECT_GT(l.lines.size(), 1u);
    } else {
      EXPECT_EQ(l.lines.size(), c.lines);
    }
    // Lines cover the text in order, nothing lost or drawn twice.
    std::size_t at = 0;
    for (const auto& line : l.lines) {
      // Not equality: the line end character belongs to no line, so in "one\ntwo" the second line
      // starts at 4 while the first ended at 3.
      EXPECT_GE(line.first, at);
      EXPECT_LE(line.first, line.end);
      // A line of one character may be wider than the limit, because lineend() puts at least one
      // on each line of a paragraph that is not empty. The width compared leaves out trailing
      // blanks, which may hang past the edge.
      if (c.wrap && c.width > 0 && line.end > line.first + 1) {
        EXPECT_LE(line.width, c.width);
      }
      at = line.end;
    }
    // This holds after a trailing line end too, as the empty last line then starts and ends at the
    // character count.
    EXPECT_EQ(at, l.chars.size());
  }
}

TEST_F(Text, NoLineHoldsOnlySpacesBeforeAWideWord) {
  render::layoutopts o;
  o.width = 60;
  render::layout l = render::laytext(f, plain(" Supercalifragilistic"), o);
  ASSERT_GT(l.lines.size(), 1u);
  // The only break place is after the leading space, at 1. Breaking there would leave a blank
  // line, so lineend() breaks inside the word, where the width is passed.
  EXPECT_GT(l.lines[0].end, 2u);
  EXPECT_GT(l.lines[0].width, 30);
}

TEST_F(Text, WrapsAtSpacesNotInsideWords) {
  render::layoutopts o;
  o.width = 70;
  render::layout l = render::laytext(f, plain("alpha beta gamma delta"), o);
  ASSERT_GT(l.lines.size(), 1u);
  // The last line is left out: it ends with the paragraph, not at a space.
  for (std::size_t i = 0; i + 1 < l.lines.size(); ++i) {
    // The space stays at the end of the line it closes. It counts in the line's advance but not in
    // its width.
    EXPECT_EQ(l.chars[l.lines[i].end - 1], U' ');
  }
}

TEST_F(Text, AlignmentMovesTheInk) {
  int left[3];
  // 0 is left, 1 centred and -1 right: the line's x is 0, (200 - width) / 2 or 200 - width, and
  // drawn adds 4.
  const int aligns[3] = {0, 1, -1};
  for (int i = 0; i < 3; ++i) {
    render::layoutopts o;
    o.width = 200;
    o.align = aligns[i];
    drawn d(f, plain("Hi"), o);
    left[i] = inktest::leftmost(d.p);
    ASSERT_GE(left[i], 0);
  }
  EXPECT_LT(left[0], left[1]);
  EXPECT_LT(left[1], left[2]);
  EXPECT_LT(left[0], 10);
  EXPECT_GT(left[2], 170);
}

TEST_F(Text, InkStaysInsideTheClip) {
  render::layoutopts o;
  o.width = 400;
  o.wrap = false;
  // The text starts at (4, 4), above and to the left of this clip, and runs on past its right
  // edge. drawtext() itself only skips lines above or below the clip, so cutting within a line is
  // left to the pen.
  const box clip{6, 10, 16, 50};
  drawn d(f, plain("Wide text that runs far past its clip\nand a second line"), o, clip);
  EXPECT_GT(inktest::count(d.p, clip), 0);
  EXPECT_EQ(inktest::outside(d.p, clip), 0);
}

TEST_F(Text, StylesChangeWidthAndInk) {
  const std::string s = "Hello";
  render::layoutopts o;
  o.width = 230;
  // One line, aligned left, so that a difference from the base picture can come from the style
  // alone.
  o.wrap = false;
  drawn base(f, plain(s), o);
  const int w = base.l.lines[0].width;
  const int ink = inktest::all(base.p);
  ASSERT_GT(ink, 0);
  struct {
    const char* name;
    std::uint8_t style;
    int dwidth;  // per character
  } cases[] = {
      {"bold", render::stylebold, 1},
      {"condense", render::stylecondense, -1},
      {"extend", render::styleextend, 1},
      {"outline", render::styleoutline, 1},
      {"shadow", render::styleshadow, 2},
      {"underline", render::styleunderline, 0},
      {"italic", render::styleitalic, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drawn d(f, plain(s, "Geneva", 12, c.style), o);
    EXPECT_EQ(d.l.lines[0].width, w + c.dwidth * static_cast<int>(s.size()));
    EXPECT_FALSE(inktest::same(d.p, base.p));
  }
  drawn under(f, plain(s, "Geneva", 12, render::styleunderline), o);
  // drawn puts the text's top at 4, and the baseline lies the line's ascent below it.
  const int baseline = 4 + under.l.lines[0].ascent;
  // The box is the single pixel row under the baseline, over the line's whole width. A count of w
  // means that the underline has no gaps between the letters.
  EXPECT_EQ(inktest::count(under.p, {baseline + 1, 4, baseline + 2, 4 + w}), w);
}

TEST_F(Text, RunsSetTheLookOfTheirCharacters) {
  render::styledtext t = plain("small BIG small");
  // Characters 0 to 5 are "small ", 6 to 8 are "BIG" and the rest is " small"; a run lasts until
  // the next usable one starts.
  t.runs = {{0, {"Geneva", 9, 0}}, {6, {"Geneva", 24, 0}}, {9, {"Geneva", 9, 0}}};
  render::layoutopts o;
  o.width = 1000;
  render::layout l = render::laytext(f, t, o);
  render::layout small = render::laytext(f, plain("x", "Geneva", 9), o);
  ASSERT_EQ(l.lines.size(), 1u);
  // A line is as tall as its tallest look, so three large letters raise all of it.
  EXPECT_GT(l.lines[0].height, small.lines[0].height);
  // looks holds an index into styles for each character, so a size is read in two steps.
  EXPECT_EQ(l.styles[l.looks[7]].size, 24);
  EXPECT_EQ(l.styles[l.looks[12]].size, 9);
  // Runs out of order or past the end are left out, not trusted.
  t.runs = {{0, {"Geneva", 9, 0}}, {500, {"Geneva", 24, 0}}, {3, {"Geneva", 18, 0}},
            {1, {"Geneva", 30, 0}}};
  // The text has 15 characters, so the run at 500 is skipped, and the one at 1 is skipped because
  // it comes after the one at 3. The first look covers 0 to 2 and size 18 covers the rest, up to
  // index 14.
  l = render::laytext(f, t, o);
  EXPECT_EQ(l.styles[l.looks[0]].size, 9);
  EXPECT_EQ(l.styles[l.looks[3]].size, 18);
  EXPECT_EQ(l.styles[l.looks[14]].size, 18);
}

TEST_F(Text, FixedLineHeightSpacesLines) {
  render::layoutopts o;
  o.width = 1000;
  o.lineheight = 30;
  render::layout l = render::laytext(f, plain("a\nb\nc"), o);
  ASSERT_EQ(l.lines.size(), 3u);
  // A fixed height replaces ascent, descent and leading, so the tops are 0, 30 and 60.
  EXPECT_EQ(l.lines[2].top, 60);
  EXPECT_EQ(l.height, 90);
}

// The width of line 0 laid out on one line `width` wide, with the fit step.
render::layout fitted(render::fonts& f, const render::styledtext& t, int width) {
  // Without wrapping a paragraph stays one line, and the fit step is then all that can make it
  // narrower. The step runs only when the width is above zero.
  render::layoutopts o;
  o.width = width;
  o.wrap = false;
  o.align = 1;
  o.fit = true;
  return render::laytext(f, t, o);
}

TEST_F(Text, TheFitStepNarrowsWhatFittedInHyperCard) {
  // "Streichhölzer" in Chicago 12 took about 13 x 6.5 pixels in HyperCard;
  // the stand-in (DejaVu Sans Bold) takes more.
  const render::styledtext name = plain("Streichhölzer", "Chicago", 12);
  // Chicago 12 averages 65 tenths of a pixel: 65 x 13 is 845, and (845 + 5) / 10 rounds to 85. The
  // count is of characters, not of UTF-8 bytes.
  const int classic = render::classicwidth(name.base, 13);
  EXPECT_EQ(classic, 85);
  const int standin = fitted(f, name, 1000).lines.at(0).width;
  if (standin <= classic) GTEST_SKIP() << "the stand-in face is not wider than Chicago";
  struct {
    const char* name;
    render::styledtext text;
    int width;
    bool squeezed;  // narrower than it would be without the step
    bool fits;
  } cases[] = {
      {"fitted in HyperCard", name, classic, true, true},
      {"just overflows", name, standin - 1, true, true},
      {"too long for HyperCard too: clipped as before", name, classic - 1, false, false},
      {"fits as it is", name, standin, false, true},
      // Helvetica's stand-in is metric-compatible: its width is the truth.
      {"no estimate", plain("Streichhölzer", "Helvetica", 12), 40, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const render::layout l = fitted(f, c.text, c.width);
    ASSERT_EQ(l.lines.size(), 1u);
    render::layoutopts plainopts;
    plainopts.width = c.width;
    plainopts.wrap = false;
    // The same text and width without the fit step, to show whether the step changed anything.
    const int before = render::laytext(f, c.text, plainopts).lines.at(0).width;
    EXPECT_EQ(l.lines[0].width < before, c.squeezed);
    EXPECT_EQ(l.lines[0].width <= c.width, c.fits);
    for (std::uint16_t look : l.looks) EXPECT_GE(render::drawnsize(l.styles[look].size), 9);
  }
  // Condensed first: a pixel less between characters, then smaller sizes.
  const render::layout tight = fitted(f, name, standin - 1);
  // At step 0 the size stays and each character loses a pixel. Over 13 letters that is more than
  // the one pixel needed, so no smaller size is tried.
  EXPECT_EQ(tight.styles[tight.looks[0]].squeeze, 1);
  EXPECT_EQ(tight.styles[tight.looks[0]].size, 12);
  const render::styledtext longer = plain("Rangverkündigung", "Chicago", 12);
  // 16 characters give an estimate of 104 pixels. When condensing alone is not enough, the step
  // searches sizes 11 to 9 for the largest that fits.
  const render::layout smaller = fitted(f, longer, render::classicwidth(longer.base, 16));
  EXPECT_LE(smaller.lines.at(0).width, render::classicwidth(longer.base, 16));
  EXPECT_EQ(smaller.styles[smaller.looks[0]].squeeze, 1);
  EXPECT_LT(smaller.styles[smaller.looks[0]].size, 12);
  EXPECT_GE(smaller.styles[smaller.looks[0]].size, 9);
}

TEST_F(Text, TheFitStepNeverGoesBelowNinePoints) {
  // Geneva 9 can only be condensed; Chicago 12 stops at 9 however narrow
  // the estimate lets it be.
  struct {
    const char* name;
    render::styledtext text;
    int size;  // the size it is drawn at
  } cases[] = {
      {"Geneva 9", plain("Einstellungen und Optionen", "Geneva", 9), 9},
      {"Chicago 12", plain("MMMMMMMMMM", "Chicago", 12), 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t n = render::decodeutf8(c.text.text).size();
    // A width equal to the estimate is the narrowest at which the step still acts; one pixel less
    // and the text would keep its size. For the ten letters M it is 65 pixels.
    const render::layout l = fitted(f, c.text, render::classicwidth(c.text.base, n));
    for (std::uint16_t look : l.looks) EXPECT_EQ(render::drawnsize(l.styles[look].size), c.size);
  }
}

// The stack's own bitmap face has Chicago's true widths: nothing to fit.
TEST_F(Text, TheStacksOwnFaceIsNeverSqueezed) {
  fontfix::strikeplan p;
  p.ascent = 9;
  p.descent = 3;
  p.glyphs['W'] = {{"#.#", "#.#", "###"}, 12, 0};  // wider than Chicago's average
  const std::string fork = wrapfix::fork({{"FOND", 0, "Chicago", fontfix::fond(0, {{12, 0, 12}})},
                                          {"NFNT", 12, "", fontfix::strike(p)}});
  f.usebitmaps(render::bitmapfaces::fromfork(base::bytes(fork)));
  // By the averages four characters of Chicago 12 would count as 26 pixels, under the 40 given,
  // and the step would squeeze them. As ownface() holds for this look, the real 48 pixels count
  // and the looks stay as they were.
  const render::layout l = fitted(f, plain("WWWW", "Chicago", 12), 40);
  EXPECT_EQ(l.lines.at(0).width, 48);  // 4 x 12, clipped as HyperCard clipped it
  EXPECT_EQ(l.styles[l.looks[0]].squeeze, 0);
  f.usebitmaps(nullptr);
}

TEST(Utf8, BadBytesBecomeReplacementCharacters) {
  // A bad sequence gives one replacement for its first byte, and decoding goes on at the very next
  // byte. So a sequence cut after two bytes gives two replacements, and the "z" after a lone
  // continuation byte survives. C0 AF would decode to 2F, below the least value for two bytes; F4
  // 90 80 80 would be 110000, just past the last code point.
  struct {
    const char* name;
    std::string in;
    std::u32string want;
  } cases[] = {
      {"ascii", "ab", U"ab"},
      {"two bytes", "\xC3\xA9", U"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"cut short", "a\xE2\x82", U"a\uFFFD\uFFFD"},
      {"lone continuation", "\x80z", U"\uFFFDz"},
      {"overlong", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"too large", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char32_t> got = render::decodeutf8(c.in);
    EXPECT_EQ(std::u32string(got.begin(), got.end()), c.want);
  }
}

TEST(Fonts, NameTableAndNotes) {
  struct {
    const char* name;
    bool known;
    const char* family;
  } cases[] = {
      {"Chicago", true, "DejaVu Sans"},       {"geneva", true, "DejaVu Sans"},
      {"NewYork", true, "DejaVu Serif"},      {"Monaco", true, "DejaVu Sans Mono"},
      {"Times", true, "Nimbus Roman"},        {"Helvetica", true, "Nimbus Sans"},
      {"Courier", true, "Nimbus Mono PS"},    {"Palatino", true, "P052"},
      {"Symbol", true, "Standard Symbols PS"}, {"Bookman", true, "URW Bookman"},
      {"Avant Garde", true, "URW Gothic"},    {"New Century Schlbk", true, "C059"},
      {"Zapf Chancery", true, "Z003"},        {"Frobnitz Gothic", false, "DejaVu Sans"},
      {"", false, "DejaVu Sans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of what is expected, so the check fails if findface() does not set
    // it.
    bool known = !c.known;
    EXPECT_STREQ(render::findface(c.name, &known).family, c.family);
    EXPECT_EQ(known, c.known);
  }
  render::fonts f;
  // The notes are asked for after these calls: an unknown name and a size over the limit each
  // leave one.
  f.measure("Geneva", 12);
  f.measure("Frobnitz Gothic", 12);
  f.measure("Geneva", 4000);
  const std::vector<std::string> notes = f.notes();
  auto has = [&](const std::string& part) {
    for (const auto& n : notes) {
      if (n.find(part) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("\"Frobnitz Gothic\" is not in the name table"));
  EXPECT_TRUE(has("size 4000 is drawn at size 128"));
  // The closing quote is part of the search, as the note on an unknown name puts the name in
  // quotes. A known name must not get such a note.
  EXPECT_FALSE(has("Geneva\""));
}

TEST_F(Text, SmallSizesAreCrispAndDeterministic) {
  // One bit per pixel: every inked pixel is fully black, and drawing again
  // gives the same picture.
  render::layoutopts o;
  o.width = 230;
  drawn a(f, plain("Geneva 9 point", "Geneva", 9), o);
  // Laid out and drawn a second time through the same fonts object, onto a picture of its own.
  drawn b(f, plain("Geneva 9 point", "Geneva", 9), o);
  EXPECT_GT(inktest::all(a.p), 20);
  EXPECT_TRUE(inktest::same(a.p, b.p));
  EXPECT_LE(a.l.lines[0].height, 14);
}

}  // namespace

namespace {

// A fontconfig set-up that knows only the fonts of `dirs`.
class fontsetup {
 public:
  // Writes a configuration that lists only `dirs` and names it in FONTCONFIG_FILE, where
  // fontconfig looks for its configuration. Make this object before the fonts object that should
  // see it.
  explicit fontsetup(const std::vector<std::string>& dirs) {
    std::string conf = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    for (const auto& d : dirs) conf += "<dir>" + d + "</dir>\n";
    // The cache goes into the temporary directory too, apart from the user's own.
    conf += "<cachedir>" + tmp.file("cache") + "</cachedir>\n</fontconfig>\n";
    hctest::writeall(tmp.file("fonts.conf"), conf);
    ::setenv("FONTCONFIG_FILE", tmp.file("fonts.conf").c_str(), 1);
  }
  // The variable holds for the whole process, so it must not outlast the test. This body runs
  // before tmp is destroyed, so the variable is gone before the directory it points into.
  ~fontsetup() { ::unsetenv("FONTCONFIG_FILE"); }

 private:
  hctest::tempdir tmp;
};

bool hasnote(const std::vector<std::string>& notes, const std::string& part) {
  for (const auto& n : notes) {
    if (n.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(Fonts, MissingFacesAreReplacedWithANote) {
  render::fonts all;
  // Asked before the set-up is replaced, while the installed fonts can still be found.
  const std::string dejavu = all.facefile("Geneva");
  if (dejavu.empty()) GTEST_SKIP() << "no face for Geneva installed";
  fontsetup only({dejavu.substr(0, dejavu.find_last_of('/'))});
  render::fonts f;
  picture p(200, 40, 1, false);
  render::pen pen(p, {0, 0, 40, 200});
  render::layoutopts o;
  o.width = 200;
  render::drawtext(pen, f, render::laytext(f, plain("Times text", "Times"), o), 0, 0);
  // The text must still be drawn, in the replacement face; the note alone is not enough.
  EXPECT_GT(inktest::all(p), 0);
  EXPECT_TRUE(hasnote(f.notes(), "Nimbus Roman (for Times) is not installed: drawn in DejaVu"))
      << ::testing::PrintToString(f.notes());
}

TEST(Fonts, WithNoFaceAtAllNothingBreaks) {
  fontsetup none({});
  render::fonts f;
  picture p(200, 40, 1, false);
  render::pen pen(p, {0, 0, 40, 200});
  render::layoutopts o;
  o.width = 200;
  // advance() counts a missing glyph as 0, so no character passes the width and the text stays on
  // one line. drawtext() skips such glyphs, which leaves the picture empty.
  render::layout l = render::laytext(f, plain("no faces here", "Geneva"), o);
  render::drawtext(pen, f, l, 0, 0);
  EXPECT_EQ(inktest::all(p), 0);
  EXPECT_EQ(l.lines.size(), 1u);
  EXPECT_FALSE(f.notes().empty());
}

}  // namespace
