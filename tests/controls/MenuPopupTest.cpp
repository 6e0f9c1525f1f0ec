// The popup menu as a user meets it: shown windows, the pointer and the keys
// on the popup window, the status bar with HTML or a long plain text, the
// sub-menu chain and the platform menu. Screenshots go to the test
// artefacts.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QtTest/QTest>

#include "controls/HtmlLabel.h"
#include "controls/UlvekMenuPopup.h"
#include "tests/support/Artefacts.h"

namespace ulvek {
namespace {

// The open windows of a chain drawn where they stand on the screen.
QImage ChainImage(TPopupForm* top) {
  QRect all;
  for (TPopupForm* w = top; w; w = w->Child()) all |= w->geometry();
  QImage image(all.size() + QSize(16, 16), QImage::Format_ARGB32);
  image.fill(QColor(0xE8, 0xE8, 0xE8));
  QPainter p(&image);
  for (TPopupForm* w = top; w; w = w->Child())
    p.drawPixmap(w->geometry().topLeft() - all.topLeft() + QPoint(8, 8), w->grab());
  return image;
}

TPopupForm* ShowMenu(TUlvekMenuPopup& menu, int x, int y) {
  menu.Popup(x, y);
  TPopupForm* w = menu.PopupWindow();
  if (w && !QTest::qWaitForWindowExposed(w)) return nullptr;
  return w;
}

// The bar's own text font: the status font, bold.
QFontMetrics StatusMetrics(const TUlvekMenuPopup& menu) {
  QFont f = menu.StatusFont;
  f.setBold(true);
  return QFontMetrics(f);
}

int RowsHeight(TPopupForm* w) {
  int h = 0;
  for (int i = 0; i < w->RowCount(); ++i) h += w->RowRect(i).height();
  return h;
}

class MenuPopupUserTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // closed windows go with the pending deletions
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST_F(MenuPopupUserTest, HtmlStatusTextWinsAndSetsTheBarHeight) {
  TUlvekMenuPopup menu;
  menu.StatusBarVisible = true;
  menu.SetStatusBarText(QStringLiteral("Output"));
  menu.SetStatusBarHTMLText(QStringLiteral("  <b>Acetone</b><br>CAS 67-64-1, <i>flammable</i>  \n"));
  EXPECT_EQ(menu.StatusBarHTMLText(), QStringLiteral("<b>Acetone</b><br>CAS 67-64-1, <i>flammable</i>"));
  int printed = 0;
  menu.Items()->Add(QStringLiteral("Print"), [&](TMenuItem*) { ++printed; })->ShortCut = QStringLiteral("Ctrl+P");
  menu.Items()->Add(QStringLiteral("Export to PDF"));
  menu.Items()->Add(QStringLiteral("Export to XLSX"));

  TPopupForm* w = ShowMenu(menu, 100, 100);
  ASSERT_NE(w, nullptr);
  TStatusPanel* panel = w->StatusPanel();
  ASSERT_NE(panel, nullptr);
  THtmlLabel* label = panel->HtmlLabel();
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->Text(), menu.StatusBarHTMLText());
  EXPECT_EQ(label->width(), w->width());
  // two lines and the borders of 4: higher than the bar's 23
  EXPECT_EQ(label->height(), label->TextHeight() + 8);
  EXPECT_GT(label->height(), 23);
  EXPECT_EQ(panel->height(), label->height() + 2);
  EXPECT_EQ(w->ListTop(), panel->height() - 1);
  EXPECT_EQ(w->height(), RowsHeight(w) + 1 + panel->height());

  QTest::mouseMove(w, w->RowRect(0).center());
  QTRY_COMPARE(w->ItemIndex(), 0);
  EXPECT_TRUE(test::SaveScreenshot(w, QStringLiteral("menu-html-status")));

  // blank HTML gives the plain text back, in the bar's own height
  menu.SetStatusBarHTMLText(QStringLiteral(" \t "));
  EXPECT_TRUE(menu.StatusBarHTMLText().isEmpty());
  menu.RepaintWindows();
  EXPECT_TRUE(label->isHidden());
  EXPECT_EQ(panel->height(), menu.StatusBarHeight);
  EXPECT_EQ(w->height(), RowsHeight(w) + 1 + menu.StatusBarHeight);

  // the rows moved with the bar: a click on the first one runs it
  QPointer<TPopupForm> guard = w;
  QTest::mouseClick(w, Qt::LeftButton, {}, w->RowRect(0).center());
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(menu.PopupWindow(), nullptr);
  QTRY_VERIFY(!guard);
}

TEST_F(MenuPopupUserTest, LongStatusTextWrapsAndTheBarGrows) {
  TUlvekMenuPopup menu;
  menu.StatusBarVisible = true;
  menu.MinWidth = 150;
  const QString longText = QStringLiteral("Choose the output of the safety data sheet for the selected items");
  menu.SetStatusBarText(longText);
  int clicked = -1;
  const QStringList captions = {QStringLiteral("Print"), QStringLiteral("PDF"), QStringLiteral("XLSX")};
  for (int i = 0; i < captions.size(); ++i) menu.Items()->Add(captions[i], [&clicked, i](TMenuItem*) { clicked = i; });

  TPopupForm* w = ShowMenu(menu, 100, 100);
  ASSERT_NE(w, nullptr);
  TStatusPanel* panel = w->StatusPanel();
  ASSERT_NE(panel, nullptr);
  const QFontMetrics fm = StatusMetrics(menu);
  ASSERT_GT(fm.horizontalAdvance(longText), w->width() - 16) << "the text must be wider than the bar";
  EXPECT_TRUE(panel->Wrapped());
  const int wrapped = fm.boundingRect(QRect(0, 0, panel->width() - 16, 100000), Qt::TextWordWrap, longText).height();
  EXPECT_GT(wrapped, fm.height());  // more than one line
  EXPECT_EQ(panel->height(), wrapped + 8);
  EXPECT_EQ(w->ListTop(), panel->height() - 1);
  EXPECT_EQ(w->height(), RowsHeight(w) + 1 + panel->height());
  EXPECT_TRUE(test::SaveScreenshot(w, QStringLiteral("menu-wrapped-status")));

  // a short text: the bar shrinks back, the rows and the window follow
  const int oldHeight = w->height(), oldPanel = panel->height(), oldRowTop = w->RowRect(0).top();
  menu.SetStatusBarText(QStringLiteral("Output"));
  menu.RepaintWindows();
  EXPECT_FALSE(panel->Wrapped());
  EXPECT_EQ(panel->height(), menu.StatusBarHeight);
  const int diff = oldPanel - menu.StatusBarHeight;
  EXPECT_EQ(w->height(), oldHeight - diff);
  EXPECT_EQ(w->RowRect(0).top(), oldRowTop - diff);

  // and longer again
  menu.SetStatusBarText(longText);
  menu.RepaintWindows();
  EXPECT_EQ(panel->height(), oldPanel);
  EXPECT_EQ(w->height(), oldHeight);

  // the user picks the second row with the pointer and confirms with Enter
  QTest::mouseMove(w, w->RowRect(1).center());
  QTRY_COMPARE(w->ItemIndex(), 1);
  QTest::keyClick(w, Qt::Key_Return);
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(menu.PopupWindow(), nullptr);
}

TEST_F(MenuPopupUserTest, StatusTextThatFitsStaysOneLine) {
  TUlvekMenuPopup menu;
  menu.StatusBarVisible = true;
  menu.SetStatusBarText(QStringLiteral("Output"));
  menu.Items()->Add(QStringLiteral("Export to PDF"));
  TPopupForm* w = ShowMenu(menu, 100, 100);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->StatusPanel()->Wrapped());
  EXPECT_EQ(w->StatusPanel()->height(), 23);
  EXPECT_EQ(w->ListTop(), 22);
  EXPECT_EQ(w->height(), RowsHeight(w) + 1 + 23);
  // no status bar: the rows start at 2 with 2 below
  TUlvekMenuPopup plain;
  plain.Items()->Add(QStringLiteral("Export to PDF"));
  TPopupForm* p = ShowMenu(plain, 300, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->StatusPanel(), nullptr);
  EXPECT_EQ(p->ListTop(), 2);
  EXPECT_EQ(p->height(), RowsHeight(p) + 4);
}

// Items of a report menu with a sub-menu two levels deep.
struct TChainMenu {
  TUlvekMenuPopup Menu;
  QStringList Clicked;
  TChainMenu() {
    Menu.StatusBarVisible = true;
    Menu.SetStatusBarText(QStringLiteral("Output"));
    auto log = [this](TMenuItem* m) { Clicked << m->Caption; };
    Menu.Items()->Add(QStringLiteral("Print"), log);
    TMenuItem* more = Menu.Items()->Add(QStringLiteral("More formats"));
    more->Add(QStringLiteral("XLSX"), log);
    more->Add(QStringLiteral("HTML"), log);
    TMenuItem* data = more->Add(QStringLiteral("Data"));
    data->Add(QStringLiteral("XML"), log);
    data->Add(QStringLiteral("JSON"), log);
    Menu.Items()->Add(QStringLiteral("Close"), log);
  }
};

TEST_F(MenuPopupUserTest, PointerOpensTheChainAndEscapeClosesAllOfIt) {
  TChainMenu m;
  QPointer<TPopupForm> top = ShowMenu(m.Menu, 100, 100);
  ASSERT_TRUE(top);
  QTest::mouseMove(top, top->RowRect(1).center());
  QTRY_VERIFY(top->Child());
  QPointer<TPopupForm> formats = top->Child();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(formats));
  EXPECT_EQ(formats->Level(), 1);
  EXPECT_EQ(formats->geometry().left(), top->geometry().right() + 1);  // at the parent's right edge
  EXPECT_EQ(formats->StatusPanel(), nullptr);                          // the bar is the top window's only
  QTest::mouseMove(formats, formats->RowRect(2).center());
  QTRY_VERIFY(formats->Child());
  QPointer<TPopupForm> data = formats->Child();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(data));
  EXPECT_EQ(data->Level(), 2);
  QTest::mouseMove(data, data->RowRect(1).center());
  QTRY_COMPARE(data->ItemIndex(), 1);
  EXPECT_TRUE(test::SaveArtefact(ChainImage(top), QStringLiteral("menu-submenu-chain")));

  // the keys go to the newest window; Escape there ends the whole chain
  ASSERT_EQ(QApplication::activePopupWidget(), data.data());
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  EXPECT_FALSE(data && data->isVisible());
  EXPECT_FALSE(formats && formats->isVisible());
  EXPECT_FALSE(top && top->isVisible());
  EXPECT_EQ(m.Menu.PopupWindow(), nullptr);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  QTRY_VERIFY(!top && !formats && !data);
  EXPECT_TRUE(m.Clicked.isEmpty());
}

TEST_F(MenuPopupUserTest, AnotherRowClosesOnlyTheSubMenu) {
  TChainMenu m;
  QPointer<TPopupForm> top = ShowMenu(m.Menu, 100, 100);
  ASSERT_TRUE(top);
  QTest::mouseMove(top, top->RowRect(1).center());
  QTRY_VERIFY(top->Child());
  QPointer<TPopupForm> formats = top->Child();
  QTest::mouseMove(formats, formats->RowRect(2).center());
  QTRY_VERIFY(formats->Child());
  QPointer<TPopupForm> data = formats->Child();

  // back on "Print" of the top window: the sub-menus go, the top stays
  QTest::mouseMove(top, top->RowRect(0).center());
  QTRY_COMPARE(top->ItemIndex(), 0);
  EXPECT_FALSE(formats && formats->isVisible());
  EXPECT_FALSE(data && data->isVisible());
  EXPECT_EQ(top->Child(), nullptr);
  EXPECT_TRUE(top->isVisible());
  EXPECT_EQ(m.Menu.PopupWindow(), top.data());
  EXPECT_EQ(QApplication::activePopupWidget(), top.data());

  // by keys: Down to "More formats", Enter opens it, Down and Enter pick "HTML"
  QTest::keyClick(top, Qt::Key_Down);
  EXPECT_EQ(top->ItemIndex(), 1);
  QTest::keyClick(top, Qt::Key_Return);
  ASSERT_TRUE(top->Child());
  formats = top->Child();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(formats));
  formats->SetItemIndex(0);
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
  EXPECT_EQ(formats->ItemIndex(), 1);
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
  EXPECT_EQ(m.Clicked, QStringList{QStringLiteral("HTML")});
  EXPECT_FALSE(formats && formats->isVisible());
  EXPECT_FALSE(top && top->isVisible());
  EXPECT_EQ(m.Menu.PopupWindow(), nullptr);
}

TEST_F(MenuPopupUserTest, ClickInTheInnermostWindowRunsTheItemAndClosesTheChain) {
  TChainMenu m;
  QPointer<TPopupForm> top = ShowMenu(m.Menu, 100, 100);
  ASSERT_TRUE(top);
  QTest::mouseMove(top, top->RowRect(1).center());
  QTRY_VERIFY(top->Child());
  QPointer<TPopupForm> formats = top->Child();
  QTest::mouseMove(formats, formats->RowRect(2).center());
  QTRY_VERIFY(formats->Child());
  QPointer<TPopupForm> data = formats->Child();
  QTest::mouseMove(data, data->RowRect(1).center());
  QTRY_COMPARE(data->ItemIndex(), 1);
  QTest::mouseClick(data, Qt::LeftButton, {}, data->RowRect(1).center());
  EXPECT_EQ(m.Clicked, QStringList{QStringLiteral("JSON")});
  EXPECT_FALSE(top && top->isVisible());
  EXPECT_FALSE(formats && formats->isVisible());
  EXPECT_EQ(m.Menu.PopupWindow(), nullptr);
}

TEST_F(MenuPopupUserTest, PressOutsideClosesTheChain) {
  TChainMenu m;
  QPointer<TPopupForm> top = ShowMenu(m.Menu, 100, 100);
  ASSERT_TRUE(top);
  QTest::mouseMove(top, top->RowRect(1).center());
  QTRY_VERIFY(top->Child());
  QPointer<TPopupForm> formats = top->Child();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(formats));
  // a press on the top window's row is inside the chain: nothing closes
  QTest::mousePress(formats, Qt::LeftButton, {}, formats->mapFromGlobal(top->mapToGlobal(top->RowRect(1).center())));
  EXPECT_TRUE(formats->isVisible());
  QTest::mouseRelease(formats, Qt::LeftButton, {}, formats->mapFromGlobal(top->mapToGlobal(top->RowRect(1).center())));
  EXPECT_TRUE(top->isVisible());
  EXPECT_EQ(top->Child(), formats.data());  // the open sub-menu stays
  // the newest window holds the pointer; a press beside every window ends them all
  QTest::mousePress(formats, Qt::LeftButton, {}, formats->mapFromGlobal(QPoint(20, 20)));
  EXPECT_FALSE(formats && formats->isVisible());
  EXPECT_FALSE(top && top->isVisible());
  EXPECT_EQ(m.Menu.PopupWindow(), nullptr);
  EXPECT_TRUE(m.Clicked.isEmpty());
}

TEST_F(MenuPopupUserTest, StandardModeShowsThePlatformMenu) {
  TUlvekMenuPopup menu;
  menu.SetPopupMode(TPopupMode::pmStandard);
  EXPECT_EQ(menu.PopupMode(), TPopupMode::pmStandard);
  QStringList clicked;
  auto log = [&](TMenuItem* m) { clicked << m->Caption; };
  menu.Items()->Add(QStringLiteral("Print"), log)->ShortCut = QStringLiteral("Ctrl+P");
  menu.Items()->Add(QStringLiteral("-"));
  menu.Items()->Add(QStringLiteral("Export to PDF"), log)->Checked = true;
  menu.Items()->Add(QStringLiteral("Disabled"), log)->Enabled = false;
  menu.Items()->Add(QStringLiteral("Hidden"), log)->Visible = false;
  TMenuItem* more = menu.Items()->Add(QStringLiteral("More formats"));
  more->Add(QStringLiteral("XLSX"), log);
  int before = 0;
  menu.BeforePopup = [&] { ++before; };

  menu.Popup(120, 80);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(menu.PopupWindow(), nullptr);
  QPointer<QMenu> q = menu.StandardMenu();
  ASSERT_TRUE(q);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(q));
  EXPECT_EQ(q->pos(), QPoint(120, 80));
  const QList<QAction*> actions = q->actions();
  ASSERT_EQ(actions.size(), 5);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Print\tCtrl+P"));
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), QStringLiteral("Export to PDF"));
  EXPECT_TRUE(actions[2]->isChecked());
  EXPECT_FALSE(actions[3]->isEnabled());
  ASSERT_NE(actions[4]->menu(), nullptr);
  EXPECT_EQ(actions[4]->menu()->actions().size(), 1);
  EXPECT_TRUE(test::SaveScreenshot(q, QStringLiteral("menu-standard")));

  // the user moves down to "Export to PDF" (the separator is passed over) and presses Enter
  QTest::keyClick(q, Qt::Key_Down);
  QTest::keyClick(q, Qt::Key_Down);
  QTest::keyClick(q, Qt::Key_Return);
  EXPECT_EQ(clicked, QStringList{QStringLiteral("Export to PDF")});
  QTRY_VERIFY(!q);
  EXPECT_EQ(menu.StandardMenu(), nullptr);

  // back to the menu's own window
  menu.SetPopupMode(TPopupMode::pmCustom);
  TPopupForm* w = ShowMenu(menu, 120, 80);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(menu.StandardMenu(), nullptr);
}

}  // namespace
}  // namespace ulvek

namespace ulvek {
namespace {

// The columns of a row that hold anything darker than the menu's background.
std::vector<bool> InkColumns(const QImage& image, const QRect& row) {
  std::vector<bool> ink(static_cast<size_t>(image.width()), false);
  for (int x = row.left(); x <= row.right() && x < image.width(); ++x)
    for (int y = row.top() + 2; y < row.bottom() - 1 && y < image.height(); ++y)
      if (qGray(image.pixel(x, y)) < 160) {
        ink[static_cast<size_t>(x)] = true;
        break;
      }
  return ink;
}

int FirstInk(const std::vector<bool>& ink, int from = 0) {
  for (int x = std::max(0, from); x < static_cast<int>(ink.size()); ++x)
    if (ink[static_cast<size_t>(x)]) return x;
  return -1;
}

TEST_F(MenuPopupUserTest, ChecksOfItemsThatKeepTheMenuOpenStandLeftOfTheirCaptions) {
  // a window without images whose items toggle while it stays open (the
  // searched columns of a list): the check mark must not cover the caption
  TUlvekMenuPopup menu;
  for (const char* caption : {"Látka", "Látka", "CAS"}) {
    TMenuItem* item = menu.Items()->Add(QString::fromUtf8(caption));
    item->KeepOpen = true;
  }
  menu.Items()->Item(1)->Checked = true;
  TPopupForm* w = ShowMenu(menu, 200, 200);
  ASSERT_TRUE(w);
  QTest::qWait(20);
  const QImage image = w->grab().toImage();
  test::SaveArtefact(ChainImage(w), "menu_keep_open_checks");
  const std::vector<bool> plain = InkColumns(image, w->RowRect(0)), checked = InkColumns(image, w->RowRect(1));
  const int caption = FirstInk(plain);
  ASSERT_GT(caption, 0) << "the caption was not drawn";
  const int mark = FirstInk(checked);
  ASSERT_GE(mark, 0);
  EXPECT_LT(mark, caption) << "the check mark is not left of the caption";
  // a clear column between the mark and the caption, which starts where an unchecked one does
  bool gap = false;
  for (int x = mark; x < caption; ++x) gap = gap || !checked[static_cast<size_t>(x)];
  EXPECT_TRUE(gap) << "the check mark runs into the caption";
  EXPECT_EQ(FirstInk(checked, caption - 1), caption) << "the checked caption moved";
  // the window is wide enough for the caption after the check column
  const QFontMetrics fm(menu.Font);
  EXPECT_GE(w->RowRect(2).width(), caption + fm.horizontalAdvance("CAS"));
  menu.CloseWindows();
}

}  // namespace
}  // namespace ulvek
