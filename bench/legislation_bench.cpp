// Rewriting a large legislation document for display (a 5 MB text with
// 20,000 links, its menu and logo) against a baseline measured in the same
// run: reading the same text into the HTML tree once, which the rewriting
// does too. The rewriting collects its replacements and applies them in one
// pass, so it should stay within a small factor of the baseline.
//
//   build/bench/legislation_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QHash>
#include <QString>

#include "modules/legislation/HtmlTree.h"
#include "modules/legislation/LegislationText.h"

using namespace ulvek;

namespace {

constexpr int kLinks = 20000;
constexpr qsizetype kSize = 5 * 1024 * 1024;

// A register of 500 documents; lookups by citation and id are hash lookups,
// as the indexed table answers them.
class TRows final : public ILegislationRows {
 public:
  TRows() {
    for (int i = 1; i <= 500; ++i) {
      TLegislationRow r;
      r.Id = 40000 + i;
      r.Lid = QString("%1/20%2").arg(i).arg(i % 25, 2, 10, QChar('0'));
      byId_.insert(r.Id, r);
      byLid_.insert(r.Lid, r.Id);
    }
  }
  std::optional<TLegislationRow> RowById(int64_t id) const override {
    auto it = byId_.constFind(id);
    return it == byId_.constEnd() ? std::nullopt : std::optional<TLegislationRow>(*it);
  }
  std::optional<int64_t> IdByLid(const QString& lid) const override {
    auto it = byLid_.constFind(lid);
    return it == byLid_.constEnd() ? std::nullopt : std::optional<int64_t>(*it);
  }
  std::optional<TLegislationRow> RowByUrl(const QString&) const override { return std::nullopt; }

 private:
  QHash<int64_t, TLegislationRow> byId_;
  QHash<QString, int64_t> byLid_;
};

const QString& Document() {
  static const QString doc = [] {
    QString d =
        "<!DOCTYPE html><html><head><meta content=\"2026-11-02\"><title>Big</title></head><body>"
        "<a class=\"logo\" href=\"/\"><img src=\"logo.png\"></a><div class=\"menuleftcontent\">";
    for (int m = 0; m < 40; ++m)
      d += QString(
               "<div class=\"submenu\" id=\"M%1\"><ul><li><a href=\"#c%1\">Část %1</a></li>"
               "<li><a href=\"#d%1\">Díl %1</a></li></ul></div>")
               .arg(m);
    d += "<ul><li class=\"ULVTM\" onclick=\"show(3)\"><a href=\"#p\">Přílohy</a></li></ul></div>";
    const QString filler =
        QString::fromUtf8("Tento zákon upravuje práva a povinnosti osob při nakládání s chemickými látkami a směsmi. ");
    for (int i = 0; d.size() < kSize || i < kLinks; ++i) {
      d += "<p id=\"c" + QString::number(i) + "\">" + filler;
      if (i < kLinks) {
        switch (i % 4) {
          case 0:
            d += QString("<a class=\"ulveklink\" href=\"index.php?id=%1\">odkaz</a> ").arg(40001 + i % 500);
            break;
          case 1:
            d += QString("<a class=\"ulveklink\" href=\"/cs/20%1-%2\">odkaz</a> ")
                     .arg(i % 25, 2, 10, QChar('0'))
                     .arg(1 + i % 500);
            break;
          case 2: d += QString("<a class=\"ulveklink\" href=\"/cs/1999-%1\">chybí</a> ").arg(i % 700); break;
          default: d += QString("<a class=\"REF_DEL\" href=\"/cs/1990-%1\">zrušeno</a> ").arg(i % 300); break;
        }
      }
      d += filler + "</p>\n";
    }
    return d + "</body></html>";
  }();
  return doc;
}

void BM_PrepareDocument(benchmark::State& state) {
  const QString& doc = Document();
  TRows rows;
  size_t menu = 0;
  for (auto _ : state) {
    TPreparedDocument prepared = PrepareDocument(doc, "body{}", rows);
    menu = prepared.Menu.size();
    benchmark::DoNotOptimize(prepared.Html.data());
  }
  state.counters["MB"] = double(doc.size()) / (1 << 20);
  state.counters["menu"] = double(menu);
  state.SetBytesProcessed(int64_t(state.iterations()) * doc.size() * 2);
}

void BM_TokenizeBaseline(benchmark::State& state) {
  const QString& doc = Document();
  size_t nodes = 0;
  for (auto _ : state) {
    THtmlTree tree(doc);
    nodes = tree.Nodes().size();
    benchmark::DoNotOptimize(nodes);
  }
  state.counters["nodes"] = double(nodes);
  state.SetBytesProcessed(int64_t(state.iterations()) * doc.size() * 2);
}

}  // namespace

BENCHMARK(BM_PrepareDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
