/*
 * Gives each browser test a register to read and a window to show it in. SetUp lets
 * LegislationFixture prepare the data and the server first, stores the rows locally, and then
 * builds the tab set above the panel. A test passes panel and target to the page it opens, and the
 * progress records posted to target gather in progress for the test to check. TearDown takes the
 * window down before the base fixture. The static helpers forward to shared page functions with a
 * default wait of 20 seconds.
 */
#pragma once
// A window with a tab set and a panel, the stand-in server with its sample
// register, and the helpers a test needs to look at a web page and act on it
// as a user does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>

#include "browser/LegitWebbrowser.h"
#include "browser/WebBrowser.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ThreadMessages.h"
#include "data/store/DataSets.h"
#include "platform/MainThread.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "tests/browser/PageDriver.h"
#include "tests/modules/LegislationFixture.h"

namespace ulvek::test {

class BrowserFixture : public LegislationFixture {
 protected:
  void SetUp() override {
    LegislationFixture::SetUp();
    // The vector is a copy, so the row added below reaches PutLocalRows while the server's own
    // register stays as it is.
    std::vector<nlohmann::ordered_json> rows = peer->Rows("legislativa", "ulvek");
    // a register row whose document is the stand-in's "external" page
    rows.push_back({{"id", 40006},
                    {"data",
                     {{"lid", "1272/2008 web"},
                      {"nazev", "Nařízení CLP na webu"},
                      {"url", peer->URL() + "web/zakon-externi.html"},
                      {"filestamp", ""},
                      {"valid", 1}}}});
    PutLocalRows(rows);

    window = std::make_unique<QWidget>();
    window->resize(1000, 720);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    tabs = new TUlvekTabSet(window.get());
    tabs->setFixedHeight(30);
    layout->addWidget(tabs);
    panel = new QWidget(window.get());
    layout->addWidget(panel, 1);
    // Other messages, and progress messages that do not decode, are answered with 1 as well but
    // leave no record.
    target = TMessageTarget::Attach(window.get(), [this](const TWindowMessage& m) {
      TThreadProgressInfo info;
      if (m.Msg == WM_REPORT_PROGRESS && DecodeProgressMessage(m, info)) progress.push_back(info);
      return int64_t(1);
    });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    // tabs and panel are children of the window and go with it. Pages that are locals of a test
    // body have ended by now, so they never outlive their panel.
    window.reset();
    LegislationFixture::TearDown();
  }

  static bool WaitUntil(const std::function<bool()>& done, int ms = 20000) { return WaitUntilTrue(done, ms); }
  static QVariant Script(TLegitWebbrowser& page, const QString& script) { return PageScript(page, script); }
  static QString PageText(TLegitWebbrowser& page) { return PageBodyText(page); }
  static bool WaitForText(TLegitWebbrowser& page, const QString& text, int ms = 20000) {
    return WaitForPageText(page, text, ms);
  }
  static bool ClickLink(TLegitWebbrowser& page, const QString& linkText) { return ClickPageLink(page, linkText); }

  // Counts from the start of the server's request list, so a test takes the difference of two
  // calls.
  int Downloads() {
    int n = 0;
    for (const auto& r : peer->Requests()) n += r.Function == "downloadfile";
    return n;
  }

  std::unique_ptr<QWidget> window;
  TUlvekTabSet* tabs = nullptr;
  QWidget* panel = nullptr;
  TMessageTargetPtr target;
  std::vector<TThreadProgressInfo> progress;
};

}  // namespace ulvek::test
