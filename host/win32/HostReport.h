// What tervane-host.exe tells about a run: lines for a person on standard
// output, and the same as JSON for the tests (--report).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frontend/ResultText.h"
#include "host/core/Host.h"
#include "host/dialogs/DialogManager.h"
#include "host/resources/PluginScan.h"
#include "host/win32/DialogDriver.h"

namespace tervane::host::win32 {

// "0 (success)", "'Parm' = 1348563565 (no target size: ...)": the code and
// what it means, in tervane's words; -128 by what the host saw of the run.
std::string ResultText(Result code, const frontend::RunFacts& facts = {});

std::string DocumentText(const Document& document);
std::string ImageSizeText(const ImageSizeRecord& record);
std::vector<std::string> ScanLines(const PluginInfo& info);
// Each driven input, with the items that have an ID as Windows shows them.
std::vector<std::string> DriverLines(const DriverRun& run);

nlohmann::json PluginJson(const PluginInfo& info);
nlohmann::json DocumentJson(const Document& document);
nlohmann::json ImageSizeJson(const ImageSizeRecord& record);
nlohmann::json DialogRunJson(const DialogRun& run);
nlohmann::json DriverRunJson(const DriverRun& run);

}  // namespace tervane::host::win32
