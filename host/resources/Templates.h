// The plug-in's user-interface resources, decoded: dialog templates, menus,
// string-table entries and icons. The decoders check every length against the
// bytes they are given and throw ResourceFormatError rather than read past
// the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/core/ResourceSource.h"
#include "host/resources/ResourceFormatError.h"

namespace tervane::host {

// The predefined window classes a template can name by ordinal.
enum class ItemClass { Button, Edit, Static, ListBox, ScrollBar, ComboBox, Other };

struct DialogItemTemplate {
  int32_t id = 0;  // the template's 16-bit ID widened with its sign: 0xFFFF is -1
  ItemClass itemClass = ItemClass::Other;
  std::string className;  // the class's name ("BUTTON", "EDIT", ...), or the template's own
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string text;                             // empty when the title is an ordinal
  std::optional<uint16_t> textOrdinal;          // resource ID of an icon item's image
};

struct DialogTemplate {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string title;
  uint16_t pointSize = 0;  // present when the style has DS_SETFONT
  std::string faceName;
  std::vector<DialogItemTemplate> items;  // in template (tab) order
};

struct MenuEntryTemplate {
  uint16_t id = 0;
  std::string text;
};

// A menu resource holding one popup, as the unit menus do.
struct MenuTemplate {
  std::string popupTitle;
  std::vector<MenuEntryTemplate> entries;
};

// A decoded icon image: width × height pixels, rows from the top,
// 0xAARRGGBB; fully transparent pixels have alpha 0.
struct IconImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;  // of the stored image (4 for 16 colours)
  std::vector<uint32_t> pixels;
};

// One entry of an icon group (RT_GROUP_ICON): what the image is and the ID of
// its RT_ICON resource.
struct IconGroupEntry {
  int32_t width = 0;  // 0 in the group means 256
  int32_t height = 0;
  uint8_t colourCount = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t bytesInResource = 0;
  uint16_t id = 0;
};

// Standard (DLGTEMPLATE) and extended (DLGTEMPLATEEX) dialog templates.
DialogTemplate ParseDialogTemplate(std::span<const uint8_t> bytes);
// A standard menu template holding one popup.
MenuTemplate ParseMenuTemplate(std::span<const uint8_t> bytes);
// Slot `slot` (0-15) of a string-table block; nullopt for an empty slot.
std::optional<std::string> ParseStringTableEntry(std::span<const uint8_t> block, unsigned slot);
std::vector<IconGroupEntry> ParseIconGroup(std::span<const uint8_t> bytes);
// An RT_ICON image: BITMAPINFOHEADER, palette, colour rows and mask rows.
IconImage ParseIconImage(std::span<const uint8_t> bytes);

// Looks the templates up in a resource source; nullopt when absent, throws
// ResourceFormatError when present but malformed.
std::optional<DialogTemplate> LoadDialogTemplate(const ResourceSource& source, uint16_t id,
                                                 uint16_t language = kLanguageEnglishUS);
std::optional<MenuTemplate> LoadMenuTemplate(const ResourceSource& source, uint16_t id,
                                             uint16_t language = kLanguageEnglishUS);
// String-table entry `id` (block id / 16 + 1, slot id % 16), as 8-bit text.
std::optional<std::string> LoadString(const ResourceSource& source, uint16_t id,
                                      uint16_t language = kLanguageEnglishUS);
// The first image of icon group `groupId`.
std::optional<IconImage> LoadIcon(const ResourceSource& source, uint16_t groupId,
                                  uint16_t language = kLanguageEnglishUS);

}  // namespace tervane::host
