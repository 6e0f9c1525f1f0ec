#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QToolButton>

#include "controls/UlvekEdit.h"
#include "data/DateUtils.h"
#include "tests/controls/WidgetEvents.h"

namespace ulvek {
namespace {

using T = TEditControlType;

void TypeText(QWidget* w, const QString& keys) {
  for (QChar c : keys) {
    QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &e);
  }
}

void Leave(QWidget* w) {
  QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(w, &e);
}

struct Errors {
  std::vector<std::pair<TEditError, QString>> List;
  void Attach(TUlvekEdit& edit) {
    edit.onError = [this](TUlvekEdit*, const QString& m, TEditError c) { List.emplace_back(c, m); };
  }
};

TEST(UlvekEditTest, TypedDateGetsPointsAndFormatsOnExitInEitherFormat) {
  for (const auto& fs : {CzechFormatSettings(), EnglishFormatSettings()}) {
    QWidget host;
    TUlvekEdit edit(&host);
    edit.SetFormatSettings(fs);
    edit.SetEditType(T::AEDate);
    TypeText(&edit, QStringLiteral("1205"));
    EXPECT_EQ(edit.text(), QStringLiteral("12.05."));
    TypeText(&edit, QStringLiteral("2024"));
    EXPECT_EQ(edit.text(), QStringLiteral("12.05.2024"));
    Leave(&edit);
    EXPECT_EQ(edit.text(), FormatDate(QDate(2024, 5, 12), fs));
    EXPECT_EQ(edit.Date(), QDate(2024, 5, 12));
    EXPECT_TRUE(edit.Modified());
  }
}

TEST(UlvekEditTest, BadInputEndsInOnErrorAndKeepsTheText) {
  QWidget host;
  TUlvekEdit edit(&host);
  Errors errors;
  errors.Attach(edit);
  edit.SetFormatSettings(CzechFormatSettings());
  edit.SetEditType(T::AEDate);
  edit.setText(QStringLiteral("31.02.2024"));
  Leave(&edit);
  ASSERT_EQ(errors.List.size(), 1u);
  EXPECT_EQ(errors.List[0].first, TEditError::ErrEditDate);
  EXPECT_EQ(edit.text(), QStringLiteral("31.02.2024"));

  edit.SetEditType(T::AEFloat);
  edit.setText(QStringLiteral("1,5,3"));
  Leave(&edit);
  ASSERT_EQ(errors.List.size(), 2u);
  EXPECT_EQ(errors.List[1].first, TEditError::ErrEditFloat);
  EXPECT_EQ(edit.text(), QStringLiteral("1,5,3"));
}

TEST(UlvekEditTest, PasteCutsToMaxLengthAndReports) {
  QWidget host;
  TUlvekEdit edit(&host);
  Errors errors;
  errors.Attach(edit);
  edit.Setup().MaxLength = 20;
  QApplication::clipboard()->setText(QString(30, QLatin1Char('a')) + QStringLiteral("\nsecond"));
  edit.PasteFromClipboard();
  EXPECT_EQ(edit.text(), QString(20, QLatin1Char('a')));
  ASSERT_EQ(errors.List.size(), 1u);
  EXPECT_EQ(errors.List[0].first, TEditError::ErrPasteLength);
  EXPECT_TRUE(errors.List[0].second.endsWith(QStringLiteral("(30/20)")));
  // the form may rewrite the pasted text
  edit.clear();
  edit.OnPaste = [](TUlvekEdit*, QString& t) { t = t.toUpper(); };
  QApplication::clipboard()->setText(QStringLiteral("abc"));
  edit.PasteFromClipboard();
  EXPECT_EQ(edit.text(), QStringLiteral("ABC"));
  // the paste shortcut goes the same way
  edit.SetEditType(T::AEInteger);
  edit.clear();
  QApplication::clipboard()->setText(QStringLiteral("12a"));
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
  QApplication::sendEvent(&edit, &paste);
  EXPECT_EQ(edit.text(), QString());
  EXPECT_EQ(errors.List.back().first, TEditError::ErrEditFloat);
}

TEST(UlvekEditTest, RangeEditCorrectsOnExit) {
  QWidget host;
  TUlvekEdit edit(&host);
  Errors errors;
  errors.Attach(edit);
  edit.SetFormatSettings(CzechFormatSettings());
  edit.SetEditType(T::AEExtendedFloat);
  TypeText(&edit, QStringLiteral("1.5-3"));
  EXPECT_EQ(edit.text(), QStringLiteral("1.5-3"));
  Leave(&edit);
  EXPECT_EQ(edit.text(), QStringLiteral("1,5 - 3"));
  EXPECT_TRUE(errors.List.empty());
  edit.clear();
  TypeText(&edit, QStringLiteral("-"));  // refused: no leading minus
  EXPECT_EQ(edit.text(), QString());
}

TEST(UlvekEditTest, SpinAndKeys) {
  QWidget host;
  TUlvekEdit edit(&host);
  edit.SetEditType(T::AESpin);
  EXPECT_EQ(edit.text(), QStringLiteral("0"));
  ASSERT_NE(edit.SpinUp(), nullptr);
  edit.setText(QStringLiteral("100"));
  test::Key(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.text(), QStringLiteral("100"));
  edit.SpinUp()->click();
  EXPECT_EQ(edit.text(), QStringLiteral("100"));
  test::Key(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.text(), QStringLiteral("99"));
  edit.setText(QStringLiteral("100"));
  edit.setCursorPosition(3);
  TypeText(&edit, QStringLiteral("0"));
  EXPECT_EQ(edit.text(), QStringLiteral("100"));
}

TEST(UlvekEditTest, ButtonShortcutAndPassword) {
  QWidget host;
  TUlvekEdit edit(&host);
  int clicks = 0;
  edit.OnRightButtonClick = [&](TButtonedEdit2*) { ++clicks; };
  edit.SetEditType(T::AEButton);
  edit.setText(QStringLiteral("picked"));
  TypeText(&edit, QStringLiteral(" "));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit.text(), QStringLiteral("picked"));
  test::Key(&edit, Qt::Key_Delete);
  EXPECT_EQ(edit.text(), QString());
  EXPECT_TRUE(edit.RightButton()->Visible());

  edit.SetEditType(T::AEPassword);
  EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
  host.resize(200, 40);
  edit.setGeometry(0, 0, 150, 21);
  host.show();
  QWidget* glyph = edit.RightButton()->Glyph;
  ASSERT_TRUE(glyph->isVisible());
  test::Click(glyph, QPoint(3, 3));
  EXPECT_EQ(edit.echoMode(), QLineEdit::Normal);
  EXPECT_EQ(clicks, 1);  // the edit handles its own password button
}

TEST(UlvekEditTest, EnterMovesTheFocusUnlessTheFormKeepsIt) {
  QWidget host;
  TUlvekEdit a(&host), b(&host);
  a.setGeometry(0, 0, 100, 21);
  b.setGeometry(0, 30, 100, 21);
  host.show();
  QApplication::setActiveWindow(&host);
  a.setFocus();
  QApplication::processEvents();
  if (!a.hasFocus()) GTEST_SKIP() << "no focus on this platform";
  int seen = 0;
  a.OnKeyDown = [&](TUlvekEdit*, int& key) {
    ++seen;
    key = 0;
  };
  test::Key(&a, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(a.hasFocus());
  a.OnKeyDown = nullptr;
  test::Key(&a, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(b.hasFocus());
}

TEST(UlvekEditTest, GlyphSizeFollowsThePPI) {
  EXPECT_EQ(TUlvekEdit::GlyphSize(16, false, 21, 144), QSize(33, 26));
  EXPECT_EQ(TUlvekEdit::GlyphSize(16, false, 21, 96), QSize(22, 17));
  EXPECT_EQ(TUlvekEdit::GlyphSize(16, false, 20, 96), QSize(22, 15));
  EXPECT_EQ(TUlvekEdit::GlyphSize(8, true, 24, 96), QSize(14, 20));  // 12 counts as 14
}

TEST(UlvekEditTest, LabelFollowsAndTurnsRed) {
  QWidget host;
  TUlvekEdit edit(&host);
  edit.LabelCaption()->setText(QStringLiteral("Name"));
  edit.setGeometry(10, 40, 100, 21);
  edit.SetLabelSpacing(3);
  const QLabel* l = edit.LabelCaption();
  EXPECT_EQ(l->x(), 10);
  EXPECT_EQ(l->y() + l->height() + 3, 40);
  edit.SetLabelPosition(TLabelPosition::lpLeft);
  EXPECT_EQ(l->x() + l->width() + 3, 10);
  edit.SetModified(true);
  EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  edit.setEnabled(false);
  EXPECT_TRUE(l->font().italic());
}

}  // namespace
}  // namespace ulvek

namespace ulvek {
namespace {

TEST(UlvekEditTest, LongTextPopupShowsForWideTexts) {
  const struct {
    const char* Text;
    int TextWidth, Area, Left, Right;
    bool Force, Fits;
  } cases[] = {{"  ", 500, 10, 0, 0, true, true},  {"abc", 30, 100, 3, 2, false, true},
               {"abc", 30, 100, 3, 2, true, false}, {"abc", 104, 100, 6, 2, false, true},
               {"abc", 110, 100, 3, 6, false, false}, {"abc", 114, 100, 6, 6, false, true}};
  for (const auto& c : cases)
    EXPECT_EQ(TUlvekEdit::TextFits(QString::fromUtf8(c.Text), c.TextWidth, c.Area, c.Left, c.Right, c.Force), c.Fits)
        << c.TextWidth;
  QWidget host;
  TUlvekEdit edit(&host);
  edit.setGeometry(0, 0, 60, 21);
  edit.ShowEnhancedContent = true;
  host.show();
  edit.setText(QStringLiteral("a long name of a mixture that never fits"));
  edit.OnShowEnhancedText = [](TUlvekEdit*, QString& t) { t += QStringLiteral(" (2)"); };
  edit.UpdateEnhancedContent();
  ASSERT_NE(edit.EnhancedPopup(), nullptr);
  EXPECT_TRUE(edit.EnhancedPopup()->isVisible());
  edit.setText(QStringLiteral("ab"));
  edit.UpdateEnhancedContent();
  EXPECT_FALSE(edit.EnhancedPopup()->isVisible());
}

}  // namespace
}  // namespace ulvek
