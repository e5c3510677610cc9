// The result codes in words, as tervane-host.exe words them too
// (frontend/ResultText.h).
#pragma once

#include "frontend/ResultText.h"

namespace tervane::cli {

using frontend::DescribeResult;
using frontend::DialogCancelled;
using frontend::ResultMeaning;
using frontend::ResultNumber;
using frontend::RunFacts;

}  // namespace tervane::cli
