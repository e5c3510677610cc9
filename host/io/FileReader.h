// Reading the small text files a user hands the host (action files, dialog
// scripts): only regular files, never more than a limit, and never waiting
// on a pipe or a device.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tervane::host {

// A file that cannot be read; the message names it and says why.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole of `path`. Throws ReadError for a missing or unreadable file,
// anything that is not a regular file (a folder, a pipe, a device: refused
// without reading or waiting), and a file of more than `maxBytes` bytes
// (refused from its size, and never read past the limit if it grows).
// `what` names the file in messages ("the action file").
std::string ReadRegularFile(const std::filesystem::path& path, size_t maxBytes,
                            const std::string& what);

}  // namespace tervane::host
