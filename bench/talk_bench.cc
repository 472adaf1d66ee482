// The HyperTalk engine's speed in statements per second: a loop of simple
// statements, a chunk-heavy loop over a field's text, and messages sent to
// a handler, on a small stack made here.
#include <benchmark/benchmark.h>

#include <string>

#include "talk/engine.h"

namespace {

hcstack::stack benchstack() {
  hcstack::stack s;
  s.isstack = true;
  s.head.script = "on bump\n  add 1 to gCount\nend bump";
  hcstack::background b;
  b.id = 2001;
  hcstack::part f;
  f.id = 1;
  f.type = hcstack::parttype::field;
  f.name = "Data";
  f.shared_text = true;
  f.text = hcstack::content{};
  // 200 lines of 12 words, as a list field of a real stack might hold.
  for (int l = 0; l < 200; ++l) {
    for (int w = 0; w < 12; ++w) f.text->text += "word" + std::to_string(w) + (w < 11 ? " " : "");
    f.text->text += "\n";
  }
  b.parts.push_back(f);
  s.backgrounds.push_back(b);
  hcstack::card c;
  c.id = 3001;
  c.background = 2001;
  c.number = 1;
  s.cards.push_back(c);
  return s;
}

void runstatements(benchmark::State& state, const std::string& statements) {
  talk::host h;
  hcstack::stack s = benchstack();
  long steps = 0;
  for (auto _ : state) {
    talk::engine e(s, "Bench", h);
    e.domessage(statements);
    e.run(1L << 40);
    if (e.state() != talk::runstate::finished) state.SkipWithError(e.error().c_str());
    steps += e.steps();
  }
  state.counters["statements/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}

void simple(benchmark::State& state) {
  runstatements(state, "put 0 into x\nrepeat " + std::to_string(state.range(0)) + "\nadd 1 to x\nend repeat");
}
BENCHMARK(simple)->Arg(1000000)->Unit(benchmark::kMillisecond);

void chunks(benchmark::State& state) {
  runstatements(state,
                "repeat with j = 1 to 200\nrepeat with i = 1 to 12\n"
                "put word i of line j of field \"Data\" into w\nend repeat\nend repeat");
}
BENCHMARK(chunks)->Unit(benchmark::kMillisecond);

void messages(benchmark::State& state) {
  runstatements(state, "global gCount\nput 0 into gCount\nrepeat 100000\nbump\nend repeat");
}
BENCHMARK(messages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
