/*
 * Runs the report preview window: it shows a workbook's pages and thumbnails and sends the
 * workbook to a file or a printer. One page document feeds both views; handlers that alter the
 * workbook wait for the render thread first. An export checks folder and name, stores the options,
 * fills placeholders and starts a worker thread, whose final callback restores the placeholders
 * and clears the running flag. That flag admits one job at a time, print or file. A copy saved in
 * the spreadsheet program comes back as a window message and replaces the workbook.
 */
#include "reports/forms/PreviewForm.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QTimer>
#include <QWheelEvent>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Glyphs.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekSlider.h"
#include "controls/WindowUtils.h"
#include "data/base/ErrorKinds.h"
#include "data/base/LogDropped.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/FormatSettings.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/text/HtmlTexts.h"
#include "data/text/Identifiers.h"
#include "platform/Rounding.h"
#include "reports/export/ExportThreads.h"
#include "reports/forms/PagePreviewer.h"
#include "reports/forms/PreviewDialogs.h"
#include "reports/forms/PreviewReportAccess.h"
#include "reports/forms/PreviewThumbnails.h"
#include "reports/monitor/UlvekFolderMon.h"
#include "reports/print/PrintingThread.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {
namespace {

// The keys of the window's own texts, loaded in one query.
const TTexts kTranslationKeys = {"report",  "prnmsg",   "filemsg",  "cancelmsg",  "btn_logo",      "btn_watermark",
                                 "selpath", "autofile", "btn_open", "btn_export", "chck_allsheets"};

// What the window shows where the translation table has no row.
struct TFallbackText {
  const char* Key;
  const char* Field;
  const char* Text;
};
// Text takes the first row that matches both key and field. A key with no row here, such as
// selpath, gives an empty string when its translation is missing.
constexpr TFallbackText kFallbackTexts[] = {
    {"report", "t", "Sestava"},
    {"prnmsg", "t", "Sestava byla odeslána na tiskárnu."},
    {"filemsg", "t", "Soubor # byl vytvořen."},
    {"cancelmsg", "t", "Export byl přerušen."},
    {"btn_logo", "t2", "logo firmy"},
    {"btn_watermark", "t2", "vodoznak"},
    {"btn_open", "t", "Otevřít"},
    {"chck_allsheets", "t", "Všechny listy"},
    {"chck_allsheets", "h", "Náhled všech listů za sebou"},
};

// How long the spreadsheet program is given to finish writing a saved copy.
constexpr int kReloadDelayMs = 300;
constexpr int kSheetPanelHeight = 150;  // the sheet list with its check box
// The thumbnails begin drawing this long after the page view first painted.
constexpr int kThumbnailStartMs = 16;
// So does the file name in the status bar (a frame: no one sees it come later).
constexpr int kStatusAfterPageMs = 16;

TUlvekSVGButton* MakeButton(QWidget* parent, const char* name, TAlign align, int width, const QString& caption,
                            const char* icon = nullptr) {
  auto* b = MakeAligned<TUlvekSVGButton>(parent, name, align, width);
  SetAlignMargins(b, QMargins(3, 6, 3, 6));
  b->SetCaption(caption);
  if (icon) b->SetSVG(IconSvg(QString::fromLatin1(icon)));
  return b;
}

// A toggle: stays down when clicked, up again with the next click.
void MakeToggle(TUlvekSVGButton* b, int group) {
  b->GroupIndex = group;
  b->AllowAllUp = true;
}

// The re-entry guard of the button handlers: Busy is cleared whatever happens.
class TBusyGuard {
 public:
  // entered_ is read from the flag before the body sets it, so a nested guard finds Busy true,
  // stays out and leaves the flag to the outer one.
  explicit TBusyGuard(bool& busy) : busy_(busy), entered_(!busy) {
    if (entered_) busy_ = true;
  }
  ~TBusyGuard() {
    if (entered_) busy_ = false;
  }
  bool Entered() const { return entered_; }

 private:
  bool& busy_;
  bool entered_;
};

// A path wrapped for a message: lines of at most 25 characters, broken
// after blanks and path delimiters.
QString WrappedPath(const QString& path) {
  QString result;
  int lines = 0;
  WrapTextLines(path + ' ', QStringLiteral("\r\n"), QStringLiteral(" /\\"), result, lines, 25);
  return result;
}

}  // namespace

// The order matters: pages are cut on the render thread while BuildControls runs, and FormCreate
// needs both the document and the controls. The file name comes last, because that step asks for
// the page count, which may have to wait for the cut.
TPreviewForm::TPreviewForm(QWidget* owner, TPreview* preview) : TUlvekAppForm(owner, "preview"), Preview(preview) {
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowFlag(Qt::Window, true);
  // the form fills its whole area itself (TUlvekBaseForm::paintEvent)
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(1100, 760);
  setMinimumSize(640, 420);
  MessagePanel = 1;
  CutPagesAhead();
  BuildControls();
  target_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) { return HandleMessage(m); });
  FormCreate();
  Loaded();
  ShowFileEditAfterFirstPage();
}

void TPreviewForm::ShowFileEditAfterFirstPage() {
  // The status bar's rich text is laid out once the first page is on the
  // screen (the page waits for no one); whatever wrote there meanwhile stays.
  const auto show = [this] {
    TLabelPanel* panel = StatusBar() ? StatusBar()->GetPanel(1) : nullptr;
    if (panel && panel->Caption().isEmpty()) ShowEditInStatus(edt_file);
  };
  // Without pages PagesPainted never fires, as it follows a paint that drew at least one page, so
  // the name is shown right away.
  if (document_->PageCount() == 0) {
    show();
    return;
  }
  // The connection ends with its first signal, and both it and the timer are tied to the form, so
  // nothing fires into a destroyed window.
  connect(
      MainPreview, &TPagePreviewer::PagesPainted, this,
      [this, show] { QTimer::singleShot(kStatusAfterPageMs, this, show); }, Qt::SingleShotConnection);
}

TPreviewForm::~TPreviewForm() { FormDestroy(); }

void TPreviewForm::CutPagesAhead() {
  TWorkbook* workbook = Preview->GetWorkbook();
  document_ = new TPreviewDocument(workbook, this);
  document_->setObjectName(QStringLiteral("ImageExport"));
  // a workbook of one sheet shows all visible sheets (see FormCreate)
  document_->SetAllVisibleSheets(WorkbookSheetCount(workbook) == 1);
  // The sheet choice is made before this call because it decides which pages are cut.
  document_->CutAhead();
}

// Creates the controls first and connects the handlers last, because handlers reach across panels:
// SyncZoomTrack, for one, needs both MainPreview and ZoomTrack.
void TPreviewForm::BuildControls() {
  PanelTop = MakeAligned<TLabelPanel>(this, "PanelTop", TAlign::alTop, 30);
  PanelTop->SetAlignment(TAlignment::taLeftJustify);
  PanelTop->SetColor(0xF4F0EA);
  QFont topFont = PanelTop->font();
  topFont.setBold(true);
  PanelTop->setFont(topFont);

  // --- tool panel ---
  UlvekPanel = MakeAligned<TUlvekPanel>(this, "UlvekPanel", TAlign::alTop, 46);
  UlvekPanel->SetMargin(0);
  LabelPanel1 = MakeAligned<TLabelPanel>(UlvekPanel, "LabelPanel1", TAlign::alLeft, 276);
  btn_logo = MakeButton(LabelPanel1, "btn_logo", TAlign::alLeft, 84, QStringLiteral("Logo"));
  btn_watermark = MakeButton(LabelPanel1, "btn_watermark", TAlign::alLeft, 98, QStringLiteral("Vodoznak"));
  btn_sfile = MakeButton(LabelPanel1, "btn_sfile", TAlign::alLeft, 84, QStringLiteral("Po listech"));
  MakeToggle(btn_logo, 11);
  MakeToggle(btn_watermark, 12);
  MakeToggle(btn_sfile, 13);
  btn_sfile->setToolTip(QStringLiteral("Jeden soubor pro každý list"));
  pnl_zoom = MakeAligned<TLabelPanel>(UlvekPanel, "pnl_zoom", TAlign::alLeft, 300);
  btn_fitpage = MakeButton(pnl_zoom, "btn_fitpage", TAlign::alLeft, 64, QStringLiteral("Strana"));
  btn_fitwidth = MakeButton(pnl_zoom, "btn_fitwidth", TAlign::alLeft, 64, QStringLiteral("Šířka"));
  btn_fitheight = MakeButton(pnl_zoom, "btn_fitheight", TAlign::alLeft, 64, QStringLiteral("Výška"));
  // btn_fitpageClick uses the tag as an index into its list of fits, so 0, 1 and 2 must keep the
  // order page, width, height.
  btn_fitpage->Tag = 0;
  btn_fitwidth->Tag = 1;
  btn_fitheight->Tag = 2;
  ZoomTrack = MakeAligned<TUlvekSlider>(pnl_zoom, "ZoomTrack", TAlign::alClient);
  SetAlignMargins(ZoomTrack, QMargins(4, 8, 6, 8));
  ZoomTrack->SetSliderMode(TSliderMode::smSingle);
  // The slider counts in whole percent: the zoom limits 0.05 and 4.0 give the range 5 to 400, and
  // 100 stands for a zoom of 1.
  ZoomTrack->SetRangeMin(int(TPagePreviewer::kMinZoom * 100));
  ZoomTrack->SetRangeMax(int(TPagePreviewer::kMaxZoom * 100));
  ZoomTrack->SetPosition(100);
  ZoomTrack->setToolTip(QStringLiteral("Zvětšení"));
  pnl_right = MakeAligned<TLabelPanel>(UlvekPanel, "pnl_right", TAlign::alRight, 160);
  btn_edtreportp =
      MakeButton(pnl_right, "btn_edtreportp", TAlign::alClient, 0, QStringLiteral("Upravit sestavu"), "report-excel");
  pnl_output = MakeAligned<TLabelPanel>(UlvekPanel, "pnl_output", TAlign::alClient);
  edt_file = MakeAligned<TUlvekEdit>(pnl_output, "edt_file", TAlign::alRight, 170);
  SetAlignMargins(edt_file, QMargins(52, 11, 8, 11));
  edt_path = MakeAligned<TUlvekEdit>(pnl_output, "edt_path", TAlign::alClient);
  SetAlignMargins(edt_path, QMargins(40, 11, 8, 11));
  TStaticActions::SetupEdit(edt_path, TEditControlType::AEPath, -1);
  TStaticActions::SetupEdit(edt_file, TEditControlType::AEText, 200);
  edt_path->LabelCaption()->setText(QStringLiteral("Dir"));
  edt_file->LabelCaption()->setText(QStringLiteral("Soubor"));
  edt_path->SetLabelPosition(TLabelPosition::lpLeft);
  edt_file->SetLabelPosition(TLabelPosition::lpLeft);

  // --- button row and status bar ---
  auto* status = MakeAligned<TUlvekStatusBar>(this, "StatusBar", TAlign::alBottom, 25);
  PanelBottom = MakeAligned<TUlvekPanel>(this, "PanelBottom", TAlign::alBottom, 46);
  PanelBottom->SetMargin(0);
  btn_printer0 = MakeButton(PanelBottom, "btn_printer0", TAlign::alLeft, 96, QStringLiteral("Tisk"), "report-print");
  btn_excel0 = MakeButton(PanelBottom, "btn_excel0", TAlign::alLeft, 96, QStringLiteral("XLSX"), "report-excel");
  btn_pdf0 = MakeButton(PanelBottom, "btn_pdf0", TAlign::alLeft, 96, QStringLiteral("PDF"), "report-pdf");
  btn_json = MakeButton(PanelBottom, "btn_json", TAlign::alLeft, 96, QStringLiteral("JSON"), "report-text");
  btn_xml = MakeButton(PanelBottom, "btn_xml", TAlign::alLeft, 96, QStringLiteral("XML"), "report-text");
  btn_html0 = MakeButton(PanelBottom, "btn_html0", TAlign::alLeft, 96, QStringLiteral("HTML"), "report-html");
  btn_txt0 = MakeButton(PanelBottom, "btn_txt0", TAlign::alLeft, 96, QStringLiteral("Text"), "report-text");
  splitreport = MakeAligned<QWidget>(PanelBottom, "splitreport", TAlign::alLeft, 8);
  btn_close = MakeButton(PanelBottom, "btn_close", TAlign::alRight, 100, QStringLiteral("Zavřít"), "close");
  btn_close->Cancel = true;

  // --- left column: sheets and thumbnails ---
  Panel1 = MakeAligned<QWidget>(this, "Panel1", TAlign::alLeft, 190);
  pn_sheets = MakeAligned<QWidget>(Panel1, "pn_sheets", TAlign::alTop, kSheetPanelHeight);
  Panel3 = MakeAligned<QWidget>(pn_sheets, "Panel3", TAlign::alBottom, 30);
  chck_allsheets = MakeAligned<TUlvekCheckBox>(Panel3, "chck_allsheets", TAlign::alClient);
  SetAlignMargins(chck_allsheets, QMargins(6, 4, 4, 4));
  PanelSheets = MakeAligned<QWidget>(pn_sheets, "PanelSheets", TAlign::alClient);
  lbSheets = MakeAligned<QListWidget>(PanelSheets, "lbSheets", TAlign::alClient);
  SetAlignMargins(lbSheets, QMargins(4, 4, 4, 0));
  Panel5 = MakeAligned<QWidget>(Panel1, "Panel5", TAlign::alClient);
  pn_thumb = MakeAligned<QWidget>(Panel5, "pn_thumb", TAlign::alClient);
  Thumbs = MakeAligned<TPreviewThumbnails>(pn_thumb, "Thumbs", TAlign::alClient);
  SetAlignMargins(Thumbs, QMargins(4, 4, 4, 4));
  Splitter1 = MakeAligned<QWidget>(this, "Splitter1", TAlign::alLeft, 4);
  PanelDelim = MakeAligned<QWidget>(this, "PanelDelim", TAlign::alTop, 2);
  Splitter2 = MakeAligned<QWidget>(this, "Splitter2", TAlign::alRight, 0);

  // --- centre: result panel over the page view ---
  Panel2 = MakeAligned<QWidget>(this, "Panel2", TAlign::alClient);
  PanelPrinting = MakeAligned<TLabelPanel>(Panel2, "PanelPrinting", TAlign::alTop, 38);
  PanelPrinting->SetAlignment(TAlignment::taLeftJustify);
  PanelPrinting->SetColor(0xDDF2DD);
  btn_filterclose = MakeButton(PanelPrinting, "btn_filterclose", TAlign::alRight, 30, QString(), "close-small");
  btn_openfile = MakeButton(PanelPrinting, "btn_openfile", TAlign::alRight, 110, QStringLiteral("Otevřít"), "folder");
  PanelPrinting->hide();
  MainPreview = MakeAligned<TPagePreviewer>(Panel2, "MainPreview", TAlign::alClient);

  FindFormControls();
  // four HTML status panels growing with their text; 0 turns into the
  // progress bar
  status->SetupPanels({20, 20, 20, 20}, {true, true, true, true}, true);

  // --- handlers ---
  connect(lbSheets, &QListWidget::currentRowChanged, this, [this](int) { lbSheetsClick(); });
  chck_allsheets->OnClick = [this](TUlvekCheckBox*) { chck_allsheetsClick(); };
  for (TUlvekSVGButton* b : {btn_fitpage, btn_fitwidth, btn_fitheight}) b->OnClick = [this, b] { btn_fitpageClick(b); };
  ZoomTrack->OnPositionChange = [this](TUlvekSlider*, TThumbKind, int value) { ZoomTrackPositionChange(value); };
  connect(MainPreview, &TPagePreviewer::ZoomChanged, this, [this](double) { SyncZoomTrack(); });
  connect(Thumbs, &TPreviewThumbnails::PageClicked, MainPreview, &TPagePreviewer::ShowPage);
  // The window shows its page first; the thumbnails start a frame later.
  Thumbs->HoldRendering(true);
  connect(
      MainPreview, &TPagePreviewer::PagesPainted, Thumbs,
      [thumbs = Thumbs] { QTimer::singleShot(kThumbnailStartMs, thumbs, [thumbs] { thumbs->HoldRendering(false); }); },
      Qt::SingleShotConnection);
  btn_logo->OnClick = [this] { btn_logoClick(); };
  btn_watermark->OnClick = [this] { btn_watermarkClick(); };
  for (TUlvekSVGButton* b : {btn_excel0, btn_json, btn_xml, btn_txt0}) b->OnClick = [this, b] { btn_excel0Click(b); };
  btn_pdf0->OnClick = [this] { btn_pdf0Click(); };
  btn_html0->OnClick = [this] { btn_html0Click(); };
  btn_printer0->OnClick = [this] { btn_printer0Click(); };
  btn_openfile->OnClick = [this] { btn_openfileClick(); };
  btn_filterclose->OnClick = [this] { ClosePanelButtonClick(); };
  btn_edtreportp->OnClick = [this] { btn_edtreportpClick(); };
  btn_close->OnClick = [this] { close(); };
  // Without mouse tracking Qt reports moves only while a button is held; eventFilter relies on
  // plain hovering to move the focus and clear a status panel.
  for (QWidget* w : {MainPreview->viewport(), Thumbs->viewport()}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{PanelPrinting, PanelTop, PanelBottom, LabelPanel1, pnl_right,
                                                    pnl_zoom, pnl_output, PanelDelim}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
  // textChanged follows setText as well as typing, so a new name set by beforeReport passes
  // through edt_pathChange too.
  for (TUlvekEdit* e : {edt_path, edt_file}) {
    connect(e, &QLineEdit::textChanged, this, [this, e] { edt_pathChange(e); });
    e->installEventFilter(this);
  }
}

// Looks for a translation first and falls back to the built-in table when the translations are not
// loaded or the text found is empty. A pair found in neither gives an empty string.
QString TPreviewForm::Text(const char* key, const char* field) const {
  QString text;
  if (translations_) text = translations_->LookupString(key, "n", field);
  if (!text.isEmpty()) return text;
  for (const TFallbackText& f : kFallbackTexts)
    if (qstrcmp(f.Key, key) == 0 && qstrcmp(f.Field, field) == 0) return QString::fromUtf8(f.Text);
  return {};
}

// Fills the finished controls in steps that build on each other: the translations come before the
// captions, the workbook before the sheet list, and the document reaches the views before the
// first page is drawn ahead.
void TPreviewForm::FormCreate() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // 1.
  TStaticControlAction::SetPanelButtonsHover(UlvekPanel);
  if (TAllData* all = GetAllData()) {
    try {
      // A failed query is logged and dropped: translations_ stays unset and Text answers from
      // kFallbackTexts, so the window still opens.
      translations_ = all->GetTranslations(kTranslationKeys);
    } catch (const std::exception& e) {
      LogDroppedException(std::string("preview texts: ") + e.what());
    }
  }
  // 2.
  PanelTop->SetCaption(QStringLiteral("  ") + Text("report") + QStringLiteral(": ") + Preview->Title);
  setWindowTitle(Preview->Title);
  Workbook = Preview->GetWorkbook();
  if (auto* form = qobject_cast<TUlvekAppForm*>(Preview->Owner)) HelpContext = form->HelpContext;
  // 3.
  TPreviewDocument* document = document_;
  if (document->Workbook() != Workbook) document->SetWorkbook(Workbook);
  const TPreviewReportInfo info = ReadReportInfo(Preview);
  IsEngineReport = info.IsEngineReport;
  // An engine report names its own folder; otherwise the folder comes from the output file in the
  // options, so "out/a.pdf" gives "out".
  const QString folder = info.IsEngineReport ? info.OutputFolder : QFileInfo(Preview->Options.OutputFile).path();
  const QString fileName = info.OutputFileName;
  {
    // With signals on, each setText would run edt_pathChange, which writes to the status bar
    // before the first page is shown. OutputFileName and OutputFolder are therefore set by hand
    // after the block.
    const QSignalBlocker blockPath(edt_path);
    const QSignalBlocker blockFile(edt_file);
    edt_path->setText(folder);
    edt_file->setText(fileName + getDate());
  }
  OutputFileName = edt_file->text().trimmed();
  OutputFolder = folder;
  btn_openfile->SetCaption(Text("btn_open"));
  // 4.
  const int sheets = WorkbookSheetCount(Workbook);
  FillSheetList();
  // With one sheet there is nothing to choose, so the sheet panel goes; the ticked box also makes
  // lbSheetsClick return early.
  if (sheets == 1) {
    chck_allsheets->SetChecked(true);
    document->SetAllVisibleSheets(true);
    for (QWidget* w : {static_cast<QWidget*>(lbSheets), static_cast<QWidget*>(chck_allsheets), pn_sheets, Panel3})
      w->hide();
  }
  // 5.
  MainPreview->SetAutoFit(TAutoFit::Width);
  MainPreview->SetDocument(document);
  Thumbs->SetDocument(document);
  // 6.
  const uint32_t outputs = info.Outputs;
  // Each button shows if its bit in Outputs is set, counted from the lowest: a mask of 67 (64 + 2
  // + 1) has bits 0, 1 and 6 and leaves XLSX, PDF and print visible.
  const std::pair<TUlvekSVGButton*, int> buttons[] = {{btn_excel0, 0}, {btn_pdf0, 1}, {btn_html0, 2},   {btn_xml, 3},
                                                      {btn_json, 4},   {btn_txt0, 5}, {btn_printer0, 6}};
  for (const auto& [button, bit] : buttons) button->setVisible((outputs >> bit) & 1u);
  // 7.
  btn_logo->SetDown(info.HasLogo);
  btn_watermark->SetDown(info.UseWatermark);
  if (!info.LogoEnabled) {
    btn_logo->SetDown(false);
    btn_logo->setEnabled(false);
  }
  // 8.
  chck_allsheets->SetCaption(Text("chck_allsheets"));
  chck_allsheets->setToolTip(Text("chck_allsheets", "h"));
  btn_edtreportp->setVisible(editable_);
  // 9.
  Busy = Printing = ExportRunning = false;
  RefreshFrame(true, 0);
  // the first page is drawn on the render thread while the window shows
  // itself; whatever changes the workbook waits for it (SettlePages)
  MainPreview->RenderCurrentPageAhead();
  QApplication::restoreOverrideCursor();
}

// To be called before the workbook is changed, because a page may still be drawn from it on the
// render thread.
void TPreviewForm::SettlePages() {
  if (document_) document_->Settle();
}

// Ends the background work while the controls still exist: the thread callbacks hold a bare
// pointer to the form and write to its status bar and panels.
void TPreviewForm::FormDestroy() {
  SettlePages();
  // each free waits for its thread; a job still running ends first
  printingThread_.reset();
  htmlThread_.reset();
  pdfThread_.reset();
  excelThread_.reset();
  folderWatch_.reset();
  translations_.reset();
}

void TPreviewForm::SetEditable(bool editable) {
  editable_ = editable;
  btn_edtreportp->setVisible(editable);
}

QString TPreviewForm::getDate() {
  QString date = FormatDate(QDate::currentDate(), LocalFormatSettings());
  date.replace('.', '/');
  return QStringLiteral(" ") + date;
}

// Only the last suffix counts, so "a.b.pdf" is a PDF, and a name with no known extension counts as
// HTML. A per-sheet export adds no extension to OutputFileName, so ExportedTarget also asks
// lastFilePerSheet_.
TPreviewOutput TPreviewForm::GetReportTypefromFileName(const QString& fileName) {
  const QString ext = QStringLiteral(".") + QFileInfo(fileName).suffix();
  if (ext == QLatin1String(".xlsx")) return TPreviewOutput::pfExcel;
  if (ext == QLatin1String(".pdf")) return TPreviewOutput::pfPdf;
  if (ext == QLatin1String(".json")) return TPreviewOutput::pfJson;
  if (ext == QLatin1String(".xml")) return TPreviewOutput::pfXML;
  if (ext == QLatin1String(".txt")) return TPreviewOutput::pfTxt;
  return TPreviewOutput::pfHTML;
}

// ----- sheets and zoom -----

void TPreviewForm::Invalidate() {
  if (auto* document = MainPreview->Document()) document->Invalidate();
}

// Moves the slider to the view's zoom without letting it answer back. A fitted zoom of 0.876 shows
// as 88; if that came back through ZoomTrackPositionChange, SetZoom would turn the autofit off and
// change the zoom to 0.88. zoomSync_ stops this.
void TPreviewForm::SyncZoomTrack() {
  const int position = int(RoundHalfEven(MainPreview->Zoom() * 100));
  if (ZoomTrack->Position() == position) return;
  zoomSync_ = true;
  ZoomTrack->SetPosition(position);
  zoomSync_ = false;
}

// Makes the chosen sheet the active one and has its pages cut anew. While all sheets are shown the
// active sheet does not decide the pages, so nothing happens; a row of -1, as an empty list has,
// is ignored.
void TPreviewForm::lbSheetsClick() {
  SettlePages();
  if (chck_allsheets->Checked() || !Workbook) return;
  const int row = lbSheets->currentRow();
  if (row < 0 || row >= WorkbookSheetCount(Workbook)) return;
  SetWorkbookActiveSheet(Workbook, row);
  Invalidate();
}

// The list has no use while all sheets are shown, so the sheet panel shrinks from 150 to the 30
// pixels of Panel3 and Realign shares out the room again.
void TPreviewForm::chck_allsheetsClick() {
  PanelSheets->setVisible(!chck_allsheets->Checked());
  // without its list the sheet panel keeps only the check box
  pn_sheets->resize(pn_sheets->width(), chck_allsheets->Checked() ? Panel3->height() : kSheetPanelHeight);
  Realign(Panel1);
  MainPreview->Document()->SetAllVisibleSheets(chck_allsheets->Checked());
  Invalidate();
}

// The clamp keeps the index inside the three fits whatever tag a button carries. SyncZoomTrack
// returns at once if ZoomChanged has already moved the slider.
void TPreviewForm::btn_fitpageClick(TUlvekSVGButton* sender) {
  const TAutoFit fits[] = {TAutoFit::Page, TAutoFit::Width, TAutoFit::Height};
  MainPreview->SetAutoFit(fits[std::clamp(sender->Tag, 0, 2)]);
  SyncZoomTrack();
  MainPreview->setFocus();
}

// Position 150 becomes a zoom of 1.5, and SetZoom turns the autofit off. A move made by
// SyncZoomTrack stops at the first line.
void TPreviewForm::ZoomTrackPositionChange(int position) {
  if (zoomSync_) return;
  MainPreview->SetZoom(position * 0.01);
  MainPreview->setFocus();
}

// ----- output folder and file -----

void TPreviewForm::edt_pathChange(TUlvekEdit* sender) {
  if (sender == edt_path) OutputFolder = edt_path->text().trimmed();
  else OutputFileName = edt_file->text().trimmed();
  ShowEditInStatus(sender);
}

// The status panel shows HTML, so the typed text is escaped: the "&" or "<" of a name would
// otherwise be read as markup.
void TPreviewForm::ShowEditInStatus(TUlvekEdit* sender) {
  const QString label = sender->LabelCaption() ? sender->LabelCaption()->text() : QString();
  SetStatusText(
      HTMLTagText((label + QStringLiteral(": ")).toStdString(), "b") + sender->text().trimmed().toHtmlEscaped(), 1);
}

// ----- logo and watermark -----

bool TPreviewForm::CheckLogoWaterMarkAvailable(TUlvekSVGButton* button) {
  // Both toggles need an image file and an engine report; if one is lacking, the user gets a
  // message and the caller lets the button up again.
  const QString file = button == btn_watermark ? Preview->WatermarkFile : Preview->LogoFile;
  if (!file.isEmpty() && IsEngineReport) return true;
  ShowError(Err_no_logo, {button->Caption(), Text(button == btn_watermark ? "btn_watermark" : "btn_logo", "t2")});
  return false;
}

// Down already holds the state the user wants when this runs. Invalidate follows because the logo
// changes the drawn pages.
void TPreviewForm::btn_logoClick() {
  TBusyGuard guard(Busy);
  if (!guard.Entered()) return;
  SettlePages();
  if (CheckLogoWaterMarkAvailable(btn_logo)) {
    ShowReportLogo(Preview, btn_logo->Down());
    Invalidate();
  } else {
    btn_logo->SetDown(false);
  }
}

void TPreviewForm::btn_watermarkClick() {
  TBusyGuard guard(Busy);
  if (!guard.Entered()) return;
  SettlePages();
  // the watermark shows in the outputs only
  if (CheckLogoWaterMarkAvailable(btn_watermark)) SetReportWatermark(Preview, btn_watermark->Down());
  else btn_watermark->SetDown(false);
}

// ----- exports -----

void TPreviewForm::ShowError(int code, const QStringList& parts) {
  EUlvekException e(parts, static_cast<TError>(code), GetAllData(), this);
  e.Log();
  e.Show();
}

// Answers true only when the caller may start its thread. By then ExportRunning is set, and the
// job's FinalFeedback is what clears it, so after true the caller must start a job that reports
// its end. On false the flag is left as it was.
bool TPreviewForm::beforeReport(const QString& extension) {
  SettlePages();
  // 1.
  if (ExportRunning) {
    // This check comes before the output members are touched: the running export still needs
    // OutputFolder, OutputFileName and ResultText for its final message.
    ShowError(Err_report_progress, {});
    return false;
  }
  bool ok = true;
  // 2.
  OutputFolder = IncludeTrailingDelimiter(OutputFolder);
  ResultText.clear();
  // From here on a failure sets ok to false instead of returning; the later checks look at ok
  // first, so the user sees one message and not a chain of them.
  if (OutputFolder.isEmpty() || !QDir().mkpath(OutputFolder)) {
    ShowError(Err_Directory, {WrappedPath(OutputFolder), QStringLiteral("beforeReport: Force Directory")});
    SafeSetFocus(edt_path);
    ok = false;
  }
  // One file per sheet: the name "Report", the sheet "List1" and ".pdf" give "Report List1.pdf".
  // Existing files are not asked about; one that is in use stops the export.
  if (btn_sfile->Down()) {
    // 3.
    const QString prefix = SafeFileName(OutputFileName, QChar('_')) + QChar(' ');
    for (int i = 0; ok && i < WorkbookSheetCount(Workbook); ++i) {
      const QString file = OutputFolder + prefix + WorkbookSheetName(Workbook, i) + extension;
      if (QFileInfo::exists(file) && !IsFileUnlocked(file)) {
        ShowError(Err_File_used, {WrappedPath(file), QStringLiteral("beforeReport: Delete File")});
        ok = false;
      }
    }
    SetWorkbookActiveSheet(Workbook, 0);
    ResultText = Text("filemsg").remove('#');
  } else {
    // 4.
    QString name = edt_file->text().trimmed();
    // An empty edit falls back to the report's own file name and then to a fresh GUID.
    if (name.isEmpty()) name = ReadReportInfo(Preview).OutputFileName.trimmed();
    if (name.isEmpty()) name = NewGUIDText();
    // made safe before any path is built: a "/" of the date never becomes a folder
    name = SafeFileName(name + extension, QChar('_'), OutputFolder);
    if (ok && QFileInfo::exists(OutputFolder + name)) {
      const QString alternative = UniqueFileName(OutputFolder, name);
      // Cancel returns before ExportRunning is set, so there is nothing to undo. Yes takes the
      // alternative name, and any other answer keeps the name and overwrites.
      switch (TSeam<IReportQuestions>::Get()->AskOverwrite(this, name, alternative)) {
        case mrDialogCancel: return false;
        case mrDialogYes:
          name = alternative;
          // The edit holds the name without its extension, since each export adds its own;
          // completeBaseName turns "a.b.pdf" into "a.b". An edit left empty stays empty, so the
          // next export falls back to the report's name again.
          if (!edt_file->text().trimmed().isEmpty()) edt_file->setText(QFileInfo(alternative).completeBaseName());
          break;
        default: break;  // overwritten
      }
    }
    // Must come after the setText above: that runs edt_pathChange, which puts the name without
    // extension into OutputFileName.
    OutputFileName = name;
    const QString file = OutputFolder + name;
    if (ok && QFileInfo::exists(file) && !IsFileUnlocked(file)) {
      ShowError(Err_File_used, {WrappedPath(file), QStringLiteral("beforeReport: Delete File")});
      ok = false;
    }
    ResultText = Text("filemsg").replace('#', name) + QStringLiteral(" [") + file + QStringLiteral("]");
  }
  // 5.
  if (!ok) return false;
  ExportRunning = true;
  Printing = false;
  lastExtension_ = extension;
  // Remembered for ExportedTarget, as the toggle can be changed while the export runs.
  lastFilePerSheet_ = btn_sfile->Down();
  StartProgressPanel();
  prepareExportOptions();
  return true;
}

// Turns status panel 0 into an empty progress bar that ends at the right edge of Splitter1, where
// the left column stops. FinalFeedback turns it back into a text panel.
void TPreviewForm::StartProgressPanel() {
  PanelPrinting->hide();
  if (TUlvekStatusBar* bar = StatusBar()) {
    if (TLabelPanel* p = bar->GetPanel(0)) {
      p->SetTyp(TLabelPanelTyp::lptProgress);
      p->resize(Splitter1->x() + Splitter1->width(), p->height());
      if (p->Progress()) p->Progress()->SetPosition(0);
      Realign(bar);
    }
  }
}

// Builds a fresh options object, so no value of an earlier export survives in Preview->Options. A
// logo or watermark switched off goes in as an empty path.
void TPreviewForm::prepareExportOptions() {
  TPreviewOptions o;
  o.OutputFile = OutputFolder + OutputFileName;
  o.SheetFilePrefix = btn_sfile->Down() ? SafeFileName(OutputFileName, QChar('_')) + QChar(' ') : QString();
  const TPreviewReportInfo info = ReadReportInfo(Preview);
  o.WatermarkFile = info.UseWatermark ? Preview->WatermarkFile : QString();
  o.LogoFile = info.HasLogo ? Preview->LogoFile : QString();
  o.PageWord = info.PageText;
  o.OfWord = info.OfText;
  o.ExportMode = uint8_t(info.ExportMode);
  o.ExportValue = info.ExportValue;
  o.FilePerSheet = btn_sfile->Down();
  o.CancelMessage = Text("cancelmsg");
  o.Title = Preview->Title;
  o.Subtitle = Preview->Subtitle;
  // The form owns its threads through smart pointers, so a thread must not delete itself.
  o.FreeOnTerminate = false;
  Preview->Options = o;
}

// Has to follow prepareExportOptions, which replaces the options whole. The placeholder code reads
// one object and fills another, hence the copy; RestoreFilePlaceholder in FinalFeedback is the
// counterpart.
void TPreviewForm::FillFilePlaceholders() {
  TPreviewOptions filled = Preview->Options;
  TSeam<IFilePlaceholders>::Get()->ReplaceFilePlaceholder(Workbook, Preview->Options, filled);
  Preview->Options = filled;
}

// The sender decides only the extension; the checks, the placeholders and the thread are the same
// for all four buttons.
void TPreviewForm::btn_excel0Click(TUlvekSVGButton* sender) {
  TBusyGuard guard(Busy);
  if (!guard.Entered()) return;
  const QString extension = sender == btn_json   ? QStringLiteral(".json")
                            : sender == btn_xml  ? QStringLiteral(".xml")
                            : sender == btn_txt0 ? QStringLiteral(".txt")
                                                 : QStringLiteral(".xlsx");
  if (!beforeReport(extension)) return;
  // Freeing the last thread waits for it to end, so it is gone before the placeholders are filled
  // in.
  excelThread_.reset();
  FillFilePlaceholders();
  excelThread_ = std::make_unique<TExcelThread>(
      Workbook, Preview->Options, [this](int p, const QString& t) { ProgressFeedback(p, t); },
      [this](bool s, const QString& t) { FinalFeedback(s, t); });
  excelThread_->start();
}

// Each kind of export keeps its own thread object until its next run; ExportRunning keeps two from
// working at once.
void TPreviewForm::btn_pdf0Click() {
  TBusyGuard guard(Busy);
  if (!guard.Entered()) return;
  if (!beforeReport(QStringLiteral(".pdf"))) return;
  pdfThread_.reset();
  FillFilePlaceholders();
  pdfThread_ = std::make_unique<TPdfThread>(
      Workbook, Preview->Options, [this](int p, const QString& t) { ProgressFeedback(p, t); },
      [this](bool s, const QString& t) { FinalFeedback(s, t); });
  pdfThread_->start();
}

void TPreviewForm::btn_html0Click() {
  TBusyGuard guard(Busy);
  if (!guard.Entered()) return;
  if (!beforeReport(QStringLiteral(".html"))) return;
  htmlThread_.reset();
  FillFilePlaceholders();
  htmlThread_ = std::make_unique<THTMLThread>(
      Workbook, Preview->Options, [this](int p, const QString& t) { ProgressFeedback(p, t); },
      [this](bool s, const QString& t) { FinalFeedback(s, t); });
  htmlThread_->start();
}

// Prints through a thread as the exports do, but without beforeReport, since no folder or file
// name has to be checked; the test for a running job is therefore repeated here.
void TPreviewForm::btn_printer0Click() {
  TBusyGuard guard(Busy);
  if (!guard.Entered()) return;
  SettlePages();
  if (ExportRunning) {
    ShowError(Err_report_progress, {});
    return;
  }
  // Both flags are set before the dialog opens, so they must be cleared if it is cancelled.
  // Printing makes FinalFeedback leave out the open button.
  Printing = ExportRunning = true;
  prepareExportOptions();
  ResultText = Text("prnmsg");
  const int sheets = WorkbookSheetCount(Workbook);
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  TPrintRange range;
  // A workbook without sheets ends here with no dialog, because its page limits would be 1 to 0.
  if (sheets == 0 || !TSeam<IReportQuestions>::Get()->ChoosePrint(this, *printer, sheets, range)) {
    Printing = ExportRunning = false;
    return;
  }
  printingThread_.reset();
  StartProgressPanel();
  FillFilePlaceholders();
  printingThread_ = std::make_unique<TPrintingThread>(
      Workbook, range.FirstSheet, range.LastSheet, Preview->Options,
      [this](int p, const QString& t) { ProgressFeedback(p, t); },
      [this](bool s, const QString& t) { FinalFeedback(s, t); }, std::move(printer));
  printingThread_->start();
}

// ----- feedback -----

void TPreviewForm::ProgressFeedback(int percent, const QString& text) {
  if (TUlvekStatusBar* bar = StatusBar())
    if (TLabelPanel* p = bar->GetPanel(0); p && p->Progress()) {
      p->SetTyp(TLabelPanelTyp::lptProgress);
      p->Progress()->SetPosition(percent);
    }
  SetStatusText(text, 1);
}

// Takes the result of a job, good or bad. The order counts: the panel is shown and aligned before
// the caption is fitted to it, and the placeholders are restored before ExportRunning lets a new
// job in.
void TPreviewForm::FinalFeedback(bool success, const QString& text) {
  if (TUlvekStatusBar* bar = StatusBar())
    if (TLabelPanel* p = bar->GetPanel(0)) {
      if (p->Progress()) p->Progress()->SetPosition(0);
      p->SetTyp(TLabelPanelTyp::lptHTML);
    }
  SetStatusText(QString(), 1);
  // the panel takes its place in the window as it is now (it may have been
  // resized while the panel was hidden) before its caption is cut to it
  PanelPrinting->show();
  PanelPrinting->raise();
  // A print leaves no file to open. The button's visibility also enters the room that
  // FinalPrintCaption counts, so it is settled first.
  btn_openfile->setVisible(success && !Printing);
  // what the export wrote may be opened wherever the user put it
  if (success && !Printing) RememberWrittenFile(ExportedTarget());
  Realign(Panel2);
  if (success) {
    FinalPrintCaption(ResultText);
  } else {
    SetStatusText(text, 1);
    PanelPrinting->SetCaption(text);
    PanelPrinting->setToolTip(text);
  }
  TSeam<IFilePlaceholders>::Get()->RestoreFilePlaceholder(Workbook, Preview->Options);
  ExportRunning = false;
  // the export that held an older workbook has ended
  retired_.clear();
  // a per-sheet export or a print leaves sheet 1 active
  if (Workbook && !chck_allsheets->Checked() && lbSheets->currentRow() != WorkbookActiveSheet(Workbook)) {
    // The signal is blocked so that lbSheetsClick does not set the sheet again; the repaint it
    // would have caused is asked for directly.
    const QSignalBlocker block(lbSheets);
    lbSheets->setCurrentRow(WorkbookActiveSheet(Workbook));
    Invalidate();
  }
}

// Cuts the message to the free width of the result panel and leaves the full text in the tooltip.
// With a panel of 600 pixels, a close button of 30 and an open button of 110, the room is 600 - 60
// - 84 - 110 = 346 pixels; without the open button it is 456.
void TPreviewForm::FinalPrintCaption(const QString& text) {
  const QFontMetrics metrics(PanelPrinting->font());
  const int room = PanelPrinting->width() - 2 * btn_filterclose->width() - 84 -
                   (btn_openfile->isVisibleTo(PanelPrinting) ? btn_openfile->width() : 0);
  QString caption;
  int i = 0;
  for (; i < text.size(); ++i) {
    if (metrics.horizontalAdvance(caption + text[i]) >= room) break;
    caption += text[i];
  }
  if (i < text.size()) {
    // Four characters give way to the four of " ...". A shorter caption is emptied, since chop
    // takes at most its length.
    caption.chop(std::min<qsizetype>(4, caption.size()));
    caption += QStringLiteral(" ...");
  }
  PanelPrinting->SetCaption(caption);
  PanelPrinting->setToolTip(text);
}

// Names what the open button opens: the folder after an XML, JSON or per-sheet export, otherwise
// the file itself.
QString TPreviewForm::ExportedTarget() const {
  const TPreviewOutput kind = GetReportTypefromFileName(OutputFileName);
  if (kind == TPreviewOutput::pfXML || kind == TPreviewOutput::pfJson || lastFilePerSheet_) return OutputFolder;
  return OutputFolder + OutputFileName;
}

void TPreviewForm::btn_openfileClick() { ExecuteFileOrSay(ExportedTarget(), GetAllData(), this); }

void TPreviewForm::ClosePanelButtonClick() {
  PanelPrinting->hide();
  SetStatusText(QString(), 1);
  Realign(Panel2);
}

// ----- edit report -----

void TPreviewForm::btn_edtreportpClick() {
  // The first click creates the folder watcher, and later clicks reuse it through Reopen. It is
  // given target_, whose messages arrive in HandleMessage.
  TBusyGuard guard(Busy);
  if (!guard.Entered()) return;
  SettlePages();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString why;
  try {
    if (folderWatch_) folderWatch_->Reopen(*Preview);
    else folderWatch_ = std::make_unique<TUlvekPreviewFolderThread>(target_, *Preview);
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
  }
  QApplication::restoreOverrideCursor();
  // An exception's text wins over the watcher's own error; if there is neither, the message goes
  // out without a part.
  if (why.isEmpty() && folderWatch_) why = folderWatch_->WatchError();
  if (!folderWatch_ || !folderWatch_->Active())
    ShowError(Err_OLE_Excel, why.isEmpty() ? QStringList{} : QStringList{why});
}

// Ignores other messages and answers 0 in every case. The decoded info is copied into the timer's
// lambda, as this call is over when the timer fires, and the timer is tied to the form.
int64_t TPreviewForm::HandleMessage(const TWindowMessage& message) {
  if (message.Msg != WM_WORKBOOK_CHANGED) return 0;
  TThreadProgressInfo info;
  if (DecodeProgressMessage(message, info)) {
    // the spreadsheet program finishes writing first
    QTimer::singleShot(kReloadDelayMs, this, [this, info] { OnExcelChange(info); });
  }
  return 0;
}

// When the workbook was closed, the file named in the message is deleted; when it was saved, that
// file replaces the current workbook; other states do nothing.
void TPreviewForm::OnExcelChange(const TThreadProgressInfo& info) {
  SettlePages();
  const QString file = QString::fromStdString(info.Text);
  if (info.State == kWorkbookClosed) {
    QFile::remove(file);
    return;
  }
  if (info.State != kWorkbookSaved) return;
  QString error;
  // Holds the old workbook to the end of this method, so that the document does not point to a
  // freed one before SetWorkbook below.
  std::shared_ptr<TWorkbook> previous;
  if (!ReloadReportWorkbook(Preview, file, error, previous)) {
    // the preview keeps its workbook
    ShowError(Err_Unable_Read_File, {file, error});
    return;
  }
  // a running export finishes on the workbook it started with
  if (ExportRunning) retired_.push_back(std::move(previous));
  Workbook = Preview->GetWorkbook();
  FillSheetList();
  MainPreview->Document()->SetWorkbook(Workbook);
}

void TPreviewForm::FillSheetList() {
  // Without the blocker clear and setCurrentRow would call lbSheetsClick, which changes the active
  // sheet while the list is being rebuilt.
  const QSignalBlocker block(lbSheets);
  lbSheets->clear();
  for (int i = 0; i < WorkbookSheetCount(Workbook); ++i) lbSheets->addItem(WorkbookSheetName(Workbook, i));
  lbSheets->setCurrentRow(WorkbookActiveSheet(Workbook));
}

// ----- keys, mouse and window -----

bool TPreviewForm::FormKeyPress(QKeyEvent* e) {
  if (e->key() != Qt::Key_Escape) return false;
  close();
  return true;  // consumed
}

bool TPreviewForm::FormKeyDown(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1 && !(e->modifiers() & Qt::ControlModifier)) {
    HelpButtonClick();
    return true;
  }
  return false;
}

void TPreviewForm::keyPressEvent(QKeyEvent* e) {
  if (FormKeyDown(e) || FormKeyPress(e)) e->accept();
  else TUlvekAppForm::keyPressEvent(e);
}

// Hovering is enough to give the page view the focus, so keys go to it without a click. This also
// takes the focus out of an edit, whose FocusOut then clears status panel 1.
void TPreviewForm::MainPreviewMouseMove() {
  SyncZoomTrack();
  ClearStatusPanels({0}, true);
  if (!MainPreview->hasFocus()) SafeSetFocus(MainPreview);
}

void TPreviewForm::ThumbsMouseMove() {
  if (!Thumbs->hasFocus()) SafeSetFocus(Thumbs);
}

// Qt counts 120 units for one notch of a usual wheel: a delta of 240 gives 2 notches and scrolls
// by -2 steps. Returning true consumes the event, so Thumbs does not scroll a second time.
bool TPreviewForm::ThumbsMouseWheel(QWheelEvent* e) {
  const int notches = e->angleDelta().y() / 120;
  // down for a negative delta, up for a positive one
  Thumbs->ScrollBy(-notches * TPreviewThumbnails::kWheelStep);
  return true;
}

// Serves wheel events that reach the form itself; those of the thumbnails' viewport are already
// taken in eventFilter.
bool TPreviewForm::FormMouseWheel(QWheelEvent* e) { return IsMouseOverControl(Thumbs) && ThumbsMouseWheel(e); }

void TPreviewForm::PanelBottomMouseMove() { ClearStatusPanels({0}, true); }

void TPreviewForm::edt_pathEnter(TUlvekEdit* sender) { ShowEditInStatus(sender); }

void TPreviewForm::edt_pathExit() { SetStatusText(QString(), 1); }

bool TPreviewForm::edt_pathKeyPress(QKeyEvent*) {
  // the folder edit itself turns Space into its folder choice
  return false;
}

// Sends the events of the watched edits, viewports and panels to their handlers. Moves and focus
// changes are only observed and go on to the control; a wheel turn over the thumbnails is
// consumed.
bool TPreviewForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == edt_path || watched == edt_file) {
    if (type == QEvent::FocusIn) edt_pathEnter(static_cast<TUlvekEdit*>(watched));
    else if (type == QEvent::FocusOut) edt_pathExit();
    else if (type == QEvent::KeyPress && watched == edt_path && edt_pathKeyPress(static_cast<QKeyEvent*>(event)))
      return true;
  } else if (watched == MainPreview->viewport()) {
    if (type == QEvent::MouseMove) MainPreviewMouseMove();
  } else if (watched == Thumbs->viewport()) {
    if (type == QEvent::MouseMove) ThumbsMouseMove();
    else if (type == QEvent::Wheel) return ThumbsMouseWheel(static_cast<QWheelEvent*>(event));
  } else if (type == QEvent::MouseMove) {
    PanelBottomMouseMove();
  }
  return TUlvekAppForm::eventFilter(watched, event);
}

// Escape closes the window on the key press, so the key may still be held at this point.
void TPreviewForm::FormClose() { TStaticActions::WaitEscapeReleased(); }

void TPreviewForm::closeEvent(QCloseEvent* e) {
  FormClose();
  TUlvekAppForm::closeEvent(e);
}

void TPreviewForm::resizeEvent(QResizeEvent* e) {
  TUlvekAppForm::resizeEvent(e);
  // A resize changes the zoom while an autofit is on, and the slider has to follow.
  SyncZoomTrack();
}

void TPreviewForm::wheelEvent(QWheelEvent* e) {
  if (FormMouseWheel(e)) e->accept();
  else TUlvekAppForm::wheelEvent(e);
}

}  // namespace ulvek
