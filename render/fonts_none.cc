// The fonts of a build without FreeType or fontconfig: no face opens, so
// buttons and fields are drawn without their text, and one note says why,
// but for the stack's own bitmap faces and recorded strikes (strikes.h).
#include <set>

#include "render/fonts.h"
#include "render/bitmapfont.h"
#include "render/strikes.h"

namespace render {

namespace {
const char* const nofaces =
    "This build has no FreeType and fontconfig: buttons and fields are drawn without text.";
}  // namespace

struct fonts::state {
  std::set<std::string> notes{nofaces};
};

struct fontsetup {};
std::shared_ptr<fontsetup> newfontsetup() { return std::make_shared<fontsetup>(); }
std::shared_ptr<fontsetup> earlyfontsetup() { return newfontsetup(); }

fonts::fonts(std::shared_ptr<fontsetup>) : s_(std::make_unique<state>()) {}
fonts::~fonts() = default;

// The stack's own bitmap fonts need neither, so they are still drawn.
bool fonts::ownface(const std::string& classic, int size) const {
  return bitmaps_ && bitmaps_->find(classic, drawnsize(size)) != nullptr;
}

metrics fonts::facemeasure(const std::string& classic, int size) {
  if (bitmaps_) {
    if (const bitmapfaces::face* f = bitmaps_->find(classic, drawnsize(size))) return f->m;
  }
  return {};
}

const glyph* fonts::faceget(const std::string& classic, int size, bool italic, char32_t ch) {
  if (bitmaps_ && !italic) {
    if (const bitmapfaces::face* f = bitmaps_->find(classic, drawnsize(size))) {
      return bitmaps_->glyphof(*f, ch);
    }
  }
  return nullptr;
}

// With recorded strikes the text is drawn, so the note of the build is left out.
std::vector<std::string> fonts::notes() const {
  std::vector<std::string> out;
  for (const std::string& n : s_->notes) {
    if (n != nofaces || !strikes_ || strikes_->empty()) out.push_back(n);
  }
  return out;
}

void fonts::note(const std::string& sentence) {
  s_->notes.insert(sentence);
}

std::string fonts::facefile(const std::string&) { return ""; }

}  // namespace render
