#pragma once
// A thread's own data-key context for a while: the web server's requests
// format texts with the English-class-names switch of their server and the
// item table of their register file, without touching the session's
// settings that the desktop and other requests read.

#include <optional>

#include "server/DataKeys.h"

namespace ulvek {

class TScopedDataKeyContext {
 public:
  // The calling thread sees context until the object ends; the previous
  // override (if any) comes back then.
  explicit TScopedDataKeyContext(const TDataKeyContext& context);
  // The thread's present context with the English-class switch (unset: as
  // it is) and the item table (ldNone: as it is) replaced.
  explicit TScopedDataKeyContext(std::optional<bool> enClass, LoadData registerTable = ldNone);
  ~TScopedDataKeyContext();
  TScopedDataKeyContext(const TScopedDataKeyContext&) = delete;
  TScopedDataKeyContext& operator=(const TScopedDataKeyContext&) = delete;

 private:
  std::optional<TDataKeyContext> previous_;
};

}  // namespace ulvek
