// The statement lists and the item report over the templates the stand-in
// central server publishes ("H_report.xlsx", "P_report.xlsx",
// "GHS_report.xlsx", "itemform.xlsx"), read back by our reader and by
// python3-openpyxl.

#include <gtest/gtest.h>

#include <QFile>

#include "data/codec/Digests.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "reports/engine/ItemReports.h"
#include "reports/render/RenderPage.h"
#include "reports/workbook/Xlsx.h"
#include "server/ItemFiles.h"
#include "server/UpdateThread.h"
#include "tests/engine/ReportServerFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::json;

// Runs the statement list reports on templates fetched from the server while the rows come
// straight from the test. Rows() writes them into the local tables, CreateGHSHPPreview builds the
// list, and the checks read the preview's Records, its workbook and the count of messages in
// shown. Sync() is needed only where a test publishes a template of its own after set-up.
class ItemReportsServerTest : public ReportServerFixture {
 protected:
  void SetUp() override {
    ReportServerFixture::SetUp();
    // Same language as the default of Rows(), and the one the expected captions and messages are
    // written in.
    state->SetLanguage("CZ");
  }

  // Replaces the local rows of a table by the test's own.
  void Rows(LoadData table, const std::vector<std::pair<int64_t, json>>& rows, const std::string& lang = "CZ") {
    // EnsureTable comes before the delete because the table may not exist yet. The delete has no
    // condition, so rows of other languages go too, and an empty list leaves the table empty. The
    // table name has to be joined into the SQL, since a parameter can stand only for a value. Each
    // document must be a JSON object: value() throws on anything else.
    TBasicData* ds = Open(table);
    ds->EnsureTable();
    state->Database()->Execute("delete from " + ds->TableName);
    for (const auto& [id, data] : rows)
      state->Database()->Execute(
          "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,?,0)",
          {id, lang, data.dump(), data.value("veta", std::string())});
  }
  // The member "o" is written only when it is not zero, so ordinary rows lack it altogether. H300
  // is the one row that carries it, and the hazard list is expected to leave that row out.
  static json Statement(const char* veta, const char* typ, const char* text, int o = 0) {
    json row = {{"veta", veta}, {"t", text}, {"typ", typ}};
    if (o) row["o"] = o;
    return row;
  }
  void StatementFixture() {
    // The rows are deliberately out of order: H410 stands before H225, and section 2.10 before 2.7
    // and 2.6, so a list that kept the order of the ids would be caught. EUH066 has the type H but
    // does not begin with H, and P210 holds angle brackets to show how markup in a text is
    // treated.
    Rows(ldGHSHP, {{1, Statement("H410", "H", "Vysoce toxický pro vodní organismy, s dlouhodobými účinky.")},
                   {2, Statement("H225", "H", "Vysoce hořlavá kapalina a páry.")},
                   {3, Statement("EUH066", "H", "Opakovaná expozice může způsobit vysušení kůže.")},
                   {4, Statement("H301", "H", "Toxický při požití.")},
                   {5, Statement("H300", "H", "Zrušené znění.", 1)},
                   {6, Statement("P210", "P", "Chraňte před teplem <a> jiskrami.")},
                   {7, Statement("P501", "P", "Odstraňte obsah.")},
                   {8, Statement("2.10", "GHS02", "Samozahřívající se látky")},
                   {9, Statement("2.7", "GHS02", "Hořlavé tuhé látky")},
                   {10, Statement("3.1", "GHS07", "Akutní toxicita 4")},
                   {11, Statement("2.6", "GHS02", "Hořlavé kapaliny")}});
    // P401 sits in the second table, and its code falls between P210 and P501 of the first, so
    // simply appending one table to the other gives the wrong order.
    Rows(ldCustomP, {{3885700, Statement("P401", "P", "Skladujte v kovové skříni ve skladu B.")}});
  }

  // The texts of column A of the output's first sheet, in row order.
  static QStringList ColumnA(const TWorkbook& wb) {
    // Empty cells are kept as empty texts, so the index in the list is always the row number less
    // one. Callers add 1 to get back to the row.
    QStringList out;
    const TWorksheet& s = *wb.Sheet(0);
    for (int r = 1; r <= s.LastRow(); ++r) out << s.Value(r, 1).Text;
    return out;
  }
  // Keyed by the code in the first column. The map loses the order of the records, and of two
  // records with one code keeps the last, so tests about order read Records directly.
  static std::map<QString, int> Filters(const TReportPreview& p) {
    std::map<QString, int> out;
    for (const TColumnRecord& r : p.Records) out[r.c[0]] = r.Filter;
    return out;
  }
  void Sync() {
    // Everything is marked first so that the update asks for it again. The claims carry the sample
    // customer's id, the same id under which a test publishes a customer's own template. The
    // ASSERT leaves only this helper, not the test that called it.
    all->MarkForUpdate();
    THTTPUpdateThread t(all.get(), 30000, -1);
    t.SetClaims(QStringLiteral(R"({"lic":"%1"})").arg(peer::SampleCustomerId).toStdString());
    ASSERT_EQ(t.TriggerAndWait(true, 10000), rsOk);
  }
};

TEST_F(ItemReportsServerTest, TheHazardStatementsAreGroupedByTheTemplatesPairs) {
  StatementFixture();
  auto p = NewPreview();
  // Set before the call, because the sheet is named after it. The GHS test leaves the title alone
  // and gets the kind's own name, "GHS", for both.
  p->Title = QStringLiteral("Věty H");
  CreateGHSHPPreview(*p, QStringLiteral("H"), QStringLiteral("ulvek"));
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
  // the pairs H2 -> 1, H3 -> 2, H4 -> 3; EUH066 begins with none of them
  const std::map<QString, int> expected = {{"H225", 1}, {"H301", 2}, {"H410", 3}, {"EUH066", -1}};
  EXPECT_EQ(Filters(*p), expected) << "H300 (left out) and the P statements are not listed";
  const QString path = dir.filePath("h.xlsx");
  ASSERT_TRUE(WriteXlsxFile(*p->Workbook, path));
  // From here on the checks run on the workbook read back from the file, so they cover the writer
  // and the reader as well as the report.
  const TXlsxReadResult back = ReadXlsxFile(path);
  ASSERT_TRUE(back.Workbook);
  ASSERT_EQ(back.Workbook->SheetCount(), 1);
  EXPECT_EQ(back.Workbook->Sheet(0)->Name(), QStringLiteral("Věty H"));
  const QStringList a = ColumnA(*back.Workbook);
  // indexOf gives -1 for a text that is not there. H225 is therefore asserted to be present first;
  // the rising chain of comparisons that starts from it then proves that each later caption and
  // code is present too.
  auto at = [&a](const char* text) { return a.indexOf(QString::fromUtf8(text)); };
  ASSERT_GE(at("H225"), 0) << a.join('|').toStdString();
  // each code under the caption of its group, the ungrouped ones last
  EXPECT_LT(at("Fyzikální nebezpečnost"), at("H225"));
  EXPECT_LT(at("H225"), at("Nebezpečnost pro zdraví"));
  EXPECT_LT(at("Nebezpečnost pro zdraví"), at("H301"));
  EXPECT_LT(at("H301"), at("Nebezpečnost pro životní prostředí"));
  EXPECT_LT(at("Nebezpečnost pro životní prostředí"), at("H410"));
  EXPECT_LT(at("H410"), at("Doplňující a ostatní věty"));
  EXPECT_LT(at("Doplňující a ostatní věty"), at("EUH066"));
  EXPECT_EQ(at("H300"), -1);
  EXPECT_EQ(at("P210"), -1);
  // The index counts from 0 and the rows from 1, hence the 1 added; column 2 of the same row must
  // hold the text of that code.
  EXPECT_EQ(back.Workbook->Sheet(0)->Value(at("H225") + 1, 2).Text, QStringLiteral("Vysoce hořlavá kapalina a páry."));
  // python3-openpyxl reads the same and the page is five pages wide at most
  const json dump = OpenpyxlDump(path);
  ASSERT_TRUE(dump.contains("sheets")) << dump.dump();
  const json& s = dump["sheets"][0];
  // A dumped cell is a list, and its second element is the value compared here.
  EXPECT_EQ(s["cells"]["A" + std::to_string(at("H410") + 1)][1], "H410");
  EXPECT_EQ(s["page"]["fitToWidth"], 5);
  // "&G" is the spreadsheet header code for a picture. The whole header is searched as text, so
  // the check does not depend on which part of it holds the logo.
  EXPECT_NE(s["header"].dump().find("&G"), std::string::npos) << "the logo beside the template's header";
  EXPECT_TRUE(SaveArtefact(RenderPage(*p->Workbook, TPageScope::ActiveSheet, 0, 1.0), QStringLiteral("h_report_page1")));
}

TEST_F(ItemReportsServerTest, ThePrecautionaryListHoldsTheCompanysOwnStatementsAndTheHazardListDoesNot) {
  StatementFixture();
  auto pList = NewPreview();
  CreateGHSHPPreview(*pList, QStringLiteral("P"), QStringLiteral("ulvek"));
  EXPECT_FALSE(pList->HasError);
  QStringList codes;
  for (const TColumnRecord& r : pList->Records) codes << r.c[0];
  EXPECT_EQ(codes, (QStringList{"P210", "P401", "P501"})) << "merged by code";
  EXPECT_EQ(Filters(*pList).at("P401"), 4);
  // The record already holds the escaped text, so the brackets of "<a>" reach the sheet as
  // characters and are not taken for a tag.
  EXPECT_EQ(pList->Records[0].c[1], QStringLiteral("Chraňte před teplem &lt;a&gt; jiskrami.")) << "made safe";
  const QStringList a = ColumnA(*pList->Workbook);
  EXPECT_LT(a.indexOf("Skladování"), a.indexOf("P401"));

  // A second preview over the same rows. Only the kind asked for differs, so the absence of P401
  // follows from the kind and not from the data.
  auto hList = NewPreview();
  CreateGHSHPPreview(*hList, QStringLiteral("H"), QStringLiteral("ulvek"));
  // count() and not at(), which would throw for a code that is not in the map.
  EXPECT_EQ(Filters(*hList).count("P401"), 0u);
  EXPECT_EQ(ColumnA(*hList->Workbook).indexOf("P401"), -1);
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
}

TEST_F(ItemReportsServerTest, TheGhsListFollowsThePictogramsAndTheSectionNumbers) {
  StatementFixture();
  auto p = NewPreview();
  CreateGHSHPPreview(*p, QStringLiteral("GHS"), QStringLiteral("ulvek"));
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
  EXPECT_EQ(p->Title, QStringLiteral("GHS"));
  QStringList order;
  // Code and group are joined into one text, so a single comparison checks the order and the
  // grouping together. The group is the number in the row's type: GHS02 gives 2 and GHS07 gives 7.
  // Within group 2 the sections run 2.6, 2.7, 2.10; sorted as plain text, 2.10 would come first.
  for (const TColumnRecord& r : p->Records) order << r.c[0] + '/' + QString::number(r.Filter);
  EXPECT_EQ(order, (QStringList{"2.6/2", "2.7/2", "2.10/2", "3.1/7"}));
  ASSERT_EQ(p->Workbook->SheetCount(), 1);
  EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QStringLiteral("GHS"));
  // the pictograms of the groups are pictures; every group has its value
  EXPECT_EQ(p->Workbook->Sheet(0)->Pictures.size(), size_t(9));
  const QString path = dir.filePath("ghs.xlsx");
  ASSERT_TRUE(WriteXlsxFile(*p->Workbook, path));
  const json dump = OpenpyxlDump(path);
  ASSERT_TRUE(dump.contains("sheets")) << dump.dump();
  // The same count as in memory, so writing the file loses no picture.
  EXPECT_EQ(dump["sheets"][0]["images"].size(), size_t(9));
  EXPECT_EQ(dump["sheets"][0]["header"].dump().find("GHS") != std::string::npos, true);
  EXPECT_TRUE(SaveArtefact(RenderPage(*p->Workbook, TPageScope::ActiveSheet, 0, 1.0), QStringLiteral("ghs_report_page1")));
}

TEST_F(ItemReportsServerTest, NoStatementsGiveTheErrorWorkbookOnce) {
  // The table is not empty: it holds a statement of the other kind, so the result is empty because
  // of the kind. The customer's table must be cleared as well, since the P list reads both.
  Rows(ldGHSHP, {{1, Statement("H225", "H", "x")}});
  Rows(ldCustomP, {});
  auto p = NewPreview();
  CreateGHSHPPreview(*p, QStringLiteral("P"), QStringLiteral("ulvek"));
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(p->Workbook->SheetCount(), 1);
  // A sheet named kEmptySheetName marks a preview in which nothing was made, so any other name
  // shows that the error workbook took its place.
  EXPECT_NE(p->Workbook->Sheet(0)->Name(), QString::fromLatin1(kEmptySheetName)) << "the error workbook";
  EXPECT_TRUE(lastShown.join(" ").contains(QStringLiteral("Nenalezena data"))) << lastShown.join(" | ").toStdString();
  EXPECT_TRUE(lastShown.join(" ").contains(QStringLiteral("ReportGHSHP")));
}

TEST_F(ItemReportsServerTest, ATemplateWithoutItsGroupPairsEndsWithAMessage) {
  StatementFixture();
  // the customer's own H list: one sheet, no config sheet
  auto wb = std::make_unique<TWorkbook>();
  wb->RenameSheet(0, QStringLiteral("H"));
  // A tag for the first group alone, with nothing in the workbook that says which codes belong to
  // that group.
  wb->Sheet(0)->SetText(1, 1, QStringLiteral("<#g1.c0>"));
  const std::string bytes = WriteXlsx(*wb).toStdString();
  ASSERT_FALSE(bytes.empty());
  // File and row belong together: the row names the file, and its hash is the MD5 of exactly these
  // bytes. Both must be published before Sync() runs, or the update has nothing new to bring.
  peer->PutFile("template", peer::SampleCustomerId, "H_report.xlsx", bytes);
  peer->PutRow("template", "ulvek", 3885505,
               nlohmann::ordered_json{{"n", "H_report.xlsx"},
                                      {"lic", peer::SampleCustomerId},
                                      {"lng", "A"},
                                      {"hash", HexUpper(Md5({bytes}))}});
  Sync();
  auto p = NewPreview();
  // The third argument is the customer's id here, which selects the template published above; the
  // other tests pass the general one.
  CreateGHSHPPreview(*p, QStringLiteral("H"), QString::fromStdString(peer::SampleCustomerId));
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(p->Records.empty()) << "nothing grouped by pairs the template does not have";
  EXPECT_TRUE(lastShown.join(" ").contains(QStringLiteral("<#Config>"))) << lastShown.join(" | ").toStdString();
  // Even after the message the preview keeps at least one sheet to show.
  EXPECT_GE(p->Workbook->SheetCount(), 1);
}

// Adds a sample register to the set-up: its items, its workplaces and the catalogues they refer to
// go into the local tables, and the item form comes from the server. Tests take an item with
// Item(), change it if they need to, and hand it to CreateItemPreview together with templatePath
// or a template of their own.
class ItemFormServerTest : public ItemReportsServerTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, as everything below uses the language and the tables it
    // prepares. An ASSERT that fails in SetUp keeps the test body from running.
    ItemReportsServerTest::SetUp();
    register_ = LoadSampleRows({{ldGHSHP, "ghshp"}, {ldHGHS, "hghs"}, {ldClass, "class"}, {ldEccs, "eccs"}});
    ASSERT_TRUE(register_.is_object()) << "missing fixture sklad_brno.json in the sample data";
    // The row that describes the register is written before its table object is created; its "no"
    // is the same 1 that CreateObject is given.
    Insert(Open(ldFiles), 1, json{{"name", "Sklad Brno"}, {"filename", "sklad_brno"}, {"no", 1}}, "A");
    ASSERT_EQ(all->CreateObject(ldtable0, 1), ldtable0);
    // Creating the register may already have brought its workplace list along, so the list is
    // created only if it is not found.
    if (!all->GetObject(ldaou0)) all->CreateObject(ldaou0, 1);
    ASSERT_NE(all->GetObject(ldaou0), nullptr);
    for (const json& r : register_["rows"]) Insert(Open(ldtable0), r["id"].get<int64_t>(), r["data"], "A");
    for (const peer::TSampleFile& f : peer::SampleFiles()) {
      // Parsing with exceptions switched off turns a file that is no JSON into a discarded value,
      // which is_object() then skips. Of the rest, only the document whose "table" names the
      // workplace list is used.
      const json doc = json::parse(f.Text, nullptr, false);
      if (doc.is_object() && doc.value("table", std::string()) == "sklad_brno_aoulist")
        for (const json& r : doc["rows"]) Insert(Open(ldaou0), r["id"].get<int64_t>(), r["data"], "A");
    }
    templatePath = GetItemFile(nullptr, QStringLiteral("itemform.xlsx"), QStringLiteral("CZ"), "ulvek", nullptr, 1);
    ASSERT_FALSE(templatePath.isEmpty()) << "the stand-in server publishes no itemform.xlsx";
  }
  // Unlike Rows(), this keeps the rows already there and replaces only one that has the same key.
  void Insert(TBasicData* ds, int64_t id, const json& data, const std::string& lang) {
    ds->EnsureTable();
    state->Database()->Execute(
        "insert or replace into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
        {id, lang, data.dump()});
  }
  json Item(int64_t id) {
    for (const json& r : register_["rows"])
      if (r["id"] == id) {
        // The id stands beside the data in the register, not inside it, so it is added to a copy
        // and register_ stays as loaded. An unknown id marks the test as failed but still returns
        // an empty object, so the test runs on.
        json data = r["data"];
        data["id"] = id;
        return data;
      }
    ADD_FAILURE() << "no item " << id << " in sklad_brno.json";
    return json::object();
  }
  json register_;
  QString templatePath;
};

TEST_F(ItemFormServerTest, AnItemOfTheSampleRegisterPrintsWithPictogramsStatementsAndWorkplaces) {
  auto p = NewPreview();
  // The fifth argument asks for the notification page, the sixth for a label print; the test of
  // the computed values sets them the other way round.
  CreateItemPreview(*p, Item(1), ldtable0, templatePath, true, false);
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
  const QString path = dir.filePath("item.xlsx");
  ASSERT_TRUE(WriteXlsxFile(*p->Workbook, path));
  const json dump = OpenpyxlDump(path);
  ASSERT_TRUE(dump.contains("sheets")) << dump.dump();
  ASSERT_EQ(dump["sheets"].size(), size_t(3)) << "card, storage and the poison-centre page";
  const json& card = dump["sheets"][0];
  EXPECT_EQ(card["name"], "Ethanol 96 %");
  EXPECT_EQ(card["images"].size(), size_t(2)) << "GHS02 and GHS07; the other three frames are gone";
  const std::string cells = card["cells"].dump();
  for (const char* text : {"Ethanol 96 %", "NEBEZPEČÍ", "H225 Vysoce hořlavá kapalina a páry.",
                           "H319 Způsobuje vážné podráždění očí.", "P210", "Sklad hořlavin"})
    EXPECT_NE(cells.find(text), std::string::npos) << text << " in " << cells;
  EXPECT_EQ(dump["sheets"][1]["name"], "Skladování");
  // The number has to appear with a decimal comma.
  EXPECT_NE(dump["sheets"][1]["cells"].dump().find("0,79"), std::string::npos);
  const json& pcn = dump["sheets"][2];
  EXPECT_EQ(pcn["name"], "PCN");
  // The notification page has fixed places for its values: B3 for the registration number, and the
  // trade names one below the other from A7.
  EXPECT_EQ(pcn["cells"]["B3"][1], "CZ-TS-2024-0117");
  EXPECT_EQ(pcn["cells"]["A7"][1], "Ethanol 96 %");
  EXPECT_EQ(pcn["cells"]["A8"][1], "Líh technický");
  // the history newest first
  const std::string history = pcn["cells"].dump();
  EXPECT_LT(history.find("Aktualizace"), history.find("První oznámení")) << history;
  EXPECT_EQ(p->OutputFileName, QStringLiteral("Ethanol 96 %"));
  // the pages as the preview shows them, for a person to look at
  TWorkbookPages pages(*p->Workbook, TPageScope::AllVisibleSheets);
  ASSERT_GE(pages.PageCount(), 3);
  for (int page = 0; page < 3; ++page)
    EXPECT_TRUE(SaveArtefact(RenderPage(pages, page, 1.0), QStringLiteral("item_report_page%1").arg(page + 1)));
}

TEST_F(ItemFormServerTest, AnItemWithoutNotificationDataHasNoPoisonCentrePage) {
  auto p = NewPreview();
  // The notification page is asked for here too, so only the item's own data can be the reason
  // that it is dropped.
  CreateItemPreview(*p, Item(2), ldtable0, templatePath, true, false);
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
  ASSERT_EQ(p->Workbook->SheetCount(), 2);
  EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QStringLiteral("Aceton p.a."));
  // the aceton of both workplaces, joined
  bool found = false;
  const TWorksheet& s = *p->Workbook->Sheet(0);
  // The whole sheet is searched, because the test cares that both names stand in one cell, not
  // which cell it is.
  for (int r = 1; r <= s.LastRow(); ++r)
    for (int c = 1; c <= s.LastColumn(); ++c)
      found = found || s.Value(r, c).Text.contains(QStringLiteral("Sklad hořlavin, Laboratoř"));
  EXPECT_TRUE(found);
}

TEST_F(ItemFormServerTest, TheComputedValuesOfTheItem) {
  // a fixture of the test's own: class ids the hazard data knows, a label print
  json item = Item(1);
  item["class"] = {1, 7, 99};
  item["baleni"] = "25";
  auto wb = std::make_unique<TWorkbook>();
  wb->RenameSheet(0, QStringLiteral("Values"));
  const QStringList names = {"pcn", "msds", "baleni", "bkneed", "classvalue", "msdstyp", "signalword", "aouvalue"};
  // One tag a row, each with "-" as its default. A value the report does not supply would print as
  // "-", so the empty text and the zeros expected below are values it really set.
  for (int i = 0; i < names.size(); ++i) wb->Sheet(0)->SetText(i + 1, 1, QStringLiteral("<#%1;->").arg(names[i]));
  const QString path = dir.filePath("values.xlsx");
  ASSERT_TRUE(WriteXlsxFile(*wb, path));
  auto p = NewPreview();
  // No notification but a label: this is why "pcn" comes out as 0 and "baleni" as empty although
  // the item has 25 there.
  CreateItemPreview(*p, item, ldtable0, path, false, true);
  EXPECT_FALSE(p->HasError);
  QStringList got;
  for (int i = 0; i < names.size(); ++i) got << OutText(*p->Workbook, 0, i + 1, 1);
  // Eight entries for eight tags: the two class texts are adjacent literals and so form one value,
  // joined by "<br>" for classes 1 and 7.
  EXPECT_EQ(got, (QStringList{"0", "1", "", "0", "Hořlavá kapalina, kategorie 2, H225<br>"
                                                 "Vážné podráždění očí, kategorie 2, H319",
                              "3", "NEBEZPEČÍ", "Sklad hořlavin"}))
      << "no notification asked; the label empties the packing; unknown class 99 left out";
}

TEST_F(ItemFormServerTest, AnItemDocumentWithoutTheMembersTheReportReadsStillPrints) {
  // An empty object, a document that is no object, and one whose members have the wrong types or
  // hold only blanks. The blank "uuid" must count as absent, or the third document would get a
  // notification page.
  for (const json& data : {json::object(), json::array({1, 2}), json{{"h", "žádné"}, {"P", {{"x"}}}, {"class", "H225"},
                                                                     {"aou", "none"}, {"bl", "x"}, {"uuid", "  "}}}) {
    auto p = NewPreview();
    CreateItemPreview(*p, data, ldtable0, templatePath, true, true);
    EXPECT_FALSE(p->HasError) << data.dump();
    ASSERT_EQ(p->Workbook->SheetCount(), 2) << data.dump() << ": no poison-centre page";
    EXPECT_EQ(p->Workbook->Sheet(0)->Pictures.size(), size_t(0)) << "no pictograms, no frames";
  }
  // Checked after the loop, so it covers all three documents at once.
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
}

}  // namespace
}  // namespace ulvek::test
