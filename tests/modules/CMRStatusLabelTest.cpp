// The status label of the consignment-note window for each state of the
// calculation, and the steps of the instructions' download bar.

#include <gtest/gtest.h>

#include <QTextDocument>

#include "controls/Colors.h"
#include "controls/HtmlMarkup.h"
#include "modules/transport/forms/CMRForm.h"

namespace ulvek {
namespace {

const QStringList kStatusWording = {QStringLiteral("Bez nebezpečných věcí"), QStringLiteral("Jen omezená množství"),
                                    QStringLiteral("Osvobozeno podle 1.1.3.6"), QStringLiteral("Plné ADR"),
                                    QStringLiteral("ADR není možné")};
constexpr TColor kThemeFont = 0x4F3712;

// What the label shows, as its rich text reads.
QString ShownText(const QString& markup) {
  QTextDocument document;
  document.setHtml(HtmlLabelToRichText(markup));
  return document.toPlainText();
}

TEST(CMRStatusLabelTest, WordingColourAndLinkPerStatus) {
  const struct {
    uint8_t Status;
    bool Exempt, Tank;
    const char* Wording;  // the second line
    TColor Color;
    bool Link;
  } cases[] = {
      {0, true, false, "Bez nebezpečných věcí", kThemeFont, false},
      {1, true, false, "Jen omezená množství", kThemeFont, false},
      {2, true, false, "Osvobozeno podle 1.1.3.6", kThemeFont, true},
      {3, false, false, "Plné ADR", 255, true},
      {3, false, true, "Plné ADR", 255, false},  // a tank: no link to the view
      {2, true, true, "Osvobozeno podle 1.1.3.6", kThemeFont, false},
      {4, true, false, "Tyto výrobky nelze nakládat společně: <A&B>, C", 255, false},
  };
  for (const auto& c : cases) {
    const TCMRStatusLabel label =
        CMRStatusLabel(c.Status, c.Exempt, c.Tank, QStringLiteral("ADR"), kStatusWording,
                       QStringLiteral("Body podle 1.1.3.6: 120 <limit 1000>"),
                       QStringLiteral("Tyto výrobky nelze nakládat společně: <A&B>, C"), kThemeFont);
    SCOPED_TRACE(int(c.Status) * 10 + c.Tank);
    EXPECT_EQ(label.Color, c.Color);
    EXPECT_EQ(label.Link, c.Link);
    EXPECT_EQ(label.Markup.contains(QStringLiteral("<a:#>")), c.Link);
    const QString shown = ShownText(label.Markup);
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.Wording))) << shown.toStdString();
    EXPECT_TRUE(label.Markup.startsWith(QStringLiteral("<C><T:10>ADR<br><FC:") + ColorToHTML(c.Color)))
        << label.Markup.toStdString();
    // product names cannot open tags of their own
    EXPECT_FALSE(label.Markup.contains(QStringLiteral("<A&B>")));
    EXPECT_EQ(shown.contains(QStringLiteral("limit 1000")), c.Link);
  }
}

TEST(CMRStatusLabelTest, DownloadBarSteps) {
  const std::pair<int, int> steps[] = {{0, 10}, {10, 10}, {19, 10}, {20, 5}, {39, 5}, {40, 2},
                                       {79, 2}, {80, 1}, {99, 1}, {100, 0}};
  for (const auto& [position, step] : steps) EXPECT_EQ(CMRDownloadProgressStep(position), step) << position;
  // from the start at 10 the bar climbs as the notices come and never passes 100
  int bar = 10;
  std::vector<int> seen;
  for (int i = 0; i < 80; ++i) {
    bar += CMRDownloadProgressStep(bar);
    seen.push_back(bar);
  }
  EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 6), (std::vector<int>{20, 25, 30, 35, 40, 42}));
  EXPECT_EQ(seen.back(), 100);
}

}  // namespace
}  // namespace ulvek
