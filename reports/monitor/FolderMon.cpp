/*
 * Watches a folder with inotify on a worker thread and reports changes on the monitor's own
 * thread. Activate raises the activation number and builds a worker, which copies the monitor's
 * settings, sets the watches and starts its thread. That thread sleeps in poll, translates notices
 * into actions and queues them to Deliver, or queues WorkerLost when it cannot go on. Each queued
 * call carries the activation number, so one left over from an earlier worker is ignored. Folder
 * and events must be set before Activate.
 */
#include "reports/monitor/FolderMon.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMetaObject>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "data/base/UlvekLog.h"
#include "data/files/FileUtils.h"

namespace ulvek {

namespace {

// The filter flag of each change kind, by bit.
constexpr std::array<uint32_t, 8> kFilterFlags{0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x100};

bool Has(TFolderEvents events, TFolderEvent event) { return (events & FolderEventBit(event)) != 0; }

// The inotify mask that covers the change kinds.
uint32_t InotifyMask(TFolderEvents events, bool subtree) {
  // These bits are set whatever was asked for: the first two reveal that the watched folder itself
  // is gone, and IN_ONLYDIR makes the system refuse a path that is not a folder.
  uint32_t mask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (Has(events, feFileName) || Has(events, feDirName)) mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if (Has(events, feAttributes) || Has(events, feSecurity)) mask |= IN_ATTRIB;
  if (Has(events, feSize)) mask |= IN_MODIFY;
  if (Has(events, feLastWrite)) mask |= IN_CLOSE_WRITE;
  if (Has(events, feLastAccess)) mask |= IN_ACCESS;
  if (Has(events, feCreation)) mask |= IN_CREATE;
  if (subtree) mask |= IN_CREATE | IN_MOVED_TO;  // new sub-folders are watched too
  return mask;
}

// The action of a notice that the change kinds ask for; -1 when they do not.
int ActionOf(uint32_t mask, TFolderEvents events) {
  // The mask can bring more than was asked for, because files and folders share the same bits.
  // With feFileName alone, a new folder arrives as IN_CREATE with IN_ISDIR, names is false and the
  // result is -1.
  const bool dir = (mask & IN_ISDIR) != 0;
  const bool names = dir ? Has(events, feDirName) : Has(events, feFileName);
  if (mask & IN_CREATE) return names || Has(events, feCreation) ? faAdded : -1;
  if (mask & IN_DELETE) return names ? faRemoved : -1;
  if (mask & IN_MOVED_FROM) return names ? faRenamedOld : -1;
  if (mask & IN_MOVED_TO) return names ? faRenamedNew : -1;
  if (mask & IN_CLOSE_WRITE) return Has(events, feLastWrite) ? faModified : -1;
  if (mask & IN_MODIFY) return Has(events, feSize) ? faModified : -1;
  if (mask & IN_ATTRIB) return Has(events, feAttributes) || Has(events, feSecurity) ? faModified : -1;
  if (mask & IN_ACCESS) return Has(events, feLastAccess) ? faModified : -1;
  return -1;
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

uint32_t FolderEventFilter(TFolderEvents events) {
  uint32_t filter = 0;
  // For example, feFileName and feLastWrite are bits 0 and 4 and give 0x1 | 0x10 = 0x11. Bit 7
  // maps to 0x100, so the set cannot be used as the filter directly.
  for (size_t bit = 0; bit < kFilterFlags.size(); ++bit)
    if (events & (1u << bit)) filter |= kFilterFlags[bit];
  return filter;
}

// --- the worker ---

struct TFolderMonWorker::TState {
  TFolderMon* Monitor = nullptr;  // lives until the worker is joined
  // Settings are copied here before the thread starts, so the thread never reads the monitor's
  // fields.
  uint64_t Activation = 0;
  QString Folder;
  TFolderEvents Events = 0;
  bool Subtree = false;
  uint32_t Mask = 0;
  int Notify = -1;
  int Wake = -1;
  int RootWatch = -1;
  std::map<int, QString> Watches;  // watch descriptor -> path relative to the folder ("" or "sub/")
  std::atomic<bool> Terminated{false};
  std::atomic<bool> Running{false};
  std::thread Thread;

  // Also runs when the worker's constructor throws, so descriptors opened before a refusal are
  // closed.
  ~TState() {
    if (Notify >= 0) ::close(Notify);
    if (Wake >= 0) ::close(Wake);
  }

  // Adds a watch; -1 with errno set when the system refuses it.
  int AddWatch(const QString& relative) {
    const QByteArray path = QFile::encodeName(Folder + relative);
    const int wd = inotify_add_watch(Notify, path.constData(), Mask);
    // The system returns the same descriptor for a folder it already watches. A sub-folder renamed
    // from "a/" to "b/" within the tree therefore has its entry overwritten with the new path.
    if (wd >= 0) Watches[wd] = relative;
    return wd;
  }

  // Symbolic links are left out, so the walk stays inside the tree and cannot loop. A refused
  // sub-folder is logged and skipped while the others are still watched.
  void AddSubfolders(const QString& relative) {
    QDirIterator it(Folder + relative, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString sub = QDir(Folder).relativeFilePath(path) + '/';
      if (AddWatch(sub) < 0)
        TUlvekLog::Family().Add(sllWarning, "Folder monitor: a sub-folder cannot be watched: " + sub.toStdString());
    }
  }

  // The values are copied into the call, so it does not depend on the state still existing when
  // the monitor's thread runs it.
  void Post(const TFolderItemInfo& info) {
    TFolderMon* monitor = Monitor;
    const uint64_t activation = Activation;
    QMetaObject::invokeMethod(
        monitor, [monitor, activation, info] { monitor->Deliver(activation, info); }, Qt::QueuedConnection);
  }

  // Must be queued: WorkerLost joins this thread, which would be waiting for itself if it were
  // called directly.
  void PostLost() {
    TFolderMon* monitor = Monitor;
    const uint64_t activation = Activation;
    QMetaObject::invokeMethod(
        monitor, [monitor, activation] { monitor->WorkerLost(activation); }, Qt::QueuedConnection);
  }

  // Reads one buffer of notices; false when the folder itself is gone.
  bool ReadNotices() {
    alignas(inotify_event) std::array<char, 32768> buffer;
    const ssize_t length = ::read(Notify, buffer.data(), buffer.size());
    if (length <= 0) return true;  // interrupted or nothing: wait again
    bool rootGone = false;
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      // Notices vary in size: a fixed header followed by len bytes of padded name. The position
      // moves on before any continue, so a skipped notice cannot stall the loop.
      at += ssize_t(sizeof(inotify_event) + event->len);
      // An overflow notice belongs to no watch, so it is handled before the lookup. Watching goes
      // on, but the lost changes are not recovered.
      if (event->mask & IN_Q_OVERFLOW) {
        TUlvekLog::Family().Add(sllWarning, "Folder monitor: notices were lost (queue overflow)");
        continue;
      }
      const auto watch = Watches.find(event->wd);
      if (watch == Watches.end()) continue;
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        // Losing the root ends the watch, yet the rest of the buffer is still posted first. A
        // sub-folder's entry goes only on IN_IGNORED, when the system has dropped the watch; one
        // that merely moved keeps it.
        if (event->wd == RootWatch) rootGone = true;
        else if (event->mask & IN_IGNORED) Watches.erase(watch);
        continue;
      }
      // A notice about the watched folder itself has no name, so relative is then just its prefix:
      // empty for the root, "sub/" for a sub-folder.
      const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
      const QString relative = watch->second + name;
      if (Subtree && (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
        // A folder created or moved in may already hold others, which send no notice of their own,
        // so they are searched for once the new watch is set.
        if (AddWatch(relative + '/') >= 0) AddSubfolders(relative + '/');
      }
      const int action = ActionOf(event->mask, Events);
      if (action >= 0) Post({relative, uint8_t(action)});
    }
    return !rootGone;
  }

  void Run() {
    std::array<pollfd, 2> fds{pollfd{Notify, POLLIN, 0}, pollfd{Wake, POLLIN, 0}};
    while (!Terminated.load()) {
      // There is no timeout: on a quiet folder only the wake counter ends the wait.
      const int ready = ::poll(fds.data(), fds.size(), -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        TUlvekLog::Family().Add(sllError, "Folder monitor: waiting failed: " + SystemError(errno).toStdString());
        PostLost();
        break;
      }
      // Checked before reading, so notices still waiting at termination are dropped.
      if (Terminated.load() || (fds[1].revents & POLLIN)) break;
      if (fds[0].revents & POLLIN) {
        if (!ReadNotices()) {
          PostLost();
          break;
        }
      } else if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        PostLost();
        break;
      }
    }
    Running.store(false);
  }
};

TFolderMonWorker::TFolderMonWorker(TFolderMon* monitor) : state_(std::make_shared<TState>()) {
  if (!monitor) throw EFolderMonError(QString::fromLatin1(kFolderMonNoMonitor));
  TState& s = *state_;
  s.Monitor = monitor;
  s.Activation = monitor->Activation();
  s.Folder = IncludeTrailingDelimiter(monitor->Folder());
  s.Events = monitor->Events();
  s.Subtree = monitor->WatchSubtree;
  s.Mask = InotifyMask(s.Events, s.Subtree);
  s.Notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  s.Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  const auto refuse = [&s](int error) {
    return EFolderMonError(
        QStringLiteral("%1: %2 (%3)").arg(QString::fromLatin1(kFolderMonCannotWatch), s.Folder, SystemError(error)));
  };
  if (s.Notify < 0 || s.Wake < 0) throw refuse(errno);
  s.RootWatch = s.AddWatch(QString());
  // A refused root fails the whole activation, unlike a refused sub-folder.
  if (s.RootWatch < 0) throw refuse(errno);
  if (s.Subtree) s.AddSubfolders(QString());
  // Set before the thread starts; set afterwards, it could overwrite the false of a thread that
  // had already ended.
  s.Running.store(true);
  s.Thread = std::thread([state = state_] { state->Run(); });
}

TFolderMonWorker::~TFolderMonWorker() {
  Terminate();
  if (state_->Thread.joinable()) state_->Thread.join();
}

void TFolderMonWorker::Terminate() {
  // The flag goes up before the wake-up. The counter is never read back, so it stays readable and
  // a repeated call does no harm.
  state_->Terminated.store(true);
  const uint64_t one = 1;
  if (state_->Wake >= 0) (void)!::write(state_->Wake, &one, sizeof one);
}

bool TFolderMonWorker::Running() const { return state_->Running.load(); }

// --- the monitor ---

TFolderMon::TFolderMon(QObject* parent) : QObject(parent) {}

TFolderMon::~TFolderMon() {
  // no events from a monitor that is going away
  OnDeactivated = nullptr;
  Deactivate();
}

void TFolderMon::SetFolder(const QString& value) {
  const QString folder = IncludeTrailingDelimiter(value);
  // The delimiter is added first, so "/tmp/x" and "/tmp/x/" count as the same folder and are
  // accepted even while active.
  if (folder.compare(folder_, Qt::CaseInsensitive) == 0) return;
  if (Active()) throw EFolderMonError(QString::fromLatin1(kFolderMonFolderWhileActive));
  folder_ = folder;
}

void TFolderMon::SetEvents(TFolderEvents value) {
  if (value == events_) return;
  if (Active()) throw EFolderMonError(QString::fromLatin1(kFolderMonEventsWhileActive));
  events_ = value;
}

void TFolderMon::Activate() {
  if (Active()) return;
  if (events_ == 0) throw EFolderMonError(QString::fromLatin1(kFolderMonNoEvents));
  if (folder_.isEmpty() || !QFileInfo(folder_).isDir()) throw EFolderMonError(QString::fromLatin1(kFolderMonNoFolder));
  // Raised before the worker is built, because its constructor reads the number. If that
  // constructor throws, worker_ stays empty and the monitor inactive, though the number has moved
  // on.
  ++activation_;
  worker_ = std::make_unique<TFolderMonWorker>(this);
  if (OnActivated) OnActivated(*this);
}

void TFolderMon::Deactivate() {
  if (!worker_) return;
  // Moved out first, so Active() is already false when OnDeactivated runs and the handler may
  // activate again.
  std::unique_ptr<TFolderMonWorker> worker = std::move(worker_);
  worker->Terminate();
  worker.reset();  // the thread ends at once: it waits on the wake counter too
  if (OnDeactivated) OnDeactivated(*this);
}

void TFolderMon::SetActive(bool active) {
  if (active) Activate();
  else Deactivate();
}

void TFolderMon::Deliver(uint64_t activation, const TFolderItemInfo& info) {
  // notices of an earlier activation are stale
  if (!worker_ || activation != activation_) return;
  if (OnChange) OnChange(*this, info);
}

void TFolderMon::WorkerLost(uint64_t activation) {
  // The monitor may have been stopped or restarted while this call was queued; a newer worker must
  // not be shut down for an old one's loss.
  if (!worker_ || activation != activation_) return;
  TUlvekLog::Family().Add(sllWarning, "Folder monitor: the watched folder is gone: " + folder_.toStdString());
  Deactivate();
}

}  // namespace ulvek
