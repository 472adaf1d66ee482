// stackrun: runs a stack's scripts headlessly and prints what they did
// (see stackrun(1)).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/cli.h"
#include "base/diag.h"
#include "resource/input.h"
#include "stack/stack.h"
#include "talk/engine.h"

namespace {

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
    "Exit status: 0 done; 1 a stack could not be read, or --do ended in an\n"
    "error; 2 a bad command line.\n";

// The host of a run with no screen: a clock that starts on a fixed date and
// moves only when a script waits, a mouse that is up, keys that are up, and
// random numbers that repeat from run to run.
class headless : public talk::host {
 public:
  double seconds() override { return 2871590400.0 + double(ticks_) / 60.0; }  // 1 Jan 1995
  long ticks() override { return ticks_; }
  long random(long n) override {
    seed_ = seed_ * 1103515245u + 12345u;
    return n > 0 ? long((seed_ >> 16) % unsigned(n)) + 1 : 0;
  }
  void wait(double t) { ticks_ += t > 0 && t < 1e9 ? long(t) : 1; }

 private:
  long ticks_ = 600;
  unsigned seed_ = 1;
};

struct options {
  std::vector<std::pair<std::string, std::string>> actions;  // kind, text
  std::vector<std::string> answers;
  std::vector<std::string> stacks;
  bool crawl = false, json = false;
  long steps = 100000;
  long card = 1;
  long idles = 1;
};

struct loaded {
  std::string path, name;
  hcstack::stack stack;
};

bool load(const std::string& path, loaded& out) {
  resource::opened in = resource::openstack(path);
  if (!in.failure.ok()) {
    base::diag(program, path, in.failure.sentence);
    return false;
  }
  hcstack::options opts;
  opts.keepraw = false;
  out.stack = hcstack::read(base::bytes(in.data), opts);
  if (!out.stack.isstack) {
    base::diag(program, path, out.stack.problems.empty() ? "not a stack" : out.stack.problems.front().sentence);
    return false;
  }
  if (out.stack.cards.empty()) {
    base::diag(program, path, "the stack has no cards");
    return false;
  }
  out.path = path;
  std::size_t slash = path.find_last_of('/');
  out.name = slash == std::string::npos ? path : path.substr(slash + 1);
  return true;
}

// How one run ended.
struct ending {
  std::string outcome;  // finished, moved, dialog, not available, error
  std::string detail;
  int tocard = 0;
  long steps = 0;
};

// Runs the engine until the run ends, answering dialogs from `answers` (or
// their first button), letting waits, effects and sounds pass, within the
// step budget and two seconds of wall clock. Trace lines go to `trace`.
ending finish(talk::engine& e, headless& h, std::vector<std::string>& answers, long steps,
              std::vector<std::string>* trace) {
  ending out;
  bool dialog = false;
  const auto start = std::chrono::steady_clock::now();
  long begin = e.steps();
  std::size_t seen = e.events.size();
  auto flush = [&]() {
    if (!trace) return;
    for (; seen < e.events.size(); ++seen) {
      const talk::event& ev = e.events[seen];
      if (ev.kind == "dialog") continue;  // written with its answer below
      trace->push_back(ev.kind + (ev.detail.empty() ? "" : " " + ev.detail));
    }
  };
  while (true) {
    long left = steps - (e.steps() - begin);
    if (left <= 0) {
      e.abort("stopped after " + std::to_string(steps) + " statements (an endless loop?)");
      break;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2)) {
      e.abort("stopped after 2 seconds (an endless loop?)");
      break;
    }
    talk::runstate st = e.run(left < 1000 ? left : 1000);
    flush();
    if (st != talk::runstate::blocked) {
      if (st == talk::runstate::running) continue;
      break;
    }
    const talk::blockinfo& b = e.blocked();
    using k = talk::blockinfo::kind;
    if (b.k == k::answer || b.k == k::ask) {
      dialog = true;
      std::string reply = b.k == k::answer ? (b.buttons.empty() ? "OK" : b.buttons.front()) : b.deflt;
      if (!answers.empty()) {
        reply = answers.front();
        answers.erase(answers.begin());
      }
      if (trace) {
        std::string line = std::string(b.k == k::answer ? "answer" : "ask") + " \"" + b.prompt + "\"";
        if (b.k == k::answer) {
          line += " with";
          for (std::size_t i = 0; i < b.buttons.size(); ++i) line += (i ? " or \"" : " \"") + b.buttons[i] + "\"";
        }
        trace->push_back(line + " -> \"" + reply + "\"");
      }
      e.resume(reply);
    } else {
      if (b.k == k::wait) h.wait(b.ticks);
      e.resume();
    }
  }
  flush();
  out.steps = e.steps() - begin;
  out.tocard = e.cardid();
  if (e.state() == talk::runstate::error) {
    if (!e.unavailable().empty()) {
      out.outcome = "not available";
      out.detail = e.unavailable();
    } else {
      out.outcome = "error";
      out.detail = e.error();
    }
  } else if (dialog) {
    out.outcome = "dialog";
  } else if (!e.leftstack().empty()) {
    out.outcome = "moved";
    out.detail = "left for stack " + e.leftstack();
  }
  return out;
}

// HyperCard sends idle to the current card while it waits for the user:
// here `idles` times after an action, each a run of its own with the same
// limits. Returns how the first idle that did not finish ended (empty
// outcome: all finished, or none was sent).
ending idle(talk::engine& e, headless& h, std::vector<std::string>& answers, const options& o,
            std::vector<std::string>* trace) {
  ending out;
  for (long i = 0; i < o.idles && e.leftstack().empty(); ++i) {
    if (!e.send("idle", e.card())) break;
    ending end = finish(e, h, answers, o.steps, trace);
    if (end.outcome == "error" || end.outcome == "not available") return end;
  }
  return out;
}

std::string jsonline(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// --crawl: every visible button of every card, each from a fresh engine.
struct tally {
  long clicks = 0, handlers = 0, good = 0, goodclicks = 0;
  std::map<std::string, long> outcomes;
  std::map<std::string, long> unavailable;
};

void crawl(const loaded& s, const options& o, tally& all) {
  tally t;
  for (int ci = 0; ci < int(s.stack.cards.size()); ++ci) {
    const hcstack::card& c = s.stack.cards[std::size_t(ci)];
    long bi = s.stack.findbackground(c.background);
    // Card buttons front to back, then the background's.
    for (int layer = 0; layer < 2; ++layer) {
      if (layer == 1 && bi < 0) continue;
      const hcstack::layer& l = layer == 0 ? static_cast<const hcstack::layer&>(c)
                                           : s.stack.backgrounds[std::size_t(bi)];
      for (int pi = int(l.parts.size()) - 1; pi >= 0; --pi) {
        const hcstack::part& p = l.parts[std::size_t(pi)];
        if (p.type != hcstack::parttype::button || !p.visible) continue;
        headless h;
        talk::engine e(s.stack, s.name, h);
        e.maxsteps = o.steps;
        e.setcard(ci);
        talk::objectid b{talk::objectid::kind::button, layer == 1, layer == 0 ? ci : int(bi), pi};
        bool own = e.handles(b, "mouseUp");
        e.send("mouseUp", b);
        std::vector<std::string> answers;
        ending end = finish(e, h, answers, o.steps, nullptr);
        if (end.outcome.empty()) end.outcome = end.tocard != c.id ? "moved" : "finished";
        ending idled = idle(e, h, answers, o, nullptr);
        ++t.clicks;
        if (own) ++t.handlers;
        bool good = end.outcome != "error" && end.outcome != "not available";
        if (good && own) ++t.good;
        if (good) ++t.goodclicks;
        ++t.outcomes[end.outcome];
        if (end.outcome == "not available") ++t.unavailable[end.detail];
        if (o.json) {
          nlohmann::ordered_json j;
          j["stack"] = s.name;
          j["card"] = c.id;
          j["layer"] = layer == 0 ? "card" : "background";
          j["part_id"] = p.id;
          j["name"] = p.name;
          j["handler"] = own;
          j["outcome"] = end.outcome;
          j["detail"] = end.detail;
          j["to_card"] = end.tocard;
          j["steps"] = end.steps;
          if (!idled.outcome.empty()) j["idle"] = {{"outcome", idled.outcome}, {"detail", idled.detail}};
          std::printf("%s\n", jsonline(j).c_str());
        } else {
          std::printf("%s: card id %d %s button id %d%s: %s%s%s%s%s\n", s.name.c_str(), c.id,
                      layer == 0 ? "card" : "bkgnd", p.id, own ? "" : " (no mouseUp of its own)",
                      end.outcome.c_str(), end.detail.empty() ? "" : ": ", end.detail.c_str(),
                      idled.outcome.empty() ? "" : "; then idle: ",
                      idled.outcome.empty() ? "" : (idled.outcome + ": " + idled.detail).c_str());
        }
      }
    }
  }
  auto summary = [&](const std::string& what, const tally& x) {
    if (o.json) return;
    double share = x.handlers ? 100.0 * double(x.good) / double(x.handlers) : 100.0;
    std::printf("%s: %ld clicks, %ld on a mouseUp handler of the button's own; %ld of those (%.1f %%) "
                "finished, moved or opened a dialog",
                what.c_str(), x.clicks, x.handlers, x.good, share);
    for (auto& [k, n] : x.outcomes) std::printf("; %s %ld", k.c_str(), n);
    std::printf("\n");
    for (auto& [k, n] : x.unavailable) std::printf("%s:   not available %ld: %s\n", what.c_str(), n, k.c_str());
  };
  summary(s.name, t);
  all.clicks += t.clicks;
  all.handlers += t.handlers;
  all.good += t.good;
  all.goodclicks += t.goodclicks;
  for (auto& [k, n] : t.outcomes) all.outcomes[k] += n;
  for (auto& [k, n] : t.unavailable) all.unavailable[k] += n;
}

int runactions(const loaded& s, options& o) {
  headless h;
  talk::engine e(s.stack, s.name, h);
  e.maxsteps = o.steps;
  if (o.card < 1 || o.card > long(s.stack.cards.size())) {
    base::diag(program, "--card " + std::to_string(o.card), "the stack has " + std::to_string(s.stack.cards.size()) + " cards");
    return 2;
  }
  e.setcard(int(o.card - 1));
  int status = 0;
  for (auto& [kind, text] : o.actions) {
    std::vector<std::string> trace;
    int from = e.cardid();
    if (kind == "click") {
      talk::objectid b = e.find(text);
      if (b.k == talk::objectid::kind::none) {
        base::diag(program, "--click " + text, "names no object on card id " + std::to_string(from));
        status = 1;
        continue;
      }
      if (b.k == talk::objectid::kind::field) e.focus = b;
      e.send("mouseUp", b);
    } else if (kind == "send") {
      e.domessage(text);
    } else if (kind == "do") {
      std::size_t before = e.messages.size();
      e.domessage(text);
      ending end = finish(e, h, o.answers, o.steps, o.json ? &trace : nullptr);
      for (std::size_t i = before; i < e.messages.size(); ++i) std::printf("%s\n", e.messages[i].c_str());
      if (end.outcome == "error" || end.outcome == "not available") {
        base::diag(program, "--do", e.error());
        return 1;
      }
      before = e.messages.size();
      ending idled = idle(e, h, o.answers, o, nullptr);
      for (std::size_t i = before; i < e.messages.size(); ++i) std::printf("%s\n", e.messages[i].c_str());
      if (!idled.outcome.empty()) {
        base::diag(program, "idle", e.error());
        return 1;
      }
      continue;
    } else if (kind == "type") {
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
    ending end = finish(e, h, o.answers, o.steps, &trace);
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
      if (v.empty() || *end || n < low || n > high) {
        base::diag(program, a + " " + v, "not a number from " + std::to_string(low) + " to " + std::to_string(high));
        return 2;
      }
      (a == "--steps" ? o.steps : a == "--card" ? o.card : o.idles) = n;
    } else if (a == "--") {
      for (++i; i < argc; ++i) o.stacks.push_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-') {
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
      tally all;
      int status = 0;
      for (const std::string& path : o.stacks) {
        loaded s;
        if (!load(path, s)) {
          status = 1;
          continue;
        }
        crawl(s, o, all);
      }
      if (!o.json && o.stacks.size() > 1) {
        double share = all.handlers ? 100.0 * double(all.good) / double(all.handlers) : 100.0;
        std::printf("all: %ld clicks, %ld on a mouseUp handler of the button's own; %ld of those (%.1f %%) "
                    "finished, moved or opened a dialog",
                    all.clicks, all.handlers, all.good, share);
        for (auto& [k, n] : all.outcomes) std::printf("; %s %ld", k.c_str(), n);
        std::printf("\n");
        std::vector<std::pair<long, std::string>> names;
        for (auto& [k, n] : all.unavailable) names.push_back({n, k});
        std::sort(names.rbegin(), names.rend());
        for (auto& [n, k] : names) std::printf("all:   not available %ld: %s\n", n, k.c_str());
      }
      return status;
    }
    loaded s;
    if (!load(o.stacks[0], s)) return 1;
    return runactions(s, o);
  } catch (const std::bad_alloc&) {
    base::diag(program, o.stacks[0], "not enough memory");
  }
  return 1;
}
