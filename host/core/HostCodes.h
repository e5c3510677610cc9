// The substitute host's own result codes. The action control, descriptor and
// reference suites answer 16-bit codes, so every code they can give fits in
// 16 bits; the basic suite answers 32-bit codes.
#pragma once

#include "hostapi/FourCC.h"
#include "hostapi/Results.h"

namespace tervane::host::hostcode {

// AcquireSuite: no suite of that name and version is offered.
inline constexpr Result kSuiteNotFound = static_cast<Result>(MakeFourCC("S!Fd"));
// A null address, an out-of-range value, a suite released that was not acquired.
inline constexpr Result kBadParameter = -50;
// AllocateBlock could not (or was told not to) provide the block.
inline constexpr Result kOutOfMemory = -108;
// Gets: the descriptor has no entry of that key.
inline constexpr Result kNoSuchKey = -1701;
// Gets: the entry of that key holds another type.
inline constexpr Result kWrongType = -1700;
// A handle that is not a live object of its kind: unknown, freed or foreign.
inline constexpr Result kUnknownHandle = -1702;
// Free of an object that belongs to the host, not to the caller.
inline constexpr Result kNotOwner = -1704;
// A suite entry called while no host is current.
inline constexpr Result kNoSession = -1705;
// The host itself failed (a resampling ran out of memory, for example).
inline constexpr Result kHostFailure = -1706;
// Play: the event is not one the host knows.
inline constexpr Result kUnknownEvent = -1708;
// Play of the plug-in's own event ended with a code too wide for 16 bits.
inline constexpr Result kEventFailed = -1709;
// Image Size: a size or resolution that no document can have.
inline constexpr Result kImageSizeRefused = -1710;
// A reference that does not name an object the host can act on.
inline constexpr Result kBadReference = -1727;
// The reference names the target document, but none is open.
inline constexpr Result kNoDocument = -1728;

}  // namespace tervane::host::hostcode
