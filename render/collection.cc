/*
 * Builds the text that makes a set of stacks into one website: links from stack to stack, search
 * entries and the index page. cardsof supplies a stack's card lists, collectionlinks takes the
 * finished list of stacks and answers each go with a relative URL, and the two free functions
 * write search entries and table rows from JSON text. A stack's position in the list is its
 * identity, so href's index and the order of the summaries must both follow that list. Text that
 * does not parse as JSON gives no search entries, or a row marked as not read.
 */
#include "render/collection.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "render/sitehtml.h"
#include "render/url.h"

namespace render {

// Used both to fill the map and to look names up, so the two sides agree. The path goes first and
// the suffix last: "Disk:Tools.STAK " becomes "tools.stak " in lower case, loses its trailing
// space, and only then ends in ".stak" and is cut to "tools".
std::string stackkey(std::string_view name) {
  const std::size_t colon = name.find_last_of(':');
  if (colon != std::string_view::npos) name = name.substr(colon + 1);
  std::string key = lowered(name);
  while (!key.empty() && key.back() == ' ') key.pop_back();
  // The name must be longer than the suffix, so a stack called just ".stak" keeps its name instead
  // of getting an empty key.
  if (key.size() > 5 && key.compare(key.size() - 5, 5, ".stak") == 0) key.resize(key.size() - 5);
  return key;
}

// Both lists are filled in step, so index k is the same card in each, in the stack's card order.
// Names are lowered here once, and href lowers only the name asked for. The name and site fields
// stay empty for the caller to fill.
collectionstack cardsof(const hcstack::stack& st) {
  collectionstack c;
  for (const hcstack::card& k : st.cards) {
    c.cardnames.push_back(lowered(k.name));
    c.cardids.push_back(k.id);
  }
  return c;
}

collectionlinks::collectionlinks(std::vector<collectionstack> stacks) : stacks_(std::move(stacks)) {
  // emplace leaves an existing key alone, so of two stacks with the same key the one earlier in
  // the list is kept. The map holds indexes into stacks_, so the order of stacks_ must not change
  // after this.
  for (std::size_t k = 0; k < stacks_.size(); ++k) bykey_.emplace(stackkey(stacks_[k].name), k);
}

namespace {

// The site's folder as a URL path, each part percent-encoded.
std::string sitepath(const std::string& site) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = site.find('/', at);
    // Encoding runs on each part by itself so that the slashes between folders remain separators.
    // For "a/b" the first turn takes "a" and moves on to index 2, and the second finds no slash,
    // takes "b" and returns.
    out += urlpart(site.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
    if (slash == std::string::npos) return out;
    out += '/';
    at = slash + 1;
  }
}

}  // namespace

// Finds the target stack by key, then a card in it, then joins the way up, the target's folder and
// the page. From a stack in "disk1/notes" to one in "tools" with no card found, the result is
// "../../tools/index.html".
std::string collectionlinks::href(std::size_t from, const gostatement& g) const {
  if (from >= stacks_.size()) return "";
  std::string key;
  // Home is tested first, so any stack name in the same go is ignored. A go that is neither home
  // nor names a stack gets "".
  if (g.k == gostatement::home) {
    key = "home";
  } else if (!g.stack.empty()) {
    key = stackkey(g.stack);
  } else {
    return "";
  }
  const auto it = bykey_.find(key);
  if (it == bykey_.end()) return "";
  const collectionstack& to = stacks_[it->second];
  // Stays -1 until a card is found, and -1 selects the stack's index page below.
  long card = -1;
  const long n = static_cast<long>(to.cardnames.size());
  switch (g.k) {
    case gostatement::byname:
      // The loop ends as soon as card is set, so among cards with the same name the first in the
      // stack wins.
      for (long k = 0; k < n && card < 0; ++k)
        if (to.cardnames[static_cast<std::size_t>(k)] == lowered(g.name)) card = k;
      break;
    case gostatement::byid:
      for (long k = 0; k < n && card < 0; ++k)
        if (to.cardids[static_cast<std::size_t>(k)] == g.number) card = k;
      break;
    // A go counts cards from 1 and the lists from 0: in a stack of 5 cards, number 5 gives index
    // 4, while 0 and 6 give -1.
    case gostatement::bynumber: card = g.number >= 1 && g.number <= n ? g.number - 1 : -1; break;
    case gostatement::first: card = n > 0 ? 0 : -1; break;
    // With no cards this is -1, the same value as not found, so it needs no test of its own.
    case gostatement::last: card = n - 1; break;
    default: break;
  }
  // From this stack's folder up to the collection's, then down.
  std::string up;
  // One step up for the folder itself and one more for each slash in its path.
  for (std::size_t depth = 1 + std::count(stacks_[from].site.begin(), stacks_[from].site.end(), '/');
       depth > 0; --depth)
    up += "../";
  const std::string page = card >= 0 ? pagename(static_cast<std::size_t>(card), to.cardnames.size())
                                     : std::string("index.html");
  return up + sitepath(to.site) + "/" + page;
}

std::string collectionsearch(const hcstack::stack& st, const collectionstack& where) {
  // The stack's own index, each entry given the stack and its place.
  const nlohmann::json cards = nlohmann::json::parse(searchjson(st), nullptr, false);
  std::string out;
  if (!cards.is_array()) return out;
  const std::string site = sitepath(where.site);
  for (const nlohmann::json& c : cards) {
    // The link has no "../" because it starts from the collection's own folder, unlike those href
    // makes.
    const nlohmann::json entry = {{"href", site + "/" + c.value("page", "")},
                                  {"stack", where.name},
                                  {"number", c.value("number", 0)},
                                  {"name", c.value("name", "")},
                                  {"text", c.value("text", "")}};
    if (!out.empty()) out += ',';
    for (char ch : entry.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)) {
      if (ch == '<') {
        out += "\\u003c";
      } else {
        out += ch;
      }
    }
  }
  return out;
}

namespace {

// Items that are not strings appear in their JSON form, so [128, "Geneva"] gives "128, Geneva".
// Anything but an array, such as the null used for an absent key, gives "".
std::string joined(const nlohmann::json& list) {
  std::string out;
  if (!list.is_array()) return out;
  for (const nlohmann::json& v : list) {
    if (!out.empty()) out += ", ";
    out += v.is_string() ? v.get<std::string>() : v.dump();
  }
  return out;
}

// The externals the scripts call, each said present or missing, then those
// the fork holds that no script calls ("XCMD Name", as the summary has them).
std::string externalscell(const nlohmann::json& j) {
  std::string out;
  std::vector<std::string> called;
  const nlohmann::json list = j.value("called_externals", nlohmann::json());
  if (list.is_array())
    for (const nlohmann::json& c : list) {
      if (!c.is_object() || !c.contains("name") || !c["name"].is_string()) continue;
      const std::string name = c["name"].get<std::string>();
      std::string lower;
      for (char ch : name) lower += (ch >= 'A' && ch <= 'Z') ? char(ch + 32) : ch;
      // Kept in lower case for the second loop, which skips the held externals already listed
      // here.
      called.push_back(lower);
      if (!out.empty()) out += ", ";
      out += name + (c.value("kind", "") == "function" ? "()" : "") +
             (c.value("present", false) ? " (present)" : " (missing)");
    }
  const nlohmann::json held = j.value("externals", nlohmann::json());
  if (held.is_array())
    for (const nlohmann::json& h : held) {
      if (!h.is_string()) continue;
      const std::string text = h.get<std::string>();
      // Drops the kind before the first space: "XCMD Flash" is compared as "flash". Without a
      // space the whole text is the name.
      std::string lower = text.substr(text.find(' ') == std::string::npos ? 0 : text.find(' ') + 1);
      for (char& ch : lower) ch = (ch >= 'A' && ch <= 'Z') ? char(ch + 32) : ch;
      if (std::find(called.begin(), called.end(), lower) != called.end()) continue;
      if (!out.empty()) out += ", ";
      out += text;
    }
  return out;
}

// Has three results: an absent fact arrives as null and gives an empty cell, so an unknown
// checksum is not shown as wrong.
std::string yesno(const nlohmann::json& v, const char* yes, const char* no) {
  return v.is_boolean() ? (v.get<bool>() ? yes : no) : "";
}

// One row of the table: the stack's facts from its summary line.
std::string row(const collectionstack& s, const std::string& summary) {
  const nlohmann::json j = nlohmann::json::parse(summary, nullptr, false);
  std::string r = "<tr><td><a href=\"" + sitepath(s.site) + "/index.html\">" + htmltext(s.name) +
                  "</a><br><small>" + htmltext(s.site) + "</small></td>";
  // Escapes its text and appends it to the row, so the order of the calls below must match the
  // column headings in collectionindex.
  auto cell = [&](const std::string& text) { r += "<td>" + htmltext(text) + "</td>"; };
  if (!j.is_object() || !j.value("readable", false)) {
    // Spans the ten columns that follow the stack's name; it has to change along with the number
    // of cells below.
    r += "<td colspan=\"10\" class=\"unreadable\">not read: " +
         htmltext(j.is_object() ? j.value("error", "") : "") + "</td></tr>\n";
    return r;
  }
  cell(j.value("format_name", "") + " (" + std::to_string(j.value("format", 0)) + ")" +
       (j.contains("created_by") && j["created_by"].is_string()
            ? ", made by " + j["created_by"].get<std::string>()
            : "") +
       (j.contains("modified_by") && j["modified_by"].is_string()
            ? ", changed by " + j["modified_by"].get<std::string>()
            : ""));
  cell(std::to_string(j.value("card_count", 0)));
  cell(std::to_string(j.value("card_width", 0)) + "\u00d7" + std::to_string(j.value("card_height", 0)));
  cell(yesno(j.value("checksum_ok", nlohmann::json()), "right", "wrong"));
  cell(yesno(j.value("private_access", nlohmann::json()), "private", ""));
  cell(std::to_string(j.value("problems", 0)));
  cell(externalscell(j));
  cell(joined(j.value("fonts", nlohmann::json())));
  cell(joined(j.value("missing_icons", nlohmann::json())));
  cell(yesno(j.value("copies_script", nlohmann::json()), "copies its script", ""));
  return r + "</tr>\n";
}

}  // namespace

std::string collectionindex(const std::vector<collectionstack>& stacks,
                            const std::vector<std::string>& summaries) {
  std::string s =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" + std::to_string(stacks.size()) + (stacks.size() == 1 ? " stack" : " stacks") +
      "</title>\n<style>body{font-family:sans-serif;margin:1.2em;background:#eee;color:#111}"
      "table{border-collapse:collapse;background:#fff}td,th{border:1px solid #bbb;padding:.3em .5em;"
      "vertical-align:top;text-align:left;font-size:.9em}.unreadable{color:#a00}</style>\n"
      "</head>\n<body>\n<h1>" + std::to_string(stacks.size()) +
      (stacks.size() == 1 ? " stack" : " stacks") + "</h1>\n"
      "<form class=\"search\" role=\"search\"><label for=\"q\">Find cards in every stack by their "
      "text</label> <input id=\"q\" name=\"q\" type=\"search\" autocomplete=\"off\"> "
      "<span id=\"count\"></span></form>\n<ol id=\"results\"></ol>\n"
      "<table>\n<tr><th>Stack</th><th>Format and versions</th><th>Cards</th><th>Card size</th>"
      "<th>Checksum</th><th>Access</th><th>Problems</th><th>Externals</th><th>Fonts</th>"
      "<th>Icons missing</th><th>Script</th></tr>\n";
  for (std::size_t k = 0; k < stacks.size(); ++k)
    s += row(stacks[k], k < summaries.size() ? summaries[k] : std::string());
  // search.js comes first because it defines the data collection.js searches, and both follow the
  // form so that its elements exist when they run.
  s += "</table>\n<script src=\"search.js\"></script>\n<script src=\"collection.js\"></script>\n"
       "</body>\n</html>\n";
  return s;
}

}  // namespace render
