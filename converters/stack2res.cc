// stack2res: every resource of a stack's resource fork as a file of its own,
// icons as PNG, sounds as WAV, pictures as PICT files, the rest as they are,
// and index.json listing them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/cli.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/io.h"
#include "converters/borrowed.h"
#include "converters/toolstacks.h"
#include "picture/png.h"
#include "resource/fork.h"
#include "resource/icons.h"
#include "resource/input.h"
#include "base/text.h"
#include "resource/sound.h"
#include "stack/stack.h"

namespace {

const char* const program = "stack2res";
const char* const synopsis = "stack2res [options] [-o OUT] STACK...";
constexpr const char* usage =
    "Usage: stack2res [options] [-o OUT] STACK...\n"
    "       stack2res [options] STACK DIR\n"
    "Writes every resource of each stack's resource fork into STACK.resources\n"
    "beside it, or into OUT: for one stack OUT itself (or DIR), for several\n"
    "OUT/NAME.resources (NAME the stack's path below the folder given), as\n"
    "TYPE_ID.ext: icons and cursors as PNG, sounds as WAV, pictures as .pict,\n"
    "anything else as .bin; and index.json listing them. A STACK may be a folder,\n"
    "searched with its subfolders for stacks by their content; the second form\n"
    "holds when DIR is not there, or is neither a stack nor a folder of stacks.\n"
    "  -o OUT       the folder to write into\n"
    "  -j N         how many stacks are worked on at once (one per core)\n"
    "  --rsrc FILE  the resource fork of a lone stack\n"
    "  --resources FILE  (repeatable) more forks (a Home stack, a System file, a\n"
    "               folder of them): the icons the buttons show and the sounds the\n"
    "               scripts play that the stack's own fork lacks, found there, go\n"
    "               into from-NAME beside the stack's own, listed in index.json\n"
    "The stack may be a bare data fork, MacBinary, AppleSingle, AppleDouble or\n"
    "BinHex; a resource fork beside it (._NAME, __MACOSX, NAME.rsrc,\n"
    "RESOURCE.FRK/NAME) is found by itself, or named with --rsrc FILE.\n"
    "Exit status: 0 done; 1 the input was damaged or a file not written;\n"
    "2 the command line cannot be run. See stack2res(1).\n";

// What a resource becomes: the file's extension and bytes.
bool convert(const resource::forkmap& map, const resource::entry& e, std::string& ext,
             std::string& bytes, std::string& note) {
  if (resource::isicon(e.type)) {
    resource::rgbaimage image;
    if (resource::decodeicon(map, e, image, note)) {
      const base::problem p =
          convert::encodergba(image.width, image.height, image.pixels.data(), bytes);
      if (p.ok()) {
        ext = ".png";
        return true;
      }
      note = p.sentence;
    }
  } else if (e.type == "snd ") {
    resource::sound s;
    if (resource::readsound(e.data, s, note) && resource::wavfile(s, bytes, note)) {
      ext = ".wav";
      if (s.cut) note = "samples cut short; the WAV holds those there are";
      return !s.cut;
    }
  } else if (e.type == "PICT") {
    // A PICT file is the resource behind 512 bytes for the application.
    ext = ".pict";
    bytes.assign(512, '\0');
    bytes.append(e.data.view());
    return true;
  } else {
    ext = ".bin";
    bytes.assign(e.data.view());
    return true;
  }
  // Nothing is lost: what could not be converted is kept as it is.
  note += "; kept as it is";
  ext = ".bin";
  bytes.assign(e.data.view());
  return false;
}

nlohmann::json sourcedoc(const resource::opened& in) {
  nlohmann::json src;
  src["file"] = in.datafile.empty() ? nullptr : nlohmann::json(in.datafile);
  src["wrapper"] = resource::wrappername(in.dataform);
  if (in.hasrsrc) {
    src["resource_fork"] = {{"file", in.rsrcfile}, {"wrapper", resource::wrappername(in.rsrcform)}};
  } else {
    src["resource_fork"] = nullptr;
  }
  return src;
}

// The file names given in one folder: a damaged map may list a type and id
// twice, and neither file is lost. Each name goes on from the last number
// it was given, so a map listing one type and id thousands of times costs
// no more than as many names.
struct namer {
  std::unordered_set<std::string> used;
  std::unordered_map<std::string, int> nextnumber;
  std::string take(const std::string& stem, const std::string& ext) {
    std::string name = stem + ext;
    if (used.count(name)) {
      int& n = nextnumber.emplace(name, 2).first->second;
      do name = stem + "-" + std::to_string(n++) + ext;
      while (used.count(name));
    }
    used.insert(name);
    return name;
  }
};

// What writing a folder of resources came to.
struct writing {
  bool damaged = false;
  bool failed = false;
};

// One resource into `dir`, under a name of `names`; its item of the index.
nlohmann::json writeone(const resource::forkmap& map, const resource::entry& e,
                        const std::string& dir, namer& names, convert::stackreport& r,
                        writing& w) {
  std::string ext, bytes, note;
  const bool whole = convert(map, e, ext, bytes, note);
  const std::string name = names.take(resource::filestem(e.type, e.id), ext);
  nlohmann::json item = {{"type", base::macromantoutf8(e.type)},
                         {"id", e.id},
                         {"name", e.hasname ? nlohmann::json(base::macromantoutf8(e.name)) : nullptr},
                         {"size", e.data.size()},
                         {"file", name}};
  if (!whole) {
    r.say(base::showbytes(dir + "/" + name), "warning: " + base::showbytes(note));
    item["note"] = note;
    w.damaged = true;
  }
  if (const int err = base::writeinfolder(dir, name, bytes); err != 0) {
    r.say(base::showbytes(dir + "/" + name), "cannot write: " + base::errortext(err));
    item["file"] = nullptr;
    w.failed = true;
  } else {
    ++r.files;
  }
  return item;
}

std::string basename(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The resources the stack uses that the --resources forks hold and its own
// fork does not, each fork's into a folder "from-NAME" of its own (NAME the
// fork's file name; -2, -3, ... after a name met twice).
nlohmann::json writeborrowed(const hcstack::stack& st, const resource::opened& in,
                             const std::vector<std::string>& files, const std::string& dir,
                             convert::stackreport& r, writing& w) {
  resource::forkchain& chain = convert::threadresources(files);
  chain.own(base::bytes(in.rsrc), in.rsrcfile);
  const std::vector<convert::borrowed> found = convert::borrowedresources(st, chain, in.rsrcfile);
  const resource::forkmap none;  // an ICON or a sound needs no other resource
  nlohmann::json groups = nlohmann::json::array();
  namer folders;
  std::unique_ptr<namer> names;
  std::string sub;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (i == 0 || found[i].file != found[i - 1].file) {
      const std::string folder = folders.take("from-" + basename(found[i].file), "");
      sub = dir + "/" + folder;
      names = std::make_unique<namer>();
      if (const int err = base::makefolder(sub, base::outputkind::infolder); err != 0) {
        r.say(base::showbytes(sub), base::errortext(err));
        w.failed = true;
      }
      groups.push_back({{"file", base::showbytes(found[i].file)},
                        {"folder", folder},
                        {"resources", nlohmann::json::array()}});
    }
    groups.back()["resources"].push_back(writeone(none, *found[i].e, sub, *names, r, w));
  }
  return groups;
}

// One stack's resources into its folder.
void onestack(const base::commandline& cl, const convert::stacktarget& t,
              convert::stackreport& r) {
  resource::openoptions options;
  options.rsrcpath = cl.rsrc;
  const std::string& path = t.member->path;
  const std::string shown = base::showbytes(path);
  r.status = 1;  // until everything is written
  resource::opened in = resource::openstack(path, options);
  if (!in.failure.ok()) {
    r.say(shown, in.failure.sentence);
    return;
  }
  // No file in DIR is ever written over the stack or its fork.
  resource::registerinputs(path, options, in);
  writing w;
  for (const auto& p : in.problems) {
    r.say(base::showbytes(p.object), "warning: " + base::showbytes(p.sentence));
    w.damaged = true;
    ++r.problems;
  }
  // The data fork gets the verdict every program gives the stack.
  hcstack::stack st;
  if (in.hasdata) {
    hcstack::options keepnothing;
    keepnothing.keepraw = false;
    st = hcstack::read(base::bytes(in.data), keepnothing);
    if (st.isstack) {
      for (const hcstack::problem& p : st.problems) r.say(shown, base::problemtext(p));
      w.damaged |= !st.problems.empty();
      r.problems += st.problems.size();
      r.cards = st.cards.size();
    }
  }
  // With no fork of its own, what the --resources forks give it is still
  // written; the status stays 1.
  resource::forkmap map;
  if (!in.hasrsrc) {
    r.say(shown, "no resource fork (none in the file, none beside it)");
    if (cl.resources.empty() || !st.isstack) return;
    w.damaged = true;
  } else {
    map = resource::readfork(base::bytes(in.rsrc));
    for (const base::problem& p : map.problems) {
      r.say(base::showbytes(in.rsrcfile), "warning: " + base::showbytes(base::problemtext(p)));
      w.damaged = true;
      ++r.problems;
    }
    if (!map.ok) return;
  }

  const std::string& dir = t.out;
  // A folder the user named may be reached through a link; the one named
  // after the stack is not followed if a link stands there. Every file goes
  // in by the folder rule: never through a link, never into a FIFO.
  if (const int e = base::makefolder(
          dir, t.named ? base::outputkind::named : base::outputkind::infolder);
      e != 0) {
    r.say(base::showbytes(dir), base::errortext(e));
    return;
  }
  nlohmann::json list = nlohmann::json::array();
  namer names;
  for (const resource::entry& e : map.entries) list.push_back(writeone(map, e, dir, names, r, w));
  nlohmann::json index = {{"source", sourcedoc(in)}, {"resources", std::move(list)}};
  if (!cl.resources.empty() && st.isstack) {
    index["from_resources"] = writeborrowed(st, in, cl.resources, dir, r, w);
  }
  std::string text = index.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (const int e = base::writeinfolder(dir, "index.json", text); e != 0) {
    r.say(base::showbytes(dir + "/index.json"), "cannot write: " + base::errortext(e));
    w.failed = true;
  } else {
    ++r.files;
  }
  r.status = w.failed || w.damaged ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const base::programinfo info = {
      .name = program,
      .usage = synopsis,
      .help = usage,
      .options = base::rsrcoption | base::threadsoption | base::outputoption |
                 base::resourcesoption,
      .maxoperands = 0};
  return base::runmain(info, argc, argv, [](const base::commandline& cl) {
    convert::folderprogram p;
    p.name = program;
    p.suffix = ".resources";
    p.work = [&cl](const convert::stacktarget& t, convert::stackreport& r) { onestack(cl, t, r); };
    bool damaged = false;
    if (auto status = convert::openthreadresources(program, cl.resources, damaged)) return *status;
    return std::max(convert::eachstack(p, cl), damaged ? 1 : 0);
  });
}
