// Buttons that only go to a card, or only play a sound; the file names of a
// site's pages and pictures.
#include "render/site.h"

#include <cctype>

#include "render/sitehtml.h"

namespace render {

// ---- go statements ---------------------------------------------------------

namespace {


struct token {
  bool quoted = false;
  std::string text;  // lower case unless quoted
};

// Splits one line into words and quoted strings, dropping a "--" comment.
// False when a quote is not closed.
bool tokens(std::string_view line, std::vector<token>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') {
      break;
    } else if (c == '"') {
      const std::size_t end = line.find('"', i + 1);
      if (end == std::string_view::npos) return false;
      out.push_back({true, std::string(line.substr(i + 1, end - i - 1))});
      i = end + 1;
    } else {
      std::size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '"' &&
             !(line[j] == '-' && j + 1 < line.size() && line[j + 1] == '-')) {
        ++j;
      }
      out.push_back({false, lowered(line.substr(i, j - i))});
      i = j;
    }
  }
  return true;
}

bool isword(const token& t, const char* w) { return !t.quoted && t.text == w; }

bool number(const token& t, long& n) {
  if (t.quoted || t.text.empty() || t.text.size() > 9) return false;
  for (char c : t.text) {
    if (c < '0' || c > '9') return false;
  }
  n = std::stol(t.text);
  return true;
}

// A stack's name from tokens: one quoted string, or bare words joined by
// spaces; "" for anything else.
std::string stackname(const std::vector<token>& t, std::size_t from) {
  if (from + 1 == t.size() && t[from].quoted) return t[from].text;
  std::string name;
  for (std::size_t k = from; k < t.size(); ++k) {
    if (t[k].quoted) return "";
    name += (name.empty() ? "" : " ") + t[k].text;
  }
  return name;
}

gostatement goline(std::vector<token> t) {
  gostatement g;
  std::size_t i = 1;  // after "go"
  if (i < t.size() && isword(t[i], "to")) ++i;
  if (i >= t.size()) return g;
  if (i + 1 == t.size() && isword(t[i], "home")) {
    g.k = gostatement::home;
    return g;
  }
  if (isword(t[i], "stack")) {
    g.stack = stackname(t, i + 1);
    if (!g.stack.empty()) g.k = gostatement::stackonly;
    return g;
  }
  // "... of stack X": a card of another stack.
  for (std::size_t k = i + 1; k + 1 < t.size(); ++k) {
    if (!isword(t[k], "of") || !isword(t[k + 1], "stack")) continue;
    g.stack = stackname(t, k + 2);
    if (g.stack.empty()) return g;
    t.resize(k);
    break;
  }
  auto card = [](const token& x) { return isword(x, "card") || isword(x, "cd"); };
  struct {
    const char* word;
    gostatement::kind k;
  } const relative[] = {{"next", gostatement::next},   {"prev", gostatement::prev},
                        {"previous", gostatement::prev}, {"first", gostatement::first},
                        {"last", gostatement::last}};
  for (const auto& r : relative) {
    if (!isword(t[i], r.word)) continue;
    std::size_t j = i + 1;
    if (j < t.size() && card(t[j])) ++j;
    if (j == t.size()) g.k = r.k;
    return g;
  }
  if (!card(t[i])) return g;
  ++i;
  if (i + 1 == t.size() && t[i].quoted) {
    g.k = gostatement::byname;
    g.name = t[i].text;
  } else if (i + 2 == t.size() && isword(t[i], "id") && number(t[i + 1], g.number)) {
    g.k = gostatement::byid;
  } else if (i + 1 == t.size() && number(t[i], g.number)) {
    g.k = gostatement::bynumber;
  } else if (i + 1 == t.size() && !t[i].text.empty() && !(t[i].text[0] >= '0' && t[i].text[0] <= '9') &&
             !isword(t[i], "id") && !isword(t[i], "it") && !isword(t[i], "me") &&
             !isword(t[i], "target") && !isword(t[i], "empty")) {
    // A bare word: no variable was set before it, so it is the name itself.
    g.k = gostatement::byname;
    g.name = t[i].text;
  }
  return g;
}

// The statements of a script's mouseUp handler, as tokens; false when it
// has none or a line of it cannot be split.
bool mouseupbody(const std::string& script, std::vector<std::vector<token>>& body) {
  bool inside = false, closed = false;
  std::size_t at = 0;
  std::vector<token> t;
  while (at <= script.size() && !closed) {
    std::size_t nl = script.find('\n', at);
    if (nl == std::string::npos) nl = script.size();
    const std::string_view line(script.data() + at, nl - at);
    at = nl + 1;
    if (!tokens(line, t)) {
      if (inside) return false;
      continue;
    }
    if (t.empty()) continue;
    if (!inside) {
      if (t.size() == 2 && isword(t[0], "on") && isword(t[1], "mouseup")) inside = true;
      continue;
    }
    if (t.size() == 2 && isword(t[0], "end") && isword(t[1], "mouseup")) {
      closed = true;
      break;
    }
    body.push_back(t);
  }
  return closed && !body.empty();
}
}  // namespace

gostatement plaingo(const std::string& script) {
  std::vector<std::vector<token>> body;
  if (!mouseupbody(script, body)) return {};
  // Before the go only `visual` lines, which can neither fail nor move.
  std::size_t k = 0;
  while (k < body.size() && isword(body[k][0], "visual")) ++k;
  if (k == body.size() || !isword(body[k][0], "go")) return {};
  // After it anything but another move, which would end elsewhere.
  for (std::size_t after = k + 1; after < body.size(); ++after) {
    const token& first = body[after][0];
    if (isword(first, "go") || isword(first, "pop") || isword(first, "find")) return {};
  }
  return goline(body[k]);
}

std::string plainplay(const std::string& script) {
  std::vector<std::vector<token>> body;
  if (!mouseupbody(script, body) || body.size() != 1) return {};
  const std::vector<token>& t = body.front();
  if (t.size() != 2 || !isword(t[0], "play") || t[1].text.empty()) return {};
  // `play stop` stops the sound playing; a bare word that is a keyword of
  // the command is not a name.
  if (!t[1].quoted && (t[1].text == "stop" || t[1].text == "tempo")) return {};
  return t[1].text;
}

long resolvego(const gostatement& g, const hcstack::stack& st, std::size_t from) {
  const long n = static_cast<long>(st.cards.size());
  if (n == 0 || !g.stack.empty()) return -1;
  const long here = static_cast<long>(from);
  switch (g.k) {
    case gostatement::next: return (here + 1) % n;
    case gostatement::prev: return (here + n - 1) % n;
    case gostatement::first: return 0;
    case gostatement::last: return n - 1;
    case gostatement::bynumber: return g.number >= 1 && g.number <= n ? g.number - 1 : -1;
    case gostatement::byid: return st.findcard(static_cast<int>(g.number));
    case gostatement::byname: return st.findcardnamed(g.name);
    case gostatement::stackonly:
    case gostatement::home:
    case gostatement::none: break;
  }
  return -1;
}

// ---- names -----------------------------------------------------------------

namespace {

std::string numbered(const char* stem, std::size_t i, std::size_t count, const char* ext) {
  std::size_t digits = 4;
  for (std::size_t c = count; c >= 10000; c /= 10) ++digits;
  std::string n = std::to_string(i + 1);
  if (n.size() < digits) n.insert(0, digits - n.size(), '0');
  return std::string(stem) + "-" + n + "." + ext;
}

}  // namespace

std::string pagename(std::size_t i, std::size_t count) { return numbered("card", i, count, "html"); }
std::string picturename(std::size_t i, std::size_t count) {
  return numbered("card", i, count, "png");
}
std::string drawnname(std::size_t i, std::size_t count) {
  std::string name = numbered("card", i, count, "png");
  return name.insert(name.size() - 4, "-parts");
}

}  // namespace render
