// The fonts of a build without FreeType or fontconfig: no face opens, so
// buttons and fields are drawn without their text, and one note says why.
#include <set>

#include "render/fonts.h"

namespace render {

struct fonts::state {
  std::set<std::string> notes{
      "This build has no FreeType and fontconfig: buttons and fields are drawn without text."};
};

fonts::fonts() : s_(std::make_unique<state>()) {}
fonts::~fonts() = default;

metrics fonts::measure(const std::string&, int) { return {}; }

std::shared_ptr<const glyph> fonts::get(const std::string&, int, bool, char32_t) {
  return nullptr;
}

std::vector<std::string> fonts::notes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return {s_->notes.begin(), s_->notes.end()};
}

void fonts::note(const std::string& sentence) {
  std::lock_guard<std::mutex> hold(lock_);
  s_->notes.insert(sentence);
}

std::string fonts::facefile(const std::string&) { return ""; }

}  // namespace render
