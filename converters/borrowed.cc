/*
 * Finds the icons and sounds that a stack uses but another file's resource fork supplies. Scripts
 * are cut into tokens and searched for `play` and a name, while icon ids come from the buttons of
 * backgrounds and cards. Both are gathered in sets, which drop duplicates and fix the order, and
 * then looked up through the fork chain. What the stack's own file supplies is left out.
 */
#include "converters/borrowed.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "talk/lex.h"

namespace convert {

namespace {

// `play NAME` in one script: NAME a string or a word, but `play stop`.
void playedin(const std::string& script, std::set<std::string>& names) {
  const std::vector<talk::token> t = talk::lex(script);
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].kind != talk::tokkind::word || !talk::is(t[i], "play")) continue;
    const talk::token& n = t[i + 1];
    // Only the bare word is the command to stop; a quoted "stop" is kept as a sound's name.
    if (n.kind == talk::tokkind::word && talk::is(n, "stop")) continue;
    if (n.kind != talk::tokkind::string && n.kind != talk::tokkind::word) continue;
    std::string name(n.text);
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!name.empty()) names.insert(std::move(name));
  }
}

}  // namespace

std::vector<std::string> soundsplayed(const hcstack::stack& s) {
  std::set<std::string> names;
  playedin(s.head.script, names);
  auto layer = [&](const hcstack::layer& l) {
    playedin(l.script, names);
    for (const hcstack::part& p : l.parts) playedin(p.script, names);
  };
  for (const auto& b : s.backgrounds) layer(b);
  for (const auto& c : s.cards) layer(c);
  return {names.begin(), names.end()};
}

std::vector<borrowed> borrowedresources(const hcstack::stack& s,
                                        const resource::forkchain& chain,
                                        const std::string& ownfile) {
  std::set<std::int16_t> icons;
  auto usedby = [&](const hcstack::layer& l) {
    // The range is checked before the cast, as narrowing would turn an icon of 65537 into id 1.
    for (const hcstack::part& p : l.parts)
      if (p.type == hcstack::parttype::button && p.style != int(hcstack::partstyle::popup) &&
          p.icon != 0 && p.icon >= -32768 && p.icon <= 32767)
        icons.insert(static_cast<std::int16_t>(p.icon));
  };
  for (const auto& b : s.backgrounds) usedby(b);
  for (const auto& c : s.cards) usedby(c);
  std::vector<borrowed> found;
  for (std::int16_t id : icons) {
    std::string file;
    const resource::entry* e = chain.find("ICON", id, &file);
    if (e != nullptr && file != ownfile) found.push_back({file, e});
  }
  for (const std::string& name : soundsplayed(s)) {
    std::string file;
    const resource::entry* e = chain.findnamed("snd ", name, &file);
    if (e != nullptr && file != ownfile) found.push_back({file, e});
  }
  // Grouped by file in the order the files were given.
  const std::vector<std::string> files = chain.files();
  auto rank = [&](const std::string& f) {
    return std::find(files.begin(), files.end(), f) - files.begin();
  };
  // Must be stable: within one file it keeps icons by id, then sounds by name, as they were added.
  std::stable_sort(found.begin(), found.end(),
                   [&](const borrowed& a, const borrowed& b) { return rank(a.file) < rank(b.file); });
  return found;
}

}  // namespace convert
