/*
 * Exports a workbook as HTML, PDF, XLSX or text on a worker thread, which works on a clone made at
 * construction. The worker reaches the main thread in two ways: posted jobs it does not wait for,
 * such as progress, and one pending job it blocks on, used for the end of the run. A main thread
 * timer drains both, guarded by jobLock_. run() calls the derived Execute and passes any exception
 * on to DoTerminate as text. Derived destructors call WaitForEnd themselves, because Execute uses
 * members that are gone once the base destructor runs.
 */
#include "reports/export/ExportThreads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cmath>

#include "reports/export/ExportError.h"
#include "reports/export/HtmlExporter.h"
#include "reports/export/PdfExport.h"
#include "reports/export/TextExport.h"
#include "reports/export/WorkbookPageUtils.h"
#include "reports/workbook/Workbook.h"
#include "reports/workbook/Xlsx.h"

namespace ulvek {

namespace {

constexpr int kPumpInterval = 10;  // ms

bool OnMainThread() {
  // Without an application every thread counts as the main one, so callbacks run directly where
  // they are raised.
  return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

// OutputFile contributes only its folder: /out/list.pdf with prefix "p_", sheet "A" and ".pdf"
// gives /out/p_A.pdf.
QString PerSheetFileName(const TPreviewOptions& options, const QString& sheetName, const QString& extension) {
  return QFileInfo(options.OutputFile).absolutePath() + QDir::separator() + options.SheetFilePrefix + sheetName +
         extension;
}

// A job the thread hands to the main thread: run once, by whichever comes
// first, the queued call or the destructor waiting for the thread.
struct TProgressThread::TMainJob {
  std::function<void()> Job;
  std::mutex Lock;
  std::condition_variable Done;
  bool Started = false, Finished = false;
  void Run() {
    {
      std::lock_guard<std::mutex> guard(Lock);
      // A second caller returns at once, perhaps while the job is still running; only Wait
      // guarantees that it has finished.
      if (Started) return;
      Started = true;
    }
    // Runs outside the lock: a callback that spins an event loop can get back here through Pump,
    // and would block itself if the lock were held.
    Job();
    std::lock_guard<std::mutex> guard(Lock);
    Finished = true;
    Done.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> guard(Lock);
    // The condition also covers a job that finished before the wait began.
    Done.wait(guard, [this] { return Finished; });
  }
};

// The clone is made on the calling thread, so later edits to the workbook do not reach the export.
// live_ is used again in DoTerminate and must still exist then. A null workbook is accepted here
// and reported as an error by run().
TProgressThread::TProgressThread(TWorkbook* workbook, const TPreviewOptions& options, TProgressCallback progress,
                                 TFinalCallback final)
    : progress_(std::move(progress)),
      final_(std::move(final)),
      live_(workbook),
      snapshot_(workbook ? workbook->Clone() : nullptr),
      options_(options) {
  // Without an application (or off the main thread) the callbacks run where
  // they are called.
  if (QCoreApplication::instance() && OnMainThread()) {
    // A timer fires in the thread it belongs to, so creating it here makes Pump run on the main
    // thread.
    pump_ = new QTimer();
    pump_->setInterval(kPumpInterval);
    QObject::connect(pump_, &QTimer::timeout, pump_, [this] { Pump(); });
    pump_->start();
  }
  if (progress_) progress_(1, options_.PageWord + QStringLiteral(" 1 ") + options_.OfWord + QStringLiteral(" ..."));
}

TProgressThread::~TProgressThread() {
  WaitForEnd();
  // Only after the thread has ended, since the worker checks pump_ to decide how to hand over its
  // jobs.
  delete pump_;
}

void TProgressThread::Pump() {
  std::vector<std::function<void()>> jobs;
  std::shared_ptr<TMainJob> pending;
  {
    // The jobs are taken out under the lock but run without it, so the worker can go on posting
    // meanwhile.
    std::lock_guard<std::mutex> guard(jobLock_);
    jobs.swap(posted_);
    pending = pendingJob_;
  }
  // Posted jobs come first, so progress queued before the end is shown before the final callback.
  for (auto& job : jobs) job();
  if (pending) pending->Run();
}

void TProgressThread::PostToMainThread(std::function<void()> job) {
  if (OnMainThread() || !pump_) {
    job();
    return;
  }
  std::lock_guard<std::mutex> guard(jobLock_);
  posted_.push_back(std::move(job));
}

void TProgressThread::WaitForEnd() {
  // A thread cannot wait for itself, so a call from the worker returns at once.
  if (!isRunning() || QThread::currentThread() == this) return;
  if (!OnMainThread()) {
    wait();
    return;
  }
  // A plain wait would deadlock: the worker may be blocked in RunOnMainThread until this very
  // thread runs its job. So the wait is cut into 5 ms slices, with the pending job run in between.
  while (!wait(5)) {
    std::shared_ptr<TMainJob> job;
    {
      std::lock_guard<std::mutex> guard(jobLock_);
      job = pendingJob_;
    }
    if (job) job->Run();
  }
  // Progress still queued is of no use to a thread that is going away.
  std::lock_guard<std::mutex> guard(jobLock_);
  posted_.clear();
}

void TProgressThread::Terminate() {
  // The flag must be set before TerminatedSet. If Execute has not registered its exporter yet,
  // TerminatedSet finds none, but Execute checks the flag right after registering; so a cancel
  // takes effect in either order.
  cancelled_.store(true);
  TerminatedSet();
}

int TProgressThread::PagePercent(int page, int pages) {
  // Page 1 of 3 gives 33; a document without pages counts as complete.
  return pages == 0 ? 100 : int(std::lround(page * 100.0 / pages));
}

QString TProgressThread::PageText(int page, int pages) const {
  return options_.PageWord + QLatin1Char(' ') + QString::number(page) + QLatin1Char(' ') + options_.OfWord +
         QLatin1Char(' ') + QString::number(pages);
}

void TProgressThread::ShowProgress(int percent, const QString& text) {
  if (!progress_) return;
  PostToMainThread([this, percent, text] { progress_(percent, text); });
}

// Blocks the worker until the job is done. There is a single pending slot, so only the worker may
// call this, one job at a time.
void TProgressThread::RunOnMainThread(const std::function<void()>& job) {
  if (OnMainThread() || !pump_) {
    job();
    return;
  }
  auto pending = std::make_shared<TMainJob>();
  pending->Job = job;
  {
    std::lock_guard<std::mutex> guard(jobLock_);
    pendingJob_ = pending;
  }
  // The wait also keeps the caller's locals alive, which DoTerminate's job captures by reference.
  pending->Wait();
  std::lock_guard<std::mutex> guard(jobLock_);
  pendingJob_.reset();
}

void TProgressThread::run() {
  bool failed = false;
  QString error;
  try {
    if (!snapshot_) throw EExportFailed(options_.OutputFile + QStringLiteral(": there is no workbook to export"));
    // A cancel before the start skips the export, but DoTerminate still reports the end.
    if (!cancelled_.load()) Execute();
  } catch (const EExportFailed& e) {
    failed = true;
    error = e.Message;
  } catch (const std::exception& e) {
    failed = true;
    error = QString::fromUtf8(e.what());
  } catch (...) {
    failed = true;
    error = QStringLiteral("Unexpected error: unknown exception");
  }
  DoTerminate(failed, error);
}

void TProgressThread::DoTerminate(bool failed, const QString& error) {
  RunOnMainThread([&] {
    OnTerminate();
    bool success = !cancelled_.load();
    QString text;
    if (failed) {
      success = false;
      text = error;
    }
    // The cancel message replaces an error text, as a stopped exporter may itself have ended with
    // an exception.
    if (cancelled_.load()) text = options_.CancelMessage;
    if (success) {
      text = options_.OutputFile;
      // The live workbook may be touched here because this job runs on the main thread.
      if (live_ && LeavesFirstSheetActive() && live_->SheetCount() > 0) live_->ActiveSheet = 0;
    }
    if (final_) final_(success, text);
    // Deletion is left to the event loop, since this job is still using the object and run() has
    // not returned yet.
    if (options_.FreeOnTerminate) deleteLater();
  });
}

// --- HTML ---

THTMLThread::THTMLThread(TWorkbook* workbook, const TPreviewOptions& options, TProgressCallback progress,
                         TFinalCallback final)
    : TProgressThread(workbook, options, std::move(progress), std::move(final)),
      sheetCount_(workbook ? workbook->SheetCount() : 0) {
  if (HasProgress()) {
    timer_ = new QTimer();
    timer_->setInterval(kTimerInterval);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { TimerTick(); });
  }
}

THTMLThread::~THTMLThread() {
  WaitForEnd();
  FreeTimer();
}

void THTMLThread::FreeTimer() {
  delete timer_;
  timer_ = nullptr;
}

void THTMLThread::TimerTick() {
  int sheet = 0;
  {
    // exporter_ points to a local of Execute. Holding the lock keeps it from going away between
    // the test and the call.
    std::lock_guard<std::mutex> guard(lock_);
    if (exporter_) sheet = exporter_->CurrentSheet();
  }
  sheet = std::max(sheet, 1);
  // A single sheet offers no measure of progress, so the bar just counts from 1 to 100 and starts
  // over. Otherwise sheet 2 of 4 gives 50.
  if (sheetCount_ < 2) {
    lastPercent_ = lastPercent_ >= 100 ? 1 : lastPercent_ + 1;
  } else {
    lastPercent_ = int(std::lround(sheet * 100.0 / sheetCount_));
  }
  ShowProgress(lastPercent_, PageText(sheet, sheetCount_));
}

void THTMLThread::TerminatedSet() {
  std::lock_guard<std::mutex> guard(lock_);
  if (exporter_) exporter_->Cancel();
}

void THTMLThread::Execute() {
  // A timer can only be started and stopped from its own thread, so both are posted.
  if (timer_) PostToMainThread([this] { timer_->start(); });
  struct TTimerStop {
    THTMLThread* Thread;
    // A destructor stops the timer on every way out, exceptions included.
    ~TTimerStop() {
      if (Thread->timer_)
        Thread->PostToMainThread([t = Thread] {
          // Tested again because the job runs later, when the timer may already be deleted.
          if (t->timer_) t->timer_->stop();
        });
    }
  } stop{this};
  THTMLExporter exporter(Snapshot(), Options());
  {
    std::lock_guard<std::mutex> guard(lock_);
    exporter_ = &exporter;
    if (Cancelled()) exporter.Cancel();
  }
  // Declared after the exporter and therefore destroyed before it, so exporter_ is never left
  // pointing to a dead object.
  struct TRelease {
    THTMLThread* Thread;
    ~TRelease() {
      std::lock_guard<std::mutex> guard(Thread->lock_);
      Thread->exporter_ = nullptr;
    }
  } release{this};
  exporter.Export();
}

// --- PDF ---

TPdfThread::~TPdfThread() { WaitForEnd(); }

void TPdfThread::TerminatedSet() {
  std::lock_guard<std::mutex> guard(lock_);
  if (export_) export_->Cancel();
}

void TPdfThread::DrawWatermark(QPainter& painter, const TPdfPage& page) {
  // The picture is stretched to the whole page, whatever its proportions.
  painter.drawImage(QRectF(QPointF(0, 0), page.Size), watermark_);
}

void TPdfThread::PdfProgress(int page, int pages) { ShowProgress(PagePercent(page, pages), PageText(page, pages)); }

void TPdfThread::Execute() {
  TWorkbook& wb = Snapshot();
  TRenderOptions render;
  TPdfExport pdf(wb, render);
  pdf.AllowOverwritingFiles = true;
  pdf.BookmarkName = QStringLiteral("BookMark");
  pdf.OnProgress = [this](int page, int pages) { PdfProgress(page, pages); };
  if (!Options().WatermarkFile.isEmpty()) {
    // A picture that cannot be read gives a PDF without watermark.
    watermark_ = QImage(Options().WatermarkFile);
    if (!watermark_.isNull()) pdf.OnPage = [this](QPainter& p, const TPdfPage& page) { DrawWatermark(p, page); };
  }
  // OnPage draws from the member during the export; this frees the picture at the end even if the
  // export throws.
  struct TFreePicture {
    QImage& Picture;
    ~TFreePicture() { Picture = QImage(); }
  } freePicture{watermark_};
  {
    std::lock_guard<std::mutex> guard(lock_);
    export_ = &pdf;
    // Catches a cancel that came before export_ was set.
    if (Cancelled()) pdf.Cancel();
  }
  struct TRelease {
    TPdfThread* Thread;
    ~TRelease() {
      std::lock_guard<std::mutex> guard(Thread->lock_);
      Thread->export_ = nullptr;
    }
  } release{this};

  if (!Options().FilePerSheet) {
    pdf.Export(Options().OutputFile, TPageScope::AllVisibleSheets);
    return;
  }
  for (int i = 0; i < wb.SheetCount(); ++i) {
    // Returning is enough, as DoTerminate reads the flag itself. Files of sheets already finished
    // remain.
    if (Cancelled()) return;
    wb.ActiveSheet = i;
    if (pdf.ExportSheet(PerSheetFileName(Options(), wb.Sheet(i)->Name(), QStringLiteral(".pdf")), i) ==
        TPdfExportResult::Cancelled)
      return;
  }
  wb.ActiveSheet = 0;
}

// --- XLSX and text ---

TExcelThread::~TExcelThread() { WaitForEnd(); }

void TExcelThread::WriteText(const TWorkbook& workbook, const QString& fileName) {
  WriteTabSeparatedText(workbook, fileName);
}

namespace {

void SaveXlsx(const TWorkbook& workbook, const QString& fileName) {
  const QFileInfo info(fileName);
  // These checks give the user a more exact message than a failed write would.
  if (!info.absoluteDir().exists()) throw EExportFailed(QStringLiteral("%1: the folder does not exist").arg(fileName));
  if (info.isDir()) throw EExportFailed(QStringLiteral("%1: a folder has this name").arg(fileName));
  QString error;
  if (!WriteXlsxFile(workbook, fileName, &error))
    throw EExportFailed(QStringLiteral("%1: the file could not be written (%2)").arg(fileName, error));
}

}  // namespace

void TExcelThread::Execute() {
  TWorkbook& wb = Snapshot();
  const TPreviewOptions& options = Options();
  if (options.FilePerSheet) {
    const int n = wb.SheetCount();
    for (int p = 0; p < n; ++p) {
      if (Cancelled()) return;
      wb.ActiveSheet = p;
      ShowProgress(int(std::lround((p + 1) * 100.0 / n)), PageText(p + 1, n));
      const TWorksheet& source = *wb.Sheet(p);
      TWorkbook single;  // one empty sheet, "Sheet1"
      QString error;
      // The copy goes to index 0 and pushes the empty sheet to index 1, where it is deleted below.
      if (!single.CopySheetFrom(wb, p, 0, &error))
        throw EExportFailed(PerSheetFileName(options, source.Name(), QStringLiteral(".xlsx")) + QStringLiteral(": ") +
                            error);
      single.ActiveSheet = 0;
      if (!options.WatermarkFile.isEmpty()) SetWorkbookWatermark(single, options.WatermarkFile);  // errors ignored
      single.DeleteSheet(1);
      // Renamed only after the empty sheet is gone, as a source sheet called "Sheet1" could clash
      // with it before.
      single.RenameSheet(0, source.Name());
      single.ActiveSheet = 0;
      SaveXlsx(single, PerSheetFileName(options, source.Name(), QStringLiteral(".xlsx")));
    }
    wb.ActiveSheet = 0;
    return;
  }
  // The ending alone picks the format: a file name without .xlsx gets tab-separated text.
  if (options.OutputFile.endsWith(QStringLiteral(".xlsx"))) {
    ShowProgress(50, options.PageWord + QStringLiteral(" 1 ") + options.OfWord + QStringLiteral(" 1"));
    // The snapshot is thrown away afterwards: the picture need not be taken out.
    if (!options.WatermarkFile.isEmpty()) SetWorkbookWatermark(wb, options.WatermarkFile);  // errors ignored
    SaveXlsx(wb, options.OutputFile);
    return;
  }
  ShowProgress(50, QStringLiteral("Page 1 of 1"));
  WriteText(wb, options.OutputFile);
}

}  // namespace ulvek
