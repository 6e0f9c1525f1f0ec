// The text-template editor's section: 200 key rows (10 group boxes of 19
// fields each, and their headings) built into the section model and laid out
// as widgets offscreen, against creating the same number of plain labelled
// line edits in a layout in the same run as the baseline. The target is the
// section within 2x of the baseline and under 300 ms.
// Offscreen:
//   build/bench/text_template_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

#include "bench/support/OffscreenBenchMain.h"
#include "modules/templates/TemplateKeys.h"
#include "modules/templates/forms/TemplateSectionView.h"

using namespace ulvek;

namespace {

constexpr int kTemplateBenchRows = 200;
constexpr int kTemplateBenchGroups = 10;

// Section 3: ten groups, each followed by its fields; the document fills every other field.
std::vector<TTemplateKeyRow> TemplateBenchRows(nlohmann::ordered_json& doc) {
  std::vector<TTemplateKeyRow> rows;
  const int perGroup = kTemplateBenchRows / kTemplateBenchGroups - 1;
  int64_t id = 1;
  for (int g = 1; g <= kTemplateBenchGroups; ++g) {
    const std::string number = "3." + std::to_string(10 + g);
    rows.push_back({id++, "GB", "Skupina " + std::to_string(g), "", number, "", 0});
    for (int f = 1; f <= perGroup; ++f) {
      const std::string key = "f" + std::to_string(g) + "_" + std::to_string(f);
      rows.push_back({id++, "", "Pole " + std::to_string(f) + ":", key, number, "", 0});
      if (f % 2 == 0) doc[key] = "Text pole " + key;
    }
  }
  return rows;
}

void BM_TemplateSection(benchmark::State& state) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  const std::vector<TTemplateKeyRow> rows = TemplateBenchRows(doc);
  QWidget container;
  container.resize(700, 800);
  for (auto _ : state) {
    const TTemplateSection section = BuildTemplateSection(SectionKeyRows(rows, 3, TTextTemplateKind::SafetyDataSheet), 3);
    const TTemplateSectionWidgets built = BuildTemplateSectionWidgets(&container, section, doc, QStringLiteral("-"));
    container.layout()->activate();
    // the section's own page is laid out too, as the baseline's one layout is
    if (auto* page = container.findChild<QWidget*>(QStringLiteral("SectionPage"), Qt::FindDirectChildrenOnly))
      if (page->layout()) page->layout()->activate();
    benchmark::DoNotOptimize(built.Fields.size());
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_TemplateSection)->Unit(benchmark::kMillisecond);

void BM_PlainLabelledEdits(benchmark::State& state) {
  QWidget container;
  container.resize(700, 800);
  for (auto _ : state) {
    if (QLayout* old = container.layout()) {
      while (QLayoutItem* item = old->takeAt(0)) {
        delete item->widget();
        delete item;
      }
      delete old;
    }
    auto* layout = new QVBoxLayout(&container);
    for (int r = 0; r < kTemplateBenchRows; ++r) {
      auto* box = new QWidget(&container);
      auto* inner = new QVBoxLayout(box);
      inner->setContentsMargins(0, 0, 0, 0);
      inner->addWidget(new QLabel(QStringLiteral("Pole %1:").arg(r), box));
      auto* edit = new QLineEdit(box);
      if (r % 2 == 0) edit->setText(QStringLiteral("Text pole %1").arg(r));
      inner->addWidget(edit);
      layout->addWidget(box);
    }
    layout->activate();
    benchmark::DoNotOptimize(layout->count());
  }
}
BENCHMARK(BM_PlainLabelledEdits)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv); }
