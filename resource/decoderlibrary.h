// libavcodec (with libavutil) opened when a compressed sound is first
// decoded, not at every start of every program that may meet one: linked,
// the two and the hundred libraries they need cost some 30 ms before main,
// and most stacks hold no compressed sound. The libraries are opened by
// the sonames of the headers built against (libavcodec.so.N, N the
// headers' major version, whose ABI the headers describe), and the
// functions the decoder calls resolved once into a table of pointers typed
// from the headers' own declarations.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

namespace resource {

struct avfunctions {
  decltype(&::avcodec_version) avcodec_version;
  decltype(&::avcodec_find_decoder) avcodec_find_decoder;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
  decltype(&::avcodec_open2) avcodec_open2;
  decltype(&::avcodec_send_packet) avcodec_send_packet;
  decltype(&::avcodec_receive_frame) avcodec_receive_frame;
  decltype(&::avcodec_free_context) avcodec_free_context;
  decltype(&::av_packet_alloc) av_packet_alloc;
  decltype(&::av_packet_free) av_packet_free;
  decltype(&::av_frame_alloc) av_frame_alloc;
  decltype(&::av_frame_free) av_frame_free;
  decltype(&::av_frame_unref) av_frame_unref;
  decltype(&::av_channel_layout_default) av_channel_layout_default;
  decltype(&::av_get_sample_fmt_name) av_get_sample_fmt_name;
  decltype(&::av_log_set_level) av_log_set_level;
};

class decoderlibrary {
 public:
  // The sonames of the headers built against.
  static const char* const codecsoname;
  static const char* const utilsoname;

  // Opens the two libraries and resolves every function, or says why not
  // in problem(). Once open, the libraries' own messages are silenced:
  // problems come back as results, and a library never writes to the
  // terminal.
  decoderlibrary(const char* codec, const char* util);
  ~decoderlibrary();
  decoderlibrary(const decoderlibrary&) = delete;
  decoderlibrary& operator=(const decoderlibrary&) = delete;

  // The process's one, opened at the first call (from any thread, once)
  // and kept to the end.
  static const decoderlibrary& shared();

  bool ok() const { return ok_; }
  // Why the library cannot be used, as "cannot load libavcodec: ...".
  const std::string& problem() const { return problem_; }
  const avfunctions& av() const { return av_; }

 private:
  void* codec_ = nullptr;
  void* util_ = nullptr;
  avfunctions av_{};
  bool ok_ = false;
  std::string problem_;
};

}  // namespace resource
