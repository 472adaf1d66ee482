// stackrun: runs a stack's scripts headlessly and prints what they did
// (see stackrun(1)).
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/cli.h"
#include "base/diag.h"
#include "resource/input.h"
#include "stack/stack.h"
#include "talk/engine.h"
#include "web/crawl.h"

namespace {

// Runs a stack's scripts without a screen and prints what happened. main gathers the command line
// into options, then either crawls each stack in turn or loads one and hands it to runactions.
// There a single engine and a single headless host serve all the actions, so the current card, the
// focus and the remaining answers carry over from one action to the next. Reports of trouble go
// through base::diag, results to standard output.
const char* const program = "stackrun";

const std::string help =
    "Usage: stackrun [OPTION]... STACK\n"
    "       stackrun --crawl [--json] [--steps N] STACK...\n"
    "Runs the scripts of the HyperCard stack STACK with no screen and prints what\n"
    "they did, one line for each thing. The actions run in the order given:\n"
    "  --click REF      click an object: \"card button 3\", 'button \"Next\"'\n"
    "  --type TEXT      type TEXT: a keyDown for each character (a tab: tabKey);\n"
    "                   what no handler takes goes into the focused field\n"
    "  --send MESSAGE   send a message to the current card: \"openCard\"\n"
    "  --do STATEMENTS  run statements as the message box would, lines apart by\n"
    "                   newlines; `put` with no destination prints its value\n"
    "  --answer BUTTON  the reply to the next dialog (ask: the text typed);\n"
    "                   without one a dialog takes its first button\n"
    "  --card N         start on card N (stack order) instead of the first\n"
    "  --crawl          from every card, click every visible button in turn,\n"
    "                   each from a fresh start on that card, and sum up\n"
    "  --json           JSON Lines instead of text\n"
    "  --steps N        stop a run after N statements (default 100000)\n"
    "  --idle N         send idle to the current card N times after each action\n"
    "                   and each click of a crawl (default 1; 0: never)\n"
    "  --help, --version\n"
    "Nothing outside the stack is touched: the stack file is only read.\n"
    "Exit status: 0 done; 1 a stack could not be read or had problems (each one\n"
    "line on standard error; the run goes on), or --do ended in an error;\n"
    "2 a bad command line.\n";

struct options {
  // The kind is the option's name without its dashes; command line order is kept, since each
  // action starts from the state the last one left.
  std::vector<std::pair<std::string, std::string>> actions;  // kind, text
  std::vector<std::string> answers;
  std::vector<std::string> stacks;
  bool crawl = false, json = false;
  long steps = 100000;
  // Counted from 1, as the user gives it; runactions subtracts 1 for the engine.
  long card = 1;
  long idles = 1;
};

// Filled by load, and fit to run only when load returned true.
struct loaded {
  std::string path, name;
  hcstack::stack stack;
  bool damaged = false;  // problems were reported: the exit status is 1
};

// Reads the stack and reports its problems as the other programs do: one
// line each, the run going on; a file that is no stack, or one with no
// card, is refused.
bool load(const std::string& path, loaded& out) {
  resource::opened in = resource::openstack(path);
  if (!in.failure.ok()) {
    base::diag(program, path, in.failure.sentence);
    return false;
  }
  for (const auto& p : in.problems) {
    base::diag(program, p.object, "warning: " + p.sentence);
    out.damaged = true;
  }
  hcstack::options opts;
  opts.keepraw = false;
  out.stack = hcstack::read(base::bytes(in.data), opts);
  if (!out.stack.isstack) {
    base::diag(program, path, out.stack.problems.empty() ? "not a stack" : out.stack.problems.front().sentence);
    return false;
  }
  for (const hcstack::problem& p : out.stack.problems) base::diag(program, path, base::problemtext(p));
  if (!out.stack.problems.empty()) out.damaged = true;
  // An engine needs a card to start on, and with none every --card value would be out of range.
  if (out.stack.cards.empty()) {
    base::diag(program, path, "the stack has no cards");
    return false;
  }
  out.path = path;
  // The name is what follows the last slash: "old/Home" gives "Home", and a path without a slash
  // is used whole.
  std::size_t slash = path.find_last_of('/');
  out.name = slash == std::string::npos ? path : path.substr(slash + 1);
  return true;
}

using web::ending;
using web::finish;

ending idle(talk::engine& e, web::headless& h, std::vector<std::string>& answers, const options& o,
            std::vector<std::string>* trace) {
  return web::idle(e, h, answers, o.steps, o.idles, trace);
}

std::string jsonline(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Takes the options by non-const reference because the answers are handed on to finish and idle as
// a modifiable list. Returns 2 for a card out of range, 1 when a click names no object or a --do
// or its idle fails, else 0.
int runactions(const loaded& s, options& o) {
  web::headless h;
  talk::engine e(s.stack, s.name, h);
  e.maxsteps = o.steps;
  // main can only check the number's general range; the card count is known once the stack is
  // loaded. With 3 cards, --card 3 becomes index 2 and --card 4 is refused.
  if (o.card < 1 || o.card > long(s.stack.cards.size())) {
    base::diag(program, "--card " + std::to_string(o.card), "the stack has " + std::to_string(s.stack.cards.size()) + " cards");
    return 2;
  }
  e.setcard(int(o.card - 1));
  int status = 0;
  for (auto& [kind, text] : o.actions) {
    std::vector<std::string> trace;
    // Taken before the action runs, so that the card it ends on can be compared with it.
    int from = e.cardid();
    if (kind == "click") {
      talk::objectid b = e.find(text);
      // An object that is not found sets the status but does not stop the run: the next action
      // still gets its turn.
      if (b.k == talk::objectid::kind::none) {
        base::diag(program, "--click " + text, "names no object on card id " + std::to_string(from));
        status = 1;
        continue;
      }
      // The focus moves before mouseUp is sent, so the field's handler already runs with it in
      // place.
      if (b.k == talk::objectid::kind::field) e.focus = b;
      e.send("mouseUp", b);
    } else if (kind == "send") {
      e.domessage(text);
    } else if (kind == "do") {
      // messages grows over the whole run, so only those from this index on are new: with 2 before
      // and 5 after, entries 2 to 4 are printed.
      std::size_t before = e.messages.size();
      e.domessage(text);
      ending end = finish(e, h, o.answers, o.steps, o.json ? &trace : nullptr);
      for (std::size_t i = before; i < e.messages.size(); ++i) std::printf("%s\n", e.messages[i].c_str());
      // Unlike a failed click or send, whose outcome is merely printed, this ends the whole run
      // and drops the actions that remain. The messages put out before the error have been printed
      // by then.
      if (end.outcome == "error" || end.outcome == "not available") {
        base::diag(program, "--do", e.error());
        return 1;
      }
      before = e.messages.size();
      ending idled = idle(e, h, o.answers, o, nullptr);
      for (std::size_t i = before; i < e.messages.size(); ++i) std::printf("%s\n", e.messages[i].c_str());
      // An empty outcome means that idle ended normally.
      if (!idled.outcome.empty()) {
        base::diag(program, "idle", e.error());
        return 1;
      }
      continue;
    } else if (kind == "type") {
      // Each key is finished before the next is sent, and e.card() is asked anew each time, so
      // when a handler changes card the following keys go to the new one. "a", tab, "b" sends
      // keyDown, tabKey, keyDown.
      for (char c : text) {
        if (c == '\t') e.send("tabKey", e.card());
        else e.send("keyDown", e.card(), {talk::value(std::string(1, c))});
        finish(e, h, o.answers, o.steps, &trace);
      }
      ending idled = idle(e, h, o.answers, o, &trace);
      if (!idled.outcome.empty()) trace.push_back("idle: " + idled.outcome + ": " + idled.detail);
      for (auto& l : trace) std::printf("  %s\n", l.c_str());
      continue;
    }
    // Only click and send get here; do and type have finished, idled and printed on their own.
    ending end = finish(e, h, o.answers, o.steps, &trace);
    // Decided before idle runs, so a card change made by an idle handler does not turn "finished"
    // into "moved".
    if (end.outcome.empty()) end.outcome = end.tocard != from ? "moved" : "finished";
    ending idled = idle(e, h, o.answers, o, &trace);
    if (!idled.outcome.empty()) trace.push_back("idle: " + idled.outcome + ": " + idled.detail);
    if (o.json) {
      nlohmann::ordered_json j;
      j["action"] = kind;
      j["text"] = text;
      j["card"] = from;
      j["trace"] = trace;
      j["outcome"] = end.outcome;
      j["detail"] = end.detail;
      j["to_card"] = end.tocard;
      j["steps"] = end.steps;
      std::printf("%s\n", jsonline(j).c_str());
    } else {
      std::printf("%s %s (card id %d)\n", kind.c_str(), text.c_str(), from);
      for (auto& l : trace) std::printf("  %s\n", l.c_str());
      std::printf("  %s%s%s, on card id %d\n", end.outcome.c_str(), end.detail.empty() ? "" : ": ",
                  end.detail.c_str(), end.tocard);
    }
    // Once the scripts have left this stack, the remaining actions are not run.
    if (!e.leftstack().empty()) break;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = base::helporversion(argc, argv, program, help)) return *status;
  options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Steps i past the value, so the loop does not see it again. The next argument is taken
    // whatever it looks like: after --type, "--json" is text to type.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        base::diag(program, name, "needs a value");
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--click" || a == "--type" || a == "--send" || a == "--do") {
      o.actions.push_back({a.substr(2), value(a.c_str())});
    } else if (a == "--answer") {
      o.answers.push_back(value("--answer"));
    } else if (a == "--crawl") {
      o.crawl = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--steps" || a == "--card" || a == "--idle") {
      std::string v = value(a.c_str());
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      long low = a == "--idle" ? 0 : 1, high = a == "--idle" ? 1000 : 1000000000;
      // The empty string needs its own test, because strtol leaves *end at 0 for it as for a good
      // number; "12x" is caught by *end. A number too large for long is clamped by strtol to a
      // value still above high, and so refused.
      if (v.empty() || *end || n < low || n > high) {
        base::diag(program, a + " " + v, "not a number from " + std::to_string(low) + " to " + std::to_string(high));
        return 2;
      }
      (a == "--steps" ? o.steps : a == "--card" ? o.card : o.idles) = n;
    } else if (a == "--") {
      for (++i; i < argc; ++i) o.stacks.push_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" is not an option here and is taken as a stack's path.
      base::diag(program, a, "unknown option (see --help)");
      return 2;
    } else {
      o.stacks.push_back(a);
    }
  }
  if (o.stacks.empty()) {
    base::diag(program, "usage", "stackrun [OPTION]... STACK (see --help)");
    return 2;
  }
  if (!o.crawl && o.stacks.size() > 1) {
    base::diag(program, "too many arguments", "one stack, or --crawl (see --help)");
    return 2;
  }
  try {
    if (o.crawl) {
      // Shared by all the crawls, so that the closing summary covers every stack that could be
      // loaded.
      web::tally all;
      int status = 0;
      const web::crawloptions co{o.json, o.steps, o.idles};
      for (const std::string& path : o.stacks) {
        loaded s;
        if (!load(path, s)) {
          status = 1;
          continue;
        }
        if (s.damaged) status = 1;
        const std::string lines = web::crawl(s.stack, s.name, co, all);
        std::fwrite(lines.data(), 1, lines.size(), stdout);
      }
      // Text output only, and only for several stacks.
      if (!o.json && o.stacks.size() > 1) {
        const std::string lines = web::crawlsummary(all);
        std::fwrite(lines.data(), 1, lines.size(), stdout);
      }
      return status;
    }
    loaded s;
    if (!load(o.stacks[0], s)) return 1;
    const int status = runactions(s, o);
    // Problems in the stack raise 0 to 1 but leave a 2 from runactions as it is.
    return status == 0 && s.damaged ? 1 : status;
  } catch (const std::bad_alloc&) {
    base::diag(program, o.stacks[0], "not enough memory");
  }
  // Reached only when memory ran out: both ways through the try block return.
  return 1;
}
