/*
 * Holds the program's keys and constants as one unchanging snapshot behind a mutex. CurrentSecrets
 * hands out the snapshot in force and starts with a copy of the defaults. LoadSecrets checks
 * keys.json, lays its members over a fresh copy of the defaults and swaps the result in only when
 * every check has passed. A refused load leaves the earlier snapshot in force and records a
 * reason, which SecretsRefusal returns until the next load or reset.
 */
#include "data/codec/Secrets.h"

#include "data/files/FileUtils.h"
#include "data/text/JsonDepth.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <nlohmann/json.hpp>

#include <unistd.h>

namespace ulvek {
namespace {

// CustomerId and DirectoryBindPassword are not set here, so they stay empty unless keys.json names
// them.
TSecrets MakeDefaults() {
  TSecrets s;
  // The key table is built from bytes, not characters, so this literal must stay UTF-8.
  s.SettingsKey = "Ulvek-Klíč-Šifra#24";  // 19 characters, 22 bytes of UTF-8
  s.PackageKey = "{15876022-7C8B-461A-ACAF-9B4BF30BCFCA}";
  s.ScramblerAddend = 0x0000A35Du;
  s.ScramblerMultiplier = 0x0001E6B5u;
  s.LoginSigningSecret = "{79EDE777-2F54-4562-8CFD-A2F73FEDCF04}";
  s.TransportSigningSecret = "{742E680E-439D-4EDD-9AC0-552AAAA0E8A5}";
  // the central server computes the same hash
  s.PasswordHashSalt = "{5C1D9E7A-2F4B-4D83-9A6E-0B7C3F5E2D18}";
  s.ShaAesKeyText = "{A39EF65B-7F00-4799-B46A-C19970C23914}";
  s.GuestUser = "guest";
  s.GuestPassword = "guest";
  s.CentralServerUrl = "https://api.ulvek.cz/";
  s.ErrorReportSender = "program@ulvek.cz";
  s.ErrorReportRecipient = "chyby@ulvek.cz";
  s.HelpDeskAddress = "podpora@ulvek.cz";
  return s;
}

// Guards gCurrent and gRefusal. The mutex is not recursive, so the setters and getters below must
// not be called with it held.
std::mutex gMutex;
// The object behind the pointer is never changed, only replaced; a caller holding the old one
// keeps reading consistent values.
std::shared_ptr<const TSecrets> gCurrent;
QString gRefusal;

void SetRefusal(const QString& reason) {
  std::lock_guard g(gMutex);
  gRefusal = reason;
}

void SetCurrent(std::shared_ptr<const TSecrets> s) {
  std::lock_guard g(gMutex);
  gCurrent = std::move(s);
}

}  // namespace

const TSecrets& DefaultSecrets() {
  static const TSecrets defaults = MakeDefaults();
  return defaults;
}

std::shared_ptr<const TSecrets> CurrentSecrets() {
  std::lock_guard g(gMutex);
  // DefaultSecrets does not take gMutex, so calling it under the lock cannot block.
  if (!gCurrent) gCurrent = std::make_shared<const TSecrets>(DefaultSecrets());
  return gCurrent;
}

QString SecretsRefusal() {
  std::lock_guard g(gMutex);
  return gRefusal;
}

void ResetSecrets() {
  SetCurrent(std::make_shared<const TSecrets>(DefaultSecrets()));
  SetRefusal({});
}

bool LoadSecrets(const QString& settingsFolder, QString* why) {
  // Every refusal goes through here, so the stored reason and *why agree.
  auto fail = [&](const QString& reason) {
    SetRefusal(reason);
    if (why) *why = reason;
    return false;
  };
  if (why) why->clear();
  // Cleared before the checks, so a reason from an earlier load does not outlive this one.
  SetRefusal({});
  const QString path = QDir(settingsFolder).filePath(QStringLiteral("keys.json"));
  const QFileInfo info(path);
  // Without a file, overrides from an earlier load are dropped as well.
  if (!info.exists()) {
    ResetSecrets();
    return true;
  }
  if (!info.isFile()) return fail(QStringLiteral("keys.json is not a regular file"));
  constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  // A single group or other bit is enough to refuse: mode 640 fails, 600 passes.
  if (info.permissions() & others)
    return fail(QStringLiteral("keys.json is ignored: other users may read or change it (use mode 600)"));
  if (info.ownerId() != static_cast<uint>(::getuid()))
    return fail(QStringLiteral("keys.json is ignored: it belongs to another user"));
  std::string bytes;
  QString unread;
  if (!ReadSettingsFile(path, bytes, &unread)) return fail(unread);
  nlohmann::json doc;
  try {
    doc = ParseJson<nlohmann::json>(bytes);
  } catch (const nlohmann::json::parse_error& e) {
    // where, never what: the text around the fault may be a secret
    return fail(QStringLiteral("keys.json is ignored: not a JSON object (invalid JSON at byte %1)").arg(e.byte));
  }
  if (!doc.is_object()) return fail(QStringLiteral("keys.json is ignored: not a JSON object"));

  // Starts from the defaults, not from the values in force, so a member taken out of the file
  // returns to its default at the next load.
  TSecrets s = DefaultSecrets();
  struct TextMember {
    const char* name;
    // A pointer to member lets one loop fill any text field; a new one needs only a row in the
    // table below.
    std::string TSecrets::*field;
  };
  static const TextMember texts[] = {
      {"SettingsKey", &TSecrets::SettingsKey},
      {"PackageKey", &TSecrets::PackageKey},
      {"LoginSigningSecret", &TSecrets::LoginSigningSecret},
      {"TransportSigningSecret", &TSecrets::TransportSigningSecret},
      {"PasswordHashSalt", &TSecrets::PasswordHashSalt},
      {"ShaAesKeyText", &TSecrets::ShaAesKeyText},
      {"GuestUser", &TSecrets::GuestUser},
      {"GuestPassword", &TSecrets::GuestPassword},
      {"CentralServerUrl", &TSecrets::CentralServerUrl},
      {"CustomerId", &TSecrets::CustomerId},
      {"ErrorReportSender", &TSecrets::ErrorReportSender},
      {"ErrorReportRecipient", &TSecrets::ErrorReportRecipient},
      {"HelpDeskAddress", &TSecrets::HelpDeskAddress},
      {"DirectoryBindPassword", &TSecrets::DirectoryBindPassword},
  };
  struct NumberMember {
    const char* name;
    uint32_t TSecrets::*field;
  };
  static const NumberMember numbers[] = {
      {"ScramblerAddend", &TSecrets::ScramblerAddend},
      {"ScramblerMultiplier", &TSecrets::ScramblerMultiplier},
  };
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    bool known = false;
    for (const auto& m : texts)
      if (it.key() == m.name) {
        if (!it->is_string()) return fail(QStringLiteral("keys.json is ignored: %1 must be a text").arg(m.name));
        s.*m.field = it->get<std::string>();
        known = true;
      }
    for (const auto& m : numbers)
      if (it.key() == m.name) {
        // Negative numbers and fractions are not unsigned in the parsed document. The value is
        // compared as 64 bits before narrowing, so 4294967295 passes and 4294967296 is refused
        // instead of wrapping to 0.
        if (!it->is_number_unsigned() || it->get<uint64_t>() > 0xFFFFFFFFu)
          return fail(QStringLiteral("keys.json is ignored: %1 must be a 32-bit unsigned number").arg(m.name));
        s.*m.field = static_cast<uint32_t>(it->get<uint64_t>());
        known = true;
      }
    // One misspelt name refuses the whole file, so a default cannot stay in force unnoticed.
    if (!known)
      return fail(QStringLiteral("keys.json is ignored: unknown member %1").arg(QString::fromStdString(it.key())));
  }
  // The scrambler treats an empty key as the plain side, so files would be written unscrambled.
  // Other texts may be empty.
  if (s.SettingsKey.empty() || s.PackageKey.empty())
    return fail(QStringLiteral("keys.json is ignored: the scrambler keys must not be empty"));
  SetCurrent(std::make_shared<const TSecrets>(std::move(s)));
  return true;
}

}  // namespace ulvek
