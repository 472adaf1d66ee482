// Decode throughput of woba_decode in bytes of planes (bitmap and mask) per
// second, on encoded cards of the common sizes in every opcode mode, and on
// every bitmap block of the real stacks when they are there. Beside it, the
// same blocks decoded with the literal shift-and-XOR horizontal delta, and a
// memcpy of the same number of bytes as the ceiling.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "testing/woba_encoder.h"
#include "woba/plane.h"
#include "woba/woba.h"

namespace {

struct corpus {
  std::string name;
  std::vector<std::string> blocks;
  std::int64_t planebytes = 0;  // decoded bitmap and mask bytes of all blocks
};

std::int64_t planebytesof(const std::vector<std::string>& blocks) {
  std::int64_t total = 0;
  for (const auto& b : blocks) {
    picture p;
    woba_decode(p, b.data(), b.size());
    total += std::int64_t(p.bitmapsize()) + p.masksize();
  }
  return total;
}

std::string encodedcard(int width, int height, hcfix::wobamode mode, std::uint32_t seed) {
  hcfix::bmapinput in;
  in.card = {0, 0, height, width};
  in.image = hcfix::structuredimage(width, height, seed);
  in.imagerect = in.card;
  if (mode == hcfix::wobamode::mixed) {
    // Mixed cards carry a mask stream too, over a part of the card.
    in.mask = hcfix::maskkind::data;
    in.maskrect = {height / 8, width / 5, height - height / 6, width - width / 7};
    in.maskimage = hcfix::structuredimage(width, height, seed + 1);
  }
  in.opts.mode = mode;
  in.opts.seed = seed;
  return hcfix::buildbmap(in);
}

std::vector<std::string> realbitmaps() {
  std::vector<std::string> out;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(HC_BENCH_STACKS, ec))
    if (e.path().extension() == ".stak") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    while (s.size() - at >= 12) {
      const auto size = static_cast<std::int32_t>(base::load32(s.data() + at));
      if (size < 12 || std::size_t(size) > s.size() - at) break;
      if (s.compare(at + 4, 4, "BMAP") == 0) out.push_back(s.substr(at, std::size_t(size)));
      at += std::size_t(size);
    }
  }
  return out;
}

void decode(benchmark::State& state, const corpus* c, wobahdelta hdelta) {
  picture p;
  for (auto _ : state) {
    for (const auto& b : c->blocks) {
      woba_decodedetail(p, b.data(), b.size(), hdelta);
      benchmark::DoNotOptimize(p.gbitmap());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * c->planebytes);
}

// The ceiling: the same bytes copied from one buffer to another, plane by
// plane as the decoder makes them.
void copy(benchmark::State& state, const corpus* c) {
  std::vector<std::int64_t> sizes;
  std::int64_t largest = 0;
  for (const auto& b : c->blocks) {
    picture p;
    woba_decode(p, b.data(), b.size());
    sizes.push_back(p.bitmapsize());
    sizes.push_back(p.masksize());
    largest = std::max<std::int64_t>(largest, p.bitmapsize());
  }
  std::vector<char> from(static_cast<std::size_t>(largest), '\x5A');
  std::vector<char> to(from.size());
  for (auto _ : state) {
    for (std::int64_t n : sizes) {
      std::memcpy(to.data(), from.data(), std::size_t(n));
      benchmark::DoNotOptimize(to.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * c->planebytes);
}

bool hashorizontaldelta(hcfix::wobamode m) {
  using hcfix::wobamode;
  return m == wobamode::mixed || m == wobamode::delta88 || m == wobamode::delta8c ||
         m == wobamode::delta8d || m == wobamode::delta8e || m == wobamode::delta8f;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Corpora live until the end of main; the benchmarks hold pointers to them.
  std::vector<std::unique_ptr<corpus>> corpora;
  const struct {
    int width, height;
  } sizes[] = {{512, 342}, {640, 480}, {576, 720}};
  for (const auto& s : sizes) {
    std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    for (hcfix::wobamode mode : hcfix::allwobamodes()) {
      auto c = std::make_unique<corpus>();
      c->name = size + "/" + hcfix::wobamodename(mode);
      // A few seeded cards per corpus, so no single picture decides.
      for (std::uint32_t seed = 1; seed <= 4; ++seed)
        c->blocks.push_back(encodedcard(s.width, s.height, mode, seed));
      c->planebytes = planebytesof(c->blocks);
      benchmark::RegisterBenchmark(("decode/" + c->name).c_str(), decode, c.get(), wobahdelta::fast);
      if (hashorizontaldelta(mode))
        benchmark::RegisterBenchmark(("kpass/" + c->name).c_str(), decode, c.get(), wobahdelta::kpass);
      if (mode == hcfix::wobamode::mixed)
        benchmark::RegisterBenchmark(("memcpy/" + c->name).c_str(), copy, c.get());
      corpora.push_back(std::move(c));
    }
  }
  auto real = std::make_unique<corpus>();
  real->name = "realstacks";
  real->blocks = realbitmaps();
  if (!real->blocks.empty()) {
    real->planebytes = planebytesof(real->blocks);
    benchmark::RegisterBenchmark("decode/realstacks", decode, real.get(), wobahdelta::fast);
    benchmark::RegisterBenchmark("kpass/realstacks", decode, real.get(), wobahdelta::kpass);
    benchmark::RegisterBenchmark("memcpy/realstacks", copy, real.get());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
