/*
 * Turns a message into a call of the desktop's mail program and, if that does not start, into a
 * mailto: link. SendMapiMail drives both ways; the argument vector and the link share the address
 * test, so an unusable recipient is left out and the mail still opens without one.
 */
#include "controls/DesktopMail.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "data/files/FileUtils.h"
#include "platform/Guarded.h"

namespace ulvek {
namespace {

bool StartMailProgram(const QString& program, const QStringList& arguments) {
  const QString path = QStandardPaths::findExecutable(program);
  // An empty path means the program is not installed; the false returned here leads SendMapiMail
  // to the link.
  if (path.isEmpty()) return false;
  return QProcess::startDetached(path, arguments);
}

}  // namespace

bool IsMailAddress(const QString& address) {
  if (address.isEmpty() || address.startsWith('-')) return false;
  const qsizetype at = address.indexOf('@');
  // Needs exactly one "@" with text on both sides: "@x", "x@" and "a@b@c" all fail.
  if (at <= 0 || at == address.size() - 1 || address.indexOf('@', at + 1) >= 0) return false;
  for (QChar c : address)
    if (c.isSpace() || c.category() == QChar::Other_Control || c == ',' || c == ';' || c == '<' || c == '>' ||
        c == '?' || c == '&')
      return false;
  return true;
}

// Folders, missing files and empty names drop out silently; the order of the rest is kept.
QStringList MailAttachments(const QStringList& files) {
  QStringList out;
  for (const QString& f : files) {
    if (f.isEmpty()) continue;
    QFileInfo fi(f);
    if (fi.isFile()) out << fi.absoluteFilePath();
  }
  return out;
}

QStringList MailClientArguments(const TMailMessage& message) {
  // Each value is an argument of its own, so blanks and quotes in a subject or body need no
  // escaping.
  QStringList args{QStringLiteral("--utf8")};
  if (!message.Subject.isEmpty()) args << QStringLiteral("--subject") << message.Subject;
  if (!message.Body.isEmpty()) args << QStringLiteral("--body") << message.Body;
  for (const QString& f : MailAttachments(message.Files)) args << QStringLiteral("--attach") << f;
  const QString to = message.RecipientAddress.trimmed();
  if (IsMailAddress(to)) args << to;
  return args;
}

QString MailtoLink(const TMailMessage& message) {
  const QString to = message.RecipientAddress.trimmed();
  QString link = QStringLiteral("mailto:");
  if (IsMailAddress(to)) link += QString::fromLatin1(QUrl::toPercentEncoding(to, "@"));
  // Encoding keeps the text from breaking the query: the subject "a&b" becomes "subject=a%26b", so
  // the only bare "&" is the one joining the two parts.
  QStringList query;
  if (!message.Subject.isEmpty())
    query << QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(message.Subject));
  if (!message.Body.isEmpty())
    query << QStringLiteral("body=") + QString::fromLatin1(QUrl::toPercentEncoding(message.Body));
  if (!query.isEmpty()) link += '?' + query.join('&');
  return link;
}

bool IMailLauncher::TDefault::Launch(const QString& program, const QStringList& arguments) {
  return StartMailProgram(program, arguments);
}

int SendMapiMail(const QString& subject, const QString& body, const QString&, const QString&,
                 const QString& recipientName, const QString& recipientAddress, const QStringList& files) {
  // Filled by position: the fields are mostly strings, so a changed order in TMailMessage would
  // still compile and mix them up.
  const TMailMessage message{subject, body, recipientName, recipientAddress, files};
  const QStringList args = MailClientArguments(message);
  const QString program = QStringLiteral("xdg-email");
  if (TSeam<IMailLauncher>::Get()->Launch(program, args)) return kMailHandedOver;
  if (!ExecuteFile(MailtoLink(message))) return kMailFailed;
  // Counts the usable attachments, not the names given: a list of missing files only still yields
  // kMailHandedOver.
  return MailAttachments(files).isEmpty() ? kMailHandedOver : kMailWithoutAttachments;
}

}  // namespace ulvek
