/*
 * Turns an error code and the parts given by the raising code into message, caption and dialog
 * kind, then logs and shows them and, if the user asks, sends a report with the compressed log.
 * Compose fixes the texts during construction; Log, Show and SendReport work from the stored
 * fields. Log has to run before Show for a report to be offered, because CanOfferReport checks
 * Logged. Dialog, sender and screen capture are reached through seams, whose null forms write to
 * the log and return neutral answers.
 */
#include "data/base/UlvekException.h"

#include <QFile>
#include <QFileInfo>
#include <mutex>

#include "data/base/LogDropped.h"
#include "data/base/SeamLog.h"
#include "data/codec/SecretMask.h"
#include "data/codec/SynLZStream.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/settings/UserRights.h"
#include "data/store/AllData.h"
#include "data/text/Identifiers.h"
#include "platform/Seams.h"

namespace ulvek {
namespace {

QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Trims blanks and control characters at both ends.
QString TrimControls(const QString& s) {
  // Codes up to 32 count as blank: "\r\n Text \r\n" becomes "Text", and a text of blanks alone
  // gives an empty string.
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 32) ++b;
  while (e > b && s[e - 1].unicode() <= 32) --e;
  return s.mid(b, e - b);
}

// Replaces the first "%" placeholder (or the integer one "%d") by a value.
QString FormatFirst(QString text, const QString& placeholder, const QString& value) {
  qsizetype p = text.indexOf(placeholder);
  if (p >= 0) text.replace(p, placeholder.size(), value);
  return text;
}

bool HasTranslator(TAllData* all) { return all && all->GetShared(ldTranslator) != nullptr; }

// Prefers the running log's own file name; while the log is not set up the state's log path
// serves, and with neither the result is empty, which callers take as no log to send.
QString LogFileName(tState* state) {
  TUlvekLog& log = TUlvekLog::Family();
  if (log.IsSetUp()) return log.FileName();
  if (state && !state->LogPath.empty())
    return IncludeTrailingDelimiter(Utf8(state->LogPath)) + QStringLiteral("ErrorLog.log");
  return {};
}

}  // namespace

// Keeps the message in the log when no dialog is connected. The plain OK answer matters: Show
// starts a report only on mrDialogYesVerified.
TDialogResult IErrorUi::TNull::ShowMessage(const EUlvekException& error, const QString&) {
  LogSeamNotConnected(kSeamName, sllWarning);
  TUlvekLog::Family().Add(sllWarning, "message not shown: " + error.Message.toStdString());
  return mrDialogOk;
}

void IErrorUi::TNull::ShowErrorBox(const QString& message, const QString&) {
  LogSeamNotConnected(kSeamName, sllWarning);
  TUlvekLog::Family().Add(sllWarning, "message not shown: " + message.toStdString());
}

bool IErrorReportSender::TNull::SendReport(const EUlvekException&, const TErrorReport&) {
  LogSeamNotConnected(kSeamName, sllWarning);
  return false;
}

QByteArray IScreenCapture::TNull::CaptureScreen() {
  LogSeamNotConnected(kSeamName);
  return {};
}

void ITableDefinitions::TNull::RefreshTableDefinitions() { LogSeamNotConnected(kSeamName); }

QString IHtmlMessageTable::TNull::HtmlMessageTable(const nlohmann::ordered_json& document, int, double) {
  LogSeamNotConnected(kSeamName);
  return Utf8(document.dump());
}

EUlvekException::EUlvekException(TError code) : std::runtime_error(std::string()), Code(code) {}

EUlvekException::EUlvekException(const QStringList& parts, TError code, TAllData* allData, QObject* owner)
    : std::runtime_error(std::string()), Code(code) {
  // an owner that is a hidden window cannot carry a dialog: the exception owns it then
  if (owner && !(owner->isWidgetType() && !owner->property("visible").toBool())) Owner = owner;
  // These fields must be set before Compose, which reads AllData and State for translation and
  // hiding and may switch ReportAllowed off for some codes.
  AllData = allData;
  State = allData ? allData->State : nullptr;
  Level = sllError;
  ReportAllowed = true;
  Compose(parts);
  AfterCreate();
}

// AllData stays null here, so Compose joins the given parts instead of looking up a translation,
// and Show takes the plain error box, which offers no report.
EUlvekException EUlvekException::CreateWithState(const QStringList& parts, TError code, tState* state,
                                                 TLogLevel level) {
  EUlvekException e(code);
  e.State = state;
  e.Level = level;
  e.ReportAllowed = true;
  e.Compose(parts);
  return e;
}

EUlvekException EUlvekException::CreateFromDocument(const QString& text, const nlohmann::ordered_json& document,
                                                    QObject* owner) {
  EUlvekException e(ERR_custom);
  e.Owner = owner;
  e.AllData = GetAllData();
  e.State = e.AllData ? e.AllData->State : GetState();
  e.Level = sllError;
  QString table = TSeam<IHtmlMessageTable>::Get()->HtmlMessageTable(document, -1, -1);
  e.Compose({text, table});
  return e;
}

// Works in three steps: texts from the parts, hiding of the access string, then the translation
// arranged per code. Parts stays untranslated, so the log keeps details that the shown message may
// drop.
void EUlvekException::Compose(const QStringList& given) {
  DialogKind = dkInformation;
  Logged = false;
  Parts = given;
  const QString name = Utf8(ErrorName(Code));
  // value() gives an empty string for a missing part, so the cases below may use p2 and p3 freely.
  const QString p1 = given.value(0), p2 = given.value(1), p3 = given.value(2);
  if (!given.isEmpty()) {
    Caption = p1;
    Parts[0] = QStringLiteral("Error: ") + name + ' ' + p1;
  } else {
    Caption.clear();
  }
  QString m;
  for (const QString& p : given) m += p + QStringLiteral("\r\n");

  // The access string never reaches the message, the log or a report.
  const QString acc = State ? Utf8(State->GetAccString()) : QString();
  // An empty search text would match between all characters and scatter the replacement through
  // the texts.
  if (!acc.isEmpty()) {
    const QString hidden = QStringLiteral("hidden");
    m.replace(acc, hidden);
    Caption.replace(acc, hidden);
    for (QString& p : Parts) p.replace(acc, hidden);
  }

  if (HasTranslator(AllData)) {
    const std::string key = "e" + std::to_string(static_cast<int>(Code));
    auto rows = AllData->GetTranslations({"ecaption", key});
    // The joined parts are replaced here; from now on a part reaches the message only through a
    // case below.
    m = rows ? rows->LookupString(key, "n", "t") : QString();
    QString fallbackCaption = rows ? rows->LookupString("ecaption", "n", "t") : QString();
    if (fallbackCaption.isEmpty()) fallbackCaption = QStringLiteral("Chyba");
    // A case that clears Caption asks for the general caption set after the switch. For
    // Err_max_multiple_values with the parts "10", "rows", "Limit" and the translation "At most",
    // the message becomes "At most 10 rows." and the caption "Limit".
    switch (Code) {
      case Err_connection_server:
      case Err_init:
      case Err_table_template:
      case Err_table_headers:
      case Err_sql_server:
      case Err_Item_NotAvailable:
      case Err_invalid_json:
        Caption.clear();
        DialogKind = dkError;
        break;
      case Err_open_filelimit:
        Caption.clear();
        m = FormatFirst(m, QStringLiteral("%d"), QStringLiteral("50"));
        break;
      // The translation moves to the caption and the message stays empty; Log then returns at
      // once, so Logged stays false and no report is offered.
      case Err_no_report_data:
        Caption = m;
        m.clear();
        break;
      case Err_ARES:
        Caption = QStringLiteral("ARES");
        m = FormatFirst(m, QStringLiteral("%"), p1);
        break;
      case Err_invalid_value: m = m + ' ' + p2; break;
      case Err_Template:
        m = m + ' ' + Caption;
        Caption.clear();
        break;
      case Err_no_logo: m = p2 + ' ' + m; break;
      case Err_mail_notsent: Caption = QStringLiteral("E-mail"); break;
      case Err_multiple_Values:
        m = m + ' ' + p1 + ' ' + p2 + '.';
        Caption.clear();
        break;
      case Err_max_multiple_values:
        m = m + ' ' + p1 + ' ' + p2 + '.';
        Caption = p3;
        break;
      case ERR_ADR_CMR:
        Caption = m;
        m = p1 + p2 + p3;
        break;
      // Caption still holds the first part here, so it must go into the text before it is cleared.
      case Err_file_not_exists:
        m = FormatFirst(m, QStringLiteral("%"), Caption);
        Caption.clear();
        break;
      case Err_invalid_importXLS:
        if (given.size() > 1) m = m + QStringLiteral("\r\n") + p2;
        break;
      case Err_write_configfile: DialogKind = dkError; break;
      case Err_UnableDeleteAou:
      case Err_UnableDeleteAdmin:
        std::swap(m, Caption);
        ReportAllowed = false;
        break;
      case Err_Dossier:
      case ERR_PCN:
      case Err_invalids2s:
        Caption = m;
        m = p1;
        break;
      case Err_Filter:
      case Err_output:
      case Err_NTLM_DOMAIN: ReportAllowed = false; break;
      case ERR_custom:
        Caption = p1;
        m = p2;
        ReportAllowed = false;
        break;
      case Err_NTLM_User_not_defined:
      case Err_dossier_study:
        Caption = p1;
        ReportAllowed = false;
        break;
      default: break;
    }
    if (Caption.isEmpty()) Caption = fallbackCaption;
  } else if (AllData && Code == Err_write_configfile) {
    Caption = QStringLiteral("Nelze uložit konfigurační soubor");
  }
  // Each part was joined with a line break after it, so an empty last part leaves a double one:
  // "a" and "" give "a\r\n\r\n", which becomes "a".
  m.remove(QStringLiteral("\r\n\r\n"));
  Message = TrimControls(m);
  // what() hands out a pointer into this copy, so it must be renewed whenever Message is composed.
  messageUtf8_ = Message.toStdString();
}

// Acts on Err_table_headers alone and needs a translator. The dates of both data sets go back to
// "0" before the refresh is requested, and the columns are loaded last. The two factories do not
// call this, so they start no reload.
void EUlvekException::AfterCreate() {
  if (Code != Err_table_headers || !HasTranslator(AllData)) return;
  for (LoadData t : {ldTableInfo, ldTranslator})
    if (auto ds = AllData->GetShared(t)) ds->SetLastModifiedDate(0, "0");
  TSeam<ITableDefinitions>::Get()->RefreshTableDefinitions();
  AllData->LoadColumns();
}

std::string EUlvekException::OwnerName() const {
  if (Owner) return Owner->metaObject()->className();
  return "EUlvekException";
}

// An empty Message or a state with logging off leaves Logged false, which also rules out a report.
// The pair object must live to the end, so that the parts stand between its enter and leave lines.
void EUlvekException::Log() {
  if (Message.isEmpty()) return;
  if (State && !State->LogEnabled.load()) return;
  TUlvekLog& log = TUlvekLog::Family();
  TUlvekLog::Enter pair(log, OwnerName());
  if (Parts.isEmpty()) {
    log.Add(Level, " Error: " + std::string(ErrorName(Code)));
  } else {
    for (const QString& p : Parts) log.Add(Level, p.toStdString());
  }
  Logged = true;
}

bool EUlvekException::CanOfferReport() const {
  if (!ReportAllowed || !Logged) return false;
  QString file = LogFileName(State);
  return !file.isEmpty() && QFileInfo::exists(file);
}

void EUlvekException::Show() {
  try {
    const auto ui = TSeam<IErrorUi>::Get();
    if (HasTranslator(AllData)) {
      QString extra;
      if (CanOfferReport()) {
        auto rows = AllData->GetTranslations({"elog"});
        extra = rows ? rows->LookupString("elog", "n", "t") : QString();
      }
      if (ui->ShowMessage(*this, extra) == mrDialogYesVerified) SendReport();
    } else {
      ui->ShowErrorBox(Message, Caption);
    }
  } catch (...) {
    LogDroppedException("showing an error");
  }
}

// The report lives outside the try block so that its compressed file is removed even when the
// sender throws; handedOver is then still false and the file goes at once. After a hand-over it
// stays for 10 * 60 * 1000 = 600000 ms, ten minutes.
void EUlvekException::SendReport() {
  TErrorReport report;
  bool handedOver = false;
  try {
    if (PrepareErrorReport(State, report)) {
      handedOver = TSeam<IErrorReportSender>::Get()->SendReport(*this, report);
    }
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllDebug, std::string("error report failed: ") + e.what());
  }
  if (report.CompressedLog.isEmpty()) return;
  if (handedOver) RemoveFileLater(report.CompressedLog, kHandedOverFileLifeMs);
  else QFile::remove(report.CompressedLog);
}

// A failed capture and an empty one end alike, in the placeholder picture.
QByteArray EUlvekException::Screenshot(bool base64) const {
  QByteArray png;
  try {
    png = TSeam<IScreenCapture>::Get()->CaptureScreen();
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllDebug, std::string("screenshot failed: ") + e.what());
  }
  if (png.isEmpty()) png = PlaceholderScreenshot();
  return base64 ? png.toBase64() : png;
}

QByteArray PlaceholderScreenshot() {
  // a grey 16 x 16 picture: the report says no screenshot was taken
  static const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                                       0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x02,
                                       0x00, 0x00, 0x00, 0x90, 0x91, 0x68, 0x36, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44,
                                       0x41, 0x54, 0x78, 0xda, 0x63, 0x78, 0x43, 0x22, 0x60, 0x18, 0xd5, 0x30, 0xaa,
                                       0x61, 0xf8, 0x6a, 0x00, 0x00, 0x62, 0x94, 0xc4, 0x1f, 0xd1, 0x5f, 0xdd, 0x94,
                                       0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return QByteArray(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

bool PrepareErrorReport(tState* state, TErrorReport& report) {
  report = {};
  // The file is read by name below, so lines still in the log's write buffer must reach it first.
  TUlvekLog::Family().Flush();
  const QString logFile = LogFileName(state);
  if (logFile.isEmpty()) return false;
  auto text = ReadWholeFile(logFile);
  if (!text) return false;
  // The lines were masked when written; mask again for lines written before a
  // secret was known.
  std::string packed = FileSynLZLayout(MaskSecrets(*text), SynLZMagicLog);
  const QString folder = QFileInfo(logFile).absolutePath() + '/';
  // The unique name keeps a new report from overwriting one that a mail program may still be
  // reading.
  report.CompressedLog = folder + NewUniqueIdentifier() + QStringLiteral(".log.synlz");
  if (!WriteFileAtomic(report.CompressedLog, packed)) {
    report.CompressedLog.clear();
    return false;
  }
  TUser user = state ? state->GetActiveUser() : TUser{};
  // The content carries the same packed bytes as the file, in Base64 because JSON strings cannot
  // hold arbitrary bytes.
  QByteArray b64 = QByteArray(packed.data(), static_cast<qsizetype>(packed.size())).toBase64();
  const QString rights = UserRightsText(user.UserRights);
  report.UserName = Utf8(user.UserName);
  report.Mail = Utf8(user.Mail);
  report.RightsText = rights;
  report.CustomerId = state ? Utf8(state->GetCustomerId()) : QString();
  report.Content = {{"u", user.UserName},
                    {"m", user.Mail},
                    {"ur", rights.toStdString()},
                    {"licno", state ? state->GetCustomerId() : RawUTF8{}},
                    {"v", state ? state->VersionText : RawUTF8{}},
                    {"os", state ? state->OSText : RawUTF8{}},
                    {"log", b64.toStdString()}};
  return true;
}

}  // namespace ulvek
