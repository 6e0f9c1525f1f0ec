#pragma once
// The one place of the program's keys and built-in constants: the scrambler's
// keys and constants, the package key, the token-signing secrets, the
// password-hash salt, the "synshaaes" key text, the guest account, the
// central server's default address, the maker's error-report mailboxes and
// the directory's bind password.
//
// The compiled-in defaults are fixed for good (files and packages written
// with them must stay readable); a "keys.json" in the settings folder may
// override any of them, but only when the file is readable and writable by
// its owner alone. Nothing here is ever logged or shown: the type has no
// text or JSON output of its own.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

namespace ulvek {

struct TSecrets {
  std::string SettingsKey;             // scrambles ULVEK.INI and the local cache file
  std::string PackageKey;              // scrambles the reference packages
  uint32_t ScramblerAddend = 0;        // the key-table generator's addend
  uint32_t ScramblerMultiplier = 0;    // the key-table generator's multiplier
  std::string LoginSigningSecret;      // signs the bearer token of login requests
  std::string TransportSigningSecret;  // signs the bearer token of every other request
  std::string PasswordHashSalt;        // salt of the password hash sent at login
  std::string ShaAesKeyText;           // key text of the "synshaaes" body encoding
  std::string GuestUser;               // the central server's guest account
  std::string GuestPassword;
  std::string CentralServerUrl;  // default base address of the central server (ends with "/")
  std::string CustomerId;        // the installation's customer when the settings file names none (not secret)
  // The maker's mailboxes of error reports (not secret): the sender and the
  // recipient of reports sent through the central server, and the help desk
  // that a report prepared in the desktop's mail program goes to.
  std::string ErrorReportSender;
  std::string ErrorReportRecipient;
  std::string HelpDeskAddress;
  // The password of the account the program binds to the directory with
  // (the settings name the account); empty without a directory.
  std::string DirectoryBindPassword;
};

// The compiled-in defaults.
const TSecrets& DefaultSecrets();

// The values in force (defaults until LoadSecrets overrides some).
std::shared_ptr<const TSecrets> CurrentSecrets();

// Reads "keys.json" of the settings folder, if any, over the defaults. A file
// that is missing leaves the defaults (true, empty reason). A file that others
// may read or write, that belongs to another user, or that is not a JSON object
// of the known members with the right types is ignored: false, and the reason
// (never a value) in *why.
bool LoadSecrets(const QString& settingsFolder, QString* why = nullptr);
// Why the last LoadSecrets ignored keys.json; empty when it did not. While it
// is not empty the values in force are not the installation's: nothing may be
// written from them that outlives the session (a new settings file).
QString SecretsRefusal();
// Back to the defaults (tests).
void ResetSecrets();

}  // namespace ulvek
