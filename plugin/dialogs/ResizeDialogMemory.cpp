// The caption of the "Pixel Dimensions:" group: the memory the image takes at
// the pixel dimensions entered, beside what it takes now.
#include "plugin/dialogs/Adm.h"
#include "plugin/dialogs/MemorySize.h"
#include "plugin/dialogs/ResizeDialog.h"

namespace tervane {

void ResizeDialog::UpdateMemoryReadout() {
  // Whatever units the pixel fields show: 50 percent of 1000 pixels is 500.
  const double bytes = fields.ImageBytes();

  char sizeText[kTextCapacity];
  if (bytes > MemoryLimit) {
    // Beyond the limit the reference size is left out too.
    FillPattern("---", nullptr, nullptr, sizeText, kTextCapacity);
  } else {
    char newSize[kTextCapacity];
    FormatMemorySize(bytes, newSize, kTextCapacity);
    char pattern[kTextCapacity];
    adm::GetIndexString(owner.pluginRef, kSizePatternList, 1, pattern, kTextCapacity);
    FillPattern(pattern, newSize, previousSizeText, sizeText, kTextCapacity);
  }

  char prefix[kTextCapacity];
  adm::GetIndexString(owner.pluginRef, kPixelDimensionsList, 1, prefix, kTextCapacity);
  char caption[kTextCapacity];
  FillPattern("%s%s", prefix, sizeText, caption, kTextCapacity);
  adm::SetText(GetItem(PixelDimensionsGroup), caption);
  RedrawItem(PixelDimensionsGroup);
}

void ResizeDialog::RedrawItem(int32_t itemId) {
  // Painted before the handler returns, not at the next idle time.
  adm::InvalidateRect(dialogRef, adm::GetBoundsRect(GetItem(itemId)));
  adm::Update(dialogRef);
}

}  // namespace tervane
