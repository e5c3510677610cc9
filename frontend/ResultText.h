// The plug-in's and the host's result codes in words, for both front ends.
#pragma once

#include <string>

#include "host/dialogs/DialogManager.h"
#include "hostapi/Results.h"

namespace tervane::frontend {

// What the host saw of the run that answered a code. The plug-in answers -128
// both to a cancel and to a target that is the present size; the host tells
// them apart by what happened.
struct RunFacts {
  bool dialogCancelled = false;  // its dialog ended with Cancel, or Escape reached it
  bool imageSizePlayed = false;  // at least one Image Size was asked for
};

// A dialog that ended with its cancel item, or that Escape reached while it
// ran, was cancelled.
bool DialogCancelled(const host::DialogRun& run);

// What a code means to the person who ran the command.
std::string ResultMeaning(Result code, const RunFacts& facts = {});

// The code as a number, with its four characters when it is a printable
// four-character code: "-128", "'Parm' = 1348563565".
std::string ResultNumber(Result code);

// "nothing to do: the target is the current size (result -128)".
std::string DescribeResult(Result code, const RunFacts& facts = {});

}  // namespace tervane::frontend
