// The records the host hands to PluginMain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Handles.h"

namespace tervane {

struct BasicSuite;

// Play options of the action parameters record.
namespace play {
inline constexpr int32_t kDontDisplay = 0;  // no dialog
inline constexpr int32_t kDisplay = 1;      // the host wants the dialog shown
inline constexpr int32_t kSilent = 2;       // never show a dialog
}  // namespace play

// The action parameters of "Do It". The plug-in reads the play option and the
// descriptor, and on success replaces the descriptor with the one to record:
// it frees the one it was handed right before it stores its own. One it does
// not replace it leaves alone. Whatever the record holds after the call is
// the host's.
struct ActionParameters {
  int32_t playInfo;
  int32_t recordInfo;
  DescriptorRef descriptor;
};

// The host's message record, valid only for the duration of one call.
struct PluginMessage {
  int32_t checkWord;                   // not used
  PluginRef pluginRef;                 // the host's handle for this plug-in
  void* globals;                       // not used
  BasicSuite* basic;                   // the basic suite
  ActionParameters* actionParameters;  // "Do It" only; may be null
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(PluginMessage) == 20, "five 32-bit fields");
static_assert(sizeof(ActionParameters) == 12, "three 32-bit fields");
#endif
static_assert(offsetof(PluginMessage, checkWord) == 0);
static_assert(offsetof(PluginMessage, pluginRef) == sizeof(void*));
static_assert(offsetof(PluginMessage, globals) == 2 * sizeof(void*));
static_assert(offsetof(PluginMessage, basic) == 3 * sizeof(void*));
static_assert(offsetof(PluginMessage, actionParameters) == 4 * sizeof(void*));
static_assert(offsetof(ActionParameters, recordInfo) == 4);
static_assert(offsetof(ActionParameters, descriptor) == 8);

// Caller and selector strings of PluginMain.
namespace caller {
inline constexpr const char kInterface[] = "SP Interface";
inline constexpr const char kAccess[] = "SP Access";
inline constexpr const char kPhotoshop[] = "PS Photoshop";
}  // namespace caller
namespace selector {
inline constexpr const char kAbout[] = "About";
inline constexpr const char kStartup[] = "Startup";
inline constexpr const char kShutdown[] = "Shutdown";
inline constexpr const char kReload[] = "Reload";
inline constexpr const char kUnload[] = "Unload";
inline constexpr const char kDoIt[] = "Do It";
}  // namespace selector

}  // namespace tervane
