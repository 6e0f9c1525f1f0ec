/*
 * Gives a test control over what the code behind each seam answers, without a server, a window or
 * a screen. A test sets the std::function members it cares about, and each override passes its
 * arguments straight to the matching handler. An unset handler is a valid state: the call then
 * returns an empty text or a null pointer, or does nothing, instead of throwing
 * std::bad_function_call. The monitor fake holds a plain value instead of a handler.
 */
#pragma once
// Fakes of the seams of the central-server client and the data module, in
// the manner of SeamFakes.h.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "server/LanguageLists.h"
#include "server/ReferenceCache.h"
#include "server/ReportEngine.h"
#include "server/RequestBuilders.h"
#include "server/ServerRequests.h"
#include "tests/support/SeamFakes.h"

namespace ulvek::test {

struct TFakeDossierPool final : IDossierPool {
  using Interface = IDossierPool;
  std::function<RawUTF8(const RawUTF8&, int64_t)> OnGet;
  std::function<void(const RawUTF8&, int64_t)> OnRemove;
  std::function<void(const RawUTF8&)> OnAdd;
  RawUTF8 Get(const RawUTF8& key, int64_t substanceId) override { return OnGet ? OnGet(key, substanceId) : RawUTF8(); }
  void Remove(const RawUTF8& key, int64_t substanceId) override {
    if (OnRemove) OnRemove(key, substanceId);
  }
  void Add(const RawUTF8& answer) override {
    if (OnAdd) OnAdd(answer);
  }
};

struct TFakeBackgroundAnswers final : IBackgroundAnswers {
  using Interface = IBackgroundAnswers;
  std::function<TMessageTargetPtr()> OnWindow;
  std::function<RawUTF8(const std::string&, int)> OnWaitAnswer;
  TMessageTargetPtr Window() override { return OnWindow ? OnWindow() : nullptr; }
  // The time-out is only handed to the handler; nothing here waits, so without a handler the empty
  // answer comes back at once.
  RawUTF8 WaitAnswer(const std::string& threadId, int timeoutMs) override {
    return OnWaitAnswer ? OnWaitAnswer(threadId, timeoutMs) : RawUTF8();
  }
};

struct TFakeRequestErrors final : IRequestErrors {
  using Interface = IRequestErrors;
  std::function<void(int, const QObject*, const QString&, bool, bool)> OnReportError;
  void ReportError(int errorKind, const QObject* owner, const QString& detail, bool show, bool log) override {
    if (OnReportError) OnReportError(errorKind, owner, detail, show, log);
  }
};

struct TFakeFilePlaceholders final : IFilePlaceholders {
  using Interface = IFilePlaceholders;
  // The last argument is the output: a handler writes its result there, and without one the
  // caller's object stays as it was passed in.
  std::function<void(TWorkbook*, const TPreviewOptions&, TPreviewOptions&)> OnReplace;
  void ReplaceFilePlaceholder(TWorkbook* workbook, const TPreviewOptions& options, TPreviewOptions& filled) override {
    if (OnReplace) OnReplace(workbook, options, filled);
  }
  std::function<void(TWorkbook*, const TPreviewOptions&)> OnRestore;
  void RestoreFilePlaceholder(TWorkbook* workbook, const TPreviewOptions& options) override {
    if (OnRestore) OnRestore(workbook, options);
  }
};

struct TFakeCacheSaveSteps final : ICacheSaveSteps {
  using Interface = ICacheSaveSteps;
  std::function<void(int)> OnStep;
  void StepDone(int step) override {
    if (OnStep) OnStep(step);
  }
};

struct TFakeMonitorSource final : IMonitorSource {
  using Interface = IMonitorSource;
  // Read anew on each call, so a test can change it between calls; empty stands for no active
  // monitor.
  std::optional<TMonitorArea> Monitor;
  std::optional<TMonitorArea> ActiveMonitor() override { return Monitor; }
};

}  // namespace ulvek::test
