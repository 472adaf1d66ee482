// stack2html: a stack as a static website to read and search in a browser:
// an index page, a page per card with its fields as text over its pictures,
// buttons that go to a card as links, and every script to read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/cli.h"
#include "blocksplit/stackblocks.h"
#include "converters/tool.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "render/fonts.h"
#include "render/layers.h"
#include "render/site.h"
#include "stack/stack.h"
#include "stack/stackcards.h"
#include "woba/woba.h"

namespace {

const char* const program = "stack2html";

std::string basename(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes one file of the site. A name taken by anything but a regular file
// (a symbolic link, a FIFO, a device) is left alone: nothing is written
// through it.
bool put(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir + "/" + name;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    convert::report(program, path, "not a regular file: left as it is");
    return false;
  }
  std::string reason;
  if (!convert::writefileatomic(path, bytes, reason)) {
    convert::report(program, path, "cannot write: " + reason);
    return false;
  }
  return true;
}

// The pictures-only composite of every card (its picture layers, a layer
// that hides its picture left out), written as card-NNNN.png. Returns per
// card whether its picture was written.
std::vector<bool> writepictures(const std::string& stackpath, const hcstack::stack& content,
                                const std::string& dir, bool& failed) {
  std::vector<bool> written(content.cards.size(), false);
  int fd = ::open(stackpath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    convert::report(program, stackpath, std::strerror(errno));
    failed = true;
    return written;
  }
  stackcards::stack st(woba_maxside);
  {
    stackreader reader(fd);
    for (;;) {
      stackblock b = reader.next();
      if (b.status == blockstatus::end) break;
      st.add(b);
    }
  }
  ::close(fd);
  st.finish();
  for (const stackcards::problem& p : st.problems()) {
    convert::report(program, p.what, p.reason);
    failed = true;
  }
  const int w = content.head.card_width, h = content.head.card_height;
  if (w <= 0 || h <= 0 || w > woba_maxside || h > woba_maxside) {
    convert::report(program, stackpath,
                    "card size " + std::to_string(w) + "x" + std::to_string(h) +
                        " cannot be drawn: the pages have no pictures");
    failed = true;
    return written;
  }
  const int rowbytes = (w + 7) / 8;
  std::vector<unsigned char> canvas;
  convert::pngwriter writer;
  auto layer = [&](std::int32_t bitmap, const std::string& what) -> bool {
    if (bitmap == 0) return true;
    const long at = st.findbitmap(bitmap);
    if (at < 0) return true;
    const stackcards::bitmapblock& b = st.bitmaps()[static_cast<std::size_t>(at)];
    picture pict;
    wobaresult r = woba_decode(pict, b.bytes.get(), b.length);
    if (!r.ok()) {
      convert::report(program, stackcards::blocklabel("BMAP", b.id, b.offset),
                      std::string(wobaproblemtext(r.problem)) + " (the picture of " + what +
                          ", drawn as far as it could be read)");
      failed = true;
    }
    if (pict.gwidth() > 0 && pict.gheight() > 0 && pict.gbitmap() && pict.gmask()) {
      render::drawlayer(canvas, w, h, rowbytes, pict);
    }
    return true;
  };
  for (std::size_t i = 0; i < content.cards.size(); ++i) {
    const hcstack::card& c = content.cards[i];
    canvas.assign(static_cast<std::size_t>(rowbytes) * h, 0);
    const long g = content.findbackground(c.background);
    if (g >= 0) {
      const hcstack::background& bg = content.backgrounds[static_cast<std::size_t>(g)];
      if (!bg.hide_picture) layer(bg.bitmap, "background " + std::to_string(bg.id));
    }
    if (!c.hide_picture) layer(c.bitmap, "card " + std::to_string(c.id));
    const std::string path = dir + "/" + render::picturename(i, content.cards.size());
    struct stat sb;
    if (::lstat(path.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode)) {
      convert::report(program, path, "not a regular file: left as it is");
      failed = true;
      continue;
    }
    std::string reason;
    if (writer.writebits(canvas.data(), w, h, rowbytes, path, reason)) {
      written[i] = true;
    } else {
      convert::report(program, path, "cannot write: " + reason);
      failed = true;
    }
  }
  return written;
}

int run(int argc, char** argv) {
  std::vector<std::string> args;
  bool options = true;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (options && a == "--") {
      options = false;
    } else if (options && a.size() > 1 && a[0] == '-') {
      convert::report(program, a, "unknown option (see --help)");
      return 2;
    } else {
      args.push_back(a);
    }
  }
  if (args.empty() || args.size() > 2) {
    convert::notenough(program, "stack2html stackname [outdir]");
    return 2;
  }
  const std::string stackpath = args[0];
  const std::string dir = args.size() > 1 ? args[1] : stackpath + ".site";

  convert::input in;
  if (!convert::readinput(program, stackpath.c_str(), in)) return 1;
  const hcstack::stack st = hcstack::read(base::bytes(in.bytes.get(), in.length));
  in.bytes.reset();
  if (!st.isstack) {
    convert::report(program, stackpath,
                    st.problems.empty() ? "not a stack" : st.problems.front().message);
    return 1;
  }
  bool failed = false;
  for (const hcstack::problem& p : st.problems) {
    convert::report(program, stackpath,
                    (p.block.empty() ? std::string() : p.block + " ") + "at " +
                        std::to_string(p.offset) + ": " + p.message);
    failed = true;
  }

  struct stat ds;
  if (::lstat(dir.c_str(), &ds) == 0 && !S_ISDIR(ds.st_mode)) {
    convert::report(program, dir, S_ISLNK(ds.st_mode) ? "a symbolic link: not written through"
                                                     : std::strerror(ENOTDIR));
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    convert::report(program, dir, ec.message());
    return 1;
  }

  render::siteinfo info;
  info.title = basename(stackpath);
  info.contentproblems = st.problems.size();
  for (const hcstack::font& f : st.fonts) {
    bool known = false;
    const render::facechoice& face = render::findface(f.name, &known);
    if (!known) {
      info.fontnotes.push_back("Font \"" + f.name + "\" is not in the name table: shown in " +
                               face.family + ".");
    }
  }
  info.picture = writepictures(stackpath, st, dir, failed);

  bool ok = put(dir, "site.css", render::sitecss);
  ok &= put(dir, "page.js", render::pagejs);
  ok &= put(dir, "find.js", render::findjs);
  ok &= put(dir, "search.json", render::searchjson(st));
  ok &= put(dir, "search.js", render::searchscript(st));
  std::size_t pages = 0;
  for (std::size_t i = 0; i < st.cards.size(); ++i) {
    if (put(dir, render::pagename(i, st.cards.size()), render::cardpage(st, info, i))) {
      ++pages;
    } else {
      ok = false;
    }
  }
  ok &= put(dir, "index.html", render::indexpage(st, info));
  const render::linkcount lc = render::countlinks(st);
  std::printf("%zu card page%s written to %s; %zu button%s link to cards, %zu do not\n", pages,
              pages == 1 ? "" : "s", dir.c_str(), lc.links, lc.links == 1 ? "" : "s", lc.others);
  std::fflush(stdout);
  return failed || !ok ? 1 : 0;
}

constexpr const char* usage =
    "Usage: stack2html stackname [outdir]\n"
    "Writes a HyperCard stack as a static website into outdir (stackname.site by\n"
    "default): index.html with the stack's facts, its cards and a search box, and a\n"
    "page per card (card-0001.html in stack order) with its fields as text over its\n"
    "pictures, buttons that go to a card as links, and its scripts.\n"
    "Exit status: 0 done; 1 the stack was damaged or a file not written;\n"
    "2 the command line cannot be run. See stack2html(1).\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = base::helporversion(argc, argv, program, usage)) return *status;
  return convert::runmain(program, argc, argv, run);
}
