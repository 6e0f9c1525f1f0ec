// The menus built from data: long lists split into letter groups and
// columns, the saved filters of a list, rows of a list, languages and the
// outputs of a report button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>

#include "controls/AppImages.h"
#include "controls/ControlRegistry.h"
#include "controls/SvgEffects.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/store/QueryResult.h"
#include "server/ThreadPool.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/views/SampleLanguages.h"
#include "views/widgets/StaticActions.h"

namespace ulvek::test {
namespace {

// Each prefix yields `count` distinct captions: {"A", 5} gives "Alatka 0" to "Alatka 4". The
// prefix is copied byte for byte, so it may be a UTF-8 letter of more than one byte, as in the
// diacritics case below.
std::vector<RawUTF8> Repeat(std::initializer_list<std::pair<const char*, int>> parts) {
  std::vector<RawUTF8> out;
  for (const auto& [prefix, count] : parts)
    for (int i = 0; i < count; ++i) out.push_back(std::string(prefix) + "latka " + std::to_string(i));
  return out;
}

QStringList Captions(const std::vector<TLetterGroup>& groups) {
  QStringList out;
  for (const TLetterGroup& g : groups) out << g.Caption;
  return out;
}

// Reads the top level only: a letter group counts as one caption, and the items inside it are not
// visited.
QStringList Captions(TMenuItem* menu) {
  QStringList out;
  for (int i = 0; i < menu->Count(); ++i) out << menu->Item(i)->Caption;
  return out;
}

// Fixture with a store, a toolkit context pointing at that store and at the pool, and an empty
// control registry. CZ is the current language, so translations are inserted for CZ as well.
class StaticMenusTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // The base set-up comes first because the context takes the raw pointer of the store held in
    // `all`.
    SetToolkitContext(all.get(), &pool);
    AllControls().Clear();
    state->SetLanguage("CZ");
  }
  void TearDown() override {
    AllControls().Clear();
    // The context holds raw pointers, so it is emptied before the base fixture tears down and
    // before the pool is destroyed with the fixture object.
    SetToolkitContext(nullptr, nullptr);
    StoreFixture::TearDown();
  }
  // LANGUAGES rows: code, name, in the "ulvek" list
  void Languages(const TLanguageRows& rows) {
    // Ids run from 10 in the order of the rows, so the second language gets 11, which
    // LanguageMenus relies on. They restart with every call, so call this once per store.
    TBasicData* lang = Open(ldLang);
    int64_t id = 10;
    for (const auto& [code, name] : rows) Insert(lang, id++, {{"n", code}, {"t", name}, {"n2", code}, {"ulvek", "1"}});
  }
  void Translation(const char* key, const std::string& text) {
    // Static, so the ids go on across calls and tests and two translations in one store never
    // share one. No test should expect a particular id here.
    static int64_t id = 100;
    Insert(Open(ldTranslator), id++, {{"n", key}, {"t", text}, {"typ", 1}}, "CZ");
  }
  TThreadPool pool;
};

// One row of the grouping table: the captions put in and the group captions expected, in menu
// order.
struct GroupCase {
  const char* Name;
  std::vector<RawUTF8> Captions;
  QStringList Groups;  // empty: not grouped
};

TEST_F(StaticMenusTest, LetterGroups) {
  // 5 + 4 + 5 gives 14 captions, one short of the fifteen at which grouping starts. The digit
  // caption added next is the fifteenth, so it both counts towards the limit and gets a group.
  std::vector<RawUTF8> withPropanol = Repeat({{"A", 5}, {"B", 4}, {"C", 5}});
  withPropanol.push_back("2-propanol");
  std::vector<RawUTF8> withSign = Repeat({{"A", 12}, {"B", 3}});
  withSign.push_back("#tajne");
  // Sixteen names are enough by number, but none has a first letter, so no group is expected.
  std::vector<RawUTF8> emptyNames(16, "");
  const GroupCase cases[] = {
      {"14 captions are never grouped", Repeat({{"A", 7}, {"B", 7}}), {}},
      {"15 captions", Repeat({{"A", 7}, {"B", 8}}), {"A", "B"}},
      {"15 beginning with S", Repeat({{"S", 15}}), {}},
      {"12 A and 3 B", Repeat({{"A", 12}, {"B", 3}}), {"A", "B"}},
      {"5 A, 4 B, 6 C", Repeat({{"A", 5}, {"B", 4}, {"C", 6}}), {"A-B", "C"}},
      {"a digit after the letters", withPropanol, {"A-B", "C", "2"}},
      {"letters with no captions inside a group", Repeat({{"A", 3}, {"D", 3}, {"K", 3}, {"Z", 6}}), {"A-K", "Z"}},
      {"a sign keeps no group of its own", withSign, {"A", "B"}},
      {"no captions", {}, {}},
      {"one caption", {"Aceton"}, {}},
      {"empty names", emptyNames, {}},
      {"diacritics count as their letter", Repeat({{"\xC4\x8C", 8}, {"C", 4}, {"D", 3}}), {"C", "D"}},
  };
  // The case name is printed on failure, as all the cases share this one line.
  for (const GroupCase& c : cases) EXPECT_EQ(Captions(TStaticActions::LetterGroups(c.Captions)), c.Groups) << c.Name;
}

TEST_F(StaticMenusTest, CaptionLettersAndGroupIndexes) {
  // Expected initials: upper case, without diacritics, and 0 where the caption has no letter or
  // digit to file it under. Czech sorts the digraph Ch next to H, so "Chlor" gives 'H', while the
  // bare "Ch" still gives 'C'.
  const std::pair<const char*, char> letters[] = {
      {"Chlor", 'H'},
      {"Hexan", 'H'},
      {"Cesium", 'C'},
      {"Ch", 'C'},
      {"\xC4\x8Cistic", 'C'},
      {"2-propanol", '2'},
      {"aceton", 'A'},
      {"", 0},
      {"\xE2\x82\xAC"
       "uro",
       0},
  };
  for (const auto& [caption, letter] : letters)
    EXPECT_EQ(TStaticActions::CaptionLetter(QString::fromUtf8(caption)), letter) << caption;

  std::vector<RawUTF8> captions = Repeat({{"A", 5}, {"B", 4}, {"C", 5}});
  captions.push_back("2-propanol");
  captions.push_back("Chlor");
  // Chlor is the only H. It must not be counted under C as well, which leaves the five captions
  // made by Repeat.
  EXPECT_EQ(TStaticActions::CountInitial(captions, 'H'), 1);
  EXPECT_EQ(TStaticActions::CountInitial(captions, 'C'), 5);
  // Group 0 holds A and B, group 1 the C and H captions, group 2 the digit. A letter beyond the
  // last group (Zinek) and a sign (#x) both fall into the last letter group, not into the digit
  // group that follows it.
  const std::pair<const char*, int> indexes[] = {
      {"Aceton", 0}, {"Benzin", 0}, {"Cesium", 1}, {"Chlor", 1}, {"Zinek", 1}, {"2-propanol", 2}, {"#x", 1},
  };
  for (const auto& [caption, index] : indexes)
    EXPECT_EQ(TStaticActions::LetterGroupIndex(QString::fromUtf8(caption), captions), index) << caption;
  // no letter groups at all: a caption of another kind stays in the menu
  std::vector<RawUTF8> digits;
  // Two sets of eight make 16 captions, enough for grouping, with digits as the only initials.
  for (int i = 0; i < 8; ++i) digits.push_back("1-" + std::to_string(i));
  for (int i = 0; i < 8; ++i) digits.push_back("2-" + std::to_string(i));
  EXPECT_EQ(Captions(TStaticActions::LetterGroups(digits)), QStringList({"1", "2"}));
  EXPECT_EQ(TStaticActions::LetterGroupIndex("#x", digits), -1);
}

// Each break is the zero-based index of the item that starts a new column. The values fit one
// column per ten items begun, filled evenly and rounded up: 25 items need 3 columns of 9, so
// breaks at 9 and 18 leave 7 in the last. Ten items still fit in one column.
TEST_F(StaticMenusTest, ColumnBreaks) {
  const std::pair<int, std::vector<int>> cases[] = {
      {0, {}}, {1, {}}, {10, {}}, {11, {6}}, {12, {6}}, {20, {10}}, {21, {7, 14}}, {25, {9, 18}}, {31, {8, 16, 24}},
  };
  for (const auto& [count, breaks] : cases) EXPECT_EQ(TStaticActions::ColumnBreaks(count), breaks) << count;
}

TEST_F(StaticMenusTest, BuildLetterGroupsClearsAndAddsTheGroupItems) {
  TMenuItem menu;
  // An item left from earlier use, to show that it goes even when no groups are built.
  menu.Add("old");
  // The result tells whether groups were made. Three captions are too few, so the menu stays empty
  // and its items would have to be added directly.
  EXPECT_FALSE(TStaticActions::BuildLetterGroups(&menu, Repeat({{"A", 3}}), true));
  EXPECT_EQ(menu.Count(), 0);  // cleared whatever follows
  EXPECT_TRUE(TStaticActions::BuildLetterGroups(&menu, Repeat({{"A", 5}, {"B", 4}, {"C", 6}}), false));
  EXPECT_EQ(Captions(&menu), QStringList({"A-B", "C"}));
}

TEST_F(StaticMenusTest, FilterMenus) {
  TBasicData* filters = Open(ldFilter);
  // 15 filters of the register tables, two of another list
  const char* names[] = {"Aceton",  "Amoniak", "Anilin",   "Benzen", "Butan", "Cesium", "Chlor",  "Dusik",
                         "Ethanol", "Fenol",   "Glycerol", "Hexan",  "Chrom", "Kobalt", "Lithium"};
  int64_t id = 3800001;
  // The filters are stored under the type "ldtable", yet they are asked for through ldtable12 here
  // and through ldtable0 in MenusOnScreen: the numbered tables share one set.
  for (const char* n : names) Insert(filters, id++, {{"n", n}, {"typ", "ldtable"}});
  // A filter of another type, which must not reach the table menu; the count of 15 below would
  // show it.
  Insert(filters, 3800100, {{"n", "Jiny"}, {"typ", "ldCompany"}});
  Translation("btn_filter", "Filtr");
  // Declared before the menus, so the list that the callback captures by reference outlives the
  // items that can call it.
  std::vector<TMenuItem*> clicked;
  const TMenuClick click = [&](TMenuItem* i) { clicked.push_back(i); };

  TMenuItem menu;
  TStaticActions::BuildFilterMenu(&menu, ldtable12, "", click);
  // Two entries before the filters, two after them and at least one group. The assertion also
  // protects the indexes counted back from the end.
  ASSERT_GE(menu.Count(), 5);
  EXPECT_EQ(menu.Item(0)->objectName(), "filter2");
  EXPECT_EQ(menu.Item(0)->Caption, "Filtr");
  // The fixed entries carry negative tags and the filters their row ids, so a click handler can
  // tell them apart by the tag alone.
  EXPECT_EQ(menu.Item(0)->Tag, -2);
  EXPECT_EQ(menu.Item(1)->objectName(), "delim0");
  EXPECT_EQ(menu.Item(menu.Count() - 2)->objectName(), "delim1");
  EXPECT_EQ(menu.Item(menu.Count() - 1)->objectName(), "btn_edtmenu");
  EXPECT_EQ(menu.Item(menu.Count() - 1)->Tag, -1);
  QStringList groups;
  int filterItems = 0;
  // Skips the filter entry and separator at the front and the separator and edit entry at the end,
  // leaving only the groups.
  for (int i = 2; i < menu.Count() - 2; ++i) {
    TMenuItem* g = menu.Item(i);
    groups << g->Caption;
    for (int k = 0; k < g->Count(); ++k) {
      ++filterItems;
      EXPECT_TRUE(g->Item(k)->objectName().startsWith("btn_filter0"));
      EXPECT_GE(g->Item(k)->Tag, 3800001);
    }
  }
  // A-F takes 3 A, 2 B, Cesium, Dusik, Ethanol and Fenol, nine in all. G-L takes the other six:
  // Glycerol, Chlor, Hexan, Chrom, Kobalt and Lithium.
  EXPECT_EQ(groups, QStringList({"A-F", "G-L"}));  // Chlor and Chrom count as H
  EXPECT_EQ(filterItems, 15);
  // the items keep the order of the rows: Chlor is the first of "G-L"
  menu.Item(3)->Item(0)->Click();
  // The callback given for the whole menu is also reached from an item inside a group, and once
  // per click. It is asserted because the next line reads the first element.
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0]->Caption, "Chlor");

  // a list with one filter: no groups; a list with none: three items
  TMenuItem company;
  TStaticActions::BuildFilterMenu(&company, ldCompany, "", click);
  // The edit entry has no translation in this test, so its caption is compared with itself. What
  // is checked is the number of entries, their order and the other four captions.
  EXPECT_EQ(Captions(&company), QStringList({"Filtr", "-", "Jiny", "-", company.Item(4)->Caption}));
  TMenuItem empty;
  TStaticActions::BuildFilterMenu(&empty, ldMSDS, "x", click);
  ASSERT_EQ(empty.Count(), 3);
  EXPECT_EQ(empty.Item(2)->objectName(), "btn_edtmenu");
}

TEST_F(StaticMenusTest, IDMenusAndFindingTheirItems) {
  // Cells are laid out row after row, three to a row, in the order of the column names given to
  // FromCells.
  std::vector<std::optional<std::string>> cells;
  const char* names[] = {"Alfa", "Beta", "Gama", "Delta"};
  for (int i = 0; i < 4; ++i) {
    cells.emplace_back(std::to_string(5000000000LL + i));  // ids beyond 32 bits
    cells.emplace_back(names[i]);
    cells.emplace_back(std::string("k") + std::to_string(i));
  }
  auto rows = TSQLUlvekTableDB::FromCells({"ID", "n", "k"}, std::move(cells));
  // With the id column hidden, the caption function receives `n` and `k` as its two texts: "Alfa"
  // and "k0" become "Alfa (k0)".
  rows->IDColumnHide();
  TMenuItem menu;
  const bool grouped =
      TStaticActions::FillIDMenu(&menu, *rows, [](const QString& a, const QString& b) { return a + " (" + b + ")"; },
                                 {5000000002LL}, ldCompany, 4, {});
  // Four rows are below the limit for letter groups, so the items stand directly in the menu.
  EXPECT_FALSE(grouped);
  EXPECT_EQ(Captions(&menu), QStringList({"Alfa (k0)", "Beta (k1)", "Gama (k2)", "Delta (k3)"}));
  // 5000000002 was passed as the checked id and belongs to the third row. An id cut to 32 bits
  // would no longer match.
  EXPECT_TRUE(menu.Item(2)->Checked);
  EXPECT_FALSE(menu.Item(1)->Checked);
  // The row's id, list and type are kept in the registry entry of the menu item; the type 4 is the
  // value passed to FillIDMenu.
  TControlData* data = AllControls().GetObject(menu.Item(3));
  EXPECT_EQ(data->ItemID, 5000000003LL);
  EXPECT_EQ(data->ListID(), ldCompany);
  EXPECT_EQ(data->ItemType(), 4);
  EXPECT_EQ(data->ItemIndex(), 0);
  EXPECT_EQ(TStaticActions::FindMenuItemByID(&menu, true, 5000000001LL), menu.Item(1));
  EXPECT_EQ(TStaticActions::FindMenuItemByID(&menu, true, 1), nullptr);

  // grouped: the item and its group are checked; top-only finds no item inside a group
  std::vector<std::optional<std::string>> many;
  // Eight rows for A and eight for B. The id 3800210 is row 10, "B10", the third item of group B
  // after B8 and B9, hence Item(1)->Item(2) below.
  for (int i = 0; i < 16; ++i) {
    many.emplace_back(std::to_string(3800200 + i));
    many.emplace_back(std::string(i < 8 ? "A" : "B") + std::to_string(i));
  }
  auto manyRows = TSQLUlvekTableDB::FromCells({"ID", "n"}, std::move(many));
  manyRows->IDColumnHide();
  TMenuItem groupedMenu;
  EXPECT_TRUE(TStaticActions::FillIDMenu(&groupedMenu, *manyRows, {}, {3800210}, ldCompany, 0, {}));
  ASSERT_EQ(Captions(&groupedMenu), QStringList({"A", "B"}));
  EXPECT_TRUE(groupedMenu.Item(1)->Checked);
  EXPECT_FALSE(groupedMenu.Item(0)->Checked);
  EXPECT_EQ(TStaticActions::FindMenuItemByID(&groupedMenu, false, 3800210), groupedMenu.Item(1)->Item(2));
  // Restricted to the top level, the search does not go into the groups, so the same id that was
  // just found gives null.
  EXPECT_EQ(TStaticActions::FindMenuItemByID(&groupedMenu, true, 3800210), nullptr);
  // a menu without items is its own answer
  EXPECT_EQ(TStaticActions::FindMenuItemByID(groupedMenu.Item(1)->Item(2), true, 3800210),
            groupedMenu.Item(1)->Item(2));
}

TEST_F(StaticMenusTest, LanguageMenus) {
  Languages(kTwelveLanguages);
  TMenuItem menu;
  // Here the captions join code and name, and CN is moved to the front. The call for `codes` below
  // passes false and no name column: it shows bare codes and begins with CZ.
  TStaticActions::BuildLanguageMenu(&menu, "EN", true, "t", "ulvek", {});
  ASSERT_EQ(menu.Count(), 12);
  EXPECT_EQ(menu.Item(0)->Caption, QString::fromUtf8("CN 中文"));  // CN first
  EXPECT_EQ(menu.Item(0)->objectName(), "mnu_CN");
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(menu.Item(i)->Break, i == 6 ? TMenuBreak::mbBarBreak : TMenuBreak::mbNone) << i;  // columns of 6
  // EN was inserted second and so has id 11, but CN in front pushes it to index 2. Position and id
  // must not be confused.
  TControlData* en = AllControls().GetObject(menu.Item(2));
  EXPECT_EQ(en->DataText, "EN");
  EXPECT_EQ(en->ItemID, 11);
  EXPECT_EQ(menu.Item(2)->Tag, 11);
  // The code passed in decides the check mark: EN is checked although SetUp made CZ the current
  // language.
  EXPECT_TRUE(menu.Item(2)->Checked);
  EXPECT_FALSE(menu.Item(1)->Checked);
  TMenuItem codes;
  TStaticActions::BuildLanguageMenu(&codes, "CZ", false, "", "ulvek", {});
  EXPECT_EQ(codes.Item(0)->Caption, "CZ");
  // no languages: no items
  TMenuItem none;
  // The list name selects the languages by the column of that name. The rows are marked only in
  // "ulvek", so "nolist" matches none.
  TStaticActions::BuildLanguageMenu(&none, "CZ", true, "t", "nolist", {});
  EXPECT_EQ(none.Count(), 0);
  // the ILNO menu: running names, the code as hint, CN where it stands
  TMenuItem ilno;
  TStaticButton::BuildILNOLanguageMenu(&ilno, "ulvek", {});
  ASSERT_EQ(ilno.Count(), 12);
  EXPECT_EQ(ilno.Item(11)->Caption, QString::fromUtf8("CN 中文"));
  EXPECT_EQ(ilno.Item(11)->objectName(), "mnu_11");
  EXPECT_EQ(ilno.Item(1)->Hint, "EN");
}

TEST_F(StaticMenusTest, ReportOutputNames) {
  using O = TPreviewOutput;
  // Only the printer's caption is taken from a translation here; the other six outputs show their
  // names without any translator row.
  Translation("btn_printer", "Tisk");
  const std::tuple<O, const char*, const char*> cases[] = {
      {O::pfExcel, "Excel", "REPORT_EXCEL"},  {O::pfPdf, "Pdf", "REPORT_PDF"},    {O::pfHTML, "Html", "REPORT_HTML"},
      {O::pfXML, "Xml", "REPORT_XML"},        {O::pfJson, "JSON", "REPORT_JSON"}, {O::pfTxt, "Text", "REPORT_TEXT"},
      {O::pfPrinter, "Tisk", "REPORT_PRINT"},
  };
  for (const auto& [kind, caption, image] : cases) {
    // The flag chooses between the caption shown to the user and the name of the picture.
    EXPECT_EQ(TStaticButton::ReportOutputName(kind, false), caption);
    EXPECT_EQ(TStaticButton::ReportOutputName(kind, true), image);
    // Xml and JSON have no picture
    EXPECT_EQ(LngList().IndexOfName(image) >= 0, kind != O::pfXML && kind != O::pfJson) << image;
  }
  const TReportOutPut choice{3, "EN", O::pfHTML, true};
  // The output is written as its number, so changing the order of TPreviewOutput would change the
  // meaning of choices already stored.
  EXPECT_EQ(ReportOutPutToJson(choice), R"({"Typ":3,"Lang":"EN","Output":2,"Fast":true})");
  EXPECT_EQ(ReportOutPutFromJson(ReportOutPutToJson(choice)), choice);
  // Keys are read without regard to case, and Lang and Fast may be missing.
  EXPECT_EQ(ReportOutPutFromJson(R"({"typ":2,"output":6})")->Output, O::pfPrinter);
  // Text that is no object, or an output number outside the enum, gives no value instead of a
  // default choice.
  EXPECT_FALSE(ReportOutPutFromJson("[1]").has_value());
  EXPECT_FALSE(ReportOutPutFromJson(R"({"Output":9})").has_value());
}

// Inputs of BuildReportMenu with the button expected from them. DropDown false means that a click
// acts at once, and Top and SubItems are then not checked.
struct ReportCase {
  const char* Name;
  bool Outputs;
  std::vector<TPreviewOutput> Kinds;
  bool Templates;
  bool TwoLanguages;
  bool DropDown;
  QStringList Top;
  int SubItems;  // of the first top item
};

TEST_F(StaticMenusTest, ReportButtons) {
  using O = TPreviewOutput;
  Translation("templatemenu", R"(["Karta","Stitek"])");
  const ReportCase cases[] = {
      {"one output", true, {O::pfPdf}, false, false, true, {"Pdf"}, 0},
      {"outputs", true, {O::pfExcel, O::pfPdf}, false, true, true, {"Excel", "Pdf"}, 0},
      {"nothing to choose", false, {}, false, false, false, {}, 0},
      {"outputs asked, none given", true, {}, false, false, false, {}, 0},
      {"languages", false, {}, false, true, true, {"CZ Čeština", "EN English"}, 0},
      {"templates with outputs", true, {O::pfExcel, O::pfPdf}, true, false, true, {"Karta", "Stitek"}, 2},
      {"templates with one output", true, {O::pfPdf}, true, false, true, {"Karta", "Stitek"}, 1},
      {"templates with languages", false, {}, true, true, true, {"Karta", "Stitek"}, 2},
      {"templates, one language", false, {}, true, false, true, {"Karta", "Stitek"}, 0},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case needs its own set of languages, so the store is built anew. Languages() would
    // otherwise add rows with the same ids to those of the previous case.
    state.reset();
    all.reset();
    StoreFixture::SetUp();
    // The context still has the pointer to the store just given up; it needs the new one before a
    // menu is built.
    SetToolkitContext(all.get(), &pool);
    state->SetLanguage("CZ");
    Translation("templatemenu", R"(["Karta","Stitek"])");
    // A single language is no choice: only the cases with two may offer languages.
    if (c.TwoLanguages) Languages({{"CZ", "Čeština"}, {"EN", "English"}});
    else Languages({{"CZ", "Čeština"}});
    TUlvekSVGButton button;
    int clicks = 0;
    TStaticButton::BuildReportMenu(&button, c.Outputs, "ulvek", c.Kinds, c.Templates, [&](TMenuItem*) { ++clicks; });
    EXPECT_EQ(button.DropDownButton, c.DropDown);
    if (!c.DropDown) {
      button.Click();  // acts at once
      EXPECT_EQ(clicks, 1);
      continue;
    }
    ASSERT_TRUE(button.DropDownPopup);
    TMenuItem* menu = button.DropDownPopup->Items();
    EXPECT_EQ(Captions(menu), c.Top);
    ASSERT_GT(menu->Count(), 0);
    // Sub-items appear only when a template leaves something more to choose: one per output, or
    // one per language if there are several.
    EXPECT_EQ(menu->Item(0)->Count(), c.SubItems);
    // the leaf items carry their choice
    TMenuItem* leaf = menu->Item(0)->Count() > 0 ? menu->Item(0)->Item(menu->Item(0)->Count() - 1) : menu->Item(0);
    // The choice travels as JSON in the item's registry data, so a click handler needs nothing but
    // the item.
    const auto choice = ReportOutPutFromJson(AllControls().GetObject(leaf)->DataText);
    ASSERT_TRUE(choice.has_value());
    if (c.Outputs && !c.Kinds.empty()) {
      EXPECT_TRUE(choice->Fast);
      // The leaf is the last sub-item under a template, so it carries the last output (Pdf after
      // Excel). Without templates it is the first top item and carries the first output.
      EXPECT_EQ(choice->Output, c.Templates ? c.Kinds.back() : c.Kinds.front());
      EXPECT_EQ(choice->Lang, "CZ");
      // Typ is the index of the template, 0 for "Karta". Without templates the button uses 1.
      EXPECT_EQ(choice->Typ, c.Templates ? 0 : 1);
    } else if (c.TwoLanguages) {
      // A menu of languages leaves the output at Pdf and Fast off. Under a template the leaf is
      // the second language, EN; otherwise it is the first, CZ.
      EXPECT_FALSE(choice->Fast);
      EXPECT_EQ(choice->Output, O::pfPdf);
      EXPECT_EQ(choice->Lang, c.Templates ? "EN" : "CZ");
      EXPECT_EQ(choice->Typ, c.Templates ? 0 : 1);
    } else {
      // One language and no outputs: the template entries have no sub-items and carry the choice
      // themselves.
      EXPECT_EQ(choice->Typ, 0);
      EXPECT_EQ(choice->Lang, "CZ");
    }
    // The leaf reaches the button's callback from either level, and building the menu must not
    // have called it.
    leaf->Click();
    EXPECT_EQ(clicks, 1);
  }
}

// A filter menu with letter groups and a language menu in two columns, as
// the user sees them; keys move across the columns.
TEST_F(StaticMenusTest, MenusOnScreen) {
  TBasicData* filters = Open(ldFilter);
  // The fifteen names of FilterMenus and one with a digit, so the groups A-F and G-L are followed
  // by a group for 2.
  const char* names[] = {"Aceton",  "Amoniak", "Anilin",   "Benzen", "Butan", "Cesium", "Chlor",   "Dusik",
                         "Ethanol", "Fenol",   "Glycerol", "Hexan",  "Chrom", "Kobalt", "Lithium", "2-propanol"};
  int64_t id = 3800300;
  for (const char* n : names) Insert(filters, id++, {{"n", n}, {"typ", "ldtable"}});
  Translation("btn_filter", "Filtrovat");
  Insert(Open(ldTranslator), 3800400, {{"n", "btn_edtmenu"}, {"t", "Upravit filtry"}, {"typ", 2}}, "CZ");
  Languages({{"CZ", "Čeština"},
             {"EN", "English"},
             {"DE", "Deutsch"},
             {"SK", "Slovenčina"},
             {"PL", "Polski"},
             {"HU", "Magyar"},
             {"FR", "Français"},
             {"IT", "Italiano"},
             {"ES", "Español"},
             {"PT", "Português"},
             {"RO", "Română"},
             {"CN", "Zhōngwén"}});

  TUlvekMenuPopup filterMenu;
  filterMenu.Images = &ToolList();
  filterMenu.LeftImages = true;
  TStaticActions::BuildFilterMenu(filterMenu.Items(), ldtable0, "", {});
  TUlvekMenuPopup languageMenu;
  languageMenu.LeftImages = true;
  TStaticActions::BuildLanguageMenu(languageMenu.Items(), "CZ", true, "t", "ulvek", {});

  filterMenu.Popup(40, 40);
  TPopupForm* filters1 = filterMenu.PopupWindow();
  ASSERT_TRUE(filters1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(filters1));
  // open the group "A-C": its window beside the first
  int groupRow = -1;
  // The row is looked up by caption because fixed entries and separators stand among the groups.
  for (int i = 0; i < filters1->RowCount(); ++i)
    if (filters1->RowItem(i)->Caption == "A-F") groupRow = i;
  ASSERT_GE(groupRow, 0);
  QTest::mouseMove(filters1, filters1->RowRect(groupRow).center());
  QMouseEvent move(QEvent::MouseMove, filters1->RowRect(groupRow).center(),
                   filters1->mapToGlobal(filters1->RowRect(groupRow).center()), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // sendEvent delivers the move before it returns, so the sub-menu can be checked in the next line
  // without waiting.
  QApplication::sendEvent(filters1, &move);
  ASSERT_TRUE(filters1->Child());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(filters1->Child()));
  // The nine filters from A to F, without a separator or heading.
  EXPECT_EQ(filters1->Child()->RowCount(), 9);

  // Placed past both filter windows with a gap of 20 pixels, so that the windows do not cover each
  // other in the picture.
  languageMenu.Popup(40 + filters1->width() + filters1->Child()->width() + 20, 40);
  TPopupForm* languages = languageMenu.PopupWindow();
  ASSERT_TRUE(languages);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(languages));
  EXPECT_EQ(languages->ColumnCount(), 2);
  // Twelve languages make two columns of six: rows 0 to 5 and rows 6 to 11. Row 6 starts level
  // with row 0 and to the right of it.
  EXPECT_EQ(languages->RowColumn(5), 0);
  EXPECT_EQ(languages->RowColumn(6), 1);
  EXPECT_EQ(languages->RowRect(6).top(), languages->RowRect(0).top());
  EXPECT_GT(languages->RowRect(6).left(), languages->RowRect(0).right());
  // keys: Right goes to the row beside, Down runs on into the next column
  languages->setFocus();
  languages->SetItemIndex(1);
  QTest::keyClick(languages, Qt::Key_Right);
  // One column to the right is six rows further: 1 becomes 7, and Left takes it back.
  EXPECT_EQ(languages->ItemIndex(), 7);
  QTest::keyClick(languages, Qt::Key_Left);
  EXPECT_EQ(languages->ItemIndex(), 1);
  languages->SetItemIndex(5);
  QTest::keyClick(languages, Qt::Key_Down);
  EXPECT_EQ(languages->ItemIndex(), 6);
  QTest::keyClick(languages, Qt::Key_Right);
  EXPECT_EQ(languages->ItemIndex(), 6);  // no third column

  // one picture of the three windows
  const QRect a = filters1->geometry(), b = filters1->Child()->geometry(), c = languages->geometry();
  // The area around the three windows in screen coordinates, with a margin of 20 pixels. Until the
  // end of this test the name `all` means this rectangle and hides the fixture's store.
  const QRect all = a.united(b).united(c).adjusted(-20, -20, 20, 20);
  QImage image(all.size(), QImage::Format_ARGB32);
  image.fill(QColor(0xEB, 0xE4, 0xDA));
  QPainter p(&image);
  for (QWidget* w :
       {static_cast<QWidget*>(filters1), static_cast<QWidget*>(filters1->Child()), static_cast<QWidget*>(languages)})
    p.drawImage(w->geometry().topLeft() - all.topLeft(), w->grab().toImage());
  // The painter has to finish with the image before it is saved.
  p.end();
  EXPECT_TRUE(SaveArtefact(image, "menu-groups"));
  // Closed only after the grabs, since the pictures are taken from the live windows.
  languageMenu.CloseWindows();
  filterMenu.CloseWindows();
}

}  // namespace
}  // namespace ulvek::test
