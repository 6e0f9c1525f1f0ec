/*
 * Makes a socket path that is too long for a sockaddr_un usable by naming its folder through an
 * open descriptor.
 */
#include "platform/SocketPath.h"

#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace ulvek {

// One byte of sun_path is kept for the terminating zero.
int TSocketPath::MaxBytes() { return static_cast<int>(sizeof(sockaddr_un{}.sun_path)) - 1; }

TSocketPath::TSocketPath(const QString& path) {
  if (path.isEmpty()) return;
  if (QFile::encodeName(path).size() <= MaxBytes()) {
    usable_ = path;
    return;
  }
  const QFileInfo info(path);
  // O_PATH only locates the folder, so read permission on it is not needed.
  folder_ = ::open(QFile::encodeName(info.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return;
  const QString shortPath = QStringLiteral("/proc/self/fd/%1/").arg(folder_) + info.fileName();
  if (QFile::encodeName(shortPath).size() <= MaxBytes()) usable_ = shortPath;
}

TSocketPath::~TSocketPath() {
  if (folder_ >= 0) ::close(folder_);
}

}  // namespace ulvek
