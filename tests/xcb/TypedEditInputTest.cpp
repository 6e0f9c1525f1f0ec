// Edits under the user's own keyboard on the X server: Tab goes from edit
// to edit, never onto a picker's inner button, and what was typed stays;
// letters typed into a picker field neither open its list nor land in it,
// Space opens the list; Ctrl+V pastes through the edit's rules (a number or
// date field refuses what it cannot hold); leaving a field checks it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "controls/UlvekEdit.h"
#include "data/numbers/FormatSettings.h"
#include "tests/support/RealWindows.h"
#include "tests/xcb/ToolkitFixture.h"

namespace ulvek {
namespace {

using namespace ulvek::test;

// A window of three edits: a text, a picker (with its button) and a text.
struct TEditsWindow {
  TEditsWindow() {
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("edits"));
    auto* layout = new QVBoxLayout(window.get());
    for (TUlvekEdit** e : {&first, &picker, &last}) {
      *e = new TUlvekEdit(window.get());
      layout->addWidget(*e);
    }
    first->setObjectName(QStringLiteral("edt_ic"));
    picker->setObjectName(QStringLiteral("edt_producer_id"));
    last->setObjectName(QStringLiteral("edt_dic"));
    picker->SetEditType(TEditControlType::AEButton);
    picker->OnRightButtonClick = [this](TButtonedEdit2*) { ++listsOpened; };
    window->resize(360, 160);
  }
  std::unique_ptr<QWidget> window;
  TUlvekEdit *first = nullptr, *picker = nullptr, *last = nullptr;
  int listsOpened = 0;
};

class TypedEditInputTest : public ToolkitFixture {};

TEST_F(TypedEditInputTest, TabGoesFromEditToEditAndKeepsWhatWasTyped) {
  ASSERT_TRUE(OnRealWindows());
  TEditsWindow w;
  ASSERT_TRUE(ShowAndWait(w.window.get()));
  ASSERT_TRUE(w.picker->RightButton() && w.picker->RightButton()->Glyph && w.picker->RightButton()->Glyph->isVisible())
      << "the picker shows no button";
  ASSERT_TRUE(XClick(w.first->mapToGlobal(w.first->rect().center())));
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.first; }, 5000));
  ASSERT_TRUE(XType(QStringLiteral("24681357")));
  ASSERT_TRUE(WaitUntil([&] { return w.first->text() == QLatin1String("24681357"); }, 5000)) << w.first->text().toStdString();
  ASSERT_TRUE(XKey(QStringLiteral("Tab")));
  EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.picker; }, 5000))
      << "Tab went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
  ASSERT_TRUE(XKey(QStringLiteral("Tab")));
  EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.last; }, 5000))
      << "the second Tab went to "
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
  EXPECT_EQ(w.first->text().toStdString(), "24681357");
  EXPECT_EQ(w.listsOpened, 0);
}

TEST_F(TypedEditInputTest, LettersTypedIntoAPickerOpenNothingAndSpaceOpensItsList) {
  ASSERT_TRUE(OnRealWindows());
  TEditsWindow w;
  ASSERT_TRUE(ShowAndWait(w.window.get()));
  ASSERT_TRUE(XClick(w.picker->mapToGlobal(QPoint(10, w.picker->height() / 2))));
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.picker; }, 5000));
  ASSERT_TRUE(XType(QStringLiteral("Che")));
  // the keys have arrived once a Tab after them has moved the focus on
  ASSERT_TRUE(XKey(QStringLiteral("shift+Tab")));
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.first; }, 5000));
  EXPECT_EQ(w.listsOpened, 0) << "typing opened the list";
  EXPECT_TRUE(w.picker->text().isEmpty()) << w.picker->text().toStdString();
  ASSERT_TRUE(XKey(QStringLiteral("Tab")));
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.picker; }, 5000));
  ASSERT_TRUE(XKey(QStringLiteral("space")));
  EXPECT_TRUE(WaitUntil([&] { return w.listsOpened == 1; }, 5000)) << "Space did not open the list";
}

// The edit under test and the one after it; every error the edit reports.
struct TCheckedEditWindow {
  TCheckedEditWindow() {
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("checked edit"));
    auto* layout = new QVBoxLayout(window.get());
    edit = new TUlvekEdit(window.get());
    next = new TUlvekEdit(window.get());
    layout->addWidget(edit);
    layout->addWidget(next);
    edit->setObjectName(QStringLiteral("edt_value"));
    // the Czech formats: 3,5 and 31.12.2024
    edit->SetFormatSettings(CzechFormatSettings());
    next->setObjectName(QStringLiteral("edt_note"));
    edit->onError = [this](TUlvekEdit*, const QString& message, TEditError code) {
      errors.push_back({code, message});
    };
    window->resize(360, 100);
  }
  std::unique_ptr<QWidget> window;
  TUlvekEdit *edit = nullptr, *next = nullptr;
  struct TError {
    TEditError Code;
    QString Message;
  };
  std::vector<TError> errors;
};

// Ctrl+V of the clipboard's text: a number or date field refuses a text it
// cannot hold (the field stays as it was and the error is reported), a
// second line never comes in, a text longer than the field is cut to it and
// the cut reported.
TEST_F(TypedEditInputTest, CtrlVPastesThroughTheFieldsRules) {
  ASSERT_TRUE(OnRealWindows());
  struct TCase {
    const char* Name;
    TEditControlType Type;
    int MaxLength;  // 0: none
    QString Before, Clipboard, After;
    std::optional<TEditError> Error;
    QDate Date;  // the date the field then holds
  };
  const QString thirty = QStringLiteral("Kyselina sírová 96 % p.a. 1 kg");
  ASSERT_EQ(thirty.size(), 30);
  const TCase cases[] = {
      {"letters into a number", TEditControlType::AEInteger, 0, "7", "12a4", "7", TEditError::ErrEditFloat, {}},
      {"two lines into a number", TEditControlType::AEInteger, 0, "", "2024\r\n99", "2024", std::nullopt, {}},
      {"no such day into a date", TEditControlType::AEDate, 0, "", "31.02.2024", "", TEditError::ErrEditDate, {}},
      {"a date with commas", TEditControlType::AEDate, 0, "", "1,2,2024", "", std::nullopt, QDate(2024, 2, 1)},
      {"two lines into a text", TEditControlType::AEText, 0, "", "Aceton\nEthanol", "Aceton", std::nullopt, {}},
      {"a text longer than the field", TEditControlType::AEText, 20, "", thirty, thirty.left(20),
       TEditError::ErrPasteLength, {}},
  };
  TCheckedEditWindow w;
  ASSERT_TRUE(ShowAndWait(w.window.get()));
  ASSERT_TRUE(XClick(w.edit->mapToGlobal(QPoint(12, w.edit->height() / 2))));
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.edit; }, 5000));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    w.edit->SetEditType(c.Type);
    w.edit->setMaxLength(c.MaxLength > 0 ? c.MaxLength : 32767);
    w.edit->setText(c.Before);
    w.edit->setCursorPosition(static_cast<int>(c.Before.size()));
    w.errors.clear();
    QApplication::clipboard()->setText(c.Clipboard);
    ASSERT_TRUE(WaitUntil([&] { return QApplication::clipboard()->text() == c.Clipboard; }, 5000));
    ASSERT_TRUE(XKey(QStringLiteral("ctrl+v")));
    const bool arrived = WaitUntil([&] {
      if (c.Error) return !w.errors.empty();
      return c.Date.isValid() ? w.edit->Date() == c.Date : w.edit->text() == c.After;
    }, 5000);
    EXPECT_TRUE(arrived) << "after Ctrl+V the field holds \"" << w.edit->text().toStdString() << "\", "
                         << w.errors.size() << " errors";
    if (c.Date.isValid()) {
      EXPECT_EQ(w.edit->Date(), c.Date) << w.edit->text().toStdString();
    } else {
      EXPECT_EQ(w.edit->text().toStdString(), c.After.toStdString());
    }
    ASSERT_EQ(w.errors.size(), c.Error ? 1u : 0u);
    if (c.Error) {
      EXPECT_EQ(w.errors[0].Code, *c.Error) << w.errors[0].Message.toStdString();
      if (*c.Error == TEditError::ErrPasteLength) {
        EXPECT_TRUE(w.errors[0].Message.endsWith(QStringLiteral("(30/20)"))) << w.errors[0].Message.toStdString();
      }
    }
  }
}

// Leaving a field, by Tab or by a click on the next one, checks it: a value
// the field's check refuses is reported and left as typed (the focus goes on
// all the same), a date typed with commas is written as a date, an empty
// number field becomes 0.
TEST_F(TypedEditInputTest, LeavingAFieldChecksWhatWasTyped) {
  ASSERT_TRUE(OnRealWindows());
  struct TCase {
    const char* Name;
    TEditControlType Type;
    const char* Typed;
    bool ByClick;  // else Tab
    const char* After;  // empty: a date, below
    std::optional<TEditError> Error;
    QDate Date;
  };
  const TCase cases[] = {
      {"no such day, Tab", TEditControlType::AEDate, "31.02.2024", false, "31.02.2024", TEditError::ErrEditDate, {}},
      {"no such day, click", TEditControlType::AEDate, "31.02.2024", true, "31.02.2024", TEditError::ErrEditDate, {}},
      {"a range the wrong way round", TEditControlType::AEExtendedFloat, "3-1", true, "3-1",
       TEditError::ErrInvalidRange, {}},
      {"a date typed with commas", TEditControlType::AEDate, "1,2,24", false, "", std::nullopt, QDate(2024, 2, 1)},
      {"an empty number", TEditControlType::AEInteger, "", false, "0", std::nullopt, {}},
  };
  TCheckedEditWindow w;
  ASSERT_TRUE(ShowAndWait(w.window.get()));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    w.edit->SetEditType(c.Type);
    w.edit->clear();
    ASSERT_TRUE(XClick(w.edit->mapToGlobal(QPoint(12, w.edit->height() / 2))));
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.edit; }, 5000));
    w.errors.clear();
    const QString typed = QString::fromLatin1(c.Typed);
    if (!typed.isEmpty()) {
      ASSERT_TRUE(XType(typed));
      // (a comma comes in as a dot, a dot the field put in itself is not doubled)
      ASSERT_TRUE(WaitUntil([&] { return w.edit->text().size() == typed.size(); }, 5000)) << w.edit->text().toStdString();
    }
    const QString typedText = w.edit->text();
    ASSERT_TRUE(c.ByClick ? XClick(w.next->mapToGlobal(QPoint(12, w.next->height() / 2))) : XKey(QStringLiteral("Tab")));
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.next; }, 5000)) << "the focus stayed";
    if (c.Date.isValid()) {
      EXPECT_EQ(w.edit->Date(), c.Date) << w.edit->text().toStdString();
      EXPECT_NE(w.edit->text(), typedText) << "the date was not written as a date";
    } else {
      EXPECT_EQ(w.edit->text().toStdString(), std::string(c.After));
    }
    ASSERT_EQ(w.errors.size(), c.Error ? 1u : 0u);
    if (c.Error) {
      EXPECT_EQ(w.errors[0].Code, *c.Error) << w.errors[0].Message.toStdString();
    }
  }
}

}  // namespace
}  // namespace ulvek
