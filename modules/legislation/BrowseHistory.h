#pragma once
// The navigation history of a legislation page and the arithmetic of its
// progress bar; no window involved.

#include <QString>
#include <QStringList>
#include <optional>

namespace ulvek {

// The visited addresses and document ids, in visiting order.
struct TBrowseHistory {
  QStringList Entries;
  int Current = -1;  // -1 when empty

  // Appends an entry and makes it current.
  void Add(const QString& entry);
  // 3 with fewer than two entries, else 0 at the first, 2 at the last, 1 between.
  int State() const;
  // The entry after (forward) or before the current one becomes current and
  // is answered; nothing when there is none. With dropCurrent the current
  // entry (the not-found page) leaves the history first.
  std::optional<QString> Step(bool forward, bool dropCurrent);
  // The entry after "history-" in target becomes current; nothing when the
  // history does not hold it.
  std::optional<QString> Go(const QString& target);
  void Clear();
};

// The progress bar of a page: a position from 1 to 100.
struct TPageProgress {
  int Position = 1;
  // Advances by step; past 100 it starts again at 1.
  void Advance(int step);
  // The browser's progress of an external page (progress of maximum): answers
  // true when the page is still loading (kind 1 with Position), false when it
  // is done (kind 2; Position is then 100).
  bool Change(int64_t progress, int64_t maximum);
};

}  // namespace ulvek
