#include "resource/decoderlibrary.h"

#include <dlfcn.h>

extern "C" {
#include <libavutil/macros.h>
}

namespace resource {

#ifdef __APPLE__
const char* const decoderlibrary::codecsoname = "libavcodec." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR) ".dylib";
const char* const decoderlibrary::utilsoname = "libavutil." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR) ".dylib";
#else
const char* const decoderlibrary::codecsoname = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
const char* const decoderlibrary::utilsoname = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
#endif

namespace {

std::string lasterror() {
  const char* e = dlerror();
  return e != nullptr ? e : "unknown error";
}

// Sets `to` to the function `name` of `library`; false when it has none.
template <class F>
bool resolve(void* library, const char* name, F& to, std::string& missing) {
  to = reinterpret_cast<F>(dlsym(library, name));
  if (to == nullptr && missing.empty()) missing = name;
  return to != nullptr;
}

}  // namespace

// Never unmapped, even when closed: what the libraries a decoder needs set
// up as they were loaded (threads' state, handlers run at exit, memory
// their globals hold) must outlive their handles.
constexpr int openflags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;

decoderlibrary::decoderlibrary(const char* codec, const char* util) {
  codec_ = dlopen(codec, openflags);
  if (codec_ == nullptr) {
    problem_ = "cannot load libavcodec: " + lasterror();
    return;
  }
  util_ = dlopen(util, openflags);
  if (util_ == nullptr) {
    problem_ = "cannot load libavutil: " + lasterror();
    return;
  }
  std::string missing;
  resolve(codec_, "avcodec_version", av_.avcodec_version, missing);
  resolve(codec_, "avcodec_find_decoder", av_.avcodec_find_decoder, missing);
  resolve(codec_, "avcodec_alloc_context3", av_.avcodec_alloc_context3, missing);
  resolve(codec_, "avcodec_open2", av_.avcodec_open2, missing);
  resolve(codec_, "avcodec_send_packet", av_.avcodec_send_packet, missing);
  resolve(codec_, "avcodec_receive_frame", av_.avcodec_receive_frame, missing);
  resolve(codec_, "avcodec_free_context", av_.avcodec_free_context, missing);
  resolve(codec_, "av_packet_alloc", av_.av_packet_alloc, missing);
  resolve(codec_, "av_packet_free", av_.av_packet_free, missing);
  resolve(util_, "av_frame_alloc", av_.av_frame_alloc, missing);
  resolve(util_, "av_frame_free", av_.av_frame_free, missing);
  resolve(util_, "av_frame_unref", av_.av_frame_unref, missing);
  resolve(util_, "av_channel_layout_default", av_.av_channel_layout_default, missing);
  resolve(util_, "av_get_sample_fmt_name", av_.av_get_sample_fmt_name, missing);
  resolve(util_, "av_log_set_level", av_.av_log_set_level, missing);
  if (!missing.empty()) {
    problem_ = std::string("cannot use libavcodec: ") + codec + " or " + util + " has no " + missing;
    return;
  }
  // The soname promises the headers' ABI; a library that says otherwise is
  // not trusted with their structures.
  const unsigned version = av_.avcodec_version();
  if (AV_VERSION_MAJOR(version) != LIBAVCODEC_VERSION_MAJOR) {
    problem_ = std::string("cannot use libavcodec: ") + codec + " is of version " +
               std::to_string(AV_VERSION_MAJOR(version)) + ", not " +
               std::to_string(LIBAVCODEC_VERSION_MAJOR);
    return;
  }
  av_.av_log_set_level(AV_LOG_QUIET);
  ok_ = true;
}

decoderlibrary::~decoderlibrary() {
  if (util_ != nullptr) dlclose(util_);
  if (codec_ != nullptr) dlclose(codec_);
}

const decoderlibrary& decoderlibrary::shared() {
  // Kept open to the end: other threads may be decoding until the process
  // exits, and closing it then gains nothing.
  static const decoderlibrary* const one = new decoderlibrary(codecsoname, utilsoname);
  return *one;
}

}  // namespace resource
