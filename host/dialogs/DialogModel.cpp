/*
 * Turns template styles and dialog units into item kinds and pixels, and keeps the value, text and
 * focus state of a dialog's items. Numeric input through the setters or typing meets in SetValue,
 * which clamps it, narrows it to the edit's type and has ShowValue rewrite the text. The number
 * and the text are separate state: text set directly leaves the number alone and lasts until the
 * value is next shown.
 */
#include "host/dialogs/DialogModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tervane::host {

namespace {

// Window styles that decide an item's kind.
constexpr uint32_t kButtonTypeMask = 0x0F;
constexpr uint32_t kPushButton = 0x00;
constexpr uint32_t kDefaultPushButton = 0x01;
constexpr uint32_t kCheckBox = 0x02;
constexpr uint32_t kAutoCheckBox = 0x03;
constexpr uint32_t kRadioButton = 0x04;
constexpr uint32_t kThreeState = 0x05;
constexpr uint32_t kAutoThreeState = 0x06;
constexpr uint32_t kGroupBox = 0x07;
constexpr uint32_t kAutoRadioButton = 0x09;
// Static types need five bits: a style of 0x13 cut to four bits would read as 0x03 and pass for an
// icon.
constexpr uint32_t kStaticTypeMask = 0x1F;
constexpr uint32_t kStaticIcon = 0x03;

// Pixels per four horizontal and per eight vertical dialog units.
constexpr int32_t kBaseUnitX = 6;
constexpr int32_t kBaseUnitY = 13;

// The product is taken in 64 bits so that a large coordinate cannot overflow before the division.
int32_t MulDivRounded(int32_t value, int32_t numerator, int32_t denominator) {
  const int64_t product = static_cast<int64_t>(value) * numerator;
  const int64_t half = denominator / 2;
  // Integer division truncates toward zero, so negatives are mirrored and halves round away from
  // zero: with 6 / 4, 7 gives (42 + 2) / 4 = 11 and -7 gives -11.
  return static_cast<int32_t>(product >= 0 ? (product + half) / denominator
                                           : -((-product + half) / denominator));
}

}  // namespace

const char* ItemKindName(ItemKind kind) {
  switch (kind) {
    case ItemKind::PushButton:
      return "push button";
    case ItemKind::DefaultButton:
      return "default button";
    case ItemKind::CheckBox:
      return "check box";
    case ItemKind::RadioButton:
      return "radio button";
    case ItemKind::GroupBox:
      return "group box";
    case ItemKind::StaticText:
      return "static text";
    case ItemKind::Icon:
      return "icon";
    case ItemKind::Edit:
      return "edit";
    case ItemKind::DropDownList:
      return "drop-down list";
    case ItemKind::ListBox:
      return "list box";
    case ItemKind::Other:
      return "other";
  }
  return "other";
}

// Only the masked type bits of the style count; the manual, automatic and three-state variants
// fold into one kind, so the kind alone does not tell whether a check box toggles itself.
ItemKind ItemKindOf(const DialogItemTemplate& item) {
  switch (item.itemClass) {
    case ItemClass::Button:
      switch (item.style & kButtonTypeMask) {
        case kPushButton:
          return ItemKind::PushButton;
        case kDefaultPushButton:
          return ItemKind::DefaultButton;
        case kCheckBox:
        case kAutoCheckBox:
        case kThreeState:
        case kAutoThreeState:
          return ItemKind::CheckBox;
        case kRadioButton:
        case kAutoRadioButton:
          return ItemKind::RadioButton;
        case kGroupBox:
          return ItemKind::GroupBox;
        // Button types not listed above count as push buttons.
        default:
          return ItemKind::PushButton;
      }
    case ItemClass::Static:
      return (item.style & kStaticTypeMask) == kStaticIcon ? ItemKind::Icon : ItemKind::StaticText;
    case ItemClass::Edit:
      return ItemKind::Edit;
    case ItemClass::ComboBox:
      return ItemKind::DropDownList;
    case ItemClass::ListBox:
      return ItemKind::ListBox;
    case ItemClass::ScrollBar:
    case ItemClass::Other:
      return ItemKind::Other;
  }
  return ItemKind::Other;
}

int32_t DialogUnitsToPixelsX(int32_t x) { return MulDivRounded(x, kBaseUnitX, 4); }
int32_t DialogUnitsToPixelsY(int32_t y) { return MulDivRounded(y, kBaseUnitY, 8); }

// Converts the edges, not the size, so items that touch in dialog units still touch in pixels.
// With x = 1 and width = 1 the edges are 2 and 3, one pixel apart, though a width of 1 converted
// alone gives 2.
DialogRect DialogUnitsToPixels(int32_t x, int32_t y, int32_t width, int32_t height) {
  return DialogRect{DialogUnitsToPixelsX(x), DialogUnitsToPixelsY(y),
                    DialogUnitsToPixelsX(x + width), DialogUnitsToPixelsY(y + height)};
}

std::string FormatNumber(double value, int32_t decimals) {
  const int precision = std::clamp(decimals, 0, 20);
  // Wide enough for the largest double in fixed notation with 20 decimals.
  char text[400];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
  if (error != std::errc()) return {};
  return std::string(text, end);
}

// Compares addresses, so entries with equal text stay distinct.
int32_t DialogList::IndexOf(const ListEntry& entry) const {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].get() == &entry) return static_cast<int32_t>(i);
  }
  return -1;
}

ListEntry* DialogList::Selected() const {
  if (selected < 0 || selected >= static_cast<int32_t>(entries.size())) return nullptr;
  return entries[static_cast<size_t>(selected)].get();
}

// The minimum is tested last so that it wins over a smaller maximum: 7 with minimum 10 and maximum
// 5 becomes 5, then 10.
double NumericValue::Clamp(double v) const {
  if (v > maximum) v = maximum;
  if (v < minimum) v = minimum;
  return v;
}

// Group boxes are left out although they come from the same window class.
bool DialogItem::IsButton() const {
  return kind == ItemKind::PushButton || kind == ItemKind::DefaultButton ||
         kind == ItemKind::CheckBox || kind == ItemKind::RadioButton;
}

bool DialogItem::SetFloat(float value) {
  if (std::isnan(value)) return false;
  SetValue(value, false);
  return true;
}

void DialogItem::SetInteger(int32_t value) { SetValue(value, true); }

void DialogItem::SetValue(double value, bool integer) {
  number.integer = integer;
  number.hasValue = true;
  double kept = number.Clamp(value);
  // A bound set through the float entries is a float, one set through the
  // integer entries an integer; the kept value takes the edit's own type.
  if (integer) {
    // A fractional bound can leave a fraction here, and a bound beyond 32 bits a value too large
    // for an integer edit: a minimum of 3e9 ends as 2147483647.
    kept = std::clamp(std::nearbyint(kept), static_cast<double>(INT32_MIN),
                      static_cast<double>(INT32_MAX));
  } else {
    kept = static_cast<float>(kept);
  }
  number.value = kept;
  ShowValue();
}

void DialogItem::SetMinimum(double value) {
  number.minimum = value;
  // Clamps the value already kept, not the one first set: 50 cut to 20 by a maximum stays 20 when
  // the maximum is raised again. Without a value, the item's text is left alone.
  if (number.hasValue) SetValue(number.value, number.integer);
}

void DialogItem::SetMaximum(double value) {
  number.maximum = value;
  if (number.hasValue) SetValue(number.value, number.integer);
}

void DialogItem::SetDecimals(int32_t decimals) {
  number.decimals = decimals;
  // Only the text changes; the value keeps its full precision.
  ShowValue();
}

float DialogItem::FloatValue() const { return static_cast<float>(number.value); }

int32_t DialogItem::IntegerValue() const {
  const double rounded = std::round(number.value);
  // Clamped before the cast, because converting a double outside the integer range is undefined.
  return static_cast<int32_t>(
      std::clamp(rounded, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

void DialogItem::SetText(std::string value) {
  text = std::move(value);
  textSelected = false;
}

double DialogItem::Type(double value) {
  if (number.integer) {
    // Rounded here because SetValue's nearbyint, in the default rounding mode, takes halves to the
    // even number: a typed 2.5 becomes 3, not 2.
    SetValue(std::round(value), true);
  } else {
    SetValue(static_cast<float>(value), false);
  }
  textSelected = false;
  return number.value;
}

std::string DialogItem::ShownText() const {
  if (list) {
    const ListEntry* entry = list->Selected();
    return entry ? entry->text : std::string();
  }
  return text;
}

void DialogItem::ShowValue() {
  // Until a value is set, the item keeps its own text.
  if (!number.hasValue) return;
  text = FormatNumber(number.value, number.decimals);
  textSelected = false;
}

DialogItem* Dialog::ItemById(int32_t id) const {
  for (const auto& item : items) {
    if (item->id == id) return item.get();
  }
  return nullptr;
}

void Dialog::SetFocus(DialogItem* item) {
  // Only an item losing the focus drops its text selection; focusing the same item again keeps it.
  // Null leaves no item focused.
  if (focus && focus != item) focus->textSelected = false;
  focus = item;
}

}  // namespace tervane::host
