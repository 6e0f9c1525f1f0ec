// The company editor after the program's own start against the stand-in
// server, driven as a user does from the company list: a new company is
// looked up in the business register by its company id, gets its place on
// the map and a logo, is saved and seen in the list after the next
// synchronisation; a stored company's extra functions propose its own data
// under the "ch" keys, test the system-to-system account and save; and what
// a user may get wrong is refused with the program's messages, nothing sent.
// (The map window itself is tested with the web view; here the map picker
// answers as a user picking a point would.)

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <deque>

#include "controls/LabelPanel.h"
#include "controls/MapPicker.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "editors/EditorFileDialog.h"
#include "server/RecordDocuments.h"
#include "shell/CompanyForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TestSupport.h"
#include "views/widgets/EditListForm.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The single answer of TCompanyMapUser, expected both in the GPS edit and in the stored row. In
// decimal degrees it is 50.03125 north and 15.78125 east: 1/60 + 52.5/3600 = 0.03125 and 46/60 +
// 52.5/3600 = 0.78125.
const QString kPickedPlace = QString::fromUtf8("50°01'52.500\"N, 15°46'52.500\"E");

// The pictures the user chooses, one per open dialog.
class TCompanyPictureChooser final : public IEditorFileDialog {
 public:
  // Each open dialog takes the next file from the front of the queue and records the filter it was
  // given. Once the queue is empty the answer is an empty string.
  QString ChooseFile(QWidget*, const QString&, const QString& filter) override {
    Filters << filter;
    if (Files.empty()) return {};
    const QString f = Files.front();
    Files.pop_front();
    return f;
  }
  // Filled by the test before the first dialog opens; the order must match the order in which the
  // test presses the upload buttons.
  std::deque<QString> Files;
  QStringList Filters;
};

// The map: the user picks the point the address gave.
class TCompanyMapUser final : public IMapPicker {
 public:
  // The address is recorded before the answer is given, so a test can check what the form passed
  // on as well as what it did with the point.
  std::optional<QString> Pick(QWidget*, const TMapPickerAddress& address) override {
    Asked.push_back(address);
    return kPickedPlace;
  }
  std::vector<TMapPickerAddress> Asked;
};

// A missing file is recorded as a failure here, under its own name, and the path is still
// returned.
QString CompanyFixture(const char* name) {
  const QString path = QString::fromStdString(SourceDir()) + "/tests/shell/fixtures/" + name;
  EXPECT_TRUE(QFileInfo(path).isFile()) << "missing fixture tests/shell/fixtures/" << name;
  return path;
}

// Replaces the text through key events, so the edit's own input handling runs, which setText would
// bypass. An empty text just clears the edit.
void CompanyTypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  // Each UTF-16 unit is sent as one key click carrying its text. The key code does not matter, so
  // accented letters such as "á" need no keyboard layout.
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), {});
}

// The glyph inside the button is the widget that takes the mouse, so the click goes to its centre
// and not to the edit.
void ClickEditButton(TUlvekEdit* edit) {
  QWidget* glyph = edit->RightButton()->Glyph;
  QTest::mouseClick(glyph, Qt::LeftButton, Qt::NoModifier, glyph->rect().center());
}

// Counts over the peer's whole request log, so a test that wants the calls of one step has to
// compare the counts before and after it.
int PeerCalls(peer::TPeerServer& peer, const std::string& function) {
  int n = 0;
  for (const auto& r : peer.Requests()) n += r.Function == function;
  return n;
}

// The stored company row of a name (its data), null when none.
json CompanyRowNamed(peer::TPeerServer& peer, const std::string& name, int64_t* id = nullptr) {
  // Returns the first row with that name, so it cannot tell two branches of one company apart. The
  // id is written only when a row is found.
  for (const json& row : peer.Rows("company", peer::SampleCustomerId)) {
    // The data column may hold a JSON object or the same object as text; the text form is parsed
    // first.
    const json data = row["data"].is_string() ? json::parse(row["data"].get<std::string>()) : row["data"];
    if (data.value("n", std::string()) != name) continue;
    if (id) *id = row.value("id", int64_t(0));
    return data;
  }
  // Becomes a JSON null, which callers detect with is_object().
  return nullptr;
}

// The company list as the program hands it out, shown.
TvtEditForm* OpenCompanyList(TDataModul& module, QWidget* owner) {
  TvtEditForm* list = Open(module, owner, ldCompany, 0x01);
  if (!list) return nullptr;
  list->resize(900, 520);
  list->show();
  // A list that never becomes visible counts as not opened, so callers need only one null check.
  return QTest::qWaitForWindowExposed(list) ? list : nullptr;
}

class CompanyEditorStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    // Stops before the log-in when the base fixture has failed fatally, since that failure does
    // not end this function by itself.
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
  }
};

TEST_F(CompanyEditorStartTest, ANewCompanyIsLookedUpPlacedGivenALogoSavedAndListed) {
  auto chooser = std::make_shared<TCompanyPictureChooser>();
  auto map = std::make_shared<TCompanyMapUser>();
  // One file is enough, as this test opens the file dialog once.
  chooser->Files = {CompanyFixture("company_logo.png")};
  QStringList said;
  QString ic, street, city, psc, n, gps, logoName;
  bool shot = false, uploaded = false, listed = false, savedOk = false, updatesRested = false, updatesBack = false;
  RawUTF8 files;
  int uploads = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    // Both overrides live until the end of this callback, so they are in place before the editor
    // opens and gone once the main window's run is over.
    TSeamOverride<IEditorFileDialog> files_(chooser);
    TSeamOverride<IMapPicker> map_(map);
    TDialogConfirmer user;
    TvtEditForm* list = OpenCompanyList(module, &main);
    ASSERT_TRUE(list);
    // The handler is registered first and runs while the click on btn_add below is still waiting
    // for the modal editor to close. Whatever it finds is stored in outer variables and checked
    // after the run.
    WhenModal<TCompanyForm>([&](TCompanyForm* form) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      // Read while the editor is open: the update thread must exist and be disabled. Its
      // counterpart updatesBack is read right after the editor has closed.
      updatesRested = module.UpdThread() && !module.UpdThread()->IsEnabled();
      // the company id and the look-up button
      CompanyTypeInto(form->edt_ic, "24681357");
      ClickEditButton(form->edt_ic);
      (void)QTest::qWaitFor([&] { return form->edt_city->text() == "Pardubice"; }, 10000);
      // The look-up runs in the background, and the city showing up was the sign that its answer
      // had arrived. Only then are the other edits read.
      ic = form->edt_ic->text();
      n = form->edt_n->text();
      street = form->edt_street->text();
      city = form->edt_city->text();
      psc = form->edt_psc->text();
      // its place on the map
      QTest::mouseClick(form->gpsbutton, Qt::LeftButton);
      // No wait is needed, because the map override answers within the click.
      gps = form->edt_gps->text();
      // the logo, uploaded while the form stays open
      QTest::mouseClick(form->btn_uploadlogo, Qt::LeftButton);
      // An upload is finished once its entry exists and is no longer pending; the entry alone only
      // shows that it was started.
      uploaded = QTest::qWaitFor(
          [&] { return !form->Uploads().empty() && !form->Uploads().front().Pending; }, 10000);
      // The file name of the upload entry is kept to be compared with the "uf" value of the saved
      // file operation.
      if (!form->Uploads().empty()) logoName = QString::fromStdString(form->Uploads().front().FileName);
      uploads = PeerCalls(*peer, "upload");
      shot = SaveScreenshot(form, "company_editor");
      QTest::mouseClick(form->btn_ok, Qt::LeftButton);
      // In these tests a modal result of 1 stands for a saved company and 2 for closing without a
      // save.
      savedOk = form->ModalResult() == 1;
      // If the save was refused the form is still open, and the click on btn_add would never
      // return. Closing it lets the test end with a failed check instead of hanging.
      if (form->isVisible()) form->close();
      if (form->Record()) files = form->Record()->Files;
      if (form->isVisible()) form->close();
    });
    QTest::mouseClick(list->btn_add, Qt::LeftButton);
    updatesBack = module.UpdThread() && module.UpdThread()->IsEnabled();
    // the next synchronisation brings the row into the list
    Synchronise(module);
    listed = QTest::qWaitFor(
        [&] { return RowWithText(*list, QString::fromUtf8("Lučební závody Pardubice a.s.")) >= 0; }, 5000);
    if (listed) SaveScreenshot(list, "company_list_after_save");
    // Copied out because the confirmer is destroyed together with this callback.
    said = user.Shown;
    // The list was handed out by the module, so it is closed through the module's form list while
    // that still exists.
    module.VTFormList()->CloseFormOf(ldCompany);
  }));
  EXPECT_TRUE(updatesRested) << "the synchronisation went on under the open editor";
  EXPECT_TRUE(updatesBack) << "the synchronisation did not resume after the editor closed";
  EXPECT_EQ(ic, "24681357");
  EXPECT_EQ(n, QString::fromUtf8("Lučební závody Pardubice a.s."));
  EXPECT_EQ(street, QString::fromUtf8("Průmyslová 12"));
  EXPECT_EQ(city, "Pardubice");
  EXPECT_EQ(psc, "530 02");
  // One click on the GPS button must ask the map exactly once, with the address the look-up had
  // filled in.
  ASSERT_EQ(map->Asked.size(), 1u);
  EXPECT_EQ(map->Asked[0].City, "Pardubice");
  EXPECT_EQ(map->Asked[0].Postcode, "530 02");
  EXPECT_EQ(gps, kPickedPlace);
  EXPECT_TRUE(uploaded) << said.join(" / ").toStdString();
  EXPECT_GE(uploads, 1);
  // value(0) gives an empty string if no dialog was opened, so the check fails without reading
  // past the end.
  EXPECT_EQ(chooser->Filters.value(0), "Logo (PNG RGBA) (*.png)");
  EXPECT_TRUE(shot);
  EXPECT_TRUE(savedOk) << said.join(" / ").toStdString();
  EXPECT_TRUE(listed) << "the new company is not in the list after the synchronisation";
  // the save carried the logo's file operation
  const json operations = json::parse(files.empty() ? "[]" : files, nullptr, false);
  // Parsing was told not to throw: broken text gives a discarded value, which is no array, and
  // empty text was replaced by "[]", which has size 0. Both end here with the raw text as the
  // message.
  ASSERT_TRUE(operations.is_array() && operations.size() == 1) << files;
  EXPECT_EQ(operations[0].value("typ", std::string()), "logo");
  EXPECT_EQ(operations[0].value("cmd", std::string()), "a");
  EXPECT_EQ(QString::fromStdString(operations[0].value("uf", std::string())), logoName);
  const json row = CompanyRowNamed(*peer, "Lučební závody Pardubice a.s.");
  ASSERT_TRUE(row.is_object());
  EXPECT_EQ(row.value("ic", std::string()), "24681357");
  // The test never types this value or the mail address, so their presence in the row shows that
  // the look-up's other data is saved too.
  EXPECT_EQ(row.value("dic", std::string()), "CZ24681357");
  EXPECT_EQ(row.value("psc", std::string()), "530 02");
  EXPECT_EQ(row.value("mail", std::string()), "info@lucebni.example");
  EXPECT_EQ(QString::fromStdString(row.value("gps", std::string())), kPickedPlace);
  // The default of -1 tells a missing key from a stored 0.
  EXPECT_EQ(row.value("flag", -1), 0);
  // The row holds the customer as a number while the constant is text, so the number is converted
  // before comparing.
  EXPECT_EQ(std::to_string(row.value("lic", int64_t(0))), std::string(peer::SampleCustomerId));
  // The whole path from look-up to save must pass without a single message.
  EXPECT_TRUE(said.isEmpty()) << said.join(" / ").toStdString();
}

TEST_F(CompanyEditorStartTest, TheExtraFunctionsProposeTheCompanysOwnDataTestTheAccountAndSave) {
  // a role stored beyond the list of roles
  peer->PutRow("company", peer::SampleCustomerId, 2000001,
               {{"n", "Vzorová chemie s.r.o."}, {"ic", "12345678"}, {"city", "Brno"}, {"street", "Kotlářská 2"},
                {"chrole", 9}});
  // Starts at -1, a value none of the checks accept, so a handler that never ran cannot pass for a
  // role of 0.
  int roleShown = -1, roles = 0;
  QStringList said;
  QString proposedName, proposedCity, proposedIc;
  int tabs = 0;
  bool shotPcn = false, shotContact = false, savedOk = false, passwordHidden = false, hintHidesKey = false;
  std::vector<QStringList> testSays;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TDialogConfirmer user;
    TvtEditForm* list = OpenCompanyList(module, &main);
    ASSERT_TRUE(list);
    // The function button works on the focused row, so the company is selected first.
    ASSERT_TRUE(FocusRowWithText(*list, QString::fromUtf8("Vzorová chemie s.r.o.")));
    WhenModal<TCompanyForm>([&](TCompanyForm* form) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      // Read before anything is typed, so these are the values the form proposed by itself.
      proposedName = form->edt_n->text();
      proposedCity = form->edt_city->text();
      proposedIc = form->edt_ic->text();
      tabs = form->TabSet() ? form->TabSet()->TabList()->Count() : 0;
      roleShown = form->cmb_chrole->ItemIndex();
      roles = static_cast<int>(form->cmb_chrole->Items().size());
      CompanyTypeInto(form->edt_psc, "60200");
      CompanyTypeInto(form->edt_dic, "CZ12345678");
      // Typed in lower case on purpose; the stored value is expected as "CZ".
      CompanyTypeInto(form->edt_chst, "cz");
      CompanyTypeInto(form->edt_chfax, "+420541000001");
      CompanyTypeInto(form->edt_chtel, "+420541000002");
      CompanyTypeInto(form->edt_chmail, "info@vzorova.example");
      CompanyTypeInto(form->edt_chuuid, "8f14e45f-ceea-4e7a-9b1d-3c1a2b3c4d5e");
      CompanyTypeInto(form->edt_s2skey, "tajny-klic");
      // The key must be masked in its own edit and must not appear in the first status panel
      // either, as the next line checks.
      passwordHidden = form->edt_s2skey->echoMode() == QLineEdit::Password;
      hintHidesKey = !form->StatusBarPanel->GetPanel(0)->Caption().contains("tajny-klic");
      shotPcn = SaveScreenshot(form, "company_editor_extra_pcn");
      // the account test, once per answer of the central server
      for (const char* subject : {"s2s-ok", "s2s-denied", "s2s-locked", "s2s-down"}) {
        CompanyTypeInto(form->edt_s2su, subject);
        const int before = static_cast<int>(user.Shown.size());
        // With the extra functions open, this same button runs the account test instead of
        // uploading a logo.
        QTest::mouseClick(form->btn_uploadlogo, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return static_cast<int>(user.Shown.size()) > before; }, 5000);
        // Keeps only this round's messages. If three were shown before and one arrives, mid(3)
        // returns just that one.
        testSays.push_back(user.Shown.mid(before));
      }
      // The last round left "s2s-down" in the edit, and the value standing here is the one that
      // gets saved.
      CompanyTypeInto(form->edt_s2su, "s2s-ok");
      // the contact person on the second tab
      const auto positions = form->TabSet()->CalcTabPositions();
      for (const TTabPosition& p : positions)
        if (p.Index == 1) QTest::mouseClick(form->TabSet(), Qt::LeftButton, {}, p.Rect.ToQRect().center());
      // Gives the tab change time to take effect before the contact edits are typed into.
      QTest::qWait(50);
      CompanyTypeInto(form->edt_chcname, "Jana");
      CompanyTypeInto(form->edt_chcsur, QString::fromUtf8("Nováková"));
      CompanyTypeInto(form->edt_chctel, "+420541000003");
      CompanyTypeInto(form->edt_chcmail, "jana@vzorova.example");
      shotContact = SaveScreenshot(form, "company_editor_extra_contact");
      QTest::mouseClick(form->btn_ok, Qt::LeftButton);
      savedOk = form->ModalResult() == 1;
      if (form->isVisible()) form->close();
    });
    // Opens the same form class as adding and editing do, but for the extra functions. The handler
    // above has finished by the time this returns.
    QTest::mouseClick(list->btn_function, Qt::LeftButton);
    said = user.Shown;
    module.VTFormList()->CloseFormOf(ldCompany);
  }));
  EXPECT_EQ(proposedName, QString::fromUtf8("Vzorová chemie s.r.o."));
  EXPECT_EQ(proposedCity, "Brno");
  EXPECT_EQ(proposedIc, "12345678");
  EXPECT_EQ(tabs, 2);
  EXPECT_EQ(roles, 4) << "the roles come from the translator row cmb_chrole";
  EXPECT_EQ(roleShown, 0) << "a role beyond the list shows the first";
  EXPECT_TRUE(passwordHidden);
  EXPECT_TRUE(hintHidesKey);
  EXPECT_TRUE(shotPcn && shotContact);
  // Fatal, because the next lines index all four entries.
  ASSERT_EQ(testSays.size(), 4u);
  EXPECT_TRUE(testSays[0].join("").contains(QString::fromUtf8("Účet S2S je v pořádku."))) << testSays[0].join("/").toStdString();
  EXPECT_TRUE(testSays[1].join("").contains("The API key is not valid")) << testSays[1].join("/").toStdString();
  EXPECT_TRUE(testSays[2].join("").contains("Account locked")) << testSays[2].join("/").toStdString();
  EXPECT_TRUE(testSays[3].join("").contains(QString::fromUtf8("Spojení s centrálním serverem selhalo")))
      << testSays[3].join("/").toStdString();
  EXPECT_TRUE(savedOk) << said.join(" / ").toStdString();
  const json row = CompanyRowNamed(*peer, "Vzorová chemie s.r.o.");
  ASSERT_TRUE(row.is_object());
  // the "ch" keys hold the proposal; the company's own keys are untouched
  EXPECT_EQ(row.value("chn", std::string()), "Vzorová chemie s.r.o.");
  EXPECT_EQ(row.value("chcity", std::string()), "Brno");
  EXPECT_EQ(row.value("chpsc", std::string()), "60200");
  EXPECT_EQ(row.value("chdic", std::string()), "CZ12345678");
  // The postcode and dic were typed into the same edits a normal edit would use, yet here they may
  // only reach the "ch" keys: "60200" is in chpsc while psc stays without a value.
  EXPECT_EQ(row.value("psc", std::string()), "");
  EXPECT_EQ(row.value("dic", std::string()), "");
  EXPECT_EQ(row.value("chst", std::string()), "CZ");
  EXPECT_EQ(row.value("chcname", std::string()), "Jana");
  EXPECT_EQ(row.value("s2su", std::string()), "s2s-ok");
  EXPECT_EQ(row.value("s2skey", std::string()), "tajny-klic");
  // The first role shown in place of the unknown 9 is also what is saved, so the stored 9 is
  // replaced by 0.
  EXPECT_EQ(row.value("chrole", -1), 0);
}

TEST_F(CompanyEditorStartTest, WhatAUserGetsWrongIsRefusedAndNothingIsSent) {
  auto chooser = std::make_shared<TCompanyPictureChooser>();
  // Taken in this order: the first logo click gets the opaque picture, the watermark click the
  // file that is no picture, and the second logo click the valid logo.
  chooser->Files = {CompanyFixture("opaque_logo.png"), CompanyFixture("not_a_picture.png"),
                    CompanyFixture("company_logo.png")};
  QStringList conflictSays;
  // Starts at a count the form will not reach, so the later check for 0 fails if the handler did
  // not run.
  size_t uploadsKept = 99;
  QStringList pictureSays, aresSays, formatSays, uniqueSays, emptySays;
  // The GPS text starts as "unset", so a row that was never found differs from a row stored with a
  // blank position.
  QString cityAfterAres, pasted, gpsStored = "unset";
  int uploadsAfterPictures = -1, savesBefore = 0, savesAfterNoChange = 0;
  bool closedOnNoChange = false, openAfterBadPhone = false, openAfterDuplicate = false, savedDifferentBranch = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TSeamOverride<IEditorFileDialog> files_(chooser);
    TDialogConfirmer user;
    TvtEditForm* list = OpenCompanyList(module, &main);
    ASSERT_TRUE(list);
    // a stored company: OK without a change sends nothing
    ASSERT_TRUE(FocusRowWithText(*list, QString::fromUtf8("Vzorová chemie s.r.o.")));
    // Counted just before the edit, so that savesAfterNoChange shows only whether this OK sent
    // something.
    savesBefore = PeerCalls(*peer, "updatedata");
    WhenModal<TCompanyForm>([&](TCompanyForm* form) {
      QTest::mouseClick(form->btn_ok, Qt::LeftButton);
      // An unchanged company closes at once and reports 2, the result of leaving without a save.
      closedOnNoChange = !form->isVisible() && form->ModalResult() == 2;
    });
    QTest::mouseClick(list->btn_edt, Qt::LeftButton);
    savesAfterNoChange = PeerCalls(*peer, "updatedata");

    WhenModal<TCompanyForm>([&](TCompanyForm* form) {
      // Returns the messages shown since a given count, so each step below notes the count first
      // and checks only its own messages.
      auto said = [&](int before) { return user.Shown.mid(before); };
      // pictures without transparency, or no pictures at all
      int before = static_cast<int>(user.Shown.size());
      QTest::mouseClick(form->btn_uploadlogo, Qt::LeftButton);
      QTest::qWait(50);
      QTest::mouseClick(form->btn_uploadwatermark, Qt::LeftButton);
      QTest::qWait(50);
      pictureSays = said(before);
      // Both files must be turned down before anything is sent, so the peer may not have seen any
      // upload by now.
      uploadsAfterPictures = PeerCalls(*peer, "upload");
      // a picture the central server refuses: the entry is dropped, nothing of it is saved
      peer->SetUploadConflicts(3);
      before = static_cast<int>(user.Shown.size());
      QTest::mouseClick(form->btn_uploadlogo, Qt::LeftButton);
      (void)QTest::qWaitFor([&] { return static_cast<int>(user.Shown.size()) > before; }, 10000);
      conflictSays = said(before);
      uploadsKept = form->Uploads().size();
      // the business register: a dissolved company, then one it does not know
      CompanyTypeInto(form->edt_city, "Jihlava");
      // One starting count serves both look-ups. From a count of 3, the first wait ends at 4 and
      // the second at 5, and said(before) then returns both messages in order.
      before = static_cast<int>(user.Shown.size());
      CompanyTypeInto(form->edt_ic, "99999999");
      ClickEditButton(form->edt_ic);
      (void)QTest::qWaitFor([&] { return static_cast<int>(user.Shown.size()) > before; }, 10000);
      CompanyTypeInto(form->edt_ic, "11111111");
      ClickEditButton(form->edt_ic);
      (void)QTest::qWaitFor([&] { return static_cast<int>(user.Shown.size()) > before + 1; }, 10000);
      aresSays = said(before);
      cityAfterAres = form->edt_city->text();
      // a phone pasted with blanks, then one that is no phone number
      QApplication::clipboard()->setText("+420 777 123 456");
      form->edt_tel->setFocus();
      form->edt_tel->selectAll();
      // Pasted with the keyboard shortcut so that the edit's own paste handling runs; the blanks
      // must be gone from the text read on the next line.
      QTest::keyClick(form->edt_tel, Qt::Key_V, Qt::ControlModifier);
      pasted = form->edt_tel->text();
      CompanyTypeInto(form->edt_n, QString::fromUtf8("Bystrá chemie a.s."));
      // The name is already valid here, so the phone number is what this OK is refused for.
      CompanyTypeInto(form->edt_tel, "abc");
      before = static_cast<int>(user.Shown.size());
      QTest::mouseClick(form->btn_ok, Qt::LeftButton);
      (void)QTest::qWaitFor([&] { return static_cast<int>(user.Shown.size()) > before; }, 3000);
      formatSays = said(before);
      openAfterBadPhone = form->isVisible();
      // The phone is put right again, so that the next refusal can only come from the name and
      // branch.
      CompanyTypeInto(form->edt_tel, "+420777123456");
      // the name and branch of another company
      CompanyTypeInto(form->edt_p, QString::fromUtf8("závod Ostrava"));
      before = static_cast<int>(user.Shown.size());
      QTest::mouseClick(form->btn_ok, Qt::LeftButton);
      (void)QTest::qWaitFor([&] { return static_cast<int>(user.Shown.size()) > before; }, 3000);
      uniqueSays = said(before);
      openAfterDuplicate = form->isVisible();
      // no name at all
      CompanyTypeInto(form->edt_n, "");
      before = static_cast<int>(user.Shown.size());
      QTest::mouseClick(form->btn_ok, Qt::LeftButton);
      (void)QTest::qWaitFor([&] { return static_cast<int>(user.Shown.size()) > before; }, 3000);
      emptySays = said(before);
      // another branch of the same name is a company of its own; the GPS edit was left blank
      CompanyTypeInto(form->edt_n, QString::fromUtf8("Bystrá chemie a.s."));
      CompanyTypeInto(form->edt_p, QString::fromUtf8("závod Brno"));
      QTest::mouseClick(form->btn_ok, Qt::LeftButton);
      savedDifferentBranch = form->ModalResult() == 1;
      if (form->isVisible()) form->close();
    });
    QTest::mouseClick(list->btn_add, Qt::LeftButton);
    // The new row is searched by branch, since CompanyRowNamed goes by name alone and could return
    // the other branch.
    for (const json& row : peer->Rows("company", peer::SampleCustomerId)) {
      const json data = row["data"].is_string() ? json::parse(row["data"].get<std::string>()) : row["data"];
      if (data.value("p", std::string()) == "závod Brno") gpsStored = QString::fromStdString(data.value("gps", std::string()));
    }
    module.VTFormList()->CloseFormOf(ldCompany);
  }));
  EXPECT_TRUE(closedOnNoChange);
  EXPECT_EQ(savesAfterNoChange, savesBefore) << "OK without a change sent the company";
  // One message for each rejected file, and both must ask for a PNG with transparency.
  ASSERT_EQ(pictureSays.size(), 2) << pictureSays.join(" / ").toStdString();
  for (const QString& s : pictureSays) EXPECT_TRUE(s.contains(QString::fromUtf8("PNG s průhledností"))) << s.toStdString();
  EXPECT_EQ(uploadsAfterPictures, 0);
  ASSERT_EQ(conflictSays.size(), 1) << conflictSays.join(" / ").toStdString();
  EXPECT_TRUE(conflictSays[0].contains(QString::fromUtf8("odmítl"))) << conflictSays[0].toStdString();
  // A refused upload must leave no entry behind, otherwise a later save would still carry it.
  EXPECT_EQ(uploadsKept, 0u);
  ASSERT_EQ(aresSays.size(), 2) << aresSays.join(" / ").toStdString();
  // The first answer concerns the dissolved company and names its id; the second concerns the one
  // the register does not know.
  EXPECT_TRUE(aresSays[0].contains("Error") && aresSays[0].contains("99999999")) << aresSays[0].toStdString();
  EXPECT_TRUE(aresSays[1].contains("ARES")) << aresSays[1].toStdString();
  EXPECT_EQ(cityAfterAres, "Jihlava");
  EXPECT_EQ(pasted, "+420777123456");
  ASSERT_EQ(formatSays.size(), 1);
  EXPECT_TRUE(formatSays[0].contains(QString::fromUtf8("Neplatná hodnota"))) << formatSays[0].toStdString();
  EXPECT_TRUE(openAfterBadPhone);
  ASSERT_EQ(uniqueSays.size(), 1);
  EXPECT_TRUE(uniqueSays[0].contains(QString::fromUtf8("už existuje"))) << uniqueSays[0].toStdString();
  EXPECT_TRUE(openAfterDuplicate);
  ASSERT_EQ(emptySays.size(), 1);
  EXPECT_TRUE(emptySays[0].contains(QString::fromUtf8("musí být vyplněna"))) << emptySays[0].toStdString();
  EXPECT_TRUE(savedDifferentBranch);
  // A GPS edit left blank must be stored as empty text and not as some default position.
  EXPECT_EQ(gpsStored, "");
}

}  // namespace
}  // namespace ulvek::test
