// Every allocation of the module is a memory block of the host. The
// replacements are hidden, so they serve this module only and the host's own
// allocations never come through here.
#include <cstddef>
#include <new>

#include "hostapi/BasicSuite.h"
#include "plugin/suites/SuiteSlots.h"

namespace {

void* HostAllocate(std::size_t size) noexcept {
  if (tervane::gBasicSuite == nullptr) return nullptr;
  void* block = nullptr;
  if (tervane::gBasicSuite->AllocateBlock(size == 0 ? 1 : size, &block) != 0) return nullptr;
  return block;
}

void HostRelease(void* block) noexcept {
  if (block == nullptr || tervane::gBasicSuite == nullptr) return;
  tervane::gBasicSuite->FreeBlock(block);
}

}  // namespace

// Creators use the non-throwing forms and turn null into -148. The throwing
// forms (should any code use them) throw that code, which the entry point's
// guard reports.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return HostAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return HostAllocate(size);
}
void* operator new(std::size_t size) {
  if (void* block = HostAllocate(size)) return block;
  throw tervane::result::kMemoryError;
}
void* operator new[](std::size_t size) {
  if (void* block = HostAllocate(size)) return block;
  throw tervane::result::kMemoryError;
}
void operator delete(void* block) noexcept { HostRelease(block); }
void operator delete[](void* block) noexcept { HostRelease(block); }
void operator delete(void* block, std::size_t) noexcept { HostRelease(block); }
void operator delete[](void* block, std::size_t) noexcept { HostRelease(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { HostRelease(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { HostRelease(block); }
