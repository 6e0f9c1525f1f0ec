#pragma once
// TSocketPath: a Unix socket's path in a form that fits a socket address.
// A path longer than an address holds (107 bytes: a deep runtime or data
// folder, a checkout of the sources in a deep folder under test) is reached
// through a descriptor of its folder, as /proc/self/fd/N/<name>, which the
// kernel resolves as it does the path itself. The object keeps that
// descriptor open: keep it as long as the path is used (a listening socket's
// whole life, or a client's connect).

#include <QString>

namespace ulvek {

class TSocketPath {
 public:
  explicit TSocketPath(const QString& path);
  ~TSocketPath();
  TSocketPath(const TSocketPath&) = delete;
  TSocketPath& operator=(const TSocketPath&) = delete;

  // The path to bind or connect to; empty when even the short form is too long
  // or the folder cannot be opened.
  QString Path() const { return usable_; }
  bool Ok() const { return !usable_.isEmpty(); }

  // The longest path a socket address holds, in bytes.
  static int MaxBytes();

 private:
  QString usable_;
  int folder_ = -1;
};

}  // namespace ulvek
