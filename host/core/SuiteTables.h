// The function tables of the suites the host offers itself. The host passes
// the basic suite in every message and registers the others under their names
// and versions; tests can also call the entries directly (with the host made
// current).
#pragma once

#include "hostapi/ActionSuites.h"
#include "hostapi/BasicSuite.h"
#include "hostapi/StringSuite.h"

namespace tervane::host {

BasicSuite* BasicSuiteTable();
const ActionDescriptorSuite* DescriptorSuiteTable();
const ActionReferenceSuite* ReferenceSuiteTable();
const ActionControlSuite* ControlSuiteTable();
const UIHooksSuite* UIHooksSuiteTable();
// The full 23-entry table: AddRef and Release; a call of any other entry is
// reported as a stray call naming the position.
const ZStringSuite* StringSuiteTable();
// Acquired and released, never called: tables of reserved entries only.
const ActionListSuite* ActionListSuiteTable();
const HandleSuite* HandleSuiteTable();

}  // namespace tervane::host
