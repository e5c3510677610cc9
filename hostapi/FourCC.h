// Four-character codes: the first character sits in the most significant byte,
// so 'Wdth' is 0x57647468. Every code of the editor's contract is named once
// here; a plug-in's own event and keys are the plug-in's, and reach the host
// only through its terminology.
#pragma once

#include <cstdint>

namespace tervane {

using FourCC = uint32_t;

constexpr FourCC MakeFourCC(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

// Writes the code as text into a buffer of at least five characters.
inline void FourCCText(FourCC code, char (&out)[5]) {
  out[0] = static_cast<char>((code >> 24) & 0xFF);
  out[1] = static_cast<char>((code >> 16) & 0xFF);
  out[2] = static_cast<char>((code >> 8) & 0xFF);
  out[3] = static_cast<char>(code & 0xFF);
  out[4] = '\0';
}

namespace code {
// Classes, enumeration types and values of the target-document reference.
inline constexpr FourCC kDocument = MakeFourCC("Dcmn");
inline constexpr FourCC kOrdinal = MakeFourCC("Ordn");
inline constexpr FourCC kTarget = MakeFourCC("Trgt");

// Document properties and Image Size keys.
inline constexpr FourCC kWidth = MakeFourCC("Wdth");
inline constexpr FourCC kHeight = MakeFourCC("Hght");
inline constexpr FourCC kResolution = MakeFourCC("Rslt");
inline constexpr FourCC kMode = MakeFourCC("Md  ");
inline constexpr FourCC kDepth = MakeFourCC("Dpth");
inline constexpr FourCC kConstrainProportions = MakeFourCC("CnsP");
inline constexpr FourCC kInterpolation = MakeFourCC("Intr");
inline constexpr FourCC kInterpolationType = MakeFourCC("Intp");
inline constexpr FourCC kBicubic = MakeFourCC("Bcbc");

// The editor's events.
inline constexpr FourCC kImageSizeEvent = MakeFourCC("ImgS");

// Units of unit floats.
inline constexpr FourCC kUnitDistance = MakeFourCC("#Rlt");    // 1/72 inch
inline constexpr FourCC kUnitResolution = MakeFourCC("#Rsl");  // pixels per inch
inline constexpr FourCC kUnitPixels = MakeFourCC("#Pxl");
inline constexpr FourCC kUnitPercent = MakeFourCC("#Prc");

// Colour-mode enumeration: type and the values the plug-in and the hosts tell
// apart.
inline constexpr FourCC kModeType = MakeFourCC("Md  ");
inline constexpr FourCC kModeRGB = MakeFourCC("RGBC");
inline constexpr FourCC kModeLab = MakeFourCC("LbCl");
inline constexpr FourCC kModeCMYK = MakeFourCC("ECMY");
inline constexpr FourCC kModeGray = MakeFourCC("Grsc");
inline constexpr FourCC kModeBitmap = MakeFourCC("BtmM");
inline constexpr FourCC kModeIndexed = MakeFourCC("IndC");
inline constexpr FourCC kModeMultichannel = MakeFourCC("MltC");

// Property-list and terminology codes.
inline constexpr FourCC kVendor = MakeFourCC("8BIM");
inline constexpr FourCC kAutomationKind = MakeFourCC("8LIZ");
inline constexpr FourCC kPropKind = MakeFourCC("kind");
inline constexpr FourCC kPropName = MakeFourCC("name");
inline constexpr FourCC kPropCategory = MakeFourCC("catg");
inline constexpr FourCC kPropVersion = MakeFourCC("vers");
inline constexpr FourCC kPropEntryX86 = MakeFourCC("wx86");
inline constexpr FourCC kPropTerminology = MakeFourCC("hstm");
inline constexpr FourCC kPropEnable = MakeFourCC("enbl");
// Types of descriptor entries (the descriptor suite's GetType) and of the
// terminology's parameters.
inline constexpr FourCC kTypeDouble = MakeFourCC("doub");
inline constexpr FourCC kTypeUnitFloat = MakeFourCC("UntF");
inline constexpr FourCC kTypeLong = MakeFourCC("long");
inline constexpr FourCC kTypeBoolean = MakeFourCC("bool");
inline constexpr FourCC kTypeEnumerated = MakeFourCC("enum");
inline constexpr FourCC kTypeNull = MakeFourCC("null");
inline constexpr FourCC kTypeImageReference = MakeFourCC("#ImR");
}  // namespace code

}  // namespace tervane
