// The fonts of a build without FreeType or fontconfig: no face opens, so
// buttons and fields are drawn without their text, and one note says why.
#include <set>

#include "render/fonts.h"
#include "render/bitmapfont.h"

namespace render {

struct fonts::state {
  std::set<std::string> notes{
      "This build has no FreeType and fontconfig: buttons and fields are drawn without text."};
};

struct fontsetup {};
std::shared_ptr<fontsetup> newfontsetup() { return std::make_shared<fontsetup>(); }

fonts::fonts(std::shared_ptr<fontsetup>) : s_(std::make_unique<state>()) {}
fonts::~fonts() = default;

// The stack's own bitmap fonts need neither, so they are still drawn.
metrics fonts::measure(const std::string& classic, int size) {
  if (bitmaps_) {
    if (const bitmapfaces::face* f = bitmaps_->find(classic, drawnsize(size))) return f->m;
  }
  return {};
}

const glyph* fonts::get(const std::string& classic, int size, bool italic, char32_t ch) {
  if (bitmaps_ && !italic) {
    if (const bitmapfaces::face* f = bitmaps_->find(classic, drawnsize(size))) {
      return bitmaps_->glyphof(*f, ch);
    }
  }
  return nullptr;
}

std::vector<std::string> fonts::notes() const {
  return {s_->notes.begin(), s_->notes.end()};
}

void fonts::note(const std::string& sentence) {
  s_->notes.insert(sentence);
}

std::string fonts::facefile(const std::string&) { return ""; }

}  // namespace render
