// The basic suite: the host passes it in every message. Suite names and
// versions below are those of the suite table the plug-in acquires.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform.h"
#include "Results.h"

namespace tervane {

// Entries, in this order:
//  1 AcquireSuite(name, version, suite address): 0 and *suite filled with the
//    host's function table, valid until the matching ReleaseSuite; any other
//    code refuses (an unknown name or version). The host may leave a value in
//    *suite on refusal.
//  2 ReleaseSuite(name, version): answer ignored by the plug-in.
//  3 IsEqual(a, b): non-zero when the two zero-terminated strings are equal.
//  4 AllocateBlock(size, block address): 0 and *block set to memory of at least
//    size bytes, owned by the plug-in until FreeBlock; any other code: no block.
//  5 FreeBlock(block): returns the block to the host; answer ignored.
struct BasicSuite {
  Result(TV_CALL* AcquireSuite)(const char* name, int32_t version, const void** suite);
  Result(TV_CALL* ReleaseSuite)(const char* name, int32_t version);
  int32_t(TV_CALL* IsEqual)(const char* a, const char* b);
  Result(TV_CALL* AllocateBlock)(size_t size, void** block);
  Result(TV_CALL* FreeBlock)(void* block);
};

static_assert(offsetof(BasicSuite, AcquireSuite) == 0 * sizeof(void*));
static_assert(offsetof(BasicSuite, ReleaseSuite) == 1 * sizeof(void*));
static_assert(offsetof(BasicSuite, IsEqual) == 2 * sizeof(void*));
static_assert(offsetof(BasicSuite, AllocateBlock) == 3 * sizeof(void*));
static_assert(offsetof(BasicSuite, FreeBlock) == 4 * sizeof(void*));

namespace suite {
inline constexpr const char kActionDescriptor[] = "df135115-c769-11d0-8079-00c04fd7ec47";
inline constexpr int32_t kActionDescriptorVersion = 2;
inline constexpr const char kActionList[] = "df135116-c769-11d0-8079-00c04fd7ec47";
inline constexpr int32_t kActionListVersion = 1;
inline constexpr const char kActionReference[] = "df135117-c769-11d0-8079-00c04fd7ec47";
inline constexpr int32_t kActionReferenceVersion = 2;
inline constexpr const char kActionControl[] = "bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee";
inline constexpr int32_t kActionControlVersion = 2;
inline constexpr const char kHandle[] = "Photoshop Handle Suite for Plug-ins";
inline constexpr int32_t kHandleVersion = 2;
inline constexpr const char kUIHooks[] = "Photoshop UIHooks Suite for Plug-ins";
inline constexpr int32_t kUIHooksVersion = 1;
inline constexpr const char kADMBasic[] = "ADM Basic Suite";
inline constexpr int32_t kADMBasicVersion = 3;
inline constexpr const char kADMDialog[] = "ADM Dialog Suite";
inline constexpr int32_t kADMDialogVersion = 5;
inline constexpr const char kADMItem[] = "ADM Item Suite";
inline constexpr int32_t kADMItemVersion = 4;
inline constexpr const char kADMList[] = "ADM List Suite";
inline constexpr int32_t kADMListVersion = 1;
inline constexpr const char kADMEntry[] = "ADM Entry Suite";
inline constexpr int32_t kADMEntryVersion = 2;
inline constexpr const char kADMNotifier[] = "ADM Notifier Suite";
inline constexpr int32_t kADMNotifierVersion = 2;
inline constexpr const char kADMTracker[] = "ADM Tracker Suite";
inline constexpr int32_t kADMTrackerVersion = 1;
inline constexpr const char kADMDrawer[] = "ADM Drawer Suite";
inline constexpr int32_t kADMDrawerVersion = 3;
inline constexpr const char kZString[] = "AS ZString Suite";
inline constexpr int32_t kZStringVersion = 1;
}  // namespace suite

}  // namespace tervane
