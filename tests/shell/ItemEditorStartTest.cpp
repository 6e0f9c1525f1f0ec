// After the program's own start against the stand-in server, the item
// editor opened as the register-file window's edit and add buttons open it:
// an item of the sample register file is changed and saved through the
// central server and the window shows it at once; "use" saves and keeps the
// editor open; a new item gets the next free product code and the default
// workplace and is refused while its date of use is missing; a central item
// is read-only; a library sheet opens with its files.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QPointer>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <map>

#include "controls/LabelPanel.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/text/JsonUtils.h"
#include "editors/ItemForm.h"
#include "platform/MainThread.h"
#include "platform/Seams.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/PreviewForm.h"
#include "server/LanguageLists.h"
#include "server/RecordDocuments.h"
#include "shell/FileClass.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/shell/ItemEditorDriver.h"
#include "tests/shell/WorkbookCells.h"
#include "tests/support/KeySteps.h"
#include "tests/support/SeamFakes.h"
#include "tests/support/Artefacts.h"
#include "views/GridModel.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"
#include "views/widgets/PickLists.h"
#include "tests/support/TestScope.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

constexpr int64_t kBrnoFile = 2000001;
constexpr int64_t kCleaner = 3300010, kDegreaser = 3300011, kCentralItem = 1500000, kLibrarySheet = 3890001;

// Runs the action on the item editor once it is shown (from inside its modal loop).
void OnEditorShown(std::function<void(TItemForm*)> action, int waitMs = 15000) {
  OnItemEditorShown(std::move(action), waitMs);
}

// Records the text of a dialog shown within waitMs and answers it with its first button.
void RecordDialog(QString& text, int waitMs = 3000) {
  OnNextDialog(
      [&text](TUlvekQuery* d) {
        text = (d->TextLabel ? d->TextLabel->text() : QString()) + d->MessageText + d->HTMLText + QStringLiteral(" ");
        if (!d->Buttons.empty()) QTest::mouseClick(d->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5));
      },
      nullptr, waitMs);
}

// Records the text of a dialog shown within waitMs and answers it with the button at index.
void AnswerDialog(QString& text, size_t button, int waitMs = 5000) {
  OnNextDialog(
      [&text, button](TUlvekQuery* d) {
        text = (d->TextLabel ? d->TextLabel->text() : QString()) + d->MessageText + d->HTMLText + QStringLiteral(" ");
        if (button < d->Buttons.size()) QTest::mouseClick(d->Buttons[button], Qt::LeftButton, {}, QPoint(5, 5));
      },
      nullptr, waitMs);
}

// Answers the next dialogs in turn with the buttons at these indexes, recording their texts.
void AnswerDialogs(QStringList& texts, std::vector<size_t> buttons, int waitMs = 5000) {
  if (buttons.empty()) return;
  OnNextDialog(
      [&texts, buttons, waitMs](TUlvekQuery* d) {
        texts << (d->TextLabel ? d->TextLabel->text() : QString()) + d->MessageText + d->HTMLText;
        AnswerDialogs(texts, std::vector<size_t>(buttons.begin() + 1, buttons.end()), waitMs);
        if (buttons.front() < d->Buttons.size())
          QTest::mouseClick(d->Buttons[buttons.front()], Qt::LeftButton, {}, QPoint(5, 5));
      },
      nullptr, waitMs);
}

// Closes the window as the user does: Esc on the focused control, or the window frame's close button.
enum class TCloseWay { Escape, CloseButton };
void CloseAsUser(TItemForm* editor, TCloseWay way) {
  if (way == TCloseWay::Escape) test::PressEscape(editor->focusWidget() ? editor->focusWidget() : editor);
  else editor->windowHandle()->close();
}

template <class T>
T* Find(QWidget* editor, const char* name) {
  return editor->findChild<T*>(QString::fromLatin1(name));
}


// Ctrl+Tab (or Shift+Tab backwards) on the focused control, as the user steps the pages.
void StepPage(TItemForm* editor, bool forward) {
  QWidget* target = editor->focusWidget() ? editor->focusWidget() : editor;
  QTest::keyClick(target, Qt::Key_Tab, forward ? Qt::ControlModifier : Qt::ShiftModifier);
  QTest::qWait(20);
}

void ShowTab(TItemForm* editor, int tab) {
  for (int i = 0; i < 8 && editor->TabSet()->ActiveTabIndex() != tab; ++i) StepPage(editor, true);
}

json StoredRow(peer::TPeerServer& server, const std::string& table, int64_t id) {
  for (const json& row : server.Rows(table, peer::SampleCustomerId))
    if (row.value("id", int64_t(0)) == id) {
      const json& data = row["data"];
      return data.is_string() ? json::parse(data.get<std::string>(), nullptr, false) : data;
    }
  return {};
}

// The errors shown, by code, instead of the message dialog (installed after
// the start, which connects the real one).
std::shared_ptr<TFakeErrorUi> ItemEditorErrorsInto(std::vector<TError>& shown) {
  auto ui = std::make_shared<TFakeErrorUi>();
  ui->OnShowMessage = [&shown](const EUlvekException& e, const QString&) {
    shown.push_back(e.Code);
    return mrDialogOk;
  };
  return ui;
}

class ItemEditorStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    // the sample administrator: every right
    args << "/user"
         << "spravce"
         << "/pass"
         << "spravce-sample-2026";
  }

  // Opens the sample register file, clicks the item's row and its edit
  // button (-1: the add button) and runs the action on the editor shown.
  bool EditThroughWindow(TMainForm& form, int64_t id, std::function<void(TItemForm*)> action,
                         TFileGrid** window = nullptr) {
    TFileGrid* grid = OpenFileWindow(form, kBrnoFile);
    if (window) *window = grid;
    if (!grid || (id != -1 && !FocusItem(grid, id))) return false;
    OnEditorShown(std::move(action));
    QTest::mouseClick(id == -1 ? grid->btn_add : grid->btn_edt, Qt::LeftButton, {}, QPoint(5, 5));
    return true;
  }

  // Clicks the item's row in the window's grid.
  static bool FocusItem(TFileGrid* grid, int64_t id) {
    return ClickGridItem(grid, id);
  }

  // Opens a library sheet as the program's editor registry does and runs the
  // action on the editor shown; false when the sheet did not load.
  static bool OpenLibrarySheet(TMainForm& form, TDataModul& module, int64_t id, std::function<void(TItemForm*)> action) {
    return OpenLibrarySheetEditor(form, module, id, std::move(action));
  }

  // What the export button of the sample item offers and, when clicked,
  // does with the templates the stand-in server holds.
  struct TItemTemplateExport {
    bool Shown = false, TemplateMenu = false, Built = false;
    RawUTF8 Schema;
    std::vector<TError> Errors;
  };
  TItemTemplateExport ExportWithItemTemplate(bool click) {
    TItemTemplateExport got;
    EXPECT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
      TSeamOverride<IErrorUi> fake(ItemEditorErrorsInto(got.Errors));
      ASSERT_TRUE(EditThroughWindow(form, kCleaner, [&](TItemForm* editor) {
        got.Shown = true;
        auto* exporter = dynamic_cast<TExporter*>(editor->Exporter.get());
        ASSERT_TRUE(exporter);
        got.TemplateMenu = exporter->TemplateMenu;
        got.Schema = editor->TemplateSchema;
        if (click) {
          QTest::mouseClick(editor->btn_export, Qt::LeftButton, {}, QPoint(8, editor->btn_export->height() / 2));
          QTest::qWaitFor([&] { return !got.Errors.empty(); }, 10000);
          got.Built = exporter->Preview() != nullptr || QApplication::activeModalWidget() != editor;
        }
        QTest::mouseClick(editor->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      }));
    }));
    return got;
  }

  // Whether a cell of the item's row shows the text.
  static bool RowShows(TFileGrid* grid, int64_t id, const QString& text) {
    const int node = grid->Binding()->FindNodeByID(id);
    if (node < 0) return false;
    for (int c = 0; c < grid->Binding()->columnCount(); ++c)
      if (grid->Binding()->CellText(node, c) == text) return true;
    return false;
  }
};

TEST_F(ItemEditorStartTest, AnItemChangedInTheEditorIsStoredByTheServerAndShownInTheWindow) {
  const QString newName = QStringLiteral("Čisticí směs E61");
  bool opened = false, focused = false, shown = false, closed = false, gridShows = false, titleFollows = false;
  bool readOnly = true;
  QString code, name, unexpected;
  std::vector<int> pagesForward;
  int pageBack = -1, result = -1, workplaces = 0;
  std::vector<bool> shots;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFileGrid* grid = nullptr;
    focused = EditThroughWindow(
        form, kCleaner,
        [&](TItemForm* editor) {
      shown = true;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
      readOnly = editor->ReadOnlyMode;
      code = Find<TUlvekEdit>(editor, "edt_prod_id")->text();
      name = Find<TUlvekEdit>(editor, "edt_nazev_prod")->text();
      workplaces = editor->aouvt->rowCount();
      // every page, stepped with Ctrl+Tab
      for (int tab = 0; tab < 6; ++tab) {
        pagesForward.push_back(editor->CurrentPage());
        shots.push_back(SaveScreenshot(editor, QStringLiteral("item-editor-register-p%1").arg(tab)));
        StepPage(editor, true);
      }
      // back from the first tab to the last
      StepPage(editor, false);
      pageBack = editor->CurrentPage();
      ShowTab(editor, 0);
      TypeIntoEdit(Find<TUlvekEdit>(editor, "edt_nazev_prod"), newName);
      titleFollows = editor->PanelTop->Caption() == newName;
      ShowTab(editor, 3);
      TypeIntoEdit(Find<TUlvekEdit>(editor, "edt_baleni"), QStringLiteral("2"));
      RecordDialog(unexpected);
      QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      closed = QTest::qWaitFor([&] { return !editor->isVisible(); }, 15000);
      result = editor->ModalResult();
        },
        &grid);
    opened = grid != nullptr;
    ASSERT_TRUE(grid) << "the sample register file did not open";
    gridShows = QTest::qWaitFor([&] { return RowShows(grid, kCleaner, newName); }, 5000);
  }));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(focused) << "the item's row could not be focused";
  ASSERT_TRUE(shown) << "the edit button opened no item editor";
  EXPECT_FALSE(readOnly);
  EXPECT_EQ(code, QStringLiteral("3300010"));
  EXPECT_EQ(name, QStringLiteral("Čisticí směs E60"));
  EXPECT_EQ(workplaces, 1);
  EXPECT_EQ(pagesForward, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(pageBack, 5) << "Shift+Tab on the first page goes to the last";
  EXPECT_EQ(shots, std::vector<bool>(6, true));
  EXPECT_TRUE(titleFollows);
  EXPECT_TRUE(unexpected.isEmpty()) << unexpected.toStdString();
  ASSERT_TRUE(closed) << "the editor did not close on the server's answer";
  EXPECT_EQ(result, TItemForm::mrOk);
  const json stored = StoredRow(*peer, "sklad_brno", kCleaner);
  EXPECT_EQ(VariantToUTF8Text(DocGetVar(stored, "nazev_prod")), newName.toStdString());
  EXPECT_EQ(VariantToUTF8Text(DocGetVar(stored, "baleni")), "2");
  // the keys the editor has no control for are kept as loaded
  EXPECT_EQ(VariantToUTF8Text(DocGetVar(stored, "bvzplanuti")), "12");
  EXPECT_TRUE(gridShows) << "the register-file window does not show the saved name";
}

TEST_F(ItemEditorStartTest, UseSavesAndKeepsTheEditorOpenWithTheServersId) {
  bool shown = false, stillOpen = false, saved = false, useEnabledAfterChange = false, useEnabledAfterSave = true;
  QString unexpected;
  int64_t id = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(EditThroughWindow(form, kDegreaser, [&](TItemForm* editor) {
      shown = true;
      TypeIntoEdit(Find<TUlvekEdit>(editor, "edt_nazev_prod"), QStringLiteral("Odmašťovač R26"));
      useEnabledAfterChange = editor->btn_use->isEnabled();
      RecordDialog(unexpected);
      QTest::mouseClick(editor->btn_use, Qt::LeftButton, {}, QPoint(5, 5));
      saved = QTest::qWaitFor([&] { return !editor->Modified && editor->ItemRecord->Pending == jpNone; }, 15000);
      stillOpen = editor->isVisible();
      id = editor->ItemID;
      useEnabledAfterSave = editor->btn_use->isEnabled();
      // nothing unsaved: the cancel button closes without a question
      QTest::mouseClick(editor->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
    })) << "the item's row could not be chosen";
  }));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(useEnabledAfterChange);
  EXPECT_TRUE(unexpected.isEmpty()) << unexpected.toStdString();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(id, kDegreaser);
  EXPECT_FALSE(useEnabledAfterSave);
  EXPECT_EQ(VariantToUTF8Text(DocGetVar(StoredRow(*peer, "sklad_brno", kDegreaser), "nazev_prod")),
            "Odmašťovač R26");
}

TEST_F(ItemEditorStartTest, AServerThatIsNotReachedKeepsTheEditorOpenWithItsChanges) {
  bool shown = false, stillOpen = false, stillModified = false, closed = false;
  QString error, discard;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(EditThroughWindow(form, kDegreaser, [&](TItemForm* editor) {
      shown = true;
      TypeIntoEdit(Find<TUlvekEdit>(editor, "edt_nazev_prod"), QStringLiteral("Odmašťovač R27"));
      // the central server goes away before OK
      peer->Stop();
      RecordDialog(error, 15000);
      QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      EXPECT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 20000));
      QTest::qWait(50);
      stillOpen = editor->isVisible();
      stillModified = editor->Modified;
      // closing now asks before the changes are lost
      RecordDialog(discard);
      test::PressEscape(editor->focusWidget() ? editor->focusWidget() : editor);
      closed = QTest::qWaitFor([&] { return !editor->isVisible(); }, 5000);
    })) << "the item's row could not be chosen";
  }));
  ASSERT_TRUE(shown);
  EXPECT_FALSE(error.isEmpty()) << "no error was shown";
  EXPECT_TRUE(stillOpen) << "the editor closed and lost the changes";
  EXPECT_TRUE(stillModified);
  EXPECT_FALSE(discard.isEmpty()) << "closing with unsaved changes did not ask";
  EXPECT_TRUE(closed);
}

TEST_F(ItemEditorStartTest, ANewItemTakesTheNextCodeAndTheFirstWorkplaceAndNeedsItsDateOfUse) {
  bool shown = false, closed = false;
  QString code, workplace, error, discard;
  int page = -1;
  QString focus;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(EditThroughWindow(form, -1, [&](TItemForm* editor) {
      shown = true;
      code = Find<TUlvekEdit>(editor, "edt_prod_id")->text();
      if (editor->aouvt->rowCount() == 1 && editor->aouvt->item(0, 0)) workplace = editor->aouvt->item(0, 0)->text();
      TypeIntoEdit(Find<TUlvekEdit>(editor, "edt_nazev_prod"), QStringLiteral("Nová směs"));
      OnNextDialog([&](TUlvekQuery* d) {
        error = (d->TextLabel ? d->TextLabel->text() : QString()) + d->MessageText + d->HTMLText + QStringLiteral(" ");
        if (!d->Buttons.empty()) QTest::mouseClick(d->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5));
      });
      QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      EXPECT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 5000));
      page = editor->CurrentPage();
      focus = editor->focusWidget() ? editor->focusWidget()->objectName() : QString();
      // Esc with unsaved changes asks first
      OnNextDialog([&](TUlvekQuery* d) {
        discard = (d->TextLabel ? d->TextLabel->text() : QString()) + d->MessageText + d->HTMLText;
        if (!d->Buttons.empty()) QTest::mouseClick(d->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5));
      });
      test::PressEscape(editor->focusWidget() ? editor->focusWidget() : editor);
      closed = QTest::qWaitFor([&] { return !editor->isVisible(); }, 5000);
    })) << "the register file did not open";
  }));
  ASSERT_TRUE(shown) << "the add button opened no item editor";
  // the highest code of the file is 3300011
  EXPECT_EQ(code, QStringLiteral("3300012"));
  EXPECT_FALSE(workplace.isEmpty()) << "a new item has no workplace";
  EXPECT_FALSE(error.isEmpty()) << "a new item without its date of use was not refused";
  EXPECT_EQ(page, 2);
  EXPECT_EQ(focus, QStringLiteral("dt_datum_uziti"));
  EXPECT_TRUE(discard.contains(QStringLiteral("Zahodit"))) << discard.toStdString();
  EXPECT_TRUE(closed);
}

TEST_F(ItemEditorStartTest, ACentralItemIsReadOnlyEvenForAnAdministrator) {
  peer->PutRow("sklad_brno", peer::SampleCustomerId, kCentralItem,
               json{{"prod_id", 77}, {"nazev_prod", "Centrální položka"}, {"aou", json::array({json::array({1, 1, 2, 0})})}});
  bool shown = false, nameReadOnly = false, okHidden = false, closed = false;
  QString cancel;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(EditThroughWindow(form, kCentralItem, [&](TItemForm* editor) {
      shown = true;
      nameReadOnly = Find<TUlvekEdit>(editor, "edt_nazev_prod")->isReadOnly();
      okHidden = !editor->btn_ok->isVisible() && !editor->btn_use->isVisible();
      cancel = editor->btn_cancel->Caption();
      SaveScreenshot(editor, "item-editor-readonly");
      test::PressEscape(editor->focusWidget() ? editor->focusWidget() : editor);
      closed = QTest::qWaitFor([&] { return !editor->isVisible(); }, 5000);
    })) << "the item's row could not be chosen";
  }));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(nameReadOnly);
  EXPECT_TRUE(okHidden);
  EXPECT_EQ(cancel, QStringLiteral("Zavřít"));
  EXPECT_TRUE(closed);
}

TEST_F(ItemEditorStartTest, ALibrarySheetOpensWithItsFilesFromTheProgramsRegistry) {
  bool ready = false, shown = false, urlPage = true, shot = false;
  int files = 0, tabs = 0;
  QString firstFile, name;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ready = OpenLibrarySheet(form, module, kLibrarySheet, [&](TItemForm* item) {
      shown = true;
      files = item->msdsvt->rowCount();
      if (files > 0 && item->msdsvt->item(0, 0)) firstFile = item->msdsvt->item(0, 0)->text();
      name = Find<TUlvekEdit>(item, "edt_nazev_prod")->text();
      urlPage = item->HasUrlPage;
      tabs = item->TabSet()->TabList()->Count();
      shot = SaveScreenshot(item, "item-editor-library-p0");
      QTest::mouseClick(item->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
    });
  }));
  ASSERT_TRUE(ready) << "the library sheet did not load";
  ASSERT_TRUE(shown);
  EXPECT_EQ(name, QStringLiteral("Odmašťovač B"));
  EXPECT_EQ(files, 2);
  EXPECT_EQ(firstFile, QStringLiteral("odmastovac_b_2025.pdf")) << "the newest sheet comes first";
  // a sheet of the customer's schema has no address page of its own
  EXPECT_FALSE(urlPage);
  EXPECT_GE(tabs, 5);
  EXPECT_TRUE(shot);
}


// An answer that is no success (a failure, a conflict, a body that is not an
// answer, a connection closed without one) keeps the editor open with its
// changes; OK then sends again and the server stores the item.
TEST_F(ItemEditorStartTest, ServerAnswersThatAreNoSuccessKeepTheEditorOpenAndOkSendsAgain) {
  // every request of the save gets the fault, retries included
  struct TCase {
    const char* Name;
    int Status;
  };
  const std::vector<TCase> cases = {{"server failure", 500},
                                    {"conflict", 409},
                                    {"garbage", peer::TPeerServer::kFunctionGarbage},
                                    {"no answer", peer::TPeerServer::kFunctionDrop}};
  struct TOutcome {
    QString Error;
    bool Open = false, Modified = false, Idle = false;
  };
  std::vector<TOutcome> outcomes(cases.size());
  bool shown = false, closed = false;
  int result = -1;
  QString unexpected;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(EditThroughWindow(form, kDegreaser, [&](TItemForm* editor) {
      shown = true;
      TypeIntoEdit(Find<TUlvekEdit>(editor, "edt_nazev_prod"), QStringLiteral("Odmašťovač R28"));
      for (size_t i = 0; i < cases.size(); ++i) {
        peer->SetFunctionFault("updatedata", cases[i].Status, -1);
        TOutcome& out = outcomes[i];
        RecordDialog(out.Error, 20000);
        QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWaitFor([&] { return !out.Error.isEmpty() || !editor->isVisible(); }, 25000);
        QTest::qWait(50);
        out.Open = editor->isVisible();
        out.Modified = editor->Modified;
        out.Idle = editor->ItemRecord && editor->ItemRecord->Pending == jpNone;
        if (!out.Open) return;
      }
      peer->SetFunctionFault("updatedata", 0);
      RecordDialog(unexpected);
      QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      closed = QTest::qWaitFor([&] { return !editor->isVisible(); }, 15000);
      result = editor->ModalResult();
    })) << "the item's row could not be chosen";
  }));
  ASSERT_TRUE(shown);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_FALSE(outcomes[i].Error.isEmpty()) << "no error was shown";
    EXPECT_TRUE(outcomes[i].Open) << "the editor closed and lost the changes";
    EXPECT_TRUE(outcomes[i].Modified);
    EXPECT_TRUE(outcomes[i].Idle) << "the failed save still counts as pending";
  }
  EXPECT_TRUE(unexpected.isEmpty()) << unexpected.toStdString();
  EXPECT_TRUE(closed) << "OK did not send again";
  EXPECT_EQ(result, TItemForm::mrOk);
  EXPECT_EQ(VariantToUTF8Text(DocGetVar(StoredRow(*peer, "sklad_brno", kDegreaser), "nazev_prod")),
            "Odmašťovač R28");
}

// Esc and the window's close button ask first, while a save is pending
// (m13) and with unsaved changes (m31): "no" keeps the window open, "yes"
// closes it; a save answered after the window closed harms nothing.
TEST_F(ItemEditorStartTest, ClosingDuringASaveOrWithChangesAsksFirst) {
  struct TCase {
    const char* Name;
    TCloseWay Way;
    bool Pending;
    const char* Question;
  };
  const std::vector<TCase> cases = {{"Esc during a save", TCloseWay::Escape, true, "ukládá"},
                                    {"close button during a save", TCloseWay::CloseButton, true, "ukládá"},
                                    {"close button with changes", TCloseWay::CloseButton, false, "Zahodit"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bool shown = false, openAfterNo = false, pendingAfterNo = false, closed = false;
    int result = -1;
    QString first;
    QStringList second;
    ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
      ASSERT_TRUE(EditThroughWindow(form, kCleaner, [&](TItemForm* editor) {
        shown = true;
        TypeIntoEdit(Find<TUlvekEdit>(editor, "edt_nazev_prod"), QStringLiteral("Čisticí směs E62"));
        if (c.Pending) {
          peer->SetFunctionHang("updatedata", 2500, 1);
          QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
          QTest::qWait(100);
        }
        AnswerDialog(first, 1);
        CloseAsUser(editor, c.Way);
        QTest::qWaitFor([&] { return !first.isEmpty(); }, 5000);
        QTest::qWait(50);
        openAfterNo = editor->isVisible();
        pendingAfterNo = editor->ItemRecord && editor->ItemRecord->Pending != jpNone;
        // "yes" to cancelling the save, then to dropping the changes
        AnswerDialogs(second, c.Pending ? std::vector<size_t>{0, 0} : std::vector<size_t>{0});
        CloseAsUser(editor, c.Way);
        closed = QTest::qWaitFor([&] { return !editor->isVisible(); }, 5000);
        result = editor->ModalResult();
      })) << "the item's row could not be chosen";
      // the late answer of the cancelled save arrives after the editor is gone
      if (c.Pending) QTest::qWait(3000);
    }));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(first.contains(QString::fromUtf8(c.Question))) << first.toStdString();
    EXPECT_TRUE(openAfterNo) << "\"no\" closed the window";
    EXPECT_EQ(pendingAfterNo, c.Pending);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_TRUE(second.front().contains(QString::fromUtf8(c.Question))) << second.front().toStdString();
    if (c.Pending) {
      ASSERT_EQ(second.size(), 2) << "the unsaved changes were not asked about";
      EXPECT_TRUE(second[1].contains(QStringLiteral("Zahodit"))) << second[1].toStdString();
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(result, TItemForm::mrCancel);
  }
}

// A user without the operations right (nor the edit right) sees no
// workplace page: Ctrl+Tab steps over it.
TEST_F(ItemEditorStartTest, TheWorkplacePageIsHiddenWithoutTheOperationsRight) {
  // in place of the administrator of SetUp
  args = args.mid(0, args.size() - 4);
  args << "/user"
       << "skladnik"
       << "/pass"
       << "skladnik-sample-2026";
  bool shown = false, readOnly = true, tabVisible = true, shot = false;
  std::vector<int> pages;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(EditThroughWindow(form, kCleaner, [&](TItemForm* editor) {
      shown = true;
      readOnly = editor->ReadOnlyMode;
      tabVisible = editor->TabSet()->TabList()->GetTab(editor->GetTabPage(3))->Visible();
      for (int i = 0; i < 6; ++i) {
        pages.push_back(editor->CurrentPage());
        StepPage(editor, true);
      }
      ShowTab(editor, 0);
      shot = SaveScreenshot(editor, "item-editor-no-operations-right");
      QTest::mouseClick(editor->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
    })) << "the item's row could not be chosen";
  }));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(readOnly);
  EXPECT_FALSE(tabVisible);
  EXPECT_EQ(std::count(pages.begin(), pages.end(), 3), 0) << "Ctrl+Tab reached the workplace page";
  EXPECT_TRUE(shot);
}

// Keys typed while a pick list opens become the start of its search: the
// key's own text (Shift+A an upper-case A, B a lower-case b, the keypad's 1 a
// digit), page keys left out; the list opened takes the text and empties it.
TEST_F(ItemEditorStartTest, KeysTypedWhileAPickListOpensStartItsSearch) {
  bool shown = false, listShown = false, shot = false;
  QString search, typeAheadAfter = QStringLiteral("unread");
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(EditThroughWindow(form, kCleaner, [&](TItemForm* editor) {
      shown = QTest::qWaitForWindowExposed(editor);
      ShowTab(editor, 2);
      auto* adr = Find<TUlvekEdit>(editor, "edt_adr");
      ASSERT_TRUE(adr && adr->RightButton());
      QTest::mouseClick(adr, Qt::LeftButton, {}, QPoint(5, adr->height() / 2));
      ASSERT_TRUE(QTest::qWaitFor([&] { return adr->hasFocus(); }, 2000));
      // the keys arrive while the button's pick is on its way to the list
      QTimer::singleShot(0, TestScope(), [editor] {
        QWidget* target = editor->focusWidget() ? editor->focusWidget() : editor;
        QTest::keyClick(target, 'A', Qt::ShiftModifier);
        QTest::keyClick(target, 'b');
        QTest::keyClick(target, Qt::Key_PageDown);
        QTest::keyClick(target, Qt::Key_1, Qt::KeypadModifier);
      });
      OnPickListShown([&](TvtForm* pick) {
        listShown = QTest::qWaitForWindowExposed(pick);
        auto* list = dynamic_cast<TvtEditForm*>(pick);
        if (list) QTest::qWaitFor([&] { return !list->edt_search->text().isEmpty(); }, 3000);
        if (list) search = list->edt_search->text();
        typeAheadAfter = TStaticVTPick::TypeAheadText();
        shot = SaveScreenshot(pick, "item-editor-type-ahead");
        QTest::mouseClick(pick->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      });
      QTest::mouseClick(adr->RightButton()->Glyph, Qt::LeftButton);
      QTest::qWait(50);
      QTest::mouseClick(editor->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
    }));
  }));
  ASSERT_TRUE(shown);
  ASSERT_TRUE(listShown) << "the ADR pick list did not open";
  EXPECT_EQ(search, QStringLiteral("Ab1"));
  EXPECT_TRUE(typeAheadAfter.isEmpty()) << "the list left the typed text behind: " << typeAheadAfter.toStdString();
  EXPECT_TRUE(shot);
}

// A record whose values have the wrong types opens and saves: a text in a
// number key, workplaces given as plain ids (kept without amounts) and an
// unreadable "ghs" (0).
TEST_F(ItemEditorStartTest, ARecordWithValuesOfTheWrongTypesOpensAndSaves) {
  constexpr int64_t kOdd = 3300020;
  peer->PutRow("sklad_brno", peer::SampleCustomerId, kOdd,
               json{{"prod_id", 3300020},
                    {"nazev_prod", "Směs s chybnými typy"},
                    {"mnozstvi", "hodně"},
                    {"baleni", "pět"},
                    {"aou", json::array({1, 2})},
                    {"ghs", json::array({"GHS02"})},
                    {"datum_uziti", "2026-01-05"},
                    {"producer_id", 3840080},
                    {"hustota", "0,95"}});
  bool shown = false, closed = false;
  QString name, unexpected;
  int result = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(EditThroughWindow(form, kOdd, [&](TItemForm* editor) {
      shown = true;
      name = Find<TUlvekEdit>(editor, "edt_nazev_prod")->text();
      TypeIntoEdit(Find<TUlvekEdit>(editor, "edt_nazev_prod"), QStringLiteral("Směs s opravenými typy"));
      RecordDialog(unexpected);
      QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      closed = QTest::qWaitFor([&] { return !editor->isVisible(); }, 15000);
      result = editor->ModalResult();
    })) << "the item's row could not be chosen";
  }));
  ASSERT_TRUE(shown) << "the record was not opened";
  EXPECT_EQ(name, QStringLiteral("Směs s chybnými typy"));
  EXPECT_TRUE(unexpected.isEmpty()) << unexpected.toStdString();
  ASSERT_TRUE(closed);
  EXPECT_EQ(result, TItemForm::mrOk);
  const json stored = StoredRow(*peer, "sklad_brno", kOdd);
  EXPECT_EQ(VariantToUTF8Text(DocGetVar(stored, "nazev_prod")), "Směs s opravenými typy");
  EXPECT_EQ(DocGetVar(stored, "ghs"), json(0)) << "an unreadable \"ghs\" counts 0";
  const json aou = DocGetVar(stored, "aou");
  ASSERT_TRUE(aou.is_array()) << aou.dump();
  ASSERT_EQ(aou.size(), 2u) << "the workplaces given as plain ids were lost: " << aou.dump();
  for (size_t i = 0; i < aou.size(); ++i) {
    ASSERT_TRUE(aou[i].is_array()) << aou.dump();
    EXPECT_EQ(aou[i].at(0), json(i + 1)) << aou.dump();
  }
}

// A library sheet whose "files" hold an entry of two elements shows its
// sound sheet files only.
TEST_F(ItemEditorStartTest, ASheetFileEntryOfTwoElementsIsNotShown) {
  constexpr int64_t kOddSheet = 3890099;
  peer->PutRow("msds", peer::SampleCustomerId, kOddSheet,
               json{{"nazev_prod", "List s krátkým souborem"},
                    {"ghs", "x"},
                    {"files", json::array({json::array({"kratky.pdf", "2024-01-01"}),
                                           json::array({"plny.pdf", "2024-02-01", 1, 1, 0})})}});
  bool ready = false, shown = false;
  int files = -1;
  QString firstFile;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ready = OpenLibrarySheet(form, module, kOddSheet, [&](TItemForm* item) {
      shown = true;
      files = item->msdsvt->rowCount();
      if (files > 0 && item->msdsvt->item(0, 0)) firstFile = item->msdsvt->item(0, 0)->text();
      QTest::mouseClick(item->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
    });
  }));
  ASSERT_TRUE(ready) << "the sheet did not load";
  ASSERT_TRUE(shown);
  EXPECT_EQ(files, 1);
  EXPECT_EQ(firstFile, QStringLiteral("plny.pdf"));
}

// Runs the action on the preview window once it is shown over the editor.
void OnItemPreviewShown(std::function<void(TPreviewForm*)> action, int waitMs = 15000) {
  QTimer::singleShot(20, TestScope(), [action = std::move(action), waitMs]() mutable {
    if (auto* window = qobject_cast<TPreviewForm*>(QApplication::activeModalWidget()); window && window->isVisible()) {
      QPointer<TPreviewForm> guard(window);
      action(window);
      // a failing test cannot leave the modal window open
      QTimer::singleShot(0, TestScope(), [guard] {
        if (guard && guard->isVisible()) guard->close();
      });
      return;
    }
    if (waitMs > 0) OnItemPreviewShown(std::move(action), waitMs - 20);
  });
}

// The item's card as the report file holds it: the sheet names, then the
// name, the product code and the packaging of the card.
QStringList ItemCardOf(const QString& file) {
  QStringList card = XlsxSheetNames(file);
  card << XlsxSheetText(file, 0, 1, 1) << XlsxSheetText(file, 0, 5, 2) << XlsxSheetText(file, 0, 13, 2);
  return card;
}

// Every cell value of a workbook as python3-openpyxl reads it, one per line;
// the reader's complaint when it cannot.
QString ItemReportTextByOpenpyxl(const QString& file) {
  static const char* script = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print(ws.title)
    for row in ws.iter_rows(values_only=True):
        for v in row:
            if v is not None:
                print(v)
)";
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), file});
  if (!p.waitForFinished(30000)) return QStringLiteral("timeout");
  return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// The export button prints the item through "itemform.xlsx": its preview
// window writes the report, and the exporter's direct export writes it
// straight to a file; both files carry the item's values.
TEST_F(ItemEditorStartTest, TheExportButtonPrintsTheItemThroughTheItemTemplate) {
  bool shown = false, previewShown = false, exported = false, shot = false, newItemQuiet = true;
  bool templateMenu = true;
  QString previewTitle, previewFile, directFile, fileMessage, unexpected, fileEdit;
  QTemporaryDir reports;
  ASSERT_TRUE(reports.isValid());
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    // the reports go into the test's own folder
    ASSERT_TRUE(GetState());
    GetState()->SetReportPath(reports.path().toStdString() + "/");
    ASSERT_TRUE(EditThroughWindow(form, kCleaner, [&](TItemForm* editor) {
      shown = true;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
      auto* exporter = dynamic_cast<TExporter*>(editor->Exporter.get());
      ASSERT_TRUE(exporter) << "the start left the editor without its export controller";
      templateMenu = exporter->TemplateMenu;
      // the button: the preview window, whose XLSX button writes the report
      OnItemPreviewShown([&](TPreviewForm* window) {
        previewShown = QTest::qWaitForWindowExposed(window);
        previewTitle = window->Preview->Title;
        fileEdit = window->edt_file->text();
        QTest::qWait(100);
        shot = SaveScreenshot(window, QStringLiteral("item-editor-export-preview"));
        QTest::mouseClick(window->btn_excel0, Qt::LeftButton, {}, QPoint(8, window->btn_excel0->height() / 2));
        exported = QTest::qWaitFor([&] { return !window->ExportRunning && window->PanelPrinting->isVisible(); }, 15000);
        previewFile = window->Preview->Options.OutputFile;
        test::PressEscape(window);
      });
      QTest::mouseClick(editor->btn_export, Qt::LeftButton, {}, QPoint(8, editor->btn_export->height() / 2));
      QTest::qWaitFor([&] { return !QApplication::activeModalWidget() ||
                                   !qobject_cast<TPreviewForm*>(QApplication::activeModalWidget()); }, 15000);
      // the direct export, with the outputs on the button as other forms list them
      exporter->SetOutputsOnMainButton(true);
      exporter->OnFileCreated = [&](const QString& file) { directFile = file; };
      RecordDialog(fileMessage, 15000);
      exporter->RunDefault(false);
      QTest::qWaitFor([&] { return !fileMessage.isEmpty(); }, 15000);
      QTest::mouseClick(editor->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
    })) << "the item's row could not be chosen";
    // a new item has nothing stored to print: the button builds nothing
    ASSERT_TRUE(EditThroughWindow(form, -1, [&](TItemForm* editor) {
      auto* exporter = dynamic_cast<TExporter*>(editor->Exporter.get());
      ASSERT_TRUE(exporter);
      RecordDialog(unexpected, 500);
      editor->btn_exportClick();
      newItemQuiet = exporter->Preview() == nullptr;
      QTest::qWait(600);
      editor->Modified = false;
      QTest::mouseClick(editor->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
    }));
  }));
  ASSERT_TRUE(shown);
  EXPECT_FALSE(templateMenu) << "the installation has no item template of its own";
  ASSERT_TRUE(previewShown) << "the export button opened no preview window";
  EXPECT_TRUE(shot);
  EXPECT_EQ(previewTitle, QStringLiteral("Čisticí směs E60"));
  // the file name ends in the date with digits only, as the program writes it
  EXPECT_TRUE(fileEdit.endsWith(TPreviewForm::getDate())) << fileEdit.toStdString();
  EXPECT_FALSE(TPreviewForm::getDate().contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
      << TPreviewForm::getDate().toStdString();
  ASSERT_TRUE(exported) << "the preview window's XLSX export did not finish";
  const QStringList expected = {QStringLiteral("Čisticí směs E60"), QStringLiteral("Skladování"),
                                QStringLiteral("Čisticí směs E60"), QStringLiteral("3300010"), QStringLiteral("1 l")};
  EXPECT_TRUE(previewFile.startsWith(reports.path())) << previewFile.toStdString();
  EXPECT_EQ(ItemCardOf(previewFile), expected) << previewFile.toStdString();
  ASSERT_FALSE(directFile.isEmpty()) << "the direct export made no file; message: " << fileMessage.toStdString();
  EXPECT_TRUE(directFile.startsWith(reports.path())) << directFile.toStdString();
  EXPECT_EQ(QFileInfo(directFile).fileName(), QStringLiteral("Čisticí směs E60.xlsx"));
  EXPECT_TRUE(fileMessage.contains(QFileInfo(directFile).fileName())) << fileMessage.toStdString();
  EXPECT_EQ(ItemCardOf(directFile), expected) << directFile.toStdString();
  // an independent reader finds the item in the file
  const QString cells = ItemReportTextByOpenpyxl(directFile);
  EXPECT_TRUE(cells.contains(QStringLiteral("Čisticí směs E60"))) << cells.toStdString();
  EXPECT_TRUE(cells.contains(QStringLiteral("3300010"))) << cells.toStdString();
  EXPECT_FALSE(cells.contains(QStringLiteral("Traceback"))) << cells.toStdString();
  EXPECT_TRUE(newItemQuiet);
  EXPECT_TRUE(unexpected.isEmpty()) << unexpected.toStdString();
}

// The fields of the shown group boxes, row by row (their "ulvekRow"), each row left to right.
std::map<std::pair<QWidget*, int>, std::vector<QRect>> ShownFieldRows(TItemForm* editor) {
  std::map<std::pair<QWidget*, int>, std::vector<QRect>> rows;
  for (auto& [width, box] : editor->GroupBoxes) {
    if (!box->isVisible()) continue;
    for (QWidget* w : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (w->property("ulvekRow").isValid() && w->isVisible())
        rows[{box, w->property("ulvekRow").toInt()}].push_back(w->geometry());
  }
  for (auto& [key, rects] : rows)
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
  return rows;
}

// What is wrong with the layout of the shown page: group boxes as wide as the
// window less their margins and its border (the first box's left), every row
// from one left edge to one right edge without overlaps.
QStringList PageLayoutFaults(TItemForm* editor) {
  QStringList faults;
  const int left = Find<QWidget>(editor, "edt_prod_id")->x();
  const int side = editor->GroupBoxes.front().second->x();
  for (auto& [width, box] : editor->GroupBoxes)
    if (box->isVisible() && (box->x() != side || box->width() != editor->width() - 2 * side))
      faults << QStringLiteral("%1 is %2 wide at %3 in %4").arg(box->objectName()).arg(box->width()).arg(box->x()).arg(editor->width());
  for (const auto& [key, rects] : ShownFieldRows(editor)) {
    const QString row = QStringLiteral("%1 row %2").arg(key.first->objectName()).arg(key.second);
    if (rects.front().left() != left) faults << row + QStringLiteral(" starts at %1").arg(rects.front().left());
    if (rects.back().right() + 1 != key.first->width() - left)
      faults << row + QStringLiteral(" ends at %1 of %2").arg(rects.back().right() + 1).arg(key.first->width());
    for (size_t i = 1; i < rects.size(); ++i)
      if (rects[i].left() <= rects[i - 1].right()) faults << row + QStringLiteral(" overlaps at %1").arg(i);
  }
  return faults;
}

// The pages follow the window's width: with the group boxes at the scaled
// minimum group width and wider, the group boxes span the window and every
// row of fields its group box.
TEST_F(ItemEditorStartTest, ThePagesLayOutAtTheMinimumGroupWidthAndWider) {
  bool shown = false;
  int opened = 0, minWidth = 0, openedHeight = 0, minGroup = 0, firstBox = 0;
  std::vector<int> widths, boxWidths;
  std::vector<QStringList> faults;
  std::vector<bool> shots;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(EditThroughWindow(form, kCleaner, [&](TItemForm* editor) {
      shown = QTest::qWaitForWindowExposed(editor);
      opened = editor->width();
      minWidth = editor->minimumWidth();
      openedHeight = editor->height();
      minGroup = editor->MinGroupWidth;
      firstBox = editor->GroupBoxes.empty() ? 0 : editor->GroupBoxes.front().second->width();
      ShowTab(editor, 2);
      const int side = editor->GroupBoxes.front().second->x();
      for (int width : {editor->MinGroupWidth + 2 * side, 1000}) {
        editor->resize(width, editor->height());
        QTest::qWait(50);
        widths.push_back(editor->width());
        boxWidths.push_back(Find<QWidget>(editor, "gb_fyz")->width());
        faults.push_back(PageLayoutFaults(editor));
        shots.push_back(SaveScreenshot(editor, QStringLiteral("item-editor-layout-%1").arg(widths.size())));
      }
      QTest::mouseClick(editor->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
    }));
  }));
  ASSERT_TRUE(shown);
  EXPECT_EQ(minGroup, 625) << "the scale of an offscreen screen is 1";
  EXPECT_GE(opened, minGroup + 24);
  EXPECT_EQ(firstBox, minGroup) << "the window opens as narrow as the minimum group width allows";
  EXPECT_EQ(minWidth, opened) << "the window can be made narrower than it opened";
  EXPECT_LE(openedHeight, DefaultFormHeight()) << "the window opens taller than the work area";
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_EQ(widths.back(), 1000);
  EXPECT_EQ(boxWidths.front(), minGroup);
  for (const QStringList& f : faults) EXPECT_TRUE(f.isEmpty()) << f.join(QStringLiteral("; ")).toStdString();
  EXPECT_EQ(shots, std::vector<bool>(2, true));
}

// The item template decides the export: without one the button says so
// (error 23 naming it) and builds nothing; a template of the installation's
// own puts the template sets on the button and takes the installation's
// templates.
TEST_F(ItemEditorStartTest, WithoutTheItemTemplateTheExportButtonSaysSoAndBuildsNothing) {
  peer->DeleteRow("template", peer::ReferenceSchema, 3885504);  // itemform.xlsx of the shared templates
  const TItemTemplateExport got = ExportWithItemTemplate(true);
  ASSERT_TRUE(got.Shown);
  EXPECT_FALSE(got.TemplateMenu);
  EXPECT_EQ(got.Schema, "ulvek");
  EXPECT_EQ(got.Errors, std::vector<TError>{Err_Template});
  EXPECT_FALSE(got.Built) << "a preview was built without its template";
}

TEST_F(ItemEditorStartTest, AnItemTemplateOfTheInstallationsOwnPutsTheTemplateSetsOnTheButton) {
  const std::string bytes = peer->GetFile("template", peer::ReferenceSchema, "itemform.xlsx").value_or(std::string());
  ASSERT_FALSE(bytes.empty()) << "the stand-in server holds no itemform.xlsx";
  peer->PutFile("template", peer::SampleCustomerId, "itemform.xlsx", bytes);
  peer->PutRow("template", peer::ReferenceSchema, 3898000,
               json{{"n", "itemform.xlsx"}, {"lic", peer::SampleCustomerId}, {"lng", "A"}});
  const TItemTemplateExport got = ExportWithItemTemplate(false);
  ASSERT_TRUE(got.Shown);
  EXPECT_TRUE(got.TemplateMenu);
  EXPECT_EQ(got.Schema, RawUTF8(peer::SampleCustomerId));
  EXPECT_TRUE(got.Errors.empty());
}

}  // namespace
}  // namespace ulvek::test
