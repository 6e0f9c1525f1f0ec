// The settings file ulvek.ini: the connection to the central server as a
// JSON document scrambled with the settings key, mirrored into row 1 of the
// settings table and into the state's settings.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/codec/Scrambler.h"
#include "data/codec/SecretMask.h"
#include "data/codec/Secrets.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/LocalRows.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The program's default access string.
constexpr const char* kDefaultAccString = "9D4C2B71-5E0A-4F63-8B17-2A6F0E9C3D58";

std::string Rekey(std::string data, std::string_view key) {
  if (key.empty() || data.empty()) return data;
  TXorKeyTable table;
  BuildXorKeyTable(key, table);
  XorWithKeyTable(data.data(), 0, data.size(), table);
  return data;
}

void Verbose(tState* state, std::string_view text) {
  if (state && state->Verbose.load()) TUlvekLog::Family().Add(sllInfo, text);
}

// What keeps a document from being used; empty for one the program can use:
// an object with a non-blank "accstring".
QString SettingsFault(const json& doc) {
  if (!doc.is_object()) return QStringLiteral("it is not a JSON object");
  const json* acc = FindMemberNoCase(doc, "accstring");
  if (!acc || !acc->is_string()) return QStringLiteral("it holds no access string (\"accstring\")");
  if (acc->get<std::string>().find_first_not_of(" \t\r\n") == std::string::npos)
    return QStringLiteral("its access string (\"accstring\") is blank");
  return {};
}

// The settings document of the file's (unscrambled) text, or why it is none.
json ParseSettings(const std::string& text, QString& fault) {
  if (JsonTooDeep(text)) {
    fault = QStringLiteral("it is not valid JSON (%1)").arg(QString::fromStdString(JsonTooDeepMessage()));
    return json();
  }
  try {
    json doc = ParseJson<json>(text);
    fault = SettingsFault(doc);
    return doc;
  } catch (const json::parse_error& e) {
    // where, never what: the text may hold the proxy password
    fault = QStringLiteral("it is not valid JSON (at byte %1; scrambled with other keys?)").arg(e.byte);
    return json();
  }
}

constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

void RegisterSettingsSecrets(const json& doc) {
  for (const char* key : {"accstring", "proxypass", "proxyuser"})
    if (const json* v = FindMemberNoCase(doc, key); v && v->is_string()) RegisterSecretValue(v->get<std::string>());
}

}  // namespace

json TFileData::DefaultDocument() {
  return {{"url", CurrentSecrets()->CentralServerUrl},
          {"accstring", kDefaultAccString},
          {"spin", 10},
          {"proxy", ""},
          {"proxyuser", ""},
          {"proxyport", ""},
          {"proxypass", ""},
          {"useproxy", false}};
}

TFileData::TFileData(TAllData* allData, bool createTables, LoadData table) : TBasicData(allData, createTables, table) {
  if (!initialised_ || !State) return;
  FileName = QString::fromStdString(TableName).replace('_', '.');
  const QString iniPath = IncludeTrailingDelimiter(QString::fromStdString(State->IniPath));
  const QString own = ProgramFolder();
  if (QFileInfo::exists(own + FileName)) {
    Folder = own;
    State->IniPath = own.toStdString();
  } else {
    Folder = iniPath;
  }
  if (!LoadIni()) {
    Folder = IncludeTrailingDelimiter(QString::fromStdString(State->IniPath));
    if (Folder.isEmpty()) Folder = iniPath;
    SaveIni(false);
  }
  try {
    auto row = SelectByID({"data"}, 0, 1);
    if (row && row->HasRows()) {
      json doc = ParseJson<json>(row->GetU(1, "data"), nullptr, false);
      if (!doc.is_discarded()) State->SetSettings(std::move(doc));
    }
  } catch (const ESqlError&) {
  }
}

bool TFileData::LoadIni() {
  const QString path = Folder + FileName;
  json doc;
  bool valid = false;
  BadFileReason.clear();
  if (QFileInfo::exists(path)) {
    // it may hold the proxy password: the owner's alone
    const QFileInfo info(path);
    if (info.isFile() && (info.permissions() & kOthers)) {
      Restricted = QFile::setPermissions(path, info.permissions() & ~kOthers);
      TUlvekLog::Family().Add(
          sllWarning,
          "TFileData.LoadIni: the settings file " + path.toStdString() + " could be read by other users" +
              (Restricted ? "; it is now readable by its owner only" : "; its permissions could not be changed"));
    }
    std::string raw;
    QString unread;
    if (!info.isFile()) {
      BadFileReason = QStringLiteral("it is not a regular file");
    } else if (!ReadSettingsFile(path, raw, &unread)) {
      BadFileReason = unread;
    } else {
      doc = ParseSettings(Rekey(std::move(raw), CurrentSecrets()->SettingsKey), BadFileReason);
      valid = BadFileReason.isEmpty();
    }
    const QString refusal = SecretsRefusal();
    if (!valid && !refusal.isEmpty()) {
      // read with the built-in keys it cannot be right: it stays as it is for
      // the start after keys.json is mended
      TUlvekLog::Family().Add(sllWarning, "TFileData.LoadIni: the settings file " + path.toStdString() +
                                              " could not be used (" + BadFileReason.toStdString() +
                                              ") while keys.json is ignored; it is left unchanged and the "
                                              "defaults are used for this session");
    } else if (!valid) {
      // Never lose the user's connection settings silently: keep the file aside.
      if (info.isFile()) {
        QString kept = UniqueFilePath(path + QStringLiteral(".invalid"));
        if (QFile::rename(path, kept)) BadFileKeptAs = kept;
      }
      TUlvekLog::Family().Add(
          sllWarning,
          "TFileData.LoadIni: the settings file " + path.toStdString() + " could not be read (" +
              BadFileReason.toStdString() + "); the defaults are used" +
              (BadFileKeptAs.isEmpty() ? std::string() : ", the file was kept as " + BadFileKeptAs.toStdString()));
    }
  }
  if (!valid) doc = DefaultDocument();
  RegisterSettingsSecrets(doc);
  WriteIniRow(doc);
  return valid;
}

void TFileData::WriteIniRow(const json& document) {
  DeleteRow(1);
  WriteLocalRows(*this, json::array({{{"id", 1}, {"data", document}}}));
}

bool TFileData::SaveIni(bool fromState) {
  if (fromState && State) {
    const json current = State->GetSettings();
    json doc = DefaultDocument();
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (const json* v = FindMemberNoCase(current, it.key())) it.value() = *v;
    // The members the settings do not own (the customer id "lic", the
    // certificate authority "cafile", ...) stay: the state's value, else the
    // one the file held.
    json stored;
    try {
      auto row = SelectByID({"data"}, 0, 1);
      if (row && row->HasRows()) stored = ParseJson<json>(row->GetU(1, "data"), nullptr, false);
    } catch (const ESqlError& e) {
      TUlvekLog::Family().Add(sllDebug,
                              std::string("TFileData.SaveIni: the stored settings are not read: ") + e.what());
    }
    for (const json* from : {&current, static_cast<const json*>(&stored)}) {
      if (!from->is_object()) continue;
      for (auto it = from->begin(); it != from->end(); ++it)
        if (!FindMemberNoCase(doc, it.key())) doc[it.key()] = it.value();
    }
    RegisterSettingsSecrets(doc);
    WriteIniRow(doc);
  }
  std::string text;
  try {
    auto row = SelectByID({"data"}, 0, 1);
    if (!row || !row->HasRows()) return false;
    text = std::string(row->GetU(1, "data"));
  } catch (const ESqlError&) {
    return false;
  }
  const QString path = Folder + FileName;
  if (const QString refusal = SecretsRefusal(); !refusal.isEmpty()) {
    TUlvekLog::Family().Add(sllWarning, "TFileData.SaveIni: " + path.toStdString() +
                                            " is not written while keys.json is ignored (" + refusal.toStdString() +
                                            ")");
    return false;
  }
  QDir().mkpath(Folder);
  if (!IsFolderWritable(Folder)) {
    EUlvekException e({path}, Err_write_configfile, AllData);
    e.Log();
    e.Show();
    return false;
  }
  TUlvekLog::Enter enter(TUlvekLog::Family(), "TFileData.SaveIni");
  // The previous file stays as ".old" until the new one is in place.
  const QString old = path + QStringLiteral(".old");
  if (QFileInfo::exists(path)) {
    QFile::remove(old);
    QFile::copy(path, old);
  }
  Verbose(State, "Backup File " + old.toStdString() + " exist: " + (QFileInfo::exists(old) ? "1" : "0"));
  Verbose(State, "Ini File " + path.toStdString() + " exist: " + (QFileInfo::exists(path) ? "1" : "0"));
  // written beside and renamed over the old file: a crash never leaves a half-written file
  bool ok = WriteFileAtomic(path, Rekey(text, CurrentSecrets()->SettingsKey));
  if (!ok) Verbose(State, "Failed to write Ini File");
  if (ok && QFileInfo::exists(path)) {
    QFile::remove(old);
    Verbose(State, "Ini File exists");
  } else {
    if (!QFileInfo::exists(path) && QFileInfo::exists(old)) QFile::rename(old, path);
    else QFile::remove(old);
    Verbose(State, std::string("Ini File Restore, exists:") + (QFileInfo::exists(path) ? "1" : "0"));
  }
  if (ok && AllData) emit AllData->Notices.SettingsChanged(FileName);
  return ok;
}

}  // namespace ulvek
