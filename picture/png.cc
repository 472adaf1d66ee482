#include "picture/png.h"

#include <png.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace convert {

namespace {

struct pngfailure {
  char message[160] = {};
};

void onerror(png_structp png, png_const_charp message) {
  auto* failure = static_cast<pngfailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s",
                message ? message : "PNG encoder failed");
  png_longjmp(png, 1);
}

void onwarning(png_structp, png_const_charp) {}

// The encoder's memory: libpng and zlib ask for the same few blocks for every
// image, so they are handed out from one block kept for the run and given
// back all at once after each image. This spares the allocator giving memory
// back to the system and asking for it again, hundreds of times a run.
class arena {
 public:
  void* take(std::size_t n) {
    if (n > SIZE_MAX - align) return nullptr;
    n = (n + align - 1) / align * align;
    if (n <= size_ - used_) {
      void* p = block_.get() + used_;
      used_ += n;
      return p;
    }
    // Beyond the block: memory of its own, and a larger block next time.
    std::unique_ptr<char[]> more(new (std::nothrow) char[n]);
    if (!more) return nullptr;
    extra_ += n;
    void* p = more.get();
    try {
      overflow_.push_back(std::move(more));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return p;
  }

  void clear() {
    used_ = 0;
    if (overflow_.empty()) return;
    overflow_.clear();
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[size_ + extra_]);
    if (bigger) {
      block_ = std::move(bigger);
      size_ += extra_;
    }
    extra_ = 0;
  }

 private:
  static constexpr std::size_t align = alignof(std::max_align_t);
  std::unique_ptr<char[]> block_;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<char[]>> overflow_;
  std::size_t extra_ = 0;
};

png_voidp arenatake(png_structp png, png_alloc_size_t n) {
  return static_cast<arena*>(png_get_mem_ptr(png))->take(n);
}

void arenagive(png_structp, png_voidp) {}

// libpng's output, gathered in memory so that the file gets one write.
struct pngoutput {
  std::string bytes;
  bool full = false;
};

void appendbytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<pngoutput*>(png_get_io_ptr(png));
  try {
    out->bytes.append(reinterpret_cast<const char*>(data), n);
  } catch (const std::bad_alloc&) {
    out->full = true;
  }
  // libpng leaves by longjmp, which must not cross the handler above.
  if (out->full) png_error(png, "out of memory");
}

void flushnothing(png_structp) {}

// Four 2-bit palette pixels from four bitmap bits (high nibble of the index)
// and four mask bits (low nibble): mask clear gives 0 (transparent), else 1
// for white and 2 for black.
struct nibbletable {
  unsigned char out[256];
  nibbletable() {
    for (int b = 0; b < 16; ++b) {
      for (int m = 0; m < 16; ++m) {
        unsigned v = 0;
        for (int j = 0; j < 4; ++j) {
          unsigned bit = (b >> (3 - j)) & 1;
          unsigned set = (m >> (3 - j)) & 1;
          v |= (set ? (bit ? 2u : 1u) : 0u) << (6 - 2 * j);
        }
        out[(b << 4) | m] = static_cast<unsigned char>(v);
      }
    }
  }
};
const nibbletable nibbles;

// The bits of the last byte of a one-bit row that hold pixels.
unsigned char lastbytemask(int width) {
  int used = width % 8;
  return used == 0 ? 0xFF : static_cast<unsigned char>(0xFF << (8 - used));
}

// A greyscale row from n bytes of bitmap: greyscale 0 is black, the bitmap's
// 1 is black. Bits past the width are 0 so that equal pictures give equal rows.
void makeopaquerow(const unsigned char* __restrict bits, int n, int width,
                   unsigned char* __restrict row) {
  for (int i = 0; i < n; ++i) row[i] = static_cast<unsigned char>(~bits[i]);
  row[n - 1] &= lastbytemask(width);
}

std::uint32_t loadbig32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}

void storebig64(unsigned char* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// Bit k of x to bit 2k, for 32 bits at once.
std::uint64_t spreadbits(std::uint32_t x) {
  std::uint64_t v = x;
  v = (v | v << 16) & 0x0000FFFF0000FFFFull;
  v = (v | v << 8) & 0x00FF00FF00FF00FFull;
  v = (v | v << 4) & 0x0F0F0F0F0F0F0F0Full;
  v = (v | v << 2) & 0x3333333333333333ull;
  v = (v | v << 1) & 0x5555555555555555ull;
  return v;
}

// 2n bytes of palette row from n bytes of bitmap and of mask. A pixel's
// index is two bits, the high one "mask set and black", the low one "mask
// set and white": four bytes of each plane are spread into eight bytes of
// row at once, the last byte (whose bits past the width are cleared) through
// the table.
void makepaletterow(const unsigned char* bits, const unsigned char* mask, int n, int width,
                    unsigned char* row) {
  int i = 0;
  for (; i + 4 < n; i += 4) {
    const std::uint32_t b = loadbig32(bits + i), m = loadbig32(mask + i);
    storebig64(row + 2 * i, spreadbits(b & m) << 1 | spreadbits(m & ~b));
  }
  for (; i < n; ++i) {
    unsigned b = bits[i];
    unsigned m = mask[i];
    if (i == n - 1) m &= lastbytemask(width);
    row[2 * i] = nibbles.out[(b & 0xF0) | (m >> 4)];
    row[2 * i + 1] = nibbles.out[((b & 0x0F) << 4) | (m & 0x0F)];
  }
}

// What an image is, for finding it again: its size, its kind and its rows.
struct imagekey {
  int width = 0;
  int height = 0;
  bool palette = false;
  std::uint64_t hash = 0;
};

// A hash of the rows; only a first sieve, as equal hashes are followed by a
// comparison of the rows themselves.
std::uint64_t hashrows(const unsigned char* p, std::size_t n) {
  constexpr std::uint64_t k = 0x9E3779B97F4A7C15u;
  std::uint64_t a = n;
  std::uint64_t b = ~n;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    std::uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, p + i + 8, 8);
    a = std::rotl((a ^ x) * k, 29);
    b = std::rotl((b ^ y) * k, 31);
  }
  for (; i < n; ++i) a = std::rotl((a ^ p[i]) * k, 29);
  return (a ^ std::rotl(b, 17)) * k;
}

// Images already encoded, newest last; the oldest go when the budget is
// spent.
class imagecache {
 public:
  explicit imagecache(std::size_t budget) : budget_(budget) {}

  const std::string* find(const imagekey& key, const std::vector<unsigned char>& rows) const {
    auto [from, to] = byhash_.equal_range(key.hash);
    for (auto it = from; it != to; ++it) {
      const entry& e = entries_[it->second - first_];
      if (e.key.width == key.width && e.key.height == key.height &&
          e.key.palette == key.palette && e.rows == rows) {
        return &e.png;
      }
    }
    return nullptr;
  }

  // Keeping is optional: out of memory, the image is simply not kept.
  void keep(const imagekey& key, const std::vector<unsigned char>& rows, const std::string& png) {
    const std::size_t cost = rows.size() + png.size();
    if (cost > budget_) return;
    while (used_ + cost > budget_) dropoldest();
    try {
      entries_.push_back({key, rows, png});
    } catch (const std::bad_alloc&) {
      return;
    }
    try {
      byhash_.emplace(key.hash, first_ + entries_.size() - 1);
    } catch (const std::bad_alloc&) {
      entries_.pop_back();
      return;
    }
    used_ += cost;
  }

 private:
  struct entry {
    imagekey key;
    std::vector<unsigned char> rows;
    std::string png;
  };

  void dropoldest() {
    const entry& e = entries_.front();
    auto [from, to] = byhash_.equal_range(e.key.hash);
    for (auto it = from; it != to; ++it) {
      if (it->second == first_) {
        byhash_.erase(it);
        break;
      }
    }
    used_ -= e.rows.size() + e.png.size();
    entries_.pop_front();
    ++first_;
  }

  std::size_t budget_;
  std::size_t used_ = 0;
  std::deque<entry> entries_;
  std::uint64_t first_ = 0;  // serial number of entries_.front()
  std::unordered_multimap<std::uint64_t, std::uint64_t> byhash_;  // hash to serial
};

base::problem cannothold(std::string sentence) {
  return base::problemin(base::problemkind::unsupported, "", std::move(sentence));
}

base::problem notwritten(std::string sentence) {
  return base::problemin(base::problemkind::writeerror, "", std::move(sentence));
}

base::problem nopixels(int width, int height) {
  return cannothold("the picture has no pixels (" + std::to_string(width) + "x" +
                    std::to_string(height) + "), which PNG cannot hold");
}

}  // namespace

struct pngwriter::state {
  base::outputkind kind = base::outputkind::named;
  base::fileid avoid;
  arena memory;
  std::vector<unsigned char> rows;  // the image's rows, `stride` bytes apart
  int stride = 0;
  pngoutput out;
  imagecache cache{cachebudget};

  // Encodes `rows` into out.bytes; on failure says why in `failure`.
  // Holds nothing that needs destroying, as libpng leaves it by longjmp.
  bool encode(const imagekey& key, pngfailure& failure);
  base::problem emit(const imagekey& key, const std::string& path);
  // The PNG of `rows` into `png`, from the cache or encoded now.
  base::problem produce(const imagekey& key, std::string& png);
  // The rows of a picture or of raw bits, with their key; unsupported for
  // what PNG cannot hold.
  base::problem takepicture(const picture& pict, bool opaque, imagekey& key);
  base::problem takebits(const unsigned char* bits, int width, int height, int rowbytes,
                         imagekey& key);
};

bool pngwriter::state::encode(const imagekey& key, pngfailure& failure) {
  out.bytes.clear();
  out.full = false;
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &failure, onerror, onwarning,
                                              &memory, arenatake, arenagive);
  if (png == nullptr) {
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    memory.clear();
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    memory.clear();
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    memory.clear();
    return false;
  }
  png_set_write_fn(png, &out, appendbytes, flushnothing);
  const auto width = static_cast<png_uint_32>(key.width);
  const auto height = static_cast<png_uint_32>(key.height);
  if (key.palette) {
    png_set_IHDR(png, info, width, height, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[3] = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0}};
    png_set_PLTE(png, info, colours, 3);
    png_byte alpha[1] = {0};
    png_set_tRNS(png, info, alpha, 1, nullptr);
    // Every index is below 3 by construction; libpng's check of each row for
    // indexes past the palette costs more than compressing some rows.
    png_set_check_for_invalid_index(png, 0);
  } else {
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  }
  // Filters do not pay at bit depths below 8; leaving them out is faster.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  // Level 3 of 9: on the real stacks twice as fast as zlib's default level
  // for files about a fifth larger; level 1 saves little more time.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < key.height; ++y) {
    png_write_row(png, rows.data() + static_cast<std::size_t>(y) * stride);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  memory.clear();
  return true;
}

base::problem pngwriter::state::emit(const imagekey& given, const std::string& path) {
  imagekey key = given;
  key.hash = hashrows(rows.data(), rows.size());
  base::replacefile file;
  if (const int error = file.open(path, kind, avoid); error != 0) {
    return notwritten(base::errortext(error));
  }
  const std::string* png = cache.find(key, rows);
  if (png == nullptr) {
    pngfailure failure;
    if (!encode(key, failure)) return notwritten(failure.message);
    cache.keep(key, rows, out.bytes);
    png = &out.bytes;
  }
  int error = file.write(png->data(), png->size());
  if (error == 0) error = file.commit();
  if (error != 0) return notwritten(base::errortext(error));
  return {};
}

base::problem pngwriter::state::produce(const imagekey& given, std::string& png) {
  imagekey key = given;
  key.hash = hashrows(rows.data(), rows.size());
  if (const std::string* kept = cache.find(key, rows)) {
    png = *kept;
    return {};
  }
  pngfailure failure;
  if (!encode(key, failure)) return notwritten(failure.message);
  cache.keep(key, rows, out.bytes);
  png = out.bytes;
  return {};
}

pngwriter::pngwriter(base::outputkind kind, base::fileid avoid, std::size_t budget)
    : state_(std::make_unique<state>()) {
  state_->kind = kind;
  state_->avoid = avoid;
  if (budget != cachebudget) state_->cache = imagecache(budget);
}

pngwriter::~pngwriter() = default;

base::problem pngwriter::state::takepicture(const picture& pict, bool opaque, imagekey& key) {
  if (pict.gdepth() != 1 || pict.gmaskdepth() != 1) {
    return cannothold("only one-bit pictures can be written");
  }
  if (pict.gwidth() <= 0 || pict.gheight() <= 0 || pict.gbitmap() == nullptr ||
      pict.gmask() == nullptr) {
    return nopixels(pict.gwidth(), pict.gheight());
  }
  key.width = pict.gwidth();
  key.height = pict.gheight();
  key.palette = !opaque && !maskallset(pict);
  const int n = pict.growbytes();
  // A palette row takes at most two bytes per bitmap byte.
  stride = key.palette ? 2 * n : n;
  rows.resize(static_cast<std::size_t>(stride) * key.height);
  const auto* bits = reinterpret_cast<const unsigned char*>(pict.gbitmap());
  const auto* mask = reinterpret_cast<const unsigned char*>(pict.gmask());
  for (int y = 0; y < key.height; ++y) {
    unsigned char* row = rows.data() + static_cast<std::size_t>(y) * stride;
    const unsigned char* b = bits + static_cast<std::size_t>(y) * n;
    if (key.palette) {
      makepaletterow(b, mask + static_cast<std::size_t>(y) * pict.gmaskrowbytes(), n, key.width,
                     row);
    } else {
      makeopaquerow(b, n, key.width, row);
    }
  }
  return {};
}

base::problem pngwriter::state::takebits(const unsigned char* bits, int width, int height,
                                         int rowbytes, imagekey& key) {
  const int n = width > 0 ? (width + 7) / 8 : 0;
  if (width <= 0 || height <= 0 || bits == nullptr || rowbytes < n) return nopixels(width, height);
  key.width = width;
  key.height = height;
  stride = n;
  rows.resize(static_cast<std::size_t>(n) * height);
  for (int y = 0; y < height; ++y) {
    makeopaquerow(bits + static_cast<std::size_t>(y) * rowbytes, n, width,
                  rows.data() + static_cast<std::size_t>(y) * n);
  }
  return {};
}

base::problem pngwriter::write(const picture& pict, const std::string& path, bool opaque) {
  imagekey key;
  if (base::problem p = state_->takepicture(pict, opaque, key); !p.ok()) return p;
  return state_->emit(key, path);
}

base::problem pngwriter::writebits(const unsigned char* bits, int width, int height,
                                   int rowbytes, const std::string& path) {
  imagekey key;
  if (base::problem p = state_->takebits(bits, width, height, rowbytes, key); !p.ok()) return p;
  return state_->emit(key, path);
}

base::problem pngwriter::encode(const picture& pict, bool opaque, std::string& png) {
  imagekey key;
  if (base::problem p = state_->takepicture(pict, opaque, key); !p.ok()) return p;
  return state_->produce(key, png);
}

base::problem pngwriter::encodebits(const unsigned char* bits, int width, int height,
                                    int rowbytes, std::string& png) {
  imagekey key;
  if (base::problem p = state_->takebits(bits, width, height, rowbytes, key); !p.ok()) return p;
  return state_->produce(key, png);
}

bool maskallset(const picture& pict) {
  const int w = pict.gwidth();
  const int h = pict.gheight();
  if (w <= 0 || h <= 0) return true;
  const int full = w / 8;
  const unsigned char last = lastbytemask(w);
  const auto* mask = reinterpret_cast<const unsigned char*>(pict.gmask());
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = mask + static_cast<std::size_t>(y) * pict.gmaskrowbytes();
    int i = 0;
    for (; i + 8 <= full; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, row + i, 8);
      if (word != ~std::uint64_t{0}) return false;
    }
    for (; i < full; ++i) {
      if (row[i] != 0xFF) return false;
    }
    if (w % 8 != 0 && (row[full] & last) != last) return false;
  }
  return true;
}

base::problem writepng(const picture& pict, const std::string& path, bool opaque) {
  pngwriter writer;
  return writer.write(pict, path, opaque);
}

base::problem encodergba(int width, int height, const unsigned char* rgba, std::string& out) {
  if (width < 1 || height < 1 || width > 4096 || height > 4096) {
    return base::problemin(width < 1 || height < 1 ? base::problemkind::unsupported
                                                   : base::problemkind::toolarge,
                           "", "image of " + std::to_string(width) + " x " +
                                   std::to_string(height) + " pixels");
  }
  pngfailure failure;
  pngoutput result;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onerror, onwarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return notwritten("out of memory");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return notwritten(failure.message);
  }
  png_set_write_fn(png, &result, appendbytes, flushnothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  out = std::move(result.bytes);
  return {};
}

}  // namespace convert
