#include "render/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

namespace render {

namespace {

constexpr const char* sans = "'DejaVu Sans', Verdana, Geneva, sans-serif";
constexpr const char* serif = "'DejaVu Serif', Georgia, serif";

}  // namespace

const std::vector<facechoice>& facetable() {
  // Metric-compatible URW faces where a PostScript design exists; DejaVu for
  // the screen fonts that had none (see fonts.h for why each).
  static const std::vector<facechoice> table = {
      {"Chicago", "DejaVu Sans", true, "Chicago, Charcoal, 'DejaVu Sans', sans-serif"},
      {"Charcoal", "DejaVu Sans", true, "Charcoal, Chicago, 'DejaVu Sans', sans-serif"},
      {"Geneva", "DejaVu Sans", false, "Geneva, 'DejaVu Sans', Verdana, sans-serif"},
      {"New York", "DejaVu Serif", false, "'New York', 'DejaVu Serif', Georgia, serif"},
      {"Monaco", "DejaVu Sans Mono", false, "Monaco, 'DejaVu Sans Mono', monospace"},
      {"Times", "Nimbus Roman", false, "Times, 'Nimbus Roman', 'Times New Roman', serif"},
      {"Times New Roman", "Nimbus Roman", false, "'Times New Roman', 'Nimbus Roman', Times, serif"},
      {"Helvetica", "Nimbus Sans", false, "Helvetica, 'Nimbus Sans', Arial, sans-serif"},
      {"Arial", "Nimbus Sans", false, "Arial, 'Nimbus Sans', Helvetica, sans-serif"},
      {"Helvetica Narrow", "Nimbus Sans Narrow", false,
       "'Helvetica Narrow', 'Nimbus Sans Narrow', sans-serif"},
      {"N Helvetica Narrow", "Nimbus Sans Narrow", false,
       "'Helvetica Narrow', 'Nimbus Sans Narrow', sans-serif"},
      {"Courier", "Nimbus Mono PS", false, "Courier, 'Nimbus Mono PS', 'Courier New', monospace"},
      {"Courier New", "Nimbus Mono PS", false, "'Courier New', 'Nimbus Mono PS', Courier, monospace"},
      {"Palatino", "P052", false, "Palatino, P052, 'Palatino Linotype', serif"},
      {"Bookman", "URW Bookman", false, "Bookman, 'URW Bookman', serif"},
      {"Avant Garde", "URW Gothic", false, "'Avant Garde', 'URW Gothic', sans-serif"},
      {"New Century Schoolbook", "C059", false, "'New Century Schoolbook', C059, serif"},
      {"New Century Schlbk", "C059", false, "'New Century Schoolbook', C059, serif"},
      {"Zapf Chancery", "Z003", false, "'Zapf Chancery', Z003, cursive"},
      {"Symbol", "Standard Symbols PS", false, "Symbol, 'Standard Symbols PS', serif"},
      {"Zapf Dingbats", "D050000L", false, "'Zapf Dingbats', D050000L, serif"},
      // The original Macintosh city fonts: the nearest free design in kind.
      {"Toronto", "DejaVu Serif", false, serif},
      {"Athens", "DejaVu Serif", false, serif},
      {"London", "DejaVu Serif", false, serif},
      {"San Francisco", "DejaVu Sans", false, sans},
      {"Los Angeles", "Z003", false, "'Los Angeles', Z003, cursive"},
      {"Venice", "Z003", false, "Venice, Z003, cursive"},
      {"Espy Sans", "DejaVu Sans", false, sans},
      // The fallback: last.
      {"", "DejaVu Sans", false, sans},
  };
  return table;
}

namespace {

std::string squeeze(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::size_t findrow(std::string_view classic, bool* known) {
  const auto& t = facetable();
  const std::string want = squeeze(classic);
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (squeeze(t[i].classic) == want) {
      if (known) *known = true;
      return i;
    }
  }
  if (known) *known = false;
  return t.size() - 1;
}

bool samefamily(const char* a, const char* b) { return squeeze(a) == squeeze(b); }

}  // namespace

const facechoice& findface(std::string_view classic, bool* known) {
  return facetable()[findrow(classic, known)];
}

int drawnsize(int size) {
  if (size == 0) return defaultsize;
  return std::clamp(size, minsize, maxsize);
}

struct fonts::state {
  FT_Library lib = nullptr;
  FcConfig* config = nullptr;
  struct openface {
    bool tried = false;
    FT_Face face = nullptr;
    std::string file;
  };
  std::vector<openface> faces;  // one per table row
  std::set<std::string> notes;
  using key = std::tuple<std::size_t, int, bool, char32_t>;
  std::map<key, std::shared_ptr<const glyph>> glyphs;
  std::size_t glyphbytes = 0;
  std::map<std::pair<std::size_t, int>, metrics> sizes;

  // Rendered glyphs kept, at most; past it the cache starts again.
  static constexpr std::size_t glyphbudget = 16u << 20;

  bool started = false;

  state() : faces(facetable().size()) {}

  // FreeType and fontconfig are started on the first face asked for, so a
  // run that draws no text never reads the font set-up.
  void start() {
    if (started) return;
    started = true;
    if (FT_Init_FreeType(&lib) != 0) {
      lib = nullptr;
      notes.insert("FreeType could not be started: no text is drawn.");
    }
    config = FcInitLoadConfigAndFonts();
    if (config == nullptr) notes.insert("fontconfig could not be started: no text is drawn.");
  }
  ~state() {
    for (auto& f : faces) {
      if (f.face) FT_Done_Face(f.face);
    }
    if (lib) FT_Done_FreeType(lib);
    if (config) FcConfigDestroy(config);
  }

  // The face for a table row, opened on first use; nullptr when none can be.
  FT_Face open(std::size_t row) {
    openface& of = faces[row];
    if (of.tried) return of.face;
    of.tried = true;
    start();
    if (!lib || !config) return nullptr;
    const facechoice& want = facetable()[row];
    FcPattern* pat = FcPatternCreate();
    if (!pat) return nullptr;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(want.family));
    FcPatternAddInteger(pat, FC_WEIGHT, want.heavy ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pat, FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pat, &result);
    FcPatternDestroy(pat);
    const std::string who = want.classic[0] ? std::string(want.classic) : "the fallback";
    if (!match) {
      notes.insert("No face is installed for " + who + " (" + want.family +
                   "): its text is not drawn.");
      return nullptr;
    }
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    if (file) of.file = reinterpret_cast<const char*>(file);
    const std::string got = family ? reinterpret_cast<const char*>(family) : "";
    if (!family || !samefamily(got.c_str(), want.family)) {
      notes.insert(std::string(want.family) + " (for " + who + ") is not installed: drawn in " +
                   (got.empty() ? std::string("another face") : got) + ".");
    }
    FcPatternDestroy(match);
    if (of.file.empty() || FT_New_Face(lib, of.file.c_str(), index, &of.face) != 0) {
      of.face = nullptr;
      notes.insert("The face for " + who + " could not be opened: its text is not drawn.");
    }
    return of.face;
  }
};

fonts::fonts() : s_(std::make_unique<state>()) {}
fonts::~fonts() = default;

namespace {

int checksize(int size, std::set<std::string>& notes) {
  int drawn = drawnsize(size);
  if (size != 0 && drawn != size) {
    notes.insert("Text of size " + std::to_string(size) + " is drawn at size " +
                 std::to_string(drawn) + ".");
  }
  return drawn;
}

}  // namespace

metrics fonts::measure(const std::string& classic, int size) {
  std::lock_guard<std::mutex> hold(lock_);
  bool known = true;
  const std::size_t row = findrow(classic, &known);
  if (!known && !classic.empty()) {
    s_->notes.insert("Font \"" + classic + "\" is not in the name table: drawn in " +
                     facetable()[row].family + ".");
  }
  const int px = checksize(size, s_->notes);
  auto found = s_->sizes.find({row, px});
  if (found != s_->sizes.end()) return found->second;
  metrics m;
  FT_Face face = s_->open(row);
  if (face && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) == 0) {
    const FT_Size_Metrics& sm = face->size->metrics;
    m.ascent = static_cast<int>((sm.ascender + 63) >> 6);
    m.descent = static_cast<int>((-sm.descender + 63) >> 6);
    const int height = static_cast<int>((sm.height + 32) >> 6);
    m.leading = std::max(0, height - m.ascent - m.descent);
  }
  s_->sizes[{row, px}] = m;
  return m;
}

std::shared_ptr<const glyph> fonts::get(const std::string& classic, int size, bool italic,
                                        char32_t ch) {
  std::lock_guard<std::mutex> hold(lock_);
  const std::size_t row = findrow(classic, nullptr);
  const int px = drawnsize(size);
  const state::key k{row, px, italic, ch};
  auto found = s_->glyphs.find(k);
  if (found != s_->glyphs.end()) return found->second;
  FT_Face face = s_->open(row);
  if (!face) return nullptr;
  auto g = std::make_shared<glyph>();
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) == 0) {
    // A slant of about 1 in 4.5, near QuickDraw's one pixel every two rows
    // at small sizes without being as steep.
    FT_Matrix slant{0x10000, italic ? 0x3800 : 0, 0, 0x10000};
    FT_Set_Transform(face, &slant, nullptr);
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
      const FT_GlyphSlot slot = face->glyph;
      g->advance = static_cast<int>((slot->advance.x + 32) >> 6);
      const FT_Bitmap& bm = slot->bitmap;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO && bm.buffer) {
        g->left = slot->bitmap_left;
        g->top = slot->bitmap_top;
        g->width = static_cast<int>(bm.width);
        g->rows = static_cast<int>(bm.rows);
        g->ink.assign(static_cast<std::size_t>(g->width) * g->rows, 0);
        for (int y = 0; y < g->rows; ++y) {
          const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
          for (int x = 0; x < g->width; ++x) {
            g->ink[static_cast<std::size_t>(y) * g->width + x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
          }
        }
      }
    }
    FT_Set_Transform(face, nullptr, nullptr);
  }
  if (s_->glyphbytes > state::glyphbudget) {
    s_->glyphs.clear();
    s_->glyphbytes = 0;
  }
  s_->glyphbytes += g->ink.size() + sizeof(glyph) + 64;
  s_->glyphs[k] = g;
  return g;
}

std::vector<std::string> fonts::notes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return {s_->notes.begin(), s_->notes.end()};
}

void fonts::note(const std::string& sentence) {
  std::lock_guard<std::mutex> hold(lock_);
  s_->notes.insert(sentence);
}

std::string fonts::facefile(const std::string& classic) {
  std::lock_guard<std::mutex> hold(lock_);
  const std::size_t row = findrow(classic, nullptr);
  s_->open(row);
  return s_->faces[row].file;
}

}  // namespace render
