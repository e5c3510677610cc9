// The list of files a run works through: the inputs in the order given, each
// glob pattern expanded in the order of its paths' bytes, the lines of
// --files-from, a path given twice kept once; and the share of that list
// that one worker of a batch engine takes (--shard I/N).
//
// The list depends only on the arguments, the list file and the folders'
// contents, never on the locale or the machine, so N workers on N machines
// given the same list split it the same way: disjoint shards that cover it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tervane::cli {

// Shard `index` of `count`: the files whose position in the list is index
// modulo count.
struct Shard {
  uint64_t index = 0;
  uint64_t count = 1;
};

// "I/N" with 0 <= I < N; nullopt with the reason in `why` otherwise.
std::optional<Shard> ParseShard(const std::string& text, std::string& why);

struct ListedFile {
  std::filesystem::path path;
  uint64_t position = 0;  // in the whole list, before sharding
};

struct InputList {
  std::vector<ListedFile> files;  // this shard's, in list order
  uint64_t listed = 0;            // the whole list's length
  // Paths given again after their first place; each is run once, where it
  // first stood.
  std::vector<std::filesystem::path> repeated;
};

struct ListSource {
  std::vector<std::string> inputs;       // files or glob patterns, as given
  std::optional<std::string> filesFrom;  // a list file, or "-" for stdin
  bool nulSeparated = false;             // the list's paths end in NUL (find -print0)
  std::optional<Shard> shard;
};

// Builds the list. A pattern that matches no file and a list file that
// cannot be read throw CommandError (file); a list read from "-" comes from
// `in`. The paths of a list file are taken as they are (no pattern is
// expanded there: a name may hold '*'); empty lines are skipped.
InputList ListInputs(const ListSource& source, std::istream& in);

// The paths of a list file's text.
std::vector<std::string> SplitList(const std::string& text, bool nulSeparated);

}  // namespace tervane::cli
