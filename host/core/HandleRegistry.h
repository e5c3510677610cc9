// Registries of the live objects behind the handles the host hands out. A
// handle is a token, never the object's address: the host looks every handle
// up before it touches anything, so an unknown, freed or foreign handle is
// answered with an error instead of being dereferenced.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tervane::host {

// A token unique in the process: never 0, and never reused, so that a handle
// of one kind or of another session is unknown to every other registry.
uintptr_t NewHandleToken();

template <typename Handle>
Handle ToHandle(uintptr_t token) {
  return reinterpret_cast<Handle>(token);
}

template <typename Handle>
uintptr_t FromHandle(Handle handle) {
  return reinterpret_cast<uintptr_t>(handle);
}

// "0x1a2b0" for logs and messages.
std::string HandleText(uintptr_t token);

enum class HandleState { Live, Freed, Unknown };

template <typename T>
class HandleRegistry {
 public:
  explicit HandleRegistry(std::string kind) : kind_(std::move(kind)) {}

  const std::string& Kind() const { return kind_; }

  uintptr_t Add(std::unique_ptr<T> object) {
    const uintptr_t token = NewHandleToken();
    live_.emplace(token, std::move(object));
    return token;
  }

  // The live object, or null.
  T* Find(uintptr_t token) const {
    auto it = live_.find(token);
    return it == live_.end() ? nullptr : it->second.get();
  }

  HandleState State(uintptr_t token) const {
    if (live_.count(token) != 0) return HandleState::Live;
    if (freed_.count(token) != 0) return HandleState::Freed;
    return HandleState::Unknown;
  }

  // Takes the object out; the token is remembered as freed. Null when the
  // token is not live.
  std::unique_ptr<T> Remove(uintptr_t token) {
    auto it = live_.find(token);
    if (it == live_.end()) return nullptr;
    std::unique_ptr<T> object = std::move(it->second);
    live_.erase(it);
    freed_.insert(token);
    return object;
  }

  size_t Count() const { return live_.size(); }

  template <typename Predicate>
  size_t CountIf(Predicate predicate) const {
    size_t count = 0;
    for (const auto& [token, object] : live_) {
      if (predicate(*object)) ++count;
    }
    return count;
  }

  // Why a token that is not live cannot be used, for misbehaviour reports:
  // "null descriptor", "descriptor 0x10 already freed", "unknown descriptor 0x20".
  std::string Problem(uintptr_t token) const {
    if (token == 0) return "null " + kind_;
    switch (State(token)) {
      case HandleState::Live:
        return kind_ + " " + HandleText(token) + " is live";
      case HandleState::Freed:
        return kind_ + " " + HandleText(token) + " already freed";
      case HandleState::Unknown:
        break;
    }
    return "unknown " + kind_ + " " + HandleText(token);
  }

 private:
  std::string kind_;
  std::unordered_map<uintptr_t, std::unique_ptr<T>> live_;
  std::unordered_set<uintptr_t> freed_;
};

}  // namespace tervane::host
