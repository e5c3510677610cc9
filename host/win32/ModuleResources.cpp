/*
 * Finds a resource by type, name and language in a module and hands out its bytes, either in place
 * or as a copy. Find rests on FindInPlace, so both agree on what counts as found. A module opened
 * by path belongs to the object and is unmapped with it, which ends the life of pointers handed
 * out in place. The text helpers convert between the Windows API's UTF-16 and UTF-8, and the
 * system error text is built with them.
 */
#include "host/win32/ModuleResources.h"

#include <stdexcept>
#include <string>

namespace tervane::host::win32 {

namespace {

// FindResourceEx takes an ordinal as MAKEINTRESOURCE and a name as text.
class NameArgument {
 public:
  explicit NameArgument(const ResourceName& name) {
    if (!name.isNumber) text_.assign(name.text.begin(), name.text.end());
    number_ = name.number;
    isNumber_ = name.isNumber;
  }
  // A name's pointer leads into text_, so the NameArgument must outlive the call that uses it.
  LPCWSTR Get() const { return isNumber_ ? MAKEINTRESOURCEW(number_) : text_.c_str(); }

 private:
  bool isNumber_ = true;
  uint16_t number_ = 0;
  std::wstring text_;
};

}  // namespace

std::string SystemErrorText(DWORD error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a new buffer's address through the cast pointer, to be
  // released with LocalFree. IGNORE_INSERTS keeps placeholders such as %1 from being looked up in
  // arguments that are not passed. On failure text stays null.
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = text != nullptr ? Narrow(text) : "error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

std::wstring Widen(std::string_view text) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

ModuleResources::~ModuleResources() {
  if (owned_ && module_ != nullptr) FreeLibrary(module_);
}

std::unique_ptr<ModuleResources> ModuleResources::OpenAsData(const std::filesystem::path& path) {
  HMODULE module = LoadLibraryExW(path.wstring().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    throw std::runtime_error("cannot read the resources of " + path.string() + ": " +
                             SystemErrorText(GetLastError()));
  }
  // The constructor is private, out of make_unique's reach.
  return std::unique_ptr<ModuleResources>(new ModuleResources(module, true));
}

std::optional<std::pair<const uint8_t*, size_t>> ModuleResources::FindInPlace(
    const ResourceName& type, const ResourceName& id, uint16_t language) const {
  const NameArgument typeArgument(type);
  const NameArgument idArgument(id);
  HRSRC found = FindResourceExW(module_, typeArgument.Get(), idArgument.Get(), language);
  if (found == nullptr) return std::nullopt;
  HGLOBAL loaded = LoadResource(module_, found);
  const DWORD size = SizeofResource(module_, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  // A resource of size 0 still counts as found; Find then returns an empty vector, not nullopt.
  if (bytes == nullptr && size != 0) return std::nullopt;
  return std::make_pair(static_cast<const uint8_t*>(bytes), static_cast<size_t>(size));
}

std::optional<std::vector<uint8_t>> ModuleResources::Find(const ResourceName& type,
                                                          const ResourceName& id,
                                                          uint16_t language) const {
  auto found = FindInPlace(type, id, language);
  if (!found) return std::nullopt;
  return std::vector<uint8_t>(found->first, found->first + found->second);
}

}  // namespace tervane::host::win32
