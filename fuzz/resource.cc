// Fuzz target: the wrapper readers and the resource fork reader on any
// bytes: the file is unwrapped, then both of its forks (and the bytes
// themselves) are read as resource forks, and every resource is decoded as
// an icon or a sound.
//
// Besides what the sanitizers catch, it checks that no fork taken out of a
// MacBinary, AppleSingle or AppleDouble file is larger than that file, that
// the look at a file's start that the streaming readers use agrees with the
// whole reading, and that every resource's bytes lie inside its fork.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resource/fork.h"
#include "resource/icons.h"
#include "resource/sound.h"
#include "resource/wrapper.h"

namespace {

[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

bool inside(base::bytes part, base::bytes whole) {
  if (part.empty()) return true;
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void readall(base::bytes fork) {
  resource::forkmap map = resource::readfork(fork);
  for (const resource::entry& e : map.entries) {
    if (!inside(e.data, fork)) fail(__LINE__);
    if (resource::isicon(e.type)) {
      resource::rgbaimage image;
      std::string reason;
      if (resource::decodeicon(map, e, image, reason) &&
          image.pixels.size() != std::size_t(image.width) * std::size_t(image.height) * 4)
        fail(__LINE__);
    }
    // Every resource as a sound too: the header reader must refuse cleanly.
    resource::sound s;
    std::string reason;
    if (resource::readsound(e.data, s, reason)) {
      if (!inside(s.samples, e.data)) fail(__LINE__);
      std::vector<std::int16_t> pcm;
      resource::decodesound(s, pcm, reason);
      if (pcm.size() > s.samplecount() * std::uint64_t(s.channels) + 4096) fail(__LINE__);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  base::bytes file(data, size);
  resource::unwrapped u = resource::unwrap(file);
  if (u.kind != resource::wrapper::binhex &&
      (u.data.size() > size || u.rsrc.size() > size))
    fail(__LINE__);
  if (!u.refused.empty() && (!u.data.empty() || !u.rsrc.empty())) fail(__LINE__);
  // The streaming readers' look at a file's start agrees with the whole
  // reading wherever the start is the whole file.
  if (size <= 4096 && resource::wrappedhead(file, size) !=
                          (u.kind != resource::wrapper::bare || !u.refused.empty()))
    fail(__LINE__);
  // A fork alone is one of the wrapped forms.
  if (resource::forkonlyhead(file, size) && !resource::wrappedhead(file, size)) fail(__LINE__);
  readall(base::bytes(u.rsrc));
  if (u.kind != resource::wrapper::bare) readall(base::bytes(u.data));
  readall(file);
  return 0;
}
