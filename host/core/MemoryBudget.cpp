/*
 * Converts byte counts to short text and sizes typed by a user to byte counts, both in powers of
 * 1024. The two are not inverses: ByteText rounds and puts a space before the unit, which
 * ParseByteSize refuses.
 */
#include "host/core/MemoryBudget.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tervane::host {

std::string ByteText(int64_t bytes) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  value /= 1024.0;
  // Stops at the last unit, so the index stays inside the table.
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  // Keeps about three figures: 1536 bytes give "1.50 KiB", 10240 give "10.0 KiB".
  const int decimals = value >= 100.0 ? 0 : value >= 10.0 ? 1 : 2;
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, kUnits[unit]);
  return text;
}

std::optional<int64_t> ParseByteSize(std::string_view text) {
  size_t end = 0;
  bool point = false;
  // A second point ends the number and lands in the unit, which is then refused.
  while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) != 0 ||
                               (text[end] == '.' && !point))) {
    point = point || text[end] == '.';
    ++end;
  }
  const std::string_view number = text.substr(0, end);
  // from_chars would take ".5" and "5.", so both are turned away here.
  if (number.empty() || number.front() == '.' || number.back() == '.') return std::nullopt;
  double value = 0.0;
  const auto [last, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || last != number.data() + number.size()) return std::nullopt;

  std::string unit;
  for (char c : text.substr(end))
    unit.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  double scale = 1.0;
  if (!unit.empty() && unit != "B") {
    static constexpr const char kPrefixes[] = "KMGT";
    const size_t prefix = std::string_view(kPrefixes).find(unit[0]);
    const std::string_view rest = std::string_view(unit).substr(1);
    if (prefix == std::string_view::npos || !(rest.empty() || rest == "B" || rest == "IB")) {
      return std::nullopt;
    }
    // "1.5G" finds prefix 2, so the scale is 1024^3 and the result 1610612736.
    scale = std::pow(1024.0, static_cast<double>(prefix + 1));
  }
  const double bytes = std::floor(value * scale);
  // Tested before the cast, which is undefined outside the range of int64_t.
  if (!std::isfinite(bytes) || bytes < 1.0 || bytes > std::ldexp(1.0, 62)) return std::nullopt;
  return static_cast<int64_t>(bytes);
}

}  // namespace tervane::host
