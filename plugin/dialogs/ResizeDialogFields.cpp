/*
 * Holds the arithmetic behind the resize dialog, which reads an edit into a field, asks for the
 * fields that follow from it and writes those back to their items. Pixels are the common currency:
 * a getter turns a field into pixels by its popup position, a ratio may be applied, and a setter
 * stores the result in the target field's own unit. These conversions read the typed resolution
 * and its unit, so both must be up to date before a size is recomputed. The document's own pixel
 * size supplies the percent bases and the aspect ratio, and it does not move while the user edits.
 */
#include "plugin/dialogs/ResizeDialogFields.h"

#include "plugin/dialogs/MemorySize.h"
#include "plugin/dialogs/Units.h"

namespace tervane {

namespace {
// These are popup positions, so they must agree with the order of the entries in the unit menus.
constexpr int32_t kPixelsPerInchIndex = 0;
constexpr int32_t kPixelsPerCentimeterIndex = 1;
constexpr int32_t kPercentPerStepIndex = 0;
constexpr int32_t kStepsIndex = 1;
constexpr int32_t kInitialStepValue = 10;

// A stored unit position always comes from its popup; the guard only keeps a
// misbehaving host from indexing past a table.
int32_t KindAt(const int32_t* kinds, int32_t count, int32_t index) {
  // An index outside the table falls back to the first entry, which is percent for the pixel
  // fields and inches for the document fields.
  return index >= 0 && index < count ? kinds[index] : kinds[0];
}
}  // namespace

double DocumentLengthInPixels(double length, double resolution) {
  // A length of 360 at 300 pixels per inch is 300 * 360 / 72 = 1500 pixels.
  return (resolution * length) / 72.0;
}

void ResizeDialogFields::LoadInitialValues() {
  const DocumentInfo& d = *document;
  // Pixel counts are not rounded.
  pixelWidth = DocumentPixelWidth();
  pixelWidthUnit = UnitListIndex(Pixels, PixelUnitKinds);
  pixelHeight = DocumentPixelHeight();
  pixelHeightUnit = UnitListIndex(Pixels, PixelUnitKinds);
  // Uses the document's resolution directly, because resolutionValue and resolutionUnit are
  // assigned further down and on a reset still hold what the user typed. With 1500 pixels at 300
  // ppi this gives 5 inches.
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

double ResizeDialogFields::DocumentPixelWidth() const {
  return DocumentLengthInPixels(document->width, document->resolution);
}

double ResizeDialogFields::DocumentPixelHeight() const {
  return DocumentLengthInPixels(document->height, document->resolution);
}

double ResizeDialogFields::ResolutionInPpi() const {
  // 100 pixels/cm become 254 ppi; a position other than 1 is taken as ppi already.
  return resolutionUnit == kPixelsPerCentimeterIndex ? resolutionValue * 2.54 : resolutionValue;
}

double ResizeDialogFields::ToPixels(double value, double base, int32_t kind) const {
  return UnitToPixels(value, base, ResolutionInPpi(), kind);
}

double ResizeDialogFields::FromPixels(double pixels, double base, int32_t kind) const {
  return PixelsToUnit(pixels, base, ResolutionInPpi(), kind);
}

double ResizeDialogFields::ConvertUnits(double value, double base, int32_t fromKind,
                                        int32_t toKind) const {
  // Both halves use the same base and resolution, so only the unit changes: 750 pixels on a base
  // of 1500 become 50 percent.
  return FromPixels(ToPixels(value, base, fromKind), base, toKind);
}

int32_t ResizeDialogFields::PixelWidthKind() const {
  return KindAt(PixelUnitKinds, kPixelUnitCount, pixelWidthUnit);
}
int32_t ResizeDialogFields::PixelHeightKind() const {
  return KindAt(PixelUnitKinds, kPixelUnitCount, pixelHeightUnit);
}
int32_t ResizeDialogFields::DocumentWidthKind() const {
  return KindAt(DocumentUnitKinds, kDocumentUnitCount, documentWidthUnit);
}
int32_t ResizeDialogFields::DocumentHeightKind() const {
  return KindAt(DocumentUnitKinds, kDocumentUnitCount, documentHeightUnit);
}

// Each axis has its own percent base, taken from the document and not from the last entry, so 50
// percent keeps meaning half the original size. The setters write in the unit currently selected,
// so a unit field has to be changed before its setter is called.
double ResizeDialogFields::PixelWidthInPixels() const {
  return ToPixels(pixelWidth, DocumentPixelWidth(), PixelWidthKind());
}
double ResizeDialogFields::SetPixelWidthFromPixels(double pixels) {
  pixelWidth = FromPixels(pixels, DocumentPixelWidth(), PixelWidthKind());
  return pixelWidth;
}
double ResizeDialogFields::PixelHeightInPixels() const {
  return ToPixels(pixelHeight, DocumentPixelHeight(), PixelHeightKind());
}
double ResizeDialogFields::SetPixelHeightFromPixels(double pixels) {
  pixelHeight = FromPixels(pixels, DocumentPixelHeight(), PixelHeightKind());
  return pixelHeight;
}
double ResizeDialogFields::DocumentWidthInPixels() const {
  return ToPixels(documentWidth, DocumentPixelWidth(), DocumentWidthKind());
}
double ResizeDialogFields::SetDocumentWidthFromPixels(double pixels) {
  documentWidth = FromPixels(pixels, DocumentPixelWidth(), DocumentWidthKind());
  return documentWidth;
}
double ResizeDialogFields::DocumentHeightInPixels() const {
  return ToPixels(documentHeight, DocumentPixelHeight(), DocumentHeightKind());
}
double ResizeDialogFields::SetDocumentHeightFromPixels(double pixels) {
  documentHeight = FromPixels(pixels, DocumentPixelHeight(), DocumentHeightKind());
  return documentHeight;
}

void ResizeDialogFields::PixelHeightFollowsWidth() {
  // With a 1500 x 1000 document, a width of 50 percent is 750 pixels, which gives a height of 500
  // pixels, stored as 500 or as 50 percent depending on the height's popup. The document width
  // must not be zero.
  SetPixelHeightFromPixels(PixelWidthInPixels() * (DocumentPixelHeight() / DocumentPixelWidth()));
}

void ResizeDialogFields::PixelWidthFollowsHeight() {
  SetPixelWidthFromPixels(PixelHeightInPixels() * (DocumentPixelWidth() / DocumentPixelHeight()));
}

void ResizeDialogFields::DocumentHeightFollowsWidth() {
  SetDocumentHeightFromPixels(DocumentWidthInPixels() *
                              (DocumentPixelHeight() / DocumentPixelWidth()));
}

void ResizeDialogFields::DocumentWidthFollowsHeight() {
  SetDocumentWidthFromPixels(DocumentHeightInPixels() *
                             (DocumentPixelWidth() / DocumentPixelHeight()));
}

void ResizeDialogFields::DocumentSizeFromPixels() {
  // The axes are converted separately and no ratio is applied, so unconstrained proportions
  // survive.
  SetDocumentWidthFromPixels(PixelWidthInPixels());
  SetDocumentHeightFromPixels(PixelHeightInPixels());
}

void ResizeDialogFields::PixelsFromDocumentSize() {
  // A width of 5 inches is 1500 pixels at 300 ppi and 750 at 150 ppi, which is how a new
  // resolution reaches the pixel fields.
  SetPixelWidthFromPixels(DocumentWidthInPixels());
  SetPixelHeightFromPixels(DocumentHeightInPixels());
}

void ResizeDialogFields::PixelsToDocumentSize() {
  // The document-size fields are left alone; the caller brings them into line with
  // DocumentSizeFromPixels.
  SetPixelWidthFromPixels(DocumentPixelWidth());
  SetPixelHeightFromPixels(DocumentPixelHeight());
}

double ResizeDialogFields::ImageBytes() const {
  // Goes through the pixel getters, so percent entries count as well: 1500 x 1000 pixels of 8-bit
  // RGB take 1500 * 1000 * 24 / 8 = 4,500,000 bytes.
  return MemoryBytes(PixelWidthInPixels(), PixelHeightInPixels(),
                     BitsPerPixel(document->mode, document->depth));
}

void ResizeDialogFields::StoreParameters(ResizeParameters& parameters) const {
  // Sizes are passed as shown, each with its kind, so 50 percent stays 50 percent; only the
  // resolution is converted. The unsigned cast needs a step value that is not negative, which the
  // step edit's minimum of 1 provides for.
  SetParameters(
      parameters, pixelWidth, static_cast<UnitKind>(PixelWidthKind()), pixelHeight,
      static_cast<UnitKind>(PixelHeightKind()), ResolutionInPpi(), static_cast<uint32_t>(stepValue),
      stepUnit == kStepsIndex ? StepCount : PercentPerStep, constrainProportions, fitImage);
}

DialogRect CreditTextRect(const DialogRect& dialog, uint32_t textWidth,
                          const DialogFontInfo& font) {
  // The margin comes off both edges, so it shifts the band left without narrowing it. With
  // dialog.right 400, textWidth 105 and maxWidth 13, the margin is 6, left is 284 - 6 = 278 and
  // right is 394.
  const int32_t margin = font.maxWidth / 2;
  DialogRect text;
  // 1.1 x the width in double precision, truncated toward zero.
  text.left = static_cast<int32_t>(dialog.right - 1.1 * textWidth) - margin;
  text.top = dialog.bottom - (font.height + font.ascent + font.descent + font.leading);
  text.right = dialog.right - margin;
  text.bottom = dialog.bottom;
  return text;
}

}  // namespace tervane
