// The plain-text listing: the header facts, then card by card in stack
// order each card's texts under their part's name and id (a button with a
// name and no text is listed by its heading alone), then every script
// under the object it belongs to. Texts and scripts are indented by four
// spaces, so that no line of the stack's own can pass for a heading. Names
// (of the stack's file, cards, backgrounds, parts, fonts) stand in headings,
// so a control byte in one (a CR that would start a fake heading, an ESC for
// the terminal) is shown as \xNN, as the diagnostics show it. The listing
// goes out as it is made, a piece at a time.
#include <unordered_map>

#include "base/diag.h"
#include "stack/export.h"

namespace hcstack {

namespace {


std::string count(std::size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string quoted(const std::string& s) { return "\"" + base::showcontrol(s) + "\""; }

// What is made so far, handed on in pieces of about 64 KiB.
class pieces {
 public:
  explicit pieces(const sink& out) : out_(out) {}
  pieces(const pieces&) = delete;
  pieces& operator=(const pieces&) = delete;
  std::string& text() { return text_; }
  void maybeflush() {
    if (text_.size() >= 65536) flush();
  }
  void flush() {
    if (!text_.empty()) out_(text_);
    text_.clear();
  }

 private:
  const sink& out_;
  std::string text_;
};

// A line longer than the pieces goes out a piece at a time too.
void indented(pieces& into, const std::string& text) {
  constexpr std::size_t piece = 65536;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::size_t end = nl == std::string::npos ? text.size() : nl;
    if (end > at) into.text().append("    ");
    while (end - at > piece) {
      into.text().append(text, at, piece);
      at += piece;
      into.maybeflush();
    }
    into.text().append(text, at, end - at).push_back('\n');
    at = end + 1;
    into.maybeflush();
  }
}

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

void scripts(pieces& into, const std::string& owner, const layer& l) {
  if (!l.script.empty()) {
    into.text() += "script of " + owner + ":\n";
    indented(into, l.script);
  }
  for (const part& p : l.parts)
    if (!p.script.empty()) {
      into.text() += "script of " + partlabel(p) + " of " + owner + ":\n";
      indented(into, p.script);
    }
}

// The header facts, the counts and the fonts.
void headerlines(std::string& out, const stack& s, const std::string& file) {
  const header& h = s.head;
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
    for (const font& x : s.fonts) f.push_back(std::to_string(x.id) + " " + base::showcontrol(x.name));
    out += "fonts " + join(f) + "\n";
  }
  out += count(s.problems.size(), "problem") + "\n";
}

// Each background's texts, then each card's: its texts for background
// fields, then its own.
void layertexts(pieces& into, const stack& s) {
  std::string& out = into.text();
  auto texts = [&](const layer& l) {
    for (const part& p : l.parts)
      if (p.text) {
        out += partlabel(p) + ":\n";
        indented(into, p.text->text);
      } else if (p.type == parttype::button && !p.name.empty()) {
        out += partlabel(p) + "\n";  // its name is its text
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
      indented(into, t.text.text);
    }
    texts(c);
    into.maybeflush();
  }
}

}  // namespace

void writetext(const stack& s, const std::string& file, const sink& sunk) {
  const header& h = s.head;
  pieces into(sunk);
  std::string& out = into.text();
  headerlines(out, s, file);
  layertexts(into, s);
  out += "\nscripts\n";
  if (!h.script.empty()) {
    out += "script of the stack:\n";
    indented(into, h.script);
  }
  for (const background& b : s.backgrounds) scripts(into, layerlabel("background", b), b);
  for (const card& c : s.cards)
    scripts(into, layerlabel("card " + std::to_string(c.number), c), c);

  if (!s.problems.empty()) {
    out += "\nproblems\n";
    for (const problem& p : s.problems) out += base::showcontrol(base::problemtext(p)) + "\n";
  }
  into.flush();
}

std::string totext(const stack& s, const std::string& file) {
  std::string whole;
  writetext(s, file, [&](std::string_view v) { whole.append(v); });
  return whole;
}

void writetext(const stack& s, const std::string& file, const sink& out, const extras&) {
  writetext(s, file, out);
}

}  // namespace hcstack
