/*
 * Turns one-bit images into opcode streams for tests, choosing among the many valid encodings of
 * the same pixels by a mode and a seeded generator. An encoder object copies the rows of the
 * aligned rectangle, then run emits one or more rows at a time until the bottom is reached. It
 * tracks the deltas and pattern memory a decoder would hold at each point, so whatever is emitted
 * must be mirrored in that state. buildbmap wraps the mask and image streams in a BMAP block, and
 * expectedbitmap and expectedmask compute the planes its decoding must give.
 */
#include "testing/woba_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace hcfix {

namespace {

// splitmix64: tiny, and the same sequence on every platform (unlike the
// standard distributions).
class rng {
 public:
  explicit rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  std::uint32_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return std::uint32_t((z ^ (z >> 31)) >> 32);
  }
  // 0 .. n-1; 0 when n <= 1.
  int below(int n) { return n <= 1 ? 0 : int(next() % std::uint32_t(n)); }
  // lo .. hi inclusive.
  int between(int lo, int hi) { return hi <= lo ? lo : lo + below(hi - lo + 1); }
  // Each call takes one draw, so adding, removing or reordering calls changes the stream a given
  // seed produces.
  bool percent(int p) { return below(100) < p; }

 private:
  std::uint64_t state_;
};

using bytes = std::vector<unsigned char>;

// h is the distance in bits of the XOR along the row, and v the distance in rows of the XOR with a
// row above.
struct delta {
  int h = 0;
  int v = 0;
  bool operator==(const delta&) const = default;
};

// Opcode 0x88 + i selects deltas[i].
constexpr std::array<delta, 8> deltas = {{{16, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 2}, {8, 0}}};

int deltaopcode(delta d) {
  for (int i = 0; i < 8; i++)
    if (deltas[i] == d) return 0x88 + i;
  return 0x89;
}

// s ^= s shifted right by h bits (zeros entering at the left): the inverse of
// the decoder's prefix XOR at stride h.
void unprefix(bytes& s, int h) {
  int bits = int(s.size()) * 8;
  // The bits must come from the unmodified row. With h = 8, the bytes 12 12 12 become 12 00 00;
  // with h = 1, FF FF becomes 80 00.
  bytes src = s;
  for (int i = bits - 1; i >= h; i--) {
    int from = i - h;
    if (src[from / 8] & (0x80 >> (from % 8))) s[i / 8] ^= (0x80 >> (i % 8));
  }
}

// Serves for one stream: the rows are fixed at construction, and run appends to out_ while moving
// y_ down.
class encoder {
 public:
  encoder(const bitimage& img, rect r, const options& opts)
      : r_(r), opts_(opts), rnd_(opts.seed), mode_(opts.mode) {
    left_ = alignedleft(r);
    span_ = (alignedright(r) - left_) / 8;
    pattern_ = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    // Returns before the resize, where a negative height would turn into a huge unsigned size.
    if (r.height() <= 0 || r.right < r.left) return;
    rows_.resize(std::size_t(r.height()));
    for (int y = r.top; y < r.bottom; y++) {
      bytes& row = rows_[std::size_t(y - r.top)];
      row.assign(std::size_t(span_), 0);
      // Rows and bytes outside the image stay zero, so a rectangle may reach past it on any side.
      if (y < 0 || y >= img.gheight()) continue;
      // left_ is a multiple of 32, so the division is exact for negative values too.
      int first = left_ / 8;
      for (int i = 0; i < span_; i++) {
        int b = first + i;
        if (b >= 0 && b < img.growbytes()) row[std::size_t(i)] = img.row(y)[b];
      }
    }
  }

  std::string run() {
    if (r_.height() <= 0 || r_.right < r_.left) return {};
    // Relies on the delta modes standing last in the enum, in the order of the deltas table.
    if (isdelta(mode_)) wanted_ = deltas[std::size_t(int(mode_) - int(wobamode::delta88))];
    y_ = r_.top;
    while (y_ < r_.bottom) {
      int before = y_;
      encoderow();
      if (y_ <= before) y_ = before + 1;  // never reached; keeps the loop finite
    }
    while (out_.size() % 4 != 0) out_.push_back(char(opts_.padbyte));
    return out_;
  }

 private:
  static bool isdelta(wobamode m) { return int(m) >= int(wobamode::delta88); }

  const bytes& target(int y) const { return rows_[std::size_t(y - r_.top)]; }
  int rowsleft() const { return r_.bottom - y_; }
  void emit(int op) { out_.push_back(char(op)); }
  void emitbytes(const unsigned char* p, std::size_t n) { out_.append(reinterpret_cast<const char*>(p), n); }

  bool uniform(int y, unsigned char* value) const {
    // An empty row counts as uniform with value 0. On failure *value is left untouched.
    const bytes& t = target(y);
    unsigned char v = t.empty() ? 0 : t[0];
    for (unsigned char b : t)
      if (b != v) return false;
    *value = v;
    return true;
  }
  // Rows y .. y+n-1 each equal to the row k above (k >= 1), k rows above y
  // still inside the rectangle.
  int copyrun(int k, int cap) const {
    // The source row must lie inside the rectangle. Later rows of a run may match rows of the run
    // itself: with k = 2, row y_ + 2 is compared with row y_.
    if (y_ - k < r_.top) return 0;
    int n = 0;
    while (n < cap && y_ + n < r_.bottom && target(y_ + n) == target(y_ + n - k)) n++;
    return n;
  }
  int samerun(int cap) const {
    int n = 1;
    while (n < cap && y_ + n < r_.bottom && target(y_ + n) == target(y_)) n++;
    return n;
  }

  // A repeat count for a run of `run` rows (or repetitions): the count to
  // use, emitted when above 1. With repeats asked for, sometimes a decoy
  // count that a later one replaces.
  int emitcount(int run) {
    // The count has five bits in 0xA0 to 0xBF, so 31 is the most one opcode can carry. Callers
    // must advance by the returned value, which can be smaller than the run they asked for.
    run = std::min(run, 31);
    int n = run;
    if (run > 1 && mode_ == wobamode::mixed) n = rnd_.between(1, run);
    if (n > 1 || (mode_ == wobamode::repeats && rnd_.percent(20))) {
      if (mode_ == wobamode::repeats && rnd_.percent(25)) emit(0xA0 + rnd_.between(0, 31));
      // Selects the deltas already in force, so nothing changes except that the pending count has
      // to survive another opcode.
      if (mode_ == wobamode::repeats && rnd_.percent(25)) emit(deltaopcode(cur_));  // the count waits
      emit(0xA0 + n);
    }
    return n;
  }

  // A row opcode under a count of 0: reads its operands, changes nothing.
  void decoy() {
    // Must be called between rows, because a row opcode discards a partly assembled one.
    switch (rnd_.below(3)) {
      case 0:
        emit(0xA0);
        emit(0x80);
        for (int i = 0; i < span_; i++) emit(int(rnd_.below(256)));
        break;
      case 1:
        emit(0xA0);
        // Under a count of 0 this stores no pattern, so pattern_ is rightly left as it is.
        emit(0x83);
        emit(int(rnd_.below(256)));
        break;
      default: {
        static constexpr int noop[] = {0x81, 0x82, 0x84, 0x85, 0x86, 0x87};  // no operand
        emit(0xA0);
        emit(noop[rnd_.below(6)]);
        break;
      }
    }
  }

  // ---- row families; each returns false when it does not fit this row ----

  bool wholerow() {
    // The mode for whole rows writes each row by itself; other modes let one set of operands stand
    // for a run of equal rows.
    int n = emitcount(mode_ == wobamode::wholerows ? 1 : samerun(rowsleft()));
    emit(0x80);
    emitbytes(target(y_).data(), target(y_).size());
    y_ += n;
    return true;
  }

  bool fill() {
    unsigned char v = 0;
    if (!uniform(y_, &v)) return false;
    // Fills follow the pattern memory, so rows of other values end the run.
    int run = 1;
    unsigned char w = 0;
    int op;
    // Plain fills pass up 0x81 and 0x82 three times in ten, so blank and black rows also come out
    // as 0x83 or 0x84.
    if (v == 0x00 && (mode_ != wobamode::fills || rnd_.percent(70))) {
      op = 0x81;
    } else if (v == 0xFF && (mode_ != wobamode::fills || rnd_.percent(70))) {
      op = 0x82;
    } else if (pattern_[std::size_t(y_ & 7)] == v) {
      op = 0x84;
    } else {
      op = 0x83;
    }
    // A run of 0x84 follows the memory slot by slot, so its rows need not be equal: alternating AA
    // and 55 rows that match the memory make one run.
    if (op == 0x84) {
      while (run < 31 && y_ + run < r_.bottom && uniform(y_ + run, &w) &&
             w == pattern_[std::size_t((y_ + run) & 7)])
        run++;
    } else {
      while (run < 31 && y_ + run < r_.bottom && uniform(y_ + run, &w) && w == v) run++;
    }
    // Shortens the run to a random length from 1 to run; the mixed and repeats modes do not need
    // this.
    if (mode_ != wobamode::mixed && mode_ != wobamode::repeats) run = std::min(run, 1 + rnd_.below(run));
    int n = emitcount(run);
    emit(op);
    if (op == 0x83) emit(v);
    // Only the n rows really emitted change the memory, which is why this follows emitcount.
    for (int i = 0; i < n; i++) {
      if (op == 0x83) pattern_[std::size_t((y_ + i) & 7)] = v;
    }
    y_ += n;
    return true;
  }

  bool rowcopy() {
    int best = 0, bestk = 0;
    for (int k = 1; k <= 3; k++) {
      int n = copyrun(k, 31);
      // The first distance that fits is taken, and each later one that fits replaces it four times
      // in ten.
      if (n > 0 && (bestk == 0 || rnd_.percent(40))) {
        best = n;
        bestk = k;
      }
    }
    if (bestk == 0) return false;
    int n = emitcount(best);
    emit(0x84 + bestk);
    y_ += n;
    return true;
  }

  // ---- rows built from data opcodes ----

  delta choosedelta() {
    int room = y_ - r_.top;  // rows above this one inside the rectangle
    auto fits = [room](delta d) { return d.v <= room; };
    // Gives up the vertical part near the top. The result must be in the deltas table: {1, 1} can
    // become {1, 0}, but {2, 2} has to become {0, 0} as there is no {2, 0}.
    auto fallback = [](delta d) { return delta{d.v == 0 || d.h == 1 ? d.h : 0, 0}; };
    if (isdelta(mode_)) return fits(wanted_) ? wanted_ : fallback(wanted_);
    if (mode_ != wobamode::mixed) return cur_;  // stays 0, 0
    delta d = cur_;
    if (rnd_.percent(30)) d = deltas[std::size_t(rnd_.below(8))];
    return fits(d) ? d : fallback(d);
  }

  struct chunk {
    std::string ops;  // count, opcode and operands
  };

  // Splits the assembled row into data opcodes that fill it exactly.
  std::vector<chunk> chunks(const bytes& a) {
    std::vector<chunk> out;
    int n = int(a.size());
    int p = 0;
    bool zeroruns = mode_ == wobamode::zeroruns || mode_ == wobamode::mixed;
    bool repeats = mode_ == wobamode::repeats || mode_ == wobamode::mixed;
    // Each pass takes whole units of at least one byte and never goes past n, so the loop ends
    // with exactly n bytes covered.
    while (p < n) {
      int zr = 0;
      while (p + zr < n && a[std::size_t(p + zr)] == 0) zr++;
      chunk c;
      int unit = 0;       // bytes one repetition appends
      int op = 0;
      int lits = 0;       // literal bytes after the zeros
      int zeros = 0;
      if (zeroruns && zr >= 16 && (mode_ == wobamode::zeroruns || rnd_.percent(60))) {
        // With 40 zeros ahead, m is 2, the opcode 0xE2 and the unit 32 bytes; the other 8 are left
        // to later chunks.
        int m = std::min(zr / 16, 31);
        if (mode_ == wobamode::mixed) m = rnd_.between(1, m);
        op = 0xE0 + m;
        unit = m * 16;
      } else if (n - p >= 8 && rnd_.percent(35)) {
        int m = std::min((n - p) / 8, 31);
        m = rnd_.between(1, m);
        op = 0xC0 + m;
        lits = m * 8;
        unit = lits;
      } else {
        // Three zeros and two literals give 2 * 16 + 3 = 0x23. Fewer zeros than are there may be
        // chosen; the rest are then sent as literals or by a later chunk.
        zeros = rnd_.between(0, std::min(zr, 15));
        lits = rnd_.between(0, std::min(7, n - p - zeros));
        // Guards against an opcode that appends nothing, which would keep p from moving.
        if (zeros + lits == 0) lits = std::min(1, n - p);
        op = lits * 16 + zeros;
        unit = zeros + lits;
      }
      // How often this unit repeats from p on.
      int k = 1;
      if (repeats) {
        const unsigned char* u = a.data() + p;
        // Compares each following unit with the first one and stops where a whole unit no longer
        // fits in the row.
        while (k < 31 && p + (k + 1) * unit <= n &&
               std::memcmp(u, u + k * unit, std::size_t(unit)) == 0)
          k++;
        if (mode_ == wobamode::mixed) k = rnd_.between(1, k);
      }
      if (k > 1) {
        c.ops.push_back(char(0xA0 + k));
      } else if (mode_ == wobamode::repeats && rnd_.percent(15)) {
        c.ops.push_back(char(0xA1));  // an explicit count of 1
      }
      c.ops.push_back(char(op));
      // The zeros are implied by the opcode, so the literals start behind them; for a pure run of
      // zeros lits is 0.
      c.ops.append(reinterpret_cast<const char*>(a.data() + p + zeros), std::size_t(lits));
      out.push_back(std::move(c));
      p += k * unit;
    }
    return out;
  }

  bool datarow() {
    // The decoder applies the horizontal XOR first and the vertical one second, so the vertical
    // one is removed here before unprefix runs.
    delta d = choosedelta();
    bytes a = target(y_);
    if (d.v > 0) {
      // The original row can stand for the decoded one, because the stream reproduces each row
      // exactly.
      const bytes& above = target(y_ - d.v);
      for (std::size_t i = 0; i < a.size(); i++) a[i] ^= above[i];
    }
    if (d.h > 0) unprefix(a, d.h);

    bool noops = mode_ == wobamode::noops || mode_ == wobamode::mixed;
    // The second condition makes a delta mode name its delta once even when it equals the starting
    // state, as 0x89 does.
    bool selectnow = !(d == cur_) || (isdelta(mode_) && !selected_);
    if (span_ == 0) {
      // An empty row completes at the first opcode that makes the test.
      if (selectnow) emit(deltaopcode(d));
      static constexpr int empties[] = {0x00, 0xC0, 0xE0, 0x90, 0x9F};
      emit(noops ? empties[rnd_.below(5)] : 0x00);
    } else {
      std::vector<chunk> cs = chunks(a);
      // The deltas that count are those in force when the row completes, so
      // the selection may come anywhere before the last opcode.
      std::size_t at = 0;
      if (selectnow && mode_ == wobamode::mixed) at = std::size_t(rnd_.below(int(cs.size())));
      for (std::size_t i = 0; i < cs.size(); i++) {
        if (selectnow && i == at) emit(deltaopcode(d));
        // Fillers go in front of a chunk, while the row still lacks bytes, so their test for a
        // complete row fails. They also precede the chunk's own count and cannot use it up.
        if (noops && rnd_.percent(mode_ == wobamode::noops ? 50 : 10)) emit(0x90 + rnd_.below(16));
        if (noops && rnd_.percent(5)) emit(rnd_.percent(50) ? 0x00 : 0xC0);  // appends nothing
        out_ += cs[i].ops;
      }
    }
    cur_ = d;
    selected_ = true;
    y_ += 1;
    return true;
  }

  // Emits at least one row and moves y_ past it. Families that may not fit return false without
  // emitting, and datarow, which fits any row, takes over.
  void encoderow() {
    switch (mode_) {
      case wobamode::wholerows:
        wholerow();
        return;
      case wobamode::fills:
        if (!fill()) datarow();
        return;
      case wobamode::rowcopies:
        if (!rowcopy()) datarow();
        return;
      case wobamode::repeats:
        if (rnd_.percent(10)) decoy();
        if (rnd_.percent(50) && fill()) return;
        if (rnd_.percent(50) && rowcopy()) return;
        // A whole row is used here only when the next row is equal, so that there is something to
        // repeat.
        if (samerun(2) > 1 && rnd_.percent(50)) {
          wholerow();
          return;
        }
        datarow();
        return;
      case wobamode::mixed:
        if (rnd_.percent(3)) decoy();
        // Half the draws go straight to a data row; failed fills and copies add to that share.
        switch (rnd_.below(6)) {
          case 0:
            if (fill()) return;
            break;
          case 1:
            if (rowcopy()) return;
            break;
          case 2:
            wholerow();
            return;
          default:
            break;
        }
        datarow();
        return;
      default:
        datarow();
        return;
    }
  }

  rect r_;
  options opts_;
  rng rnd_;
  wobamode mode_;
  int left_ = 0;
  int span_ = 0;
  std::vector<bytes> rows_;
  std::string out_;
  int y_ = 0;
  // The deltas a decoder has in force after the bytes emitted so far; a selection is skipped when
  // the wanted delta equals this.
  delta cur_;
  delta wanted_;
  bool selected_ = false;
  // Mirrors the decoder's memory, indexed by the absolute row modulo 8.
  std::array<unsigned char, 8> pattern_{};
};

// Overwrites two bytes in place, so the string must already reach at + 2. Negative values are
// stored in two's complement: -1 becomes FF FF.
void be16(std::string& s, std::size_t at, int v) {
  s[at] = char((v >> 8) & 0xFF);
  s[at + 1] = char(v & 0xFF);
}
void be32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; i++) s[at + std::size_t(i)] = char((v >> (24 - 8 * i)) & 0xFF);
}
void putrect(std::string& s, std::size_t at, const rect& r) {
  be16(s, at, r.top);
  be16(s, at + 2, r.left);
  be16(s, at + 4, r.bottom);
  be16(s, at + 6, r.right);
}

// The planes of `img` over r's span, clipped to width x height.
bitimage planeof(const bitimage& img, const rect& r, int width, int height) {
  bitimage out(width, height);
  // The stream carries whole aligned rows, so pixels beside the rectangle show up as well: columns
  // 10 to 20 widen to 0 to 32.
  rect span{r.top, alignedleft(r), r.bottom, alignedright(r)};
  int y0 = std::max(span.top, 0), y1 = std::min(span.bottom, height);
  int x0 = std::max(span.left, 0), x1 = std::min(span.right, width);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (img.get(x, y)) out.set(x, y);
  return out;
}

}  // namespace

// Rounds down for negative values also: -1 gives -32.
int alignedleft(const rect& r) { return r.left & ~31; }
int alignedright(const rect& r) { return (r.right + 31) & ~31; }

// rowbytes_ and bits_ are computed from members set before them, so the declaration order in the
// class matters. Negative sizes give an empty image; a width of 9 takes 2 bytes a row.
bitimage::bitimage(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), rowbytes_((width_ + 7) / 8),
      bits_(std::size_t(rowbytes_) * std::size_t(height_), 0) {}

bitimage bitimage::fromrows(const char* bytes, int rowbytes, int width, int height) {
  bitimage img(width, height);
  int n = std::min(rowbytes, img.rowbytes_);
  for (int y = 0; y < img.height_; y++) {
    std::memcpy(img.row(y), bytes + std::size_t(y) * std::size_t(rowbytes), std::size_t(std::max(n, 0)));
    // Clears the bits past the width, so that equality compares pixels only. A width of 8n + 3
    // keeps the top three bits, mask E0.
    if (img.width_ % 8 != 0 && img.rowbytes_ > 0)
      img.row(y)[img.rowbytes_ - 1] &= static_cast<unsigned char>(0xFF00 >> (img.width_ % 8));
  }
  return img;
}

bool bitimage::get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  return (row(y)[x / 8] & (0x80 >> (x % 8))) != 0;
}

void bitimage::set(int x, int y, bool on) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
  if (on)
    row(y)[x / 8] |= bit;
  else
    row(y)[x / 8] &= static_cast<unsigned char>(~bit);
}

void bitimage::fill(const rect& r, bool on) {
  int y0 = std::max(r.top, 0), y1 = std::min(r.bottom, height_);
  int x0 = std::max(r.left, 0), x1 = std::min(r.right, width_);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) set(x, y, on);
}

// The result keeps the full size and the positions of the pixels; what lies outside r is cleared,
// not cut off.
bitimage bitimage::croppedto(const rect& r) const {
  bitimage out(width_, height_);
  int y0 = std::max(r.top, 0), y1 = std::min(r.bottom, height_);
  int x0 = std::max(r.left, 0), x1 = std::min(r.right, width_);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (get(x, y)) out.set(x, y);
  return out;
}

long bitimage::count() const {
  long n = 0;
  // Counts raw bits, so code that writes through row() must leave those past the width at zero.
  for (unsigned char b : bits_) n += std::popcount(b);
  return n;
}

bitimage randomimage(int width, int height, std::uint32_t seed, double density) {
  bitimage img(width, height);
  rng rnd(seed);
  std::uint32_t cut = std::uint32_t(std::clamp(density, 0.0, 1.0) * 4294967295.0);
  // A density of 1 needs its own test, since the comparison with cut would still miss the largest
  // draw.
  for (int y = 0; y < img.gheight(); y++)
    for (int x = 0; x < img.gwidth(); x++)
      if (density >= 1.0 || rnd.next() < cut) img.set(x, y);
  return img;
}

bitimage structuredimage(int width, int height, std::uint32_t seed) {
  bitimage img(width, height);
  rng rnd(seed);
  static constexpr unsigned char dithers[] = {0xAA, 0x55, 0x88, 0x22, 0xCC, 0x11, 0x77, 0xDD};
  int n = img.growbytes();
  for (int y = 0; y < img.gheight(); y++) {
    unsigned char* row = img.row(y);
    int kind = rnd.below(8);
    if (kind == 0) {
      // blank
    } else if (kind == 1) {
      std::memset(row, 0xFF, std::size_t(n));
    } else if (kind == 2) {
      std::memset(row, dithers[rnd.below(8)], std::size_t(n));
    } else if (kind == 3 && y > 0) {
      // The distance is 1 to 3 rows, the reach of the copy opcodes, and never more than the rows
      // above. In row 0 this kind falls through to random bytes.
      int k = std::min(y, rnd.between(1, 3));
      std::memcpy(row, img.row(y - k), std::size_t(n));
    } else if (kind == 4 || kind == 5) {
      // a few marks on white, some of them repeated byte groups
      int marks = rnd.between(1, 4);
      for (int m = 0; m < marks && n > 0; m++) {
        int at = rnd.below(n), len = rnd.between(1, 12);
        unsigned char v = static_cast<unsigned char>(rnd.next());
        for (int i = at; i < std::min(n, at + len); i++) row[i] = v;
      }
    } else {
      for (int i = 0; i < n; i++) row[i] = static_cast<unsigned char>(rnd.next());
    }
    if (width % 8 != 0 && n > 0) row[n - 1] &= static_cast<unsigned char>(0xFF00 >> (width % 8));
  }
  return img;
}

const std::vector<wobamode>& allwobamodes() {
  static const std::vector<wobamode> all = {
      wobamode::mixed,   wobamode::literal, wobamode::zeroruns, wobamode::wholerows,
      wobamode::fills,   wobamode::rowcopies, wobamode::repeats, wobamode::noops,
      wobamode::delta88, wobamode::delta89, wobamode::delta8a, wobamode::delta8b,
      wobamode::delta8c, wobamode::delta8d, wobamode::delta8e, wobamode::delta8f};
  return all;
}

const char* wobamodename(wobamode mode) {
  // The names stand in the order of the enum's values and have to follow any change to it.
  static const char* const names[] = {"mixed",   "literal", "zeroruns", "wholerows", "fills",   "rowcopies",
                                      "repeats", "noops",   "delta88",  "delta89",   "delta8a", "delta8b",
                                      "delta8c", "delta8d", "delta8e",  "delta8f"};
  int i = int(mode);
  return i >= 0 && i < int(std::size(names)) ? names[i] : "?";
}

std::string wobaencode(const bitimage& img, rect r, const options& opts) {
  return encoder(img, r, opts).run();
}

namespace {

std::string maskstream(const bmapinput& in) {
  if (in.mask != maskkind::data) return {};
  options o = in.opts;
  // Another seed keeps the mask's choices from running parallel to the image's.
  o.seed = in.opts.seed + 1;
  return wobaencode(in.maskimage, in.maskrect, o);
}

// Whether the encoder writes a stream for r.
bool hasrows(const rect& r) { return r.height() > 0 && r.right >= r.left; }

rect writtenmaskrect(const bmapinput& in) { return in.mask == maskkind::none ? rect{} : in.maskrect; }

}  // namespace

std::string buildbmap(const bmapinput& in) {
  std::string mask = maskstream(in);
  std::string image = wobaencode(in.image, in.imagerect, in.opts);
  // Translates an offset into the one used by the block's layout.
  auto at = [&](std::size_t offset) { return fieldat(in.layout, offset); };
  std::string b(at(64), '\0');
  be32(b, 8, std::uint32_t(in.id));
  be32(b, at(20), 0x00010000u);
  putrect(b, at(24), in.card);
  putrect(b, at(32), writtenmaskrect(in));
  putrect(b, at(40), in.imagerect);
  be32(b, at(56), std::uint32_t(mask.size()));
  be32(b, at(60), std::uint32_t(image.size()));
  b += mask;
  b += image;
  while (b.size() % 32 != 0) b.push_back('\0');
  b.replace(4, 4, "BMAP");
  // The size can be written only now, as it counts both streams and the padding.
  be32(b, 0, std::uint32_t(b.size()));
  return b;
}

bitimage expectedbitmap(const bmapinput& in) {
  int w = in.card.width(), h = in.card.height();
  if (!hasrows(in.imagerect)) return bitimage(w, h);
  return planeof(in.image, in.imagerect, w, h);
}

bitimage expectedmask(const bmapinput& in) {
  int w = in.card.width(), h = in.card.height();
  // A data mask without rows has no stream and is treated by the rectangle rule below.
  if (in.mask == maskkind::data && hasrows(in.maskrect)) return planeof(in.maskimage, in.maskrect, w, h);
  rect m = writtenmaskrect(in);
  if (m.allzero()) return expectedbitmap(in);
  bitimage out(w, h);
  if (m.right < m.left) return out;
  // The left edge is rounded down to a byte and the width to whole bytes, so a rectangle narrower
  // than 8 columns sets nothing.
  int first = m.left / 8, count = (m.right - m.left) / 8;
  rect bytesrect{m.top, first * 8, m.bottom, (first + count) * 8};
  out.fill(bytesrect);
  return out;
}

}  // namespace hcfix
