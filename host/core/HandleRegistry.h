// The handles the host hands out, of every kind, and the registries of the
// live objects behind them. A handle is a token, never the object's address:
// the host looks every handle up before it touches anything, so an unknown,
// freed or foreign handle is answered with an error instead of being
// dereferenced.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tervane::host {

// Every kind of handle, the core's and the dialog manager's.
enum class HandleKind : uint8_t {
  Plugin = 1,
  Descriptor,
  Reference,
  Dialog,
  Item,
  List,
  Entry,
  Notifier,
  Tracker,
  Drawer,
  String,
};

// "descriptor", "item", ...
const char* KindName(HandleKind kind);

// A token unique in the process: never 0, never reused, and minted from one
// source for every kind and every session, with its kind in it. So a handle
// of one kind passed for another, or one of another session, names no live
// object of any other registry, and the finding can say what it is.
uintptr_t NewHandleToken(HandleKind kind);

// The kind `token` was minted as; nullopt for a value never minted.
std::optional<HandleKind> KindOfToken(uintptr_t token);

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

// What is wrong with a token that is not a live `kind` of the registry
// asking, for misbehaviour reports: "null descriptor", "descriptor 0x10020
// already freed", "0x10040 is a dialog, not a descriptor", "unknown item
// 0x1234".
std::string HandleProblem(HandleKind kind, uintptr_t token, HandleState state);

// The live objects of one kind. The registry owns them (the default), or,
// with Holder = T*, only knows them (the dialog manager's model owns its
// dialogs, items and lists).
template <typename T, typename Holder = std::unique_ptr<T>>
class HandleRegistry {
 public:
  explicit HandleRegistry(HandleKind kind) : kind_(kind) {}

  HandleKind Kind() const { return kind_; }

  uintptr_t Add(Holder object) {
    const uintptr_t token = NewHandleToken(kind_);
    live_.emplace(token, std::move(object));
    return token;
  }

  // The live object, or null.
  T* Find(uintptr_t token) const {
    auto it = live_.find(token);
    return it == live_.end() ? nullptr : Raw(it->second);
  }

  HandleState State(uintptr_t token) const {
    if (live_.count(token) != 0) return HandleState::Live;
    if (freed_.count(token) != 0) return HandleState::Freed;
    return HandleState::Unknown;
  }

  // Takes the object out; the token is remembered as freed. An empty holder
  // when the token is not live.
  Holder Remove(uintptr_t token) {
    auto it = live_.find(token);
    if (it == live_.end()) return Holder{};
    Holder object = std::move(it->second);
    live_.erase(it);
    freed_.insert(token);
    return object;
  }

  size_t Count() const { return live_.size(); }

  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const auto& [token, object] : live_) visit(token, *object);
  }

  template <typename Predicate>
  size_t CountIf(Predicate predicate) const {
    size_t count = 0;
    for (const auto& [token, object] : live_) {
      if (predicate(*Raw(object))) ++count;
    }
    return count;
  }

  std::string Problem(uintptr_t token) const { return HandleProblem(kind_, token, State(token)); }

 private:
  static T* Raw(const std::unique_ptr<T>& object) { return object.get(); }
  static T* Raw(T* object) { return object; }

  HandleKind kind_;
  std::unordered_map<uintptr_t, Holder> live_;
  std::unordered_set<uintptr_t> freed_;
};

}  // namespace tervane::host
