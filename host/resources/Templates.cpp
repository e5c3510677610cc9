/*
 * Decodes dialog, menu, string table and icon resources from their binary layouts into plain
 * structures. The Parse functions work on bytes alone and read them in order through a ByteReader,
 * so a field that is not kept still has to be read or skipped for the next one to be found. The
 * Load functions look the bytes up in a ResourceSource, return nullopt when the resource is
 * absent, and run the parser inside Decode, which puts the resource's kind, ID and language in
 * front of a format error. Absence and malformed data therefore reach the caller by different
 * routes.
 */
#include "host/resources/Templates.h"

#include <array>

#include "host/resources/ByteReader.h"

namespace tervane::host {

namespace {

// Decides whether the template holds font fields at all; reading them without this bit would
// consume the start of the first item.
constexpr uint32_t kDsSetFont = 0x40;

constexpr uint16_t kMfPopup = 0x10;
// Marks the last entry of its menu level. The template stores no entry count, so this bit is what
// ends the loop in ParseMenuTemplate.
constexpr uint16_t kMfEnd = 0x80;

struct ClassName {
  uint16_t ordinal;
  ItemClass itemClass;
  const char* name;
};

// Names must be upper case, because SameAsciiNoCase folds its first argument and not this one.
constexpr std::array<ClassName, 6> kClasses = {{
    {0x80, ItemClass::Button, "BUTTON"},
    {0x81, ItemClass::Edit, "EDIT"},
    {0x82, ItemClass::Static, "STATIC"},
    {0x83, ItemClass::ListBox, "LISTBOX"},
    {0x84, ItemClass::ScrollBar, "SCROLLBAR"},
    {0x85, ItemClass::ComboBox, "COMBOBOX"},
}};

bool SameAsciiNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (x != b[i]) return false;
  }
  // Both must end together, so "EDITX" and "EDI" do not match "EDIT".
  return i == a.size() && b[i] == '\0';
}

// A field that is either absent (0x0000), an ordinal (0xFFFF, number) or a
// zero-terminated UTF-16 string.
struct NameOrOrdinal {
  std::optional<uint16_t> ordinal;
  std::string text;
};

NameOrOrdinal ReadNameOrOrdinal(ByteReader& in, const char* field) {
  size_t start = in.Offset();
  uint16_t first = in.U16(field);
  if (first == 0xFFFF) return NameOrOrdinal{in.U16(field), {}};
  // The zero just read is the whole field, so nothing is left to consume. The result has no
  // ordinal and an empty text.
  if (first == 0x0000) return NameOrOrdinal{};
  in.Seek(start, field);
  return NameOrOrdinal{std::nullopt, in.Utf16String(field)};
}

// Fills both itemClass and className from either form. The ordinal 0x80 gives Button and "BUTTON";
// the text "Button" gives Button as well but keeps its own spelling. A text outside the table
// becomes Other, while an unknown ordinal is refused, since there is no name to keep for it.
void ReadItemClass(ByteReader& in, DialogItemTemplate& item) {
  size_t at = in.Offset();
  NameOrOrdinal cls = ReadNameOrOrdinal(in, "item class");
  if (cls.ordinal) {
    for (const auto& known : kClasses) {
      if (known.ordinal == *cls.ordinal) {
        item.itemClass = known.itemClass;
        item.className = known.name;
        return;
      }
    }
    in.FailAt(at, "unknown predefined class ordinal " + std::to_string(*cls.ordinal));
  }
  if (cls.text.empty()) in.FailAt(at, "an item has no class");
  item.className = cls.text;
  item.itemClass = ItemClass::Other;
  for (const auto& known : kClasses) {
    if (SameAsciiNoCase(cls.text, known.name)) item.itemClass = known.itemClass;
  }
}

// An item given by ordinal, such as a static that shows an icon, has textOrdinal set and an empty
// text.
void ReadItemText(ByteReader& in, DialogItemTemplate& item) {
  NameOrOrdinal text = ReadNameOrOrdinal(in, "item text");
  item.text = text.text;
  item.textOrdinal = text.ordinal;
}

void SkipCreationData(ByteReader& in) {
  uint16_t count = in.U16("creation data size");
  in.Skip(count, "creation data");
}

// Reads the older layout: style before extended style, 16-bit item IDs and no help IDs. The item
// count comes well before the items, so it is held until the title and font have been passed.
DialogTemplate ParseStandardDialog(ByteReader& in) {
  DialogTemplate dialog;
  dialog.style = in.U32("dialog style");
  dialog.exStyle = in.U32("dialog extended style");
  uint16_t count = in.U16("number of items");
  dialog.x = in.I16("dialog x");
  dialog.y = in.I16("dialog y");
  dialog.width = in.I16("dialog width");
  dialog.height = in.I16("dialog height");
  // The menu and class are not kept, but they vary in length and must be read to reach the title.
  ReadNameOrOrdinal(in, "dialog menu");
  ReadNameOrOrdinal(in, "dialog class");
  dialog.title = in.Utf16String("dialog title");
  if (dialog.style & kDsSetFont) {
    dialog.pointSize = in.U16("font size");
    dialog.faceName = in.Utf16String("font name");
  }
  for (uint16_t i = 0; i < count; ++i) {
    // Items start on a multiple of four, counted from the start of the template. The strings and
    // creation data before them can end elsewhere, and without this step the fields would be read
    // from the padding.
    in.AlignForward(4);
    DialogItemTemplate item;
    item.style = in.U32("item style");
    item.exStyle = in.U32("item extended style");
    item.x = in.I16("item x");
    item.y = in.I16("item y");
    item.width = in.I16("item width");
    item.height = in.I16("item height");
    // Read as signed, so 0xFFFF gives -1, as 0xFFFFFFFF does in the extended form.
    item.id = in.I16("item ID");
    ReadItemClass(in, item);
    ReadItemText(in, item);
    SkipCreationData(in);
    dialog.items.push_back(std::move(item));
  }
  return dialog;
}

// Differs from the standard form in ways that matter to the read order: the extended style comes
// before the style, for the dialog and for its items, help IDs are present, the font has three
// more fields, and item IDs are 32 bits wide.
DialogTemplate ParseExtendedDialog(ByteReader& in) {
  DialogTemplate dialog;
  in.U16("dialog version");
  in.U16("dialog signature");
  in.U32("help ID");
  dialog.exStyle = in.U32("dialog extended style");
  dialog.style = in.U32("dialog style");
  uint16_t count = in.U16("number of items");
  dialog.x = in.I16("dialog x");
  dialog.y = in.I16("dialog y");
  dialog.width = in.I16("dialog width");
  dialog.height = in.I16("dialog height");
  ReadNameOrOrdinal(in, "dialog menu");
  ReadNameOrOrdinal(in, "dialog class");
  dialog.title = in.Utf16String("dialog title");
  if (dialog.style & kDsSetFont) {
    dialog.pointSize = in.U16("font size");
    // Weight, italic and character set exist in this form alone and are dropped, but they stand
    // between the size and the face name.
    in.U16("font weight");
    in.U8("font italic");
    in.U8("font character set");
    dialog.faceName = in.Utf16String("font name");
  }
  for (uint16_t i = 0; i < count; ++i) {
    in.AlignForward(4);
    DialogItemTemplate item;
    in.U32("item help ID");
    item.exStyle = in.U32("item extended style");
    item.style = in.U32("item style");
    item.x = in.I16("item x");
    item.y = in.I16("item y");
    item.width = in.I16("item width");
    item.height = in.I16("item height");
    item.id = in.I32("item ID");
    ReadItemClass(in, item);
    ReadItemText(in, item);
    SkipCreationData(in);
    dialog.items.push_back(std::move(item));
  }
  return dialog;
}

std::string Describe(const char* kind, uint16_t id, uint16_t language) {
  return std::string(kind) + " " + std::to_string(id) + " (language " + std::to_string(language) +
         ")";
}

// Decoding errors name the resource they come from.
template <typename Fn>
auto Decode(const char* kind, uint16_t id, uint16_t language, Fn&& fn) {
  try {
    return fn();
  } catch (const ResourceFormatError& e) {
    throw ResourceFormatError(Describe(kind, id, language) + ": " + e.what());
  }
}

}  // namespace

DialogTemplate ParseDialogTemplate(std::span<const uint8_t> bytes) {
  ByteReader in(bytes, "dialog template");
  // The extended form starts with version 1 and signature 0xFFFF, stored as 01 00 FF FF. A
  // standard template has its style in these four bytes. Nothing is consumed by the test, so
  // either parser starts at offset 0.
  if (bytes.size() >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF) {
    return ParseExtendedDialog(in);
  }
  return ParseStandardDialog(in);
}

MenuTemplate ParseMenuTemplate(std::span<const uint8_t> bytes) {
  ByteReader in(bytes, "menu template");
  uint16_t version = in.U16("menu version");
  uint16_t headerSize = in.U16("menu header size");
  if (version != 0) {
    in.FailAt(
        0, "menu template version " + std::to_string(version) + " is not a standard menu template");
  }
  // The header size counts the bytes between these two fields and the first item.
  in.Skip(headerSize, "menu header");

  MenuTemplate menu;
  size_t top = in.Offset();
  uint16_t flags = in.U16("menu item flags");
  // Accepts one shape: a single popup at the top level, so its flags must have both 0x10 and 0x80
  // set. A popup item has no ID field, which is why its title follows the flags directly.
  if ((flags & kMfPopup) == 0) in.FailAt(top, "the menu does not begin with a popup");
  if ((flags & kMfEnd) == 0) in.FailAt(top, "the menu holds more than one popup");
  menu.popupTitle = in.Utf16String("popup title");
  for (;;) {
    size_t at = in.Offset();
    uint16_t entryFlags = in.U16("menu item flags");
    // Tested before the ID is read, because a nested popup has none and its title would be taken
    // for one.
    if (entryFlags & kMfPopup) in.FailAt(at, "a popup inside the popup");
    MenuEntryTemplate entry;
    entry.id = in.U16("menu item ID");
    entry.text = in.Utf16String("menu item text");
    menu.entries.push_back(std::move(entry));
    // The last entry is stored before the loop ends. If no entry has the end bit, the reader runs
    // out of bytes and refuses the template.
    if (entryFlags & kMfEnd) break;
  }
  return menu;
}

// A block holds 16 strings, each a length in UTF-16 units followed by that many units without a
// terminator. Reaching a slot means stepping over the ones before it.
std::optional<std::string> ParseStringTableEntry(std::span<const uint8_t> block, unsigned slot) {
  if (slot > 15)
    throw ResourceFormatError("string table: slot " + std::to_string(slot) + " is not 0-15");
  ByteReader in(block, "string table block");
  for (unsigned i = 0;; ++i) {
    uint16_t length = in.U16("string length");
    if (i == slot) {
      // An unused slot is stored as length 0, so an empty string and a missing one cannot be told
      // apart; both give nullopt.
      if (length == 0) return std::nullopt;
      return in.Utf16Chars(length, "string");
    }
    // The length counts 2-byte units: a string of length 3 is passed by skipping 6 bytes.
    in.Skip(size_t{length} * 2, "string");
  }
}

std::vector<IconGroupEntry> ParseIconGroup(std::span<const uint8_t> bytes) {
  ByteReader in(bytes, "icon group");
  if (in.U16("reserved") != 0) in.FailAt(0, "reserved field is not 0");
  if (in.U16("resource type") != 1) in.FailAt(2, "not an icon group (type is not 1)");
  uint16_t count = in.U16("number of images");
  // LoadIcon takes the first entry without a check and relies on this refusal.
  if (count == 0) in.FailAt(4, "the group holds no image");
  std::vector<IconGroupEntry> entries;
  for (uint16_t i = 0; i < count; ++i) {
    IconGroupEntry e;
    e.width = in.U8("image width");
    e.height = in.U8("image height");
    // The size is stored in one byte, which cannot hold 256, so 0 stands for it.
    if (e.width == 0) e.width = 256;
    if (e.height == 0) e.height = 256;
    e.colourCount = in.U8("colour count");
    in.U8("reserved");
    e.planes = in.U16("planes");
    e.bitCount = in.U16("bits per pixel");
    e.bytesInResource = in.U32("image size");
    e.id = in.U16("image ID");
    entries.push_back(e);
  }
  return entries;
}

// Decodes an uncompressed bitmap icon into 32-bit ARGB pixels, top row first. The data is a
// header, a palette for 1, 4 or 8 bits per pixel, the colour rows and then a 1-bit mask. The
// limits checked below keep the later size arithmetic small.
IconImage ParseIconImage(std::span<const uint8_t> bytes) {
  ByteReader in(bytes, "icon image");
  if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
      bytes[3] == 'G') {
    in.FailAt(0, "PNG-compressed icon images are not read");
  }
  uint32_t headerSize = in.U32("header size");
  int32_t width = in.I32("width");
  int32_t doubleHeight = in.I32("height");
  uint16_t planes = in.U16("planes");
  uint16_t bpp = in.U16("bits per pixel");
  uint32_t compression = in.U32("compression");
  in.U32("image size");
  in.Skip(8, "resolution");
  uint32_t coloursUsed = in.U32("colours used");
  if (headerSize < 40) in.FailAt(0, "header size " + std::to_string(headerSize) + " is below 40");
  if (width < 1 || width > 256) in.FailAt(4, "width " + std::to_string(width) + " is not 1-256");
  // The stored height counts colour rows and mask rows together, so a 32-pixel icon has 64 here;
  // an odd value cannot be halved.
  if (doubleHeight < 2 || doubleHeight > 512 || doubleHeight % 2 != 0) {
    in.FailAt(8, "height " + std::to_string(doubleHeight) +
                     " is not twice an icon height of 1-256 (colour rows and mask rows)");
  }
  if (planes != 1) in.FailAt(12, "planes is not 1");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) {
    in.FailAt(14, "unsupported bits per pixel " + std::to_string(bpp));
  }
  if (compression != 0) in.FailAt(16, "compressed icon images are not read");
  int32_t height = doubleHeight / 2;

  uint32_t paletteSize = 0;
  if (bpp <= 8) {
    uint32_t full = 1u << bpp;
    // Zero colours used means the full palette, 16 entries at 4 bits per pixel. A smaller count is
    // accepted, which is why pixel indexes are tested against the palette below.
    paletteSize = coloursUsed == 0 ? full : coloursUsed;
    if (paletteSize > full) {
      in.FailAt(32, std::to_string(coloursUsed) + " colours used for " + std::to_string(bpp) +
                        " bits per pixel");
    }
  }
  // Goes by the stated header size, which also passes the rest of the 40-byte header and a longer
  // one's extra fields. Above 8 bits per pixel no palette is read and the colour rows start here.
  in.Seek(headerSize, "palette");
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < paletteSize; ++i) {
    uint8_t b = in.U8("palette blue");
    uint8_t g = in.U8("palette green");
    uint8_t r = in.U8("palette red");
    in.U8("palette reserved");
    // Entries are stored blue, green, red, reserved. The reserved byte is not alpha, so the colour
    // is made opaque.
    palette.push_back(0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b);
  }

  // Rows are padded to a multiple of 4 bytes. At width 17 and 4 bits per pixel a row has 68 bits,
  // so (68 + 31) / 32 * 4 = 12 bytes; its mask row has 17 bits and takes 4.
  size_t colourStride = (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
  size_t maskStride = (static_cast<size_t>(width) + 31) / 32 * 4;
  // Both blocks are taken at full length before the loop, so the raw row pointers below stay
  // inside them.
  auto colours = in.Bytes(colourStride * static_cast<size_t>(height), "colour rows");
  auto mask = in.Bytes(maskStride * static_cast<size_t>(height), "mask rows");

  IconImage image;
  image.width = width;
  image.height = height;
  image.bitsPerPixel = bpp;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    // Bitmaps are stored from the bottom row up.
    size_t stored = static_cast<size_t>(height - 1 - y);
    const uint8_t* row = colours.data() + stored * colourStride;
    const uint8_t* maskRow = mask.data() + stored * maskStride;
    for (int32_t x = 0; x < width; ++x) {
      size_t ux = static_cast<size_t>(x);
      uint32_t argb = 0;
      if (bpp <= 8) {
        size_t bit = ux * bpp;
        // The leftmost pixel is in the high bits of a byte. At 4 bits per pixel, x = 2 starts at
        // bit 8 and takes the high half of byte 1 (shift 4), and x = 3 takes the low half (shift
        // 0). Since 1, 4 and 8 divide 8, a pixel does not cross a byte.
        uint32_t index = (uint32_t{row[bit / 8]} >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (index >= palette.size()) {
          in.Fail("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") uses colour " +
                  std::to_string(index) + " of a palette of " + std::to_string(palette.size()));
        }
        argb = palette[index];
      } else if (bpp == 24) {
        const uint8_t* p = row + ux * 3;
        argb = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      } else {
        const uint8_t* p = row + ux * 4;
        // Here the fourth byte is the pixel's own alpha and is kept, unlike the 24-bit case, where
        // alpha is set to 0xFF.
        argb = (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      }
      bool transparent = (maskRow[ux / 8] >> (7 - ux % 8)) & 1;
      // A set mask bit clears the alpha and leaves the colour, whatever alpha the pixel had
      // before.
      if (transparent) argb &= 0x00FFFFFFu;
      image.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + ux] = argb;
    }
  }
  return image;
}

std::optional<DialogTemplate> LoadDialogTemplate(const ResourceSource& source, uint16_t id,
                                                 uint16_t language) {
  auto bytes =
      source.Find(ResourceName::Number(resource_type::kDialog), ResourceName::Number(id), language);
  if (!bytes) return std::nullopt;
  return Decode("dialog", id, language, [&] { return ParseDialogTemplate(*bytes); });
}

std::optional<MenuTemplate> LoadMenuTemplate(const ResourceSource& source, uint16_t id,
                                             uint16_t language) {
  auto bytes =
      source.Find(ResourceName::Number(resource_type::kMenu), ResourceName::Number(id), language);
  if (!bytes) return std::nullopt;
  return Decode("menu", id, language, [&] { return ParseMenuTemplate(*bytes); });
}

std::optional<std::string> LoadString(const ResourceSource& source, uint16_t id,
                                      uint16_t language) {
  // Blocks are numbered from 1: string 100 is in block 100 / 16 + 1 = 7, at slot 100 % 16 = 4.
  uint16_t block = static_cast<uint16_t>(id / 16 + 1);
  auto bytes = source.Find(ResourceName::Number(resource_type::kString),
                           ResourceName::Number(block), language);
  if (!bytes) return std::nullopt;
  // The error names the string's ID, not the block's. The result is also nullopt when the block
  // exists but the slot is empty.
  return Decode("string", id, language, [&] { return ParseStringTableEntry(*bytes, id % 16); });
}

std::optional<IconImage> LoadIcon(const ResourceSource& source, uint16_t groupId,
                                  uint16_t language) {
  auto group = source.Find(ResourceName::Number(resource_type::kGroupIcon),
                           ResourceName::Number(groupId), language);
  if (!group) return std::nullopt;
  return Decode("icon group", groupId, language, [&] {
    auto entries = ParseIconGroup(*group);
    // The first image of the group is used, with no choice by size or colour depth.
    uint16_t imageId = entries.front().id;
    auto image = source.Find(ResourceName::Number(resource_type::kIcon),
                             ResourceName::Number(imageId), language);
    // A missing group gives nullopt, but a group that names a missing image is malformed and
    // throws. The image is looked up in the group's language.
    if (!image) {
      throw ResourceFormatError("its image, icon " + std::to_string(imageId) + ", is missing");
    }
    return ParseIconImage(*image);
  });
}

}  // namespace tervane::host
