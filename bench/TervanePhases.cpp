// What `tervane resize` does, with each phase timed apart: the file opened,
// the plug-in's step chain played on the document's real pixels, the result
// saved. The plug-in is loaded through its property list and driven through
// its entry point, as the command line and the editor do.
//
//   tv_bench_phases run INPUT OUTPUT PERCENT PERCENT_PER_STEP
//       prints: load <s> chain <s> save <s> steps <n> width <px> height <px>
//   tv_bench_phases sizes WIDTH HEIGHT PERCENT PERCENT_PER_STEP
//       prints the pixel size of every Image Size step, one "W H" a line,
//       from the same plug-in run on a geometry-only document
// PERCENT_PER_STEP "xN" asks for N equal steps instead (`--steps N`).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "host/core/Host.h"
#include "host/pixels/ImageFile.h"
#include "host/session/Session.h"
#include "hostapi/HostApi.h"
#include "plugin/scripting/Terms.h"

namespace {

using namespace tervane;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The command's descriptor as `tervane resize --width P% --percent-per-step S`
// (or `--steps N`, for "xN") builds it: the height follows, the resolution
// stays the document's.
host::Descriptor Parameters(double percent, const std::string& schedule, double resolution) {
  host::Descriptor d;
  d.PutUnitFloat(code::kWidth, code::kUnitPercent, percent);
  d.PutUnitFloat(code::kResolution, code::kUnitResolution, resolution);
  if (!schedule.empty() && schedule[0] == 'x')
    d.PutInteger(terms::kStepCount, std::atoi(schedule.c_str() + 1));
  else
    d.PutInteger(terms::kPercentPerStep, std::atoi(schedule.c_str()));
  d.PutBoolean(terms::kConstrain, true);
  return d;
}

// The module's session, started; it unloads the plug-in at the end.
struct Session {
  host::Session session{TERVANE_PLUGIN_PATH};
  host::Host* host = &session.Host();

  Session() {
    if (session.Reload() != 0) throw std::runtime_error("the plug-in did not start");
  }
};

int Run(const char* input, const char* output, double percent, const std::string& schedule) {
  Session session;
  Clock::time_point start = Clock::now();
  const host::LoadedImage image = host::LoadImageFile(input);
  const double load = Seconds(start);

  host::Document& document = session.host->Actions().OpenDocument(image.raster, image.resolution,
                                                                  image.mode, image.depth, "bench");
  const host::Descriptor parameters = Parameters(percent, schedule, image.resolution);
  start = Clock::now();
  const Result result = session.host->Actions().DoIt(play::kDontDisplay, &parameters);
  const double chain = Seconds(start);
  if (result != 0) {
    std::fprintf(stderr, "tv_bench_phases: the resize answered %d\n", static_cast<int>(result));
    return 1;
  }

  start = Clock::now();
  host::SaveImageFile(output, *document.Pixels(), document.Resolution(), image.metadata);
  const double save = Seconds(start);
  std::printf("load %.6f chain %.6f save %.6f steps %zu width %lld height %lld\n", load, chain,
              save, session.host->Actions().ImageSizeLog().size(),
              static_cast<long long>(document.Width()), static_cast<long long>(document.Height()));
  return 0;
}

int Sizes(int64_t width, int64_t height, double percent, const std::string& schedule) {
  Session session;
  host::DocumentDescription description;
  description.width = width;
  description.height = height;
  description.resolution = 300;
  session.host->Actions().OpenDocument(description);
  const host::Descriptor parameters = Parameters(percent, schedule, 300);
  if (session.host->Actions().DoIt(play::kDontDisplay, &parameters) != 0) return 1;
  for (const host::ImageSizeRecord& r : session.host->Actions().ImageSizeLog()) {
    std::printf("%lld %lld\n", static_cast<long long>(r.pixelWidth),
                static_cast<long long>(r.pixelHeight));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && argc == 6) {
      return Run(argv[2], argv[3], std::atof(argv[4]), argv[5]);
    }
    if (mode == "sizes" && argc == 6) {
      return Sizes(std::atoll(argv[2]), std::atoll(argv[3]), std::atof(argv[4]), argv[5]);
    }
    std::fprintf(stderr,
                 "usage: tv_bench_phases run INPUT OUTPUT PERCENT PERCENT_PER_STEP\n"
                 "       tv_bench_phases sizes WIDTH HEIGHT PERCENT PERCENT_PER_STEP\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tv_bench_phases: %s\n", e.what());
    return 1;
  }
}
