// The program's start and end, in process and offscreen: the stand-in
// central server with its sample data, the splash while the data module
// starts against it, the main window logged in as the guest with the sample
// register file as a tile, the home and settings screens, and the orderly
// close that saves the cache. Screenshots of the splash, the home screen and
// the settings screen go to the test artefacts (ULVEK_ARTEFACTS_DIR, else
// <build>/artefacts).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <memory>

#include "controls/ButtonedEdit.h"
#include "controls/HtmlViewer.h"
#include "controls/ToolkitConnections.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/UlvekLog.h"
#include "data/codec/Secrets.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "platform/SeamOverride.h"
#include "server/DataModule.h"
#include "shell/FileClass.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"
#include "shell/ProgramBlock.h"
#include "shell/SplashForm.h"
#include "tests/peer/PeerServer.h"
#include "tests/shell/DialogAnswer.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/Artefacts.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The splash window as the data module sees it.
class SplashSeam : public ISplashWindow {
 public:
  explicit SplashSeam(TSplashForm* form) : form_(form) {}
  void SetInitText(const QString& text) override { form_->SetInitText(text); }
  TMessageTargetPtr Target() override { return form_->Target(); }
  void Hide() override { form_->hide(); }

 private:
  TSplashForm* form_;
};

using test::ArtefactsDir;

bool SaveShot(QWidget* w, const QString& name) { return test::SaveScreenshot(w, QFileInfo(name).completeBaseName()); }

class ShellEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qunsetenv("ULVEK_PASS");
    ASSERT_TRUE(dir.isValid());
    ini = dir.path() + "/settings/";
    data = dir.path() + "/data/";
    ASSERT_TRUE(QDir().mkpath(ini));
    peer::TPeerOptions options;
    options.SampleData = true;
    server = std::make_unique<peer::TPeerServer>(options);
    if (WithPackages()) server->PublishPackages({"CZ", "EN"});
    ASSERT_GT(server->Start(), 0);
    // the register file belongs to the sample company
    server->PutRow("files", peer::SampleCustomerId, 2000001,
                   {{"name", "Sklad Brno"}, {"filename", "sklad_brno"}, {"no", 2000001}}, "A", "sklad_brno", 1);
    QFile keys(ini + "keys.json");
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
    keys.write(json{{"CentralServerUrl", server->URL()}, {"CustomerId", peer::SampleCustomerId}}.dump().c_str());
    keys.close();
    ASSERT_TRUE(keys.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  }
  virtual bool WithPackages() const { return true; }
  void TearDown() override {
    ResetSecrets();
    TUlvekLog::Family().Close();
    server.reset();
  }

  TSeamsSnapshot seams;  // the test connects the program's seams
  QTemporaryDir dir;
  QString ini, data;
  std::unique_ptr<peer::TPeerServer> server;
};

TEST_F(ShellEndToEndTest, StartShowTheScreensAndCloseInOrder) {
  ConnectToolkit();
  ConnectShellSeams();
  auto splash = std::make_unique<TSplashForm>();
  SplashForm = splash.get();
  splash->show();
  TSeamOverride<ISplashWindow> splashSeam(std::make_shared<SplashSeam>(splash.get()));
  auto module = std::make_unique<TDataModul>(QStringList{"--inipath", ini, "--temppath", data});
  module->DataModuleCreate();
  ASSERT_TRUE(module->DBReady);
  ASSERT_TRUE(module->FirstSyncDone);
  EXPECT_EQ(module->State()->GetActiveUser().UserName, "guest");
  EXPECT_FALSE(splash->InitText().isEmpty());
  EXPECT_TRUE(SaveShot(splash.get(), "splash.png"));

  // the sample register file was opened before: it is a recent file
  ASSERT_TRUE(StoreRecentFile(*module->AllData(), module->State()->GetCustomerId(), 2000001, "Sklad Brno"));

  auto form = std::make_unique<TMainForm>();
  SplashForm = nullptr;
  splash.reset();
  form->AfterCreate();
  form->show();
  PumpFor(300);
  EXPECT_FALSE(form->FirstActivation());
  EXPECT_FALSE(form->AwaitingFirstSync());  // the data was ready: only the version is asked for
  EXPECT_EQ(form->Screen(), scHome);
  EXPECT_EQ(form->LoginButton->Caption(), "guest");
  ASSERT_TRUE(form->mtr_file[0]->isVisible());
  EXPECT_TRUE(form->mtr_file[0]->Caption().contains("sklad_brno"));
  EXPECT_TRUE(form->mtr_file[0]->toolTip().contains("Vzorová chemie s.r.o."));
  EXPECT_FALSE(form->mtr_file[1]->isVisible());
  EXPECT_TRUE(form->mtr_news->Html().startsWith("<!DOCTYPE html>"));
  // the central server's news and the customer's chat, with their dates
  const QString news = form->mtr_news->Html();
  EXPECT_TRUE(news.contains("Aktualizace harmonizovaných klasifikací")) << news.toStdString();
  EXPECT_TRUE(news.contains("2026"));
  EXPECT_FALSE(news.contains("1970"));
  EXPECT_LT(news.indexOf("Aktualizace harmonizovaných"), news.indexOf("Kontrola UFI"));  // the newest first
  const QString chat = form->mtr_chat->Html();
  EXPECT_TRUE(chat.contains("Objednáno, dorazí v úterý.")) << chat.toStdString();
  EXPECT_TRUE(chat.contains("skladnik"));
  EXPECT_TRUE(chat.contains("2026"));
  EXPECT_TRUE(SaveShot(form.get(), "home.png"));

  form->btnsetupClick();
  EXPECT_EQ(form->Screen(), scSetup);
  EXPECT_TRUE(form->PanelSetup->isVisible());
  EXPECT_TRUE(SaveShot(form.get(), "settings.png"));
  form->btnsetupClick();
  EXPECT_EQ(form->Screen(), scHome);

  // the close: asked, confirmed, views saved; then the data module's end saves the cache
  AnswerNextDialog(6);
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(form->QuitTimer().isActive());
  form.reset();
  module->DataModuleDestroy();
  EXPECT_TRUE(module->CacheSaved);
  module.reset();
  EXPECT_TRUE(QFileInfo::exists(data + "cache/cache"));
  for (const char* shot : {"splash.png", "home.png", "settings.png"})
    EXPECT_TRUE(QFileInfo::exists(ArtefactsDir() + "/" + shot)) << shot;
}

// No reference packages: the local data is not ready.
class ShellEndToEndNoDataTest : public ShellEndToEndTest {
 protected:
  bool WithPackages() const override { return false; }
};

TEST_F(ShellEndToEndNoDataTest, FirstActivationWaitsWithoutBlockingThenShowsTheSettings) {
  auto module = std::make_unique<TDataModul>(QStringList{"--inipath", ini, "--temppath", data});
  module->DataModuleCreate();
  ASSERT_FALSE(module->DBReady);
  // the central server goes away
  server->Stop();
  auto form = std::make_unique<TMainForm>();
  form->AfterCreate();
  form->show();
  PumpFor(20);
  EXPECT_FALSE(form->FirstActivation());
  EXPECT_TRUE(form->AwaitingFirstSync());
  EXPECT_FALSE(module->SaveCacheOnExit.load());
  // the window answers messages while the synchronisation runs
  TThreadProgressInfo info;
  info.Kind = 5;
  EXPECT_TRUE(form->Target()->Post(WM_INFO_NOTIFICATION, info));
  QElapsedTimer t;
  t.start();
  while (form->AwaitingFirstSync() && t.elapsed() < 120000) PumpFor(50);
  ASSERT_FALSE(form->AwaitingFirstSync());
  // the same outcome as the waiting start: the connection settings
  EXPECT_EQ(form->Screen(), scSetup);
  EXPECT_FALSE(module->SaveCacheOnExit.load());
  AnswerNextDialog(6);
  EXPECT_TRUE(form->close());
  form.reset();
  module.reset();
}

}  // namespace
}  // namespace ulvek::test
