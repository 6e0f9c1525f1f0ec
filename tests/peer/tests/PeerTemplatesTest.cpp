// The report templates of the sample data set: what the peer serves is what
// the repository holds, its template rows describe those files, and the list
// template is laid out as the list reports and the amounts workbook expect
// it (read independently by python3-openpyxl).

#include <QFile>
#include <QProcess>
#include <QString>
#include <map>

#include "data/codec/Digests.h"
#include "reports/ReportUserFunctions.h"
#include "reports/template/TemplateReport.h"
#include "reports/workbook/Xlsx.h"
#include "tests/peer/PeerSampleFiles.h"
#include "tests/peer/tests/PeerClient.h"
#include "tests/support/TestSupport.h"

namespace ulvek::peer::test {
namespace {

QString TemplatesFolder() { return QString::fromStdString(ulvek::test::SourceDir() + "/tests/peer/templates/"); }

std::string Committed(const std::string& path) {
  QFile f(TemplatesFolder() + QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "missing fixture " << f.fileName().toStdString()
                  << " (made by tests/peer/templates/make_templates.py)";
    return {};
  }
  return f.readAll().toStdString();
}

class PeerTemplatesTest : public PeerTest {
 protected:
  TPeerOptions Options() const override {
    TPeerOptions o;
    o.SampleData = true;
    return o;
  }
};

TEST_F(PeerTemplatesTest, TheServedFilesAreTheCommittedOnesWithTheirRows) {
  // the build embedded the files as they are committed
  ASSERT_FALSE(SampleTemplateFiles().empty());
  for (const TSampleTemplateFile& f : SampleTemplateFiles()) {
    SCOPED_TRACE(f.Path);
    EXPECT_EQ(f.Bytes, Committed(f.Path));
  }
  // every row of the list names a file, in the sample data's id range (each
  // part of the sample data has its own block of it), and the
  // synchronisation answers it with the file's MD5
  const json list = json::parse(SampleTemplateList());
  const auto a =
      client->Post("/api/db/", TPeerClient::Envelope("requestupdate", json::array({"ulvek", "template", 0})));
  ASSERT_EQ(a.Status, 200);
  std::map<int64_t, nlohmann::json> rows;
  for (const auto& r : AnswerRows(a))
    rows[r["id"].get<int64_t>()] = nlohmann::json::parse(r["data"].get<std::string>());
  // the listed templates, the sample safety card of the settings window and
  // the three packing instructions of the transport documents
  ASSERT_EQ(rows.size(), list["templates"].size() + 4);
  ASSERT_EQ(rows.count(3895200), 1u);
  EXPECT_EQ(rows[3895200]["n"], "safetycardpreview.pdf");
  const std::pair<int64_t, const char*> instructions[] = {
      {3910200, "pokyny_baleni_adr.pdf"}, {3910201, "pokyny_baleni_iata.pdf"}, {3910202, "pokyny_baleni_imdg.pdf"}};
  for (const auto& [id, name] : instructions) {
    ASSERT_EQ(rows.count(id), 1u) << name;
    EXPECT_EQ(rows[id]["n"], name);
    EXPECT_EQ(peer->GetFile("template", ReferenceSchema, name).value_or("").substr(0, 5), "%PDF-") << name;
  }
  EXPECT_EQ(peer->GetFile("template", ReferenceSchema, "safetycardpreview.pdf").value_or("").substr(0, 8), "%PDF-1.4");
  for (const json& t : list["templates"]) {
    const int64_t id = t["id"];
    SCOPED_TRACE(id);
    EXPECT_GE(id, 3800000);
    EXPECT_LE(id, 3999999);
    const std::string bytes = Committed(t["file"]);
    ASSERT_EQ(rows.count(id), 1u);
    EXPECT_EQ(rows[id],
              (nlohmann::json{{"n", t["n"]}, {"lic", t["lic"]}, {"lng", "A"}, {"hash", HexUpper(Md5({bytes}))}}));
    EXPECT_EQ(peer->GetFile("template", t["lic"].get<std::string>(), t["n"].get<std::string>()), bytes);
  }
  EXPECT_EQ(rows[3820001]["lic"], ReferenceSchema);
  EXPECT_EQ(rows[3820002]["lic"], SampleCustomerId);
  EXPECT_EQ(rows[3820002]["n"], "report.xlsx");
}

// What openpyxl reads of the list template: its bands as defined names, the
// caption, record, summary and count rows, the translations and the config
// sheet last.
TEST_F(PeerTemplatesTest, OpenpyxlReadsTheListTemplatesLayout) {
  if (ulvek::test::kThreadSanitizerBuild) GTEST_SKIP() << "the thread sanitizer's runtime aborts in the child process";
  const char* script = R"py(
import json, sys
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
cell = lambda sheet, ref: wb[sheet][ref].value
out = {
  "sheets": wb.sheetnames,
  "names": {n.name: n.attr_text for n in wb.defined_names.definedName},
  "row2hidden": bool(ws.row_dimensions[2].hidden),
  "printTitles": ws.print_title_rows,
  "rows": [[c.value for c in row] for row in ws.iter_rows(min_row=1, max_row=7, max_col=3)],
  "translate": [[c.value for c in row] for row in wb["Translate"].iter_rows(min_row=1, max_row=2)],
  "formats": [cell("<#Config>", "H%d" % r) for r in (10, 11, 12)],
  "aligns": [wb["<#Config>"]["I%d" % r].alignment.horizontal for r in (10, 11, 12)],
}
print(json.dumps(out))
)py";
  for (const char* file : {"report.xlsx", "10001/report.xlsx"}) {
    SCOPED_TRACE(file);
    QProcess p;
    p.start(QStringLiteral(ULVEK_PYTHON3), {"-c", script, TemplatesFolder() + file});
    ASSERT_TRUE(p.waitForStarted(10000)) << "cannot start " ULVEK_PYTHON3;
    p.waitForFinished(60000);
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString()
                               << " (python3-openpyxl; tools/install-deps.sh installs it)";
    const json r = json::parse(p.readAllStandardOutput().toStdString());
    EXPECT_EQ(r["sheets"], json::array({"List", "Translate", "<#Config>"}));
    EXPECT_EQ(r["names"],
              (json{{"__header__", "List!$3:$3"}, {"__record__X", "List!$4:$4"}, {"__sum__", "List!$6:$6"}}));
    EXPECT_TRUE(r["row2hidden"].get<bool>());
    EXPECT_EQ(r["printTitles"], "$3:$3");
    const json& rows = r["rows"];
    EXPECT_EQ(rows[0][0], "<#Title;><#if(<#defined(Title)>;;<#row height(hide)>)>");
    EXPECT_EQ(rows[1][0], "<#PctW(<#Width0;-1>;<#PageOrientation;0>)>");
    EXPECT_EQ(rows[1][2],
              "<#PctW(<#Width2;-1>;<#PageOrientation;0>)><#if(<#ColumnCount;10><=2;<#column width(hide)>;)>");
    // captions above row 4, the first record in row 4
    EXPECT_EQ(rows[2], json::array({"<#header.c0>", "<#header.c1>", "<#header.c2>"}));
    EXPECT_EQ(rows[3][1], "<#format cell(a<#Align1;0>)><#record.c1>");
    EXPECT_EQ(rows[4], json::array({nullptr, nullptr, nullptr}));  // deleted by the X band
    EXPECT_EQ(rows[5][0], "<#format cell(a<#Align0;0>)><#sum.c0>");
    EXPECT_EQ(rows[6][1], "=COUNTA(A4:A5)");
    // the count's caption in Czech, translated by the "Translate" sheet
    EXPECT_EQ(r["translate"][0][0], "Sheet");
    EXPECT_EQ(r["translate"][0][1], "Cell");
    EXPECT_EQ(r["translate"][0][2], "CZ");
    EXPECT_EQ(r["translate"][1][0], "List");
    EXPECT_EQ(r["translate"][1][1], "A7");
    EXPECT_EQ(r["translate"][1][2], rows[6][0]);
    EXPECT_EQ(r["formats"], json::array({"a0(Text Align.Horiz)", "a1(Text Align.Horiz)", "a2(Text Align.Horiz)"}));
    EXPECT_EQ(r["aligns"], json::array({"left", "center", "right"}));
  }
}

// The list template's tag texts read by the template engine's core with the
// values, tables and functions a list report hands over: widths and hidden
// columns, the title row, captions and records with their alignments.
TEST(PeerListTemplate, ItsTagTextsEvaluateOnTheEnginesCore) {
  TXlsxReadResult read = ReadXlsxFile(TemplatesFolder() + "report.xlsx");
  ASSERT_TRUE(read.Workbook) << read.Error.toStdString();
  TTemplateReport report(read.Workbook.get());
  report.SetValue("Width0", 30);
  report.SetValue("Width1", 70);
  report.SetValue("Align0", 0);
  report.SetValue("Align1", 2);
  report.SetValue("PageOrientation", 1);
  report.SetValue("ColumnCount", 2);
  ASSERT_TRUE(RegisterReportFunction(report, "PctW", TTextContext{}));
  ASSERT_TRUE(RegisterReportFunction(report, "fontformat", TTextContext{}));
  std::vector<TColumnRecord> captions(1), records(1);
  captions[0].c[0] = "Název";
  captions[0].c[1] = "Množství";
  records[0].c[0] = "Aceton";
  records[0].c[1] = "12,5";
  report.AddTable("header", ColumnRecordTable(captions));
  report.AddTable("record", ColumnRecordTable(records));
  report.AddTable("sum", ColumnRecordTable({}));
  EXPECT_EQ(report.ReadConfig(), 2);
  const TWorksheet& sheet = *read.Workbook->Sheet(0);

  // row 2: each used column's width (landscape: the percent times 1.38), the others hidden
  struct Width {
    int Col;
    double Number;
    const char* Keyword;
  };
  for (const Width& w : {Width{1, 41, ""}, Width{2, 97, ""}, Width{3, 0, "hide"}, Width{10, 0, "hide"}}) {
    SCOPED_TRACE(w.Col);
    const TCellResult r = report.EvaluateCell(sheet, 2, w.Col);
    EXPECT_TRUE(r.Value.IsEmpty());
    std::vector<const TTemplateAction*> widths;
    for (const auto& a : r.Actions)
      if (a.Tag == TBuiltinTag::ColumnWidth) widths.push_back(&a);
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_EQ(widths[0]->Keyword.toStdString(), w.Keyword);
    if (!*w.Keyword) {
      EXPECT_EQ(widths[0]->Number, w.Number);
    }
  }
  // row 1: without a title the row hides itself; with one it shows it
  EXPECT_TRUE(report.EvaluateCell(sheet, 1, 1).HasAction(TBuiltinTag::RowHeight));
  report.SetValue("Title", "Sklad Brno");
  const TCellResult title = report.EvaluateCell(sheet, 1, 1);
  EXPECT_EQ(TemplateValueText(title.Value), "Sklad Brno");
  EXPECT_FALSE(title.HasAction(TBuiltinTag::RowHeight));
  // row 3 and 4: a caption, and a record in its column's alignment
  EXPECT_EQ(TemplateValueText(report.EvaluateCell(sheet, 3, 2, {{"header", 0}}).Value), "Množství");
  for (const auto& [col, text, align] : {std::tuple{1, "Aceton", THorizAlign::Left}, {2, "12,5", THorizAlign::Right}}) {
    SCOPED_TRACE(col);
    const TCellResult r = report.EvaluateCell(sheet, 4, col, {{"record", 0}});
    EXPECT_EQ(TemplateValueText(r.Value), text);
    const TTemplateAction* f = r.Action(TBuiltinTag::FormatCell);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->HasFormat);
    EXPECT_EQ(f->Format.Format.Alignment.Horizontal, align);
  }
}

}  // namespace
}  // namespace ulvek::peer::test
