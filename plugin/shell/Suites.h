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
// The first rows, the action services: every run needs them.
inline constexpr int16_t kNeededSuiteCount = kHooksSlot + 1;

// The suite table, in acquisition order.
extern SuiteEntry gSuiteTable[kSuiteCount];

// Fills the slots of the needed rows in order until the host refuses one:
// then -30900, the rows before it acquired, the refused row's slot as the
// host left it and the rows after it null (as without a basic suite). Once
// the needed rows are acquired, every other row is tried, a refused one's
// slot set to null, and the answer is 0.
Result AcquireSuites(BasicSuite* basic, SuiteEntry* table, int16_t count);

// Releases every row whose slot is set and clears its slot.
void ReleaseSuites(BasicSuite* basic, SuiteEntry* table, int16_t count);

}  // namespace tervane
