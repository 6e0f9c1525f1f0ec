// The exposure-scenario report over the sample template "expscenar.xlsx"
// and the sample register file "Sklad Praha": one sheet per product, named
// after it (forbidden characters replaced, names made unique), then the
// template's extra sheet; the record's own keys fill the template's values,
// but never in place of the computed composition, workplaces, classes and
// limits. The workbook is read back with python3-openpyxl.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <optional>

#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonUtils.h"
#include "modules/notifications/ExpScenarioReport.h"
#include "reports/engine/ReportPreview.h"
#include "reports/render/FontSubstitution.h"
#include "reports/workbook/Xlsx.h"
#include "server/TableRequests.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek::test {
namespace {

constexpr int64_t kEsThinner = 3918001, kEsLacquer = 3918002;

QString EsSampleTemplate() {
  const QString path = QString::fromStdString(SourceDir()) + "/tests/peer/templates/expscenar.xlsx";
  EXPECT_TRUE(QFileInfo::exists(path)) << "sample template missing: " << path.toStdString();
  return path;
}

// The values as readable lines, for comparisons that show what differs.
std::string EsValuesText(const TExpScenarioProduct& product) {
  std::string text;
  for (const auto& [key, value] : product.Values) text += key.toStdString() + "=" + value.toStdString() + "\n";
  return text;
}

class ExpScenarioReportTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    state->SetLanguage("CZ");
    state->SetCustomerId(peer::SampleCustomerId);
    SetAllData(all.get());
    SetAppState(state.get());
    RegisterReportFonts();
    LoadSampleRows({{ldFiles, "files"}});
    ASSERT_EQ(all->CreateObject(ldtable0, 3860101), ldtable0);
    ASSERT_EQ(all->CreateObject(ldaou0, 3860101), ldaou0);
    const std::pair<LoadData, const char*> tables[] = {
        {ldEccs, "eccs"},         {ldPelNpk, "pelnpk"}, {ldPelNpkEU, "pelnpkeu"},          {ldHGHS, "hghs"},
        {ldClass, "class"},       {ldGHSHP, "ghshp"},   {ldTranslator, "translator"},      {ldInfo, "info"},
        {ldCompany, "company"},   {ldtable0, "sklad_praha"}, {ldaou0, "sklad_praha_aoulist"}};
    LoadSampleRows({std::begin(tables), std::end(tables)});
    ASSERT_TRUE(QuietSelectByID(ldtable0, {"nazev_prod"}, kEsThinner))
        << "missing fixture sklad_praha_notifications.json in the sample data";
    ASSERT_TRUE(dir.isValid());
    state->TempPath = dir.path().toStdString() + "/data/";
    state->SetReportPath(dir.path().toStdString() + "/reports/");
    CountShownErrors(*errorUi, shown, lastShown);
  }
  void TearDown() override {
    SetAppState(nullptr);
    SetAllData(nullptr);
    PeerFixture::TearDown();
  }
  std::unique_ptr<TReportPreview> Run(const std::vector<std::string>& ids, const QString& templatePath) {
    auto p = std::make_unique<TReportPreview>(nullptr, QStringLiteral("Scénáře"), nullptr, true,
                                              QStringLiteral("ExpScenario"), nullptr, "CZ", all.get());
    std::vector<std::optional<std::string>> cells;
    for (const std::string& id : ids) cells.push_back(id);
    auto products = TSQLUlvekTableDB::FromCells({"ID"}, cells);
    CreateExpScenario(*p, *products, ldtable0, templatePath);
    return p;
  }
  nlohmann::json Dump(const TReportPreview& p, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QString error;
    EXPECT_TRUE(WriteXlsxFile(*p.Workbook, path, &error)) << error.toStdString();
    return OpenpyxlDump(path);
  }
  static std::string Cell(const nlohmann::json& sheet, const char* ref) {
    const auto& cells = sheet["cells"];
    return cells.contains(ref) ? cells[ref][1].dump() : std::string("<none>");
  }

  QTemporaryDir dir;
  TFaked<TFakeErrorUi> errorUi;
  std::atomic<int> shown{0};
  QStringList lastShown;
};

TEST_F(ExpScenarioReportTest, ThreeProductsGiveThreeNamedSheetsAndTheExtraSheet) {
  auto p = Run({std::to_string(kEsThinner), std::to_string(kEsLacquer), std::to_string(kEsLacquer)}, EsSampleTemplate());
  EXPECT_EQ(shown.load(), 0) << lastShown.join(" | ").toStdString();
  EXPECT_EQ(p->OutputFileName, QStringLiteral("Expoziční scénáře"));
  EXPECT_EQ(p->SheetNames, (QStringList{QStringLiteral("Ředidlo ES 100"), QStringLiteral("Lak: vrchní [lesk]"),
                                        QStringLiteral("Lak: vrchní [lesk]")}));
  const auto dump = Dump(*p, "scenarios.xlsx");
  ASSERT_TRUE(dump.contains("sheets")) << dump.dump();
  ASSERT_EQ(dump["sheets"].size(), 4u) << dump.dump();
  EXPECT_EQ(dump["sheets"][0]["name"], "Ředidlo ES 100");
  const std::string second = dump["sheets"][1]["name"], third = dump["sheets"][2]["name"];
  EXPECT_EQ(second.rfind("Lak_ vrchní _lesk_", 0), 0u) << second;
  EXPECT_EQ(third.rfind("Lak_ vrchní _lesk_", 0), 0u) << third;
  EXPECT_NE(second, third) << "the names are made unique";
  EXPECT_EQ(dump["sheets"][3]["name"], "Poznamky") << "the template's extra sheet comes last";
  EXPECT_EQ(Cell(dump["sheets"][0], "A2"), "\"Ředidlo ES 100\"");
  EXPECT_EQ(Cell(dump["sheets"][1], "A2"), "\"Lak: vrchní [lesk]\"");
}

// Row by row: the value each template cell shows for the thinner.
TEST_F(ExpScenarioReportTest, RecordKeysAndComputedValuesFillTheSheet) {
  auto p = Run({std::to_string(kEsThinner)}, EsSampleTemplate());
  EXPECT_EQ(shown.load(), 0) << lastShown.join(" | ").toStdString();
  const auto dump = Dump(*p, "thinner.xlsx");
  ASSERT_TRUE(dump.contains("sheets")) << dump.dump();
  const auto& sheet = dump["sheets"][0];
  const struct {
    const char* Ref;
    const char* Expected;  // a piece of the text
  } cases[] = {
      {"B4", "111"},                         // prod_id, a record key
      {"B5", "64-17-5"},                     // "cas", a record key
      {"B6", "Ethanol"},                     // slvalue: the composition
      {"B7", "Příruční sklad, Vzorkovna"},   // aouvalue: the workplaces joined
      {"B9", "64-17-5: 1000"},               // pel
      {"B10", "64-17-5: 3000"},              // npk
      {"B11", "67-64-1: 1210"},              // oel
  };
  for (const auto& c : cases)
    EXPECT_NE(Cell(sheet, c.Ref).find(c.Expected), std::string::npos) << c.Ref << ": " << Cell(sheet, c.Ref);
  EXPECT_NE(Cell(sheet, "B8"), "<none>") << "the hazard classes";
  const std::string stel = Cell(sheet, "B12");
  EXPECT_TRUE(stel == "<none>" || stel == "\"\"") << "no STEL: the row's \"-\" is no limit, not " << stel;
}

// A record key of a computed value's name never replaces the computed value.
TEST_F(ExpScenarioReportTest, ComputedValuesComeAfterTheRecordKeys) {
  nlohmann::ordered_json record = {{"cas", "50-00-0"}, {"slvalue", "from the record"}, {"pel", "from the record"}};
  TExpScenarioComputed computed;
  computed.Composition = QStringLiteral("Ethanol (50)");
  computed.Pel = QStringLiteral("64-17-5: 1000");
  const auto values = ExpScenarioValues(record, computed);
  const auto last = [&](const char* key) {
    QString v = QStringLiteral("<none>");
    for (const auto& [k, value] : values)
      if (k == QLatin1String(key)) v = value;
    return v;
  };
  EXPECT_EQ(values.front(), std::make_pair(QStringLiteral("cas"), QStringLiteral("50-00-0")));
  EXPECT_EQ(last("slvalue"), QStringLiteral("Ethanol (50)"));
  EXPECT_EQ(last("pel"), QStringLiteral("64-17-5: 1000"));
  EXPECT_EQ(last("stel"), QString());
  EXPECT_EQ(values.size(), 3u + 7u);

  // and so in the sheet: the stored "slvalue" of a product is not what shows
  state->Database()->Execute("update " + Open(ldtable0)->TableName +
                                 " set Data=json_set(Data,'$.slvalue','from the record') where ID=?",
                             {kEsThinner});
  auto p = Run({std::to_string(kEsThinner)}, EsSampleTemplate());
  const auto dump = Dump(*p, "computed.xlsx");
  ASSERT_TRUE(dump.contains("sheets")) << dump.dump();
  EXPECT_EQ(Cell(dump["sheets"][0], "B6").find("from the record"), std::string::npos);
}

// The report reads its products in batches and each component, limit,
// workplace and classification once; every product must come out as it
// does when read alone. The rows cover stored forms the readers accept:
// plain id arrays, texts holding JSON, unknown and repeated ids, chosen
// names that are empty, a workplace named twice, a record that does not
// parse and a product that is gone.
class ExpScenarioBatchReaderTest : public ExpScenarioReportTest {
 protected:
  void SetUp() override {
    ExpScenarioReportTest::SetUp();
    LoadSampleRows({{ldECCSInfo, "eccsinfo"}});
    const struct {
      int64_t Id;
      const char* Data;
    } rows[] = {
        {3919001,
         R"({"prod_id":901,"nazev_prod":"Směs / A*?","items":[[2,"5-10",3],[5,"1",1],[999999,"2",0],[0,"3",0],[2,"20",0]],)"
         R"("exp_limit":[10006,10005,10001,10001],"expozice":"[10005, 10002]","oel":"10013","stel":[10014,10013,424242],)"
         R"("aou":[[3887021,1,2,0],[3887020,0,1,0],[3887021,3,4,0],[999,1,1,0]],"class":["H319","H225"]})"},
        {3919002, R"({"prod_id":902,"nazev_prod":"Plain ids","items":[1,"3",4],"aou":[[1,2]],"class":"x{",)"
                  R"("exp_limit":[[10001]],"oel":0.5,"cas":"1-1-1"})"},
        {3919003, R"({"nazev_prod":"Texts","items":"[[3,\"0.5-1\",2],[4,\"7\",1]]","aou":"[[\"1\",1,1,0]]",)"
                  R"("class":"[\"H314\",\"H290\"]","expozice":" 10003 ","stel":"[\"10014\"]"})"},
        {3919004, "not json{"},
        {3919005, R"({"nazev_prod":"Upper key","AOU":[[1,1,1,0]],"Aou":[],"items":[],"slvalue":"stored","n":2.5,)"
                  R"("b":true,"o":{"x":[1,"a\u0000b"]},"z":null,"s":"a\u0000b"})"},
    };
    for (const auto& r : rows)
      state->Database()->Execute("insert into " + Open(ldtable0)->TableName +
                                     "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,'A',?,0,'',0)",
                                 {r.Id, std::string(r.Data)});
    auto stored = QuietSelect(ldtable0, {}, "", 0, {"id"}, {});
    ASSERT_TRUE(stored);
    once = stored->GetIDArray();
    once.push_back(777777);  // gone
    std::reverse(once.begin(), once.end());
  }
  void TearDown() override {
    StopServerServices();
    ExpScenarioReportTest::TearDown();
  }

  // Reads the products with the batch reader and alone; the values of the
  // product of id `shown` are returned.
  std::string ExpectReadAsAlone(const std::vector<int64_t>& ids, const RawUTF8& language, int64_t shown) {
    TExpScenarioReader reader(ldtable0, ids, language);
    EXPECT_EQ(reader.Count(), static_cast<int>(ids.size()));
    std::string shownValues;
    bool sawComposition = false, sawWorkplaces = false, sawLimits = false, sawClasses = false;
    for (int i = 0; i < reader.Count(); ++i) {
      const int64_t id = ids[static_cast<size_t>(i)];
      const TExpScenarioProduct batch = reader.Product(i);
      const TExpScenarioProduct alone = ReadExpScenarioProduct(ldtable0, id, language);
      EXPECT_EQ(batch.Name, alone.Name) << id;
      EXPECT_EQ(batch.Record, alone.Record) << id;
      EXPECT_EQ(EsValuesText(batch), EsValuesText(alone)) << id;
      if (id == shown) shownValues = EsValuesText(batch);
      for (size_t k = 0; k + 7 < batch.Values.size(); ++k)
        EXPECT_EQ(batch.Values[k].second, DocGetString(batch.Record, batch.Values[k].first.toStdString()))
            << "the record's own value of " << batch.Values[k].first.toStdString();
      for (const auto& [key, value] : batch.Values) {
        if (value.isEmpty()) continue;
        sawComposition |= key == QLatin1String("slvalue");
        sawWorkplaces |= key == QLatin1String("aouvalue");
        sawLimits |= key == QLatin1String("stel");
        sawClasses |= key == QLatin1String("classvalue");
      }
    }
    EXPECT_TRUE(sawComposition && sawWorkplaces && sawLimits && sawClasses) << "the rows fill every computed value";
    // asked again, a product is the same
    const int last = reader.Count() - 1;
    EXPECT_EQ(EsValuesText(reader.Product(last)), EsValuesText(reader.Product(last)));
    EXPECT_EQ(EsValuesText(reader.Product(last)),
              EsValuesText(ReadExpScenarioProduct(ldtable0, ids[static_cast<size_t>(last)], language)));
    return shownValues;
  }

  std::vector<int64_t> once;
};

TEST_F(ExpScenarioBatchReaderTest, InTheCurrentLanguage) {
  // more products than one batch holds, each id several times
  std::vector<int64_t> ids;
  while (ids.size() < 250) ids.insert(ids.end(), once.begin(), once.end());
  const std::string mixed = ExpectReadAsAlone(ids, "CZ", 3919001);
  EXPECT_NE(mixed.find("aouvalue=Vzorkovna, Příruční sklad, , \n"), std::string::npos)
      << "a workplace named twice is named once; an unknown one has no name:\n"
      << mixed;
}

// In another language the catalogue rows come from the central server.
TEST_F(ExpScenarioBatchReaderTest, InAnotherLanguage) {
  peer->FillSample();
  StartServerServices();
  ConnectTableRequests(*all);
  Open(ldLngTemp)->EnsureTable();
  const std::string thinner = ExpectReadAsAlone(once, "EN", kEsThinner);
  EXPECT_NE(thinner.find("slvalue=Ethanol (50.00 %), Acetone (10.00 %)"), std::string::npos) << thinner;
}

TEST_F(ExpScenarioReportTest, AMissingTemplateGivesTheErrorWorkbook) {
  auto p = Run({std::to_string(kEsThinner)}, dir.filePath(QStringLiteral("none/expscenar.xlsx")));
  EXPECT_EQ(shown.load(), 1);
  ASSERT_TRUE(p->Workbook);
  EXPECT_GE(p->Workbook->SheetCount(), 1);
  EXPECT_NE(p->Workbook->Sheet(0)->Name(), QStringLiteral("Ředidlo ES 100"));
}

}  // namespace
}  // namespace ulvek::test
