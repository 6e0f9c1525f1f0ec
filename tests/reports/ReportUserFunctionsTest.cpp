// The report user functions and formats as templates call them: through tags
// of a run that registered them, with their edge cases and failure texts.

#include "reports/ReportUserFunctions.h"

#include <gtest/gtest.h>

#include "data/numbers/DateUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {
namespace {

// Puts the kind before the text, so that a case can tell the number 5 ("number:5") from the text 5
// ("text:5"). The names are picked by the numeric value of Kind, so the list must follow the order
// of that enumeration and grow with it.
std::string Show(const TTemplateValue& v) {
  const char* kinds[] = {"empty", "number", "text", "boolean", "error", "date", "picture", "array"};
  return std::string(kinds[int(v.Kind)]) + ":" + TemplateValueText(v).toStdString();
}

class ReportUserFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, because the next line already uses the state and the data that the registry
    // holds.
    registry.Open();
    PutHazardRows(*registry.state, *registry.all);
    text.Language = "CZ";
    text.Formats = CzechFormatSettings();
    RegisterRunFunctions(report, text);
    // Every listed name must register, or the tags in the tests would fail for a reason that has
    // nothing to do with their arguments.
    for (const QString& name : ReportUserFunctionNames()) ASSERT_TRUE(RegisterReportFunction(report, name, text));
    // An unknown name is answered with false and not with an exception.
    EXPECT_FALSE(RegisterReportFunction(report, QStringLiteral("nosuch"), text));
    report.SetValue(QStringLiteral("h_format"), QStringLiteral("{\"name\":\"Arial\",\"size\":12}"));
    report.SetValue(QStringLiteral("zero_font"), QStringLiteral("{\"name\":\"Arial\",\"Size\":0}"));
    // Base64 of a JSON list, and below of a JSON object: OfList and JV take their JSON in this
    // form as well as in plain text.
    report.SetValue(QStringLiteral("list64"), QString::fromLatin1(QByteArray("[\"x\",\"y\",\"z\"]").toBase64()));
    report.SetValue(QStringLiteral("json64"), QString::fromLatin1(QByteArray("{\"a\":{\"b\":5}}").toBase64()));
    report.SetValue(QStringLiteral("ms"), 1712908800000.0);  // 12 April 2024, 08:00 UTC
    // B2 carries a 10-point font, for the formats that read the cell's own format
    TCellFormat small;
    small.Font.Size = 10;
    sheet = report.Workbook().Sheet(0);
    // Row 2, column 2 is the cell B2 that Eval uses for its tags.
    sheet->SetCellFormat(2, 2, report.Workbook().AddFormat(small));
  }
  void TearDown() override { registry.Close(); }

  TCellResult Eval(const QString& tagText) {
    TTagContext ctx;
    ctx.Sheet = sheet;
    // The position matters twice: error texts begin with Sheet1!B2, and fontresize starts from the
    // 10-point font of this cell.
    ctx.Row = 2, ctx.Col = 2;
    return report.Evaluate(tagText, ctx);
  }

  THazardRegistry registry;
  TTextContext text;
  TTemplateReport report;
  // Belongs to the workbook of the report; set anew by SetUp for each test.
  TWorksheet* sheet = nullptr;
};

TEST_F(ReportUserFunctionsTest, FunctionsThroughTags) {
  // The expected texts come from the same helpers that the application has for dates, so the cases
  // check the choice of language and of date or date with time, not the spelling.
  const QString dateTime =
      QString::fromStdString(DateTimeToLangText("CZ", QDateTime(QDate(2024, 4, 12), QTime(8, 0), Qt::UTC), text));
  const QString date = QString::fromStdString(DateToLangText("DE", QDate(2024, 4, 12), text));
  // Arguments are split at semicolons, so 1,5 arrives as one argument, and a list for InList must
  // be JSON: H300,H310 is not one and gives FALSE. An empty last argument differs from a missing
  // one: localize(1.5;) uses the data language, while localize(1.5) changes nothing.
  struct Case {
    const char* tags;
    // In the form that Show gives: kind, colon, text.
    std::string value;
  };
  // With three lists, OfList translates: "b" and "a" stand at 1 and 0 in the second list, so "B"
  // and "A" are taken from the third and joined, while "q" is found nowhere and drops out. A place
  // beyond the end of the third list gives nothing. OfSimpleList counts from 0 and rounds, so 1.6
  // takes the third part. TrimH first trims both ends, then replaces: xxaxx becomes a, then b. It
  // replaces repeatedly, which takes aaaa through aa down to a.
  const std::vector<Case> cases = {
      // localize
      {"<#localize(1.5;DE)>", "text:1,5"},
      {"<#localize(1,5;EN)>", "text:1.5"},
      {"<#localize(1,5;ie)>", "text:1.5"},
      {"<#localize(1.5)>", "text:1.5"},
      {"<#localize(1.5;)>", "text:1,5"},  // the current data language (CZ)
      {"<#localize(A 1.5<br>B 2.5<br>a 3.5;DE;a)>", "text:A 1,5<br>B 2.5<br>a 3,5"},
      // localizedate
      {"<#localizedate(<#ms>;CZ)>", "text:" + dateTime.toStdString()},
      {"<#localizedate(no date;CZ)>", "text:no date"},
      {"<#localizedate(2024-04-12;DE)>", "text:" + date.toStdString()},
      {"<#localizedate(-1;CZ)>", "text:-1"},
      {"<#localizedate(<#ms>)>", "text:1712908800000"},
      {"<#localizedate(-2209161600000;CZ)>", "text:-2209161600000"},  // the zero date
      // InList
      {"<#InList(H300;[\"H300\",\"H310\"])>", "boolean:TRUE"},
      {"<#InList(H301;[\"H300\",\"H310\"])>", "boolean:FALSE"},
      {"<#InList(H300;H300,H310)>", "boolean:FALSE"},
      {"<#InList(H300)>", "boolean:FALSE"},
      {"<#InList(5;[5,6])>", "boolean:TRUE"},
      // OfSimpleList
      {"<#OfSimpleList(5;a|b|c;|)>", "text:"},
      {"<#OfSimpleList(1;a|b|c;|)>", "text:b"},
      {"<#OfSimpleList(1.6;a|b|c;|)>", "text:c"},
      {"<#OfSimpleList(\"1\";a|b|c;|)>", "text:"},  // the index must be a number
      {"<#OfSimpleList(-1;a|b|c;|)>", "text:"},
      {"<#OfSimpleList(1;a|b|c)>", "text:"},
      // OfList
      {"<#OfList(1;[\"x\",\"y\"])>", "text:y"},
      {"<#OfList(\" 1 \";[\"x\",\"y\"])>", "text:y"},
      {"<#OfList(2;[\"x\",\"y\"];index)>", "number:-1"},
      {"<#OfList(1;[\"x\",\"y\"];index)>", "number:1"},
      {"<#OfList(5;[\"x\"];7)>", "text:7"},
      {"<#OfList(5;[\"x\"];none)>", "text:none"},
      {"<#OfList(-1;[\"x\"];none)>", "text:none"},
      {"<#OfList(2;<#list64>)>", "text:z"},
      {"<#OfList(0;[{\"a\":1}])>", "text:{\"a\":1}"},
      {"<#OfList(0;not a list;d)>", "text:d"},
      {"<#OfList(1)>", "text:"},
      {"<#OfList([\"b\",\"a\",\"q\"];[\"a\",\"b\",\"c\"];[\"A\",\"B\",\"C\"];\"; \")>", "text:B; A"},
      {"<#OfList([\"c\"];[\"a\",\"b\",\"c\"];[\"A\"];,)>", "text:"},
      // RD
      {"<#RD(danger;EN)>", "text:Danger"},
      {"<#RD(danger;CZ)>", "text:Nebezpečí"},
      {"<#RD(danger)>", "text:"},
      // JV
      {"<#JV({\"a\":{\"b\":5}};a.b)>", "number:5"},
      {"<#JV({\"a\":{\"b\":5}};a.c;none)>", "text:none"},
      {"<#JV({\"a\":{\"b\":5}};a.c;7)>", "number:7"},
      {"<#JV({\"a\":{\"b\":5}};a.c)>", "text:"},
      {"<#JV(<#json64>;a.b)>", "number:5"},
      {"<#JV({\"a\":\"x\",\"l\":[1,2],\"t\":true,\"s\":\"\"};a)>", "text:x"},
      {"<#JV({\"a\":\"x\",\"l\":[1,2]};l)>", "text:[1,2]"},
      {"<#JV({\"a\":{\"b\":{\"c\":1}}};a.b.c)>", "text:{\"c\":1}"},  // further parts are not used
      {"<#JV({\"s\":\"\"};s;d)>", "text:d"},
      {"<#JV({};a;d)>", "text:d"},
      {"<#JV({\"a\":1})>", "empty:"},
      // UpperCase
      {"<#UpperCase(abc)>", "text:ABC"},
      {"<#UpperCase(5)>", "text:"},
      {"<#UpperCase>", "text:"},
      // Numeric
      {"<#Numeric(\" 0 \";1)>", "number:0"},
      {"<#Numeric(\" 0 \")>", "text:"},
      {"<#Numeric(2,5)>", "number:2.5"},
      {"<#Numeric(abc;1)>", "number:0"},
      {"<#Numeric(abc;2)>", "text:"},
      // TrimH
      {"<#TrimH(--a--;-)>", "text:a"},
      {"<#TrimH(xxaxx;x;a;b)>", "text:b"},
      {"<#TrimH(aaaa;z;aa;a)>", "text:a"},
      {"<#TrimH(--a--;-;a)>", "text:a"},  // find without replace: not used
      {"<#TrimH(abc)>", "text:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tags);
    try {
      EXPECT_EQ(Show(Eval(QString::fromUtf8(c.tags)).Value), c.value);
    } catch (const ETemplateError& e) {
      // Caught inside the loop, so that one failing tag does not hide the results of the cases
      // after it.
      ADD_FAILURE() << e.what();
    }
  }
  // eleven rounds at most
  EXPECT_EQ(TemplateValueText(Eval(QStringLiteral("<#TrimH(aa;z;a;aa)>")).Value).size(), 2 << 11);
}

TEST_F(ReportUserFunctionsTest, PctWSetsTheColumnWidth) {
  struct Case {
    const char* tags;
    double width;  // -1: no action
  };
  // With 1 as the second argument the width is 1.38 times the percentage, so 50 gives 69 and 100
  // gives 138; with 0 it stays as given, and with none 50 gives 100. A negative or non-numeric
  // percentage sets no width.
  const Case cases[] = {
      {"<#PctW(50;1)>", 69},   {"<#PctW(50;0)>", 50}, {"<#PctW(50)>", 100},
      {"<#PctW(100;1)>", 138}, {"<#PctW(-1;0)>", -1}, {"<#PctW(x;0)>", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tags);
    const TCellResult r = Eval(QString::fromUtf8(c.tags));
    // The tag works on the column and leaves no text in the cell.
    EXPECT_TRUE(TemplateValueText(r.Value).isEmpty());
    if (c.width < 0) {
      EXPECT_TRUE(r.Actions.empty());
    } else {
      // Must stop the test here, since the next lines read the first action.
      ASSERT_EQ(r.Actions.size(), 1u);
      EXPECT_EQ(r.Actions[0].Tag, TBuiltinTag::ColumnWidth);
      EXPECT_EQ(r.Actions[0].Number, c.width);
    }
  }
  // Called directly, the function returns the text of a column width tag; it is the report that
  // evaluates this text and turns it into the action checked above.
  EXPECT_EQ(TReportPercentToWidthFunction().Evaluate({TTemplateValue::FromNumber(50)}).Text,
            QStringLiteral("<#column width(100)>"));
  // the documented route through evaluate gives the same
  EXPECT_EQ(Eval(QStringLiteral("<#evaluate(<#PctW(50;1)>;2)>")).Action(TBuiltinTag::ColumnWidth)->Number, 69);
}

TEST_F(ReportUserFunctionsTest, FormatsThroughFormatTags) {
  struct Case {
    const char* tags;
    // The set of format parts that the tag applies. Size, code and wrap are compared only where
    // their bit is set.
    uint32_t parts;
    double size;       // when the font size is applied
    const char* code;  // when the number format is applied
    bool wrap;
  };
  // The resize cases add to the 10 points of B2: 2 gives 12, 1.5 is rounded to 2 and gives 12 too,
  // and -1 gives 9. A third argument brings in text wrapping, which is on for the smaller font and
  // off for the unchanged one. A font of size 0 is dropped whole, its family included. For
  // numericformat the number is the count of decimals, and 0 applies no format.
  const Case cases[] = {
      {"<#format cell(fontformat;<#h_format>)>", fpFontFamily | fpFontSize, 12, "", false},
      {"<#format cell(fontformat;<#zero_font>)>", 0, 0, "", false},
      {"<#format cell(fontformat;not json)>", 0, 0, "", false},
      {"<#format cell(fontformat;5)>", 0, 0, "", false},
      {"<#format cell(fontformat;)>", 0, 0, "", false},
      {"<#format cell(fontresize;2)>", fpFontSize, 12, "", false},
      {"<#format cell(fontresize;1.5)>", fpFontSize, 12, "", false},  // rounded to the even neighbour
      {"<#format cell(fontresize;-1;x)>", fpFontSize | fpTextWrap, 9, "", true},
      {"<#format cell(fontresize;0;x)>", fpFontSize | fpTextWrap, 10, "", false},
      {"<#format cell(fontresize;big)>", 0, 0, "", false},
      {"<#format cell(numericformat;2)>", fpNumericFormat, 0, "0.00", false},
      {"<#format cell(numericformat;\"3\")>", fpNumericFormat, 0, "0.000", false},
      {"<#format cell(numericformat;0)>", 0, 0, "", false},
      {"<#format cell(numericformat;abc)>", 0, 0, "", false},
      {"<#format cell(numericformat)>", 0, 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tags);
    const TCellResult r = Eval(QString::fromUtf8(c.tags));
    // Unusable arguments do not remove the action; it is there with no parts set.
    ASSERT_EQ(r.Actions.size(), 1u);
    const TPartialFormat& f = r.Actions[0].Format;
    EXPECT_EQ(f.Parts, c.parts);
    if (c.parts & fpFontSize) {
      EXPECT_EQ(f.Format.Font.Size, c.size);
    }
    if (c.parts & fpFontFamily) {
      EXPECT_EQ(f.Format.Font.Name, QStringLiteral("Arial"));
    }
    if (c.parts & fpNumericFormat) {
      EXPECT_EQ(f.Format.NumberFormat.Code, QString::fromUtf8(c.code));
    }
    if (c.parts & fpTextWrap) {
      EXPECT_EQ(f.Format.Alignment.WrapText, c.wrap);
    }
  }
}

TEST_F(ReportUserFunctionsTest, FormatFailuresCarryTheirMessages) {
  struct Case {
    const char* tags;
    const char* message;
  };
  // A missing argument is an error for these two formats, while the empty one in fontformat; above
  // merely applies nothing. The message carries the cell in front, which is why the tags are
  // evaluated at a fixed place.
  const Case cases[] = {
      {"<#format cell(fontformat;a;b)>", "Sheet1!B2: Bad parameter count in call to TFontFormat() user-defined format"},
      {"<#format cell(fontformat)>", "Sheet1!B2: Bad parameter count in call to TFontFormat() user-defined format"},
      {"<#format cell(fontresize)>",
       "Sheet1!B2: Bad parameter count in call to TFontResizeFormat() user-defined format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tags);
    try {
      Eval(QString::fromUtf8(c.tags));
      // Reached when the tag was accepted, since the exception would have skipped it.
      ADD_FAILURE();
    } catch (const ETemplateError& e) {
      EXPECT_EQ(e.Kind, TTemplateErrorClass::User);
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
    }
  }
}

TEST_F(ReportUserFunctionsTest, OfLDListReadsTheDatabaseSafely) {
  // The rows overlap on purpose: 1 and 2 share the value of c, 1 and 3 the value of n. A lookup by
  // either therefore finds two rows, and a condition can then pick one of them.
  PutRow(*registry.state, *registry.all, ldEccs, 1,
         {{"e", "200-001-8"}, {"c", "50-00-0"}, {"n", 5}, {"t", "Formaldehyde"}});
  PutRow(*registry.state, *registry.all, ldEccs, 2, {{"e", "200-002-3"}, {"c", "50-00-0"}, {"n", 7}, {"t", "O'Brien"}});
  PutRow(*registry.state, *registry.all, ldEccs, 3, {{"e", "200-003-9"}, {"c", "64-17-5"}, {"n", 5}, {"t", "Ethanol"}});
  struct Case {
    const char* tags;
    const char* value;
  };
  // The requested fields of all found rows are joined into one list, row after row. The sixth
  // argument narrows the rows: n > 5 leaves out the first, whose n is 5. Inside a quoted text a
  // doubled quote stands for one, as O'Brien shows. An unknown table, an empty or missing field
  // list and a key without rows all give an empty text, not an error.
  const Case cases[] = {
      {"<#OfLDList(50-00-0;c;ldEccs;[\"e\",\"t\"])>", "200-001-8, Formaldehyde, 200-002-3, O'Brien"},
      {"<#OfLDList(5;n;ldEccs;[\"e\"])>", "200-001-8, 200-003-9"},  // a number compares as a number
      {"<#OfLDList(50-00-0;c;ldEccs;[\"e\"];;n > 5)>", "200-002-3"},
      {"<#OfLDList(50-00-0;c;ldEccs;[\"e\"];;\"t = 'O''Brien' AND n >= 7\")>", "200-002-3"},
      {"<#OfLDList(50-00-0;c;ldEccs;[\"e\"];;\"t <> 'O''Brien'\")>", "200-001-8"},
      {"<#OfLDList(50-00-0;c;ldEccs;[\"e\"];CZ;n > 5;0)>", "200-001-8, 200-002-3"},  // seven: fifth and sixth ignored
      {"<#OfLDList(50-00-0;c;ldNothing;[\"e\"])>", ""},
      {"<#OfLDList(50-00-0;c;ldEccs;[])>", ""},
      {"<#OfLDList(50-00-0;c;ldEccs)>", ""},
      {"<#OfLDList(99-99-9;c;ldEccs;[\"e\"])>", ""},
      {"<#OfLDList(x' OR '1'='1;c;ldEccs;[\"e\"])>", ""},  // the key is a bound value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tags);
    try {
      EXPECT_EQ(TemplateValueText(Eval(QString::fromUtf8(c.tags)).Value), QString::fromUtf8(c.value));
    } catch (const ETemplateError& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // Field names must be keys and the condition must be the restricted form.
  const char* refused[] = {
      "<#OfLDList(50-00-0;c;ldEccs;[\"e) or 1=1 --\"])>",
      "<#OfLDList(50-00-0;c or 1=1;ldEccs;[\"e\"])>",
      "<#OfLDList(50-00-0;c;ldEccs;[\"e\"];;1=1 OR n > 0)>",
      "<#OfLDList(50-00-0;c;ldEccs;[\"e\"];;n > 5 -- x)>",
      "<#OfLDList(50-00-0;c;ldEccs;[\"e\"];;JsonGet(data,'n') > 5)>",
  };
  // Unlike a lookup that finds nothing, these must raise an error: returning an empty text would
  // hide that the field name or the condition was rejected.
  for (const char* tags : refused) {
    SCOPED_TRACE(tags);
    try {
      Eval(QString::fromUtf8(tags));
      ADD_FAILURE() << "accepted";
    } catch (const ETemplateError& e) {
      EXPECT_EQ(e.Kind, TTemplateErrorClass::User);
      // Just the beginning is fixed, as the rest may differ with what was refused.
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Sheet1!B2: OfLDList: "))) << e.what();
    }
  }
}

TEST_F(ReportUserFunctionsTest, LookupConditionGrammar) {
  std::vector<TLookupCondition> c;
  // One text covers the variations: AND in either letter case, operators with and without blanks,
  // a doubled quote inside a text, and a negative number with decimals.
  ASSERT_TRUE(ParseLookupCondition(QStringLiteral("a = 1 and b<>'x''y' AND c>=-2.5"), c));
  // Stops the test before the elements are read by index.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1].Op, QStringLiteral("<>"));
  EXPECT_EQ(c[1].Text, QStringLiteral("x'y"));
  EXPECT_TRUE(c[2].IsNumber);
  EXPECT_EQ(c[2].Number, -2.5);
  // The right side must be a number or a closed quoted text, AND is the one connective and must be
  // followed by another condition, and a name has no dot. An empty condition is refused as well.
  for (const char* bad :
       {"", "a", "a = b", "a = 1 or b = 2", "a = 'x", "a == 1", "a = 1 AND", "a.b = 1", "a = 1; b = 2"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseLookupCondition(QString::fromUtf8(bad), c));
  }
}

}  // namespace
}  // namespace ulvek::test
