// The copy of a row under a new name after the program's own start against
// the stand-in server, driven as a user does from the lists: an SDS item
// copied with its documents (and again without them, as "N (2)"), a
// document template of the reference data with its file into the
// customer's own data, and a catalogue substance that keeps its
// additional information; a name another row has is refused and Escape
// copies nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/KeySteps.h"
#include "tests/support/TypeText.h"
#include "views/widgets/EditListForm.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

constexpr int64_t kCopySheet = 3888070;     // an SDS item with a stored sheet
constexpr int64_t kCopyPigment = 3887001;   // a catalogue substance of the customer with its information

// The live rows of a table at the server whose key holds the text (every language).
std::vector<json> CopyRowsNamed(peer::TPeerServer& peer, const std::string& table, const char* key,
                                const std::string& name, std::vector<int64_t>* ids = nullptr,
                                const std::string& schema = peer::SampleCustomerId) {
  std::vector<json> rows;
  for (const json& r : peer.Rows(table, schema)) {
    const json d = json::parse(r["data"].get<std::string>());
    if (r["state"] == 0 || d.value(key, std::string()) != name) continue;
    rows.push_back(d);
    if (ids) ids->push_back(r["id"].get<int64_t>());
  }
  return rows;
}

// The file list of an SDS item: stored as an array, or as its JSON text.
json CopySheetFiles(const json& item) {
  const json files = item.contains("files") ? item["files"] : json::array();
  return files.is_string() ? json::parse(files.get<std::string>(), nullptr, false) : files;
}

TvtEditForm* CopyOpenList(TDataModul& module, QWidget* owner, LoadData table) {
  TvtEditForm* list = Open(module, owner, table, 0x01);
  if (!list) return nullptr;
  list->resize(900, 520);
  list->show();
  return QTest::qWaitForWindowExposed(list) ? list : nullptr;
}

void CopyTypeInto(QLineEdit* edit, const QString& text) {
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(10, edit->height() / 2));
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  TypeText(edit, text);
}

// What the copy dialog showed, and what the user did in it.
struct TCopySeen {
  QString Proposed;
  QString Source;
  bool FilesOffered = false;
  bool FilesChecked = false;
  bool Shot = false;
};

// The user runs the copy of the focused row: sees the proposal, types a
// name when given, leaves the documents box as it is or unticks it, and
// confirms with Ok.
void CopyRunDialog(TvtEditForm* list, TCopySeen& seen, const QString& name, bool untickDocuments,
                   const QString& screenshot = {}) {
  OnNextDialog([&seen, name, untickDocuments, screenshot](TUlvekQuery* d) {
    auto* edit = d->findChild<TUlvekEdit*>("edt_newitem");
    ASSERT_TRUE(edit);
    auto* source = d->findChild<QLabel*>("lbl_olditem");
    seen.Proposed = edit->text();
    seen.Source = source ? source->toolTip() : QString();
    seen.FilesOffered = d->VerifyBox && d->VerifyBox->isVisible();
    seen.FilesChecked = seen.FilesOffered && d->VerifyBox->Checked();
    if (!name.isEmpty()) CopyTypeInto(edit, name);
    if (untickDocuments && seen.FilesOffered)
      QTest::mouseClick(d->VerifyBox, Qt::LeftButton, {}, QPoint(6, d->VerifyBox->height() / 2));
    if (!screenshot.isEmpty()) seen.Shot = SaveScreenshot(d, screenshot);
    ClickButton(ButtonCaptioned(d, "Ok"));
  });
  QTest::mouseClick(list->btn_copy, Qt::LeftButton, {}, QPoint(5, 5));
}

class CopyItemStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
  }
};

TEST_F(CopyItemStartTest, AnSdsItemIsCopiedWithItsDocumentsAndAgainWithoutThem) {
  const json sheet = json::parse(peer->GetRow("msds", peer::SampleCustomerId, kCopySheet).value("data", "{}"));
  const json sheetFiles = CopySheetFiles(sheet);
  ASSERT_TRUE(sheetFiles.is_array() && !sheetFiles.empty()) << "missing fixture tests/peer/sample/msds.json";
  const std::string sourceName = sheet["nazev_prod"];
  TCopySeen first, second;
  QString refused;
  bool refusedStayed = false, escaped = false;
  int savesOfRefused = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TvtEditForm* list = CopyOpenList(module, &main, ldMSDS);
    ASSERT_TRUE(list);
    ASSERT_TRUE(FocusRowWithText(*list, QString::fromStdString(sourceName)));
    CopyRunDialog(list, first, {}, false, "copy_item_dialog");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !CopyRowsNamed(*peer, "msds", "nazev_prod", sourceName + " (1)").empty(); }, 5000));
    Synchronise(module);
    ASSERT_TRUE(FocusRowWithText(*list, QString::fromStdString(sourceName)));
    CopyRunDialog(list, second, {}, true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !CopyRowsNamed(*peer, "msds", "nazev_prod", sourceName + " (2)").empty(); }, 5000));
    // a name another item has is refused; Escape then copies nothing
    ASSERT_TRUE(FocusRowWithText(*list, QString::fromStdString(sourceName)));
    const size_t requests = peer->Requests().size();
    OnNextDialog([&](TUlvekQuery* d) {
      auto* edit = d->findChild<TUlvekEdit*>("edt_newitem");
      ASSERT_TRUE(edit);
      CopyTypeInto(edit, QString::fromUtf8("Odmašťovač R25"));
      OnNextDialog(
          [&](TUlvekQuery* e) {
            refused = e->TextLabel ? e->TextLabel->text() : e->MessageText;
            ClickButton(e->Buttons.empty() ? nullptr : e->Buttons.front());
          },
          d);
      ClickButton(ButtonCaptioned(d, "Ok"));
      (void)QTest::qWaitFor([&] { return !refused.isEmpty(); }, 3000);
      refusedStayed = d->isVisible();
      test::PressEscape(edit);
      escaped = QTest::qWaitFor([&] { return !d->isVisible(); }, 2000);
    });
    QTest::mouseClick(list->btn_copy, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(200);
    savesOfRefused = 0;
    const auto all = peer->Requests();
    for (size_t i = requests; i < all.size(); ++i) savesOfRefused += all[i].Function == "updatedata";
    module.VTFormList()->CloseFormOf(ldMSDS);
  }));
  // with the documents: the proposal, the box ticked, the sheet's files copied on the server
  EXPECT_EQ(first.Proposed, QString::fromStdString(sourceName + " (1)"));
  EXPECT_EQ(first.Source, QString::fromStdString(sourceName));
  EXPECT_TRUE(first.FilesOffered && first.FilesChecked);
  EXPECT_TRUE(first.Shot);
  const std::vector<json> withFiles = CopyRowsNamed(*peer, "msds", "nazev_prod", sourceName + " (1)");
  ASSERT_EQ(withFiles.size(), 1u);
  EXPECT_EQ(CopySheetFiles(withFiles[0]), sheetFiles);
  for (const json& f : sheetFiles) {
    if (f[2] != 0) continue;
    EXPECT_TRUE(peer->GetFile("msds", peer::SampleCustomerId, f[0].get<std::string>()).has_value()) << f.dump();
  }
  // without them: N (1) taken proposes N (2), and the copy refers to no file
  EXPECT_EQ(second.Proposed, QString::fromStdString(sourceName + " (2)"));
  const std::vector<json> withoutFiles = CopyRowsNamed(*peer, "msds", "nazev_prod", sourceName + " (2)");
  ASSERT_EQ(withoutFiles.size(), 1u);
  EXPECT_EQ(CopySheetFiles(withoutFiles[0]), json::array());
  EXPECT_TRUE(refused.contains(QString::fromUtf8("Tato hodnota už existuje"))) << refused.toStdString();
  EXPECT_TRUE(refusedStayed);
  EXPECT_TRUE(escaped);
  EXPECT_EQ(savesOfRefused, 0);
}

TEST_F(CopyItemStartTest, ACatalogueSubstanceKeepsItsInformationAndATemplateItsDocument) {
  std::vector<int64_t> pigmentIds;
  ASSERT_FALSE(CopyRowsNamed(*peer, "eccs", "t", "Pigment modrý R1", &pigmentIds).empty())
      << "missing fixture tests/peer/sample/eccs_customer.json";
  // a template of the reference data, its document in the reference store only
  ASSERT_FALSE(CopyRowsNamed(*peer, "doctemplate", "description", "Provozní řád skladu", nullptr, "ulvek").empty())
      << "missing fixture tests/peer/sample/doctemplate.json";
  const std::string document = "provozni_rad_skladu.docx";
  ASSERT_TRUE(peer->GetFile("doctemplate", "ulvek", document).has_value());
  ASSERT_FALSE(peer->GetFile("doctemplate", peer::SampleCustomerId, document).has_value());
  TCopySeen substance, docTemplate;
  bool nameIsMultiLanguage = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TvtEditForm* list = CopyOpenList(module, &main, ldEccs);
    ASSERT_TRUE(list);
    if (TBasicData* eccs = DataSet(module, ldEccs); eccs && eccs->Columns)
      nameIsMultiLanguage = ColumnByName(*eccs->Columns, "t").TypeCode == ColumnTypeCode("m");
    ASSERT_TRUE(FocusRowWithText(*list, QString::fromUtf8("Pigment modrý R1")));
    CopyRunDialog(list, substance, QString::fromUtf8("Pigment modrý R1 – kopie"), false);
    (void)QTest::qWaitFor([&] { return !CopyRowsNamed(*peer, "eccs", "t", "Pigment modrý R1 – kopie").empty(); }, 5000);
    module.VTFormList()->CloseFormOf(ldEccs);

    list = CopyOpenList(module, &main, ldDocTemplate);
    ASSERT_TRUE(list);
    ASSERT_TRUE(FocusRowWithText(*list, QString::fromUtf8("Provozní řád skladu")));
    CopyRunDialog(list, docTemplate, {}, false, "copy_item_dialog_template");
    (void)QTest::qWaitFor(
        [&] { return !CopyRowsNamed(*peer, "doctemplate", "description", "Provozní řád skladu (1)").empty(); }, 5000);
    module.VTFormList()->CloseFormOf(ldDocTemplate);
  }));
  // the substance: a new row of the customer, renamed in the language of the data
  EXPECT_EQ(substance.Proposed, QString::fromUtf8("Pigment modrý R1 (1)"));
  EXPECT_FALSE(substance.FilesOffered);
  std::vector<int64_t> copyIds;
  const std::vector<json> copies = CopyRowsNamed(*peer, "eccs", "t", "Pigment modrý R1 – kopie", &copyIds);
  ASSERT_FALSE(copies.empty()) << "the substance was not copied";
  const int64_t copyId = copyIds.front();
  EXPECT_NE(copyId, pigmentIds.front());
  // the other language keeps its own name when the name column is multi-language
  const std::vector<json> english = CopyRowsNamed(*peer, "eccs", "t", "Blue pigment R1");
  EXPECT_EQ(english.size(), nameIsMultiLanguage ? 2u : 1u);
  // its additional information, pointing at the copy
  bool infoCopied = false, sourceInfoKept = false;
  for (const json& r : peer->Rows("eccsinfo", peer::SampleCustomerId)) {
    if (r["state"] == 0) continue;
    const json d = json::parse(r["data"].get<std::string>());
    if (d.value("eccsid", int64_t(0)) == copyId) infoCopied = true;
    if (d.value("eccsid", int64_t(0)) == kCopyPigment) sourceInfoKept = true;
  }
  EXPECT_TRUE(infoCopied) << "the copied substance lost its additional information";
  EXPECT_TRUE(sourceInfoKept);
  // the template: its file copied with it
  EXPECT_TRUE(docTemplate.FilesOffered && docTemplate.FilesChecked);
  EXPECT_TRUE(docTemplate.Shot);
  const std::vector<json> templates = CopyRowsNamed(*peer, "doctemplate", "description", "Provozní řád skladu (1)");
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0]["file"], document);
  // the document went into the customer's own store with the copy
  EXPECT_EQ(peer->GetFile("doctemplate", peer::SampleCustomerId, document), peer->GetFile("doctemplate", "ulvek", document));
}

}  // namespace
}  // namespace ulvek::test
