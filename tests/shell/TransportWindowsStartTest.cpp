// The consignment-note window and the ADR list after the program's own start
// against the stand-in server, opened from the ribbon's transport menu and
// driven as a user does. The window starts with an empty consignment; lines
// of sample products change the status label, the document boxes and their
// forbidden notes; the header is filled (the sender picked from the parties
// of its kind fills the place of issue); printing refuses an empty note, a
// note without documents and a mixed load, and otherwise shows the road note
// and the air declaration in the preview while the day's counter grows at
// the central server. The ADR list strikes out the items without an ADR
// entry, which cannot be ticked, and prints the forms of two ticked items.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "controls/ButtonedEdit.h"
#include "controls/HtmlLabel.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "modules/transport/CMRDocument.h"
#include "modules/transport/forms/ADRForm.h"
#include "modules/transport/forms/CMRForm.h"
#include "modules/transport/forms/CMRSubForms.h"
#include "platform/Seams.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/PreviewDialogs.h"
#include "reports/forms/PreviewForm.h"
#include "shell/MainForm.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/KeySteps.h"
#include "tests/support/MenuSteps.h"
#include "tests/support/PrintedText.h"
#include "tests/support/SeamFakes.h"
#include "tests/support/TabSteps.h"
#include "views/widgets/FileGrid.h"
#include "views/GridModel.h"
#include "views/TableViewLogic.h"
#include "views/widgets/GridView.h"
#include "tests/support/TestScope.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// WithTransportWindow opens this register file before using the menu, and the ADR list test finds
// the file's grid again by the same id.
constexpr int64_t kTransportFile = 2000001;  // Sklad Brno
// Row of the sample customer's "config" table whose JSON data keeps the counter under "v";
// StoredCmrCounter reads it before and after printing.
constexpr int64_t kCmrCounterRow = 3870490;

// The direct export's file is only reported.
class TCmrFileQuestions final : public IReportQuestions {
 public:
  // Answered without a dialog, so an export to a file does not wait for a user who is not there.
  TDialogResult AskOverwrite(QWidget*, const QString&, const QString&) override { return mrDialogOk; }
  TDialogResult ShowFileCreated(QWidget*, const QString&) override { return mrDialogOk; }
  bool ChoosePrint(QWidget*, QPrinter&, int, TPrintRange&) override { return false; }
};

// Files handed to the desktop.
struct TCmrOpener final : IDesktopOpener {
  using Interface = IDesktopOpener;
  // Targets in the order they were opened. The instructions test empties the list between two
  // openings to tell them apart.
  QStringList Opened;
  // Returning true reports success to the caller although nothing is launched.
  bool Open(const QString& target) override {
    Opened << target;
    return true;
  }
};

// The error dialogs answered at once, their kinds kept.
std::shared_ptr<TFakeErrorUi> CmrRecordErrors(std::vector<int>& shown) {
  auto errors = std::make_shared<TFakeErrorUi>();
  // The lambda keeps a reference to the caller's vector, so the vector must outlive the fake; the
  // tests declare it first for that reason. Returning OK at once keeps an error from blocking the
  // test in a dialog.
  errors->OnShowMessage = [&shown](const EUlvekException& e, const QString&) {
    shown.push_back(static_cast<int>(e.Code));
    return mrDialogOk;
  };
  return errors;
}

// Runs the external pdftotext with "-" as its target, which sends the text to standard output. If
// the tool does not start within ten seconds, a marker is returned instead, and the failing text
// checks then print it as the cause.
QString CmrPdfText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  if (!p.waitForStarted(10000)) return QStringLiteral("<pdftotext does not start>");
  p.waitForFinished(60000);
  // Simplifying turns line breaks and runs of blanks into single spaces, so an expected phrase
  // matches even where the page wraps it.
  return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// A consignment line of a sample product.
struct TCmrLine {
  const char* ProdId;
  const char* Name;
  // An empty string stands for a product without an ADR entry, and CmrAddLines then leaves the UN
  // number empty too. It must not be null, because its first character is read.
  const char* AdrId;
  const char* Category;
  double Quantity;
  // Decides the mixed load: in the tests "1.4" beside "3" raises the conflict, while "3" beside
  // "3" does not.
  const char* Cbz;
  const char* Packaging;
};

// Writes lines into the list as the line editor stores them and tells the
// window's grid, as a save does.
void CmrAddLines(TvtCMRForm* form, const std::vector<TCmrLine>& lines) {
  TBasicData* cmr = GetAllData()->GetObject(ldCMR);
  TUpdateRecordArray updates;
  // Ids continue from the row count plus 100, and the increment comes before use: an empty table
  // gives 101, 102, 103, and a later call with three rows present starts at 104. A batch therefore
  // does not collide with earlier batches of this helper.
  int64_t id = cmr->UpdateRowCount() + 100;
  for (const TCmrLine& l : lines) {
    // The UN number depends on the first character of the ADR id: "30001" gives "1263", an empty
    // id gives an empty number. The remaining literals are the same for every line.
    const json data = {{"prod_id", l.ProdId}, {"nazev_prod", l.Name},   {"podlimit", l.Category},
                       {"mnozstvi", l.Quantity}, {"jn", 1},             {"un", *l.AdrId ? "1263" : ""},
                       {"ammount", "2"},      {"baleni", "10"},          {"hustota", "1"},
                       {"adrid", l.AdrId},    {"adrpack", l.Packaging}, {"lq1", ""},
                       {"iatalq", ""},        {"imdglq", ""},           {"cbz", l.Cbz},
                       {"statno", ""}};
    // The row goes straight into the table, past the line editor, so the window knows nothing of
    // it until the updates below are applied.
    GetState()->Database()->Execute(
        "insert into " + cmr->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
        {++id, std::string("A"), data.dump()});
    // The grid is told of the new row by its id, which must be the id just inserted.
    TUpdateRecord u;
    u.Kind = ukAdded;
    u.ID = id;
    updates.push_back(u);
  }
  // The rows were inserted behind the data object's back, so its count is refreshed before the
  // grid takes the updates.
  cmr->UpdateRowCount();
  form->Wrapper()->ApplyUpdates(updates);
  // Runs the event loop for a moment so that work the window has queued is done before a test
  // reads its state.
  QTest::qWait(50);
}

// Counterpart of CmrAddLines. The ids are taken from the grid while it still shows the rows; only
// then is the table emptied, its count refreshed and the grid told.
void CmrClearLines(TvtCMRForm* form) {
  TBasicData* cmr = GetAllData()->GetObject(ldCMR);
  TUpdateRecordArray updates;
  for (int node = 0; node < form->Wrapper()->RowCount; ++node) {
    TUpdateRecord u;
    u.Kind = ukDeleted;
    u.ID = form->Wrapper()->NodeID(node);
    updates.push_back(u);
  }
  cmr->DeleteAll();
  cmr->UpdateRowCount();
  form->Wrapper()->ApplyUpdates(updates);
  QTest::qWait(50);
}

// Tab 0 holds the lines, 1 the declarations and 2 the header. A tab that does not become active is
// recorded as a failure, but the test goes on.
void CmrClickTab(TvtCMRForm* form, int index) { EXPECT_TRUE(ClickTabUntilActive(form->TabSet, index)) << "tab " << index; }

// Picks the row showing the text in the pick list of an edit's button (the
// list is the modal window over the consignment-note window).
bool CmrPick(TUlvekEdit* edit, const QString& row) {
  // The flag and the polling function are shared, not locals captured by reference, because a
  // timer may still fire after this function has returned.
  auto picked = std::make_shared<bool>(false);
  auto watch = std::make_shared<std::function<void(int)>>();
  // The consignment window is itself modal, so it must be told apart from the pick list that opens
  // over it.
  QPointer<QWidget> owner = edit->window();
  *watch = [picked, owner, row, weak = std::weak_ptr<std::function<void(int)>>(watch)](int left) {
    // Until another visible modal form is on top, the function calls itself again every 20 ms with
    // 20 less to go; from 5000 that is 250 tries, roughly five seconds. It holds itself only
    // weakly, as a strong reference would form a cycle and never be freed; the pending timer holds
    // the strong one.
    auto* list = qobject_cast<TvtForm*>(QApplication::activeModalWidget());
    if (!list || list == owner || !list->isVisible()) {
      if (auto again = weak.lock(); again && left > 0)
        QTimer::singleShot(20, TestScope(), [again, left] { (*again)(left - 20); });
      return;
    }
    (void)QTest::qWaitFor([&] { return list->Wrapper() && list->Wrapper()->RowCount > 0; }, 5000);
    // The row is focused first, then the grid, so that the space key reaches the wanted row before
    // OK takes the choice.
    if (FocusRowWithText(*list, row)) {
      *picked = true;
      list->vt->setFocus();
      QTest::keyClick(list->vt, Qt::Key_Space);
      QTest::mouseClick(list->btn_ok, Qt::LeftButton, {}, list->btn_ok->rect().center());
    } else {
      // Without the row, the failure names what the list did show. The list is then closed, since
      // otherwise its modal loop would keep the click on the edit's button from returning.
      QStringList shown;
      for (int node = 0; list->Wrapper() && node < list->Wrapper()->RowCount; ++node)
        shown << list->Wrapper()->CellText(node, 0);
      ADD_FAILURE() << "no row " << row.toStdString() << " in " << shown.join(" | ").toStdString();
      list->close();
    }
  };
  // Armed before the click: the modal list runs its own event loop inside the click, so code
  // placed after it would come too late to operate the list.
  QTimer::singleShot(20, TestScope(), [watch] { (*watch)(5000); });
  QWidget* glyph = edit->RightButton()->Glyph;
  QTest::mouseClick(glyph, Qt::LeftButton, Qt::NoModifier, glyph->rect().center());
  QTest::qWait(100);
  EXPECT_TRUE(*picked) << "no pick list for " << edit->objectName().toStdString();
  return *picked;
}

class TransportWindowsStartTest : public DesktopFixture {
 protected:
  // The login has to precede RunWithMainWindow, which every test calls in its own body.
  void SetUp() override {
    DesktopFixture::SetUp();
    LogInAsSampleAdministrator();
  }
  // Opens the ribbon's transport menu and its entry; the action runs while
  // the window is shown, then the window is closed.
  template <class TWindow>
  void WithTransportWindow(TMainForm& form, const char* entry, const std::function<void(TWindow*)>& action) {
    // the transport menu works on the open register file
    if (!fileOpen_) {
      // A failed assertion leaves only this helper. The test itself runs on, and its result
      // variables keep their starting values.
      ASSERT_TRUE(OpenFileWindow(form, kTransportFile)) << "the sample register file does not open";
    }
    // Set only once the file is open, so a second call in the same test goes straight to the menu.
    fileOpen_ = true;
    bool shown = false;
    // Registered before the menu click, because the window is modal and would otherwise hold up
    // the code meant to drive it. The wait for the wrapper lets the grid come into being before
    // the action uses it.
    WhenModal<TWindow>([&](TWindow* window) {
      shown = true;
      (void)QTest::qWaitFor([&] { return window->Wrapper() != nullptr; }, 10000);
      QTest::qWait(100);
      action(window);
      // Reached even when an assertion inside the action fails, since that returns from the action
      // alone; the modal window is closed and the program can go on.
      QTest::mouseClick(window->btn_close, Qt::LeftButton);
    });
    QTest::mouseClick(form.btn_cmr, Qt::LeftButton, {}, form.btn_cmr->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.menupopup->isVisible(); }, 3000));
    // The entry is looked up by its object name, not by its translated caption.
    QAction* item = form.menupopup->findChild<QAction*>(entry);
    ASSERT_TRUE(item) << entry;
    QTest::mouseClick(form.menupopup, Qt::LeftButton, {}, form.menupopup->actionGeometry(item).center());
    (void)QTest::qWaitFor([&] { return shown; }, 10000);
    EXPECT_TRUE(shown) << "no window for " << entry;
  }
  // GoogleTest builds a new fixture for each test, so this starts out false every time.
  bool fileOpen_ = false;
  // Asks the server's own table, not the program's local data, so the result proves that the new
  // count arrived there. A missing row, missing data or a missing "v" gives -1.
  int64_t StoredCmrCounter() {
    const json row = peer->GetRow("config", peer::SampleCustomerId, kCmrCounterRow);
    if (!row.is_object() || !row.contains("data")) return -1;
    // The data may arrive as JSON text or as an object already parsed; both forms lead to the same
    // lookup.
    const json data = row["data"].is_string() ? json::parse(row["data"].get<std::string>()) : row["data"];
    return data.value("v", int64_t(-1));
  }
};

// Values follow the order of TCmrLine's fields: here 25 is the quantity, "3" the Cbz and "1882453"
// the packaging.
const TCmrLine kEthanol{"1", "Ethanol 96 %", "30001", "2", 25, "3", "1882453"};
const TCmrLine kPaint{"30001", "Syntetická barva S 2013", "30001", "2", 40, "3", "1882453"};
// Its empty ADR id makes it the line that leaves the status at 0.
const TCmrLine kAcetone{"2", "Aceton p.a.", "", "", 10, "", ""};
// a second line of ethanol, in cans
const TCmrLine kEthanolCans{"1", "Ethanol 96 %", "30001", "2", 15, "3", "1882450"};

// Values are collected while the program runs and compared after it has ended. Each refused export
// is provoked from a different tab than the one it should lead to, so the tab found afterwards
// shows that the window switched by itself.
TEST_F(TransportWindowsStartTest, ConsignmentNoteFromLinesToThePreview) {
  std::vector<int> shownErrors;
  auto errors = CmrRecordErrors(shownErrors);
  auto opener = std::make_shared<TCmrOpener>();

  // Starting at -1 keeps a step that did not run from passing for tab 0 or zero lines.
  int linesAtStart = -1, emptyTab = -1, outputTab = -1, languageTab = -1;
  std::vector<int> emptyErrors, outputErrors, languageErrors;
  bool languageFocused = false;
  QString issuePlace, statusText, number;
  bool pickedSender = false, adrChecked = false, iataChecked = false, iataEnabled = false;
  TCMRDataRecord header;
  QStringList sheets;
  QString pdfText;
  int64_t counterBefore = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TSeamOverride<IErrorUi> errorUi(errors);
    TSeamOverride<IDesktopOpener> openerSeam(opener);
    // a consignment left from before
    TBasicData* cmr = GetAllData()->GetObject(ldCMR);
    cmr->EnsureTable();
    // This leftover row gives the check for an empty start its meaning: without it, a window that
    // kept old lines would pass as well.
    GetState()->Database()->Execute("insert into " + cmr->TableName +
                                        "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(7,'A','{}',0,'',0)",
                                    {});
    counterBefore = StoredCmrCounter();
    WithTransportWindow<TvtCMRForm>(form, "btn_cmr", [&](TvtCMRForm* window) {
      linesAtStart = window->Wrapper()->RowCount;
      // nothing to print yet: the lines' tab, with the grid focused
      CmrClickTab(window, 2);
      QTest::mouseClick(window->btn_export, Qt::LeftButton, {}, window->btn_export->rect().center());
      QTest::qWait(100);
      // The errors are copied and the list then cleared, so the next refusal is judged alone and
      // the final check covers only the printing.
      emptyErrors = shownErrors;
      emptyTab = window->TabSet->ActiveTabIndex();
      shownErrors.clear();

      CmrAddLines(window, {kEthanol, kPaint, kEthanolCans});
      (void)QTest::qWaitFor([&] { return window->Wrapper()->RowCount == 3; }, 5000);
      QTest::qWait(100);
      statusText = window->StatusText->Text();
      SaveScreenshot(window, "cmr_window_lines");

      // the header: the sender picked from the senders, the others likewise
      CmrClickTab(window, 2);
      Tcmrsubform* head = window->HeaderForm;
      pickedSender = CmrPick(head->edt_supl, QStringLiteral("Vzorová chemie s.r.o."));
      (void)QTest::qWaitFor([&] { return !head->edt_issue->text().isEmpty(); }, 3000);
      issuePlace = head->edt_issue->text();
      CmrPick(head->edt_carrier, QStringLiteral("Rychlá doprava a.s."));
      CmrPick(head->edt_recip, QStringLiteral("Barvy Ostrava s.r.o."));
      CmrPick(head->edt_car, QStringLiteral("1B2 3456"));
      // Read before the click, because a disabled box would ignore it and the cause of the failure
      // would be lost.
      iataEnabled = head->chck_iata->isEnabled();
      QTest::mouseClick(head->chck_iata, Qt::LeftButton, {}, QPoint(8, head->chck_iata->height() / 2));
      // The ADR box has not been clicked up to here, so its tick must have come from the lines.
      adrChecked = head->chck_adr->Checked();
      iataChecked = head->chck_iata->Checked();
      SaveScreenshot(window, "cmr_window_header");

      // no document asked for: the header's tab says so
      QTest::mouseClick(head->chck_adr, Qt::LeftButton, {}, QPoint(8, head->chck_adr->height() / 2));
      QTest::mouseClick(head->chck_iata, Qt::LeftButton, {}, QPoint(8, head->chck_iata->height() / 2));
      CmrClickTab(window, 0);
      QTest::mouseClick(window->btn_export, Qt::LeftButton, {}, window->btn_export->rect().center());
      QTest::qWait(100);
      outputErrors = shownErrors;
      outputTab = window->TabSet->ActiveTabIndex();
      shownErrors.clear();
      // Both documents are asked for again, leaving the missing language as the only reason for
      // the next refusal.
      QTest::mouseClick(head->chck_adr, Qt::LeftButton, {}, QPoint(8, head->chck_adr->height() / 2));
      QTest::mouseClick(head->chck_iata, Qt::LeftButton, {}, QPoint(8, head->chck_iata->height() / 2));

      // no language of the documents: the header's tab, the language edit focused
      CmrClickTab(window, 2);
      QTest::mouseClick(head->edt_lang, Qt::LeftButton, {}, QPoint(10, head->edt_lang->height() / 2));
      QTest::keyClick(head->edt_lang, Qt::Key_Backspace);
      CmrClickTab(window, 0);
      QTest::mouseClick(window->btn_export, Qt::LeftButton, {}, window->btn_export->rect().center());
      QTest::qWait(100);
      languageErrors = shownErrors;
      languageTab = window->TabSet->ActiveTabIndex();
      // The window's own focus widget is asked, which also answers when the window is not the
      // active one on the desktop.
      languageFocused = window->focusWidget() == head->edt_lang;
      shownErrors.clear();
      head->SetLanguage("CZ");

      CmrClickTab(window, 1);
      SaveScreenshot(window, "cmr_window_declarations");
      // Header and note number are read before the export, so the printed text can be compared
      // with what the window held when the button was pressed.
      window->ReadHeader(header);
      number = head->edt_no->text();

      // the export button: the road note and the air declaration in the preview
      bool previewed = false;
      // If the preview is of another type, the sheet list and the text stay empty and the checks
      // after the run fail.
      WhenModal<TPreviewForm>([&](TPreviewForm* preview) {
        previewed = true;
        if (auto* p = dynamic_cast<TReportPreview*>(preview->Preview)) {
          for (int s = 0; s < p->Workbook->SheetCount(); ++s) sheets << p->Workbook->Sheet(s)->Name();
          const QString pdf = dir.filePath("cmr_preview.pdf");
          // The previewed report is written to a PDF in the test's directory, so its text can be
          // checked without a printer.
          p->ExportTo(pdf, TPreviewOutput::pfPdf, TPreviewOptions{});
          pdfText = CmrPdfText(pdf);
          EXPECT_TRUE(PrintedTextIsClean(pdf, {"supl", "recip", "carrier", "UL", "CMRTyp"}));
        }
        SaveScreenshot(preview, "cmr_preview");
        // Closing the preview ends its modal loop; only then does the click on the export button
        // return.
        test::PressEscape(preview);
      });
      QTest::mouseClick(window->btn_export, Qt::LeftButton, {}, window->btn_export->rect().center());
      (void)QTest::qWaitFor([&] { return previewed; }, 30000);
      EXPECT_TRUE(previewed) << "no preview";
    });
  }));
  EXPECT_EQ(linesAtStart, 0) << "the window starts with an empty consignment";
  EXPECT_EQ(emptyErrors, std::vector<int>{Err_Empty});
  EXPECT_EQ(emptyTab, 0);
  EXPECT_TRUE(statusText.contains(QStringLiteral("<a:#>"))) << statusText.toStdString();
  EXPECT_TRUE(pickedSender);
  EXPECT_EQ(issuePlace, QStringLiteral("Brno")) << "the sender's city is the place of issue";
  EXPECT_EQ(outputErrors, std::vector<int>{Err_output});
  EXPECT_EQ(outputTab, 2);
  EXPECT_EQ(languageErrors, std::vector<int>{Err_Empty}) << "no language";
  EXPECT_EQ(languageTab, 2);
  EXPECT_TRUE(languageFocused);
  EXPECT_TRUE(iataEnabled);
  EXPECT_TRUE(adrChecked);
  EXPECT_TRUE(iataChecked);
  EXPECT_EQ(header.Sender, "3910005") << "party references without brackets";
  EXPECT_EQ(header.Carrier, "3910001");
  EXPECT_EQ(header.Recipient, "3910002");
  EXPECT_EQ(header.Vehicle, "3870480");
  EXPECT_EQ(header.IssuePlace, QStringLiteral("Brno"));
  EXPECT_EQ(header.Language, "CZ");
  EXPECT_TRUE(header.WantADR);
  EXPECT_TRUE(header.WantIATA);
  EXPECT_FALSE(header.WantIMDG);
  // The document flag must be set exactly for status 2 or 3; with 0 or 4 it has to be false.
  EXPECT_EQ(header.WantDocument, header.Status == 2 || header.Status == 3);
  EXPECT_FALSE(sheets.isEmpty());
  EXPECT_TRUE(pdfText.contains(QStringLiteral("Nákladní list CMR č. ") + number)) << pdfText.toStdString();
  EXPECT_TRUE(pdfText.contains(QStringLiteral("Shipper's Declar"))) << pdfText.toStdString();
  EXPECT_TRUE(pdfText.contains(QStringLiteral("barva S 2013"))) << pdfText.toStdString();
  // the parties picked in the header by name, the UN number the lines were entered with
  for (const char* expected : {"Odesílatel: Vzorová chemie s.r.o.", "Příjemce: Barvy Ostrava s.r.o.",
                               "Dopravce: Rychlá doprava a.s.", "1263"})
    EXPECT_TRUE(pdfText.contains(QString::fromUtf8(expected))) << expected << "\n" << pdfText.toStdString();
  EXPECT_TRUE(shownErrors.empty()) << shownErrors.size();
  // one road page: the day's counter grew by one
  const int64_t counterAfter = StoredCmrCounter();
  // The count goes on only if the note's number ends in the old counter, otherwise it restarts.
  // With 7 stored and a number ending in 7 the result is 8; with 7 stored and another ending, or
  // with no counter at all (-1), it is 1.
  EXPECT_EQ(counterAfter, (counterBefore > 0 && number.endsWith(QString::number(counterBefore)) ? counterBefore : 0) + 1)
      << counterBefore << " -> " << counterAfter;
}

// One window goes through six states, recorded in this order: empty, acetone, ethanol added, a
// line forbidden on the road added, cleared, and a mixed load. The indexes in the checks at the
// end follow that order.
TEST_F(TransportWindowsStartTest, StatusLabelBoxesAndTheMixedLoadDialog) {
  std::vector<int> shownErrors;
  auto errors = CmrRecordErrors(shownErrors);
  auto opener = std::make_shared<TCmrOpener>();
  struct TStep {
    uint8_t Status;
    bool AdrEnabled, AdrNote;
    bool Link;
  };
  std::vector<TStep> steps;
  int dialogsAfterConflict = -1, dialogsWhileItLasts = -1, dialogsAtPrint = -1;
  std::vector<int> printErrors;
  std::vector<bool> visibility;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TSeamOverride<IErrorUi> errorUi(errors);
    TSeamOverride<IDesktopOpener> openerSeam(opener);
    WithTransportWindow<TvtCMRForm>(form, "btn_cmr", [&](TvtCMRForm* window) {
      const auto step = [&] {
        QTest::qWait(60);
        // Visibility is asked relative to the header form, because the note counts as hidden in
        // the absolute sense while another tab is in front.
        steps.push_back({window->CurrentStatus(), window->HeaderForm->chck_adr->isEnabled(),
                         window->HeaderForm->lbl_adr->isVisibleTo(window->HeaderForm),
                         window->StatusText->Text().contains(QStringLiteral("<a:#>"))});
      };
      step();  // nothing yet
      CmrAddLines(window, {kAcetone});
      step();
      CmrAddLines(window, {kEthanol});
      step();
      // a road carriage forbidden by the line's ADR entry
      CmrAddLines(window, {{"9", "Sprej", "30004", "2", 5, "2.1", "1882453"}});
      // ADR entry 30004 excludes road transport, so this one line must turn the earlier status 2
      // or 3 into 4.
      step();
      CmrClearLines(window);
      step();
      // explosives beside paint: the dialog once while the conflict lasts
      CmrAddLines(window, {kEthanol, {"8", "Petardy", "30001", "2", 5, "1.4", "1882453"}});
      QTest::qWait(60);
      dialogsAfterConflict = window->ConflictDialogs();
      // The paint adds a line without ending the conflict, so the number of dialogs has to stay at
      // 1.
      CmrAddLines(window, {kPaint});
      QTest::qWait(60);
      dialogsWhileItLasts = window->ConflictDialogs();
      step();
      SaveScreenshot(window, "cmr_window_conflict");
      // Errors from entering the lines are dropped, leaving only the one that the print attempt
      // causes.
      shownErrors.clear();
      QTest::mouseClick(window->btn_export, Qt::LeftButton, {}, window->btn_export->rect().center());
      QTest::qWait(100);
      dialogsAtPrint = window->ConflictDialogs();
      printErrors = shownErrors;
      // the grid and search box on the lines' tab only
      for (int tab : {1, 2, 0}) {
        // Three values are stored per tab in the order grid, header, declarations, which makes
        // nine. Tab 1 gives false, false, true; tab 2 false, true, false; tab 0 true, false,
        // false.
        CmrClickTab(window, tab);
        visibility.push_back(window->vt->isVisibleTo(window));
        visibility.push_back(window->HeaderForm->isVisibleTo(window));
        visibility.push_back(window->DeclarationForm->isVisibleTo(window));
      }
    });
  }));
  // Stops here if a state was not recorded, since the checks below index up to steps[5].
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps[0].Status, 0);
  EXPECT_TRUE(steps[0].AdrEnabled);
  EXPECT_FALSE(steps[0].AdrNote);
  EXPECT_EQ(steps[1].Status, 0) << "a line without ADR entry";
  EXPECT_TRUE(steps[2].Status == 2 || steps[2].Status == 3) << int(steps[2].Status);
  EXPECT_TRUE(steps[2].Link);
  EXPECT_EQ(steps[3].Status, 4) << "road carriage forbidden";
  EXPECT_FALSE(steps[3].AdrEnabled);
  EXPECT_TRUE(steps[3].AdrNote);
  EXPECT_FALSE(steps[3].Link);
  EXPECT_EQ(steps[4].Status, 0);
  EXPECT_TRUE(steps[4].AdrEnabled);
  EXPECT_EQ(steps[5].Status, 4) << "mixed load";
  EXPECT_EQ(dialogsAfterConflict, 1);
  EXPECT_EQ(dialogsWhileItLasts, 1) << "a lasting conflict is shown once";
  EXPECT_EQ(dialogsAtPrint, 2) << "printing says it again";
  EXPECT_EQ(printErrors, std::vector<int>{ERR_ADR_CMR});
  EXPECT_EQ(visibility, (std::vector<bool>{false, false, true, false, true, false, true, false, false}));
}

// Covers both ways to the packing instructions: the first request has to fetch the file, a later
// one finds it present. In between, download messages are handed to the window directly to check
// the progress bar and the error.
TEST_F(TransportWindowsStartTest, InstructionsDownloadedThenOpened) {
  std::vector<int> shownErrors;
  auto errors = CmrRecordErrors(shownErrors);
  auto opener = std::make_shared<TCmrOpener>();
  std::vector<int> bar;
  bool downloadingAfterFailure = true;
  QStringList openedFirst, openedAgain;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TSeamOverride<IErrorUi> errorUi(errors);
    TSeamOverride<IDesktopOpener> openerSeam(opener);
    WithTransportWindow<TvtCMRForm>(form, "btn_cmr", [&](TvtCMRForm* window) {
      // the menu's IATA entry: fetched, then opened
      TPopupForm* menu = DropDown(window->InstructionsButton);
      ASSERT_TRUE(menu);
      const int row = RowOf(menu, window->InstructionsButton->Caption() + QStringLiteral(" IATA"));
      ASSERT_GE(row, 0);
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(row).center());
      (void)QTest::qWaitFor([&] { return !opener->Opened.isEmpty(); }, 10000);
      openedFirst = opener->Opened;
      // the progress steps of a slow download, then its failure with kind 3
      TLabelPanel* panel = window->StatusBar()->GetPanel(tableview::kHintPanel);
      panel->SetTyp(TLabelPanelTyp::lptProgress);
      panel->Progress()->SetPosition(10);
      TThreadProgressInfo info;
      info.State = rsRequest;
      info.Kind = pkProgress;
      for (int i = 0; i < 8; ++i) {
        // Calling the handler directly, not through the message queue, lets the new position be
        // read on the next line. From 10 the bar must go to 20, then by 5 up to 40 and from there
        // by 2, slowing down as it fills.
        window->HandleMessage(TWindowMessage{WM_DOWNLOAD_NOTIFICATION, info, 0});
        bar.push_back(panel->Progress()->Position());
      }
      info.State = rsError;
      // In an error message the total carries the kind of failure; kind 3 must reach the user as
      // error 5.
      info.Total = 3;
      info.Text = "pokyny_baleni_imdg.pdf";
      window->HandleMessage(TWindowMessage{WM_DOWNLOAD_NOTIFICATION, info, 0});
      downloadingAfterFailure = window->Downloading();
      // present now: opened at once
      opener->Opened.clear();
      // The result is read without any waiting, so the check passes only if the file is opened
      // within the call.
      window->OpenInstructions(1);
      openedAgain = opener->Opened;
    });
  }));
  ASSERT_EQ(openedFirst.size(), 1);
  EXPECT_TRUE(openedFirst[0].endsWith(QStringLiteral("pokyny_baleni_iata.pdf"))) << openedFirst[0].toStdString();
  EXPECT_EQ(bar, (std::vector<int>{20, 25, 30, 35, 40, 42, 44, 46}));
  EXPECT_EQ(shownErrors, std::vector<int>{5}) << "a failure of kind 3 is told as 5";
  EXPECT_FALSE(downloadingAfterFailure);
  ASSERT_EQ(openedAgain.size(), 1);
  EXPECT_TRUE(openedAgain[0].endsWith(QStringLiteral("pokyny_baleni_iata.pdf")));
}

TEST_F(TransportWindowsStartTest, AdrListStrikesItemsWithoutEntryAndPrintsTwoForms) {
  TSeam<IReportQuestions>::Connect(std::make_shared<TCmrFileQuestions>());
  std::vector<int> shownErrors;
  auto errors = CmrRecordErrors(shownErrors);
  auto opener = std::make_shared<TCmrOpener>();
  // The flags start at the opposite of what is expected, so a step that was skipped shows up as a
  // failure.
  bool struckTicked = true, withdrawnTicked = true, bothTicked = false;
  QString hint;
  std::vector<int> nothingErrors;
  QString pdf;
  int strangeChecked = -1, strangeFocused = -2;
  int64_t preselected = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TSeamOverride<IErrorUi> errorUi(errors);
    TSeamOverride<IDesktopOpener> openerSeam(opener);
    WithTransportWindow<TvtADRForm>(form, "btn_adrform", [&](TvtADRForm* list) {
      // Space toggles the row, and the function returns the state afterwards: true means ticked
      // now, false means unticked, refused or not found. Calling it on a ticked row therefore
      // unticks it.
      const auto tick = [&](const QString& product) {
        if (!FocusRowWithText(*list, product)) return false;
        list->vt->setFocus();
        QTest::keyClick(list->vt, Qt::Key_Space);
        TVgWrap* wrap = list->Wrapper();
        return wrap->Tree()->Nodes[static_cast<size_t>(wrap->NodeOfRow(RowWithText(*list, product)))].CheckState ==
               csCheckedNormal;
      };
      // nothing ticked: nothing to report
      if (auto* exporter = dynamic_cast<TExporter*>(list->Exporter())) exporter->OnFileCreated = [&](const QString& f) { pdf = f; };
      // the focused item of the register file came ticked: the user unticks it
      preselected = list->PreselectId();
      // The preselected tick has to go, or the export below would have something to print and
      // would not be refused.
      if (preselected > 0) (void)tick(QStringLiteral("Ethanol 96 %"));
      struckTicked = tick(QStringLiteral("Aceton p.a."));
      // the mouse over the struck row tells why
      const QPoint over =
          list->vt->visualRect(list->vt->model()->index(RowWithText(*list, QStringLiteral("Aceton p.a.")), 0)).center();
      // (the offscreen platform has no cursor that QTest could move: the move itself is sent)
      QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(list->vt->viewport()->mapToGlobal(over)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      // Delivered synchronously, so the status text can be read on the next line.
      QApplication::sendEvent(list->vt->viewport(), &move);
      hint = list->StatusText(tableview::kReferencePanel);
      withdrawnTicked = tick(QStringLiteral("Čisticí směs A"));
      QTest::mouseClick(list->btn_export, Qt::LeftButton, {}, list->btn_export->rect().center());
      QTest::qWait(100);
      nothingErrors = shownErrors;
      shownErrors.clear();
      bothTicked = tick(QStringLiteral("Ethanol 96 %")) && tick(QStringLiteral("Syntetická barva S 2013"));
      SaveScreenshot(list, "adr_list");
      TPopupForm* menu = DropDown(list->btn_output);
      ASSERT_TRUE(menu);
      const int row = RowOf(menu, QStringLiteral("Pdf"));
      ASSERT_GE(row, 0);
      QTest::mouseMove(menu, menu->RowRect(row).center());
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(row).center());
      (void)QTest::qWaitFor([&] { return !pdf.isEmpty(); }, 60000);
    });
    // an item that is not in the list: the first row, nothing ticked
    TBasicData* items = nullptr;
    // The item data is taken from the grid of the file that is still open in the main window; the
    // list built below works on that same data.
    for (QWidget* w : QApplication::allWidgets())
      if (auto* g = qobject_cast<TFileGrid*>(w); g && g->FileID() == kTransportFile) items = g->ItemsData();
    ASSERT_TRUE(items);
    // Built directly, because the menu would pass the item focused in the file. No item has this
    // id, so nothing may come ticked and the focus has to fall on row 0.
    TvtADRForm strange(&form, 987654321, items);
    strange.show();
    (void)QTest::qWaitFor([&] { return strange.Wrapper() && strange.Wrapper()->RowCount > 0; }, 5000);
    QTest::qWait(100);
    strangeChecked = strange.Wrapper()->CheckedCount();
    // The tree keeps a node, while the check wants the row on screen. A tree without focus gives
    // -1, distinct from the starting value -2 of a step that did not run.
    strangeFocused = strange.Wrapper()->Tree()->FocusedNode >= 0
                         ? strange.Wrapper()->RowOfNode(strange.Wrapper()->Tree()->FocusedNode)
                         : -1;
    strange.close();
  }));
  EXPECT_FALSE(struckTicked) << "an item without ADR entry cannot be ticked";
  EXPECT_FALSE(withdrawnTicked) << "an item whose ADR entry is switched off cannot be ticked";
  EXPECT_EQ(hint, QStringLiteral("Položka nemá platný záznam ADR a nelze ji vybrat."));
  EXPECT_EQ(nothingErrors, std::vector<int>{Err_no_report_data});
  EXPECT_TRUE(bothTicked);
  ASSERT_FALSE(pdf.isEmpty()) << "no PDF written";
  const QString text = CmrPdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("1263"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Ethanol 96 %"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("barva S 2013"))) << text.toStdString();
  // The value 1 is the ethanol item, the one unticked at the start of the test.
  EXPECT_EQ(preselected, 1) << "the focused item with an ADR entry comes ticked";
  EXPECT_EQ(strangeChecked, 0);
  EXPECT_EQ(strangeFocused, 0);
  EXPECT_TRUE(shownErrors.empty());
}

}  // namespace
}  // namespace ulvek::test
