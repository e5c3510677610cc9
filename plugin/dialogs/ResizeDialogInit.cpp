// Filling the resize dialog from the target document, and bringing it back to
// that state when Cancel reads "Reset".
#include "plugin/dialogs/Adm.h"
#include "plugin/dialogs/DialogCodes.h"
#include "plugin/dialogs/MemorySize.h"
#include "plugin/dialogs/ResizeDialog.h"
#include "plugin/dialogs/Units.h"

namespace tervane {

namespace {
// Every float edit shares these limits; the resolution's minimum keeps ppi
// above 0 for the conversions.
constexpr float kEditMinimum = 1.0f;
// The limits apply to the number shown, whatever its unit: 30000 means pixels in one edit and
// inches in another.
constexpr float kEditMaximum = 30000.0f;
constexpr int32_t kStepMinimum = 1;
// Holds while the unit is percent per step; StepUnitChanged uses its own constant of the same
// value when the user switches back from steps.
constexpr int32_t kPercentStepMaximum = 100;
}  // namespace

// Only the document pointer is set here; the other fields stay zero until Init loads them. The
// document is read again at each conversion and the parameters are written on OK, so both must
// outlive the dialog.
ResizeDialog::ResizeDialog(const DialogOwner& dialogOwner)
    : owner(dialogOwner), resetMode(false), escapePressed(false) {
  fields.document = owner.document;
}

void ResizeDialog::ClearPopup(int32_t itemId) {
  ListRef list = adm::GetList(GetItem(itemId));
  // Runs from the last entry down because removing an entry shifts those behind it: three entries
  // go as 2, 1, 0, while counting up would skip some. An empty list starts at -1 and the loop does
  // not run.
  for (int32_t index = adm::NumberOfEntries(list) - 1; index >= 0; --index) {
    adm::RemoveEntry(list, index);
  }
}

void ResizeDialog::FillPopup(int32_t itemId, int32_t menuId, int32_t selectedIndex) {
  ClearPopup(itemId);
  ItemRef item = GetItem(itemId);
  adm::SetMenuID(adm::GetList(item), menuId);
  adm::Enable(item, true);
  // Selecting comes last, since the entry at this position exists only once the menu has been
  // loaded.
  SelectPopupEntry(itemId, selectedIndex);
}

void ResizeDialog::SelectPopupEntry(int32_t itemId, int32_t index) {
  // Positions count from 0, so a unit field can be passed as it is.
  adm::Select(adm::IndexEntry(adm::GetList(GetItem(itemId)), index), true);
}

// One flag couples both pairs of dimensions, so the two pictures appear and disappear together.
void ResizeDialog::ShowLinkPictures(bool show) {
  adm::Show(GetItem(PixelLinkPicture), show);
  adm::Show(GetItem(DocumentLinkPicture), show);
}

// Sets the precision and increment along with the value because a unit change alters them; a reset
// that restored only the number would keep the decimals of the previous unit. The item receives a
// 32-bit float, while the field keeps its double until the edit's handler next reads the item.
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

// On a reset this also takes back the maximum of 30000 that StepUnitChanged sets for a number of
// steps.
void ResizeDialog::SetUpStepEdit() {
  ItemRef item = GetItem(StepValueEdit);
  adm::SetPrecision(item, 0);
  adm::SetSmallIncrement(item, 1.0f);
  adm::SetUnits(item, 0);
  adm::SetMinIntValue(item, kStepMinimum);
  // Percent per step is selected; "steps" raises the maximum.
  adm::SetMaxIntValue(item, kPercentStepMaximum);
  adm::SetIntValue(item, fields.stepValue);
}

Result ResizeDialog::Init() {
  // Has to run first: the popup selections, table lookups and edit values below are taken from
  // these fields.
  fields.LoadInitialValues();

  FillPopup(PixelWidthUnitPopup, kPixelUnitsMenu, fields.pixelWidthUnit);
  FillPopup(PixelHeightUnitPopup, kPixelUnitsMenu, fields.pixelHeightUnit);
  FillPopup(DocumentWidthUnitPopup, kDocumentUnitsMenu, fields.documentWidthUnit);
  FillPopup(DocumentHeightUnitPopup, kDocumentUnitsMenu, fields.documentHeightUnit);
  FillPopup(ResolutionUnitPopup, kResolutionUnitsMenu, fields.resolutionUnit);
  FillPopup(StepUnitPopup, kStepUnitsMenu, fields.stepUnit);

  // The popup position also indexes the precision and increment tables, so the edit's format
  // matches the unit just selected.
  SetUpFloatEdit(PixelWidthEdit, PixelUnitPrecision[fields.pixelWidthUnit],
                 PixelUnitIncrement[fields.pixelWidthUnit], fields.pixelWidth);
  SetUpFloatEdit(PixelHeightEdit, PixelUnitPrecision[fields.pixelHeightUnit],
                 PixelUnitIncrement[fields.pixelHeightUnit], fields.pixelHeight);
  SetUpFloatEdit(DocumentWidthEdit, DocumentUnitPrecision[fields.documentWidthUnit],
                 DocumentUnitIncrement[fields.documentWidthUnit], fields.documentWidth);
  SetUpFloatEdit(DocumentHeightEdit, DocumentUnitPrecision[fields.documentHeightUnit],
                 DocumentUnitIncrement[fields.documentHeightUnit], fields.documentHeight);
  SetUpFloatEdit(ResolutionEdit, ResolutionUnitPrecision[fields.resolutionUnit],
                 ResolutionUnitIncrement[fields.resolutionUnit], fields.resolutionValue);
  SetUpStepEdit();

  adm::SetBooleanValue(GetItem(ConstrainCheckBox), fields.constrainProportions);
  // Setting the check box sends no notification, so ConstrainChanged does not run and the pictures
  // must be brought into line here.
  ShowLinkPictures(fields.constrainProportions);
  adm::SetBooleanValue(GetItem(FitImageCheckBox), fields.fitImage);

  // The reference size: the pixel fields hold the document's own pixel size
  // here. No limit applies to it, and it stays for the whole run.
  FormatMemorySize(fields.ImageBytes(), previousSizeText, kTextCapacity);
  UpdateMemoryReadout();

  // The key events that Track watches must reach it.
  adm::SetMask(dialogRef, adm::GetMask(dialogRef) | dialog::kKeyEventMask);

  HostDialog::Init();

  // The width starts active with its text selected, so typing replaces the number straight away.
  ItemRef widthEdit = GetItem(PixelWidthEdit);
  adm::Activate(widthEdit, true);
  adm::SelectAll(widthEdit);

  // Notify puts both IDs back when it finds that the default item is no longer OK.
  adm::SetDefaultItemID(dialogRef, OkButton);
  adm::SetCancelItemID(dialogRef, CancelButton);
  return result::kNoError;
}

// Runs when Cancel is clicked in reset mode. Unlike Init it leaves the popup entries, the event
// mask and previousSizeText alone. The items are written without notifications, so no handler
// recomputes a partner field, and each item has to be set here from the reloaded fields.
void ResizeDialog::ResetToInitialState() {
  fields.LoadInitialValues();

  // The popups keep their entries; only the selections go back.
  SetUpFloatEdit(PixelWidthEdit, PixelUnitPrecision[fields.pixelWidthUnit],
                 PixelUnitIncrement[fields.pixelWidthUnit], fields.pixelWidth);
  // The click on the button may have moved the focus, so it goes back to the width as on opening.
  ItemRef widthEdit = GetItem(PixelWidthEdit);
  adm::Activate(widthEdit, true);
  adm::SelectAll(widthEdit);
  SelectPopupEntry(PixelWidthUnitPopup, fields.pixelWidthUnit);
  SetUpFloatEdit(PixelHeightEdit, PixelUnitPrecision[fields.pixelHeightUnit],
                 PixelUnitIncrement[fields.pixelHeightUnit], fields.pixelHeight);
  SelectPopupEntry(PixelHeightUnitPopup, fields.pixelHeightUnit);
  SetUpFloatEdit(DocumentWidthEdit, DocumentUnitPrecision[fields.documentWidthUnit],
                 DocumentUnitIncrement[fields.documentWidthUnit], fields.documentWidth);
  SelectPopupEntry(DocumentWidthUnitPopup, fields.documentWidthUnit);
  SetUpFloatEdit(DocumentHeightEdit, DocumentUnitPrecision[fields.documentHeightUnit],
                 DocumentUnitIncrement[fields.documentHeightUnit], fields.documentHeight);
  SelectPopupEntry(DocumentHeightUnitPopup, fields.documentHeightUnit);
  SetUpFloatEdit(ResolutionEdit, ResolutionUnitPrecision[fields.resolutionUnit],
                 ResolutionUnitIncrement[fields.resolutionUnit], fields.resolutionValue);
  SelectPopupEntry(ResolutionUnitPopup, fields.resolutionUnit);
  // Restores the value and the percent limit together, so a count such as 500 steps does not
  // linger under percent per step.
  SetUpStepEdit();
  SelectPopupEntry(StepUnitPopup, fields.stepUnit);

  ItemRef constrain = GetItem(ConstrainCheckBox);
  adm::SetBooleanValue(constrain, fields.constrainProportions);
  // Fit Image may have disabled it.
  adm::Enable(constrain, true);
  // Needed even if the pictures were visible before, since clearing Constrain or choosing Fit
  // Image hides them.
  ShowLinkPictures(fields.constrainProportions);
  adm::SetBooleanValue(GetItem(FitImageCheckBox), fields.fitImage);

  // The pixel fields hold the document's own size again, so ImageBytes gives the same count that
  // Init formatted as the reference size.
  UpdateMemoryReadout();
}

}  // namespace tervane
