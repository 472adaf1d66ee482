#include "converters/png.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace convert {

namespace {

// Permissions a newly created file gets from open(2): 0666 less the umask.
// mkstemp makes 0600 files, which would surprise whoever shares the output.
mode_t filemode() {
  static const mode_t mode = [] {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// Where an output goes. A regular file (or a new one) is written to a
// temporary file beside it and renamed onto it by commit(), and the
// temporary is removed if the object goes away uncommitted. A symbolic link
// to a regular file has its target replaced, the link kept. Anything else
// that exists already, such as /dev/stdout or a pipe, is written straight
// into: renaming over it would replace the device node itself.
class outputfile {
 public:
  explicit outputfile(const std::string& path) : final_(path) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) {
        error_ = EISDIR;
        return;
      }
      if (!S_ISREG(info.st_mode)) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) error_ = errno;
        return;
      }
      struct stat link;
      if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
        if (!real) {
          error_ = errno;
          return;
        }
        final_ = real.get();
      }
    }
    temp_ = final_ + ".XXXXXX";
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) {
      error_ = errno;
      temp_.clear();
    } else if (::fchmod(fd_, filemode()) != 0) {
      error_ = errno;
    }
  }
  ~outputfile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  outputfile(const outputfile&) = delete;
  outputfile& operator=(const outputfile&) = delete;

  bool ok() const { return fd_ >= 0 && error_ == 0; }
  int error() const { return error_; }
  int fd() const { return fd_; }
  // Hands the descriptor over (to a FILE*); a temporary is still removed on
  // failure.
  void release() { fd_ = -1; }

  bool commit(std::string& reason) {
    if (fd_ >= 0) {
      int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0) {
        reason = std::strerror(errno);
        return false;
      }
    }
    if (temp_.empty()) return true;
    if (::rename(temp_.c_str(), final_.c_str()) != 0) {
      reason = std::strerror(errno);
      return false;
    }
    temp_.clear();
    return true;
  }

 private:
  std::string final_;
  std::string temp_;
  int fd_ = -1;
  int error_ = 0;
};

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

void makeopaquerow(const picture& pict, int y, unsigned char* row) {
  const int n = pict.growbytes();
  const auto* bits = reinterpret_cast<const unsigned char*>(pict.gbitmap()) +
                     static_cast<std::size_t>(y) * n;
  // Greyscale 0 is black; the bitmap's 1 is black.
  for (int i = 0; i < n; ++i) row[i] = static_cast<unsigned char>(~bits[i]);
  row[n - 1] &= lastbytemask(pict.gwidth());
}

void makepaletterow(const picture& pict, int y, unsigned char* row) {
  const int n = pict.growbytes();
  const auto* bits = reinterpret_cast<const unsigned char*>(pict.gbitmap()) +
                     static_cast<std::size_t>(y) * n;
  const auto* mask = reinterpret_cast<const unsigned char*>(pict.gmask()) +
                     static_cast<std::size_t>(y) * pict.gmaskrowbytes();
  for (int i = 0; i < n; ++i) {
    unsigned b = bits[i];
    unsigned m = mask[i];
    if (i == n - 1) m &= lastbytemask(pict.gwidth());
    row[2 * i] = nibbles.out[(b & 0xF0) | (m >> 4)];
    row[2 * i + 1] = nibbles.out[((b & 0x0F) << 4) | (m & 0x0F)];
  }
}

// Holds nothing that needs destroying, as libpng leaves it by longjmp.
bool encode(std::FILE* file, const picture& pict, bool palette, unsigned char* row,
            pngfailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onerror, onwarning);
  if (png == nullptr) {
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  const auto width = static_cast<png_uint_32>(pict.gwidth());
  const auto height = static_cast<png_uint_32>(pict.gheight());
  if (palette) {
    png_set_IHDR(png, info, width, height, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[3] = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0}};
    png_set_PLTE(png, info, colours, 3);
    png_byte alpha[1] = {0};
    png_set_tRNS(png, info, alpha, 1, nullptr);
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
  for (int y = 0; y < pict.gheight(); ++y) {
    if (palette) {
      makepaletterow(pict, y, row);
    } else {
      makeopaquerow(pict, y, row);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

struct fileclose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool maskallset(const picture& pict) {
  const int w = pict.gwidth();
  const int h = pict.gheight();
  if (w <= 0 || h <= 0) return true;
  const int full = w / 8;
  const unsigned char last = lastbytemask(w);
  const auto* mask = reinterpret_cast<const unsigned char*>(pict.gmask());
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = mask + static_cast<std::size_t>(y) * pict.gmaskrowbytes();
    for (int i = 0; i < full; ++i) {
      if (row[i] != 0xFF) return false;
    }
    if (w % 8 != 0 && (row[full] & last) != last) return false;
  }
  return true;
}

bool writepng(const picture& pict, const std::string& path, bool opaque, std::string& reason) {
  if (pict.gdepth() != 1 || pict.gmaskdepth() != 1) {
    reason = "only one-bit pictures can be written";
    return false;
  }
  if (pict.gwidth() <= 0 || pict.gheight() <= 0 || pict.gbitmap() == nullptr ||
      pict.gmask() == nullptr) {
    reason = "the picture has no pixels (" + std::to_string(pict.gwidth()) + "x" +
             std::to_string(pict.gheight()) + "), which PNG cannot hold";
    return false;
  }
  const bool palette = !opaque && !maskallset(pict);
  // One output row: at most two bytes per input byte.
  auto row = std::make_unique<unsigned char[]>(2 * static_cast<std::size_t>(pict.growbytes()));

  outputfile temp(path);
  if (!temp.ok()) {
    reason = std::strerror(temp.error());
    return false;
  }
  std::unique_ptr<std::FILE, fileclose> file(::fdopen(temp.fd(), "wb"));
  if (!file) {
    reason = std::strerror(errno);
    return false;
  }
  temp.release();  // the FILE closes it now
  pngfailure failure;
  if (!encode(file.get(), pict, palette, row.get(), failure)) {
    reason = failure.message;
    return false;
  }
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    reason = std::strerror(errno);
    return false;
  }
  if (std::fclose(file.release()) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  return temp.commit(reason);
}

bool writefileatomic(const std::string& path, const std::string& bytes, std::string& reason) {
  outputfile temp(path);
  if (!temp.ok()) {
    reason = std::strerror(temp.error());
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(temp.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return temp.commit(reason);
}

}  // namespace convert
