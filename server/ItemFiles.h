#pragma once
// Item, template and company files: found in the type folders of the data
// folder and fetched from the central server when missing or stale.

#include <QObject>
#include <QString>

#include "data/UlvekTypes.h"
#include "platform/Messages.h"

namespace ulvek {

// The local path of a template or item file, fetched when missing or stale.
// mode 1 waits for the download (and tries fallbackLanguage when it fails);
// mode 0 does not wait and reports to window by message 1028. Empty when the
// file is not available.
QString GetItemFile(const QObject* owner, const QString& fileName, const QString& language, const RawUTF8& fileOwner,
                    TMessageTargetPtr window, int mode, const QString& fallbackLanguage = {});

}  // namespace ulvek
