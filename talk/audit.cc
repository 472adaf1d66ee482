/*
 * Walks a parsed script and gathers the names it calls, the globals it declares and the lines that
 * write other scripts. auditscript makes one auditor and passes it the handlers in order; handler
 * opens a result entry, then block walks statements and expr walks expressions, both by recursion,
 * with add recording the names. Calls are kept per handler, while globals and script writes are
 * gathered for the whole script. Two name tables decide which commands and functions belong to the
 * language and stay out of the call lists.
 */
#include "talk/audit.h"

#include <string_view>

#include "talk/parse.h"

namespace talk {
namespace {

// Lowers the name but not the list, so the words passed in must already be in lower case to match.
bool inlist(const std::string& name, std::initializer_list<std::string_view> list) {
  std::string key = lowername(name);
  for (std::string_view w : list)
    if (key == w) return true;
  return false;
}

class auditor {
 public:
  auditor(const script& s, scriptaudit& out) : s_(s), out_(out) {}

  void handler(const talk::handler& h) {
    // The pointer goes into the newest element of a vector that may move its elements when it
    // grows, so it is set again for each handler and must not be kept across one.
    calls_ = &out_.handlers.emplace_back().calls;
    block(h.body);
  }

 private:
  void add(const std::string& name, bool function, std::uint32_t line) {
    // A repeat keeps the spelling and line of the first use. A message and a function of the same
    // name are two entries.
    std::string key = lowername(name);
    for (const call& c : *calls_)
      if (c.function == function && lowername(c.name) == key) return;
    calls_->push_back({name, function, line});
  }

  void expr(exprid id) {
    // Ends the recursion, and lets callers pass an absent expression without a test of their own.
    if (id == noexpr || id >= s_.exprs.size()) return;
    const talk::expr& e = s_.exprs[id];
    if (e.kind == exprkind::call && !builtinfunction(e.text)) add(e.text, true, e.line);
    expr(e.a);
    expr(e.b);
    expr(e.c);
    for (exprid a : e.args) expr(a);
  }

  // Is this expression `me` (or absent)?
  bool isme(exprid id) const {
    return id == noexpr || (s_.exprs[id].kind == exprkind::object &&
                            s_.exprs[id].object == objecttype::me && s_.exprs[id].c == noexpr);
  }

  void block(const std::vector<stmt>& body) {
    for (const stmt& st : body) {
      if (st.kind == stmtkind::global)
        for (const std::string& g : st.names) {
          bool seen = false;
          // Names are compared without regard to case, and the first spelling met is the one kept.
          for (const std::string& k : out_.globals) seen = seen || lowername(k) == lowername(g);
          if (!seen) out_.globals.push_back(g);
        }
      if (st.kind == stmtkind::command) {
        if (!st.builtin && !builtincommand(st.name)) add(st.name, false, st.line);
        if (st.builtin && st.name == "set" && !st.args.empty()) {
          // The first argument of `set` is the property being set. A script property with no owner
          // counts as the script's own and is not flagged.
          const talk::expr& p = s_.exprs[st.args[0].value];
          if (p.kind == exprkind::property && lowername(p.text) == "script" && !isme(p.a)) {
            out_.writesotherscripts = true;
            out_.writelines.push_back(st.line);
          }
        }
        if (st.builtin && st.name == "send" && !st.args.empty()) {
          const talk::expr& m = s_.exprs[st.args[0].value];
          if (m.kind == exprkind::string) {
            // send "name args": the message is the first word
            std::string name = m.text.substr(0, m.text.find(' '));
            // With no space in the text, find gives npos and substr keeps it whole. `doIt 5`
            // records doIt; text that begins with a space gives an empty name and is skipped.
            if (!name.empty() && !builtincommand(name)) add(name, false, st.line);
          }
          if (st.args.size() > 1 && st.args[1].key == "to") {
            const talk::expr& to = s_.exprs[st.args[1].value];
            // A quoted literal does not set the flag; another kind of expression does, because its
            // text is not known until the script runs.
            if (to.kind == exprkind::object && to.object == objecttype::hypercard &&
                m.kind != exprkind::string) {
              out_.writesotherscripts = true;
              out_.writelines.push_back(st.line);
            }
          }
        }
      }
      // Runs for built-in commands too, so a user function called inside their arguments is still
      // recorded.
      for (const arg& a : st.args) expr(a.value);
      expr(st.value);
      expr(st.limit);
      block(st.body);
      block(st.orelse);
    }
  }

  const script& s_;
  scriptaudit& out_;
  std::vector<call>* calls_ = nullptr;
};

}  // namespace

// A name in this list is not recorded as a message, even where the script has a handler of that
// name.
bool builtincommand(const std::string& name) {
  return inlist(name, {"put", "get", "set", "go", "wait", "play", "visual", "lock", "unlock",
                       "answer", "ask", "hide", "show", "add", "subtract", "multiply", "divide",
                       "send", "beep", "flash", "delete", "do", "find", "select", "click", "drag",
                       "choose", "domenu", "push", "pop", "reset", "start", "stop", "sort",
                       "convert", "type", "write", "read", "open", "close", "speak", "create",
                       "edit", "print", "help", "mark", "unmark", "dial", "arrowkey", "tabkey",
                       "enterkey", "returnkey", "enterinfield", "returninfield", "functionkey",
                       "controlkey", "commandkeydown", "keydown", "save", "reply", "request",
                       "export", "import", "debug", "palette", "picture", "cut", "copy", "paste",
                       "clear", "undo", "quit", "next", "prev", "first", "last"});
}

bool builtinfunction(const std::string& name) {
  return inlist(name, {"abs", "annuity", "atan", "average", "chartonum", "clickchunk", "clickh",
                       "clickline", "clickloc", "clicktext", "clickv", "cmdchar", "commandkey",
                       "compound", "cos", "date", "diskspace", "exp", "exp1", "exp2", "foundchunk",
                       "foundfield", "foundline", "foundtext", "heapspace", "length", "ln", "ln1",
                       "log2", "max", "menus", "min", "mouse", "mouseclick", "mouseh", "mouseloc",
                       "mousev", "number", "numtochar", "offset", "optionkey", "param",
                       "paramcount", "params", "random", "result", "round", "screenrect",
                       "seconds", "secs", "selectedchunk", "selectedfield", "selectedline",
                       "selectedtext", "selectedbutton", "selectedloc", "shiftkey", "sin", "sound",
                       "sqrt", "stacks", "stackspace", "sum", "systemversion", "tan", "target",
                       "ticks", "time", "tool", "trunc", "value", "version", "windows",
                       "destination", "speech", "voices", "ctrlkey", "menubar"});
}

scriptaudit auditscript(const script& s) {
  scriptaudit out;
  auditor a(s, out);
  for (const handler& h : s.handlers) a.handler(h);
  return out;
}

}  // namespace talk
