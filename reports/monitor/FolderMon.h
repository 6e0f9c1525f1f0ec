#pragma once
// A general watcher of one folder: a worker thread waits for the system's
// notices of changes in the folder (inotify) and hands each one to the main
// thread, where OnChange runs.
//
//   TFolderMon mon;
//   mon.SetFolder("/tmp/x");
//   mon.SetEvents(FolderEventBit(feFileName));
//   mon.OnChange = [](TFolderMon&, const TFolderItemInfo& info) { ... };
//   mon.Activate();  // throws EFolderMonError when it cannot watch
//
// The worker also waits on an event counter, so Deactivate ends it at once.
// A watched folder that vanishes deactivates the monitor (OnDeactivated).

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace ulvek {

// The change kinds a monitor may watch (bit numbers of TFolderMon::Events).
enum TFolderEvent : uint8_t {
  feFileName = 0,    // files added, removed or renamed
  feDirName = 1,     // folders added, removed or renamed
  feAttributes = 2,  // attributes changed
  feSize = 3,        // contents written
  feLastWrite = 4,   // a file closed after writing
  feLastAccess = 5,  // a file read
  feCreation = 6,    // anything created
  feSecurity = 7,    // permissions or owner changed
};
using TFolderEvents = uint8_t;
constexpr TFolderEvents FolderEventBit(TFolderEvent event) { return TFolderEvents(1u << event); }

// The filter flags of the change kinds (the values the original system used
// for them; kept so that stored or logged event sets read the same).
uint32_t FolderEventFilter(TFolderEvents events);

// What changed: a name relative to the folder and the kind of change.
enum TFolderAction : uint8_t {
  faAdded = 0,
  faRemoved = 1,
  faModified = 2,
  faRenamedOld = 3,
  faRenamedNew = 4,
};
struct TFolderItemInfo {
  QString FileName;
  uint8_t Action = faAdded;
  bool operator==(const TFolderItemInfo&) const = default;
};

// A monitor that cannot be set up or changed; what() is the message (UTF-8).
class EFolderMonError : public std::runtime_error {
 public:
  explicit EFolderMonError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString Message() const { return QString::fromUtf8(what()); }
};

// The messages of the monitor's refusals.
inline constexpr const char* kFolderMonNoEvents = "Please specify event(s) to be monitored";
inline constexpr const char* kFolderMonNoFolder = "Please supply valid/existing folder";
inline constexpr const char* kFolderMonFolderWhileActive =
    "Currently still actively monitoring a folder. Please deactivate before changing monitored folder.";
inline constexpr const char* kFolderMonEventsWhileActive =
    "The monitor must be deactivated before changing the monitored event(s)";
inline constexpr const char* kFolderMonNoMonitor = "Reference to TFolderMon instance must be specified";
// Followed by the folder and the system's reason.
inline constexpr const char* kFolderMonCannotWatch = "The folder cannot be watched";

class TFolderMon;

// The worker of one activation: reads the folder's notices and posts them to
// the monitor's thread. It never touches the monitor itself; a notice whose
// worker is no longer the monitor's is dropped there.
class TFolderMonWorker {
 public:
  // Throws EFolderMonError without a monitor or when the folder cannot be
  // watched; otherwise the thread runs at once.
  explicit TFolderMonWorker(TFolderMon* monitor);
  ~TFolderMonWorker();  // stops the thread and waits for it
  TFolderMonWorker(const TFolderMonWorker&) = delete;
  TFolderMonWorker& operator=(const TFolderMonWorker&) = delete;

  // Asks the thread to end; it does so at once.
  void Terminate();
  // True while the thread runs.
  bool Running() const;

  struct TState;

 private:
  std::shared_ptr<TState> state_;
};

class TFolderMon : public QObject {
  Q_OBJECT
 public:
  explicit TFolderMon(QObject* parent = nullptr);
  ~TFolderMon() override;  // Deactivate

  using TChangeEvent = std::function<void(TFolderMon& sender, const TFolderItemInfo& info)>;
  using TNotifyEvent = std::function<void(TFolderMon& sender)>;
  TChangeEvent OnChange;
  TNotifyEvent OnDeactivated;
  TNotifyEvent OnActivated;

  // The watched folder, with a trailing "/".
  QString Folder() const { return folder_; }
  // Takes the folder unless it equals the current one but for letter case;
  // while active a different folder throws.
  void SetFolder(const QString& value);
  TFolderEvents Events() const { return events_; }
  // While active a different set throws.
  void SetEvents(TFolderEvents value);
  bool WatchSubtree = false;

  // Starts watching (nothing when active). Throws EFolderMonError without
  // events, on a missing folder, or when the folder cannot be watched.
  void Activate();
  // Stops watching (nothing when inactive); OnDeactivated follows.
  void Deactivate();
  bool Active() const { return worker_ != nullptr; }
  // The running worker; none while inactive.
  const TFolderMonWorker* Worker() const { return worker_.get(); }
  void SetActive(bool active);

  // The number of the current (or last) activation.
  uint64_t Activation() const { return activation_; }
  // A worker's notice, in the monitor's thread; dropped unless it comes from
  // the current activation.
  void Deliver(uint64_t activation, const TFolderItemInfo& info);
  // The worker of the activation lost its folder: the monitor deactivates.
  void WorkerLost(uint64_t activation);

 private:
  uint64_t activation_ = 0;
  QString folder_;
  TFolderEvents events_ = 0;
  std::unique_ptr<TFolderMonWorker> worker_;
};

}  // namespace ulvek
