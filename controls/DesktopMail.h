#pragma once
// Hands an e-mail with attachments to the desktop's mail program: the
// program "xdg-email" started with an argument vector (never through a
// shell); without it, a mailto: link through the safe opener (attachments
// cannot travel in a link).

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/Seams.h"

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

// Test seam: starts the mail program with arguments, detached; false when it
// could not start. The default object starts it from the search path; the
// program connects nothing, tests connect their own.
class IMailLauncher {
 public:
  static constexpr const char* kSeamName = "MailLauncher";
  class TDefault;
  virtual ~IMailLauncher() = default;
  virtual bool Launch(const QString& program, const QStringList& arguments) = 0;
};
class IMailLauncher::TDefault final : public IMailLauncher {
 public:
  bool Launch(const QString& program, const QStringList& arguments) override;
};

// Opens a new mail in the mail program with the recipient, subject, body and
// the files attached; the user sends it. The sender is the mail program's
// own account (the sender texts are not part of the message). Returns
// kMailHandedOver, kMailWithoutAttachments or kMailFailed; shows no message.
int SendMapiMail(const QString& subject, const QString& body, const QString& senderName, const QString& senderAddress,
                 const QString& recipientName, const QString& recipientAddress, const QStringList& files);

}  // namespace ulvek
