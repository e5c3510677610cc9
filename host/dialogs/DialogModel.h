// The dialog manager's model of a dialog: what a dialog and each of its items
// hold, independent of how they are shown. The headless backend shows them
// nowhere; a backend with real controls mirrors this model into them.
//
// Conventions of the model:
//  - Rectangles are pixels in the dialog's own coordinates. Template dialog
//    units map to pixels as with an 8-point "MS Sans Serif" dialog font, whose
//    base units are 6 × 13 pixels: x × 6 / 4 and y × 13 / 8, rounded to nearest
//    (the rounding a Win32 dialog uses when it maps its template).
//  - A numeric edit holds one value, set through the float or the integer
//    entries; the last value setter decides which it is. Float values are kept
//    as 32-bit floats, integer values as 32-bit integers (both fit a double
//    exactly). Every value set, and every change of the minimum or maximum,
//    keeps the value within [minimum, maximum]; should the minimum exceed the
//    maximum, the minimum wins. The text an edit shows is its value with its
//    number of decimals, rounded to nearest.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/resources/Templates.h"
#include "hostapi/DialogSuites.h"

namespace tervane::host {

enum class ItemKind {
  PushButton,
  DefaultButton,
  CheckBox,
  RadioButton,
  GroupBox,
  StaticText,
  Icon,
  Edit,
  DropDownList,
  ListBox,
  Other,
};

const char* ItemKindName(ItemKind kind);

// The kind a template item makes, from its window class and style.
ItemKind ItemKindOf(const DialogItemTemplate& item);

// Dialog units to pixels, as described above.
int32_t DialogUnitsToPixelsX(int32_t x);
int32_t DialogUnitsToPixelsY(int32_t y);
DialogRect DialogUnitsToPixels(int32_t x, int32_t y, int32_t width, int32_t height);

// `value` with `decimals` places (0 to 20; others are taken as the nearer
// bound), rounded to nearest, with a point; the same text as "%.*f".
std::string FormatNumber(double value, int32_t decimals);

class DialogList;
class DialogItem;

struct ListEntry {
  EntryRef ref{};
  DialogList* list = nullptr;
  uint16_t menuItemId = 0;
  std::string text;
};

class DialogList {
 public:
  ListRef ref{};
  DialogItem* item = nullptr;
  std::vector<std::unique_ptr<ListEntry>> entries;
  int32_t selected = -1;  // index of the selected entry, -1 for none

  int32_t IndexOf(const ListEntry& entry) const;
  ListEntry* Selected() const;
};

struct NumericValue {
  static constexpr double kUnbounded = std::numeric_limits<double>::infinity();

  bool integer = false;   // the last value was set through the integer entries
  bool hasValue = false;  // once set, the item's text shows the value
  double value = 0.0;
  double minimum = -kUnbounded;
  double maximum = kUnbounded;
  float increment = 1.0f;
  int32_t decimals = 0;

  double Clamp(double v) const;
};

class Dialog;

class DialogItem {
 public:
  ItemRef ref{};
  Dialog* dialog = nullptr;
  int32_t id = 0;
  ItemKind kind = ItemKind::Other;
  bool autoCheck = false;  // a check box that toggles itself when clicked
  uint32_t style = 0;
  DialogRect bounds{};
  std::string text;
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  bool textSelected = false;  // the whole text is selected
  int32_t units = 0;
  std::optional<uint16_t> iconId;  // an icon item's image resource
  int32_t iconWidth = 0;           // 0 × 0 when the plug-in has no such icon
  int32_t iconHeight = 0;
  NumericValue number;
  std::unique_ptr<DialogList> list;  // drop-down lists and list boxes

  bool IsButton() const;

  // Value setters of the item suite: the value is kept within the bounds and
  // shown. NaN is not a value: SetFloat answers false and changes nothing.
  bool SetFloat(float value);
  void SetInteger(int32_t value);
  void SetMinimum(double value);
  void SetMaximum(double value);
  void SetDecimals(int32_t decimals);
  float FloatValue() const;
  int32_t IntegerValue() const;  // a float value rounded to nearest
  // The text shown; a numeric edit's value changes only through the value
  // setters and typing.
  void SetText(std::string value);

  // The user typed `value` into the edit: an integer edit takes it rounded
  // to nearest; then as SetFloat or SetInteger. Answers the value the edit
  // now holds.
  double Type(double value);

  // The text the item shows: a list shows its selected entry.
  std::string ShownText() const;

 private:
  void SetValue(double value, bool integer);
  void ShowValue();
};

struct DrawnText {
  std::string text;
  DialogRect rect{};
  int32_t justify = 0;  // the drawer entry that drew it: 0 left, 1 centred, 2 right
};

// One call of the draw procedure (or of the default drawing).
struct PaintRecord {
  std::string reason;  // "open" for the first paint, "update" after an invalidation
  DialogRect area{};
  bool defaultDrawn = false;
  std::vector<DrawnText> texts;
};

struct DialogRun;

class Dialog {
 public:
  DialogRef ref{};
  PluginRef plugin{};
  int32_t resourceId = 0;
  std::string name;
  int32_t style = 0;
  int32_t options = 0;
  std::string title;
  DialogRect localRect{};

  void* userData = nullptr;
  uint32_t eventMask = 0;
  int32_t defaultItemId = dialog::kOkItem;
  int32_t cancelItemId = dialog::kCancelItem;
  DialogDrawProc drawProc = nullptr;
  DialogTrackProc trackProc = nullptr;
  DialogNotifyProc notifyProc = nullptr;
  DialogDestroyProc destroyProc = nullptr;

  std::vector<std::unique_ptr<DialogItem>> items;  // in template (tab) order
  DialogItem* focus = nullptr;

  bool modal = false;
  bool shown = false;  // the init procedure has accepted the dialog
  bool ended = false;  // a modal run has been told to end
  int32_t endItemId = 0;
  DialogRun* run = nullptr;  // the modal run, if any

  std::optional<DialogRect> invalid;
  bool painting = false;
  std::vector<PaintRecord> paints;

  int32_t callbackDepth = 0;    // procedures of this dialog in progress
  bool destroyPending = false;  // destroyed from one of its procedures
  bool disposing = false;       // its destroy procedure is running

  // The first item with that ID, or null.
  DialogItem* ItemById(int32_t id) const;
  void SetFocus(DialogItem* item);
};

// The transient references handed to the plug-in's procedures: valid only
// during the call they are passed to.
struct Notifier {
  NotifierRef ref{};
  Dialog* dialog = nullptr;
  DialogItem* item = nullptr;
  std::string type;
};

struct Tracker {
  TrackerRef ref{};
  Dialog* dialog = nullptr;
  int32_t action = 0;
  uint32_t modifiers = 0;
  uint16_t character = 0;
};

struct Drawer {
  DrawerRef ref{};
  Dialog* dialog = nullptr;
  PaintRecord* paint = nullptr;
};

}  // namespace tervane::host
