// The preview window driven as a user does: a shown window, clicks on its
// buttons and the thumbnails, typing into the file edit.

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "controls/UlvekCheckBox.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSlider.h"
#include "data/base/ErrorKinds.h"
#include "data/base/ThreadMessages.h"
#include "reports/export/ExportThreads.h"
#include "reports/forms/PagePreviewer.h"
#include "reports/forms/PreviewReportAccess.h"
#include "reports/forms/PreviewThumbnails.h"
#include "reports/monitor/UlvekFolderMon.h"
#include "reports/render/RenderPage.h"
#include "tests/support/PrintedText.h"
#include "tests/reportforms/PreviewFormFixture.h"

namespace ulvek::test {
namespace {

using PreviewFormTest = PreviewFormFixture;

// The text of status panel 1.
QString StatusText(TPreviewForm* f) {
  TLabelPanel* p = f->StatusBar() ? f->StatusBar()->GetPanel(1) : nullptr;
  return p ? p->Caption().trimmed() : QString();
}

TEST_F(PreviewFormTest, OneSheetOpensWithoutSheetListAndZooms) {
  auto preview = Filled(1, 30);
  TPreviewForm* f = Open(*preview);
  EXPECT_TRUE(f->chck_allsheets->Checked());
  EXPECT_FALSE(f->lbSheets->isVisible());
  EXPECT_FALSE(f->chck_allsheets->isVisible());
  EXPECT_FALSE(f->pn_sheets->isVisible());
  EXPECT_TRUE(f->Thumbs->isVisible());
  EXPECT_EQ(f->PanelTop->Caption(), QStringLiteral("  Sestava: Seznam látek"));
  EXPECT_EQ(f->edt_file->text(), QStringLiteral("Seznam") + TPreviewForm::getDate());
  EXPECT_EQ(f->OutputFileName, f->edt_file->text());
  EXPECT_EQ(f->OutputFolder, ReportFolder());
  EXPECT_FALSE(TPreviewForm::getDate().contains('.'));
  ASSERT_TRUE(Eventually([&] { return f->MainPreview->RenderCount() > 0; }));
  EXPECT_EQ(f->MainPreview->AutoFit(), TAutoFit::Width);
  // the thumbnail follows the page a moment later
  ASSERT_TRUE(Eventually([&] { return f->Thumbs->IsRendered(0); }));
  ASSERT_TRUE(SaveScreenshot(f, QStringLiteral("preview_one_sheet")));

  // each fit button fits the page its way and brings the slider along
  struct TCase {
    TUlvekSVGButton* Button;
    TAutoFit Fit;
  };
  const TCase cases[] = {
      {f->btn_fitpage, TAutoFit::Page}, {f->btn_fitheight, TAutoFit::Height}, {f->btn_fitwidth, TAutoFit::Width}};
  for (const TCase& c : cases) {
    Click(c.Button);
    EXPECT_EQ(f->MainPreview->AutoFit(), c.Fit) << c.Button->objectName().toStdString();
    EXPECT_EQ(f->ZoomTrack->Position(), qRound(f->MainPreview->Zoom() * 100));
    EXPECT_TRUE(f->MainPreview->hasFocus());
  }
  // the page fit is the smallest of the three
  Click(f->btn_fitpage);
  const double page = f->MainPreview->Zoom();
  Click(f->btn_fitwidth);
  EXPECT_LT(page, f->MainPreview->Zoom());
  // dragging the slider's thumb sets a fixed zoom
  TUlvekSlider* z = f->ZoomTrack;
  const TRect thumb = z->GetThumbRect(z->Position(), TThumbKind::tkValue);
  const QPoint grab((thumb.Left + thumb.Right) / 2, (thumb.Top + thumb.Bottom) / 2);
  QTest::mousePress(z, Qt::LeftButton, Qt::NoModifier, grab);
  QTest::mouseMove(z, grab + QPoint(z->width() / 5, 0));
  QTest::mouseRelease(z, Qt::LeftButton, Qt::NoModifier, grab + QPoint(z->width() / 5, 0));
  EXPECT_EQ(f->MainPreview->AutoFit(), TAutoFit::None);
  EXPECT_NEAR(f->MainPreview->Zoom(), z->Position() * 0.01, 1e-9);
  EXPECT_GT(f->MainPreview->Zoom(), page);
}

// The pages whose thumbnails lie at least partly in the column's view, and
// those whose thumbnails have been drawn.
std::vector<int> ThumbsInView(TPreviewThumbnails* t) {
  std::vector<int> pages;
  for (int p = 0; p < t->PageCount(); ++p) {
    const QRect r = t->ThumbRect(p);
    if (r.bottom() >= 0 && r.top() < t->viewport()->height()) pages.push_back(p);
  }
  return pages;
}
std::vector<int> ThumbsDrawn(TPreviewThumbnails* t) {
  std::vector<int> pages;
  for (int p = 0; p < t->PageCount(); ++p)
    if (t->IsRendered(p)) pages.push_back(p);
  return pages;
}

TEST_F(PreviewFormTest, OnlyThumbnailsScrolledIntoViewAreDrawn) {
  auto preview = Filled(1, 400);
  TPreviewForm* f = Open(*preview);
  TPreviewThumbnails* t = f->Thumbs;
  ASSERT_GE(t->PageCount(), 6);
  ASSERT_TRUE(Eventually([&] { return f->MainPreview->RenderCount() > 0; }));
  // the thumbnails in view come in the passes after the first paint, the
  // others never
  const std::vector<int> first = ThumbsInView(t);
  ASSERT_FALSE(first.empty());
  ASSERT_LT(first.back(), t->PageCount() - 2);
  ASSERT_TRUE(Eventually([&] { return ThumbsDrawn(t) == first; })) << ThumbsDrawn(t).size() << " drawn";
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(ThumbsDrawn(t), first);

  // a click into the scroll bar under its handle pages the column down
  QScrollBar* bar = t->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - bar->width() - 4));
  const std::vector<int> second = ThumbsInView(t);
  ASSERT_NE(second, first);
  ASSERT_LT(second.back(), t->PageCount() - 1);
  std::vector<int> shown = first;
  shown.insert(shown.end(), second.begin(), second.end());
  std::sort(shown.begin(), shown.end());
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  // the pages shown so far are drawn, and only they
  ASSERT_TRUE(Eventually([&] { return ThumbsDrawn(t) == shown; })) << ThumbsDrawn(t).size() << " drawn";
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(ThumbsDrawn(t), shown);
  EXPECT_FALSE(t->IsRendered(t->PageCount() - 1));
  ASSERT_TRUE(SaveScreenshot(f, QStringLiteral("preview_thumbnails_scrolled")));

  // step by step with the arrow under the bar: wherever the column stops
  // (the top one showing only its caption too), what is in view gets drawn
  const QPoint down(bar->width() / 2, bar->height() - bar->width() / 2);
  for (int step = 0; step < 30 && bar->value() < bar->maximum(); ++step) {
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, down);
    ASSERT_TRUE(Eventually([&] {
      for (int p : ThumbsInView(t))
        if (!t->IsRendered(p)) return false;
      return true;
    })) << "at "
        << bar->value();
  }
  // the pages stand out from the grey of the page view, the thumbnails
  // from the light grey of their column
  EXPECT_EQ(f->MainPreview->viewport()->grab().toImage().pixelColor(2, 2), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(t->viewport()->grab().toImage().pixelColor(1, t->viewport()->height() / 2), QColor(0xF0, 0xF0, 0xF0));
}

// The window shows its page first: no thumbnail is drawn before the page
// view has painted, and those in view follow.
TEST_F(PreviewFormTest, ThePageIsPaintedBeforeAnyThumbnail) {
  auto preview = Filled(1, 400);
  form = std::make_unique<TPreviewForm>(nullptr, preview.get());
  TPreviewForm* f = form.get();
  int thumbsAtFirstPaint = -1;
  QObject::connect(f->MainPreview, &TPagePreviewer::PagesPainted, f, [&] {
    if (thumbsAtFirstPaint < 0) thumbsAtFirstPaint = f->Thumbs->RenderedCount();
  });
  f->resize(1100, 760);
  f->show();
  ASSERT_TRUE(Eventually([&] { return f->MainPreview->RenderCount() > 0; }));
  EXPECT_EQ(thumbsAtFirstPaint, 0);
  ASSERT_TRUE(Eventually([&] { return f->Thumbs->IsRendered(0); })) << "the thumbnails never came";
  EXPECT_FALSE(f->Thumbs->RenderingHeld());
}

// The status bar names the output file once the first page is on the
// screen, and a text written there before it (an edit typed into) stays.
TEST_F(PreviewFormTest, StatusBarNamesTheFileAfterTheFirstPage) {
  QCursor::setPos(5000, 5000);  // no hover hint over the window
  auto preview = Filled(1, 120);
  form = std::make_unique<TPreviewForm>(nullptr, preview.get());
  TPreviewForm* f = form.get();
  QString atFirstPaint = QStringLiteral("none");
  QObject::connect(
      f->MainPreview, &TPagePreviewer::PagesPainted, f, [&] { atFirstPaint = StatusText(f); }, Qt::SingleShotConnection);
  f->resize(1100, 760);
  f->show();
  ASSERT_TRUE(Eventually([&] { return f->MainPreview->RenderCount() > 0; }));
  EXPECT_TRUE(atFirstPaint.isEmpty()) << atFirstPaint.toStdString();
  ASSERT_TRUE(Eventually([&] { return StatusText(f).contains(f->edt_file->text()); })) << StatusText(f).toStdString();
  EXPECT_TRUE(StatusText(f).contains(QStringLiteral("Soubor: ")));
  form.reset();

  // a folder typed before the first paint keeps its text in the bar
  auto second = Filled(1, 120);
  form = std::make_unique<TPreviewForm>(nullptr, second.get());
  f = form.get();
  f->resize(1100, 760);
  f->show();
  f->edt_path->setFocus();
  f->edt_path->setText(QStringLiteral("/tmp/elsewhere"));
  ASSERT_TRUE(Eventually([&] { return f->MainPreview->RenderCount() > 0; }));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_TRUE(StatusText(f).contains(QStringLiteral("/tmp/elsewhere"))) << StatusText(f).toStdString();
}

// The first page is drawn on the render thread while the window builds
// itself; the page view shows exactly what the renderer draws of the page
// the window opens on, also when the window changed its size or the user
// picked another sheet before the first paint.
TEST_F(PreviewFormTest, FirstPageDrawnAheadShowsThePageOpenedOn) {
  struct TCase {
    const char* Name;
    int Sheets, ActiveSheet;
    int WidthAtShow;  // the width after construction (1100 there)
    int SheetClicked;  // before the first paint; -1 none
    bool DrawnAhead;   // the image drawn ahead is the one shown
  };
  const TCase cases[] = {
      {"one sheet", 1, 0, 1100, -1, true},
      {"second sheet active", 3, 1, 1100, -1, true},
      {"narrower at show", 3, 2, 860, -1, false},
      {"sheet clicked at once", 3, 0, 1100, 2, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto preview = Filled(c.Sheets, 90);
    TWorkbook* workbook = preview->GetWorkbook();
    SetWorkbookActiveSheet(workbook, c.ActiveSheet);
    form = std::make_unique<TPreviewForm>(nullptr, preview.get());
    TPreviewForm* f = form.get();
    f->resize(1100, 760);
    EXPECT_TRUE(f->MainPreview->Document()->RenderingAhead());
    f->resize(c.WidthAtShow, 760);
    f->show();
    if (c.SheetClicked >= 0) {
      const QRect item = f->lbSheets->visualItemRect(f->lbSheets->item(c.SheetClicked));
      QTest::mouseClick(f->lbSheets->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    }
    ASSERT_TRUE(Eventually([&] { return f->MainPreview->RenderCount() > 0; }));
    EXPECT_EQ(f->MainPreview->Document()->PagesDrawnAhead(), c.DrawnAhead ? 1 : 0);
    const int sheet = c.SheetClicked >= 0 ? c.SheetClicked : c.ActiveSheet;
    EXPECT_EQ(WorkbookActiveSheet(workbook), sheet);
    const TPageScope scope = c.Sheets == 1 ? TPageScope::AllVisibleSheets : TPageScope::ActiveSheet;
    const QImage page = RenderPage(*workbook, scope, 0, f->MainPreview->Zoom());
    const QImage shown = f->MainPreview->viewport()->grab().toImage().convertToFormat(page.format());
    const int x = std::max(TPagePreviewer::kPageGap, (shown.width() - page.width()) / 2);
    const int y = TPagePreviewer::kPageGap;
    const int h = std::min(page.height(), shown.height() - y);
    ASSERT_GT(h, 100);
    EXPECT_EQ(shown.copy(x, y, page.width(), h), page.copy(0, 0, page.width(), h));
    form.reset();
  }
}

TEST_F(PreviewFormTest, ThreeSheetsShowListThumbnailsAndResult) {
  auto preview = Filled(3, 140);
  TPreviewForm* f = Open(*preview);
  ASSERT_TRUE(f->lbSheets->isVisible());
  ASSERT_EQ(f->lbSheets->count(), 3);
  EXPECT_EQ(f->lbSheets->item(1)->text(), QStringLiteral("List 2"));
  EXPECT_EQ(f->lbSheets->currentRow(), 0);
  EXPECT_FALSE(f->chck_allsheets->Checked());

  const int sheetPages = SheetPageCount(*preview, 1);
  ASSERT_GE(sheetPages, 3);
  // a click on the second sheet shows its pages
  const QRect item = f->lbSheets->visualItemRect(f->lbSheets->item(1));
  QTest::mouseClick(f->lbSheets->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
  EXPECT_EQ(ReportActiveSheet(*preview), 1);
  ASSERT_TRUE(Eventually([&] { return f->Thumbs->PageCount() == sheetPages; }));
  // the all-sheets box shows every page and hides the list
  ClickBox(f->chck_allsheets);
  EXPECT_TRUE(f->chck_allsheets->Checked());
  EXPECT_FALSE(f->PanelSheets->isVisible());
  const int allPages = AllPageCount(*preview);
  ASSERT_TRUE(Eventually([&] { return f->Thumbs->PageCount() == allPages; }));
  ASSERT_TRUE(Eventually([&] { return f->Thumbs->RenderedCount() > 0; }));
  // only the thumbnails in view are drawn
  EXPECT_LT(f->Thumbs->RenderedCount(), f->Thumbs->PageCount());
  EXPECT_FALSE(f->Thumbs->IsRendered(f->Thumbs->PageCount() - 1));
  // a click on a thumbnail shows that page
  const QRect thumb = f->Thumbs->ThumbRect(1);
  QTest::mouseClick(f->Thumbs->viewport(), Qt::LeftButton, Qt::NoModifier, thumb.center());
  EXPECT_EQ(f->MainPreview->CurrentPage(), 1);

  Click(f->btn_pdf0);
  WaitForEnd();
  EXPECT_TRUE(QFileInfo::exists(ReportFolder() + f->OutputFileName));
  EXPECT_TRUE(f->PanelPrinting->isVisible());
  EXPECT_TRUE(f->btn_openfile->isVisible());
  QApplication::processEvents();
  ASSERT_TRUE(SaveScreenshot(f, QStringLiteral("preview_three_sheets")));
}

TEST_F(PreviewFormTest, OutputButtonsFollowTheOutputs) {
  struct TCase {
    uint32_t Outputs;
    std::vector<const char*> Shown;
  };
  const TCase cases[] = {
      {3, {"btn_excel0", "btn_pdf0"}},
      {67, {"btn_excel0", "btn_pdf0", "btn_printer0"}},
      {103, {"btn_excel0", "btn_pdf0", "btn_html0", "btn_txt0", "btn_printer0"}},
  };
  for (const TCase& c : cases) {
    auto preview = Filled(1, 5);
    SetReportOutputs(*preview, c.Outputs);
    TPreviewForm* f = Open(*preview);
    std::vector<std::string> shown;
    for (TUlvekSVGButton* b :
         {f->btn_excel0, f->btn_pdf0, f->btn_html0, f->btn_xml, f->btn_json, f->btn_txt0, f->btn_printer0})
      if (b->isVisible()) shown.push_back(b->objectName().toStdString());
    EXPECT_EQ(shown, std::vector<std::string>(c.Shown.begin(), c.Shown.end())) << c.Outputs;
    form.reset();
  }
}

TEST_F(PreviewFormTest, EachOutputWritesItsFileAndOpensIt) {
  struct TCase {
    const char* Button;
    const char* Extension;
    bool OpensFolder;
  };
  const TCase cases[] = {
      {"btn_excel0", ".xlsx", false}, {"btn_pdf0", ".pdf", false}, {"btn_html0", ".html", false},
      {"btn_txt0", ".txt", false},    {"btn_xml", ".xml", true},   {"btn_json", ".json", true},
  };
  auto preview = Filled(2, 20);
  SetReportOutputs(*preview, 0x3F);
  TPreviewForm* f = Open(*preview);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Button);
    TypeFileName(QStringLiteral("Out ") + QString::fromLatin1(c.Extension + 1));
    Click(f->findChild<TUlvekSVGButton*>(QString::fromLatin1(c.Button)));
    EXPECT_TRUE(f->ExportRunning);
    EXPECT_FALSE(f->PanelPrinting->isVisible());
    WaitForEnd();
    const QString name =
        QStringLiteral("Out ") + QString::fromLatin1(c.Extension + 1) + QString::fromLatin1(c.Extension);
    EXPECT_EQ(f->OutputFileName, name);
    EXPECT_TRUE(QFileInfo(ReportFolder() + name).size() > 0);
    if (QLatin1String(c.Extension) == QLatin1String(".pdf")) {
      EXPECT_TRUE(PrintedTextIsClean(ReportFolder() + name));
    }
    EXPECT_TRUE(f->PanelPrinting->isVisible());
    EXPECT_TRUE(f->PanelPrinting->Caption().startsWith(QStringLiteral("Soubor ") + name))
        << f->PanelPrinting->Caption().toStdString();
    ASSERT_TRUE(f->btn_openfile->isVisible());
    opened.clear();
    Click(f->btn_openfile);
    ASSERT_EQ(opened.size(), 1u);
    const QString expected = c.OpensFolder ? ReportFolder() : ReportFolder() + name;
    EXPECT_EQ(QFileInfo(opened[0]).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
    // the placeholders were filled for this file and put back at the end
    ASSERT_FALSE(replacedFor.empty());
    EXPECT_EQ(replacedFor.back(), ReportFolder() + name);
    EXPECT_EQ(restoredFor.back(), ReportFolder() + name);
  }
  // the result panel closes with its button
  Click(f->btn_filterclose);
  EXPECT_FALSE(f->PanelPrinting->isVisible());
  EXPECT_TRUE(shownCodes.empty());
}

TEST_F(PreviewFormTest, EmptyNamesGiveAGuidName) {
  // the engine names an unnamed report after its title: neither is given
  auto preview = Filled(1, 5, QString());
  SetReportFileName(*preview, QString());
  TPreviewForm* f = Open(*preview);
  TypeFileName(QString());
  Click(f->btn_pdf0);
  WaitForEnd();
  static const QRegularExpression guid(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.pdf$"));
  EXPECT_TRUE(guid.match(f->OutputFileName).hasMatch()) << f->OutputFileName.toStdString();
  EXPECT_TRUE(QFileInfo::exists(ReportFolder() + f->OutputFileName));
}

TEST_F(PreviewFormTest, ExistingFileIsAskedAbout) {
  struct TCase {
    TDialogResult Answer;
    bool Starts;
    const char* Written;  // the file the second export writes
    const char* EditAfter;
  };
  const TCase cases[] = {
      {mrDialogYes, true, "Seznam(1).xlsx", "Seznam(1)"},
      {mrDialogOverwrite, true, "Seznam.xlsx", "Seznam"},
      {mrDialogCancel, false, "", "Seznam"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Answer));
    QDir(ReportFolder()).removeRecursively();
    auto preview = Filled(1, 5);
    TPreviewForm* f = Open(*preview);
    TypeFileName(QStringLiteral("Seznam"));
    Click(f->btn_excel0);
    WaitForEnd();
    const QDateTime first = QFileInfo(ReportFolder() + "Seznam.xlsx").lastModified();
    questions->OverwriteAnswer = c.Answer;
    questions->OverwriteAsked = 0;
    Click(f->btn_excel0);
    EXPECT_EQ(questions->OverwriteAsked, 1);
    EXPECT_EQ(questions->AskedName, QStringLiteral("Seznam.xlsx"));
    EXPECT_EQ(questions->AskedAlternative, QStringLiteral("Seznam(1).xlsx"));
    EXPECT_EQ(f->ExportRunning, c.Starts);
    if (c.Starts) WaitForEnd();
    EXPECT_EQ(f->edt_file->text(), QString::fromLatin1(c.EditAfter));
    if (c.Starts) {
      EXPECT_EQ(f->OutputFileName, QString::fromLatin1(c.Written));
    }
    EXPECT_EQ(QFileInfo::exists(ReportFolder() + "Seznam(1).xlsx"), c.Answer == mrDialogYes);
    (void)first;
    form.reset();
  }
}

TEST_F(PreviewFormTest, SecondOutputWhileOneRunsIsRefused) {
  auto preview = Filled(4, 400);
  TPreviewForm* f = Open(*preview);
  ClickBox(f->chck_allsheets);
  Click(f->btn_pdf0);
  ASSERT_TRUE(f->ExportRunning);
  Click(f->btn_excel0);
  ASSERT_EQ(shownCodes, std::vector<int>{Err_report_progress});
  EXPECT_EQ(f->ExcelThread(), nullptr);
  Click(f->btn_printer0);
  EXPECT_EQ(shownCodes.size(), 2u);
  EXPECT_EQ(questions->PrintAsked, 0);
  WaitForEnd();
  // the running one went on to its end
  EXPECT_TRUE(QFileInfo(ReportFolder() + f->OutputFileName).size() > 0);
  EXPECT_TRUE(f->btn_openfile->isVisible());
}

TEST_F(PreviewFormTest, PrintsTheChosenSheetsOnly) {
  auto preview = Filled(5, 10);
  // sheet n gets n pages, so the printed page count tells which sheets went out
  RefillSheets(*preview, [](int s) { return 48 * (s + 1) - 10; });
  TPreviewForm* f = Open(*preview);
  const int pages2 = SheetPageCount(*preview, 1);
  const int pages3 = SheetPageCount(*preview, 2);
  ASSERT_NE(pages2, pages3);

  // cancelling the dialog leaves the window ready
  questions->PrintAccepted = false;
  Click(f->btn_printer0);
  EXPECT_EQ(questions->SheetsOffered, 5);
  EXPECT_FALSE(f->ExportRunning);
  EXPECT_FALSE(f->Printing);
  EXPECT_EQ(f->PrintingThread(), nullptr);

  questions->PrintAccepted = true;
  questions->Range = {2, 3};
  questions->PrintFile = dir.path() + "/printed.pdf";
  Click(f->btn_printer0);
  EXPECT_TRUE(f->Printing);
  WaitForEnd();
  const QString info = RunReadingTool("pdfinfo", {questions->PrintFile});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(pages2 + pages3))))
      << info.toStdString();
  EXPECT_EQ(f->PanelPrinting->Caption(), QStringLiteral("Sestava byla odeslána na tiskárnu."));
  EXPECT_FALSE(f->btn_openfile->isVisible());
}

TEST_F(PreviewFormTest, ResultTextIsCutToThePanel) {
  auto preview = Filled(1, 5);
  TPreviewForm* f = Open(*preview);
  // the result names the whole output path, whose length depends on where
  // the build lies: the short name gets a window wide enough for it
  struct TCase {
    QString Name;
    int Width;
    bool Cut;
  };
  const int normal = f->width();
  const TCase cases[] = {{QStringLiteral("Short"), 2400, false},
                         {QString(QStringLiteral("Long name ")).repeated(14), normal, true}};
  for (const TCase& c : cases) {
    f->resize(c.Width, f->height());
    QApplication::processEvents();
    TypeFileName(c.Name);
    Click(f->btn_excel0);
    WaitForEnd();
    const QString caption = f->PanelPrinting->Caption();
    const int room = f->PanelPrinting->width() - 2 * f->btn_filterclose->width() - 84 - f->btn_openfile->width();
    const QFontMetrics metrics(f->PanelPrinting->font());
    ASSERT_EQ(metrics.horizontalAdvance(f->ResultText) > room, c.Cut)
        << "the case does not test what it says: " << f->ResultText.toStdString();
    EXPECT_EQ(caption.endsWith(QStringLiteral(" ...")), c.Cut) << caption.toStdString();
    EXPECT_EQ(caption == f->ResultText, !c.Cut);
    EXPECT_LE(metrics.horizontalAdvance(caption), room + 30);
    if (c.Cut) {
      EXPECT_TRUE(f->ResultText.startsWith(caption.chopped(4)));
    }
  }
}

TEST_F(PreviewFormTest, CancelledExportShowsTheCancelMessage) {
  auto preview = Filled(4, 400);
  TPreviewForm* f = Open(*preview);
  ClickBox(f->chck_allsheets);
  Click(f->btn_pdf0);
  ASSERT_NE(f->PdfThread(), nullptr);
  f->PdfThread()->Terminate();
  WaitForEnd();
  EXPECT_EQ(f->PanelPrinting->Caption(), QStringLiteral("Export byl přerušen."));
  EXPECT_EQ(StatusText(f), QStringLiteral("Export byl přerušen."));
  EXPECT_FALSE(f->btn_openfile->isVisible());
  EXPECT_TRUE(f->PanelPrinting->isVisible());
  // the window is ready for the next one
  Click(f->btn_excel0);
  WaitForEnd();
  EXPECT_TRUE(f->btn_openfile->isVisible());
}

TEST_F(PreviewFormTest, BadOutputsAreRefusedWithTheirMessage) {
  // a folder under a file cannot be made
  QFile blocker(dir.path() + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  {
    auto preview = Filled(1, 5);
    SetReportFolder(*preview, dir.path() + "/blocker/sub/");
    TPreviewForm* f = Open(*preview);
    Click(f->btn_pdf0);
    EXPECT_EQ(shownCodes, std::vector<int>{Err_Directory});
    EXPECT_FALSE(f->ExportRunning);
    EXPECT_EQ(f->PdfThread(), nullptr);
    EXPECT_TRUE(f->edt_path->hasFocus());
    form.reset();
  }
  // a target file another program holds locked
  shownCodes.clear();
  {
    auto preview = Filled(1, 5);
    TPreviewForm* f = Open(*preview);
    TypeFileName(QStringLiteral("Locked"));
    QDir().mkpath(ReportFolder());
    const QString target = ReportFolder() + "Locked.pdf";
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QProcess holder;
    holder.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import fcntl,sys,time\nf=open(sys.argv[1],'r+')\n"
                                                            "fcntl.lockf(f,fcntl.LOCK_EX)\nprint('locked',flush=True)\n"
                                                            "time.sleep(60)"),
                                             target});
    // under load the interpreter may take seconds to start: the wait ends when it says so
    ASSERT_TRUE(holder.waitForReadyRead(60000)) << "python3 (the lock holder) did not start";
    questions->OverwriteAnswer = mrDialogOverwrite;
    Click(f->btn_pdf0);
    EXPECT_EQ(shownCodes, std::vector<int>{Err_File_used});
    EXPECT_FALSE(f->ExportRunning);
    holder.kill();
    holder.waitForFinished();
    form.reset();
  }
  // a company without logo or watermark: the toggle comes up again
  shownCodes.clear();
  {
    auto preview = Filled(1, 5);
    preview->LogoFile.clear();
    preview->WatermarkFile.clear();
    TPreviewForm* f = Open(*preview);
    for (TUlvekSVGButton* b : {f->btn_logo, f->btn_watermark}) {
      if (!b->isEnabled()) continue;
      Click(b);
      EXPECT_FALSE(b->Down()) << b->objectName().toStdString();
    }
    EXPECT_FALSE(shownCodes.empty());
    for (int code : shownCodes) EXPECT_EQ(code, Err_no_logo);
    // the window stays usable
    Click(f->btn_excel0);
    WaitForEnd();
    EXPECT_TRUE(f->btn_openfile->isVisible());
  }
}

TEST_F(PreviewFormTest, EscapeClosesTheWindow) {
  auto preview = Filled(1, 5);
  TPreviewForm* f = Open(*preview);
  f->MainPreview->setFocus();
  QTest::keyClick(f->MainPreview, Qt::Key_Escape);
  ASSERT_TRUE(Eventually([&] { return !f->isVisible(); }));
  // the window's position is kept under its own name
  form.reset();
  EXPECT_EQ(positions->Loaded, std::vector<RawUTF8>{"preview"});
  EXPECT_EQ(positions->Saved, std::vector<RawUTF8>{"preview"});
}

TEST_F(PreviewFormTest, SavedCopyReloadsThePreview) {
  QTemporaryDir editDir;
  TUlvekPreviewFolderThread::SetEditFolderForTests(editDir.path() + "/");
  auto preview = Filled(2, 10);
  TPreviewForm* f = Open(*preview);
  Click(f->btn_edtreportp);
  ASSERT_NE(f->FolderWatch(), nullptr);
  EXPECT_TRUE(f->FolderWatch()->Active());
  const QString copy = f->FolderWatch()->FolderPath() + f->FolderWatch()->FileName();
  ASSERT_TRUE(QFileInfo::exists(copy)) << copy.toStdString();

  // the user changed the copy and saved it
  ASSERT_TRUE(RenameSheetInFile(copy, 1, QStringLiteral("Upraveno")));
  TThreadProgressInfo saved;
  saved.Text = copy.toStdString();
  saved.State = kWorkbookSaved;
  ASSERT_TRUE(PostProgressInfo(f->MessageTarget(), WM_WORKBOOK_CHANGED, saved));
  ASSERT_TRUE(Eventually([&] { return f->lbSheets->item(1)->text() == QStringLiteral("Upraveno"); }));
  EXPECT_EQ(f->Workbook, preview->GetWorkbook());
  EXPECT_EQ(ReportSheetName(*preview, 1), QStringLiteral("Upraveno"));

  // a copy saved broken: the preview keeps its workbook and says why
  TWorkbook* kept = f->Workbook;
  QFile broken(copy);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a workbook");
  broken.close();
  ASSERT_TRUE(PostProgressInfo(f->MessageTarget(), WM_WORKBOOK_CHANGED, saved));
  ASSERT_TRUE(Eventually([&] { return shownCodes == std::vector<int>{Err_Unable_Read_File}; }));
  EXPECT_EQ(f->Workbook, kept);
  EXPECT_EQ(f->lbSheets->count(), 2);

  // the spreadsheet program closed the copy: it is deleted
  TThreadProgressInfo closed = saved;
  closed.State = kWorkbookClosed;
  ASSERT_TRUE(PostProgressInfo(f->MessageTarget(), WM_WORKBOOK_CHANGED, closed));
  ASSERT_TRUE(Eventually([&] { return !QFileInfo::exists(copy); }));
  TUlvekPreviewFolderThread::SetEditFolderForTests(QString());
}

TEST_F(PreviewFormTest, SpreadsheetSavesReachThePreviewThroughTheFolderWatch) {
  QTemporaryDir editDir;
  TUlvekPreviewFolderThread::SetEditFolderForTests(editDir.path() + "/");
  auto preview = Filled(2, 10);
  TPreviewForm* f = Open(*preview);
  Click(f->btn_edtreportp);
  ASSERT_NE(f->FolderWatch(), nullptr);
  const QString folder = f->FolderWatch()->FolderPath();
  const QString name = f->FolderWatch()->FileName();
  // the spreadsheet program opens the copy: its lock file appears
  QFile lock(folder + "~$" + name);
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.close();
  QTest::qWait(200);
  // a second use of the button while the copy is open makes no second copy
  Click(f->btn_edtreportp);
  QStringList copies = QDir(folder).entryList({"*.xlsx"}, QDir::Files);
  copies.removeAll("~$" + name);  // the lock file ends as the copy does
  EXPECT_EQ(copies, QStringList{name});
  // the user saves: a temporary file renamed onto the copy
  ASSERT_TRUE(RenameSheetInFile(folder + name, 0, QStringLiteral("Z tabulky"), folder + "save.tmp"));
  ASSERT_TRUE(QFile::remove(folder + name));
  ASSERT_TRUE(QFile::rename(folder + "save.tmp", folder + name));
  ASSERT_TRUE(Eventually([&] { return f->lbSheets->item(0)->text() == QStringLiteral("Z tabulky"); }))
      << "the saved copy was not reloaded";
  // the user closes the copy: the lock file goes and the copy is deleted
  ASSERT_TRUE(QFile::remove(folder + "~$" + name));
  ASSERT_TRUE(Eventually([&] { return !QFileInfo::exists(folder + name); })) << "the copy was not deleted";
  // the next use hands out a fresh copy
  Click(f->btn_edtreportp);
  EXPECT_NE(f->FolderWatch()->FileName(), name);
  EXPECT_TRUE(QFileInfo::exists(folder + f->FolderWatch()->FileName()));
  EXPECT_TRUE(shownCodes.empty());
  TUlvekPreviewFolderThread::SetEditFolderForTests(QString());
}

TEST_F(PreviewFormTest, ReloadWhileAnExportRunsLeavesTheExportItsWorkbook) {
  QTemporaryDir editDir;
  auto preview = Filled(4, 1000);
  TPreviewForm* f = Open(*preview);
  const QString copy = editDir.path() + "/copy.xlsx";
  ASSERT_TRUE(WriteSmallWorkbook(copy, QStringLiteral("Nový")));
  TWorkbook* before = f->Workbook;
  Click(f->btn_pdf0);
  ASSERT_TRUE(f->ExportRunning);
  TThreadProgressInfo saved;
  saved.Text = copy.toStdString();
  saved.State = kWorkbookSaved;
  ASSERT_TRUE(PostProgressInfo(f->MessageTarget(), WM_WORKBOOK_CHANGED, saved));
  ASSERT_TRUE(Eventually([&] { return f->Workbook != before; }));
  EXPECT_EQ(f->lbSheets->count(), 1);
  WaitForEnd();
  EXPECT_TRUE(f->btn_openfile->isVisible());
  // the export wrote the workbook it started on: four sheets of pages
  const QString info = RunReadingTool("pdfinfo", {ReportFolder() + f->OutputFileName});
  EXPECT_FALSE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")))) << info.toStdString();
}

// An export into a folder the user typed, outside the program's own folders,
// opens with the button; a file gone since is said, not ignored.
TEST_F(PreviewFormTest, AnExportIntoAFolderOfTheUsersChoiceOpensThere) {
  QTemporaryDir chosen;
  ASSERT_TRUE(chosen.isValid());
  auto preview = Filled(2, 5);
  TPreviewForm* f = Open(*preview);
  // Space in the folder edit opens the folder dialog; the user picks the folder there
  bool picked = false;
  QTimer pick;
  QObject::connect(&pick, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || picked) return;
    picked = true;
    dialog->setDirectory(chosen.path());
    static_cast<QDialog*>(dialog)->accept();
  });
  pick.start(20);
  QTest::mouseClick(f->edt_path, Qt::LeftButton);
  QTest::keyClick(f->edt_path, Qt::Key_Space);
  pick.stop();
  ASSERT_TRUE(picked) << "no folder dialog";
  ASSERT_EQ(QFileInfo(f->OutputFolder).canonicalFilePath(), QFileInfo(chosen.path()).canonicalFilePath());
  TypeFileName(QStringLiteral("Moje"));
  Click(f->btn_excel0);
  WaitForEnd();
  const QString written = chosen.path() + QStringLiteral("/Moje.xlsx");
  ASSERT_TRUE(QFileInfo(written).size() > 0);
  ASSERT_TRUE(f->btn_openfile->isVisible());
  EXPECT_TRUE(SaveArtefact(f->grab().toImage(), "preview-export-chosen-folder"));
  opened.clear();
  Click(f->btn_openfile);
  ASSERT_EQ(opened.size(), 1u) << "the exported file did not open";
  EXPECT_EQ(QFileInfo(opened[0]).canonicalFilePath(), QFileInfo(written).canonicalFilePath());
  EXPECT_TRUE(shownCodes.empty());

  // the file removed before the click: an error names it
  ASSERT_TRUE(QFile::remove(written));
  opened.clear();
  Click(f->btn_openfile);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(shownCodes, std::vector<int>{int(Err_invalid_value)});
}

}  // namespace
}  // namespace ulvek::test
