/*
 * Runs the command-line binary as a child process and makes and reads the files its tests work on.
 * A run starts in the folder the test passes, while stdout and stderr go to files in a separate
 * temporary folder, read back once the child has ended. Images are drawn with libvips and saved
 * through the host's own image code, and both functions that use libvips start it first.
 */
#include "tests/cli/CliSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vips/vips8>

#include "host/pixels/ImageFile.h"
#include "host/pixels/VipsRaster.h"
#include "host/pixels/VipsRuntime.h"

extern char** environ;

namespace tervane::test {

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ProcessResult RunTervane(const std::vector<std::string>& arguments, const fs::path& folder) {
  const std::string binary = std::string(TERVANE_BINARY_DIR) + "/bin/tervane";
  // Captured outside the folder under test, which must hold only what tervane writes.
  TempFolder capture;
  const std::string outPath = (capture / "stdout").string();
  const std::string errPath = (capture / "stderr").string();

  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  // These pointers aim into the strings of argv, so argv must stay unchanged until posix_spawn
  // returns. The null added after them ends the list for the child.
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, binary.c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number, and pid means nothing after a failure, so this check
  // must come before the wait.
  if (spawned != 0) throw std::runtime_error("cannot run " + binary);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("lost " + binary);

  ProcessResult result;
  // A child ended by a signal has no exit status; -1 lies outside the 0 to 255 a normal exit can
  // give.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadAll(outPath);
  result.err = ReadAll(errPath);
  return result;
}

void WriteImage(const fs::path& path, int width, int height, double resolution,
                const std::vector<uint8_t>& iccProfile) {
  host::StartVips();
  const vips::VImage xyz = vips::VImage::xyz(width, height);
  // Scales the column numbers to 0 to 255: at width 300 they run from 0 to 299, and 299 * 255 /
  // 299 is 255. The max keeps a width of 1 from dividing by zero.
  const vips::VImage x = xyz[0] * (255.0 / std::max(1, width - 1));
  const vips::VImage y = xyz[1] * (255.0 / std::max(1, height - 1));
  vips::VImage rgb =
      vips::VImage::bandjoin(std::vector<vips::VImage>{x, y, (x + y) * 0.5})
          .cast(VIPS_FORMAT_UCHAR)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  host::ImageMetadata metadata;
  metadata.iccProfile = iccProfile;
  host::SaveImageFile(path, *host::VipsRaster::FromImage(rgb, false), resolution, metadata);
}

std::vector<uint8_t> SrgbProfile() {
  host::StartVips();
  VipsBlob* blob = vips::VImage::profile_load("srgb");
  size_t size = 0;
  const auto* data = static_cast<const uint8_t*>(vips_blob_get(blob, &size));
  std::vector<uint8_t> profile(data, data + size);
  // The caller owns the blob and releases it here, after its bytes have been copied into the
  // vector.
  vips_area_unref(reinterpret_cast<VipsArea*>(blob));
  return profile;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace tervane::test
