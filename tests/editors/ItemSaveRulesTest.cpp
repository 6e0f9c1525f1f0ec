// The item editor's save rules without widgets: the field checks in their
// order, the record arrays gathered from the child tables (built as JSON
// values), the sheet files with their pending operations, the rescaling of a
// library sheet's share in the mixtures that use it, and the product-code
// check against the register's rows.

#include <gtest/gtest.h>

#include "data/numbers/FormatSettings.h"
#include "editors/ItemSaveRules.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

TItemCheckInput ValidItem(bool library) {
  TItemCheckInput in;
  in.IsLibraryItem = library;
  in.HasUrlPage = library;
  in.FileRows = 1;
  in.CodeUnique = true;
  in.UseDate = QDate(2025, 1, 10);
  in.WorkplaceRows = 1;
  in.Name = QStringLiteral("Aceton p.a.");
  in.ProducerData = "[2000001]";
  in.ProducerText = QStringLiteral("Chemie a.s.");
  in.Density = QStringLiteral("0,79");
  in.Label = [](const char* c) { return QStringLiteral("L:") + QString::fromLatin1(c); };
  in.Text = [](const char* r) { return QStringLiteral("T:") + QString::fromLatin1(r); };
  return in;
}

TEST(ItemSaveRules, ChecksInTheirOrder) {
  const TFormatSettings cz = CzechFormatSettings();
  struct TCase {
    const char* Name;
    bool Library;
    std::function<void(TItemCheckInput&)> Change;
    TError Code;
    QStringList Args;
    int Page;
    bool Tab;
    const char* Focus;
    std::optional<QString> Replacement;
  } cases[] = {
      {"library without sheet files", true, [](auto& i) { i.FileRows = 0; }, Err_value_required, {"T:btn_msds"}, 2,
       false, "msdsvt", {}},
      {"code of another item", false, [](auto& i) { i.CodeUnique = false; }, Err_Unique_Value, {"L:edt_prod_id"}, 0,
       true, "edt_prod_id", {}},
      {"empty date of use", false, [](auto& i) { i.UseDate = QDate(); }, Err_date, {"L:dt_datum_uziti"}, 2, false,
       "dt_datum_uziti", {}},
      {"no workplace", false, [](auto& i) { i.WorkplaceRows = 0; }, Err_value_required, {"T:btn_aou"}, 3, false,
       "aouvt", {}},
      {"bad sheet address", true, [](auto& i) { i.Url = QStringLiteral("no address"); }, Err_invalid_value,
       {"URL", "https://www.ulvek.cz"}, 3, false, "edt_EURL", {}},
      {"empty name", false, [](auto& i) { i.Name = QStringLiteral("  "); }, Err_value_required,
       {"L:edt_nazev_prod"}, 0, false, "edt_nazev_prod", {}},
      {"producer without value", true, [](auto& i) { i.ProducerData = "[]"; }, Err_value_required,
       {"L:edt_producer_id"}, 0, false, "edt_producer_id", {}},
      {"producer without text", false, [](auto& i) { i.ProducerText.clear(); }, Err_value_required,
       {"L:edt_producer_id"}, 0, false, "edt_producer_id", {}},
      {"density 0", false, [](auto& i) { i.Density = QStringLiteral("0"); }, Err_Zero_Value, {"L:edt_hustota"}, 2,
       false, "edt_hustota", QStringLiteral("1")},
      {"empty density", true, [](auto& i) { i.Density.clear(); }, Err_Zero_Value, {"L:edt_hustota"}, 2, false,
       "edt_hustota", QStringLiteral("1")},
      {"VOC 150", false, [](auto& i) { i.Voc = QStringLiteral("150"); }, Err_Limit_range,
       {"L:edt_voc\n0 - 100%"}, 2, false, "edt_voc", QStringLiteral("0")},
      {"VOC below 0", false, [](auto& i) { i.Voc = QStringLiteral("-1"); }, Err_Limit_range,
       {"L:edt_voc\n0 - 100%"}, 2, false, "edt_voc", QStringLiteral("0")},
      {"VOC no number", false, [](auto& i) { i.Voc = QStringLiteral("abc"); }, Err_Limit_range,
       {"L:edt_voc\n0 - 100%"}, 2, false, "edt_voc", QStringLiteral("0")},
      // the first failing check wins: the date before the name
      {"date and name", false,
       [](auto& i) {
         i.UseDate = QDate();
         i.Name.clear();
       },
       Err_date, {"L:dt_datum_uziti"}, 2, false, "dt_datum_uziti", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TItemCheckInput in = ValidItem(c.Library);
    c.Change(in);
    const auto f = CheckItemFields(in, cz);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->Code, c.Code);
    EXPECT_EQ(f->Arguments, c.Args);
    EXPECT_EQ(f->Page, c.Page);
    EXPECT_EQ(f->PageIsTab, c.Tab);
    EXPECT_STREQ(f->Focus, c.Focus);
    EXPECT_EQ(f->Replacement, c.Replacement);
  }
}

TEST(ItemSaveRules, ValidItemsPass) {
  const TFormatSettings cz = CzechFormatSettings();
  struct TCase {
    const char* Name;
    bool Library;
    std::function<void(TItemCheckInput&)> Change;
  } cases[] = {
      {"register", false, [](auto&) {}},
      {"library", true, [](auto&) {}},
      {"empty VOC", false, [](auto& i) { i.Voc = QStringLiteral("  "); }},
      {"VOC 100", false, [](auto& i) { i.Voc = QStringLiteral("100"); }},
      {"VOC 0,5", false, [](auto& i) { i.Voc = QStringLiteral("0,5"); }},
      {"density range", false, [](auto& i) { i.Density = QStringLiteral("0,7-0,9"); }},
      {"sheet address", true, [](auto& i) { i.Url = QStringLiteral("https://example.com/sheet.pdf"); }},
      // register items have no sheet files and no address page; library items no workplaces, date or code
      {"register without files", false, [](auto& i) { i.FileRows = 0; }},
      {"library without register fields", true,
       [](auto& i) {
         i.WorkplaceRows = 0;
         i.UseDate = QDate();
         i.CodeUnique = false;
       }},
      {"library without address page", true,
       [](auto& i) {
         i.HasUrlPage = false;
         i.Url = QStringLiteral("no address");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TItemCheckInput in = ValidItem(c.Library);
    c.Change(in);
    const auto f = CheckItemFields(in, cz);
    EXPECT_FALSE(f.has_value()) << (f ? f->Focus : "");
  }
  // the VOC written: the checked number, 0 for an empty edit
  EXPECT_EQ(CheckedVocValue(QStringLiteral(""), cz), 0.0);
  EXPECT_EQ(CheckedVocValue(QStringLiteral(" 12,5 "), cz), 12.5);
}

TEST(ItemSaveRules, ChildArraysAreBuiltAsJsonValues) {
  // workplaces: the picked id in any of its stored forms; quantities as numbers
  const json aou = WorkplaceRowsToRecord({
      json{{"aou", "[2000001]"}, {"rsp", 10}, {"skl", "2,5"}, {"prmn", 0}},
      json{{"aou", 2000002}, {"rsp", 1.5}, {"skl", 0}, {"prmn", "7"}},
      json{{"aou", "x\",\"y"}, {"rsp", "abc"}},  // a text that is no number stays a text
  });
  EXPECT_EQ(aou, json::parse(R"([[2000001,10,2.5,0],[2000002,1.5,0,7],["x\",\"y",0,0,0]])"));
  // the record stays valid JSON whatever the values hold
  EXPECT_NO_THROW(json::parse(aou.dump()));

  // mixtures: the largest content first
  const json bl = MixtureRowsToRecord({json{{"bl", "[2000001]"}, {"content", 20}},
                                       json{{"bl", 3890001}, {"content", "55,5"}},
                                       json{{"bl", 3890002}, {"content", 24.5}}});
  EXPECT_EQ(bl, json::parse(R"([[3890001,55.5],[3890002,24.5],[2000001,20]])"));

  // trade names and PCN history: texts in the order of their keys
  EXPECT_EQ(TextRowsToRecord({json{{"tn", "Líh"}, {"lng", "CZ"}, {"tntyp", 0}}}, TradeNameKeys),
            json::parse(R"([["Líh","CZ","0"]])"));
  EXPECT_EQ(TextRowsToRecord({json{{"date", "2025-01-10"}, {"lng", "CZ"}, {"ufi", "U1"}}}, PcnHistoryKeys),
            json::parse(R"([["2025-01-10","CZ","","U1","",""]])"));
  EXPECT_EQ(TextRowsToRecord({}, TradeNameKeys), json::array());

  // components outside the classification
  TItemInfoRecords components(3);
  components[0].ID = 1;
  components[1].ID = 2;
  components[1].InClassification = false;
  components[2].ID = 5;
  components[2].InClassification = false;
  EXPECT_EQ(UnclassifiedToRecord(components), json::parse("[2,5]"));
}

TEST(ItemSaveRules, SheetFilesWithPendingOperations) {
  const TFormatSettings cz = CzechFormatSettings();
  auto row = [](int64_t id, const char* file, const char* date, double revision) {
    return TSheetFileRow{id, json{{"file", file}, {"datum_bl", date}, {"filetyp", 1}, {"revize", revision},
                                  {"typmsds", "2"}}};
  };
  const std::vector<TSheetFileRow> rows = {
      row(11, "old.pdf", "01.02.2020", 1),      // kept as it is
      row(12, "replaced.pdf", "01.02.2024", 3),  // replaced
      row(13, "gone.pdf", "01.02.2023", 2),      // deleted
      row(14, "", "01.02.2022", 1),              // a new file not yet named: added
      row(15, "skipped.pdf", "01.02.2021", 1),   // an operation not sent
      row(16, "copied.pdf", "2025-03-01", 4.5),  // copied
      row(17, "", "01.01.2019", 1),              // no file and no operation: left out
  };
  TFileUpload uploads;
  auto op = [&](int64_t rowId, uint8_t command, const char* newFile) {
    TUPloadFileRecord r;
    r.RowID = rowId;
    r.TableID = ldMSDSI;
    r.Command = command;
    r.NewFileName = newFile;
    r.Log = "before";
    uploads.push_back(r);
  };
  op(12, ucRename, "replaced-v3.pdf");
  op(13, ucDelete, "");
  op(14, ucAdd, "new.pdf");
  op(15, ucNotSent, "skipped-new.pdf");
  op(16, ucCopy, "ignored.pdf");

  const json files = SheetFilesToRecord(rows, uploads, cz);
  EXPECT_EQ(files, json::parse(R"([
    ["copied.pdf","2025-03-01",1,4.5,2],
    ["replaced-v3.pdf","01.02.2024",1,3,2],
    ["new.pdf","01.02.2022",1,1,2],
    ["old.pdf","01.02.2020",1,1,2]])"));
  // the operations carry the sheet's date and revision; a copy none
  EXPECT_EQ(uploads[0].Log, "01.02.2024 v. 3");
  EXPECT_EQ(uploads[2].Log, "01.02.2022 v. 1");
  EXPECT_EQ(uploads[4].Log, "");
}

TEST(ItemSaveRules, MixtureShareIsRescaled) {
  auto component = [](int64_t id, double from, double to) {
    TItemInfoRecord r;
    r.ID = id;
    r.ConcFrom = from;
    r.ConcTo = to;
    return r;
  };
  // the sheet 2000123 makes up 50 % of the mixture; it held 10-20 % of
  // substance 1 and 80 % of substance 2, and now holds 30 % of 1 and 5 % of 3
  const TItemInfoRecords oldSheet = {component(1, 10, 20), component(2, 80, 80)};
  const TItemInfoRecords newSheet = {component(1, 30, 30), component(3, 5, 5)};
  const TItemInfoRecords mixture = {component(1, 10, 15), component(2, 45, 45), component(4, 12, 12)};
  const json blitems = json::parse("[[2000777,50],[2000123,50]]");
  const auto out = RescaledMixture(mixture, blitems, 2000123, oldSheet, newSheet);
  ASSERT_TRUE(out.has_value());
  auto conc = [&](int64_t id) {
    for (const auto& r : *out)
      if (r.ID == id) return std::pair(r.ConcFrom, r.ConcTo);
    return std::pair(-1.0, -1.0);
  };
  EXPECT_EQ(conc(1), std::pair(5.0 + 15.0, 5.0 + 15.0)) << "10-15 less 5-10, plus 15";
  EXPECT_EQ(conc(2), std::pair(5.0, 5.0));
  EXPECT_EQ(conc(3), std::pair(2.5, 2.5));
  EXPECT_EQ(conc(4), std::pair(12.0, 12.0)) << "another sheet's share stays";
  // the blitems as stored text, and with the id in brackets
  EXPECT_TRUE(RescaledMixture(mixture, json("[[\"[2000123]\",\"50\"]]"), 2000123, oldSheet, newSheet).has_value());
  // a mixture without the sheet is left alone
  EXPECT_FALSE(RescaledMixture(mixture, json::parse("[[2000777,100]]"), 2000123, oldSheet, newSheet).has_value());
  EXPECT_FALSE(RescaledMixture(mixture, json("garbage"), 2000123, oldSheet, newSheet).has_value());
  EXPECT_EQ(MixtureContentOf(blitems, 2000777), 50.0);
  EXPECT_EQ(JoinMixtureNames({{1, "Směs A"}, {2, "Směs B"}}), "Směs A_#@#_Směs B");
}

class ItemProductCodeTest : public PeerFixture {};

TEST_F(ItemProductCodeTest, CodeIsComparedAsABoundText) {
  // a register file and its item table, as opening the file makes them
  TBasicData* files = Open(ldFiles);
  files->EnsureTable();
  state->Database()->Execute("insert into " + files->TableName +
                                 "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(1,'A',?,0,'',0)",
                             {json{{"name", "Sklad"}, {"filename", "sklad_brno"}, {"no", 1}}.dump()});
  ASSERT_EQ(all->CreateObject(ldtable0, 1), ldtable0);
  TBasicData* items = all->GetObject(ldtable0);
  items->EnsureTable();
  auto put = [&](int64_t id, const json& code) {
    state->Database()->Execute("insert into " + items->TableName +
                                   "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
                               {id, std::string("A"), json{{"prod_id", code}, {"nazev_prod", "x"}}.dump()});
  };
  put(1, 7);
  put(2, "12-3");
  put(2000001, "A5");
  put(2000002, "x' or '1'='1");
  struct TCase {
    const char* Code;
    int64_t Record;
    bool Unique;
  } cases[] = {
      {"7", -1, false},          // a stored number matches its text
      {"7", 1, true},            // the item's own row does not count
      {"12-3", 2000001, false},  //
      {"A5", 2000001, true},     //
      {"13", -1, true},          //
      {"x' or '1'='1", -1, false},  // found as the text it is
      {"' or '1'='1", -1, true},    // and never read as SQL
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(CheckUnique(items, c.Code, c.Record), c.Unique);
  }
  std::vector<RawUTF8> codes = ProductCodesOf(items);
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<RawUTF8>{"12-3", "7", "A5", "x' or '1'='1"}));
}

}  // namespace
}  // namespace ulvek::test
