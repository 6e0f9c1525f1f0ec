// What the item editor derives from its fields: the classification overview
// of an item with 20 hazard classes and 40 H statements (the rows, the
// statement groups, the signal word and pictograms, the page rendered and
// its sizes scaled), beside the bare rendering of the same rows as the
// baseline of the run; and the PCN history search over 5,000 entries (a
// searched column set and a text, whole words too).

#include <benchmark/benchmark.h>

#include <QStringList>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/RegisterBenchStore.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "editors/ItemDerivedRules.h"
#include "reports/HtmlTemplates.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

constexpr int kClasses = 20, kStatements = 40, kHistory = 5000;

struct DerivedFixture : bench::TRegisterBenchStore {
  RawUTF8 Classes, Codes;
  std::vector<QStringList> History;
  DerivedFixture() {
    state.SetLanguage("CZ");
    SetAppState(&state);
    SetLocalFormatSettings(CzechFormatSettings());
    json classes = json::array(), codes = json::array();
    for (int c = 1; c <= kClasses; ++c) {
      PutDocument(ldClass, c, {{"cl", "Třída " + std::to_string(c)}, {"t", "Třída nebezpečnosti " + std::to_string(c)}});
      classes.push_back(std::to_string(c));
    }
    for (int h = 0; h < kStatements; ++h) {
      const std::string code = "H" + std::to_string(200 + h);
      const int klass = h % kClasses + 1;
      PutDocument(ldHGHS, h + 1,
                  {{"h", code}, {"class", klass}, {"dng", 1 + h % 2}, {"ghstyp", "GHS0" + std::to_string(1 + h % 9)},
                   {"ghs", "GHS0" + std::to_string(1 + h % 9)}, {"pdur", json::array({"P210", "P280"})},
                   {"pdop", json::array()}, {"post", json::array()}, {"climit", 0}});
      codes.push_back(code);
    }
    Classes = classes.dump();
    Codes = codes.dump();
    for (int r = 0; r < kHistory; ++r) {
      const QString n = QString::number(r);
      History.push_back({QStringLiteral("2024-05-%1").arg(1 + r % 28, 2, 10, QLatin1Char('0')),
                         r % 3 ? QStringLiteral("CZ") : QStringLiteral("SK"), QStringLiteral("uuid-") + n,
                         QStringLiteral("N1QV-R02N-N00Y-2U2T"), QStringLiteral("PCN-2024-") + n,
                         QStringLiteral("https://pcn.example/s2s/PCN-2024-") + n + (r % 7 ? QString() : QStringLiteral("/Invalid"))});
    }
  }
  ~DerivedFixture() {
    SetAllData(nullptr);
    SetAppState(nullptr);
  }
};

DerivedFixture& Fx() {
  static DerivedFixture f;
  return f;
}

void BM_ClassificationOverview(benchmark::State& s) {
  DerivedFixture& f = Fx();
  size_t rows = 0;
  for (auto _ : s) {
    const TClassificationOverview o = BuildClassificationOverview(f.Classes, f.Codes, false, "CZ");
    const QString page = ScaleOverviewFontSizes(QString::fromStdString(RenderHtmlTemplate("item", o.Document())),
                                                o.SignalWord, 1.25);
    rows = o.Rows.size();
    benchmark::DoNotOptimize(page);
  }
  if (rows != static_cast<size_t>(kClasses - 1)) s.SkipWithError("classes 1 and 2 were not merged");
}
BENCHMARK(BM_ClassificationOverview)->Unit(benchmark::kMillisecond);

// The baseline: the same number of rows rendered, nothing looked up.
void BM_OverviewRenderingAlone(benchmark::State& s) {
  json doc = {{"rows", json::array()}, {"danger", "Nebezpečí"}};
  for (int c = 0; c < kClasses - 1; ++c)
    doc["rows"].push_back({{"class", "Třída nebezpečnosti " + std::to_string(c) + ", H201, H221"}, {"oznaceni", "H201"}});
  for (auto _ : s) benchmark::DoNotOptimize(RenderHtmlTemplate("item", doc));
}
BENCHMARK(BM_OverviewRenderingAlone)->Unit(benchmark::kMillisecond);

void BM_PcnHistorySearch(benchmark::State& s) {
  DerivedFixture& f = Fx();
  const bool whole = s.range(0) != 0;
  const std::vector<int> columns = {0, 1, 2, 3, 4, 5};
  int shown = 0;
  for (auto _ : s) {
    shown = 0;
    for (const QStringList& row : f.History)
      shown += SearchLineMatches(SearchLineOf(row, columns), QStringLiteral("PCN-2024-49"), whole) ? 1 : 0;
    benchmark::DoNotOptimize(shown);
  }
  s.counters["shown"] = shown;
}
BENCHMARK(BM_PcnHistorySearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
