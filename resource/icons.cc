/*
 * Decodes Macintosh icon resources into RGBA pixels, or fails with a reason. decodeicon() chooses
 * by type: onebit() for the black and white kinds, colouricon() for icons that use a fixed system
 * palette and borrow their mask from a matching one-bit resource, and cicn() for those that carry
 * their own size, mask and colours. Each path checks the data's length before reading pixels,
 * sizes the image with start() and then fills it through rgbaimage::set(). iconbits() and
 * buttonicons() instead return the plain 128-byte bitmaps of ICON resources.
 */
#include "resource/icons.h"

#include <array>

namespace resource {

namespace {

// The Macintosh's 16-colour system palette.
constexpr std::array<std::uint32_t, 16> palette4 = {
    0xFFFFFF, 0xFCF305, 0xFF6402, 0xDD0806, 0xF20884, 0x4600A5, 0x0000D4, 0x02ABEA,
    0x1FB714, 0x006411, 0x562C05, 0x90713A, 0xC0C0C0, 0x808080, 0x404040, 0x000000};

// The 256-colour system palette: the 6 x 6 x 6 cube of 0xFF, 0xCC, ... 0x00
// (blue changing fastest) without its black, then ten-step ramps of red,
// green, blue and grey through the levels the cube lacks, then black.
struct palette8 {
  std::array<std::uint32_t, 256> colour{};
  palette8() {
    unsigned i = 0;
    // The test on i drops the 216th colour, black, so the ramps start at 215 and their 40 colours
    // end at 254, leaving 255 for black. Index 1 is 0xFFFFCC and index 6 is 0xFFCCFF.
    for (unsigned r = 0; r < 6; ++r)
      for (unsigned g = 0; g < 6; ++g)
        for (unsigned b = 0; b < 6; ++b)
          if (i < 215) colour[i++] = (0xFF - 0x33 * r) << 16 | (0xFF - 0x33 * g) << 8 | (0xFF - 0x33 * b);
    const unsigned ramp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
    for (unsigned v : ramp) colour[i++] = v << 16;
    for (unsigned v : ramp) colour[i++] = v << 8;
    for (unsigned v : ramp) colour[i++] = v;
    for (unsigned v : ramp) colour[i++] = v << 16 | v << 8 | v;
    colour[255] = 0;
  }
};
// Filled by a constructor at start-up, so static initialisers in other files must not count on its
// colours.
const palette8 system8;

bool bit(base::bytes b, std::size_t rowbytes, int x, int y) {
  return (b.u8(std::size_t(y) * rowbytes + std::size_t(x) / 8) >> (7 - x % 8)) & 1;
}

// Works for depths of 1, 2, 4 and 8, where a pixel never straddles two bytes. At depth 4, x = 2 is
// the high half of byte 1 (shift 4) and x = 3 its low half (shift 0).
unsigned pixel(base::bytes b, std::size_t rowbytes, int depth, int x, int y) {
  std::size_t bitat = std::size_t(x) * std::size_t(depth);
  unsigned v = b.u8(std::size_t(y) * rowbytes + bitat / 8);
  unsigned shift = 8 - unsigned(depth) - unsigned(bitat % 8);
  return (v >> shift) & ((1u << depth) - 1);
}

// Sets a minimum only: a longer resource passes and its extra bytes are ignored.
bool sized(const entry& e, std::size_t want, std::string& reason) {
  if (e.data.size() >= want) return true;
  reason = "'" + e.type + "' of " + std::to_string(e.data.size()) + " bytes, not " +
           std::to_string(want);
  return false;
}

// Must run before set(), which relies on width and on the buffer being this large. The zeros make
// each pixel transparent until it is set.
void start(rgbaimage& out, int w, int h) {
  out.width = w;
  out.height = h;
  out.pixels.assign(std::size_t(w) * std::size_t(h) * 4, 0);
}

// A one-bit image with an optional one-bit mask, rows of (size / 8) bytes.
void onebit(base::bytes image, const base::bytes* mask, int size, rgbaimage& out) {
  start(out, size, size);
  std::size_t rb = std::size_t(size) / 8;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      bool black = bit(image, rb, x, y);
      // Without a mask the white pixels turn transparent; with one, white inside the mask stays
      // opaque.
      bool opaque = mask ? bit(*mask, rb, x, y) : black;
      out.set(x, y, black ? 0x000000 : 0xFFFFFF, opaque);
    }
}

bool colouricon(const forkmap& map, const entry& e, int size, int depth, rgbaimage& out,
                std::string& reason) {
  // A 32-pixel icon at 4 bits has rows of 16 bytes, 512 bytes in all.
  std::size_t rb = std::size_t(size) * std::size_t(depth) / 8;
  if (!sized(e, rb * std::size_t(size), reason)) return false;
  const entry* m = map.find(size == 32 ? "ICN#" : "ics#", e.id);
  std::size_t half = std::size_t(size) * std::size_t(size) / 8;
  base::bytes mask;
  // The mask is the second half of the one-bit resource with the same id, bytes 128 to 255 for
  // size 32. If that resource is absent or too short, decoding still succeeds and every pixel is
  // opaque.
  bool hasmask = m && m->data.take(half, half, mask);
  start(out, size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      unsigned v = pixel(e.data, rb, depth, x, y);
      out.set(x, y, depth == 4 ? palette4[v] : system8.colour[v],
              !hasmask || bit(mask, std::size_t(size) / 8, x, y));
    }
  return true;
}

// A QuickDraw rectangle's size, checked.
bool rectsize(base::bytes b, std::size_t at, int& w, int& h) {
  // The differences are taken as int, so extreme 16-bit corners cannot overflow. The limit of 1024
  // a side keeps the RGBA buffer to 4 MiB.
  std::int16_t top = b.s16(at), left = b.s16(at + 2), bottom = b.s16(at + 4), right = b.s16(at + 6);
  w = right - left;
  h = bottom - top;
  return w > 0 && h > 0 && w <= 1024 && h <= 1024;
}

bool cicn(const entry& e, rgbaimage& out, std::string& reason) {
  base::bytes d = e.data;
  if (!sized(e, 82, reason)) return false;
  // The top two bits of a pixel map's row size are flags, not part of the length.
  std::size_t pixrow = d.u16(4) & 0x3FFF;
  int w, h;
  if (!rectsize(d, 6, w, h)) {
    reason = "'cicn' with a bad or too large rectangle";
    return false;
  }
  int depth = d.u16(32);
  std::size_t maskrow = d.u16(54), bitsrow = d.u16(68);
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8) {
    reason = "'cicn' of " + std::to_string(depth) + " bits a pixel";
    return false;
  }
  // Rounded up to whole bytes: 9 pixels at 1 bit need 2. Rows at least this long keep the pixel
  // reads within their row. A mask row size of 0 passes, meaning no mask.
  std::size_t need = (std::size_t(w) * std::size_t(depth) + 7) / 8;
  if (pixrow < need || (maskrow && maskrow < (std::size_t(w) + 7) / 8)) {
    reason = "'cicn' rows shorter than its width";
    return false;
  }
  // The variable parts follow the 82-byte header in a fixed order: mask, one-bit image, colour
  // table, pixels. The one-bit image is not used but has to be stepped over to reach the table.
  base::cursor c(d, 82);
  base::bytes mask = c.take(maskrow * std::size_t(h));
  c.skip(bitsrow * std::size_t(h));
  c.skip(4);
  bool positional = c.u16() & 0x8000;
  // Stored less one, so the count can reach 65536; the c.ok() test ends the loop early when the
  // data runs out.
  std::size_t ncolours = std::size_t(c.u16()) + 1;
  std::array<std::uint32_t, 256> colours{};
  // Tells a black table entry from an absent one; pixel values with no entry fall back to the
  // system palette.
  std::array<bool, 256> known{};
  for (std::size_t i = 0; i < ncolours && c.ok(); ++i) {
    unsigned value = c.u16(), r = c.u16(), g = c.u16(), b = c.u16();
    // With ctFlags' high bit clear the value is the index; otherwise the
    // entry's position is.
    unsigned index = positional ? unsigned(i) : value;
    if (index < 256) {
      // Components are 16 bits wide and only the high byte is kept: 0xFFFF, 0x8000, 0 gives
      // 0xFF8000.
      colours[index] = (r >> 8) << 16 | (g >> 8) << 8 | (b >> 8);
      known[index] = true;
    }
  }
  base::bytes pixels = c.take(pixrow * std::size_t(h));
  if (!c.ok()) {
    reason = "'cicn' cut short at byte " + std::to_string(c.failedat());
    return false;
  }
  start(out, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned v = pixel(pixels, pixrow, depth, x, y);
      std::uint32_t rgb = known[v] ? colours[v] : (depth == 4 ? palette4[v & 15] : system8.colour[v]);
      out.set(x, y, rgb, maskrow == 0 || bit(mask, maskrow, x, y));
    }
  return true;
}

}  // namespace

// Does no bounds check, so x and y must lie inside the image. With width 32, pixel (1, 2) starts
// at byte (2 * 32 + 1) * 4 = 260.
void rgbaimage::set(int x, int y, std::uint32_t rgb, bool opaque) {
  std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
  pixels[at] = std::uint8_t(rgb >> 16);
  pixels[at + 1] = std::uint8_t(rgb >> 8);
  pixels[at + 2] = std::uint8_t(rgb);
  pixels[at + 3] = opaque ? 255 : 0;
}

bool iconbits(const forkmap& map, std::int16_t id, std::array<std::uint8_t, 128>& bits) {
  const entry* e = map.find("ICON", id);
  if (!e || e->data.size() < bits.size()) return false;
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = e->data.u8(i);
  return true;
}

std::map<int, std::array<std::uint8_t, 128>> buttonicons(base::bytes fork) {
  std::map<int, std::array<std::uint8_t, 128>> out;
  forkmap map = readfork(fork);
  // iconbits() looks the id up again, so a repeated id yields the first entry's bits and emplace()
  // ignores the repeat. The bits are copied, so they outlive the local map.
  for (const entry& e : map.entries) {
    std::array<std::uint8_t, 128> bits;
    if (e.type == "ICON" && iconbits(map, e.id, bits)) out.emplace(e.id, bits);
  }
  return out;
}

// The masks wrap an index that is too large instead of reading past the table: 16 gives colour 0.
std::uint32_t systemcolour4(unsigned index) { return palette4[index & 15]; }
std::uint32_t systemcolour8(unsigned index) { return system8.colour[index & 255]; }

bool isicon(const std::string& t) {
  return t == "ICON" || t == "ICN#" || t == "ics#" || t == "icl4" || t == "icl8" || t == "ics4" ||
         t == "ics8" || t == "CURS" || t == "cicn";
}

// The map is needed only by the icl and ics colour types, to find their mask; other types decode
// from e alone.
bool decodeicon(const forkmap& map, const entry& e, rgbaimage& out, std::string& reason) {
  const std::string& t = e.type;
  if (t == "ICON") {
    if (!sized(e, 128, reason)) return false;
    onebit(e.data, nullptr, 32, out);
    return true;
  }
  if (t == "ICN#" || t == "ics#" || t == "CURS") {
    int size = t == "ICN#" ? 32 : 16;
    // Image and mask are each this long, 32 bytes at size 16. A CURS has its hot spot after the
    // two, which is not read here.
    std::size_t half = std::size_t(size) * std::size_t(size) / 8;
    if (!sized(e, 2 * half, reason)) return false;
    base::bytes mask = e.data.from(half);
    onebit(e.data, &mask, size, out);
    return true;
  }
  if (t == "icl4") return colouricon(map, e, 32, 4, out, reason);
  if (t == "icl8") return colouricon(map, e, 32, 8, out, reason);
  if (t == "ics4") return colouricon(map, e, 16, 4, out, reason);
  if (t == "ics8") return colouricon(map, e, 16, 8, out, reason);
  if (t == "cicn") return cicn(e, out, reason);
  reason = "'" + t + "' is not an icon";
  return false;
}

}  // namespace resource
