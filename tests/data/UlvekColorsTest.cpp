/*
 * Checks the colour theme on its way between the structure, its JSON text and the info table.
 * ColorFields pairs each JSON name with a pointer to a member, and the tests use those pairs to
 * set and compare all colours without naming them. The reference list in this document order fixes
 * names, order and built-in values. The store tests insert theme rows and load them by number,
 * where number N stands for the row named Color followed by N and the built-in theme fills
 * whatever is missing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "StoreFixture.h"
#include "data/base/UlvekColors.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The built-in theme in the order of its JSON form.
const std::pair<const char*, TColor> kBuiltIn[] = {
    {"Caption", 9072971},
    {"StatusBar", 15459546},
    {"ButtonEdit", 15459546},
    {"ButtonEditHot", 14340029},
    {"ButtonEditFont", 5191442},
    {"ButtonEditBorder", 13878447},
    {"Button", 5191442},
    {"ButtonHot", 7491610},
    {"ButtonFont", 16777215},
    {"ButtonDisabled", 15459546},
    {"ButtonReport", 1461884},
    {"ButtonReportHot", 1595272},
    {"ButtonReportFont", 11459583},
    {"ButtonMenu", 11245175},
    {"ButtonMenuHot", 11904136},
    {"ButtonMenuFont", 13232106},
    {"ButtonMenuDisabled", 9998727},
    {"ButtonPanel", 16777215},
    {"ButtonPanelHot", 16513268},
    {"ButtonPanelFont", 5191442},
    {"ButtonPanelBorder", 5191442},
    {"TabSetActive", 15459546},
    {"TabSetInactive", 16777215},
    {"TabSetItemActive", 11245175},
    {"TabSetItemInactive", 13878447},
    {"Form", 15459546},
    {"GroupBox", 13878447},
    {"Ribbon", 15459546},
    {"RibbonHeader", 16777215},
    {"Panel", 16777215},
    {"PanelFilter", 13232126},
    {"PanelMetro", 16513268},
    {"Font", 5191442},
    {"FontHeader", 9072970},
    {"vtFirstLine", 16777215},
    {"vtSecondLine", 16513268},
    {"vtHeader", 13878447},
    {"vtHeaderFont", 5191442},
    {"vtLine", 13878447},
    {"vtSelected", 15459546},
    {"vtFont", 5191442},
    {"vtSelectedFont", 7626312},
    {"vtSearchFont", 1461884},
    {"vtSearch", 7259351},
    {"vtFixed", 13878447},
    {"vtMarked", 9533019},
    {"vtMarkedFont", 16777215},
    {"PopupIcon", 15459546},
    {"PopupItem", 16777215},
    {"PopupSelect", 15459546},
};

TEST(UlvekColorsTest, FieldTableHasTheFiftyColoursInOrderWithTheirBuiltInValues) {
  int count = 0;
  const TColorField* fields = ColorFields(count);
  ASSERT_EQ(count, 50);
  // Both lengths are asserted before the loop, which uses one index for both arrays.
  ASSERT_EQ(std::size(kBuiltIn), 50u);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(kBuiltIn[i].first);
    EXPECT_STREQ(fields[i].Name, kBuiltIn[i].first);
    EXPECT_EQ(BuiltInColors().*(fields[i].Member), kBuiltIn[i].second);
    // Many colours share a value, 5191442 for instance, so comparing values would not reveal two
    // names that point to the same member; the pointers do.
    for (int j = 0; j < i; ++j) EXPECT_NE(fields[i].Member, fields[j].Member);  // no member listed twice
  }
  EXPECT_EQ(BuiltInColors().name, "Color0");
}

TEST(UlvekColorsTest, JsonFormIsNameFirstThenTheColoursInDecimal) {
  // The ordered JSON type keeps members as they stand in the text; the library's default type
  // sorts them by key, and the order could not be checked.
  const json doc = json::parse(ColorsToJson(BuiltInColors()));
  ASSERT_TRUE(doc.is_object());
  ASSERT_EQ(doc.size(), 51u);
  auto it = doc.begin();
  EXPECT_EQ(it.key(), "name");
  EXPECT_EQ(it.value(), "Color0");
  for (const auto& [name, value] : kBuiltIn) {
    ++it;
    EXPECT_EQ(it.key(), name);
    EXPECT_EQ(it.value(), value) << name;
  }
}

TEST(UlvekColorsTest, RoundTripKeepsEveryField) {
  TUlvekColors theme;
  theme.name = "Dark";
  int count = 0;
  const TColorField* fields = ColorFields(count);
  // Every field gets a value of its own, from 66051 up to 50 times that, so two swapped fields
  // cannot pass unnoticed.
  for (int i = 0; i < count; ++i) theme.*(fields[i].Member) = 0x010203 * (i + 1);
  TUlvekColors back;
  ASSERT_TRUE(ColorsFromJson(back, ColorsToJson(theme)));
  EXPECT_EQ(back.name, "Dark");
  for (int i = 0; i < count; ++i) EXPECT_EQ(back.*(fields[i].Member), 0x010203 * (i + 1)) << fields[i].Name;
}

TEST(UlvekColorsTest, ReadingKeepsWhatTheTextLacksOrCannotHold) {
  struct Case {
    const char* text;
    // Text is refused when it is malformed or not an object. A single unusable value is passed
    // over, and the rest of the object is still read.
    bool accepted;
    TColor caption;
    TColor form;
    const char* name;
  } cases[] = {
      {R"({"Caption":1,"Form":2})", true, 1, 2, "Color0"},
      {R"({"caption":7,"NAME":"x"})", true, 7, 15459546, "x"},                // names in any case
      {R"({"Caption":"12","Form":1.5})", true, 9072971, 15459546, "Color0"},  // not whole numbers
      {R"({"Caption":4294967296,"Form":-1})", true, 9072971, -1, "Color0"},   // out of range / system colour
      {R"({"name":5})", true, 9072971, 15459546, "Color0"},
      {R"([1,2])", false, 9072971, 15459546, "Color0"},
      {R"({"Caption":1)", false, 9072971, 15459546, "Color0"},  // malformed
      {"", false, 9072971, 15459546, "Color0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new theme holds the built-in values, so 9072971 and 15459546 in the table mean that the
    // field was left as it was. The number 4294967296 is 2 to the power of 32, one more than 32
    // bits can hold.
    TUlvekColors theme;
    EXPECT_EQ(ColorsFromJson(theme, c.text), c.accepted);
    EXPECT_EQ(theme.Caption, c.caption);
    EXPECT_EQ(theme.Form, c.form);
    EXPECT_EQ(theme.name, c.name);
  }
}

// A theme row of the info table: its document is the theme, "name" its key.
class ColorThemeStore : public test::StoreFixture {
 protected:
  void AddTheme(int64_t id, const json& theme) { Insert(Open(ldInfo), id, theme); }
};

TEST_F(ColorThemeStore, LoadsTheRowOfTheNumber) {
  AddTheme(1, {{"name", "Color1"}, {"Caption", 11}, {"Font", 12}});
  // The second row is a complete theme as the program writes it, the first a partial one; both
  // must load.
  AddTheme(2, json::parse(ColorsToJson([] {
             TUlvekColors t;
             t.name = "Color2";
             t.Caption = 21;
             t.vtSearch = 77;
             return t;
           }())));
  TUlvekColors theme;
  theme.Form = 0;  // replaced wholesale
  LoadColorTheme(theme, 1, all.get());
  EXPECT_EQ(theme.name, "Color1");
  EXPECT_EQ(theme.Caption, 11);
  EXPECT_EQ(theme.Font, 12);
  EXPECT_EQ(theme.Form, BuiltInColors().Form);  // missing colours from the built-in theme
  // The same variable is loaded again, so a font of 12 left over from the first row would show in
  // the last check.
  LoadColorTheme(theme, 2, all.get());
  EXPECT_EQ(theme.name, "Color2");
  EXPECT_EQ(theme.Caption, 21);
  EXPECT_EQ(theme.vtSearch, 77);
  EXPECT_EQ(theme.Font, BuiltInColors().Font);
}

TEST_F(ColorThemeStore, MissingRowGivesTheBuiltInTheme) {
  // The row id is 1 but the name ends in 0: loading number 1 must miss it, which proves that the
  // name is searched and not the id.
  AddTheme(1, {{"name", "Color0"}, {"Caption", 5}});
  AddTheme(2, {{"n", "Color1"}, {"Caption", 6}});  // not a theme row: keyed by another member
  TUlvekColors theme;
  // Old values are set first, so the fallback has to overwrite them rather than leave the theme
  // untouched.
  theme.Caption = 1;
  theme.name = "old";
  LoadColorTheme(theme, 1, all.get());
  EXPECT_EQ(theme.name, "Color0");
  EXPECT_EQ(theme.Caption, BuiltInColors().Caption);
  // The built-in theme is called Color0 too, yet a stored row of that name takes precedence, hence
  // the caption of 5.
  LoadColorTheme(theme, 0, all.get());
  EXPECT_EQ(theme.Caption, 5);
  // Changed again, because the next load must replace it even without data sets.
  theme.Caption = 1;
  LoadColorTheme(theme, 0, nullptr);  // no data sets at all
  EXPECT_EQ(theme.Caption, BuiltInColors().Caption);
}

}  // namespace
}  // namespace ulvek
