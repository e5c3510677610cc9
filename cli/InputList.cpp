/*
 * Turns the arguments and an optional list file into one ordered list of paths and keeps the part
 * that belongs to the shard. ListInputs gathers the expanded inputs first and the list file's
 * paths after them, then numbers each new path in a single pass. Repeats are settled before the
 * shard test, so a path has the same position whichever shard is asked for. Unreadable lists and
 * patterns without a match end in a CommandError, while ParseShard hands its reason back as text.
 */
#include "cli/InputList.h"

#include <glob.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

#include "cli/CommandError.h"

namespace tervane::cli {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool IsPattern(const std::string& text) { return text.find_first_of("*?[") != std::string::npos; }

// A pattern's files in the order of their paths' bytes: glob(3) itself
// sorts by the locale's collation, which differs between machines.
std::vector<fs::path> Expand(const std::string& input) {
  std::error_code error;
  // A name that exists is taken literally even when it holds a pattern character: an existing
  // "a[1].jpg" is that file, although as a pattern it would match "a1.jpg". A name without such a
  // character is passed on without a test that it exists.
  if (!IsPattern(input) || fs::exists(input, error)) return {fs::path(input)};
  glob_t found{};
  // GLOB_ERR makes glob stop at a folder it cannot read, and the nonzero answer then leaves
  // `names` empty, so a partial match is not taken for the whole. GLOB_NOSORT leaves the order to
  // the sort below.
  const int answer = glob(input.c_str(), GLOB_ERR | GLOB_NOSORT, nullptr, &found);
  std::vector<std::string> names;
  if (answer == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      // A pattern names images; folders that it matches are not inputs.
      if (!fs::is_directory(found.gl_pathv[i], error)) names.emplace_back(found.gl_pathv[i]);
    }
  }
  // Freed before the throw below, so that a pattern without a match releases its result too; the
  // names are copies by now.
  globfree(&found);
  if (names.empty()) throw CommandError(exitcode::kFile, "no file matches " + Quoted(input));
  // Strings compare byte by byte, so "B.png" (66) comes before "a.png" (97).
  std::sort(names.begin(), names.end());
  return {names.begin(), names.end()};
}

std::string ReadListFile(const std::string& name, std::istream& in) {
  // A list file that is really called "-" has to be given as "./-".
  if (name == "-") {
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw CommandError(exitcode::kFile, "cannot read the list of files from stdin");
    return text;
  }
  std::error_code error;
  // On POSIX systems a folder can be opened for reading and fails only at the read, so it is
  // refused here with a message of its own.
  if (fs::is_directory(name, error)) {
    throw CommandError(exitcode::kFile,
                       "the list of files " + Quoted(name) + " is a folder, not a file");
  }
  std::ifstream file(name, std::ios::binary);
  if (!file) {
    throw CommandError(exitcode::kFile, "cannot read the list of files " + Quoted(name) + ": " +
                                            std::generic_category().message(errno));
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad())
    throw CommandError(exitcode::kFile, "cannot read the list of files " + Quoted(name));
  return text.str();
}

}  // namespace

std::optional<Shard> ParseShard(const std::string& text, std::string& why) {
  const size_t slash = text.find('/');
  // Takes decimal digits only and refuses a number beyond 64 bits instead of wrapping it. A second
  // slash fails here too: "1/2/3" leaves "2/3" as the count.
  const auto number = [](std::string_view digits, uint64_t& value) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
  };
  Shard shard;
  if (slash == std::string::npos || !number(std::string_view(text).substr(0, slash), shard.index) ||
      !number(std::string_view(text).substr(slash + 1), shard.count)) {
    why = "\"" + text + "\" is not I/N (the shard I of N, such as 0/4)";
    return std::nullopt;
  }
  // Tested before the index, so that `count - 1` below and the modulo in ListInputs never meet a
  // zero.
  if (shard.count == 0) {
    why = "\"" + text + "\": the number of shards must be at least 1";
    return std::nullopt;
  }
  if (shard.index >= shard.count) {
    why = "\"" + text + "\": the shards of " + std::to_string(shard.count) + " are 0 to " +
          std::to_string(shard.count - 1);
    return std::nullopt;
  }
  return shard;
}

std::vector<std::string> SplitList(const std::string& text, bool nulSeparated) {
  const char end = nulSeparated ? '\0' : '\n';
  std::vector<std::string> paths;
  size_t start = 0;
  // The last path needs no separator after it. "a\n\nb" gives "a" and "b": at the second newline
  // `stop` equals `start`, and the empty piece is dropped.
  while (start < text.size()) {
    size_t stop = text.find(end, start);
    if (stop == std::string::npos) stop = text.size();
    if (stop > start) paths.emplace_back(text, start, stop - start);
    start = stop + 1;
  }
  return paths;
}

InputList ListInputs(const ListSource& source, std::istream& in) {
  std::vector<fs::path> all;
  for (const std::string& input : source.inputs) {
    for (fs::path& path : Expand(input)) all.push_back(std::move(path));
  }
  if (source.filesFrom) {
    for (std::string& path : SplitList(ReadListFile(*source.filesFrom, in), source.nulSeparated)) {
      all.emplace_back(std::move(path));
    }
  }
  // Without --shard this is shard 0 of 1, which takes every file, as any position modulo 1 is 0.
  const Shard shard = source.shard.value_or(Shard{});
  InputList list;
  std::map<std::string, uint64_t> seen;  // a path's text, made normal, to its place
  for (fs::path& path : all) {
    // "photos/a.jpg" and "photos/./a.jpg" are one file; the test is on the
    // text alone, so it is the same on every machine.
    const auto [first, isNew] = seen.emplace(path.lexically_normal().string(), list.listed);
    // For a repeat this is the place of the first occurrence, so the shard that runs the file is
    // also the one that reports it.
    const uint64_t position = first->second;
    const bool mine = position % shard.count == shard.index;
    if (!isNew) {
      // Each shard reports the repeats of its own files.
      if (mine) list.repeated.push_back(std::move(path));
      continue;
    }
    // Counted before the shard test, so positions and the total cover the whole list. With a, b,
    // a, c and shard 0/2, the places are a 0, b 1, c 2: `files` gets a and c, `repeated` gets the
    // second a, and `listed` is 3.
    ++list.listed;
    if (mine) list.files.push_back({std::move(path), position});
  }
  return list;
}

}  // namespace tervane::cli
