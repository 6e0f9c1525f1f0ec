#pragma once
// Fakes of the seams of the data layer, each answering through a function
// member a test sets (unset: the neutral answer), and TFaked, which installs
// one for the life of a test.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/store/AllData.h"
#include "platform/SeamOverride.h"

namespace ulvek::test {

// Makes a fake and connects it to its seam until the guard goes; then the
// seam holds what it held before. Use as fake->OnSomething = ...
template <class TFake>
class TFaked {
 public:
  TFaked() : fake_(std::make_shared<TFake>()), override_(fake_) {}
  TFake* operator->() const { return fake_.get(); }
  TFake& operator*() const { return *fake_; }

 private:
  std::shared_ptr<TFake> fake_;
  TSeamOverride<typename TFake::Interface> override_;
};

struct TFakeErrorUi final : IErrorUi {
  using Interface = IErrorUi;
  std::function<TDialogResult(const EUlvekException&, const QString&)> OnShowMessage;
  std::function<void(const QString&, const QString&)> OnShowErrorBox;
  TDialogResult ShowMessage(const EUlvekException& error, const QString& additionalText) override {
    return OnShowMessage ? OnShowMessage(error, additionalText) : mrDialogOk;
  }
  void ShowErrorBox(const QString& message, const QString& caption) override {
    if (OnShowErrorBox) OnShowErrorBox(message, caption);
  }
};

struct TFakeErrorReportSender final : IErrorReportSender {
  using Interface = IErrorReportSender;
  std::function<bool(const EUlvekException&, const TErrorReport&)> OnSendReport;
  bool SendReport(const EUlvekException& error, const TErrorReport& report) override {
    return OnSendReport ? OnSendReport(error, report) : false;
  }
};

struct TFakeScreenCapture final : IScreenCapture {
  using Interface = IScreenCapture;
  std::function<QByteArray()> OnCaptureScreen;
  QByteArray CaptureScreen() override { return OnCaptureScreen ? OnCaptureScreen() : QByteArray(); }
};

struct TFakeTableDefinitions final : ITableDefinitions {
  using Interface = ITableDefinitions;
  std::function<void()> OnRefresh;
  void RefreshTableDefinitions() override {
    if (OnRefresh) OnRefresh();
  }
};

struct TFakeHtmlMessageTable final : IHtmlMessageTable {
  using Interface = IHtmlMessageTable;
  std::function<QString(const nlohmann::ordered_json&, int, double)> OnRender;
  QString HtmlMessageTable(const nlohmann::ordered_json& document, int width, double heightFactor) override {
    return OnRender ? OnRender(document, width, heightFactor) : QString();
  }
};

struct TFakeDesktopOpener final : IDesktopOpener {
  using Interface = IDesktopOpener;
  std::function<void(const QString&)> OnOpen;
  bool Open(const QString& target) override {
    if (OnOpen) OnOpen(target);
    return true;
  }
};

struct TFakeScreenSource final : IScreenSource {
  using Interface = IScreenSource;
  std::atomic<int> Screen{-1};
  int CurrentScreen() override { return Screen.load(); }
};

}  // namespace ulvek::test
