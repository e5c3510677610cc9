#include "cli/Report.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "cli/ResultText.h"

namespace tervane::cli {
namespace {

std::string ValueText(const std::optional<host::UnitFloatValue>& value) {
  if (!value) return "-";
  std::string text = host::ExactText(value->value);
  if (value->unit != code::kUnitDistance) text += " " + host::FourCCString(value->unit);
  return text;
}

std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string GeometryText(const ImageGeometry& geometry) {
  return std::to_string(geometry.width) + " x " + std::to_string(geometry.height) + " pixels at " +
         host::ExactText(geometry.resolution) + " ppi";
}

std::string ScheduleText(const std::vector<host::ImageSizeRecord>& steps,
                         const ImageGeometry& before, const ImageGeometry& after) {
  using Row = std::array<std::string, 5>;
  std::vector<Row> rows;
  rows.push_back({"step", "width (1/72 in)", "height (1/72 in)", "pixels", "resolution"});
  for (size_t i = 0; i < steps.size(); ++i) {
    const host::ImageSizeRecord& step = steps[i];
    std::string pixels = step.answer == result::kNoError ? std::to_string(step.pixelWidth) + " x " +
                                                               std::to_string(step.pixelHeight)
                                                         : "refused: " + ResultNumber(step.answer);
    rows.push_back({std::to_string(i + 1), ValueText(step.width), ValueText(step.height),
                    std::move(pixels),
                    step.resolution ? host::ExactText(*step.resolution) + " ppi" : "-"});
  }
  std::array<size_t, 5> widths{};
  for (const Row& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }

  std::string text = "Schedule: " + std::to_string(steps.size()) +
                     (steps.size() == 1 ? " Image Size" : " Image Size steps") + ", " +
                     GeometryText(before) + " to " + GeometryText(after) + "\n";
  for (const Row& row : rows) {
    std::string line = "  " + RightAligned(row[0], widths[0]);
    for (size_t c = 1; c < row.size(); ++c) {
      line += "  " + (c + 1 == row.size() ? row[c] : Padded(row[c], widths[c]));
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace tervane::cli
