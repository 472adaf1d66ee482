// The files of one stack's site (stack2html): its card pictures and pages,
// the sounds its buttons play, the pages' style and scripts, the search
// index and the index page, each written by the folder rule and every file
// that could not be written said as "dir/name: cannot write: reason".
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "converters/toolstacks.h"
#include "render/icons.h"
#include "render/site.h"
#include "render/stackpictures.h"
#include "resource/forkchain.h"
#include "stack/stack.h"

namespace convert {

// Writes one file of the site: nothing is written through a link, and a
// FIFO or device at the name is left alone. False (said) when it failed.
bool putsitefile(stackreport& r, const std::string& dir, const std::string& name,
                 std::initializer_list<std::string_view> pieces);
bool putsitefile(stackreport& r, const std::string& dir, const std::string& name,
                 std::string_view bytes);

// What drawing the pictures tells, after the stack's name; `failed` once
// anything was told.
class sitereporter : public render::picturereport {
 public:
  sitereporter(std::string stack, stackreport& r) : stack_(std::move(stack)), r_(r) {}
  void problem(const std::string& what, const std::string& reason) override;
  void writefailed(const std::string& path, int error, const std::string& reason) override;
  void progress(const char*, std::size_t, std::size_t) override {}
  void done() override {}
  bool failed = false;

 private:
  std::string stack_;
  stackreport& r_;
};

// The sounds that buttons play with a plain `play "name"`, from the 'snd '
// resources of the stack's fork and then of the --resources forks, written
// into the site as WAV files (name in lower case -> file). A sound no fork
// holds (HyperCard had its own) or that cannot be decoded leaves its button
// as it was; `ok` is cleared when a file could not be written.
std::map<std::string, std::string> writesitesounds(stackreport& r, const std::string& dir,
                                                   const hcstack::stack& st,
                                                   const resource::forkchain& chain, bool& ok);

// What one stack's site is drawn with beside the stack: its buttons'
// icons, its forks (bitmap fonts, sounds), the threads for its pictures.
struct sitesources {
  const render::iconset* icons = nullptr;
  const resource::forkchain* chain = nullptr;
  unsigned threads = 1;
};

// Every file of the site of a stack that was read, into the folder `dir`
// (made already), `info` holding what the pages say beyond the stack; the
// pictures' problems told to `said`, the line of what was written printed.
// False when a file could not be written.
bool writestacksite(stackreport& r, const std::string& dir, const hcstack::stack& st,
                    render::siteinfo& info, const sitesources& from, sitereporter& said);

}  // namespace convert
