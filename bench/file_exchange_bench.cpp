// The exchange files of a register file of 100,000 items with two workplaces
// each, in the desktop program against the stand-in server, each beside its
// baseline in the same run:
//  - the whole-file JSON export to a file, and the bare select of the same
//    rows' data written as one JSON array with nlohmann-json;
//  - the JSON import up to the request body (read, checked, written again),
//    and the bare parse of the same file with nlohmann-json;
//  - the amount import of a 100,000-row amounts workbook up to the CSV
//    (the upload then starts), and the bare read of the same workbook.
//
// The file is made at start from the stand-in server's sample register file
// (its items repeated with new ids and names), not stored.
//
//   build/bench/file_exchange_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "bench/support/DesktopBench.h"
#include "bench/support/SampleRegisterFile.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "reports/workbook/Workbook.h"
#include "reports/workbook/Xlsx.h"
#include "platform/MainThread.h"
#include "platform/Messages.h"
#include "server/RegisterFiles.h"
#include "tests/peer/PeerServer.h"
#include "views/exchange/RegisterFileExchange.h"

namespace {

using namespace ulvek;
using json = nlohmann::ordered_json;

constexpr int kExchangeItems = 100000;
constexpr int64_t kExchangeFileId = 3906200;
constexpr const char* kExchangeFileName = "bench_exchange_100k";

LoadData g_items = ldNone;
QTemporaryDir* g_dir = nullptr;

// A register file of count items made from the sample file's items, each
// with an entry for both sample workplaces.
bool GenerateExchangeFile(peer::TPeerServer& server, int count) {
  const std::string customer = peer::SampleCustomerId;
  bench::TSampleRegisterFile sample;
  if (!bench::ReadSampleRegisterFile(server, sample)) return false;
  json fileData = sample.FileData;
  const std::vector<json>& items = sample.Items;
  fileData["name"] = "Bench exchange";
  fileData["filename"] = kExchangeFileName;
  server.PutRow("files", customer, kExchangeFileId, fileData, "A", kExchangeFileName, kExchangeFileId);
  for (const json& w : sample.Workplaces)
    if (w.contains("id") && w.contains("data"))
      server.PutRow(std::string(kExchangeFileName) + "_aoulist", customer, w["id"].get<int64_t>(),
                    bench::SampleRowDocument(w));
  server.PutRows(kExchangeFileName, customer, 1, count, [&](int64_t id) {
    json data = items[static_cast<size_t>(id - 1) % items.size()];
    data["prod_id"] = id;
    data["nazev_prod"] = data.value("nazev_prod", std::string("Item")) + " " + std::to_string(id);
    data["aou"] = json::array({json::array({1, id % 50, 10, 0}), json::array({2, 1, id % 7, 0})});
    return data;
  });
  return true;
}

QString BenchPath(const char* name) { return g_dir->filePath(QString::fromLatin1(name)); }

void BM_ExportRegisterFile(benchmark::State& s) {
  RawUTF8 text;
  for (auto _ : s)
    if (!ExportRegisterFile(g_items, BenchPath("export"), true, text, false)) s.SkipWithError("no export");
  s.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ExportRegisterFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// baseline: the same rows' data selected and written as one JSON array
void BM_Baseline_SelectDataAsJsonArray(benchmark::State& s) {
  TBasicData* items = GetAllData()->GetObject(g_items);
  for (auto _ : s) {
    auto rows = items->Select({}, "order by id", qfOrderBy, {"data"}, {});
    json array = json::array();
    for (int r = 1; rows && r <= rows->RowCount(); ++r) array.push_back(json::parse(rows->GetU(r, "data")));
    const std::string text = array.dump();
    QFile f(BenchPath("baseline.json"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.data(), static_cast<qint64>(text.size()));
  }
}
BENCHMARK(BM_Baseline_SelectDataAsJsonArray)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// the import up to the request body: read, parse, check, write again
void BM_ImportJsonToRequestBody(benchmark::State& s) {
  RawUTF8 text;
  ExportRegisterFile(g_items, BenchPath("import"), true, text, false);
  for (auto _ : s) {
    TFileExport document;
    if (!ReadExportFile(BenchPath("import.json"), document) || !ExportCountsMatch(document)) {
      s.SkipWithError("the export did not read back");
      return;
    }
    benchmark::DoNotOptimize(FileExportText(document));
  }
}
BENCHMARK(BM_ImportJsonToRequestBody)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// baseline: the same file parsed with nlohmann-json
void BM_Baseline_ParseJsonFile(benchmark::State& s) {
  for (auto _ : s) {
    QFile f(BenchPath("import.json"));
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    benchmark::DoNotOptimize(json::parse(bytes.constData(), bytes.constData() + bytes.size()));
  }
}
BENCHMARK(BM_Baseline_ParseJsonFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The amounts workbook of the first workplace: the key row in row 4, the sheet key beside it.
bool WriteAmountsWorkbook(const QString& path) {
  TWorkbook book;
  TWorksheet& sheet = *book.Sheet(0);
  int c = 1;
  for (const char* key : AmountSheetKeys()) sheet.SetValue(4, c++, TCellValue::FromText(QString::fromLatin1(key)));
  TBasicData* items = GetAllData()->GetObject(g_items);
  sheet.SetValue(4, 11, TCellValue::FromText(QStringLiteral(R"({"t":"%1","aou":1})").arg(QString::fromStdString(items->ServerName))));
  for (int r = 0; r < kExchangeItems; ++r) {
    sheet.SetValue(5 + r, 1, TCellValue::FromNumber(r + 1));
    sheet.SetValue(5 + r, 2, TCellValue::FromText(QStringLiteral("Item %1").arg(r + 1)));
    sheet.SetValue(5 + r, 4, TCellValue::FromNumber(r % 9));
  }
  return WriteXlsxFile(book, path);
}

void BM_ImportAmountsWorkbook(benchmark::State& s) {
  int changed = 0;
  // once untimed: in the program the file's items are loaded long before an
  // import, and the baseline reads a workbook the process has read before
  {
    TFileUpload uploads;
    TCustomImportUpload pending;
    const TAmountImportResult r =
        ImportAmountsWorkbook(nullptr, nullptr, g_items, BenchPath("amounts.xlsx"), uploads, 0, pending);
    if (!r.CsvFile.isEmpty()) QFile::remove(r.CsvFile);
  }
  for (auto _ : s) {
    TFileUpload uploads;
    TCustomImportUpload pending;
    const TAmountImportResult r =
        ImportAmountsWorkbook(nullptr, nullptr, g_items, BenchPath("amounts.xlsx"), uploads, 0, pending);
    changed = r.Changed;
    if (!r.CsvFile.isEmpty()) QFile::remove(r.CsvFile);
  }
  s.counters["items"] = changed;
}
BENCHMARK(BM_ImportAmountsWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// baseline: the bare read of the same workbook
void BM_Baseline_ReadWorkbook(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(ReadXlsxFile(BenchPath("amounts.xlsx")).Workbook.get());
}
BENCHMARK(BM_Baseline_ReadWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  QTemporaryDir dir;
  g_dir = &dir;
  peer::TPeerOptions peerOptions;
  peerOptions.SampleData = true;
  peer::TPeerServer server(peerOptions);
  server.PublishPackages({"CZ"});
  if (server.Start() <= 0) return 1;
  if (!GenerateExchangeFile(server, kExchangeItems)) {
    std::fprintf(stderr, "the sample data has no register file to repeat\n");
    return 1;
  }
  return bench::RunBenchDesktop(server, {}, [](TMainForm&, bench::TDialogCloser&) {
    // the rows arrive by the update thread; the file is open once all are there
    LoadData items = ldNone, aou = ldNone;
    QObject receiver;
    auto target = TMessageTarget::Attach(&receiver, [](const TWindowMessage&) -> int64_t { return 1; });
    const int opened = OpenRegisterFile(items, aou, &receiver, kExchangeFileId, target);
    TBasicData* table = items != ldNone ? GetAllData()->GetObject(items) : nullptr;
    if ((opened != rfrDone && opened != rfrArriving) || !table) {
      std::fprintf(stderr, "the generated file did not open (%d)\n", opened);
      return 1;
    }
    WaitMs(120000, [table] { return table->UpdateRowCount() >= kExchangeItems; });
    if (table->UpdateRowCount() < kExchangeItems) {
      std::fprintf(stderr, "the generated file did not fill\n");
      return 1;
    }
    g_items = items;
    if (!WriteAmountsWorkbook(BenchPath("amounts.xlsx"))) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CloseRegisterFile(items, aou);
    return 0;
  });
}
