#pragma once
// A per-thread override of the data-key context: a web request formats its
// values with its own English-class switch (and register table) while other
// requests and the desktop keep theirs. Nests; ends with the scope.

#include <optional>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TScopedDataKeyContext {
 public:
  // enClass: the switch for this thread while the scope lives (unset: the
  // session's); registerTable: the item table (ldNone: the session's).
  explicit TScopedDataKeyContext(std::optional<bool> enClass, LoadData registerTable = ldNone);
  ~TScopedDataKeyContext();
  TScopedDataKeyContext(const TScopedDataKeyContext&) = delete;
  TScopedDataKeyContext& operator=(const TScopedDataKeyContext&) = delete;

 private:
  std::optional<bool> savedEnClass_;
  LoadData savedTable_;
};

}  // namespace ulvek
