#include "render/fonts.h"
#include "render/bitmapfont.h"

#include "base/workers.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>

namespace render {

namespace {

bool samefamily(const std::string& a, const char* b) {
  auto squeeze = [](std::string_view s) {
    std::string out;
    for (char c : s) {
      if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
  };
  return squeeze(a) == squeeze(b);
}

}  // namespace

using glyphkey = std::tuple<std::size_t, int, bool, char32_t>;

// Rendered glyphs by face row, size, slant and character, kept up to a
// budget of bytes; past it the cache starts again.
class glyphcache {
 public:
  const std::shared_ptr<const glyph>* find(const glyphkey& k) const {
    const auto found = glyphs_.find(k);
    return found == glyphs_.end() ? nullptr : &found->second;
  }
  void put(const glyphkey& k, const std::shared_ptr<const glyph>& g) {
    if (bytes_ > budget) {
      glyphs_.clear();
      bytes_ = 0;
    }
    if (glyphs_.emplace(k, g).second) bytes_ += g->ink.size() + sizeof(glyph) + 64;
  }

 private:
  static constexpr std::size_t budget = 16u << 20;
  std::map<glyphkey, std::shared_ptr<const glyph>> glyphs_;
  std::size_t bytes_ = 0;
};

// fontconfig's set-up, read on first use (the slow part of starting fonts);
// each row of the name table matched through it once for all the threads,
// and the glyphs any thread rendered, for the others to take rather than
// render again (a face's glyph is the same bits whichever thread opens it).
struct fontsetup {
  std::once_flag once;
  FcConfig* config = nullptr;  // nullptr: it could not be read
  FcConfig* get() {
    std::call_once(once, [this] { config = FcInitLoadConfigAndFonts(); });
    return config;
  }
  ~fontsetup() {
    if (reader.joinable()) reader.join();
    if (config) FcConfigDestroy(config);
  }
  std::thread reader;  // earlyfontsetup's, reading it

  // The face a row is drawn with, and what is to be said of it.
  struct match {
    bool tried = false;
    bool found = false;  // fontconfig gave a face
    std::string file;
    int index = 0;
    std::vector<std::string> notes;
  };
  // The row's match, made on first use; it is not changed after.
  const match& find(std::size_t row);

  std::shared_ptr<const glyph> takeglyph(const glyphkey& k) {
    std::lock_guard held(drawing);
    const std::shared_ptr<const glyph>* g = glyphs.find(k);
    return g ? *g : nullptr;
  }
  void giveglyph(const glyphkey& k, const std::shared_ptr<const glyph>& g) {
    std::lock_guard held(drawing);
    glyphs.put(k, g);
  }

 private:
  std::mutex matching;
  std::vector<match> matches = std::vector<match>(facetable().size());
  std::mutex drawing;
  glyphcache glyphs;
};

const fontsetup::match& fontsetup::find(std::size_t row) {
  std::lock_guard held(matching);
  match& m = matches[row];
  if (m.tried) return m;
  m.tried = true;
  const facechoice& want = facetable()[row];
  FcPattern* pat = FcPatternCreate();
  if (!pat) return m;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(want.family));
  FcPatternAddInteger(pat, FC_WEIGHT, want.heavy ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddInteger(pat, FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(config, pat, &result);
  FcPatternDestroy(pat);
  const std::string who = want.classic[0] ? std::string(want.classic) : "the fallback";
  if (!found) {
    m.notes.push_back("No face is installed for " + who + " (" + want.family +
                      "): its text is not drawn.");
    return m;
  }
  m.found = true;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  FcPatternGetString(found, FC_FILE, 0, &file);
  FcPatternGetString(found, FC_FAMILY, 0, &family);
  FcPatternGetInteger(found, FC_INDEX, 0, &m.index);
  if (file) m.file = reinterpret_cast<const char*>(file);
  const std::string got = family ? reinterpret_cast<const char*>(family) : "";
  if (!family || !samefamily(got, want.family)) {
    m.notes.push_back(std::string(want.family) + " (for " + who + ") is not installed: drawn in " +
                      (got.empty() ? std::string("another face") : got) + ".");
  }
  FcPatternDestroy(found);
  return m;
}

std::shared_ptr<fontsetup> newfontsetup() { return std::make_shared<fontsetup>(); }

std::shared_ptr<fontsetup> earlyfontsetup() {
  auto s = std::make_shared<fontsetup>();
  try {
    const base::heldsignals held;
    // The set-up joins the thread before it goes, so the pointer outlives it.
    s->reader = std::thread([p = s.get()] { p->get(); });
  } catch (const std::system_error&) {
  }
  return s;
}

struct fonts::state {
  FT_Library lib = nullptr;
  std::shared_ptr<fontsetup> setup;
  FcConfig* config = nullptr;
  struct openface {
    bool tried = false;
    FT_Face face = nullptr;
    std::string file;
  };
  std::vector<openface> faces;  // one per table row
  std::set<std::string> notes;
  glyphcache glyphs;  // this thread's, looked in first
  std::map<std::pair<std::size_t, int>, metrics> sizes;

  bool started = false;

  explicit state(std::shared_ptr<fontsetup> s)
      : setup(s ? std::move(s) : newfontsetup()), faces(facetable().size()) {}

  // FreeType and fontconfig are started on the first face asked for, so a
  // run that draws no text never reads the font set-up.
  void start() {
    if (started) return;
    started = true;
    if (FT_Init_FreeType(&lib) != 0) {
      lib = nullptr;
      notes.insert("FreeType could not be started: no text is drawn.");
    }
    config = setup->get();
    if (config == nullptr) notes.insert("fontconfig could not be started: no text is drawn.");
  }
  ~state() {
    for (auto& f : faces) {
      if (f.face) FT_Done_Face(f.face);
    }
    if (lib) FT_Done_FreeType(lib);
  }

  // The face for a table row, opened on first use; nullptr when none can be.
  FT_Face open(std::size_t row) {
    openface& of = faces[row];
    if (of.tried) return of.face;
    of.tried = true;
    start();
    if (!lib || !config) return nullptr;
    const fontsetup::match& m = setup->find(row);
    notes.insert(m.notes.begin(), m.notes.end());
    if (!m.found) return nullptr;
    of.file = m.file;
    if (of.file.empty() || FT_New_Face(lib, of.file.c_str(), m.index, &of.face) != 0) {
      of.face = nullptr;
      const facechoice& want = facetable()[row];
      const std::string who = want.classic[0] ? std::string(want.classic) : "the fallback";
      notes.insert("The face for " + who + " could not be opened: its text is not drawn.");
    }
    return of.face;
  }
};

fonts::fonts(std::shared_ptr<fontsetup> setup) : s_(std::make_unique<state>(std::move(setup))) {}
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

bool fonts::ownface(const std::string& classic, int size) const {
  return bitmaps_ && bitmaps_->find(classic, drawnsize(size)) != nullptr;
}

metrics fonts::facemeasure(const std::string& classic, int size) {
  if (bitmaps_) {
    if (const bitmapfaces::face* f = bitmaps_->find(classic, drawnsize(size))) return f->m;
  }
  bool known = true;
  const std::size_t row = facerow(classic, &known);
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

namespace {

// A glyph of the face at px pixels, one bit a pixel.
std::shared_ptr<const glyph> render(FT_Face face, int px, bool italic, char32_t ch) {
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
  return g;
}

}  // namespace

const glyph* fonts::faceget(const std::string& classic, int size, bool italic, char32_t ch) {
  if (bitmaps_ && !italic) {
    if (const bitmapfaces::face* f = bitmaps_->find(classic, drawnsize(size))) {
      return bitmaps_->glyphof(*f, ch);
    }
  }
  const std::size_t row = facerow(classic, nullptr);
  const int px = drawnsize(size);
  const glyphkey k{row, px, italic, ch};
  if (const std::shared_ptr<const glyph>* kept = s_->glyphs.find(k)) return kept->get();
  std::shared_ptr<const glyph> g = s_->setup->takeglyph(k);
  if (!g) {
    FT_Face face = s_->open(row);
    if (!face) return nullptr;
    g = render(face, px, italic, ch);
    s_->setup->giveglyph(k, g);
  }
  s_->glyphs.put(k, g);
  return g.get();
}

std::vector<std::string> fonts::notes() const {
  return {s_->notes.begin(), s_->notes.end()};
}

void fonts::note(const std::string& sentence) {
  s_->notes.insert(sentence);
}

std::string fonts::facefile(const std::string& classic) {
  const std::size_t row = facerow(classic, nullptr);
  s_->open(row);
  return s_->faces[row].file;
}

}  // namespace render
