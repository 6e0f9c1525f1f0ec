#pragma once
// Hands an e-mail with attachments to the desktop's mail program: the
// program "xdg-email" started with an argument vector (never through a
// shell); without it, a mailto: link through the safe opener (attachments
// cannot travel in a link).

#include <QString>
#include <QStringList>
#include <functional>

namespace ulvek {

struct TMailMessage {
  QString Subject;
  QString Body;
  QString RecipientName;
  QString RecipientAddress;
  QStringList Files;
};

// Results of SendMapiMail.
inline constexpr int kMailHandedOver = 0;
inline constexpr int kMailFailed = 2;
// Only the mailto: link could be opened; the attachments are not part of the mail.
inline constexpr int kMailWithoutAttachments = 11;

// A usable recipient address: one address with "@", no blanks or control
// characters, not starting with "-" (it would read as an option).
bool IsMailAddress(const QString& address);
// The attachments that can be handed over: existing files, as absolute paths.
QStringList MailAttachments(const QStringList& files);
// The argument vector of "xdg-email" for a message.
QStringList MailClientArguments(const TMailMessage& message);
// The mailto: link of a message (subject and body percent-encoded).
QString MailtoLink(const TMailMessage& message);

// Starts a program with arguments, detached; false when it could not start.
using TMailLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;
// Replaces the launcher (none: the usual "xdg-email" from the search path).
void SetMailLauncher(TMailLauncher launcher);

// Opens a new mail in the mail program with the recipient, subject, body and
// the files attached; the user sends it. The sender is the mail program's
// own account (the sender texts are not part of the message). Returns
// kMailHandedOver, kMailWithoutAttachments or kMailFailed; shows no message.
int SendMapiMail(const QString& subject, const QString& body, const QString& senderName,
                 const QString& senderAddress, const QString& recipientName, const QString& recipientAddress,
                 const QStringList& files);

}  // namespace ulvek
