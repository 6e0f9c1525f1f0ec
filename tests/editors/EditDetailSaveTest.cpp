// The record editor's OK, save and services, driven as a user drives them
// (a shown editor, clicks and typed keys) against the stand-in server: what
// is refused before sending, what the server's answers do to the editor, the
// local working tables, translation, the business register and uploads.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QTest>
#include <map>

#include "controls/EditPopupMenu.h"
#include "controls/HtmlLabel.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekSVGButton.h"
#include "data/files/FileUploads.h"
#include "editors/EditDetailSaveRules.h"
#include "editors/EditDetailTableRules.h"
#include "editors/EditDetailTables.h"
#include "editors/EditorFileDialog.h"
#include "platform/SeamOverride.h"
#include "server/RecordDocuments.h"
#include "server/TableRequests.h"
#include "tests/controls/DialogDriver.h"
#include "tests/editors/EditorFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/support/MenuSteps.h"
#include "tests/support/SeamFakes.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The file chooser of the editors: answers the file a test names.
struct TFakeFileDialog final : IEditorFileDialog {
  using Interface = IEditorFileDialog;
  // The path that ChooseFile hands back. A test can change it after the editor is open, as long as
  // it does so before the click that opens the chooser.
  QString File;
  // Counts how often the chooser was opened, so a test can tell a choice refused before the
  // chooser from one refused after it.
  int Calls = 0;
  QString ChooseFile(QWidget*, const QString&, const QString&) override {
    ++Calls;
    return File;
  }
};

class EditDetailSaveTest : public EditorFixture {
 public:
  // the table-driven cases drive the editor through these
  using EditorFixture::Control;
  // A fatal assertion inside the base SetUp only leaves that function, so its outcome is asked for
  // here before anything is built on it.
  void SetUp() override {
    EditorFixture::SetUp();
    if (HasFatalFailure()) return;
    // the server holds the sample rows: a per-language record is read in all its languages from there
    peer->FillSample();
    StartServerServices(true, nullptr);
    // a per-language record is read in every language from the server, as the program's data module connects it
    ConnectTableRequests(*all);
    // The table must exist before the editors work with per-language records.
    Open(ldLngTemp)->EnsureTable();
    // The context holds plain pointers to objects this fixture keeps, so TearDown clears it before
    // the services are stopped.
    SetToolkitContext(all.get(), pool.get());
    LoadSampleRows({{ldClass, "class"}});
    // The columns are loaded here for the tables most tests open, so an absent column definition
    // fails in SetUp with the fixture's name and not later as an editor without controls. Tests
    // that use other tables load those columns themselves.
    for (LoadData t : {ldProducer, ldDocTemplate, ldClassI, ldClass}) {
      TBasicData* ds = Open(t);
      ds->LoadColumns();
      ASSERT_TRUE(ds->Columns && !ds->Columns->empty())
          << "missing fixture tests/peer/sample/tableinfo_editsave.json (table " << ds->TableName << ")";
    }
    // Takes the place of the message window: it notes the code and the caption and answers OK at
    // once, so no test blocks on a modal window. It captures this, so it may run only while the
    // fixture lives.
    ui->OnShowMessage = [this](const EUlvekException& e, const QString&) {
      shown.push_back(e.Code);
      captions.push_back(e.Caption);
      return mrDialogOk;
    };
  }
  // The order matters: the editor is hidden and destroyed while the toolkit context and the server
  // services still exist, then the context is cleared, then the services stop. The pointer is
  // tested because a test can fail before it has shown an editor.
  void TearDown() override {
    if (editor_) editor_->hide();
    editor_.reset();
    SetToolkitContext(nullptr, nullptr);
    StopServerServices();
    EditorFixture::TearDown();
  }

  // A borrowed pointer: editor_ stays the owner, and TearDown destroys the editor.
  TvtEditDetailForm* e() const { return editor_.get(); }
  // Returns as soon as the click has been handled. The server's answer arrives later through the
  // event loop, which is why tests follow this with WaitClosed or WaitShown.
  void Ok() { QTest::mouseClick(e()->btn_ok, Qt::LeftButton, {}, QPoint(5, 5)); }
  // Clicks into an edit, selects its text and types over it.
  void Type(TUlvekEdit* edit, const QString& text) {
    // A failed assertion here leaves only Type; the calling test goes on unless it asks
    // HasFatalFailure.
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
    // With everything selected, the first typed character replaces the old text.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // An empty text has no first character to replace the selection, so Delete removes it. The
    // edit still sees a user's key and not a call to setText.
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text) {
      // QTest maps only ASCII to keys; other letters arrive as text, as from a Czech keyboard
      if (c.unicode() < 0x80) QTest::keyClick(edit, c.toLatin1());
      else QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
  // Runs the event loop until the editor is hidden and returns false when the time is up. The
  // editor is only hidden, not destroyed, so ModalResult, SavedRecords and RecordData can still be
  // read afterwards.
  bool WaitClosed(int ms = 10000) {
    return QTest::qWaitFor([&] { return !e()->isVisible(); }, ms);
  }
  // Looks through all the codes noted so far, so a code left from an earlier step would satisfy it
  // at once. Tests that try several cases therefore clear shown before each one.
  bool WaitShown(TError code, int ms = 10000) {
    return QTest::qWaitFor([&] { return std::find(shown.begin(), shown.end(), code) != shown.end(); }, ms);
  }
  // Counts the requests in the server's log whose function name matches exactly. The log reaches
  // back to the last ClearRequests, or to the start when a test does not clear it.
  int Requests(const std::string& function) {
    int n = 0;
    for (const auto& r : peer->Requests()) n += r.Function == function;
    return n;
  }
  // Reads one language's row straight from the local table. An absent row gives an empty string,
  // which is how a test shows that a language was not stored locally. The table name is joined
  // into the statement because SQL cannot bind it; the id and the language are bound.
  std::string LocalLanguageData(TBasicData* ds, int64_t id, const std::string& lang) {
    return state->Database()
        ->Scalar("select Data from " + ds->TableName + " where ID=? and Lang=?", {id, lang})
        .value_or("");
  }

  // Types the Czech text with the other languages emptied and picks the edit
  // menu's translate item as a user does: a right click on the Czech edit and
  // a click on the item's row.
  void TranslateFromEditMenu(TMenuItem* item, const QString& czechText) {
    // Edits 1 and 2 are the English and German ones. Emptying them first lets the callers take any
    // text that appears in edit 2 as the translation's work.
    Type(Control<TUlvekEdit>("t", 1), "");
    Type(Control<TUlvekEdit>("t", 2), "");
    auto* czech = Control<TUlvekEdit>("t", 0);
    Type(czech, czechText);
    const QPoint at(5, czech->height() / 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, czech->mapToGlobal(at));
    QApplication::sendEvent(czech, &click);
    // The context menu event is handled within sendEvent, so the popup must exist by now.
    TPopupForm* menu = EditPopupMenu().PopupWindow();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The row is looked up by the item itself, so the test does not depend on the item's place in
    // the menu. The value stays -1 when the menu shows no such row.
    int row = -1;
    for (int i = 0; i < menu->RowCount(); ++i)
      if (menu->RowItem(i) == item) row = i;
    ASSERT_GE(row, 0) << "the translate item is shown for a per-language edit";
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->RowRect(row).center());
  }

  TFaked<TFakeErrorUi> ui;
  // The codes of the shown messages, in order. An entry has its caption at the same index in
  // captions only while neither list has been cleared on its own.
  std::vector<int> shown;
  // The tests clear shown but not this list, so its front is the first caption of the whole test.
  std::vector<QString> captions;
};

// ----- before anything is sent -----------------------------------------------------

TEST_F(EditDetailSaveTest, OkOnAnUnchangedRecordClosesAndSendsNothing) {
  ASSERT_TRUE(Show(ldHP, kHp1, 0)->RecordLoaded);
  // Opening the record may have sent requests of its own; only those sent from OK on are to be
  // counted.
  peer->ClearRequests();
  Ok();
  EXPECT_TRUE(WaitClosed(2000));
  // With nothing to save, OK ends like a cancel, so whoever opened the editor is not told of a
  // change.
  EXPECT_EQ(e()->ModalResult(), TvtEditDetailForm::mrCancel);
  EXPECT_EQ(Requests("updatedata"), 0);
  EXPECT_TRUE(shown.empty());
}

// A report definition is stored in the language chosen on its button (the
// record's own language code is not typed).
TEST_F(EditDetailSaveTest, AReportDefinitionIsStoredInTheLanguageChosenOnItsButton) {
  // SetUp loads sample rows for the class table only, so this test brings its own rows and columns
  // before the editor opens.
  LoadSampleRows({{ldReportDefs, "reportdefs"}});
  Open(ldReportDefs)->LoadColumns();
  ASSERT_TRUE(Open(ldReportDefs)->Columns && !Open(ldReportDefs)->Columns->empty())
      << "missing fixture tests/peer/sample/tableinfo_languagebuttons.json";
  ASSERT_TRUE(Show(ldReportDefs, 1, OpenerEditorFlags(TEditorOpener::EditableList, ldReportDefs))->RecordLoaded);
  ASSERT_NE(e()->ActionButton, nullptr);
  TPopupForm* menu = DropDown(e()->ActionButton);
  ASSERT_TRUE(menu);
  const int english = RowOf(menu, QStringLiteral("EN English"));
  // Checked before the click because RowRect needs a real row; a negative index means the menu has
  // no such entry.
  ASSERT_GE(english, 0);
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(english).center());
  Type(Control<TUlvekEdit>("t"), QStringLiteral("Danger"));
  peer->ClearRequests();
  Ok();
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(e()->ModalResult(), TvtEditDetailForm::mrOk);
  EXPECT_TRUE(shown.empty());
  // Becomes true only if record 1 is found and holds both values, so the last check also fails
  // when the server has no such row.
  bool stored = false;
  for (const auto& row : peer->Rows("reportdefs", "ulvek"))
    if (row.value("id", int64_t(0)) == 1) {
      // The server's row may carry its data as JSON text or as an object already; both are brought
      // to one form before the fields are compared.
      const json data = row["data"].is_string() ? json::parse(row["data"].get<std::string>()) : row["data"];
      stored = data.value("lng", std::string()) == "EN" && data.value("t", std::string()) == "Danger";
      EXPECT_TRUE(stored) << data.dump();
    }
  EXPECT_TRUE(stored);
}

// The same copy through the program's own pick list: the user finds the
// statement's row in the list shown, clicks it and confirms.
TEST_F(EditDetailSaveTest, TheStatementIsPickedInTheListShown) {
  Open(ldGHSHP)->LoadColumns();
  ASSERT_TRUE(Open(ldGHSHP)->Columns && !Open(ldGHSHP)->Columns->empty())
      << "missing fixture tests/peer/sample/tableinfo_statements.json";
  // The id -1 opens the editor for a new record, so the texts checked below can only come from the
  // picked statement.
  TvtEditDetailForm* e = Show(ldGHSHP, -1, OpenerEditorFlags(TEditorOpener::EditableList, ldGHSHP));
  ASSERT_TRUE(e->RecordLoaded);
  auto* veta = Control<TUlvekEdit>("veta");
  ASSERT_NE(veta, nullptr);
  // Set inside the callback and checked after the click. A failed assertion in the callback would
  // leave only the callback, with the list still open.
  bool listShown = false, rowFound = false;
  // Registered before the button is clicked, because the list is opened and answered within that
  // click; the results are read straight after it.
  OnPickListShown([&](TvtForm* list) {
    listShown = QTest::qWaitForWindowExposed(list);
    rowFound = FocusRowWithText(*list, QStringLiteral("P210"));
    if (rowFound) {
      // the row's box is checked, as a pick takes the checked rows
      const QRect cell = list->vt->visualRect(list->vt->model()->index(RowWithText(*list, QStringLiteral("P210")), 0));
      QTest::mouseClick(list->vt->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
    }
    SaveScreenshot(list, "record-editor-statement-pick-list");
    // When the row was not found the list is cancelled, so it closes either way and the test can
    // go on to report the failure.
    QTest::mouseClick(rowFound ? list->btn_ok : list->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
  });
  QTest::mouseClick(veta->RightButton()->Glyph, Qt::LeftButton);
  EXPECT_TRUE(listShown) << "no pick list was shown";
  EXPECT_TRUE(rowFound) << "the list did not show P210";
  EXPECT_EQ(veta->text(), "P210[0]");
  ASSERT_NE(Control<TUlvekEdit>("t"), nullptr);
  EXPECT_TRUE(Control<TUlvekEdit>("t")->text().startsWith(QStringLiteral("Chraňte před teplem")));
}

// A study, route or organism picked in the current language brings the
// picked row's texts of the other languages into their edits.
TEST_F(EditDetailSaveTest, APickedStudyFillsItsOtherLanguages) {
  constexpr int64_t kStudy = 3903040;
  TBasicData* studies = Open(ldStudy);
  studies->EnsureTable();
  // Writes the study table's column definition by hand: one text column, t. It has to be there
  // before LoadColumns reads it below.
  state->Database()->Execute("insert into " + Open(ldTableInfo)->TableName +
                                 "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'study',0)",
                             {int64_t(3903041), std::string("A"),
                              json{{"n", "study"}, {"cols", json::array({json::array({"t", "m", 200, 0})})},
                                   {"m", "true"}, {"template", {{"t", ""}}}}
                                  .dump()});
  studies->LoadColumns();
  // Puts one row per language under the same id on the server. The test writes no study texts to
  // the local table, so the English and German ones have to be fetched.
  for (const auto& [lang, text] : {std::pair{"CZ", "Akutní orální toxicita"}, std::pair{"EN", "Acute oral toxicity"},
                                   std::pair{"DE", "Akute orale Toxizität"}})
    peer->PutRow("study", state->GetCustomerId(), kStudy, {{"t", text}}, lang);  // the customer's own study
  TBasicData* custom = Open(ldCustomStudy);
  custom->EnsureTable();
  custom->LoadColumns();
  ASSERT_TRUE(custom->Columns && !custom->Columns->empty())
      << "missing fixture tests/peer/sample/tableinfo_substance.json (table customstudy)";
  TvtEditDetailForm* editor =
      Show(ldCustomStudy, -1, OpenerEditorFlags(TEditorOpener::SubstanceEditorStudies, ldCustomStudy));
  ASSERT_TRUE(editor->RecordLoaded);
  TDossierInfo dossier;
  dossier.rid = 4;
  editor->ApplyDossier(dossier);
  TUlvekEdit* czech = nullptr;
  std::map<QString, TUlvekEdit*> others;
  // Sorts the study's edits by language: the Czech one is where the pick happens, the others are
  // where its texts should arrive. Empty entries and edits of other fields are passed over.
  for (TUlvekEdit* edit : editor->MultiLangEdits) {
    if (!edit || AllControls().GetObject(edit)->FieldName != QLatin1String("study")) continue;
    QString language;
    TvtEditDetailForm::GetEditLanguage(edit, editor->RecordData, language);
    if (language == QLatin1String("CZ")) czech = edit;
    else others[language] = edit;
  }
  ASSERT_NE(czech, nullptr);
  ASSERT_TRUE(others.count(QStringLiteral("EN"))) << "the study has no English edit";
  TControlData* picker = AllControls().GetObject(czech);
  EXPECT_EQ(picker->ExtraText, "S");
  // The handler is called directly further down, so it must be set.
  ASSERT_TRUE(static_cast<bool>(picker->OnValueChange()));
  // what the pick list leaves in the edit when the user picked the study
  picker->DataText = "[" + std::to_string(kStudy) + "]";
  czech->setText(QStringLiteral("Akutní orální toxicita"));
  picker->OnValueChange()(czech);
  // Checked without a wait, so the handler has to have fetched the texts by the time it returns.
  EXPECT_EQ(others[QStringLiteral("EN")]->text(), QStringLiteral("Acute oral toxicity"));
  // German is compared only when the editor offers a German edit; English was required above.
  if (others.count(QStringLiteral("DE"))) EXPECT_EQ(others[QStringLiteral("DE")]->text(), QStringLiteral("Akute orale Toxizität"));
  EXPECT_TRUE(editor->Modified);
}

// Each case fills a new record so that one rule alone refuses it, then presses OK. The refusal
// must bring exactly one message, send no save and leave the editor visible.
TEST_F(EditDetailSaveTest, RefusalsBeforeSendingKeepTheEditorOpen) {
  struct TCase {
    const char* Name;
    LoadData Table;
    int Flags;
    std::function<void(EditDetailSaveTest&)> Fill;
    TError Code;
    // Gives the control that should have the focus after the refusal. It is a function because the
    // control exists only once the case's editor is shown; null means the focus is not checked.
    std::function<QWidget*(EditDetailSaveTest&)> Focused;
  } cases[] = {
      {"a new document without a file", ldDocTemplate, 0x1,
       [](EditDetailSaveTest& t) { t.Type(t.Control<TUlvekEdit>("n"), "Smlouva"); }, ERR_Upload_Needed, nullptr},
      {"a new code with a taken key", ldHP, 0, [](EditDetailSaveTest& t) { t.Type(t.Control<TUlvekEdit>("n"), "HP1"); },
       Err_Unique_Value, [](EditDetailSaveTest& t) -> QWidget* { return t.e()->EditControls.front(); }},
      {"a text in Czech only", ldHP, 0,
       [](EditDetailSaveTest& t) {
         // HP9 is a free key, unlike HP1 in the case above, so the check for a taken key passes
         // and the one for absent languages is reached. The focus then goes to edit 1, the first
         // language without a text.
         t.Type(t.Control<TUlvekEdit>("n"), "HP9");
         t.Type(t.Control<TUlvekEdit>("t", 0), QStringLiteral("Nový"));
       },
       Err_MultiLang, [](EditDetailSaveTest& t) -> QWidget* { return t.Control<TUlvekEdit>("t", 1); }},
      {"an e-mail list with a bad entry", ldProducer, 0,
       [](EditDetailSaveTest& t) {
         // The company name is filled in so that the e-mail list is the only thing to refuse. Its
         // first entry is well formed and the second has no @, which shows that one bad entry
         // refuses the whole list.
         t.Type(t.Control<TUlvekEdit>("vyrobce"), "Firma");
         t.Type(t.Control<TUlvekEdit>("mail1"), "a@firma.cz;bez-zavinace");
       },
       Err_invalid_value, [](EditDetailSaveTest& t) -> QWidget* { return t.Control<TUlvekEdit>("mail1"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    shown.clear();
    ASSERT_TRUE(Show(c.Table, -1, c.Flags)->RecordLoaded);
    c.Fill(*this);
    // Cleared after the filling, so that only what OK sends is counted.
    peer->ClearRequests();
    Ok();
    ASSERT_TRUE(WaitShown(c.Code, 3000)) << (shown.empty() ? -1 : shown.front());
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(e()->isVisible());
    EXPECT_EQ(Requests("updatedata"), 0);
    if (c.Focused) {
      EXPECT_EQ(QApplication::focusWidget(), c.Focused(*this));
    }
  }
}

TEST_F(EditDetailSaveTest, AVatNumberOfTheRightFormPasses) {
  ASSERT_TRUE(Show(ldProducer, -1, 0)->RecordLoaded);
  Type(Control<TUlvekEdit>("vyrobce"), "Firma Dic");
  Type(Control<TUlvekEdit>("dic"), "CZ12345678");
  // Two well-formed addresses joined by a semicolon are accepted, the counterpart of the refused
  // list in the test above.
  Type(Control<TUlvekEdit>("mail1"), "a@firma.cz;b@firma.cz");
  Ok();
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(e()->ModalResult(), TvtEditDetailForm::mrOk);
  EXPECT_TRUE(shown.empty());
}

// ----- the save and the server's answers -------------------------------------------

TEST_F(EditDetailSaveTest, ASaveMergesTheAnswerAndKeepsTheSavedRows) {
  ASSERT_TRUE(Show(ldHP, kHp1, 0)->RecordLoaded);
  // the key stays: the one row holding it is the record itself
  Type(Control<TUlvekEdit>("pozn", 0), QStringLiteral("Nový popis"));
  Ok();
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(e()->ModalResult(), TvtEditDetailForm::mrOk);
  EXPECT_TRUE(shown.empty());
  // The log is not cleared in this test, so this also shows that nothing was saved before OK.
  EXPECT_EQ(Requests("updatedata"), 1);
  // The loop below would pass on an empty list, so the list is required to hold something first.
  ASSERT_FALSE(e()->SavedRecords.empty());
  for (const auto& r : e()->SavedRecords) EXPECT_EQ(r.ID, kHp1);
  const json local = json::parse(LocalLanguageData(Open(ldHP), kHp1, "CZ"));
  EXPECT_EQ(local["pozn"], "Nový popis");
  // The key was not typed again; it must come through the merge of the server's answer unchanged.
  EXPECT_EQ(local["n"], "HP1");
  // the local list keeps the user's language: the other languages of the answer do not replace it
  EXPECT_EQ(LocalLanguageData(Open(ldHP), kHp1, "EN"), "");
  EXPECT_EQ(LocalLanguageData(Open(ldHP), kHp1, "DE"), "");
  // the server holds every language, the others as they were
  bool english = false;
  // The server keeps a separate row for each language under the same id, so both the id and the
  // language are needed to find the English one.
  for (const auto& row : peer->Rows("hp", "ulvek"))
    if (row.value("id", int64_t(0)) == kHp1 && row.value("lang", std::string()) == "EN") {
      english = true;
      EXPECT_EQ(json::parse(row["data"].get<std::string>())["pozn"], "Waste which can explode") << row.dump();
    }
  EXPECT_TRUE(english);
}

// For each fault the editor must show the matching error, keep the typed text and save on the
// second OK. The 503 case differs: the editor closes without a message and without a saved record.
TEST_F(EditDetailSaveTest, ServerFailuresLeaveTheEditorOpenForAnotherTry) {
  struct TCase {
    const char* Name;
    std::function<void(peer::TPeerServer&)> Fault;
    int Code;  // -1: no error shown
    bool Closes;
  } cases[] = {
      {"515", [](peer::TPeerServer& p) { p.SetFunctionFault("updatedata", 515, 1); }, Err_server_path, false},
      {"514", [](peer::TPeerServer& p) { p.SetFunctionFault("updatedata", 514, 1); }, Err_upload_file, false},
      {"513", [](peer::TPeerServer& p) { p.SetFunctionFault("updatedata", 513, 1); }, Err_sql_server, false},
      {"500",
       [](peer::TPeerServer& p) {
         // The answer is laid down before the fault that makes the server give it.
         p.SetCannedAnswer(500, R"({"status":"Error","data":[{"message":"boom"}],"code":"ER500"})");
         p.SetFault(peer::TFault::Canned, -1);
       },
       Err_connection_server, false},
      {"garbage", [](peer::TPeerServer& p) { p.SetFault(peer::TFault::Garbage, -1); }, Err_connection_server, false},
      {"dropped", [](peer::TPeerServer& p) { p.SetFault(peer::TFault::Drop, -1); }, Err_connection_server, false},
      {"503", [](peer::TPeerServer& p) { p.SetFault(peer::TFault::Status503, -1); }, -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    shown.clear();
    ASSERT_TRUE(Show(ldHP, kHp1, 0)->RecordLoaded);
    Type(Control<TUlvekEdit>("pozn", 0), QStringLiteral("Zkouška"));
    // Set only after the record is loaded and the text typed, so the fault meets the save and not
    // the opening of the editor.
    c.Fault(*peer);
    Ok();
    if (c.Closes) {
      ASSERT_TRUE(WaitClosed());
      // closed as not saved, after the connection check
      EXPECT_EQ(e()->ModalResult(), TvtEditDetailForm::mrCancel);
      EXPECT_TRUE(e()->SavedRecords.empty());
      peer->SetFault(peer::TFault::None, 0);
      continue;
    }
    // Waits for any message, not for the expected code, so a wrong code is reported by the
    // comparison below and not as a timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, 15000));
    peer->SetFault(peer::TFault::None, 0);
    EXPECT_EQ(shown.front(), c.Code);
    // open, with the values as they were typed, and not waiting any more
    EXPECT_TRUE(e()->isVisible());
    EXPECT_EQ(Control<TUlvekEdit>("pozn", 0)->text(), QStringLiteral("Zkouška"));
    EXPECT_EQ(e()->RecordData->Pending, jpNone);
    // OK sends again, and now it is saved
    shown.clear();
    Ok();
    ASSERT_TRUE(WaitClosed(15000));
    EXPECT_EQ(e()->ModalResult(), TvtEditDetailForm::mrOk);
    EXPECT_TRUE(shown.empty());
  }
}

TEST_F(EditDetailSaveTest, ClosingWhileASaveIsPendingAsksFirst) {
  ASSERT_TRUE(Show(ldHP, kHp1, 0)->RecordLoaded);
  Type(Control<TUlvekEdit>("pozn", 0), QStringLiteral("Pomalu"));
  // The slow answer keeps the save pending while both questions are asked and answered.
  peer->SetFault(peer::TFault::Slow, -1, 1500);
  Ok();
  // Checked right after the click: without a pending save, closing would not go through the
  // question this test is about.
  ASSERT_EQ(e()->RecordData->Pending, jpSave);
  // No keeps the editor open
  OnNextDialog([](TUlvekQuery* d) { ClickButton(d->Buttons.size() > 1 ? d->Buttons[1] : nullptr); });
  e()->close();
  EXPECT_TRUE(e()->isVisible());
  EXPECT_EQ(e()->RecordData->Pending, jpSave);
  // Yes gives the save up and closes
  OnNextDialog([](TUlvekQuery* d) { ClickButton(d->Buttons.empty() ? nullptr : d->Buttons[0]); });
  e()->close();
  EXPECT_FALSE(e()->isVisible());
  EXPECT_EQ(e()->RecordData->Pending, jpNone);
  EXPECT_EQ(e()->ModalResult(), TvtEditDetailForm::mrCancel);
  peer->SetFault(peer::TFault::None, 0);
}

// ----- local working tables and classification rows --------------------------------

TEST_F(EditDetailSaveTest, ClassificationRowsAreCheckedAndSavedLocally) {
  TBasicData* rows = Open(ldClassI);
  rows->EnsureTable();
  // Written straight into the local table so that the new row has something to clash with: class 3
  // with H302 is stored, and the test then enters class 4 with H301.
  state->Database()->Execute(
      "insert into " + rows->TableName + "(ID,Lang,Data,LastModifiedDate) values(?,?,?,0)",
      {int64_t(1), std::string("A"), std::string(R"({"cl":[3],"m":0,"sllow":0,"slhigh":100,"h":["H302"]})")});
  // an acute toxicity beside another one of the same route
  ASSERT_TRUE(Show(ldClassI, -1, 0x2)->RecordLoaded);
  e()->SetControlValue("cl", json::array({4}));
  e()->SetControlValue("h", json::array({"H301"}));
  Ok();
  // The number 4 is shown as the class name from the sample rows loaded in SetUp. If it did not
  // resolve, the check for a clash would have no class to work on.
  ASSERT_EQ(Control<TUlvekEdit>("cl")->text(), QStringLiteral("Acute Tox. 3"));
  ASSERT_TRUE(WaitShown(ERR_ICLass, 3000)) << (shown.empty() ? -1 : shown.front());
  EXPECT_TRUE(captions.front().contains("Acute Tox. 3")) << captions.front().toStdString();
  EXPECT_TRUE(e()->isVisible());

  // a row of an EUH statement needs no class, and the local table answers as the server does
  shown.clear();
  ASSERT_TRUE(Show(ldClassI, -1, 0x2)->RecordLoaded);
  e()->SetControlValue("h", "EUH066");
  ASSERT_TRUE(Control<TUlvekEdit>("h")->text().contains("EUH"));
  Ok();
  ASSERT_TRUE(WaitClosed(3000)) << (shown.empty() ? -1 : shown.front());
  EXPECT_EQ(e()->ModalResult(), TvtEditDetailForm::mrOk);
  EXPECT_TRUE(shown.empty());
  // The two rows are the one inserted by hand and the EUH066 one; the refused row between them
  // added nothing.
  EXPECT_EQ(LocalCount(rows), 2);
  EXPECT_EQ(Requests("updatedata"), 0);
}

// ----- translation ---------------------------------------------------------------

TEST_F(EditDetailSaveTest, TranslationFillsTheOtherLanguages) {
  struct TCase {
    const char* Name;
    // The state wanted for the check box. When false, English and German are both replaced; when
    // true, English keeps the record's "Explosive" and only the emptied German edit is filled.
    bool OnlyMissing;
    QString English, German;
  } cases[] = {
      {"every other language", false, "[EN] Velmi výbušné", "[DE] Velmi výbušné"},
      {"only the missing texts", true, "Explosive", "[DE] Velmi výbušné"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Show(ldHP, kHp1, 0)->RecordLoaded);
    ASSERT_TRUE(e()->chck_transm->isVisible());
    // A click toggles the box, so it is clicked only when its state differs from the wanted one.
    if (c.OnlyMissing != e()->chck_transm->Checked())
      QTest::mouseClick(e()->chck_transm, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(e()->chck_transm->Checked(), c.OnlyMissing);
    // German is emptied in both cases: it is the absent text of the second case, and its filling
    // is the sign that the translation has arrived.
    Type(Control<TUlvekEdit>("t", 2), "");
    auto* czech = Control<TUlvekEdit>("t", 0);
    Type(czech, QStringLiteral("Velmi výbušné"));
    // Typing has already marked the record as changed. The mark is taken back so that the check at
    // the end shows that the translation sets it.
    e()->Modified = false;
    QTest::mouseClick(czech->RightButton()->Glyph, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Control<TUlvekEdit>("t", 2)->text().isEmpty(); }, 10000));
    // The wait above watches the German edit only. This pause gives an answer for English time to
    // arrive, also in the case where English must not change.
    QTest::qWait(50);
    EXPECT_EQ(Control<TUlvekEdit>("t", 1)->text(), c.English);
    EXPECT_EQ(Control<TUlvekEdit>("t", 2)->text(), c.German);
    EXPECT_EQ(czech->text(), QStringLiteral("Velmi výbušné"));
    EXPECT_TRUE(e()->Modified);
    EXPECT_TRUE(shown.empty());
  }
}

TEST_F(EditDetailSaveTest, TheEditMenuTranslatesFromTheOpenEditorAndIsReleasedOnClose) {
  ASSERT_TRUE(Show(ldHP, kHp1, 0)->RecordLoaded);
  // The edit menu and its items are shared by the editors; the open editor puts its own handler on
  // this item.
  TMenuItem* item = EditPopupMenu().MenuItem(emTranslate);
  ASSERT_TRUE(item->OnClick) << "the editor serves the edit menu's translate item once it is built";
  TranslateFromEditMenu(item, QStringLiteral("Velmi výbušné"));
  // A failed assertion in the helper ends only the helper, so the test stops here itself.
  ASSERT_FALSE(HasFatalFailure());
  auto* czech = Control<TUlvekEdit>("t", 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Control<TUlvekEdit>("t", 2)->text().isEmpty(); }, 10000));
  QTest::qWait(50);
  EXPECT_EQ(Control<TUlvekEdit>("t", 1)->text(), QStringLiteral("[EN] Velmi výbušné"));
  EXPECT_EQ(Control<TUlvekEdit>("t", 2)->text(), QStringLiteral("[DE] Velmi výbušné"));
  EXPECT_EQ(czech->text(), QStringLiteral("Velmi výbušné"));
  // a closed editor leaves the item to the next one
  QTest::mouseClick(e()->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(WaitClosed());
  EXPECT_FALSE(item->OnClick);
}

TEST_F(EditDetailSaveTest, AClosedInnerEditorLeavesTheEditMenuToTheOuterOne) {
  ASSERT_TRUE(Show(ldHP, kHp1, 0)->RecordLoaded);
  // The same item serves both editors, so its handler shows which of them has left it usable.
  TMenuItem* item = EditPopupMenu().MenuItem(emTranslate);
  // an editor opened over this one, for a new code, and closed again
  auto inner = std::make_unique<TvtEditDetailForm>(e(), 0, Open(ldHP), QStringLiteral("inner"), "ulvek", -1);
  ASSERT_TRUE(inner->RecordLoaded);
  inner->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(inner.get()));
  QTest::mouseClick(inner->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !inner->isVisible(); }, 5000));
  // Checked once after the inner editor is closed and again after it is destroyed, as either step
  // could take the handler away.
  ASSERT_TRUE(item->OnClick) << "the outer editor lost the edit menu's translate item";
  inner.reset();
  ASSERT_TRUE(item->OnClick);

  // The inner editor had the focus; the outer one must be active again before keys are typed into
  // it.
  e()->activateWindow();
  TranslateFromEditMenu(item, QStringLiteral("Hořlavé"));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Control<TUlvekEdit>("t", 2)->text().isEmpty(); }, 10000));
  EXPECT_EQ(Control<TUlvekEdit>("t", 1)->text(), QStringLiteral("[EN] Hořlavé"));
  EXPECT_EQ(Control<TUlvekEdit>("t", 2)->text(), QStringLiteral("[DE] Hořlavé"));
  EXPECT_TRUE(shown.empty());
}

// ----- business register -----------------------------------------------------------

class EditDetailAresTest : public EditDetailSaveTest {
 protected:
  // Puts a wiring of its own on the producer table for the length of one test. The registration
  // outlives the fixture, so the earlier handlers are kept in saved_ and put back in TearDown. If
  // there were none, saved_ stays empty and an empty set is registered.
  void SetUp() override {
    EditDetailSaveTest::SetUp();
    if (const TEditDetailTableHandlers* h = FindEditDetailTable(ldProducer)) saved_ = *h;
    // the company number's button looks the company up, as the table's wiring does
    TEditDetailTableHandlers handlers;
    // Runs for an editor of this table once its controls exist. Controls that are not TUlvekEdit
    // drop out at the cast, before their field name is asked for.
    handlers.AfterCreate = [](TvtEditDetailForm& editor) {
      for (QWidget* w : editor.EditControls)
        if (auto* edit = qobject_cast<TUlvekEdit*>(w); edit && AllControls().GetObject(w)->FieldName == "ic") {
          edit->SetEditType(TEditControlType::AEButtonWithoutShortcut);
          // Holds the editor by reference, which works because the edit carrying this handler
          // belongs to that same editor.
          edit->OnRightButtonClick = [&editor](TButtonedEdit2* b) {
            editor.edt_dicClickBtn(static_cast<TUlvekEdit*>(b));
          };
        }
    };
    // Has to happen before a test calls Show, since the handlers take effect while the editor is
    // being created.
    RegisterEditDetailTable(ldProducer, handlers);
  }
  void TearDown() override {
    RegisterEditDetailTable(ldProducer, saved_);
    EditDetailSaveTest::TearDown();
  }
  // Only starts the look-up; the answer comes later, so callers wait for a filled field or for an
  // error code.
  void LookUp(const QString& number) {
    auto* ic = Control<TUlvekEdit>("ic");
    Type(ic, number);
    ASSERT_TRUE(ic->RightButton()->Visible());
    QTest::mouseClick(ic->RightButton()->Glyph, Qt::LeftButton);
  }
  TEditDetailTableHandlers saved_;
};

TEST_F(EditDetailAresTest, TheCompanyIsFilledFromTheRegister) {
  ASSERT_TRUE(Show(ldProducer, -1, 0)->RecordLoaded);
  LookUp("12345678");
  // The company name serves as the sign that the answer is in. The other fields are read without a
  // further wait, so they must be filled in the same step.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Control<TUlvekEdit>("vyrobce")->text().isEmpty(); }, 10000));
  EXPECT_EQ(Control<TUlvekEdit>("vyrobce")->text(), QStringLiteral("Chemie Vzorek a.s."));
  EXPECT_EQ(Control<TUlvekEdit>("mesto")->text(), QStringLiteral("Pardubice"));
  EXPECT_EQ(Control<TUlvekEdit>("ulice")->text(), QStringLiteral("Průmyslová 5"));
  EXPECT_EQ(Control<TUlvekEdit>("dic")->text(), QStringLiteral("CZ12345678"));
  EXPECT_EQ(Control<TUlvekEdit>("mail1")->text(), QStringLiteral("info@chemievzorek.example"));
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(e()->Modified);
  SaveScreenshot(e(), "record-editor-register");
}

TEST_F(EditDetailAresTest, ARefusedLookUpChangesNothing) {
  struct TCase {
    const char* Number;
    TError Code;
  } cases[] = {{"99999999", Err_ARES}, {"11111111", Err_Service_Not_Available}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Number);
    shown.clear();
    ASSERT_TRUE(Show(ldProducer, -1, 0)->RecordLoaded);
    LookUp(c.Number);
    ASSERT_TRUE(WaitShown(c.Code));
    EXPECT_TRUE(Control<TUlvekEdit>("vyrobce")->text().isEmpty());
    EXPECT_EQ(Control<TUlvekEdit>("ic")->text(), c.Number);
  }
}

// ----- files ---------------------------------------------------------------------

class EditDetailUploadTest : public EditDetailSaveTest {
 protected:
  // Gives the faked chooser a real file by default; a test that needs another one changes
  // dialog->File before the click.
  void SetUp() override {
    EditDetailSaveTest::SetUp();
    file_ = QString::fromStdString(SourceDir() + "/tests/editors/fixtures/smlouva.rtf");
    ASSERT_TRUE(QFileInfo(file_).isFile()) << "missing fixture tests/editors/fixtures/smlouva.rtf";
    dialog->File = file_;
  }
  // The faked chooser answers within the click, so the choice is made when this returns, while the
  // upload itself may still be running.
  void ChooseFile() {
    ASSERT_NE(e()->ActionButton, nullptr);
    QTest::mouseClick(e()->ActionButton, Qt::LeftButton, {}, QPoint(5, 5));
  }
  TFaked<TFakeFileDialog> dialog;
  TFaked<TFakeDesktopOpener> opener;
  QString file_;
};

TEST_F(EditDetailUploadTest, AChosenFileIsUploadedAndSentWithTheRecord) {
  ASSERT_TRUE(Show(ldDocTemplate, -1, 0x1)->RecordLoaded);
  ChooseFile();
  EXPECT_EQ(dialog->Calls, 1);
  // Becomes 1 once a file is accepted; a file refused at the choice leaves it at 0.
  EXPECT_EQ(e()->UploadChoice, 1);
  EXPECT_EQ(Control<TUlvekEdit>("file")->text(), QStringLiteral("smlouva.rtf"));
  ASSERT_EQ(e()->Uploads.size(), 1u);
  // The upload starts with the choice and not with OK. The test lets it finish first, so OK meets
  // a completed upload.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !e()->Uploads[0].Pending; }, 10000));
  EXPECT_TRUE(shown.empty());
  // At least one, since the number of requests a file takes is not what this test fixes.
  EXPECT_GE(Requests("upload"), 1);
  Type(Control<TUlvekEdit>("n"), "Smlouva");
  Ok();
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(e()->ModalResult(), TvtEditDetailForm::mrOk);
  // Files is the JSON text that goes with the record; one chosen file must give exactly one entry
  // in it.
  const json files = json::parse(e()->RecordData->Files);
  ASSERT_TRUE(files.is_array());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]["cmd"], "a");
  EXPECT_EQ(files[0]["lic"], "ulvek");
}

TEST_F(EditDetailUploadTest, AFileTheServerRefusesIsReported) {
  ASSERT_TRUE(Show(ldDocTemplate, -1, 0x1)->RecordLoaded);
  // Set before the choice, because the upload begins right there.
  peer->SetUploadConflicts(5);
  ChooseFile();
  ASSERT_TRUE(WaitShown(Err_upload_client, 15000)) << (shown.empty() ? -1 : shown.front());
  peer->SetUploadConflicts(0);
  // A refused upload must not stay marked as pending, or it would still count as a file on its
  // way.
  for (const auto& u : e()->Uploads) EXPECT_FALSE(u.Pending);
  EXPECT_TRUE(e()->isVisible());
}

TEST_F(EditDetailUploadTest, AFileThatCannotBeSentIsRefusedAtTheChoice) {
  const QString empty = QString::fromStdString(SourceDir() + "/tests/editors/fixtures/prazdny.rtf");
  ASSERT_TRUE(QFileInfo(empty).isFile()) << "missing fixture tests/editors/fixtures/prazdny.rtf";
  const QString cases[] = {empty, QString::fromStdString(SourceDir() + "/tests/editors/fixtures/chybi.rtf")};
  for (const QString& file : cases) {
    SCOPED_TRACE(file.toStdString());
    shown.clear();
    ASSERT_TRUE(Show(ldDocTemplate, -1, 0x1)->RecordLoaded);
    peer->ClearRequests();
    dialog->File = file;
    ChooseFile();
    // Compares the whole list without waiting: exactly one message, shown already during the
    // choice, before any upload request.
    EXPECT_EQ(shown, std::vector<int>{Err_upload});
    EXPECT_EQ(e()->UploadChoice, 0);
    EXPECT_TRUE(e()->Uploads.empty());
    EXPECT_TRUE(Control<TUlvekEdit>("file")->text().isEmpty());
    EXPECT_EQ(Requests("upload"), 0);
    // and without a file the new document is not saved
    Type(Control<TUlvekEdit>("n"), "Smlouva");
    // Emptied so that the wait below can only be met by what OK brings.
    shown.clear();
    Ok();
    ASSERT_TRUE(WaitShown(ERR_Upload_Needed, 3000));
    EXPECT_TRUE(e()->isVisible());
  }
}

TEST_F(EditDetailUploadTest, AnotherFileWhileOneIsOnItsWayIsRefused) {
  ASSERT_TRUE(Show(ldDocTemplate, -1, 0x1)->RecordLoaded);
  // Slowed down before the first choice, so that upload is still under way when the button is
  // clicked again.
  peer->SetFault(peer::TFault::Slow, -1, 800);
  ChooseFile();
  ASSERT_TRUE(HasPendingUpload(e()->Uploads, ldDocTemplate));
  ChooseFile();
  EXPECT_EQ(shown, std::vector<int>{Err_Upload_Progress});
  // Still 1: the second click was refused before the chooser opened.
  EXPECT_EQ(dialog->Calls, 1);
  peer->SetFault(peer::TFault::None, 0);
  // Lets the first upload finish, so the test does not end with one still running.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !HasPendingUpload(e()->Uploads, ldDocTemplate); }, 15000));
}

TEST_F(EditDetailUploadTest, AFileLinkOpensOnlyThroughTheSafeOpener) {
  ASSERT_TRUE(Show(ldDocTemplate, -1, 0x1)->RecordLoaded);
  std::vector<QString> opened;
  // Notes what would be opened instead of opening it. It writes to a local list, so it may be
  // called only during this test.
  opener->OnOpen = [&](const QString& target) { opened.push_back(target); };
  struct TCase {
    QString Name;
    bool Opens;
  } cases[] = {
      {"https://example.com/navod <b>1</b>.pdf", true},  // a web link, its markup shown as text
      {"/etc/passwd", false},                            // a file outside the program's folders
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    opened.clear();
    e()->ShowFileLink(c.Name);
    ASSERT_NE(e()->FileLinkLabel, nullptr);
    ASSERT_NE(e()->FileCaptionLabel, nullptr);
    ASSERT_TRUE(e()->FileLinkLabel->isVisible());
    // Lets the event loop lay out the label before a point inside it is worked out.
    QTest::qWait(20);
    const QPoint inLink(4, e()->FileLinkLabel->height() / 2);
    // Makes sure the point lies on the link; otherwise the case that expects nothing to open would
    // also pass on a click beside it.
    ASSERT_FALSE(e()->FileLinkLabel->LinkAt(inLink).isEmpty());
    QTest::mouseClick(e()->FileLinkLabel, Qt::LeftButton, {}, inLink);
    QTest::qWait(20);
    EXPECT_EQ(opened, c.Opens ? std::vector<QString>{c.Name} : std::vector<QString>{});
  }
  e()->ShowFileLink(file_);
  QTest::qWait(50);
  // the caption stands beside the link, not over it
  EXPECT_LE(e()->FileCaptionLabel->geometry().right(), e()->FileLinkLabel->x());
  SaveScreenshot(e(), "record-editor-file-link");
}

}  // namespace
}  // namespace ulvek::test
