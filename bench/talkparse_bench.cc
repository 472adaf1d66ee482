// The HyperTalk front end on every script of the real stacks, against
// reading the stacks those scripts come from (the content reader, text
// converted): `talkparse_bench`. Both report bytes/s over the same measure,
// the bytes of the stack files, and the parse its MB/s of script text too;
// `tree_bytes_per_script_byte` is the heap the trees of one stack hold at
// once (the peak of a stack2talk run) over that stack's script text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "stack/stack.h"
#include "talk/parse.h"

namespace {

struct realstack {
  std::string bytes;
  std::vector<std::string> scripts;
};

const std::vector<realstack>& stacks() {
  static const std::vector<realstack> all = [] {
    std::vector<realstack> out;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(HC_BENCH_STACKS, ec))
      if (e.path().extension() == ".stak") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      realstack r;
      r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      hcstack::stack s = hcstack::read(base::bytes(r.bytes));
      auto add = [&](const std::string& t) {
        if (!t.empty()) r.scripts.push_back(t);
      };
      add(s.head.script);
      for (const auto& b : s.backgrounds) {
        add(b.script);
        for (const auto& p : b.parts) add(p.script);
      }
      for (const auto& c : s.cards) {
        add(c.script);
        for (const auto& p : c.parts) add(p.script);
      }
      out.push_back(std::move(r));
    }
    return out;
  }();
  return all;
}

std::size_t stackbytes() {
  std::size_t n = 0;
  for (const realstack& r : stacks()) n += r.bytes.size();
  return n;
}

std::size_t scriptbytes() {
  std::size_t n = 0;
  for (const realstack& r : stacks())
    for (const std::string& s : r.scripts) n += s.size();
  return n;
}

void readstacks(benchmark::State& state) {
  if (stacks().empty()) {
    state.SkipWithError("no real stacks");
    return;
  }
  for (auto _ : state)
    for (const realstack& r : stacks()) benchmark::DoNotOptimize(hcstack::read(base::bytes(r.bytes)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stackbytes()));
}
BENCHMARK(readstacks)->Unit(benchmark::kMillisecond);

void parsescripts(benchmark::State& state) {
  if (stacks().empty()) {
    state.SkipWithError("no real stacks");
    return;
  }
  std::size_t statements = 0;
  for (auto _ : state)
    for (const realstack& r : stacks())
      for (const std::string& s : r.scripts) {
        talk::script t = talk::parsescript(s);
        benchmark::DoNotOptimize(t.handlers.data());
      }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stackbytes()));
  state.counters["script_MB/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * scriptbytes()) / 1e6, benchmark::Counter::kIsRate);
  (void)statements;
  // The heap one stack's trees hold at once, against its script text.
  double worst = 0;
  for (const realstack& r : stacks()) {
    std::size_t text = 0;
    for (const std::string& s : r.scripts) text += s.size();
    if (text == 0) continue;
    std::size_t before = mallinfo2().uordblks;
    std::vector<talk::script> trees;
    for (const std::string& s : r.scripts) trees.push_back(talk::parsescript(s));
    std::size_t held = mallinfo2().uordblks - before;
    worst = std::max(worst, static_cast<double>(held) / static_cast<double>(text));
  }
  state.counters["tree_bytes_per_script_byte"] = worst;
}
BENCHMARK(parsescripts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
