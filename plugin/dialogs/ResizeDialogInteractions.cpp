// What the resize dialog does while it is on screen: the notification handler,
// one handler per item, and the coupling that keeps the pixel dimensions, the
// document size and the resolution consistent.
#include "plugin/dialogs/Adm.h"
#include "plugin/dialogs/ResizeDialog.h"
#include "plugin/dialogs/Units.h"

namespace tervane {

namespace {
constexpr int32_t kStepsIndex = 1;
constexpr int32_t kPercentStepMaximum = 100;
constexpr int32_t kStepCountMaximum = 30000;
}  // namespace

// Item access.

void ResizeDialog::SetFloatItem(int32_t itemId, double value) {
  adm::SetFloatValue(GetItem(itemId), static_cast<float>(value));
}

double ResizeDialog::FloatItem(int32_t itemId, double current) const {
  return static_cast<double>(adm::GetFloatValue(GetItem(itemId), static_cast<float>(current)));
}

int32_t ResizeDialog::SelectedIndex(int32_t itemId) const {
  return adm::GetIndex(adm::GetActiveEntry(adm::GetList(GetItem(itemId))));
}

// Dispatch.

void ResizeDialog::Notify(NotifierRef notifier) {
  bool passOn = true;
  if (adm::IsNotifierType(notifier, dialog::kUserChangedNotifier)) {
    switch (adm::GetID(adm::GetNotifierItem(notifier))) {
      case OkButton:
        passOn = OkClicked();
        break;
      case CancelButton:
        passOn = CancelClicked();
        break;
      case PixelWidthEdit:
        passOn = PixelWidthChanged();
        break;
      case PixelWidthUnitPopup:
        passOn = PixelWidthUnitChanged();
        break;
      case PixelHeightEdit:
        passOn = PixelHeightChanged();
        break;
      case PixelHeightUnitPopup:
        passOn = PixelHeightUnitChanged();
        break;
      case DocumentWidthEdit:
        passOn = DocumentWidthChanged();
        break;
      case DocumentWidthUnitPopup:
        passOn = DocumentWidthUnitChanged();
        break;
      case DocumentHeightEdit:
        passOn = DocumentHeightChanged();
        break;
      case DocumentHeightUnitPopup:
        passOn = DocumentHeightUnitChanged();
        break;
      case ResolutionEdit:
        passOn = ResolutionChanged();
        break;
      case ResolutionUnitPopup:
        passOn = ResolutionUnitChanged();
        break;
      case StepValueEdit:
        passOn = StepValueChanged();
        break;
      case StepUnitPopup:
        passOn = StepUnitChanged();
        break;
      case ConstrainCheckBox:
        passOn = ConstrainChanged();
        break;
      case FitImageCheckBox:
        passOn = FitChanged();
        break;
      default:
        break;  // the link pictures, the group box, anything else
    }
  }
  if (passOn) HostDialog::Notify(notifier);
  // The default handling of OK or Cancel may have ended the dialog; then
  // there is nothing left to set.
  if (dialogRef != nullptr && adm::GetDefaultItemID(dialogRef) != OkButton) {
    adm::SetDefaultItemID(dialogRef, OkButton);
    adm::SetCancelItemID(dialogRef, CancelButton);
  }
}

// OK and Cancel.

bool ResizeDialog::OkClicked() {
  fields.StoreParameters(*owner.parameters);
  return true;
}

bool ResizeDialog::CancelClicked() {
  if (!resetMode) return true;
  // "Reset": the dialog stays open.
  ResetToInitialState();
  return false;
}

// Edits of a size or of the resolution. The width edits end their
// notification here and the height edits pass it on to the host's default
// handling: that is the dialog's defined answer for each item, and the host's
// default handling of an edit does nothing the dialog relies on, so the two are
// kept as they are rather than made alike.

bool ResizeDialog::PixelWidthChanged() {
  fields.pixelWidth = FloatItem(PixelWidthEdit, fields.pixelWidth);
  if (fields.constrainProportions) {
    fields.PixelHeightFollowsWidth();
    SetFloatItem(PixelHeightEdit, fields.pixelHeight);
  }
  UpdateMemoryReadout();
  UpdateDocumentSizeFromPixels();
  return false;
}

bool ResizeDialog::PixelHeightChanged() {
  fields.pixelHeight = FloatItem(PixelHeightEdit, fields.pixelHeight);
  if (fields.constrainProportions) {
    fields.PixelWidthFollowsHeight();
    SetFloatItem(PixelWidthEdit, fields.pixelWidth);
  }
  UpdateMemoryReadout();
  UpdateDocumentSizeFromPixels();
  return true;
}

bool ResizeDialog::DocumentWidthChanged() {
  fields.documentWidth = FloatItem(DocumentWidthEdit, fields.documentWidth);
  if (fields.constrainProportions) {
    fields.DocumentHeightFollowsWidth();
    SetFloatItem(DocumentHeightEdit, fields.documentHeight);
  }
  UpdatePixelsFromDocumentSize();
  return false;
}

bool ResizeDialog::DocumentHeightChanged() {
  fields.documentHeight = FloatItem(DocumentHeightEdit, fields.documentHeight);
  if (fields.constrainProportions) {
    fields.DocumentWidthFollowsHeight();
    SetFloatItem(DocumentWidthEdit, fields.documentWidth);
  }
  UpdatePixelsFromDocumentSize();
  return true;
}

bool ResizeDialog::ResolutionChanged() {
  // The document size stays; the pixel dimensions follow the new resolution.
  fields.resolutionValue = FloatItem(ResolutionEdit, fields.resolutionValue);
  UpdatePixelsFromDocumentSize();
  return true;
}

// Setting an item sends no notification, so the fields can all be computed
// before the items are written.
void ResizeDialog::UpdateDocumentSizeFromPixels() {
  fields.DocumentSizeFromPixels();
  SetFloatItem(DocumentWidthEdit, fields.documentWidth);
  SetFloatItem(DocumentHeightEdit, fields.documentHeight);
}

void ResizeDialog::UpdatePixelsFromDocumentSize() {
  fields.PixelsFromDocumentSize();
  SetFloatItem(PixelWidthEdit, fields.pixelWidth);
  SetFloatItem(PixelHeightEdit, fields.pixelHeight);
  UpdateMemoryReadout();
}

// Unit popups. The converted value goes into the edit, and the edit is told
// it changed, so that its own handler takes it over and does the coupling as
// if the user had typed it.

bool ResizeDialog::LengthUnitChanged(int32_t popupId, int32_t editId, double value, int32_t& unit,
                                     const int32_t* kinds, const int32_t* precision,
                                     const double* increment, int32_t count, double base) {
  const int32_t selected = SelectedIndex(popupId);
  if (selected == unit || selected < 0 || selected >= count) return true;
  const int32_t old = unit;
  unit = selected;
  ItemRef edit = GetItem(editId);
  adm::SetPrecision(edit, precision[selected]);
  adm::SetSmallIncrement(edit, static_cast<float>(increment[selected]));
  const double converted = fields.ConvertUnits(value, base, kinds[old], kinds[selected]);
  adm::SetFloatValue(edit, static_cast<float>(converted));
  adm::SendNotify(edit, dialog::kUserChangedNotifier);
  return true;
}

bool ResizeDialog::PixelWidthUnitChanged() {
  return LengthUnitChanged(PixelWidthUnitPopup, PixelWidthEdit, fields.pixelWidth,
                           fields.pixelWidthUnit, PixelUnitKinds, PixelUnitPrecision,
                           PixelUnitIncrement, kPixelUnitCount, fields.DocumentPixelWidth());
}

bool ResizeDialog::PixelHeightUnitChanged() {
  return LengthUnitChanged(PixelHeightUnitPopup, PixelHeightEdit, fields.pixelHeight,
                           fields.pixelHeightUnit, PixelUnitKinds, PixelUnitPrecision,
                           PixelUnitIncrement, kPixelUnitCount, fields.DocumentPixelHeight());
}

bool ResizeDialog::DocumentWidthUnitChanged() {
  return LengthUnitChanged(DocumentWidthUnitPopup, DocumentWidthEdit, fields.documentWidth,
                           fields.documentWidthUnit, DocumentUnitKinds, DocumentUnitPrecision,
                           DocumentUnitIncrement, kDocumentUnitCount, fields.DocumentPixelWidth());
}

bool ResizeDialog::DocumentHeightUnitChanged() {
  return LengthUnitChanged(DocumentHeightUnitPopup, DocumentHeightEdit, fields.documentHeight,
                           fields.documentHeightUnit, DocumentUnitKinds, DocumentUnitPrecision,
                           DocumentUnitIncrement, kDocumentUnitCount, fields.DocumentPixelHeight());
}

bool ResizeDialog::ResolutionUnitChanged() {
  const int32_t selected = SelectedIndex(ResolutionUnitPopup);
  if (selected == fields.resolutionUnit || selected < 0 || selected >= kResolutionUnitCount)
    return true;
  const int32_t old = fields.resolutionUnit;
  fields.resolutionUnit = selected;
  ItemRef edit = GetItem(ResolutionEdit);
  adm::SetPrecision(edit, ResolutionUnitPrecision[selected]);
  adm::SetSmallIncrement(edit, static_cast<float>(ResolutionUnitIncrement[selected]));
  adm::SetFloatValue(edit,
                     static_cast<float>(ConvertResolution(fields.resolutionValue, old, selected)));
  adm::SendNotify(edit, dialog::kUserChangedNotifier);
  return true;
}

// Steps.

bool ResizeDialog::StepValueChanged() {
  fields.stepValue = adm::GetIntValue(GetItem(StepValueEdit), fields.stepValue);
  return true;
}

bool ResizeDialog::StepUnitChanged() {
  const int32_t selected = SelectedIndex(StepUnitPopup);
  if (selected == fields.stepUnit || selected < 0) return true;
  fields.stepUnit = selected;
  ItemRef edit = GetItem(StepValueEdit);
  adm::SetMaxIntValue(edit, selected == kStepsIndex ? kStepCountMaximum : kPercentStepMaximum);
  // The value is not converted. A lower maximum may have clamped what the
  // edit shows, though, and OK must pass what the user sees.
  fields.stepValue = adm::GetIntValue(edit, fields.stepValue);
  return true;
}

// Check boxes.

bool ResizeDialog::ConstrainChanged() {
  fields.constrainProportions = adm::GetBooleanValue(GetItem(ConstrainCheckBox));
  ShowLinkPictures(fields.constrainProportions);
  if (fields.constrainProportions) {
    // Back to the document's own size, and with it its aspect ratio.
    fields.PixelsToDocumentSize();
    SetFloatItem(PixelWidthEdit, fields.pixelWidth);
    SetFloatItem(PixelHeightEdit, fields.pixelHeight);
    UpdateMemoryReadout();
    UpdateDocumentSizeFromPixels();
  }
  return true;
}

bool ResizeDialog::FitChanged() {
  fields.fitImage = adm::GetBooleanValue(GetItem(FitImageCheckBox));
  ItemRef constrain = GetItem(ConstrainCheckBox);
  if (fields.fitImage) {
    adm::SetBooleanValue(constrain, false);
    adm::SendNotify(constrain, dialog::kUserChangedNotifier);
    adm::Enable(constrain, false);
  } else {
    adm::Enable(constrain, true);
  }
  return true;
}

}  // namespace tervane
