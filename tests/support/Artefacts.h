#pragma once
// Screenshots of what a test shows, for a person to look at: PNG files in
// the test artefacts folder (ULVEK_ARTEFACTS_DIR, else <build>/artefacts:
// the build folder is the nearest folder above the test program that holds
// CMakeCache.txt, wherever in it the program lies).

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QWidget>

namespace ulvek::test {

// The build folder the test program lies in; the program's own folder when
// none is found above it (a program copied out of its build).
inline QString BuildDir() {
  const QString own = QCoreApplication::applicationDirPath();
  for (QDir d(own);; ) {
    if (QFileInfo::exists(d.absoluteFilePath("CMakeCache.txt"))) return d.absolutePath();
    if (!d.cdUp()) return own;
  }
}

inline QString ArtefactsDir() {
  QString dir = qEnvironmentVariable("ULVEK_ARTEFACTS_DIR");
  if (dir.isEmpty()) dir = BuildDir() + "/artefacts";
  QDir().mkpath(dir);
  return QDir(dir).absolutePath();
}

// Saves the image as <name>.png; true when a non-empty file was written.
inline bool SaveArtefact(const QImage& image, const QString& name) {
  const QString file = ArtefactsDir() + "/" + name + ".png";
  return image.save(file, "PNG") && QFileInfo(file).size() > 0;
}

inline bool SaveScreenshot(QWidget* w, const QString& name) { return SaveArtefact(w->grab().toImage(), name); }

}  // namespace ulvek::test
