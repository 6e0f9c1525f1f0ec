// Formula texts read into trees and written back, and the texts refused.

#include <gtest/gtest.h>

#include "reports/workbook/Formula.h"

namespace ulvek {
namespace {

// Checks the formula parser from both ends: texts that must read into a tree and come back in
// normal form, and texts that must be refused with a message and position. ParseFormula returns a
// tree or nothing, and fills a TFormulaParseError if one is passed; FormulaText turns a tree back
// into text. The tables hold one case per row, and separate tests look at the tree's shape, the
// size limits and the quoting of sheet names.
struct TRoundTrip {
  const char* In;
  const char* Out;  // as a spreadsheet program writes it
};

TEST(FormulaParse, TextsReadAndWrittenBack) {
  // Writing normalizes the text: spaces go, and column letters, function names, error values and
  // TRUE become capitals, while defined names keep their spelling. Quotes around a sheet name stay
  // only where needed, so 'Plain' loses them but 'A1' keeps them, as it would otherwise read as a
  // cell.
  const TRoundTrip cases[] = {
      {"1+2*3", "1+2*3"},
      {"A1", "A1"},
      {"$A$1+a$2+$b3", "$A$1+A$2+$B3"},
      {"SUM(B2:B3)", "SUM(B2:B3)"},
      {"sum( B2 : B3 , 4 )", "SUM(B2:B3,4)"},
      {"A:C", "A:C"},
      {"$2:$5", "$2:$5"},
      {"SUM(2:2)+SUM($B:$B)", "SUM(2:2)+SUM($B:$B)"},
      {"Sheet2!A1", "Sheet2!A1"},
      {"'My sheet'!A1:B2", "'My sheet'!A1:B2"},
      {"'It''s'!$C$3", "'It''s'!$C$3"},
      {"'A1'!B2", "'A1'!B2"},
      {"'Plain'!B2", "Plain!B2"},
      {"\"a \"\"quoted\"\" text\"&B1", "\"a \"\"quoted\"\" text\"&B1"},
      {"#N/A", "#N/A"},
      {"IF(ISERROR(A1),#div/0!,#REF!)", "IF(ISERROR(A1),#DIV/0!,#REF!)"},
      {"Sheet1!#REF!+1", "Sheet1!#REF!+1"},
      {"{1,2;3,4}", "{1,2;3,4}"},
      {"{\"a\",-1.5,TRUE,#N/A}", "{\"a\",-1.5,TRUE,#N/A}"},
      {"5%", "5%"},
      {"-A1^2", "-A1^2"},
      {"--A1", "--A1"},
      {"(1+2)*3", "(1+2)*3"},
      {"A1<>B1", "A1<>B1"},
      {"A1<=B1&\"x\"", "A1<=B1&\"x\""},
      {"IF(A1,,2)", "IF(A1,,2)"},
      {"TODAY()", "TODAY()"},
      {"Total*2", "Total*2"},
      {"Sheet2!Total", "Sheet2!Total"},
      {"true", "TRUE"},
      {"1.5E+20+0.00001+1e-7", "1.5E+20+0.00001+1E-07"},
      {"_xlfn.CONCAT(A1,B1)", "_XLFN.CONCAT(A1,B1)"},
      {"LOG10(100)", "LOG10(100)"},
      {"XFD1048576", "XFD1048576"},
      {"A1:INDEX(B1:B9,2)", "A1:INDEX(B1:B9,2)"},
      {"Oz\n:RO", "OZ:RO"},  // written apart, still whole columns
      {"1 : 3", "1:3"},
      {"1:A", "1:A"},
      {"A1:B", "A1:B"},
      {"D:\nSee!X", "D:See!X"},  // a sheet name, not the column SEE
      {"A1!B2", "'A1'!B2"},
  };
  for (const auto& c : cases) {
    TFormulaParseError e;
    auto tree = ParseFormula(QString::fromUtf8(c.In), &e);
    // ASSERT stops before the null tree would be dereferenced below.
    ASSERT_TRUE(tree) << c.In << ": " << e.Message.toStdString() << " at " << e.Position;
    EXPECT_EQ(FormulaText(*tree).toStdString(), c.Out) << c.In;
    // The written text reads to the same tree.
    auto again = ParseFormula(FormulaText(*tree));
    ASSERT_TRUE(again) << c.Out;
    // Only texts are compared here, so this proves that the normal form no longer changes when it
    // is read and written again.
    EXPECT_EQ(FormulaText(*again), FormulaText(*tree));
  }
}

TEST(FormulaParse, TreeShapeFollowsPrecedence) {
  auto t = ParseFormula("1+2*3^2");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->Kind, TFormulaKind::Binary);
  EXPECT_EQ(t->Text, "+");
  // Args holds the operands from left to right, so Args[1] is the right one: the tree is
  // 1+(2*(3^2)).
  ASSERT_EQ(t->Args[1]->Kind, TFormulaKind::Binary);
  EXPECT_EQ(t->Args[1]->Text, "*");
  EXPECT_EQ(t->Args[1]->Args[1]->Text, "^");

  auto c = ParseFormula("1&2=\"12\"");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Text, "=") << "comparison binds loosest";
  EXPECT_EQ(c->Args[0]->Text, "&");

  // Unary minus binds tighter than "^" in spreadsheets.
  auto u = ParseFormula("-2^2");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->Kind, TFormulaKind::Binary);
  // The left operand of the power is the signed 2, which makes the formula (-2)^2.
  EXPECT_EQ(u->Args[0]->Kind, TFormulaKind::Unary);

  auto area = ParseFormula("'S 2'!$A1:B$3");
  ASSERT_TRUE(area);
  ASSERT_EQ(area->Kind, TFormulaKind::Area);
  EXPECT_EQ(area->Sheet, "S 2");
  // A corner lists row, column, row fixed, column fixed, so $A1 has only its column fixed and B$3
  // only its row.
  EXPECT_EQ(area->A, (TRefCorner{1, 1, false, true}));
  EXPECT_EQ(area->B, (TRefCorner{3, 2, true, false}));

  auto cols = ParseFormula("B:D");
  ASSERT_TRUE(cols);
  // Row 0 marks a whole column, which is possible because real rows start at 1.
  EXPECT_EQ(cols->A.Row, 0);
  EXPECT_EQ(cols->B.Col, 4);
}

// Position is an offset from 0 into Text, unlike the positions in evaluator messages.
struct TBad {
  QString Text;
  const char* Message;
  int Position;
};

TEST(FormulaParse, BadTextsGiveMessageAndPosition) {
  // The position points to where the problem is best seen. An unclosed function call is reported
  // at the end of the text, 7 for "SUM(1,2", but an unclosed plain parenthesis at its opening, 0
  // for "(1+2".
  const TBad cases[] = {
      {"", "empty formula", 0},
      {"SUM(1,2", "\")\" missing", 7},
      {"\"abc", "missing closing quote", 0},
      {"1+", "formula ends too early", 2},
      {"(1+2", "\")\" missing", 0},
      {"1+2)", "unexpected \")\"", 3},
      {"A1 B1", "unexpected \"B\"", 3},
      {"{1,2;3}", "array rows of different length", 0},
      {"'Sheet", "missing closing quote", 0},
      {"'Sheet'A1", "\"!\" expected after sheet name", 7},
      {"1..2", "unexpected \".\"", 2},
      {".", "bad number", 0},
      {"$A$", "bad reference \"$A$\"", 0},
      {"SUM(1;2)", "\",\" or \")\" expected", 5},
  };
  for (const auto& c : cases) {
    TFormulaParseError e;
    EXPECT_FALSE(ParseFormula(c.Text, &e)) << c.Text.toStdString();
    EXPECT_EQ(e.Message.toStdString(), c.Message) << c.Text.toStdString();
    EXPECT_EQ(e.Position, c.Position) << c.Text.toStdString();
  }
}

TEST(FormulaParse, LimitsOfTheFileFormatAreRefused) {
  TFormulaParseError e;
  // 8,192 characters are fine, one more is not.
  const QString longest = "1" + QString("+1").repeated(4095);
  // One digit and 4095 pairs make 1 + 2*4095 = 8191 characters, so adding "0" reaches the limit
  // exactly and "00" passes it by one.
  ASSERT_EQ(longest.size(), 8191);
  EXPECT_TRUE(ParseFormula(longest + "0"));
  EXPECT_FALSE(ParseFormula(longest + "00", &e));
  EXPECT_EQ(e.Message, "formula longer than 8192 characters");

  // 64 nested functions are fine, 65 are not.
  auto nested = [](int n) { return QString("ABS(").repeated(n) + "1" + QString(")").repeated(n); };
  // Both sides of the limit are tried, so a bound that is off by one fails in either direction.
  EXPECT_TRUE(ParseFormula(nested(64)));
  EXPECT_FALSE(ParseFormula(nested(65), &e));
  EXPECT_EQ(e.Message, "more than 64 nested functions");

  // 255 arguments are fine, 256 are not.
  auto args = [](int n) { return "SUM(" + QString("1,").repeated(n - 1) + "1)"; };
  // The helper writes n-1 arguments with a comma and one without, so n is the exact count.
  EXPECT_TRUE(ParseFormula(args(255)));
  EXPECT_FALSE(ParseFormula(args(256), &e));
  EXPECT_EQ(e.Message, "more than 255 arguments");

  // Deep parentheses and signs end in an error, not a stack overflow.
  EXPECT_FALSE(ParseFormula(QString("(").repeated(4000) + "1" + QString(")").repeated(4000), &e));
  EXPECT_EQ(e.Message, "formula nested too deep");
  // The text is 8001 characters long, below the length limit, so it is the depth check that has to
  // refuse it.
  EXPECT_FALSE(ParseFormula(QString("-").repeated(8000) + "1", &e));
  EXPECT_EQ(e.Message, "formula nested too deep");
}

TEST(FormulaParse, SheetNamesQuotedWhenNeeded) {
  // Quotes are needed when the bare name could be read as something else, such as the number 2024,
  // the cell AB12 or the value TRUE, or when it holds a space, hyphen or apostrophe. An inner
  // apostrophe is doubled. Letters outside ASCII, underscores and dots need no quotes.
  const std::pair<const char*, const char*> cases[] = {
      {"Data", "Data"},   {"My Data", "'My Data'"}, {"2024", "'2024'"},
      {"AB12", "'AB12'"}, {"O'Neil", "'O''Neil'"},  {"Data_1.x", "Data_1.x"},
      {"TRUE", "'TRUE'"}, {"Σύνολο", "Σύνολο"},     {"a-b", "'a-b'"},
  };
  for (const auto& [name, quoted] : cases)
    EXPECT_EQ(QuotedSheetName(QString::fromUtf8(name)).toStdString(), quoted) << name;
}

}  // namespace
}  // namespace ulvek
