/*
 * Finds the source root; an environment variable that is set but empty counts as unset.
 */
#include "tests/support/TestSupport.h"

namespace ulvek::test {

std::string SourceDir() {
  const char* s = std::getenv("ULVEK_SOURCE_DIR");
  if (s && *s) return s;
#ifdef ULVEK_SOURCE_DIR_DEFAULT
  return ULVEK_SOURCE_DIR_DEFAULT;
#else
  return QDir::currentPath().toStdString();
#endif
}

}  // namespace ulvek::test
