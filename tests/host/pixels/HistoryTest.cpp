// A document of the host with real pixels: the command's steps form one
// history state, and undo gives back the very pixels from before it.
#include <gtest/gtest.h>

#include <vector>

#include "host/core/Document.h"
#include "host/pixels/VipsRaster.h"
#include "tests/host/pixels/Fixtures.h"

namespace tervane::host {
namespace {

std::vector<uint8_t> Copy(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

TEST(PixelsHistory, UndoRestoresThePixelsFromBeforeTheCommand) {
  std::shared_ptr<const Raster> original =
      VipsRaster::FromImage(testing::Draw(testing::Kind::kRgba8, 64, 48), true);
  std::vector<uint8_t> before = Copy(static_cast<const VipsRaster&>(*original).Bytes());
  Document document("picture", DocumentState{64, 48, 72.0, code::kModeRGB, 8, original});

  // Eight Image Size steps of 10 %, inside one suspension, as the plug-in plays them.
  document.Suspend();
  for (int step = 0; step < 8; ++step) {
    DocumentState next = document.State();
    next.width = next.width * 11 / 10;
    next.height = next.height * 11 / 10;
    next.raster = next.raster->ResampleBicubic(next.width, next.height);
    document.Change(next, kImageSizeStateName);
  }
  document.Resume(true, "Stepwise resize");
  ASSERT_EQ(document.HistoryStates().size(), 2u);
  std::shared_ptr<const Raster> after = document.Pixels();
  EXPECT_EQ(after->Width(), document.Width());

  ASSERT_TRUE(document.Undo());
  EXPECT_EQ(document.Pixels(), original);
  EXPECT_EQ(Copy(static_cast<const VipsRaster&>(*document.Pixels()).Bytes()), before);
  ASSERT_TRUE(document.Redo());
  EXPECT_EQ(document.Pixels(), after);
}

}  // namespace
}  // namespace tervane::host
