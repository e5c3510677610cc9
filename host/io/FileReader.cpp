/*
 * Reads a whole file into a string, once for Windows and once for POSIX systems, in much the same
 * steps. The path is opened, the open file is checked to be a regular one and its size compared
 * with the limit, and then it is read to its end or to one byte past the limit. Failures are
 * thrown as ReadError, with a text that starts with the caller's `what` and the quoted path.
 */
#include "host/io/FileReader.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tervane::host {
namespace {

std::string Named(const std::string& what, const std::filesystem::path& path) {
  return what + " \"" + path.string() + "\"";
}

std::string TooLarge(const std::string& what, const std::filesystem::path& path, size_t maxBytes) {
  return Named(what, path) + " is larger than " + std::to_string(maxBytes) + " bytes";
}

}  // namespace

#ifdef _WIN32

std::string ReadRegularFile(const std::filesystem::path& path, size_t maxBytes,
                            const std::string& what) {
  // Asked before opening, because CreateFileW without backup semantics does not open a folder and
  // would end in the vaguer "cannot be opened".
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw ReadError(Named(what, path) + " does not exist");
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw ReadError(Named(what, path) + " is a folder, not a file");
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw ReadError(Named(what, path) + " cannot be opened");
  // Closes the handle on every way out, the throws below included.
  struct Closer {
    HANDLE handle;
    ~Closer() { CloseHandle(handle); }
  } closer{file};
  if (GetFileType(file) != FILE_TYPE_DISK) {
    throw ReadError(Named(what, path) + " is not a regular file");
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) throw ReadError(Named(what, path) + " cannot be read");
  if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
    throw ReadError(TooLarge(what, path, maxBytes));
  }
  // One byte of room past the limit: with maxBytes 10 the buffer takes 11, so a file that has
  // grown since the size check fills it and is refused, while one of exactly 10 passes.
  std::string text(maxBytes + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    DWORD read = 0;
    if (!ReadFile(file, text.data() + got, static_cast<DWORD>(text.size() - got), &read, nullptr)) {
      throw ReadError(Named(what, path) + " cannot be read");
    }
    // Zero bytes read is the end of the file; a shorter read than asked for just goes round again.
    if (read == 0) break;
    got += read;
  }
  if (got > maxBytes) throw ReadError(TooLarge(what, path, maxBytes));
  text.resize(got);
  return text;
}

#else

std::string ReadRegularFile(const std::filesystem::path& path, size_t maxBytes,
                            const std::string& what) {
  // Not blocking: opening a named pipe must not wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) throw ReadError(Named(what, path) + " does not exist");
    throw ReadError(Named(what, path) + " cannot be opened: " + std::strerror(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info {};
  // Asks the descriptor, not the path, so the file checked is the file read even if the path is
  // given to another one meanwhile.
  if (fstat(fd, &info) != 0) {
    throw ReadError(Named(what, path) + " cannot be read: " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) throw ReadError(Named(what, path) + " is a folder, not a file");
  if (!S_ISREG(info.st_mode)) throw ReadError(Named(what, path) + " is not a regular file");
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    throw ReadError(TooLarge(what, path, maxBytes));
  }
  // One byte past the limit tells a file that grew since apart.
  std::string text(maxBytes + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t read = ::read(fd, text.data() + got, text.size() - got);
    if (read < 0) {
      // A signal came before any byte was read; nothing is lost by asking again.
      if (errno == EINTR) continue;
      throw ReadError(Named(what, path) + " cannot be read: " + std::strerror(errno));
    }
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  if (got > maxBytes) throw ReadError(TooLarge(what, path, maxBytes));
  // Cuts off the zero bytes the buffer was filled with beyond what was read.
  text.resize(got);
  return text;
}

#endif

}  // namespace tervane::host
