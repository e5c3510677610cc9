// The precision the x87 floating-point unit rounds to (bits 8 and 9 of its
// control word). A process's start-up chooses it: MinGW's leaves 64 bits, a
// Microsoft-built program 53. A module that computes on the x87 gets
// different doubles in each; the host sets it on request, so that tests can
// show the module's results do not depend on it.
#pragma once

#include <cstdint>
#include <string>

namespace tervane::host::win32 {

uint16_t X87ControlWord();
// 53 or 64 bits; the rest of the control word stays.
void SetX87Precision(int bits);
// "0x037f (64-bit precision)".
std::string X87ControlWordText(uint16_t word);

}  // namespace tervane::host::win32
