// Reading a stack's objects from its blocks. The layout of each block is
// written beside the code that reads it; offsets are from the block's first
// byte, its header included, and are the 2.x ones. The 1.x layout (STAK
// format 8 and below) has a 12-byte block header with no zero word, so the
// fields of CARD, BKGD, LIST (but not its page table) and PAGE (but not its
// entries) sit `shift` = 4 bytes earlier; STAK keeps its offsets.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/diag.h"
#include "base/text.h"
#include "blocksplit/stackblocks.h"
#include "stack/stack.h"

namespace hcstack {

namespace {

using base::textcodec;

// More problems than these (in all, and from one block) are summed up in one
// last line: a file of nothing but bad entries still gives a report of
// bounded size.
constexpr std::size_t maxproblems = 10000;
constexpr std::size_t maxperblock = 1000;

// The type code of four type bytes as they are read from a block header
// (the first byte most significant), for comparing with a block's own.
constexpr std::uint32_t code(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

// A block type: four bytes, compared as they are.
struct fourcc {
  char c[4] = {};
  std::string_view view() const { return {c, 4}; }
  bool operator==(const char* s) const { return std::memcmp(c, s, 4) == 0; }
};

// What is kept of every block of the stack, 12 bytes: its type code, its
// id and the low 32 bits of its offset (the blocks follow each other, so the
// offsets only grow, and the reader counts where they pass a multiple of
// 4 GiB). Its length is where the next one starts.
struct blockentry {
  std::uint32_t type = 0;
  std::int32_t id = 0;
  std::uint32_t low = 0;
};

// An array that grows a piece at a time: nothing is ever moved or copied,
// and no more than one piece is ever allocated ahead of what it holds.
template <class T>
class pieces {
 public:
  static constexpr std::size_t shift = 10, each = std::size_t(1) << shift;
  T& operator[](std::size_t k) { return pieces_[k >> shift][k & (each - 1)]; }
  const T& operator[](std::size_t k) const { return pieces_[k >> shift][k & (each - 1)]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }
  T& push_back(T v) {
    if ((size_ & (each - 1)) == 0) pieces_.push_back(std::make_unique<T[]>(each));
    T& at = (*this)[size_++];
    at = std::move(v);
    return at;
  }

 private:
  std::vector<std::unique_ptr<T[]>> pieces_;
  std::size_t size_ = 0;
};

// A block as the end reads it, made from its entry when it is wanted.
struct block {
  std::uint64_t offset = 0;
  base::bytes b;        // the bytes present, header included; empty when not kept
  fourcc type;
  std::int32_t id = 0;
  std::uint32_t index = 0;   // in file order
  std::uint32_t length = 0;  // bytes present, also where `b` was let go
  // A PAGE kept as it arrived: 0, or the size of its entries before each
  // was packed to its card id and flags (5 bytes), the header as it is.
  std::uint32_t packed = 0;
  bool whole = true;
  // The bytes are the data given to read(): the caller may be told when
  // they are done with.
  bool caller = false;
  std::string name() const {
    return base::showbytes(type.view()) + " #" + std::to_string(id);
  }
};

// The bytes of a block the end reads again, when read block by block.
struct keptbytes {
  std::uint32_t index = 0;
  std::unique_ptr<char[]> own;
  base::bytes b;
  std::uint32_t packed = 0;  // a PAGE: the entry size its entries were packed from
};

// A problem found in a CARD or BKGD block as it arrived, or a step of its
// reading that has to wait for the blocks after it: the problems are told,
// and the steps taken, when the card takes its place in the stack, in the
// order they were found.
struct note {
  enum class step : std::uint8_t {
    problem,  // told as it is
    dropped,  // problems past the block's limit: one stands for them all
    text,     // a text entry (texts[text]) that waits for the tables
  };
  step what = step::problem;
  base::problemkind kind = base::problemkind::malformed;
  std::uint64_t key = 0;     // what tell() counts it by
  std::uint64_t offset = 0;
  std::string message;
  std::size_t text = 0;
};

// A text entry of a layer, converted as it arrived; its style runs are
// resolved, and a card's text for a background field matched with that
// field, once the tables and the backgrounds are known.
struct pendingtext {
  bool background = false;  // a card's text for one of its background's fields
  int part = 0;             // background: the field's id; else: index into parts
  content text;
  std::size_t unmapped = 0; // background: bytes the encoding could not map
};

// What the end needs of a part of a card not kept.
struct partfont {
  int id = 0;
  int font = 0, size = 0;
  std::uint8_t style = 0;
  std::uint64_t offset = 0;
};

// What waits in a layer for the end, when anything does.
struct waiting {
  std::vector<note> notes;
  std::vector<pendingtext> texts;
  std::size_t problems = 0;      // notes of step::problem
  std::vector<partfont> parts;   // a card not kept: its parts, in record order
  bool empty() const { return notes.empty() && texts.empty() && parts.empty(); }
};

// What a CARD or BKGD block holds, read when it arrived: the layer (a card
// only when the cards are kept), what it names, and what waits.
struct arrived {
  std::unique_ptr<card> c;
  // A card: its background's id. A BKGD: where its background waits, in
  // the reader's backgrounds read.
  std::int32_t bitmap = 0, bkgd = 0, page = 0;
  std::int32_t listedin = 0;  // a card a PAGE lists: that PAGE (the first to)
  bool listed = false;
  std::unique_ptr<waiting> rest;
};

// The kinds of block whose bytes the reader reads (of the others it needs
// only where they are and how long).
bool contentread(std::uint32_t type) {
  switch (type) {
    case code("STAK"): case code("MAST"): case code("LIST"): case code("PAGE"): case code("BKGD"):
    case code("CARD"): case code("FTBL"): case code("STBL"): case code("PRNT"): case code("TAIL"):
      return true;
    default:
      return false;
  }
}

std::uint64_t key(std::string_view type, std::int32_t id) {
  std::uint64_t t = 0;
  for (unsigned char c : type.substr(0, 4)) t = t << 8 | c;
  return t << 32 | static_cast<std::uint32_t>(id);
}

std::string hex(std::uint64_t v) {
  char s[24];
  std::snprintf(s, sizeof s, "0x%llX", static_cast<unsigned long long>(v));
  return s;
}

std::uint32_t rotr3(std::uint32_t x) { return x >> 3 | x << 29; }

// The Macintosh's own font numbers, which 1.x parts use (there is no FTBL).
const char* systemfont(int id) {
  switch (id) {
    case 0: return "Chicago";
    case 1: return "Geneva";  // the application font
    case 2: return "New York";
    case 3: return "Geneva";
    case 4: return "Monaco";
    case 5: return "Venice";
    case 6: return "London";
    case 7: return "Athens";
    case 8: return "San Francisco";
    case 9: return "Toronto";
    case 11: return "Cairo";
    case 12: return "Los Angeles";
    case 20: return "Times";
    case 21: return "Helvetica";
    case 22: return "Courier";
    case 23: return "Symbol";
    case 24: return "Taliesin";
    default: return nullptr;
  }
}

class reader {
 public:
  reader(const options& opts, stack& s)
      : s_(s), codec_(opts.encoding), encoding_(opts.encoding),
        keepraw_(opts.keepraw), done_(opts.done), keepcards_(opts.keepcards) {
    if (!codec_.ok()) {
      add(nullptr, base::problem::nooffset, "encoding \"" + base::showbytes(opts.encoding) +
                          "\" is not known; reading MacRoman", base::problemkind::unsupported);
      fallback_ = std::make_unique<textcodec>("MACINTOSH");
      encoding_ = "MACINTOSH";
    }
  }

  // One block as the block reader gives it, in file order; `keep`: the
  // block's bytes are copied (or taken, when it owns them) rather than
  // viewed where they are.
  void take(stackblock& sb, bool keep);
  void readall();

 private:
  void add(const block* b, std::uint64_t offset, std::string message,
           base::problemkind kind = base::problemkind::malformed) {
    const std::uint64_t key = b ? b->offset : ~std::uint64_t(0);
    if (arriving_)
      keepnote(key, offset, std::move(message), kind);
    else
      tell(b, key, offset, std::move(message), kind);
  }
  // `key` counts the problems of one block (one part record, for its
  // strings), so that one block's flood leaves room for the others'.
  void tell(const block* b, std::uint64_t key, std::uint64_t offset, std::string message,
            base::problemkind kind) {
    if (s_.problems.size() > maxproblems) return;
    if (s_.problems.size() == maxproblems) {
      s_.problems.push_back(base::problemin(kind, "", "more problems; the rest are not listed"));
      return;
    }
    std::size_t& n = perblock_[key];
    if (++n > maxperblock) {
      if (n == maxperblock + 1)
        s_.problems.push_back(base::problemin(kind, b ? b->name() : std::string(),
                                              "more problems in this block; the rest are not listed",
                                              offset));
      return;
    }
    s_.problems.push_back(base::problemin(kind, b ? b->name() : std::string(), std::move(message), offset));
  }
  // A problem of the block arriving, kept for its place in the stack as far
  // as it can ever be told there: of one key no more than the limit and the
  // line past it, of all the blocks kept no more than the report holds. One
  // note stands for a run of those left out (what tell() does with them).
  void keepnote(std::uint64_t key, std::uint64_t offset, std::string message,
                base::problemkind kind) {
    waiting& a = *arriving_;
    std::size_t& n = arrivalcounts_[key];
    if (n <= maxperblock && a.problems <= maxproblems && heldnotes_ <= maxproblems) {
      ++n, ++a.problems, ++heldnotes_;
      a.notes.push_back({note::step::problem, kind, key, offset, std::move(message), 0});
    } else if (a.notes.empty() || a.notes.back().what != note::step::dropped) {
      a.notes.push_back({note::step::dropped, kind, key, offset, {}, 0});
    }
  }
  // A problem at `at` bytes into block b.
  void at(const block& b, std::size_t off, std::string message,
          base::problemkind kind = base::problemkind::malformed) {
    add(&b, b.offset + off, std::move(message), kind);
  }

  textcodec& codec() { return fallback_ ? *fallback_ : codec_; }
  // Converted text; one problem when bytes could not be mapped (or, with
  // `unmapped`, their number, for the problem to be told later).
  std::string convert(std::string_view raw, const block* b, std::uint64_t offset,
                      const std::string& what, const std::vector<std::size_t>& cuts = {},
                      std::vector<std::size_t>* chars = nullptr, std::size_t* unmapped = nullptr) {
    std::size_t n = 0;
    std::string t = codec().convert(raw, n, cuts, chars, release(b, raw));
    if (unmapped)
      *unmapped = n;
    else if (n)
      add(b, offset, unmappedtext(what, n));
    return t;
  }
  std::string unmappedtext(const std::string& what, std::size_t n) const {
    return what + ": " + std::to_string(n) + " byte" + (n == 1 ? "" : "s") + " that " +
           encoding_ + " cannot map became U+FFFD";
  }

  // A C string at `off` in b, up to `limit`, where it lies; a problem when
  // it has no end.
  std::string_view cstring(const block& b, std::size_t off, std::size_t limit, const char* what,
                           std::size_t* next = nullptr) {
    base::bytes within = b.b.first(limit);
    std::string_view v;
    bool ended = within.cstring(off, v);
    if (!ended && off <= within.size())
      at(b, off, std::string(what) + " has no end (no 0 byte before " + hex(limit) + ")");
    if (off > within.size()) v = {};
    if (next) *next = off + v.size() + (ended ? 1 : 0);
    return v;
  }
  // The stored bytes of a name or script, kept beside the converted text
  // only when the caller asked for them: the text is converted from where it
  // lies in the block, so a script of most of the stack is never held twice
  // before conversion.
  void keep(std::string& raw, std::string_view v) const {
    if (keepraw_) raw = std::string(v);
  }

  void notastack(const stackblock& first);
  bool wanted(const block& b);
  void readstak();
  void readstak2(base::bytes d);
  void readbitmaps();
  void readmast();
  void readtables();
  void readring();
  void readorder();
  struct placing {
    std::uint32_t b, arrival;  // the block, its CARD read
    bool marked, listed;
  };
  void readlist(const block& l, std::vector<placing>& order);
  // A CARD or BKGD as it arrives: what it holds itself, its problems and
  // the steps that wait for the rest of the stack kept in an `arrived`.
  void arrive(block& b);
  void readlayer(const block& b, layer& l, std::size_t base, bool iscard);
  void parts(const block& b, layer& l, std::size_t from, std::size_t limit, int count);
  bool partrecord(const block& b, std::size_t o, std::size_t size, part& p);
  std::size_t contents(const block& b, layer& l, std::size_t from, std::size_t limit,
                       int count, bool iscard);
  enum class entrystate { read, skipped, stop };
  entrystate textentry(const block& b, std::size_t& o, std::size_t limit, int left, int count,
                       content& t, std::string_view& raw, int& id);
  bool entry(const block& b, std::size_t off, base::bytes body, content& c, std::string_view& raw);
  void totext(content& c, std::string_view raw, int partid, const block& b,
              std::size_t* unmapped = nullptr);
  // At the end: the layer takes its place, its waiting steps taken.
  void keeplayer(arrived& a, card& c);
  void place(const block& b, arrived& a, layer* l, bool iscard, bool listed);
  void placetext(const block& b, const arrived& a, layer* l, card* c, pendingtext& t,
                 std::unordered_set<int>& bgdone);
  void placecard(const block& b, arrived& a, bool listed, bool marked);
  void resolve(content& c, const partfont& p, const block& b);
  static partfont fontof(const part& p) {
    return {p.id, p.text_font, p.text_size, p.text_style, p.offset};
  }
  void readcards();
  void namefonts();
  void readprint();
  void readfree();

  // Where block k starts.
  std::uint64_t startof(std::size_t k) const {
    std::uint64_t high = 0;
    if (!wraps_.empty())
      high = std::upper_bound(wraps_.begin(), wraps_.end(), k) - wraps_.begin();
    return high << 32 | entries_[k].low;
  }
  // Block k as the end reads it: its bytes when they were kept.
  block view(std::size_t k) const;
  void bytesof(std::size_t k, block& v) const;
  keptbytes keepbytes(stackblock& sb, const block& b);
  // The index of the first block of that type and id (by the index made at
  // the end), or none.
  static constexpr std::uint32_t none = ~std::uint32_t(0);
  std::uint32_t findindex(std::uint32_t type, std::int32_t id) const;
  std::optional<block> find(std::uint32_t type, std::int32_t id) const {
    const std::uint32_t k = findindex(type, id);
    return k == none ? std::nullopt : std::optional<block>(view(k));
  }
  bool has(std::uint32_t type, std::int32_t id) const { return findindex(type, id) != none; }
  // Whether block k repeats the type and id of one before it.
  bool again(std::size_t k) const {
    return !again_.empty() && std::binary_search(again_.begin(), again_.end(), static_cast<std::uint32_t>(k));
  }
  // The CARD or BKGD read of block k, and where it is in arrivals_ (the
  // one after the last asked for is tried first: a stack's cards are
  // mostly listed in file order).
  std::uint32_t arrivalat(std::size_t k) {
    std::size_t at = lastarrival_ + 1;
    if (at >= layers_.size() || layers_[at] != k)
      at = static_cast<std::size_t>(std::lower_bound(layers_.begin(), layers_.end(), k) - layers_.begin());
    lastarrival_ = at;
    return static_cast<std::uint32_t>(at);
  }
  arrived& arrivalof(std::size_t k) { return arrivals_[arrivalat(k)]; }
  std::size_t lastarrival_ = 0;
  void makeindex();
  std::optional<block> only(std::uint32_t type) const {
    std::size_t found = none;
    for (std::size_t k = 0; k < entries_.size(); ++k)
      if (entries_[k].type == type) {
        if (found != none) return std::nullopt;
        found = k;
      }
    return found == none ? std::nullopt : std::optional<block>(view(found));
  }

  stack& s_;
  std::uint64_t size_ = 0;   // the data fork's, as far as the blocks went
  bool ended_ = false;       // no more blocks are taken
  bool notstack_ = false;
  std::optional<problem> structural_;   // what ended the walk early
  std::vector<std::uint32_t> again_;  // repeated blocks, in file order
  textcodec codec_;
  std::unique_ptr<textcodec> fallback_;
  std::string encoding_;
  bool keepraw_ = true;
  std::function<void(std::size_t, std::size_t)> done_;
  void finished(const block& b) const {
    if (done_ && b.caller) done_(static_cast<std::size_t>(b.offset), b.b.size());
  }
  // Hands back a long text's bytes as they are converted. Names and
  // scripts are read once, the last thing of their place in the block, so
  // a script of most of the stack never costs its size twice over.
  std::function<void(std::size_t)> release(const block* b, std::string_view raw) const {
    if (!done_ || !b || !b->caller || raw.size() <= textcodec::piece) return {};
    const std::string_view all = b->b.view();
    if (raw.data() < all.data() || raw.data() + raw.size() > all.data() + all.size()) return {};
    const std::size_t start = static_cast<std::size_t>(b->offset) +
                              static_cast<std::size_t>(raw.data() - all.data());
    return [this, start, told = std::size_t(0)](std::size_t n) mutable {
      done_(start + told, n - told);
      told = n;
    };
  }
  bool old_ = false;
  std::size_t shift_ = 0;
  pieces<blockentry> entries_;        // every block, in file order, so by offset
  std::vector<std::uint32_t> wraps_;   // the first block past each 4 GiB
  std::uint64_t end_ = 0;        // where the last block ends
  bool lastwhole_ = true;        // the last block is whole (all others are)
  const char* data_ = nullptr;   // read(): the data, every block's bytes in place
  std::vector<keptbytes> kept_;  // read block by block: the bytes read again
  // The entry size of the LIST the end reads (the first named, or the first
  // of a stack with private access), once it has come.
  std::optional<std::uint32_t> pagestep_;
  block stak_;                   // block 0, at the end
  // The tables the STAK names (their ids as readstak() reads them), and,
  // of the LIST (private access), FTBL and STBL blocks, the first of each
  // type and how many came.
  struct {
    std::int32_t list = 0, print = 0, fonts = 0, styles = 0;
    bool secret = false;
  } named_;
  struct sole {
    std::size_t seen = 0, first = 0;  // how many; the first's index
    bool byname = false;              // the first is the one named
  };
  std::unordered_map<std::uint64_t, sole> soles_;  // by type
  std::unordered_set<std::uint64_t> keptkeys_;     // the tables kept as named
  // The blocks by type and id: the distinct type codes in order, where
  // each one's run starts in index_, and in the run (id as unsigned) << 32
  // | block index, in order.
  std::vector<std::uint32_t> types_;
  std::vector<std::size_t> runs_;
  std::vector<std::uint64_t> index_;
  std::unordered_map<std::uint64_t, std::size_t> perblock_;  // problems by block offset
  pieces<arrived> arrivals_;     // CARD and BKGD blocks read
  std::deque<background> bgsread_;     // the BKGD blocks' backgrounds, as they came
  std::vector<std::uint32_t> layers_;  // the block index of each of them
  waiting* arriving_ = nullptr;  // the one being read: problems go to its notes
  waiting work_;                 // what waits in the one being read
  bool keepcards_ = true;
  // The cards placed: how many, the first, how many name each background;
  // for cards not kept, their parts' fonts not in the table (2.x) and the
  // Macintosh fonts they use (1.x).
  std::size_t placed_ = 0;
  int firstcard_ = 0;
  bool firstlisted_ = false;
  std::unordered_map<int, int> uses_;
  std::vector<problem> cardfonts_;
  std::vector<int> systemfonts_;
  std::unordered_map<std::uint64_t, std::size_t> arrivalcounts_;  // its notes by key
  std::size_t heldnotes_ = 0;    // problems kept in all the notes
  // Lookups by id, so that no count in the file makes the work quadratic.
  std::unordered_map<int, std::size_t> bgindex_;           // BKGD id -> backgrounds
  std::unordered_map<int, std::unordered_map<int, const part*>> bgparts_;
  std::unordered_map<int, const style*> styleindex_;
  std::unordered_map<int, std::string> fontindex_;
  std::string fontname(int id) const {
    auto it = fontindex_.find(id);
    return it == fontindex_.end() ? std::string() : it->second;
  }
  const background* findbg(int id) const {
    auto it = bgindex_.find(id);
    return it == bgindex_.end() ? nullptr : &s_.backgrounds[it->second];
  }
};

// The blocks as blocksplit's block reader walks them: from offset 0, each
// block's size leads to the next. What ends the walk early (a block cut
// short, a size below 12, a read error, bytes that make no block) is told
// in the block reader's own words, first of all problems.
void reader::take(stackblock& sb, bool keep) {
  if (ended_) return;
  const base::problem wrong = sb.status == blockstatus::whole ? base::problem() : blockproblem(sb);
  size_ = sb.offset + (sb.status == blockstatus::badsize ? 0 : sb.present);
  if (sb.status == blockstatus::end || !sb.data || sb.present < 12) {
    // Nothing here is a block to read: at most a header begun.
    if (entries_.empty()) {
      notastack(sb);
    } else if (!wrong.ok()) {
      structural_ = wrong;
    }
    ended_ = true;
    return;
  }
  block b;
  std::memcpy(b.type.c, sb.header + 4, 4);
  b.id = sb.id();
  b.offset = sb.offset;
  b.index = static_cast<std::uint32_t>(entries_.size());
  b.whole = sb.status == blockstatus::whole;
  b.length = static_cast<std::uint32_t>(sb.present);  // a block size is below 2^31
  if (entries_.empty() && b.type != "STAK") {
    notastack(sb);
    ended_ = true;
    return;
  }
  // A block read block by block is kept only when its bytes are read
  // again at the end: a CARD or BKGD is read as it arrives, and a bitmap, a
  // FREE block or one of a kind no stack reader knows is kept as where it
  // is and how long.
  const bool layer = b.type == "CARD" || b.type == "BKGD";
  if (entries_.empty()) {
    if (!keep) data_ = sb.data;  // offset 0
    // The layout every other block is read in.
    const base::bytes d(sb.data, sb.present);
    const std::uint32_t format = d.u32(0x10);
    old_ = format >= 1 && format <= 8;
    shift_ = old_ ? 4 : 0;
    // Which tables the end reads (as readstak() reads their ids).
    const bool secret = d.u16(0x4C) & (1u << 13);
    named_ = {secret ? 0 : d.s32(0x34), secret || old_ ? 0 : d.s32(0x40),
              old_ ? 0 : d.s32(0x1B0), old_ ? 0 : d.s32(0x1B4), secret};
  }
  for (std::uint64_t high = wraps_.size(); high < sb.offset >> 32; ++high) wraps_.push_back(b.index);
  if (!keep || layer) {
    b.b = base::bytes(sb.data, sb.present);
    b.caller = !keep;
  } else if (contentread(static_cast<std::uint32_t>(typecode(sb.header + 4))) && wanted(b)) {
    kept_.push_back(keepbytes(sb, b));
  }
  entries_.push_back({static_cast<std::uint32_t>(typecode(sb.header + 4)), b.id, static_cast<std::uint32_t>(sb.offset)});
  end_ = sb.offset + sb.present;
  lastwhole_ = b.whole;
  if (layer) {
    layers_.push_back(b.index);
    arrive(b);
  }
  if (!wrong.ok()) {
    structural_ = wrong;
    ended_ = true;
  }
}

// Block k as the end reads it: the bytes of a CARD or BKGD were let go as it
// arrived.
block reader::view(std::size_t k) const {
  const blockentry& e = entries_[k];
  block v;
  v.offset = startof(k);
  v.index = static_cast<std::uint32_t>(k);
  v.type.c[0] = static_cast<char>(e.type >> 24), v.type.c[1] = static_cast<char>(e.type >> 16);
  v.type.c[2] = static_cast<char>(e.type >> 8), v.type.c[3] = static_cast<char>(e.type);
  v.id = e.id;
  const bool last = k + 1 == entries_.size();
  v.length = static_cast<std::uint32_t>((last ? end_ : startof(k + 1)) - v.offset);
  v.whole = !last || lastwhole_;
  v.caller = data_ != nullptr;
  bytesof(k, v);
  return v;
}

void reader::bytesof(std::size_t k, block& v) const {
  if (v.type == "CARD" || v.type == "BKGD") return;
  if (data_) {
    v.b = base::bytes(data_ + v.offset, v.length);
    return;
  }
  auto it = std::lower_bound(kept_.begin(), kept_.end(), k,
                             [](const keptbytes& x, std::size_t i) { return x.index < i; });
  if (it != kept_.end() && it->index == k) v.b = it->b, v.packed = it->packed;
}

// The bytes of a block the end reads again. Of a MAST, its entries up to
// the last that is not 0 (those after are unused): a stack's MAST blocks are
// mostly zeros. Of a PAGE that comes after the LIST the end reads, the
// header and of each entry that fits the card id and flags, all the end
// reads of it (the rest of an entry is search hashes).
keptbytes reader::keepbytes(stackblock& sb, const block& b) {
  keptbytes k;
  k.index = b.index;
  std::size_t n = sb.present;
  if (b.type == "MAST" && n > 0x20) {
    n -= (n - 0x20) % 4;  // a piece of an entry is never read
    while (n >= 0x24 && base::load32(sb.data + n - 4) == 0) n -= 4;
  }
  if (b.type == "PAGE" && pagestep_ && *pagestep_ > 5 && n > 0x18) {
    const std::size_t step = *pagestep_, fits = (n - 0x18) / step;
    k.own = std::make_unique_for_overwrite<char[]>(0x18 + 5 * fits);
    std::memcpy(k.own.get(), sb.data, 0x18);
    for (std::size_t e = 0; e < fits; ++e) std::memcpy(k.own.get() + 0x18 + 5 * e, sb.data + 0x18 + step * e, 5);
    k.b = base::bytes(k.own.get(), 0x18 + 5 * fits);
    k.packed = static_cast<std::uint32_t>(step);
    return k;
  }
  if (b.type == "LIST" && !pagestep_ && (named_.secret || b.id == named_.list))
    pagestep_ = base::bytes(sb.data, sb.present).u16(0x1C - shift_);
  if (sb.bytes && n == sb.present) {
    k.own = std::move(sb.bytes);  // the block's own bytes, taken
  } else {
    k.own = std::make_unique_for_overwrite<char[]>(n);
    std::memcpy(k.own.get(), sb.data, n);
  }
  k.b = base::bytes(k.own.get(), n);
  return k;
}

// Every block by type and id, in file order within one; a block of a type
// and id met before is told (FREE blocks all have id 0; every other type
// and id is unique). The blocks are counted by type, placed in their
// type's run in file order, and each run sorted by id.
void reader::makeindex() {
  const std::size_t n = entries_.size();
  // The distinct types: a type like one of the last two is not gathered
  // again, and what is gathered is sorted down to the distinct ones
  // whenever it has doubled.
  auto distinct = [this] {
    std::sort(types_.begin(), types_.end());
    types_.erase(std::unique(types_.begin(), types_.end()), types_.end());
  };
  std::uint32_t recent[2] = {entries_[0].type, entries_[0].type};
  types_.push_back(recent[0]);
  for (std::size_t k = 1, limit = 64; k < n; ++k) {
    const std::uint32_t t = entries_[k].type;
    if (t == recent[0] || t == recent[1]) continue;
    recent[1] = recent[0], recent[0] = t;
    types_.push_back(t);
    if (types_.size() > limit) {
      distinct();
      limit = 2 * types_.size() + 64;
    }
  }
  distinct();
  types_.shrink_to_fit();
  // Each block's type's place in types_, found again only where the type
  // changes from the block before.
  auto slots = [this, n](auto&& each) {
    std::uint32_t last = 0;
    std::size_t at = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t t = entries_[k].type;
      if (k == 0 || t != last)
        at = static_cast<std::size_t>(std::lower_bound(types_.begin(), types_.end(), t) - types_.begin());
      last = t;
      each(k, at);
    }
  };
  runs_.assign(types_.size() + 1, 0);
  slots([this](std::size_t, std::size_t at) { ++runs_[at + 1]; });
  for (std::size_t t = 0; t < types_.size(); ++t) runs_[t + 1] += runs_[t];
  index_.resize(n);
  std::vector<std::size_t> next(runs_.begin(), runs_.end() - 1);
  slots([this, &next](std::size_t k, std::size_t at) {
    index_[next[at]++] = std::uint64_t(static_cast<std::uint32_t>(entries_[k].id)) << 32 | k;
  });
  for (std::size_t t = 0; t < types_.size(); ++t) {
    const auto from = index_.begin() + static_cast<std::ptrdiff_t>(runs_[t]);
    const auto to = index_.begin() + static_cast<std::ptrdiff_t>(runs_[t + 1]);
    if (!std::is_sorted(from, to)) std::sort(from, to);  // a type's ids mostly come in order
    if (types_[t] == code("FREE")) continue;
    for (auto it = from + 1; it < to; ++it)
      if (*it >> 32 == *(it - 1) >> 32) again_.push_back(static_cast<std::uint32_t>(*it));
  }
  std::sort(again_.begin(), again_.end());
}

std::uint32_t reader::findindex(std::uint32_t type, std::int32_t id) const {
  auto t = std::lower_bound(types_.begin(), types_.end(), type);
  if (t == types_.end() || *t != type) return none;
  const std::size_t slot = static_cast<std::size_t>(t - types_.begin());
  const auto from = index_.begin() + static_cast<std::ptrdiff_t>(runs_[slot]);
  const auto to = index_.begin() + static_cast<std::ptrdiff_t>(runs_[slot + 1]);
  const std::uint64_t want = std::uint64_t(static_cast<std::uint32_t>(id)) << 32;
  auto it = std::lower_bound(from, to, want);
  return it == to || *it >> 32 != want >> 32 ? none : static_cast<std::uint32_t>(*it);
}

// Whether the end reads this block's bytes (in a stack fed block by block,
// the others are let go): a MAST, PAGE or TAIL; the LIST, PRNT, FTBL and
// STBL the STAK names, the first of each, or (the end reads a stack's only
// one of its type when the one named is not there) the first LIST, FTBL or
// STBL for as long as it is the only one, its bytes let go when another
// comes.
bool reader::wanted(const block& b) {
  if (b.type == "MAST" || b.type == "PAGE" || b.type == "TAIL" || b.type == "STAK") return true;
  std::int32_t named = 0;
  bool byid = true, bysole = false;
  if (b.type == "PRNT") {
    named = named_.print;
    byid = named != 0;  // 0 names none
  } else if (b.type == "LIST") {
    named = named_.list;
    byid = !named_.secret;
    bysole = named_.secret;
  } else {  // FTBL, STBL: 1.x has none
    if (old_) return false;
    named = b.type == "FTBL" ? named_.fonts : named_.styles;
    bysole = true;
  }
  const bool byname = byid && b.id == named && keptkeys_.insert(key(b.type.view(), b.id)).second;
  if (!bysole) return byname;
  sole& one = soles_[key(b.type.view(), 0)];
  if (++one.seen == 1) {
    one.first = entries_.size();
    one.byname = byname;
    return true;
  }
  if (one.seen == 2 && !one.byname) {
    auto it = std::lower_bound(kept_.begin(), kept_.end(), one.first,
                               [](const keptbytes& x, std::size_t i) { return x.index < i; });
    if (it != kept_.end() && it->index == one.first) kept_.erase(it);
  }
  return byname;
}

// The first block is no STAK (or there is none): nothing else is read.
void reader::notastack(const stackblock& first) {
  notstack_ = true;
  const std::string type = base::showbytes(std::string_view(first.header + 4, 4), true);
  std::string why;
  if (first.status == blockstatus::badsize || first.status == blockstatus::readerror)
    why = base::problemtext(blockproblem(first));
  else if (first.present < 12)
    why = "too short for a block";
  else
    why = "the first block is \"" + type + "\", not STAK";
  s_.problems.push_back(base::problemin(base::problemkind::unsupported, "", "not a stack: " + why));
}

// STAK (id -1, first). 0x10 format, 0x14 data fork size, 0x18 block size,
// 0x24 backgrounds, 0x28 first background, 0x2C cards, 0x30 first card,
// 0x34 LIST, 0x38 FREE count, 0x3C FREE bytes, 0x40 PRNT, 0x44 password
// hash, 0x48 user level, 0x4C flags; 2.x only: 0x60 four version words,
// 0x70 checksum word, 0x74 marked cards, 0x78 window, 0x80 screen, 0x88
// scroll, 0x1B0 FTBL, 0x1B4 STBL, 0x1B8 card height and width; both:
// 0x2C0 40 patterns of 8 bytes, 0x400 FREE table, 0x600 script. The 384
// words up to 0x600 sum to 0 (1.x keeps the checksum word at 0x0C).
void reader::readstak() {
  const block& b = stak_;
  header& h = s_.head;
  base::bytes d = b.b;
  h.format = static_cast<int>(d.u32(0x10));
  old_ = h.format >= 1 && h.format <= 8;
  h.old_layout = old_;
  shift_ = old_ ? 4 : 0;
  if (d.size() < 0x600)
    at(b, 0, "STAK block is " + std::to_string(d.size()) + " bytes, too short for its " +
                 "fixed fields (0x600)", base::problemkind::cutshort);
  h.flags = d.u16(0x4C);
  h.cant_peek = h.flags & (1u << 10);
  h.cant_abort = h.flags & (1u << 11);
  h.private_access = h.flags & (1u << 13);
  h.cant_delete = h.flags & (1u << 14);
  h.cant_modify = h.flags & (1u << 15);
  if (h.private_access) {
    at(b, 0x18, "private access: the header fields 0x18-0x49 are encrypted and not read");
  } else {
    h.data_size = d.u32(0x14);
    h.background_count = static_cast<int>(d.u32(0x24));
    h.first_background = d.s32(0x28);
    h.card_count = static_cast<int>(d.u32(0x2C));
    h.first_card = d.s32(0x30);
    h.list_id = d.s32(0x34);
    h.free_count = static_cast<int>(d.u32(0x38));
    h.free_size = d.u32(0x3C);
    h.print_id = d.s32(0x40);
    h.password_hash = d.u32(0x44);
    h.user_level = d.u16(0x48);
    if (h.user_level == 0) h.user_level = 5;
    if (h.data_size != size_)
      at(b, 0x14, "says the file is " + std::to_string(h.data_size) + " bytes; it is " +
                      std::to_string(size_));
    if (d.u32(0x18) != d.size() && b.whole)
      at(b, 0x18, "says the block is " + std::to_string(d.u32(0x18)) + " bytes; it is " +
                      std::to_string(d.size()));
  }
  if (!old_) readstak2(d);
  if (d.has(0, 0x600)) {
    std::uint32_t sum = 0;
    for (std::size_t o = 0; o < 0x600; o += 4) sum += d.u32(o);
    h.checksum_ok = sum == 0;
    if (!h.checksum_ok) at(b, old_ ? 0x0C : 0x70, "checksum of the header words is wrong");
  }
  for (std::size_t k = 0; k < 40; ++k)
    for (std::size_t r = 0; r < 8; ++r) h.patterns[k][r] = d.u8(0x2C0 + 8 * k + r);
  // The FREE table holds at most 64 entries before the script at 0x600.
  std::size_t n = static_cast<std::size_t>(std::max(h.free_count, 0));
  if (n > 64) {
    at(b, 0x38, std::to_string(n) + " free blocks claimed; the table holds 64");
    n = 64;
  }
  for (std::size_t k = 0; k < n && d.has(0x400 + 8 * k, 8); ++k)
    h.free_list.push_back({d.u32(0x400 + 8 * k), d.u32(0x404 + 8 * k)});
  if (d.size() > 0x600) {
    std::string_view raw = cstring(b, 0x600, d.size(), "stack script");
    keep(h.rawscript, raw);
    h.script = convert(raw, &b, b.offset + 0x600, "stack script");
  }
}

// The STAK's 2.x fields: versions, marked cards, window, screen, scroll,
// the tables and the card size.
void reader::readstak2(base::bytes d) {
  header& h = s_.head;
  h.created_by.word = d.u32(0x60);
  h.compacted_by.word = d.u32(0x64);
  h.modified_since_compacting_by.word = d.u32(0x68);
  h.modified_by.word = d.u32(0x6C);
  h.marked_count = static_cast<int>(d.u32(0x74));
  auto rectat = [&](std::size_t o) {
    return rect{d.s16(o), d.s16(o + 2), d.s16(o + 4), d.s16(o + 6)};
  };
  h.window = rectat(0x78);
  h.screen = rectat(0x80);
  h.scroll_v = d.s16(0x88);
  h.scroll_h = d.s16(0x8A);
  h.font_table_id = d.s32(0x1B0);
  h.style_table_id = d.s32(0x1B4);
  int height = d.u16(0x1B8), width = d.u16(0x1BA);
  if (height && width) {
    h.card_height = height;
    h.card_width = width;
    h.card_size_recorded = true;
  }
}

// Every BMAP block, the first of each id, to be decoded in the stack's
// layout: its format decides, not what a bitmap's own header looks like.
void reader::readbitmaps() {
  if (!keepcards_) return;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    if (entries_[k].type != code("BMAP") || again(k)) continue;
    const block b = view(k);
    s_.bitmapat.emplace(b.id, s_.bitmaps.size());
    s_.bitmaps.push_back({b.id, b.offset, b.length, b.whole, b.b,
                          old_ ? wobalayout::v1 : wobalayout::v2});
  }
}

// MAST: from 0x20, u32 entries: high 24 bits x 32 = a block's offset, low 8
// bits = the low byte of its id; 0 = unused.
void reader::readmast() {
  const std::size_t count = entries_.size();
  for (std::size_t k = 0; k < count; ++k) {
    if (entries_[k].type != code("MAST")) continue;
    const block b = view(k);
    for (std::size_t o = 0x20; b.b.has(o, 4); o += 4) {
      std::uint32_t e = b.b.u32(o);
      if (!e) continue;
      std::uint64_t where = std::uint64_t(e >> 8) * 32;
      // The first block that starts at or past `where`.
      std::size_t lo = 0, hi = count;
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (startof(mid) < where)
          lo = mid + 1;
        else
          hi = mid;
      }
      bool right = lo != count && startof(lo) == where && where != 0 &&
                   (static_cast<std::uint32_t>(entries_[lo].id) & 0xFF) == (e & 0xFF);
      if (!right)
        at(b, o, "entry " + hex(e) + " points at offset " + std::to_string(where) +
                     ", where no block with that id starts; skipped");
    }
  }
}

// FTBL: 0x10 u32 count, from 0x18 entries: s16 id, C string, pad to even.
// STBL: 0x10 u32 count, 0x14 next id, from 0x18 records of 24 bytes: 0x00
// u32 id, 0x0C s16 font, 0x0E s16 style (bits in the high byte), 0x10 s16
// size; -1 = as the field. 1.x stacks have neither.
void reader::readtables() {
  if (old_) return;
  auto table = [&](const char (&type)[5], int id) -> std::optional<block> {
    std::optional<block> b = find(code(type), id);
    if (!b) {
      std::optional<block> one = only(code(type));
      add(&stak_, stak_.offset,
          std::string("names ") + type + " #" + std::to_string(id) +
              ", which is not there" + (one ? "; reading the stack's only one" : ""));
      b = one;
    }
    return b;
  };
  if (const std::optional<block> f = table("FTBL", s_.head.font_table_id)) {
    std::uint32_t n = f->b.u32(0x10);
    std::size_t o = 0x18;
    for (std::uint32_t k = 0; k < n; ++k) {
      if (!f->b.has(o, 3)) {
        at(*f, o, std::to_string(n - k) + " of its " + std::to_string(n) +
                      " fonts are missing");
        break;
      }
      font ft;
      ft.id = f->b.s16(o);
      std::size_t next = 0;
      std::string_view raw = cstring(*f, o + 2, f->b.size(), "font name", &next);
      ft.name = convert(raw, &*f, f->offset + o + 2, "font name");
      s_.fonts.push_back(std::move(ft));
      o = next + (next & 1);
    }
  }
  if (const std::optional<block> t = table("STBL", s_.head.style_table_id)) {
    std::uint32_t n = t->b.u32(0x10);
    std::size_t room = t->b.size() > 0x18 ? (t->b.size() - 0x18) / 24 : 0;
    if (n > room) {
      at(*t, 0x10, std::to_string(n) + " styles claimed; the block holds " +
                       std::to_string(room));
      n = static_cast<std::uint32_t>(room);
    }
    for (std::uint32_t k = 0; k < n; ++k) {
      std::size_t o = 0x18 + 24 * std::size_t(k);
      style st;
      st.id = static_cast<int>(t->b.u32(o));
      st.font = t->b.s16(o + 0x0C);
      std::int16_t bits = t->b.s16(o + 0x0E);
      st.style = bits == -1 ? -1 : (static_cast<std::uint16_t>(bits) >> 8);
      st.size = t->b.s16(o + 0x10);
      s_.styles.push_back(st);
    }
  }
}

// The background ring: from the first background, BKGD 0x1C names the next
// and 0x20 the previous; the ring closes.
void reader::readring() {
  std::vector<block> bkgds;
  for (std::size_t k = 0; k < entries_.size(); ++k)
    if (entries_[k].type == code("BKGD")) bkgds.push_back(view(k));
  std::unordered_set<int> seen;
  std::vector<const block*> ring;
  const block* start = nullptr;
  auto byid = [&](std::int32_t id) -> const block* {
    const std::uint32_t k = findindex(code("BKGD"), id);
    if (k == none) return nullptr;
    return &*std::lower_bound(bkgds.begin(), bkgds.end(), k,
                              [](const block& x, std::uint32_t i) { return x.index < i; });
  };
  if (s_.head.private_access) {
    if (!bkgds.empty()) start = &bkgds.front();
  } else {
    start = byid(s_.head.first_background);
    if (!start && !bkgds.empty())
      add(&stak_, 0x28, "first background #" + std::to_string(s_.head.first_background) +
                                 " is not there");
  }
  const std::size_t nx = 0x1C - shift_;
  for (const block* b = start; b;) {
    seen.insert(b->id);
    ring.push_back(b);
    std::int32_t next = bgsread_[static_cast<std::size_t>(arrivalof(b->index).bkgd)].next;
    if (next == start->id) break;
    const block* n = byid(next);
    if (!n) {
      at(*b, nx, "next background #" + std::to_string(next) + " is not there; the ring is broken");
      break;
    }
    if (seen.count(n->id)) {
      at(*b, nx, "next background #" + std::to_string(next) +
                     " comes round again before the ring closes");
      break;
    }
    b = n;
  }
  for (const block& b : bkgds)
    if (!seen.count(b.id)) {
      at(b, 0, "not in the background ring; placed after it");
      ring.push_back(&b);
    }
  for (const block* b : ring) {
    arrived& a = arrivalof(b->index);
    background& g = bgsread_[static_cast<std::size_t>(a.bkgd)];
    place(*b, a, &g, false, false);
    s_.backgroundat.emplace(b->id, s_.backgrounds.size());
    s_.backgrounds.push_back(std::move(g));
    a = arrived();
  }
  std::deque<background>().swap(bgsread_);  // every one has taken its place
  for (std::size_t k = 0; k + 1 < s_.backgrounds.size() && k + 1 < seen.size(); ++k)
    if (s_.backgrounds[k + 1].previous != s_.backgrounds[k].id)
      at(*ring[k + 1], 0x20 - shift_,
         "previous background is #" + std::to_string(s_.backgrounds[k + 1].previous) +
             ", not #" + std::to_string(s_.backgrounds[k].id));
  if (!s_.head.private_access &&
      s_.head.background_count != static_cast<int>(s_.backgrounds.size()))
    at(stak_, 0x24, "says " + std::to_string(s_.head.background_count) +
                             " backgrounds; there are " + std::to_string(s_.backgrounds.size()));
}

// LIST: 0x10 pages, 0x14 PAGE size, 0x18 cards, 0x1C u16 entry size, 0x24
// checksum (2.x), from 0x30 (both layouts) 6 bytes per page: s32 PAGE id,
// u16 cards in it. PAGE: 0x10 LIST id, 0x14 checksum (2.x), from 0x18
// (both layouts) the entries: s32 card id, u8 flags (bit 4 marked), then
// search hashes. Stack order is the pages in order, each page's counted
// entries in order.
//
// The cards the LIST's pages name, in order, each once: into `order` with
// its mark (and, in its `arrived`, that it is listed and where).
void reader::readlist(const block& l, std::vector<placing>& order) {
  std::uint32_t pages = l.b.u32(0x10 - shift_);
  std::uint32_t entrysize = l.b.u16(0x1C - shift_);
  std::size_t room = l.b.size() > 0x30 ? (l.b.size() - 0x30) / 6 : 0;
  if (pages > room) {
    at(l, 0x10 - shift_, std::to_string(pages) + " pages claimed; the block holds " +
                             std::to_string(room));
    pages = static_cast<std::uint32_t>(room);
  }
  if (entrysize < 5) {
    at(l, 0x1C - shift_, "page entry size " + std::to_string(entrysize) +
                             " is too small; cards are taken in file order");
    pages = 0;
  }
  std::uint32_t lsum = 0;
  std::size_t counted = 0;
  std::unordered_set<int> pagesseen;
  for (std::uint32_t k = 0; k < pages; ++k) {
    std::size_t o = 0x30 + 6 * std::size_t(k);
    std::int32_t pid = l.b.s32(o);
    std::uint32_t n = l.b.u16(o + 4);
    lsum = rotr3(lsum + static_cast<std::uint32_t>(pid)) + n;
    counted += n;
    const std::optional<block> p = find(code("PAGE"), pid);
    if (!p) {
      at(l, o, "PAGE #" + std::to_string(pid) + " is not there; its cards are skipped");
      continue;
    }
    if (!pagesseen.insert(pid).second) {
      at(l, o, "PAGE #" + std::to_string(pid) + " is listed again; skipped");
      continue;
    }
    if (p->b.s32(0x10 - shift_) != l.id)
      at(*p, 0x10 - shift_, "names LIST #" + std::to_string(p->b.s32(0x10 - shift_)) +
                                ", not #" + std::to_string(l.id));
    std::size_t fits = p->length > 0x18 ? (p->length - 0x18) / entrysize : 0;
    const std::size_t step = p->packed ? 5 : entrysize;  // where its entries are kept
    if (n > fits) {
      at(l, o + 4, std::to_string(n) + " cards claimed for PAGE #" + std::to_string(pid) +
                       "; it holds " + std::to_string(fits));
      n = static_cast<std::uint32_t>(fits);
    }
    std::uint32_t psum = 0;
    for (std::uint32_t e = 0; e < n; ++e) {
      std::size_t eo = 0x18 + std::size_t(e) * entrysize;
      const std::size_t ro = 0x18 + std::size_t(e) * step;
      std::int32_t cid = p->b.s32(ro);
      psum = rotr3(psum + static_cast<std::uint32_t>(cid));
      const std::uint32_t found = findindex(code("CARD"), cid);
      if (found == none) {
        at(*p, eo, "lists CARD #" + std::to_string(cid) + ", which is not there; skipped");
        continue;
      }
      const std::uint32_t arrival = arrivalat(found);
      arrived& a = arrivals_[arrival];
      if (a.listed) {
        at(*p, eo, "lists CARD #" + std::to_string(cid) + " again; skipped");
        continue;
      }
      a.listed = true;
      a.listedin = pid;
      order.push_back({found, arrival, (p->b.u8(ro + 4) & 0x10) != 0, true});
    }
    if (!old_ && psum != p->b.u32(0x14)) at(*p, 0x14, "checksum of the card ids is wrong");
  }
  if (!old_ && pages == l.b.u32(0x10) && lsum != l.b.u32(0x24))
    at(l, 0x24, "checksum of the page list is wrong");
  if (entrysize >= 5 && l.b.u32(0x18 - shift_) != counted)
    at(l, 0x18 - shift_, "says " + std::to_string(l.b.u32(0x18 - shift_)) +
                             " cards; its pages count " + std::to_string(counted));
}

// Stack order: the listed cards, then those no PAGE lists, in file order.
void reader::readorder() {
  // Each card is placed once: listed, or after the listed ones.
  std::vector<placing> order;
  order.reserve(static_cast<std::size_t>(std::count_if(
      layers_.begin(), layers_.end(), [this](std::uint32_t k) { return entries_[k].type == code("CARD"); })));
  const std::optional<block> list =
      s_.head.private_access ? only(code("LIST")) : find(code("LIST"), s_.head.list_id);
  if (!list) {
    if (!s_.head.private_access)
      add(&stak_, 0x34, "LIST #" + std::to_string(s_.head.list_id) +
                                 " is not there; cards are taken in file order");
    else if (std::any_of(layers_.begin(), layers_.end(),
                         [this](std::uint32_t k) { return entries_[k].type == code("CARD"); }))
      add(&stak_, 0, "no single LIST block; cards are taken in file order");
  } else {
    readlist(*list, order);
  }
  for (std::size_t k = 0; k < layers_.size(); ++k) {
    const std::uint32_t c = layers_[k];
    if (entries_[c].type != code("CARD")) continue;
    // A repeated card is listed as the first of its id is.
    const arrived& first = again(c) ? arrivalof(findindex(code("CARD"), entries_[c].id)) : arrivals_[k];
    if (!first.listed) {
      if (list) at(view(c), 0, "no PAGE lists this card; placed after the listed cards");
      order.push_back({c, static_cast<std::uint32_t>(k), false, false});
    }
  }
  for (const placing& p : order) placecard(view(p.b), arrivals_[p.arrival], p.listed, p.marked);
  if (!s_.head.private_access) {
    if (s_.head.card_count != static_cast<int>(placed_))
      at(stak_, 0x2C, "says " + std::to_string(s_.head.card_count) +
                               " cards; there are " + std::to_string(placed_));
    if (placed_ && firstlisted_ && firstcard_ != s_.head.first_card)
      at(stak_, 0x30, "first card is #" + std::to_string(s_.head.first_card) +
                               "; the card list starts with #" + std::to_string(firstcard_));
  }
}

// CARD: 0x10 BMAP id, 0x14 flags, 0x20 PAGE id (2.x), 0x24 BKGD id, then
// the layer at 0x28. BKGD: 0x10 BMAP id, 0x14 flags, 0x18 cards, 0x1C next,
// 0x20 previous, then the layer at 0x24. The layer: u16 parts, u16 last
// part id, u32 bytes of part records, u16 content entries, u32 bytes of
// content entries, then the part records, the content entries, the name
// and the script (C strings); what follows the script is stale.
//
// All of it is read as the block arrives, and its bytes are let go: what it
// holds does not depend on the blocks after it. What does (that its picture,
// background and page are there, its texts' styles and fonts, which of its
// background's fields a text belongs to) waits for place().
void reader::arrive(block& b) {
  const bool iscard = b.type == "CARD";
  arrived& a = arrivals_.push_back(arrived());
  arriving_ = &work_;
  arrivalcounts_.clear();
  if (iscard) {
    card c;
    readlayer(b, c, 0x28 - shift_, true);
    keeplayer(a, c);
  } else {
    a.bkgd = static_cast<std::int32_t>(bgsread_.size());
    background& bg = bgsread_.emplace_back();
    readlayer(b, bg, 0x24 - shift_, false);
    bg.card_count = static_cast<int>(b.b.u32(0x18 - shift_));
    bg.next = b.b.s32(0x1C - shift_);
    bg.previous = b.b.s32(0x20 - shift_);
    a.bitmap = bg.bitmap;
  }
  arriving_ = nullptr;
  if (!work_.empty()) a.rest = std::make_unique<waiting>(std::move(work_));
  work_ = waiting();
  finished(b);
  b.b = {};
}

// A card read: kept whole, or only what the end needs of it (what it
// names, its parts' fonts, its texts' runs).
void reader::keeplayer(arrived& a, card& c) {
  a.bitmap = c.bitmap;
  a.bkgd = c.background;
  a.page = c.page;
  if (keepcards_) {
    a.c = std::make_unique<card>(std::move(c));
    return;
  }
  for (const part& p : c.parts) work_.parts.push_back(fontof(p));
  for (pendingtext& t : work_.texts) {
    if (!t.background) t.text = std::move(*c.parts[static_cast<std::size_t>(t.part)].text);
    std::string().swap(t.text.text);
    std::string().swap(t.text.raw);
  }
}

void reader::readlayer(const block& b, layer& l, std::size_t base, bool iscard) {
  base::bytes d = b.b;
  l.id = b.id;
  l.offset = b.offset;
  l.whole = b.whole;
  l.bitmap = d.s32(0x10 - shift_);
  l.flags = d.u16(0x14 - shift_);
  l.cant_delete = l.flags & (1u << 14);
  l.hide_picture = l.flags & (1u << 13);
  l.dont_search = l.flags & (1u << 11);
  if (iscard) {
    card& c = static_cast<card&>(l);
    c.background = d.s32(0x24 - shift_);
    if (!old_) c.page = d.s32(0x20);
  }
  if (!d.has(base, 14)) {
    at(b, base, "too short for its part and text counts", base::problemkind::cutshort);
    return;
  }
  int nparts = d.u16(base);
  l.last_part_id = d.u16(base + 2);
  std::uint32_t partbytes = d.u32(base + 4);
  int ncontent = d.u16(base + 8);
  std::uint32_t contentbytes = d.u32(base + 10);
  std::size_t from = base + 14;
  std::size_t partend = from + partbytes;
  if (partbytes > d.size() - from) {
    at(b, base + 4, std::to_string(partbytes) + " bytes of part records claimed; " +
                        std::to_string(d.size() - from) + " are there");
    partend = d.size();
  }
  parts(b, l, from, partend, nparts);
  std::size_t contentend = partend + contentbytes;
  if (contentbytes > d.size() - partend) {
    at(b, base + 10, std::to_string(contentbytes) + " bytes of text claimed; " +
                         std::to_string(d.size() - partend) + " are there");
    contentend = d.size();
  }
  std::size_t end = contents(b, l, partend, contentend, ncontent, iscard);
  if (end != contentend)
    at(b, end, "text entries end at " + hex(end) + ", not at " + hex(contentend) +
                   " as the layer says");
  std::size_t next = contentend;
  std::string_view raw = cstring(b, contentend, d.size(), iscard ? "card name" : "background name", &next);
  keep(l.rawname, raw);
  l.name = convert(raw, &b, b.offset + contentend, "name");
  if (next < d.size()) {
    raw = cstring(b, next, d.size(), "script");
    keep(l.rawscript, raw);
    l.script = convert(raw, &b, b.offset + next, "script");
  } else if (next > d.size() || d.size() == contentend) {
    at(b, contentend, "ends before its name and script", base::problemkind::cutshort);
  }
}

// Part record: 0x00 u16 size, 0x02 u16 id, 0x04 u8 type (1 button, 2
// field), 0x05 flags, 0x06 rect, 0x0E flags, 0x0F style, 0x10 u16 title
// width / last selected line, 0x12 s16 icon / first selected line, 0x14 s16
// align, 0x16 s16 font, 0x18 u16 size, 0x1A u8 style, 0x1C u16 line height,
// 0x1E name, one 0 byte, script (C strings), a pad byte.
void reader::parts(const block& b, layer& l, std::size_t from, std::size_t limit, int count) {
  std::size_t o = from;
  std::unordered_set<int> ids;
  for (int k = 0; k < count; ++k) {
    if (o + 2 > limit) {
      at(b, o, std::to_string(count - k) + " of " + std::to_string(count) +
                   " part records are missing");
      return;
    }
    std::size_t size = b.b.u16(o);
    if (size < 0x1E || size > limit - o) {
      at(b, o, "part record size " + std::to_string(size) +
                   (size < 0x1E ? " is below 30" : " runs past the part records") +
                   "; this and the " + std::to_string(count - k - 1) +
                   " records after it are skipped");
      return;
    }
    part p;
    if (partrecord(b, o, size, p)) {
      if (!ids.insert(p.id).second) at(b, o, "a second part with id " + std::to_string(p.id));
      l.parts.push_back(std::move(p));
    }
    o += size;
  }
}

// One part record of `size` bytes at o; false (said so) when it is of no
// type read.
bool reader::partrecord(const block& b, std::size_t o, std::size_t size, part& p) {
  base::bytes r;
  b.b.take(o, size, r);
  p.offset = b.offset + o;
  p.id = r.u16(2);
  int type = r.u8(4);
  if (type != 1 && type != 2) {
    at(b, o, "part record of type " + std::to_string(type) + " (not button or field); skipped");
    return false;
  }
  p.type = static_cast<parttype>(type);
  std::uint8_t f1 = r.u8(5), f2 = r.u8(0x0E);
  p.flags1 = f1;
  p.flags2 = f2;
  p.visible = !(f1 & 0x80);
  p.r = {r.s16(6), r.s16(8), r.s16(10), r.s16(12)};
  p.style = r.u8(0x0F);
  if (p.type == parttype::button) {
    p.enabled = !(f1 & 0x01);
    p.show_name = f2 & 0x80;
    p.hilite = f2 & 0x40;
    p.auto_hilite = f2 & 0x20;
    p.shared_hilite = !(f2 & 0x10);
    p.family = f2 & 0x0F;
    p.title_width = r.u16(0x10);
    p.icon = r.s16(0x12);
  } else {
    p.dont_wrap = f1 & 0x20;
    p.dont_search = f1 & 0x10;
    p.shared_text = f1 & 0x08;
    p.fixed_line_height = !(f1 & 0x04);
    p.auto_tab = f1 & 0x02;
    p.lock_text = f1 & 0x01;
    p.auto_select = f2 & 0x80;
    p.show_lines = f2 & 0x40;
    p.wide_margins = f2 & 0x20;
    p.multiple_lines = f2 & 0x10;
    p.last_selected = r.u16(0x10);
    p.first_selected = r.s16(0x12);
  }
  if (!stylename(p.style)[0])
    at(b, o + 0x0F, "part " + std::to_string(p.id) + " has style number " +
                        std::to_string(p.style) + ", which has no name");
  p.text_align = r.s16(0x14);
  if (!alignname(p.text_align)[0])
    at(b, o + 0x14, "part " + std::to_string(p.id) + " has text align " +
                        std::to_string(p.text_align) + ", which has no name");
  p.text_font = r.s16(0x16);
  if (p.text_font < 0) p.text_font = -p.text_font - 1;
  p.text_size = r.u16(0x18);
  p.text_style = r.u8(0x1A);
  p.line_height = r.u16(0x1C);
  block rb = b;  // the record as a block of its own, for its strings
  rb.b = r;
  rb.offset = p.offset;
  std::size_t next = 0;
  std::string_view raw = cstring(rb, 0x1E, size, "part name", &next);
  keep(p.rawname, raw);
  p.name = convert(raw, &b, p.offset + 0x1E, "part " + std::to_string(p.id) + " name");
  next += 1;  // the one 0 byte between name and script
  if (next < size) {
    raw = cstring(rb, next, size, "part script");
    keep(p.rawscript, raw);
    p.script = convert(raw, &b, p.offset + next, "part " + std::to_string(p.id) + " script");
  }
  return true;
}

// A 2.x content entry's body (after the s16 part id and u16 size): a 0 byte
// then plain text, or a u16 with bit 15 set whose low 15 bits give the
// length of the run list including itself (2 + 4n), n runs of (u16
// character offset, u16 STBL id), then the text.
bool reader::entry(const block& b, std::size_t off, base::bytes body, content& c,
                   std::string_view& raw) {
  if (body.empty()) return true;
  std::uint8_t mark = body.u8(0);
  if (mark == 0) {
    raw = body.from(1).view();
    return true;
  }
  if (!(mark & 0x80)) {
    at(b, off, "text entry starts with " + hex(mark) + ", neither plain nor styled; skipped");
    return false;
  }
  std::size_t runbytes = body.u16(0) & 0x7FFF;
  if (runbytes < 2 || (runbytes - 2) % 4 || runbytes > body.size()) {
    at(b, off, "style run list of " + std::to_string(runbytes) + " bytes does not fit; skipped");
    return false;
  }
  c.styled = true;
  raw = body.from(runbytes).view();
  std::size_t last = 0;
  for (std::size_t o = 2; o < runbytes; o += 4) {
    run r;
    r.rawstart = body.u16(o);
    r.styleid = body.u16(o + 2);
    if (r.rawstart > raw.size() || (!c.runs.empty() && r.rawstart <= last)) {
      at(b, off + o, "style run at " + std::to_string(r.rawstart) +
                         (r.rawstart > raw.size() ? " lies past the text" : " does not advance") +
                         "; skipped");
      continue;
    }
    last = r.rawstart;
    c.runs.push_back(r);
  }
  return true;
}

// Converts an entry's text, its runs' starts counted in characters.
void reader::totext(content& c, std::string_view raw, int partid, const block& b,
                    std::size_t* unmapped) {
  std::vector<std::size_t> cuts, chars;
  for (const run& r : c.runs) cuts.push_back(r.rawstart);
  keep(c.raw, raw);
  c.text = convert(raw, &b, c.offset, "text of part " + std::to_string(partid), cuts, &chars,
                   unmapped);
  for (std::size_t k = 0; k < c.runs.size(); ++k) c.runs[k].start = chars[k];
}

// Resolves a text's runs against the part it belongs to ("as the field"
// values) and the STBL and FTBL.
void reader::resolve(content& c, const partfont& p, const block& b) {
  for (run& r : c.runs) {
    r.fontid = p.font;
    r.size = p.size;
    r.style = p.style;
    auto found = styleindex_.find(r.styleid);
    const style* st = found == styleindex_.end() ? nullptr : found->second;
    if (!st) {
      add(&b, c.offset, "text of part " + std::to_string(p.id) + ": style " +
                            std::to_string(r.styleid) + " is not in the style table");
    } else {
      if (st->font != -1) r.fontid = st->font;
      if (st->size != -1) r.size = st->size;
      if (st->style != -1) r.style = static_cast<std::uint8_t>(st->style);
    }
    r.font = fontname(r.fontid);
  }
}

// One text entry at o, o moved past it: read, skipped (said so) or where
// reading stops (the entries left are missing or cannot be told apart).
reader::entrystate reader::textentry(const block& b, std::size_t& o, std::size_t limit, int left, int count,
                       content& t, std::string_view& raw, int& id) {
  const std::size_t head = old_ ? 3 : 4;
  if (limit < head || o > limit - head) {
    at(b, o, std::to_string(left) + " of " + std::to_string(count) + " text entries are missing");
    return entrystate::stop;
  }
  id = b.b.s16(o);
  if (old_) {
    // 1.x: s16 part id, then the text as a C string; no padding.
    if (!b.b.first(limit).cstring(o + 2, raw)) {
      at(b, o, "text entry has no end; this and the entries after it are skipped");
      return entrystate::stop;
    }
    o += 2 + raw.size() + 1;
    return entrystate::read;
  }
  std::size_t size = b.b.u16(o + 2);
  if (size > limit - o - 4) {
    at(b, o, "text entry of " + std::to_string(size) +
                 " bytes runs past the layer's text; this and the entries after it are skipped");
    return entrystate::stop;
  }
  base::bytes body;
  b.b.take(o + 4, size, body);
  bool good = entry(b, o + 4, body, t, raw);
  o += 4 + size;
  if (o & 1) o += o < limit ? 1 : 0;
  return good ? entrystate::read : entrystate::skipped;
}

std::size_t reader::contents(const block& b, layer& l, std::size_t from, std::size_t limit,
                             int count, bool iscard) {
  std::size_t o = from;
  waiting& a = *arriving_;
  std::unordered_map<int, std::size_t> own;
  for (std::size_t k = 0; k < l.parts.size(); ++k) own.emplace(l.parts[k].id, k);
  for (int k = 0; k < count; ++k) {
    content t;
    std::string_view raw;  // the entry's text where it lies in the block
    t.offset = b.offset + o;
    int id = 0;
    const std::size_t where = o;
    const entrystate got = textentry(b, o, limit, count - k, count, t, raw, id);
    if (got == entrystate::stop) return o;
    if (got == entrystate::skipped) continue;
    if (id > 0 && iscard) {
      // A background field's text on this card: which field waits for the
      // backgrounds.
      pendingtext p{true, id, std::move(t), 0};
      totext(p.text, raw, id, b, &p.unmapped);
      a.notes.push_back({note::step::text, {}, 0, 0, {}, a.texts.size()});
      a.texts.push_back(std::move(p));
      continue;
    }
    const int pid = id < 0 && iscard ? -id : !iscard && id > 0 ? id : 0;
    auto found = pid ? own.find(pid) : own.end();
    const char* which = iscard ? "card part " : "part ";
    if (!pid) {
      at(b, where, "text for part id " + std::to_string(id) +
                       (iscard ? ", which names no part" : ", a card part in a background") +
                       "; skipped");
    } else if (found == own.end()) {
      at(b, where, "text for " + std::string(which) + std::to_string(pid) +
                       ", which is not there; skipped");
    } else if (l.parts[found->second].text) {
      at(b, where, "a second text for " + std::string(which) + std::to_string(pid) + "; skipped");
    } else {
      totext(t, raw, pid, b);
      l.parts[found->second].text = std::move(t);
      a.notes.push_back({note::step::text, {}, 0, 0, {}, a.texts.size()});
      a.texts.push_back({false, static_cast<int>(found->second), {}, 0});
    }
  }
  return o;
}

// A layer read as it arrived takes its place: what it names is looked for,
// its problems are told and its texts' runs resolved, in the order found.
// `l`: the layer, when it was kept.
void reader::place(const block& b, arrived& a, layer* l, bool iscard, bool listed) {
  if (a.bitmap && !has(code("BMAP"), a.bitmap))
    at(b, 0x10 - shift_, "picture BMAP #" + std::to_string(a.bitmap) + " is not there");
  if (iscard) {
    if (!findbg(a.bkgd))
      at(b, 0x24 - shift_, "background #" + std::to_string(a.bkgd) + " is not there");
    if (!old_ && listed) {
      if (a.listedin != a.page)
        at(b, 0x20, "names PAGE #" + std::to_string(a.page) + "; PAGE #" +
                        std::to_string(a.listedin) + " lists it");
    }
  }
  if (!a.rest) return;
  card* c = iscard && l ? static_cast<card*>(l) : nullptr;
  std::unordered_set<int> bgdone;
  for (note& n : a.rest->notes) {
    if (n.what == note::step::text)
      placetext(b, a, l, c, a.rest->texts[n.text], bgdone);
    else
      tell(&b, n.key, n.offset, std::move(n.message), n.kind);
  }
}

void reader::placetext(const block& b, const arrived& a, layer* l, card* c, pendingtext& t,
                       std::unordered_set<int>& bgdone) {
  const std::size_t k = static_cast<std::size_t>(t.part);
  if (!t.background) {
    if (l)
      resolve(*l->parts[k].text, fontof(l->parts[k]), b);
    else
      resolve(t.text, a.rest->parts[k], b);
    return;
  }
  const part* p = nullptr;
  auto parts = bgparts_.find(a.bkgd);
  if (parts != bgparts_.end()) {
    auto it = parts->second.find(t.part);
    if (it != parts->second.end()) p = it->second;
  }
  const std::size_t where = static_cast<std::size_t>(t.text.offset - b.offset);
  const std::string id = std::to_string(t.part);
  if (!p) {
    at(b, where, "text for background part " + id + ", which is not there; skipped");
  } else if (!bgdone.insert(t.part).second) {
    at(b, where, "a second text for background part " + id + "; skipped");
  } else {
    if (t.unmapped) add(&b, t.text.offset, unmappedtext("text of part " + id, t.unmapped));
    resolve(t.text, fontof(*p), b);
    if (c) c->background_text.push_back({t.part, std::move(t.text), p->shared_text});
  }
}

// A card takes its place in stack order. One not kept is counted, and its
// parts' fonts are looked up now, for the problems told at the end.
void reader::placecard(const block& b, arrived& a, bool listed, bool marked) {
  std::unique_ptr<card> c = std::move(a.c);
  if (c) {
    c->listed = listed;
    c->marked = marked;
  }
  place(b, a, c.get(), true, listed);
  if (placed_++ == 0) firstcard_ = b.id, firstlisted_ = listed;
  ++uses_[a.bkgd];
  if (c) {
    c->number = static_cast<int>(s_.cards.size()) + 1;
    s_.cardat.emplace(c->id, s_.cards.size());
    s_.cards.push_back(std::move(*c));
  } else if (a.rest) {
    for (const partfont& p : a.rest->parts) {
      if (old_) {
        if (systemfont(p.font)) systemfonts_.push_back(p.font);
      } else if (fontname(p.font).empty()) {
        cardfonts_.push_back(base::problemin(
            base::problemkind::malformed, "CARD #" + std::to_string(b.id),
            "part " + std::to_string(p.id) + ": font " + std::to_string(p.font) +
                " is not in the font table",
            p.offset));
      }
    }
  }
  a = arrived();
}

// PRNT (2.x): 0x30 u16 PRST id; when the block reaches 0x136, 0x134 u16 n,
// then n entries of 36 bytes: s32 PRFT id, P string name. The 1.x PRNT is
// laid out otherwise and is not read.
void reader::readprint() {
  if (!s_.head.print_id) return;
  const std::optional<block> p = find(code("PRNT"), s_.head.print_id);
  if (!p) {
    // 1.x stacks often name a PRNT that is not there; HyperCard ignores it.
    if (!old_)
      at(stak_, 0x40, "PRNT #" + std::to_string(s_.head.print_id) + " is not there");
    return;
  }
  if (old_) return;
  s_.print_template = p->b.u16(0x30);
  if (!p->b.has(0x134, 2)) return;
  std::size_t n = p->b.u16(0x134);
  std::size_t room = (p->b.size() - 0x136) / 36;
  if (n > room) {
    at(*p, 0x134, std::to_string(n) + " report templates claimed; the block holds " +
                      std::to_string(room));
    n = room;
  }
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t o = 0x136 + 36 * k;
    report r;
    r.id = p->b.s32(o);
    std::string_view v;
    if (!p->b.first(o + 36).pstring(o + 4, v))
      at(*p, o + 4, "report template name does not fit");
    r.name = convert(v, &*p, p->offset + o + 4, "report template name");
    s_.reports.push_back(std::move(r));
  }
}

// FREE blocks against the STAK's count, total and table; TAIL's text.
void reader::readfree() {
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    if (entries_[k].type == code("FREE")) {
      const block b = view(k);
      s_.free_blocks.push_back({b.offset, static_cast<std::uint32_t>(b.length)});
      total += b.length;
    } else if (entries_[k].type == code("TAIL")) {
      const block b = view(k);
      std::string_view v;
      b.b.pstring(0x10 - shift_, v);
      s_.tail = convert(v, &b, b.offset, "TAIL text");
    }
  }
  if (entries_.back().type != code("TAIL"))
    add(nullptr, size_, "the file does not end with a TAIL block; it may be cut short",
        base::problemkind::cutshort);
  const header& h = s_.head;
  if (h.private_access) return;
  if (static_cast<std::size_t>(h.free_count) != s_.free_blocks.size() || h.free_size != total)
    at(stak_, 0x38, "says " + std::to_string(h.free_count) + " free blocks of " +
                             std::to_string(h.free_size) + " bytes; there are " +
                             std::to_string(s_.free_blocks.size()) + " of " +
                             std::to_string(total));
  for (std::size_t k = 0; k < h.free_list.size(); ++k) {
    const freeblock& f = h.free_list[k];
    bool found = std::any_of(s_.free_blocks.begin(), s_.free_blocks.end(), [&](const freeblock& x) {
      return x.offset == f.offset && x.size == f.size;
    });
    if (!found)
      at(stak_, 0x400 + 8 * k, "free table entry (" + std::to_string(f.offset) + ", " +
                                        std::to_string(f.size) + ") names no FREE block");
  }
}

void reader::readcards() {
  // Each background's card count against the cards that name it.
  std::unordered_map<int, int>& uses = uses_;
  for (const background& bg : s_.backgrounds)
    if (bg.card_count != uses[bg.id]) {
      const std::optional<block> b = find(code("BKGD"), bg.id);
      if (b)
        at(*b, 0x18 - shift_, "says " + std::to_string(bg.card_count) + " cards; " +
                                  std::to_string(uses[bg.id]) + " name it");
    }
}

void reader::readall() {
  if (notstack_ || entries_.empty()) {
    if (s_.problems.empty())
      s_.problems.push_back(base::problemin(base::problemkind::unsupported, "",
                                            "not a stack: too short for a block"));
    return;
  }
  if (structural_) s_.problems.push_back(*structural_);
  makeindex();
  stak_ = view(0);
  for (const std::uint32_t k : again_) {
    const block b = view(k);
    add(&b, b.offset, "a second block of this type and id; only the first is read");
  }
  s_.isstack = true;
  readstak();
  readbitmaps();
  readmast();
  readtables();
  for (const style& st : s_.styles) styleindex_.emplace(st.id, &st);
  if (!old_)
    for (const font& f : s_.fonts) fontindex_.emplace(f.id, f.name);
  readring();
  for (std::size_t k = 0; k < s_.backgrounds.size(); ++k) {
    const background& bg = s_.backgrounds[k];
    bgindex_.emplace(bg.id, k);
    auto& m = bgparts_[bg.id];
    for (const part& p : bg.parts) m.emplace(p.id, &p);
  }
  readorder();
  readcards();
  readprint();
  readfree();
  namefonts();
}

// Each part's font by name. 1.x has no FTBL: the parts' font numbers are
// the Macintosh's own, and the stack's font list is those its parts use.
void reader::namefonts() {
  if (old_) {
    std::vector<int> ids = systemfonts_;
    for (const background& b : s_.backgrounds)
      for (const part& p : b.parts) ids.push_back(p.text_font);
    for (const card& c : s_.cards)
      for (const part& p : c.parts) ids.push_back(p.text_font);
    std::erase_if(ids, [](int id) { return !systemfont(id); });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (int id : ids) {
      s_.fonts.push_back({id, systemfont(id)});
      fontindex_.emplace(id, systemfont(id));
    }
    auto name = [&](part& p) { p.text_font_name = fontname(p.text_font); };
    for (background& b : s_.backgrounds)
      for (part& p : b.parts) name(p);
    for (card& c : s_.cards)
      for (part& p : c.parts) name(p);
    return;
  }
  auto name = [&](part& p, const std::string& where, std::uint64_t offset) {
    p.text_font_name = fontname(p.text_font);
    if (p.text_font_name.empty())
      s_.problems.push_back(base::problemin(
          base::problemkind::malformed, where,
          "part " + std::to_string(p.id) + ": font " + std::to_string(p.text_font) +
              " is not in the font table",
          offset));
  };
  for (background& b : s_.backgrounds)
    for (part& p : b.parts) name(p, "BKGD #" + std::to_string(b.id), p.offset);
  for (card& c : s_.cards)
    for (part& p : c.parts) name(p, "CARD #" + std::to_string(c.id), p.offset);
  for (problem& p : cardfonts_) s_.problems.push_back(std::move(p));
}

}  // namespace

std::string version::str() const {
  if (!word) return "";
  unsigned major = word >> 24, minor = (word >> 20) & 0xF, fix = (word >> 16) & 0xF;
  unsigned stage = (word >> 8) & 0xFF, release = word & 0xFF;
  std::string s = std::to_string(major) + "." + std::to_string(minor);
  if (fix) s += "." + std::to_string(fix);
  const char* mark = stage == 0x20 ? "d" : stage == 0x40 ? "a" : stage == 0x60 ? "b" : nullptr;
  if (mark) s += mark + std::to_string(release);
  return s;
}

std::vector<std::string> stylenames(std::uint8_t bits) {
  static const char* const names[] = {"bold",   "italic",   "underline", "outline",
                                      "shadow", "condense", "extend",    "group"};
  std::vector<std::string> out;
  for (int k = 0; k < 8; ++k)
    if (bits & (1u << k)) out.push_back(names[k]);
  return out;
}

const char* stylename(int style) {
  static const char* const names[] = {"transparent", "opaque",   "rectangle", "roundRect",
                                      "shadow",      "checkBox", "radioButton", "scrolling",
                                      "standard",    "default",  "oval",      "popup"};
  return style >= 0 && style < 12 ? names[style] : "";
}

const char* alignname(int align) {
  return align == 0 ? "left" : align == 1 ? "center" : align == -1 ? "right" : "";
}

namespace {
// By the reader's index; a stack put together otherwise (no index, or
// one that no longer covers it) is searched.
template <class T>
long lookup(const std::unordered_map<int, std::size_t>& at, const std::vector<T>& all, int id) {
  if (at.size() == all.size()) {
    auto it = at.find(id);
    return it == at.end() ? -1 : static_cast<long>(it->second);
  }
  for (std::size_t k = 0; k < all.size(); ++k)
    if (all[k].id == id) return static_cast<long>(k);
  return -1;
}
}  // namespace

long stack::findbackground(int id) const { return lookup(backgroundat, backgrounds, id); }
long stack::findcard(int id) const { return lookup(cardat, cards, id); }
long stack::findbitmap(int id) const { return lookup(bitmapat, bitmaps, id); }


namespace {

std::string asciilower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

long stack::findcardnamed(const std::string& name) const {
  const std::string want = asciilower(name);
  if (namedcards == cards.size() && !cards.empty()) {
    auto it = nameat.find(want);
    return it == nameat.end() ? -1 : static_cast<long>(it->second);
  }
  for (std::size_t k = 0; k < cards.size(); ++k)
    if (asciilower(cards[k].name) == want) return static_cast<long>(k);
  return -1;
}

std::string stack::fontname(int id) const {
  if (indexedfonts == fonts.size() && !fonts.empty()) {
    auto it = fontat.find(id);
    return it == fontat.end() ? std::string() : fonts[it->second].name;
  }
  for (const font& f : fonts)
    if (f.id == id) return f.name;
  return "";
}

stack read(base::bytes data, const options& opts) {
  stack s;
  reader r(opts, s);
  blockwalk walk(reinterpret_cast<const char*>(data.data()), data.size());
  for (;;) {
    stackblock b = walk.next();
    r.take(b, false);
    if (b.status != blockstatus::whole) break;
  }
  r.readall();
  for (std::size_t k = 0; k < s.cards.size(); ++k) s.nameat.emplace(asciilower(s.cards[k].name), k);
  s.namedcards = s.cards.size();
  for (std::size_t k = 0; k < s.fonts.size(); ++k) s.fontat.emplace(s.fonts[k].id, k);
  s.indexedfonts = s.fonts.size();
  return s;
}

struct blockfeed::impl {
  explicit impl(const options& opts) : r(opts, s) {}
  stack s;
  reader r;
};

blockfeed::blockfeed(const options& opts) : impl_(std::make_unique<impl>(opts)) {}
blockfeed::~blockfeed() = default;

void blockfeed::add(stackblock& b) { impl_->r.take(b, true); }

stack blockfeed::finish() {
  impl_->r.readall();
  return std::move(impl_->s);
}

}  // namespace hcstack
