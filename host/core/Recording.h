// Recorded actions: the event the plug-in's command was recorded as, with the
// descriptor it handed back, and their JSON files. Every entry keeps its type
// and unit, and a float reads back exactly as it was written:
//   {"event": "ImgS", "descriptor": [
//     {"key": "Wdth", "type": "unitFloat", "unit": "#Pxl", "value": 2000.0},
//     {"key": "Rslt", "type": "unitFloat", "unit": "#Rsl", "value": 300.0},
//     {"key": "CnsP", "type": "boolean", "value": true},
//     {"key": "Intr", "type": "enumerated", "enumType": "Intp", "value": "Bcbc"}]}
// A file holds one such action, or an array of them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/Descriptor.h"
#include "host/io/FileWriter.h"
#include "hostapi/FourCC.h"

namespace tervane::host {

struct RecordedAction {
  FourCC event = 0;
  Descriptor descriptor;
  friend bool operator==(const RecordedAction&, const RecordedAction&) = default;
};

// A recording that cannot be read or written; the message says what and where.
class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text of one action, or of an array of actions. Throws RecordingError for a
// float that is not finite (JSON has no such numbers).
std::string RecordingToJson(const RecordedAction& action);
std::string RecordingsToJson(const std::vector<RecordedAction>& actions);

// One action or an array of them. Throws RecordingError for malformed text:
// not JSON, a missing or extra field, a code that is not four characters, a
// value of the wrong kind or out of range, a key that occurs twice.
std::vector<RecordedAction> RecordingsFromJson(std::string_view text);

// A recording file is a few hundred bytes an action; a larger file than
// this is refused before it is parsed.
inline constexpr size_t kMaxRecordingFileBytes = size_t{1} << 20;

// The file appears whole or not at all, through a FileWriter (FileWriter.h
// says what replacing a file means). Throws RecordingError, for a file that
// cannot be written too.
void SaveRecordings(const std::filesystem::path& path, const std::vector<RecordedAction>& actions,
                    ReplacePolicy policy = {});
void SaveRecording(const std::filesystem::path& path, const RecordedAction& action,
                   ReplacePolicy policy = {});
// Only a regular file of at most kMaxRecordingFileBytes is read (a pipe or a
// device is refused without waiting); throws RecordingError.
std::vector<RecordedAction> LoadRecordings(const std::filesystem::path& path);
// The file must hold exactly one action.
RecordedAction LoadRecording(const std::filesystem::path& path);

}  // namespace tervane::host
