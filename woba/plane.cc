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

// xornstr over n bytes, n a multiple of 4, a word at a time.
void xorwords(char* a, const char* b, int n) {
  for (int i = 0; i < n; i += 4) {
    std::uint32_t x, y;
    std::memcpy(&x, a + i, 4);
    std::memcpy(&y, b + i, 4);
    x ^= y;
    std::memcpy(a + i, &x, 4);
  }
}

constexpr std::size_t slack = 16;

// Operand bytes after each opcode; 0x80 takes a whole row instead.
constexpr auto operandbytes = [] {
  std::array<unsigned char, 256> n{};
  for (int op = 0; op < 0x80; ++op) n[std::size_t(op)] = (unsigned char)(op >> 4);
  n[0x83] = 1;
  for (int op = 0xC0; op < 0xE0; ++op) n[std::size_t(op)] = (unsigned char)((op & 0x1F) * 8);
  return n;
}();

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
  void note(wobaproblem problem, std::size_t at) {
    if (result_.ok()) result_ = wobaresult{problem, int(std::min<std::size_t>(at, INT32_MAX))};
  }

  void put(int row, const char* bytes, std::size_t at);
  void fill(int row, char value, std::size_t at);
  void copyabove(int row, int distance, std::size_t at);
  void readback(int ref, char* into);
  int append(int rowpos, const unsigned char* literal, int zeros, int count, int times,
             std::size_t at);
  void finish(int row, int hdelta, int vdelta, std::size_t at);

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
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<char[]> scratch_;
};

template <bool Mask>
void planedecoder<Mask>::put(int row, const char* bytes, std::size_t at) {
  if (row >= height_) {
    note(wobaproblem::rowoutside, at);
  } else if (count_ > 0) {
    if constexpr (Mask)
      pict_.maskmemcopyin(bytes, alignedleft_, row, count_);
    else
      pict_.memcopyin(bytes, alignedleft_, row, count_);
  }
}

template <bool Mask>
void planedecoder<Mask>::fill(int row, char value, std::size_t at) {
  if (row >= height_) {
    note(wobaproblem::rowoutside, at);
  } else if (count_ > 0) {
    if constexpr (Mask)
      pict_.maskmemfill(value, alignedleft_, row, count_);
    else
      pict_.memfill(value, alignedleft_, row, count_);
  }
}

// Copies the whole row `distance` above; a row above row 0 is all zero bits.
template <bool Mask>
void planedecoder<Mask>::copyabove(int row, int distance, std::size_t at) {
  int from = row - distance;
  if (row >= height_) {
    note(wobaproblem::rowoutside, at);
  } else if (from >= 0) {
    if constexpr (Mask)
      pict_.maskcopyrow(row, from);
    else
      pict_.copyrow(row, from);
  } else if (rowbytes_ > 0) {
    if constexpr (Mask)
      pict_.maskmemfill(0, 0, row, rowbytes_);
    else
      pict_.memfill(0, 0, row, rowbytes_);
  }
}

// The span of row `ref` as the plane holds it; zeros where no row is.
template <bool Mask>
void planedecoder<Mask>::readback(int ref, char* into) {
  int got = 0;
  if (ref >= 0 && ref < height_ && count_ > 0) {
    if constexpr (Mask)
      pict_.maskmemcopyout(into, alignedleft_, ref, count_);
    else
      pict_.memcopyout(into, alignedleft_, ref, count_);
    got = count_;
  }
  std::memset(into + got, 0, std::size_t(spanlength_ - got));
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
// row `row`.
template <bool Mask>
void planedecoder<Mask>::finish(int row, int hdelta, int vdelta, std::size_t at) {
  char* buf = buffer_.get();
  if (hdelta != 0) {
    if (in_.hdelta == wobahdelta::fast)
      wobahdeltafast(buf, spanlength_, hdelta);
    else
      wobahdeltakpass(buf, scratch_.get(), spanlength_, hdelta);
  }
  if (vdelta != 0) {
    const char* above = scratch_.get();
    readback(row - vdelta, scratch_.get());
    xorwords(buf, above, spanlength_);
  }
  put(row, buf, at);
}

template <bool Mask>
wobaplaneend planedecoder<Mask>::run() {
  const wobarect& r = in_.rect;
  assert(pict_.gdepth() == 1 && pict_.gmaskdepth() == 1);
  wobaplaneend end;
  end.row = r.top;
  end.left = std::max(in_.datasize, 0);
  end.position = in_.start;
  if (r.right < r.left) {
    end.result = wobaresult{wobaproblem::badrect, 0};
    return end;
  }
  if (in_.datasize <= 0 || r.top >= r.bottom) return end;

  alignedleft_ = r.left & ~31;
  const int alignedright = (r.right + 31) & ~31;
  spanlength_ = (alignedright - alignedleft_) / 8;
  height_ = pict_.gheight();
  rowbytes_ = Mask ? pict_.gmaskrowbytes() : pict_.growbytes();
  count_ = std::clamp(rowbytes_ - alignedleft_ / 8, 0, spanlength_);

  // The row buffer has room for `slack` bytes past the span, so that the
  // common short appends are fixed-size stores; what they put past the new
  // row position is overwritten by the next appends before the row is written.
  buffer_ = std::make_unique_for_overwrite<char[]>(std::size_t(spanlength_) + slack);
  scratch_ = std::make_unique_for_overwrite<char[]>(std::size_t(spanlength_));
  char* const buf = buffer_.get();

  const unsigned char* const b = block_;
  const std::size_t limit = limit_;
  const int span = spanlength_;
  const int bottom = r.bottom;
  // Positions stay below 2^31 + 64 (a stream's start) plus one opcode's
  // operands: the sum cannot wrap.
  auto have = [limit](std::size_t at, std::size_t n) { return at + n <= limit; };

  std::size_t pos = in_.start;
  const std::uint64_t stop = std::uint64_t(pos) + std::uint64_t(in_.datasize);
  int row = r.top;
  int rowpos = 0;
  int repeat = 1;
  int hdelta = 0;
  int vdelta = 0;
  unsigned char pattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

  while (pos < stop && row < bottom) {
    const std::size_t at = pos;
    if (at >= limit) {
      // A stream that starts past the block (a mask data size beyond it) is
      // met at the block's end.
      note(wobaproblem::cutshort, limit);
      break;
    }
    const unsigned op = b[at];
    // The plane stops at an opcode that the block cuts short, leaving the
    // position on it.
    const std::size_t operands = op == 0x80 ? std::size_t(span) : operandbytes[op];
    if (!have(at + 1, operands)) {
      note(wobaproblem::cutshort, at);
      break;
    }
    const unsigned char* const operand = b + at + 1;
    pos = at + 1 + operands;

    // Data opcodes append to the row buffer and make the row-complete test.
    switch (op >> 4) {
      case 0x0: case 0x1: case 0x2: case 0x3: case 0x4: case 0x5: case 0x6: case 0x7: {
        const int zeros = int(op & 0x0F), count = int(operands);
        if (rowpos + (zeros + count) * repeat <= span && have(at + 1, 8)) {
          for (int t = 0; t < repeat; ++t) {
            std::memset(buf + rowpos, 0, 16);
            std::memcpy(buf + rowpos + zeros, operand, 8);
            rowpos += zeros + count;
          }
        } else {
          rowpos = append(rowpos, operand, zeros, count, repeat, at);
        }
        repeat = 1;
        break;
      }
      case 0xC: case 0xD: {
        const int count = int(operands);
        if (rowpos + count * repeat <= span) {
          for (int t = 0; t < repeat; ++t) {
            for (int k = 0; k < count; k += 8) std::memcpy(buf + rowpos + k, operand + k, 8);
            rowpos += count;
          }
        } else {
          rowpos = append(rowpos, operand, 0, count, repeat, at);
        }
        repeat = 1;
        break;
      }
      case 0xE: case 0xF: {
        const int zeros = int(op & 0x1F) * 16 * repeat;
        if (rowpos + zeros <= span) {
          for (int k = 0; k < zeros; k += 16) std::memset(buf + rowpos + k, 0, 16);
          rowpos += zeros;
        } else {
          rowpos = append(rowpos, operand, zeros, 0, 1, at);
        }
        repeat = 1;
        break;
      }
      case 0x9:
        break;
      case 0xA: case 0xB:
        repeat = int(op & 0x1F);
        continue;
      default:
        if (op >= 0x88) {
          static constexpr unsigned char deltas[8][2] = {{16, 0}, {0, 0}, {0, 1}, {0, 2},
                                                         {1, 0},  {1, 1}, {2, 2}, {8, 0}};
          hdelta = deltas[op - 0x88][0];
          vdelta = deltas[op - 0x88][1];
          continue;
        }
        // Row opcodes: whole rows into the plane; an open row is dropped.
        rowpos = 0;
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
        repeat = 1;
        continue;
    }
    if (rowpos >= span) {
      finish(row++, hdelta, vdelta, at);
      rowpos = 0;
    }
  }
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
