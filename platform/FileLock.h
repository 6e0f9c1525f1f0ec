#pragma once
// An exclusive lock on a file, held while the object holds it. The system
// frees the lock with the process that held it, so a copy of the program
// that crashed leaves no stale lock behind, and no process name or age is
// guessed at: a lock held by a live process of any name is respected.

#include <QString>

namespace ulvek {

class TFileLock {
 public:
  explicit TFileLock(QString path);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  enum TTake { lkTaken, lkHeld, lkUnusable };
  // Takes the lock without waiting (creating the file, mode 0600): taken (also
  // when already held), held by another holder, or the file cannot be opened
  // or locked at all.
  TTake Take();
  bool TryLock() { return Take() == lkTaken; }
  void Unlock();
  bool IsLocked() const { return fd_ >= 0; }
  const QString& Path() const { return path_; }

 private:
  QString path_;
  int fd_ = -1;
};

}  // namespace ulvek
