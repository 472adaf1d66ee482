// libavcodec opened only when a compressed sound is decoded, and a library
// that cannot be opened or used told as the sound's reason. This program is
// not linked to libavcodec, so what it has loaded the sounds asked for.
#include "resource/decoderlibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource/sound.h"
#include "testing/wrapwriters.h"

namespace {

bool loaded(const char* soname) {
  void* h = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (h != nullptr) dlclose(h);
  return h != nullptr;
}

resource::sound readback(const std::string& r) {
  resource::sound s;
  std::string reason;
  EXPECT_TRUE(resource::readsound(base::bytes(r), s, reason)) << reason;
  return s;
}

// Two MACE 3:1 packets, 12 samples.
const std::string mace = wrapfix::snd(1, wrapfix::compressed(1, 2, std::string(4, '\0'), 3, "\x12\x34\x56\x78"));
const std::string eight = wrapfix::snd(1, wrapfix::standard("\x80\x90\xA0\x7F", 22050u << 16));

TEST(DecoderLibrary, OpenedAtTheFirstCompressedSound) {
  using resource::decoderlibrary;
  ASSERT_FALSE(loaded(decoderlibrary::codecsoname)) << "the tests are linked to libavcodec";
  std::string wav, reason;
  ASSERT_TRUE(resource::wavfile(readback(eight), wav, reason)) << reason;
  EXPECT_FALSE(loaded(decoderlibrary::codecsoname)) << "opened for an 8-bit sound";

  std::vector<std::int16_t> pcm;
  ASSERT_TRUE(resource::decodesound(readback(mace), pcm, reason)) << reason;
  EXPECT_EQ(pcm.size(), 12u);
  EXPECT_TRUE(loaded(decoderlibrary::codecsoname));
  EXPECT_TRUE(decoderlibrary::shared().ok()) << decoderlibrary::shared().problem();
}

TEST(DecoderLibrary, OneThatCannotBeUsedIsTheSoundsReason) {
  using resource::decoderlibrary;
  const struct {
    const char* name;
    const char* codec;
    const char* util;
    std::string want;
  } cases[] = {
      {"no such libavcodec", "libavcodec.so.0-none", decoderlibrary::utilsoname,
       "cannot load libavcodec: libavcodec.so.0-none"},
      {"no such libavutil", decoderlibrary::codecsoname, "libavutil.so.0-none",
       "cannot load libavutil: libavutil.so.0-none"},
      {"not libavcodec", "libc.so.6", decoderlibrary::utilsoname,
       "libc.so.6 or " + std::string(decoderlibrary::utilsoname) + " has no avcodec_version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const decoderlibrary lib(c.codec, c.util);
    EXPECT_FALSE(lib.ok());
    EXPECT_NE(lib.problem().find(c.want), std::string::npos) << lib.problem();
    std::string wav, reason;
    std::vector<std::int16_t> pcm;
    EXPECT_FALSE(resource::decodesound(readback(mace), pcm, reason, &lib));
    EXPECT_EQ(reason, "MACE 3:1 sound not decoded: " + lib.problem());
    EXPECT_FALSE(resource::wavfile(readback(mace), wav, reason, &lib));
    EXPECT_TRUE(wav.empty());
    // A sound that needs no decoder never asks for it.
    EXPECT_TRUE(resource::wavfile(readback(eight), wav, reason, &lib)) << reason;
  }
}

}  // namespace
