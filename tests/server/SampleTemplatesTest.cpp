// The report templates of the stand-in server reach the client as the
// central server's do: their rows through the template table's
// synchronisation, their files through GetItemFile, the customer's own
// variant where the own-template rules ask for it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/codec/Digests.h"
#include "data/files/FileUtils.h"
#include "reports/ReportUserFunctions.h"
#include "reports/template/TemplateRun.h"
#include "reports/workbook/Xlsx.h"
#include "server/ItemFiles.h"
#include "server/UpdateThread.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// A template file as the repository holds it (tests/peer/templates/).
std::string CommittedTemplate(const std::string& path) {
  const QString file = QString::fromStdString(SourceDir() + "/tests/peer/templates/" + path);
  const auto bytes = ReadWholeFile(file);
  EXPECT_TRUE(bytes.has_value()) << "missing fixture " << file.toStdString()
                                 << " (made by tests/peer/templates/make_templates.py)";
  return bytes.value_or("");
}

class SampleTemplatesTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    peer->PublishTemplates();
    ASSERT_TRUE(dir.isValid());
    state->TempPath = dir.path().toStdString() + "/data/";
    data = QString::fromStdString(state->TempPath);
    pool = std::make_unique<TThreadPool>();
    SetServerServices(TServerServices{all.get(), pool.get(), nullptr, {}});
    templates = Open(ldTemplate);
    all->MarkForUpdate();
  }
  void TearDown() override {
    SetServerServices({});
    pool.reset();
    PeerFixture::TearDown();
  }
  // The template table brought in step as the update thread does it.
  void Synchronise() {
    THTTPUpdateThread t(all.get(), 30000, -1);
    t.SetClaims(R"({"lic":"10001"})");
    ASSERT_EQ(t.TriggerAndWait(true, 10000), rsOk);
  }
  std::string Read(const QString& path) { return ReadWholeFile(path).value_or("<missing>"); }

  QTemporaryDir dir;
  QString data;
  TBasicData* templates = nullptr;
};

TEST_F(SampleTemplatesTest, TheListTemplateArrivesThroughTheTemplateTable) {
  Synchronise();
  const std::string common = CommittedTemplate("report.xlsx"), own = CommittedTemplate("10001/report.xlsx");
  ASSERT_FALSE(common.empty());
  ASSERT_NE(common, own);  // the variant is a file of its own
  const nlohmann::json row = nlohmann::json::parse(LocalData(templates, 3820001));
  EXPECT_EQ(row,
            (nlohmann::json{{"n", "report.xlsx"}, {"lic", "ulvek"}, {"lng", "A"}, {"hash", HexUpper(Md5({common}))}}));
  EXPECT_EQ(json::parse(LocalData(templates, 3820002))["lic"], "10001");

  // one file for every language: the same local file, fetched once
  const QString path = data + "template/report.xlsx";
  EXPECT_EQ(GetItemFile(nullptr, "report.xlsx", "CZ", CommonFileOwner, nullptr, 1), path);
  EXPECT_EQ(Read(path), common);
  peer->ClearRequests();
  EXPECT_EQ(GetItemFile(nullptr, "report.xlsx", "EN", CommonFileOwner, nullptr, 1), path);
  EXPECT_EQ(peer->RequestCount(), 0);
  EXPECT_TRUE(IsTemplateCurrent(path, "report.xlsx", "report.xlsx", {}, CommonFileOwner, "EN"));

  // a local copy that no longer matches the table's hash is fetched again
  ASSERT_TRUE(WriteFileAtomic(path, "an older template"));
  EXPECT_EQ(GetItemFile(nullptr, "report.xlsx", "CZ", CommonFileOwner, nullptr, 1), path);
  EXPECT_EQ(Read(path), common);
  EXPECT_EQ(peer->RequestCount(), 1);
}

TEST_F(SampleTemplatesTest, TheSampleCustomerGetsItsOwnVariant) {
  Synchronise();
  const std::string common = CommittedTemplate("report.xlsx"), own = CommittedTemplate("10001/report.xlsx");
  // The rule of the template lookups: the customer's own template when the
  // installation has one, else the common one.
  auto resolve = [&](const QString& name) {
    const RawUTF8 customer = state->GetCustomerId();
    QString path;
    if (HasOwnTemplate(name)) path = GetItemFile(nullptr, name, "CZ", customer, nullptr, 1);
    if (path.isEmpty()) path = GetItemFile(nullptr, name, "CZ", CommonFileOwner, nullptr, 1);
    return path;
  };

  state->SetCustomerId(peer::SampleCustomerId);
  EXPECT_TRUE(HasOwnTemplate("report.xlsx"));
  EXPECT_EQ(TemplateOwner("report.xlsx", "", peer::SampleCustomerId), peer::SampleCustomerId);
  const QString ownPath = resolve("report.xlsx");
  EXPECT_EQ(ownPath, data + "template/10001/report.xlsx");
  EXPECT_EQ(Read(ownPath), own);
  EXPECT_TRUE(IsTemplateCurrent(ownPath, "report.xlsx", "report.xlsx", {}, peer::SampleCustomerId, "CZ"));

  // another customer has no own list template and gets the common one
  state->SetCustomerId("CUST1");
  EXPECT_FALSE(HasOwnTemplate("report.xlsx"));
  EXPECT_EQ(TemplateOwner("report.xlsx", "", "CUST1"), CommonFileOwner);
  const QString commonPath = resolve("report.xlsx");
  EXPECT_EQ(commonPath, data + "template/report.xlsx");
  EXPECT_EQ(Read(commonPath), common);
  // the two copies live side by side
  EXPECT_EQ(Read(ownPath), own);
}

// The list template as a list report uses it: fetched from the stand-in
// server, filled with three records and a summary row, written as XLSX and
// read back by python3-openpyxl. The record count below the list counts
// exactly the record rows.
TEST_F(SampleTemplatesTest, TheFetchedListTemplateRunsWithRecords) {
  Synchronise();
  const QString path = GetItemFile(nullptr, "report.xlsx", "EN", CommonFileOwner, nullptr, 1);
  ASSERT_FALSE(path.isEmpty());
  TXlsxReadResult read = ReadXlsxFile(path);
  ASSERT_TRUE(read.Workbook) << read.Error.toStdString();

  TTemplateReport report(read.Workbook.get());
  report.SetValue("Width0", 30);
  report.SetValue("Width1", 50);
  report.SetValue("Width2", 20);
  report.SetValue("Align2", 2);
  report.SetValue("PageOrientation", 0);
  report.SetValue("ColumnCount", 3);
  for (const char* name : {"PctW", "fontformat"}) ASSERT_TRUE(RegisterReportFunction(report, name, TTextContext{}));
  std::vector<TColumnRecord> captions(1), records(3), sums(1);
  captions[0].c = {"Name", "CAS", "Amount"};
  records[0].c = {"Acetone", "67-64-1", "12.5"};
  records[1].c = {"Toluene", "108-88-3", "3"};
  records[2].c = {"Ethanol", "", "40"};  // an empty column stays an empty cell
  sums[0].c = {"Total", "", "55.5"};
  report.AddTable("header", ColumnRecordTable(captions));
  report.AddTable("record", ColumnRecordTable(records));
  report.AddTable("sum", ColumnRecordTable(sums));
  int events = 0;
  TTemplateRunOptions options;
  options.BeforeRun = [&] { ++events; };
  options.AfterRun = [&] { ++events; };
  try {
    RunTemplate(report, options);
  } catch (const ETemplateError& e) {
    FAIL() << e.what();
  }
  EXPECT_EQ(events, 2);
  EXPECT_EQ(read.Workbook->SheetIndex(QStringLiteral("<#Config>")), -1);  // the config sheet is gone

  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString filled = WriteTemp(out, *read.Workbook, "list.xlsx");
  const nlohmann::json dump = OpenpyxlDump(filled);
  ASSERT_FALSE(dump.is_null());
  const nlohmann::json* list = nullptr;
  for (const auto& sheet : dump["sheets"])
    if (sheet["name"] == "List") list = &sheet;
  ASSERT_NE(list, nullptr);
  const auto& cells = (*list)["cells"];
  auto text = [&](const char* ref) { return cells.contains(ref) ? cells[ref][1] : nlohmann::json(); };
  // captions in row 3, the records from row 4, the X band's spare row gone
  EXPECT_EQ(text("A3"), "Name");
  EXPECT_EQ(text("C3"), "Amount");
  EXPECT_EQ(text("A4"), "Acetone");
  EXPECT_EQ(text("B5"), "108-88-3");
  EXPECT_EQ(text("A6"), "Ethanol");
  EXPECT_TRUE(text("B6").is_null() || text("B6") == "");
  EXPECT_EQ(text("C6"), "40");
  // the summary row right below the records, then the count over them
  EXPECT_EQ(text("A7"), "Total");
  EXPECT_EQ(text("C7"), "55.5");
  EXPECT_EQ(text("B8"), "=COUNTA(A4:A6)");
  // our own recalculation agrees
  TXlsxReadResult back = ReadXlsxFile(filled);
  ASSERT_TRUE(back.Workbook) << back.Error.toStdString();
  const int sheet = back.Workbook->SheetIndex(QStringLiteral("List"));
  ASSERT_GE(sheet, 0);
  EXPECT_EQ(back.Workbook->Sheet(sheet)->Value(8, 2).Number, 3);
}

}  // namespace
}  // namespace ulvek::test
