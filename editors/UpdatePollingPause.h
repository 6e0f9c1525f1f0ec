#pragma once
// A counted pause of the global update thread: while any guard lives the
// thread does not poll. Editors nest (a record editor over the substance
// editor, an item editor over a record editor), so the thread is switched
// off by the first guard and back on by the last one, and only when it was
// polling before the first. Main thread only.

namespace ulvek {

class TUpdatePollingPause {
 public:
  TUpdatePollingPause();
  ~TUpdatePollingPause();
  TUpdatePollingPause(const TUpdatePollingPause&) = delete;
  TUpdatePollingPause& operator=(const TUpdatePollingPause&) = delete;

  // The guards alive now.
  static int ActiveCount();
};

}  // namespace ulvek
