/*
 * Builds an error report's picture and delivers the report, first through the server and otherwise
 * through the desktop's mail program. Two small adapters, registered once through TSeam, forward
 * to the free functions here. The capture adapter draws the visible windows into PNG bytes, while
 * sending reads the picture from the exception itself. DataModul's ExtendedError setting gates
 * both the capture and the attached picture file.
 */
#include "controls/ErrorReports.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "controls/DesktopMail.h"
#include "controls/UlvekDialog.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/codec/Secrets.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/text/Identifiers.h"
#include "server/DataModule.h"
#include "server/ServerRequests.h"

namespace ulvek {
namespace {

constexpr int kReportMailKind = 3;

// The labels contain Czech letters, hence fromUtf8. The double line break leaves an empty line
// after each value.
QString Line(const char* label, const QString& value) { return QString::fromUtf8(label) + value + "\r\n\r\n"; }

// The body of the mail prepared when the central server cannot take the report.
QString MailBody(const TErrorReport& report) {
  return QStringLiteral("Dobrý den,\r\n\r\nZasílám Vám výpis chyb.\r\n\r\n") + Line("Uživatel: ", report.UserName) +
         Line("E-Mail: ", report.Mail) + Line("Uživ. práva: ", report.RightsText) +
         Line("Licence: ", report.CustomerId) + QStringLiteral("S pozdravem");
}

// The screenshot as a file of the data folder; empty when it cannot be written.
QString WriteScreenshotFile(const EUlvekException& error) {
  // The state carried by the exception takes precedence over the current one. Without a state or a
  // temp path the result is empty, and the mail goes out without a picture.
  const tState* state = error.State ? error.State : GetState();
  if (!state || state->TempPath.empty()) return {};
  const QString file = QString::fromStdString(state->TempPath) + NewUniqueIdentifier() + QStringLiteral(".png");
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(error.Screenshot(false));
  return file;
}

}  // namespace

bool ScreenshotsAllowed() { return DataModul && DataModul->AppSetting.ExtendedError; }

QByteArray GrabProgramWindows() {
  QList<QWidget*> shown;
  QRect area;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !w->isMinimized() && w->width() > 0 && w->height() > 0) {
      shown << w;
      // The union uses frame rectangles, so title bars and borders count towards the image size.
      area = area.united(w->frameGeometry());
    }
  if (shown.isEmpty() || area.isEmpty()) return {};
  QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is saved.
    QPainter painter(&image);
    // the windows in stacking order are not known here: the active one last
    QWidget* active = QApplication::activeWindow();
    shown.removeAll(active);
    if (active && active->isVisible()) shown << active;
    // Screen positions are shifted by the corner of the area: with the area starting at (100, 50),
    // a window at (300, 200) is drawn at (200, 150).
    for (QWidget* w : shown) painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// False covers both a report the server took and one that failed, so it must not be read as
// failure alone. The picture file and the flag are declared outside the try so that the cleanup
// also runs after an exception.
bool SendErrorReport(const EUlvekException& error, const TErrorReport& report) {
  QString pictureFile;
  bool handedOver = false;
  try {
    const auto secrets = CurrentSecrets();
    const QObject* owner = error.Owner.data();
    QWidget* ownerWidget = qobject_cast<QWidget*>(error.Owner.data());
    bool sent = false;
    if (CheckServerAvailable(owner, true)) {
      nlohmann::ordered_json content = report.Content;
      content["screen"] = error.Screenshot(true).toStdString();
      sent = SendMail(secrets->ErrorReportSender, secrets->ErrorReportRecipient, ErrorReportSubject, kReportMailKind,
                      true, owner, false, content.dump());
    }
    if (sent) {
      ShowTranslatedMessage(1, ownerWidget);
    } else {
      QStringList files{report.CompressedLog};
      if (ScreenshotsAllowed()) {
        pictureFile = WriteScreenshotFile(error);
        if (!pictureFile.isEmpty()) files << pictureFile;
      }
      const QString helpDesk = QString::fromStdString(secrets->HelpDeskAddress);
      handedOver = SendMapiMail(QString::fromUtf8(ErrorReportSubject), MailBody(report), {}, {}, helpDesk, helpDesk,
                                files) == kMailHandedOver;
    }
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllDebug, std::string("error report not sent: ") + e.what());
  }
  if (!pictureFile.isEmpty()) {
    // The mail program may still need the attachment after the call returns, so deletion is
    // delayed; without a handover the file goes at once.
    if (handedOver) RemoveFileLater(pictureFile, kHandedOverFileLifeMs);
    else QFile::remove(pictureFile);
  }
  return handedOver;
}

namespace {

class TErrorReportSender final : public IErrorReportSender {
 public:
  bool SendReport(const EUlvekException& error, const TErrorReport& report) override {
    return SendErrorReport(error, report);
  }
};

class TWindowCapture final : public IScreenCapture {
 public:
  // The setting is read at every capture, so a change applies without connecting again.
  QByteArray CaptureScreen() override { return ScreenshotsAllowed() ? GrabProgramWindows() : QByteArray(); }
};

}  // namespace

void ConnectErrorReports() {
  TSeam<IErrorReportSender>::Connect(std::make_shared<TErrorReportSender>());
  TSeam<IScreenCapture>::Connect(std::make_shared<TWindowCapture>());
}

}  // namespace ulvek
