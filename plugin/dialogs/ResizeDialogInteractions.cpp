// What the resize dialog does while it is on screen: the notification handler,
// one handler per item, and the coupling that keeps the pixel dimensions, the
// document size and the resolution consistent.
#include "plugin/dialogs/Adm.h"
#include "plugin/dialogs/ResizeDialog.h"
#include "plugin/dialogs/Units.h"

namespace tervane {

namespace {
constexpr int32_t kPixelsPerCentimeterIndex = 1;
constexpr int32_t kStepsIndex = 1;
constexpr int32_t kPercentStepMaximum = 100;
constexpr int32_t kStepCountMaximum = 30000;

// A stored unit position always comes from its popup; the guard only keeps a
// misbehaving host from indexing past a table.
int32_t KindAt(const int32_t* kinds, int32_t count, int32_t index) {
  return index >= 0 && index < count ? kinds[index] : kinds[0];
}
}  // namespace

// Conversions.

double ResizeDialog::ResolutionInPpi() const {
  return resolutionUnit == kPixelsPerCentimeterIndex ? resolutionValue * 2.54 : resolutionValue;
}

double ResizeDialog::ToPixels(double value, double base, int32_t kind) const {
  return UnitToPixels(value, base, ResolutionInPpi(), kind);
}

double ResizeDialog::FromPixels(double pixels, double base, int32_t kind) const {
  return PixelsToUnit(pixels, base, ResolutionInPpi(), kind);
}

double ResizeDialog::ConvertUnits(double value, double base, int32_t fromKind,
                                  int32_t toKind) const {
  return FromPixels(ToPixels(value, base, fromKind), base, toKind);
}

double ResizeDialog::DocumentPixelWidth() const {
  return owner.document->resolution * owner.document->width / 72.0;
}

double ResizeDialog::DocumentPixelHeight() const {
  return owner.document->resolution * owner.document->height / 72.0;
}

int32_t ResizeDialog::PixelWidthKind() const {
  return KindAt(PixelUnitKinds, kPixelUnitCount, pixelWidthUnit);
}
int32_t ResizeDialog::PixelHeightKind() const {
  return KindAt(PixelUnitKinds, kPixelUnitCount, pixelHeightUnit);
}
int32_t ResizeDialog::DocumentWidthKind() const {
  return KindAt(DocumentUnitKinds, kDocumentUnitCount, documentWidthUnit);
}
int32_t ResizeDialog::DocumentHeightKind() const {
  return KindAt(DocumentUnitKinds, kDocumentUnitCount, documentHeightUnit);
}

double ResizeDialog::PixelWidthInPixels() const {
  return ToPixels(pixelWidth, DocumentPixelWidth(), PixelWidthKind());
}
double ResizeDialog::SetPixelWidthFromPixels(double pixels) {
  pixelWidth = FromPixels(pixels, DocumentPixelWidth(), PixelWidthKind());
  return pixelWidth;
}
double ResizeDialog::PixelHeightInPixels() const {
  return ToPixels(pixelHeight, DocumentPixelHeight(), PixelHeightKind());
}
double ResizeDialog::SetPixelHeightFromPixels(double pixels) {
  pixelHeight = FromPixels(pixels, DocumentPixelHeight(), PixelHeightKind());
  return pixelHeight;
}
double ResizeDialog::DocumentWidthInPixels() const {
  return ToPixels(documentWidth, DocumentPixelWidth(), DocumentWidthKind());
}
double ResizeDialog::SetDocumentWidthFromPixels(double pixels) {
  documentWidth = FromPixels(pixels, DocumentPixelWidth(), DocumentWidthKind());
  return documentWidth;
}
double ResizeDialog::DocumentHeightInPixels() const {
  return ToPixels(documentHeight, DocumentPixelHeight(), DocumentHeightKind());
}
double ResizeDialog::SetDocumentHeightFromPixels(double pixels) {
  documentHeight = FromPixels(pixels, DocumentPixelHeight(), DocumentHeightKind());
  return documentHeight;
}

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
  // The document size is not passed: pixels and resolution say it all.
  SetParameters(
      *owner.parameters, pixelWidth, static_cast<UnitKind>(PixelWidthKind()), pixelHeight,
      static_cast<UnitKind>(PixelHeightKind()), ResolutionInPpi(), static_cast<uint32_t>(stepValue),
      stepUnit == kStepsIndex ? StepCount : PercentPerStep, constrainProportions, fitImage);
  return true;
}

bool ResizeDialog::CancelClicked() {
  if (!resetMode) return true;
  // "Reset": the dialog stays open.
  ResetToInitialState();
  return false;
}

// Edits of a size or of the resolution.

bool ResizeDialog::PixelWidthChanged() {
  pixelWidth = FloatItem(PixelWidthEdit, pixelWidth);
  if (constrainProportions) {
    SetPixelHeightFromPixels(PixelWidthInPixels() * (DocumentPixelHeight() / DocumentPixelWidth()));
    SetFloatItem(PixelHeightEdit, pixelHeight);
  }
  UpdateMemoryReadout();
  UpdateDocumentSizeFromPixels();
  return false;
}

bool ResizeDialog::PixelHeightChanged() {
  pixelHeight = FloatItem(PixelHeightEdit, pixelHeight);
  if (constrainProportions) {
    SetPixelWidthFromPixels(PixelHeightInPixels() * (DocumentPixelWidth() / DocumentPixelHeight()));
    SetFloatItem(PixelWidthEdit, pixelWidth);
  }
  UpdateMemoryReadout();
  UpdateDocumentSizeFromPixels();
  return true;
}

bool ResizeDialog::DocumentWidthChanged() {
  documentWidth = FloatItem(DocumentWidthEdit, documentWidth);
  if (constrainProportions) {
    SetDocumentHeightFromPixels(DocumentWidthInPixels() *
                                (DocumentPixelHeight() / DocumentPixelWidth()));
    SetFloatItem(DocumentHeightEdit, documentHeight);
  }
  UpdatePixelsFromDocumentSize();
  return false;
}

bool ResizeDialog::DocumentHeightChanged() {
  documentHeight = FloatItem(DocumentHeightEdit, documentHeight);
  if (constrainProportions) {
    SetDocumentWidthFromPixels(DocumentHeightInPixels() *
                               (DocumentPixelWidth() / DocumentPixelHeight()));
    SetFloatItem(DocumentWidthEdit, documentWidth);
  }
  UpdatePixelsFromDocumentSize();
  return true;
}

bool ResizeDialog::ResolutionChanged() {
  // The document size stays; the pixel dimensions follow the new resolution.
  resolutionValue = FloatItem(ResolutionEdit, resolutionValue);
  UpdatePixelsFromDocumentSize();
  return true;
}

void ResizeDialog::UpdateDocumentSizeFromPixels() {
  SetDocumentWidthFromPixels(PixelWidthInPixels());
  SetFloatItem(DocumentWidthEdit, documentWidth);
  SetDocumentHeightFromPixels(PixelHeightInPixels());
  SetFloatItem(DocumentHeightEdit, documentHeight);
}

void ResizeDialog::UpdatePixelsFromDocumentSize() {
  SetPixelWidthFromPixels(DocumentWidthInPixels());
  SetFloatItem(PixelWidthEdit, pixelWidth);
  SetPixelHeightFromPixels(DocumentHeightInPixels());
  SetFloatItem(PixelHeightEdit, pixelHeight);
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
  const double converted = ConvertUnits(value, base, kinds[old], kinds[selected]);
  adm::SetFloatValue(edit, static_cast<float>(converted));
  adm::SendNotify(edit, dialog::kUserChangedNotifier);
  return true;
}

bool ResizeDialog::PixelWidthUnitChanged() {
  return LengthUnitChanged(PixelWidthUnitPopup, PixelWidthEdit, pixelWidth, pixelWidthUnit,
                           PixelUnitKinds, PixelUnitPrecision, PixelUnitIncrement, kPixelUnitCount,
                           DocumentPixelWidth());
}

bool ResizeDialog::PixelHeightUnitChanged() {
  return LengthUnitChanged(PixelHeightUnitPopup, PixelHeightEdit, pixelHeight, pixelHeightUnit,
                           PixelUnitKinds, PixelUnitPrecision, PixelUnitIncrement, kPixelUnitCount,
                           DocumentPixelHeight());
}

bool ResizeDialog::DocumentWidthUnitChanged() {
  return LengthUnitChanged(DocumentWidthUnitPopup, DocumentWidthEdit, documentWidth,
                           documentWidthUnit, DocumentUnitKinds, DocumentUnitPrecision,
                           DocumentUnitIncrement, kDocumentUnitCount, DocumentPixelWidth());
}

bool ResizeDialog::DocumentHeightUnitChanged() {
  return LengthUnitChanged(DocumentHeightUnitPopup, DocumentHeightEdit, documentHeight,
                           documentHeightUnit, DocumentUnitKinds, DocumentUnitPrecision,
                           DocumentUnitIncrement, kDocumentUnitCount, DocumentPixelHeight());
}

bool ResizeDialog::ResolutionUnitChanged() {
  const int32_t selected = SelectedIndex(ResolutionUnitPopup);
  if (selected == resolutionUnit || selected < 0 || selected >= kResolutionUnitCount) return true;
  const int32_t old = resolutionUnit;
  resolutionUnit = selected;
  ItemRef edit = GetItem(ResolutionEdit);
  adm::SetPrecision(edit, ResolutionUnitPrecision[selected]);
  adm::SetSmallIncrement(edit, static_cast<float>(ResolutionUnitIncrement[selected]));
  adm::SetFloatValue(edit, static_cast<float>(ConvertResolution(resolutionValue, old, selected)));
  adm::SendNotify(edit, dialog::kUserChangedNotifier);
  return true;
}

// Steps.

bool ResizeDialog::StepValueChanged() {
  stepValue = adm::GetIntValue(GetItem(StepValueEdit), stepValue);
  return true;
}

bool ResizeDialog::StepUnitChanged() {
  const int32_t selected = SelectedIndex(StepUnitPopup);
  if (selected == stepUnit || selected < 0) return true;
  stepUnit = selected;
  ItemRef edit = GetItem(StepValueEdit);
  adm::SetMaxIntValue(edit, selected == kStepsIndex ? kStepCountMaximum : kPercentStepMaximum);
  // The value is not converted. A lower maximum may have clamped what the
  // edit shows, though, and OK must pass what the user sees.
  stepValue = adm::GetIntValue(edit, stepValue);
  return true;
}

// Check boxes.

bool ResizeDialog::ConstrainChanged() {
  constrainProportions = adm::GetBooleanValue(GetItem(ConstrainCheckBox));
  ShowLinkPictures(constrainProportions);
  if (constrainProportions) {
    // Back to the document's own size, and with it its aspect ratio.
    SetPixelWidthFromPixels(DocumentPixelWidth());
    SetFloatItem(PixelWidthEdit, pixelWidth);
    SetPixelHeightFromPixels(DocumentPixelHeight());
    SetFloatItem(PixelHeightEdit, pixelHeight);
    UpdateMemoryReadout();
    UpdateDocumentSizeFromPixels();
  }
  return true;
}

bool ResizeDialog::FitChanged() {
  fitImage = adm::GetBooleanValue(GetItem(FitImageCheckBox));
  ItemRef constrain = GetItem(ConstrainCheckBox);
  if (fitImage) {
    adm::SetBooleanValue(constrain, false);
    adm::SendNotify(constrain, dialog::kUserChangedNotifier);
    adm::Enable(constrain, false);
  } else {
    adm::Enable(constrain, true);
  }
  return true;
}

}  // namespace tervane
