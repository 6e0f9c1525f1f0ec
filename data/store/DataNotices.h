#pragma once
// What the data layer announces: rows merged into a table, a table whose rows
// were replaced, the state of the connection to the central server, a setting
// that was written. Any number of listeners connect with a context object of
// their own, so that a connection ends with its listener.
//
// The signals are emitted on the thread that did the work (a merge runs on a
// request thread). A listener whose context object lives on the main thread
// gets them queued there; one that must act before the work goes on (cached
// files deleted before the merge returns) connects with Qt::DirectConnection.
//
// Answers that must come back to the data layer stay interfaces (platform/Seams.h);
// window messages between threads stay as they are.

#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <atomic>

#include "data/base/UlvekTypes.h"
#include "data/store/UpdateRecord.h"

namespace ulvek {

class TDataNotices : public QObject {
  Q_OBJECT

 public:
  // What the requests of the update thread last found: unknown until its first cycle.
  enum TConnection : uint8_t { cnUnknown = 0, cnConnected = 1, cnUnreachable = 2 };
  Q_ENUM(TConnection)

  explicit TDataNotices(QObject* parent = nullptr);

  // Records what a request cycle found; ConnectionChanged only when that differs
  // from before. Any thread.
  void ReportConnection(TConnection state);
  TConnection Connection() const { return connection_.load(); }
  // Whether anyone listens to a signal of these (the start-up's wiring is checked by it).
  bool Heard(const QMetaMethod& signal) const { return isSignalConnected(signal); }

 signals:
  // A merge into a table committed; updates holds what happened to each incoming
  // row (ukNoChange included).
  void RowsChanged(ulvek::LoadData table, const ulvek::TUpdateRecordArray& updates);
  // A table's rows were replaced or reconciled as a whole: reread it.
  void TableReloaded(ulvek::LoadData table);
  void ConnectionChanged(ulvek::TDataNotices::TConnection state);
  // A setting was written: the settings file's name, or the name ("n") of the
  // local-settings rows.
  void SettingsChanged(const QString& name);

 private:
  std::atomic<TConnection> connection_{cnUnknown};
};

}  // namespace ulvek
