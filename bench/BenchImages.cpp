// The pixel side of the benchmarks, in one program:
//
//   generate OUT WIDTH HEIGHT DEPTH SEED
//       a photo-like test image (smooth shading at every scale, hard-edged
//       shapes softened as a lens would, sensor grain), 8 or 16 bits, 300 ppi
//   chain INPUT THREADS SIZES fresh|reuse|floor|floor-reuse [OUTPUT]
//       the bare OpenCV step chain: cv::resize INTER_CUBIC through the pixel
//       sizes listed in the file SIZES ("W H" a line), in memory; "fresh"
//       gives every step new memory, "reuse" writes into two buffers of the
//       largest size in turn, touched beforehand; "floor" and "floor-reuse" only write every
//       step's bytes once; "vips" reduces with libvips's cubic reduce
//       instead (8-bit, shrinking sizes only). Prints: load <s> chain <s> [save <s>]
//   steps INPUT OUTPUT SIZES KERNEL held|rounded|float|opencv
//       the host's step chain through SIZES with the cubic KERNEL
//       (catmull-rom, sharp, mitchell), 8-bit in and out: "held" keeps 16 bits
//       between the steps and rounds once at the end, as the host does;
//       "rounded" rounds every step to 8 bits; "float" keeps floats, unclamped,
//       between the steps; "opencv" is cv::resize
//       INTER_CUBIC (a = -0.75) at 8 bits, as the host enlarged before
//   reduce INPUT OUTPUT FACTOR          one Lanczos-3 reduction (libvips)
//   enlarge INPUT OUTPUT FACTOR cubic|lanczos   one OpenCV enlargement
//   metrics REFERENCE IMAGE             PSNR (dB) and SSIM against REFERENCE
//   crops OUT X Y SIZE ZOOM IMAGE...    the same crop of each image, enlarged
//                                       by ZOOM with nearest neighbour, side
//                                       by side with a gap; X -1: where the
//                                       first image has the most edges
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <vips/vips8>

#include "host/pixels/CubicResample.h"
#include "host/pixels/VipsRuntime.h"

namespace {

using Clock = std::chrono::steady_clock;
using vips::VImage;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- Between libvips and OpenCV ------------------------------------------------

int MatType(const VImage& image) {
  switch (image.format()) {
    case VIPS_FORMAT_UCHAR:
      return CV_MAKETYPE(CV_8U, image.bands());
    case VIPS_FORMAT_USHORT:
      return CV_MAKETYPE(CV_16U, image.bands());
    case VIPS_FORMAT_FLOAT:
      return CV_MAKETYPE(CV_32F, image.bands());
    default:
      throw std::runtime_error("unsupported band format");
  }
}

// The file's pixels decoded into OpenCV's own memory.
cv::Mat Load(const char* path) {
  VImage image = VImage::new_from_file(path, VImage::option()->set("access", "sequential"));
  cv::Mat mat(image.height(), image.width(), MatType(image));
  size_t size = 0;
  void* bytes = image.write_to_memory(&size);
  if (size != mat.total() * mat.elemSize()) {
    g_free(bytes);
    throw std::runtime_error("unexpected image size");
  }
  std::memcpy(mat.data, bytes, size);
  g_free(bytes);
  return mat;
}

void Save(const cv::Mat& mat, const std::string& path) {
  cv::Mat dense = mat.isContinuous() ? mat : mat.clone();
  const VipsBandFormat format = dense.depth() == CV_8U    ? VIPS_FORMAT_UCHAR
                                : dense.depth() == CV_16U ? VIPS_FORMAT_USHORT
                                                          : VIPS_FORMAT_FLOAT;
  const VipsInterpretation interpretation =
      dense.depth() == CV_16U ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
  const double pixelsPerMm = 300.0 / 25.4;
  VImage image = VImage::new_from_memory(dense.data, dense.total() * dense.elemSize(), dense.cols,
                                         dense.rows, dense.channels(), format)
                     .copy(VImage::option()
                               ->set("interpretation", interpretation)
                               ->set("xres", pixelsPerMm)
                               ->set("yres", pixelsPerMm));
  image.write_to_file(path.c_str());
}

// --- generate ------------------------------------------------------------------

// Fractal noise: random grids of every scale, each enlarged to the full size,
// coarse ones strongest.
cv::Mat Shading(cv::RNG& rng, cv::Size size, int channels, double amplitude, int octaves) {
  cv::Mat sum(size, CV_MAKETYPE(CV_32F, channels), cv::Scalar::all(0.0));
  const int longest = std::max(size.width, size.height);
  for (int octave = 0; octave < octaves; ++octave) {
    const int gw = std::max(2, (4 << octave) * size.width / longest);
    const int gh = std::max(2, (4 << octave) * size.height / longest);
    cv::Mat grid(gh, gw, sum.type());
    rng.fill(grid, cv::RNG::UNIFORM, cv::Scalar::all(-1.0), cv::Scalar::all(1.0));
    cv::Mat layer;
    cv::resize(grid, layer, size, 0, 0, cv::INTER_CUBIC);
    sum += layer * amplitude;
    amplitude *= 0.55;
  }
  return sum;
}

int Generate(const std::string& out, int width, int height, int depth, unsigned seed) {
  cv::RNG rng(seed);
  const cv::Size size(width, height);
  // Surfaces: a few objects of their own colour over a background, with
  // hard edges of every orientation and fine lines.
  cv::Mat albedo(size, CV_32FC3, cv::Scalar(0.55, 0.6, 0.5));
  for (int i = 0; i < 120; ++i) {
    const cv::Scalar colour(rng.uniform(0.2, 0.9), rng.uniform(0.2, 0.9), rng.uniform(0.2, 0.9));
    const cv::Point centre(rng.uniform(0, width), rng.uniform(0, height));
    const int radius = rng.uniform(4, std::max(5, width / 16));
    switch (i % 4) {
      case 0:
        cv::circle(albedo, centre, radius, colour, cv::FILLED);
        break;
      case 1:
        cv::rectangle(albedo, centre, centre + cv::Point(radius, radius / 2), colour, cv::FILLED);
        break;
      default:
        cv::line(albedo, centre,
                 centre + cv::Point(rng.uniform(-radius, radius), rng.uniform(-radius, radius)),
                 colour, rng.uniform(1, 4));
        break;
    }
  }
  // Light and texture: mostly brightness, at every scale, with a little
  // colour of its own.
  cv::Mat light = Shading(rng, size, 1, 0.35, 10) + 0.8;
  cv::Mat tint = Shading(rng, size, 3, 0.08, 6) + cv::Scalar::all(1.0);
  cv::Mat light3;
  cv::merge(std::vector<cv::Mat>{light, light, light}, light3);
  cv::Mat image = albedo.mul(light3).mul(tint);
  // A lens's softness, then sensor grain.
  cv::GaussianBlur(image, image, cv::Size(0, 0), 0.8);
  cv::Mat grain(size, CV_32FC3);
  rng.fill(grain, cv::RNG::NORMAL, cv::Scalar::all(0.0), cv::Scalar::all(0.01));
  image += grain;

  cv::Mat pixels;
  const double scale = depth == 16 ? 65535.0 : 255.0;
  image.convertTo(pixels, depth == 16 ? CV_16UC3 : CV_8UC3, scale);
  Save(pixels, out);
  return 0;
}

// --- chain ---------------------------------------------------------------------

std::vector<cv::Size> ReadSizes(const char* path) {
  std::ifstream in(path);
  std::vector<cv::Size> sizes;
  int w = 0;
  int h = 0;
  while (in >> w >> h) sizes.emplace_back(w, h);
  if (sizes.empty()) throw std::runtime_error("no sizes in the sizes file");
  return sizes;
}

int Chain(const char* input, int threads, const char* sizesPath, const std::string& memory,
          const char* output) {
  cv::setNumThreads(threads);
  const std::vector<cv::Size> sizes = ReadSizes(sizesPath);
  Clock::time_point start = Clock::now();
  cv::Mat current = Load(input);
  const double load = Seconds(start);

  // Room for the reusing variants: two buffers of the largest step, touched
  // before the chain starts, as buffers kept from earlier work would be: the
  // most that reusing memory can save.
  size_t largest = current.total();
  for (const cv::Size& size : sizes) largest = std::max(largest, size_t(size.area()));
  std::vector<cv::Mat> buffers;
  if (memory == "reuse" || memory == "floor-reuse") {
    buffers = {cv::Mat(1, int(largest), current.type(), cv::Scalar::all(0)),
               cv::Mat(1, int(largest), current.type(), cv::Scalar::all(0))};
  }
  // The libvips chain starts from its own memory image, made before the clock.
  VImage image;
  if (memory == "vips") {
    image =
        VImage::new_from_memory(current.data, current.total() * current.elemSize(), current.cols,
                                current.rows, current.channels(), VIPS_FORMAT_UCHAR)
            .copy_memory();
  }

  start = Clock::now();
  if (memory == "fresh") {
    for (const cv::Size& size : sizes) {
      cv::Mat next;
      cv::resize(current, next, size, 0, 0, cv::INTER_CUBIC);
      current = next;
    }
  } else if (memory == "reuse") {
    // The two buffers written in turn.
    cv::Mat source = current;
    for (size_t i = 0; i < sizes.size(); ++i) {
      cv::Mat target(sizes[i], current.type(), buffers[i % 2].data);
      cv::resize(source, target, sizes[i], 0, 0, cv::INTER_CUBIC);
      source = target;
    }
    current = source;
  } else if (memory == "floor" || memory == "floor-reuse") {
    // The floor: every step's bytes written once, in parallel rows, with no
    // arithmetic, into new memory or into the two buffers in turn.
    for (size_t i = 0; i < sizes.size(); ++i) {
      cv::Mat target = memory == "floor" ? cv::Mat(sizes[i], current.type())
                                         : cv::Mat(sizes[i], current.type(), buffers[i % 2].data);
      cv::parallel_for_(cv::Range(0, target.rows), [&](const cv::Range& rows) {
        for (int r = rows.start; r < rows.end; ++r) {
          std::memset(target.ptr(r), int(i & 0xff),
                      static_cast<size_t>(target.cols) * target.elemSize());
        }
      });
      current = target;
    }
  } else if (memory == "vips") {
    // The bare libvips reduction chain: reduceh and reducev with the cubic
    // kernel, as the host reduces, each step computed into memory.
    for (const cv::Size& size : sizes) {
      auto options = [] {
        return VImage::option()->set("kernel", VIPS_KERNEL_CUBIC)->set("gap", 0.0);
      };
      VImage next = image;
      if (size.width < next.width()) {
        next = next.reduceh(double(next.width()) / size.width, options());
      }
      if (size.height < next.height()) {
        next = next.reducev(double(next.height()) / size.height, options());
      }
      image = next.copy_memory();
    }
  } else {
    throw std::runtime_error("memory must be fresh, reuse, floor, floor-reuse or vips");
  }
  const double chain = Seconds(start);
  if (memory == "vips") {
    current =
        cv::Mat(image.height(), image.width(), current.type(), const_cast<void*>(image.data()))
            .clone();
  }
  std::printf("load %.6f chain %.6f", load, chain);
  if (output) {
    start = Clock::now();
    Save(current, output);
    std::printf(" save %.6f", Seconds(start));
  }
  std::printf(" width %d height %d threads %d\n", current.cols, current.rows, cv::getNumThreads());
  return 0;
}

// --- quality -------------------------------------------------------------------

int Reduce(const char* input, const char* output, double factor) {
  VImage image = VImage::new_from_file(input);
  VImage reduced = image.reduceh(factor, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3))
                       .reducev(factor, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
  reduced.write_to_file(output);
  return 0;
}

int Steps(const char* input, const char* output, const char* sizesPath, const std::string& kernel,
          const std::string& precision) {
  const std::vector<cv::Size> sizes = ReadSizes(sizesPath);
  if (precision == "opencv") {
    cv::Mat image = Load(input);
    for (const cv::Size& size : sizes) {
      cv::Mat next;
      cv::resize(image, next, size, 0, 0, cv::INTER_CUBIC);
      image = next;
    }
    Save(image, output);
    return 0;
  }
  const std::optional<tervane::host::Interpolation> cubic =
      tervane::host::InterpolationNamed(kernel);
  if (!cubic || (precision != "held" && precision != "rounded" && precision != "float"))
    throw std::runtime_error("unknown kernel or precision");
  VImage image = VImage::new_from_file(input).copy_memory();
  if (precision == "float") image = (image.cast(VIPS_FORMAT_FLOAT) * 257.0).copy_memory();
  const bool held = precision == "held";
  for (const cv::Size& size : sizes) {
    VImage next = VImage::new_memory();
    const VipsBandFormat format = precision == "float" ? VIPS_FORMAT_FLOAT
                                  : held               ? VIPS_FORMAT_USHORT
                                                       : VIPS_FORMAT_UCHAR;
    vips_image_init_fields(next.get_image(), size.width, size.height, image.bands(), format,
                           VIPS_CODING_NONE, image.interpretation(), image.xres(), image.yres());
    if (vips_image_write_prepare(next.get_image()) != 0) throw vips::VError();
    const bool widen = held && image.format() == VIPS_FORMAT_UCHAR;
    tervane::host::CubicResample(image, next, *cubic, widen ? 257.0f : 1.0f);
    image = next;
  }
  if (image.format() != VIPS_FORMAT_UCHAR) image = (image / 257.0).rint().cast(VIPS_FORMAT_UCHAR);
  image.write_to_file(output);
  return 0;
}

int Enlarge(const char* input, const char* output, double factor, const std::string& kernel) {
  cv::Mat image = Load(input);
  cv::Mat enlarged;
  cv::resize(image, enlarged,
             cv::Size(int(std::lround(image.cols * factor)), int(std::lround(image.rows * factor))),
             0, 0, kernel == "lanczos" ? cv::INTER_LANCZOS4 : cv::INTER_CUBIC);
  Save(enlarged, output);
  return 0;
}

// Mean structural similarity over every channel: 11 × 11 Gaussian window,
// sigma 1.5, K1 = 0.01, K2 = 0.03, on the 8-bit scale.
double Ssim(const cv::Mat& a8, const cv::Mat& b8) {
  cv::Mat a;
  cv::Mat b;
  a8.convertTo(a, CV_32F);
  b8.convertTo(b, CV_32F);
  const double c1 = (0.01 * 255) * (0.01 * 255);
  const double c2 = (0.03 * 255) * (0.03 * 255);
  auto blur = [](const cv::Mat& m) {
    cv::Mat out;
    cv::GaussianBlur(m, out, cv::Size(11, 11), 1.5);
    return out;
  };
  const cv::Mat muA = blur(a);
  const cv::Mat muB = blur(b);
  const cv::Mat muA2 = muA.mul(muA);
  const cv::Mat muB2 = muB.mul(muB);
  const cv::Mat muAB = muA.mul(muB);
  const cv::Mat sA2 = blur(a.mul(a)) - muA2;
  const cv::Mat sB2 = blur(b.mul(b)) - muB2;
  const cv::Mat sAB = blur(a.mul(b)) - muAB;
  cv::Mat numerator = (2 * muAB + c1).mul(2 * sAB + c2);
  cv::Mat denominator = (muA2 + muB2 + c1).mul(sA2 + sB2 + c2);
  cv::Mat map;
  cv::divide(numerator, denominator, map);
  const cv::Scalar mean = cv::mean(map);
  double sum = 0;
  for (int c = 0; c < map.channels(); ++c) sum += mean[c];
  return sum / map.channels();
}

cv::Mat To8Bit(const cv::Mat& m) {
  if (m.depth() == CV_8U) return m;
  cv::Mat out;
  m.convertTo(out, CV_8U, m.depth() == CV_16U ? 255.0 / 65535.0 : 255.0);
  return out;
}

int Metrics(const char* referencePath, const char* imagePath) {
  const cv::Mat reference = To8Bit(Load(referencePath));
  const cv::Mat image = To8Bit(Load(imagePath));
  if (reference.size() != image.size() || reference.type() != image.type()) {
    throw std::runtime_error("the images differ in size or type");
  }
  const double psnr = cv::PSNR(reference, image);
  std::printf("psnr %.3f ssim %.5f\n", psnr, Ssim(reference, image));
  return 0;
}

int Crops(const char* out, int x, int y, int size, int zoom,
          const std::vector<const char*>& paths) {
  const int gap = 8;
  const int tile = size * zoom;
  cv::Mat sheet(tile, int(paths.size()) * (tile + gap) - gap, CV_8UC3, cv::Scalar::all(255));
  for (size_t i = 0; i < paths.size(); ++i) {
    const cv::Mat image = To8Bit(Load(paths[i]));
    if (i == 0 && x < 0) {
      // Where the first image has the most edges: the window of the largest
      // mean gradient.
      cv::Mat grey, gx, gy, magnitude, density;
      cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);
      cv::Sobel(grey, gx, CV_32F, 1, 0);
      cv::Sobel(grey, gy, CV_32F, 0, 1);
      cv::magnitude(gx, gy, magnitude);
      cv::boxFilter(magnitude, density, -1, cv::Size(size, size));
      const int half = size / 2;
      cv::Point best;
      cv::minMaxLoc(density(cv::Rect(half, half, image.cols - size, image.rows - size)), nullptr,
                    nullptr, nullptr, &best);
      x = best.x;
      y = best.y;
      std::printf("crop %d %d %d\n", x, y, size);
    }
    cv::Mat crop = image(cv::Rect(x, y, size, size));
    cv::Mat big;
    cv::resize(crop, big, cv::Size(tile, tile), 0, 0, cv::INTER_NEAREST);
    big.copyTo(sheet(cv::Rect(int(i) * (tile + gap), 0, tile, tile)));
  }
  Save(sheet, out);
  return 0;
}

void Usage() {
  std::fprintf(
      stderr,
      "usage: tv_bench_images generate OUT WIDTH HEIGHT DEPTH SEED\n"
      "       tv_bench_images chain INPUT THREADS SIZES fresh|reuse|floor|floor-reuse [OUTPUT]\n"
      "       tv_bench_images reduce INPUT OUTPUT FACTOR\n"
      "       tv_bench_images enlarge INPUT OUTPUT FACTOR cubic|lanczos\n"
      "       tv_bench_images metrics REFERENCE IMAGE\n"
      "       tv_bench_images crops OUT X Y SIZE ZOOM IMAGE...\n");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    tervane::host::StartVips();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 7) {
      return Generate(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                      unsigned(std::atoi(argv[6])));
    }
    if (mode == "chain" && (argc == 6 || argc == 7)) {
      return Chain(argv[2], std::atoi(argv[3]), argv[4], argv[5], argc == 7 ? argv[6] : nullptr);
    }
    if (mode == "steps" && argc == 7) return Steps(argv[2], argv[3], argv[4], argv[5], argv[6]);
    if (mode == "reduce" && argc == 5) return Reduce(argv[2], argv[3], std::atof(argv[4]));
    if (mode == "enlarge" && argc == 6) {
      return Enlarge(argv[2], argv[3], std::atof(argv[4]), argv[5]);
    }
    if (mode == "metrics" && argc == 4) return Metrics(argv[2], argv[3]);
    if (mode == "crops" && argc >= 8) {
      return Crops(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                   std::atoi(argv[6]), std::vector<const char*>(argv + 7, argv + argc));
    }
    Usage();
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tv_bench_images: %s\n", e.what());
    return 1;
  }
}
