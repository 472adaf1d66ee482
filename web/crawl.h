// Runs of a stack's scripts with no screen, as stackrun and the page's
// hc_crawl make them: a host whose clock moves only when a script waits,
// a run finished within a statement budget and two seconds with dialogs
// answered, idle after it, and the crawl that clicks every visible button of
// every card from a fresh engine and sums up. Nothing here prints: the
// crawl's lines are given back as text, exactly as stackrun prints them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "stack/stack.h"
#include "talk/engine.h"

namespace web {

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

// How one run ended.
struct ending {
  std::string outcome;  // finished, moved, dialog, not available, error; "" none of those yet
  std::string detail;
  int tocard = 0;
  long steps = 0;
};

// Runs the engine until the run ends, answering dialogs from `answers` (or
// their first button; each used is taken off), letting waits, effects and
// sounds pass, within `steps` statements and two seconds of wall clock.
// Trace lines (events, dialogs with their answers) go to `trace`.
ending finish(talk::engine& e, headless& h, std::vector<std::string>& answers, long steps,
              std::vector<std::string>* trace);

// HyperCard sends idle to the current card while it waits for the user:
// here `idles` times, each a run of its own with the same limits. Returns
// how the first idle that did not finish ended (empty outcome: all did, or
// none was sent).
ending idle(talk::engine& e, headless& h, std::vector<std::string>& answers, long steps,
            long idles, std::vector<std::string>* trace);

struct crawloptions {
  bool json = false;
  long steps = 100000;
  long idles = 1;
};

// What a crawl counted.
struct tally {
  long clicks = 0, handlers = 0, good = 0, goodclicks = 0;
  std::map<std::string, long> outcomes;
  std::map<std::string, long> unavailable;
};

// Every visible button of every card of `st` (card buttons front to back,
// then the background's), each clicked from a fresh engine standing on its
// card. Returns the lines stackrun --crawl prints for the stack (with json:
// one JSON object a click; without: a line a click and the stack's sum),
// and adds to `all`.
std::string crawl(const hcstack::stack& st, const std::string& name, const crawloptions& o,
                  tally& all);
// The sum over several stacks, as stackrun --crawl prints it last.
std::string crawlsummary(const tally& all);

}  // namespace web
