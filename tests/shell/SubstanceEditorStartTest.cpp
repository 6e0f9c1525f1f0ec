// The substance editor through the program's own start against the stand-in
// central server: the catalogue's editor registry serves it, a reference
// substance, a mixture entry and a new entry open with their pages, the pages
// step with Shift/Ctrl+Tab, and OK posts the entry and its information record
// in order.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekScrollBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekTabSet.h"
#include "data/base/UlvekException.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "editors/EccsEditDetailForm.h"
#include "platform/SeamOverride.h"
#include "server/HTTPThread.h"
#include "server/RecordDocuments.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/SeamFakes.h"
#include "views/widgets/EditorRegistry.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

constexpr int64_t kEthanol = 1;               // a reference substance
constexpr int64_t kPigment = 3887001;         // the customer's own substance
constexpr int64_t kVarnishMixture = 3894001;  // a mixture entry with a UFI, no library item

// The scripted steps run inside the lambda given to RunWithMainWindow, while the main window and
// the data module exist. A fatal assertion there only leaves the lambda, so each test copies what
// it saw into locals and judges them after the run. A flag such as loaded, set once the editor is
// open, tells a finished script from one that stopped early.
class SubstanceEditorStartTest : public test::DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    // A fatal failure in the base set-up only returns from that function, so without this test the
    // log-in would go on over a fixture that is not ready.
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
  }

  // Opens and shows the editor of a catalogue entry as the catalogue list does.
  std::unique_ptr<TvtEccsEditDetailForm> Open(TMainForm& form, TDataModul& module, int64_t id, bool mixture = false,
                                              const RawUTF8& schema = {}) {
    // Null comes back only when the data set is missing. A record that did not load gives an
    // editor that was not shown, which is why callers test both the pointer and RecordLoaded.
    TBasicData* eccs = module.AllData()->GetObject(ldEccs);
    if (!eccs) return nullptr;
    if (!eccs->Columns) eccs->LoadColumns();
    // A given schema wins. Without one, the id -1 of a new entry has no row to ask and gets an
    // empty schema, and a stored entry takes the schema of its row: kEthanol is opened this way,
    // while the customer's entries name theirs.
    const RawUTF8 rowSchema = !schema.empty() ? schema : id == -1 ? RawUTF8() : eccs->GetRowSchema(id);
    auto editor =
        std::make_unique<TvtEccsEditDetailForm>(&form, 0x1008, mixture, eccs, QStringLiteral("Látky"), rowSchema, id);
    // An editor whose record failed to load goes back at once, because the wait for LayoutDone
    // below is meant for a loaded record.
    if (!editor->RecordLoaded) return editor;
    editor->show();
    editor->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    // The layout is built in stages after the window is shown, so a test that looked up controls
    // earlier could miss some. The expectation is not fatal: after 5 seconds the editor is
    // returned as it stands and the failure is recorded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->LayoutDone; }, 5000)) << "the staged layout did not end";
    return editor;
  }
  // A field is identified by its key together with its language number, since one key can have an
  // edit for each language: "t" with 0 and "t" with 1 are the two names of an entry. The result is
  // null when nothing matches, and also when the first match is not a TUlvekEdit, as the search
  // ends there.
  static TUlvekEdit* Edit(const std::vector<QWidget*>& controls, const QString& key, int language = 0) {
    for (QWidget* w : controls)
      if (w && AllControls().GetObject(w)->FieldName == key && AllControls().GetObject(w)->ItemID == language)
        return qobject_cast<TUlvekEdit*>(w);
    return nullptr;
  }
  // Null is accepted from a failed lookup: the assertion records it and leaves this function, and
  // the calling script goes on with its next step.
  static void Type(TUlvekEdit* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    // The click gives the edit the focus, then select-all and delete empty it, so typing an empty
    // text is the way to clear a field.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    // A plain key click carries one Latin-1 character, so characters from 0x80 up are sent as a
    // key event with their text. In "žlutá" the letters l, u and t go the first way, and ž
    // (U+017E) and á (U+00E1) the second.
    for (const QChar c : text) {
      if (c.unicode() < 0x80) QTest::keyClick(edit, c.toLatin1());
      else QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
  // The errors the editor shows, by code, instead of the message dialog
  // (installed after the start, which connects the real one).
  static std::shared_ptr<test::TFakeErrorUi> ErrorsInto(std::vector<TError>& shown) {
    // The handler keeps a reference to the caller's vector, so the vector has to outlive the
    // override that installs this object. Each message is answered with Ok at once, and no dialog
    // holds up the script.
    auto ui = std::make_shared<test::TFakeErrorUi>();
    ui->OnShowMessage = [&shown](const EUlvekException& e, const QString&) {
      shown.push_back(e.Code);
      return mrDialogOk;
    };
    return ui;
  }
  // A change of the information only posts the information record; the
  // central server fails that post once with the status: the error is
  // shown, the editor stays open, and OK posts the record again.
  void InformationPostFailsOnce(int status) {
    // The script presses OK twice, first into the fault and then without it, and the posts are
    // counted before, between and after, so the failed and the successful part are judged apart.
    bool loaded = false, openAfterFailure = false, closed = false;
    int savesBefore = 0, savesAfterFailure = 0, savesAfter = 0;
    std::vector<TError> shown;
    ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
      // Declared before the editor, so it is destroyed after it: an error raised while the editor
      // is being torn down still reaches the fake.
      TSeamOverride<IErrorUi> fake(ErrorsInto(shown));
      auto e = Open(form, module, kPigment, false, peer::SampleCustomerId);
      ASSERT_TRUE(e && e->RecordLoaded);
      loaded = true;
      QTest::mouseClick(e->btn_cledit, Qt::LeftButton, {}, QPoint(5, 5));
      // The status doubles as the value typed into "ph", for example "500". The callers run this
      // with several statuses on the same substance, and the differing text shows at the end that
      // this run's record was stored and not an earlier one's.
      Type(Edit(e->InfoControls, "ph"), QString::number(status));
      savesBefore = Saves();
      // the request itself tries a 503 again up to its limit of tries
      // a post never answered stays so however often it is tried again
      const bool neverAnswered = status == peer::TPeerServer::kFunctionDrop;
      // The fault has to last for one press of OK. A 503 is retried by the request itself, so it
      // must fail MaxRequestTries times before the error comes out; a dropped post gets -1 and
      // stays until it is removed below; any other status fails a single time.
      const int tries = status == 503 ? MaxRequestTries : neverAnswered ? -1 : 1;
      peer->SetFunctionFault("updatedata", status, tries);
      QTest::mouseClick(e->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      // The result of the wait is not used here, because the empty list of errors is reported
      // after the run. The limit is generous since the retries happen within it.
      QTest::qWaitFor([&] { return !shown.empty(); }, 20000);
      // Both values are taken before the second OK, which would close the editor and add its own
      // post.
      openAfterFailure = e->isVisible();
      savesAfterFailure = Saves();
      // The counted faults are used up by now, but the dropped post has no count, so it is lifted
      // by hand or the second OK would fail as well.
      if (neverAnswered) peer->SetFunctionFault("updatedata", 0);
      QTest::mouseClick(e->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      closed = QTest::qWaitFor([&] { return !e->isVisible(); }, 15000);
      savesAfter = Saves();
    }));
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(shown.empty()) << "the failed post was not reported";
    EXPECT_TRUE(openAfterFailure);
    // For a dropped connection the number of retries is left open and at least one post is enough.
    // The other faults have an exact number: MaxRequestTries for 503, one for 500.
    if (status == peer::TPeerServer::kFunctionDrop)
      EXPECT_GE(savesAfterFailure - savesBefore, 1) << "the information record was not posted";
    else
      EXPECT_EQ(savesAfterFailure - savesBefore, status == 503 ? MaxRequestTries : 1)
          << "only the information record is posted";
    EXPECT_TRUE(closed);
    // The repeated OK sends exactly one post more, so the entry itself is not sent along with its
    // information.
    EXPECT_EQ(savesAfter - savesAfterFailure, 1);
    // Every row of the substance overwrites the result, so the last matching row decides whether
    // the typed value arrived.
    bool found = false;
    for (const auto& row : peer->Rows("eccsinfo", peer::SampleCustomerId)) {
      const json data = json::parse(row["data"].get<std::string>());
      if (data.value("eccsid", int64_t(0)) == kPigment) found = data.value("ph", "") == std::to_string(status);
    }
    EXPECT_TRUE(found);
  }
  // Failed and repeated posts count too, as the server records each request it receives. The total
  // covers everything since the server's record began, so the tests compare differences and not
  // absolute numbers.
  int Saves() {
    int n = 0;
    for (const auto& r : peer->Requests()) n += r.Function == "updatedata";
    return n;
  }
  // Page numbers come out in ascending order, which lets the tests compare the whole list with one
  // literal such as {0, 4, 5, 6, 7}.
  static std::vector<int> VisiblePages(TvtEccsEditDetailForm& e) {
    std::vector<int> pages;
    for (int p = 0; p < TvtEccsEditDetailForm::kPageCount; ++p)
      if (e.PageVisible(p)) pages.push_back(p);
    return pages;
  }
};

TEST_F(SubstanceEditorStartTest, TheCatalogueListOpensTheSubstanceEditor) {
  bool serves = false, ready = false;
  QString title;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TEditorRegistry* registry = ProgramEditorRegistry();
    ASSERT_TRUE(registry);
    serves = registry->Serves(TEditorKind::ekSubstance, ldEccs);
    // These are the values the catalogue list would hand over. The list's title has blanks around
    // it on purpose of the check below, where the caption names the entry and nothing of the
    // list's title is left.
    TEditorArgs args;
    args.Owner = &form;
    args.Table = ldEccs;
    args.Flags = 0x1008;
    args.DataSet = module.AllData()->GetObject(ldEccs);
    args.Title = QStringLiteral(" Látky ");
    args.ID = kPigment;
    args.Schema = peer::SampleCustomerId;
    auto editor = registry->CreateEditor(TEditorKind::ekSubstance, args);
    ready = editor && editor->Ready();
    // The registry hands back only its general editor interface, so the caption is read from the
    // editor's window among the top-level widgets. This has to happen while the editor object is
    // alive, that is, inside the lambda.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* e = qobject_cast<TvtEccsEditDetailForm*>(w)) title = e->PanelTop->Caption();
  }));
  EXPECT_TRUE(serves);
  EXPECT_TRUE(ready) << "the catalogue entry did not open";
  EXPECT_EQ(title, QStringLiteral("Látka: Pigment modrý R1"));
}

TEST_F(SubstanceEditorStartTest, AReferenceSubstanceOpensReadOnlyAndStepsItsPages) {
  bool loaded = false, shot = false;
  std::vector<int> pagesBefore, pagesAfter;
  std::vector<int> stepped;
  QStringList captions, menuRows;
  std::map<QString, bool> enabled;
  bool okVisible = false, urlReadOnly = false, infoBuilt = false;
  std::vector<std::array<bool, 6>> matrix;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    auto e = Open(form, module, kEthanol);
    ASSERT_TRUE(e && e->RecordLoaded);
    loaded = true;
    infoBuilt = e->InfoBuilt;
    // Captions are taken for hidden pages as well, so that a page number is also the index into
    // this list when the strip's menu is compared later.
    for (int p = 0; p < TvtEccsEditDetailForm::kPageCount; ++p)
      captions << e->TabSet()->TabList()->GetTab(p)->Caption();
    for (const char* k : {"t", "c", "url", "clurl"})
      if (TUlvekEdit* edit = Edit(e->EditControls, QString::fromLatin1(k))) enabled[k] = edit->isEnabled();
    if (TUlvekEdit* url = Edit(e->EditControls, "url")) urlReadOnly = url->isReadOnly();
    okVisible = e->btn_ok->isVisible();
    pagesBefore = VisiblePages(*e);
    // the information pages come with their button
    QTest::mouseClick(e->btn_cledit, Qt::LeftButton, {}, QPoint(5, 5));
    pagesAfter = VisiblePages(*e);
    // the strip's drop-down lists the shown pages
    {
      // When the strip shows no drop-down button the menu rows stay empty, and the comparison with
      // the five captions fails after the run.
      TSpan left, right, drop;
      e->TabSet()->ControlPanelSpans(left, right, drop);
      if (drop.Shown()) {
        QTest::mouseClick(e->TabSet(), Qt::LeftButton, {}, QPoint((drop.From + drop.To) / 2, e->TabSet()->height() / 2));
        if (QTest::qWaitFor([&] { return e->dropdownpopup->PopupWindow() != nullptr; }, 2000))
          for (int i = 0; i < e->dropdownpopup->Items()->Count(); ++i)
            menuRows << e->dropdownpopup->Items()->Item(i)->Caption;
        e->dropdownpopup->CloseWindows();
      }
    }
    // Ctrl+Tab forward, Shift+Tab back, past the last page to the first
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : e.get();
    // The pages shown are 0, 4, 5, 6 and 7, and the button has brought page 4 to the front.
    // Forward gives 5, skipping nothing, and back gives 4; from page 7, set by hand, forward wraps
    // round to 0. Together that is the expected 4, 5, 4, 0.
    stepped.push_back(e->ActivePage());
    QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    stepped.push_back(e->ActivePage());
    // Qt reports Shift+Tab as Key_Backtab. The focus is asked for again before each key, since
    // changing the page can hide the widget that had it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : e.get(), Qt::Key_Backtab,
                    Qt::ShiftModifier);
    stepped.push_back(e->ActivePage());
    e->TabSet()->SetActiveTabIndex(7);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : e.get(), Qt::Key_Tab,
                    Qt::ControlModifier);
    stepped.push_back(e->ActivePage());
    // what each page shows
    for (int p : {0, 4, 5, 6, 7}) {
      e->TabSet()->SetActiveTabIndex(p);
      QApplication::processEvents();
      // One row for each visited page, in the order 0, 4, 5, 6, 7, with the columns in the order
      // of the expected table below. The information text box may not exist, which counts as not
      // visible.
      matrix.push_back({e->gb->isVisible(), e->Sections[ssInfoHeader]->isVisible(),
                        e->InfoTextBox && e->InfoTextBox->isVisible(), e->Sections[ssFlags]->isVisible(),
                        e->Sections[ssDnelWorkers]->isVisible(), e->Sections[ssPnec]->isVisible()});
    }
    // The loop ended on page 7, so page 4 is brought back for the picture.
    e->TabSet()->SetActiveTabIndex(4);
    QApplication::processEvents();
    shot = test::SaveScreenshot(e.get(), "substance-editor");
  }));
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(infoBuilt);
  EXPECT_TRUE(shot);
  EXPECT_EQ(captions.value(0), QStringLiteral("Identifikace"));
  EXPECT_EQ(captions.value(4), QStringLiteral("Informace"));
  EXPECT_EQ(captions.value(6), "DNEL");
  // a reference entry: its controls only read, the links readable
  EXPECT_FALSE(enabled["t"]);
  EXPECT_FALSE(enabled["c"]);
  EXPECT_TRUE(enabled["url"]);
  EXPECT_TRUE(enabled["clurl"]);
  EXPECT_TRUE(urlReadOnly);
  EXPECT_TRUE(okVisible) << "a user with the catalogue right keeps OK for the information";
  EXPECT_EQ(pagesBefore, (std::vector<int>{0}));
  EXPECT_EQ(pagesAfter, (std::vector<int>{0, 4, 5, 6, 7}));
  EXPECT_EQ(menuRows, (QStringList{captions.value(0), captions.value(4), captions.value(5), captions.value(6),
                                   captions.value(7)}))
      << "the strip's menu: " << menuRows.join(" | ").toStdString();
  EXPECT_EQ(stepped, (std::vector<int>{4, 5, 4, 0}));
  //                                      gb     header info-text flags  dnel   pnec
  const std::vector<std::array<bool, 6>> expected = {{true, false, false, false, false, false},
                                                     {false, true, true, false, false, false},
                                                     {false, false, false, true, false, false},
                                                     {false, false, false, false, true, false},
                                                     {false, false, false, false, false, true}};
  EXPECT_EQ(matrix, expected);
}

// These rules are plain functions of page and kind, so they are tested without the fixture, its
// server or a window.
TEST(SubstanceEditorRules, SectionsByPageAndKind) {
  struct TCase {
    TSubstanceSection Section;
    int Page;
    int Kind;
    bool Visible;
  };
  // Both sides of a rule are listed where it depends on the page or the kind: the entry section
  // shows on page 0 but not on 4, and the field tabs show on page 0 for kind 0 but not for kind 2.
  // Page 8 lies past the last page and shows nothing.
  const TCase cases[] = {
      {ssEntry, 0, 0, true},    {ssEntry, 4, 0, false},      {ssFieldTabs, 0, 0, true},    {ssFieldTabs, 0, 2, false},
      {ssInfoText, 4, 0, true}, {ssInfoText, 4, 1, false},   {ssInfoHeader, 4, 2, true},   {ssDossier, 2, 0, true},
      {ssDossier, 3, 0, true},  {ssStudyTabs, 3, 0, false},  {ssStudySubTabs, 3, 0, true}, {ssOverview, 1, 0, true},
      {ssFlags, 5, 0, true},    {ssCustomStudy, 5, 1, true}, {ssDnelLabel, 6, 0, true},    {ssPnec2, 7, 0, true},
      {ssPnec, 6, 0, false},    {ssEntry, 8, 0, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(SubstanceSectionVisible(c.Section, c.Page, c.Kind), c.Visible) << c.Section << " " << c.Page;
  for (int p = 0; p < 8; ++p) {
    // For kind 1 the panel belongs to pages 0, 4, 6 and 7, and for kind 2 to no page at all.
    EXPECT_EQ(SubstanceEditPanelVisible(p, 1), p == 0 || p == 4 || p == 6 || p == 7) << p;
    EXPECT_FALSE(SubstanceEditPanelVisible(p, 2)) << p;
  }
  // With 8 as the first argument the second decides: 3 gives kind 2 whether it comes as a number
  // or as text, and an empty text gives kind 1. With 1 as the first argument the result is 0 even
  // though the second is 3.
  EXPECT_EQ(EccsKindOf(8, json(3)), 2);
  EXPECT_EQ(EccsKindOf(8, json("3")), 2);
  EXPECT_EQ(EccsKindOf(8, json("")), 1);
  EXPECT_EQ(EccsKindOf(1, json(3)), 0);
  // Each flag adds its own bit, so the first and third give 1 + 4 = 5. With no flag set, a second
  // argument of 1 alone gives 8.
  EXPECT_EQ(SubstanceInfoFlags({true, false, true, false}, 0), 5);
  EXPECT_EQ(SubstanceInfoFlags({false, false, false, false}, 1), 8);
}

TEST_F(SubstanceEditorStartTest, WithoutTheCatalogueRightEverythingOnlyReads) {
  // The values that should come out false start as true, so a script that stops early cannot pass
  // for a correct result.
  bool loaded = false, okVisible = true, panelVisible = true, urlVisible = true, infoData = true;
  int mode = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    tState* state = module.State();
    TUser user = state->GetActiveUser();
    const TUser saved = user;
    user.UserRights = TUserRights{urLogin, uRedit};
    // The user with fewer rights is active only while the editor opens and lays itself out. The
    // saved user is put back before the first assertion, because a failing one would leave the
    // lambda and keep the reduced rights for the rest of the run.
    state->SetActiveUser(user);
    auto e = Open(form, module, kPigment, false, peer::SampleCustomerId);
    state->SetActiveUser(saved);
    ASSERT_TRUE(e && e->RecordLoaded);
    loaded = true;
    mode = e->AccessMode;
    okVisible = e->btn_ok->isVisible();
    panelVisible = e->PanelEdit->isVisible();
    TUlvekEdit* url = Edit(e->EditControls, "url");
    // A field that was not built counts the same as a hidden one here.
    urlVisible = url && url->isVisible();
    infoData = e->InfoData != nullptr;
  }));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(mode, 2);
  EXPECT_FALSE(okVisible);
  EXPECT_FALSE(panelVisible);
  EXPECT_FALSE(urlVisible);
  EXPECT_FALSE(infoData) << "the layout stops before the information record";
}

TEST_F(SubstanceEditorStartTest, AMixtureEntryNeedsANameAndAValidUfi) {
  bool loaded = false;
  int kind = -1;
  QString firstTab, title;
  std::vector<TError> shown;
  QWidget* focusAfterUfi = nullptr;
  // This pointer and the focus widget are compared by address after the editor is gone and are not
  // dereferenced then.
  QWidget* regEdit = nullptr;
  int savesBefore = 0, savesAfter = 0, pageAfterName = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TSeamOverride<IErrorUi> fake(ErrorsInto(shown));
    auto e = Open(form, module, kVarnishMixture, false, peer::SampleCustomerId);
    ASSERT_TRUE(e && e->RecordLoaded);
    loaded = true;
    kind = e->EntryKind;
    firstTab = e->TabSet()->TabList()->GetTab(0)->Caption();
    title = e->PanelTop->Caption();
    savesBefore = Saves();
    // Both names have to be cleared, since the check is on the entry's name in any language being
    // filled.
    Type(Edit(e->EditControls, "t", 0), "");
    Type(Edit(e->EditControls, "t", 1), "");
    e->TabSet()->SetActiveTabIndex(0);
    QTest::mouseClick(e->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
    // The refused OK leaves the page with the name in front.
    pageAfterName = e->ActivePage();
    Type(Edit(e->EditControls, "t", 0), QStringLiteral("Lak L3"));
    // With a name in one language the first check passes, and the next OK gets as far as the
    // registration number. The text typed there has the form of a UFI but is refused as an invalid
    // value.
    regEdit = e->getEccsRegNoEdit();
    Type(qobject_cast<TUlvekEdit*>(regEdit), "H110-V0V9-J000-R7SX");
    QTest::mouseClick(e->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
    focusAfterUfi = QApplication::focusWidget();
    // A post sent by mistake would need a moment to reach the server, so the count is taken only
    // after a short wait.
    QTest::qWait(200);
    savesAfter = Saves();
    test::SaveScreenshot(e.get(), "substance-editor-mixture");
  }));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(firstTab, "MiM");
  EXPECT_EQ(title, QStringLiteral("Směs jako složka: Lak L2 (směs)"));
  // The order matters: one error for each OK, the missing name first and the invalid UFI second.
  EXPECT_EQ(shown, (std::vector<TError>{Err_value_required, Err_invalid_value}));
  EXPECT_EQ(pageAfterName, 0);
  EXPECT_EQ(focusAfterUfi, regEdit);
  EXPECT_EQ(savesAfter, savesBefore) << "nothing is posted while the checks fail";
}

TEST_F(SubstanceEditorStartTest, ANewEntryIsPostedBeforeItsInformationWithTheNewId) {
  bool loaded = false, closed = false;
  int result = -1, savesBefore = 0, savesAfter = 0, savesAgain = 0;
  int64_t newId = -1;
  std::vector<TError> shown;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TSeamOverride<IErrorUi> fake(ErrorsInto(shown));
    // The id -1 opens an empty entry. No row exists yet to take a schema from, so the customer is
    // named here.
    auto e = Open(form, module, -1, false, peer::SampleCustomerId);
    ASSERT_TRUE(e && e->RecordLoaded);
    loaded = true;
    savesBefore = Saves();
    Type(Edit(e->EditControls, "t", 0), QStringLiteral("Pojivo P5"));
    Type(Edit(e->EditControls, "t", 1), QStringLiteral("Binder P5"));
    Type(Edit(e->EditControls, "c", 0), "50-00-0");
    QTest::mouseClick(e->btn_cledit, Qt::LeftButton, {}, QPoint(5, 5));
    Type(Edit(e->InfoControls, "color"), QStringLiteral("žlutá"));
    QTest::mouseClick(e->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
    // An error also ends the wait, so a failed save does not use up the 15 seconds; the second
    // condition then tells closing from failing.
    closed = QTest::qWaitFor([&] { return !e->isVisible() || !shown.empty(); }, 15000) && !e->isVisible();
    result = e->ModalResult();
    // The editor was opened with -1 and holds the id given by the server once the entry is saved.
    newId = e->RecordID;
    savesAfter = Saves();
    // a second OK sends nothing more
    e->btn_okClick();
    QTest::qWait(200);
    savesAgain = Saves();
  }));
  ASSERT_TRUE(loaded);
  // The message is evaluated only when the expectation fails, that is, when the list has a first
  // element to read.
  EXPECT_TRUE(shown.empty()) << shown.front();
  ASSERT_TRUE(closed) << "the editor did not close after both answers";
  EXPECT_EQ(result, TvtEditDetailForm::mrOk);
  // One post is for the entry and one for its information. The information has to wait for the
  // first answer, because it carries the id that this answer brings.
  EXPECT_EQ(savesAfter - savesBefore, 2);
  EXPECT_EQ(savesAgain, savesAfter);
  ASSERT_GT(newId, 0);
  bool infoFound = false;
  for (const auto& row : peer->Rows("eccsinfo", peer::SampleCustomerId)) {
    const json data = json::parse(row["data"].get<std::string>());
    // The typed colour identifies the new record among the customer's other information rows.
    if (data.value("color", "") == "žlutá") {
      infoFound = true;
      EXPECT_EQ(data["eccsid"], newId) << "the information names the entry's new id";
    }
  }
  EXPECT_TRUE(infoFound);
}

TEST_F(SubstanceEditorStartTest, AnInformationChangePostsOnlyTheInformationAndAFailureKeepsTheEditorOpen) {
  // a server error, a server that is busy, and a post that is never answered (the connection closed)
  for (const int status : {500, 503, peer::TPeerServer::kFunctionDrop}) {
    // A failure inside the shared function would otherwise not tell which of the three statuses
    // caused it. Each pass starts the program anew against the same server.
    SCOPED_TRACE(status);
    InformationPostFailsOnce(status);
  }
}

}  // namespace
}  // namespace ulvek
