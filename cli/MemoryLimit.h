// The memory budget of a run of tervane: --memory-limit, or a share of the
// memory the machine has free when the run starts.
#pragma once

#include <optional>
#include <string>

#include "host/core/MemoryBudget.h"

namespace tervane::cli {

// Three quarters of what the system says is available to a new process
// (MemAvailable, and no more than a control group's memory.max leaves), or
// of the physical memory where neither can be read. Each process of a batch
// run with -j N takes its own budget.
host::MemoryBudget DefaultMemoryBudget();

// The budget of --memory-limit SIZE when given (the parser has checked it),
// else the default.
host::MemoryBudget MemoryBudgetFor(const std::optional<std::string>& memoryLimit);

// Why SIZE is not a memory limit --memory-limit takes, or empty: a number
// with K, M, G or T (1024-based) or none for bytes, at least 1M.
std::string MemoryLimitProblem(const std::string& text);

}  // namespace tervane::cli
