// How a suite's function table is laid out: one pointer per entry, in the
// host's order. Entries the plug-in does not use are reserved slots, so that
// every used entry sits at its fixed position and every table has its full
// length; a host fills them too, and a plug-in never calls them.
#pragma once

#include <cstddef>

#include "Platform.h"

namespace tervane {

// An entry whose arguments and answer the plug-in does not use.
using ReservedEntry = void(TV_CALL*)();

// Byte offset of entry n (counted from 1) in a suite.
constexpr size_t SuiteEntryOffset(int n) { return static_cast<size_t>(n - 1) * sizeof(void*); }

}  // namespace tervane
