#pragma once
// TPreviewForm: the modal window in which a finished report is looked at
// and sent out. It shows the report workbook page by page with thumbnails
// and zoom, lets the user choose the output folder and file, switch the
// company logo and the watermark, and start one of seven outputs (XLSX,
// PDF, HTML, XML, JSON, text, printer), each in its export thread with
// progress in the status bar and a result panel with an "open" button. The
// edit-report button hands a copy of the workbook to the desktop
// spreadsheet program and reloads the preview each time the copy is saved.
//
// Callers open it over a preview whose report has been run:
//
//   TPreviewForm form(DialogMainForm(), preview);  // the preview is not taken over
//   form.ShowModal();
//   // free the window first, then the preview
//
// Exports run on snapshots of the workbook (see ExportThreads.h), so the
// sheet list, the logo button and the edit-report reload stay usable while
// an export runs.

#include <QString>
#include <memory>
#include <vector>

#include "controls/UlvekAppForm.h"
#include "data/files/PreviewOutput.h"
#include "platform/Messages.h"

class QListWidget;
class QPrinter;

namespace ulvek {

class TExcelThread;
class THTMLThread;
class TLabelPanel;
class TPagePreviewer;
class TPdfThread;
class TPreview;
class TPreviewDocument;
class TPreviewThumbnails;
class TPrintingThread;
class TSQLUlvekTableDB;
class TUlvekCheckBox;
class TUlvekEdit;
class TUlvekPanel;
class TUlvekPreviewFolderThread;
class TUlvekSlider;
class TUlvekSVGButton;
class TWorkbook;
struct TThreadProgressInfo;

class TPreviewForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  // The window over a preview whose report has been run; the preview stays
  // the caller's and must outlive the window.
  TPreviewForm(QWidget* owner, TPreview* preview);
  ~TPreviewForm() override;

  // Shows or hides the edit-report button (shown from creation).
  void SetEditable(bool editable);
  bool Editable() const { return editable_; }

  // --- controls ---
  TLabelPanel* PanelTop = nullptr;
  QWidget* Panel1 = nullptr;
  QWidget* pn_sheets = nullptr;
  QWidget* PanelSheets = nullptr;
  QListWidget* lbSheets = nullptr;
  QWidget* Panel3 = nullptr;
  TUlvekCheckBox* chck_allsheets = nullptr;
  QWidget* Panel5 = nullptr;
  QWidget* pn_thumb = nullptr;
  TPreviewThumbnails* Thumbs = nullptr;
  QWidget* Panel2 = nullptr;
  TPagePreviewer* MainPreview = nullptr;
  TLabelPanel* PanelPrinting = nullptr;
  TUlvekSVGButton* btn_openfile = nullptr;
  TUlvekSVGButton* btn_filterclose = nullptr;
  TUlvekPanel* UlvekPanel = nullptr;
  TLabelPanel* LabelPanel1 = nullptr;
  TUlvekSVGButton* btn_logo = nullptr;
  TUlvekSVGButton* btn_watermark = nullptr;
  TUlvekSVGButton* btn_sfile = nullptr;
  TLabelPanel* pnl_right = nullptr;
  TUlvekSVGButton* btn_edtreportp = nullptr;
  TLabelPanel* pnl_zoom = nullptr;
  TUlvekSVGButton* btn_fitpage = nullptr;
  TUlvekSVGButton* btn_fitwidth = nullptr;
  TUlvekSVGButton* btn_fitheight = nullptr;
  TUlvekSlider* ZoomTrack = nullptr;
  TLabelPanel* pnl_output = nullptr;
  TUlvekEdit* edt_path = nullptr;
  TUlvekEdit* edt_file = nullptr;
  TUlvekPanel* PanelBottom = nullptr;
  TUlvekSVGButton* btn_printer0 = nullptr;
  TUlvekSVGButton* btn_excel0 = nullptr;
  TUlvekSVGButton* btn_pdf0 = nullptr;
  TUlvekSVGButton* btn_json = nullptr;
  TUlvekSVGButton* btn_xml = nullptr;
  TUlvekSVGButton* btn_html0 = nullptr;
  TUlvekSVGButton* btn_txt0 = nullptr;
  TUlvekSVGButton* btn_close = nullptr;
  QWidget* splitreport = nullptr;
  QWidget* Splitter1 = nullptr;
  QWidget* Splitter2 = nullptr;
  QWidget* PanelDelim = nullptr;

  // --- state ---
  TPreview* Preview;
  // Preview is the engine's report (other previews have no logo,
  // watermark or reload).
  bool IsEngineReport = false;
  TWorkbook* Workbook = nullptr;
  QString OutputFolder;
  QString OutputFileName;
  QString ResultText;
  bool Busy = false;
  bool ExportRunning = false;
  bool Printing = false;

  // The message target of the window (the folder watch posts to it).
  const TMessageTargetPtr& MessageTarget() const { return target_; }
  // The running or last export thread of each kind (none before the first).
  TExcelThread* ExcelThread() const { return excelThread_.get(); }
  TPdfThread* PdfThread() const { return pdfThread_.get(); }
  THTMLThread* HtmlThread() const { return htmlThread_.get(); }
  TPrintingThread* PrintingThread() const { return printingThread_.get(); }
  TUlvekPreviewFolderThread* FolderWatch() const { return folderWatch_.get(); }

  // --- what the window does ---
  // The translated text of one of the window's keys ("t", "h" or "t2").
  QString Text(const char* key, const char* field = "t") const;
  // Checks and completes the output of an export with that extension;
  // false when it must not start (the reason has been shown).
  bool beforeReport(const QString& extension);
  // Fresh export options in the preview from the window's choices.
  void prepareExportOptions();
  void ProgressFeedback(int percent, const QString& text);
  void FinalFeedback(bool success, const QString& text);
  // The result panel's caption: the text, cut with " ..." to the panel.
  void FinalPrintCaption(const QString& text);
  // The message of the folder watch: 3 the copy was saved (reload), 4 the
  // editing ended (the copy is deleted).
  void OnExcelChange(const TThreadProgressInfo& info);

  // The output kind of a file name by its extension (compared exactly);
  // anything unknown counts as HTML.
  static TPreviewOutput GetReportTypefromFileName(const QString& fileName);
  // A blank and today's date in the short date format, "." turned into "/".
  static QString getDate();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  // Starts cutting the report's pages on the render thread, while the
  // window builds its controls.
  void CutPagesAhead();
  void BuildControls();
  void FormCreate();
  // Shows the file edit in the status bar once the first page is painted.
  void ShowFileEditAfterFirstPage();
  void FormDestroy();
  void Invalidate();
  // Waits for the page drawn ahead at the opening: the workbook it reads
  // must not change under it.
  void SettlePages();
  void FillSheetList();
  void SyncZoomTrack();
  void lbSheetsClick();
  void chck_allsheetsClick();
  void btn_fitpageClick(TUlvekSVGButton* sender);
  void ZoomTrackPositionChange(int position);
  void edt_pathChange(TUlvekEdit* sender);
  void ShowEditInStatus(TUlvekEdit* sender);
  bool CheckLogoWaterMarkAvailable(TUlvekSVGButton* button);
  void btn_logoClick();
  void btn_watermarkClick();
  void btn_excel0Click(TUlvekSVGButton* sender);
  void btn_pdf0Click();
  void btn_html0Click();
  void btn_printer0Click();
  void btn_openfileClick();
  // What the open button opens after an export: the file, or its folder for
  // XML, JSON and a file per sheet.
  QString ExportedTarget() const;
  void btn_edtreportpClick();
  void ClosePanelButtonClick();
  // Keys, mouse and the edits, as the window's controls report them.
  bool FormKeyDown(QKeyEvent* e);
  bool FormKeyPress(QKeyEvent* e);
  void FormClose();
  bool FormMouseWheel(QWheelEvent* e);
  void MainPreviewMouseMove();
  void ThumbsMouseMove();
  bool ThumbsMouseWheel(QWheelEvent* e);
  void PanelBottomMouseMove();
  void edt_pathEnter(TUlvekEdit* sender);
  void edt_pathExit();
  bool edt_pathKeyPress(QKeyEvent* e);
  // Starts the progress bar in status panel 0 and hides the result panel.
  void StartProgressPanel();
  // Fills the "#file#" placeholders of the workbook before a thread starts.
  void FillFilePlaceholders();
  void ShowError(int code, const QStringList& parts);
  int64_t HandleMessage(const TWindowMessage& message);

  TPreviewDocument* document_ = nullptr;  // the pages the views show
  bool editable_ = true;
  bool zoomSync_ = false;  // the slider is being set by the window
  QString lastExtension_;  // of the last export started
  bool lastFilePerSheet_ = false;
  std::unique_ptr<TSQLUlvekTableDB> translations_;
  TMessageTargetPtr target_;
  std::unique_ptr<TExcelThread> excelThread_;
  std::unique_ptr<TPdfThread> pdfThread_;
  std::unique_ptr<THTMLThread> htmlThread_;
  std::unique_ptr<TPrintingThread> printingThread_;
  std::unique_ptr<TUlvekPreviewFolderThread> folderWatch_;
  // Workbooks replaced by a reload while an export ran; the export's end
  // touches the one it started on, so they live until then.
  std::vector<std::shared_ptr<TWorkbook>> retired_;
};

}  // namespace ulvek
