#pragma once
// Small helpers shared by the tests.

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

namespace ulvek::test {

// The repository's root folder (set by CTest; falls back to the working folder).
inline std::string SourceDir() {
  const char* s = std::getenv("ULVEK_SOURCE_DIR");
  if (s && *s) return s;
#ifdef ULVEK_SOURCE_DIR_DEFAULT
  return ULVEK_SOURCE_DIR_DEFAULT;
#else
  return QDir::currentPath().toStdString();
#endif
}

// The test fixtures kept in the repository (tests/data/...).
inline std::string FixtureDir() { return SourceDir() + "/tests/data"; }

}  // namespace ulvek::test
