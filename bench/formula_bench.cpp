// (a) Recalculating a sheet of 100,000 formulas (arithmetic, IF, ROUND,
// CONCATENATE, SUM over short ranges), with the parsing and the dependency
// ordering, against SQLite computing the same expressions over a table of
// the same values, one row per formula, in the same run.
// (b) DisplayText of 1,000,000 numbers per format against
// QLocale::c().toString of the same numbers with as many digits.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QLocale>
#include <vector>

#include "reports/workbook/FormulaEvaluator.h"
#include "reports/workbook/NumberFormat.h"

using namespace ulvek;

namespace {

constexpr int Rows = 20000;  // five formulas a row

// The three value functions depend only on the row, so the sheet and the SQLite table get the same
// numbers. Row 1 has A = 37/7 = 5.2857, B = 91/3 = 30.3333 and C = 1.
double ValueA(int i) { return (i * 37 % 1000) / 7.0; }
double ValueB(int i) { return (i * 91 % 500) / 3.0; }
double ValueC(int i) { return i % 13; }

// Puts numbers in columns 1 to 3 (A to C) and formulas in 4 to 8 (D to H) of the first sheet. G
// reads F and H reads D, so the calculation has to respect dependencies within a row.
void Fill(TWorkbook& wb) {
  TWorksheet& s = *wb.Sheet(0);
  for (int i = 1; i <= Rows; ++i) {
    s.SetNumber(i, 1, ValueA(i));
    s.SetNumber(i, 2, ValueB(i));
    s.SetNumber(i, 3, ValueC(i));
    const QString r = QString::number(i);
    s.SetFormula(i, 4, "A" + r + "*B" + r + "+C" + r);
    // Row 1 takes the second branch, as A1 is below B1: 30.3333 - 5.2857 = 25.0476.
    s.SetFormula(i, 5, "IF(A" + r + ">B" + r + ",A" + r + "-B" + r + ",B" + r + "-A" + r + ")");
    s.SetFormula(i, 6, "ROUND(A" + r + "/3,2)");
    // Joins a number with a rounded result into text; in row 1, ROUND(1.7619, 2) is 1.76.
    s.SetFormula(i, 7, "CONCATENATE(C" + r + ",\"-\",F" + r + ")");
    s.SetFormula(i, 8, "SUM(A" + r + ":C" + r + ")+D" + r);
  }
}

TWorkbook& Sheet() {
  static TWorkbook wb;
  static bool made = false;
  // Filled on the first call only; the workbook then lives on with its formulas and results.
  if (!made) Fill(wb), made = true;
  return wb;
}

// All iterations work on one workbook, so only the first can meet formulas that were never
// calculated.
void BM_Recalculate(benchmark::State& state) {
  TWorkbook& wb = Sheet();
  for (auto _ : state) {
    const TRecalcResult r = Recalculate(wb);
    // A run that skipped formulas would look fast, so a wrong count is reported as an error.
    if (r.Formulas != Rows * 5) state.SkipWithError("not every formula computed");
    benchmark::DoNotOptimize(r.Formulas);
  }
  state.counters["formulas"] = Rows * 5;
}
BENCHMARK(BM_Recalculate)->Unit(benchmark::kMillisecond)->MinTime(2);

// The first recalculation of freshly written formulas: every text is parsed.
void BM_RecalculateFirst(benchmark::State& state) {
  for (auto _ : state) {
    // Writing the 100,000 formulas stays out of the measured time.
    state.PauseTiming();
    auto wb = std::make_unique<TWorkbook>();
    Fill(*wb);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Recalculate(*wb).Formulas);
    state.PauseTiming();
    // Destroyed here, while the clock stands; left to the end of the scope, the destruction would
    // be timed.
    wb.reset();
    state.ResumeTiming();
  }
  state.counters["formulas"] = Rows * 5;
}
BENCHMARK(BM_RecalculateFirst)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SqliteBaseline(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "create table t(k integer, a real, b real, c real, d real, f real)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "insert into t values(?,?,?,?,?,?)", -1, &ins, nullptr);
  // Each sheet row becomes five table rows that differ only in k, which chooses the expression to
  // compute.
  for (int i = 1; i <= Rows; ++i)
    for (int k = 0; k < 5; ++k) {
      // The results other formulas read (D and F) stand in the row as values.
      const double a = ValueA(i), b = ValueB(i), c = ValueC(i);
      sqlite3_bind_int(ins, 1, k);
      sqlite3_bind_double(ins, 2, a);
      sqlite3_bind_double(ins, 3, b);
      sqlite3_bind_double(ins, 4, c);
      sqlite3_bind_double(ins, 5, a * b + c);
      // Rounds F beforehand with RoundHalfAway, while the query's own k = 2 branch uses SQLite's
      // round.
      sqlite3_bind_double(ins, 6, RoundHalfAway(a / 3, 2));
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_stmt* q = nullptr;
  // k = 0 to 3 stand for the formulas of D to G and the rest for H. The statement is prepared
  // once, before the loop.
  sqlite3_prepare_v2(db,
                     "select case k when 0 then a*b+c when 1 then case when a>b then a-b else b-a end "
                     "when 2 then round(a/3,2) when 3 then c||'-'||f else a+b+c+d end from t",
                     -1, &q, nullptr);
  for (auto _ : state) {
    long n = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
      // Only k = 3 yields text; fetching each result in its own type avoids a conversion.
      if (sqlite3_column_type(q, 0) == SQLITE_TEXT) benchmark::DoNotOptimize(sqlite3_column_text(q, 0));
      else benchmark::DoNotOptimize(sqlite3_column_double(q, 0));
      ++n;
    }
    // Rewinds the statement so that the next iteration scans the table from its first row.
    sqlite3_reset(q);
    if (n != Rows * 5) state.SkipWithError("rows missing");
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
  state.counters["formulas"] = Rows * 5;
}
BENCHMARK(BM_SqliteBaseline)->Unit(benchmark::kMillisecond)->MinTime(2);

const std::vector<double>& Numbers() {
  static std::vector<double> v = [] {
    std::vector<double> out;
    out.reserve(1000000);
    // The product reaches about 7.9 billion, hence the 64-bit factor. Values run from 30,000 to
    // below 40,310; i = 1 gives 30000 + 7919/97 = 30081.64.
    for (int i = 0; i < 1000000; ++i) out.push_back(30000 + double(i * 7919LL % 1000003) / 97.0);
    return out;
  }();
  return v;
}

// The position is the benchmark argument, and the switch in BM_QLocaleBaseline follows the same
// order.
const char* const Codes[] = {"#,##0.00", "0.00%", "0.00E+00", "dd.mm.yyyy"};

// One iteration formats the whole million. The format text and the settings are made before the
// loop.
void BM_DisplayText(benchmark::State& state) {
  const QString code = QString::fromLatin1(Codes[state.range(0)]);
  const TNumberFormatSettings st;
  for (auto _ : state)
    for (double v : Numbers()) benchmark::DoNotOptimize(DisplayText(TCellValue::FromNumber(v), code, st));
  state.SetLabel(Codes[state.range(0)]);
  state.counters["numbers"] = double(Numbers().size());
}
BENCHMARK(BM_DisplayText)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_QLocaleBaseline(benchmark::State& state) {
  const QLocale c = QLocale::c();
  const int which = int(state.range(0));
  for (auto _ : state)
    for (double v : Numbers()) {
      switch (which) {
        case 0: benchmark::DoNotOptimize(c.toString(v, 'f', 2)); break;
        // The percent format shows a hundredfold value, so the baseline scales it too.
        case 1: benchmark::DoNotOptimize(c.toString(v * 100, 'f', 2)); break;
        case 2: benchmark::DoNotOptimize(c.toString(v, 'e', 2)); break;
        // Stands beside the date format: the same number printed whole, without any date
        // arithmetic.
        default: benchmark::DoNotOptimize(c.toString(v, 'f', 0)); break;
      }
    }
  state.SetLabel(Codes[which]);
  state.counters["numbers"] = double(Numbers().size());
}
BENCHMARK(BM_QLocaleBaseline)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
