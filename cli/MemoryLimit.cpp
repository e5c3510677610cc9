/*
 * Settles how many bytes a run's images may take, from a size given as text or from what the
 * system reports. MemoryLimitProblem explains a bad size, and MemoryBudgetFor then converts a text
 * that has passed it. The default is worked out afresh at each call, and a source that cannot be
 * read is passed over for the next.
 */
#include "cli/MemoryLimit.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace tervane::cli {
namespace {

constexpr int64_t kLeastLimit = int64_t{1} << 20;

// A "Name:  value kB" line of /proc/meminfo, in bytes.
std::optional<int64_t> MemInfo(const char* name) {
  std::ifstream file("/proc/meminfo");
  std::string line;
  while (std::getline(file, line)) {
    // The colon must follow the name directly, so "Mem" does not match "MemTotal:". The length is
    // tested first to keep the index inside the line.
    if (line.rfind(name, 0) != 0 || line.size() <= std::char_traits<char>::length(name) ||
        line[std::char_traits<char>::length(name)] != ':') {
      continue;
    }
    std::istringstream fields(line.substr(std::char_traits<char>::length(name) + 1));
    int64_t kilobytes = 0;
    if (fields >> kilobytes) return kilobytes * 1024;
  }
  return std::nullopt;
}

// What the process's control group may still take: memory.max less
// memory.current, when the group has a limit.
std::optional<int64_t> GroupRoom() {
  std::ifstream group("/proc/self/cgroup");
  std::string line;
  std::string path;
  while (std::getline(group, line)) {
    // The "0::" line is the cgroup v2 entry; "0::/user.slice" gives "/user.slice". Lines of other
    // hierarchies are ignored.
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  }
  if (path.empty()) return std::nullopt;
  const std::string folder = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
  std::ifstream maxFile(folder + "/memory.max");
  std::ifstream currentFile(folder + "/memory.current");
  int64_t most = 0;
  int64_t current = 0;
  if (!(maxFile >> most) || !(currentFile >> current)) return std::nullopt;  // "max": none
  // Usage can stand above the limit, for instance after the limit was lowered; the room is then 0,
  // not negative.
  return std::max<int64_t>(0, most - current);
}

}  // namespace

host::MemoryBudget DefaultMemoryBudget() {
  std::optional<int64_t> available = MemInfo("MemAvailable");
  if (!available) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 for a value it does not know, hence the tests; the product is formed in
    // 64 bits.
    if (pages > 0 && pageSize > 0) available = int64_t{pages} * pageSize;
  }
  if (const std::optional<int64_t> room = GroupRoom()) {
    available = available ? std::min(*available, *room) : *room;
  }
  // Dividing first keeps the product from overflowing: 8 GiB available gives 6 GiB. With no figure
  // at all the budget is 4 GiB, and the least limit is applied last.
  const int64_t bytes = available ? *available / 4 * 3 : int64_t{4} << 30;
  return host::MemoryBudget{std::max(bytes, kLeastLimit)};
}

std::string MemoryLimitProblem(const std::string& text) {
  const std::optional<int64_t> bytes = host::ParseByteSize(text);
  if (!bytes) {
    return "\"" + text +
           "\" is not a size: give a number with K, M, G or T (1024-based), such "
           "as 512M or 8G";
  }
  // "1023K" is 1047552 bytes and is refused, while "1M", 1048576 bytes, passes.
  if (*bytes < kLeastLimit) return "\"" + text + "\" is less than the least limit, 1M";
  return "";
}

host::MemoryBudget MemoryBudgetFor(const std::optional<std::string>& memoryLimit) {
  if (!memoryLimit) return DefaultMemoryBudget();
  return host::MemoryBudget{host::ParseByteSize(*memoryLimit).value_or(kLeastLimit)};
}

}  // namespace tervane::cli
