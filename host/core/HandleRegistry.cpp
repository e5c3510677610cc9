/*
 * Mints the tokens that stand for host objects and turns a bad token into a sentence for a report.
 * A token carries its own kind, so the kind can be read back by arithmetic alone, with no table of
 * past handles. The one shared state is the atomic serial counter, which both hands out serials
 * and bounds the ones accepted as minted. Whether a token is live or freed is not known here: the
 * caller passes that in.
 */
#include "host/core/HandleRegistry.h"

#include <atomic>
#include <cstdio>

namespace tervane::host {

namespace {

// A token is serial << 8 | kind << 4: a multiple of 16 from 0x10000, so it
// looks like an aligned address and is none, with its kind in bits 4 to 7.
constexpr unsigned kKindShift = 4;
constexpr unsigned kSerialShift = 8;
constexpr uintptr_t kFirstSerial = 0x100;
constexpr uintptr_t kLowBits = (uintptr_t{1} << kKindShift) - 1;
constexpr uintptr_t kKindBits = uintptr_t{0xF};

// fetch_add gives each caller a different serial, even across threads. Starting at 0x100 makes the
// lowest token 0x10000 plus its kind bits.
std::atomic<uintptr_t> gNextSerial{kFirstSerial};

bool StartsWithVowel(HandleKind kind) {
  const char first = KindName(kind)[0];
  return first == 'a' || first == 'e' || first == 'i' || first == 'o' || first == 'u';
}

std::string WithArticle(HandleKind kind) {
  return std::string(StartsWithVowel(kind) ? "an " : "a ") + KindName(kind);
}

// The dialog manager's objects are destroyed; descriptors and references
// freed, in the words of their suites.
const char* GoneWord(HandleKind kind) {
  switch (kind) {
    case HandleKind::Plugin:
    case HandleKind::Descriptor:
    case HandleKind::Reference:
      return "freed";
    case HandleKind::String:
      return "released";
    default:
      // The kinds not listed above, such as dialogs, items and lists, share this word.
      return "destroyed";
  }
}

}  // namespace

const char* KindName(HandleKind kind) {
  switch (kind) {
    case HandleKind::Plugin:
      return "plug-in reference";
    case HandleKind::Descriptor:
      return "descriptor";
    case HandleKind::Reference:
      return "reference";
    case HandleKind::Dialog:
      return "dialog";
    case HandleKind::Item:
      return "item";
    case HandleKind::List:
      return "list";
    case HandleKind::Entry:
      return "entry";
    case HandleKind::Notifier:
      return "notifier";
    case HandleKind::Tracker:
      return "tracker";
    case HandleKind::Drawer:
      return "drawer";
    case HandleKind::String:
      return "string";
  }
  // Reached only by a value that is none of the enumerators.
  return "handle";
}

uintptr_t NewHandleToken(HandleKind kind) {
  const uintptr_t serial = gNextSerial.fetch_add(1);
  // The first token minted, if a descriptor (kind 2), is 0x100 << 8 | 2 << 4 = 0x10020.
  return serial << kSerialShift | static_cast<uintptr_t>(kind) << kKindShift;
}

std::optional<HandleKind> KindOfToken(uintptr_t token) {
  if ((token & kLowBits) != 0) return std::nullopt;
  const uintptr_t serial = token >> kSerialShift;
  // The upper bound moves with each mint, so a serial not yet handed out is refused.
  if (serial < kFirstSerial || serial >= gNextSerial.load()) return std::nullopt;
  const uintptr_t kind = token >> kKindShift & kKindBits;
  if (kind < static_cast<uintptr_t>(HandleKind::Plugin) ||
      kind > static_cast<uintptr_t>(HandleKind::String)) {
    return std::nullopt;
  }
  return static_cast<HandleKind>(kind);
}

std::string HandleText(uintptr_t token) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(token));
  return text;
}

std::string HandleProblem(HandleKind kind, uintptr_t token, HandleState state) {
  const std::string name = KindName(kind);
  if (token == 0) return "null " + name;
  const std::optional<HandleKind> minted = KindOfToken(token);
  // The kind is tested before the state, because a registry asked about another kind's token knows
  // it only as Unknown. 0x10040 holds kind 4, so a descriptor registry reports a dialog.
  if (minted && *minted != kind) {
    return HandleText(token) + " is " + WithArticle(*minted) + ", not " + WithArticle(kind);
  }
  switch (state) {
    case HandleState::Live:
      return name + " " + HandleText(token) + " is live";
    case HandleState::Freed:
      return name + " " + HandleText(token) + " already " + GoneWord(kind);
    case HandleState::Unknown:
      break;
  }
  return "unknown " + name + " " + HandleText(token);
}

}  // namespace tervane::host
