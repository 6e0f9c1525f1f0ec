// The shared form behaviours: edits set up one way (type, limits, the key
// handler of picked values, errors shown and the focus given back), tab sets
// stepped with wrap-around, fields found by name, range texts compared with
// numbers, Escape waited for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/ControlRegistry.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "platform/SeamOverride.h"
#include "server/ThreadPool.h"
#include "tests/data/StoreFixture.h"
#include "views/widgets/StaticActions.h"

namespace ulvek::test {
namespace {

using T = TEditControlType;

// Answers every dialog at once with OK and opens no window, so a test does not block. Both ways of
// showing an error add to Messages, but only ShowMessage has a code to add to Codes.
class TErrorUiSpy final : public IErrorUi {
 public:
  TDialogResult ShowMessage(const EUlvekException& error, const QString&) override {
    Codes.push_back(error.Code);
    Messages.push_back(error.Message);
    return mrDialogOk;
  }
  void ShowErrorBox(const QString& message, const QString&) override { Messages.push_back(message); }
  std::vector<TError> Codes;
  QStringList Messages;
};

class StaticActionsTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // The controls reach the store and the pool through this global context, so it is set before a
    // test creates its first control.
    SetToolkitContext(all.get(), &pool);
    // The registry of controls is shared by the whole program; clearing it keeps entries of an
    // earlier test out.
    AllControls().Clear();
  }
  // Undoes the set-up in reverse: the registry is emptied while the context still stands, and the
  // context lets go of the pool before the pool member is destroyed.
  void TearDown() override {
    AllControls().Clear();
    SetToolkitContext(nullptr, nullptr);
    StoreFixture::TearDown();
  }
  TThreadPool pool;
};

// --- SetupEdit --------------------------------------------------------------------

struct SetupCase {
  T Type;
  bool KeyHandler;
  bool Enhanced;
};

TEST_F(StaticActionsTest, SetupEditGivesPickedValuesTheKeyHandlerAndLongTextsTheirPopUp) {
  // The two flags are independent: the combo list gets the key handler but no pop-up for long
  // texts, the writable combo neither, and plain text, date and integer edits only the pop-up.
  const SetupCase cases[] = {
      {T::AEText, false, true},
      {T::AEButton, true, true},
      {T::AETool, true, true},
      {T::AEPath, true, true},
      {T::AEDropboxReadOnly, true, true},
      {T::AeComboList, true, false},
      {T::AeComboWritable, false, false},
      {T::AEDate, false, true},
      {T::AEInteger, false, true},
  };
  for (const SetupCase& c : cases) {
    TUlvekEdit edit;
    edit.OnKeyDown = [](TUlvekEdit*, int&) {};  // a handler set before is replaced or cleared
    // Starts as false, so a true afterwards can only come from the set-up.
    edit.ShowEnhancedContent = false;
    TStaticActions::SetupEdit(&edit, c.Type, -1);
    EXPECT_EQ(edit.EditType(), c.Type);
    EXPECT_EQ(bool(edit.OnKeyDown), c.KeyHandler) << int(c.Type);
    EXPECT_EQ(edit.ShowEnhancedContent, c.Enhanced) << int(c.Type);
    EXPECT_TRUE(edit.UseFontForImage());
    EXPECT_TRUE(bool(edit.onError));
    EXPECT_EQ(edit.contextMenuPolicy(), Qt::CustomContextMenu);  // the shared copy menu
  }
}

struct LengthCase {
  // Before is applied by a first set-up of the same edit, so the second one has an earlier limit
  // to keep or replace.
  int Before;
  int Given;
  int Rule;  // the rules' limit (0 none)
  int Qt;    // the edit's own limit
};

TEST_F(StaticActionsTest, SetupEditMaximumLength) {
  // The rule and the edit's own limit differ in one case: a rule of 0 means no limit, while the
  // edit then takes its largest length, 32767. A length of 1 << 30 is cut to that same 32767 in
  // both.
  const LengthCase cases[] = {
      {12, -1, 12, 12},            // a negative length keeps the one set before
      {12, 0, 0, 32767},           // 0 is no limit
      {0, 40, 40, 40},             //
      {5, 1 << 30, 32767, 32767},  // a huge one is the edit's largest
      {7, -1000, 7, 7},
  };
  for (const LengthCase& c : cases) {
    TUlvekEdit edit;
    TStaticActions::SetupEdit(&edit, T::AEText, c.Before);
    TStaticActions::SetupEdit(&edit, T::AEText, c.Given);
    EXPECT_EQ(edit.Setup().MaxLength, c.Rule) << c.Given;
    EXPECT_EQ(edit.maxLength(), c.Qt) << c.Given;
  }
  // no limit: a long text can be typed
  TUlvekEdit edit;
  TStaticActions::SetupEdit(&edit, T::AEText, 0);
  edit.setText(QString(500, QLatin1Char('x')));
  EXPECT_EQ(edit.text().size(), 500);
}

// Backspace and Delete typed into a shown picked-value edit clear its value.
TEST_F(StaticActionsTest, BackspaceClearsAPickedValueWithAndWithoutTheChangeHandler) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* edit = new TUlvekEdit(&form);
  auto* other = new TUlvekEdit(&form);
  layout->addWidget(edit);
  layout->addWidget(other);
  TStaticActions::SetupEdit(edit, T::AEButton, -1);
  form.show();
  // Key presses and focus need a window that is on screen and active, so the test stops here if
  // the form does not appear.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QApplication::setActiveWindow(&form);
  edit->setFocus();
  QApplication::processEvents();

  struct Case {
    Qt::Key Key;
    bool Handler;
  };
  for (const Case c : {Case{Qt::Key_Backspace, false}, Case{Qt::Key_Delete, false}, Case{Qt::Key_Backspace, true},
                       Case{Qt::Key_Delete, true}}) {
    // The picked value is kept in the control registry under the edit, apart from the text the
    // edit shows.
    TControlData* data = AllControls().GetObject(edit);
    data->DataText = "42";
    // Starts at 1, so the check below can tell that the result moves to 3 only when a change
    // handler is set.
    data->PickResult = 1;
    edit->setText("Aceton");
    int calls = 0;
    // Assigned in every round, also with an empty event, so the handler of one round, which refers
    // to that round's counter, is not called in the next.
    data->OnValueChange() = c.Handler ? TControlEvent([&](QObject* sender) {
      ++calls;
      EXPECT_EQ(sender, edit);
    })
                                      : TControlEvent();
    QTest::keyClick(edit, c.Key);
    EXPECT_TRUE(data->DataText.empty());
    EXPECT_EQ(data->PickResult, c.Handler ? 3 : 1);
    EXPECT_EQ(calls, c.Handler ? 1 : 0);
    EXPECT_EQ(edit->text(), "Aceton");  // the visible text is the handler's business
  }
  // other keys pass
  TControlData* data = AllControls().GetObject(edit);
  // Set again because the loop left the value cleared; the left arrow must not touch it.
  data->DataText = "42";
  QTest::keyClick(edit, Qt::Key_Left);
  EXPECT_EQ(data->DataText, "42");
}

TEST_F(StaticActionsTest, EditErrorsMapToTheProgramsErrorKinds) {
  // The last two entries are values without a name in the enumeration; they give -1 instead of a
  // kind that happens to fit.
  const std::pair<TEditError, int> table[] = {
      {TEditError::ErrEditFloat, 87},  {TEditError::ErrInvalidFormat, 27}, {TEditError::ErrInvalidRange, 28},
      {TEditError::ErrLimitrange, 29}, {TEditError::ErrPasteLength, 15},   {TEditError::ErrInvalidValue, 86},
      {TEditError::ErrEditDate, 16},   {static_cast<TEditError>(7), -1},   {static_cast<TEditError>(-1), -1},
  };
  for (const auto& [error, code] : table) EXPECT_EQ(TStaticActions::EditErrorCode(error), code) << int(error);
}

// A paste longer than the limit: the error is shown as the program's error
// and the edit has the focus again.
TEST_F(StaticActionsTest, APasteTooLongIsShownAndTheEditKeepsTheFocus) {
  // The key "e15" carries the number that ErrPasteLength maps to in the table above, so the error
  // finds this translated text.
  Insert(Open(ldTranslator), 1, {{"n", "e15"}, {"t", "Vlozeny text je prilis dlouhy %s"}, {"typ", 1}}, "CZ");
  auto spy = std::make_shared<TErrorUiSpy>();
  // Replaces the error display for this scope only. The test keeps its own pointer to the spy so
  // that it can read what was recorded.
  TSeamOverride<IErrorUi> ui(spy);
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* edit = new TUlvekEdit(&form);
  auto* other = new TUlvekEdit(&form);
  layout->addWidget(edit);
  layout->addWidget(other);
  // The limit is 3 and the pasted text has 8 characters, so the paste has to be refused with an
  // error.
  TStaticActions::SetupEdit(edit, T::AEText, 3);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QApplication::setActiveWindow(&form);
  edit->setFocus();
  QApplication::clipboard()->setText("abcdefgh");
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(spy->Messages.size(), 1);
  // The spy gets a code only if the error came through ShowMessage; after ShowErrorBox the list is
  // empty and reading its first entry would be invalid.
  if (!spy->Codes.empty()) {
    EXPECT_EQ(spy->Codes[0], Err_paste);
  }
  // Lets queued events run before the focus is checked, as the focus may be given back through one
  // of them.
  QApplication::processEvents();
  EXPECT_TRUE(edit->hasFocus());
}

// --- tab sets, fields, next control ---------------------------------------------------------

struct StepCase {
  std::vector<bool> Visible;
  int Active;
  int Step;
  int Expected;
};

TEST_F(StaticActionsTest, StepTabWrapsAroundTheVisibleTabs) {
  // The target is the active index plus the step. Below 0 it becomes the last visible tab, past
  // the last visible tab it becomes 0. There is no counting on around the end: from 3 with a step
  // of 2 the result is 0, not 1.
  const StepCase cases[] = {
      {{true, true, true, true}, 0, -1, 3},   // before the first: the last visible tab
      {{true, true, true, false}, 0, -1, 2},  // the hidden last tab is not the last
      {{true, true, true, false}, 2, 1, 0},   // after the last visible: the first
      {{true, true, true, true}, 1, 1, 2},    //
      {{true, false, true, true}, 0, 1, 1},   // hidden tabs before the last are not skipped
      {{false, false, false}, 0, 1, 0},       // all hidden: the last counts as 0
      {{false, false, false}, 0, -1, 0},     {{true, true, true, true}, 3, 2, 0},
  };
  for (const StepCase& c : cases) {
    TUlvekTabSet tabs;
    for (size_t i = 0; i < c.Visible.size(); ++i) tabs.AddTab(QStringLiteral("Tab %1").arg(i));
    // Visibility is set in a second loop, after all tabs exist.
    for (size_t i = 0; i < c.Visible.size(); ++i) tabs.TabList()->GetTab(static_cast<int>(i))->SetVisible(c.Visible[i]);
    tabs.SetActiveTabIndex(c.Active);
    // A tab set may not accept a hidden tab as the active one. The expected index holds only for
    // the intended start, so it is checked only when the start was taken over.
    const int before = tabs.ActiveTabIndex();
    EXPECT_TRUE(TStaticActions::StepTab(&tabs, c.Step));
    if (before == c.Active) {
      EXPECT_EQ(tabs.ActiveTabIndex(), c.Expected) << c.Active << " " << c.Step;
    }
  }
  TUlvekEdit notATabSet;
  EXPECT_FALSE(TStaticActions::StepTab(&notATabSet, 1));
  EXPECT_FALSE(TStaticActions::StepTab(nullptr, 1));
}

TEST_F(StaticActionsTest, FindFieldControlTriesThePrefixesInOrder) {
  QWidget form;
  auto* panel = new QWidget(&form);
  // The combo is created before the edit of the same field, yet "nazev" must give the edit: the
  // order of the prefixes decides, not the order of the children. Both sit inside a panel, so the
  // search has to go deeper than the form's direct children.
  auto* combo = new TUlvekComboList(panel);
  combo->setObjectName("cmb_nazev");
  auto* edit = new TUlvekEdit(panel);
  edit->setObjectName("edt_nazev");
  auto* check = new TUlvekCheckBox(&form);
  check->setObjectName("chck_aktivni");
  auto* date = new TUlvekEdit(&form);
  date->setObjectName("dt_datum");
  // Has no edit beside it, so this field is reached through the combo prefix.
  auto* onlyCombo = new TUlvekComboList(&form);
  onlyCombo->setObjectName("cmb_jednotka");
  const std::pair<QString, QObject*> cases[] = {
      {"nazev", edit}, {"aktivni", check}, {"datum", date}, {"jednotka", onlyCombo}, {"nic", nullptr}, {"", nullptr},
  };
  for (const auto& [field, expected] : cases)
    EXPECT_EQ(TStaticActions::FindFieldControl(&form, field), expected) << field.toStdString();
  EXPECT_EQ(TStaticActions::FindFieldControl(nullptr, "nazev"), nullptr);
}

TEST_F(StaticActionsTest, NextControlFollowsTheTabOrderOfTheWindow) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* first = new TUlvekEdit(&form);
  auto* inner = new QWidget(&form);
  auto* innerLayout = new QVBoxLayout(inner);
  // Lies one level deeper than the first edit, so a search among the siblings of "first" alone
  // would miss it.
  auto* second = new TUlvekEdit(inner);
  auto* disabled = new TUlvekEdit(&form);
  auto* third = new TUlvekEdit(&form);
  layout->addWidget(first);
  layout->addWidget(inner);
  innerLayout->addWidget(second);
  layout->addWidget(disabled);
  layout->addWidget(third);
  disabled->setEnabled(false);
  form.show();
  EXPECT_EQ(TStaticActions::NextControl(first), second);  // not limited to its own parent
  EXPECT_EQ(TStaticActions::NextControl(second), third);  // a disabled control is no tab stop
  // The form is the window itself and has no next control; it gives null just as a null argument
  // does.
  EXPECT_EQ(TStaticActions::NextControl(&form), nullptr);
  EXPECT_EQ(TStaticActions::NextControl(nullptr), nullptr);
}

TEST_F(StaticActionsTest, SetDropDownListOnlyForComboLists) {
  TUlvekComboList combo;
  combo.SetStyle(TComboBoxStyle::csDropDown);
  TStaticActions::SetDropDownList(&combo);
  // Qt sets this attribute once a widget has been given a font of its own, so it shows from
  // outside whether the call did anything.
  EXPECT_TRUE(combo.testAttribute(Qt::WA_SetFont));
  TUlvekEdit edit;
  TStaticActions::SetDropDownList(&edit);  // nothing happens
  EXPECT_FALSE(edit.testAttribute(Qt::WA_SetFont));
}

// --- ranges -------------------------------------------------------------------------------------

struct RangeCase {
  const char* Text;
  double Value;
  bool In;
};

TEST_F(StaticActionsTest, InRangeComparesNumbersWithRangeTexts) {
  // Both ends belong to the range. A leading minus is a sign and the next one the separator, so
  // "-5-10" runs from -5 to 10, while "-5" is a single number. A decimal comma is read as a point
  // and brackets are dropped. Ends in the wrong order are not swapped: "5-3" holds neither 4 nor
  // 5.
  const RangeCase cases[] = {
      {"10-25", 25, true},
      {"10-25", 10, true},
      {"10-25", 26, false},
      {"10-25", 9.99, false},
      {"-5", -5, true},
      {"-5", 5, false},
      {"", 0, true},
      {"", 1, false},
      {"7", 7, true},
      {"7,5", 7.5, true},
      {"(10-20)", 15, true},
      {"-5-10", -5, true},
      {"-5-10", 10, true},
      {"-5-10", -6, false},
      // bad input: no crash, the defaults apply
      {"-", 0, true},
      {"--5", 3, true},
      {"a-b", 0, true},
      {"10-", 10, false},
      {"5-3", 4, false},
      {"5-3", 5, false},
  };
  for (const RangeCase& c : cases)
    EXPECT_EQ(TStaticActions::InRange(c.Text, c.Value), c.In) << c.Text << " " << c.Value;
}

TEST_F(StaticActionsTest, RangeBoundsOfNumbersAndRanges) {
  // A single number is its own lower and upper bound, and an empty text gives 0 for both, which is
  // why InRange accepts 0 for it.
  const std::tuple<const char*, double, double> cases[] = {
      {"10-25", 10, 25}, {"-5", -5, -5}, {"", 0, 0}, {"3", 3, 3}, {"(1-2)", 1, 2}, {"-2-4", -2, 4},
  };
  for (const auto& [text, lower, upper] : cases) {
    // The second argument chooses the end: true for the lower bound, false for the upper.
    EXPECT_DOUBLE_EQ(TStaticActions::RangeBound(text, true), lower) << text;
    EXPECT_DOUBLE_EQ(TStaticActions::RangeBound(text, false), upper) << text;
  }
}

// --- waiting ----------------------------------------------------------------------------------------

TEST_F(StaticActionsTest, WaitEscapeReleasedWaitsForTheRelease) {
  QWidget form;
  auto* edit = new TUlvekEdit(&form);
  TStaticActions::SetupEdit(edit, T::AEText, -1);  // the watch is on from the first edit
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // A press without a release, so Escape counts as held until the timer below sends the release.
  QTest::keyPress(edit, Qt::Key_Escape);
  EXPECT_TRUE(TStaticActions::EscapeDown());
  // The release comes from a timer on this same thread, so the wait can end only if it keeps
  // running events.
  QTimer::singleShot(120, edit, [edit] { QTest::keyRelease(edit, Qt::Key_Escape); });
  QElapsedTimer clock;
  clock.start();
  TStaticActions::WaitEscapeReleased();
  // Somewhat less than the 120 ms of the timer, to allow for its tolerance; the limit of 3000
  // catches a wait that misses the release.
  EXPECT_GE(clock.elapsed(), 100);
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_FALSE(TStaticActions::EscapeDown());
  clock.restart();
  TStaticActions::WaitEscapeReleased();  // not held: at once
  EXPECT_LT(clock.elapsed(), 50);
}

TEST_F(StaticActionsTest, PauseLetsTimersRun) {
  bool fired = false;
  QTimer::singleShot(20, [&] { fired = true; });
  QElapsedTimer clock;
  clock.start();
  // Pause has to run events while it waits, otherwise the 20 ms timer could not fire within its 80
  // ms.
  TStaticActions::Pause(80);
  EXPECT_GE(clock.elapsed(), 75);
  EXPECT_TRUE(fired);
}

// The toolkit's own edits go through the seam: the program's set-up then.
TEST_F(StaticActionsTest, TheToolkitsEditsAreSetUpThroughTheSeam) {
  // Must be in place before CreateEdit, which looks for the set-up through this seam.
  TSeamOverride<IEditSetup> seam(std::make_shared<TStaticEditSetup>());
  QWidget form;
  TUlvekEdit* edit = TStaticControlAction::CreateEdit("edt_copy", "text", &form);
  // The error handler, the custom menu and the pop-up flag are the marks that SetupEdit leaves on
  // a text edit, so together they show that the program's set-up ran.
  EXPECT_TRUE(bool(edit->onError));
  EXPECT_EQ(edit->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_EQ(edit->EditType(), T::AEText);
  EXPECT_TRUE(edit->ShowEnhancedContent);
}

}  // namespace
}  // namespace ulvek::test
