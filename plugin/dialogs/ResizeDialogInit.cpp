// Filling the resize dialog from the target document, and bringing it back to
// that state when Cancel reads "Reset".
#include "plugin/dialogs/Adm.h"
#include "plugin/dialogs/MemorySize.h"
#include "plugin/dialogs/ResizeDialog.h"
#include "plugin/dialogs/Units.h"

namespace tervane {

namespace {
// Every float edit shares these limits; the resolution's minimum keeps ppi
// above 0 for the conversions.
constexpr float kEditMinimum = 1.0f;
constexpr float kEditMaximum = 30000.0f;
constexpr int32_t kStepMinimum = 1;
constexpr int32_t kPercentStepMaximum = 100;

constexpr int32_t kPixelsPerInchIndex = 0;
constexpr int32_t kPercentPerStepIndex = 0;
constexpr int32_t kInitialStepValue = 10;
}  // namespace

ResizeDialog::ResizeDialog(const DialogOwner& dialogOwner)
    : owner(dialogOwner), resetMode(false), escapePressed(false) {}

void ResizeDialog::LoadInitialValues() {
  const DocumentInfo& d = *owner.document;
  // The dialog opens on the document's present size whatever a recorded
  // action asked for; pixel counts are not rounded.
  pixelWidth = (d.resolution * d.width) / 72.0;
  pixelWidthUnit = UnitListIndex(Pixels, PixelUnitKinds);
  pixelHeight = (d.resolution * d.height) / 72.0;
  pixelHeightUnit = UnitListIndex(Pixels, PixelUnitKinds);
  documentWidth = PixelsToUnit(pixelWidth, pixelWidth, d.resolution, Inches);
  documentWidthUnit = UnitListIndex(Inches, DocumentUnitKinds);
  documentHeight = PixelsToUnit(pixelHeight, pixelHeight, d.resolution, Inches);
  documentHeightUnit = UnitListIndex(Inches, DocumentUnitKinds);
  resolutionValue = d.resolution;
  resolutionUnit = kPixelsPerInchIndex;
  stepValue = kInitialStepValue;
  stepUnit = kPercentPerStepIndex;
  constrainProportions = true;
  fitImage = false;
}

void ResizeDialog::ClearPopup(int32_t itemId) {
  ListRef list = adm::GetList(GetItem(itemId));
  for (int32_t index = adm::NumberOfEntries(list) - 1; index >= 0; --index) {
    adm::RemoveEntry(list, index);
  }
}

void ResizeDialog::FillPopup(int32_t itemId, int32_t menuId, int32_t selectedIndex) {
  ClearPopup(itemId);
  ItemRef item = GetItem(itemId);
  adm::SetMenuID(adm::GetList(item), menuId);
  adm::Enable(item, true);
  SelectPopupEntry(itemId, selectedIndex);
}

void ResizeDialog::SelectPopupEntry(int32_t itemId, int32_t index) {
  adm::Select(adm::IndexEntry(adm::GetList(GetItem(itemId)), index), true);
}

void ResizeDialog::ShowLinkPictures(bool show) {
  adm::Show(GetItem(PixelLinkPicture), show);
  adm::Show(GetItem(DocumentLinkPicture), show);
}

void ResizeDialog::SetUpFloatEdit(int32_t itemId, int32_t decimals, double increment,
                                  double value) {
  ItemRef item = GetItem(itemId);
  adm::SetPrecision(item, decimals);
  adm::SetSmallIncrement(item, static_cast<float>(increment));
  adm::SetUnits(item, 0);
  adm::SetMinFloatValue(item, kEditMinimum);
  adm::SetMaxFloatValue(item, kEditMaximum);
  adm::SetFloatValue(item, static_cast<float>(value));
}

void ResizeDialog::SetUpStepEdit() {
  ItemRef item = GetItem(StepValueEdit);
  adm::SetPrecision(item, 0);
  adm::SetSmallIncrement(item, 1.0f);
  adm::SetUnits(item, 0);
  adm::SetMinIntValue(item, kStepMinimum);
  // Percent per step is selected; "steps" raises the maximum.
  adm::SetMaxIntValue(item, kPercentStepMaximum);
  adm::SetIntValue(item, stepValue);
}

Result ResizeDialog::Init() {
  LoadInitialValues();

  FillPopup(PixelWidthUnitPopup, kPixelUnitsMenu, pixelWidthUnit);
  FillPopup(PixelHeightUnitPopup, kPixelUnitsMenu, pixelHeightUnit);
  FillPopup(DocumentWidthUnitPopup, kDocumentUnitsMenu, documentWidthUnit);
  FillPopup(DocumentHeightUnitPopup, kDocumentUnitsMenu, documentHeightUnit);
  FillPopup(ResolutionUnitPopup, kResolutionUnitsMenu, resolutionUnit);
  FillPopup(StepUnitPopup, kStepUnitsMenu, stepUnit);

  SetUpFloatEdit(PixelWidthEdit, PixelUnitPrecision[pixelWidthUnit],
                 PixelUnitIncrement[pixelWidthUnit], pixelWidth);
  SetUpFloatEdit(PixelHeightEdit, PixelUnitPrecision[pixelHeightUnit],
                 PixelUnitIncrement[pixelHeightUnit], pixelHeight);
  SetUpFloatEdit(DocumentWidthEdit, DocumentUnitPrecision[documentWidthUnit],
                 DocumentUnitIncrement[documentWidthUnit], documentWidth);
  SetUpFloatEdit(DocumentHeightEdit, DocumentUnitPrecision[documentHeightUnit],
                 DocumentUnitIncrement[documentHeightUnit], documentHeight);
  SetUpFloatEdit(ResolutionEdit, ResolutionUnitPrecision[resolutionUnit],
                 ResolutionUnitIncrement[resolutionUnit], resolutionValue);
  SetUpStepEdit();

  adm::SetBooleanValue(GetItem(ConstrainCheckBox), constrainProportions);
  ShowLinkPictures(constrainProportions);
  adm::SetBooleanValue(GetItem(FitImageCheckBox), fitImage);

  // The reference size: the pixel fields hold the document's own pixel size
  // here. No limit applies to it, and it stays for the whole run.
  const DocumentInfo& d = *owner.document;
  FormatMemorySize(MemoryBytes(pixelWidth, pixelHeight, BitsPerPixel(d.mode, d.depth)),
                   previousSizeText, kTextCapacity);
  UpdateMemoryReadout();

  // The key events that Track watches must reach it.
  adm::SetMask(dialogRef, adm::GetMask(dialogRef) | dialog::kKeyEventMask);

  HostDialog::Init();

  ItemRef widthEdit = GetItem(PixelWidthEdit);
  adm::Activate(widthEdit, true);
  adm::SelectAll(widthEdit);

  adm::SetDefaultItemID(dialogRef, OkButton);
  adm::SetCancelItemID(dialogRef, CancelButton);
  return result::kNoError;
}

void ResizeDialog::ResetToInitialState() {
  LoadInitialValues();

  // The popups keep their entries; only the selections go back.
  SetUpFloatEdit(PixelWidthEdit, PixelUnitPrecision[pixelWidthUnit],
                 PixelUnitIncrement[pixelWidthUnit], pixelWidth);
  ItemRef widthEdit = GetItem(PixelWidthEdit);
  adm::Activate(widthEdit, true);
  adm::SelectAll(widthEdit);
  SelectPopupEntry(PixelWidthUnitPopup, pixelWidthUnit);
  SetUpFloatEdit(PixelHeightEdit, PixelUnitPrecision[pixelHeightUnit],
                 PixelUnitIncrement[pixelHeightUnit], pixelHeight);
  SelectPopupEntry(PixelHeightUnitPopup, pixelHeightUnit);
  SetUpFloatEdit(DocumentWidthEdit, DocumentUnitPrecision[documentWidthUnit],
                 DocumentUnitIncrement[documentWidthUnit], documentWidth);
  SelectPopupEntry(DocumentWidthUnitPopup, documentWidthUnit);
  SetUpFloatEdit(DocumentHeightEdit, DocumentUnitPrecision[documentHeightUnit],
                 DocumentUnitIncrement[documentHeightUnit], documentHeight);
  SelectPopupEntry(DocumentHeightUnitPopup, documentHeightUnit);
  SetUpFloatEdit(ResolutionEdit, ResolutionUnitPrecision[resolutionUnit],
                 ResolutionUnitIncrement[resolutionUnit], resolutionValue);
  SelectPopupEntry(ResolutionUnitPopup, resolutionUnit);
  SetUpStepEdit();
  SelectPopupEntry(StepUnitPopup, stepUnit);

  ItemRef constrain = GetItem(ConstrainCheckBox);
  adm::SetBooleanValue(constrain, constrainProportions);
  // Fit Image may have disabled it.
  adm::Enable(constrain, true);
  ShowLinkPictures(constrainProportions);
  adm::SetBooleanValue(GetItem(FitImageCheckBox), fitImage);

  UpdateMemoryReadout();
}

}  // namespace tervane
