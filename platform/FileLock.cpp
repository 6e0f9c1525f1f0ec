/*
 * Holds an exclusive flock for as long as one descriptor stays open, so fd_ is both the lock and
 * the record of holding it.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>

namespace ulvek {

TFileLock::TFileLock(QString path) : path_(std::move(path)) {}

TFileLock::~TFileLock() { Unlock(); }

TFileLock::TTake TFileLock::Take() {
  if (fd_ >= 0) return lkTaken;
  const QByteArray name = QFile::encodeName(path_);
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and with it the lock;
  // a symbolic link at the path gives lkUnusable.
  const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return lkUnusable;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Read before close, which may change errno.
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? lkHeld : lkUnusable;
  }
  fd_ = fd;
  return lkTaken;
}

void TFileLock::Unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // frees the lock; the file stays for the next holder
  fd_ = -1;
}

}  // namespace ulvek
