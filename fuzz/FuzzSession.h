// What the fuzz targets share: a fresh host session over the built module for
// every input, a bound on the Image Size steps of one run, and the checks that
// every run must pass. A failed check ends the process with a message, which
// is how libFuzzer learns of a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/Host.h"
#include "host/dialogs/HostDialogs.h"
#include "host/session/Session.h"

namespace tervane::fuzz {

// Ends the process: a finding.
[[noreturn]] void Fail(const std::string& what);
inline void Require(bool condition, const std::string& what) {
  if (!condition) Fail(what);
}

// Reads an input front to back; past its end every value is 0.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return position_ >= size_; }
  uint8_t U8();
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64();
  // A double that is often one of the values that break arithmetic.
  double Number();

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// A session of its own for one input (host::Session): the module loaded as
// the editor loads it, the dialog manager over its resources, every suite
// acquired.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  host::Host& Host() { return session_.Host(); }
  host::HostDialogs& Dialogs() { return session_.Dialogs(); }
  host::Document& Open(int64_t width, int64_t height, double resolution) {
    return session_.Open(width, height, resolution);
  }

  // Plays the plug-in's event with `descriptor` (a recorded action's play)
  // or runs "Do It" with the given play option, and checks the run: no
  // misbehaviour, only finite sizes sent, the document untouched unless the
  // run succeeded, a result the system names.
  Result RunDoIt(int32_t playOption, const host::Descriptor* descriptor);

  // "Unload", then nothing may be left.
  void Finish();

 private:
  host::Session session_;
  size_t imageSizes_ = 0;
};

// Loads the module once for the whole process, before the first input, so
// that the fuzzer counts the plug-in's own code from the start (every
// session of an input then loads the same module).
void KeepModuleLoaded();

// Image Size steps one run may play before the host refuses the next; a
// hostile step value could otherwise ask for a million.
inline constexpr size_t kStepCap = 64;
// What the host answers once the cap is reached; no part gives it a meaning.
inline constexpr Result kStopped = -23457;

}  // namespace tervane::fuzz
