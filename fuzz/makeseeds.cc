// makeseeds: writes the seed corpora of the fuzz targets, the same bytes on
// every run.
//
//   makeseeds corpusdir
//
// writes corpusdir/woba_decode/ (bitmap blocks: every opcode family, each
// mask kind, odd rectangles, damaged blocks), corpusdir/blocksplit/ (stacks
// of mixed blocks, whole and damaged) and corpusdir/rbit/ (raw bitmap
// records of every depth, appended records, bad headers). Inputs that once
// found a fault sit beside the seeds under names starting "regress-"; this
// program leaves them alone.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "stack/tests/fixture.h"
#include "testing/contentbuilder.h"
#include "testing/stackbuilder.h"
#include "testing/woba_encoder.h"

namespace {

using hcfix::bitimage;
using hcfix::rect;

std::string root;
bool failed = false;

void save(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::string d = root + "/" + dir;
  if (::mkdir(d.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "makeseeds: %s: %s\n", d.c_str(), std::strerror(errno));
    failed = true;
    return;
  }
  std::string path = d + "/" + name;
  if (int error = base::replacewith(path, base::outputkind::named, bytes); error != 0) {
    base::diag("makeseeds", path, base::errortext(error));
    failed = true;
  }
}

hcfix::bmapinput smallbitmap(std::uint32_t seed, hcfix::wobamode mode) {
  hcfix::bmapinput in;
  in.id = static_cast<std::int32_t>(1000 + seed);
  in.card = {0, 0, 24, 96};
  in.image = hcfix::structuredimage(96, 24, seed);
  in.imagerect = {2, 5, 22, 90};
  in.opts.seed = seed;
  in.opts.mode = mode;
  return in;
}

void wobaseeds() {
  const std::string dir = "woba_decode";
  std::uint32_t seed = 1;
  for (hcfix::wobamode mode : hcfix::allwobamodes()) {
    save(dir, std::string("mode-") + hcfix::wobamodename(mode),
         hcfix::buildbmap(smallbitmap(seed++, mode)));
  }

  hcfix::bmapinput rectmask = smallbitmap(40, hcfix::wobamode::mixed);
  rectmask.mask = hcfix::maskkind::rectangle;
  rectmask.maskrect = {1, 13, 20, 70};
  save(dir, "mask-rectangle", hcfix::buildbmap(rectmask));

  hcfix::bmapinput datamask = smallbitmap(41, hcfix::wobamode::mixed);
  datamask.mask = hcfix::maskkind::data;
  datamask.maskimage = hcfix::randomimage(96, 24, 41, 0.3);
  datamask.maskrect = {0, 0, 24, 96};
  save(dir, "mask-data", hcfix::buildbmap(datamask));

  // Card corner away from 0, 0; rectangles not on byte bounds; no image.
  hcfix::bmapinput offset = smallbitmap(42, hcfix::wobamode::literal);
  offset.card = {10, 20, 30, 117};
  offset.imagerect = {3, 33, 19, 61};
  save(dir, "card-offset", hcfix::buildbmap(offset));
  hcfix::bmapinput blank = smallbitmap(43, hcfix::wobamode::mixed);
  blank.imagerect = {};
  save(dir, "no-image", hcfix::buildbmap(blank));

  // A taller picture where row copies and vertical deltas reach far.
  hcfix::bmapinput tall;
  tall.id = 7;
  tall.card = {0, 0, 64, 64};
  tall.image = hcfix::structuredimage(64, 64, 44);
  tall.imagerect = {0, 0, 64, 64};
  tall.opts.seed = 44;
  save(dir, "tall", hcfix::buildbmap(tall));

  // Damage: cut inside the header and inside a stream; a block size smaller
  // than the streams; another block type; a card past the size cap.
  std::string good = hcfix::buildbmap(smallbitmap(45, hcfix::wobamode::mixed));
  save(dir, "cut-header", good.substr(0, 40));
  save(dir, "cut-stream", good.substr(0, good.size() / 2));
  save(dir, "small-blocksize", hcfix::withblocksize(good, 0, 80));
  std::string card = good;
  std::memcpy(card.data() + 4, "CARD", 4);
  save(dir, "not-bitmap", card);
  std::string big = good.substr(0, 64);
  hcfix::put32(big, 0, 64);
  hcfix::put16(big, 28, 8193);
  hcfix::put16(big, 30, 16);
  hcfix::put32(big, 56, 0);
  hcfix::put32(big, 60, 0);
  save(dir, "card-too-large", big);

  // The 1.x layout: a block with mask data, and one whose sizes fit 1.x but
  // whose marker is gone (read as 2.x).
  hcfix::bmapinput old = datamask;
  old.layout = hcfix::layout::v1;
  std::string v1 = hcfix::buildbmap(old);
  save(dir, "layout-1x", v1);
  hcfix::put32(v1, 16, 0);
  save(dir, "layout-1x-no-marker", v1);

  // Four rows of data for a two-row image rectangle.
  hcfix::bmapinput extra = smallbitmap(46, hcfix::wobamode::literal);
  std::string trailing = hcfix::buildbmap(extra);
  hcfix::put16(trailing, 44, 4);
  save(dir, "trailing-data", trailing);
}

// For the stack model, cards and pictures: a whole stack, one with a named
// card, and the card structure broken in the ways that matter (a LIST page
// table past its end, references to blocks that are not there, a cut).
void cardseeds(const std::string& stack) {
  const std::string dir = "stackcontent";
  save(dir, "cards-stack", stack);
  std::string named = stack;
  const std::size_t card = hcfix::findblock(stack, "CARD", 3001);
  named.replace(card + 0x36, 6, std::string("Name\x8e\0", 6));
  save(dir, "cards-named-card", named);
  std::string list = stack;
  hcfix::put32(list, hcfix::findblock(stack, "LIST", 100) + 0x10, 0x7FFFFFFFu);
  save(dir, "cards-list-too-long", list);
  std::string refs = stack;
  hcfix::put32(refs, card + 0x10, 999);
  hcfix::put32(refs, card + 0x24, 998);
  save(dir, "cards-missing-references", refs);
  save(dir, "cards-cut", stack.substr(0, card + 20));
}

void stackseeds() {
  const std::string dir = "blocksplit";
  hcfix::stackplan plan;
  plan.cardwidth = 64;
  plan.cardheight = 16;
  plan.backgrounds = {{2000, 0}};
  plan.cards = {{3000, 2000, 1}, {3001, 2000, 0}, {3002, 2000, 2}};
  auto bitmaps = [](hcfix::layout l) {
    std::vector<std::string> out;
    for (std::int32_t id : {1, 2}) {
      hcfix::bmapinput in;
      in.id = id;
      in.card = {0, 0, 16, 64};
      in.image = hcfix::structuredimage(64, 16, std::uint32_t(id));
      in.imagerect = {0, 0, 16, 64};
      in.opts.seed = std::uint32_t(id);
      in.layout = l;
      out.push_back(hcfix::buildbmap(in));
    }
    return out;
  };
  plan.bitmaps = bitmaps(hcfix::layout::v2);
  std::string stack = hcfix::buildstack(plan);
  save(dir, "stack", stack);
  cardseeds(stack);
  // The same cards as HyperCard 1.x writes them, for the card reader.
  hcfix::stackplan old = plan;
  old.layout = hcfix::layout::v1;
  old.bitmaps = bitmaps(hcfix::layout::v1);
  save("stackcontent", "cards-stack-1x", hcfix::buildstack(old));

  std::string small = hcfix::makeblock("BMAP", 5, "picture") +
                      hcfix::makeblock("bmap", -3, "lower case", false) +
                      hcfix::makeblock("CA/D", 6, "slash") +
                      hcfix::makeblock(std::string("\0\0\0\0", 4), 0, "") +
                      hcfix::makeblock("..  ", 7, "dots") + hcfix::makeblock("BMAP", 5, "again");
  save(dir, "mixed", small);
  save(dir, "trailing-3", small + "abc");
  save(dir, "cut-in-block", small.substr(0, small.size() - 5));
  save(dir, "cut-in-header", small.substr(0, 32 + 7));
  save(dir, "bad-size", hcfix::withblocksize(small, 32, 11));
  save(dir, "negative-size", hcfix::withblocksize(small, 32, 0x80000000u));
  std::string huge = hcfix::makeblock("BMAP", 1, "12345678", false);
  hcfix::put32(huge, 0, 0x7FFFFFFFu);
  save(dir, "claims-2gb", huge);
}

// A raw bitmap record: header as given, then `planes` bytes.
std::string record(std::int32_t width, std::int32_t height, std::int32_t depth,
                   std::int32_t maskdepth, std::int32_t bitmaplen, std::int32_t masklen,
                   std::size_t planes, std::uint32_t magic = 0x12AAB175) {
  std::string r;
  hcfix::put32(r, 0, magic);
  hcfix::put32(r, 4, 0);
  hcfix::put32(r, 8, std::uint32_t(width));
  hcfix::put32(r, 12, std::uint32_t(height));
  hcfix::put32(r, 16, std::uint32_t(depth));
  hcfix::put32(r, 20, std::uint32_t(maskdepth));
  hcfix::put32(r, 24, std::uint32_t(bitmaplen));
  hcfix::put32(r, 28, std::uint32_t(masklen));
  for (std::size_t i = 0; i < planes; ++i) r += char(i * 37 + 11);
  return r;
}

void rbitseeds() {
  const std::string dir = "rbit";
  save(dir, "empty-picture", record(0, 0, 0, 1, 0, 0, 0));
  for (int depth : {1, 2, 4, 8, 16, 24, 32}) {
    int w = 13, h = 3;
    int rows = (w * depth + 7) / 8, maskrows = (w + 7) / 8;
    save(dir, "depth-" + std::to_string(depth),
         record(w, h, depth, 1, rows * h, maskrows * h, std::size_t(rows * h + maskrows * h)));
  }
  save(dir, "mask8", record(5, 2, 1, 8, 2, 10, 12));
  save(dir, "longer-lengths", record(8, 2, 1, 1, 7, 5, 12));
  std::string one = record(13, 2, 1, 1, 4, 4, 8);
  save(dir, "two-records", one + record(3, 1, 1, 1, 1, 1, 2));
  save(dir, "cut-planes", one.substr(0, 37));
  save(dir, "cut-header", one.substr(0, 20));
  save(dir, "little-endian", record(13, 2, 1, 1, 4, 4, 8, 0x75B1AA12));
  save(dir, "claims-2gb", record(65536, 32767, 1, 1, 0x7FFFFFFF, 0x7FFFFFFF, 16));
  save(dir, "short-lengths", record(64, 4, 1, 1, 8, 32, 40));
}

}  // namespace

// Stacks with content in both layouts, whole and damaged, for the content
// reader.
void contentseeds() {
  for (int format : {10, 8}) {
    const std::string tag = format == 10 ? "2x-" : "1x-";
    const std::string whole = hcfix::buildcontent(stacktest::sampleplan(format));
    save("stackcontent", tag + "whole", whole);
    save("stackcontent", tag + "cut", whole.substr(0, whole.size() * 2 / 3));
    std::string many = whole;
    std::size_t card = hcfix::findblock(many, "CARD", 3000);
    hcfix::put16(many, card + (format == 10 ? 0x28 : 0x24), 0xFFFF);
    save("stackcontent", tag + "many-parts", many);
    hcfix::contentplan empty;
    empty.format = format;
    save("stackcontent", tag + "empty", hcfix::buildcontent(empty));
  }
  std::string locked = hcfix::buildcontent(stacktest::sampleplan(10));
  hcfix::put16(locked, 0x4C, 0x3000);
  hcfix::fixstakchecksum(locked);
  save("stackcontent", "2x-private", locked);
}

// Stacks whose cards carry every button and field style, styled text and
// fonts in no table, for drawing the parts and writing the pages.
void cardpartsseeds() {
  save("cardparts", "2x-sample", hcfix::buildcontent(stacktest::sampleplan(10)));
  save("cardparts", "1x-sample", hcfix::buildcontent(stacktest::sampleplan(8)));
  hcfix::contentplan p;
  p.cardwidth = 320;
  p.cardheight = 240;
  p.fonts = {{3, "Geneva"}, {4, "Times"}, {5, "No Such Font"}};
  p.styles = {{1, 4, 0x7F00, 24}, {2, 5, 0x0100, 4000}, {3, -1, 0x0800, -1}};
  hcfix::clayer bg;
  bg.id = 2000;
  hcfix::ccard c;
  c.id = 3000;
  c.background = 2000;
  for (int style = 0; style < 12; ++style) {
    hcfix::cpart b;
    b.id = 1 + style;
    b.type = 1;
    b.style = static_cast<std::uint8_t>(style);
    b.name = "<b>" + std::to_string(style) + "</b>";
    b.flags2 = 0xC0;  // showName, hilite
    b.top = style * 20;
    b.bottom = b.top + 18;
    b.left = 4;
    b.right = 150;
    b.titlewidth = 40;
    b.icon = style == 11 ? 2 : 100;
    b.script = "on mouseUp\r  go to card " + std::to_string(style) + "\rend mouseUp";
    c.parts.push_back(b);
    hcfix::cpart f;
    f.id = 20 + style;
    f.type = 2;
    f.style = static_cast<std::uint8_t>(style);
    f.flags1 = style & 1 ? 0x20 : 0x04;  // dontWrap, or variable line height
    f.flags2 = 0x60;                     // showLines, wideMargins
    f.top = style * 20;
    f.bottom = f.top + 40;
    f.left = 160;
    f.right = 316;
    f.font = static_cast<std::int16_t>(3 + style % 3);
    c.parts.push_back(f);
    c.texts.push_back({static_cast<std::int16_t>(-f.id),
                       "Text that wraps </script> & goes on\rline two\r\r\xA5 four", true,
                       {{0, 1}, {5, 2}, {12, 3}}});
  }
  p.backgrounds = {bg};
  p.cards = {c};
  save("cardparts", "2x-every-style", hcfix::buildcontent(p));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makeseeds corpusdir\n");
    return 2;
  }
  root = argv[1];
  if (::mkdir(root.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "makeseeds: %s: %s\n", root.c_str(), std::strerror(errno));
    return 1;
  }
  wobaseeds();
  stackseeds();
  rbitseeds();
  contentseeds();
  cardpartsseeds();
  return failed ? 1 : 0;
}
