// The data module's start-up and shutdown against the stand-in central
// server, in folders of their own, and the rules it is built from.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "data/base/UlvekLog.h"
#include "data/codec/Secrets.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "platform/SeamOverride.h"
#include "server/DataModule.h"
#include "server/EditMenuRules.h"
#include "server/UpdateThread.h"
#include "tests/peer/PeerServer.h"
#include "tests/support/SeamFakes.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// A web server that records what the module does with it.
struct TWebServerLog {
  RawUTF8 Port;
  int Starts = 0;
  bool Destroyed = false;
};

class TRecordingWebServer : public ILocalWebServer {
 public:
  explicit TRecordingWebServer(TWebServerLog* log) : log_(log) {}
  ~TRecordingWebServer() override { log_->Destroyed = true; }
  void SetPort(const RawUTF8& port) override { log_->Port = port; }
  RawUTF8 Port() const override { return log_->Port; }
  bool Start() override {
    ++log_->Starts;
    return true;
  }
  void Stop() override {}
  bool Running() const override { return log_->Starts > 0; }
  void MarkDataChanged() override {}

 private:
  TWebServerLog* log_;
};

bool WriteText(const QString& path, const std::string& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  f.write(text.data(), static_cast<qint64>(text.size()));
  f.close();
  return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::string ReadText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

class DataModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qunsetenv("ULVEK_PASS");
    ASSERT_TRUE(dir.isValid());
    ini = dir.path() + "/ini/";
    data = dir.path() + "/data/";
    ASSERT_TRUE(QDir().mkpath(ini));
    peer = std::make_unique<peer::TPeerServer>();
    // reference packages (of its empty tables), so that a start imports them
    peer->PublishPackages({"CZ"});
    ASSERT_GT(peer->Start(), 0);
    // the installation's central server, as keys.json names it
    SetServerAddress(peer->URL());
  }
  void TearDown() override {
    module.reset();
    ResetSecrets();
    TUlvekLog::Family().Close();
    peer.reset();
  }

  void SetServerAddress(const std::string& url) {
    ASSERT_TRUE(WriteText(ini + "keys.json", json{{"CentralServerUrl", url}}.dump()));
  }

  // Starts the data module; with a web server factory connected meanwhile.
  TDataModul& Start(QStringList extra = {}, std::function<std::unique_ptr<ILocalWebServer>()> webServers = {}) {
    QStringList args{"--inipath", ini, "--temppath", data};
    args += extra;
    if (webServers) {
      auto factory = std::make_shared<TWebServerFactory>();
      factory->Make = std::move(webServers);
      // the previous override goes first: made after it, the new one would put
      // back its factory (and this test's address) when the test ends
      webServerFactory.reset();
      webServerFactory = std::make_unique<TSeamOverride<ILocalWebServerFactory>>(factory);
    }
    module = std::make_unique<TDataModul>(args);
    module->DataModuleCreate();
    return *module;
  }

  std::function<std::unique_ptr<ILocalWebServer>()> RecordingWebServer() {
    return [this] { return std::make_unique<TRecordingWebServer>(&web); };
  }
  struct TWebServerFactory final : ILocalWebServerFactory {
    std::function<std::unique_ptr<ILocalWebServer>()> Make;
    std::unique_ptr<ILocalWebServer> CreateWebServer() override { return Make(); }
  };
  std::unique_ptr<TSeamOverride<ILocalWebServerFactory>> webServerFactory;

  // Puts translator rows into the local database.
  void PutTranslations(const std::vector<json>& rows) {
    TAllData* all = module->AllData();
    if (!all->GetObject(ldTranslator)) all->CreateObject(ldTranslator);
    TBasicData* ds = all->GetObject(ldTranslator);
    ASSERT_NE(ds, nullptr);
    ds->EnsureTable();
    int64_t id = 1000;
    for (const json& r : rows)
      module->State()->Database()->Execute(
          "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)",
          {id++, std::string("CZ"), r.dump(), int64_t(1), r.value("n", std::string()), int64_t(0)});
  }

  QTemporaryDir dir;
  QString ini, data;
  std::unique_ptr<peer::TPeerServer> peer;
  std::unique_ptr<TDataModul> module;
  TWebServerLog web;
};

// --- start-up ------------------------------------------------------------------

TEST_F(DataModuleTest, StartsAgainstTheCentralServerAndStopsAgain) {
  TDataModul& m = Start();
  EXPECT_EQ(DataModul, &m);
  EXPECT_EQ(AppState(), m.State());
  EXPECT_EQ(GetAllData(), m.AllData());
  // folders of the switches, each ending with "/"
  EXPECT_EQ(m.State()->IniPath, ini.toStdString());
  EXPECT_EQ(m.State()->TempPath, data.toStdString());
  EXPECT_EQ(m.State()->CachePath, data.toStdString() + "cache/");
  EXPECT_TRUE(QFileInfo(data + "service").isDir());
  EXPECT_EQ(m.State()->SlotFileIds[0], -1);
  EXPECT_EQ(m.State()->SlotAouIds[49], -1);
  // the settings file was written with the installation's server address
  EXPECT_TRUE(QFileInfo::exists(ini + "ulvek.ini"));
  ASSERT_NE(m.UpdThread(), nullptr);
  // the first synchronisation asked for the table details, then went back to updates
  EXPECT_TRUE(m.FirstSyncDone);
  bool details = false;
  for (const auto& r : peer->Requests()) details |= r.Function == "requesttabledetail";
  EXPECT_TRUE(details);
  EXPECT_EQ(m.UpdThread()->GetRequestName(), "requestupdate");
  EXPECT_TRUE(m.UpdThread()->IsEnabled());
  EXPECT_TRUE(m.DataFolderLocked);

  m.DataModuleDestroy();
  EXPECT_TRUE(m.CacheSaved);
  EXPECT_EQ(DataModul, nullptr);
  EXPECT_EQ(AppState(), nullptr);
  EXPECT_EQ(GetAllData(), nullptr);
  EXPECT_EQ(m.AllData(), nullptr);
}

TEST_F(DataModuleTest, FirstStartStoresTheDefaultSettingsRow) {
  TDataModul& m = Start();
  EXPECT_TRUE(m.AppSettingCreated);
  QString desktop = GetKnownFolder(kfDesktop);
  if (desktop.isEmpty()) desktop = IncludeTrailingDelimiter(QDir::homePath());
  const RawUTF8 reports = desktop.toStdString() + "ulvek/";
  TAppSetting expected;
  expected.ReportPath = reports;
  EXPECT_EQ(m.AppSetting, expected);
  EXPECT_EQ(m.State()->GetReportPath(), reports);
  const json row = m.AllData()->GetLocalIni("ls");
  ASSERT_TRUE(row.is_object());
  EXPECT_EQ(row["ReportPath"], reports);
  EXPECT_EQ(row["n"], "ls");

  // a stored row is read as it is, apart from the label volume
  TAppSetting stored;
  stored.ReportPath = "/srv/reports/";
  stored.Motiv = 1;
  stored.Language = "EN";
  stored.LabelSetting.vol = 7;
  m.AllData()->SetLocalIni(AppSettingToJson(stored), "ls");
  m.LoadAppSetting();
  EXPECT_FALSE(m.AppSettingCreated);
  stored.LabelSetting.vol = 1;
  EXPECT_EQ(m.AppSetting, stored);
  EXPECT_EQ(m.State()->GetLanguage(), "EN");
  EXPECT_EQ(m.AllData()->GetLocalIni("ls")["LabelSetting"]["vol"], 7);  // not written back
}

TEST(DataModuleRules, UpdateIntervalFromSpin) {
  struct Case {
    int64_t Spin;
    bool Service;
    int Seconds;
  };
  const Case cases[] = {{0, false, 15},  {0, true, 50},  {7, false, 10},  {7, true, 50},
                        {20, false, 30}, {20, true, 60}, {-3, false, 15}, {5, false, 8}};
  for (const auto& c : cases)
    EXPECT_EQ(UpdateIntervalSeconds(c.Spin, c.Service), c.Seconds) << c.Spin << " " << c.Service;
}

TEST_F(DataModuleTest, UpdateIntervalOfTheDesktopAndTheService) {
  // the settings file of a new installation says "spin" 10
  EXPECT_EQ(Start().UpdThread()->GetInterval(), 15);
  module.reset();
  EXPECT_EQ(Start({"--service"}).UpdThread()->GetInterval(), 50);  // 30, raised to the minimum
}

// --- install.ini ------------------------------------------------------------------

TEST_F(DataModuleTest, InstallFileWithAnUnreachableProxyLeavesTheSettings) {
  ASSERT_TRUE(WriteText(ini + "install.ini",
                        R"({"url":"127.0.0.1","user":"proxyadmin","password":"Pr0xySecret!","port":"1"})"));
  TDataModul& m = Start({"--verbose"});
  EXPECT_TRUE(m.InstallFileFound);
  EXPECT_FALSE(m.InstallProxyValid);
  EXPECT_FALSE(QFileInfo::exists(ini + "install.ini"));
  const json settings = m.State()->GetSettings();
  EXPECT_EQ(settings.value("useproxy", true), false);
  EXPECT_EQ(settings.value("proxy", std::string("x")), "");
  EXPECT_EQ(settings.value("url", std::string()), peer->URL());
  // the verbose lines were written, without the credentials
  TUlvekLog::Family().Flush();
  const std::string log = ReadText(data + "log/ErrorLog.log");
  EXPECT_NE(log.find("install.ini content:"), std::string::npos);
  EXPECT_NE(log.find("Connection (install.ini) valid: False"), std::string::npos);
  EXPECT_EQ(log.find("Pr0xySecret!"), std::string::npos);
  EXPECT_EQ(log.find("proxyadmin"), std::string::npos);
  // the server is still reached without the proxy
  EXPECT_TRUE(m.FirstSyncDone);
}

TEST_F(DataModuleTest, MalformedInstallFileIsDeleted) {
  ASSERT_TRUE(WriteText(ini + "install.ini", R"({"url":"10.0.0.1","password":"Broken!Secret")"));
  TDataModul& m = Start({"--verbose"});
  EXPECT_TRUE(m.InstallFileFound);
  EXPECT_FALSE(QFileInfo::exists(ini + "install.ini"));
  EXPECT_EQ(m.State()->GetSettings().value("useproxy", true), false);
  TUlvekLog::Family().Flush();
  const std::string log = ReadText(data + "log/ErrorLog.log");
  EXPECT_NE(log.find("Unable to parse install.ini content"), std::string::npos);
  EXPECT_EQ(log.find("Broken!Secret"), std::string::npos);
}

TEST_F(DataModuleTest, InstallFileKeepsTheCustomerIdentifier) {
  {
    TDataModul& m = Start();
    auto* ini = dynamic_cast<TFileData*>(m.AllData()->GetObject(ldIni));
    ASSERT_NE(ini, nullptr);
    json doc = m.State()->GetSettings();
    doc["lic"] = "CUST1";
    ini->WriteIniRow(doc);
    ASSERT_TRUE(ini->SaveIni(false));
    module.reset();
  }
  ASSERT_TRUE(WriteText(ini + "install.ini", R"({"port":"3128"})"));
  EXPECT_EQ(Start().State()->GetCustomerId(), "CUST1");
  EXPECT_FALSE(QFileInfo::exists(ini + "install.ini"));
  module.reset();
  // the settings file written for install.ini still names the customer
  EXPECT_EQ(Start().State()->GetCustomerId(), "CUST1");
}

TEST(DataModuleRules, CredentialsMaskedForTheLog) {
  const json doc = {{"url", "proxy.example"}, {"User", "bob"},  {"password", "pw"},  {"proxypass", 12},
                    {"ProxyUser", "u"},       {"port", "8080"}, {"accstring", "A-B"}};
  const json masked = MaskedCredentials(doc);
  EXPECT_EQ(masked.dump(),
            R"({"url":"proxy.example","User":"***","password":"***","proxypass":"***","ProxyUser":"***","port":"8080",)"
            R"("accstring":"***"})");
  EXPECT_EQ(MaskedCredentials(json::array({1})), json::array({1}));
}

// --- the local web server -------------------------------------------------------

TEST_F(DataModuleTest, HtmlSwitchWithPortStartsTheWebServerThere) {
  Start({"--html", "--port", "9000"}, RecordingWebServer());
  EXPECT_EQ(web.Port, "9000");  // the setting says 8080
  EXPECT_EQ(web.Starts, 1);
  EXPECT_TRUE(module->WebServerStarted);
  module->DataModuleDestroy();
  EXPECT_TRUE(web.Destroyed);
}

TEST_F(DataModuleTest, WebServerKeepsTheSettingPortAndStaysOffByDefault) {
  Start({}, RecordingWebServer());
  EXPECT_EQ(web.Port, "8080");
  EXPECT_EQ(web.Starts, 0);
  module.reset();
  web = {};
  Start({"--service", "--html", "--port", "9000"}, RecordingWebServer());
  EXPECT_EQ(web.Starts, 0);  // the service starts it itself
}

TEST_F(DataModuleTest, WithoutAnUpdateThreadTheWebServerIsNotStarted) {
  SetServerAddress("");  // no usable address: the update thread cannot be made
  TDataModul& m = Start({"--html"}, RecordingWebServer());
  EXPECT_EQ(m.UpdThread(), nullptr);
  EXPECT_FALSE(m.DBReady);
  EXPECT_FALSE(m.FirstSyncDone);
  EXPECT_EQ(web.Starts, 0);
}

// --- logins -----------------------------------------------------------------------

TEST_F(DataModuleTest, UserSwitchNeedsItsPassword) {
  // the customer of these tests has no identifier: accounts under ""
  const auto secrets = DefaultSecrets();
  peer->PutAccount("", secrets.GuestUser, secrets.GuestPassword,
                   json{{"id", 2000002}, {"data", {{"username", secrets.GuestUser}, {"userlevel", 1}}}});
  peer->PutAccount("", "bob", "Bob'sSecret1", json{{"id", 2000003}, {"data", {{"username", "bob"}, {"userlevel", 5}}}});
  // without the password the user switch is dropped: the guest logs in
  TDataModul& first = Start({"--user", "bob"});
  EXPECT_TRUE(first.CmdLine.UserSwitch.empty());
  EXPECT_EQ(first.State()->GetActiveUser().Id, 2000002);
  module.reset();
  // with both the user logs in, and the guest is not tried
  EXPECT_EQ(Start({"--user", "bob", "--pass", "Bob'sSecret1"}).State()->GetActiveUser().Id, 2000003);
  module.reset();
  peer->ClearRequests();
  TDataModul& wrong = Start({"--user", "bob", "--pass", "wrong"});
  EXPECT_NE(wrong.State()->GetActiveUser().Id, 2000002);
  EXPECT_FALSE(wrong.State()->GetActiveUser().Active);
  int logins = 0;
  for (const auto& r : peer->Requests()) logins += r.Function == "login";
  EXPECT_EQ(logins, 1);
}

// --- texts ------------------------------------------------------------------------

TEST_F(DataModuleTest, TranslateTextReadsTheTextCache) {
  TDataModul& m = Start();
  RawUTF8 text = "x";
  // without a translator data set every text is empty
  if (!m.AllData()->GetObject(ldTranslator)) {
    EXPECT_FALSE(m.TranslateText("yes", "", text));
    EXPECT_EQ(text, "");
  }
  PutTranslations({{{"n", "yes"}, {"t", "Ano"}},
                   {{"n", "mt_recentfile"}, {"t", "Otevřít"}},
                   {{"n", "cmb_typmsds"}, {"t2", R"(["BL","Karta"])"}},
                   {{"n", "edt_h"}, {"t", "Věty H"}, {"v", json::array({"Vše", "Bez nebezpečí"})}},
                   {{"n", "notcached"}, {"t", "Ne v cache"}}});
  m.TextCache()->Clear();
  EXPECT_TRUE(m.TranslateText("yes", "", text));
  EXPECT_EQ(text, "Ano");
  EXPECT_TRUE(m.TranslateText("openfile", "cz", text));  // the current language in any case
  EXPECT_EQ(text, "Otevřít");
  EXPECT_TRUE(m.TranslateText("msdstyp1", "", text));
  EXPECT_EQ(text, "Karta");
  EXPECT_FALSE(m.TranslateText("msdstyp2", "", text));  // the list holds two items
  EXPECT_TRUE(m.TranslateText("h_nodanger", "", text));
  EXPECT_EQ(text, "Bez nebezpečí");
  EXPECT_TRUE(m.TranslateText("webulvek", "", text));
  EXPECT_EQ(text, MakerWebAddress);
  EXPECT_TRUE(m.TranslateText("msdsdomain", "", text));
  EXPECT_EQ(text, MakerWebAddress);
  // a key that is not among the cached keys is empty, even with a translation
  text = "x";
  EXPECT_FALSE(m.TranslateText("notcached", "", text));
  EXPECT_EQ(text, "");
  // CacheText adds one
  m.CacheText("notcached", "Teď ano");
  EXPECT_TRUE(m.TranslateText("notcached", "", text));
  EXPECT_EQ(text, "Teď ano");
}

TEST_F(DataModuleTest, CustomerAddressForSafetyDataSheets) {
  TDataModul& m = Start();
  PutTranslations({{{"n", "yes"}, {"t", "Ano"}}});
  RawUTF8 text;
  m.MsdsDomain = "  https://sds.example.com  ";
  m.LoadCachedTexts();
  ASSERT_TRUE(m.TranslateText("msdsdomain", "", text));
  EXPECT_EQ(text, "https://sds.example.com/");
  m.MsdsDomain = "not an address";
  m.LoadCachedTexts();
  ASSERT_TRUE(m.TranslateText("msdsdomain", "", text));
  EXPECT_EQ(text, MakerWebAddress);
}

TEST(DataModuleRules, TextCacheIsBounded) {
  TTextCache cache(20);
  cache.Add("a", "12345");  // 6 bytes
  cache.Add("b", "12345");
  cache.Add("c", "12345");
  EXPECT_EQ(cache.Count(), 3u);
  cache.Add("b", "1");  // a replacement counts its new size only
  EXPECT_EQ(cache.Bytes(), 14u);
  cache.Add("d", "1234567");  // would pass 20: emptied first
  EXPECT_EQ(cache.Count(), 1u);
  RawUTF8 t;
  EXPECT_FALSE(cache.Find("a", t));
  EXPECT_TRUE(cache.Find("d", t));
  cache.Add("e", std::string(30, 'x'));  // larger than the whole cache: not kept
  EXPECT_FALSE(cache.Find("e", t));
  EXPECT_EQ(cache.Count(), 1u);
}

// --- the edit popup menu ----------------------------------------------------------

TEST_F(DataModuleTest, TranslateMenuCaptionsFollowTheLanguage) {
  struct TSeenCaptions final : IEditMenuCaptions {
    std::vector<std::pair<QString, QString>> seen;
    void TranslateCaptionsChanged(const QString& a, const QString& b) override { seen.emplace_back(a, b); }
  };
  auto captions = std::make_shared<TSeenCaptions>();
  TSeamOverride<IEditMenuCaptions> editMenu(captions);
  const auto& seen = captions->seen;
  TDataModul& m = Start();
  m.SetTranslateMenuCaptions("EN");
  EXPECT_EQ(m.TranslateCaption, "Translate (EN)");
  EXPECT_EQ(m.AddTranslatedCaption, "Add And Translate (EN)");
  m.SetTranslateMenuCaptions("DE");
  EXPECT_EQ(m.TranslateCaption, "Translate (DE)");
  EXPECT_EQ(m.AddTranslatedCaption, "Add And Translate (DE)");
  m.SetTranslateMenuCaptions("");
  EXPECT_EQ(m.TranslateCaption, "Translate");
  EXPECT_EQ(m.AddTranslatedCaption, "Add And Translate");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].first, "Translate (DE)");
}

TEST(DataModuleRules, TranslateMenuCaption) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Translate", "EN", "Translate (EN)"},
      {"Translate (EN)", "SK", "Translate (SK)"},
      {"Přeložit (EN) do", "DE", "Přeložit (DE) do"},
      {"Translate (EN)", "", "Translate"},
      {"Translate", "", "Translate"},
      {"Translate (EN", "DE", "Translate (EN"},  // no closing bracket: nothing to replace
  };
  for (const auto& [caption, lang, expected] : cases)
    EXPECT_EQ(TranslateMenuCaption(caption, lang), QString::fromUtf8(expected)) << caption << " " << lang;
}

TEST(DataModuleRules, EditMenuStates) {
  auto enabled = [](const TEditMenuStates& s, TEditMenuItem i) { return s[i].Enabled; };
  auto visible = [](const TEditMenuStates& s, TEditMenuItem i) { return s[i].Visible; };

  // a plain field with text: everything enabled, the optional items hidden
  TEditMenuField plain{0, true, false, false, true, true};
  auto s = EditMenuStates(plain);
  for (int i = 0; i < emItemCount; ++i) EXPECT_TRUE(s[i].Enabled) << i;
  EXPECT_FALSE(visible(s, emCopyAll));
  EXPECT_FALSE(visible(s, emTranslate));
  EXPECT_FALSE(visible(s, emAddTranslated));

  // an empty field cannot be copied, cut or translated
  plain.HasText = false;
  s = EditMenuStates(plain);
  for (auto i : {emCopy, emCut, emTranslate, emAddTranslated}) EXPECT_FALSE(enabled(s, i)) << i;
  EXPECT_TRUE(enabled(s, emPaste));

  // button and read-only kinds cannot be changed
  for (int kind : {EditKindButton, EditKindReadOnly}) {
    s = EditMenuStates({kind, true, false, false, true, true});
    for (auto i : {emPaste, emCut, emBack, emRemove}) EXPECT_FALSE(enabled(s, i)) << kind << " " << i;
    EXPECT_TRUE(enabled(s, emCopy));
    EXPECT_FALSE(visible(s, emTranslate));
  }

  // the translate items show where the form gave them a handler
  for (int kind : {EditKindButtonWithoutShortcut, EditKindMSDSTemplate, EditKindTranslator}) {
    s = EditMenuStates({kind, true, false, false, true, false});
    EXPECT_TRUE(visible(s, emTranslate)) << kind;
    EXPECT_FALSE(visible(s, emAddTranslated)) << kind;
    EXPECT_EQ(visible(s, emCopyAll), kind == EditKindTranslator);
  }

  // a read-only memo of another control
  s = EditMenuStates({EditKindTranslator, true, true, true, false, false});
  EXPECT_FALSE(visible(s, emCopyAll));
  for (auto i : {emPaste, emRemove, emCut}) EXPECT_FALSE(enabled(s, i)) << i;
  EXPECT_TRUE(enabled(s, emBack));
  EXPECT_TRUE(enabled(s, emSelectAll));
}

TEST(DataModuleRules, EditMenuActionsAndCopyAll) {
  EXPECT_EQ(EditMenuAction(0), TEditMenuAction::Undo);
  EXPECT_EQ(EditMenuAction(4), TEditMenuAction::Clear);
  EXPECT_EQ(EditMenuAction(6), TEditMenuAction::CopyAll);
  EXPECT_EQ(EditMenuAction(7), TEditMenuAction::None);
  EXPECT_EQ(EditMenuAction(-1), TEditMenuAction::None);
  EXPECT_EQ(CopyAllText({{"Name", "Ethanol"}, {"CAS", "64-17-5"}}), "Name\tEthanol\r\nCAS\t64-17-5");
  EXPECT_EQ(CopyAllText({}), "");
  EXPECT_STREQ(EditMenuItems()[emAddTranslated].Image, "translate");
  EXPECT_STREQ(EditMenuItems()[emCopyAll].Image, EditMenuItems()[emCopy].Image);
}

// --- appearance and help ------------------------------------------------------------

TEST(DataModuleRules, AppearanceOfATheme) {
  TAppearance a = AppearanceOf(0, true);
  EXPECT_EQ(a.Theme, 0);
  EXPECT_EQ(a.IconResource, "MAINICON");
  EXPECT_EQ(a.Fonts, QStringList({"ICOFONT", "APPLEFONT"}));
  a = AppearanceOf(1, false);
  EXPECT_EQ(a.Theme, 1);
  EXPECT_EQ(a.IconResource, "Z_APP_ICON1");
  EXPECT_EQ(a.Fonts, QStringList({"FORMFONT", "ICOFONT", "APPLEFONT"}));
  a = AppearanceOf(3, true);
  EXPECT_EQ(a.Theme, 0);
  EXPECT_EQ(a.IconResource, "Z_APP_ICON3");
}

TEST_F(DataModuleTest, ShowHelpOpensTheOnlineHelp) {
  std::vector<QString> opened;
  auto opener = std::make_unique<test::TFaked<test::TFakeDesktopOpener>>();
  (*opener)->OnOpen = [&](const QString& target) { opened.push_back(target); };
  TDataModul& m = Start();
  if (!m.AllData()->GetObject(ldHelp)) m.AllData()->CreateObject(ldHelp);
  TBasicData* help = m.AllData()->GetObject(ldHelp);
  ASSERT_NE(help, nullptr);
  help->EnsureTable();
  m.State()->Database()->Execute(
      "insert into " + help->TableName + "(ID,Lang,Data,LastModifiedDate) values(?,?,?,?)",
      {int64_t(1), std::string("CZ"), json{{"hcontent", 42}, {"ref", "ref.html"}, {"href", "page.html"}}.dump(),
       int64_t(1)});
  m.State()->Database()->Execute(
      "insert into " + help->TableName + "(ID,Lang,Data,LastModifiedDate) values(?,?,?,?)",
      {int64_t(2), std::string("CZ"), json{{"hcontent", 43}, {"ref", "ref43.html"}, {"href", ""}}.dump(), int64_t(1)});
  bool callHelp = true;
  EXPECT_TRUE(m.ShowHelp(0, 42, callHelp));
  EXPECT_FALSE(callHelp);
  EXPECT_TRUE(m.ShowHelp(0, 43, callHelp));
  opener.reset();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], HelpAddress("CZ", "page.html"));
  EXPECT_EQ(opened[1], HelpAddress("CZ", "ref43.html"));
  EXPECT_TRUE(opened[0].endsWith("/api/help/cz/page.html"));
}

// --- shutdown -----------------------------------------------------------------------

TEST_F(DataModuleTest, NoCacheWriteAfterTerminateApplication) {
  struct TCountedClose final : IMainWindowClose {
    int removed = 0;
    void RemoveCloseQuery() override { ++removed; }
  };
  auto close = std::make_shared<TCountedClose>();
  TSeamOverride<IMainWindowClose> mainWindow(close);
  const int& closeQueryRemoved = close->removed;
  TDataModul& m = Start();
  const QString cacheFile = QString::fromStdString(m.State()->CachePath) + "cache";
  QFile::remove(cacheFile);
  m.TerminateApplication();
  EXPECT_EQ(closeQueryRemoved, 1);
  EXPECT_TRUE(m.SkipSave);
  m.DataModuleDestroy();
  EXPECT_FALSE(m.CacheSaved);
  EXPECT_FALSE(QFileInfo::exists(cacheFile));
  EXPECT_EQ(AppState(), m.State());  // kept until the module itself goes
  module.reset();
  EXPECT_EQ(AppState(), nullptr);
}

// No cache and no packages: the tables hold nothing worth keeping, and a
// cache of them would keep the next start from fetching the packages.
TEST_F(DataModuleTest, AStartWithoutReferenceDataWritesNoCache) {
  peer::TPeerServer bare;  // a server without reference packages
  ASSERT_GT(bare.Start(), 0);
  SetServerAddress(bare.URL());
  TDataModul& m = Start();
  EXPECT_FALSE(m.DBReady);
  EXPECT_FALSE(m.ReferenceImported);
  EXPECT_TRUE(m.StartupCompleted);
  EXPECT_TRUE(m.DataFolderLocked);
  EXPECT_FALSE(m.CacheMayBeWritten());
  // as the end of the session does: saving switched on, and something changed
  m.SaveCacheOnExit = true;
  m.AllData()->Modified = true;
  m.SaveCache();
  EXPECT_FALSE(m.CacheSaved);
  EXPECT_EQ(m.State()->Database(), nullptr);  // freed all the same
  m.DataModuleDestroy();
  EXPECT_FALSE(m.CacheSaved);
  EXPECT_FALSE(QFileInfo::exists(data + "cache/cache"));
}

// The save drops the tables that do not belong in the cache and frees the
// database; what is written afterwards (the window's views and recent files
// at the end of a session) goes into tables made anew, not into tables the
// data sets only believe to exist.
TEST_F(DataModuleTest, WritesAfterTheSaveFindTheirTables) {
  TDataModul& m = Start();
  ASSERT_TRUE(m.CacheMayBeWritten());
  m.AllData()->SetLocalIni(json{{"n", "before"}}, "before");
  m.SaveCache();
  EXPECT_TRUE(m.CacheSaved);
  EXPECT_EQ(m.State()->Database(), nullptr);
  m.AllData()->SetLocalIni(json{{"n", "after"}, {"v", 1}}, "after");
  const json row = m.AllData()->GetLocalIni("after");
  ASSERT_TRUE(row.is_object());
  EXPECT_EQ(row.value("v", 0), 1);
  TBasicData* temp = m.AllData()->GetObject(ldTemp);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->UpdateRowCount(), 0);
  EXPECT_TRUE(temp->DeleteAll());
  // the save ran once: the cache it wrote is not replaced by one of the
  // database made after it
  const std::string saved = ReadText(data + "cache/cache");
  ASSERT_FALSE(saved.empty());
  m.AllData()->Modified = true;
  m.SaveCache();
  m.DataModuleDestroy();
  EXPECT_EQ(ReadText(data + "cache/cache"), saved);
}

// Downloads lie in the type folders of the data folder; the edit-report
// copies in "edtpreview" of the cache folder.
TEST_F(DataModuleTest, ShutdownDeletesDownloadFoldersButKeepsTemplatesAndScripts) {
  TDataModul& m = Start();
  const QString folder = QString::fromStdString(m.State()->TempPath);
  const QString cache = QString::fromStdString(m.State()->CachePath);
  ASSERT_EQ(folder, data);
  for (const char* type : {"msds", "user", "temp", "logo", "template", "script"}) {
    ASSERT_TRUE(QDir().mkpath(folder + type));
    ASSERT_TRUE(WriteText(folder + type + "/f.txt", "x"));
  }
  ASSERT_TRUE(QDir().mkpath(cache + "edtpreview"));
  ASSERT_TRUE(WriteText(cache + "edtpreview/1.xlsx", "x"));
  // a type folder that is a link to a folder elsewhere: the folder stays whole
  const QString elsewhere = dir.path() + "/elsewhere/";
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_TRUE(WriteText(elsewhere + "mine.txt", "x"));
  ASSERT_TRUE(QFile::link(elsewhere, folder + "addon"));
  m.DataModuleDestroy();
  for (const char* gone : {"msds", "user", "temp", "logo"}) EXPECT_FALSE(QFileInfo::exists(folder + gone)) << gone;
  EXPECT_FALSE(QFileInfo::exists(cache + "edtpreview"));
  for (const char* kept : {"template", "script"}) EXPECT_TRUE(QFileInfo::exists(folder + kept + "/f.txt")) << kept;
  EXPECT_TRUE(QFileInfo::exists(elsewhere + "mine.txt"));
  EXPECT_TRUE(m.CacheSaved);
  EXPECT_TRUE(QFileInfo::exists(cache + "cache"));  // what a terminate leaves out
  EXPECT_EQ(m.UpdThread(), nullptr);
}

// A data folder that holds the home folder (a "temppath" switch naming it or
// a folder above it) is no folder of the program's own: nothing is deleted there.
TEST_F(DataModuleTest, ShutdownDeletesNothingInAFolderAboveHome) {
  const QByteArray home = qgetenv("HOME");
  struct TRestoreHome {
    QByteArray value;
    ~TRestoreHome() { qputenv("HOME", value); }
  } restore{home};
  const QString above = dir.path() + "/above/";
  ASSERT_TRUE(QDir().mkpath(above + "me"));
  qputenv("HOME", (above + "me").toUtf8());
  module = std::make_unique<TDataModul>(QStringList{"--inipath", ini, "--temppath", above});
  module->DataModuleCreate();
  for (const char* type : {"msds", "user", "temp"}) {
    ASSERT_TRUE(QDir().mkpath(above + type));
    ASSERT_TRUE(WriteText(above + type + "/f.txt", "x"));
  }
  module->DataModuleDestroy();
  for (const char* kept : {"msds", "user", "temp"}) EXPECT_TRUE(QFileInfo::exists(above + kept + "/f.txt")) << kept;
}

TEST_F(DataModuleTest, ShutdownStepsSwallowTheirErrors) {
  bool destroyed = false;
  struct TNotedWebServer : TIdleWebServer {
    explicit TNotedWebServer(bool* d) : d_(d) {}
    ~TNotedWebServer() override { *d_ = true; }
    bool* d_;
  };
  TDataModul& m = Start({}, [&] { return std::make_unique<TNotedWebServer>(&destroyed); });
  // a download folder that cannot be listed any more: deleting it fails quietly
  const QString folder = QString::fromStdString(m.State()->TempPath);
  ASSERT_TRUE(QDir().mkpath(folder + "msds/sub"));
  QFile::setPermissions(folder + "msds", QFileDevice::ReadOwner);
  EXPECT_NO_THROW(m.DataModuleDestroy());
  QFile::setPermissions(folder + "msds", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(m.CacheSaved);
  EXPECT_EQ(m.AllData(), nullptr);
  EXPECT_EQ(m.ThreadPool(), nullptr);
}

// --- two copies -----------------------------------------------------------------------

TEST_F(DataModuleTest, SecondCopyWritesNeitherCacheNorSettings) {
  TDataModul& first = Start();
  ASSERT_TRUE(first.DataFolderLocked);
  ASSERT_TRUE(WriteText(ini + "install.ini", R"({"port":"3128"})"));
  const std::string iniBefore = ReadText(ini + "ulvek.ini");
  auto second = std::make_unique<TDataModul>(QStringList{"--inipath", ini, "--temppath", data});
  second->DataModuleCreate();
  EXPECT_FALSE(second->DataFolderLocked);
  EXPECT_TRUE(QFileInfo::exists(ini + "install.ini"));  // left for the copy that holds the folder
  EXPECT_EQ(ReadText(ini + "ulvek.ini"), iniBefore);
  second->DataModuleDestroy();
  EXPECT_FALSE(second->CacheSaved);
  second.reset();
  // the first copy still holds the folder and saves
  module->DataModuleDestroy();
  EXPECT_TRUE(module->CacheSaved);
  // once it is gone, the next start takes the folder and reads install.ini
  module.reset();
  TDataModul& third = Start();
  EXPECT_TRUE(third.DataFolderLocked);
  EXPECT_FALSE(QFileInfo::exists(ini + "install.ini"));
}

// The class table of a started module, to be synchronised on the next cycle.
TBasicData* ClassTableForUpdate(TDataModul& m) {
  if (!m.AllData()->GetObject(ldClass)) m.AllData()->CreateObject(ldClass);
  m.AllData()->MarkForUpdate();
  return m.AllData()->GetObject(ldClass);
}

TEST_F(DataModuleTest, ResyncTableAsksTheServerAgain) {
  TDataModul& m = Start();
  TBasicData* ds = ClassTableForUpdate(m);
  ASSERT_NE(ds, nullptr);
  peer->PutRow("class", "ulvek", 1, {{"n", "GHS01"}});
  const int64_t stamp = peer->PutRow("class", "ulvek", 2, {{"n", "GHS02"}});
  ASSERT_EQ(m.UpdThread()->TriggerAndWait(true, 10000), rsOk);
  ASSERT_EQ(ds->UpdateRowCount(), 2);
  // a row lost locally while the stamp says it is there
  ASSERT_TRUE(ds->DeleteRow(2));
  ds->SetLastModifiedDateS("ulvek", std::to_string(stamp));
  peer->ClearRequests();
  m.ResyncTable(ldClass);
  ASSERT_EQ(peer->RequestCount(), 1);
  EXPECT_EQ(ds->UpdateRowCount(), 2);
  EXPECT_EQ(ds->GetLastModifieddateS("ulvek"), std::to_string(stamp));
}

// A triggered synchronisation asks for what changed since each table's
// stamp; only a resync asks for one table whole again.
TEST_F(DataModuleTest, OnlyAResyncFetchesATableWhole) {
  TDataModul& m = Start();
  TBasicData* ds = ClassTableForUpdate(m);
  ASSERT_NE(ds, nullptr);
  peer->PutRow("class", "ulvek", 1, {{"n", "GHS01"}});
  peer->PutRow("class", "ulvek", 2, {{"n", "GHS02"}});
  ASSERT_EQ(m.UpdThread()->TriggerAndWait(true, 10000), rsOk);
  ASSERT_EQ(ds->UpdateRowCount(), 2);
  ASSERT_TRUE(ds->DeleteRow(2));
  peer->ClearRequests();
  ASSERT_EQ(m.UpdThread()->TriggerAndWait(true, 10000), rsOk);
  ASSERT_EQ(peer->RequestCount(), 1);
  EXPECT_EQ(peer->Requests()[0].Log, 0);
  EXPECT_EQ(ds->UpdateRowCount(), 1);  // nothing changed on the server
  peer->ClearRequests();
  m.ResyncTable(ldClass);
  ASSERT_EQ(peer->RequestCount(), 1);
  EXPECT_EQ(peer->Requests()[0].Log, 0);
  EXPECT_EQ(ds->UpdateRowCount(), 2);
}

}  // namespace
}  // namespace ulvek::test
