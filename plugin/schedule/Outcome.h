// How the command, or one stage of it, ended. Every stage answers one of
// these, and the command hands the first that is not Done back to the host.
// Inside the plug-in a cancelled dialog and a size that is already the
// document's are different outcomes; the host receives -128 for both.
#pragma once

#include <cstdint>

#include "hostapi/Results.h"

namespace tervane {

class Outcome {
 public:
  enum class Kind : uint8_t {
    Done,
    Cancelled,    // the dialog ended by Cancel, or Escape was pressed in it
    NothingToDo,  // the goal is the document's present size and resolution
    Failed,       // a result code: the host's, or the plug-in's own
  };

  static constexpr Outcome Done() { return Outcome(Kind::Done, result::kNoError); }
  static constexpr Outcome Cancelled() { return Outcome(Kind::Cancelled, result::kUserCanceled); }
  static constexpr Outcome NothingToDo() {
    return Outcome(Kind::NothingToDo, result::kUserCanceled);
  }
  // 0 is Done; any other code is a failure with that code, -128 from the host
  // included.
  static constexpr Outcome FromCode(Result code) {
    return Outcome(code == result::kNoError ? Kind::Done : Kind::Failed, code);
  }

  constexpr Kind GetKind() const { return kind_; }
  constexpr bool Succeeded() const { return kind_ == Kind::Done; }
  // The code the host receives.
  constexpr Result Code() const { return code_; }

 private:
  constexpr Outcome(Kind kind, Result code) : kind_(kind), code_(code) {}

  Kind kind_;
  Result code_;
};

}  // namespace tervane
