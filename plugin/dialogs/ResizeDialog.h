// The modal dialog in which the user sets the new size before a run (dialog
// resource 16000): its items, handlers, tracking and drawing. The values and
// their coupling are ResizeDialogFields; the dialog exchanges them with the
// items as 32-bit floats (an integer for the steps edit).
#pragma once

#include <cstdint>

#include "hostapi/DialogSuites.h"
#include "hostapi/Handles.h"
#include "plugin/dialogs/HostDialog.h"
#include "plugin/dialogs/ResizeDialogFields.h"
#include "plugin/schedule/ResizeParameters.h"

namespace tervane {

// What the dialog reaches of the plug-in object that opened it: the plug-in
// reference for the host's strings, the document record it opens on, and the
// parameters that OK stores through SetParameters.
struct DialogOwner {
  PluginRef pluginRef;
  const DocumentInfo* document;
  ResizeParameters* parameters;
};

class ResizeDialog final : public HostDialog {
 public:
  // Item IDs of dialog 16000.
  enum Item : int32_t {
    OkButton = 1,
    CancelButton = 2,
    PixelWidthEdit = 3,
    PixelWidthUnitPopup = 4,
    PixelHeightEdit = 5,
    PixelHeightUnitPopup = 6,
    PixelLinkPicture = 7,
    DocumentWidthEdit = 8,
    DocumentWidthUnitPopup = 9,
    DocumentHeightEdit = 10,
    DocumentHeightUnitPopup = 11,
    ResolutionEdit = 12,
    ResolutionUnitPopup = 13,
    DocumentLinkPicture = 14,
    StepValueEdit = 15,
    StepUnitPopup = 16,
    ConstrainCheckBox = 17,
    FitImageCheckBox = 18,
    PixelDimensionsGroup = 19,
  };

  // The unit menus loaded into the popups.
  static constexpr int32_t kDocumentUnitsMenu = 16000;
  static constexpr int32_t kResolutionUnitsMenu = 16001;
  static constexpr int32_t kStepUnitsMenu = 16002;
  static constexpr int32_t kPixelUnitsMenu = 16003;

  // String lists: list L, index 1, is string resource L + 1.
  static constexpr int16_t kCancelTextList = 16000;       // "Cancel"
  static constexpr int16_t kResetTextList = 16002;        // "Reset"
  static constexpr int16_t kPixelDimensionsList = 16004;  // "Pixel Dimensions: "
  static constexpr int16_t kSizePatternList = 16006;      // "%s (was %s)"

  static constexpr int32_t kTextCapacity = 256;

  explicit ResizeDialog(const DialogOwner& dialogOwner);

  // Initialisation and reset.
  Result Init() override;
  void FillPopup(int32_t itemId, int32_t menuId, int32_t selectedIndex);
  void ClearPopup(int32_t itemId);
  void ShowLinkPictures(bool show);
  void ResetToInitialState();

  // Interactions: the notification handler and one handler per item. true
  // passes the notification on to the host's default handling.
  void Notify(NotifierRef notifier) override;
  bool OkClicked();
  bool CancelClicked();
  bool PixelWidthChanged();
  bool PixelWidthUnitChanged();
  bool PixelHeightChanged();
  bool PixelHeightUnitChanged();
  bool DocumentWidthChanged();
  bool DocumentWidthUnitChanged();
  bool DocumentHeightChanged();
  bool DocumentHeightUnitChanged();
  bool ResolutionChanged();
  bool ResolutionUnitChanged();
  bool StepValueChanged();
  bool StepUnitChanged();
  bool ConstrainChanged();
  bool FitChanged();

  void UpdateDocumentSizeFromPixels();
  void UpdatePixelsFromDocumentSize();

  // Memory readout in the caption of item 19.
  void UpdateMemoryReadout();
  void RedrawItem(int32_t itemId);

  // Key tracking, the modal run and drawing.
  bool Track(TrackerRef tracker) override;
  int32_t Modal(PluginRef pluginRef, const char* name, int32_t dialogId, int32_t style,
                int32_t options) override;
  void Draw(DrawerRef drawer) override;
  void SetItemTextFromList(ItemRef item, int16_t listId);

 private:
  void SetUpFloatEdit(int32_t itemId, int32_t decimals, double increment, double value);
  void SetUpStepEdit();
  void SelectPopupEntry(int32_t itemId, int32_t index);
  int32_t SelectedIndex(int32_t itemId) const;
  void SetFloatItem(int32_t itemId, double value);
  double FloatItem(int32_t itemId, double current) const;
  bool LengthUnitChanged(int32_t popupId, int32_t editId, double value, int32_t& unit,
                         const int32_t* kinds, const int32_t* precision, const double* increment,
                         int32_t count, double base);

  DialogOwner owner;
  bool resetMode;
  bool escapePressed;
  // The values, their units and their coupling. Only the handlers change
  // them: a field from its own item, the others through the coupling.
  ResizeDialogFields fields{};
  char previousSizeText[kTextCapacity]{};
};

}  // namespace tervane
