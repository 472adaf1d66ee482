// Sound headers of every shape the Sound Manager wrote, and IMA 4:1 decoded
// by libavcodec from packets its own encoder made.
#include "resource/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "testing/wrapwriters.h"

namespace {

using wrapfix::compressed;
using wrapfix::snd;
using wrapfix::standard;

// Each case wraps a header in a sound resource and reads it back. Samples are counted per channel
// from the declared length: the stereo IMA case declares 2 packets of 64 samples per channel, so
// 128, though only 3 of its 4 channel packets of 34 bytes are there.
TEST(Sound, Headers) {
  const std::string eight = "\x80\x90\xA0\x7F";
  const struct {
    const char* name;
    std::string resource;
    bool ok;
    resource::soundcodec codec;
    std::uint64_t samples;
    // The stored rate is 16.16 fixed point and wavrate() rounds it: 0x56EE8BA3 is about 22254.55
    // and gives 22255.
    int rate;
    // Missing sample bytes are no failure: the sound still reads, with this flag set and the
    // declared count kept.
    bool cut;
    const char* reason;
  } cases[] = {
      {"format 1, 8-bit", snd(1, standard(eight, 0x56EE8BA3u)), true, resource::soundcodec::pcm8, 4, 22255, false, ""},
      {"format 2, 8-bit", snd(2, standard(eight, 0x2B110000u)), true, resource::soundcodec::pcm8, 4, 11025, false, ""},
      {"samples cut", snd(1, standard(eight, 0x56220000u)).substr(0, 20 + 22 + 2), true, resource::soundcodec::pcm8, 4, 22050, true, ""},
      {"MACE 3:1", snd(1, compressed(1, 3, std::string(4, '\0'), 3, std::string(6, 'x'))), true, resource::soundcodec::mace3, 18, 22050, false, ""},
      {"MACE 6:1 by name", snd(1, compressed(1, 3, "MAC6", -1, std::string(3, 'x'))), true, resource::soundcodec::mace6, 18, 22050, false, ""},
      {"IMA 4:1 stereo, a packet short", snd(1, compressed(2, 2, "ima4", -1, std::string(34 * 3, 'x'))), true, resource::soundcodec::ima4, 128, 22050, true, ""},
      {"unknown compression", snd(1, compressed(1, 3, std::string(4, '\0'), 7, "")), false, resource::soundcodec::pcm8, 0, 0, false, "compressed with id 7"},
      {"format 3", std::string("\0\x03", 2) + std::string(40, '\0'), false, resource::soundcodec::pcm8, 0, 0, false, "format 3"},
      {"no buffer command", std::string("\0\x02\0\0\0\0", 6), false, resource::soundcodec::pcm8, 0, 0, false, "without a buffer command"},
      {"header past the end", snd(1, "").substr(0, 20), false, resource::soundcodec::pcm8, 0, 0, false, "header cut short"},
      {"commands cut", std::string("\0\x01\0\x01\0\x05\0\0\0\x80\0\x01\x80", 13), false, resource::soundcodec::pcm8, 0, 0, false, "cut short in its commands"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resource::sound s;
    std::string reason;
    ASSERT_EQ(resource::readsound(base::bytes(c.resource), s, reason), c.ok) << reason;
    // For a refused resource only the reason counts; codec, samples and rate in its row are filler
    // and are not compared.
    if (!c.ok) {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
      continue;
    }
    EXPECT_EQ(s.codec, c.codec);
    EXPECT_EQ(s.samplecount(), c.samples);
    EXPECT_EQ(s.wavrate(), c.rate);
    EXPECT_EQ(s.cut, c.cut);
  }
}

// Stereo IMA 4:1 packets as QuickTime lays them out, from libavcodec's
// encoder, decode to samples close to the sine they came from.
TEST(Sound, Ima4DecodesWhatTheEncoderMade) {
  const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_ADPCM_IMA_QT);
  if (!enc) GTEST_SKIP() << "no IMA 4:1 encoder in libavcodec";
  AVCodecContext* ctx = avcodec_alloc_context3(enc);
  ctx->sample_rate = 22050;
  // Planar samples: each channel has its own buffer in frame->data, while `source` and the decoded
  // result are interleaved.
  ctx->sample_fmt = AV_SAMPLE_FMT_S16P;
  av_channel_layout_default(&ctx->ch_layout, 2);
  ASSERT_EQ(avcodec_open2(ctx, enc, nullptr), 0);
  const int packets = 20;
  std::vector<std::int16_t> source(64 * packets * 2);
  // The channels differ in size, pitch and sign, so swapped channels would push the mean error far
  // past its limit.
  for (std::size_t i = 0; i < source.size() / 2; ++i) {
    source[2 * i] = std::int16_t(8000 * std::sin(double(i) / 10));
    source[2 * i + 1] = std::int16_t(-4000 * std::sin(double(i) / 7));
  }
  std::string coded;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  for (int p = 0; p < packets; ++p) {
    // av_frame_unref at the end of each turn resets these fields, and av_frame_get_buffer needs
    // them to size the buffers, so they are set again for each packet.
    frame->nb_samples = 64;
    frame->format = ctx->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < 64; ++i)
        reinterpret_cast<std::int16_t*>(frame->data[ch])[i] = source[std::size_t(p * 64 + i) * 2 + ch];
    ASSERT_EQ(avcodec_send_frame(ctx, frame), 0);
    while (avcodec_receive_packet(ctx, pkt) == 0) {
      coded.append(reinterpret_cast<const char*>(pkt->data), std::size_t(pkt->size));
      av_packet_unref(pkt);
    }
    av_frame_unref(frame);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  // A packet is 34 bytes per channel, 2 of state and 32 holding 64 four-bit samples, so 20 stereo
  // packets make 1360 bytes. The encoder is not flushed, so a packet it held back would show here.
  ASSERT_EQ(coded.size(), std::size_t(34 * 2 * packets));

  std::string r = snd(1, compressed(2, packets, "ima4", -1, coded));
  resource::sound s;
  std::string reason;
  ASSERT_TRUE(resource::readsound(base::bytes(r), s, reason)) << reason;
  std::vector<std::int16_t> pcm;
  ASSERT_TRUE(resource::decodesound(s, pcm, reason)) << reason;
  ASSERT_EQ(pcm.size(), source.size());
  double err = 0;
  // The first 256 values, two packets of each channel, are left out because the coder's step size
  // starts small and needs time to grow to the signal.
  for (std::size_t i = 256; i < pcm.size(); ++i) err += std::abs(pcm[i] - source[i]);
  EXPECT_LT(err / double(pcm.size() - 256), 300.0);

  std::string wav;
  ASSERT_TRUE(resource::wavfile(s, wav, reason)) << reason;
  // The 44 bytes are the WAV header; each decoded value then takes two bytes, 5120 for 2560
  // values.
  EXPECT_EQ(wav.size(), 44 + pcm.size() * 2);
}

TEST(Sound, EightBitWavKeepsTheBytes) {
  // The length is given because the first sample is a zero byte, which would end a plain C string
  // at once.
  const std::string samples("\x00\x7F\x80\xFF\x12", 5);
  std::string r = snd(1, standard(samples, 0x56220000u));
  resource::sound s;
  std::string reason, wav;
  ASSERT_TRUE(resource::readsound(base::bytes(r), s, reason));
  ASSERT_TRUE(resource::wavfile(s, wav, reason)) << reason;
  // Stops here on a short file, since the subtraction below would wrap around on a size under 6.
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(wav.size() - 6, 5), samples);  // then the pad byte of an odd chunk
}

}  // namespace
