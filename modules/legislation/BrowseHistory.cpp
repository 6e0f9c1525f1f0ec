/*
 * Keeps the visited entries with an index to the current one, and separately turns loading counts
 * into a bar position. Add, Step and Go move the index, which State reads to tell where in the
 * list it stands.
 */
#include "modules/legislation/BrowseHistory.h"

namespace ulvek {

void TBrowseHistory::Add(const QString& entry) {
  Entries << entry;
  Current = static_cast<int>(Entries.size()) - 1;
}

int TBrowseHistory::State() const {
  if (Entries.size() < 2) return 3;
  if (Current <= 0) return 0;
  if (Current >= Entries.size() - 1) return 2;
  return 1;
}

std::optional<QString> TBrowseHistory::Step(bool forward, bool dropCurrent) {
  int target = Current + (forward ? 1 : -1);
  if (Current < 0 || target < 0 || target >= Entries.size()) return std::nullopt;
  if (dropCurrent) {
    // With A, B, C and B current, a forward step removes B and C slides from 2 to 1, so target
    // follows; a backward target lies before the gap.
    Entries.removeAt(Current);
    if (forward) --target;
  }
  Current = target;
  return Entries[Current];
}

std::optional<QString> TBrowseHistory::Go(const QString& target) {
  const qsizetype at = target.indexOf("history-");
  if (at < 0) return std::nullopt;
  const qsizetype k = Entries.indexOf(target.mid(at + 8));
  if (k < 0) return std::nullopt;
  Current = static_cast<int>(k);
  return Entries[Current];
}

void TBrowseHistory::Clear() {
  Entries.clear();
  Current = -1;
}

void TPageProgress::Advance(int step) {
  Position += step;
  if (Position > 100) Position = 1;
}

bool TPageProgress::Change(int64_t progress, int64_t maximum) {
  if (progress == 0) {
    Advance(1);
  } else if (maximum <= 0) {
    Position = 1;
  } else {
    const int64_t hundredth = maximum / 100;
    // below 100 the hundredth is 0: the share is taken in per cent directly
    int64_t p = hundredth > 0 ? progress / hundredth : progress * 100 / maximum;
    // Integer division can overshoot: 249 of 250 gives 249 / 2 = 124, so a loading page is held at
    // 99.
    if (p > 100) p = 99;
    Position = static_cast<int>(std::max<int64_t>(p, 1));
  }
  if (progress < maximum) return true;
  Position = 100;
  return false;
}

}  // namespace ulvek
