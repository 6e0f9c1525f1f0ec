#pragma once
// The error report that the message dialog of the application exception
// offers: the compressed log and a screenshot sent through the central
// server's "mail" request, or, when the server cannot take it, a mail prepared
// in the desktop's mail program with the log (and the screenshot) attached.

#include <QByteArray>

namespace ulvek {

class EUlvekException;
struct TErrorReport;

// The subject of every error report.
inline constexpr const char* ErrorReportSubject = "Chyba vygenerovaná programem Ulvek";

// Connects the report's sending and the screenshot to the application
// exception (IErrorReportSender, IScreenCapture).
void ConnectErrorReports();

// PNG bytes of the program's visible windows, each drawn where it stands on
// the screen; empty when no window is shown. Only the program's own windows
// are taken, never the rest of the desktop.
QByteArray GrabProgramWindows();

// True when the settings allow a screenshot in error reports (ExtendedError).
bool ScreenshotsAllowed();

// Sends a prepared report; shows the success message, or hands the mail to
// the desktop's mail program (true then: the attached files must stay a
// while). Never throws.
bool SendErrorReport(const EUlvekException& error, const TErrorReport& report);

}  // namespace ulvek
