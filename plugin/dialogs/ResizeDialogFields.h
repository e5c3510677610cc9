// The values of the resize dialog, their units and the coupling between them,
// apart from the dialog's items: no host call is made here. The dialog reads an
// edit into a field, lets these functions recompute the fields that follow it,
// and writes those back into their items.
//
// Every number is a double; every conversion goes through pixels at the
// resolution typed into the dialog, with the document's own pixel width or
// height as the percent base.
#pragma once

#include <cstdint>

#include "hostapi/DialogSuites.h"
#include "plugin/schedule/ResizeParameters.h"

namespace tervane {

// A length of the document record (1/72 inch at `resolution` pixels per inch)
// in pixels, unrounded.
double DocumentLengthInPixels(double length, double resolution);

struct ResizeDialogFields {
  // The document the dialog opened on; the percent bases come from it.
  const DocumentInfo* document;

  // Each value is in the unit its popup shows; a unit is the popup's position.
  double pixelWidth;
  int32_t pixelWidthUnit;  // 0 percent, 1 pixels
  double pixelHeight;
  int32_t pixelHeightUnit;
  double documentWidth;
  int32_t documentWidthUnit;  // 0 inches, 1 cm, 2 mm, 3 points, 4 picas
  double documentHeight;
  int32_t documentHeightUnit;
  double resolutionValue;
  int32_t resolutionUnit;  // 0 pixels/inch, 1 pixels/cm
  int32_t stepValue;       // percent per step or number of steps
  int32_t stepUnit;        // 0 percent/step, 1 steps
  bool constrainProportions;
  bool fitImage;

  // The state the dialog opens on, and goes back to on "Reset": the
  // document's present size, whatever a recorded action asked for.
  void LoadInitialValues();

  // The document's own size in pixels: the percent bases W0 and H0.
  double DocumentPixelWidth() const;
  double DocumentPixelHeight() const;

  // Conversions at the resolution typed into the dialog.
  double ResolutionInPpi() const;
  double ToPixels(double value, double base, int32_t kind) const;
  double FromPixels(double pixels, double base, int32_t kind) const;
  double ConvertUnits(double value, double base, int32_t fromKind, int32_t toKind) const;

  // The UnitKind each field's popup position selects.
  int32_t PixelWidthKind() const;
  int32_t PixelHeightKind() const;
  int32_t DocumentWidthKind() const;
  int32_t DocumentHeightKind() const;

  // A field read as pixels, or set from pixels (the setter answers the value
  // it stored).
  double PixelWidthInPixels() const;
  double SetPixelWidthFromPixels(double pixels);
  double PixelHeightInPixels() const;
  double SetPixelHeightFromPixels(double pixels);
  double DocumentWidthInPixels() const;
  double SetDocumentWidthFromPixels(double pixels);
  double DocumentHeightInPixels() const;
  double SetDocumentHeightFromPixels(double pixels);

  // Under Constrain Proportions the partner dimension follows the document's
  // own aspect ratio W0 : H0, whatever units the two fields show: the ratio is
  // taken first, then multiplied.
  void PixelHeightFollowsWidth();
  void PixelWidthFollowsHeight();
  void DocumentHeightFollowsWidth();
  void DocumentWidthFollowsHeight();

  // Both document-size fields from the pixel fields, at the same resolution.
  void DocumentSizeFromPixels();
  // Both pixel fields from the document-size fields, at the same resolution.
  void PixelsFromDocumentSize();
  // The pixel fields back to the document's own size (W0 and H0 in pixels,
  // 100 in percent), and with it its aspect ratio.
  void PixelsToDocumentSize();

  // What the pixel fields take in memory at the document's mode and depth.
  double ImageBytes() const;

  // What OK stores: the pixel fields with their kinds, the resolution in ppi,
  // the steps and the two flags; the document size is not passed, since
  // pixels and resolution say it all.
  void StoreParameters(ResizeParameters& parameters) const;
};

// Where the credit text goes: a band at the bottom of the dialog as tall as the
// font, ending half a maximum character width before the right edge, one tenth
// wider than the text (`textWidth` pixels).
DialogRect CreditTextRect(const DialogRect& dialog, uint32_t textWidth, const DialogFontInfo& font);

}  // namespace tervane
