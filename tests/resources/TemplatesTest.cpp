// The decoders of dialog templates, menus, string blocks and icons on
// hand-made bytes: the forms the plug-in's own resources do not show, and the
// refusals.
#include <gtest/gtest.h>

#include <functional>

#include "host/resources/Templates.h"
#include "tests/resources/ResourceTestSupport.h"

namespace tervane::test {
namespace {

using host::ItemClass;
using host::ResourceFormatError;
using host::ResourceName;

// Passes only when `decode` throws ResourceFormatError and its text contains `fragment`, so a
// refusal for the wrong reason fails too. An exception of another type is not caught here. Both
// failures are non-fatal, so a loop over cases goes on to the next one.
void ExpectRefused(const std::function<void()>& decode, const std::string& fragment) {
  try {
    decode();
    ADD_FAILURE() << "accepted; expected a refusal mentioning \"" << fragment << "\"";
  } catch (const ResourceFormatError& e) {
    EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
  }
}

// The bytes come back as a vector of their own and outlive the local ResFile. A resource that is
// absent in language 1033 makes `value()` throw, which fails the test before a decoder sees
// anything.
std::vector<uint8_t> Resource(uint16_t type, uint16_t id) {
  host::ResFile res(FileBytes(kResFilePath));
  return res.Find(ResourceName::Number(type), ResourceName::Number(id), 1033).value();
}

TEST(Templates, EveryProperPrefixOfThePluginsTemplatesIsRefused) {
  struct Case {
    const char* name;
    uint16_t type;
    uint16_t id;
    std::function<void(std::span<const uint8_t>)> decode;
  };
  // The string block is asked for slot 15, the last one, because the decoder must then walk over
  // every slot before it. With an earlier slot, a cut behind that slot could go unnoticed.
  const std::vector<Case> cases = {
      {"dialog 16000", host::resource_type::kDialog, 16000,
       [](auto b) { host::ParseDialogTemplate(b); }},
      {"dialog 16001", host::resource_type::kDialog, 16001,
       [](auto b) { host::ParseDialogTemplate(b); }},
      {"menu 16000", host::resource_type::kMenu, 16000, [](auto b) { host::ParseMenuTemplate(b); }},
      {"menu 16003", host::resource_type::kMenu, 16003, [](auto b) { host::ParseMenuTemplate(b); }},
      {"string block 1001", host::resource_type::kString, 1001,
       [](auto b) { host::ParseStringTableEntry(b, 15); }},
      {"icon group 16000", host::resource_type::kGroupIcon, 16000,
       [](auto b) { host::ParseIconGroup(b); }},
      {"icon 1", host::resource_type::kIcon, 1, [](auto b) { host::ParseIconImage(b); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = Resource(c.type, c.id);
    // The whole resource must decode first; otherwise a decoder that refused everything would pass
    // the loop below.
    EXPECT_NO_THROW(c.decode(bytes));
    // Starts with no bytes at all and stops one short of the full size, so a resource of n bytes
    // gives n refusals. This also demands that the decoder needs the very last byte: ignored
    // trailing bytes would let a prefix through.
    for (size_t length = 0; length < bytes.size(); ++length) {
      EXPECT_THROW(c.decode(std::span<const uint8_t>(bytes).first(length)), ResourceFormatError)
          << length << " of " << bytes.size();
    }
  }
}

TEST(Templates, ExtendedDialogTemplateIsReadInItsOwnFieldOrder) {
  // DLGTEMPLATEEX puts the extended style before the style, and an item's
  // 32-bit ID after its rectangle.
  // clang-format off
  auto bytes = Bytes()
                   .U16(1).U16(0xFFFF).U32(0)  // version, signature, help ID
                   .U32(0x00000100)            // extended style
                   .U32(0x80C800C0)            // style, with DS_SETFONT
                   .U16(1)                     // items
                   .U16(1).U16(2).U16(300).U16(200)
                   .U16(0).U16(0)              // no menu, default class
                   .Utf16("Extended")
                   .U16(9).U16(400).U8(0).U8(1).Utf16("Tahoma")
                   .Align(4)
                   .U32(0)                     // help ID
                   .U32(0x00000004)            // extended style
                   .U32(0x50010000)            // style
                   .U16(5).U16(6).U16(70).U16(14)
                   .U32(0xFFFFFFFE)            // ID -2
                   .U16(0xFFFF).U16(0x0080)    // BUTTON
                   .Utf16("Go")
                   .U16(0)                     // no creation data
                   .Data();
  // clang-format on
  auto dialog = host::ParseDialogTemplate(bytes);
  // The two style words differ, so reading them in the order of the older template would swap the
  // values and fail here.
  EXPECT_EQ(dialog.exStyle, 0x100u);
  EXPECT_EQ(dialog.style, 0x80C800C0u);
  EXPECT_EQ(dialog.x, 1);
  EXPECT_EQ(dialog.height, 200);
  EXPECT_EQ(dialog.title, "Extended");
  EXPECT_EQ(dialog.pointSize, 9);
  EXPECT_EQ(dialog.faceName, "Tahoma");
  // Fatal, because `items[0]` is read next.
  ASSERT_EQ(dialog.items.size(), 1u);
  const auto& item = dialog.items[0];
  EXPECT_EQ(item.exStyle, 4u);
  EXPECT_EQ(item.style, 0x50010000u);
  EXPECT_EQ(item.x, 5);
  EXPECT_EQ(item.height, 14);
  // All 32 bits belong to the ID. A decoder that took only 16 would leave the upper 0xFFFF in
  // front of the class and misread what follows.
  EXPECT_EQ(item.id, -2);
  // 0xFFFF announces an ordinal instead of a name, and 0x0080 is the predefined button class.
  EXPECT_EQ(item.itemClass, ItemClass::Button);
  EXPECT_EQ(item.text, "Go");
}

TEST(Templates, ItemClassesByNameAndCreationDataAreRead) {
  // clang-format off
  auto bytes = Bytes()
                   .U32(0x80000000).U32(0).U16(2)  // style without a font, two items
                   .U16(0).U16(0).U16(100).U16(50)
                   .U16(0).U16(0).Utf16("")        // no menu, class or title
                   .Align(4)
                   .U32(0x50000000).U32(0).U16(1).U16(2).U16(3).U16(4).U16(7)
                   .Utf16("ComboBox").Utf16("x")
                   .U16(3).U8(9).U8(9).U8(9)       // three bytes of creation data
                   .Align(4)
                   .U32(0x50000000).U32(0).U16(1).U16(2).U16(3).U16(4).U16(8)
                   .Utf16("MyOwnClass").U16(0xFFFF).U16(42)
                   .U16(0)
                   .Data();
  // clang-format on
  auto dialog = host::ParseDialogTemplate(bytes);
  // Without DS_SETFONT in the style the template holds no font fields, so the items follow the
  // title directly and the font members stay at zero and empty.
  EXPECT_EQ(dialog.pointSize, 0);
  EXPECT_EQ(dialog.faceName, "");
  ASSERT_EQ(dialog.items.size(), 2u);
  EXPECT_EQ(dialog.items[0].itemClass, ItemClass::ComboBox);
  EXPECT_EQ(dialog.items[0].className, "ComboBox");
  // Reaching this ID proves that the first item's creation data was skipped correctly. Its count
  // of 3 covers the data bytes but not the count itself: the data ends at offset 69, and the next
  // item starts at the following multiple of four, 72.
  EXPECT_EQ(dialog.items[1].id, 8);
  // A class name that is not recognised is no error; the name is kept beside `Other`.
  EXPECT_EQ(dialog.items[1].itemClass, ItemClass::Other);
  EXPECT_EQ(dialog.items[1].className, "MyOwnClass");
  // The item's text is 0xFFFF and a number, which is a resource reference and not a string.
  EXPECT_EQ(dialog.items[1].textOrdinal, std::optional<uint16_t>(42));
}

TEST(Templates, MenusOtherThanOneFlatPopupAreRefused) {
  // A popup entry is its flags and text, while a plain item has an ID between the two. The end
  // flag marks the last entry of its own level, so a popup carries it separately from the items
  // inside.
  const uint16_t popup = 0x10, end = 0x80;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* fragment;
  };
  // Each menu breaks one rule. In the last, the only item lacks the end flag, so the decoder looks
  // for another entry and finds no bytes for its two-byte flags.
  const std::vector<Case> cases = {
      {"extended menu", Bytes().U16(1).U16(4).U32(0), "not a standard menu template"},
      {"plain item at the top", Bytes().U16(0).U16(0).U16(end).U16(1).Utf16("a"),
       "does not begin with a popup"},
      // clang-format off
      {"two popups",
       Bytes().U16(0).U16(0)
           .U16(popup).Utf16("A").U16(end).U16(1).Utf16("a")
           .U16(popup | end).Utf16("B").U16(end).U16(2).Utf16("b"),
       "more than one popup"},
      // clang-format on
      {"popup inside the popup",
       Bytes().U16(0).U16(0).U16(popup | end).Utf16("A").U16(popup | end).Utf16("B"),
       "popup inside the popup"},
      {"last entry not marked",
       Bytes().U16(0).U16(0).U16(popup | end).Utf16("A").U16(0).U16(1).Utf16("a"), "needs 2 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused([&] { host::ParseMenuTemplate(c.bytes); }, c.fragment);
  }
}

TEST(Templates, StringSlotsAreCountedAndEmptySlotsAreAbsent) {
  // Slots have a length in UTF-16 units and no terminator, so an empty one is just a zero word.
  Bytes block;
  for (int slot = 0; slot < 16; ++slot) {
    if (slot == 3) {
      block.U16(2).U16('h').U16(0x00E9);  // "hé"
    } else {
      block.U16(0);
    }
  }
  // Slot 3 is found by stepping over three empty slots; the unit 0x00E9 becomes the two UTF-8
  // bytes C3 A9.
  EXPECT_EQ(host::ParseStringTableEntry(block.Data(), 3), std::optional<std::string>("h\xC3\xA9"));
  EXPECT_EQ(host::ParseStringTableEntry(block.Data(), 4), std::nullopt);
  // Slot 1 claims 5 units, which is 10 bytes, but only 2 follow.
  ExpectRefused([&] { host::ParseStringTableEntry(Bytes().U16(0).U16(5).U16('a').Data(), 1); },
                "string needs 10 bytes");
  ExpectRefused([&] { host::ParseStringTableEntry(block.Data(), 16); }, "not 0-15");
}

// A 2 x 2 icon image in 24 bits: rows stored from the bottom, mask bits set for
// transparent pixels.
Bytes TrueColourIcon() {
  // clang-format off
  return Bytes()
      .U32(40).U32(2).U32(4).U16(1).U16(24).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0)
      // bottom row: blue, green (blue, green, red order), padded to 8 bytes
      .U8(0xFF).U8(0).U8(0).U8(0).U8(0xFF).U8(0).U8(0).U8(0)
      // top row: red, white
      .U8(0).U8(0).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0).U8(0)
      // mask, bottom row first: bottom right transparent
      .U32(0x40).U32(0x00);
  // clang-format on
}

TEST(Templates, IconRowsAreStoredFromTheBottomWithTheMaskForTransparency) {
  auto image = host::ParseIconImage(TrueColourIcon().Data());
  ASSERT_EQ(image.width, 2);
  // The header says 4 because an icon's height counts the colour rows and the mask rows together.
  ASSERT_EQ(image.height, 2);
  EXPECT_EQ(image.bitsPerPixel, 24);
  // Pixels are ARGB from the top left. Mask byte 0x40 sets the second bit from the left in the
  // bottom row, so green at the bottom right keeps its colour but gets alpha 0.
  EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 0x0000FF00}));
}

TEST(Templates, MalformedIconsAreRefused) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* fragment;
  };
  // The changes patch the 40-byte header at its width (4), height (8), bit count (14) and
  // compression (16). Cutting 4 bytes from the 64 leaves one mask row of the two.
  const std::vector<Case> cases = {
      {"PNG image", [](auto& b) { b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0}; },
       "PNG"},
      {"odd height", [](auto& b) { WriteU32(b, 8, 3); }, "height"},
      {"huge width", [](auto& b) { WriteU32(b, 4, 0x7FFFFFFF); }, "width"},
      {"compressed", [](auto& b) { WriteU32(b, 16, 1); }, "compressed"},
      {"5 bits per pixel", [](auto& b) { WriteU16(b, 14, 5); }, "bits per pixel"},
      {"mask missing", [](auto& b) { b.resize(b.size() - 4); }, "mask rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so one change does not carry into the next.
    std::vector<uint8_t> bytes = TrueColourIcon();
    c.change(bytes);
    ExpectRefused([&] { host::ParseIconImage(bytes); }, c.fragment);
  }
  // Four bits per pixel with a palette of two: index 5 has no colour.
  // clang-format off
  auto shortPalette = Bytes()
                          .U32(40).U32(2).U32(2).U16(1).U16(4).U32(0).U32(0).U32(0).U32(0)
                          .U32(2).U32(0)
                          .U32(0).U32(0x00FFFFFF)
                          .U8(0x05).U8(0).U8(0).U8(0)
                          .U32(0);
  // clang-format on
  ExpectRefused([&] { host::ParseIconImage(shortPalette.Data()); }, "palette of 2");
}

TEST(Templates, IconGroupWhoseImageIsMissingIsRefused) {
  MemorySource source;
  // The group's single entry describes a 2 x 2 image of 64 bytes and names icon 9, which is not in
  // the source yet.
  source.Add(ResourceName::Number(host::resource_type::kGroupIcon), 7,
             Bytes().U16(0).U16(1).U16(1).U8(2).U8(2).U8(0).U8(0).U16(1).U16(24).U32(64).U16(9));
  ExpectRefused([&] { host::LoadIcon(source, 7); }, "icon 9, is missing");
  // A group that does not exist is an absent icon, not a malformed one, so the answer is empty and
  // nothing is thrown.
  EXPECT_EQ(host::LoadIcon(source, 8), std::nullopt);
  // Adding icon 9 makes the same group load, which shows that the missing image was the only
  // reason for the refusal.
  source.Add(ResourceName::Number(host::resource_type::kIcon), 9, TrueColourIcon());
  auto icon = host::LoadIcon(source, 7);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 2);
}

}  // namespace
}  // namespace tervane::test
