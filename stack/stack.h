// A stack's objects as plain values: the header, the backgrounds in ring
// order, the cards in stack order, their buttons and fields, the text of
// every part with its style runs, every script, and the font, style and
// print tables. Both layouts are read: the STAK format number decides
// (8 and below: the 1.x layout, with 12-byte block headers and most fields
// 4 bytes earlier; above: 2.x).
//
// Nothing from the file is trusted. Every length is checked against the
// bytes the block really holds and every id against the blocks present; an
// entry that fails is recorded as a problem (block, file offset, what is
// wrong) and skipped, and reading goes on with the next one. Every count in
// the file is checked against the bytes present before anything is sized by
// it, so the values below never take more than a small multiple of the
// stack's own size, whatever the counts claim.
//
// Text is kept twice: `raw`, the bytes as the stack holds them (for a
// renderer that draws with the stack's own Macintosh fonts), and `text`,
// converted to UTF-8 from the chosen encoding (MacRoman by default, by
// Apple's table; see base/text.h) with CR line ends turned into LF. Run
// offsets are given both in bytes of `raw` and in characters (code points)
// of `text`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "base/problem.h"
#include "woba/woba.h"

struct stackblock;

namespace hcstack {

// One thing wrong in the file (base/problem.h): `object` names the block
// ("CARD #3004"), empty for the file as a whole; `offset` is a file offset,
// as near to the bad bytes as is known.
using problem = base::problem;

struct rect {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// A HyperCard version word: byte 0 major, byte 1 minor (high nibble) and
// bug-fix (low nibble), byte 2 stage, byte 3 release; 0 = unknown.
struct version {
  std::uint32_t word = 0;
  // "2.4.1" (bug-fix left out when 0: "2.1"); a stage other than final is
  // added with its release ("2.0b3", "2.2a1", "2.3d5"). "" when unknown.
  std::string str() const;
};

// Text style bits, as parts, style runs and STBL records hold them.
enum stylebit : std::uint8_t {
  bold = 1, italic = 2, underline = 4, outline = 8, shadow = 16, condense = 32, extend = 64,
  group = 128,
};
// The names of the bits set, in bit order ("bold", "italic", ...); empty
// for plain text.
std::vector<std::string> stylenames(std::uint8_t bits);

// A style run: from `start` to the next run's start (or the end of the
// text). Font, size and style are resolved through the stack's STBL and
// FTBL, "as the field" values taken from the part that owns the text.
struct run {
  std::size_t start = 0;     // characters of the converted text
  std::size_t rawstart = 0;  // bytes of the raw text
  int styleid = 0;           // the STBL record
  int fontid = 0;
  std::string font;          // "" when the font id is in no table
  int size = 0;
  std::uint8_t style = 0;    // stylebit set
};

// The text of a part (a content entry).
struct content {
  std::string raw;         // as stored: the chosen encoding, CR line ends
  std::string text;        // UTF-8, LF line ends
  std::vector<run> runs;   // empty for plain text
  bool styled = false;     // the entry carried a run list (maybe empty)
  std::uint64_t offset = 0;  // file offset of the entry
};

enum class parttype : std::uint8_t { button = 1, field = 2 };

// Part styles, numbered as the record stores them.
enum class partstyle : std::uint8_t {
  transparent = 0, opaque, rectangle, roundrect, shadow, checkbox, radiobutton, scrolling,
  standard, defaultbutton, oval, popup,
};
// "transparent", "opaque", "rectangle", "roundRect", "shadow", "checkBox",
// "radioButton", "scrolling", "standard", "default", "oval", "popup"; ""
// for a number outside them.
const char* stylename(int style);

// A button or field (part record: FORMAT.md section 6).
struct part {
  int id = 0;
  parttype type = parttype::button;
  std::uint64_t offset = 0;  // file offset of the record
  std::string name;          // UTF-8
  std::string rawname;
  rect r;
  int style = 0;             // partstyle number (0-11 in real records)
  bool visible = true;
  // Flags by their HyperTalk property names. Those of the other type are
  // false (family 0).
  bool show_name = false;         // button
  bool hilite = false;            // button
  bool auto_hilite = false;       // button
  bool shared_hilite = false;     // button
  bool enabled = true;            // button
  int family = 0;                 // button, 0 = none
  bool lock_text = false;         // field
  bool dont_wrap = false;         // field
  bool auto_select = false;       // field
  bool show_lines = false;        // field
  bool wide_margins = false;      // field
  bool multiple_lines = false;    // field
  bool shared_text = false;       // field
  bool fixed_line_height = false; // field
  bool auto_tab = false;          // field
  bool dont_search = false;       // field
  // The raw flag bytes (0x05 and 0x0E), for what the names above leave out.
  std::uint8_t flags1 = 0, flags2 = 0;
  int title_width = 0;       // button; field: last selected line
  int icon = 0;              // button icon id, 0 none; popup: selected line;
                             // field: first selected line
  int last_selected = 0;     // field (the same word as title_width)
  int first_selected = 0;    // field (the same word as icon)
  int text_align = 0;        // 0 left, 1 center, -1 right
  int text_font = 0;         // font id (a negative v stored as -v-1 undone)
  std::string text_font_name;  // "" when the id is in no table
  int text_size = 0;
  std::uint8_t text_style = 0;  // stylebit set
  int line_height = 0;
  std::string script;        // UTF-8, LF line ends
  std::string rawscript;
  // The part's own text: for a card part, from the card; for a background
  // button or shared-text field, from the background. A non-shared
  // background field's text differs by card: see card::background_text.
  std::optional<content> text;
};
// "left", "center", "right" for 0, 1, -1; "" otherwise.
const char* alignname(int align);

// What a CARD and a BKGD have in common.
struct layer {
  int id = 0;
  std::uint64_t offset = 0;
  bool whole = true;         // false: the file ends inside its block
  int bitmap = 0;            // BMAP id, 0 = none (see stack::findbitmap)
  std::uint16_t flags = 0;
  bool cant_delete = false;  // flags bit 14
  bool hide_picture = false; // flags bit 13
  bool dont_search = false;  // flags bit 11
  int last_part_id = 0;
  std::string name;          // UTF-8
  std::string rawname;
  std::string script;        // UTF-8, LF line ends
  std::string rawscript;
  std::vector<part> parts;   // in record order (front to back is last first)
};

struct background : layer {
  int card_count = 0;        // as the BKGD says
  int next = 0, previous = 0;  // the ring
};

// This card's text for one of its background's fields.
struct bgtext {
  int part = 0;              // background part id
  content text;
  // The field is sharedText, so this entry is a stale leftover that
  // HyperCard no longer shows (it occurs on real stacks).
  bool stale = false;
};

struct card : layer {
  int number = 0;            // 1-based place in stack order
  int background = 0;        // BKGD id
  int page = 0;              // PAGE id (0 on 1.x: a 1.x card does not say)
  bool marked = false;       // the PAGE entry's bit 4
  bool listed = true;        // false: no PAGE lists it (placed at the end)
  std::vector<bgtext> background_text;
};

struct font {
  int id = 0;
  std::string name;
};

// An STBL record; -1 in font, size or style means "as the field".
struct style {
  int id = 0;
  int font = -1;
  int size = -1;
  int style = -1;            // stylebit set, or -1
};

// A report template named by the PRNT block.
struct report {
  int id = 0;                // PRFT id
  std::string name;
};

struct freeblock {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

// The STAK block (FORMAT.md section 2; 1.x in section 10).
struct header {
  int format = 0;                  // 1-8: 1.x layout, else 2.x
  bool old_layout = false;         // format <= 8
  std::uint32_t data_size = 0;     // 0x14: size of the data fork
  int background_count = 0;
  int first_background = 0;
  int card_count = 0;
  int first_card = 0;
  int list_id = 0;
  int free_count = 0;
  std::uint32_t free_size = 0;
  int print_id = 0;                // PRNT, 0 = none
  std::uint32_t password_hash = 0;
  int user_level = 5;              // 1-5 (0 reads as 5)
  std::uint16_t flags = 0;
  bool cant_peek = false, cant_abort = false, private_access = false, cant_delete = false,
       cant_modify = false;
  // created by, last compacted by, modified since compacting by, last
  // modified by (all unknown on 1.x)
  version created_by, compacted_by, modified_since_compacting_by, modified_by;
  bool checksum_ok = false;
  int marked_count = 0;
  rect window, screen;
  int scroll_v = 0, scroll_h = 0;
  int font_table_id = 0, style_table_id = 0;
  int card_width = 512, card_height = 342;  // 0, 0 in the file reads as 512x342
  bool card_size_recorded = false; // false: the stack gave none (1.x, or 0, 0)
  std::array<std::array<std::uint8_t, 8>, 40> patterns{};
  std::vector<freeblock> free_list;  // the table at 0x400
  std::string script;              // UTF-8, LF line ends
  std::string rawscript;
};

// A bitmap block (a card's or background's picture, or one nothing names),
// with the layout its WOBA data is to be decoded in: the stack's own.
struct bitmap {
  int id = 0;
  std::uint64_t offset = 0;
  std::size_t length = 0;    // bytes present, header included
  bool whole = true;         // false: the file ends inside it
  // The block's bytes, a view into the data given to read(): valid while
  // those live. Empty from a reader fed block by block (it keeps none).
  base::bytes block;
  wobalayout layout = wobalayout::v2;
};

// Everything read from one data fork.
struct stack {
  // False when the bytes do not start with a STAK block: then nothing else
  // is set but one problem saying so.
  bool isstack = false;
  header head;
  std::vector<font> fonts;               // FTBL order (1.x: the Macintosh's own
                                         // numbers of the fonts the parts use)
  std::vector<style> styles;             // STBL order
  std::vector<background> backgrounds;   // ring order (any outside the ring
                                         // after it, with a problem)
  std::vector<card> cards;               // stack order (unlisted cards after)
  int print_template = 0;                // PRNT: the PRST id, 0 = none
  std::vector<report> reports;           // PRNT: report templates
  std::vector<freeblock> free_blocks;    // FREE blocks found
  std::string tail;                      // the TAIL block's text (UTF-8)
  std::vector<bitmap> bitmaps;           // file order (of two with one id,
                                         // the first)
  std::vector<problem> problems;

  // Index into backgrounds / cards / bitmaps for an id, -1 when absent.
  long findbackground(int id) const;
  long findcard(int id) const;
  long findbitmap(int id) const;
  // The first card of that name, compared in ASCII lower case; -1 when none.
  long findcardnamed(const std::string& name) const;
  // The name of a font id ("" when in no table).
  std::string fontname(int id) const;

  // Filled by the reader for the find functions (positions, not pointers,
  // so a copy of the stack keeps them right).
  std::unordered_map<int, std::size_t> cardat, backgroundat, bitmapat;
  // Card names in lower case and font ids, the first of each, with the
  // number of cards and fonts they were made from (a stack changed since is
  // searched).
  std::unordered_map<std::string, std::size_t> nameat;
  std::unordered_map<int, std::size_t> fontat;
  std::size_t namedcards = 0, indexedfonts = 0;
};

struct options {
  // MacRoman or any name iconv knows; the reader falls back to MacRoman,
  // with a problem, for any other (programs check with
  // base::knownencoding first).
  std::string encoding = "MACINTOSH";
  // False: the raw bytes of texts, names and scripts (content::raw,
  // part::rawname, ...) are left empty once converted, for a caller that
  // only wants the UTF-8 and the memory back.
  bool keepraw = true;
  // False: each card is read, checked and let go as its block arrives, for
  // a caller that only wants the problems (a check of the stack): `cards`
  // and `bitmaps` come back empty, everything else (and every problem) as
  // when they are kept.
  bool keepcards = true;
  // Called once for each CARD and BKGD block (offset and length in the
  // data) as soon as the reader is done with it, and for a text longer than
  // a megabyte (a script, say) piece by piece as it is converted: those
  // bytes are not read again, so a caller that owns them may give their
  // memory back.
  std::function<void(std::size_t offset, std::size_t length)> done = nullptr;
};

// Reads a whole data fork: its blocks walked by blocksplit's block reader
// (blockwalk), read in place.
stack read(base::bytes data, const options& opts = {});

// The same reading fed block by block, as a stackreader gives them, for a
// program that streams the file: each CARD and BKGD block is read as it
// comes and not kept, the few blocks read at the end (STAK, MAST, LIST,
// PAGE, FTBL, STBL, PRNT, TAIL) are kept until finish(), the others only by
// type, id, offset and length. Gives the same stack and the same problems
// as read() over the same bytes, but for the bitmaps' bytes.
class blockfeed {
 public:
  explicit blockfeed(const options& opts = {});
  ~blockfeed();
  blockfeed(const blockfeed&) = delete;
  blockfeed& operator=(const blockfeed&) = delete;
  // Each block in file order, the `end` or the block that ended the walk
  // last; its bytes may be taken.
  void add(stackblock& b);
  stack finish();

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace hcstack
