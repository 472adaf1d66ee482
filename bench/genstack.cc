#include "bench/genstack.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "base/bytes.h"
#include "testing/stackbuilder.h"
#include "testing/woba_encoder.h"

namespace benchgen {

namespace {

// Seeded and the same on every machine, unlike std:: distributions.
class rng {
 public:
  explicit rng(std::uint32_t seed) : x_(seed * 2654435761u + 0x9E3779B9u) {
    if (x_ == 0) x_ = 1;
  }
  std::uint32_t next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }
  // 0 .. n-1 (n > 0)
  std::uint64_t below(std::uint64_t n) {
    std::uint64_t v = (std::uint64_t(next()) << 32) | next();
    return v % n;
  }

 private:
  std::uint32_t x_;
};

constexpr std::uint64_t roundup32(std::uint64_t n) { return (n + 31) / 32 * 32; }

// A card-sized picture of one of the kinds stacks hold: the whole card, a
// part of it, or a small spot; with or without a mask.
std::string poolbitmap(std::int32_t id, std::uint32_t seed) {
  rng r(seed);
  const bool big = r.below(2) == 0;
  const int w = big ? 640 : 512;
  const int h = big ? 480 : 342;
  hcfix::bmapinput in;
  in.id = id;
  in.card = {0, 0, h, w};
  in.image = hcfix::structuredimage(w, h, seed);
  switch (r.below(3)) {
    case 0:
      in.imagerect = {0, 0, h, w};
      break;
    case 1: {
      int top = int(r.below(std::uint64_t(h / 2)));
      int left = int(r.below(std::uint64_t(w / 2)));
      in.imagerect = {top, left, top + h / 2, left + w / 2};
      break;
    }
    default: {
      int top = int(r.below(std::uint64_t(h - 64)));
      int left = int(r.below(std::uint64_t(w - 96)));
      in.imagerect = {top, left, top + 64, left + 96};
      break;
    }
  }
  switch (r.below(3)) {
    case 0:
      in.mask = hcfix::maskkind::none;
      break;
    case 1:
      in.mask = hcfix::maskkind::rectangle;
      in.maskrect = in.imagerect;
      break;
    default:
      in.mask = hcfix::maskkind::data;
      in.maskimage = hcfix::bitimage(w, h);
      in.maskimage.fill(in.imagerect);
      in.maskrect = in.imagerect;
      break;
  }
  const auto& modes = hcfix::allwobamodes();
  in.opts.seed = seed;
  in.opts.mode = modes[r.below(modes.size())];
  return hcfix::buildbmap(in);
}

void setid(std::string& block, std::int32_t id) { hcfix::put32(block, 8, std::uint32_t(id)); }

// A stack file written block by block, counting what it holds. After a
// failed write the rest is still counted but close() reports the failure.
class stackfile {
 public:
  explicit stackfile(stackfacts& facts) : facts_(facts) {}
  bool open(const std::string& path, std::string& error) {
    out_.reset(std::fopen(path.c_str(), "wb"));
    if (!out_) error = std::strerror(errno);
    return out_ != nullptr;
  }
  void emit(const std::string& block) {
    if (std::fwrite(block.data(), 1, block.size(), out_.get()) != block.size()) failed_ = true;
    facts_.bytes += block.size();
    facts_.blocks += 1;
    facts_.largest = std::max<std::uint32_t>(facts_.largest, std::uint32_t(block.size()));
    if (block.compare(4, 4, "BMAP") == 0) facts_.bitmaps += 1;
  }
  bool failed() const { return failed_; }
  bool close(std::string& error) {
    if (std::fflush(out_.get()) != 0) failed_ = true;
    if (std::fclose(out_.release()) != 0) failed_ = true;
    if (failed_) error = std::strerror(errno != 0 ? errno : EIO);
    return !failed_;
  }

 private:
  stackfacts& facts_;
  std::unique_ptr<FILE, int (*)(FILE*)> out_{nullptr, &std::fclose};
  bool failed_ = false;
};

}  // namespace

bool writestack(const std::string& path, const stackrequest& request, stackfacts& facts,
                std::string& error) {
  facts = {};
  const std::uint64_t stak = 2048, tail = 32;
  const std::uint64_t largest = roundup32(request.largest);
  if (request.blocks < 3 + (largest > 0 ? 1 : 0)) {
    error = "too few blocks";
    return false;
  }
  const std::uint64_t others = request.blocks - 2 - (largest > 0 ? 1 : 0);
  if (largest > 0x7FFFFFE0u ||
      request.bytes < stak + tail + largest + 32 * others) {
    error = "too few bytes for that many blocks";
    return false;
  }

  stackfile file(facts);
  if (!file.open(path, error)) return false;
  auto emit = [&](const std::string& block) { file.emit(block); };

  rng r(request.seed);
  std::vector<std::string> pool;
  for (std::uint32_t i = 0; i < 24; ++i) pool.push_back(poolbitmap(0, request.seed * 131 + i));
  static const char* const kinds[] = {"CARD", "CARD", "CARD", "BKGD", "PAGE",
                                      "FREE", "STBL", "FTBL", "PRNT", "PRFT"};

  hcfix::stakinfo info;
  emit(hcfix::stakblock(info));

  std::uint64_t left = request.bytes - stak - tail - largest;  // for the others
  std::uint64_t n = others;
  const std::uint64_t bigat = others / 2;
  std::int32_t id = 1000;
  for (std::uint64_t i = 0; i < others && !file.failed(); ++i) {
    if (largest > 0 && i == bigat) emit(hcfix::fillerblock("FREE", id++, largest - 12, r.next()));
    const std::uint64_t avg = left / n;
    const std::uint64_t most = left - 32 * (n - 1);  // leaves 32 for each still to come
    std::string block;
    if (n > 1 && r.below(10) < 4) {
      const std::string& pick = pool[r.below(pool.size())];
      if (pick.size() <= 2 * avg && pick.size() <= most) {
        block = pick;
        setid(block, id);
      }
    }
    if (block.empty()) {
      std::uint64_t size;
      if (n == 1) {
        size = std::max<std::uint64_t>(32, roundup32(left));
      } else {
        std::uint64_t top = std::max<std::uint64_t>(32, 2 * avg);
        size = std::min(most, 32 + r.below(top) / 32 * 32);
        size = std::max<std::uint64_t>(32, size / 32 * 32);
      }
      block = hcfix::fillerblock(kinds[r.below(std::size(kinds))], id, size - 12, r.next());
    }
    ++id;
    left -= std::min<std::uint64_t>(left, block.size());
    --n;
    emit(block);
  }
  emit(hcfix::makeblock("TAIL", -1, std::string(tail - 12, '\0')));
  return file.close(error);
}

std::vector<blockshape> realshapes(const std::string& dir) {
  std::vector<blockshape> shapes;
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".stak") == 0) names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());  // the same shapes, whatever the directory order
  for (const auto& n : names) {
    std::ifstream in(dir + "/" + n, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string stack = text.str();
    const base::bytes b(stack);
    std::size_t at = 0;
    for (std::int32_t size = 0; b.s32(at, size) && size >= 12 && b.has(at, std::size_t(size));
         at += std::size_t(size)) {
      blockshape s;
      std::memcpy(s.type, stack.data() + at + 4, 4);
      s.size = std::uint32_t(size);
      if (std::memcmp(s.type, "STAK", 4) != 0 && std::memcmp(s.type, "TAIL", 4) != 0) shapes.push_back(s);
    }
  }
  return shapes;
}

std::vector<blockshape> tableshapes(std::size_t count, std::uint32_t seed) {
  // Block sizes at these fractions of all blocks of the real stacks
  // (STAK and TAIL left out); between two points the size goes
  // geometrically.
  static const struct {
    double at;
    double size;
  } sizes[] = {{0, 32},     {0.1, 64},    {0.2, 64},     {0.3, 128},     {0.4, 256},
               {0.5, 480},  {0.6, 992},   {0.7, 1600},   {0.8, 2272},    {0.9, 3616},
               {0.95, 6080}, {0.99, 15648}, {0.999, 157728}, {1, 187072}};
  // How many blocks of each kind the real stacks hold.
  static const struct {
    const char* type;
    std::uint32_t count;
  } kinds[] = {{"CARD", 995}, {"BMAP", 928}, {"FREE", 117}, {"BKGD", 28}, {"PAGE", 24},
               {"MAST", 21},  {"LIST", 21},  {"STBL", 21},  {"FTBL", 21}, {"PRNT", 6},
               {"PRST", 4},   {"PRFT", 1}};
  std::uint32_t total = 0;
  for (const auto& k : kinds) total += k.count;
  rng r(seed);
  std::vector<blockshape> shapes(count);
  for (auto& s : shapes) {
    std::uint64_t pick = r.below(total);
    for (const auto& k : kinds) {
      if (pick < k.count) {
        std::memcpy(s.type, k.type, 4);
        break;
      }
      pick -= k.count;
    }
    const double u = double(r.below(1000000)) / 1e6;
    std::size_t i = 1;
    while (i + 1 < std::size(sizes) && u >= sizes[i].at) ++i;
    const double t = (u - sizes[i - 1].at) / (sizes[i].at - sizes[i - 1].at);
    const double size = sizes[i - 1].size * std::pow(sizes[i].size / sizes[i - 1].size, t);
    s.size = std::max<std::uint32_t>(32, std::uint32_t(std::lround(size / 32)) * 32);
  }
  return shapes;
}

bool writeshapedstack(const std::string& path, std::uint64_t bytes, const std::vector<blockshape>& shapes,
                      std::uint32_t seed, stackfacts& facts, std::string& error) {
  facts = {};
  if (shapes.empty()) {
    error = "no block shapes to draw from";
    return false;
  }
  stackfile file(facts);
  if (!file.open(path, error)) return false;
  auto emit = [&](const std::string& block) { file.emit(block); };
  emit(hcfix::stakblock(hcfix::stakinfo{}));
  rng r(seed);
  std::string block;
  const std::uint64_t tail = 32;
  for (std::int32_t id = 1000; facts.bytes + tail < bytes && !file.failed(); ++id) {
    const blockshape& s = shapes[r.below(shapes.size())];
    block.resize(s.size);
    hcfix::put32(block, 0, s.size);
    block.replace(4, 4, s.type, 4);
    hcfix::put32(block, 8, std::uint32_t(id));
    for (std::size_t i = 12; i < block.size(); i += 4) {
      const std::uint32_t v = r.next();
      for (std::size_t k = 0; k < 4 && i + k < block.size(); ++k) block[i + k] = char(v >> (8 * k));
    }
    emit(block);
  }
  emit(hcfix::makeblock("TAIL", -1, std::string(tail - 12, '\0')));
  return file.close(error);
}

std::string bitmapblock(int width, int height, std::int32_t id, std::uint32_t seed) {
  hcfix::bmapinput in;
  in.id = id;
  in.card = {0, 0, height, width};
  in.image = hcfix::structuredimage(width, height, seed);
  in.imagerect = in.card;
  in.mask = hcfix::maskkind::data;
  in.maskimage = hcfix::bitimage(width, height);
  in.maskimage.fill({height / 8, width / 8, height - height / 8, width - width / 8});
  in.maskimage.fill({0, 0, height / 4, width / 4});
  in.maskrect = in.card;
  in.opts.seed = seed;
  return hcfix::buildbmap(in);
}

std::string cardstack(int cards, std::uint32_t seed) {
  rng r(seed);
  hcfix::stackplan layout;
  const int w = layout.cardwidth, h = layout.cardheight;
  auto picture = [&](std::int32_t id, bool whole, int k) {
    hcfix::bmapinput in;
    in.id = id;
    in.card = {0, 0, h, w};
    in.image = hcfix::structuredimage(w, h, seed * 977 + std::uint32_t(id));
    if (whole) {
      in.imagerect = in.card;
    } else {
      int top = int(r.below(std::uint64_t(h / 2))), left = int(r.below(std::uint64_t(w / 2)));
      in.imagerect = {top, left, top + h / 3, left + w / 3};
    }
    in.mask = k % 3 == 0 ? hcfix::maskkind::none
                         : k % 3 == 1 ? hcfix::maskkind::rectangle : hcfix::maskkind::data;
    in.maskrect = in.imagerect;
    if (in.mask == hcfix::maskkind::data) {
      in.maskimage = hcfix::bitimage(w, h);
      in.maskimage.fill(in.imagerect);
    }
    in.opts.seed = seed + std::uint32_t(id);
    return hcfix::buildbmap(in);
  };
  for (int b = 0; b < 2; ++b) {
    layout.backgrounds.push_back({2000 + b, 5000 + b});
    layout.bitmaps.push_back(picture(5000 + b, true, 0));
  }
  for (int i = 0; i < cards; ++i) {
    std::int32_t bitmap = i % 7 == 3 ? 0 : 6000 + i;
    layout.cards.push_back({3000 + i, 2000 + (i * 2 >= cards ? 1 : 0), bitmap});
    if (bitmap != 0) layout.bitmaps.push_back(picture(bitmap, i % 5 == 0, i));
  }
  layout.cardsperpage = 16;
  for (int i = 0; i < cards; ++i) layout.fileorder.push_back(i);
  for (int i = cards - 1; i > 0; --i) std::swap(layout.fileorder[std::size_t(i)],
                                                layout.fileorder[r.below(std::uint64_t(i) + 1)]);
  return hcfix::buildstack(layout);
}

}  // namespace benchgen
