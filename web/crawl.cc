/*
 * Clicks buttons through a script engine and turns what happens into text lines and counts. For
 * each click, crawl makes a new host and engine, sends mouseUp, has finish run it to its end, and
 * then has idle go on with the same engine, so idle handlers meet whatever the click left behind.
 * finish feeds the engine slices of statements and answers what blocks it; it leaves the outcome
 * empty for a plain end, which crawl then names by comparing card ids. Each stack is counted in a
 * tally of its own, which is added to the caller's for crawlsummary.
 */
#include "web/crawl.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace web {

namespace {

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
  va_list a;
  va_start(a, f);
  va_list b;
  // The first vsnprintf only measures, and it uses up its argument list, so the second one needs a
  // copy made beforehand. A negative result (a formatting error) gives an empty string.
  va_copy(b, a);
  const int n = std::vsnprintf(nullptr, 0, f, a);
  va_end(a);
  std::string out(n > 0 ? std::size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, f, b);
  va_end(b);
  return out;
}

std::string jsonline(const nlohmann::ordered_json& j) {
  // Invalid UTF-8 in a name or message comes out as the replacement character; the library's
  // default handler would throw instead and end the crawl.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The trace line of a dialog and the reply it got.
std::string dialogline(const talk::blockinfo& b, const std::string& reply) {
  using k = talk::blockinfo::kind;
  std::string line = std::string(b.k == k::answer ? "answer" : "ask") + " \"" + b.prompt + "\"";
  // Only an answer dialog lists its buttons: answer "Sure?" with "Yes" or "No" -> "Yes".
  if (b.k == k::answer) {
    line += " with";
    for (std::size_t i = 0; i < b.buttons.size(); ++i) line += (i ? " or \"" : " \"") + b.buttons[i] + "\"";
  }
  return line + " -> \"" + reply + "\"";
}

}  // namespace

ending finish(talk::engine& e, headless& h, std::vector<std::string>& answers, long steps,
              std::vector<std::string>* trace) {
  ending out;
  bool dialog = false;
  const auto start = std::chrono::steady_clock::now();
  long begin = e.steps();
  // Events already in the engine's list belong to earlier runs; starting past them keeps a later
  // idle from tracing the click's events again.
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
    // Runs in slices of at most 1000 statements so that the clock above is looked at between them.
    // With steps at 2500 the slices asked for are 1000, 1000 and 500; a script that ends within
    // the last one leaves the loop before the budget test can abort it.
    talk::runstate st = e.run(left < 1000 ? left : 1000);
    // Comes before the dialog is handled, so the events that led up to it stand ahead of its line
    // in the trace.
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
      // A supplied answer replaces the default reply and is removed from the caller's list, so
      // later dialogs, also those of later runs given the same list, take the next one.
      if (!answers.empty()) {
        reply = answers.front();
        answers.erase(answers.begin());
      }
      if (trace) trace->push_back(dialogline(b, reply));
      e.resume(reply);
    } else {
      if (b.k == k::wait) h.wait(b.ticks);
      e.resume();
    }
  }
  flush();
  out.steps = e.steps() - begin;
  out.tocard = e.cardid();
  // The order sets which outcome wins: an error hides a dialog met earlier, and a dialog hides a
  // move to another stack. A run with none of these keeps an empty outcome, and the caller tells
  // finished from moved by tocard.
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

ending idle(talk::engine& e, headless& h, std::vector<std::string>& answers, long steps,
            long idles, std::vector<std::string>* trace) {
  ending out;
  // Each idle gets the full statement budget and its own two seconds. The loop ends early once a
  // script has left for another stack or send returns false; a dialog or a move during idle does
  // not stop it.
  for (long i = 0; i < idles && e.leftstack().empty(); ++i) {
    if (!e.send("idle", e.card())) break;
    ending end = finish(e, h, answers, steps, trace);
    if (end.outcome == "error" || end.outcome == "not available") return end;
  }
  return out;
}

namespace {

// The line of one click.
std::string clickline(const std::string& name, const hcstack::card& c, int layer,
                      const hcstack::part& p, bool own, const ending& end, const ending& idled,
                      bool json) {
  if (json) {
    nlohmann::ordered_json j;
    j["stack"] = name;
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
    return jsonline(j) + "\n";
  }
  return format("%s: card id %d %s button id %d%s: %s%s%s%s%s\n", name.c_str(), c.id,
                layer == 0 ? "card" : "bkgnd", p.id, own ? "" : " (no mouseUp of its own)",
                end.outcome.c_str(), end.detail.empty() ? "" : ": ", end.detail.c_str(),
                idled.outcome.empty() ? "" : "; then idle: ",
                idled.outcome.empty() ? "" : (idled.outcome + ": " + idled.detail).c_str());
}

std::string sumline(const std::string& what, const tally& x) {
  // With no handlers the share is set to 100, which avoids dividing by zero; 6 good out of 8
  // handlers gives 75.0.
  double share = x.handlers ? 100.0 * double(x.good) / double(x.handlers) : 100.0;
  std::string out = format("%s: %ld clicks, %ld on a mouseUp handler of the button's own; %ld of those (%.1f %%) "
                           "finished, moved or opened a dialog",
                           what.c_str(), x.clicks, x.handlers, x.good, share);
  for (auto& [k, n] : x.outcomes) out += format("; %s %ld", k.c_str(), n);
  return out + "\n";
}

void add(tally& all, const tally& t) {
  all.clicks += t.clicks;
  all.handlers += t.handlers;
  all.good += t.good;
  all.goodclicks += t.goodclicks;
  for (auto& [k, n] : t.outcomes) all.outcomes[k] += n;
  for (auto& [k, n] : t.unavailable) all.unavailable[k] += n;
}

}  // namespace

std::string crawl(const hcstack::stack& st, const std::string& name, const crawloptions& o,
                  tally& all) {
  tally t;
  std::string out;
  for (int ci = 0; ci < int(st.cards.size()); ++ci) {
    const hcstack::card& c = st.cards[std::size_t(ci)];
    long bi = st.findbackground(c.background);
    // Card buttons front to back, then the background's.
    for (int layer = 0; layer < 2; ++layer) {
      if (layer == 1 && bi < 0) continue;
      const hcstack::layer& l =
          layer == 0 ? static_cast<const hcstack::layer&>(c) : st.backgrounds[std::size_t(bi)];
      for (int pi = int(l.parts.size()) - 1; pi >= 0; --pi) {
        const hcstack::part& p = l.parts[std::size_t(pi)];
        if (p.type != hcstack::parttype::button || !p.visible) continue;
        headless h;
        talk::engine e(st, name, h);
        e.maxsteps = o.steps;
        e.setcard(ci);
        // The owner index depends on the layer: the card's position for a card button, the
        // background's for a background button. The part index is the position in the parts list,
        // not the part's id.
        talk::objectid b{talk::objectid::kind::button, layer == 1, layer == 0 ? ci : int(bi), pi};
        bool own = e.handles(b, "mouseUp");
        e.send("mouseUp", b);
        std::vector<std::string> answers;
        ending end = finish(e, h, answers, o.steps, nullptr);
        // Only a plain end is renamed here. A click that opened a dialog and then changed card
        // stays "dialog", though tocard still shows the new card.
        if (end.outcome.empty()) end.outcome = end.tocard != c.id ? "moved" : "finished";
        // The idle result only reaches the click's line; the counts below rest on the click alone,
        // so a failing idle does not make a click bad.
        ending idled = idle(e, h, answers, o.steps, o.idles, nullptr);
        ++t.clicks;
        if (own) ++t.handlers;
        bool good = end.outcome != "error" && end.outcome != "not available";
        if (good && own) ++t.good;
        if (good) ++t.goodclicks;
        ++t.outcomes[end.outcome];
        if (end.outcome == "not available") ++t.unavailable[end.detail];
        out += clickline(name, c, layer, p, own, end, idled, o.json);
      }
    }
  }
  if (!o.json) {
    out += sumline(name, t);
    for (auto& [k, n] : t.unavailable) out += format("%s:   not available %ld: %s\n", name.c_str(), n, k.c_str());
  }
  add(all, t);
  return out;
}

std::string crawlsummary(const tally& all) {
  std::string out = sumline("all", all);
  std::vector<std::pair<long, std::string>> names;
  for (auto& [k, n] : all.unavailable) names.push_back({n, k});
  // Sorting through reverse iterators puts the largest count first; equal counts come in reverse
  // order of name, so 5 c, 3 b, 3 a.
  std::sort(names.rbegin(), names.rend());
  for (auto& [n, k] : names) out += format("all:   not available %ld: %s\n", n, k.c_str());
  return out;
}

}  // namespace web
