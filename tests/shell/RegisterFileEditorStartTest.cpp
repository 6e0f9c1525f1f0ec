// The register-file editor and the merge after the program's own start
// against the stand-in server, driven as a user does from the settings
// window's register-file list: a file copied from the sample file without
// its operation data, renamed and moved to the second company, and merged
// with another file into a new one (the sources deleted), each seen in the
// file menu after the next synchronisation; and what a user may get wrong
// refused with the program's messages, nothing sent.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QRadioButton>
#include <QTest>

#include "controls/ButtonedEdit.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "server/RecordDocuments.h"
#include "shell/FileForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/shell/SetupListDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/KeySteps.h"
#include "tests/support/TypeText.h"
#include "views/GridModel.h"
#include "views/widgets/EditListForm.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Both company names are matched whole against menu entries and combo items, so a change of one
// character here makes RfFilesInMenu return an empty list and RfPickEntry fail.
const QString kRfVzorova = QString::fromUtf8("Vzorová chemie s.r.o.");
const QString kRfBystra = QString::fromUtf8("Bystrá chemie a.s. (závod Ostrava)");

// The live register file of a name at the server: its id and document (id 0 when none).
std::pair<int64_t, json> RfServerFile(peer::TPeerServer& peer, const std::string& name) {
  // The data column holds JSON as text inside a JSON row, hence the second parse. Rows with state
  // 0 are passed over, which is why a deleted file comes back with id 0 although its row may still
  // be there.
  for (const json& r : peer.Rows("files", peer::SampleCustomerId)) {
    const json d = json::parse(r["data"].get<std::string>());
    if (r["state"] != 0 && d.value("name", std::string()) == name) return {r["id"].get<int64_t>(), d};
  }
  return {0, json()};
}

// The parsed documents of a table's rows whose state is not 0. The table is named by the
// "filename" value of a register file's document, or by that value with "_aoulist" appended for
// its workplace list.
std::vector<json> RfServerItems(peer::TPeerServer& peer, const std::string& table) {
  std::vector<json> items;
  for (const json& r : peer.Rows(table, peer::SampleCustomerId))
    if (r["state"] != 0) items.push_back(json::parse(r["data"].get<std::string>()));
  return items;
}

// Counts the save requests that reached the server, including those it answered with an error. The
// count runs on for the whole test, so callers take it beforehand and work with the difference.
int RfSaves(peer::TPeerServer& peer) {
  int n = 0;
  for (const auto& r : peer.Requests()) n += r.Function == "updatedata";
  return n;
}

// Replaces the content of an edit with keystrokes. Select-all and Delete come first because the
// editors open with proposed values: without them the new name would be mixed into "Sklad Brno
// (1)".
void RfTypeInto(QLineEdit* edit, const QString& text) {
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(10, edit->height() / 2));
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  TypeText(edit, text);
}

// Picks an entry of a combo from its drop-down, as the mouse does.
void RfPickEntry(TUlvekComboList* combo, const QString& text) {
  // The position in Items() is used further down as the row number in the drop-down, so the two
  // must list the entries in the same order. A failed assertion leaves this helper alone; the
  // caller carries on.
  const int index = static_cast<int>(combo->Items().indexOf(text));
  ASSERT_GE(index, 0) << text.toStdString() << " not in " << combo->Items().join(" | ").toStdString();
  QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(10, combo->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return combo->Menu()->PopupWindow() != nullptr; }, 2000)) << "no drop-down";
  // The popup exists only once the click has opened it, so it is fetched after the wait, and its
  // row rectangle is used after the window is exposed.
  TPopupForm* popup = combo->Menu()->PopupWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(index).center());
}

// The header and text of the next message; it is closed with its first button.
void RfReadNextMessage(QString& said, TUlvekQuery* except = nullptr) {
  // Has to be called before the click that raises the message, since it merely registers a
  // handler. The caller's string is filled later by reference and must live until then. An already
  // open TUlvekQuery goes in as the exception, so that it is not taken for the message.
  OnNextDialog(
      [&said](TUlvekQuery* d) {
        // The separator is added even when header and text are both empty, so a message that was
        // shown always leaves a non-empty string. The callers' waits for non-empty text depend on
        // that.
        said = (d->HeaderLabel ? d->HeaderLabel->text() : QString()) + " | " +
               (d->TextLabel ? d->TextLabel->text() : d->MessageText);
        ClickButton(d->Buttons.empty() ? nullptr : d->Buttons.front());
      },
      except);
}

// The register files the file menu lists under a company.
QStringList RfFilesInMenu(TMainForm& form, const QString& company) {
  QTest::mouseClick(form.btn_filemain, Qt::LeftButton, {}, form.btn_filemain->rect().center());
  QMenu* menu = form.menupopup;
  // The placeholder appears in the failure output and tells a menu that did not open from a
  // company without files, which gives an empty list.
  if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 3000)) return {"<no menu>"};
  QAction* action = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == company) action = a;
  QStringList files;
  if (action && action->menu()) {
    // The arrow key is pressed until the company's entry is active. The number of entries bounds
    // the loop, so it ends even if the entry never becomes active.
    for (int i = 0; i < menu->actions().size() && menu->activeAction() != action; ++i)
      QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Right);
    (void)QTest::qWaitFor([&] { return action->menu()->isVisible(); }, 3000);
    // Separators and hidden entries are left out, so the result holds what a user could pick.
    for (QAction* a : action->menu()->actions())
      if (!a->isSeparator() && a->isVisible()) files << a->text();
    action->menu()->close();
  }
  menu->close();
  // Gives the event loop a moment after both menus were closed, before the caller sends its next
  // click.
  QTest::qWait(50);
  return files;
}

// The user ticks the rows of the texts in an open pick list and confirms.
void RfTickRows(TvtForm* pick, const QStringList& texts, int& ticked) {
  // Each row is focused by its text and toggled with the space bar. The caller's counter grows
  // only when the number of checked rows rose, so a row that was already ticked, or one that
  // ignored the key, shows up as a wrong count.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pick));
  for (const QString& t : texts) {
    if (!FocusRowWithText(*pick, t)) {
      QStringList shown;
      TVgWrap* wrap = pick->Wrapper();
      // Gathered for the failure message alone, so that a missing text can be compared with what
      // the list offered.
      for (int node = 0; wrap && node < wrap->Tree()->RootNodeCount(); ++node) shown << wrap->CellText(node, 0);
      FAIL() << t.toStdString() << " is not in the pick list: " << shown.join(" | ").toStdString();
    }
    const int before = pick->Wrapper()->CheckedCount();
    QTest::keyClick(pick->vt, Qt::Key_Space);
    if (pick->Wrapper()->CheckedCount() > before) ++ticked;
  }
  SaveScreenshot(pick, "register_file_merge_pick");
  QTest::mouseClick(pick->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
}

// Signs the program in as a user who sees both companies, which moving a file between them and
// merging across them require. The arguments are added in SetUp because each test starts the
// program itself through RunWithMainWindow.
class RegisterFileEditorStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so the failure has to
    // be asked for here before going on.
    if (HasFatalFailure()) return;
    // the director works for both sample companies
    args << "/user" << "reditel" << "/pass" << "reditel-sample-2026";
  }
};

// The three steps build on each other: the copy made first is renamed and moved second, and that
// renamed file is one of the merge's sources. The lambdas just record what they see; the values
// are judged after RunWithMainWindow has returned.
TEST_F(RegisterFileEditorStartTest, AFileIsCopiedRenamedMovedAndMergedAndTheFileMenuFollows) {
  // Counted before the program starts, because the merge later deletes the Ostrava file. Both must
  // be above zero, or the comparisons of item counts further down would hold for empty tables too.
  const size_t brnoItems = RfServerItems(*peer, "sklad_brno").size();
  const size_t ostravaItems = RfServerItems(*peer, "ostrava_sklad").size();
  ASSERT_GT(brnoItems, 0u) << "missing fixture tests/peer/sample/sklad_brno.json";
  ASSERT_GT(ostravaItems, 0u) << "missing fixture tests/peer/sample/ostrava_sklad.json";
  QString proposed, proposedCompany, proposedSource, editName, editCompany;
  bool copyShot = false, copyRadiosHidden = false, leaveOutChecked = false, copied = false, updatesRested = false;
  bool moved = false, mergeShot = false, merged = false;
  QStringList afterCopy, afterMoveVzorova, afterMoveBystra, afterMerge;
  int ticked = 0;
  std::string copyStorage;
  std::vector<json> copyItems;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TvtEditForm* list = SetupFileList(main, "Sklad Brno");
    ASSERT_TRUE(list);
    // 1. the copy of the focused file, without its operation data
    WhenModal<TFileForm>([&](TFileForm* form) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      // Read while the editor is open. A missing thread gives false and so fails the expectation
      // as well.
      updatesRested = module.UpdThread() && !module.UpdThread()->IsEnabled();
      proposed = form->edt_name->text();
      proposedCompany = form->cmb_no->text();
      proposedSource = form->cmb_file->text();
      copyRadiosHidden = !form->efile_rb->isVisible() && !form->cfile_rb->isVisible();
      leaveOutChecked = form->chck_remaou->Checked();
      RfTypeInto(form->edt_name, QString::fromUtf8("Sklad Brno kopie"));
      copyShot = SaveScreenshot(form, "register_file_editor_copy");
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      // The result is read straight after the click, so the save has to be complete when the click
      // returns. If the editor refused, it is still visible and is closed by hand below, which
      // keeps its modal loop from holding up the test.
      copied = form->ModalResult() == 1;
      if (form->isVisible()) form->close();
    });
    // The click opens the editor modally and the handler registered above runs inside it, so the
    // server is read after the editor has been dealt with.
    QTest::mouseClick(list->btn_copy, Qt::LeftButton, {}, QPoint(5, 5));
    // Taken now, while the copy can still be found under this name; the next step renames it. The
    // storage name is what the item checks at the end use.
    copyStorage = RfServerFile(*peer, "Sklad Brno kopie").second.value("filename", std::string());
    copyItems = RfServerItems(*peer, copyStorage);
    Synchronise(module);
    afterCopy = RfFilesInMenu(main, kRfVzorova);

    // 2. renamed and moved to the second company
    list = SetupFileList(main, "Sklad Brno kopie");
    ASSERT_TRUE(list);
    WhenModal<TFileForm>([&](TFileForm* form) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      editName = form->edt_name->text();
      editCompany = form->cmb_no->text();
      RfTypeInto(form->edt_name, QString::fromUtf8("Archiv chemikálií"));
      RfPickEntry(form->cmb_no, kRfBystra);
      SaveScreenshot(form, "register_file_editor_edit");
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      moved = form->ModalResult() == 1;
      if (form->isVisible()) form->close();
    });
    QTest::mouseClick(list->btn_edt, Qt::LeftButton, {}, QPoint(5, 5));
    Synchronise(module);
    // Both companies' menus are read, since a move must take the file out of one and put it into
    // the other.
    afterMoveVzorova = RfFilesInMenu(main, kRfVzorova);
    afterMoveBystra = RfFilesInMenu(main, kRfBystra);

    // 3. merged with the Ostrava store into a new file, the sources deleted
    list = SetupFileList(main, "Sklad Ostrava");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->btn_merge->isVisible()) << "the list shows no merge button";
    // The merge window is a TUlvekQuery without a class of its own, so its controls are looked up
    // by object name.
    OnNextDialog([&](TUlvekQuery* d) {
      auto* name = d->findChild<TUlvekEdit*>("edt_newfile");
      auto* files = d->findChild<TUlvekEdit*>("edt_merge");
      auto* drop = d->findChild<TUlvekCheckBox*>("chck_delaftermerge");
      ASSERT_TRUE(name && files && drop);
      RfTypeInto(name, QString::fromUtf8("Sloučený sklad"));
      // Registered inside the merge window's handler and before the click on the edit's button,
      // because that click is what brings up the pick list.
      OnPickListShown([&](TvtForm* pick) {
        RfTickRows(pick, {QString::fromUtf8("Archiv chemikálií"), QStringLiteral("Sklad Ostrava")}, ticked);
      });
      QTest::mouseClick(files->RightButton()->Glyph, Qt::LeftButton);
      (void)QTest::qWaitFor([&] { return !files->text().isEmpty(); }, 5000);
      // This tick is what makes the merge delete its sources; the checks that both old names have
      // gone rely on it.
      QTest::mouseClick(drop, Qt::LeftButton, {}, QPoint(6, drop->height() / 2));
      mergeShot = SaveScreenshot(d, "register_file_merge");
      ClickButton(ButtonCaptioned(d, "Ok"));
    });
    QTest::mouseClick(list->btn_merge, Qt::LeftButton, {}, QPoint(5, 5));
    // The outcome is looked for at the server instead of in the window, by polling for up to five
    // seconds until a file of the new name has an id above 0.
    merged = QTest::qWaitFor([&] { return RfServerFile(*peer, "Sloučený sklad").first > 0; }, 5000);
    Synchronise(module);
    afterMerge = RfFilesInMenu(main, kRfBystra);
  }));
  // the copy
  EXPECT_TRUE(updatesRested) << "the synchronisation went on under the open editor";
  // The proposed name is the source's name with a number added, so that it differs from the file
  // being copied.
  EXPECT_EQ(proposed, "Sklad Brno (1)");
  EXPECT_EQ(proposedCompany, kRfVzorova);
  // The source combo shows file and company joined by a comma, here "Sklad Brno, Vzorová chemie
  // s.r.o.".
  EXPECT_EQ(proposedSource, "Sklad Brno, " + kRfVzorova);
  EXPECT_TRUE(copyRadiosHidden);
  EXPECT_TRUE(leaveOutChecked);
  EXPECT_TRUE(copyShot);
  EXPECT_TRUE(copied);
  EXPECT_TRUE(afterCopy.contains("Sklad Brno kopie")) << afterCopy.join(" | ").toStdString();
  // the copy has the source's items without their workplaces, and no workplace list
  EXPECT_EQ(copyItems.size(), brnoItems);
  // The item is const, so the lookup needs the key to be present: the copy is expected to keep
  // "aou" and leave it empty.
  for (const json& item : copyItems) EXPECT_TRUE(item["aou"].empty()) << item.dump();
  EXPECT_TRUE(RfServerItems(*peer, copyStorage + "_aoulist").empty());
  // renamed and moved: the row changed, its items stayed
  EXPECT_EQ(editName, "Sklad Brno kopie");
  EXPECT_EQ(editCompany, kRfVzorova);
  EXPECT_TRUE(moved);
  EXPECT_FALSE(afterMoveVzorova.contains("Sklad Brno kopie")) << afterMoveVzorova.join(" | ").toStdString();
  EXPECT_TRUE(afterMoveBystra.contains(QString::fromUtf8("Archiv chemikálií")))
      << afterMoveBystra.join(" | ").toStdString();
  // merged into a new file of the second company, the sources gone
  EXPECT_EQ(ticked, 2);
  EXPECT_TRUE(mergeShot);
  ASSERT_TRUE(merged) << "the merge did not reach the server";
  const auto [mergedId, mergedDoc] = RfServerFile(*peer, "Sloučený sklad");
  EXPECT_EQ(mergedDoc["no"], 3892001);
  // The renamed copy still holds as many items as Sklad Brno, so the merged file must have the
  // plain sum: sources of 3 and 2 items would give 5, with nothing dropped or joined.
  EXPECT_EQ(RfServerItems(*peer, mergedDoc["filename"].get<std::string>()).size(), brnoItems + ostravaItems);
  EXPECT_EQ(RfServerFile(*peer, "Archiv chemikálií").first, 0);
  EXPECT_EQ(RfServerFile(*peer, "Sklad Ostrava").first, 0);
  EXPECT_TRUE(afterMerge.contains(QString::fromUtf8("Sloučený sklad"))) << afterMerge.join(" | ").toStdString();
  EXPECT_FALSE(afterMerge.contains(QString::fromUtf8("Archiv chemikálií")));
  EXPECT_FALSE(afterMerge.contains("Sklad Ostrava"));
  (void)mergedId;
}

// One editor window goes through three refusals, a failed save and a good one. Values carry over
// between the steps: the company picked for the second refusal and the name typed for the third
// are those finally saved.
TEST_F(RegisterFileEditorStartTest, ANewFileIsRefusedWhatItMayNotBeAndSavedOnceRight) {
  QString emptyName, takenName, noSource, failedSave;
  QString keptName;
  bool newShot = false, radiosShown = false, sourceOff = false, sourceOn = false, saved = false;
  // Starts at -1 because the expected count is 0: if the handler stopped early or never ran, a
  // start value of 0 would pass unnoticed.
  int savesWhileRefused = -1, savesAfterFailure = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul&) {
    TvtEditForm* list = SetupFileList(main, "Sklad Brno");
    ASSERT_TRUE(list);
    WhenModal<TFileForm>([&](TFileForm* form) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      radiosShown = form->efile_rb->isVisible() && form->cfile_rb->isVisible() && form->efile_rb->isChecked();
      sourceOff = !form->cmb_file->isEnabled() && !form->chck_remaou->isEnabled();
      newShot = SaveScreenshot(form, "register_file_editor_new");
      const int before = RfSaves(*peer);
      // no name
      RfReadNextMessage(emptyName);
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      (void)QTest::qWaitFor([&] { return !emptyName.isEmpty(); }, 3000);
      // the name of another file of the same company
      RfPickEntry(form->cmb_no, kRfVzorova);
      RfTypeInto(form->edt_name, QStringLiteral("Sklad Praha"));
      RfReadNextMessage(takenName);
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      (void)QTest::qWaitFor([&] { return !takenName.isEmpty(); }, 3000);
      // a copy without a source file
      QTest::mouseClick(form->cfile_rb, Qt::LeftButton, {}, QPoint(5, form->cfile_rb->height() / 2));
      sourceOn = form->cmb_file->isEnabled() && form->chck_remaou->isEnabled();
      RfTypeInto(form->edt_name, QString::fromUtf8("Sklad nový"));
      // This text matches none of the register files, so the source counts as not filled in and
      // the same message as for the empty name is expected.
      RfTypeInto(form->cmb_file, QStringLiteral("zzz"));
      RfReadNextMessage(noSource);
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      (void)QTest::qWaitFor([&] { return !noSource.isEmpty(); }, 3000);
      savesWhileRefused = RfSaves(*peer) - before;
      // an empty file after all; its save fails once and the window keeps its values
      QTest::mouseClick(form->efile_rb, Qt::LeftButton, {}, QPoint(5, form->efile_rb->height() / 2));
      // Set after the refusals have been counted, so the single fault falls on the first real save
      // and the second click gets through.
      peer->SetFunctionFault("updatedata", 513, 1);
      RfReadNextMessage(failedSave);
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      (void)QTest::qWaitFor([&] { return !failedSave.isEmpty(); }, 5000);
      savesAfterFailure = RfSaves(*peer) - before;
      // Stays empty if the window has closed, so one comparison covers both a closed window and a
      // lost name.
      keptName = form->isVisible() ? form->edt_name->text() : QString();
      // Nothing is typed again before this click; the save has to succeed with the values the
      // window kept.
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      saved = form->ModalResult() == 1;
      if (form->isVisible()) form->close();
    });
    QTest::mouseClick(list->btn_add, Qt::LeftButton, {}, QPoint(5, 5));
  }));
  EXPECT_TRUE(newShot);
  EXPECT_TRUE(radiosShown);
  EXPECT_TRUE(sourceOff) << "the source file is offered before copying is chosen";
  EXPECT_TRUE(sourceOn);
  EXPECT_TRUE(emptyName.contains(QString::fromUtf8("Hodnota musí být vyplněna"))) << emptyName.toStdString();
  EXPECT_TRUE(takenName.contains(QString::fromUtf8("Tato hodnota už existuje"))) << takenName.toStdString();
  EXPECT_TRUE(noSource.contains(QString::fromUtf8("Hodnota musí být vyplněna"))) << noSource.toStdString();
  EXPECT_EQ(savesWhileRefused, 0) << "a refused file was sent";
  EXPECT_FALSE(failedSave.isEmpty()) << "the failed save was not reported";
  EXPECT_EQ(savesAfterFailure, 1);
  EXPECT_EQ(keptName, QString::fromUtf8("Sklad nový")) << "the failed save closed the window or lost its values";
  EXPECT_TRUE(saved);
  const auto [id, doc] = RfServerFile(*peer, "Sklad nový");
  // Must stop the test here, because for id 0 the document is null and the lookups below need a
  // real one.
  ASSERT_GT(id, 0);
  EXPECT_EQ(doc["no"], 2000001);
  for (const char* key : {"cf", "cs", "cr"}) EXPECT_FALSE(doc.contains(key)) << key;
  EXPECT_TRUE(RfServerItems(*peer, doc["filename"].get<std::string>()).empty());
}

// Both refusals happen in the same merge window, which has to stay open through them until Escape
// closes it.
TEST_F(RegisterFileEditorStartTest, AMergeOfOneFileOrUnderAUsedNameIsRefusedAndEscapeSendsNothing) {
  QString oneFile, usedName;
  bool stayedOpen = false, escaped = false;
  int saves = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul&) {
    TvtEditForm* list = SetupFileList(main, "Sklad Brno");
    ASSERT_TRUE(list);
    const int before = RfSaves(*peer);
    OnNextDialog([&](TUlvekQuery* d) {
      auto* name = d->findChild<TUlvekEdit*>("edt_newfile");
      auto* files = d->findChild<TUlvekEdit*>("edt_merge");
      ASSERT_TRUE(name && files);
      // one file only (a name with ", " in it would once have passed as two)
      RfTypeInto(name, QString::fromUtf8("Jeden soubor"));
      OnPickListShown([&](TvtForm* pick) {
        int ticked = 0;
        RfTickRows(pick, {QStringLiteral("Sklad Praha")}, ticked);
      });
      QTest::mouseClick(files->RightButton()->Glyph, Qt::LeftButton);
      (void)QTest::qWaitFor([&] { return !files->text().isEmpty(); }, 5000);
      // The merge window is itself an open TUlvekQuery, so it is passed as the exception;
      // otherwise the handler could read and close it in place of the message.
      RfReadNextMessage(oneFile, d);
      ClickButton(ButtonCaptioned(d, "Ok"));
      (void)QTest::qWaitFor([&] { return !oneFile.isEmpty(); }, 3000);
      // the name of a file of the other company
      RfTypeInto(name, QStringLiteral("Sklad Ostrava"));
      // The single file is still picked at this point, yet the message must be about the name. The
      // name belongs to the other company's file, so uniqueness is expected across companies here.
      RfReadNextMessage(usedName, d);
      ClickButton(ButtonCaptioned(d, "Ok"));
      (void)QTest::qWaitFor([&] { return !usedName.isEmpty(); }, 3000);
      stayedOpen = d->isVisible();
      // Escape in the name edit cancels
      test::PressEscape(name);
      escaped = QTest::qWaitFor([&] { return !d->isVisible(); }, 2000);
    });
    QTest::mouseClick(list->btn_merge, Qt::LeftButton, {}, QPoint(5, 5));
    // Nothing is expected to arrive, so there is no condition to wait for; the pause gives a
    // wrongly sent request time to reach the server before the count.
    QTest::qWait(200);
    saves = RfSaves(*peer) - before;
  }));
  EXPECT_TRUE(oneFile.contains(QString::fromUtf8("Vyberte alespoň 2"))) << oneFile.toStdString();
  EXPECT_TRUE(usedName.contains(QString::fromUtf8("Tato hodnota už existuje"))) << usedName.toStdString();
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(escaped);
  EXPECT_EQ(saves, 0) << "a refused or cancelled merge was sent";
}

}  // namespace
}  // namespace ulvek::test
