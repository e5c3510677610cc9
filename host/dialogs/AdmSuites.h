// The eight dialog-manager suites the host offers, as C tables over the
// current DialogManager (DialogManager::Current()), each at the editor's full
// length. Every entry is a plain noexcept function that catches everything: a
// call without a manager, with a bad reference, or one that fails inside
// answers a neutral value (null, 0, false, an empty string). An entry the
// host does not implement records the finding "stray call: <suite> #<n>"
// (with the editor's name of the entry where known) and answers 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "hostapi/DialogSuites.h"

namespace tervane::host {

struct DialogSuiteTable {
  const char* name;
  int32_t version;
  const void* table;
  size_t size;  // in bytes: the number of entries times the size of a pointer
};

// The eight suites in the order of the plug-in's suite table.
std::span<const DialogSuiteTable> DialogSuiteTables();

const ADMBasicSuite& AdmBasicSuiteTable();
const ADMDialogSuite& AdmDialogSuiteTable();
const ADMItemSuite& AdmItemSuiteTable();
const ADMListSuite& AdmListSuiteTable();
const ADMEntrySuite& AdmEntrySuiteTable();
const ADMNotifierSuite& AdmNotifierSuiteTable();
const ADMTrackerSuite& AdmTrackerSuiteTable();
const ADMDrawerSuite& AdmDrawerSuiteTable();

}  // namespace tervane::host
