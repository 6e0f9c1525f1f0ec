// The item editor's rules without widgets: how a key is shown in its control
// and written back by its column type, the stored form of picked values, who
// may change an item, the page of a tab, the access rules and the next free
// product code.

#include <gtest/gtest.h>

#include "data/numbers/FormatSettings.h"
#include "editors/ItemEditorRules.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;
using K = TItemControlKind;

TEST(ItemEditorRules, EditTypePerColumnType) {
  // An unknown column type such as 42 falls back to plain text. Just the float type 6 and the date
  // type 9 may be left empty, which decides later whether an empty edit is saved as "" or as a
  // number.
  struct TCase {
    int Column;
    TEditControlType Type;
    bool MayBeEmpty;
  } cases[] = {
      {0, TEditControlType::AEReadOnly, false},
      {3, TEditControlType::AEButton, false},
      {4, TEditControlType::AEInteger, false},
      {6, TEditControlType::AEFloat, true},
      {7, TEditControlType::AEExtendedFloat, false},
      {13, TEditControlType::AEExtendedFloatNegative, false},
      {9, TEditControlType::AEDate, true},
      {1, TEditControlType::AEText, false},
      {2, TEditControlType::AEText, false},
      {42, TEditControlType::AEText, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Column);
    EXPECT_EQ(ItemEditSetupOf(c.Column).Type, c.Type);
    EXPECT_EQ(ItemEditSetupOf(c.Column).MayBeEmpty, c.MayBeEmpty);
  }
}

TEST(ItemEditorRules, ValueShownPerControlAndColumnType) {
  // The Czech settings make the difference between stored and shown form visible: the number 0.79
  // appears as "0,79".
  const TFormatSettings cz = CzechFormatSettings();
  // One expectation covers the three kinds of control: combos use Index, check boxes Checked and
  // edits Text, and a field the kind does not use must keep its default. Column 10 is the
  // exception among the combos, as it works with the text and leaves the index at 0. A date is
  // accepted in Czech or ISO form and shown in Czech form, and an unreadable one is shown as
  // empty.
  struct TCase {
    K Kind;
    int Column;
    json Value;
    QString Text;
    int Index;
    bool Checked;
  } cases[] = {
      // combos: -1, empty, null and nonsense select the first item
      {K::ComboList, 8, -1, "", 0, false},
      {K::ComboList, 8, "", "", 0, false},
      {K::ComboList, 8, nullptr, "", 0, false},
      {K::ComboList, 8, "x", "", 0, false},
      {K::ComboList, 8, 2, "", 2, false},
      {K::ComboList, 11, "3", "", 3, false},
      {K::ComboList, 10, "kapalina", "kapalina", 0, false},
      {K::MenuButton, 0, 1, "", 1, false},
      // check boxes
      {K::CheckBox, 5, 1, "", 0, true},
      {K::CheckBox, 5, "1", "", 0, true},
      {K::CheckBox, 5, true, "", 0, true},
      {K::CheckBox, 5, 0, "", 0, false},
      {K::CheckBox, 5, "", "", 0, false},
      {K::CheckBox, 5, nullptr, "", 0, false},
      // edits
      {K::Edit, 6, nullptr, "", 0, false},
      {K::Edit, 6, "", "", 0, false},
      {K::Edit, 6, 0.79, "0,79", 0, false},
      {K::Edit, 6, "0,79", "0,79", 0, false},
      {K::Edit, 4, 12, "12", 0, false},
      {K::Edit, 1, "Ethanol 96 %", "Ethanol 96 %", 0, false},
      {K::Edit, 7, "0,5 - 2", "0,5 - 2", 0, false},
      {K::Edit, 9, "31.12.2025", "31.12.2025", 0, false},
      {K::Edit, 9, "2025-12-31", "31.12.2025", 0, false},
      {K::Edit, 9, "", "", 0, false},
      {K::Edit, 9, "no date", "", 0, false},
  };
  for (const TCase& c : cases) {
    // The dump tells 1 from "1" and null from "", which would look alike in a failure message
    // otherwise.
    SCOPED_TRACE(c.Value.dump() + " type " + std::to_string(c.Column));
    const TItemShownValue v = ItemShownValue(c.Kind, c.Column, c.Value, cz);
    EXPECT_EQ(v.Text, c.Text);
    EXPECT_EQ(v.ItemIndex, c.Index);
    EXPECT_EQ(v.Checked, c.Checked);
  }
  // a picker keeps the value's JSON text as its data value
  EXPECT_EQ(ItemShownValue(K::Edit, 3, json::array({12, 13}), cz).DataText, "[12,13]");
  EXPECT_EQ(ItemShownValue(K::Edit, 3, "[\"H225\"]", cz).DataText, "[\"H225\"]");
  EXPECT_EQ(ItemShownValue(K::Edit, 3, 30001, cz).DataText, "30001");
  // The date is delivered as a value besides its text, so the control does not have to parse the
  // text again.
  EXPECT_EQ(ItemShownValue(K::Edit, 9, "31.12.2025", cz).Date, QDate(2025, 12, 31));
}

TEST(ItemEditorRules, ValueSavedPerControlAndColumnType) {
  const TFormatSettings cz = CzechFormatSettings();
  // Expected is optional because some controls save nothing: a menu button gives no value, which
  // differs from saving an empty one.
  struct TCase {
    const char* Key;
    // The state is filled by position: kind, column type, text, data text, checked, item index and
    // whether it may be empty. Changing the order of these fields would silently shift the cases,
    // as several neighbours convert into each other.
    TItemControlState In;
    std::optional<json> Expected;
  } cases[] = {
      {"skupenstvi", {K::ComboList, 8, "", "", false, -1}, 0},  // nothing chosen: item 0
      {"skupenstvi", {K::ComboList, 8, "", "", false, 2}, 2},
      {"pcat", {K::ComboList, 11, "", "", false, 1}, 1},
      {"typ_obalu", {K::ComboList, 10, "sud", "", false, 3}, "sud"},
      {"bkneed", {K::CheckBox, 5, "", "", true}, 1},
      {"bkneed", {K::CheckBox, 5, "", "", false}, 0},
      {"substance", {K::MenuButton, 0, "", "", false, 2}, std::nullopt},
      {"datum_uziti", {K::Edit, 9, "", "", false, -1, true}, ""},  // an empty date saves ""
      {"datum_uziti", {K::Edit, 9, "  ", "", false, -1, true}, ""},
      {"datum_uziti", {K::Edit, 9, "2025-12-31", "", false, -1, true}, "31.12.2025"},
      {"datum_uziti", {K::Edit, 9, "31.12.2025", "", false, -1, true}, "31.12.2025"},
      {"hustota", {K::Edit, 6, "", "", false, -1, true}, ""},
      {"hustota", {K::Edit, 6, "0,79", "", false, -1, true}, 0.79},
      {"prod_id", {K::Edit, 4, " 42 ", "", false}, 42},
      {"prod_id", {K::Edit, 4, "abc", "", false}, 0},
      {"nazev_prod", {K::Edit, 1, "Aceton", "", false}, "Aceton"},
      {"ph", {K::Edit, 7, "2 - 4", "", false}, "2 - 4"},
      {"class", {K::Edit, 3, "Flam. Liq. 2", "[7]", false}, 7},
      {"h", {K::Edit, 3, "H225", "[\"H225\"]", false}, "[\"H225\"]"},
      {"calc", {K::Edit, 12, "computed", "", false}, ""},
      {"voc", {K::Edit, 1, "12,5", "", false}, 12.5},  // the checked number, not the text
      {"voc", {K::Edit, 1, "", "", false}, 0.0},
  };
  // The rule depends on the key as well as on the column type. "class" reduces its data text [7]
  // to the number 7 and "voc" is stored as a number although its column is text. Without
  // permission to be empty, an unreadable integer is saved as 0. Column type 12 saves "" whatever
  // the control shows.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + " " + c.In.Text.toStdString());
    const auto v = ItemStoredValue(c.Key, c.In, cz);
    // Presence is asserted first, so the optional on the expected side is known to hold a value
    // when it is dereferenced.
    ASSERT_EQ(v.has_value(), c.Expected.has_value());
    if (v) {
      EXPECT_EQ(*v, *c.Expected);
    }
  }
}

// Opening an item and saving it untouched must not change its data. The cases use values already
// in their stored form; an ISO date or a combo value of -1 would be normalised on the way, to the
// Czech date and to 0.
TEST(ItemEditorRules, ShownValuesSaveAsTheyWereStored) {
  const TFormatSettings cz = CzechFormatSettings();
  struct TCase {
    K Kind;
    int Column;
    json Stored;
  } cases[] = {
      {K::ComboList, 8, 2}, {K::ComboList, 11, 0}, {K::CheckBox, 5, 1}, {K::CheckBox, 5, 0},
      {K::Edit, 6, 0.79},   {K::Edit, 6, ""},      {K::Edit, 9, ""},     {K::Edit, 9, "31.12.2025"},
      {K::Edit, 1, "Aceton"}, {K::Edit, 4, 12},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stored.dump());
    const TItemShownValue shown = ItemShownValue(c.Kind, c.Column, c.Stored, cz);
    // The shown value is fed back as the control's state, with the permission to be empty taken
    // from the column's edit setup. Without that permission, the empty float could not come back
    // as "".
    TItemControlState state{c.Kind, c.Column, shown.Text, shown.DataText, shown.Checked, shown.ItemIndex,
                            ItemEditSetupOf(c.Column).MayBeEmpty};
    EXPECT_EQ(ItemStoredValue("k", state, cz), c.Stored);
  }
}

TEST(ItemEditorRules, PickerValueToStored) {
  // Under the key "class" a single whole number is unwrapped, whether it stands alone, in an array
  // or in quotes. Several numbers or a name stay as the JSON text. Under the other keys the text
  // is kept as it is, so "30001" remains a string and does not become a number.
  struct TCase {
    const char* Key;
    const char* Data;
    json Expected;
  } cases[] = {
      {"class", "[7]", 7},
      {"class", "7", 7},
      {"class", "[\"7\"]", 7},
      {"class", "[7,8]", "[7,8]"},
      {"class", "[\"Flam\"]", "[\"Flam\"]"},
      {"class", "", ""},
      {"h", "[7]", "[7]"},
      {"adr", "30001", "30001"},
      {"producer_id", "[2000001]", "[2000001]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + " " + c.Data);
    EXPECT_EQ(PickerValueToStored(c.Key, c.Data), c.Expected);
  }
}

TEST(ItemEditorRules, ReadOnlyRuleAndOpening) {
  // Existing rows can be opened without the right, but read-only. A new item without the right is
  // the one case that does not open, as it could never be saved. The ids 1999999 and 2000000 are
  // the two sides of the border between central and own rows.
  struct TCase {
    int64_t Id;
    bool Right;
    bool ReadOnly;
    bool MayOpen;
  } cases[] = {
      {-1, true, false, true},        {-1, false, true, false},        // a new item needs the right
      {1500000, true, true, true},    {1999999, true, true, true},     // central rows stay read-only
      {2000000, true, false, true},   {2000001, true, false, true},    //
      {2000001, false, true, true},   {3890001, true, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Id) + (c.Right ? " with" : " without") + " the right");
    EXPECT_EQ(ItemReadOnly(c.Id, c.Right), c.ReadOnly);
    EXPECT_EQ(ItemMayOpen(c.Id, c.Right), c.MayOpen);
  }
}

TEST(ItemEditorRules, TabPagesAndGroupBoxPages) {
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(GetTabPage(i, false), i);
    // In the second mode pages 2 and 3 change places and the others stay. A plain swap is its own
    // inverse, which is why one function serves both directions.
    const int expected = i == 2 ? 3 : i == 3 ? 2 : i;
    EXPECT_EQ(GetTabPage(i, true), expected);
    // the same mapping turns a logical page back into its tab
    EXPECT_EQ(GetTabPage(GetTabPage(i, true), true), i);
  }
  // The page is the tag divided by ten, without the remainder: 22 / 10 = 2 and 4 / 10 = 0. The tag
  // 2000 belongs to no page and gives -1.
  struct TCase {
    int Tag;
    int Page;
  } cases[] = {{1, 0}, {4, 0}, {10, 1}, {22, 2}, {31, 3}, {41, 4}, {52, 5}, {100, 10}, {2000, -1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Tag);
    EXPECT_EQ(GroupBoxPage(c.Tag), c.Page);
    // A group box shows on exactly its own page, so the tags 100 and 2000, whose pages lie outside
    // the six tabs, are hidden on each of them.
    for (int p = 0; p < 6; ++p) EXPECT_EQ(GroupBoxOnPage(c.Tag, p), p == c.Page);
  }
}

TEST(ItemEditorRules, AccessMatrix) {
  // read-only: everything switched off but search, close and the tabs
  TItemAccessInput ro;
  // The rights are granted on purpose: the checks below show that the read-only mode overrides
  // them.
  ro.ReadOnlyMode = true;
  ro.HasProvozRight = true;
  ro.HasAddonsRight = true;
  const TItemAccess r = ItemAccessOf(ro);
  EXPECT_TRUE(r.EditsReadOnly);
  EXPECT_FALSE(r.ChecksAndCombosEnabled);
  EXPECT_FALSE(r.ListButtonsEnabled);
  EXPECT_FALSE(r.SaveButtonsVisible);
  EXPECT_TRUE(r.CancelIsClose);
  EXPECT_FALSE(r.PanelEditVisible || r.MixtureVisible || r.SortItemsVisible || r.Del2Visible || r.ClassmVisible ||
               r.NoClassVisible);
  EXPECT_FALSE(r.CustomFileEnabled) << "attachments follow the read-only state even with the add-on right";

  // The cases differ in a few inputs each. Export is off as soon as the item is modified. The
  // mixture button is disabled only when the item is modified and mixtures are off, so one of the
  // two alone leaves it usable. The wizard and the mixture button are shown for library items,
  // each on its own page.
  struct TCase {
    const char* Name;
    TItemAccessInput In;
    bool Classm, Mixture, MixtureEnabled, CustomFile, WorkplaceTab, Export, Delete;
  } cases[] = {
      // library item: the wizard on page 2, the mixture button on page 1
      {"library page 2", {false, true, 2, false, true, false, false, false}, true, false, true, false, true, true,
       false},
      {"library page 1", {false, true, 1, false, true, true, false, true}, false, true, true, true, true, true, true},
      {"library modified, mixture off", {false, true, 1, true, false, false, false, false}, false, true, false,
       false, true, false, false},
      {"library unmodified, mixture off", {false, true, 1, false, false, false, false, false}, false, true, true,
       false, true, true, false},
      // a library item never hides a tab, a register one hides workplaces without the right
      {"library without provoz", {false, true, 0, false, true, false, false, false}, false, false, true, false, true,
       true, false},
      {"register without provoz", {false, false, 3, false, true, false, false, false}, false, false, true, false,
       false, true, false},
      {"register with provoz", {false, false, 3, true, true, true, true, true}, false, false, true, true, true, false,
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TItemAccess a = ItemAccessOf(c.In);
    // No case here is read-only, so the edits must be open and the save buttons visible whatever
    // the other inputs are.
    EXPECT_FALSE(a.EditsReadOnly);
    EXPECT_TRUE(a.SaveButtonsVisible);
    EXPECT_EQ(a.ClassmVisible, c.Classm);
    EXPECT_EQ(a.MixtureVisible, c.Mixture);
    EXPECT_EQ(a.MixtureEnabled, c.MixtureEnabled);
    EXPECT_EQ(a.CustomFileEnabled, c.CustomFile);
    EXPECT_EQ(a.WorkplaceTabVisible, c.WorkplaceTab);
    EXPECT_EQ(a.ExportEnabled, c.Export);
    EXPECT_EQ(a.DeleteVisible, c.Delete);
  }
}

TEST(ItemEditorRules, NextProductCode) {
  // The result is one more than the highest number found, not the first gap. Letters are skipped,
  // so "A5" counts as 5, and a code without digits counts as 0. A leading dash turns "-5" into
  // 0,5, which rounds to the even 0 and gives 1.
  struct TCase {
    std::vector<RawUTF8> Codes;
    int64_t Expected;
  } cases[] = {
      {{"7", "12-3", "A5"}, 13},        // 7, 12 (12,3 rounded) and 5
      {{"7", "12-3", "A5", "13"}, 14},  // 13 is taken
      {{}, 1},                          // an empty register
      {{"abc", ""}, 1},
      {{"12.6"}, 14},        // either decimal mark; 12.6 rounds to 13
      {{"12,5"}, 13},        // halves to the even neighbour: 12
      {{"(4)", "3_9"}, 5},   // "(" and "_" are decimal marks: 3_9 reads 3,9
      {{"-5"}, 1},           // a dash is a decimal mark too, never a sign
      {{"2", "3", "4"}, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Codes));
    // The second argument is the decimal mark that the separators in a code are turned into before
    // it is read as a number.
    EXPECT_EQ(NextProductCode(c.Codes, ','), c.Expected);
  }
  // with a point as the decimal mark the same codes give the same numbers
  EXPECT_EQ(NextProductCode({"7", "12-3", "A5"}, '.'), 13);
  // stored numbers read as their text
  EXPECT_EQ(ProductCodeText(json(13)), "13");
  EXPECT_EQ(ProductCodeText(json("A5")), "A5");
}

}  // namespace
}  // namespace ulvek::test
