#pragma once
// Screenshots of what a test shows, for a person to look at: PNG files in
// the test artefacts folder (ULVEK_ARTEFACTS_DIR, else <build>/artefacts).

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QWidget>

namespace ulvek::test {

inline QString ArtefactsDir() {
  QString dir = qEnvironmentVariable("ULVEK_ARTEFACTS_DIR");
  if (dir.isEmpty()) dir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../artefacts");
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
