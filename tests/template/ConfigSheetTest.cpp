// Config sheets built with the workbook model: what is read from row 10 down
// (tables, formats, expressions, switches), what is left to the program's
// own settings above it, and malformed or refused entries.

#include "reports/template/ConfigSheet.h"

#include <gtest/gtest.h>

#include "reports/template/TemplateReport.h"

namespace ulvek::test {
namespace {

// Fills the second sheet of an in-memory workbook with entries, lets a TTemplateReport over that
// workbook read it, and checks the result in the parsed TConfigSheet or through the tags and
// tables that then work. SetUp builds the workbook and five records anew for each test. Cells are
// written and source tables registered before ReadConfig runs, because ReadConfig itself rejects
// an entry whose source is unknown. Filters and sorts are looked at later, when a table is first
// read, and their errors surface there.
class ConfigSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This name is part of an expected message, "List!A4: ...", because Eval takes its position on
    // this sheet.
    wb.RenameSheet(0, QStringLiteral("List"));
    config = wb.AddSheet(QStringLiteral("<#Config>"));
    // Filter 4 belongs to H300, H225 and H318, Filter 6 to P280 and P210, and of those two P210
    // has Valid 0. The names are not in order, so a sort that does not happen shows up in the
    // expected lists.
    std::vector<TColumnRecord> rows(5);
    const char* names[] = {"H300", "P280", "H225", "P210", "H318"};
    const int filters[] = {4, 6, 4, 6, 4};
    const int valid[] = {1, 1, 1, 0, 0};
    for (int i = 0; i < 5; ++i) {
      rows[size_t(i)].c[0] = QString::fromUtf8(names[i]);
      // A text, not a number: the pct expression has to convert it, 0.25 * 100 giving "25 %".
      rows[size_t(i)].c[3] = QStringLiteral("0.25");
      rows[size_t(i)].Filter = filters[i];
      rows[size_t(i)].Valid = valid[i];
    }
    records = ColumnRecordTable(rows);
  }
  // Rows and columns count from 1, so row 10, column 2 is B10, the form in which error messages
  // name the cell.
  void Put(int row, int col, const char* text) { config->SetText(row, col, QString::fromUtf8(text)); }
  // The program's own settings: pairs in A2:D7 and keywords in column M.
  void PutSystemSettings() {
    // These cells lie in the same columns as real entries (A to D, H and M), so the row number
    // alone keeps them out. Row 9 is filled in A, H and M so that reading one row too early would
    // be noticed.
    Put(1, 1, "Groups");
    Put(2, 1, "Health hazards");
    config->SetNumber(2, 2, 4);
    Put(3, 1, "Precautions");
    config->SetNumber(3, 2, 6);
    Put(2, 3, "Physical");
    config->SetNumber(2, 4, 2.6);
    Put(7, 3, "Last pair");
    config->SetNumber(7, 4, 9);
    Put(1, 13, "disablelogo");
    Put(5, 13, "autopagebreak");
    Put(9, 13, "<#not a switch>");
    Put(9, 1, "not a table");
    Put(9, 8, "Not(a;format)");
  }
  // Evaluates a text as if it stood in A4 of the first sheet. A record of 0 or more becomes the
  // current record of both hlist and record; the default -1 leaves the context without one.
  TCellResult Eval(TTemplateReport& report, const char* text, int record = -1) {
    TTagContext ctx;
    ctx.Sheet = wb.Sheet(0);
    ctx.Row = 4, ctx.Col = 1;
    if (record >= 0) ctx.SetRecord(QStringLiteral("hlist"), record), ctx.SetRecord(QStringLiteral("record"), record);
    return report.Evaluate(QString::fromUtf8(text), ctx);
  }
  // Joins one field over the table's rows with ",". Asking the report for the table is what sets
  // off its filter and sort, so this call may throw. The column index is used as returned, so the
  // field must exist.
  QString Column(TTemplateReport& report, const char* table, const char* field) {
    auto t = report.Table(QString::fromUtf8(table));
    QStringList out;
    const int col = t->ColumnIndex(QString::fromUtf8(field));
    for (int i = 0; i < t->RowCount(); ++i) out << TemplateValueText(t->Value(i, col));
    return out.join(',');
  }
  QString ErrorOf(TTemplateReport& report) {
    try {
      report.ReadConfig();
    } catch (const ETemplateError& e) {
      return e.Message();
    }
    return {};
  }

  TWorkbook wb;
  TWorksheet* config = nullptr;
  std::shared_ptr<TDataTable> records;
};

TEST_F(ConfigSheetTest, SystemSettingsAboveRowTenAreNotRead) {
  PutSystemSettings();
  Put(10, 1, "hlist");
  Put(10, 2, "Record");
  Put(10, 3, "Filter = 4");
  TTemplateReport report(&wb);
  report.AddTable(QStringLiteral("Record"), records);
  EXPECT_EQ(report.ReadConfig(), 1);
  const TConfigSheet& c = report.Config();
  ASSERT_EQ(c.Tables.size(), 1u);  // not "Health hazards", "Physical", "Groups" ...
  EXPECT_EQ(c.Tables[0].Name, QStringLiteral("hlist"));
  EXPECT_TRUE(c.Expressions.empty());  // not "disablelogo" or "autopagebreak" of rows 1 to 9
  EXPECT_TRUE(c.Formats.empty());
  EXPECT_FALSE(report.HasTable(QStringLiteral("Health hazards")));
}

TEST_F(ConfigSheetTest, TablesFilteredAndSortedWhenFirstRead) {
  // Columns A to D of a table entry are name, source, filter and sort.
  Put(10, 1, "hlist");
  Put(10, 2, "Record");
  Put(10, 3, "Filter = 4");
  Put(10, 4, "c0");
  Put(11, 1, "plist");
  Put(11, 2, "record");
  Put(11, 3, "Filter = <#pfilter> AND Valid = 1");  // tags are replaced before the filter is read
  // an empty row between entries
  Put(13, 1, "top2");
  // TOP takes the first two rows of hlist as already filtered and sorted, H225 and H300, and the
  // sort of top2 then turns them into H300,H225. Sorting all of hlist downwards first would have
  // given H318,H300.
  Put(13, 2, "TOP(hlist;2)");
  Put(13, 4, "c0 DESC");
  Put(14, 1, "three");
  Put(14, 2, "ROWS(3)");
  // The word RELATIONSHIP in the name column makes the row a link between two tables instead of a
  // table. Column C then holds field pairs separated by ";", and DetailFields gets one field from
  // each pair.
  Put(15, 1, "RELATIONSHIP");
  Put(15, 2, "hlist->plist");
  Put(15, 3, "c0->c0;Filter->Filter");
  TTemplateReport report(&wb);
  report.AddTable(QStringLiteral("record"), records);
  // The filter of plist becomes "Filter = 6 AND Valid = 1": P280 passes, P210 does not.
  report.SetValue(QStringLiteral("pfilter"), 6.0);
  report.ReadConfig();
  EXPECT_EQ(Column(report, "hlist", "c0"), QStringLiteral("H225,H300,H318"));
  EXPECT_EQ(Column(report, "PLIST", "c0"), QStringLiteral("P280"));
  EXPECT_EQ(Column(report, "top2", "c0"), QStringLiteral("H300,H225"));
  EXPECT_EQ(report.Table(QStringLiteral("three"))->RowCount(), 3);
  ASSERT_EQ(report.Config().Relationships.size(), 1u);
  EXPECT_EQ(report.Config().Relationships[0].DetailFields,
            (QStringList{QStringLiteral("c0"), QStringLiteral("Filter")}));
  // Fields of config tables through tags, with the current record.
  EXPECT_EQ(TemplateValueText(Eval(report, "<#hlist.c0>", 2).Value), QStringLiteral("H318"));
  EXPECT_EQ(TemplateValueText(Eval(report, "<#hlist.#RowCount>").Value), QStringLiteral("3"));
}

TEST_F(ConfigSheetTest, FormatsWithPartLists) {
  TCellFormat warn;
  warn.Fill.Pattern = TFillPattern::Solid;
  warn.Fill.FgColor = TCellColor::FromRgb(0xFFFF0000);
  warn.Font.Color = TCellColor::FromRgb(0xFFFFFFFF);
  warn.Font.Bold = true;
  const int warnIndex = wb.AddFormat(warn);
  Put(10, 8, "Warn(Background;Font.Color)");
  config->SetCellFormat(10, 9, warnIndex);
  Put(11, 8, "Plain");
  config->SetCellFormat(11, 9, warnIndex);
  // A list that begins with a minus starts from all parts and takes away. One that begins with a
  // part, as in the next row, starts from none: Border adds the borders, -Border.Left drops one
  // and TextWrap is added.
  Put(12, 8, "NoFont(-Font)");
  Put(13, 8, "Mixed( Border ; -Border.Left ; TextWrap )");
  TTemplateReport report(&wb);
  report.ReadConfig();
  const TConfigFormat* w = report.Config().FindFormat(QStringLiteral("WARN"));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Format.Parts, uint32_t(fpBackground | fpFontColor));
  EXPECT_EQ(w->Format.Format.Fill.FgColor, TCellColor::FromRgb(0xFFFF0000));
  EXPECT_EQ(report.Config().FindFormat(QStringLiteral("Plain"))->Format.Parts, uint32_t(fpAll));
  EXPECT_EQ(report.Config().FindFormat(QStringLiteral("NoFont"))->Format.Parts, uint32_t(fpAll & ~fpFont));
  EXPECT_EQ(report.Config().FindFormat(QStringLiteral("Mixed"))->Format.Parts,
            uint32_t((fpBorder & ~fpBorderLeft) | fpTextWrap));

  // A config format wins over a user format of the same name and ignores extra parameters.
  int userCalls = 0;
  report.SetUserFormat(QStringLiteral("warn"), [&](const TFormatTarget&, const TTemplateValues&) {
    ++userCalls;
    return TPartialFormat{};
  });
  const TCellResult r = Eval(report, "<#format cell(warn;extra)>");
  ASSERT_EQ(r.Actions.size(), 1u);
  EXPECT_EQ(r.Actions[0].Format.Parts, uint32_t(fpBackground | fpFontColor));
  EXPECT_EQ(userCalls, 0);
  EXPECT_TRUE(Eval(report, "<#defined format(Warn)>").Value.Number != 0);
}

TEST_F(ConfigSheetTest, ExpressionsWithParametersAndSwitches) {
  // Column M holds the name with its parameters and column N the text. Inside that text a
  // parameter is read like a value, so v stands for what the caller passes.
  Put(10, 13, "pct(v)");
  Put(10, 14, "<#evaluate(<#v>*100)> %");
  Put(11, 13, "greeting");
  Put(11, 14, "Hello <#name;stranger>");
  Put(12, 13, "both(a;b)");
  Put(12, 14, "<#a>-<#b>");
  Put(13, 13, "nothing");
  Put(14, 13, "<#ErrorsInResultFile>");
  Put(15, 13, "loop");
  Put(15, 14, "<#loop>");
  Put(16, 13, "outer(x)");
  Put(16, 14, "[<#pct(<#x>)>]");
  TTemplateReport report(&wb);
  report.AddTable(QStringLiteral("Record"), records);
  report.ReadConfig();
  EXPECT_TRUE(report.Config().Switches.ErrorsInResultFile);
  EXPECT_EQ(TemplateValueText(Eval(report, "<#pct(<#record.c3>)>").Value), QStringLiteral("25 %"));
  EXPECT_EQ(TemplateValueText(Eval(report, "<#PCT(0.5)>").Value), QStringLiteral("50 %"));
  // No value called name exists yet, so the default applies. After SetValue the same expression
  // gives Eva, since its text is evaluated at each use.
  EXPECT_EQ(TemplateValueText(Eval(report, "<#greeting>").Value), QStringLiteral("Hello stranger"));
  report.SetValue(QStringLiteral("name"), QStringLiteral("Eva"));
  EXPECT_EQ(TemplateValueText(Eval(report, "<#greeting>").Value), QStringLiteral("Hello Eva"));
  EXPECT_EQ(TemplateValueText(Eval(report, "<#both(1;x)>").Value), QStringLiteral("1-x"));
  EXPECT_EQ(TemplateValueText(Eval(report, "<#both(1)>").Value), QStringLiteral("1-"));
  EXPECT_TRUE(Eval(report, "<#nothing>").Value.IsEmpty());
  EXPECT_EQ(TemplateValueText(Eval(report, "<#outer(0.5)>").Value), QStringLiteral("[50 %]"));
  // an expression comes before a report value of the same name
  report.SetValue(QStringLiteral("greeting"), QStringLiteral("value"));
  EXPECT_EQ(TemplateValueText(Eval(report, "<#greeting>").Value), QStringLiteral("Hello Eva"));
  try {
    // The message names the cell being evaluated, A4 of List, and not the config cell that holds
    // the loop.
    Eval(report, "<#loop>");
    ADD_FAILURE();
  } catch (const ETemplateError& e) {
    EXPECT_EQ(e.Kind, TTemplateErrorClass::Limit);
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("List!A4: expressions nested deeper than 50"))) << e.what();
  }
  try {
    // One parameter too many is an error, while one too few, as above, just leaves b empty.
    Eval(report, "<#both(1;2;3)>");
    ADD_FAILURE();
  } catch (const ETemplateError& e) {
    EXPECT_TRUE(e.What.contains(QStringLiteral("takes 2 parameters, not 3"))) << e.what();
  }
}

TEST_F(ConfigSheetTest, FoundByItsNameTag) {
  // No value h is set, so its default 0 makes the condition false and the branch with the config
  // tag applies.
  ASSERT_TRUE(wb.RenameSheet(1, QStringLiteral("<#if(<#h;0>=1;;<#config>)>")));
  Put(10, 13, "x");
  Put(10, 14, "from config");
  TTemplateReport report(&wb);
  EXPECT_EQ(report.ReadConfig(), 1);
  EXPECT_EQ(TemplateValueText(Eval(report, "<#x>").Value), QStringLiteral("from config"));

  TWorkbook none;
  // The entry is in the right place, M10, but the sheet's name lacks the tag, so ReadConfig
  // returns -1 and does not throw.
  none.AddSheet(QStringLiteral("Other"))->SetText(10, 13, QStringLiteral("x"));
  TTemplateReport without(&none);
  EXPECT_EQ(without.ReadConfig(), -1);
  EXPECT_TRUE(TConfigSheet::IsConfigName(QStringLiteral("<#CONFIG>")));
  EXPECT_TRUE(TConfigSheet::IsConfigName(QStringLiteral("<# config >")));
  EXPECT_FALSE(TConfigSheet::IsConfigName(QStringLiteral("Config")));
}

TEST_F(ConfigSheetTest, MalformedAndRefusedEntriesNameTheirCell) {
  struct Case {
    int row, col;
    const char* text;
    int row2, col2;
    const char* text2;
    TTemplateErrorClass kind;
    const char* message;  // the whole message
  };
  // The address is that of the cell at fault, which need not be the one with the entry's name: a
  // missing source is reported at the blank B10, an unclosed tag in an expression's text at N10.
  // Table names match without regard to case, so "record" collides with the table added as
  // "Record". An empty text2 leaves the second cell unwritten.
  const Case cases[] = {
      {10, 1, "t", 10, 2, "SQL(select * from x)", TTemplateErrorClass::Refused,
       "<#Config>!B10: SQL table sources are refused"},
      {10, 1, "t", 10, 2, "USER TABLE(x)", TTemplateErrorClass::Refused,
       "<#Config>!B10: USER TABLE sources are refused"},
      {11, 1, "t", 11, 2, "JOIN(record;record)", TTemplateErrorClass::Unsupported,
       "<#Config>!B11: table source JOIN is not supported"},
      {10, 1, "t", 10, 3, "Filter = 1", TTemplateErrorClass::Structure, "<#Config>!B10: source of table \"t\" missing"},
      {12, 1, "t", 12, 2, "nowhere", TTemplateErrorClass::Name, "<#Config>!B12: table \"nowhere\" not defined"},
      {10, 1, "record", 10, 2, "record", TTemplateErrorClass::Structure,
       "<#Config>!A10: table \"record\" is defined twice"},
      {10, 1, "t", 10, 2, "TOP(record;many)", TTemplateErrorClass::Type,
       "<#Config>!B10: TOP needs a table and a count"},
      {10, 1, "RELATIONSHIP", 10, 2, "record", TTemplateErrorClass::Structure,
       "<#Config>!B10: relationship must read Master->Detail"},
      {10, 8, "F(Font;Sparkle)", 10, 9, "", TTemplateErrorClass::Structure,
       "<#Config>!H10: unknown format part \"Sparkle\""},
      {10, 13, "<#Debug>", 10, 14, "", TTemplateErrorClass::Unsupported,
       "<#Config>!M10: switch \"Debug\" is not supported"},
      {10, 13, "<#if>", 10, 14, "", TTemplateErrorClass::Syntax,
       "<#Config>!M10: tag \"if\" takes 2 to 3 parameters, not 0: \"<#if>\""},
      {10, 13, "x", 10, 14, "<#broken", TTemplateErrorClass::Syntax, "<#Config>!N10: tag \"<#broken\" is not closed"},
      {10, 13, "f(a;<b>)", 10, 14, "", TTemplateErrorClass::Syntax, "<#Config>!M10: bad parameter name \"<b>\""},
      {10, 13, "list", 10, 14, "x", TTemplateErrorClass::Structure,
       "<#Config>!M10: \"list\" is the name of a tag of the language"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case gets its own workbook and report, as a bad entry left over from one case would
    // make the next one fail.
    TWorkbook w;
    TWorksheet* s = w.AddSheet(QStringLiteral("<#Config>"));
    s->SetText(c.row, c.col, QString::fromUtf8(c.text));
    if (*c.text2) s->SetText(c.row2, c.col2, QString::fromUtf8(c.text2));
    TTemplateReport report(&w);
    report.AddTable(QStringLiteral("Record"), records);
    try {
      report.ReadConfig();
      ADD_FAILURE() << "no error";
    } catch (const ETemplateError& e) {
      EXPECT_EQ(int(e.Kind), int(c.kind)) << e.what();
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
    }
  }
}

TEST_F(ConfigSheetTest, BadFilterOrSortFailsWhenTheTableIsRead) {
  Put(10, 1, "bad");
  Put(10, 2, "Record");
  Put(10, 3, "Nofield = 1");
  Put(11, 1, "badsort");
  Put(11, 2, "Record");
  Put(11, 4, "c0, zz");
  TTemplateReport report(&wb);
  report.AddTable(QStringLiteral("Record"), records);
  report.ReadConfig();  // read lazily: no error yet
  try {
    // The tag is evaluated at A4 of List, yet the message names C10, the cell of the filter that
    // has to be corrected.
    Eval(report, "<#bad.c0>");
    ADD_FAILURE();
  } catch (const ETemplateError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("<#Config>!C10: filter: no field \"Nofield\""));
  }
  try {
    report.Table(QStringLiteral("badsort"));
    ADD_FAILURE();
  } catch (const ETemplateError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("<#Config>!D11: sort: no field \"zz\""));
  }
}

}  // namespace
}  // namespace ulvek::test
