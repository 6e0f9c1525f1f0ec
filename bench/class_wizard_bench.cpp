// The classification wizard's page 5: 60 classification panels (6 H
// statements, 15 P check boxes each) built offscreen on a shown scroll box,
// then one collapsed and the page restacked. The baseline, in the same run,
// builds as many plain composites of labels and check boxes.

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "bench/support/OffscreenBenchMain.h"
#include "hazard/WizardAnswers.h"
#include "hazard/wizard/WizardPanels.h"

namespace {

using json = nlohmann::ordered_json;
using namespace ulvek;

constexpr int kPanels = 60, kHStatements = 6, kPStatements = 15;

// Numbers the codes upwards from first: "H", 300 and 6 give H300 to H305. The two flags at the end
// of each statement start out false.
THPSentences BenchStatements(const char* prefix, int first, int count) {
  THPSentences out;
  for (int i = 0; i < count; ++i)
    out.push_back({0, prefix + std::to_string(first + i), "Text of the statement number " + std::to_string(i), false, false});
  return out;
}

// Makes the panels' input as JSON text, one row per panel. Panel k has the order "o" k and the
// class code k + 1.
std::vector<RawUTF8> BenchClassRows() {
  std::vector<RawUTF8> rows;
  for (int k = 0; k < kPanels; ++k) {
    TClassification c;
    c.code = k + 1;
    c.ctext = "Hazard class " + std::to_string(k + 1);
    c.h = BenchStatements("H", 300, kHStatements);
    // The 15 P statements are split evenly over three lists, starting at P200, P300 and P400 so
    // that no code repeats. kPStatements should stay divisible by 3, as the integer division would
    // drop the rest.
    c.pdur = BenchStatements("P", 200, kPStatements / 3);
    c.pdop = BenchStatements("P", 300, kPStatements / 3);
    c.post = BenchStatements("P", 400, kPStatements / 3);
    json row = {{"page", 5}, {"o", k}, {"typ", "class"}, {"v", json::array({ClassificationToJSON(c)})},
                {"l", "Class group"}, {"t", "Category text"}};
    rows.push_back(row.dump());
  }
  return rows;
}

// setWidget hands Content over to the scroll area, which deletes it, so there is no delete here.
// The area is shown before any panel exists, so the panels are built on a visible page.
struct TBenchPage {
  QScrollArea Area;
  QWidget* Content = new QWidget;
  TBenchPage() {
    Area.resize(660, 600);
    Content->resize(640, 600);
    Area.setWidget(Content);
    Area.show();
  }
};

void BM_ClassWizardPage5(benchmark::State& state) {
  // Serialised once outside the loop, so making the JSON text is not timed.
  const std::vector<RawUTF8> rows = BenchClassRows();
  for (auto _ : state) {
    TBenchPage page;
    // Declared after page, so it is destroyed first, while the content widget still exists.
    TUlvekObjectList list(page.Content);
    for (const RawUTF8& row : rows) {
      TUlvekListView* p = TUlvekListView::CreateQuestion("class", page.Content, &list, {}, row);
      list.AddPanel(p);
      p->SetResult({});
    }
    list.RestackAll();
    // Index 30 of 60 lies in the middle, with 30 panels above it and 29 below.
    list.At(kPanels / 2)->Toggle();  // expand, the page restacks after it
    list.At(kPanels / 2)->Toggle();  // and collapse again
    QApplication::processEvents();
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(state.iterations() * kPanels);
}
BENCHMARK(BM_ClassWizardPage5)->Unit(benchmark::kMillisecond);

void BM_PlainLabelCheckComposites(benchmark::State& state) {
  for (auto _ : state) {
    TBenchPage page;
    int top = 6;
    for (int k = 0; k < kPanels; ++k) {
      auto* box = new QWidget(page.Content);
      auto* layout = new QVBoxLayout(box);
      layout->addWidget(new QCheckBox(QStringLiteral("Hazard class %1").arg(k + 1), box));
      layout->addWidget(new QLabel(QStringLiteral("H300 Text, H301 Text, H302 Text, H303 Text, H304 Text, H305 Text"), box));
      // Three groups of five give 15 check boxes, as many as a panel has P statements; the box for
      // the class name comes on top.
      for (int g = 0; g < 3; ++g) {
        layout->addWidget(new QLabel(QStringLiteral("Group"), box));
        for (int i = 0; i < kPStatements / 3; ++i)
          layout->addWidget(new QCheckBox(QStringLiteral("P%1 Text of the statement").arg(200 + i), box));
      }
      // Content has no layout, so the boxes are stacked by hand, 4 pixels apart. A child added to
      // a visible parent stays hidden until show() is called.
      box->setGeometry(8, top, 620, box->sizeHint().height());
      box->show();
      top += box->height() + 4;
    }
    QApplication::processEvents();
    benchmark::DoNotOptimize(top);
  }
  state.SetItemsProcessed(state.iterations() * kPanels);
}
BENCHMARK(BM_PlainLabelCheckComposites)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return ulvek::bench::RunOffscreenBenchmarks(argc, argv); }
