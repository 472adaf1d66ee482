/*
 * Builds the bytes of a whole stack file from a plan, for tests to read back. The blocks are made
 * first, each padded to 32 bytes, and kept in file order; only then are their offsets known and
 * written into the MAST index. The STAK header is filled in near the end, when the totals are
 * settled, and its checksum comes last. Formats 1 to 8 take the old layout, which moves many
 * fields four bytes forward and leaves some blocks out.
 */
#include "testing/contentbuilder.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "testing/stackbuilder.h"

namespace hcfix {

namespace {

// Rotates right by three bits; the bits that fall off come back at the top, so 1 becomes
// 0x20000000.
std::uint32_t rotr3(std::uint32_t x) { return x >> 3 | x << 29; }

// Makes the frame of a block. Call start, fill in the fields, then pass the block through done,
// which pads it and so must come after the last append.
struct writer {
  bool old;
  // Offsets in this file are written for the newer layout and reduced by this amount: the field at
  // 0x10 sits at 0x0C in an old format.
  std::size_t sh() const { return old ? 4 : 0; }
  // A block of at least `size` bytes with its header; the size word is set
  // by done().
  std::string start(const std::string& type, int id, std::size_t size = 0) const {
    // At least 16 bytes, so that the type at 4 and the id at 8 always land inside the block.
    std::string b(std::max<std::size_t>(size, 16), '\0');
    b.replace(4, 4, type);
    put32(b, 8, static_cast<std::uint32_t>(id));
    return b;
  }
  static std::string done(std::string b) {
    // Rounds up to a multiple of 32, so 33 bytes become 64. MAST stores offsets divided by 32, so
    // a block of another length would put the following ones out of place. The size word counts
    // the padding.
    b.resize((b.size() + 31) / 32 * 32, '\0');
    put32(b, 0, static_cast<std::uint32_t>(b.size()));
    return b;
  }
};

// A part record is 0x1E fixed bytes, then the name, two zero bytes, the script and one zero byte.
// With name and script both empty that makes 33 bytes, padded to 34.
std::string record(const cpart& p) {
  std::string r(0x1E, '\0');
  r += p.name;
  r += '\0';
  r += '\0';
  r += p.script;
  r += '\0';
  if (r.size() & 1) r += '\0';
  // Written after the padding so that it covers the whole record. It has 16 bits, so a record must
  // stay below 65536 bytes.
  put16(r, 0, static_cast<std::uint16_t>(r.size()));
  put16(r, 2, static_cast<std::uint16_t>(p.id));
  r[4] = static_cast<char>(p.type);
  r[5] = static_cast<char>(p.flags1);
  put16(r, 6, static_cast<std::uint16_t>(p.top));
  put16(r, 8, static_cast<std::uint16_t>(p.left));
  put16(r, 10, static_cast<std::uint16_t>(p.bottom));
  put16(r, 12, static_cast<std::uint16_t>(p.right));
  r[0x0E] = static_cast<char>(p.flags2);
  r[0x0F] = static_cast<char>(p.style);
  put16(r, 0x10, p.titlewidth);
  put16(r, 0x12, static_cast<std::uint16_t>(p.icon));
  put16(r, 0x14, static_cast<std::uint16_t>(p.align));
  put16(r, 0x16, static_cast<std::uint16_t>(p.font));
  put16(r, 0x18, p.size);
  r[0x1A] = static_cast<char>(p.textstyle);
  put16(r, 0x1C, p.lineheight);
  return r;
}

// The layer from `base` on: counts, records, text entries, name, script.
void layer(std::string& b, std::size_t base, const clayer& l, bool old) {
  std::string recs, texts;
  // The highest part id in the layer, or 0 when it has no parts.
  int last = 0;
  for (const cpart& p : l.parts) {
    recs += record(p);
    last = std::max(last, p.id);
  }
  for (const ctext& t : l.texts) {
    std::string e(2, '\0');
    put16(e, 0, static_cast<std::uint16_t>(t.part));
    // An old entry is the part id, the text and a zero byte, with neither a length nor padding.
    if (old) {
      e += t.text;
      e += '\0';
    } else {
      std::string body;
      if (t.styled) {
        // The run table takes 2 bytes plus 4 for each run. Its first word holds that size with the
        // top bit set: two runs make 10 bytes and the word 0x800A.
        body.resize(2 + 4 * t.runs.size());
        put16(body, 0, static_cast<std::uint16_t>(0x8000 | body.size()));
        for (std::size_t k = 0; k < t.runs.size(); ++k) {
          put16(body, 2 + 4 * k, t.runs[k].first);
          put16(body, 4 + 4 * k, t.runs[k].second);
        }
      } else {
        // Unstyled text has a single zero byte where styled text has its run table.
        body = std::string(1, '\0');
      }
      body += t.text;
      // Counts the run table or zero byte and the text, but not the part id, this word itself or
      // the padding byte added below.
      put16(e, 2, static_cast<std::uint16_t>(body.size()));
      e += body;
      // Entries start at even offsets of the block (its start is even).
      if ((base + 14 + recs.size() + texts.size() + e.size()) & 1) e += '\0';
    }
    texts += e;
  }
  // Brings the block to exactly base bytes, cutting or filling with zeros, so that the counts
  // start there.
  b.resize(base);
  // The five counts take 2 + 2 + 4 + 2 + 4 = 14 bytes, the 14 used in the even-offset test above.
  // Change them together.
  put16(b, base, static_cast<std::uint16_t>(l.parts.size()));
  put16(b, base + 2, static_cast<std::uint16_t>(last));
  put32(b, base + 4, static_cast<std::uint32_t>(recs.size()));
  put16(b, base + 8, static_cast<std::uint16_t>(l.texts.size()));
  put32(b, base + 10, static_cast<std::uint32_t>(texts.size()));
  b += recs;
  b += texts;
  b += l.name;
  b += '\0';
  b += l.script;
  b += '\0';
  b += l.slack;
}

}  // namespace

// The id is added before the rotation and the card count after it, so the order of pages matters.
// A single page 200 with 3 cards gives 200 rotated to 25, plus 3, so 28.
std::uint32_t listchecksum(const std::vector<std::pair<int, int>>& pages) {
  std::uint32_t x = 0;
  for (auto [id, n] : pages) x = rotr3(x + static_cast<std::uint32_t>(id)) + static_cast<std::uint32_t>(n);
  return x;
}

// Like listchecksum but without counts. Ids 8 and 15 give 1 after the first step, then 16 rotated
// to 2.
std::uint32_t pagechecksum(const std::vector<int>& cardids) {
  std::uint32_t x = 0;
  for (int id : cardids) x = rotr3(x + static_cast<std::uint32_t>(id));
  return x;
}

// Sets the checksum so that the 32-bit words of the first 0x600 bytes add up to 0 modulo 2^32. The
// format at 0x10 must already be in place, because it decides where the checksum goes.
void fixstakchecksum(std::string& stack) {
  std::uint32_t format = get32(stack, 0x10);
  std::size_t at = format >= 1 && format <= 8 ? 0x0C : 0x70;
  // Cleared first, or the previous checksum would be counted in the new sum.
  put32(stack, at, 0);
  std::uint32_t sum = 0;
  for (std::size_t o = 0; o < 0x600; o += 4) sum += get32(stack, o);
  put32(stack, at, 0u - sum);
}

// Order matters throughout: the pages are settled before the cards that refer to them, all blocks
// before the MAST offsets, and everything in the header before its checksum.
std::string buildcontent(const contentplan& plan) {
  const bool old = plan.format >= 1 && plan.format <= 8;
  writer w{old};
  const std::size_t sh = w.sh();
  const int listid = 100, firstpage = 200, ftblid = 9001, stblid = 9002;

  // Pages.
  std::vector<std::vector<int>> pages(1);
  for (const ccard& c : plan.cards) {
    // A full page starts a new one: five cards at two to a page give 2, 2 and 1. With cardsperpage
    // 0 all cards share one page, and a plan without cards still gets one empty page.
    if (plan.cardsperpage && static_cast<int>(pages.back().size()) == plan.cardsperpage)
      pages.emplace_back();
    pages.back().push_back(c.id);
  }
  std::vector<std::string> blocks;  // after STAK and MAST
  // Filled while the PAGE blocks are written and read when the CARD blocks are, so the pages must
  // come first.
  std::map<int, int> pageof;
  {
    std::string l = w.start("LIST", listid, 0x30 + 6 * pages.size());
    put32(l, 0x10 - sh, static_cast<std::uint32_t>(pages.size()));
    put32(l, 0x14 - sh, 0x800);
    put32(l, 0x18 - sh, static_cast<std::uint32_t>(plan.cards.size()));
    put16(l, 0x1C - sh, static_cast<std::uint16_t>(plan.entrysize));
    put16(l, 0x1E - sh, old ? 1 : 2);
    // The number of 4-byte units in an entry beyond the card id; an entry size of 8 gives 1.
    put16(l, 0x20 - sh, static_cast<std::uint16_t>((plan.entrysize - 4) / 4));
    std::vector<std::pair<int, int>> refs;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      put32(l, 0x30 + 6 * p, static_cast<std::uint32_t>(firstpage + static_cast<int>(p)));
      put16(l, 0x34 + 6 * p, static_cast<std::uint16_t>(pages[p].size()));
      refs.push_back({firstpage + static_cast<int>(p), static_cast<int>(pages[p].size())});
    }
    if (!old) {
      put32(l, 0x28, static_cast<std::uint32_t>(plan.cards.size()));
      // Needs refs complete, so it follows the loop over the pages.
      put32(l, 0x24, listchecksum(refs));
    }
    blocks.push_back(writer::done(l));
    std::map<int, const ccard*> byid;
    for (const ccard& c : plan.cards) byid[c.id] = &c;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      std::string g = w.start("PAGE", firstpage + static_cast<int>(p), 0x800);
      put32(g, 0x10 - sh, listid);
      // Starts again at 0 on each page, so in the newer formats the first card of a page gets the
      // 0x40 flag unless its background id is 0.
      int prevbg = 0;
      for (std::size_t k = 0; k < pages[p].size(); ++k) {
        const ccard& c = *byid[pages[p][k]];
        // Entries begin at 0x18 in either layout, without the sh shift. With 8-byte entries, entry
        // 2 is at 0x28, and the 0x800 bytes hold 253 of them.
        std::size_t o = 0x18 + k * static_cast<std::size_t>(plan.entrysize);
        put32(g, o, static_cast<std::uint32_t>(c.id));
        std::uint8_t f = c.name.empty() ? 0 : 0x80;
        if (!old && c.background != prevbg) f |= 0x40;
        if (c.marked) f |= 0x10;
        g[o + 4] = static_cast<char>(f);
        prevbg = c.background;
        pageof[c.id] = firstpage + static_cast<int>(p);
      }
      if (!old) put32(g, 0x14, pagechecksum(pages[p]));
      blocks.push_back(writer::done(g));
    }
  }
  if (!old) {
    std::string f = w.start("FTBL", ftblid, 0x18);
    put32(f, 0x10, static_cast<std::uint32_t>(plan.fonts.size()));
    for (const auto& [id, name] : plan.fonts) {
      std::string e(2, '\0');
      put16(e, 0, static_cast<std::uint16_t>(id));
      e += name;
      e += '\0';
      if (e.size() & 1) e += '\0';
      f += e;
    }
    blocks.push_back(writer::done(f));
    std::string s = w.start("STBL", stblid, 0x18 + 24 * plan.styles.size());
    put32(s, 0x10, static_cast<std::uint32_t>(plan.styles.size()));
    // Ends up one above the highest style id, or 1 when there are no styles.
    int next = 1;
    for (std::size_t k = 0; k < plan.styles.size(); ++k) {
      const cstyle& st = plan.styles[k];
      std::size_t o = 0x18 + 24 * k;
      put32(s, o, static_cast<std::uint32_t>(st.id));
      put32(s, o + 4, 1);
      put16(s, o + 0x0C, static_cast<std::uint16_t>(st.font));
      put16(s, o + 0x0E, static_cast<std::uint16_t>(st.style));
      put16(s, o + 0x10, static_cast<std::uint16_t>(st.size));
      next = std::max(next, st.id + 1);
    }
    put32(s, 0x14, static_cast<std::uint32_t>(next));
    blocks.push_back(writer::done(s));
  }
  std::vector<int> bitmaps;
  std::unordered_map<int, int> uses;  // background id -> cards on it
  // Counted before the backgrounds are written, since each stores its number of cards; one without
  // cards reads as 0.
  for (const ccard& c : plan.cards) ++uses[c.background];
  for (std::size_t k = 0; k < plan.backgrounds.size(); ++k) {
    const clayer& l = plan.backgrounds[k];
    std::string b = w.start("BKGD", l.id);
    put32(b, 0x10 - sh, static_cast<std::uint32_t>(l.bitmap));
    put16(b, 0x14 - sh, l.flags);
    put32(b, 0x18 - sh, static_cast<std::uint32_t>(uses[l.id]));
    const std::size_t count = plan.backgrounds.size();
    // The backgrounds form a ring through their next and previous ids. Adding count before
    // subtracting 1 keeps the unsigned index from wrapping: the first of three has the third
    // before it.
    put32(b, 0x1C - sh, static_cast<std::uint32_t>(plan.backgrounds[(k + 1) % count].id));
    put32(b, 0x20 - sh, static_cast<std::uint32_t>(plan.backgrounds[(k + count - 1) % count].id));
    layer(b, 0x24 - sh, l, old);
    blocks.push_back(writer::done(b));
    if (l.bitmap) bitmaps.push_back(l.bitmap);
  }
  for (const ccard& c : plan.cards) {
    std::string b = w.start("CARD", c.id);
    put32(b, 0x10 - sh, static_cast<std::uint32_t>(c.bitmap));
    put16(b, 0x14 - sh, c.flags);
    if (!old) put32(b, 0x20, static_cast<std::uint32_t>(pageof[c.id]));
    put32(b, 0x24 - sh, static_cast<std::uint32_t>(c.background));
    layer(b, 0x28 - sh, c, old);
    blocks.push_back(writer::done(b));
    if (c.bitmap) bitmaps.push_back(c.bitmap);
  }
  std::unordered_map<std::uint32_t, const std::string*> real;  // the first picture of each id
  for (const std::string& p : plan.pictures)
    if (p.size() >= 12) real.emplace(get32(p, 8), &p);
  for (int id : bitmaps) {
    auto found = real.find(static_cast<std::uint32_t>(id));
    if (found != real.end()) {
      // Copied as it stands, without done, so the picture must already be a multiple of 32 bytes
      // long for the offsets after it to hold.
      blocks.push_back(*found->second);
      continue;
    }
    // Pictures are not read here: a header-sized filler stands for each.
    std::string m = w.start("BMAP", id, 64);
    blocks.push_back(writer::done(m));
  }
  if (plan.printid) {
    std::string p = w.start("PRNT", plan.printid, old ? 192 : 0x136 + 36 * plan.reports.size());
    if (!old) {
      put16(p, 0x30, static_cast<std::uint16_t>(plan.prst));
      put16(p, 0x134, static_cast<std::uint16_t>(plan.reports.size()));
      for (std::size_t k = 0; k < plan.reports.size(); ++k) {
        // An entry has 36 bytes: a 4-byte number, a length byte and room for 31 bytes of name.
        std::size_t o = 0x136 + 36 * k;
        put32(p, o, static_cast<std::uint32_t>(plan.reports[k].first));
        p[o + 4] = static_cast<char>(plan.reports[k].second.size());
        p.replace(o + 5, plan.reports[k].second.size(), plan.reports[k].second);
      }
    }
    blocks.push_back(writer::done(p));
  }

  // Offsets: STAK (2048 bytes plus its script), MAST, then the blocks.
  std::string stak = w.start("STAK", -1, 0x600);
  stak += plan.script;
  stak += '\0';
  stak = writer::done(stak);
  // Worked out from the number of blocks before any offset, because the first block starts after
  // MAST. Ten blocks need 72 bytes, rounded to 96.
  std::size_t mastsize = (0x20 + 4 * blocks.size() + 31) / 32 * 32;
  std::size_t at = stak.size() + mastsize;
  std::string mast = w.start("MAST", -1, mastsize);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    std::uint32_t id = get32(blocks[k], 8);
    // The upper 24 bits hold the offset in units of 32 and the lowest 8 the low byte of the id:
    // offset 4096 with id 200 gives 0x80C8.
    put32(mast, 0x20 + 4 * k, static_cast<std::uint32_t>(at / 32) << 8 | (id & 0xFF));
    at += blocks[k].size();
  }
  mast = writer::done(mast);
  std::vector<std::pair<std::size_t, std::size_t>> frees;
  std::string tailpart;
  for (int k = 0; k < plan.freeblocks; ++k) {
    std::string f = w.start("FREE", 0, 96);
    std::string label = old ? "Free Object        " : "Free Object    ";
    std::size_t o = 0x10 - sh;
    f[o] = static_cast<char>(label.size());
    f.replace(o + 1, label.size(), label);
    for (std::size_t j = o + 1 + label.size(); j < f.size(); ++j) f[j] = static_cast<char>(j * 7);
    f = writer::done(f);
    // Taken before the block is appended, so it is the block's own start in the file. Free blocks
    // get no MAST entry and are listed in the STAK header instead.
    frees.push_back({at + tailpart.size(), f.size()});
    tailpart += f;
  }
  {
    std::string t = w.start("TAIL", -1, 32);
    // Either text, with its length byte, fills the 32-byte block exactly; a longer one would spill
    // past it.
    std::string text = old ? "That's all folks..." : "Nu \x8Ar det slut\xC9";
    std::size_t o = 0x10 - sh;
    t[o] = static_cast<char>(text.size());
    t.replace(o + 1, text.size(), text);
    tailpart += writer::done(t);
  }
  std::size_t total = at + tailpart.size();

  put32(stak, 0x10, static_cast<std::uint32_t>(plan.format));
  put32(stak, 0x14, static_cast<std::uint32_t>(total));
  put32(stak, 0x18, static_cast<std::uint32_t>(stak.size()));
  put32(stak, 0x24, static_cast<std::uint32_t>(plan.backgrounds.size()));
  put32(stak, 0x28, plan.backgrounds.empty() ? 0u : static_cast<std::uint32_t>(plan.backgrounds[0].id));
  put32(stak, 0x2C, static_cast<std::uint32_t>(plan.cards.size()));
  put32(stak, 0x30, plan.cards.empty() ? 0u : static_cast<std::uint32_t>(plan.cards[0].id));
  put32(stak, 0x34, listid);
  std::size_t freetotal = 0;
  for (auto& f : frees) freetotal += f.second;
  put32(stak, 0x38, static_cast<std::uint32_t>(frees.size()));
  put32(stak, 0x3C, static_cast<std::uint32_t>(freetotal));
  put32(stak, 0x40, static_cast<std::uint32_t>(plan.printid));
  put16(stak, 0x48, plan.userlevel);
  put16(stak, 0x4C, plan.flags);
  if (!old) {
    for (int k = 0; k < 4; ++k) put32(stak, 0x60 + 4 * static_cast<std::size_t>(k), plan.versions[k]);
    put32(stak, 0x1B0, ftblid);
    put32(stak, 0x1B4, stblid);
    put16(stak, 0x1B8, static_cast<std::uint16_t>(plan.cardheight));
    put16(stak, 0x1BA, static_cast<std::uint16_t>(plan.cardwidth));
  }
  // Pattern k+1 of the palette: 0 white ... 11 black; a checker for the rest.
  for (std::size_t k = 0; k < 40; ++k)
    for (std::size_t r = 0; r < 8; ++r)
      stak[0x2C0 + 8 * k + r] = static_cast<char>(k == 0 ? 0 : k == 11 ? 0xFF : (r & 1 ? 0x55 : 0xAA) ^ k);
  // Each free block takes 8 bytes from 0x400 on, so 64 of them fit before the script at 0x600.
  for (std::size_t k = 0; k < frees.size(); ++k) {
    put32(stak, 0x400 + 8 * k, static_cast<std::uint32_t>(frees[k].first));
    put32(stak, 0x404 + 8 * k, static_cast<std::uint32_t>(frees[k].second));
  }
  // Must follow the last write to the header, as any later change there would break the sum.
  fixstakchecksum(stak);

  // The parts are joined in the order the offsets assumed: STAK, MAST, the blocks, then the free
  // blocks and TAIL.
  std::string out = stak + mast;
  for (const std::string& b : blocks) out += b;
  out += tailpart;
  return out;
}

}  // namespace hcfix
