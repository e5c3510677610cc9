// Descriptors fed to "Do It": a document of any size the host can have, a
// play option, and up to 32 entries of any type under the command's keys or
// any other. Input, front to back:
//   u8 play option (mod 3), u32 width, u32 height (each mod the host's
//   maximum, plus 1), f64 resolution (72 when not finite and positive), then
//   entries: u8 key (0-6 the command's keys, else the next u32), u8 type
//   (mod 5), and the value: i32 | number | u8 unit + number | u8 | u32 u32.
// A number is u8 (a special value, a small integer, or the next f64).
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSession.h"
#include "plugin/scripting/Terms.h"

namespace {

using namespace tervane;

FourCC Key(fuzz::ByteReader& in) {
  static const FourCC kKeys[] = {code::kWidth,           code::kHeight,     code::kResolution,
                                 terms::kPercentPerStep, terms::kStepCount, terms::kConstrain,
                                 terms::kFitImage};
  const uint8_t pick = in.U8();
  return pick < 7 * 30 ? kKeys[pick % 7] : in.U32();
}

FourCC Unit(fuzz::ByteReader& in) {
  static const FourCC kUnits[] = {code::kUnitPixels, code::kUnitPercent, code::kUnitDistance,
                                  code::kUnitResolution};
  const uint8_t pick = in.U8();
  return pick < 4 * 60 ? kUnits[pick % 4] : in.U32();
}

host::EntryValue Value(fuzz::ByteReader& in) {
  switch (in.U8() % 5) {
    case 0:
      return in.I32();
    case 1:
      return in.Number();
    case 2: {
      const FourCC unit = Unit(in);
      return host::UnitFloatValue{unit, in.Number()};
    }
    case 3:
      return in.U8() % 2 == 1;
    default: {
      const FourCC type = in.U32();
      return host::EnumeratedValue{type, in.U32()};
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tervane::fuzz::KeepModuleLoaded();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(data, size);
  const int32_t playOption = static_cast<int32_t>(in.U8() % 3);
  const int64_t width = 1 + static_cast<int64_t>(in.U32() % host::kMaxDimension);
  const int64_t height = 1 + static_cast<int64_t>(in.U32() % host::kMaxDimension);
  double resolution = in.F64();
  if (!std::isfinite(resolution) || resolution <= 0.0) resolution = 72.0;

  host::Descriptor descriptor;
  for (int entries = 0; entries < 32 && !in.AtEnd(); ++entries) {
    const FourCC key = Key(in);
    descriptor.Put(key, Value(in));
  }

  fuzz::Session session;
  session.Open(width, height, resolution);
  // Play option 1 shows the dialog, which closes with OK when no script is queued.
  session.RunDoIt(playOption, &descriptor);
  session.Finish();
  return 0;
}
