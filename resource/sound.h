// Sampled sounds ('snd ' resources) and their WAV form.
//
//   format 1: u16 1, u16 synth count, 6 bytes a synth (u16 id, u32 init
//             options), u16 command count, 8 bytes a command
//   format 2: u16 2, u16 reference count, u16 command count, commands
//   command:  u16 command, u16 param1, u32 param2; bufferCmd (81) or
//             soundCmd (80) with the 0x8000 flag has param2 the offset of
//             the sound header in the resource.
//   header:   0 u32 sample pointer (0: samples follow) | 4 u32 length
//             (channels, for 0xFE and 0xFF) | 8 u32 rate, unsigned 16.16 |
//             12 u32 loop start | 16 u32 loop end | 20 u8 encoding | 21 u8
//             base note; encoding 0 (standard): 8-bit unsigned samples at
//             22. Encoding 0xFE (compressed) and 0xFF (extended): 22 u32
//             frames, 26 80-bit rate, 36 u32 markers; 0xFE: 40 format,
//             56 s16 compression id (3 MACE 3:1, 4 MACE 6:1, -1: the
//             format says: 'MAC3', 'MAC6', 'ima4'; 0 none), 62 u16 sample
//             size; 0xFF: 48 u16 sample size; samples at 64.
// Compressed frames are packets: MACE 3:1 2 bytes and MACE 6:1 1 byte per
// channel for 6 samples, IMA 4:1 34 bytes per channel for 64 samples. They
// are decoded with libavcodec, opened only when a compressed sound is first
// decoded (decoderlibrary.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace resource {

enum class soundcodec { pcm8, pcm16, mace3, mace6, ima4 };

const char* codecname(soundcodec c);

struct sound {
  int format = 0;            // 1 or 2
  int encoding = 0;          // 0, 0xFE or 0xFF
  soundcodec codec = soundcodec::pcm8;
  int channels = 1;
  std::uint32_t rate = 0;    // unsigned 16.16, as in the header
  std::uint64_t frames = 0;  // sample frames (packets when compressed) the header gives
  base::bytes samples;       // the sample bytes present, whole frames only
  bool cut = false;          // fewer bytes than the header says

  // Samples per channel the header promises, and the WAV rate (the header's
  // rounded to the nearest hertz).
  std::uint64_t samplecount() const;
  int wavrate() const;
};

// Reads the header of a 'snd ' resource. False with a reason when it is not
// a sampled sound this reader knows.
bool readsound(base::bytes resource, sound& out, std::string& reason);

class decoderlibrary;

// The sound as interleaved 16-bit samples (8-bit ones shifted up). False
// with a reason when the decoder fails, or a compressed sound's decoder
// cannot be loaded. A compressed sound is decoded by `library`, or when
// that is null by decoderlibrary::shared(), opened only then.
bool decodesound(const sound& s, std::vector<std::int16_t>& pcm, std::string& reason,
                 const decoderlibrary* library = nullptr);

// The sound as the bytes of a WAV file: 8-bit unsigned samples kept exactly
// as they are, everything else 16-bit.
bool wavfile(const sound& s, std::string& out, std::string& reason,
             const decoderlibrary* library = nullptr);

}  // namespace resource
