#pragma once
// Helpers of the workbook tests: the fixtures of this folder and the Python
// oracle (python3-openpyxl) that reads what we write.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "reports/workbook/Xlsx.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {

inline QString WorkbookFixture(const QString& name) { return SourcePath(QStringLiteral("tests/workbook/fixtures/") + name); }

// The bytes of a fixture; a missing one fails the test with its name.
inline QByteArray ReadWorkbookFixture(const QString& name) {
  QFile f(WorkbookFixture(name));
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "missing fixture " << WorkbookFixture(name).toStdString()
                  << " (made by tests/workbook/fixtures/make_fixtures.py)";
    return {};
  }
  return f.readAll();
}

// A fixture read into a workbook; fails the test when it cannot be read.
inline std::unique_ptr<TWorkbook> LoadWorkbookFixture(const QString& name) {
  const QByteArray bytes = ReadWorkbookFixture(name);
  if (bytes.isEmpty()) return nullptr;
  TXlsxReadResult r = ReadXlsx(bytes);
  EXPECT_TRUE(r.Workbook) << name.toStdString() << ": " << r.Error.toStdString();
  return std::move(r.Workbook);
}

struct TPythonRun {
  int ExitCode = -1;
  QByteArray Out, Err;
};

inline TPythonRun RunPython(const QStringList& args, int timeoutMs = 120000) {
  TPythonRun r;
  QProcess p;
  p.start(QStringLiteral(ULVEK_PYTHON3), args);
  if (!p.waitForStarted(10000)) {
    r.Err = "cannot start " ULVEK_PYTHON3;
    return r;
  }
  p.waitForFinished(timeoutMs);
  r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Out = p.readAllStandardOutput();
  r.Err = p.readAllStandardError();
  return r;
}

// Fails the test with a message naming the module when the system python
// lacks it; the oracle tests need it.
inline bool RequirePythonModule(const char* module, const char* package) {
  const TPythonRun r = RunPython({"-c", QStringLiteral("import %1").arg(module)});
  if (r.ExitCode == 0) return true;
  ADD_FAILURE() << "the Python module " << module << " is missing for " ULVEK_PYTHON3 << " (Debian package " << package
                << "; tools/install-deps.sh installs it)";
  return false;
}

// What python3-openpyxl reads of an XLSX file.
inline nlohmann::json OpenpyxlDump(const QString& path) {
  if (!RequirePythonModule("openpyxl", "python3-openpyxl") || !RequirePythonModule("PIL", "python3-pil")) return {};
  const TPythonRun r = RunPython({WorkbookFixture("openpyxl_dump.py"), path});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  if (r.ExitCode != 0) return {};
  return nlohmann::json::parse(r.Out.toStdString());
}

inline QString WriteTemp(const QTemporaryDir& dir, const TWorkbook& wb, const QString& name) {
  const QString path = dir.filePath(name);
  QString error;
  EXPECT_TRUE(WriteXlsxFile(wb, path, &error)) << error.toStdString();
  return path;
}

}  // namespace ulvek::test
