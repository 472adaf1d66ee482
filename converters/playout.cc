/*
 * Joins --play to the web player in builds with HC_WITH_PLAYER. The path playengine() returns is
 * what writeplayer() takes as `engine`; writeplayer() fills one job from the stack, its forks and
 * its fonts, and has the site written from it. In other builds playengine() reports that there is
 * no player and writeplayer() only returns false.
 */
#include "converters/playout.h"

#include "converters/tool.h"
#ifdef HC_WITH_PLAYER
#include "render/strikes.h"
#include "web/enginefile.h"
#include "web/playsite.h"
#endif

namespace convert {

std::string playengine(const char* program) {
#ifdef HC_WITH_PLAYER
  if (std::string path = web::enginefile(); !path.empty()) return path;
  report(program, "--play", "the player's engine file hcplay.js is not here (built without emscripten?)");
#else
  report(program, "--play", "this build has no player");
#endif
  return "";
}

bool writeplayer(stackreport& r, const std::string& dir, const std::string& stackpath,
                 const resource::opened& in, const hcstack::stack& st,
                 const resource::forkchain& chain, const std::string& engine) {
#ifdef HC_WITH_PLAYER
  web::playjob job;
  job.folder = dir;
  // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, so the whole path is the
  // title.
  job.title = stackpath.substr(stackpath.find_last_of('/') + 1);
  job.data = base::bytes(in.data);
  job.fork = base::bytes(in.rsrc);
  job.cards = st.cards.size();
  job.enginefile = engine;
  // The faces as the native renderer draws them, so the page draws the same.
  job.strikes = render::writestrikes(
      *render::stackstrikes(st, render::bitmapfaces::fromforks(chain.forks())));
  const web::playsite done = web::writeplaysite(job);
  for (const base::problem& p : done.problems) r.say(p.object, p.sentence);
  if (done.ok) r.print("the player: " + dir + "/" + web::playpage + "\n");
  return done.ok;
#else
  (void)r, (void)dir, (void)stackpath, (void)in, (void)st, (void)chain, (void)engine;
  return false;
#endif
}

}  // namespace convert
