// The template language's hot paths: a config-sheet table filtered and
// sorted over 100,000 record rows (baseline: the same WHERE and ORDER BY in
// SQLite over an in-memory table of the same rows, in the same run), and the
// evaluation of typical cell texts per record.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>
#include <string>

#include "reports/template/TemplateReport.h"

using namespace ulvek;

namespace {

constexpr int RowCount = 100000;

// Built on the first call and kept for the whole run. The fixed seed gives the same rows on each
// run, and both filter benchmarks read this one set, so their rows_kept counters can be compared.
const std::vector<TColumnRecord>& Records() {
  static const std::vector<TColumnRecord> rows = [] {
    std::mt19937 rnd(42);
    std::vector<TColumnRecord> out(RowCount);
    const char* texts[] = {"Causes skin irritation", "skip", "May cause cancer", "Toxic if swallowed", "skip"};
    for (int i = 0; i < RowCount; ++i) {
      auto& r = out[size_t(i)];
      r.c[0] = QStringLiteral("H%1 item %2").arg(300 + int(rnd() % 700)).arg(rnd() % 100000);
      // Two of the five texts are "skip", so the c1 test in the condition below passes about three
      // rows in five.
      r.c[1] = QString::fromLatin1(texts[rnd() % 5]);
      r.c[2] = QStringLiteral("%1").arg(rnd() % 1000);
      r.c[3] = QStringLiteral("0.%1").arg(rnd() % 100);
      // Filter runs from 0 to 9 and Valid is 0 for about one row in four. Together with c1, about
      // 100,000 x 1/10 x 3/4 x 3/5 = 4,500 rows should pass the whole condition.
      r.Filter = int(rnd() % 10);
      r.Valid = int(rnd() % 4 != 0);
    }
    return out;
  }();
  return rows;
}

// The same text goes into the config cell and into the SQL WHERE clause, so it must stay within
// what both sides can parse.
const char* const Filter = "Filter = 4 AND Valid = 1 AND c1 <> 'skip'";
const char* const Sort = "c0";

void BM_ConfigTableFilter(benchmark::State& state) {
  auto table = ColumnRecordTable(Records());
  TWorkbook wb;
  TWorksheet* config = wb.AddSheet(QStringLiteral("<#Config>"));
  // The row gives the result hlist, its source Record, the condition and the sort column. The two
  // names must match those passed to AddTable and Table in the loop.
  config->SetText(10, 1, QStringLiteral("hlist"));
  config->SetText(10, 2, QStringLiteral("Record"));
  config->SetText(10, 3, QString::fromLatin1(Filter));
  config->SetText(10, 4, QString::fromLatin1(Sort));
  int kept = 0;
  for (auto _ : state) {
    TTemplateReport report(&wb);
    report.AddTable(QStringLiteral("Record"), table);
    report.ReadConfig();
    kept = report.Table(QStringLiteral("hlist"))->RowCount();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["rows_kept"] = kept;
  state.SetItemsProcessed(state.iterations() * RowCount);
}

void BM_SqliteBaselineFilter(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  std::string create = "create table r(";
  // The column order fixes the parameter numbers, which start at 1 in SQLite: c0 to c19 are 1 to
  // 20, Valid is 21 and Filter 22.
  for (int i = 0; i < 20; ++i) create += "c" + std::to_string(i) + " text,";
  create += "Valid integer, Filter integer)";
  sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  std::string insert = "insert into r values(";
  for (int i = 0; i < 22; ++i) insert += i ? ",?" : "?";
  insert += ")";
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, insert.c_str(), -1, &ins, nullptr);
  for (const auto& r : Records()) {
    std::string texts[20];
    for (int i = 0; i < 20; ++i) {
      texts[i] = r.c[size_t(i)].toStdString();
      // SQLITE_TRANSIENT makes SQLite copy the text, as the strings die with this pass of the
      // loop.
      sqlite3_bind_text(ins, i + 1, texts[i].c_str(), int(texts[i].size()), SQLITE_TRANSIENT);
    }
    sqlite3_bind_int(ins, 21, r.Valid);
    sqlite3_bind_int(ins, 22, r.Filter);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  const std::string query = std::string("select * from r where ") + Filter + " order by " + Sort + " collate nocase";
  int kept = 0;
  for (auto _ : state) {
    // Prepared anew in each pass, so parsing the condition is timed here just as reading the
    // config is on the report side.
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr);
    kept = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
      ++kept;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  state.counters["rows_kept"] = kept;
  state.SetItemsProcessed(state.iterations() * RowCount);
}

void CellText(benchmark::State& state, const char* text) {
  std::vector<TColumnRecord> rows(Records().begin(), Records().begin() + 1000);
  TTemplateReport report;
  report.AddTable(QStringLiteral("Record"), ColumnRecordTable(rows));
  report.SetValue(QStringLiteral("Title"), QStringLiteral("Hazard statements"));
  TTagContext ctx;
  ctx.Sheet = report.Workbook().Sheet(0);
  ctx.Row = 4, ctx.Col = 1;
  const QString tagText = QString::fromLatin1(text);
  int i = 0;
  for (auto _ : state) {
    // Steps through the 1,000 copied rows and wraps, so the timing averages over differing cell
    // values.
    ctx.Records[QStringLiteral("record")] = i++ % 1000;
    benchmark::DoNotOptimize(report.Evaluate(tagText, ctx));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CellTextField(benchmark::State& state) { CellText(state, "<#HTML(true)><#record.c0>"); }
void BM_CellTextMixed(benchmark::State& state) { CellText(state, "<#record.c0>: <#record.c1> (<#Title;>)"); }
// About two rows in five hold "skip" and take the delete branch; the others evaluate to their own
// c1.
void BM_CellTextCondition(benchmark::State& state) {
  CellText(state, "<#if(<#record.c1>=\"skip\";<#delete row>;<#record.c1>)>");
}

}  // namespace

BENCHMARK(BM_ConfigTableFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteBaselineFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellTextField);
BENCHMARK(BM_CellTextMixed);
BENCHMARK(BM_CellTextCondition);
BENCHMARK_MAIN();
