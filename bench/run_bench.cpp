// A whole template run: a list of 8 columns with a totals row filled with
// 10,000 and 100,000 records, and a master-detail of 1,000 masters with 10
// details each. Baseline, in the same run: the same values written straight
// into the same sheet's cells through the workbook model, the same totals
// formulas, and the same recalculation. "per_record" is the time per record.

#include <benchmark/benchmark.h>

#include "reports/template/TemplateRun.h"
#include "reports/workbook/FormulaEvaluator.h"

using namespace ulvek;

namespace {

// Times template runs against writing the resulting cells directly. For the list, ListTemplate
// lays out a small workbook whose tags and defined names RunTemplate expands with the tables added
// to the report; BM_ListDirect writes the finished layout cell by cell and recalculates. The
// master-detail pair does the same for two linked tables. A run expands the workbook in place, so
// each iteration starts from a new one, while the source tables are made once before the loop.
// Both template benchmarks check a cell whose position depends on the whole expansion.
constexpr int Columns = 8;

std::shared_ptr<TDataTable> ListRecords(int n) {
  std::vector<TColumnRecord> rows(static_cast<size_t>(n));
  // The last column, the one the totals formula spans, gets i % 97 written out as text; the others
  // get labels such as "r12 c3".
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < Columns; ++c)
      rows[size_t(i)].c[size_t(c)] =
          c == Columns - 1 ? QString::number(i % 97) : QStringLiteral("r%1 c%2").arg(i).arg(c);
  return ColumnRecordTable(rows);
}

// The general list: title, captions in row 3, the record band in row 4 and a
// totals row after the X band's empty row.
void ListTemplate(TWorkbook& wb) {
  TWorksheet* s = wb.Sheet(0);
  wb.RenameSheet(0, QStringLiteral("List"));
  s->SetText(1, 1, QStringLiteral("<#Title;Report>"));
  for (int c = 0; c < Columns; ++c) {
    s->SetText(3, c + 1, QStringLiteral("<#header.c%1>").arg(c));
    s->SetText(4, c + 1, QStringLiteral("<#record.c%1>").arg(c));
  }
  s->SetText(6, 1, QStringLiteral("<#sum.c0>"));
  // H is the eighth column, so the letter is right only while Columns is 8. The range takes in the
  // record row and the empty row below it, and has to grow with the band: 10,000 records must turn
  // it into SUM(H4:H10003).
  s->SetFormula(6, Columns, QStringLiteral("SUM(H4:H5)"));
  // The name between the underscores, the name given to AddTable and the prefix of the tags must
  // agree: __record__X, "record" and <#record.c0>.
  wb.DefinedNames.push_back({QStringLiteral("__header__"), -1, QStringLiteral("List!$3:$3"), false, {}});
  wb.DefinedNames.push_back({QStringLiteral("__record__X"), -1, QStringLiteral("List!$4:$4"), false, {}});
  wb.DefinedNames.push_back({QStringLiteral("__sum__"), -1, QStringLiteral("List!$6:$6"), false, {}});
}

// Gives columns c0 to c7 the text and their number, "Caption 0" to "Caption 7". The template uses
// only c0 of the sum row, hence the "Total 0" in BM_ListDirect.
std::shared_ptr<TDataTable> OneRow(const QString& text) {
  std::vector<TColumnRecord> rows(1);
  for (int c = 0; c < Columns; ++c) rows[0].c[size_t(c)] = QStringLiteral("%1 %2").arg(text).arg(c);
  return ColumnRecordTable(rows);
}

void BM_ListRun(benchmark::State& state) {
  const int n = int(state.range(0));
  const auto records = ListRecords(n);
  const auto header = OneRow(QStringLiteral("Caption")), sum = OneRow(QStringLiteral("Total"));
  for (auto _ : state) {
    TWorkbook wb;
    ListTemplate(wb);
    TTemplateReport report(&wb);
    report.AddTable(QStringLiteral("record"), records);
    report.AddTable(QStringLiteral("header"), header);
    report.AddTable(QStringLiteral("sum"), sum);
    report.SetValue(QStringLiteral("Title"), "Substances");
    RunTemplate(report);
    // The records fill rows 4 to n + 3 and the band uses up the empty row, so the totals land in
    // row n + 4, which is 10,004 for 10,000 records. Had the empty row stayed, they would be in
    // row 10,005.
    benchmark::DoNotOptimize(wb.Sheet(0)->Value(n + 4, Columns));
    if (wb.Sheet(0)->Cell(n + 4, Columns)->Formula->Text != QStringLiteral("SUM(H4:H%1)").arg(n + 3))
      state.SkipWithError("wrong totals formula");
  }
  // The rate of records over all iterations, inverted, is seconds per record: 10,000 records in 50
  // ms show as 5 microseconds.
  state.counters["per_record"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ListDirect(benchmark::State& state) {
  const int n = int(state.range(0));
  const auto records = ListRecords(n);
  for (auto _ : state) {
    TWorkbook wb;
    TWorksheet* s = wb.Sheet(0);
    wb.RenameSheet(0, QStringLiteral("List"));
    s->SetText(1, 1, QStringLiteral("Substances"));
    for (int c = 0; c < Columns; ++c) s->SetText(3, c + 1, QStringLiteral("Caption %1").arg(c));
    // The values come out of the same kind of table through Value, so the cost of reading them
    // counts on this side too.
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < Columns; ++c) s->SetValue(4 + i, c + 1, ToCellValue(records->Value(i, c)));
    s->SetText(n + 4, 1, QStringLiteral("Total 0"));
    s->SetFormula(n + 4, Columns, QStringLiteral("SUM(H4:H%1)").arg(n + 3));
    Recalculate(wb);
    benchmark::DoNotOptimize(s->Value(n + 4, Columns));
  }
  state.counters["per_record"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

constexpr int Masters = 1000, Details = 10;

void BM_MasterDetailRun(benchmark::State& state) {
  auto masters = std::make_shared<TDataTable>(QStringList{"id", "name"});
  auto details = std::make_shared<TDataTable>(QStringList{"mid", "item", "amount"});
  for (int m = 0; m < Masters; ++m) {
    masters->AddRow({TTemplateValue::FromNumber(m), TTemplateValue::FromText(QStringLiteral("Master %1").arg(m))});
    for (int d = 0; d < Details; ++d)
      details->AddRow({TTemplateValue::FromNumber(m),
                       TTemplateValue::FromText(QStringLiteral("Item %1.%2").arg(m).arg(d)),
                       TTemplateValue::FromNumber(d)});
  }
  for (auto _ : state) {
    TWorkbook wb;
    TWorksheet* s = wb.Sheet(0);
    wb.RenameSheet(0, QStringLiteral("List"));
    s->SetText(2, 1, QStringLiteral("<#master.name>"));
    s->SetText(3, 2, QStringLiteral("<#detail.item>"));
    s->SetText(3, 3, QStringLiteral("<#detail.amount>"));
    // The master band, rows 2 to 3, encloses the detail band in row 3, so each master repeats its
    // own row followed by its details.
    wb.DefinedNames.push_back({QStringLiteral("__master__"), -1, QStringLiteral("List!$2:$3"), false, {}});
    wb.DefinedNames.push_back({QStringLiteral("__detail__"), -1, QStringLiteral("List!$3:$3"), false, {}});
    TWorksheet* config = wb.AddSheet(QStringLiteral("<#Config>"));
    // Links the tables by column name: a detail belongs to the master whose id equals its mid.
    // Both names must match the column lists given to the tables above.
    config->SetText(10, 1, QStringLiteral("RELATIONSHIP"));
    config->SetText(10, 2, QStringLiteral("master->detail"));
    config->SetText(10, 3, QStringLiteral("id->mid"));
    TTemplateReport report(&wb);
    report.AddTable(QStringLiteral("master"), masters);
    report.AddTable(QStringLiteral("detail"), details);
    RunTemplate(report);
    // Each master takes 11 rows from row 2 on, so the last detail stands in row 2 + 999 * 11 + 10
    // = 11,001. A missing or surplus row anywhere above would shift it.
    if (s->Value(2 + (Masters - 1) * (Details + 1) + Details, 2).Text != QStringLiteral("Item 999.9"))
      state.SkipWithError("wrong last detail");
  }
  // Master rows count as records too, 11,000 in all.
  state.counters["per_record"] = benchmark::Counter(
      double(Masters * (Details + 1)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MasterDetailDirect(benchmark::State& state) {
  for (auto _ : state) {
    TWorkbook wb;
    TWorksheet* s = wb.Sheet(0);
    int row = 2;
    for (int m = 0; m < Masters; ++m) {
      s->SetText(row++, 1, QStringLiteral("Master %1").arg(m));
      for (int d = 0; d < Details; ++d) {
        s->SetText(row, 2, QStringLiteral("Item %1.%2").arg(m).arg(d));
        // The row moves on only after the second cell, as item and amount share it. After the
        // loops row is one past the end, so row - 1 is the last detail.
        s->SetNumber(row++, 3, d);
      }
    }
    Recalculate(wb);
    benchmark::DoNotOptimize(s->Value(row - 1, 2));
  }
  state.counters["per_record"] = benchmark::Counter(
      double(Masters * (Details + 1)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// Two sizes a factor of ten apart show whether the time per record stays level as the list grows.
BENCHMARK(BM_ListDirect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRun)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasterDetailDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasterDetailRun)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
