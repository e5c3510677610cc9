// The boundary of every suite entry: the host's entries, and those of the
// other host parts (the dialog manager), are written as
//
//   HostCode16 TV_CALL DescriptorFree(DescriptorRef d) noexcept {
//     return RunEntry<HostCode16>("descriptor", "Free", kFailure16,
//         [&] { return Args("d", d); },
//         [&](Host& host) { return host.Objects().DescriptorFree(d); });
//   }
//
// RunEntry counts the call, answers an injected fault instead of running the
// body, logs the call with its arguments (built only when the log is on) and
// keeps every exception inside: a host failure is reported and answered with
// `failure`, as is a call while no host is current.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "host/core/Host.h"

namespace tervane::host {

namespace detail {
inline void ReportEntryFailure(Host& host, std::string_view suite, std::string_view entry,
                               const char* what) {
  try {
    host.Diagnostics().ReportMisbehaviour(std::string(suite) + "." + std::string(entry),
                                          std::string("host failure: ") + what);
  } catch (...) {
    // Nothing more can be done without memory.
  }
}
}  // namespace detail

template <typename Answer, typename Arguments, typename Body>
Answer RunEntry(std::string_view suite, std::string_view entry, Answer failure,
                Arguments&& arguments, Body&& body) noexcept {
  Host* host = Host::Current();
  if (host == nullptr) return failure;
  try {
    const SuiteCall call = host->Lifecycle().BeginCall(suite, entry, true);
    const Answer answer =
        call.injected ? static_cast<Answer>(*call.injected) : static_cast<Answer>(body(*host));
    if (host->Diagnostics().LogEnabled()) {
      CallRecord record;
      record.index = call.index;
      record.suite = suite;
      record.entry = entry;
      record.arguments = arguments();
      if constexpr (std::is_pointer_v<Answer>) {
        record.answer = static_cast<int64_t>(reinterpret_cast<uintptr_t>(answer));
      } else {
        record.answer = static_cast<int64_t>(answer);
      }
      record.injected = call.injected.has_value();
      record.canFail = true;
      host->Diagnostics().AddLogRecord(std::move(record));
    }
    return answer;
  } catch (const std::exception& error) {
    detail::ReportEntryFailure(*host, suite, entry, error.what());
  } catch (...) {
    detail::ReportEntryFailure(*host, suite, entry, "unknown exception");
  }
  return failure;
}

// An entry that answers nothing: counted and logged, never failed.
template <typename Arguments, typename Body>
void RunVoidEntry(std::string_view suite, std::string_view entry, Arguments&& arguments,
                  Body&& body) noexcept {
  Host* host = Host::Current();
  if (host == nullptr) return;
  try {
    const SuiteCall call = host->Lifecycle().BeginCall(suite, entry, false);
    body(*host);
    if (host->Diagnostics().LogEnabled()) {
      CallRecord record;
      record.index = call.index;
      record.suite = suite;
      record.entry = entry;
      record.arguments = arguments();
      host->Diagnostics().AddLogRecord(std::move(record));
    }
  } catch (const std::exception& error) {
    detail::ReportEntryFailure(*host, suite, entry, error.what());
  } catch (...) {
    detail::ReportEntryFailure(*host, suite, entry, "unknown exception");
  }
}

// Argument text for the log: Args("d", d, "key", key, ...) gives
// "d=0x10010, key='Wdth'". Handles and pointers print as hex, four-character
// codes (FourCC arguments) as text, doubles exactly.
struct Code {
  FourCC value;
};
std::string ArgText(Code value);
std::string ArgText(int32_t value);
std::string ArgText(uint32_t value);
std::string ArgText(int64_t value);
std::string ArgText(uint64_t value);
std::string ArgText(double value);
std::string ArgText(float value);
std::string ArgText(bool value);
std::string ArgText(const char* text);  // quoted, or null
std::string ArgText(const void* pointer);

inline void AppendArgs(std::string&) {}
template <typename Value, typename... Rest>
void AppendArgs(std::string& text, const char* name, const Value& value, const Rest&... rest) {
  if (!text.empty()) text += ", ";
  text += name;
  text += '=';
  if constexpr (std::is_pointer_v<Value> && !std::is_same_v<std::decay_t<Value>, const char*> &&
                !std::is_same_v<std::decay_t<Value>, char*>) {
    text += ArgText(static_cast<const void*>(value));
  } else {
    text += ArgText(value);
  }
  AppendArgs(text, rest...);
}

template <typename... Values>
std::string Args(const Values&... values) {
  std::string text;
  AppendArgs(text, values...);
  return text;
}

}  // namespace tervane::host
