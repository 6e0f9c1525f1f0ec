/*
 * Checks panel hosts, the status bar built on label panels, and the scrolling marquee that can
 * take the panels' place. Panels are created by index or in one go by SetupPanels, then laid out
 * from left to right, so many checks compare positions after the form is shown. Sizes that depend
 * on fonts are compared with each other and not with fixed numbers. Controls sit on the stack
 * after their form, and the panels are reached through the host or bar that holds them.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "WidgetEvents.h"
#include "controls/AlignLayout.h"
#include "controls/HtmlLabel.h"
#include "controls/UlvekMarquee.h"
#include "controls/UlvekPanel.h"

namespace ulvek {
namespace {

TEST(PanelHostTest, CountsAndListsPanelsInChildOrder) {
  QWidget form;
  form.resize(400, 300);
  TUlvekPanel host(&form);
  EXPECT_EQ(host.PanelCount(), 0);
  // A plain host answers null for an index it does not have, also for a negative one; the status
  // bar further down creates panels instead.
  EXPECT_EQ(host.GetPanel(0), nullptr);
  EXPECT_EQ(host.GetPanel(-1), nullptr);
  // Constructing a panel with the host as parent is enough to have it counted; no AddPanel call is
  // needed.
  auto* a = new TLabelPanel(&host);
  auto* b = new TLabelPanel(&host);
  EXPECT_EQ(host.PanelCount(), 2);
  EXPECT_EQ(host.GetPanel(0), a);
  EXPECT_EQ(host.GetPanel(1), b);
  EXPECT_EQ(host.TopPanel()->height(), 7);
  EXPECT_EQ(GetAlign(&host), TAlign::alTop);
}

TEST(PanelHostTest, AutoHideTabsShowsOneGroup) {
  QWidget form;
  TUlvekPanel host(&form);
  std::vector<TLabelPanel*> panels;
  for (int i = 0; i < 4; ++i) {
    panels.push_back(host.GetPanel(host.AddPanel()));
    // The tab indexes run 0, 1, 0, 1, so with group 1 chosen panels 0 and 2 are hidden. The form
    // is never shown, which is why the checks ask isHidden: isVisible would be false for all four.
    panels.back()->TabIndex = i % 2;
  }
  host.SetTabIndexGroup(1);
  host.SetAutoHideTabs(true);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(panels[static_cast<size_t>(i)]->isHidden(), i % 2 == 0) << i;
  host.SetAutoHideTabs(false);
  for (auto* p : panels) EXPECT_FALSE(p->isHidden());
}

TEST(PanelHostTest, AddPanelAppendsAtTheRightWithItsMargin) {
  QWidget form;
  form.resize(500, 100);
  TUlvekPanel host(&form);
  form.show();
  const int i0 = host.AddPanel(), i1 = host.AddPanel();
  TLabelPanel* p0 = host.GetPanel(i0);
  TLabelPanel* p1 = host.GetPanel(i1);
  EXPECT_EQ(p0->objectName(), "Panel0");
  EXPECT_EQ(p1->objectName(), "Panel1");
  EXPECT_EQ(p0->x(), 0);
  EXPECT_EQ(p1->x(), 100 + 2);  // width 100 and right margin 2
  host.SetColorPanel(0x123456);
  EXPECT_EQ(p1->Color(), 0x123456);
  // The list and the count of child panels must both drop to zero, and p0 and p1 are not used
  // after this.
  host.ClearPanels();
  EXPECT_EQ(host.ListCount(), 0);
  EXPECT_EQ(host.PanelCount(), 0);
}

TEST(StatusBarTest, GetPanelCreatesPanelsUpToTheIndex) {
  QWidget form;
  form.resize(600, 300);
  TUlvekStatusBar bar(&form);
  form.show();
  EXPECT_EQ(bar.height(), 25);
  EXPECT_EQ(GetAlign(&bar), TAlign::alBottom);
  // Asking for index 3 of an empty bar makes panels 0 to 3. Only the one asked for becomes an HTML
  // panel; the three made on the way stay text panels.
  TLabelPanel* p = bar.GetPanel(3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(bar.ListCount(), 4);
  EXPECT_EQ(p->Typ(), TLabelPanelTyp::lptHTML);
  ASSERT_NE(p->HTML(), nullptr);
  EXPECT_TRUE(p->HTML()->AutoWidth());
  ASSERT_NE(p->Progress(), nullptr);
  EXPECT_EQ(p->width(), 120);  // the progress child was made on the way
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bar.ListItem(i)->Typ(), TLabelPanelTyp::lptText) << i;
  EXPECT_EQ(bar.LastPanelIndex(), 3);
  // With automatic creation off, an index past the end, here 9 with four panels, gives null, so
  // callers have to check the result.
  bar.AutoSetPanel = false;
  EXPECT_EQ(bar.GetPanel(9), nullptr);
}

TEST(StatusBarTest, ProgressPanelsTakeTheBarStyle) {
  QWidget form;
  TUlvekStatusBar bar(&form);
  // The style is set on the bar before any panel exists and has to reach a panel made later. Steps
  // is never assigned here, so the 11 checked below is the value the style already had.
  TProgressStyle s = bar.ProgressStyle();
  s.BarColor = 0x0000FF;
  bar.SetProgressStyle(s);
  TLabelPanel* p = bar.GetPanel(0);
  p->SetTyp(TLabelPanelTyp::lptProgress);
  EXPECT_EQ(p->Progress()->Style().BarColor, 0x0000FF);
  EXPECT_EQ(p->Progress()->Style().Steps, 11);
}

TEST(StatusBarTest, SetupPanelsKeepsTheListOrder) {
  QWidget form;
  form.resize(600, 300);
  TUlvekStatusBar bar(&form);
  form.show();
  // The arguments are the widths, one automatic-width flag for each panel, and whether to clear
  // the old panels first.
  bar.SetupPanels({100, 200}, {false, true}, true);
  ASSERT_EQ(bar.ListCount(), 2);
  TLabelPanel* a = bar.ListItem(0);
  TLabelPanel* b = bar.ListItem(1);
  EXPECT_EQ(a->Typ(), TLabelPanelTyp::lptHTML);
  EXPECT_FALSE(a->HTMLAutoWidth);
  EXPECT_TRUE(b->HTMLAutoWidth);
  EXPECT_TRUE(b->HTML()->AutoWidth());
  EXPECT_EQ(a->width(), 100);
  EXPECT_LT(a->x(), b->x());
  EXPECT_EQ(GetAlign(a), TAlign::alLeft);
  // Again with clearing: still two panels.
  bar.SetupPanels({50, 60, 70}, {false, false, false}, true);
  // Clearing drops the two earlier panels, so the count is 3 and not 5. The pointers a and b
  // belong to the first set and must not be used from here on.
  EXPECT_EQ(bar.ListCount(), 3);
  EXPECT_LT(bar.ListItem(1)->x(), bar.ListItem(2)->x());
}

TEST(StatusBarTest, GripKeepsTheLastPanelClear) {
  QWidget form;
  form.resize(300, 200);
  TUlvekStatusBar bar(&form);
  form.show();
  // Two panels of 150 fill the 300 pixels of the form, so without a margin the last one would run
  // under the grip. The bar is painted once before the margin is read.
  bar.SetupPanels({150, 150}, {false, false}, true);
  (void)bar.grab();
  TLabelPanel* last = bar.ListItem(bar.LastPanelIndex());
  EXPECT_EQ(TAlignLayout::Of(&bar)->Margins(last).right(), 16);
  EXPECT_TRUE(TAlignLayout::Of(&bar)->AlignWithMargins(last));
}

TEST(StatusBarTest, GripDots) {
  const auto light = TUlvekStatusBar::GripDots(TRect(0, 0, 15, 20), false);
  ASSERT_EQ(light.size(), 6u);
  // Each dot is 2 by 2 pixels. The dark set lies one pixel up and to the left of the light one: 5,
  // 16 becomes 4, 15.
  EXPECT_EQ(light[0], TRect(5, 16, 7, 18));
  EXPECT_EQ(light[4], TRect(13, 8, 15, 10));
  const auto dark = TUlvekStatusBar::GripDots(TRect(0, 0, 15, 20), true);
  EXPECT_EQ(dark[0], TRect(4, 15, 6, 17));
}

TEST(StatusBarTest, HitTest) {
  QWidget form;
  form.resize(400, 200);
  TUlvekStatusBar bar(&form);
  form.show();
  // The points below only make sense for a bar 400 wide and 25 high, so the test stops here if the
  // layout gave another width.
  ASSERT_EQ(bar.width(), 400);
  // The outermost pixels at the right and the bottom answer Transparent, and the grip starts
  // inside them. It covers only the lower part of the right end: at x = 390 the point y = 15 hits
  // it and y = 5 does not.
  EXPECT_EQ(bar.HitTest(QPoint(398, 10)), TStatusHit::Transparent);
  EXPECT_EQ(bar.HitTest(QPoint(100, 23)), TStatusHit::Transparent);
  EXPECT_EQ(bar.HitTest(QPoint(390, 15)), TStatusHit::BottomRight);
  EXPECT_EQ(bar.HitTest(QPoint(100, 10)), TStatusHit::Client);
  EXPECT_EQ(bar.HitTest(QPoint(390, 5)), TStatusHit::Client);
  // Without a parent the outer corner counts as the grip too.
  TUlvekStatusBar loose;
  loose.resize(400, 25);
  EXPECT_EQ(loose.HitTest(QPoint(398, 23)), TStatusHit::BottomRight);
}

TEST(MarqueeTest, Parsing) {
  auto lines = ParseMarqueeText("plain <b>bold</b> plain");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Text, "plain ");
  EXPECT_EQ(lines[0].Style, 0);
  EXPECT_EQ(lines[1].Text, "bold");
  EXPECT_EQ(lines[1].Style, msBold);
  EXPECT_EQ(lines[2].Text, " plain");
  lines = ParseMarqueeText("a <i>b</i> <u>c</u>");
  // The blank between the two tags is a run of its own, which makes four: "a ", "b", " " and "c".
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].Style, msItalic);
  EXPECT_EQ(lines[2].Text, " ");
  EXPECT_EQ(lines[3].Style, msUnderline);
  EXPECT_EQ(lines[3].Text, "c");
  // Tags are matched in lower case only. An upper-case tag or a lone < stays in the text as
  // written, and the text remains one run.
  lines = ParseMarqueeText("x <B>y</B> z");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text, "x <B>y</B> z");
  lines = ParseMarqueeText("1 < 2");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text, "1 < 2");
}

TEST(MarqueeTest, ThreeCopiesScrollAndWrap) {
  QWidget host;
  TUlvekMarquee m(&host, 60, false, "plain <b>bold</b> plain");
  m.resize(200, 20);
  (void)m.grab();
  const int once = m.TotalWidth();
  EXPECT_GT(once, 0);
  int all = 0;
  for (const auto& l : m.Lines()) all += l.Width;
  // Lines holds the runs of all copies while TotalWidth covers one, so three copies must add up to
  // more than twice that width.
  EXPECT_GT(all, 2 * once);
  m.Tick();
  m.Tick();
  EXPECT_EQ(m.Offset(), 2);
  // Each tick moves the text by one pixel. Running on, the offset would stand at once + 32; having
  // passed one whole copy it wraps, and reads 20 after the next paint.
  for (int i = 0; i < once + 30; ++i) m.Tick();
  (void)m.grab();
  EXPECT_EQ(m.Offset(), 20);
}

TEST(StatusBarTest, MarqueeReplacesPanelsAndIsReused) {
  QWidget form;
  form.resize(400, 200);
  TUlvekStatusBar bar(&form);
  form.show();
  bar.SetupPanels({100, 100}, {false, false}, true);
  bar.ShowMarquee(true, "long text");
  ASSERT_NE(bar.Marquee(), nullptr);
  EXPECT_TRUE(bar.Marquee()->Active());
  EXPECT_TRUE(bar.MarqueeShown());
  EXPECT_TRUE(bar.ListItem(0)->isHidden());
  TUlvekMarquee* first = bar.Marquee();
  // Hiding stops the marquee but keeps the object, and the panels return in their old order. The
  // next call must find the same object, hence the pointer kept in first.
  bar.ShowMarquee(false, QString());
  EXPECT_FALSE(bar.Marquee()->Active());
  EXPECT_FALSE(bar.ListItem(0)->isHidden());
  EXPECT_LT(bar.ListItem(0)->x(), bar.ListItem(1)->x());
  bar.ShowMarquee(true, "long text");
  EXPECT_EQ(bar.Marquee(), first);
  EXPECT_TRUE(bar.Marquee()->Active());
  bar.ShowMarquee(true, "other text");
  EXPECT_EQ(bar.Marquee()->Text(), "other text");
}

// Every panel of the bar holds its whole HTML text: the label is as wide as
// the text it lays out and lies inside its panel.
void ExpectWholeTexts(TUlvekStatusBar& bar, const char* when) {
  for (int i = 0; i < bar.ListCount(); ++i) {
    TLabelPanel* p = bar.ListItem(i);
    // Panels without a label or a caption have no text to cut and are passed over.
    if (!p || !p->HTML() || p->Caption().isEmpty()) continue;
    THtmlLabel* label = p->HTML();
    EXPECT_GE(label->width(), label->TextWidth()) << when << ": panel " << i << " cuts its text";
    EXPECT_LE(label->geometry().right(), p->rect().right()) << when << ": panel " << i << " is narrower than its text";
  }
}

TEST(StatusBarTest, SelfSizingPanelsShowTheirWholeText) {
  QWidget form;
  form.resize(700, 200);
  TUlvekStatusBar bar(&form);
  // A width of 20 is too narrow for any of these texts, so the panels pass only if they grow by
  // themselves.
  bar.SetupPanels({20, 20, 20}, {true, true, true}, true);
  // texts given before the window is shown, then the bar's font changes (a theme)
  bar.GetPanel(0)->SetCaption(QString::fromUtf8("7 položek"));
  bar.GetPanel(1)->SetCaption(QString::fromUtf8("Vybráno: 2"));
  QFont bigger = bar.font();
  // pixelSize is -1 for a font given in points, and 18 is used then; a font of 13 pixels also
  // becomes 18.
  bigger.setPixelSize(bigger.pixelSize() > 0 ? bigger.pixelSize() + 5 : 18);
  bigger.setBold(true);
  bar.setFont(bigger);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Gives layout work that was posted and not done at once the time to run before widths are read.
  QTest::qWait(20);
  ExpectWholeTexts(bar, "after a font change");
  // and a text changed while it is shown
  bar.GetPanel(2)->SetCaption(QString::fromUtf8("Nalezeno: 12 položek"));
  // Panel 0 grows while panel 1 already stands beside it, so panel 1 has to move right or the two
  // would overlap.
  bar.GetPanel(0)->SetCaption(QString::fromUtf8("12345 položek"));
  QTest::qWait(20);
  ExpectWholeTexts(bar, "shown");
  EXPECT_LE(bar.GetPanel(0)->geometry().right(), bar.GetPanel(1)->x()) << "panels overlap";
}

}  // namespace
}  // namespace ulvek
