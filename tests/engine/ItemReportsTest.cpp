// The reports of one record over templates of the test's own: the index
// sheet of a catalogue substance, the wizard's classification and data
// sheet, and the rules they follow (section numbers, statement groups,
// sheet labels, the index page, the poison-centre page).

#include <gtest/gtest.h>

#include "reports/engine/ItemReports.h"
#include "tests/engine/EngineTestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::json;

// --- the rules ---

TEST(ItemReportRules, SectionNumbersCompareByTheirNumberAndTheTenRule) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // A comma separates like a dot, and text before the number is passed over: "Oddíl 4" counts as 4
  // and beats 3.9. A text without a number equals zero. The part after the separator is a whole
  // number, so 2.16 comes after 2.6 because 16 is more than 6, and 2.1 differs from 2.10, which as
  // decimals would be equal.
  const Case cases[] = {
      {"2.6", "2.7", -1},     {"2.7", "2.6", 1},       {"2.10", "2.7", 1},  // "10" counts ten, not one
      {"2,6", "2.6", 0},      {"3.1", "2.16", 1},      {"2.16", "2.6", 1},  // the digits of the fraction as a number
      {"Oddíl 4", "3.9", 1},  {"x", "x", 0},           {"", "0", 0},
      {"4.1", "4.1", 0},      {"2.1", "2.10", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareSectionNumbers(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(ItemReportRules, StatementsGoToTheFirstPairThatBeginsTheirCode) {
  const std::vector<std::pair<QString, int>> pairs = {
      {QStringLiteral("H2"), 1}, {QStringLiteral("H3"), 2}, {QStringLiteral("H4"), 3}};
  struct Case {
    const char* code;
    int group;
  };
  // The comparison respects case, so "h225" finds no group. A code shorter than every pair, such
  // as "H", finds none either, since the pair has to begin the code and not the reverse. No group
  // is reported as -1.
  const Case cases[] = {{"H225", 1}, {"H301", 2}, {"H410", 3}, {"EUH066", -1}, {"h225", -1}, {"", -1}, {"H", -1}};
  for (const Case& c : cases) EXPECT_EQ(StatementGroup(pairs, QString::fromUtf8(c.code)), c.group) << c.code;
  // the first pair wins where two begin the code
  EXPECT_EQ(StatementGroup({{QStringLiteral("P3"), 3}, {QStringLiteral("P30"), 9}}, QStringLiteral("P301")), 3);
  // Without pairs the answer is the same -1 as for an unmatched code, so a caller cannot tell the
  // two apart from the result.
  EXPECT_EQ(StatementGroup({}, QStringLiteral("H225")), -1);
}

TEST(ItemReportRules, TheIndexSheetIsNamedByItsFirstIdentifier) {
  struct Case {
    json data;
    const char* label;
    const char* title;
  };
  // The label takes the first identifier that is not blank, in the order "i", "c", "e"; blanks and
  // null count as absent. With none left it is the bare "ES", because a sheet needs a name, while
  // the title stays empty. The title uses another order: index number, then ES, then CAS.
  const Case cases[] = {
      {json{{"i", ""}, {"c", "64-17-5"}, {"e", "200-578-6"}}, "CAS 64-17-5", "ES 200-578-6, CAS 64-17-5"},
      {json{{"i", "603-002-00-5"}, {"c", "64-17-5"}, {"e", "200-578-6"}}, "Index 603-002-00-5",
       "Index 603-002-00-5,\r\nES 200-578-6, CAS 64-17-5"},
      {json{{"e", "200-578-6"}}, "ES 200-578-6", "ES 200-578-6"},
      {json{{"i", "  "}, {"c", nullptr}, {"e", ""}}, "ES", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EccsSheetLabel(c.data), QString::fromUtf8(c.label)) << c.data.dump();
    EXPECT_EQ(EccsTitle(c.data), QString::fromUtf8(c.title)) << c.data.dump();
    // The line break after the index number keeps lines short: 19 and 25 characters in the second
    // case, where a single line would take 45. An empty title splits into one empty line and
    // passes.
    for (const QString& line : EccsTitle(c.data).split(QStringLiteral("\r\n"))) EXPECT_LE(line.size(), 30);
  }
}

TEST(ItemReportRules, TheEditorsPageGivesTheReportIndex) {
  // Pages 0 to 3 give the page plus one. Pages 4, 5 and 6 share the indexes 1, 3 and 4 with
  // earlier pages, and a number outside that range falls back to 1.
  const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 3}, {6, 4}, {7, 1}, {-1, 1}};
  for (const auto& [kind, index] : cases) EXPECT_EQ(EccsReportIndex(kind), index) << kind;
}

TEST(ItemReportRules, ThePoisonCentrePageNeedsOneOfItsMembers) {
  struct Case {
    json data;
    bool pcn;
  };
  // One of "reg_no", "uuid", "tn" or "phist" with content is enough. Blank text, an empty list and
  // null are no content, and members the item has anyway, such as its product name or hazard
  // codes, do not count.
  const Case cases[] = {
      {json::object(), false},
      {json{{"reg_no", "  "}, {"uuid", ""}, {"tn", json::array()}, {"phist", nullptr}}, false},
      {json{{"nazev_prod", "Líh"}, {"h", {"H225"}}}, false},
      {json{{"reg_no", "CZ-1"}}, true},
      {json{{"uuid", "0b7e"}}, true},
      {json{{"tn", {{"Líh", "CZ"}}}}, true},
      {json{{"phist", {{"a", "2024-01-01"}}}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemHasPCNData(c.data), c.pcn) << c.data.dump();
}

// --- reports over the test's own templates ---

class ItemReportsTest : public EngineFixture {
 protected:
  // A sheet whose cells A1... show the tags, one a row.
  static TWorksheet* Sheet(TWorkbook& wb, int index, const QString& name, const QStringList& cells) {
    // A new workbook already has one sheet, so index 0 renames that one. Any other index appends a
    // sheet at the end, so callers must build their sheets in order.
    TWorksheet* s = index == 0 ? wb.Sheet(0) : wb.AddSheet(name);
    if (index == 0) wb.RenameSheet(0, name);
    for (int r = 0; r < cells.size(); ++r) s->SetText(r + 1, 1, cells[r]);
    return s;
  }
  // Marks a whole row as the part repeated for each record. For "items" on row 2 of KLASIFIKACE
  // the defined name is "__items__" and its formula "KLASIFIKACE!$2:$2". A sheet name with a space
  // must be passed already in quotes, as the data sheet test does.
  static void Band(TWorkbook& wb, const QString& name, const QString& sheet, int row) {
    TDefinedName band;
    band.Name = QStringLiteral("__%1__").arg(name);
    band.Formula = QStringLiteral("%1!$%2:$%2").arg(sheet).arg(row);
    wb.SetName(band);
  }
  // A config sheet with table definitions from row 10: name, source, filter.
  static void Config(TWorkbook& wb, const std::vector<std::array<QString, 3>>& tables) {
    // The name in the first column must be the one given to Band() and used in the tags; the
    // filter in the third then decides which records that band prints.
    TWorksheet* cfg = wb.AddSheet(QStringLiteral("<#Config>"));
    cfg->SetText(1, 1, QStringLiteral("test template"));
    for (size_t i = 0; i < tables.size(); ++i)
      for (int c = 0; c < 3; ++c) cfg->SetText(10 + int(i), c + 1, tables[i][size_t(c)]);
  }
  static QStringList Column(const TWorksheet& s, int col, int from, int to) {
    QStringList out;
    for (int r = from; r <= to; ++r) out << s.Value(r, col).Text;
    return out;
  }
};

TEST_F(ItemReportsTest, TheIndexSheetOfASubstanceWithoutIndexNumberIsNamedByItsCasNumber) {
  auto wb = std::make_unique<TWorkbook>();
  // A tag may carry a default after the semicolon, printed when the report has no value for it.
  // The last cell switches HTML on, so escaped text in the study records shows as the original
  // characters.
  Sheet(*wb, 0, QStringLiteral("Index"),
        {QStringLiteral("<#n>"), QStringLiteral("<#ReportIndex>"), QStringLiteral("<#c>"),
         QStringLiteral("<#ghsimage;žádný>"), QStringLiteral("<#HTML(true)><#study.c0>|<#study.c1>")});
  Band(*wb, QStringLiteral("study"), QStringLiteral("Index"), 5);
  // All studies go into one list of records, and this filter picks those of group 2.
  Config(*wb, {{QStringLiteral("study"), QStringLiteral("Record"), QStringLiteral("Filter = 2")}});
  const QString path = WriteTemplate(*wb, QStringLiteral("eccs.xlsx"));
  // The last element of each study is its group: once as a number, once as a number in text, and
  // once as a letter. The first study has angle brackets in its name to test the escaping.
  const json data = {{"n", "Ethanol"},
                     {"i", ""},
                     {"c", "64-17-5"},
                     {"e", "200-578-6"},
                     {"ghsimage", {"GHS02", "GHS07"}},
                     {"study", {{"LD50 <orální>", "7060 mg/kg", 2}, {"LC50", "ryby", "1"}, {"bez čísla", "x", "a"}}}};
  auto p = NewPreview();
  // The template is one workbook for all editor pages; the page number reaches it only through
  // ReportIndex.
  CreateEccsPreview(*p, data, 4, path);
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
  ASSERT_EQ(p->Workbook->SheetCount(), 1);
  const TWorksheet& s = *p->Workbook->Sheet(0);
  EXPECT_EQ(s.Name(), QStringLiteral("CAS 64-17-5"));
  EXPECT_EQ(p->OutputFileName, QStringLiteral("CAS 64-17-5"));
  EXPECT_EQ(p->Title, QStringLiteral("ES 200-578-6, CAS 64-17-5"));
  EXPECT_EQ(OutText(*p->Workbook, 0, 1, 1), QStringLiteral("Ethanol"));
  EXPECT_EQ(OutText(*p->Workbook, 0, 2, 1), QStringLiteral("1")) << "page 4 of the editor prints as index 1";
  EXPECT_EQ(OutText(*p->Workbook, 0, 3, 1), QStringLiteral("64-17-5"));
  EXPECT_EQ(OutText(*p->Workbook, 0, 4, 1), QStringLiteral("žádný")) << "the pictogram list is no value";
  // only the study whose last column says 2; its text made safe for the cell
  EXPECT_EQ(OutText(*p->Workbook, 0, 5, 1), QStringLiteral("LD50 <orální>|7060 mg/kg"));
  // Row 6 stays empty, so the band was filled once and the other two studies left no trace.
  EXPECT_TRUE(OutText(*p->Workbook, 0, 6, 1).isEmpty());
  // The records hold all three studies; leaving two of them out is the work of the template's
  // filter, not of the code that collects them.
  ASSERT_EQ(p->Records.size(), size_t(3));
  EXPECT_EQ(p->Records[1].Filter, 1);
  EXPECT_EQ(p->Records[2].Filter, 0) << "a last column that is no number files the study under 0";
}

TEST_F(ItemReportsTest, WithoutItsTemplateTheIndexSheetMakesNothing) {
  auto p = NewPreview();
  // The folder does not exist either. Unlike a list without data, a template that cannot be found
  // is no error: no message is shown and the sheet keeps its empty name.
  CreateEccsPreview(*p, json{{"c", "64-17-5"}}, 0, dir.filePath("missing/eccs.xlsx"));
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0);
  ASSERT_EQ(p->Workbook->SheetCount(), 1);
  EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QString::fromLatin1(kEmptySheetName)) << "no error workbook either";
}

TEST_F(ItemReportsTest, TheClassificationShowsEachListUnderItsFilterOnEveryTemplateSheet) {
  auto wb = std::make_unique<TWorkbook>();
  Sheet(*wb, 0, QStringLiteral("KLASIFIKACE"),
        {QStringLiteral("<#nazev>"), QStringLiteral("<#items.c0> <#items.c1>"), QStringLiteral("<#HTML(true)><#hl.c0>"),
         QStringLiteral("<#mim.c0>"), QStringLiteral("<#imgghs1;bez>")});
  Band(*wb, QStringLiteral("items"), QStringLiteral("KLASIFIKACE"), 2);
  Band(*wb, QStringLiteral("hl"), QStringLiteral("KLASIFIKACE"), 3);
  Band(*wb, QStringLiteral("mim"), QStringLiteral("KLASIFIKACE"), 4);
  // A second sheet without bands shows that the report fills every sheet and not just the first.
  // "h_list" is used here as a plain value to prove that lists are not offered as one.
  Sheet(*wb, 1, QStringLiteral("Protokol"), {QStringLiteral("<#h_list;nic>"), QStringLiteral("<#verze>")});
  // Each list of the document has a fixed filter number: 1 for "items_list", 4 for "h_list" and
  // 130 for "mim". The source is spelled "record" here and "Record" in the substance tests; both
  // work.
  Config(*wb, {{QStringLiteral("items"), QStringLiteral("record"), QStringLiteral("Filter = 1")},
               {QStringLiteral("hl"), QStringLiteral("record"), QStringLiteral("Filter = 4")},
               {QStringLiteral("mim"), QStringLiteral("record"), QStringLiteral("Filter = 130")}});
  // the wizard asks for the variant with "es"; the template without it is taken
  const QString path = WriteTemplate(*wb, QStringLiteral("msds.xlsx"));
  // This file is never written, so the report has to fall back to msds.xlsx beside it.
  const QString asked = dir.filePath(QStringLiteral("msdses.xlsx"));
  // json::array is spelled out because a braced list of pairs that begin with text would become an
  // object, with "Ethanol" as a key. For "params" that same rule is wanted. The product name there
  // differs from "nazev" so that the checks can tell which of them is used where.
  const json data = {{"nazev", "Směs A"},
                     {"verze", 3},
                     {"params", {{"nazev_prod", "Směs A/2"}}},
                     {"items_list", json::array({json::array({"Ethanol", "60 %"}), json::array({"Aceton", "40 %"})})},
                     {"h_list", {"H225 <b>Vysoce</b> hořlavá", "H319"}},
                     {"mim", {{"M=10"}}},
                     {"ghsimage", {"GHS02", "GHS07"}}};
  auto p = NewPreview();
  CreateClassificationPreview(*p, data, asked);
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
  ASSERT_EQ(p->Workbook->SheetCount(), 2) << "every template sheet but the config sheet";
  const TWorksheet& s = *p->Workbook->Sheet(0);
  EXPECT_EQ(s.Name(), QStringLiteral("KLASIFIKACE"));
  EXPECT_EQ(p->Workbook->Sheet(1)->Name(), QStringLiteral("Protokol"));
  EXPECT_EQ(p->SheetNames, (QStringList{"KLASIFIKACE", "Protokol"}));
  // Bands push the rows below them down: the name in row 1, two items in rows 2 and 3, two hazard
  // texts in rows 4 and 5, and "mim" in row 6. The bold tags have become formatting and are no
  // longer part of the text.
  EXPECT_EQ(Column(s, 1, 1, 6), (QStringList{"Směs A", "Ethanol 60 %", "Aceton 40 %", "H225 Vysoce hořlavá", "H319",
                                             "M=10"}));
  EXPECT_EQ(OutText(*p->Workbook, 1, 1, 1), QStringLiteral("nic")) << "a list is no value";
  EXPECT_EQ(OutText(*p->Workbook, 1, 2, 1), QStringLiteral("3"));
  // The first sheet's name, then the product name from "params", with the slash replaced because
  // it cannot stand in a file name.
  EXPECT_EQ(p->OutputFileName, QStringLiteral("KLASIFIKACE Směs A_2"));
  EXPECT_EQ(p->Title, QStringLiteral("Klasifikace"));
  EXPECT_EQ(p->Workbook->ActiveSheet, 0);
}

TEST_F(ItemReportsTest, TheSafetyDataSheetKindAddsItsListsBeforeTheClassification) {
  auto wb = std::make_unique<TWorkbook>();
  Sheet(*wb, 0, QStringLiteral("BL"),
        {QStringLiteral("<#msdsname>"), QStringLiteral("<#npk.c0>=<#npk.c1>"), QStringLiteral("<#h16.c0>"),
         QStringLiteral("<#cls.c0>")});
  Band(*wb, QStringLiteral("npk"), QStringLiteral("BL"), 2);
  Band(*wb, QStringLiteral("h16"), QStringLiteral("BL"), 3);
  Band(*wb, QStringLiteral("cls"), QStringLiteral("BL"), 4);
  // The template prints "npk" before "h16", the reverse of their order in the records, so the page
  // order comes from the bands alone.
  Config(*wb, {{QStringLiteral("npk"), QStringLiteral("record"), QStringLiteral("Filter = 20")},
               {QStringLiteral("h16"), QStringLiteral("record"), QStringLiteral("Filter = 16")},
               {QStringLiteral("cls"), QStringLiteral("record"), QStringLiteral("Filter = 2")}});
  const QString path = WriteTemplate(*wb, QStringLiteral("bl.xlsx"));
  const json data = {{"msdsname", "Bezpečnostní list"},
                     {"npk_list", json::array({json::array({"PEL", "1000"}), json::array({"NPK-P", "3000"})})},
                     {"h16_list", {"H225"}},
                     {"class_list", {{"Flam. Liq. 2"}}}};
  auto p = NewPreview();
  SetItemReportValues(*p, data, path);
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
  ASSERT_EQ(p->Workbook->SheetCount(), 1);
  EXPECT_EQ(Column(*p->Workbook->Sheet(0), 1, 1, 5),
            (QStringList{"Bezpečnostní list", "PEL=1000", "NPK-P=3000", "H225", "Flam. Liq. 2"}));
  // One "h16" record, two "npk" and one class make four.
  ASSERT_GE(p->Records.size(), size_t(4));
  EXPECT_EQ(p->Records[0].Filter, 16) << "the item lists come first";
  EXPECT_EQ(p->Records[1].Filter, 20);
  EXPECT_DOUBLE_EQ(p->LogoLayout.Zoom, 0.67) << "the kind's own logo size is kept";
  EXPECT_EQ(p->LogoLayout.Top, 5);
  // Here the second part of the file name is "msdsname", again after the name of the first sheet.
  EXPECT_EQ(p->OutputFileName, QStringLiteral("BL Bezpečnostní list"));
}

TEST_F(ItemReportsTest, TheDataSheetTakesItsNameFromTheProduct) {
  auto wb = std::make_unique<TWorkbook>();
  Sheet(*wb, 0, QStringLiteral("datový list"),
        {QStringLiteral("<#nazev_prod>"), QStringLiteral("<#l1.c0>"), QStringLiteral("<#l4.c0>:<#l4.c1>"),
         QStringLiteral("<#items_list2;-->")});
  // The quotes belong to the formula, since the sheet's name contains a space.
  Band(*wb, QStringLiteral("l1"), QStringLiteral("'datový list'"), 2);
  Band(*wb, QStringLiteral("l4"), QStringLiteral("'datový list'"), 3);
  Config(*wb, {{QStringLiteral("l1"), QStringLiteral("record"), QStringLiteral("Filter = 1")},
               {QStringLiteral("l4"), QStringLiteral("record"), QStringLiteral("Filter = 4")}});
  const QString path = WriteTemplate(*wb, QStringLiteral("datasheet.xlsx"));
  // The number at the end of each list's name is its filter. "items_list2" has no band in this
  // template; its tag asks for a plain value and so prints the default "--".
  const json data = {{"nazev_prod", "Barva S/2013"},
                     {"items_list1", {{"Toluen"}}},
                     {"items_list2", {{"x"}}},
                     {"items_list4", json::array({json::array({"pH", "7"})})}};
  auto p = NewPreview();
  CreateDataDataSheetPreview(*p, data, path);
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
  ASSERT_EQ(p->Workbook->SheetCount(), 1);
  // The cell shows the product name with its slash; only the file name and the title below have it
  // replaced.
  EXPECT_EQ(Column(*p->Workbook->Sheet(0), 1, 1, 4), (QStringList{"Barva S/2013", "Toluen", "pH:7", "--"}));
  EXPECT_EQ(p->OutputFileName, QStringLiteral("datový list Barva S_2013"));
  EXPECT_EQ(p->Title, QStringLiteral("Datový list Barva S_2013"));
}

TEST_F(ItemReportsTest, TheWizardReportsWithoutTemplateEndQuietly) {
  const QString missing = dir.filePath(QStringLiteral("none.xlsx"));
  const json data = {{"nazev_prod", "X"}};
  // The three wizard reports share this rule, and each gets a new preview so that one cannot hide
  // what another left behind.
  for (int kind = 0; kind < 3; ++kind) {
    auto p = NewPreview();
    if (kind == 0) CreateClassificationPreview(*p, data, missing);
    if (kind == 1) SetItemReportValues(*p, data, missing);
    if (kind == 2) CreateDataDataSheetPreview(*p, data, missing);
    EXPECT_FALSE(p->HasError) << kind;
    ASSERT_EQ(p->Workbook->SheetCount(), 1) << kind;
    EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QString::fromLatin1(kEmptySheetName)) << kind;
  }
  EXPECT_EQ(shown, 0);
}

TEST_F(ItemReportsTest, ADocumentWithoutTheMembersTheTemplateReadsStillPrints) {
  auto wb = std::make_unique<TWorkbook>();
  Sheet(*wb, 0, QStringLiteral("Index"), {QStringLiteral("<#n;bez názvu>"), QStringLiteral("<#study.c0>")});
  Band(*wb, QStringLiteral("study"), QStringLiteral("Index"), 2);
  // The filter lets every group through, so the band stays empty only because there are no
  // studies.
  Config(*wb, {{QStringLiteral("study"), QStringLiteral("Record"), QStringLiteral("Filter >= 0")}});
  const QString path = WriteTemplate(*wb, QStringLiteral("eccs.xlsx"));
  // Besides an empty object there are an array and a bare text, on which a lookup by member name
  // would throw if the report did not check the type first, and a "study" that is no list.
  for (const json& data : {json::object(), json::array({1, 2}), json("text"), json{{"study", "no list"}}}) {
    auto p = NewPreview();
    CreateEccsPreview(*p, data, 0, path);
    EXPECT_FALSE(p->HasError) << data.dump();
    ASSERT_EQ(p->Workbook->SheetCount(), 1) << data.dump();
    EXPECT_EQ(OutText(*p->Workbook, 0, 1, 1), QStringLiteral("bez názvu")) << data.dump();
    // With no identifier to read, the sheet gets the bare label that EccsSheetLabel falls back to.
    EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QStringLiteral("ES")) << data.dump();
  }
  EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace ulvek::test
