/*
 * Loads a shared library, finds one named entry point in it and keeps the library loaded while the
 * PluginModule lives. The same members are written twice, for Windows and for dlopen systems, and
 * the build picks one set. The constructor either sets both handle_ and entry_ or throws with
 * nothing left loaded by it; the destructor gives the handle back. StillLoaded needs no object and
 * asks the loader by path.
 */
#include "host/core/PluginModule.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tervane::host {

#if defined(_WIN32)

namespace {
// FormatMessageA allocates the buffer and stores its address in `text`, which stays null on
// failure; the answer is then the bare number, as in "error 126". Trailing line ends are cut
// because the text closes an exception message.
std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = text != nullptr ? text : "error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message;
}
}  // namespace

PluginModule::PluginModule(const std::filesystem::path& path, const std::string& entryName)
    : path_(path) {
  HMODULE module = LoadLibraryW(path.wstring().c_str());
  if (module == nullptr) {
    throw std::runtime_error("cannot load plug-in module " + path.string() + ": " +
                             SystemMessage(GetLastError()));
  }
  FARPROC entry = GetProcAddress(module, entryName.c_str());
  if (entry == nullptr) {
    // The destructor does not run for a constructor that throws, so the module is released here.
    FreeLibrary(module);
    throw std::runtime_error("plug-in module " + path.string() + " has no entry point '" +
                             entryName + "'");
  }
  handle_ = reinterpret_cast<void*>(module);
  entry_ = reinterpret_cast<PluginEntry>(reinterpret_cast<void (*)()>(entry));
}

PluginModule::~PluginModule() {
  if (handle_ != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
}

bool PluginModule::StillLoaded(const std::filesystem::path& path) {
  return GetModuleHandleW(path.wstring().c_str()) != nullptr;
}

#else

namespace {
// Under the leak checker, the C++ runtime linked into the module (its
// exception pool, for one) would count as leaked once the module is closed;
// a module kept loaded keeps it reachable. Elsewhere the module is closed as
// the editor closes it.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKeepLoaded = RTLD_NODELETE;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kKeepLoaded = RTLD_NODELETE;
#else
constexpr int kKeepLoaded = 0;
#endif
#else
constexpr int kKeepLoaded = 0;
#endif
}  // namespace

PluginModule::PluginModule(const std::filesystem::path& path, const std::string& entryName)
    : path_(path) {
  // Drops any older error, so that the reason read below belongs to this dlopen.
  dlerror();
  // A name without a directory would make the loader search its own paths.
  const std::string file = path.has_parent_path() ? path.string() : "./" + path.string();
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepLoaded);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error("cannot load plug-in module " + path.string() + ": " +
                             (reason != nullptr ? reason : "unknown reason"));
  }
  dlerror();
  void* entry = dlsym(handle_, entryName.c_str());
  if (entry == nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
    throw std::runtime_error("plug-in module " + path.string() + " has no entry point '" +
                             entryName + "'");
  }
  entry_ = reinterpret_cast<PluginEntry>(entry);
}

PluginModule::~PluginModule() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool PluginModule::StillLoaded(const std::filesystem::path& path) {
  const std::string file = path.has_parent_path() ? path.string() : "./" + path.string();
  // RTLD_NOLOAD loads nothing, but a handle it returns counts as a reference; without the dlclose
  // the question itself would keep the module in memory. Where kKeepLoaded is RTLD_NODELETE, the
  // answer stays true after the destructor.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

#endif

}  // namespace tervane::host
