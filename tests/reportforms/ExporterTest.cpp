// The export button of list and report forms, clicked as a user does: its
// menus with and without template sets, the report built by the form for
// the chosen entry, the direct export to a file with its progress and the
// message that names the file, the printer, the preview window, and what
// it says when no file comes of it.

#include "reports/forms/Exporter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "controls/ControlRegistry.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ThreadMessages.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "reports/export/SyncExport.h"
#include "reports/forms/PreviewDialogs.h"
#include "server/ThreadPool.h"
#include "tests/support/PrintedText.h"
#include "tests/reportforms/ExporterReports.h"
#include "tests/reportforms/ReportFixtures.h"
#include "tests/support/Artefacts.h"
#include "tests/support/MenuSteps.h"
#include "tests/support/SeamFakes.h"

namespace ulvek::test {
namespace {

using O = TPreviewOutput;
// As a sum of bits, 71 is 64 + 4 + 2 + 1. These four bits give the four entries Excel, Pdf, Html
// and Tisk that the menu test expects, and the preview window test finds the same mask in its
// report.
constexpr uint32_t kXlsxPdfHtmlPrint = 71;

// Answers "m15" as the test says and remembers the files it named.
struct TFileQuestions final : IReportQuestions {
  using Interface = IReportQuestions;
  // A plain OK merely acknowledges the message. A test that wants the folder opened afterwards
  // sets mrDialogYesVerified before its click.
  TDialogResult FileAnswer = mrDialogOk;
  QStringList FilesShown;
  TDialogResult AskOverwrite(QWidget*, const QString&, const QString&) override { return mrDialogYes; }
  TDialogResult ShowFileCreated(QWidget*, const QString& fileName) override {
    FilesShown << fileName;
    return FileAnswer;
  }
  bool ChoosePrint(QWidget*, QPrinter&, int, TPrintRange&) override { return false; }
};

// A preview that writes no file at all.
class SilentPreview : public TPreview {
 public:
  TWorkbook* GetWorkbook() override { return nullptr; }
  void ExportWorkbook(const QString&, TPreviewOutput) override {}
  // Returns normally without a sign of failure, so the exporter has to find out by itself that no
  // file came.
  void ExportTo(const QString&, TPreviewOutput, const TPreviewOptions&, int, const TReportProgressCallback&) override {}
};

// Takes the captions of one level in menu order. Entries of sub-menus are not followed, so the
// menu test counts those separately.
QStringList Captions(TMenuItem* menu) {
  QStringList out;
  for (int i = 0; i < menu->Count(); ++i) out << menu->Item(i)->Caption;
  return out;
}

// Paints the host and its open popups into one picture at their places on the screen. The united
// rectangle gives the size, and subtracting its top left corner turns screen positions into image
// positions. With the union starting at x = 100 and a popup at x = 150, the popup is drawn at 150
// - 100 + 8 = 58. The 16 extra pixels are a margin of 8 on each side.
QImage ChainImage(QWidget* host, TPopupForm* top) {
  QRect all = host->frameGeometry();
  for (TPopupForm* w = top; w; w = w->Child()) all |= w->geometry();
  QImage image(all.size() + QSize(16, 16), QImage::Format_ARGB32);
  image.fill(QColor(0xE8, 0xE8, 0xE8));
  QPainter p(&image);
  // The union is taken with the window frame, but grab() paints the inside alone, so the host is
  // placed by geometry() and the frame's strip stays grey.
  p.drawPixmap(host->geometry().topLeft() - all.topLeft() + QPoint(8, 8), host->grab());
  for (TPopupForm* w = top; w; w = w->Child())
    p.drawPixmap(w->geometry().topLeft() - all.topLeft() + QPoint(8, 8), w->grab());
  return image;
}

// Holds a window with two buttons, the exporter working on them and the records its callbacks
// fill. A test calls MakeExporter, clicks through Choose and then reads the records: what was
// asked for, which files were made or opened, which errors were shown and which progress came.
class ExporterTest : public ::testing::Test {
 protected:
  // The state comes first because the data store is given a pointer to it, and both must exist
  // before they are set as the application's globals.
  void SetUp() override {
    ASSERT_TRUE(ReportFontsAvailable());
    ASSERT_TRUE(dir.isValid());
    state = std::make_unique<tState>();
    state->SetCustomerId("CUST1");
    state->SetLanguage("CZ");
    state->TempPath = dir.path().toStdString() + "/data/";
    // Nothing here creates this folder. The test of the blocked folder needs the name free, as it
    // puts a plain file there.
    state->SetReportPath(dir.path().toStdString() + "/reports/");
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
    SetAppState(state.get());
    SetAllData(all.get());
    SetToolkitContext(all.get(), &pool);
    AllControls().Clear();
    // One language row leaves the main button with nothing to choose when the outputs sit on the
    // other control. The preview window test relies on that.
    Insert(ldLang, 10, {{"n", "CZ"}, {"t", "Čeština"}, {"n2", "CZ"}, {"ulvek", "1"}});
    // The text is itself a JSON array, and its two elements become the captions of the template
    // sets. The row is stored under CZ, the language set above.
    Insert(ldTranslator, 100, {{"n", "templatemenu"}, {"t", R"(["Karta","Štítek"])"}, {"typ", 1}}, "CZ");
    Insert(ldTranslator, 101, {{"n", "btn_printer"}, {"t", "Tisk"}, {"typ", 1}}, "CZ");
    // Records the code and its parts at the same index and answers at once, so that no error
    // window waits for a user.
    errorUi->OnShowMessage = [this](const EUlvekException& e, const QString&) {
      shownCodes.push_back(int(e.Code));
      shownParts.push_back(e.Parts);
      return mrDialogOk;
    };
    opener->OnOpen = [this](const QString& target) { opened << target; };
    // Keeps the report progress messages that can be decoded, as pairs of kind and position in
    // order of arrival. Other messages are ignored.
    progressTarget = TMessageTarget::Attach(&progressWindow, [this](const TWindowMessage& message) -> int64_t {
      TThreadProgressInfo info;
      if (message.Msg == WM_REPORT_PROGRESS && DecodeProgressMessage(message, info))
        progress.push_back({info.Kind, info.Position});
      return 0;
    });
    window.resize(360, 90);
    // The window is the Qt parent of both buttons and deletes them, so these pointers are never
    // freed by the fixture.
    main = new TUlvekSVGButton(&window);
    main->setObjectName("btn_export");
    main->SetCaption(QStringLiteral("Export"));
    main->setGeometry(20, 30, 110, 30);
    second = new TUlvekSVGButton(&window);
    second->setObjectName("btn_report");
    second->SetCaption(QStringLiteral("Sestava"));
    second->setGeometry(150, 30, 110, 30);
  }
  // Takes things down against the order of SetUp: the exporter goes while its buttons and data
  // still exist, the globals are cleared before their objects are freed, and the store goes before
  // the state it points to.
  void TearDown() override {
    exporter.reset();
    AllControls().Clear();
    SetToolkitContext(nullptr, nullptr);
    SetAllData(nullptr);
    SetAppState(nullptr);
    all.reset();
    state.reset();
  }

  // Writes a row straight into the table with SQL, creating the data object and its table on first
  // use. The JSON is stored as text, and rows that name no language are filed under "A".
  void Insert(LoadData table, int64_t id, const nlohmann::ordered_json& data, const std::string& lang = "A") {
    if (!all->GetObject(table)) all->CreateObject(table);
    TBasicData* ds = all->GetObject(table);
    ds->EnsureTable();
    state->Database()->Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
        {id, lang, data.dump()});
  }

  QString OutFolder() const { return dir.path() + "/reports/out/"; }

  // The export button of a form whose report is the three-sheet workbook
  // (five pages) of the output tests.
  void MakeExporter(uint32_t outputs, bool templates, bool outputsOnMain, const QString& title = {}) {
    // The second control is passed before the main button. When a test calls this again, the new
    // exporter is built on the same buttons before the assignment frees the old one.
    exporter = std::make_unique<TExporter>(&window, second, main, outputs, templates, QStringLiteral("ulvek"));
    exporter->SetOutputsOnMainButton(outputsOnMain);
    // Runs when an entry has been chosen and must hand over the report through SetPreview. The
    // title is captured by value because the callback outlives this call.
    exporter->OnBeforeExport = [this, title] {
      ++built;
      owners << QString::fromStdString(exporter->TemplateOwner);
      choices.push_back(exporter->ReportOutput);
      // The call is counted and the choice recorded before this return, so a test can tell a form
      // that built nothing from a click that went astray.
      if (buildNothing) return;
      exporter->SetPreview(ThreeSheetEngineReport(all.get(), title, OutFolder(), progressTarget));
    };
    exporter->OnFileCreated = [this](const QString& file) { created << file; };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Clicks an entry of the menu, or of the sub-menu under a parent entry.
  void Choose(TUlvekSVGButton* b, const QString& caption, const QString& parent = {}) {
    // A failed ASSERT leaves this helper but not the test that called it, so the tests check
    // afterwards what the click brought about.
    TPopupForm* menu = DropDown(b);
    ASSERT_TRUE(menu);
    if (!parent.isEmpty()) {
      const int row = RowOf(menu, parent);
      ASSERT_GE(row, 0) << parent.toStdString();
      // The sub-menu opens by hovering, without a click, and after a moment. That is why the child
      // is waited for before its rows are looked up.
      QTest::mouseMove(menu, menu->RowRect(row).center());
      ASSERT_TRUE(QTest::qWaitFor([&] { return menu->Child() != nullptr; }, 3000));
      menu = menu->Child();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    }
    const int row = RowOf(menu, caption);
    ASSERT_GE(row, 0) << caption.toStdString();
    QTest::mouseMove(menu, menu->RowRect(row).center());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(row).center());
  }

  // Declared first and so destroyed last, after the state and the store whose paths lie in this
  // folder.
  QTemporaryDir dir;
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
  TThreadPool pool;
  TFaked<TFakeErrorUi> errorUi;
  TFaked<TFakeDesktopOpener> opener;
  TFaked<TFileQuestions> questions;
  QObject progressWindow;
  // Declared after the object it is attached to, so it is released before that object goes.
  TMessageTargetPtr progressTarget;
  QWidget window;
  TUlvekSVGButton* main = nullptr;
  TUlvekSVGButton* second = nullptr;
  std::unique_ptr<TExporter> exporter;
  bool buildNothing = false;
  int built = 0;
  QStringList owners;
  // Grows in step with `owners` and `built`, one entry for a call of the callback set in
  // MakeExporter. A test that replaces the callback stops all three.
  std::vector<TReportOutPut> choices;
  QStringList created, opened;
  std::vector<int> shownCodes;
  std::vector<QStringList> shownParts;
  std::vector<std::pair<int, int64_t>> progress;  // kind, position
};

// The cases run on the same two buttons, so they also show that old menus disappear: the second
// control has four outputs in the first case and must have no menu in the second.
TEST_F(ExporterTest, MenusWithAndWithoutTemplateSets) {
  struct Case {
    const char* Name;
    bool Templates;
    bool OutputsOnMain;
    QStringList Main;  // empty: no menu, the button acts at once
    int MainSubItems;
    QStringList Second;
    int SecondSubItems;
  };
  const QStringList outputs{"Excel", "Pdf", "Html", "Tisk"};
  const QStringList sets{"Karta", "Štítek"};
  // With template sets both buttons list the sets, but the four outputs hang beneath them on just
  // one button, the one that OutputsOnMain picks.
  const Case cases[] = {
      {"outputs on the second control", false, false, {}, 0, outputs, 0},
      {"outputs on the main button", false, true, outputs, 0, {}, 0},
      {"template sets, outputs on the main button", true, true, sets, 4, sets, 0},
      {"template sets, outputs on the second control", true, false, sets, 0, sets, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeExporter(kXlsxPdfHtmlPrint, c.Templates, c.OutputsOnMain);
    for (auto [button, captions, subItems] :
         {std::tuple{main, c.Main, c.MainSubItems}, std::tuple{second, c.Second, c.SecondSubItems}}) {
      SCOPED_TRACE(button->objectName().toStdString());
      EXPECT_EQ(button->DropDownButton, !captions.isEmpty());
      if (captions.isEmpty()) continue;
      TMenuItem* menu = button->DropDownPopup->Items();
      EXPECT_EQ(Captions(menu), captions);
      EXPECT_EQ(menu->Item(0)->Count(), subItems);
    }
  }
}

TEST_F(ExporterTest, TheTemplateSetDecidesWhoseTemplatesTheReportTakes) {
  MakeExporter(kXlsxPdfHtmlPrint, true, true);
  // the menu as the user sees it, for a person to look at
  {
    TPopupForm* menu = DropDown(main);
    ASSERT_TRUE(menu);
    QTest::mouseMove(menu, menu->RowRect(1).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->Child() != nullptr; }, 3000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->Child()));
    QTest::mouseMove(menu->Child(), menu->Child()->RowRect(0).center());
    EXPECT_TRUE(SaveArtefact(ChainImage(&window, menu), QStringLiteral("exporter-template-menu")));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  }
  // the first output under the second set: the shared templates
  Choose(main, "Excel", "Štítek");
  // ASSERT rather than EXPECT, because back() on an empty list would be undefined.
  ASSERT_EQ(built, 1);
  EXPECT_EQ(owners.back(), "ulvek");
  // Typ follows the place of the set in the menu: 1 for the second entry here, 0 for the first one
  // below.
  EXPECT_EQ(choices.back().Typ, 1);
  EXPECT_EQ(choices.back().Output, O::pfExcel);
  EXPECT_TRUE(choices.back().Fast);
  EXPECT_EQ(choices.back().Lang, "CZ");
  // under the first set: the customer's own
  Choose(main, "Pdf", "Karta");
  ASSERT_EQ(built, 2);
  EXPECT_EQ(owners.back(), "CUST1");
  EXPECT_EQ(choices.back().Typ, 0);
  EXPECT_EQ(created.size(), 2);
  EXPECT_FALSE(exporter->Busy);
}

TEST_F(ExporterTest, ADirectExportWithoutTitleIsNamedReportAndTheTime) {
  MakeExporter(kXlsxPdfHtmlPrint, false, false);
  const QString today = SafeFileName(FormatDate(QDate::currentDate(), LocalFormatSettings()), '_');
  questions->FileAnswer = mrDialogYesVerified;  // the user asks for the folder
  Choose(second, "Excel");
  // No wait stands between the click and this check: the test counts on the whole export being
  // over when the click returns.
  ASSERT_EQ(created.size(), 1);
  const QFileInfo file(created[0]);
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(file.absolutePath() + "/", OutFolder());
  // The time loses its colons in the file name, so 0:12:05 appears as 0_12_05. The pattern below
  // takes one or two digits for the hour and leaves the form of the date open.
  EXPECT_TRUE(file.fileName().startsWith("Report_" + today + " ")) << file.fileName().toStdString();
  // The default time format gives the hour without a leading zero ("0:12:05").
  EXPECT_TRUE(QRegularExpression("^Report_[^/:]+ \\d{1,2}_\\d\\d_\\d\\d\\.xlsx$").match(file.fileName()).hasMatch())
      << file.fileName().toStdString();
  EXPECT_EQ(questions->FilesShown, QStringList{created[0]});  // "m15" names it
  EXPECT_EQ(opened, QStringList{file.absolutePath()});        // and its folder opens
  EXPECT_TRUE(shownCodes.empty());
  EXPECT_FALSE(exporter->Busy);
  // After the export the exporter must be as it was before: no report held, no timer running and
  // no wait cursor left on the application.
  EXPECT_EQ(exporter->Preview(), nullptr);
  EXPECT_FALSE(exporter->Timer.isActive());
  EXPECT_EQ(exporter->TimerTag, 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // the cycling progress of outputs without pages: started, then the final one
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (std::pair<int, int64_t>{pkFinished, 100}));
}

TEST_F(ExporterTest, ATitleNamesTheFileMadeSafe) {
  MakeExporter(kXlsxPdfHtmlPrint, false, false, QStringLiteral("Sklad 1/2: kyseliny"));
  Choose(second, "Html");
  ASSERT_EQ(created.size(), 1);
  // The slash and the colon each turn into an underscore while the spaces stay, so "1/2:" becomes
  // "1_2_".
  EXPECT_EQ(QFileInfo(created[0]).fileName(), "Sklad 1_2_ kyseliny.html");
  EXPECT_TRUE(opened.isEmpty());  // the message was only acknowledged
}

TEST_F(ExporterTest, APdfExportShowsZeroFirstThenThePagePercentages) {
  MakeExporter(kXlsxPdfHtmlPrint, false, false);
  Choose(second, "Pdf");
  ASSERT_EQ(created.size(), 1);
  EXPECT_TRUE(created[0].endsWith(".pdf"));
  EXPECT_TRUE(PrintedTextIsClean(created[0]));
  // Five pages make 20 percent each, so pages two to five give 40, 60, 80 and 100. There is no 20
  // for the first page, as the bar starts with 0. The whole list is compared, so a repeated or
  // additional message fails the test.
  const std::vector<std::pair<int, int64_t>> expected{{pkStarted, 0},   {pkProgress, 40},  {pkProgress, 60},
                                                      {pkProgress, 80}, {pkProgress, 100}, {pkFinished, 100}};
  EXPECT_EQ(progress, expected);
}

TEST_F(ExporterTest, PrintingReportsPrintAndNamesNoFile) {
  int printed = 0;
  // Stands in for the real printer and reports one page of one, which brings the progress to its
  // end. It refers to the local counter, so it must not outlive this test.
  SetWorkbookPrinter([&](const TWorkbook& wb, int copies, const TSyncExportProgress& pages) {
    ++printed;
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(WorkbookSheets(wb), 4);
    if (pages) pages(1, 1);
  });
  MakeExporter(kXlsxPdfHtmlPrint, false, false);
  Choose(second, "Tisk");
  // Taken out right after the click, before an ASSERT could leave the test early with the fake
  // still installed.
  SetWorkbookPrinter({});
  EXPECT_EQ(printed, 1);
  EXPECT_TRUE(questions->FilesShown.isEmpty());
  EXPECT_TRUE(created.isEmpty());
  EXPECT_TRUE(shownCodes.empty());
  EXPECT_FALSE(exporter->Busy);
  EXPECT_EQ(exporter->Preview(), nullptr);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (std::pair<int, int64_t>{pkFinished, 100}));
}

TEST_F(ExporterTest, WhatComesOfNoReportNoFolderAndNoFile) {
  // the form built nothing: nothing happens, the button stays usable
  buildNothing = true;
  MakeExporter(kXlsxPdfHtmlPrint, false, false, QStringLiteral("Seznam"));
  Choose(second, "Excel");
  // The callback did run, so the quiet outcome comes from the missing report and not from a missed
  // click.
  EXPECT_EQ(built, 1);
  EXPECT_FALSE(exporter->Busy);
  EXPECT_TRUE(shownCodes.empty());

  // the output folder cannot be made (a file stands in its way)
  buildNothing = false;
  // With a plain file named "reports", the folder "reports/out/" cannot be created below it.
  QFile blocker(dir.path() + "/reports");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  exporter->OnBeforeExport = [this] {
    exporter->SetPreview(ThreeSheetEngineReport(all.get(), {}, OutFolder(), nullptr));
  };
  Choose(second, "Excel");
  EXPECT_EQ(shownCodes, std::vector<int>{Err_invalid_name});
  EXPECT_FALSE(exporter->Busy);
  EXPECT_EQ(exporter->Preview(), nullptr);

  // the export made no file: error 68 names the title
  shownCodes.clear();
  exporter->OnBeforeExport = [this] {
    auto p = std::make_unique<SilentPreview>();
    exporter->SetPreview(std::move(p));
  };
  // The blocking file is still there, so the report path moves elsewhere. Otherwise the folder
  // error would come before the missing file is noticed.
  const QString folder = dir.path() + "/other/";
  state->SetReportPath(folder.toStdString());
  // The silent preview brings no title of its own, so the name expected in the error has to come
  // from the exporter.
  exporter->SetTitle(QStringLiteral("Seznam"));
  Choose(second, "Excel");
  EXPECT_EQ(shownCodes, std::vector<int>{Err_report_create});
  ASSERT_FALSE(shownParts.empty());
  EXPECT_TRUE(shownParts.back().join('|').contains("Seznam")) << shownParts.back().join('|').toStdString();
  EXPECT_TRUE(created.isEmpty());
  EXPECT_TRUE(questions->FilesShown.isEmpty());
  EXPECT_FALSE(exporter->Busy);
}

TEST_F(ExporterTest, AnEntryOfTheOtherControlOpensThePreviewWindow) {
  MakeExporter(kXlsxPdfHtmlPrint, false, false);
  // the main button lists nothing to choose (one language): its click acts at once
  ASSERT_FALSE(main->DropDownButton);
  // Stays empty if no window comes up, which makes the comparison after the click fail.
  QString shownClass;
  // once the window is up, the user looks and closes it with Escape
  exporter->OnBeforeReport = [&](TPreview&) {
    // The click below returns only when the modal window has closed, so the user's part is queued
    // beforehand and runs inside the window's event loop. The locals captured by reference are
    // still alive then.
    QTimer::singleShot(0, [&] {
      (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      shownClass = modal->metaObject()->className();
      if (exporter->Preview()) {
        EXPECT_EQ(EngineReportOutputs(*exporter->Preview()), kXlsxPdfHtmlPrint);
      }
      // Without this key the window would stay open and the click would not return.
      QTest::keyClick(modal, Qt::Key_Escape);
    });
  };
  QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier, main->rect().center());
  EXPECT_EQ(shownClass, "ulvek::TPreviewForm");
  EXPECT_EQ(built, 1);
  // Fast tells the two ways apart: true for a direct export to a file, false when the report goes
  // to the preview window.
  EXPECT_FALSE(choices.back().Fast);
  EXPECT_EQ(exporter->Preview(), nullptr);  // freed after the window
  EXPECT_FALSE(exporter->Busy);
  EXPECT_TRUE(created.isEmpty());
}

TEST_F(ExporterTest, SetTitleNamesThePreviewsFileAndTheSecondControlFitsItsCaption) {
  MakeExporter(kXlsxPdfHtmlPrint, false, false);
  // Set directly and without a click, so that a report is held when SetTitle passes the name on.
  exporter->SetPreview(ThreeSheetEngineReport(all.get(), {}, OutFolder(), nullptr));
  exporter->SetTitle(QStringLiteral("Sklad"));
  EXPECT_EQ(exporter->Title, "Sklad");
  EXPECT_EQ(EngineReportFileName(*exporter->Preview()), "Sklad");
  // a caption wider than the main button widens the control and its parent
  const int parentWidth = window.width();
  second->SetCaption(QStringLiteral("Sestava nebezpečných látek skladu"));
  exporter->ResizeSecondControl();
  EXPECT_GT(second->width(), exporter->MainButtonWidth);
  // The window grows by what the control exceeds MainButtonWidth. If that is 110 and the caption
  // needs 230, a window of 360 becomes 480. The second call must give 480 again and not 600, so it
  // has to reckon from the first width and not from the current one.
  EXPECT_EQ(window.width(), parentWidth + second->width() - exporter->MainButtonWidth);
  exporter->ResizeSecondControl();  // the parent's first width is kept
  EXPECT_EQ(window.width(), parentWidth + second->width() - exporter->MainButtonWidth);
  EXPECT_TRUE(SaveScreenshot(&window, QStringLiteral("exporter-buttons")));
  // hidden, the second control shows no menu
  exporter->SetVisible(false);
  EXPECT_FALSE(second->isVisible());
}

}  // namespace
}  // namespace ulvek::test
