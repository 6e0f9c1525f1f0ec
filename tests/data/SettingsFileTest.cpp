#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/base/UlvekLog.h"
#include "data/codec/Scrambler.h"
#include "data/codec/Secrets.h"
#include "data/files/FileUtils.h"
#include "data/text/JsonUtils.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/SeamFakes.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

std::string Xor(std::string data, std::string_view key) {
  TXorKeyTable table;
  BuildXorKeyTable(key, table);
  XorWithKeyTable(data.data(), 0, data.size(), table);
  return data;
}

class SettingsFileTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    iniFolder = dir.path() + "/ini/";
    programFolder = dir.path() + "/program/";
    QDir().mkpath(iniFolder);
    QDir().mkpath(programFolder);
    state->IniPath = iniFolder.toStdString();
    SetProgramFolder(programFolder);
  }
  void TearDown() override {
    SetProgramFolder({});
    ResetSecrets();
    StoreFixture::TearDown();
  }
  TFileData* OpenIni() {
    all->CreateObject(ldIni);
    return static_cast<TFileData*>(all->GetObject(ldIni));
  }
  void WriteScrambled(const QString& file, const std::string& text, std::string_view key) {
    ASSERT_TRUE(WriteFileAtomic(file, Xor(text, key)));
  }
  json ReadFileDocument(const QString& file) {
    auto raw = ReadWholeFile(file);
    if (!raw) return nullptr;
    return json::parse(Xor(*raw, CurrentSecrets()->SettingsKey), nullptr, false);
  }
  json Row1(TFileData* ini) {
    auto r = ini->SelectByID({"data"}, 0, 1);
    return json::parse(r->GetU(1, "data"));
  }
  QTemporaryDir dir;
  QString iniFolder, programFolder;
};

TEST_F(SettingsFileTest, MissingFileGivesDefaultsWrittenScrambled) {
  TFileData* ini = OpenIni();
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(ini->FileName, "ulvek.ini");
  const QString file = iniFolder + "ulvek.ini";
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_TRUE(ini->BadFileKeptAs.isEmpty());
  json doc = ReadFileDocument(file);
  EXPECT_EQ(doc, TFileData::DefaultDocument());
  EXPECT_EQ(doc["accstring"], "9D4C2B71-5E0A-4F63-8B17-2A6F0E9C3D58");
  EXPECT_EQ(doc["spin"], 10);
  EXPECT_EQ(doc["useproxy"], false);
  EXPECT_EQ(Row1(ini), doc);
  EXPECT_EQ(state->GetSettings(), doc);
  EXPECT_EQ(state->GetAccString(), "9D4C2B71-5E0A-4F63-8B17-2A6F0E9C3D58");
  // the raw file is not readable JSON, and only its owner may read it
  EXPECT_TRUE(json::parse(*ReadWholeFile(file), nullptr, false).is_discarded());
  EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  EXPECT_FALSE(QFile::exists(file + ".old"));
}

TEST_F(SettingsFileTest, RoundTripFromState) {
  TFileData* ini = OpenIni();
  json s = state->GetSettings();
  s["url"] = "https://central.example/";
  s["proxy"] = "proxy.local";
  s["proxypass"] = "pw";
  s["useproxy"] = true;
  s["spin"] = 25;
  state->SetSettings(s);
  ASSERT_TRUE(ini->SaveIni(true));
  EXPECT_FALSE(QFile::exists(iniFolder + "ulvek.ini.old"));
  EXPECT_EQ(ReadFileDocument(iniFolder + "ulvek.ini"), s);

  // a new start reads it back
  all->RemoveObject(ldIni);
  state->SetSettings(nullptr);
  TFileData* again = OpenIni();
  EXPECT_TRUE(again->BadFileKeptAs.isEmpty());
  EXPECT_EQ(state->GetSettings(), s);
  EXPECT_TRUE(again->LoadIni());
}

// The settings own eight members; a save from the state keeps every other
// one, whether the state still holds it or only the file did.
TEST_F(SettingsFileTest, ASaveFromTheStateKeepsTheMembersItDoesNotOwn) {
  json mine = TFileData::DefaultDocument();
  mine["lic"] = "10001";
  mine["cafile"] = "/etc/ulvek/private-ca.pem";
  mine["Extra"] = json{{"kept", true}};
  WriteScrambled(iniFolder + "ulvek.ini", mine.dump(), CurrentSecrets()->SettingsKey);
  TFileData* ini = OpenIni();
  ASSERT_EQ(state->GetSettings(), mine);

  // the state as a settings window leaves it: its own eight members only
  json window = TFileData::DefaultDocument();
  window["url"] = "https://central.example/";
  window["spin"] = 30;
  state->SetSettings(window);
  ASSERT_TRUE(ini->SaveIni(true));
  json saved = ReadFileDocument(iniFolder + "ulvek.ini");
  EXPECT_EQ(saved["url"], "https://central.example/");
  EXPECT_EQ(saved["spin"], 30);
  EXPECT_EQ(saved["lic"], "10001");
  EXPECT_EQ(saved["cafile"], "/etc/ulvek/private-ca.pem");
  EXPECT_EQ(saved["Extra"], json({{"kept", true}}));
  EXPECT_EQ(Row1(ini), saved);

  // a member the state holds wins over the file's
  json changed = state->GetSettings();
  changed["cafile"] = "/home/me/ca.pem";
  state->SetSettings(changed);
  ASSERT_TRUE(ini->SaveIni(true));
  saved = ReadFileDocument(iniFolder + "ulvek.ini");
  EXPECT_EQ(saved["cafile"], "/home/me/ca.pem");
  EXPECT_EQ(saved["lic"], "10001");
  // the eight owned members come first, in their order, each once
  std::vector<std::string> keys;
  for (auto it = saved.begin(); it != saved.end(); ++it) keys.push_back(it.key());
  ASSERT_GE(keys.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 8),
            (std::vector<std::string>{"url", "accstring", "spin", "proxy", "proxyuser", "proxyport", "proxypass",
                                      "useproxy"}));
  EXPECT_EQ(keys.size(), 11u);
}

// A settings folder that cannot be made (a regular file stands in its path)
// is error 73, shown to the user; nothing is written, the file's row stays.
TEST_F(SettingsFileTest, AnUnwritableFolderIsError73) {
  TFileData* ini = OpenIni();
  Open(ldTranslator);  // the message dialog shows errors by their code
  const QString blocker = dir.path() + "/not-a-folder";
  {
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a file");
  }
  ini->Folder = blocker + "/settings/";
  std::vector<TError> shown;
  QString shownText;
  test::TFaked<test::TFakeErrorUi> ui;
  ui->OnShowMessage = [&](const EUlvekException& e, const QString&) {
    shown.push_back(e.Code);
    shownText = e.Parts.join(QChar(' '));
    return mrDialogOk;
  };
  EXPECT_FALSE(ini->SaveIni(true));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Err_write_configfile);
  EXPECT_TRUE(shownText.contains(ini->Folder + "ulvek.ini")) << shownText.toStdString();
  EXPECT_FALSE(QFileInfo::exists(ini->Folder));
  EXPECT_EQ(ReadWholeFile(blocker).value_or("?"), "a file");
  // the file in the settings folder is as it was
  EXPECT_EQ(ReadFileDocument(iniFolder + "ulvek.ini"), TFileData::DefaultDocument());
}

struct BadFile {
  const char* name;
  std::string content;
  bool scrambleWithOtherKey;
  const char* reason;  // what the log and the user are told is wrong
};

TEST_F(SettingsFileTest, BadFilesGiveDefaultsAndAreKeptAside) {
  const std::vector<BadFile> cases = {
      {"empty", "", false, "not valid JSON (at byte "},
      {"not JSON", "url=https://x/", false, "not valid JSON (at byte "},
      {"no accstring", R"({"url":"https://mine/"})", false, "no access string"},
      {"blank accstring", R"({"url":"https://mine/","accstring":"   "})", false,
       "access string (\"accstring\") is blank"},
      {"array", R"([1,2])", false, "not a JSON object"},
      {"nested 60,000 deep", R"({"url":"https://mine/","accstring":"ABC","x":)" + std::string(60000, '[') +
                                 std::string(60000, ']') + "}",
       false, "not valid JSON (JSON text nested deeper than 512 levels)"},
      {"other key", R"({"url":"https://mine/","accstring":"ABC"})", true, "other keys"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = iniFolder + "ulvek.ini";
    for (const QString& f : QDir(iniFolder).entryList(QDir::Files)) QFile::remove(iniFolder + f);
    WriteScrambled(file, c.content, c.scrambleWithOtherKey ? "another key" : CurrentSecrets()->SettingsKey);
    const std::string original = *ReadWholeFile(file);
    all->RemoveObject(ldIni);
    TFileData* ini = OpenIni();
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(state->GetSettings(), TFileData::DefaultDocument());
    EXPECT_EQ(ReadFileDocument(file), TFileData::DefaultDocument());
    ASSERT_FALSE(ini->BadFileKeptAs.isEmpty());
    EXPECT_EQ(ReadWholeFile(ini->BadFileKeptAs).value_or("?"), original);
    EXPECT_TRUE(ini->BadFileReason.contains(c.reason)) << ini->BadFileReason.toStdString();
  }
}

// A file larger than any settings file is not read at all, and kept aside as any unreadable one.
TEST_F(SettingsFileTest, AHugeFileIsRefusedUnread) {
  const QString file = iniFolder + "ulvek.ini";
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(kSettingsFileLimit + 1));
  }
  TFileData* ini = OpenIni();
  EXPECT_TRUE(ini->BadFileReason.contains("too large")) << ini->BadFileReason.toStdString();
  EXPECT_FALSE(ini->BadFileKeptAs.isEmpty());
  EXPECT_EQ(state->GetSettings(), TFileData::DefaultDocument());
}

// The file may hold the proxy password: one that others may read is restricted to its owner.
TEST_F(SettingsFileTest, AFileReadableByOthersIsRestrictedToItsOwner) {
  const QString file = iniFolder + "ulvek.ini";
  json mine = TFileData::DefaultDocument();
  mine["proxypass"] = "pw";
  WriteScrambled(file, mine.dump(), CurrentSecrets()->SettingsKey);
  ASSERT_TRUE(QFile::setPermissions(
      file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  TFileData* ini = OpenIni();
  EXPECT_TRUE(ini->Restricted);
  EXPECT_TRUE(ini->BadFileReason.isEmpty());
  EXPECT_EQ(QFileInfo(file).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(state->GetSettings()["proxypass"], "pw");
}

// While keys.json is refused the built-in keys are in force: a settings file
// written or renamed then would outlive the fix of keys.json.
TEST_F(SettingsFileTest, NothingIsWrittenOrMovedWhileKeysJsonIsRefused) {
  const QString keys = iniFolder + "keys.json";
  {
    QFile f(keys);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"CentralServerUrl":"https://mine.example/","SettingsKey":"my own key"})");
  }
  ASSERT_TRUE(QFile::setPermissions(keys, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
  ASSERT_FALSE(LoadSecrets(iniFolder));
  ASSERT_FALSE(SecretsRefusal().isEmpty());

  // a new settings folder: no file from the defaults
  TFileData* ini = OpenIni();
  EXPECT_FALSE(QFileInfo::exists(iniFolder + "ulvek.ini"));
  EXPECT_FALSE(ini->SaveIni(true));
  EXPECT_FALSE(QFileInfo::exists(iniFolder + "ulvek.ini"));
  EXPECT_EQ(state->GetSettings()["url"], DefaultSecrets().CentralServerUrl);

  // a file of the installation's keys stays where and as it is
  json mine = TFileData::DefaultDocument();
  mine["url"] = "https://mine.example/";
  WriteScrambled(iniFolder + "ulvek.ini", mine.dump(), "my own key");
  const std::string original = *ReadWholeFile(iniFolder + "ulvek.ini");
  all->RemoveObject(ldIni);
  ini = OpenIni();
  EXPECT_TRUE(ini->BadFileKeptAs.isEmpty());
  EXPECT_FALSE(ini->BadFileReason.isEmpty());
  EXPECT_EQ(ReadWholeFile(iniFolder + "ulvek.ini").value_or("?"), original);
  EXPECT_EQ(QDir(iniFolder).entryList({"ulvek.ini*"}, QDir::Files), QStringList{"ulvek.ini"});

  // mended: the file is the installation's again
  ASSERT_TRUE(QFile::setPermissions(keys, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  ASSERT_TRUE(LoadSecrets(iniFolder));
  EXPECT_TRUE(SecretsRefusal().isEmpty());
  all->RemoveObject(ldIni);
  ini = OpenIni();
  EXPECT_TRUE(ini->BadFileReason.isEmpty());
  EXPECT_EQ(state->GetSettings()["url"], "https://mine.example/");
}

TEST_F(SettingsFileTest, FileBesideTheProgramWins) {
  json mine = TFileData::DefaultDocument();
  mine["url"] = "https://beside.example/";
  WriteScrambled(programFolder + "ulvek.ini", mine.dump(), CurrentSecrets()->SettingsKey);
  TFileData* ini = OpenIni();
  EXPECT_EQ(ini->Folder, programFolder);
  EXPECT_EQ(state->IniPath, programFolder.toStdString());
  EXPECT_EQ(state->GetSettings()["url"], "https://beside.example/");
  EXPECT_FALSE(QFile::exists(iniFolder + "ulvek.ini"));
}

TEST_F(SettingsFileTest, VerboseSaveLogsWithoutSecrets) {
  TUlvekLogSettings ls;
  ls.Folder = dir.path() + "/log/";
  ls.Levels = DefaultLogLevels(true);
  TUlvekLog::Family().Setup(ls);
  state->Verbose = true;
  TFileData* ini = OpenIni();
  json s = state->GetSettings();
  s["proxypass"] = "VerySecretProxyPw";
  state->SetSettings(s);
  ASSERT_TRUE(ini->SaveIni(true));
  TUlvekLog::Family().Flush();
  std::string text = ReadWholeFile(TUlvekLog::Family().FileName()).value_or("");
  TUlvekLog::Family().Close();
  EXPECT_NE(text.find("Ini File exists"), std::string::npos) << text;
  EXPECT_NE(text.find("Backup File "), std::string::npos);
  EXPECT_EQ(text.find("VerySecretProxyPw"), std::string::npos);
  EXPECT_EQ(text.find("9D4C2B71-5E0A-4F63-8B17-2A6F0E9C3D58"), std::string::npos);
}

// --- local settings rows ---

TEST_F(SettingsFileTest, LocalSettingsRows) {
  Open(ldLocalIni);
  all->Modified = false;
  all->SetLocalIni({{"Language", "EN"}, {"Motiv", 1}}, "ls");
  EXPECT_TRUE(all->Modified);
  json ls = all->GetLocalIni("ls");
  EXPECT_EQ(ls["n"], "ls");
  EXPECT_EQ(ls["Language"], "EN");
  all->SetLocalIni({{"n", "ls"}, {"Language", "DE"}}, "ls");  // replaces, never duplicates
  EXPECT_EQ(all->GetLocalIni("ls")["Language"], "DE");
  EXPECT_EQ(all->GetObject(ldLocalIni)->UpdateRowCount(), 1);

  // fields: a new row, then only real changes write
  EXPECT_TRUE(all->SetLocalIniFields("winpos", {"x", "note"}, {10, "a\\r\\nb"}));
  json w = all->GetLocalIni("winpos");
  EXPECT_EQ(w["n"], "winpos");
  EXPECT_EQ(w["x"], 10);
  EXPECT_EQ(w["note"], "a\r\nb");  // stored as valid JSON with a real line break
  all->Modified = false;
  EXPECT_FALSE(all->SetLocalIniFields("winpos", {"x", "note"}, {10, "a\\r\\nb"}));
  EXPECT_FALSE(all->Modified);
  EXPECT_FALSE(all->SetLocalIniFields("winpos", {"x", "note"}, {11, "changed"}, 1));
  EXPECT_TRUE(all->Modified);
  EXPECT_EQ(all->GetLocalIni("winpos")["note"], "changed");
  // index 0 compares x alone, which is unchanged: nothing is written
  all->Modified = false;
  EXPECT_FALSE(all->SetLocalIniFields("winpos", {"x", "note"}, {11, "ignored"}, 0));
  EXPECT_FALSE(all->Modified);
  EXPECT_EQ(all->GetLocalIni("winpos")["note"], "changed");
  EXPECT_EQ(all->GetObject(ldLocalIni)->UpdateRowCount(), 2);
  EXPECT_TRUE(all->GetLocalIni("missing").is_null());
}

// Rows written by older versions hold raw line breaks and tabs inside their
// texts: they are read as if escaped, and written back as valid JSON.
TEST_F(SettingsFileTest, LocalSettingsRowsWithRawLineBreaksAreRead) {
  TBasicData* ds = Open(ldLocalIni);
  ds->EnsureTable();
  const std::string raw = "{\"n\":\"winpos\",\"note\":\"a\r\nb\tc \\\"q\\\" \\\\\",\"x\":10}";
  ASSERT_TRUE(json::parse(raw, nullptr, false).is_discarded());  // the fixture is what a strict reader refuses
  state->Database()->Execute(
      "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(1,'A',?,0,'',0)",
      {raw});
  json w = all->GetLocalIni("winpos");
  ASSERT_TRUE(w.is_object()) << w.dump();
  EXPECT_EQ(w["n"], "winpos");
  EXPECT_EQ(w["note"], "a\r\nb\tc \"q\" \\");
  EXPECT_EQ(w["x"], 10);
  // a change writes the row anew, as valid JSON
  EXPECT_FALSE(all->SetLocalIniFields("winpos", {"x", "note"}, {11, "d"}));
  EXPECT_EQ(all->GetLocalIni("winpos")["x"], 11);
  const std::string stored = state->Database()->Scalar("select Data from " + ds->TableName).value_or("");
  EXPECT_FALSE(json::parse(stored, nullptr, false).is_discarded()) << stored;
  // what is no JSON at all stays unread
  EXPECT_TRUE(ParseStoredJSON("{\"n\":\"x\",").is_null());
  EXPECT_TRUE(ParseStoredJSON("{\"n\":\"x\"}\n{").is_null());
  EXPECT_EQ(ParseStoredJSON("{\"a\":\"\x01\"}"), json({{"a", "\x01"}}));
}

// --- translations ---

TEST_F(SettingsFileTest, TranslationsInAnotherLanguage) {
  TBasicData* tr = Open(ldTranslator);
  Open(ldExtTranslator);
  Insert(tr, 1, {{"n", "yes"}, {"t", "ano"}, {"h", "h"}}, "CZ");
  Insert(tr, 2, {{"n", "no"}, {"t", "ne"}}, "CZ");
  int requests = 0;
  bool answer = true;
  all->RequestIntoTable = [&](LoadData target, const RawUTF8& request, const json& data, const RawUTF8& lang) {
    ++requests;
    EXPECT_EQ(target, ldExtTranslator);
    EXPECT_EQ(request, "requestupdate");
    EXPECT_EQ(data, json::array({"ulvek", "translator", 0}));
    if (!answer) return false;
    Insert(all->GetObject(ldExtTranslator), 1, {{"n", "yes"}, {"t", lang == "EN" ? "yes" : "ja"}}, lang);
    return true;
  };
  EXPECT_EQ(all->GetTranslations({}), nullptr);
  auto cz = all->GetTranslations({"yes", "no"});
  EXPECT_EQ(cz->RowCount(), 2);
  EXPECT_EQ(cz->LookupU("no", "n", "t"), "ne");
  EXPECT_EQ(requests, 0);  // the current language never asks the central server

  auto en = all->GetTranslations({"yes"}, 0, "EN");
  EXPECT_EQ(en->LookupU("yes", "n", "t"), "yes");
  EXPECT_EQ(requests, 1);
  all->GetTranslations({"yes"}, 0, "EN");
  EXPECT_EQ(requests, 1);  // loaded already
  EXPECT_EQ(all->GetTranslations({"yes"}, 0, "DE")->LookupU("yes", "n", "t"), "ja");

  // a failed load leaves no language claimed and gives an empty result
  answer = false;
  auto fr = all->GetTranslations({"yes"}, 0, "FR");
  EXPECT_EQ(fr->RowCount(), 0);
  EXPECT_TRUE(all->GetObject(ldExtTranslator)->LoadedLanguage.empty());
  answer = true;
  EXPECT_EQ(all->GetTranslations({"yes"}, 0, "DE")->LookupU("yes", "n", "t"), "ja");
  EXPECT_EQ(requests, 4);
}

}  // namespace
}  // namespace ulvek
