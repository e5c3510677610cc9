// Hostile files given to the command line: damaged and lying images, files
// that are not images, malformed and hostile action files, an output in a
// folder that does not exist. Each is refused with a message that names the
// file and the exit code of a file error, and nothing is written; an output
// is written to a temporary file and renamed, so a run cut off while writing
// leaves the file that was there whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/cli/CliSupport.h"

namespace tervane::test {
namespace {

namespace fs = std::filesystem;

constexpr int kFileError = 3;

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A PNG whose header claims width × height and whose data is empty: only a
// reader that believes the header before checking it would go on.
std::vector<uint8_t> LyingPng(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    PutBigEndian32(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBigEndian32(png, Crc32(png.data() + start, png.size() - start));
  };
  std::vector<uint8_t> header;
  PutBigEndian32(header, width);
  PutBigEndian32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  chunk("IHDR", header);
  chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});  // an empty stream
  chunk("IEND", {});
  return png;
}

// A PNG of one pixel whose text chunk claims 0x7fffffff bytes, cut at 44
// bytes: a decoder that believes the length allocates 2 GiB.
std::vector<uint8_t> PngWithAHugeTextChunk() {
  std::vector<uint8_t> png = LyingPng(1, 1);
  png.resize(33);  // the signature and the header chunk
  PutBigEndian32(png, 0x7fffffffu);
  png.insert(png.end(), {'t', 'E', 'X', 't', 'a', 'b', 0});
  return png;
}

// A TIFF header of `width` x `height` pixels of `samples` 32-bit float
// samples in one deflated strip of a few bytes: tiny as a file, gigabytes
// decoded. `photometric` 2 is RGB, 5 CMYK; the last sample is alpha.
std::vector<uint8_t> FloatTiffHeader(uint32_t width, uint32_t height, uint16_t photometric,
                                     uint16_t samples) {
  struct Entry {
    uint16_t tag;
    uint16_t type;  // 3 SHORT, 4 LONG
    std::vector<uint32_t> values;
  };
  std::vector<Entry> entries = {
      {256, 4, {width}},   {257, 4, {height}},      {258, 3, std::vector<uint32_t>(samples, 32)},
      {259, 3, {8}},       {262, 3, {photometric}}, {273, 4, {0}},
      {277, 3, {samples}}, {278, 4, {height}},      {279, 4, {0}},
      {284, 3, {1}},       {338, 3, {2}},           {339, 3, std::vector<uint32_t>(samples, 3)}};
  if (photometric == 5) entries.push_back({332, 3, {1}});
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  const std::vector<uint8_t> strip = {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01};
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [](std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  const auto put32 = [&](std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
  };
  const auto directoryEnd = static_cast<uint32_t>(8 + 2 + 12 * entries.size() + 4);
  std::vector<uint8_t> outside;  // values longer than four bytes
  const auto stripAt = [&] {
    uint32_t size = 0;
    for (const Entry& e : entries) {
      const size_t bytes = e.values.size() * (e.type == 3 ? 2 : 4);
      if (bytes > 4) size += static_cast<uint32_t>(bytes);
    }
    return directoryEnd + size;
  }();
  put16(tiff, static_cast<uint32_t>(entries.size()));
  for (Entry& e : entries) {
    if (e.tag == 273) e.values = {stripAt};
    if (e.tag == 279) e.values = {static_cast<uint32_t>(strip.size())};
    put16(tiff, e.tag);
    put16(tiff, e.type);
    put32(tiff, static_cast<uint32_t>(e.values.size()));
    std::vector<uint8_t> bytes;
    for (uint32_t v : e.values) {
      if (e.type == 3) {
        put16(bytes, v);
      } else {
        put32(bytes, v);
      }
    }
    if (bytes.size() <= 4) {
      bytes.resize(4, 0);
      tiff.insert(tiff.end(), bytes.begin(), bytes.end());
    } else {
      put32(tiff, directoryEnd + static_cast<uint32_t>(outside.size()));
      outside.insert(outside.end(), bytes.begin(), bytes.end());
    }
  }
  put32(tiff, 0);
  tiff.insert(tiff.end(), outside.begin(), outside.end());
  tiff.insert(tiff.end(), strip.begin(), strip.end());
  return tiff;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  WriteText(path, text);
}

// The first directory's Compression tag (259) set to `code`, whatever the
// strips hold: a little-endian TIFF as libvips writes it here.
void SetTiffCompression(std::vector<uint8_t>& tiff, uint16_t code) {
  const auto u16 = [&](size_t at) { return static_cast<uint32_t>(tiff[at] | (tiff[at + 1] << 8)); };
  const size_t ifd =
      size_t{tiff[4]} | (size_t{tiff[5]} << 8) | (size_t{tiff[6]} << 16) | (size_t{tiff[7]} << 24);
  for (uint32_t i = 0; i < u16(ifd); ++i) {
    const size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) == 259) {
      tiff[entry + 8] = static_cast<uint8_t>(code);
      tiff[entry + 9] = static_cast<uint8_t>(code >> 8);
    }
  }
}

// 40 bytes in the middle of the file flipped: inside the strips.
void DamageMiddle(std::vector<uint8_t>& bytes) {
  for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 40; ++i) bytes[i] ^= 0x5A;
}

std::string ActionText(const std::string& widthEntry) {
  return R"({"event": "tzWb", "descriptor": [)" + widthEntry +
         R"(, {"key": "Rslt", "type": "unitFloat", "unit": "#Rsl", "value": 72.0},
              {"key": "kqS%", "type": "integer", "value": 10}]})";
}

const char kGoodWidth[] = R"({"key": "Wdth", "type": "unitFloat", "unit": "#Pxl", "value": 450.0})";

struct HostileFile {
  std::string name;
  const char* file;  // made by `make` in the folder
  std::function<void(const fs::path& folder)> make;
  bool action;  // played as an action file, else resized as an image
};

std::vector<HostileFile> Cases() {
  const auto image = [](const char* source, std::function<void(std::vector<uint8_t>&)> damage) {
    return [=](const fs::path& folder) {
      std::vector<uint8_t> bytes = ReadBytes(folder / source);
      damage(bytes);
      WriteBytes(folder / "hostile", bytes);
    };
  };
  const auto bytes = [](std::vector<uint8_t> content) {
    return [=](const fs::path& folder) { WriteBytes(folder / "hostile", content); };
  };
  const auto text = [](std::string content) {
    return [=](const fs::path& folder) { WriteText(folder / "hostile", content); };
  };
  // The first SOF0 marker's height and width.
  const auto jpegClaims = [](uint16_t height, uint16_t width) {
    return [=](std::vector<uint8_t>& jpeg) {
      for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
          jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
          jpeg[i + 6] = static_cast<uint8_t>(height);
          jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
          jpeg[i + 8] = static_cast<uint8_t>(width);
          return;
        }
      }
    };
  };
  std::string megabytes = ActionText(kGoodWidth);
  megabytes.insert(megabytes.size() - 1, std::string(2 << 20, ' '));
  std::string manyActions = "[";
  for (int i = 0; i < 8000; ++i) manyActions += (i ? ",\n" : "") + ActionText(kGoodWidth);
  manyActions += "]";

  std::vector<HostileFile> tiffs;
  // Codings the host does not decode, refused by name before any pixel is
  // decoded (libvips would otherwise write black or garbage).
  for (uint16_t code :
       std::initializer_list<uint16_t>{2, 3, 4, 12345, 34661, 34712, 34887, 50001, 50002}) {
    tiffs.push_back(
        {"TIFF compressed with code " + std::to_string(code), "hostile.tif",
         image("in.tif", [code](std::vector<uint8_t>& b) { SetTiffCompression(b, code); }), false});
  }
  // Corrupt strips that libvips only warns about.
  tiffs.push_back(
      {"TIFF with a corrupt LZMA strip", "hostile.tif", image("lzma.tif", DamageMiddle), false});
  tiffs.push_back(
      {"TIFF with a corrupt JPEG strip", "hostile.tif", image("jpeg.tif", DamageMiddle), false});

  std::vector<HostileFile> cases = {
      // Images.
      {"truncated PNG, header only", "hostile.png",
       image("in.png", [](std::vector<uint8_t>& b) { b.resize(40); }), false},
      {"truncated PNG, within the data", "hostile.png",
       image("in.png", [](std::vector<uint8_t>& b) { b.resize(b.size() * 3 / 4); }), false},
      {"PNG with damaged data", "hostile.png",
       image("in.png",
             [](std::vector<uint8_t>& b) {
               for (size_t i = b.size() / 2; i < b.size() / 2 + 64; ++i) b[i] ^= 0x5A;
             }),
       false},
      {"truncated JPEG", "hostile.jpg",
       image("in.jpg", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }), false},
      // The counts of the first Huffman table, all 255: a table that cannot be.
      {"JPEG with a damaged Huffman table", "hostile.jpg",
       image("in.jpg",
             [](std::vector<uint8_t>& b) {
               for (size_t i = 0; i + 21 < b.size(); ++i) {
                 if (b[i] == 0xFF && b[i + 1] == 0xC4) {
                   std::fill(b.begin() + static_cast<std::ptrdiff_t>(i + 5),
                             b.begin() + static_cast<std::ptrdiff_t>(i + 21), 0xFF);
                   return;
                 }
               }
             }),
       false},
      {"PNG claiming 400000 pixels a side", "hostile.png", bytes(LyingPng(400000, 1)), false},
      {"PNG claiming 30000 x 30000 pixels", "hostile.png", bytes(LyingPng(30000, 30000)), false},
      {"JPEG claiming 60000 x 60000 pixels", "hostile.jpg",
       image("in.jpg", jpegClaims(60000, 60000)), false},
      {"text named as an image", "hostile.png", text("this is not an image\n"), false},
      {"empty file", "hostile.jpg", text(""), false},
      {"PNG whose text chunk claims 2 GiB, in 44 bytes", "hostile.png",
       bytes(PngWithAHugeTextChunk()), false},
      {"float CMYK with alpha, 22360 x 22360, in a few hundred bytes", "hostile.tif",
       bytes(FloatTiffHeader(22360, 22360, 5, 5)), false},
      {"PNG signature then noise", "hostile.png",
       bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3, 4, 5, 6, 7, 8, 9}), false},
      // Action files.
      {"action: a width of the wrong type", "hostile.json",
       text(ActionText(R"({"key": "Wdth", "type": "unitFloat", "unit": "#Pxl", "value": "wide"})")),
       true},
      {"action: a type that does not exist", "hostile.json",
       text(ActionText(R"({"key": "Wdth", "type": "complex", "value": 1.0})")), true},
      {"action: a key of five characters", "hostile.json",
       text(ActionText(R"({"key": "Width", "type": "unitFloat", "unit": "#Pxl", "value": 450.0})")),
       true},
      {"action: an event that is a number", "hostile.json",
       text(R"({"event": 42, "descriptor": []})"), true},
      {"action: no descriptor", "hostile.json", text(R"({"event": "tzWb"})"), true},
      {"action: a unit float without its unit", "hostile.json",
       text(ActionText(R"({"key": "Wdth", "type": "unitFloat", "value": 450.0})")), true},
      {"action: a float beyond any double", "hostile.json",
       text(ActionText(R"({"key": "Wdth", "type": "unitFloat", "unit": "#Pxl", "value": 1e400})")),
       true},
      {"action: an integer beyond 32 bits", "hostile.json",
       text(R"({"event": "tzWb", "descriptor": [
              {"key": "kqS#", "type": "integer", "value": 99999999999999999999}]})"),
       true},
      {"action: deep nesting", "hostile.json",
       text(std::string(100000, '[') + std::string(100000, ']')), true},
      {"action: a file of megabytes", "hostile.json", text(megabytes), true},
      {"action: thousands of actions", "hostile.json", text(manyActions), true},
      {"action: not JSON", "hostile.json", text("event = tzWb\n"), true},
      {"action: empty file", "hostile.json", text(""), true},
      {"action: no action at all", "hostile.json", text("[]"), true},
      // Values the plug-in would take but cannot mean.
      {"action: a negative percent per step", "hostile.json",
       text(R"({"event": "tzWb", "descriptor": [)" + std::string(kGoodWidth) +
            R"(, {"key": "kqS%", "type": "integer", "value": -5}]})"),
       true},
      {"action: a percent per step of 1000", "hostile.json",
       text(R"({"event": "tzWb", "descriptor": [)" + std::string(kGoodWidth) +
            R"(, {"key": "kqS%", "type": "integer", "value": 1000}]})"),
       true},
      {"action: 1000001 steps", "hostile.json",
       text(R"({"event": "tzWb", "descriptor": [)" + std::string(kGoodWidth) +
            R"(, {"key": "kqS#", "type": "integer", "value": 1000001}]})"),
       true},
      {"action: a width in an unknown unit", "hostile.json",
       text(ActionText(R"({"key": "Wdth", "type": "unitFloat", "unit": "#Cm ", "value": 450.0})")),
       true},
      {"action: a resolution of 1e300 ppi", "hostile.json",
       text(R"({"event": "tzWb", "descriptor": [)" + std::string(kGoodWidth) +
            R"(, {"key": "Rslt", "type": "unitFloat", "unit": "#Rsl", "value": 1e300}]})"),
       true},
      {"action: a field given twice", "hostile.json", text(R"({"event": "tzWb", "descriptor": [
              {"key": "Wdth", "type": "unitFloat", "unit": "#Pxl", "unit": "#Prc", "value": 450.0}]})"),
       true},
  };
  cases.insert(cases.end(), tiffs.begin(), tiffs.end());
  return cases;
}

// A TIFF of in.png's pixels through libtiff's own tool, in `compression`.
void WriteTiffWith(const fs::path& folder, const char* name, const char* compression) {
  const std::string command = "tiffcp -c " + std::string(compression) + " '" +
                              (folder / "in.tif").string() + "' '" + (folder / name).string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command << " (tools/setup installs libtiff-tools)";
}

TEST(HostileFiles, AreRefusedWithTheirNameAndAFileErrorAndNothingIsWritten) {
  TempFolder folder;
  WriteImage(folder / "in.png", 300, 200, 72.0);
  WriteImage(folder / "in.jpg", 300, 200, 72.0);
  WriteImage(folder / "in.tif", 300, 200, 72.0);
  WriteTiffWith(folder.Path(), "lzma.tif", "lzma");
  WriteTiffWith(folder.Path(), "jpeg.tif", "jpeg");
  // The sources themselves open.
  for (const char* source : {"in.tif", "lzma.tif", "jpeg.tif"}) {
    const ProcessResult run =
        RunTervane({"resize", source, "--width", "50%", "--dry-run", "-q"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << source << ": " << run.err;
  }
  const std::vector<uint8_t> input = ReadBytes(folder / "in.png");
  size_t tried = 0;
  for (const HostileFile& c : Cases()) {
    SCOPED_TRACE(c.name);
    c.make(folder.Path());
    fs::rename(folder / "hostile", folder / c.file);
    const std::vector<std::string> before = folder.Listing();

    const ProcessResult run =
        c.action ? RunTervane({"play", c.file, "in.png", "-o", "out.png"}, folder.Path())
                 : RunTervane({"resize", c.file, "-o", "out.png", "--width", "50%"}, folder.Path());
    EXPECT_EQ(run.exitCode, kFileError) << run.err;
    EXPECT_EQ(run.err.rfind("tervane: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.file), std::string::npos) << "the message names the file: " << run.err;
    EXPECT_EQ(folder.Listing(), before) << "no output, and no temporary file left";
    EXPECT_EQ(ReadBytes(folder / "in.png"), input);
    fs::remove(folder / c.file);
    ++tried;
  }
  std::printf("hostile files: %zu tried\n", tried);
}

TEST(HostileFiles, AnOutputInAMissingFolderIsRefusedAndNothingIsWritten) {
  TempFolder folder;
  WriteImage(folder / "in.png", 300, 200, 72.0);
  const std::vector<std::string> before = folder.Listing();
  const ProcessResult run = RunTervane(
      {"resize", "in.png", "-o", "no/such/folder/out.png", "--width", "50%"}, folder.Path());
  EXPECT_EQ(run.exitCode, kFileError) << run.err;
  EXPECT_NE(run.err.find("tervane: cannot write the output: the folder \"no/such/folder\" does not "
                         "exist"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(folder.Listing(), before);
}

// The run's writes are cut off by a file-size limit of 4 KiB, far less than
// the output: the system stops it while it writes the image, as a full disk or
// a killed process would. The output that was there is still whole.
TEST(HostileFiles, ARunCutOffWhileWritingLeavesTheOldOutputWhole) {
  TempFolder folder;
  WriteImage(folder / "in.png", 400, 300, 72.0);
  WriteImage(folder / "out.tif", 40, 30, 72.0);
  const std::vector<uint8_t> old = ReadBytes(folder / "out.tif");

  const std::string binary = std::string(TERVANE_BINARY_DIR) + "/bin/tervane";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Only calls that are safe between fork and exec.
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_DFL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (chdir(folder.Path().c_str()) != 0) _exit(127);
    execl(binary.c_str(), binary.c_str(), "resize", "in.png", "-o", "out.tif", "--width", "200%",
          "--quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  EXPECT_EQ(ReadBytes(folder / "out.tif"), old) << "the old output was changed";
  std::vector<std::string> leftovers;
  for (const std::string& name : folder.Listing()) {
    if (name != "in.png" && name != "out.tif") leftovers.push_back(name);
  }
  if (WIFSIGNALED(status)) {
    // Stopped while writing: what it left can only be its own temporary file.
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    ASSERT_EQ(leftovers.size(), 1u) << "cut off before it wrote the image";
    EXPECT_EQ(leftovers[0].rfind(".out.tif.", 0), 0u) << leftovers[0];
  } else {
    // Or the write failed and the run cleaned up after itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kFileError);
    EXPECT_TRUE(leftovers.empty());
  }
}

// Scripts and action files that are not regular files, or far too large:
// refused at once, never read without end and never waited on.
TEST(HostileFiles, ScriptsAndActionFilesAreReadOnlyFromRegularFilesOfBoundedSize) {
  TempFolder folder;
  WriteImage(folder / "in.png", 300, 200, 72.0);
  fs::create_directory(folder / "folder");
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  WriteText(folder / "huge", std::string((1 << 20) + 1, '#'));
  struct Source {
    const char* name;
    const char* path;
    const char* message;
  };
  for (const Source& source : {Source{"a folder", "folder", "is a folder"},
                               Source{"a named pipe", "fifo", "not a regular file"},
                               Source{"a device without end", "/dev/zero", "not a regular file"},
                               Source{"a file over 1 MiB", "huge", "larger than"}}) {
    SCOPED_TRACE(source.name);
    for (bool script : {true, false}) {
      const ProcessResult run =
          script ? RunTervane({"dialog", "in.png", "--script", source.path, "-q"}, folder.Path())
                 : RunTervane({"play", source.path, "in.png", "-o", "out.png"}, folder.Path());
      EXPECT_EQ(run.exitCode, kFileError) << run.err;
      EXPECT_NE(run.err.find(source.message), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(folder / "out.png"));
    }
  }
}

// The number of Image Size steps a run may play: refused from the dry run's
// count, before any pixel moves.
TEST(HostileFiles, TheStepLimitIsCheckedInTheDryRun) {
  TempFolder folder;
  WriteImage(folder / "in.png", 300, 200, 72.0);
  struct Limit {
    std::vector<std::string> arguments;
    int exitCode;
  };
  const std::vector<std::string> base = {"resize", "in.png", "--width", "600",
                                         "-q",     "-o",     "out.png"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = base;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  for (const Limit& limit : {
           Limit{with({"--steps", "30000"}), 0},                         // 30001 steps: the default
           Limit{with({"--steps", "10", "--max-steps", "10"}), 0},       // at the limit
           Limit{with({"--steps", "10", "--max-steps", "9"}), 4},        // one over it
           Limit{with({"--steps", "10", "--max-steps", "1000001"}), 2},  // beyond the bound
       }) {
    SCOPED_TRACE(::testing::PrintToString(limit.arguments));
    fs::remove(folder / "out.png");
    const ProcessResult run = RunTervane(limit.arguments, folder.Path());
    EXPECT_EQ(run.exitCode, limit.exitCode) << run.err;
    EXPECT_EQ(fs::exists(folder / "out.png"), limit.exitCode == 0);
    if (limit.exitCode == 4) {
      EXPECT_NE(run.err.find("more than the 9 a run may play"), std::string::npos) << run.err;
    }
  }
}

// in.tif, its LZMA copy lzma.tif through libtiff's tools, and damaged.tif:
// lzma.tif with bytes flipped inside its strip, whose header is whole.
void WriteDamagedTiff(const fs::path& folder) {
  WriteImage(folder / "in.tif", 300, 200, 72.0);
  WriteTiffWith(folder, "lzma.tif", "lzma");
  std::vector<uint8_t> damaged = ReadBytes(folder / "lzma.tif");
  DamageMiddle(damaged);
  WriteBytes(folder / "damaged.tif", damaged);
}

// A run of tervane and what it must end with.
struct LimitCase {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode;
  const char* message;  // in stderr, for a failure
};

// Each case run in `folder`: its exit code, and for a failure its message
// (tervane's own) and nothing written.
void ExpectOutcomes(const TempFolder& folder, const std::vector<LimitCase>& cases) {
  const std::vector<std::string> before = folder.Listing();
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / "out.png");
    const ProcessResult run = RunTervane(c.arguments, folder.Path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode == 0) continue;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("tervane: ", 0), 0u) << run.err;
    EXPECT_EQ(folder.Listing(), before) << "nothing is written";
  }
}

// The memory limit: an image whose decoded pixels would not fit is refused
// from its header, a schedule whose steps would not fit from the dry run,
// both before a pixel is decoded; a list of actions holds no state it will
// not undo. --dry-run reads the header only, so damage in the pixel data is
// found by the real run alone.
TEST(HostileFiles, TheMemoryLimitIsCheckedFromTheHeaderAndTheDryRun) {
  TempFolder folder;
  WriteImage(folder / "in.png", 300, 200, 72.0);
  WriteImage(folder / "large.png", 1000, 1000, 72.0);
  WriteDamagedTiff(folder.Path());
  WriteBytes(folder / "bomb.tif", FloatTiffHeader(22360, 22360, 2, 4));
  // Twenty actions of one step each, a little wider and back: every one
  // makes a raster of 6 MB (8-bit RGB is held at 16 bits), so a history of
  // them all would take 120 MB.
  std::string list = "[";
  for (int i = 0; i < 20; ++i) {
    list += std::string(i ? ",\n" : "") +
            R"({"event": "tzWb", "descriptor": [
                 {"key": "Wdth", "type": "unitFloat", "unit": "#Pxl", "value": )" +
            (i % 2 == 0 ? "1010.0" : "1000.0") + R"(},
                 {"key": "Rslt", "type": "unitFloat", "unit": "#Rsl", "value": 72.0},
                 {"key": "kqS#", "type": "integer", "value": 1}]})";
  }
  WriteText(folder / "list.json", list + "]");
  WriteText(folder / "wider.json", R"({"event": "tzWb", "descriptor": [
                 {"key": "Wdth", "type": "unitFloat", "unit": "#Pxl", "value": 1010.0},
                 {"key": "Rslt", "type": "unitFloat", "unit": "#Rsl", "value": 72.0},
                 {"key": "kqS#", "type": "integer", "value": 1}]})");
  const char kBombMessage[] =
      "bomb.tif: is 22360 x 22360 pixels of 4 channels at 32 bits, 7.45 GiB decoded, more than "
      "the 4.00 GiB one image may take (half of the memory limit of 8.00 GiB); nothing was "
      "decoded (--memory-limit)";
  // A limit that a schedule to 20000 pixels passes with whatever number of
  // threads the machine gives (each holds rows of its own while it streams).
  const char kScheduleMessage[] =
      "more than the memory limit of 10.0 MiB (--memory-limit); nothing was resized";
  ExpectOutcomes(
      folder,
      {
          {"a float RGBA bomb, from its header",
           {"resize", "bomb.tif", "-o", "out.tif", "--width", "50%", "--memory-limit", "8G"},
           3,
           kBombMessage},
          {"the same in a dry run",
           {"resize", "bomb.tif", "--dry-run", "--width", "50%", "--memory-limit", "8G"},
           3,
           kBombMessage},
          {"a schedule over the limit, from the dry run",
           {"resize", "in.png", "-o", "out.png", "--width", "20000", "--memory-limit", "10M"},
           4,
           kScheduleMessage},
          {"the same in a dry run",
           {"resize", "in.png", "--dry-run", "--width", "20000", "--memory-limit", "10M"},
           4,
           kScheduleMessage},
          {"a schedule that fits",
           {"resize", "in.png", "-o", "out.png", "--width", "600", "--memory-limit", "100M"},
           0,
           ""},
          {"twenty actions in 32 MiB: no state kept for undo",
           {"play", "list.json", "large.png", "-o", "out.png", "--memory-limit", "32M"},
           0,
           ""},
          {"one action in a limit that holds its source and its rows, not a second image",
           {"play", "wider.json", "large.png", "-o", "out.png", "--memory-limit", "8M"},
           0,
           ""},
          {"damaged pixels pass a dry run, which reads the header",
           {"resize", "damaged.tif", "--dry-run", "--width", "50%"},
           0,
           ""},
          {"and fail the real run",
           {"resize", "damaged.tif", "-o", "out.png", "--width", "50%"},
           3,
           "damaged.tif"},
          {"a limit that is not a size",
           {"resize", "in.png", "--dry-run", "--width", "50%", "--memory-limit", "lots"},
           2,
           "--memory-limit"},
          {"a limit of nothing",
           {"resize", "in.png", "--dry-run", "--width", "50%", "--memory-limit", "0"},
           2,
           "--memory-limit"},
          {"a limit below 1M",
           {"resize", "in.png", "--dry-run", "--width", "50%", "--memory-limit", "512K"},
           2,
           "less than the least limit, 1M"},
          {"a limit in an unknown unit",
           {"play", "wider.json", "in.png", "--dry-run", "--memory-limit", "8X"},
           2,
           "--memory-limit"},
      });
}

// Running out of memory while decoding is said as such, not as damage: an
// address space of 1 GiB cannot hold the 4.5 GiB of a 20000 x 20000 float
// RGB image, which the memory limit given lets through.
TEST(HostileFiles, OutOfMemoryWhileDecodingIsNotCalledDamage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  TempFolder folder;
  WriteBytes(folder / "large.tif", FloatTiffHeader(20000, 20000, 2, 3));
  const std::string binary = std::string(TERVANE_BINARY_DIR) + "/bin/tervane";
  int pipe_[2];
  ASSERT_EQ(pipe(pipe_), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit limit{1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &limit);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(pipe_[1], STDERR_FILENO);
    if (chdir(folder.Path().c_str()) != 0) _exit(127);
    execl(binary.c_str(), binary.c_str(), "resize", "large.tif", "-o", "out.tif", "--width", "101%",
          "--quiet", "--memory-limit", "1T", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_[1]);
  std::string err;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_[0], buffer, sizeof buffer)) > 0;) {
    err.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), kFileError) << err;
  EXPECT_NE(err.find("large.tif: cannot be decoded: "), std::string::npos) << err;
  EXPECT_EQ(err.find("damaged"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(folder / "out.tif"));
#endif
}

// The dialog's OK is checked in a dry run on the document's geometry, with
// the limits of resize, before the image's pixels are even decoded: a
// damaged TIFF whose header is whole fails a schedule over the limits with
// the limit's message, not its damage. An accepted run writes what the
// recorded action writes when played.
TEST(HostileFiles, TheDialogsOkIsCheckedInADryRunBeforeAnyPixelMoves) {
  TempFolder folder;
  WriteImage(folder / "in.png", 300, 200, 72.0);
  WriteImage(folder / "wide.png", 1000, 10, 72.0);
  WriteDamagedTiff(folder.Path());
  WriteText(folder / "huge.script", "choose 4 pixels\ntype 3 300000\nok\n");
  WriteText(folder / "enlarge.script", "choose 4 percent\ntype 3 150\nok\n");
  // Three times the size: over 1 MiB whatever number of threads streams it.
  WriteText(folder / "triple.script", "choose 4 percent\ntype 3 300\nok\n");
  WriteText(folder / "wide.script", "choose 4 pixels\ntype 3 20000\nok\n");
  ExpectOutcomes(
      folder,
      {
          {"300000 pixels wide: a step over the pixel limit",
           {"dialog", "in.png", "--script", "huge.script", "-o", "out.png", "-q"},
           4,
           "of the schedule would make"},
          {"the same on a damaged file, never decoded",
           {"dialog", "damaged.tif", "--script", "huge.script", "-o", "out.png", "-q"},
           4,
           "more than the host's limit of 500000000 pixels; nothing was resized"},
          {"more steps than --max-steps",
           {"dialog", "in.png", "--script", "enlarge.script", "-o", "out.png", "-q", "--max-steps",
            "4"},
           4,
           "the schedule has over 4 Image Size steps, more than the 4 a run may play"},
          {"the same on a damaged file",
           {"dialog", "damaged.tif", "--script", "enlarge.script", "-o", "out.png", "-q",
            "--max-steps", "4"},
           4,
           "more than the 4 a run may play"},
          {"over the memory limit",
           {"dialog", "in.png", "--script", "triple.script", "-o", "out.png", "-q",
            "--memory-limit", "1M"},
           4,
           "more than the memory limit of 1.00 MiB (--memory-limit); nothing was resized"},
          {"wider than a WebP holds",
           {"dialog", "wide.png", "--script", "wide.script", "-o", "out.webp", "-q"},
           3,
           "WebP holds at most 16383 a side"},
          {"a --max-steps out of range",
           {"dialog", "in.png", "--script", "enlarge.script", "-o", "out.png", "--max-steps", "0"},
           2,
           "--max-steps"},
      });

  // Accepted: five steps, exactly the limit; the picture is the one the
  // recorded action makes, and the action is the dialog's.
  const ProcessResult accepted =
      RunTervane({"dialog", "in.png", "--script", "enlarge.script", "-o", "dialog.png", "--record",
                  "dialog.json", "-q", "--max-steps", "5"},
                 folder.Path());
  ASSERT_EQ(accepted.exitCode, 0) << accepted.err;
  EXPECT_EQ(ReadBytes(folder / "dialog.json"), [] {
    const std::string text = R"({
  "descriptor": [
    {
      "key": "Wdth",
      "type": "unitFloat",
      "unit": "#Prc",
      "value": 150.0
    },
    {
      "key": "Rslt",
      "type": "unitFloat",
      "unit": "#Rsl",
      "value": 72.0
    },
    {
      "key": "kqS%",
      "type": "integer",
      "value": 10
    },
    {
      "key": "kqCP",
      "type": "boolean",
      "value": true
    }
  ],
  "event": "tzWb"
}
)";
    return std::vector<uint8_t>(text.begin(), text.end());
  }());
  const ProcessResult played =
      RunTervane({"play", "dialog.json", "in.png", "-o", "played.png", "-q"}, folder.Path());
  ASSERT_EQ(played.exitCode, 0) << played.err;
  EXPECT_EQ(ReadBytes(folder / "dialog.png"), ReadBytes(folder / "played.png"));
}

// Results that cannot be written to stdout make the exit non-zero.
TEST(HostileFiles, AStdoutThatCannotBeWrittenFailsTheRun) {
  TempFolder folder;
  WriteImage(folder / "in.png", 300, 200, 72.0);
  const std::string command = "cd '" + folder.Path().string() + "' && '" + TERVANE_BINARY_DIR +
                              "/bin/tervane' resize in.png --width 50% --dry-run >/dev/full "
                              "2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kFileError);
}

}  // namespace
}  // namespace tervane::test
