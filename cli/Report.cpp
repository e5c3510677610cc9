/*
 * Turns the geometry of a document and the steps of a run into plain text. ScheduleText first
 * builds all rows as strings, heading included, then measures the columns and only then joins
 * them, since a column's width depends on its longest cell. The helpers before it shorten
 * distances to the decimals that matter and pad cells to their column.
 */
#include "cli/Report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "frontend/ResultText.h"

namespace tervane::cli {
namespace {

// A distance in 1/72 inch to the decimals that matter at `resolution`: a
// hundredth of a pixel, so 105.60000000000001 at 300 ppi reads 105.6.
std::string DistanceText(double value, double resolution) {
  int decimals = 2;
  if (std::isfinite(resolution) && resolution > 0.0) {
    // A hundredth of a pixel is 0.72 / resolution in 1/72 inch, so its decimals are the rounded-up
    // log10 of resolution / 0.72. At 300 ppi that is log10(416.7) = 2.62, so 3 decimals. At 72 ppi
    // it is exactly 2, and the 1e-9 keeps floating-point noise from lifting it to 3.
    decimals = std::clamp(static_cast<int>(std::ceil(std::log10(resolution / 0.72) - 1e-9)), 0, 6);
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // Zeros may go only after a decimal point; with 0 decimals "100" would otherwise shrink to "1".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A tiny negative value prints as "-0.00" and is trimmed to "-0".
  if (text == "-0") text = "0";
  return text;
}

// A value that was not sent reads "-"; one in another unit keeps all its digits and names the
// unit.
std::string ValueText(const std::optional<host::UnitFloatValue>& value, double resolution) {
  if (!value) return "-";
  if (value->unit != code::kUnitDistance) {
    return host::ExactText(value->value) + " " + host::FourCCString(value->unit);
  }
  return DistanceText(value->value, resolution);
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
  using Row = std::array<std::string, 4>;
  std::vector<Row> rows;
  rows.push_back({"step", "pixels", "sent (1/72 in)", "resolution"});
  for (size_t i = 0; i < steps.size(); ++i) {
    const host::ImageSizeRecord& step = steps[i];
    // A refused step shows its result number in place of pixel counts.
    std::string pixels =
        step.answer == result::kNoError
            ? std::to_string(step.pixelWidth) + " x " + std::to_string(step.pixelHeight)
            : "refused: " + frontend::ResultNumber(step.answer);
    // A step without a resolution has its distances rounded by the one the document ended with,
    // while its last column still reads "-".
    const double resolution = step.resolution.value_or(after.resolution);
    rows.push_back({std::to_string(i + 1), std::move(pixels),
                    ValueText(step.width, resolution) + " x " + ValueText(step.height, resolution),
                    step.resolution ? host::ExactText(*step.resolution) + " ppi" : "-"});
  }
  std::array<size_t, 4> widths{};
  for (const Row& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }

  std::string text = "Schedule: " + std::to_string(steps.size()) +
                     (steps.size() == 1 ? " Image Size" : " Image Size steps") + ", " +
                     GeometryText(before) + " to " + GeometryText(after) + "\n";
  for (const Row& row : rows) {
    std::string line = "  " + RightAligned(row[0], widths[0]);
    for (size_t c = 1; c < row.size(); ++c) {
      // The last column is not padded, so that lines do not end in spaces.
      line += "  " + (c + 1 == row.size() ? row[c] : Padded(row[c], widths[c]));
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace tervane::cli
