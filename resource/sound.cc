/*
 * Turns a sound resource into 16-bit PCM or a WAV file held in a string. readsound() follows the
 * command list to the sound header, settles codec, channels and rate, and keeps just the whole
 * frames that are present. decodesound() and wavfile() then work from the filled-in sound, so
 * readsound() must have succeeded first. PCM is converted here, while MACE and IMA data go through
 * libavcodec, reached by a table of functions from the decoder library. The WAV is written by
 * libsndfile through callbacks that treat the output string as a seekable file.
 */
#include "resource/sound.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "resource/decoderlibrary.h"

namespace resource {

namespace {

// Set in a command number when its parameter is an offset into the resource. Commands 80 and 81
// without this bit are passed over by headeroffset().
constexpr std::uint16_t dataoffsetflag = 0x8000;

// Where the sound header starts: the first buffer or sound command's offset.
bool headeroffset(base::bytes r, sound& out, std::size_t& at, std::string& reason) {
  // Format 1 lists its synthesizers, 6 bytes each, before the command count; format 2 has a single
  // 2-byte field there. With format 1 and one synthesizer the commands start at byte 2 + 2 + 6 + 2
  // = 12, and the first one's parameter is at byte 16.
  base::cursor c(r);
  out.format = c.u16();
  std::size_t commands = 0;
  if (out.format == 1) {
    std::size_t synths = c.u16();
    c.skip(6 * synths);
    commands = c.u16();
  } else if (out.format == 2) {
    c.skip(2);
    commands = c.u16();
  } else {
    reason = "sound of format " + std::to_string(out.format);
    return false;
  }
  // A command is 8 bytes: number, a 2-byte field not needed here, and the parameter. The count
  // comes from the resource, so the loop also ends once the cursor has run out, and a match counts
  // only if its parameter was read whole.
  for (std::size_t i = 0; i < commands && c.ok(); ++i) {
    std::uint16_t cmd = c.u16();
    c.skip(2);
    std::uint32_t param = c.u32();
    if (c.ok() && (cmd == (dataoffsetflag | 81) || cmd == (dataoffsetflag | 80))) {
      at = param;
      return true;
    }
  }
  reason = c.ok() ? "sound without a buffer command" : "sound cut short in its commands";
  return false;
}

// Bytes per frame and samples per frame, per channel.
void framesize(soundcodec c, std::size_t& bytes, std::size_t& samples) {
  // An unlisted codec leaves both results as they were, which is why callers start them at 1. IMA
  // packs 64 samples into 34 bytes for each channel; MACE 6:1 packs 6 samples into 1 byte.
  switch (c) {
    case soundcodec::pcm8: bytes = 1, samples = 1; return;
    case soundcodec::pcm16: bytes = 2, samples = 1; return;
    case soundcodec::mace3: bytes = 2, samples = 6; return;
    case soundcodec::mace6: bytes = 1, samples = 6; return;
    case soundcodec::ima4: bytes = 34, samples = 64; return;
  }
}

std::uint32_t fourcc(const char* s) { return base::load32(s); }

// libsndfile writing into a string.
struct memfile {
  // The string belongs to the caller of wavfile(); `at` is the file position shared by the
  // callbacks below.
  std::string* out;
  sf_count_t at = 0;
};
sf_count_t vlen(void* u) { return sf_count_t(static_cast<memfile*>(u)->out->size()); }
sf_count_t vseek(sf_count_t off, int whence, void* u) {
  auto* m = static_cast<memfile*>(u);
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : sf_count_t(m->out->size());
  // A seek before the start fails and leaves the position alone. One past the end is allowed:
  // vwrite() grows the string, filling the gap with zeros.
  if (base + off < 0) return -1;
  m->at = base + off;
  return m->at;
}
sf_count_t vread(void* into, sf_count_t n, void* u) {
  auto* m = static_cast<memfile*>(u);
  sf_count_t have = std::max<sf_count_t>(0, sf_count_t(m->out->size()) - m->at);
  n = std::min(n, have);
  std::memcpy(into, m->out->data() + m->at, std::size_t(n));
  m->at += n;
  return n;
}
sf_count_t vwrite(const void* from, sf_count_t n, void* u) {
  auto* m = static_cast<memfile*>(u);
  std::size_t end = std::size_t(m->at + n);
  // Grows but never shrinks the string, because libsndfile goes back to rewrite the header once
  // the length is known, and the samples after it must survive.
  if (end > m->out->size()) m->out->resize(end);
  std::memcpy(m->out->data() + m->at, from, std::size_t(n));
  m->at += n;
  return n;
}
sf_count_t vtell(void* u) { return static_cast<memfile*>(u)->at; }

// Frees through the library's own functions.
struct codecfree {
  // Must outlive every pointer that uses this deleter. The free functions take the address of a
  // pointer and null it; here that is just the parameter's copy.
  const avfunctions* av;
  void operator()(AVCodecContext* c) const { av->avcodec_free_context(&c); }
  void operator()(AVPacket* p) const { av->av_packet_free(&p); }
  void operator()(AVFrame* f) const { av->av_frame_free(&f); }
};

// Appends the decoded samples of `frame` to pcm, interleaved.
bool takeframe(const avfunctions& av, const AVFrame* frame, int channels,
               std::vector<std::int16_t>& pcm, std::string& reason) {
  // Planar frames keep one array per channel, packed frames a single interleaved one: in packed
  // stereo, sample 3 of channel 1 is at index 3 * 2 + 1 = 7. Any other format is refused, by which
  // time pcm has already grown, so its contents mean nothing after a failure.
  auto fmt = static_cast<AVSampleFormat>(frame->format);
  std::size_t n = std::size_t(frame->nb_samples);
  std::size_t at = pcm.size();
  pcm.resize(at + n * std::size_t(channels));
  for (std::size_t i = 0; i < n; ++i)
    for (int ch = 0; ch < channels; ++ch) {
      std::int16_t v;
      if (fmt == AV_SAMPLE_FMT_S16P) {
        v = reinterpret_cast<const std::int16_t*>(frame->extended_data[ch])[i];
      } else if (fmt == AV_SAMPLE_FMT_S16) {
        v = reinterpret_cast<const std::int16_t*>(frame->extended_data[0])[i * channels + ch];
      } else {
        reason = std::string("decoder gave samples as ") + av.av_get_sample_fmt_name(fmt);
        return false;
      }
      pcm[at + i * std::size_t(channels) + std::size_t(ch)] = v;
    }
  return true;
}

bool decodecompressed(const sound& s, const decoderlibrary* library,
                      std::vector<std::int16_t>& pcm, std::string& reason) {
  const decoderlibrary& lib = library != nullptr ? *library : decoderlibrary::shared();
  if (!lib.ok()) {
    reason = std::string(codecname(s.codec)) + " sound not decoded: " + lib.problem();
    return false;
  }
  const avfunctions& av = lib.av();
  // Anything but MACE is taken as IMA here; decodesound() has already dealt with both PCM codecs.
  AVCodecID id = s.codec == soundcodec::mace3   ? AV_CODEC_ID_MACE3
                 : s.codec == soundcodec::mace6 ? AV_CODEC_ID_MACE6
                                                : AV_CODEC_ID_ADPCM_IMA_QT;
  const AVCodec* codec = av.avcodec_find_decoder(id);
  if (!codec) {
    reason = std::string("libavcodec has no ") + codecname(s.codec) + " decoder";
    return false;
  }
  const codecfree release{&av};
  std::unique_ptr<AVCodecContext, codecfree> ctx(av.avcodec_alloc_context3(codec), release);
  std::unique_ptr<AVPacket, codecfree> pkt(av.av_packet_alloc(), release);
  std::unique_ptr<AVFrame, codecfree> frame(av.av_frame_alloc(), release);
  if (!ctx || !pkt || !frame) {
    reason = "out of memory";
    return false;
  }
  std::size_t bytes = 1, per = 1;
  framesize(s.codec, bytes, per);
  // One frame for all channels together: 68 bytes for stereo IMA, 2 for stereo MACE 6:1.
  const std::size_t group = bytes * std::size_t(s.channels);
  ctx->sample_rate = std::max(1, s.wavrate());
  av.av_channel_layout_default(&ctx->ch_layout, s.channels);
  ctx->block_align = int(group);
  if (av.avcodec_open2(ctx.get(), codec, nullptr) < 0) {
    reason = std::string("cannot open the ") + codecname(s.codec) + " decoder";
    return false;
  }
  // Packets of whole frames, with the zero padding the decoders may read
  // into; the IMA decoder takes one frame a packet.
  const std::size_t chunk = s.codec == soundcodec::ima4 ? group : group * 512;
  std::vector<std::uint8_t> buffer(chunk + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  // Takes frames until the decoder wants more input (EAGAIN) or has been flushed (EOF); both count
  // as success. Running it after each packet leaves the decoder ready to accept the next.
  auto drain = [&]() {
    for (;;) {
      int r = av.avcodec_receive_frame(ctx.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        reason = std::string(codecname(s.codec)) + " decoder failed";
        return false;
      }
      bool ok = takeframe(av, frame.get(), s.channels, pcm, reason);
      av.av_frame_unref(frame.get());
      if (!ok) return false;
    }
  };
  for (std::size_t at = 0; at < s.samples.size(); at += chunk) {
    std::size_t n = std::min(chunk, s.samples.size() - at);
    std::memcpy(buffer.data(), s.samples.data() + at, n);
    // The last packet may be shorter than the one before, so the padding is cleared right after
    // its bytes, where older samples would otherwise remain.
    std::memset(buffer.data() + n, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    // The packet borrows the buffer and does not own it; the vector frees it.
    pkt->data = buffer.data();
    pkt->size = int(n);
    if (av.avcodec_send_packet(ctx.get(), pkt.get()) < 0) {
      reason = std::string(codecname(s.codec)) + " decoder refused the samples at byte " +
               std::to_string(at);
      return false;
    }
    if (!drain()) return false;
  }
  // A null packet marks the end of input, so that the last drain also collects frames the decoder
  // was holding back.
  av.avcodec_send_packet(ctx.get(), nullptr);
  return drain();
}

}  // namespace

const char* codecname(soundcodec c) {
  switch (c) {
    case soundcodec::pcm8: return "8-bit";
    case soundcodec::pcm16: return "16-bit";
    case soundcodec::mace3: return "MACE 3:1";
    case soundcodec::mace6: return "MACE 6:1";
    case soundcodec::ima4: return "IMA 4:1";
  }
  return "unknown";
}

// Samples per channel by the header's frame count, even when `cut` says fewer are present.
std::uint64_t sound::samplecount() const {
  std::size_t bytes = 1, per = 1;
  framesize(codec, bytes, per);
  return frames * per;
}

// The rate is 16.16 fixed point, rounded to the nearest hertz: 0x56EE8BA3 (about 22254.55) gives
// 22255. Widening to 64 bits first keeps the added half from overflowing at the highest rates.
int sound::wavrate() const { return int((std::uint64_t(rate) + 0x8000) >> 16); }

bool readsound(base::bytes r, sound& out, std::string& reason) {
  std::size_t at = 0;
  if (!headeroffset(r, out, at, reason)) return false;
  base::bytes h = r.from(at);
  if (!h.has(0, 22)) {
    reason = "sound header cut short at offset " + std::to_string(at);
    return false;
  }
  // A nonzero first field points to samples held elsewhere, which cannot be followed from the
  // resource.
  if (h.u32(0) != 0) {
    reason = "sound whose samples are not in the resource";
    return false;
  }
  out.rate = h.u32(8);
  out.encoding = h.u8(20);
  std::size_t start = 22;
  if (out.encoding == 0x00) {
    out.codec = soundcodec::pcm8;
    out.channels = 1;
    out.frames = h.u32(4);
  } else if (out.encoding == 0xFE || out.encoding == 0xFF) {
    if (!h.has(0, 64)) {
      reason = "sound header cut short at offset " + std::to_string(at);
      return false;
    }
    start = 64;
    std::uint32_t channels = h.u32(4);
    if (channels < 1 || channels > 8) {
      reason = "sound of " + std::to_string(channels) + " channels";
      return false;
    }
    out.channels = int(channels);
    out.frames = h.u32(22);
    // The sample size sits at a different offset in each form. Encoding 0xFF has no compression
    // id, so 0 is used, which can lead only to the PCM case below; id -1 leaves the choice to the
    // four-character format.
    std::uint16_t samplesize = out.encoding == 0xFF ? h.u16(48) : h.u16(62);
    int id = out.encoding == 0xFF ? 0 : h.s16(56);
    std::uint32_t format = h.u32(40);
    if (id == 3 || (id == -1 && format == fourcc("MAC3"))) {
      out.codec = soundcodec::mace3;
    } else if (id == 4 || (id == -1 && format == fourcc("MAC6"))) {
      out.codec = soundcodec::mace6;
    } else if (id == -1 && format == fourcc("ima4")) {
      out.codec = soundcodec::ima4;
    } else if (id == 0 && (samplesize == 8 || samplesize == 16)) {
      out.codec = samplesize == 8 ? soundcodec::pcm8 : soundcodec::pcm16;
    } else {
      reason = "sound compressed with id " + std::to_string(id) + " (format " +
               std::to_string(format) + ")";
      return false;
    }
  } else {
    reason = "sound header of encoding " + std::to_string(out.encoding);
    return false;
  }
  // Rates below 0x8000, half a hertz, round to 0 and are refused as well.
  if (out.wavrate() < 1) {
    reason = "sound at a rate of 0";
    return false;
  }
  std::size_t bytes = 1, per = 1;
  framesize(out.codec, bytes, per);
  const std::uint64_t group = std::uint64_t(bytes) * std::uint64_t(out.channels);
  // The frame count is a claim, so the bytes present limit it. For 16-bit stereo (group 4)
  // claiming 10 frames with 30 bytes left, whole is 7, `cut` is set and 28 bytes are kept. Bytes
  // beyond the claimed frames are left out.
  base::bytes present = h.from(start);
  std::uint64_t whole = present.size() / group;
  out.cut = whole < out.frames;
  out.samples = present.first(std::size_t(std::min(whole, out.frames) * group));
  return true;
}

bool decodesound(const sound& s, std::vector<std::int16_t>& pcm, std::string& reason,
                 const decoderlibrary* library) {
  pcm.clear();
  if (s.codec == soundcodec::pcm8) {
    pcm.resize(s.samples.size());
    // Unsigned bytes centred on 128 become signed: 0 gives -32768, 128 gives 0 and 255 gives
    // 32512.
    for (std::size_t i = 0; i < pcm.size(); ++i)
      pcm[i] = std::int16_t((int(s.samples.u8(i)) - 128) * 256);
    return true;
  }
  if (s.codec == soundcodec::pcm16) {
    pcm.resize(s.samples.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = s.samples.s16(2 * i);
    return true;
  }
  return decodecompressed(s, library, pcm, reason);
}

bool wavfile(const sound& s, std::string& out, std::string& reason,
             const decoderlibrary* library) {
  out.clear();
  std::vector<std::int16_t> pcm;
  // 8-bit sound skips decoding, since its bytes are written unchanged below.
  if (s.codec != soundcodec::pcm8 && !decodesound(s, pcm, reason, library)) return false;
  SF_INFO info{};
  info.samplerate = s.wavrate();
  info.channels = s.channels;
  info.format = SF_FORMAT_WAV | (s.codec == soundcodec::pcm8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  // Must stay alive until sf_close(), which still writes through it.
  memfile m{&out};
  SF_VIRTUAL_IO io{vlen, vseek, vread, vwrite, vtell};
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &m);
  if (!f) {
    reason = std::string("cannot make the WAV file: ") + sf_strerror(nullptr);
    return false;
  }
  sf_count_t want, wrote;
  if (s.codec == soundcodec::pcm8) {
    // The resource's unsigned bytes are what an 8-bit WAV holds.
    want = sf_count_t(s.samples.size());
    wrote = want ? sf_write_raw(f, s.samples.data(), want) : 0;
  } else {
    want = sf_count_t(pcm.size());
    wrote = want ? sf_write_short(f, pcm.data(), want) : 0;
  }
  // The close comes first in the test so that it runs even after a short write. It also completes
  // the header, so `out` is a finished WAV only once this succeeds.
  if (sf_close(f) != 0 || wrote != want) {
    reason = "cannot make the WAV file";
    return false;
  }
  return true;
}

}  // namespace resource
