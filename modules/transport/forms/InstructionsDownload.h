#pragma once
// The packing instructions of ADR, IATA and IMDG that both transport windows
// open: a file kept locally opens at once, a missing one is fetched while
// the status bar's hint panel shows a progress bar, and opens when the
// download tells it is done.

#include <QString>

#include "platform/Messages.h"

class QWidget;

namespace ulvek {

class TUlvekStatusBar;
class TUlvekSVGButton;

// The instructions button of a list window, in the place of its check button
// (which is hidden): named "btn_adrpokyn", with the image "output".
TUlvekSVGButton* CreateInstructionsButton(QWidget* bottomPanel, TUlvekSVGButton* checkButton, QObject* owner);

// Opens the file when it is present; otherwise starts its download and
// shows the progress bar at 10. True when a download was started.
bool OpenInstructionsFile(QWidget* owner, const QString& fileName, TMessageTargetPtr window, TUlvekStatusBar* bar);

// A download notice: done opens the file (only while downloading), a failure
// is shown with its error kind (at least 5), progress advances the bar
// (stepped: 10 up to 19, 5 up to 39, 2 up to 79, 1 above; else always 10).
// Answers whether the download still runs.
bool InstructionsDownloadNotice(QWidget* owner, const TWindowMessage& message, TUlvekStatusBar* bar, bool downloading,
                                bool stepped);

}  // namespace ulvek
