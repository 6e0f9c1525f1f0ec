// The formula evaluator's functions and rules, and recalculation of a
// workbook in dependency order.

#include <gtest/gtest.h>

#include "reports/workbook/FormulaEvaluator.h"

namespace ulvek {
namespace {

// Expected value written as text: "n:3", "s:abc", "b:TRUE", "e:#N/A".
std::string Show(const TCellValue& v) {
  // The prefix keeps kinds apart that would read the same, such as the number 1 and the text "1".
  switch (v.Kind) {
    // Fifteen significant digits hide binary noise: 0.1*3 is stored slightly above 0.3 but prints
    // as 0.3.
    case TCellKind::Number: return "n:" + QString::number(v.Number, 'g', 15).toStdString();
    case TCellKind::Text:
    case TCellKind::RichText: return "s:" + v.Text.toStdString();
    // A boolean keeps its truth in Number, with any nonzero value meaning TRUE.
    case TCellKind::Boolean: return v.Number != 0 ? "b:TRUE" : "b:FALSE";
    case TCellKind::Error: return "e:" + v.Text.toStdString();
    case TCellKind::Empty: return "empty";
  }
  return {};
}

// Gives each test a small workbook and a one-line way to evaluate a formula in it. SetUp lays out
// blocks that the tables below rely on, so changing a cell changes many expected results. Eval
// builds a new evaluator per call, so no evaluator state carries over between formulas.
class FormulaEval : public ::testing::Test {
 protected:
  void SetUp() override {
    TWorksheet& s = *wb.Sheet(0);
    // A1:A5 numbers with a text, a blank and a boolean around them.
    s.SetNumber(1, 1, 10);
    s.SetNumber(2, 1, 20);
    s.SetText(3, 1, "x");
    // Row 4 is skipped on purpose: A4 is the empty cell that the blank and conversion cases use.
    s.SetNumber(5, 1, 30);
    s.SetValue(6, 1, TCellValue::FromBoolean(true));
    // A lookup table in C1:D4.
    s.SetText(1, 3, "apple");
    s.SetNumber(1, 4, 1.5);
    s.SetText(2, 3, "banana");
    s.SetNumber(2, 4, 2.25);
    s.SetText(3, 3, "cherry");
    s.SetNumber(3, 4, 7);
    s.SetText(4, 3, "date");
    s.SetNumber(4, 4, -1);
    // Sorted numbers for approximate lookups in F1:F4.
    for (int r = 1; r <= 4; ++r) s.SetNumber(r, 6, r * 10);
    // The extra spaces are for TRIM, which also reduces inner runs to one space.
    s.SetText(1, 8, "  two   words ");
    // H2 is the stored error used to show that errors pass through operators and functions.
    s.SetValue(2, 8, TCellValue::FromError("#N/A"));
    TWorksheet& o = *wb.AddSheet("Other sheet");
    o.SetNumber(1, 1, 5);
    wb.SetName({"Rate", -1, "'Other sheet'!$A$1", false, {}});
    // A name that refers to itself must end in an error, not in endless recursion.
    wb.SetName({"Loop", -1, "Loop+1", false, {}});
  }
  // The default position is B10, below the data. ROW() and COLUMN() therefore give 10 and 2, and a
  // range such as A1:A2 has no cell in the formula's own row.
  std::string Eval(const QString& formula, int row = 10, int col = 2) {
    TFormulaEvaluator ev(wb);
    // A fixed clock makes TODAY() and NOW() repeatable; 18:00 is three quarters of a day, hence
    // 45366.75.
    ev.Clock = [] { return QDateTime(QDate(2024, 3, 15), QTime(18, 0)); };
    ev.Resolver = [](const QString& name) -> TUserFunction {
      // An empty function tells the evaluator that the name is unknown, which gives #NAME?.
      // Ignoring case lets "twice" work as well.
      if (name.compare("Twice", Qt::CaseInsensitive) != 0) return {};
      return [](const std::vector<TEvalValue>& args) {
        // The argument is checked before use. A single cell such as A1 arrives here as its number,
        // since twice(A1) gives 20.
        if (args.size() != 1 || args[0].Kind != TEvalKind::Number) return TEvalValue::FromError("#VALUE!");
        return TEvalValue::FromNumber(args[0].Number * 2);
      };
    };
    QString error;
    const TCellValue v = ev.EvaluateText(formula, *wb.Sheet(0), row, col, &error);
    // Text that cannot be parsed has no value to show, so the message takes its place behind its
    // own prefix. Its position counts from 1: "SUM(1," has six characters and ends too early at 7.
    return error.isEmpty() ? Show(v) : "parse:" + error.toStdString();
  }
  TWorkbook wb;
};

TEST_F(FormulaEval, OperatorsAndConversions) {
  // Two results differ from usual mathematics: the sign binds before the power, so -2^2 is 4, and
  // powers group from the left, so 2^3^2 is 8^2 = 64. An empty cell acts as 0 or as empty text
  // depending on what it meets, which is why A4 equals both.
  const std::pair<const char*, const char*> cases[] = {
      {"1+2*3", "n:7"},
      {"(1+2)*3", "n:9"},
      {"-2^2", "n:4"},
      {"2^3^2", "n:64"},
      {"5%", "n:0.05"},
      {"50%*A1", "n:5"},
      {"\"3\"+1", "n:4"},
      {"\"x\"+1", "e:#VALUE!"},
      {"TRUE+1", "n:2"},
      {"A4+1", "n:1"},  // an empty cell is 0
      {"A4&\"!\"", "s:!"},
      {"1/0", "e:#DIV/0!"},
      {"0^0", "e:#NUM!"},
      {"1&2", "s:12"},
      {"1/3&\"\"", "s:0.333333333333333"},
      {"1E+20&\"\"", "s:1E+20"},
      {"\"a\"=\"A\"", "b:TRUE"},
      {"\"1\"=1", "b:FALSE"},
      {"\"a\">1", "b:TRUE"},  // text sorts after numbers
      {"TRUE>\"z\"", "b:TRUE"},
      {"A4=0", "b:TRUE"},
      {"A4=\"\"", "b:TRUE"},
      {"#N/A+1", "e:#N/A"},
      {"H2&\"x\"", "e:#N/A"},
      {"A1:A2", "n:20"},  // implicit intersection with row 10? no: see below
      {"Rate*2", "n:10"},
      {"'Other sheet'!A1+A1", "n:15"},
      {"Missing!A1", "e:#REF!"},
      {"NoSuchName", "e:#NAME?"},
      {"Loop", "e:#NAME?"},
      {"SUM(1,", "parse:formula ends too early at position 7"},
  };
  for (const auto& [f, want] : cases) {
    // The result of a bare range depends on where the formula stands, so this case runs at two
    // positions instead of the default one. In row 2 it picks A2, which is 20; in row 10 there is
    // nothing to pick.
    if (std::string(f) == "A1:A2") {
      EXPECT_EQ(Eval(f, 2, 2), "n:20") << "the cell in the formula's own row";
      EXPECT_EQ(Eval(f, 10, 2), "e:#VALUE!") << "no cell in the formula's row";
      continue;
    }
    EXPECT_EQ(Eval(f), want) << f;
  }
}

// All formulas run at B10 against the fixture's cells. Cases come in pairs or small groups where a
// rule has two sides, such as values in a range against the same kinds given directly.
TEST_F(FormulaEval, FunctionTable) {
  // Sums over ranges skip text and booleans, but direct arguments are converted: A1:A6 gives 60,
  // and TRUE and "2" add 1 and 2 to make 63. SUMIF with "<>cherry" adds 1.5, 2.25 and -1 to 2.75.
  // Approximate MATCH takes the last value not above the one sought, so 25 among 10, 20, 30, 40
  // gives position 2. Serial 60 is 29 February 1900, a day the calendar never had but spreadsheets
  // count, so 1 March is 61.
  const std::pair<const char*, const char*> cases[] = {
      {"IF(A1>5,\"big\",\"small\")", "s:big"},
      {"IF(A1<5,\"big\")", "b:FALSE"},
      {"IF(TRUE,1,1/0)", "n:1"},  // the other branch is not computed
      {"IF(FALSE,1/0,2)", "n:2"},
      {"IF(H2,1,2)", "e:#N/A"},
      {"IF(\"x\",1,2)", "e:#VALUE!"},
      {"IFERROR(1/0,\"none\")", "s:none"},
      {"IFERROR(3,1/0)", "n:3"},
      {"AND(TRUE,1,A1:A6)", "b:TRUE"},
      {"AND(TRUE,0)", "b:FALSE"},
      {"OR(FALSE,A4)", "b:FALSE"},
      {"AND(A4)", "e:#VALUE!"},
      {"NOT(0)", "b:TRUE"},
      {"ISBLANK(A4)", "b:TRUE"},
      {"ISBLANK(A3)", "b:FALSE"},
      {"ISBLANK(\"\")", "b:FALSE"},
      {"ISNUMBER(A1)", "b:TRUE"},
      {"ISNUMBER(\"1\")", "b:FALSE"},
      {"ISTEXT(A3)", "b:TRUE"},
      {"ISERROR(H2)", "b:TRUE"},
      {"ISERROR(A1)", "b:FALSE"},
      {"LEN(\"Ulvek\")", "n:5"},
      {"LEFT(\"Ulvek\",2)&RIGHT(\"Ulvek\")", "s:Ulk"},
      {"LEFT(\"abc\",-1)", "e:#VALUE!"},
      {"MID(\"Ulvek\",2,3)", "s:lve"},
      {"MID(\"Ulvek\",9,3)", "s:"},
      {"MID(\"Ulvek\",0,3)", "e:#VALUE!"},
      {"FIND(\"v\",\"Ulvek\")", "n:3"},
      {"FIND(\"V\",\"Ulvek\")", "e:#VALUE!"},
      {"SEARCH(\"V\",\"Ulvek\")", "n:3"},
      {"SEARCH(\"l?e\",\"Ulvek\")", "n:2"},
      {"SEARCH(\"e\",\"eUlvek\",2)", "n:5"},
      {"SUBSTITUTE(\"a-b-c\",\"-\",\"+\")", "s:a+b+c"},
      {"SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)", "s:a-b+c"},
      {"TRIM(H1)", "s:two words"},
      {"UPPER(\"abc\")&LOWER(\"DEF\")", "s:ABCdef"},
      {"CONCATENATE(\"a\",1,TRUE)", "s:a1TRUE"},
      {"TEXT(1234.567,\"#,##0.00\")", "s:1,234.57"},
      {"TEXT(\"0.5\",\"0%\")", "s:50%"},
      {"TEXT(45000,\"dd.mm.yyyy\")", "s:15.03.2023"},
      {"VALUE(\" 12.5 \")", "n:12.5"},
      {"VALUE(\"abc\")", "e:#VALUE!"},
      {"REPT(\"ab\",3)", "s:ababab"},
      {"REPT(\"ab\",20000)", "e:#VALUE!"},
      {"CHAR(65)&CHAR(128)", "s:A€"},
      {"CHAR(0)", "e:#VALUE!"},
      {"ROUND(2.675,2)", "n:2.68"},
      {"ROUND(-2.5,0)", "n:-3"},
      {"ROUND(1234.5,-2)", "n:1200"},
      {"ROUND(0.285,2)", "n:0.29"},
      {"ROUNDUP(3.21,1)", "n:3.3"},
      {"ROUNDUP(-3.21,1)", "n:-3.3"},
      {"ROUNDDOWN(3.29,1)", "n:3.2"},
      {"ROUNDUP(0.1*3,1)", "n:0.3"},
      {"INT(-2.5)", "n:-3"},
      {"MOD(-3,2)", "n:1"},
      {"MOD(3,-2)", "n:-1"},
      {"MOD(1,0)", "e:#DIV/0!"},
      {"ABS(-4)", "n:4"},
      {"SUM(A1:A6)", "n:60"},             // text and booleans in ranges are skipped
      {"SUM(A1:A6,TRUE,\"2\")", "n:63"},  // given directly they count
      {"SUM(A1,\"x\")", "e:#VALUE!"},
      {"SUM(A1:H2)", "e:#N/A"},
      {"SUM(A:A)", "n:60"},
      {"MIN(A1:A6)", "n:10"},
      {"MAX(A1:A6,45)", "n:45"},
      {"MAX(A4)", "n:0"},
      {"AVERAGE(A1:A6)", "n:20"},
      {"AVERAGE(A4)", "e:#DIV/0!"},
      {"COUNT(A1:A6)", "n:3"},
      {"COUNT(1,\"2\",\"x\",TRUE)", "n:3"},
      {"COUNTA(A1:A6)", "n:5"},
      {"SUMIF(A1:A6,\">15\")", "n:50"},
      {"SUMIF(C1:C4,\"b*\",D1:D4)", "n:2.25"},
      {"SUMIF(C1:C4,\"<>cherry\",D1:D4)", "n:2.75"},
      {"COUNTIF(A1:A6,\">=20\")", "n:2"},
      {"COUNTIF(C1:C4,\"?a*\")", "n:2"},
      {"COUNTIF(A1:A6,\"\")", "n:1"},
      {"COUNTIF(A1:A6,10)", "n:1"},
      {"ROW()&\",\"&COLUMN()", "s:10,2"},
      {"ROW(C3:D9)+COLUMN(C3:D9)", "n:6"},
      {"INDEX(C1:D4,3,2)", "n:7"},
      {"INDEX(C1:C4,2)", "s:banana"},
      {"INDEX(C1:D4,9,1)", "e:#REF!"},
      {"INDEX({1,2;3,4},2,1)", "n:3"},
      {"SUM(INDEX(C1:D4,0,2))", "n:9.75"},
      {"MATCH(\"cherry\",C1:C4,0)", "n:3"},
      {"MATCH(\"CH*\",C1:C4,0)", "n:3"},
      {"MATCH(25,F1:F4)", "n:2"},
      {"MATCH(5,F1:F4)", "e:#N/A"},
      {"MATCH(\"kiwi\",C1:C4,0)", "e:#N/A"},
      {"VLOOKUP(\"banana\",C1:D4,2,FALSE)", "n:2.25"},
      {"VLOOKUP(\"kiwi\",C1:D4,2,FALSE)", "e:#N/A"},
      {"VLOOKUP(35,F1:F4,1)", "n:30"},
      {"VLOOKUP(\"apple\",C1:D4,3,FALSE)", "e:#REF!"},
      {"DATE(2023,3,15)", "n:45000"},
      {"DATE(2023,14,1)", "n:45323"},  // month 14 is February of the next year
      {"DATE(1900,1,1)", "n:1"},
      {"DATE(1900,3,1)", "n:61"},
      {"DATE(-1,1,1)", "e:#NUM!"},
      {"YEAR(45000)&\"-\"&MONTH(45000)&\"-\"&DAY(45000)", "s:2023-3-15"},
      {"DAY(60)&\"/\"&MONTH(60)", "s:29/2"},
      {"TODAY()", "n:45366"},
      {"NOW()", "n:45366.75"},
      {"N(A1)+N(\"7\")+N(TRUE)", "n:11"},
      {"Twice(21)", "n:42"},
      {"twice(A1)", "n:20"},
      {"Nope(1)", "e:#NAME?"},
      {"SUM()", "e:#VALUE!"},
      {"IF(1,2,3,4)", "e:#VALUE!"},
      // Huge whole-number arguments are kept in range.
      {"ROUND(2.5,1E+10)", "n:2.5"},
      {"ROUND(2.5,-1E+10)", "n:0"},
      {"ROUNDUP(2.5,-400)", "n:0"},
      {"LEFT(\"abc\",1E+25)", "s:abc"},
      {"FIND(\"a\",\"abc\",1E+25)", "e:#VALUE!"},
      {"INDEX(C1:D4,1E+25,1)", "e:#REF!"},
      {"DATE(2000,1,-1E+30)", "e:#NUM!"},
  };
  // Rounding is compared as printed decimals: 2.675 is stored slightly below its written value,
  // yet must round to 2.68, and 0.1*3 must not be rounded up to 0.4. The huge arguments at the end
  // would not fit an integer, so they must be limited before conversion: LEFT then returns the
  // whole text, while INDEX and DATE report an error.
  for (const auto& [f, want] : cases) EXPECT_EQ(Eval(f), want) << f;
}

TEST_F(FormulaEval, UnknownFunctionIsNamed) {
  TFormulaEvaluator ev(wb);
  auto tree = ParseFormula("SUM(1,FOO(2))");
  ASSERT_TRUE(tree);
  // The search goes into arguments: SUM is known, so the nested FOO is what gets reported.
  EXPECT_EQ(ev.UnknownFunction(*tree), "FOO");
  EXPECT_EQ(ev.EvaluateToCell(*tree, *wb.Sheet(0), 1, 1).Text, "#NAME?");
  // The cell value only says #NAME?; LastError keeps which function was meant.
  EXPECT_EQ(ev.LastError, "unknown function FOO");
  // An empty result means every function in the tree, nested ones included, is known.
  EXPECT_TRUE(ev.UnknownFunction(*ParseFormula("IFERROR(VLOOKUP(1,A1:B2,2),0)")).isEmpty());
}

TEST(Recalculate, DependencyOrderAcrossSheets) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  TWorksheet& t = *wb.AddSheet("Totals");
  // Written so that reading order is the wrong computing order.
  s.SetFormula(1, 1, "A2*2", TCellValue::FromNumber(-1));
  // A1 needs A2, A2 needs A3, and A3 needs the other sheet, so computing from top to bottom would
  // use values not yet ready.
  s.SetFormula(2, 1, "A3+1");
  s.SetFormula(3, 1, "Totals!B1");
  t.SetFormula(1, 2, "SUM(Sheet1!B1:B3)");
  s.SetNumber(1, 2, 1);
  s.SetNumber(2, 2, 2);
  s.SetFormula(3, 2, "B1+B2");
  const TRecalcResult r = Recalculate(wb);
  EXPECT_EQ(r.Formulas, 5);
  EXPECT_TRUE(r.CycleCells.isEmpty());
  // B3 becomes 3, so the total is 1+2+3 = 6. From there A3 is 6, A2 is 7 and A1 is 14, which
  // replaces the stale -1.
  EXPECT_EQ(t.Value(1, 2).Number, 6);
  EXPECT_EQ(s.Value(1, 1).Number, 14);
  EXPECT_TRUE(s.Cell(1, 1)->Formula) << "the formula stays";
}

// A1 and B1 refer to each other, A2 to itself. Only cells on a cycle are named, while cells that
// depend on one just receive its error.
TEST(Recalculate, CyclesAreNamedAndGetAnError) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  s.SetFormula(1, 1, "B1+1");
  s.SetFormula(1, 2, "A1+1");
  s.SetFormula(1, 3, "A1*2");  // behind the cycle, not in it
  s.SetFormula(2, 1, "A2");    // refers to itself
  s.SetFormula(3, 1, "5");
  s.SetFormula(4, 1, "SUM(A3:A3)+1");
  const TRecalcResult r = Recalculate(wb);
  EXPECT_EQ(r.CycleCells, (QStringList{"Sheet1!A1", "Sheet1!B1", "Sheet1!A2"}));
  EXPECT_EQ(s.Value(1, 1).Text, "#VALUE!");
  EXPECT_EQ(s.Value(1, 3).Text, "#VALUE!") << "the error reaches what depends on the cycle";
  // Cells unrelated to a cycle are still computed: 5+1 = 6.
  EXPECT_EQ(s.Value(4, 1).Number, 6);
}

// Tells two failures apart. A1 cannot be parsed, so its text and its stored 9 are left as they
// were; A2 parses but calls an unknown function, so its value is replaced by #NAME?.
TEST(Recalculate, UnreadFormulaKeepsItsTextAndValue) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  s.SetFormula(1, 1, "SUM(A2:A3", TCellValue::FromNumber(9));
  s.SetFormula(2, 1, "Nope(1)");
  const TRecalcResult r = Recalculate(wb);
  EXPECT_EQ(s.Cell(1, 1)->Formula->Text, "SUM(A2:A3");
  EXPECT_EQ(s.Value(1, 1).Number, 9);
  // Both failures are listed with the cell's address. The position counts from 1, one past the
  // nine characters of the text, and the function name appears in capitals.
  EXPECT_EQ(r.Errors, (QStringList{"Sheet1!A1: \")\" missing at position 10", "Sheet1!A2: unknown function NOPE"}));
  EXPECT_EQ(s.Value(2, 1).Text, "#NAME?");
}

}  // namespace
}  // namespace ulvek
