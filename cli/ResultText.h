// The plug-in's and the host's result codes in words, for messages.
#pragma once

#include <string>

#include "hostapi/Results.h"

namespace tervane::cli {

// What a code means to the person who ran the command. -128 is both the
// plug-in's "nothing to do" and a cancelled dialog; `dialogCancelled` says
// which one it was.
std::string ResultMeaning(Result code, bool dialogCancelled = false);

// The code as a number, with its four characters when it is a printable
// four-character code: "-128", "'Parm' = 1348563565".
std::string ResultNumber(Result code);

// "nothing to do: the target is the current size (result -128)".
std::string DescribeResult(Result code, bool dialogCancelled = false);

}  // namespace tervane::cli
