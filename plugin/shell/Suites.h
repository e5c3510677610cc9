// The host suites the plug-in acquires on "Reload" and releases on "Unload":
// the suite table, whose rows fill the slots of plugin/suites.
#pragma once

#include <cstdint>

#include "hostapi/BasicSuite.h"
#include "hostapi/Results.h"
#include "plugin/suites/SuiteSlots.h"

namespace tervane {

struct SuiteEntry {
  const char* name;
  int16_t version;
  const void** destination;
};

inline constexpr int16_t kSuiteCount = kSuiteSlotCount;

// The suite table, in acquisition order.
extern SuiteEntry gSuiteTable[kSuiteCount];

// Fills the slot of every row, in order, until the host refuses one.
// 0 when every row was acquired; -30900 after a refusal (or without a basic
// suite). Rows before the refused one stay acquired, rows after it null.
Result AcquireSuites(BasicSuite* basic, SuiteEntry* table, int16_t count);

// Releases every row whose slot is set and clears its slot.
void ReleaseSuites(BasicSuite* basic, SuiteEntry* table, int16_t count);

}  // namespace tervane
