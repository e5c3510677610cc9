// The OpenCV pipeline that whole `tervane resize` runs are measured against:
// the file read with cv::imread, resized step after step with cv::resize
// INTER_CUBIC through the very pixel sizes the plug-in schedules, and written
// with cv::imwrite at OpenCV's own defaults for the output's type (JPEG:
// quality 95, 4:2:0; PNG: level 1, the Sub filter, run-length matches; TIFF:
// LZW with the horizontal predictor; WebP: lossless), or the JPEG or WebP
// quality given.
//
//   tv_bench_opencv_pipeline INPUT OUTPUT SIZES [QUALITY]
//       SIZES: the file of "W H" lines that tv_bench_phases sizes prints.
//       Prints: load <s> chain <s> save <s>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: tv_bench_opencv_pipeline INPUT OUTPUT SIZES [QUALITY]\n");
    return 2;
  }
  std::vector<std::pair<int, int>> sizes;
  std::ifstream in(argv[3]);
  for (int w = 0, h = 0; in >> w >> h;) sizes.emplace_back(w, h);
  if (sizes.empty()) {
    std::fprintf(stderr, "tv_bench_opencv_pipeline: no sizes in %s\n", argv[3]);
    return 2;
  }

  Clock::time_point start = Clock::now();
  cv::Mat image = cv::imread(argv[1], cv::IMREAD_UNCHANGED);
  const double load = Seconds(start);
  if (image.empty()) {
    std::fprintf(stderr, "tv_bench_opencv_pipeline: cannot read %s\n", argv[1]);
    return 1;
  }
  start = Clock::now();
  for (const auto& [w, h] : sizes) {
    cv::Mat next;
    cv::resize(image, next, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
    image = next;
  }
  const double chain = Seconds(start);

  std::vector<int> parameters;
  const std::string output = argv[2];
  const bool webp = output.size() > 5 && output.substr(output.size() - 5) == ".webp";
  if (argc >= 5) {
    parameters = {webp ? cv::IMWRITE_WEBP_QUALITY : cv::IMWRITE_JPEG_QUALITY, std::stoi(argv[4])};
  }
  start = Clock::now();
  if (!cv::imwrite(argv[2], image, parameters)) {
    std::fprintf(stderr, "tv_bench_opencv_pipeline: cannot write %s\n", argv[2]);
    return 1;
  }
  const double save = Seconds(start);
  std::printf("load %.6f chain %.6f save %.6f\n", load, chain, save);
  return 0;
}
