// The dialog templates, menus, strings and icon of the plug-in, decoded from
// the compiled .res and from a PE module linked from the same script.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "host/resources/Templates.h"
#include "tests/resources/ResourceTestSupport.h"

namespace tervane::test {
namespace {

using host::ItemClass;
using host::ResourceName;
using host::ResourceTable;

// Runs the same checks twice, once per resource container: SetUp opens the path given as the test
// parameter and keeps it in source_, and the tests then decode from source_ and compare with
// literal values. The large dialog is compared row by row through ExpectItem, while the smaller
// templates, menus, strings and icon have their expected values inside the tests. The tests only
// read source_, and gtest builds a new fixture for each of them, so they do not depend on order.
// Styles, positions and texts are compared exactly, so a change to the resource script has to be
// repeated here.
struct ItemRow {
  int32_t id;
  ItemClass itemClass;
  const char* className;
  uint32_t style;
  int16_t x, y, width, height;
  const char* text;
};

// Rows are in template order and are matched by position, because the id cannot identify an item:
// several labels and group boxes share -1. That id has to come back from the decoder as -1, not as
// 65535. In the text column "" and nullptr differ: "" expects an empty string, nullptr expects a
// resource number in place of a string.
const std::vector<ItemRow> kResizeDialogItems = {
    {1, ItemClass::Button, "BUTTON", 0x50010001, 211, 8, 41, 14, "&OK"},
    {2, ItemClass::Button, "BUTTON", 0x50010000, 211, 28, 41, 14, "&Cancel"},
    {3, ItemClass::Edit, "EDIT", 0x50812080, 74, 20, 40, 13, ""},
    {4, ItemClass::ComboBox, "COMBOBOX", 0x50210003, 116, 20, 60, 12, ""},
    {5, ItemClass::Edit, "EDIT", 0x50812080, 74, 38, 40, 13, ""},
    {6, ItemClass::ComboBox, "COMBOBOX", 0x50010003, 116, 38, 60, 12, ""},
    {7, ItemClass::Static, "STATIC", 0x50000003, 176, 26, 20, 20, nullptr},
    {8, ItemClass::Edit, "EDIT", 0x50812080, 74, 78, 40, 13, ""},
    {9, ItemClass::ComboBox, "COMBOBOX", 0x50210003, 116, 78, 60, 12, ""},
    {10, ItemClass::Edit, "EDIT", 0x50812080, 74, 96, 40, 13, ""},
    {11, ItemClass::ComboBox, "COMBOBOX", 0x50010003, 116, 96, 60, 12, ""},
    {12, ItemClass::Edit, "EDIT", 0x50812080, 74, 114, 40, 13, ""},
    {13, ItemClass::ComboBox, "COMBOBOX", 0x50010003, 116, 114, 60, 12, ""},
    {14, ItemClass::Static, "STATIC", 0x50000003, 176, 84, 20, 20, nullptr},
    {15, ItemClass::Edit, "EDIT", 0x50812080, 74, 154, 40, 13, ""},
    {16, ItemClass::ComboBox, "COMBOBOX", 0x50010003, 116, 154, 60, 12, ""},
    {17, ItemClass::Button, "BUTTON", 0x50010003, 16, 184, 95, 10, "Constrain Proportions"},
    {18, ItemClass::Button, "BUTTON", 0x50010003, 16, 199, 95, 10, "Fit Image"},
    {19, ItemClass::Button, "BUTTON", 0x50000007, 8, 6, 192, 54, "Pixel Dimensions:"},
    {-1, ItemClass::Static, "STATIC", 0x50020002, 16, 80, 50, 10, "Width:"},
    {-1, ItemClass::Static, "STATIC", 0x50020002, 16, 98, 50, 10, "Height:"},
    {-1, ItemClass::Button, "BUTTON", 0x50000007, 8, 65, 192, 71, "Document Size:"},
    {-1, ItemClass::Static, "STATIC", 0x50020002, 16, 116, 50, 10, "Resolution:"},
    {-1, ItemClass::Static, "STATIC", 0x50020002, 16, 156, 50, 10, "Steps:"},
    {-1, ItemClass::Static, "STATIC", 0x50020002, 16, 22, 50, 10, "Width:"},
    {-1, ItemClass::Static, "STATIC", 0x50020002, 16, 40, 50, 10, "Height:"},
    {-1, ItemClass::Button, "BUTTON", 0x50000007, 8, 141, 192, 35, "Tervane Interpolation:"},
};

// Uses EXPECT throughout, so one wrong item reports all its differing fields and the caller's loop
// goes on to the next. The messages do not say which item failed; the caller's SCOPED_TRACE does.
void ExpectItem(const host::DialogItemTemplate& item, const ItemRow& row) {
  EXPECT_EQ(item.id, row.id);
  EXPECT_EQ(item.itemClass, row.itemClass);
  EXPECT_EQ(item.className, row.className);
  EXPECT_EQ(item.style, row.style);
  // Not a column of the table, because all the rows share the value 0.
  EXPECT_EQ(item.exStyle, 0u);
  EXPECT_EQ(item.x, row.x);
  EXPECT_EQ(item.y, row.y);
  EXPECT_EQ(item.width, row.width);
  EXPECT_EQ(item.height, row.height);
  // Tests the pointer, not the content: an edit field's "" still takes this branch and must also
  // have no ordinal.
  if (row.text) {
    EXPECT_EQ(item.text, row.text);
    EXPECT_FALSE(item.textOrdinal.has_value());
  } else {
    // The link icons name icon group 16000 by number.
    EXPECT_EQ(item.text, "");
    // Compared as an optional, so an item without an ordinal fails here instead of being
    // dereferenced.
    EXPECT_EQ(item.textOrdinal, std::optional<uint16_t>(16000));
  }
}

// The same checks over the .res file and over the PE module.
class UserInterfaceResources : public ::testing::TestWithParam<const char*> {
 protected:
  // The parameter is turned into a std::string before the comparison, since comparing two const
  // char* would compare addresses. Any path other than kResFilePath is opened as a PE module, so a
  // third container needs a branch of its own.
  void SetUp() override {
    auto bytes = FileBytes(GetParam());
    if (std::string(GetParam()) == kResFilePath) {
      source_ = std::make_unique<host::ResFile>(std::move(bytes));
    } else {
      source_ = std::make_unique<host::PeModule>(std::move(bytes));
    }
  }
  // Held through the base type, so the test bodies cannot tell which container they read.
  std::unique_ptr<ResourceTable> source_;
};

TEST_P(UserInterfaceResources, ResizeDialogHasItsStyleFontAndTwentySevenItemsInOrder) {
  auto dialog = host::LoadDialogTemplate(*source_, 16000);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->style, 0x80C800C0u);
  EXPECT_EQ(dialog->exStyle, 0u);
  EXPECT_EQ(dialog->x, 0);
  EXPECT_EQ(dialog->y, 0);
  EXPECT_EQ(dialog->width, 260);
  EXPECT_EQ(dialog->height, 217);
  EXPECT_EQ(dialog->title, "Tervane Image Size");
  EXPECT_EQ(dialog->pointSize, 8);
  EXPECT_EQ(dialog->faceName, "MS Sans Serif");
  // Must stop the test on a mismatch: the loop below indexes both lists with the same i and would
  // read past the end of a shorter dialog->items.
  ASSERT_EQ(dialog->items.size(), kResizeDialogItems.size());
  for (size_t i = 0; i < kResizeDialogItems.size(); ++i) {
    // Gives the index as well as the ID, because -1 alone would fit several rows.
    SCOPED_TRACE("item " + std::to_string(i) + ", ID " + std::to_string(kResizeDialogItems[i].id));
    ExpectItem(dialog->items[i], kResizeDialogItems[i]);
  }
}

TEST_P(UserInterfaceResources, AboutBoxHasNoCaptionThreeParagraphsAndOk) {
  auto dialog = host::LoadDialogTemplate(*source_, 16001);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->style, 0x800000C0u);
  EXPECT_EQ(dialog->width, 241);
  EXPECT_EQ(dialog->height, 95);
  EXPECT_EQ(dialog->x, 0);
  EXPECT_EQ(dialog->y, 0);
  EXPECT_EQ(dialog->title, "");
  EXPECT_EQ(dialog->pointSize, 8);
  EXPECT_EQ(dialog->faceName, "MS Sans Serif");
  ASSERT_EQ(dialog->items.size(), 2u);

  const auto& text = dialog->items[0];
  EXPECT_EQ(text.id, -1);
  EXPECT_EQ(text.itemClass, ItemClass::Static);
  EXPECT_EQ(text.style, 0x50020001u);
  // Comparing the rectangle as one vector makes a failure print all four numbers together.
  EXPECT_EQ(std::vector<int16_t>({text.x, text.y, text.width, text.height}),
            std::vector<int16_t>({10, 10, 221, 49}));
  // Paragraphs separated by one empty line; every line ends with CR LF.
  std::vector<std::string> paragraphs;
  size_t start = 0;
  // Cuts the text at each separator and steps over its four characters. For "A\r\n\r\nB" the first
  // find gives 1, "A" is stored and start becomes 5; the next find fails and leaves "B" for the
  // line after the loop.
  for (size_t at; (at = text.text.find("\r\n\r\n", start)) != std::string::npos; start = at + 4) {
    paragraphs.push_back(text.text.substr(start, at - start));
  }
  // The last paragraph has no separator behind it, so the loop cannot store it. If the text ended
  // in a separator, this would add an empty string and the emptiness check below would fail.
  paragraphs.push_back(text.text.substr(start));
  ASSERT_EQ(paragraphs.size(), 3u) << text.text;
  EXPECT_EQ(paragraphs[0], "Tervane Image Size");
  for (const auto& p : paragraphs) {
    EXPECT_FALSE(p.empty());
    // A lone CR LF stays inside its paragraph and is caught here, even at the very end of the
    // text. So is a third CR LF in a row, which is left at the start of the next paragraph.
    EXPECT_EQ(p.find('\n'), std::string::npos) << "a line break without an empty line: " << p;
  }

  const auto& ok = dialog->items[1];
  EXPECT_EQ(ok.id, 1);
  EXPECT_EQ(ok.itemClass, ItemClass::Button);
  EXPECT_EQ(ok.style, 0x50010000u);
  EXPECT_EQ(ok.text, "OK");
  EXPECT_EQ(std::vector<int16_t>({ok.x, ok.y, ok.width, ok.height}),
            std::vector<int16_t>({96, 71, 50, 14}));
}

TEST_P(UserInterfaceResources, UnitMenusListTheirEntriesInOrder) {
  struct MenuRow {
    uint16_t id;
    const char* popup;
    std::vector<std::pair<uint16_t, const char*>> entries;
  };
  // The command ids are written out because they do not follow from the position: "Units" starts
  // at 2, the others at 1.
  const std::vector<MenuRow> menus = {
      {16000, "Units", {{2, "inches"}, {3, "cm"}, {4, "mm"}, {5, "points"}, {6, "picas"}}},
      {16001, "ResolutionUnits", {{1, "pixels/inch"}, {2, "pixels/cm"}}},
      {16002, "StepsUnits", {{1, "percent/step"}, {2, "steps"}}},
      {16003, "PixelUnits", {{1, "percent"}, {2, "pixels"}}},
  };
  for (const auto& row : menus) {
    SCOPED_TRACE("menu " + std::to_string(row.id));
    auto menu = host::LoadMenuTemplate(*source_, row.id);
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->popupTitle, row.popup);
    // Guards the indexing below. Being fatal, it also ends the whole test, so the menus after a
    // wrong one are not checked in that run.
    ASSERT_EQ(menu->entries.size(), row.entries.size());
    for (size_t i = 0; i < row.entries.size(); ++i) {
      EXPECT_EQ(menu->entries[i].id, row.entries[i].first);
      EXPECT_EQ(menu->entries[i].text, row.entries[i].second);
    }
  }
  // The first id after the last menu: an absent menu is reported as an empty optional.
  EXPECT_FALSE(host::LoadMenuTemplate(*source_, 16004).has_value());
}

TEST_P(UserInterfaceResources, StringTableHoldsTheFourTextsAndNothingElse) {
  // Strings are stored in blocks of 16, block number id / 16 + 1 and slot id % 16. 16001 is
  // therefore slot 1 of block 1001, and the three ids below are slots 3, 5 and 7 of the same
  // block.
  EXPECT_EQ(host::LoadString(*source_, 16001), std::optional<std::string>("Cancel"));
  EXPECT_EQ(host::LoadString(*source_, 16003), std::optional<std::string>("Reset"));
  EXPECT_EQ(host::LoadString(*source_, 16005), std::optional<std::string>("Pixel Dimensions: "));
  EXPECT_EQ(host::LoadString(*source_, 16007), std::optional<std::string>("%s (was %s)"));
  // The other slots of their block are empty, and there is no other block.
  for (uint16_t id = 15984; id < 16016; ++id) {
    // The range covers two blocks: 15984 to 15999 belong to block 1000, which does not exist, and
    // 16000 to 16015 to block 1001. Both an absent block and an empty slot must give no value, not
    // an empty string.
    if (id == 16001 || id == 16003 || id == 16005 || id == 16007) continue;
    EXPECT_FALSE(host::LoadString(*source_, id).has_value()) << id;
  }
  std::set<uint16_t> blocks;
  for (const auto& entry : source_->Entries()) {
    if (entry.type == ResourceName::Number(host::resource_type::kString))
      blocks.insert(entry.id.number);
  }
  EXPECT_EQ(blocks, std::set<uint16_t>({1001}));
  // Asking for a language the table lacks must not fall back to the 1033 text.
  EXPECT_FALSE(host::LoadString(*source_, 16001, 1031).has_value());
}

TEST_P(UserInterfaceResources, IconGroupHoldsOneSixteenColourImage) {
  auto groupBytes = source_->Find(ResourceName::Number(host::resource_type::kGroupIcon),
                                  ResourceName::Number(16000), 1033);
  ASSERT_TRUE(groupBytes.has_value());
  auto group = host::ParseIconGroup(*groupBytes);
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(group[0].id, 1);
  EXPECT_EQ(group[0].width, 32);
  EXPECT_EQ(group[0].height, 32);
  EXPECT_EQ(group[0].colourCount, 16);
  EXPECT_EQ(group[0].planes, 1);
  EXPECT_EQ(group[0].bitCount, 4);

  // Icon 1 is the image the group entry points to by its id; the group itself holds only the
  // description.
  auto image = source_->Find(ResourceName::Number(host::resource_type::kIcon),
                             ResourceName::Number(1), 1033);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(group[0].bytesInResource, image->size());
  // The standard 16-colour palette, as blue, green, red, 0, after the header.
  const uint32_t palette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  // A 40-byte header and 16 palette entries of 4 bytes, 104 bytes in all, must exist before the
  // reads below.
  ASSERT_GE(image->size(), 40u + 64u);
  EXPECT_EQ(ReadU32(*image, 0), 40u);
  // Entry 1, for example, is read at offset 44, where the bytes 00 00 80 00 give 0x00800000.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(ReadU32(*image, 40 + 4 * i), palette[i]) << i;
}

TEST_P(UserInterfaceResources, IconShowsTheBracketAndTheTileAndIsTransparentElsewhere) {
  auto icon = host::LoadIcon(*source_, 16000);
  ASSERT_TRUE(icon.has_value());
  ASSERT_EQ(icon->width, 32);
  ASSERT_EQ(icon->height, 32);
  EXPECT_EQ(icon->bitsPerPixel, 4);
  // Protects the unchecked indexing by y * 32 + x below.
  ASSERT_EQ(icon->pixels.size(), 32u * 32u);

  auto inBracket = [](int x, int y) {
    bool arm = (y == 1 || y == 2 || y == 29 || y == 30) && x >= 5 && x <= 14;
    bool bar = (x == 13 || x == 14) && y >= 1 && y <= 30;
    return arm || bar;
  };
  // Rows 8 to 21 are not centred in the 32, so this also settles the row order: an image decoded
  // upside down would have its tile in rows 10 to 23. The bracket alone would not show that, as
  // its rows are symmetric.
  auto inTile = [](int x, int y) { return x >= 19 && x <= 26 && y >= 8 && y <= 21; };
  const std::set<uint32_t> linkColours = {0xFFFFFFFF, 0xFFC0C0C0, 0xFF808080, 0xFF000000};
  std::set<uint32_t> tileColours;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
      uint32_t p = icon->pixels[static_cast<size_t>(y * 32 + x)];
      // The order of the two tests does not matter, since the bracket ends at x = 14 and the tile
      // starts at x = 19.
      if (inBracket(x, y)) {
        EXPECT_EQ(p, 0xFF000000u) << "the bracket is opaque black";
      } else if (inTile(x, y)) {
        EXPECT_EQ(p >> 24, 0xFFu) << "the tile is opaque";
        EXPECT_TRUE(linkColours.count(p)) << std::hex << p;
        tileColours.insert(p);
      } else {
        // Only the top byte, the alpha, is checked; the colour bits of a transparent pixel are
        // left open.
        EXPECT_EQ(p >> 24, 0u) << "transparent outside the bracket and the tile";
      }
    }
  }
  // The check per pixel shows only that no other colour occurs; this one shows that all four do.
  EXPECT_EQ(tileColours, linkColours) << "the link uses white, light grey, dark grey and black";
}

TEST_P(UserInterfaceResources, EveryResourceCarriesLanguage1033) {
  // Without this an empty table would pass, as the loop would have nothing to check.
  ASSERT_FALSE(source_->Entries().empty());
  for (const auto& entry : source_->Entries()) {
    EXPECT_EQ(entry.language, 1033)
        << host::ResourceNameText(entry.type) << " " << host::ResourceNameText(entry.id);
  }
}

// The last argument names the two runs, because gtest allows only letters, digits and underscores
// in a test name and the paths contain more. Names must also be unique: another path added to the
// values would be called "PeModule" as well until the lambda tells it apart.
INSTANTIATE_TEST_SUITE_P(ResAndPeModule, UserInterfaceResources,
                         ::testing::Values(kResFilePath, kFixtureModulePath), [](const auto& test) {
                           return std::string(test.param) == kResFilePath ? "ResFile" : "PeModule";
                         });

}  // namespace
}  // namespace tervane::test
