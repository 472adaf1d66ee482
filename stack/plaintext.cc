// The plain-text listing: the header facts, then card by card in stack
// order each card's texts under their part's name and id, then every script
// under the object it belongs to. Texts and scripts are indented by four
// spaces, so that no line of the stack's own can pass for a heading.
#include <unordered_map>

#include "stack/export.h"

namespace hcstack {

namespace {

void indented(std::string& out, const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::size_t end = nl == std::string::npos ? text.size() : nl;
    if (end > at) out += "    " + text.substr(at, end - at);
    out += '\n';
    at = end + 1;
  }
}

std::string count(std::size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string partlabel(const part& p) {
  return std::string(p.type == parttype::button ? "button " : "field ") + quoted(p.name) +
         " (id " + std::to_string(p.id) + ")";
}

// "background "Main" (id 2000)", or without the name when it has none.
// (Appended piece by piece: g++ 12 at -O2 warns wrongly about the
// concatenating form.)
std::string layerlabel(const std::string& kind, const layer& l) {
  std::string s = kind;
  if (!l.name.empty()) {
    s += ' ';
    s += quoted(l.name);
  }
  s += " (id ";
  s += std::to_string(l.id);
  s += ')';
  return s;
}

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
  return s;
}

void scripts(std::string& out, const std::string& owner, const layer& l) {
  if (!l.script.empty()) {
    out += "script of " + owner + ":\n";
    indented(out, l.script);
  }
  for (const part& p : l.parts)
    if (!p.script.empty()) {
      out += "script of " + partlabel(p) + " of " + owner + ":\n";
      indented(out, p.script);
    }
}

}  // namespace

std::string totext(const stack& s, const std::string& file) {
  const header& h = s.head;
  std::string out;
  out += "stack " + quoted(file) + "\n";
  out += "format " + std::to_string(h.format) + (h.old_layout ? " (1.x)" : " (2.x)") + "\n";
  auto ver = [&](const char* what, const version& v) {
    if (v.word) out += std::string(what) + " " + v.str() + "\n";
  };
  ver("created by HyperCard", h.created_by);
  ver("last compacted by HyperCard", h.compacted_by);
  ver("modified since compacting by HyperCard", h.modified_since_compacting_by);
  ver("last modified by HyperCard", h.modified_by);
  out += "card size " + std::to_string(h.card_width) + "x" + std::to_string(h.card_height) + "\n";
  if (h.private_access)
    out += "private access: the header is encrypted\n";
  else
    out += "user level " + std::to_string(h.user_level) + "\n";
  std::vector<std::string> flags;
  if (h.cant_peek) flags.push_back("cantPeek");
  if (h.cant_abort) flags.push_back("cantAbort");
  if (h.cant_delete) flags.push_back("cantDelete");
  if (h.cant_modify) flags.push_back("cantModify");
  if (!flags.empty()) out += "flags " + join(flags) + "\n";
  out += std::string("checksum ") + (h.checksum_ok ? "ok" : "wrong") + "\n";
  out += count(s.cards.size(), "card") + ", " + count(s.backgrounds.size(), "background") + "\n";
  if (!s.fonts.empty()) {
    std::vector<std::string> f;
    for (const font& x : s.fonts) f.push_back(std::to_string(x.id) + " " + x.name);
    out += "fonts " + join(f) + "\n";
  }
  out += count(s.problems.size(), "problem") + "\n";

  auto texts = [&](const layer& l) {
    for (const part& p : l.parts)
      if (p.text) {
        out += partlabel(p) + ":\n";
        indented(out, p.text->text);
      }
  };
  // Background parts by id, for the cards' texts of background fields.
  std::vector<std::unordered_map<int, const part*>> bgparts(s.backgrounds.size());
  std::unordered_map<int, std::size_t> bgindex;
  for (std::size_t k = 0; k < s.backgrounds.size(); ++k) {
    bgindex.emplace(s.backgrounds[k].id, k);
    for (const part& p : s.backgrounds[k].parts) bgparts[k].emplace(p.id, &p);
  }
  for (std::size_t k = 0; k < s.backgrounds.size(); ++k) {
    const background& b = s.backgrounds[k];
    out += "\nbackground " + std::to_string(k + 1) + " of " + std::to_string(s.backgrounds.size());
    if (!b.name.empty()) out += ", " + quoted(b.name);
    out += " (id " + std::to_string(b.id) + ")\n";
    texts(b);
  }
  for (const card& c : s.cards) {
    out += "\ncard " + std::to_string(c.number) + " of " + std::to_string(s.cards.size());
    if (!c.name.empty()) out += ", " + quoted(c.name);
    out += " (id " + std::to_string(c.id) + "), background " + std::to_string(c.background) + "\n";
    auto found = bgindex.find(c.background);
    long bg = found == bgindex.end() ? -1 : static_cast<long>(found->second);
    for (const bgtext& t : c.background_text) {
      const part* p = nullptr;
      if (bg >= 0) {
        const auto& m = bgparts[static_cast<std::size_t>(bg)];
        auto it = m.find(t.part);
        if (it != m.end()) p = it->second;
      }
      out += "background " + (p ? partlabel(*p) : "part (id " + std::to_string(t.part) + ")") +
             (t.stale ? " (stale)" : "") + ":\n";
      indented(out, t.text.text);
    }
    texts(c);
  }

  out += "\nscripts\n";
  if (!h.script.empty()) {
    out += "script of the stack:\n";
    indented(out, h.script);
  }
  for (const background& b : s.backgrounds) scripts(out, layerlabel("background", b), b);
  for (const card& c : s.cards)
    scripts(out, layerlabel("card " + std::to_string(c.number), c), c);

  if (!s.problems.empty()) {
    out += "\nproblems\n";
    for (const problem& p : s.problems)
      out += (p.block.empty() ? std::string() : p.block + " ") + "at " + std::to_string(p.offset) +
             ": " + p.message + "\n";
  }
  return out;
}

void writetext(const stack& s, const std::string& file, const sink& out) { out(totext(s, file)); }

}  // namespace hcstack
