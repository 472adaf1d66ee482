#include "woba/plane.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <memory>

#include "woba/bitstr.h"

namespace {

std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

void store64(char* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

std::uint32_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}

void store32(char* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// Prefix XOR at stride H inside one 64-bit word, pixel 0 in the top bit.
template <int H>
std::uint64_t prefixword(std::uint64_t x) {
  for (int s = H; s < 64; s *= 2) x ^= x >> s;
  return x;
}

// The last H pixels of a finished word, repeated across a whole word: what
// every pixel of the next word gets from the pixels left of it.
template <int H>
std::uint64_t carryword(std::uint64_t x) {
  if constexpr (H == 1) return 0 - (x & 1);
  if constexpr (H == 2) return (x & 3) * 0x5555555555555555ull;
  if constexpr (H == 8) return (x & 0xFF) * 0x0101010101010101ull;
  if constexpr (H == 16) return (x & 0xFFFF) * 0x0001000100010001ull;
}

// H divides 64, so pixel classes mod H line up from word to word and one pass
// with the carry gives the same bits as the passes of shift and XOR.
template <int H>
void prefixrow(char* row, int length) {
  std::uint64_t carry = 0;
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t x = prefixword<H>(load64(row + i)) ^ carry;
    store64(row + i, x);
    carry = carryword<H>(x);
  }
  if (i < length) {  // the last 4 bytes of a row of odd words
    std::uint64_t x = prefixword<H>(std::uint64_t(load32(row + i)) << 32) ^ carry;
    store32(row + i, std::uint32_t(x >> 32));
  }
}

// xornstr over n bytes, eight at a time.
void xorbytes(char* a, const char* b, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(a + i, &x, 8);
  }
  for (; i < n; ++i) a[i] = char(a[i] ^ b[i]);
}

// Room past the span in the row buffer for the fixed 32-byte stores of the
// append path; whatever they put past the new row position is overwritten by
// the next appends before the row is written.
constexpr int slack = 32;

// What each opcode does, looked up once per opcode. The data opcodes that
// append (00-7F, C0-FF) and the no-ops 90-9F (which append nothing) share one
// path: `zeros` zero bytes, then `literals` operand bytes taken as they are.
// Every other opcode has more zeros than any row holds, so that the one test
// "does it fit the row" also sends it off the append path; there the delta
// selectors 88-8F, which only change what finishes a row, are still taken.
enum class opkind : std::uint8_t { appends, noop, delta, other };

struct opinfo {
  std::uint16_t zeros = 0xFFFF;  // up to 31 * 16 for a data opcode
  std::uint8_t literals = 0;     // operand bytes, up to 31 * 8
  opkind kind = opkind::other;
};

// No row of a bitmap block (16-bit columns) is that long; the append path is
// not taken for a longer span (see run()).
constexpr int toolong = 0xFFFF;
static_assert((65535 + 31) / 8 < toolong);

constexpr auto optable = [] {
  std::array<opinfo, 256> t{};
  for (int op = 0; op < 0x80; ++op)
    t[std::size_t(op)] = {std::uint16_t(op & 0x0F), std::uint8_t(op >> 4), opkind::appends};
  for (int op = 0x88; op < 0x90; ++op) t[std::size_t(op)] = {0xFFFF, 0, opkind::delta};
  for (int op = 0x90; op < 0xA0; ++op) t[std::size_t(op)] = {0, 0, opkind::noop};
  for (int op = 0xC0; op < 0xE0; ++op)
    t[std::size_t(op)] = {0, std::uint8_t((op & 0x1F) * 8), opkind::appends};
  for (int op = 0xE0; op < 0x100; ++op)
    t[std::size_t(op)] = {std::uint16_t((op & 0x1F) * 16), 0, opkind::appends};
  return t;
}();

// The most bytes the append path reads from an opcode on: the opcode, 31 * 8
// operand bytes, and up to 15 more for the last 16-byte copy (never fewer
// than 1 + 32, for the fixed copy).
constexpr std::size_t readahead = 1 + 248 + 15;

constexpr char zero32[32] = {};

// One append of `zeros` zero bytes and then `literals` operand bytes at dst:
// one unconditional 32-byte store of zeros and one 32-byte copy of operand
// bytes cover all of 00-7F, C0-C4 and E0-E2; only longer runs loop, 16 bytes
// at a time (a call to memset or memcpy costs more than these short runs).
// Writes up to 32 bytes past the append's end, inside the buffer's slack, and
// reads up to `readahead` bytes from the opcode on.
inline void appendone(char* dst, const unsigned char* operand, int zeros, int literals) {
  std::memcpy(dst, zero32, 32);
  std::memcpy(dst + zeros, operand, 32);
  if (zeros + literals > 32) {  // E3-FF or C5-DF: one of the two is 0
    if (zeros > 32) {
      for (int k = 32; k < zeros; k += 16) std::memcpy(dst + k, zero32, 16);
    } else {
      for (int k = 32; k < literals; k += 16) std::memcpy(dst + k, operand + k, 16);
    }
  }
}

// The horizontal and vertical delta that 88-8F select.
constexpr unsigned char deltas[8][2] = {{16, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 2}, {8, 0}};

// The decoder of one plane. Mask picks the picture's mask twins. The state
// that changes with every opcode (row position, current row, repeat count)
// lives in locals of run(), where stores into the row buffer cannot alias it.
template <bool Mask>
class planedecoder {
 public:
  planedecoder(picture& pict, const char* block, std::size_t limit, const wobaplanein& in)
      : pict_(pict),
        block_(reinterpret_cast<const unsigned char*>(block)),
        limit_(limit),
        in_(in) {}

  wobaplaneend run();

 private:
  // Where the stream stands, for the hot path to take up and hand back.
  struct streamstate {
    std::size_t pos;
    int row;
    int rowpos;
    int hdelta;
    int vdelta;
  };
  // The hot path: data opcodes under a repeat count of 1, while each fits
  // the rest of the row, rows finished as they fill, and the delta
  // selectors between them. Stops before any other opcode, at `end`, or
  // once the row reaches `bottom` (then true). The caller keeps `end` at
  // least `readahead` bytes before the block's end. Kept out of line so
  // that its loop has the registers to itself.
  //
  // With Tail, the opcodes are read from `copy`, which holds the block from
  // position `copied` on, up to its end, and zeros far enough past it for
  // the fixed stores; an opcode whose operands run past the block's end is
  // left to the caller.
  template <bool Tail>
  [[gnu::noinline]] bool appendrows(streamstate& s, std::size_t end, int bottom,
                                    const unsigned char* copy = nullptr, std::size_t copied = 0);

  void note(wobaproblem problem, std::size_t at) {
    if (result_.ok()) result_ = wobaresult{problem, int(std::min<std::size_t>(at, INT32_MAX))};
  }

  // The plane's span, row length and buffers from its rectangle; false when
  // there is nothing to decode (end says why, or that nothing was to be).
  bool prepare(wobaplaneend& end);
  // The append path from opcode position st.pos, on the block itself or,
  // in its last bytes, on a copy with room after it (`tail`, taken at
  // `tailfrom` the first time); true once the rows reach `bottom`.
  bool appendpath(streamstate& st, std::size_t fastend, std::size_t endpos, int bottom,
                  unsigned char* tail, std::size_t& tailfrom);
  // A data opcode (or a no-op) off the append path: a repeat count other
  // than 1, an append that does not fit the row, or the block's last bytes.
  // False when its operands run past the block (cutshort noted).
  bool appendslow(const opinfo& e, std::size_t at, std::size_t fastend, int& repeat,
                  std::size_t& pos, int& rowpos);
  // A row opcode 80-87 at `at`, `repeat` times from `row`: whole rows into
  // the plane; pos and row move past them. False, with the position left on
  // it, for one that the block cuts short (cutshort noted).
  bool wholerows(unsigned op, std::size_t at, int repeat, int bottom, std::size_t& pos, int& row,
                 unsigned char* pattern);

  void put(int row, const char* bytes, std::size_t at);
  void fill(int row, char value, std::size_t at);
  void copyabove(int row, int distance, std::size_t at);
  int append(int rowpos, const unsigned char* literal, int zeros, int count, int times,
             std::size_t at);
  void finish(int row, int hdelta, int vdelta, std::size_t at);
  // What the plane ends with: where the stream stopped (pos, row), how much
  // of it was left, and the first problem met.
  wobaplaneend ended(std::size_t pos, std::uint64_t stop, int row, int bottom);

  picture& pict_;
  const unsigned char* block_;
  std::size_t limit_;
  const wobaplanein& in_;
  wobaresult result_;

  int alignedleft_ = 0;
  int spanlength_ = 0;
  int count_ = 0;  // bytes of the span inside the picture's rows
  int height_ = 0;
  int rowbytes_ = 0;
  const char* plane_ = nullptr;  // read-only view of the plane, for the vertical delta
  char* planerows_ = nullptr;    // the same plane, for rows written whole
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<char[]> scratch_;
};

// A row's span written whole into the plane: its byte offset is computed
// here, once per row, for a row inside the picture; count_ bytes from
// alignedleft_ / 8 stay within the row.
template <bool Mask>
void planedecoder<Mask>::put(int row, const char* bytes, std::size_t at) {
  if (row >= height_) {
    note(wobaproblem::rowoutside, at);
  } else if (count_ > 0) {
    const std::size_t offset = std::size_t(row) * std::size_t(rowbytes_) + std::size_t(alignedleft_ / 8);
    std::memcpy(planerows_ + offset, bytes, std::size_t(count_));
  }
}

template <bool Mask>
void planedecoder<Mask>::fill(int row, char value, std::size_t at) {
  if (row >= height_) {
    note(wobaproblem::rowoutside, at);
  } else if (count_ > 0) {
    const std::size_t offset = std::size_t(row) * std::size_t(rowbytes_) + std::size_t(alignedleft_ / 8);
    std::memset(planerows_ + offset, static_cast<unsigned char>(value), std::size_t(count_));
  }
}

// Copies the whole row `distance` above; a row above row 0 is all zero bits.
template <bool Mask>
void planedecoder<Mask>::copyabove(int row, int distance, std::size_t at) {
  int from = row - distance;
  if (row >= height_) {
    note(wobaproblem::rowoutside, at);
  } else if (rowbytes_ > 0) {
    // Whole rows, row and from (1 to 3 above it) both inside the plane.
    char* to = planerows_ + std::size_t(row) * std::size_t(rowbytes_);
    if (from >= 0)
      std::memcpy(to, planerows_ + std::size_t(from) * std::size_t(rowbytes_), std::size_t(rowbytes_));
    else
      std::memset(to, 0, std::size_t(rowbytes_));
  }
}

// `times` repetitions of `zeros` zero bytes and then `count` literal bytes,
// from row position `rowpos`; returns the new row position. What would run
// past the end of the row is dropped (rowoverflow).
template <bool Mask>
int planedecoder<Mask>::append(int rowpos, const unsigned char* literal, int zeros, int count,
                               int times, std::size_t at) {
  char* buf = buffer_.get();
  if (rowpos + std::int64_t(zeros + count) * times > spanlength_) note(wobaproblem::rowoverflow, at);
  for (int t = 0; t < times && rowpos < spanlength_; ++t) {
    int z = std::min(zeros, spanlength_ - rowpos);
    std::memset(buf + rowpos, 0, std::size_t(z));
    rowpos += z;
    int c = std::min(count, spanlength_ - rowpos);
    std::memcpy(buf + rowpos, literal, std::size_t(c));
    rowpos += c;
  }
  return rowpos;
}

// A full row buffer is finished by the deltas in force now and written to
// row `row`. A row past the picture is not written, so it is not finished
// either. Only the span's first count_ bytes reach the picture, so only they
// take the vertical XOR; a reference row above row 0 is zero and changes
// nothing.
template <bool Mask>
void planedecoder<Mask>::finish(int row, int hdelta, int vdelta, std::size_t at) {
  if (row >= height_) {
    note(wobaproblem::rowoutside, at);
    return;
  }
  char* buf = buffer_.get();
  if (hdelta != 0) {
    if (in_.hdelta == wobahdelta::fast) {
      switch (hdelta) {
        case 1: prefixrow<1>(buf, spanlength_); break;
        case 2: prefixrow<2>(buf, spanlength_); break;
        case 8: prefixrow<8>(buf, spanlength_); break;
        default: prefixrow<16>(buf, spanlength_); break;
      }
    } else {
      wobahdeltakpass(buf, scratch_.get(), spanlength_, hdelta);
    }
  }
  const int ref = row - vdelta;
  if (vdelta != 0 && ref >= 0 && count_ > 0)
    xorbytes(buf, plane_ + ref * rowbytes_ + alignedleft_ / 8, count_);
  put(row, buf, at);
}

template <bool Mask>
template <bool Tail>
bool planedecoder<Mask>::appendrows(streamstate& s, std::size_t end, int bottom,
                                    const unsigned char* copy, std::size_t copied) {
  const unsigned char* const b = block_;
  char* const buf = buffer_.get();
  const int span = spanlength_;
  std::size_t pos = s.pos;
  int rowpos = s.rowpos;
  while (pos < end) {
    const unsigned char* const here = Tail ? copy + (pos - copied) : b + pos;
    const unsigned op = *here;
    const opinfo e = optable[op];
    const int zeros = e.zeros, literals = e.literals;
    if (rowpos + zeros + literals > span || (Tail && pos + 1 + std::size_t(literals) > limit_)) {
      if (e.kind != opkind::delta) break;
      s.hdelta = deltas[op - 0x88][0];
      s.vdelta = deltas[op - 0x88][1];
      ++pos;
      continue;
    }
    appendone(buf + rowpos, here + 1, zeros, literals);
    rowpos += zeros + literals;
    const std::size_t at = pos;
    // The next opcode's place from the opcode itself rather than from the
    // table: the loop runs from one opcode to the next, and arithmetic on a
    // byte just read is quicker than a second load.
    pos += 1 + (op < 0x80 ? op >> 4 : (op & 0xE0) == 0xC0 ? (op & 0x1F) << 3 : 0);
    if (rowpos >= span) {
      finish(s.row++, s.hdelta, s.vdelta, at);
      rowpos = 0;
      if (s.row >= bottom) {
        s.pos = pos;
        s.rowpos = 0;
        return true;
      }
    }
  }
  s.pos = pos;
  s.rowpos = rowpos;
  return false;
}

template <bool Mask>
bool planedecoder<Mask>::prepare(wobaplaneend& end) {
  const wobarect& r = in_.rect;
  assert(pict_.gdepth() == 1 && pict_.gmaskdepth() == 1);
  end.row = r.top;
  end.left = std::max(in_.datasize, 0);
  end.position = in_.start;
  if (r.right < r.left) {
    end.result = wobaresult{wobaproblem::badrect, 0};
    return false;
  }
  if (in_.datasize <= 0 || r.top >= r.bottom) return false;

  alignedleft_ = r.left & ~31;
  const int alignedright = (r.right + 31) & ~31;
  spanlength_ = (alignedright - alignedleft_) / 8;
  height_ = pict_.gheight();
  rowbytes_ = Mask ? pict_.gmaskrowbytes() : pict_.growbytes();
  count_ = std::clamp(rowbytes_ - alignedleft_ / 8, 0, spanlength_);
  plane_ = Mask ? pict_.gmask() : pict_.gbitmap();
  planerows_ = Mask ? pict_.wmask() : pict_.wbitmap();

  buffer_ = std::make_unique_for_overwrite<char[]>(std::size_t(spanlength_ + slack));
  if (in_.hdelta == wobahdelta::kpass)
    scratch_ = std::make_unique_for_overwrite<char[]>(std::size_t(spanlength_));
  return true;
}

template <bool Mask>
bool planedecoder<Mask>::appendpath(streamstate& st, std::size_t fastend, std::size_t endpos,
                                    int bottom, unsigned char* tail, std::size_t& tailfrom) {
  if (st.pos < fastend) return appendrows<false>(st, fastend, bottom);
  // The last bytes of the block, fewer than `readahead`: from a copy with
  // room after it, rather than byte for byte.
  if (tailfrom == SIZE_MAX) {
    tailfrom = st.pos;
    std::memcpy(tail, block_ + st.pos, limit_ - st.pos);
  }
  return appendrows<true>(st, endpos, bottom, tail, tailfrom);
}

template <bool Mask>
bool planedecoder<Mask>::appendslow(const opinfo& e, std::size_t at, std::size_t fastend,
                                    int& repeat, std::size_t& pos, int& rowpos) {
  const int zeros = e.zeros, literals = e.literals;
  if (at + 1 + std::size_t(literals) > limit_) {
    note(wobaproblem::cutshort, at);
    return false;
  }
  pos = at + 1 + std::size_t(literals);
  if (e.kind != opkind::appends) return true;
  const unsigned char* const operand = block_ + at + 1;
  if (at < fastend && rowpos + std::int64_t(zeros + literals) * repeat <= spanlength_) {
    // All of it fits: the fixed stores.
    for (int t = 0; t < repeat; ++t, rowpos += zeros + literals)
      appendone(buffer_.get() + rowpos, operand, zeros, literals);
  } else {
    rowpos = append(rowpos, operand, zeros, literals, repeat, at);
  }
  repeat = 1;
  return true;
}

template <bool Mask>
bool planedecoder<Mask>::wholerows(unsigned op, std::size_t at, int repeat, int bottom,
                                   std::size_t& pos, int& row, unsigned char* pattern) {
  const std::size_t operands = op == 0x80 ? std::size_t(spanlength_) : op == 0x83 ? 1 : 0;
  if (at + 1 + operands > limit_) {
    note(wobaproblem::cutshort, at);
    return false;
  }
  pos = at + 1 + operands;
  const unsigned char* const operand = block_ + at + 1;
  for (int t = 0; t < repeat && row < bottom; ++t, ++row) {
    switch (op) {
      case 0x80: put(row, reinterpret_cast<const char*>(operand), at); break;
      case 0x81: fill(row, 0x00, at); break;
      case 0x82: fill(row, char(0xFF), at); break;
      case 0x83:
        pattern[row & 7] = *operand;
        fill(row, char(*operand), at);
        break;
      case 0x84: fill(row, char(pattern[row & 7]), at); break;
      default: copyabove(row, int(op - 0x84), at); break;  // 0x85 to 0x87
    }
  }
  return true;
}

template <bool Mask>
wobaplaneend planedecoder<Mask>::run() {
  wobaplaneend end;
  if (!prepare(end)) return end;
  const unsigned char* const b = block_;
  const std::size_t limit = limit_;
  const int span = spanlength_;
  const int bottom = in_.rect.bottom;

  std::size_t pos = in_.start;
  const std::uint64_t stop = std::uint64_t(pos) + std::uint64_t(in_.datasize);
  // Positions stay below 2^31 + 64 (a stream's start) plus one opcode's
  // operands, so no sum below can wrap. Past the block's end no opcode is
  // read: the loop runs to the nearer of the data's end and the block's.
  const std::size_t endpos = std::size_t(std::min<std::uint64_t>(stop, limit));
  int row = in_.rect.top;
  int rowpos = 0;
  int repeat = 1;
  int hdelta = 0;
  int vdelta = 0;
  unsigned char pattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

  // The append path may read `readahead` bytes from any opcode before here.
  const std::size_t fastend =
      span < toolong ? std::min(endpos, limit > readahead ? limit - readahead + 1 : 0) : 0;
  // The block from tailfrom on (SIZE_MAX: not yet copied), padded with zeros.
  unsigned char tail[2 * readahead] = {};
  std::size_t tailfrom = SIZE_MAX;
  while (pos < endpos) {
    const std::size_t at = pos;
    const unsigned op = b[at];
    const opinfo e = optable[op];

    if (e.kind != opkind::other && repeat == 1 && span < toolong) {
      streamstate st{at, row, rowpos, hdelta, vdelta};
      const bool done = appendpath(st, fastend, endpos, bottom, tail, tailfrom);
      if (st.pos != at) {
        pos = st.pos;
        row = st.row;
        rowpos = st.rowpos;
        hdelta = st.hdelta;
        vdelta = st.vdelta;
        if (done) break;
        continue;
      }
    }

    if (e.kind == opkind::appends || e.kind == opkind::noop) {
      if (!appendslow(e, at, fastend, repeat, pos, rowpos)) break;
      // Row-complete test.
      if (rowpos >= span) {
        finish(row++, hdelta, vdelta, at);
        rowpos = 0;
        if (row >= bottom) break;
      }
      continue;
    }

    if (op >= 0x88) {  // A0-BF a repeat count, 88-8F the deltas
      pos = at + 1;
      if (op >= 0xA0) {
        repeat = int(op & 0x1F);
      } else {
        hdelta = deltas[op - 0x88][0];
        vdelta = deltas[op - 0x88][1];
      }
      continue;
    }

    // Row opcodes 80-87: whole rows into the plane; an open row is dropped.
    // The plane stops at an opcode that the block cuts short.
    if (!wholerows(op, at, repeat, bottom, pos, row, pattern)) break;
    rowpos = 0;
    repeat = 1;
    if (row >= bottom) break;
  }
  return ended(pos, stop, row, bottom);
}

template <bool Mask>
wobaplaneend planedecoder<Mask>::ended(std::size_t pos, std::uint64_t stop, int row, int bottom) {
  // A stream that starts or runs on past the block's end is met there.
  if (pos < stop && pos >= limit_ && row < bottom) note(wobaproblem::cutshort, limit_);
  wobaplaneend end;
  end.row = row;
  end.left = std::int64_t(stop) - std::int64_t(pos);
  end.position = pos;
  end.result = result_;
  return end;
}

}  // namespace

void wobahdeltafast(char* row, int length, int h) {
  switch (h) {
    case 1: prefixrow<1>(row, length); return;
    case 2: prefixrow<2>(row, length); return;
    case 8: prefixrow<8>(row, length); return;
    case 16: prefixrow<16>(row, length); return;
    default: break;
  }
  if (h <= 0 || length <= 0) return;
  auto scratch = std::make_unique_for_overwrite<char[]>(std::size_t(length));
  wobahdeltakpass(row, scratch.get(), length, h);
}

void wobahdeltakpass(char* row, char* scratch, int length, int h) {
  if (h <= 0 || length <= 0) return;
  std::memcpy(scratch, row, std::size_t(length));
  int passes = length * 8 / h;
  for (int j = 0; j < passes; ++j) {
    shiftnstr(scratch, length, h);
    xornstr(row, scratch, length);
  }
}

wobaplaneend woba_decodeplane(picture& pict, const char* block, std::size_t limit,
                              const wobaplanein& in) {
  if (in.mask) return planedecoder<true>(pict, block, limit, in).run();
  return planedecoder<false>(pict, block, limit, in).run();
}
