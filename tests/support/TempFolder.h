// A fresh folder of a test's own under the system's temporary folder, removed
// with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tervane::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Every file and folder below it, relative and sorted.
  std::vector<std::string> Listing() const;

 private:
  std::filesystem::path path_;
};

}  // namespace tervane::test
