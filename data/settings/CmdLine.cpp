/*
 * Turns the process's parameters into a TCmdLineRecord. SplitSwitch cuts one parameter into
 * prefix, name and joined value; FindCmdLineSwitch scans the list with it for plain flags,
 * FindSwitchValue for switches that carry a value. ParseCmdLine asks for its switches by name, so
 * their order on the command line is free, and then tests what it found: the port by range,
 * folders by creating them, the login by needing both user and password. What fails its test
 * leaves the field empty instead of raising an error.
 */
#include "data/settings/CmdLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <charconv>

#include "data/files/FileUtils.h"

namespace ulvek {
namespace {

// HasValue tells "port=" (joined but empty) from "port" (nothing joined), which Value alone cannot
// show.
struct TSwitch {
  QString Name;
  QString Value;
  bool HasValue = false;
};

// Splits a parameter into switch name and joined value. prefixed is false
// when no switch character led it.
bool SplitSwitch(const QString& arg, const QString& switchChars, TSwitch& s, bool& prefixed) {
  if (arg.isEmpty()) return false;
  QString rest;
  prefixed = true;
  // The double dash has to be tested first; otherwise "--port" would lose one dash and yield the
  // name "-port".
  if (arg.startsWith(QStringLiteral("--")) && (switchChars.isEmpty() || switchChars.contains('-'))) rest = arg.mid(2);
  else if (switchChars.isEmpty() ? !arg[0].isLetterOrNumber() : switchChars.contains(arg[0])) rest = arg.mid(1);
  else {
    // Kept as a candidate so that "port=8080" can still match; callers decide by prefixed whether
    // to accept it.
    rest = arg;
    prefixed = false;
  }
  qsizetype sep = -1;
  // Only the first separator splits, so "inipath=C:/x" gives the name "inipath" and the value
  // "C:/x".
  for (qsizetype i = 0; i < rest.size(); ++i)
    if (rest[i] == ':' || rest[i] == '=') {
      sep = i;
      break;
    }
  s.Name = sep < 0 ? rest : rest.left(sep);
  s.HasValue = sep >= 0;
  s.Value = sep < 0 ? QString() : rest.mid(sep + 1);
  // A lone "-" or "=x" leaves no name and so is no switch.
  return !s.Name.isEmpty();
}

bool SameName(const QString& a, const QString& b, bool ignoreCase) {
  return a.compare(b, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

bool IsNonZeroPort(const QString& text) {
  std::string s = text.trimmed().toStdString();
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must use up the whole text: "80a" stops from_chars before the end, while "0" and
  // "65536" fail the range test.
  return !s.empty() && ec == std::errc() && p == s.data() + s.size() && v > 0 && v <= 65535;
}

QString PathSwitchValue(QString value) {
  qsizetype q = value.indexOf('"');
  if (q >= 0) value.remove(q, 1);
  return IncludeTrailingDelimiter(value);
}

}  // namespace

bool FindCmdLineSwitch(const QStringList& args, const QString& name, const QString& switchChars, bool ignoreCase) {
  for (const QString& arg : args) {
    TSwitch s;
    bool prefixed = false;
    // A joined value disqualifies the parameter: "/html=1" does not set the html flag, and neither
    // does the bare word "html".
    if (SplitSwitch(arg, switchChars, s, prefixed) && prefixed && !s.HasValue && SameName(s.Name, name, ignoreCase))
      return true;
  }
  return false;
}

bool FindSwitchValue(const QStringList& args, const QString& name, QString& value, const QString& switchChars,
                     bool ignoreCase) {
  // Cleared before the scan, so a caller that shares one variable between lookups does not see the
  // previous result.
  value.clear();
  for (qsizetype i = 0; i < args.size(); ++i) {
    TSwitch s;
    bool prefixed = false;
    if (!SplitSwitch(args[i], switchChars, s, prefixed) || !SameName(s.Name, name, ignoreCase)) continue;
    if (!prefixed && !s.HasValue) continue;  // a bare word is a value, not a switch
    // "-port=" counts as joined and gives an empty value without looking at the next parameter.
    if (s.HasValue) value = s.Value;
    else if (i + 1 < args.size()) value = args[i + 1];
    // The first match ends the search, so a later repeat of the switch is ignored.
    return true;
  }
  return false;
}

bool FindSwitchValue(const QString& name, QString& value, const QString& switchChars, bool ignoreCase) {
  QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
  if (!args.isEmpty()) args.removeFirst();
  return FindSwitchValue(args, name, value, switchChars, ignoreCase);
}

RawUTF8 ReadOwnerOnlySecretFile(const QString& fileName) {
  if (fileName.isEmpty()) return {};
  struct stat st {};
  QByteArray path = QFile::encodeName(fileName);
  if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  // Mode 0600 passes, 0640 or 0604 is refused, as is a file of another user; the caller gets an
  // empty text with no reason given.
  if (st.st_uid != ::getuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) return {};
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // At most 4096 bytes are taken. Only line ends are stripped, so spaces stay part of the
  // password.
  QByteArray line = f.readLine(4096);
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return line.toStdString();
}

void ParseCmdLine(TCmdLineRecord& r, const QStringList& args) {
  // The text fields are set below only when a usable value turns up, so a reused record would
  // otherwise keep old ones.
  r.PortSwitch.clear();
  r.IniPathSwitch.clear();
  r.CachePathSwitch.clear();
  r.TempPathSwitch.clear();
  r.UserSwitch.clear();
  r.PassSwitch.clear();

  r.ServiceSwitch = FindCmdLineSwitch(args, QStringLiteral("service")) ||
                    FindCmdLineSwitch(args, QStringLiteral("install")) ||
                    FindCmdLineSwitch(args, QStringLiteral("uninstall"));
  r.ConfigSwitch = FindCmdLineSwitch(args, QStringLiteral("config"));
  r.VerboseSwitch = FindCmdLineSwitch(args, QStringLiteral("verbose"));
  r.HtmlSwitch = FindCmdLineSwitch(args, QStringLiteral("html"));

  QString value;
  if (r.HtmlSwitch && FindSwitchValue(args, QStringLiteral("port"), value) && !value.isEmpty())
    if (IsNonZeroPort(value)) r.PortSwitch = value.trimmed().toStdString();

  QString user, pass;
  FindSwitchValue(args, QStringLiteral("user"), user);
  FindSwitchValue(args, QStringLiteral("pass"), pass);
  RawUTF8 password = pass.toStdString();
  // Sources are tried in order: pass switch, environment, passfile. A later one is consulted only
  // while the password is still empty, so an explicit switch wins.
  if (password.empty()) password = qEnvironmentVariable(PassEnvironmentVariable).toStdString();
  if (password.empty() && FindSwitchValue(args, QStringLiteral("passfile"), value))
    password = ReadOwnerOnlySecretFile(value);
  if (!user.isEmpty() && !password.empty()) {
    r.UserSwitch = user.toStdString();
    r.PassSwitch = password;
  }

  if (FindSwitchValue(args, QStringLiteral("inipath"), value) && !value.isEmpty()) {
    if (value.trimmed().toUpper() == QStringLiteral("CURRENTUSER"))
      r.IniPathSwitch = GetKnownFolder(kfRoamingAppData) + QStringLiteral("Ulvek/");
    else r.IniPathSwitch = PathSwitchValue(value);
    // The folder is created if needed; a path that cannot be created is dropped, as if the switch
    // had not been given.
    if (r.IniPathSwitch.isEmpty() || !QDir().mkpath(r.IniPathSwitch)) r.IniPathSwitch.clear();
  }
  // The list holds pointers to the record's fields, so both switches share one body that writes
  // straight into r.
  for (auto [name, field] : {std::pair{QStringLiteral("cachepath"), &r.CachePathSwitch},
                             std::pair{QStringLiteral("temppath"), &r.TempPathSwitch}}) {
    if (!FindSwitchValue(args, name, value) || value.isEmpty()) continue;
    *field = PathSwitchValue(value);
    if (!field->isEmpty() && !QDir().mkpath(*field)) field->clear();
  }
}

void ParseCmdLine(TCmdLineRecord& record) {
  QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
  // The first entry is the program name, which would otherwise be parsed as a parameter.
  if (!args.isEmpty()) args.removeFirst();
  ParseCmdLine(record, args);
}

}  // namespace ulvek
