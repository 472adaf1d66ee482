/*
 * Gathers the scripts of a HyperCard stack, has them parsed and audited, and writes the result as
 * JSON, as plain text or as reprinted source. scriptsofstack fills in the texts only; auditscripts
 * must then run before a report is made, since the reports read each script's tree and audit side
 * by side. A call that no handler of its kind in the gathered scripts answers is listed as
 * unhandled, and the map from externalsinfork tells which of those names the resource fork
 * supplies. unhandledcalls goes through the same steps by itself and returns just the names.
 */
#include "talk/report.h"

#include <nlohmann/json.hpp>

#include <set>
#include <utility>

#include "base/bytes.h"
#include "base/text.h"
#include "resource/fork.h"
#include "talk/parse.h"
#include "talk/print.h"

namespace talk {

using nlohmann::ordered_json;

// Maps the name of each external command or function to its resource type. The reports look names
// up through lowername, so the keys are made with it too; it folds ASCII letters only, and the Mac
// Roman name is turned into UTF-8 first. Resources without a name are passed over. If two names
// fold to the same key, the later entry wins.
std::map<std::string, std::string> externalsinfork(const std::string& rsrc) {
  std::map<std::string, std::string> out;
  resource::forkmap map = resource::readfork(base::bytes(rsrc));
  for (const resource::entry& e : map.entries)
    if ((e.type == "XCMD" || e.type == "XFCN") && e.hasname)
      out[talk::lowername(base::macromantoutf8(e.name))] = e.type;
  return out;
}

// The order is the stack, then each background followed by its parts, then each card followed by
// its parts; the reports keep it. Tree and audit are left empty for auditscripts to fill.
std::vector<scriptof> scriptsofstack(const hcstack::stack& s) {
  std::vector<scriptof> out;
  auto add = [&](std::string object, const std::string& name, const std::string& text) {
    // An object whose script is empty or only white space gets no entry, so it does not show up in
    // a report.
    if (text.find_first_not_of(" \t\n\r") == std::string::npos) return;
    out.push_back({std::move(object), name, text, {}, {}});
  };
  add("stack", "", s.head.script);
  // Part ids are given together with their layer and owner, as in `card button id 3 of card id
  // 12`. Backgrounds and cards both pass as a layer, so one loop serves the two.
  auto parts = [&](const hcstack::layer& l, const std::string& layer, const std::string& of) {
    for (const hcstack::part& p : l.parts)
      add(layer + (p.type == hcstack::parttype::button ? " button id " : " field id ") +
              std::to_string(p.id) + " of " + of,
          p.name, p.script);
  };
  for (const hcstack::background& b : s.backgrounds) {
    std::string of = "bkgnd id " + std::to_string(b.id);
    add(of, b.name, b.script);
    parts(b, "bkgnd", of);
  }
  for (const hcstack::card& c : s.cards) {
    std::string of = "card id " + std::to_string(c.id);
    add(of, c.name, c.script);
    parts(c, "card", of);
  }
  return out;
}

namespace {

const char* kindname(talk::handlerkind k) {
  switch (k) {
    case talk::handlerkind::on: return "on";
    case talk::handlerkind::function: return "function";
    case talk::handlerkind::loose: return "outside";
  }
  return "";
}

// Declared ahead because stmtjson and treejson call each other for nested blocks.
ordered_json treejson(const talk::script& s, const std::vector<talk::stmt>& body);

// Every kind gets line and kind, and the switch adds what else it carries. Expressions go in as
// shape strings, not as nested JSON.
ordered_json stmtjson(const talk::script& s, const talk::stmt& st) {
  // Indexed by the enum's number without a check, so the names must stay in the order in which
  // stmtkind declares its values. The same holds for loops and repeatkind.
  static const char* const kinds[] = {"command", "if", "repeat", "exit repeat", "next repeat",
                                      "exit", "exit to HyperCard", "pass", "return", "global",
                                      "unparsed"};
  static const char* const loops[] = {"forever", "count", "while", "until", "with"};
  ordered_json j;
  j["line"] = st.line;
  j["kind"] = kinds[static_cast<int>(st.kind)];
  switch (st.kind) {
    case talk::stmtkind::command: {
      j["name"] = st.name;
      j["builtin"] = st.builtin;
      ordered_json args = ordered_json::array();
      // A null value marks an argument that is a key alone. The library makes a list of pairs that
      // each start with a string into an object, so this adds one object per argument.
      for (const talk::arg& a : st.args)
        args.push_back({{"key", a.key},
                        {"value", a.value == talk::noexpr ? ordered_json(nullptr)
                                                          : ordered_json(talk::shape(s, a.value))}});
      j["args"] = args;
      break;
    }
    case talk::stmtkind::if_:
      j["condition"] = talk::shape(s, st.value);
      j["then"] = treejson(s, st.body);
      // Present even without an else part, then as an empty array. An `else if` shows as an array
      // holding one `if`.
      j["else"] = treejson(s, st.orelse);
      break;
    case talk::stmtkind::repeat:
      j["loop"] = loops[static_cast<int>(st.loop)];
      // A `with` loop has a start and an end in place of a single value. A loop without an
      // expression leaves the value key out, where an argument or a `return` would have null.
      if (st.loop == talk::repeatkind::with) {
        j["variable"] = st.var;
        j["from"] = talk::shape(s, st.value);
        j["down"] = st.down;
        j["to"] = talk::shape(s, st.limit);
      } else if (st.value != talk::noexpr) {
        j["value"] = talk::shape(s, st.value);
      }
      j["body"] = treejson(s, st.body);
      break;
    case talk::stmtkind::exithandler:
    case talk::stmtkind::pass:
      j["name"] = st.name;
      break;
    case talk::stmtkind::return_:
      j["value"] = st.value == talk::noexpr ? ordered_json(nullptr) : ordered_json(talk::shape(s, st.value));
      break;
    case talk::stmtkind::global:
      j["names"] = st.names;
      break;
    case talk::stmtkind::unparsed:
      j["text"] = st.text;
      break;
    // The remaining kinds, such as `next repeat`, have nothing beyond line and kind.
    default:
      break;
  }
  return j;
}

ordered_json treejson(const talk::script& s, const std::vector<talk::stmt>& body) {
  ordered_json out = ordered_json::array();
  for (const talk::stmt& st : body) out.push_back(stmtjson(s, st));
  return out;
}

// Which objects handle a message (on) or a function (function).
std::vector<std::string> receivers(const stackreport& r, const std::string& name, bool function) {
  std::vector<std::string> out;
  // The kind has to match as well: an `on foo` handler does not answer a call of the function foo.
  // Each script adds its object at most once, in the order of r.scripts, which is not the path a
  // message takes at run time.
  talk::handlerkind kind = function ? talk::handlerkind::function : talk::handlerkind::on;
  for (const scriptof& s : r.scripts)
    if (s.tree.find(kind, name)) out.push_back(s.object);
  return out;
}

// A call that found no receiver. name keeps the spelling met first, and the set lists each calling
// object once, sorted.
struct external {
  std::string name;
  bool function = false;
  std::set<std::string> callers;
};

// Calls are merged by folded name and kind: `Foo` and `foo` become one entry, while a message foo
// and a function foo stay two. The map's order makes the result sorted by name, with the message
// before the function.
std::vector<external> externals(const stackreport& r) {
  std::map<std::pair<std::string, bool>, external> found;
  for (const scriptof& s : r.scripts)
    for (const talk::handleraudit& h : s.audit.handlers)
      for (const talk::call& c : h.calls)
        if (receivers(r, c.name, c.function).empty()) {
          // The lookup creates the entry if it is new, and an empty name is how the next line
          // knows that.
          external& e = found[{talk::lowername(c.name), c.function}];
          if (e.name.empty()) e.name = c.name;
          e.function = c.function;
          e.callers.insert(s.object);
        }
  std::vector<external> out;
  for (auto& [k, e] : found) out.push_back(e);
  return out;
}

std::string severityname(talk::severity k) { return k == talk::severity::error ? "error" : "quirk"; }

}  // namespace

std::string reportjson(const stackreport& r, bool tree) {
  ordered_json doc;
  ordered_json scripts = ordered_json::array();
  for (const scriptof& s : r.scripts) {
    ordered_json j;
    j["object"] = s.object;
    j["name"] = s.name;
    ordered_json handlers = ordered_json::array();
    // The index is needed because audit.handlers runs parallel to tree.handlers. A loose handler
    // is skipped in the output but still takes up its place in both.
    for (std::size_t i = 0; i < s.tree.handlers.size(); ++i) {
      const talk::handler& h = s.tree.handlers[i];
      if (h.kind == talk::handlerkind::loose) continue;
      ordered_json hj;
      hj["name"] = h.name;
      hj["kind"] = kindname(h.kind);
      hj["line"] = h.line;
      hj["params"] = h.params;
      ordered_json calls = ordered_json::array();
      for (const talk::call& c : s.audit.handlers[i].calls)
        calls.push_back({{"name", c.name},
                         {"kind", c.function ? "function" : "message"},
                         {"line", c.line},
                         {"receivers", receivers(r, c.name, c.function)}});
      hj["calls"] = calls;
      handlers.push_back(hj);
    }
    j["handlers"] = handlers;
    j["globals"] = s.audit.globals;
    j["unparsed"] = s.tree.unparsed();
    ordered_json diags = ordered_json::array();
    for (const talk::diagnostic& d : s.tree.diagnostics) {
      ordered_json dj;
      dj["line"] = d.line;
      dj["column"] = d.column;
      dj["kind"] = severityname(d.kind);
      dj["message"] = d.message;
      // A negative handler means the diagnostic belongs to none. It is tested first, so it is
      // never cast to an index. A loose handler has no name to give, so it also ends up as null.
      dj["handler"] = d.handler >= 0 && s.tree.handlers[static_cast<std::size_t>(d.handler)].kind !=
                                            talk::handlerkind::loose
                          ? ordered_json(s.tree.handlers[static_cast<std::size_t>(d.handler)].name)
                          : ordered_json(nullptr);
      diags.push_back(dj);
    }
    j["diagnostics"] = diags;
    j["writes_other_scripts"] = s.audit.writesotherscripts;
    j["writes_other_scripts_lines"] = s.audit.writelines;
    if (tree) {
      ordered_json t = ordered_json::array();
      // Unlike the handlers list above, the tree keeps the loose handlers, with the kind
      // `outside`.
      for (const talk::handler& h : s.tree.handlers)
        t.push_back({{"name", h.name},
                     {"kind", kindname(h.kind)},
                     {"line", h.line},
                     {"params", h.params},
                     {"statements", treejson(s.tree, h.body)}});
      j["tree"] = t;
    }
    scripts.push_back(j);
  }
  doc["scripts"] = scripts;
  ordered_json ext = ordered_json::array();
  for (const external& e : externals(r)) {
    // Found by name alone: the resource's type is not compared with the kind of the call.
    auto in = r.fork.find(talk::lowername(e.name));
    ext.push_back({{"name", e.name},
                   {"kind", e.function ? "function" : "message"},
                   {"in_fork", in != r.fork.end()},
                   {"called_by", e.callers}});
  }
  doc["unhandled"] = ext;
  // With the replace handler, bytes that are not valid UTF-8 become the replacement character; the
  // library's default would throw. Other non-ASCII text is written as it is, not escaped.
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

std::string reporttext(const stackreport& r) {
  std::string out;
  for (const scriptof& s : r.scripts) {
    out += s.object;
    if (!s.name.empty()) out += " \"" + s.name + "\"";
    out += '\n';
    for (std::size_t i = 0; i < s.tree.handlers.size(); ++i) {
      const talk::handler& h = s.tree.handlers[i];
      if (h.kind == talk::handlerkind::loose) continue;
      out += "  " + std::string(kindname(h.kind)) + " " + h.name + " (line " +
             std::to_string(h.line) + ")\n";
      for (const talk::call& c : s.audit.handlers[i].calls) {
        out += "    " + std::string(c.function ? "calls " : "sends ") + c.name + " ->";
        // No receivers is the same test by which externals picks its entries, so a call marked
        // here also appears in the closing list when that is printed.
        std::vector<std::string> to = receivers(r, c.name, c.function);
        if (to.empty()) out += " (no handler in the stack)";
        for (std::size_t k = 0; k < to.size(); ++k) out += (k ? ", " : " ") + to[k];
        out += '\n';
      }
    }
    if (!s.audit.globals.empty()) {
      out += "  globals:";
      for (const std::string& g : s.audit.globals) out += " " + g;
      out += '\n';
    }
    if (s.audit.writesotherscripts) {
      out += "  writes other scripts: line";
      for (std::uint32_t l : s.audit.writelines) out += " " + std::to_string(l);
      out += '\n';
    }
    for (const talk::diagnostic& d : s.tree.diagnostics)
      out += "  line " + std::to_string(d.line) + ":" + std::to_string(d.column) + " " +
             severityname(d.kind) + ": " + d.message + "\n";
  }
  std::vector<external> ext = externals(r);
  // With r.script set the list is left out, as reportprinted leaves out its headings.
  if (!ext.empty() && !r.script) {
    out += "unhandled messages and functions (externals or HyperCard's):\n";
    for (const external& e : ext) {
      out += "  " + e.name + (e.function ? "()" : "");
      auto in = r.fork.find(talk::lowername(e.name));
      // The map's value is the resource type, which gives for example ` (XCMD in the resource
      // fork)`.
      if (in != r.fork.end()) out += " (" + in->second + " in the resource fork)";
      out += '\n';
    }
  }
  return out;
}

std::string reportprinted(const stackreport& r) {
  std::string out;
  for (const scriptof& s : r.scripts) {
    // `--` starts a comment in HyperTalk, so the headings leave the output readable as a script.
    if (!r.script) out += "-- " + s.object + "\n";
    out += talk::print(s.tree);
  }
  return out;
}

// The fork map stays empty here, so names that a resource fork supplies are in the result too.
// Diagnostics do not stop it: the flag from auditscripts is dropped.
std::vector<unhandledcall> unhandledcalls(const hcstack::stack& s) {
  stackreport r;
  r.scripts = scriptsofstack(s);
  auditscripts(r);
  std::vector<unhandledcall> out;
  for (const external& e : externals(r)) out.push_back({e.name, e.function});
  return out;
}

// Tells whether a script had a diagnostic, a quirk counting as much as an error. Both results are
// made anew from the text, so a second run replaces the first. The audit works on the tree, hence
// the order.
bool auditscripts(stackreport& r) {
  bool diagnosed = false;
  for (scriptof& s : r.scripts) {
    s.tree = talk::parsescript(s.text);
    s.audit = talk::auditscript(s.tree);
    diagnosed = diagnosed || !s.tree.diagnostics.empty();
  }
  return diagnosed;
}

}  // namespace talk
