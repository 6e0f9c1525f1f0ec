#pragma once
// What the table-view window asks of the program that tests answer
// themselves: whether the central server is reachable when a list opens
// (without it the list goes on without its texts and stored layout).

#include "platform/Seams.h"

class QObject;

namespace ulvek {

class ITableViewConnection {
 public:
  static constexpr const char* kSeamName = "TableViewConnection";
  class TDefault;
  virtual ~ITableViewConnection() = default;
  // The connection check of a list's window; says so to the user when there is none.
  virtual bool ServerAvailable(const QObject* form) = 0;
};

// The program's own check (CheckServerAvailable).
class ITableViewConnection::TDefault final : public ITableViewConnection {
 public:
  bool ServerAvailable(const QObject* form) override;
};

}  // namespace ulvek
