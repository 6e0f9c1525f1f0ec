/*
 * Drives TUlvekEdit through Qt key, mouse, focus and input method events and checks its text, its
 * error reports and its label and buttons. Typing goes in as synthetic key presses, while the
 * rules applied on exit need real window focus, so FocusIn activates the window first and Leave
 * then moves the focus to a sibling control. Reported errors are collected through the onError
 * callback into a list that keeps growing within a test, so later checks count from the earlier
 * ones. The selection clipboard is replaced through TSeamOverride, which has to be in place before
 * a middle click reads it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "controls/Dpi.h"
#include "controls/UlvekEdit.h"
#include "data/numbers/DateUtils.h"
#include "platform/SeamOverride.h"
#include "tests/controls/WidgetEvents.h"
#include "tests/support/Artefacts.h"

namespace ulvek {
namespace {

using T = TEditControlType;

// Sends one press per character with key code 0, so that only the event's text tells the edit what
// was typed. sendEvent delivers at once and to the given widget whatever has the focus, so the
// text can be checked straight after the call.
void TypeText(QWidget* w, const QString& keys) {
  for (QChar c : keys) {
    QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &e);
  }
}

// Shows the window of a widget, makes it the active window and focuses the widget.
bool FocusIn(QWidget* w) {
  QWidget* window = w->window();
  window->show();
  QApplication::setActiveWindow(window);
  window->activateWindow();
  // A widget has focus only while its window is active, and activation may arrive later from the
  // window system. Without the wait setFocus could come too early and hasFocus would return false.
  if (!QTest::qWaitForWindowActive(window)) return false;
  w->setFocus(Qt::MouseFocusReason);
  return w->hasFocus();
}

// Leaves the field as the user does: the focus goes to another control of
// the same window (one is added when the window has none).
void Leave(QWidget* w) {
  QWidget* window = w->window();
  // The extra control is looked up by object name, so a second Leave in the same test reuses the
  // one added by the first.
  auto* next = window->findChild<QLineEdit*>(QStringLiteral("next"), Qt::FindDirectChildrenOnly);
  if (!next) {
    next = new QLineEdit(window);
    next->setObjectName(QStringLiteral("next"));
    next->setGeometry(0, 120, 60, 21);
  }
  // The field must hold the focus before it can lose it; otherwise no focus-out event reaches it
  // and no exit rule runs. The assertion returns from this helper only, so the calling test goes
  // on with the failure recorded.
  if (!w->hasFocus()) {
    ASSERT_TRUE(FocusIn(w)) << "no window focus on this platform";
  }
  // A child added to a window that is already visible stays hidden until it is shown, and a hidden
  // widget cannot take the focus.
  next->show();
  next->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(next->hasFocus());
}

// Keeps reports in order of arrival. The callback holds a pointer to this object, so after Attach
// it must stay at its address for as long as the edit can report.
struct Errors {
  std::vector<std::pair<TEditError, QString>> List;
  void Attach(TUlvekEdit& edit) {
    edit.onError = [this](TUlvekEdit*, const QString& m, TEditError c) { List.emplace_back(c, m); };
  }
};

// The points come while typing: 1205 becomes "12.05." at the fourth digit, and 2024 completes it.
// They are the same under both settings; only leaving the field rewrites the text in the format of
// the settings.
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
  // February has no 31st day, so the text has the right shape but is no date. It must survive the
  // exit so that the user can correct it.
  edit.setText(QStringLiteral("31.02.2024"));
  Leave(&edit);
  ASSERT_EQ(errors.List.size(), 1u);
  EXPECT_EQ(errors.List[0].first, TEditError::ErrEditDate);
  EXPECT_EQ(edit.text(), QStringLiteral("31.02.2024"));

  edit.SetEditType(T::AEFloat);
  // Two decimal commas cannot form one number under the Czech settings. The list still holds the
  // date error, hence the expected size of 2.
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
  // The clipboard holds 37 characters, but the message counts 30 against 20: the second line is
  // dropped before the length is measured, and only then is the text cut.
  QApplication::clipboard()->setText(QString(30, QLatin1Char('a')) + QStringLiteral("\nsecond"));
  edit.PasteFromClipboard();
  EXPECT_EQ(edit.text(), QString(20, QLatin1Char('a')));
  ASSERT_EQ(errors.List.size(), 1u);
  EXPECT_EQ(errors.List[0].first, TEditError::ErrPasteLength);
  EXPECT_TRUE(errors.List[0].second.endsWith(QStringLiteral("(30/20)")));
  // the form may rewrite the pasted text
  edit.clear();
  // The handler gets the text by reference, and what it leaves there is what the edit inserts.
  edit.OnPaste = [](TUlvekEdit*, QString& t) { t = t.toUpper(); };
  QApplication::clipboard()->setText(QStringLiteral("abc"));
  edit.PasteFromClipboard();
  EXPECT_EQ(edit.text(), QStringLiteral("ABC"));
  // the paste shortcut goes the same way
  edit.SetEditType(T::AEInteger);
  edit.clear();
  // A number field refuses the text as a whole instead of keeping the leading 12. An integer field
  // reports this with the same code as a float field.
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
  // The typed point and the bare hyphen stay as they are until the exit, which turns 1.5-3 into
  // "1,5 - 3" with the Czech comma and spaces, and reports no error.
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
  // Choosing the spin type is enough to put 0 into an empty field.
  edit.SetEditType(T::AESpin);
  EXPECT_EQ(edit.text(), QStringLiteral("0"));
  ASSERT_NE(edit.SpinUp(), nullptr);
  // 100 is the upper limit here: neither the Up key nor the button goes past it, while Down still
  // steps to 99.
  edit.setText(QStringLiteral("100"));
  test::Key(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.text(), QStringLiteral("100"));
  edit.SpinUp()->click();
  EXPECT_EQ(edit.text(), QStringLiteral("100"));
  test::Key(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.text(), QStringLiteral("99"));
  edit.setText(QStringLiteral("100"));
  // With the cursor at the end another 0 would make 1000, which is over the limit, so the key
  // press is refused and 100 stays.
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
  // In a button edit the space bar presses the button and is not inserted into the text.
  TypeText(&edit, QStringLiteral(" "));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit.text(), QStringLiteral("picked"));
  // setText leaves the cursor at the end, where Delete would normally remove nothing, so an empty
  // result shows that the key clears the whole field.
  test::Key(&edit, Qt::Key_Delete);
  EXPECT_EQ(edit.text(), QString());
  EXPECT_TRUE(edit.RightButton()->Visible());

  edit.SetEditType(T::AEPassword);
  EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
  host.resize(200, 40);
  edit.setGeometry(0, 0, 150, 21);
  // The glyph counts as visible only once its window is shown, and the click needs the geometry
  // set above.
  host.show();
  QWidget* glyph = edit.RightButton()->Glyph;
  ASSERT_TRUE(glyph->isVisible());
  // OnRightButtonClick is still attached from the first half, so an unchanged count of 1 shows
  // that the password button switches the echo mode without calling the form.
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
  // The handler gets the key by reference; setting it to 0 swallows Enter, so the focus stays.
  a.OnKeyDown = [&](TUlvekEdit*, int& key) {
    ++seen;
    key = 0;
  };
  test::Key(&a, Qt::Key_Return);
  // Lets a queued focus change run before the check, which could otherwise pass merely because the
  // move was still pending.
  QApplication::processEvents();
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(a.hasFocus());
  a.OnKeyDown = nullptr;
  test::Key(&a, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(b.hasFocus());
}

// From 96 to 144 PPI both sides grow by half: 22 becomes 33, and 17 becomes 25.5, rounded up to
// 26. The height does not follow the edit one to one: an edit of 20 instead of 21 gives 15 instead
// of 17.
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
  // The spacing lies between the bottom of the label and the top of the edit, so with 3 the label
  // ends at 37.
  EXPECT_EQ(l->y() + l->height() + 3, 40);
  edit.SetLabelPosition(TLabelPosition::lpLeft);
  // On the left the same spacing fixes the label's right edge at 7; its x may well be negative, as
  // the edit starts at 10.
  EXPECT_EQ(l->x() + l->width() + 3, 10);
  edit.SetModified(true);
  EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  edit.setEnabled(false);
  EXPECT_TRUE(l->font().italic());
}

// A label put off until its first use is made as the one made with the edit
// would be by then: its buddy, its place above the edit (stacked right above
// it), its colours, the italic of a disabled edit, shown with its window.
TEST(UlvekEditTest, ALabelPutOffIsMadeAsALabelMadeWithTheEditWouldBe) {
  using M = TUlvekEdit::TLabelMaking;
  struct Case {
    M Making;
    bool Disabled;
  };
  for (const Case c :
       {Case{M::WithEdit, false}, Case{M::OnFirstUse, false}, Case{M::WithEdit, true}, Case{M::OnFirstUse, true}}) {
    SCOPED_TRACE(testing::Message() << "put off " << (c.Making == M::OnFirstUse) << ", disabled " << c.Disabled);
    QWidget host;
    host.resize(240, 120);
    auto* edit = new TUlvekEdit(&host, c.Making);
    // Created after the edit and therefore stacked above it. A late label that was simply appended
    // would land at index 2 behind this control, and the index check below would fail.
    auto* after = new QLineEdit(&host);
    after->setGeometry(10, 80, 100, 21);
    EXPECT_EQ(host.findChildren<TMYBoundLabel*>().isEmpty(), c.Making == M::OnFirstUse);
    // These setters run while a postponed label does not exist yet. They must not create it, and
    // their values have to be there once it is made.
    edit->setGeometry(10, 40, 100, 21);
    edit->SetLabelColor(RGBColor(0, 0, 128));
    edit->SetLabelDisabledColor(RGBColor(0, 128, 0));
    edit->SetModified(true);
    if (c.Disabled) edit->setEnabled(false);
    // MadeLabelCaption only looks, while LabelCaption creates the label when it is missing, so
    // this check has to come before the first LabelCaption call.
    EXPECT_EQ(edit->MadeLabelCaption() == nullptr, c.Making == M::OnFirstUse);
    TMYBoundLabel* label = edit->LabelCaption();
    ASSERT_TRUE(label);
    EXPECT_EQ(edit->MadeLabelCaption(), label);
    EXPECT_EQ(edit->LabelCaption(), label) << "made once";
    label->setText(QStringLiteral("Název"));
    EXPECT_EQ(label->buddy(), edit);
    EXPECT_EQ(label->parentWidget(), &host);
    EXPECT_EQ(host.children().indexOf(label), host.children().indexOf(edit) + 1);
    // Red wins over the label colour set above because the edit was marked as modified before a
    // postponed label was made.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0)) << "the modified colour";
    EXPECT_EQ(label->DisabledColor, RGBColor(0, 128, 0));
    EXPECT_EQ(label->font().italic(), c.Disabled);
    EXPECT_EQ(label->isEnabled(), !c.Disabled);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->x(), 10);
    // No spacing was set in this test, so the 3 is the edit's default.
    EXPECT_EQ(label->y() + label->height() + 3, 40);
  }
}

}  // namespace
}  // namespace ulvek

namespace ulvek {
namespace {

TEST(UlvekEditTest, LongTextPopupShowsForWideTexts) {
  // Blank text fits even when forced, while force makes "abc" not fit although 30 is well below
  // 100. The margins also count: 104 fits into 100 with a left margin of 6, but 110 does not with
  // 3 and 6. They are not merely added, since 114 fits with 6 and 6, although the sum is 112.
  const struct {
    const char* Text;
    int TextWidth, Area, Left, Right;
    bool Force, Fits;
  } cases[] = {{"  ", 500, 10, 0, 0, true, true},     {"abc", 30, 100, 3, 2, false, true},
               {"abc", 30, 100, 3, 2, true, false},   {"abc", 104, 100, 6, 2, false, true},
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
  // The handler may change the text for the popup through the reference, here by appending to it.
  edit.OnShowEnhancedText = [](TUlvekEdit*, QString& t) { t += QStringLiteral(" (2)"); };
  edit.UpdateEnhancedContent();
  ASSERT_NE(edit.EnhancedPopup(), nullptr);
  EXPECT_TRUE(edit.EnhancedPopup()->isVisible());
  // A short text hides the popup but does not delete it, so EnhancedPopup can still be used
  // afterwards.
  edit.setText(QStringLiteral("ab"));
  edit.UpdateEnhancedContent();
  EXPECT_FALSE(edit.EnhancedPopup()->isVisible());
}

}  // namespace
}  // namespace ulvek

namespace ulvek {
namespace {

using T = TEditControlType;

// An edit with a caption, a second control and an error list, in a shown window.
struct EditWindow {
  // Declared first because members are built in this order and the two controls need it as their
  // parent; it also deletes them. Edit is created before Other, which makes Other the next stop
  // for Tab.
  QWidget Window;
  TUlvekEdit* Edit = new TUlvekEdit(&Window);
  QLineEdit* Other = new QLineEdit(&Window);
  Errors Reported;
  explicit EditWindow(T type, const char* caption = "Amount") {
    Window.resize(260, 120);
    Edit->setGeometry(10, 30, 150, 21);
    Other->setGeometry(10, 80, 150, 21);
    Edit->SetFormatSettings(CzechFormatSettings());
    Edit->SetEditType(type);
    // Choosing a type may fill in a text, as the spin type does with 0, so the field is emptied
    // only after that.
    Edit->setText(QString());
    Edit->LabelCaption()->setText(QString::fromUtf8(caption));
    // Attached last, so the list holds only what happens after the setup.
    Reported.Attach(*Edit);
  }
};

TEST(UlvekEditFocusTest, ExitRulesWaitForFocusOnAnotherControlOfTheWindow) {
  // On a real exit an empty number field becomes 0 and an empty date field becomes today's date.
  // That makes a rule that runs too early visible in the text.
  const struct {
    T Type;
    QString AfterExit;
  } cases[] = {{T::AEInteger, QStringLiteral("0")},
               {T::AEFloat, QStringLiteral("0")},
               {T::AEDate, FormatDate(QDate::currentDate(), CzechFormatSettings())}};
  for (const auto& c : cases) {
    SCOPED_TRACE(EditTypeName(c.Type));
    EditWindow f(c.Type);
    // Has no parent and is thus a window of its own, so moving the focus here is a switch of
    // windows and not an exit from the field.
    QWidget elsewhere;
    elsewhere.resize(100, 60);
    auto* field = new QLineEdit(&elsewhere);
    ASSERT_TRUE(FocusIn(f.Edit)) << "no window focus on this platform";

    // switching to another window and back leaves the empty field alone
    ASSERT_TRUE(FocusIn(field));
    EXPECT_EQ(f.Edit->text(), QString());
    ASSERT_TRUE(FocusIn(f.Edit));
    EXPECT_EQ(f.Edit->text(), QString());

    // so does a menu opened over it
    QMenu menu;
    menu.addAction(QStringLiteral("Copy all"));
    // popup returns at once, unlike exec, so the field can be checked while the menu is still
    // open.
    menu.popup(f.Edit->mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_EQ(f.Edit->text(), QString());
    QTest::keyClick(&menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu.isVisible());
    EXPECT_EQ(f.Edit->text(), QString());

    // Tab to the next control is the exit
    f.Edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(f.Edit, Qt::Key_Tab);
    EXPECT_TRUE(f.Other->hasFocus());
    EXPECT_EQ(f.Edit->text(), c.AfterExit);
    EXPECT_TRUE(f.Reported.List.empty());
  }
}

// A form whose error handler must never run once its destructor has begun.
class DyingForm : public QWidget {
 public:
  // The counters are captured by reference and belong to the test, so they can still be written
  // and read while the form is being destroyed and after it.
  explicit DyingForm(int& calls, int& afterDeath) : Edit(new TUlvekEdit(this)), Other(new QLineEdit(this)) {
    resize(200, 100);
    Other->move(0, 40);
    Edit->SetEditType(T::AEDate);
    Edit->onError = [this, &calls, &afterDeath](TUlvekEdit*, const QString&, TEditError) {
      ++calls;
      if (!Alive) ++afterDeath;
    };
  }
  // This body runs before the QWidget base deletes the child controls, so a report raised by the
  // edit during its own destruction finds Alive false and counts in afterDeath.
  ~DyingForm() override { Alive = false; }
  TUlvekEdit* Edit;
  QLineEdit* Other;
  bool Alive = true;
};

TEST(UlvekEditFocusTest, NothingRunsWhileTheWindowIsDestroyed) {
  int calls = 0, afterDeath = 0;
  auto* form = new DyingForm(calls, afterDeath);
  ASSERT_TRUE(FocusIn(form->Edit)) << "no window focus on this platform";
  form->Edit->setText(QStringLiteral("31.02.2024"));  // no such day
  // The edit still has the focus and holds a bad date, so the destruction takes the focus from it
  // just when an exit check would have something to report.
  delete form;
  // Runs events that are still queued, so a check postponed past the destruction would show up in
  // the counters as well.
  QApplication::processEvents();
  EXPECT_EQ(afterDeath, 0);
  EXPECT_EQ(calls, 0);

  // while alive, the same field reports on exit
  DyingForm alive(calls, afterDeath);
  ASSERT_TRUE(FocusIn(alive.Edit));
  alive.Edit->setText(QStringLiteral("31.02.2024"));
  // The counter goes from 0 to 1, which proves that the handler is connected and that the zeros
  // above do not come from a date nobody checked.
  alive.Other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(calls, 1);
}

// A selection clipboard for platforms without one (the offscreen tests).
class FakeSelection final : public ISelectionClipboard {
 public:
  // Returns a value even when the string is empty, which is different from the nullopt that stands
  // for having no selection clipboard.
  std::optional<QString> Text() override { return Selected; }
  QString Selected;
};

// The ways text comes in from outside the keyboard.
enum class InsertPath { Shortcut, ContextMenu, InputMethod, MiddleClick };

// The middle click gets its text through the overridden seam, so the selection passed in must be
// the object the test has installed. A failed assertion leaves only this helper, not the test.
void InsertFromOutside(TUlvekEdit* edit, InsertPath path, const QString& text, FakeSelection& selection) {
  switch (path) {
    case InsertPath::Shortcut:
      QApplication::clipboard()->setText(text);
      QTest::keySequence(edit, QKeySequence::Paste);
      break;
    case InsertPath::ContextMenu: {
      QApplication::clipboard()->setText(text);
      QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(edit, &open);
      // The menu opens without blocking, so it is already the active popup when sendEvent returns.
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr) << "no context menu";
      ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
      QAction* paste = nullptr;
      // Only the start is compared because Qt may append the shortcut to the action text, and tr
      // in the context of QLineEdit yields the same translation as the menu.
      for (QAction* a : menu->actions())
        if (a->text().startsWith(QLineEdit::tr("&Paste"))) paste = a;
      ASSERT_NE(paste, nullptr);
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
      QTRY_VERIFY(!menu->isVisible());
      break;
    }
    case InsertPath::InputMethod: {
      // A commit string without any preedit text is how an input method hands over finished text;
      // no key press is involved.
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QApplication::sendEvent(edit, &commit);
      break;
    }
    case InsertPath::MiddleClick:
      selection.Selected = text;
      QTest::mouseClick(edit, Qt::MiddleButton, {}, QPoint(5, 5));
      break;
  }
}

TEST(UlvekEditPasteTest, EveryWayInGoesThroughThePasteRules) {
  const InsertPath paths[] = {InsertPath::Shortcut, InsertPath::ContextMenu, InsertPath::InputMethod,
                              InsertPath::MiddleClick};
  for (InsertPath path : paths) {
    SCOPED_TRACE(static_cast<int>(path));
    auto selection = std::make_shared<FakeSelection>();
    // Shares ownership of the fake, so the test can still change its text. The guard is declared
    // before the window and is therefore released only after the edit is gone.
    TSeamOverride<ISelectionClipboard> selectionGuard(selection);
    EditWindow f(T::AEInteger);
    ASSERT_TRUE(FocusIn(f.Edit)) << "no window focus on this platform";
    // a number field refuses a text that is no number
    InsertFromOutside(f.Edit, path, QStringLiteral("12a"), *selection);
    EXPECT_EQ(f.Edit->text(), QString());
    ASSERT_EQ(f.Reported.List.size(), 1u);
    EXPECT_EQ(f.Reported.List[0].first, TEditError::ErrEditFloat);
    // a second line is dropped
    InsertFromOutside(f.Edit, path, QStringLiteral("42\n7"), *selection);
    // Only 42 goes in, and without a report: the next size check expects 2, one for "12a" and one
    // for the cut text.
    EXPECT_EQ(f.Edit->text(), QStringLiteral("42"));
    EXPECT_TRUE(f.Edit->Modified());
    // and a text longer than the edit's limit is cut with a report
    f.Edit->SetEditType(T::AEText);
    f.Edit->clear();
    // The limit is set through setMaxLength here and not through Setup. The message (8/5) shows
    // that the paste rules saw all 8 characters before the cut.
    f.Edit->setMaxLength(5);
    InsertFromOutside(f.Edit, path, QStringLiteral("abcdefgh"), *selection);
    EXPECT_EQ(f.Edit->text(), QStringLiteral("abcde"));
    ASSERT_EQ(f.Reported.List.size(), 2u);
    EXPECT_EQ(f.Reported.List[1].first, TEditError::ErrPasteLength);
    EXPECT_TRUE(f.Reported.List[1].second.endsWith(QStringLiteral("(8/5)"))) << f.Reported.List[1].second.toStdString();
  }
}

// A platform without a selection clipboard pastes nothing on a middle click.
class NoSelection final : public ISelectionClipboard {
 public:
  // With nullopt the edit has nothing to paste and must leave the text and the error list alone.
  std::optional<QString> Text() override { return std::nullopt; }
};

TEST(UlvekEditPasteTest, MiddleClickWithoutSelectionClipboardInsertsNothing) {
  TSeamOverride<ISelectionClipboard> guard(std::make_shared<NoSelection>());
  EditWindow f(T::AEText);
  ASSERT_TRUE(FocusIn(f.Edit)) << "no window focus on this platform";
  f.Edit->setText(QStringLiteral("kept"));
  // The ordinary clipboard is filled on purpose: if the middle click fell back to it, its text
  // would appear in the field.
  QApplication::clipboard()->setText(QStringLiteral("clipboard"));
  QTest::mouseClick(f.Edit, Qt::MiddleButton, {}, QPoint(5, 5));
  EXPECT_EQ(f.Edit->text(), QStringLiteral("kept"));
  EXPECT_TRUE(f.Reported.List.empty());
}

TEST(UlvekEditPasteTest, MaxLengthIsTheLengthThePasteRulesCutTo) {
  EditWindow f(T::AEText);
  f.Edit->setMaxLength(20);
  ASSERT_TRUE(FocusIn(f.Edit)) << "no window focus on this platform";
  QApplication::clipboard()->setText(QString(30, QLatin1Char('x')));
  QTest::keySequence(f.Edit, QKeySequence::Paste);
  EXPECT_EQ(f.Edit->text(), QString(20, QLatin1Char('x')));
  ASSERT_EQ(f.Reported.List.size(), 1u);
  EXPECT_EQ(f.Reported.List[0].first, TEditError::ErrPasteLength);
  EXPECT_TRUE(f.Reported.List[0].second.endsWith(QStringLiteral("(30/20)")));
}

TEST(UlvekEditFocusTest, RangeMessagesNameTheField) {
  // 3-1 has its bounds reversed, and the message ends with them as 1 < 3. With the limits 15 and
  // -5 set below, 16 is too high and -6 too low, and the two are reported with different codes.
  const struct {
    T Type;
    const char* Typed;
    TEditError Code;
    const char* Ending;
  } cases[] = {{T::AEExtendedFloat, "3-1", TEditError::ErrInvalidRange, "1 < 3"},
               {T::AEExtendedFloatNegative, "16", TEditError::ErrLimitrange, "16"},
               {T::AEExtendedFloatNegative, "-6", TEditError::ErrInvalidRange, "-6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    EditWindow f(c.Type, "pH value");
    f.Edit->SetFloatRange(2, 2, false, 15, -5);
    ASSERT_TRUE(FocusIn(f.Edit)) << "no window focus on this platform";
    QTest::keyClicks(f.Edit, QString::fromUtf8(c.Typed));
    QTest::keyClick(f.Edit, Qt::Key_Tab);
    ASSERT_EQ(f.Reported.List.size(), 1u);
    EXPECT_EQ(f.Reported.List[0].first, c.Code);
    const QString m = f.Reported.List[0].second;
    // The caption of the label forms the first line of the message, so the user can tell which
    // field is meant.
    EXPECT_TRUE(m.startsWith(QStringLiteral("pH value\r\n"))) << m.toStdString();
    EXPECT_TRUE(m.endsWith(QString::fromUtf8(c.Ending))) << m.toStdString();
  }
}

TEST(UlvekEditLookTest, LabelParentLeftFlatFontGlyphsAndButtons) {
  QWidget host;
  host.resize(300, 120);
  auto* edit = new TUlvekEdit(&host);
  edit->LabelCaption()->setText(QStringLiteral("Name"));
  host.show();
  edit->setGeometry(120, 40, 120, 21);
  edit->SetLabelPosition(TLabelPosition::lpLeft);
  const QLabel* label = edit->LabelCaption();
  EXPECT_EQ(label->x() + label->width() + 3, 120);
  // a fixed left edge takes effect when the label is placed next
  edit->SetLabelParentLeft(8);
  EXPECT_EQ(edit->LabelParentLeft(), 8);
  edit->move(130, 40);
  EXPECT_EQ(label->x(), 8);
  // Hiding the edit drops the fixed left edge, which then reads as 0.
  edit->hide();
  EXPECT_EQ(edit->LabelParentLeft(), 0);
  edit->show();

  // flat is cleared by an enabled change
  edit->SetFlat(true);
  EXPECT_TRUE(edit->Flat());
  edit->setEnabled(false);
  EXPECT_FALSE(edit->Flat());
  edit->setEnabled(true);

  // font glyphs sit at the type's offsets, pictures in the middle of the button
  edit->SetEditType(T::AEDate);
  QWidget* glyph = edit->RightButton()->Glyph;
  ASSERT_TRUE(glyph->isVisible());
  // Returns the smallest rectangle around the pixels that differ from the top left one, which is
  // taken as the background. An image of a single colour gives an empty rectangle, which the
  // assertions below rule out.
  const auto inkBox = [](const QImage& img) {
    QRect box;
    const QColor bg = img.pixelColor(0, 0);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, y) != bg) box |= QRect(x, y, 1, 1);
    return box;
  };
  EXPECT_FALSE(edit->UseFontForImage());
  const QRect picture = inkBox(glyph->grab().toImage());
  edit->SetUseFontForImage(true);
  const QRect font = inkBox(glyph->grab().toImage());
  ASSERT_FALSE(picture.isEmpty());
  ASSERT_FALSE(font.isEmpty());
  // A picture may be up to 2 pixels off the horizontal middle; the font glyph only has to start at
  // a different corner than the picture.
  EXPECT_LE(std::abs(picture.center().x() - glyph->width() / 2), 2);
  EXPECT_NE(picture.topLeft(), font.topLeft());

  // beside it, the same field as the forms set it up, with its font glyph
  auto* fontGlyphs = new TUlvekEdit(&host);
  fontGlyphs->SetEditType(T::AEDate);
  fontGlyphs->SetUseFontForImage(true);
  fontGlyphs->setGeometry(120, 80, 120, 21);
  fontGlyphs->show();
  // Back to the picture for the screenshot, so that it shows one field of each kind; the font
  // glyph is restored after it.
  edit->SetUseFontForImage(false);
  EXPECT_TRUE(test::SaveScreenshot(&host, QStringLiteral("edit-glyph-picture-and-font")));
  edit->SetUseFontForImage(true);

  // the buttons are re-placed on request after a change of height
  edit->setFixedHeight(30);
  // Shrinks the glyph to one pixel, so that the right place and size below can only come from
  // UpdateButtons.
  edit->RightButton()->Glyph->resize(1, 1);
  edit->UpdateButtons();
  // QRect::right is the last column inside the rectangle, so width - 3 leaves two free columns: in
  // an edit 120 wide the glyph ends at 117, with 118 and 119 beside it.
  EXPECT_EQ(glyph->geometry().right(), edit->width() - 3);
  EXPECT_EQ(glyph->height(), TUlvekEdit::GlyphSize(16, false, 30, GetControlPPI(edit)).height());
}

}  // namespace
}  // namespace ulvek
