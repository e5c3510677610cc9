// Calling convention and export markers shared by the plug-in and its hosts.
#pragma once

// Every function pointer of a suite, and every procedure handed to the host,
// uses the host's C calling convention: __cdecl on 32-bit Windows.
#if defined(_WIN32) && !defined(_WIN64)
#define TV_CALL __cdecl
#else
#define TV_CALL
#endif

#if defined(_WIN32)
#define TV_EXPORT extern "C" __declspec(dllexport)
#else
#define TV_EXPORT extern "C" __attribute__((visibility("default")))
#endif
