/*
 * Gathers one stack's header, counts and outside facts into a single ordered JSON object, then
 * prints it as JSON text or as a CSV row, so both forms draw on the same values. summaryof builds
 * the object, and the CSV side looks up its keys by the names in columns, which must therefore
 * match. The script check is separate: it folds each script's text and searches it for fixed
 * phrases. No state is kept between calls.
 */
#include "stack/summary.h"

#include <nlohmann/json.hpp>

namespace hcstack {

namespace {

using nlohmann::ordered_json;

// The text lower-cased (ASCII) with every run of blanks, tabs and line ends
// made one space.
std::string folded(const std::string& script) {
  // A blank is only remembered, and written once a later character follows, so leading and
  // trailing blanks vanish: "  Set\t the " gives "set the".
  std::string out;
  out.reserve(script.size());
  bool blank = false;
  for (char c : script) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
  }
  return out;
}

bool copies(const std::string& script) {
  if (script.empty()) return false;
  const std::string f = folded(script);
  // Both phrases must occur in the same script, in either order; setting a script alone does not
  // count.
  if (f.find("set the script of") == std::string::npos) return false;
  return f.find("the script of this stack") != std::string::npos ||
         f.find("the script of me") != std::string::npos;
}

ordered_json textornull(const std::string& s) { return s.empty() ? ordered_json(nullptr) : ordered_json(s); }

ordered_json summaryof(const stack& s, const std::string& file, const summaryfacts& facts,
                       const std::string& error) {
  ordered_json j;
  j["schema"] = "hcsummary/1";
  j["file"] = file;
  j["name"] = facts.name;
  const bool readable = error.empty() && s.isstack;
  j["readable"] = readable;
  // The caller's error wins over the first problem, and the fixed text covers an empty problem
  // list, where front() would be invalid. Later keys stay absent.
  if (!readable) {
    j["error"] = !error.empty() ? error
                 : s.problems.empty() ? std::string("not a stack")
                                      : base::problemtext(s.problems.front());
    return j;
  }
  const header& h = s.head;
  j["format"] = h.format;
  j["format_name"] = h.old_layout ? "1.x" : "2.x";
  j["created_by"] = textornull(h.created_by.str());
  j["modified_by"] = textornull(h.modified_by.str());
  // Counts the cards held in s, so the stack must be read with its cards kept; with keepcards
  // false this would be 0.
  j["card_count"] = s.cards.size();
  j["card_width"] = h.card_width;
  j["card_height"] = h.card_height;
  j["checksum_ok"] = h.checksum_ok;
  j["private_access"] = h.private_access;
  j["problems"] = s.problems.size() + facts.otherproblems;
  j["wrapper"] = facts.wrapper;
  j["resource_fork"] = textornull(facts.resourcefork);
  j["externals"] = facts.externals;
  ordered_json called = ordered_json::array();
  ordered_json missing = ordered_json::array();
  for (const calledexternal& c : facts.called) {
    called.push_back({{"name", c.name}, {"kind", c.function ? "function" : "command"},
                      {"present", c.present}});
    if (!c.present) missing.push_back(c.name);
  }
  j["called_externals"] = called;
  j["missing_externals"] = missing;
  ordered_json fonts = ordered_json::array();
  for (const font& f : s.fonts) fonts.push_back(f.name);
  j["fonts"] = fonts;
  j["fork_fonts"] = facts.forkfonts;
  j["missing_icons"] = facts.missingicons;
  j["copies_script"] = copiesscript(s);
  return j;
}

// Sets the order of the CSV cells for header and rows alike.
const char* const columns[] = {"file", "name", "readable", "error", "format", "format_name",
                               "created_by", "modified_by", "card_count", "card_width",
                               "card_height", "checksum_ok", "private_access", "problems",
                               "wrapper", "resource_fork", "externals", "fonts", "fork_fonts",
                               "missing_icons", "copies_script", "called_externals",
                               "missing_externals"};

std::string cell(const ordered_json& v) {
  std::string text;
  if (v.is_null()) {
    text = "";
  } else if (v.is_string()) {
    text = v.get<std::string>();
  } else if (v.is_array()) {
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (k) text += "; ";
      const ordered_json& e = v[k];
      if (e.is_object() && e.contains("name")) {
        // A called external: Name, or Name() for a function, and whether it is there.
        text += e["name"].get<std::string>() + (e.value("kind", "") == "function" ? "()" : "") +
                (e.value("present", false) ? " (present)" : " (missing)");
      } else {
        text += e.is_string() ? e.get<std::string>() : e.dump();
      }
    }
  } else {
    text = v.dump();
  }
  // A quote inside a quoted cell is doubled: say "hi" becomes "say ""hi""".
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q.push_back('"');
    q.push_back(c);
  }
  return q + "\"";
}

}  // namespace

bool copiesscript(const stack& s) {
  if (copies(s.head.script)) return true;
  auto layercopies = [](const layer& l) {
    if (copies(l.script)) return true;
    for (const part& p : l.parts)
      if (copies(p.script)) return true;
    return false;
  };
  for (const auto& b : s.backgrounds)
    if (layercopies(b)) return true;
  for (const auto& c : s.cards)
    if (layercopies(c)) return true;
  return false;
}

std::string summaryjson(const stack& s, const std::string& file, const summaryfacts& facts,
                        const std::string& error) {
  // -1 keeps the object on one line; the replace handler puts U+FFFD for invalid UTF-8, where the
  // default would throw.
  return summaryof(s, file, facts, error).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string summarycsvheader() {
  std::string line;
  for (const char* c : columns) line += (line.empty() ? "" : ",") + std::string(c);
  return line + "\n";
}

std::string summarycsv(const stack& s, const std::string& file, const summaryfacts& facts,
                       const std::string& error) {
  const ordered_json j = summaryof(s, file, facts, error);
  std::string line;
  // A flag is needed because the first cell may be empty, so an empty line does not prove that no
  // cell was written.
  bool first = true;
  for (const char* c : columns) {
    if (!first) line += ",";
    first = false;
    // An absent key still gets its comma, keeping an unreadable stack's row aligned with the
    // header; operator[] on a const object requires the key to exist.
    if (j.contains(c)) line += cell(j[c]);
  }
  return line + "\n";
}

}  // namespace hcstack
