#include "shell/SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>

#include "platform/SocketPath.h"

namespace ulvek {

namespace {

constexpr char kRequest[] = "restore";
constexpr char kAnswer[] = "restored";
// A request longer than this is not one of ours.
constexpr qint64 kMaxLine = 64;

QString Uid() { return QString::number(static_cast<qulonglong>(::getuid())); }

// An existing folder that belongs to the user and that nobody else may write.
bool IsPrivateFolder(const QString& folder) {
  struct stat st {};
  const QByteArray path = QFile::encodeName(folder);
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

// The path with its links resolved as far as it exists, so that a folder
// names the same copy before and after it is made.
QString ResolvedPath(const QString& folder) {
  QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  QString rest;
  while (!QFileInfo::exists(path)) {
    const QFileInfo fi(path);
    if (fi.path() == path) break;  // the root
    rest = rest.isEmpty() ? fi.fileName() : fi.fileName() + QChar('/') + rest;
    path = fi.path();
  }
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QChar('/') + rest);
}

QString InstanceName(const QString& dataFolder) {
  const QString path = ResolvedPath(dataFolder);
  const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return QStringLiteral("ulvek-") + Uid() + QChar('-') + QString::fromLatin1(digest);
}

QString InstanceFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && IsPrivateFolder(runtime)) return QDir::cleanPath(runtime) + QChar('/');
  const QString own = QDir::tempPath() + QStringLiteral("/ulvek-") + Uid();
  const QByteArray path = QFile::encodeName(own);
  ::mkdir(path.constData(), 0700);  // fails harmlessly when it exists; checked below
  return IsPrivateFolder(own) ? own + QChar('/') : QString();
}

QString InstanceNoAnswerMessage() {
  return QStringLiteral(
      "Ulvek je na tomto počítači již spuštěn, ale neodpovídá. Počkejte, až se dokončí jeho spouštění, "
      "nebo jej ukončete a spusťte znovu.");
}

TSingleInstance::TSingleInstance(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent),
      folder_(folder),
      lock_(folder.isEmpty() ? QString() : QDir(folder).filePath(name) + QStringLiteral(".lock")) {
  if (!folder_.isEmpty()) socketPath_ = QDir(folder_).filePath(name) + QStringLiteral(".socket");
}

TSingleInstance::~TSingleInstance() {
  if (server_) server_->close();  // removes the socket file
  // the socket file of a path too long for an address, which close could not name
  if (listenPath_ && listenPath_->Path() != socketPath_) QFile::remove(socketPath_);
  lock_.Unlock();
}

bool TSingleInstance::Listening() const { return server_ && server_->isListening(); }

TSingleInstance::TClaim TSingleInstance::Claim(int answerMs) {
  if (folder_.isEmpty() || !QDir().mkpath(folder_)) return siFirst;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    const TFileLock::TTake take = lock_.Take();
    // the lock file cannot be had at all: run unguarded
    if (take == TFileLock::lkUnusable) return siFirst;
    if (take == TFileLock::lkTaken) {
      // the lock is ours: a socket file still there was left by a copy that is gone
      QLocalServer::removeServer(socketPath_);
      // a path too long for a socket is reached through its folder for as
      // long as the server listens
      listenPath_ = std::make_unique<TSocketPath>(socketPath_);
      server_ = new QLocalServer(this);
      server_->setSocketOptions(QLocalServer::UserAccessOption);
      connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
      server_->listen(listenPath_->Path());
      return siFirst;
    }
    const int left = answerMs - static_cast<int>(clock.elapsed());
    if (left <= 0) return siNoAnswer;
    const TClaim asked = AskRunningCopy(left);
    if (asked == siHandedOver) return asked;
    // not listening yet, or gone without an answer: look at the lock again
    if (answerMs - clock.elapsed() > 0) QThread::msleep(50);
  }
}

TSingleInstance::TClaim TSingleInstance::AskRunningCopy(int answerMs) {
  QElapsedTimer clock;
  clock.start();
  const TSocketPath path(socketPath_);
  QLocalSocket socket;
  socket.connectToServer(path.Path());
  if (!socket.waitForConnected(std::min(answerMs, 1000))) return siNoAnswer;
  socket.write(kRequest);
  socket.write("\n");
  socket.flush();
  QByteArray line;
  for (;;) {
    while (socket.canReadLine()) {
      line = socket.readLine(kMaxLine).trimmed();
      if (line == kAnswer) return siHandedOver;
    }
    const int left = answerMs - static_cast<int>(clock.elapsed());
    if (left <= 0 || socket.state() != QLocalSocket::ConnectedState) return siNoAnswer;
    if (!socket.waitForReadyRead(left) && socket.state() != QLocalSocket::ConnectedState) return siNoAnswer;
  }
}

void TSingleInstance::Accept() {
  while (server_ && server_->hasPendingConnections()) {
    QLocalSocket* socket = server_->nextPendingConnection();
    if (!socket) return;
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    if (socket->bytesAvailable() > 0) Read(socket);
  }
}

void TSingleInstance::Read(QLocalSocket* socket) {
  while (socket->canReadLine()) {
    const QByteArray line = socket->readLine(kMaxLine).trimmed();
    if (line != kRequest) continue;
    // the request may run an event loop of its own (a question to the
    // user), in which a copy that gave up disconnects and its socket goes
    const QPointer<QLocalSocket> guarded(socket);
    if (!Answer(guarded) && guarded) waiting_.emplace_back(guarded);
    return;
  }
  if (socket->bytesAvailable() > kMaxLine) socket->abort();
}

bool TSingleInstance::Answer(const QPointer<QLocalSocket>& socket) {
  if (!OnRequest || !OnRequest()) return false;
  if (socket && socket->state() == QLocalSocket::ConnectedState) {
    socket->write(kAnswer);
    socket->write("\n");
    socket->flush();
    socket->disconnectFromServer();
  }
  return true;
}

void TSingleInstance::AnswerWaiting() {
  std::vector<QPointer<QLocalSocket>> waiting;
  waiting.swap(waiting_);
  bool pending = false;
  for (const QPointer<QLocalSocket>& socket : waiting) {
    // a copy that gave up waiting has nothing left to answer
    if (!socket || socket->state() != QLocalSocket::ConnectedState) continue;
    if (pending || !Answer(socket)) {
      pending = true;
      waiting_.push_back(socket);
    }
  }
}

}  // namespace ulvek
