// Evaluating tag texts against a run's values, tables and user functions:
// one table of "tag text -> value or error" per family, and the rules that
// need a workbook (references, actions, formats).

#include <gtest/gtest.h>

#include <stdexcept>

#include "reports/template/TemplateReport.h"
#include "tests/template/TemplateTestSupport.h"

namespace ulvek::test {
namespace {

// Evaluates tag texts as if they stood in B3 of the report's own workbook and compares kind and
// text of the result with what each case expects. SetUp registers the values, the three-row table
// Record and the user functions that the cases call by name. Eval builds the context, Check runs
// cases that must give a value, and CheckErrors runs those that must throw ETemplateError. Tests
// that need cells, formats or further values add them to the same report before they evaluate.
TTemplateValue B(bool b) { return TTemplateValue::FromBoolean(b); }
TTemplateValue E(const char* code) { return TTemplateValue::FromError(QString::fromUtf8(code)); }
// Empty is a kind of its own, so this does not equal T(""): Show gives "empty:" for one and
// "text:" for the other.
const TTemplateValue Nothing{};

const char* KindName(TTemplateKind k) {
  switch (k) {
    case TTemplateKind::Empty: return "empty";
    case TTemplateKind::Number: return "number";
    case TTemplateKind::Text: return "text";
    case TTemplateKind::Boolean: return "boolean";
    case TTemplateKind::Error: return "error";
    case TTemplateKind::Date: return "date";
    case TTemplateKind::Picture: return "picture";
    case TTemplateKind::Array: return "array";
  }
  return "?";
}

// Comparing these strings makes the kind count as much as the text: the number 5 is "number:5",
// the text 5 is "text:5". Numbers are compared as they are written out.
std::string Show(const TTemplateValue& v) {
  return std::string(KindName(v.Kind)) + ":" + TemplateValueText(v).toStdString();
}

class TagEvaluationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    report.SetValue(QStringLiteral("n"), 5.0);
    report.SetValue(QStringLiteral("Title"), QStringLiteral("Safety list"));
    // A null QString still defines the value, which arrives as empty text and not as no value.
    report.SetValue(QStringLiteral("empty"), QString());
    // The text looks like a tag, which shows whether a value is wrongly read again for tags.
    report.SetValue(QStringLiteral("marker"), QStringLiteral("<#fill>"));
    report.SetValue(QStringLiteral("flag"), true);
    report.SetValue(QStringLiteral("logo"), QByteArray("\x89PNG"));
    report.SetValue(QStringLiteral("half"), 0.5);
    report.SetValue(QStringLiteral("big"), 1e20);
    std::vector<TColumnRecord> rows(3);
    rows[0].c[0] = QStringLiteral("H300"), rows[0].c[1] = QStringLiteral("Fatal"), rows[0].Filter = 4;
    // The record with the gaps: c1 is empty and Valid is 0, so it drops out where a case counts c1
    // or asks for Valid = 1. The other two leave Valid at its default, which those cases rely on
    // being 1.
    rows[1].c[0] = QStringLiteral("H310"), rows[1].c[1] = QString(), rows[1].Filter = 4, rows[1].Valid = 0;
    rows[2].c[0] = QStringLiteral("P280"), rows[2].c[1] = QStringLiteral("Wear"), rows[2].Filter = 6;
    report.AddTable(QStringLiteral("Record"), ColumnRecordTable(rows));
    // kind(x): the kind and text of what the function receives
    report.SetUserFunction(QStringLiteral("kind"), [](const TTemplateValues& p) {
      QString out;
      // Each parameter ends with a bar, so "empty=|text=x|" shows that an empty first parameter is
      // passed on and not dropped.
      for (const auto& v : p) out += QString::fromUtf8(KindName(v.Kind)) + '=' + TemplateValueText(v) + '|';
      return TTemplateValue::FromText(out);
    });
    report.SetUserFunction(QStringLiteral("Twice"), [](const TTemplateValues& p) {
      double x = 0;
      if (p.empty() || !TemplateValueNumber(p[0], x)) return TTemplateValue::FromError(QStringLiteral("#VALUE!"));
      return TTemplateValue::FromNumber(2 * x);
    });
    // Throws something other than ETemplateError, which the report has to turn into an error of
    // class User with the cell in front. The return type is written out because a body that only
    // throws would be deduced as void.
    report.SetUserFunction(QStringLiteral("fail"), [](const TTemplateValues&) -> TTemplateValue {
      throw std::runtime_error("Bad parameter count in call to TFoo() user-defined function");
    });
    // This function and the next two differ in what becomes of their results: a single size tag
    // turns into an action, while two tags or a delete tag stay text.
    report.SetUserFunction(QStringLiteral("width"), [](const TTemplateValues&) {
      return TTemplateValue::FromText(QStringLiteral("<#column width(69)>"));
    });
    report.SetUserFunction(QStringLiteral("twoTags"), [](const TTemplateValues&) {
      return TTemplateValue::FromText(QStringLiteral("<#column width(69)><#delete row>"));
    });
    report.SetUserFunction(QStringLiteral("deleter"), [](const TTemplateValues&) {
      return TTemplateValue::FromText(QStringLiteral("<#delete row>"));
    });
    report.SetUserFunction(QStringLiteral("np"), [](const TTemplateValues& p) {
      return TTemplateValue::FromText(QStringLiteral("np%1").arg(p.size()));
    });
  }

  // Row 3 and column 2 make the B3 that CheckErrors expects at the start of messages. With the
  // default -1 no current record is set.
  TCellResult Eval(const QString& text, int record = -1) {
    TTagContext ctx;
    ctx.Sheet = report.Workbook().Sheet(0);
    ctx.Row = 3, ctx.Col = 2;
    if (record >= 0) ctx.SetRecord(QStringLiteral("record"), record);
    return report.Evaluate(text, ctx);
  }

  struct Case {
    const char* text;
    TTemplateValue value;
    int record = -1;
  };
  void Check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      try {
        const TTemplateValue v = Eval(QString::fromUtf8(c.text), c.record).Value;
        EXPECT_EQ(Show(v), Show(c.value));
      } catch (const ETemplateError& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }
  struct ErrorCase {
    const char* text;
    TTemplateErrorClass kind;
    const char* message;
  };
  // The expected message is a fragment looked for in What, while the cell in front is tested
  // separately through Message. A case that gives a value fails and shows that value.
  void CheckErrors(const std::vector<ErrorCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      try {
        const TTemplateValue v = Eval(QString::fromUtf8(c.text)).Value;
        ADD_FAILURE() << "no error, value " << Show(v);
      } catch (const ETemplateError& e) {
        EXPECT_EQ(int(e.Kind), int(c.kind)) << e.what();
        // Every error names the cell first.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Sheet1!B3: "))) << e.what();
        EXPECT_TRUE(e.What.contains(QString::fromUtf8(c.message))) << e.what();
      }
    }
  }

  TTemplateReport report;
};

TEST_F(TagEvaluationTest, ValuesKeepTheirKindAloneAndTurnToTextInText) {
  // A tag alone hands over its value as it is. With text or a second tag beside it the parts are
  // joined as text, so half and n give "0.55", which is "0.5" followed by "5".
  Check({
      {"<#n>", N(5)},
      {"<#N>", N(5)},  // names without regard to case
      {"<#title>", T("Safety list")},
      {"n = <#n>", T("n = 5")},
      {"<#half><#n>", T("0.55")},
      {"<#big>", N(1e20)},
      {"[<#big>]", T("[1e+20]")},
      {"<#flag>", B(true)},
      {"<#flag>!", T("TRUE!")},
      {"<#logo>x", T("x")},  // a picture has no text
      {"<#empty>", T("")},
      {"plain text", T("plain text")},
      {"", Nothing},
      // a value holding a tag stays text
      {"<#marker>", T("<#fill>")},
      {"a<#marker>b", T("a<#fill>b")},
  });
}

TEST_F(TagEvaluationTest, DefaultsForWhatIsNotDefined) {
  // A default stands in for a name that is not known, be it a value, a field or a table. It does
  // not replace a known one that is empty: c9 is a field of the table, so its empty text wins. An
  // empty default gives no value where the bare name would be an error.
  Check({
      {"<#missing;>", Nothing},
      {"<#missing;none>", T("none")},
      {"<#missing;<#n>>", N(5)},
      {"<#missing;<#other;deep>>", T("deep")},
      {"<#n;unused>", N(5)},
      {"<#record.c9;x>", T("")},  // the field exists: empty, not the default
      {"<#record.nofield;x>", T("x")},
      {"<#notable.c0;x>", T("x")},
      {"<#customfooter;>", Nothing},
  });
}

TEST_F(TagEvaluationTest, TableFieldsFollowTheCurrentRecord) {
  // Records count from 0, so #RowPos 2 is the third row. An index past the end gives no value and
  // does not throw.
  Check({
      {"<#record.c0>", T("H300")},  // no record in context: the first
      {"<#Record.c0>", T("H310"), 1},
      {"<#RECORD.C0>", T("P280"), 2},
      {"<#record.Filter>", N(6), 2},
      {"<#record.valid>", N(0), 1},
      {"<#record.#RowCount>", N(3)},
      {"<#record.#RowPos>", N(2), 2},
      {"<#record.c0>", Nothing, 7},  // past the last record
  });
}

TEST_F(TagEvaluationTest, ParametersArriveWithTheKindsOfTheTable) {
  // An unquoted parameter that reads as a number becomes one; quotes keep it text and also protect
  // a ";" from splitting. Spaces around a lone tag are dropped, but those around plain text are
  // kept. A comma is not a decimal sign here, so 1,5 stays text. Two tags side by side join as
  // text, 5 and 5 giving "55".
  Check({
      {"<#kind(;x)>", T("empty=|text=x|")},
      {"<#kind(<#n>)>", T("number=5|")},
      {"<#kind( <#n> )>", T("number=5|")},
      {"<#kind(\"3\")>", T("text=3|")},
      {"<#kind(\" a;b \")>", T("text= a;b |")},
      {"<#kind(3)>", T("number=3|")},
      {"<#kind(-1)>", T("number=-1|")},
      {"<#kind(0.5)>", T("number=0.5|")},
      {"<#kind(1,5)>", T("text=1,5|")},
      {"<#kind(abc)>", T("text=abc|")},
      {"<#kind( abc )>", T("text= abc |")},
      {"<#kind(x<#n>)>", T("text=x5|")},
      {"<#kind(<#n><#n>)>", T("text=55|")},
      {"<#kind(<#flag>)>", T("boolean=TRUE|")},
      {"<#kind(<#record.Filter>)>", T("number=4|")},
      {"<#np>", T("np0")},
      {"<#np()>", T("np0")},
      {"<#twice(<#n>)>", N(10)},
  });
}

TEST_F(TagEvaluationTest, ExpressionsWithTagsAsOperands) {
  // A tag in an expression is an operand with its own kind, not pasted text: title needs no
  // quotes, and n is the number 5 and so differs from the text "5". Dividing by zero gives an
  // error value and does not throw.
  Check({
      {"<#evaluate(1+2*3)>", N(7)},
      {"<#evaluate(5%)>", N(0.05)},
      {"<#evaluate(<#n>+1)>", N(6)},
      {"<#evaluate(<#n>*<#half>)>", N(2.5)},
      {"<#evaluate(<#title>&\"!\")>", T("Safety list!")},
      {"<#evaluate(\"[<#n>]\")>", T("[5]")},  // a tag inside a string literal
      {"<#evaluate(LEN(<#title>))>", N(11)},
      {"<#evaluate(UPPER(LEFT(<#record.c1>,3)))>", T("FAT")},
      {"<#evaluate(Twice(<#n>)+1)>", N(11)},  // user functions inside expressions
      {"<#evaluate(<#n>=\"5\")>", B(false)},  // text against a number is unequal
      {"<#evaluate(1/0)>", E("#DIV/0!")},
      {"<#evaluate(<#marker>)>", T("<#fill>")},
      {"<#evaluate(<#width>;2)>", Nothing},  // the action tag rule applies once
  });
}

TEST_F(TagEvaluationTest, ControlTags) {
  // The filter Valid = 1 leaves out H310, so MAX of Filter * 2 chooses between 8 and 12. The
  // unfiltered sum is 4 + 4 + 6 = 14, and COUNT of c1 is 2 because the empty text does not count.
  // The ifs and switch tags give #N/A when nothing matches, and an error value in a condition
  // becomes the result; neither throws.
  Check({
      {"<#if(<#n>>3;big;small)>", T("big")},
      {"<#if(<#n><3;big;small)>", T("small")},
      {"<#if(<#n>=5;<#n>;x)>", N(5)},
      {"<#if(<#n>=5;\"a;b\";x)>", T("a;b")},
      {"<#if(FALSE;x)>", Nothing},
      {"<#if(<#record.c1>=\"\";empty;full)>", T("empty"), 1},
      {"<#if(<#record.c1>=\"\";empty;full)>", T("full"), 0},
      {"<#if(<#missing;>=\"\";no value;value)>", T("no value")},
      {"<#if(1/0;a;b)>", E("#DIV/0!")},
      {"<#if(TRUE;ok;<#undefined>)>", T("ok")},  // only the chosen branch is evaluated
      {"<#ifs(<#n>=1;one;<#n>=5;five)>", T("five")},
      {"<#ifs(<#n>=1;one)>", E("#N/A")},
      {"<#switch(<#n>;1;one;5;five;other)>", T("five")},
      {"<#switch(<#n>;1;one;other)>", T("other")},
      {"<#switch(<#n>;1;one)>", E("#N/A")},
      {"<#switch(<#title>;SAFETY LIST;matched)>", T("matched")},
      {"<#evaluate(\"<#n>\";2)>", T("5")},
      {"<#//(a comment; with ) parts)>x", T("x")},
      {"<#list(record.c0)>", T("H300 H310 P280")},
      {"<#list(record.c0;, )>", T("H300, H310, P280")},
      {"<#list(record;/;<#record.c0>&\"-\"&<#record.Filter>;<#record.Valid>=1)>", T("H300-4/P280-6")},
      {"<#aggregate(sum;record.Filter)>", N(14)},
      {"<#aggregate(count;record.c1)>", N(2)},
      {"<#aggregate(max;record;<#record.Filter>*2;<#record.Valid>=1)>", N(12)},
      {"<#aggregate(avg;record.Filter)>", N(14.0 / 3)},
      {"<#aggregate(min;record.Filter)>", N(4)},
      {"<#lookup(record;c0;P280;c1)>", T("Wear")},
      {"<#lookup(record;c0;X;c1)>", Nothing},
      {"<#lookup(record;c0,Filter;H310,4;Valid)>", N(0)},
      {"<#defined(n)>", B(true)},
      {"<#defined(nothing)>", B(false)},
      {"<#defined(record.c0)>", B(true)},
      {"<#defined(record.zz)>", B(false)},
      {"<#defined(kind)>", B(true)},
      {"<#defined format(fontformat)>", B(false)},
  });
}

TEST_F(TagEvaluationTest, ActionsGiveNoTextAndAreListed) {
  const TCellResult r = Eval(QStringLiteral("<#HTML(true)><#record.c0>"), 1);
  EXPECT_EQ(Show(r.Value), Show(T("H310")));  // actions do not count: the value keeps its kind
  ASSERT_EQ(r.Actions.size(), 1u);
  EXPECT_EQ(r.Actions[0].Tag, TBuiltinTag::Html);
  EXPECT_EQ(r.Actions[0].Keyword, QStringLiteral("true"));

  // Record 1 has an empty c1, so the branch with the tag is taken and the action listed. Record 0
  // has "Fatal" there, takes the empty branch and must list nothing.
  const TCellResult del = Eval(QStringLiteral("<#if(<#record.c1>=\"\";<#delete row>;)>"), 1);
  EXPECT_TRUE(del.HasAction(TBuiltinTag::DeleteRow));
  EXPECT_TRUE(del.Value.IsEmpty());
  EXPECT_FALSE(Eval(QStringLiteral("<#if(<#record.c1>=\"\";<#delete row>;)>"), 0).HasAction(TBuiltinTag::DeleteRow));

  const TCellResult size = Eval(QStringLiteral("<#row height(autofit;110;0;dont shrink;40)><#column width(12.5)>"));
  ASSERT_EQ(size.Actions.size(), 2u);
  EXPECT_EQ(size.Actions[0].Keyword, QStringLiteral("autofit"));
  EXPECT_EQ(size.Actions[1].Number, 12.5);
  // A size tag names no range and applies to the calling cell, B3. The range is written top, left,
  // bottom, right, so A1:C4 below is 1, 1, 4, 3.
  EXPECT_EQ(size.Actions[1].Range, (TCellRange{3, 2, 3, 2}));

  const TCellResult range = Eval(QStringLiteral("<#delete range(A1:C4;I_)><#merge range(B2:D2)>"));
  EXPECT_EQ(range.Actions[0].Range, (TCellRange{1, 1, 4, 3}));
  EXPECT_EQ(range.Actions[0].Keyword, QStringLiteral("I_"));
  EXPECT_EQ(range.Actions[1].Range, (TCellRange{2, 2, 2, 4}));

  // A user function returning exactly one size or format tag sets it for the
  // calling cell; the cell gets no text.
  const TCellResult w = Eval(QStringLiteral("<#width>"));
  EXPECT_TRUE(w.Value.IsEmpty());
  ASSERT_EQ(w.Actions.size(), 1u);
  EXPECT_EQ(w.Actions[0].Tag, TBuiltinTag::ColumnWidth);
  EXPECT_EQ(w.Actions[0].Number, 69);
  // Anything else in a result is text.
  EXPECT_EQ(Show(Eval(QStringLiteral("<#twoTags>")).Value), Show(T("<#column width(69)><#delete row>")));
  EXPECT_TRUE(Eval(QStringLiteral("<#twoTags>")).Actions.empty());
  // Being a single tag is not enough: delete row is neither a size nor a format tag, so this
  // result stays text and deletes nothing.
  EXPECT_EQ(Show(Eval(QStringLiteral("<#deleter>")).Value), Show(T("<#delete row>")));
  EXPECT_TRUE(Eval(QStringLiteral("<#deleter>")).Actions.empty());

  const TCellResult whole = Eval(QStringLiteral("<#record.*>"), 2);
  ASSERT_EQ(whole.Actions.size(), 1u);
  // One action carries the whole record, with a value for each field, so a field added to the
  // column records changes this number.
  EXPECT_EQ(whole.Actions[0].Values.size(), 22u);
  EXPECT_EQ(Show(whole.Actions[0].Values[0]), Show(T("P280")));
}

TEST_F(TagEvaluationTest, UserFormatsGetTheirPlaceAndParameters) {
  TFormatTarget seen;
  TTemplateValues params;
  // The function captures locals by reference, while the report is a fixture member and outlives
  // them, so this format must not be evaluated after the test body ends.
  report.SetUserFormat(QStringLiteral("Bold"), [&](const TFormatTarget& t, const TTemplateValues& p) {
    seen = t;
    params = p;
    TPartialFormat f;
    f.Format.Font.Bold = true;
    f.Parts = fpFontStyle;
    return f;
  });
  // The format is found without regard to case, and its name is not passed on: the function
  // receives 5 and x.
  const TCellResult r = Eval(QStringLiteral("<#format cell(bold;<#n>;x)><#title>"));
  EXPECT_EQ(Show(r.Value), Show(T("Safety list")));
  ASSERT_EQ(r.Actions.size(), 1u);
  EXPECT_TRUE(r.Actions[0].HasFormat);
  EXPECT_TRUE(r.Actions[0].Format.Format.Font.Bold);
  EXPECT_EQ(seen.Range, (TCellRange{3, 2, 3, 2}));
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(Show(params[0]), Show(N(5)));
  EXPECT_EQ(Show(params[1]), Show(T("x")));
  // For a range the address comes first and the format name second, and the function is given that
  // range in place of the calling cell.
  Eval(QStringLiteral("<#format range(A1:B2;bold)>"));
  EXPECT_EQ(seen.Range, (TCellRange{1, 1, 2, 2}));
  Eval(QStringLiteral("<#format row(bold)>"));
  EXPECT_EQ(seen.Range.Top, 3);
  EXPECT_EQ(seen.Range.Right, MaxColumns);
}

TEST_F(TagEvaluationTest, ErrorsNameTheCellAndSayWhat) {
  // The class counts as much as the message, so moving an error to another class breaks its case.
  // Refused and Unsupported are kept apart from Name, which stands for something not defined. An
  // exception from a user function keeps its own text. With ifs, one argument fails the minimum of
  // 2, while three pass it and fail because they do not form pairs.
  CheckErrors({
      {"<#undefined>", TTemplateErrorClass::Name, "\"undefined\" is not defined"},
      {"<#nofunction(1)>", TTemplateErrorClass::Name, "\"nofunction\" is not defined"},
      {"<#notable.c0>", TTemplateErrorClass::Name, "table \"notable\" is not defined"},
      {"<#record.c99>", TTemplateErrorClass::Name, "table \"record\" has no field \"c99\""},
      {"<#evaluate(NOSUCH(1))>", TTemplateErrorClass::Name, "unknown function NOSUCH"},
      {"<#evaluate(1+)>", TTemplateErrorClass::Syntax, "expression \"1+\""},
      {"<#if(<#title>;a;b)>", TTemplateErrorClass::Type, "neither true nor false"},
      {"<#fail>", TTemplateErrorClass::User, "Bad parameter count in call to TFoo() user-defined function"},
      {"<#format cell(nothing)>", TTemplateErrorClass::Name, "format \"nothing\" is not defined"},
      {"<#row height(tall)>", TTemplateErrorClass::Type, "\"tall\" is not a size"},
      {"<#column width(show;2)>", TTemplateErrorClass::Type, "take no further parameters"},
      {"<#delete range(A1:B2;up)>", TTemplateErrorClass::Type, "shift must be __, _, I_ or II_"},
      {"<#delete range(nowhere;_)>", TTemplateErrorClass::Type, "is not a range"},
      {"<#delete row(sideways)>", TTemplateErrorClass::Type, "neither full nor relative"},
      {"<#sheet visible(maybe)>", TTemplateErrorClass::Type, "show, hide or very hide"},
      {"<#HTML(yes)>", TTemplateErrorClass::Type, "true or false"},
      {"<#=(not a ref)>", TTemplateErrorClass::Type, "is not a cell reference"},
      {"<#=(Nosheet!A1)>", TTemplateErrorClass::Name, "no sheet"},
      {"<#ifs(TRUE)>", TTemplateErrorClass::Syntax, "takes at least 2"},
      {"<#ifs(TRUE;a;FALSE)>", TTemplateErrorClass::Syntax, "pairs"},
      {"<#evaluate(\"x\";6)>", TTemplateErrorClass::Limit, "at most 5"},
      {"<#evaluate(\"x\";two)>", TTemplateErrorClass::Type, "whole number"},
      {"<#aggregate(median;record.Filter)>", TTemplateErrorClass::Type, "SUM, COUNT, AVG, MAX or MIN"},
      {"<#list(record)>", TTemplateErrorClass::Syntax, "must read table.field"},
      {"<#include(other.xlsx)>", TTemplateErrorClass::Refused, "refused"},
      {"<#swap series>", TTemplateErrorClass::Refused, "refused"},
      {"<#dbvalue(record;1;2)>", TTemplateErrorClass::Unsupported, "not supported"},
      {"<#regex(true;a;b)>", TTemplateErrorClass::Unsupported, "not supported"},
      {"<#auto page breaks>", TTemplateErrorClass::Unsupported, "not supported"},
      {"<#preprocess>", TTemplateErrorClass::Unsupported, "not supported"},
      {"text <#unclosed", TTemplateErrorClass::Syntax, "is not closed"},
  });
}

TEST_F(TagEvaluationTest, EvaluateRereadsTextOnlyWhenAsked) {
  report.SetValue(QStringLiteral("code"), QStringLiteral("<#n>"));
  // The second parameter says how often the text is read. One reading gives the value of code,
  // itself a tag text; with 2 that text is read once more and gives 5. Asking for 5 readings
  // changes nothing, as the result holds no further tag.
  Check({
      {"<#code>", T("<#n>")},
      {"<#evaluate(<#code>)>", T("<#n>")},
      {"<#evaluate(<#code>;2)>", N(5)},
      {"<#evaluate(<#code>;5)>", N(5)},
  });
  // A value that asks to be read again inside itself stops at the limit.
  report.SetValue(QStringLiteral("self"), QStringLiteral("<#evaluate(<#self>;2)>"));
  try {
    // The value asks for itself again on each reading, so without a limit this would not end.
    Eval(QStringLiteral("<#evaluate(<#self>;2)>"));
    ADD_FAILURE();
  } catch (const ETemplateError& e) {
    EXPECT_EQ(e.Kind, TTemplateErrorClass::Limit);
    EXPECT_EQ(e.Message(), QStringLiteral("Sheet1!B3: \"evaluate\" reads texts again at most 5 times"));
  }
  // Text re-read must still parse: a broken tag in the value is an error then.
  report.SetValue(QStringLiteral("broken"), QStringLiteral("<#n"));
  EXPECT_EQ(Show(Eval(QStringLiteral("<#broken>")).Value), Show(T("<#n")));
  EXPECT_THROW(Eval(QStringLiteral("<#evaluate(<#broken>;2)>")), ETemplateError);
}

TEST_F(TagEvaluationTest, CellContentReadsTheWorkbook) {
  TWorksheet* sheet = report.Workbook().Sheet(0);
  sheet->SetNumber(1, 1, 42);
  sheet->SetText(2, 1, QStringLiteral("<#n>"));
  report.Workbook().AddSheet(QStringLiteral("My sheet"))->SetText(1, 2, QStringLiteral("other"));
  Check({
      {"<#=(A1)>", N(42)},
      {"<#=($A$1)>", N(42)},
      {"<#=(A2)>", T("<#n>")},  // a cell's text is a value: not read for tags
      {"<#=('My sheet'!B1)>", T("other")},
      {"<#evaluate(A1+1)>", N(43)},  // references in expressions read the sheet
  });
}

TEST_F(TagEvaluationTest, EvaluateCellLeavesFormulasAndPlainCellsAlone) {
  TWorksheet* sheet = report.Workbook().Sheet(0);
  // The stored result 3 is not what the formula would give, since B1 holds text and B2 is empty.
  // Getting 3 back shows that the stored value is returned and nothing is calculated.
  sheet->SetFormula(1, 1, QStringLiteral("SUM(B1:B2)"), TCellValue::FromNumber(3));
  sheet->SetText(1, 2, QStringLiteral("no tags"));
  sheet->SetNumber(1, 3, 7);
  sheet->SetText(1, 4, QStringLiteral("<#record.c0>"));
  EXPECT_EQ(Show(report.EvaluateCell(*sheet, 1, 1).Value), Show(N(3)));
  EXPECT_EQ(Show(report.EvaluateCell(*sheet, 1, 2).Value), Show(T("no tags")));
  EXPECT_EQ(Show(report.EvaluateCell(*sheet, 1, 3).Value), Show(N(7)));
  // The last argument gives the current record by table name, here index 2, the third row.
  EXPECT_EQ(Show(report.EvaluateCell(*sheet, 1, 4, {{QStringLiteral("record"), 2}}).Value), Show(T("P280")));
  EXPECT_TRUE(report.EvaluateCell(*sheet, 9, 9).Value.IsEmpty());
  sheet->SetText(2, 5, QStringLiteral("<#nothing>"));
  try {
    report.EvaluateCell(*sheet, 2, 5);
    ADD_FAILURE();
  } catch (const ETemplateError& e) {
    // The address comes from the row and column passed to EvaluateCell, E2, and not from the B3
    // that Eval uses.
    EXPECT_EQ(e.Message(), QStringLiteral("Sheet1!E2: \"nothing\" is not defined"));
  }
}

TEST_F(TagEvaluationTest, TablesAndValuesMatchWithoutRegardToCase) {
  auto other = std::make_shared<TDataTable>(QStringList{QStringLiteral("Name")});
  other->AddRow({T("first")});
  report.AddTable(QStringLiteral("HEADER"), other);
  Check({{"<#header.name>", T("first")}, {"<#Header.NAME>", T("first")}});
  // The name differs from Title in case alone, so this replaces that value and does not add a
  // second one.
  report.SetValue(QStringLiteral("TITLE"), QStringLiteral("replaced"));
  Check({{"<#title>", T("replaced")}});
}

}  // namespace
}  // namespace ulvek::test
