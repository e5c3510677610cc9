// A host session (host::Session) over the built module, the dialog manager
// installed and every suite acquired, for tests that run the resize dialog through "Do
// It" with a script of user input. Every run is checked for what no dialog
// may ever do: after each input item 1 is the default and item 2 the cancel
// item, the host sees no misbehaviour, and after "Unload" nothing is left.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "host/core/Host.h"
#include "host/dialogs/HostDialogs.h"
#include "host/session/Session.h"
#include "hostapi/HostApi.h"

namespace tervane::test {

class DialogScenario : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  host::Document& Open(int64_t width, int64_t height, double resolution,
                       FourCC mode = code::kModeRGB, int32_t depth = 8);

  // "Do It" with play option 1: the script plays in the resize dialog.
  Result RunDialog(std::string_view script, const host::Descriptor* descriptor = nullptr);

  // The dialog of the last run: step 0 as it opened, step k after the k-th
  // input of the script.
  const host::DialogRun& LastRun() const;
  const host::DialogSnapshot& Step(size_t k) const;
  const host::ItemSnapshot& Item(size_t step, int32_t id) const;
  const host::DialogSnapshot& Final() const;

  // Calls of one entry of a dialog suite since the log was last cleared.
  size_t CallsOf(std::string_view suite, std::string_view entry) const;

  // TearDown stops the plug-in and checks what it left.
  host::Session session{TERVANE_PLUGIN_PATH, host::SessionOptions{.unloadAtEnd = false}};
  host::Host& host = session.Host();
  host::HostDialogs* const dialogs = &session.Dialogs();
};

// Item IDs of the resize dialog.
namespace item {
inline constexpr int32_t kOk = 1;
inline constexpr int32_t kCancel = 2;
inline constexpr int32_t kPixelWidth = 3;
inline constexpr int32_t kPixelWidthUnit = 4;
inline constexpr int32_t kPixelHeight = 5;
inline constexpr int32_t kPixelHeightUnit = 6;
inline constexpr int32_t kPixelLink = 7;
inline constexpr int32_t kDocumentWidth = 8;
inline constexpr int32_t kDocumentWidthUnit = 9;
inline constexpr int32_t kDocumentHeight = 10;
inline constexpr int32_t kDocumentHeightUnit = 11;
inline constexpr int32_t kResolution = 12;
inline constexpr int32_t kResolutionUnit = 13;
inline constexpr int32_t kDocumentLink = 14;
inline constexpr int32_t kStepValue = 15;
inline constexpr int32_t kStepUnit = 16;
inline constexpr int32_t kConstrain = 17;
inline constexpr int32_t kFitImage = 18;
inline constexpr int32_t kPixelDimensions = 19;
}  // namespace item

}  // namespace tervane::test
