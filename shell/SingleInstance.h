#pragma once
// One desktop copy of the program per user and data folder.
//
// The first copy holds a lock file and listens on a local socket beside it,
// both in a folder of the user's own (XDG_RUNTIME_DIR, else a private folder
// under the temporary folder). A second copy finds the lock taken, asks the
// first over the socket to restore and raise its main window (the request
// "restore", answered "restored") and ends. When the first copy has no main
// window yet it answers once its window exists; when no answer comes within
// the time given, the second copy tells the user and ends as well. The lock
// is an flock on the lock file, so the system frees it with the process that
// held it; a socket file left by such a copy is removed.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/FileLock.h"

class QLocalServer;
class QLocalSocket;

namespace ulvek {

class TSocketPath;

// The name of the lock and the socket: the user's id and a digest of the
// data folder ("ulvek-1000-0123456789abcdef").
QString InstanceName(const QString& dataFolder);
// The folder of lock and socket: XDG_RUNTIME_DIR when it is set, else
// "<temporary folder>/ulvek-<uid>/" made private (0700) and owned by the
// user; empty when no such folder can be had.
QString InstanceFolder();
// The message shown when the running copy does not answer.
QString InstanceNoAnswerMessage();

class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  enum TClaim {
    siFirst,       // this copy runs; it holds the lock and listens
    siHandedOver,  // the running copy answered; this copy ends
    siNoAnswer,    // the running copy did not answer in time; this copy ends
  };

  // folder: where lock and socket live (InstanceFolder() for the program).
  TSingleInstance(const QString& name, const QString& folder, QObject* parent = nullptr);
  ~TSingleInstance() override;  // stops listening and frees the lock

  // Takes the lock, or hands the request to the copy that holds it and waits
  // at most answerMs for its answer. Without a usable folder this copy runs
  // unguarded (siFirst; the data module's own lock still keeps the data
  // files to one copy).
  TClaim Claim(int answerMs);

  // The first copy: restores and raises the main window for a second copy;
  // false while there is no main window (the request then waits).
  std::function<bool()> OnRequest;
  // Answers the requests that waited for the main window.
  void AnswerWaiting();

  bool Listening() const;
  QString SocketPath() const { return socketPath_; }
  QString LockPath() const { return lock_.Path(); }

 private:
  void Accept();
  void Read(QLocalSocket* socket);
  bool Answer(const QPointer<QLocalSocket>& socket);
  TClaim AskRunningCopy(int answerMs);

  QString folder_, socketPath_;
  std::unique_ptr<TSocketPath> listenPath_;
  TFileLock lock_;  // held while this copy runs
  QLocalServer* server_ = nullptr;
  std::vector<QPointer<QLocalSocket>> waiting_;
};

}  // namespace ulvek
