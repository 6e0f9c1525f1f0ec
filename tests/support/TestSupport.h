#pragma once
// Small helpers shared by the tests.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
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

// Where tests put the screenshots of what a user sees (ULVEK_ARTEFACTS_DIR,
// else the build folder's artefacts/).
inline QString ArtefactsDir() {
  QString dir = qEnvironmentVariable("ULVEK_ARTEFACTS_DIR");
  if (dir.isEmpty()) dir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../artefacts");
  QDir().mkpath(dir);
  return QDir(dir).absolutePath();
}

// Writes a screenshot of a widget into the artefacts; true when written.
inline bool SaveShot(QWidget* w, const QString& name) {
  const QString file = ArtefactsDir() + "/" + name;
  return w->grab().save(file, "PNG") && QFileInfo(file).size() > 0;
}

}  // namespace ulvek::test
