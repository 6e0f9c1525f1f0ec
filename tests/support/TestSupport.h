#pragma once
// Small helpers shared by the tests.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

namespace ulvek::test {

// The repository's root folder (set by CTest; falls back to the folder the
// build was configured from). Defined in one source file: a definition on
// every test's command line would name the checkout in every object and
// keep other checkouts from reusing the compiler cache.
std::string SourceDir();

// The test fixtures kept in the repository (tests/data/...).
inline std::string FixtureDir() { return SourceDir() + "/tests/data"; }

// A file or folder of the repository, by its path from the root.
inline QString SourcePath(const QString& relative) { return QString::fromStdString(SourceDir()) + '/' + relative; }

// A program the build makes beside the test program that runs it.
inline QString BuiltTool(const QString& name) { return QCoreApplication::applicationDirPath() + '/' + name; }

// A thread-sanitizer build: its runtime (clang 14) aborts in the child
// processes some tests start ("CHECK failed: tsan_rtl.cpp"), so those tests
// are skipped there; they run in every other build.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ULVEK_TEST_TSAN 1
#endif
#endif
#ifdef ULVEK_TEST_TSAN
inline constexpr bool kThreadSanitizerBuild = true;
#else
inline constexpr bool kThreadSanitizerBuild = false;
#endif

// What a program the test starts answered: its exit code (-1 when it did
// not start or crashed) and its two outputs.
struct TProgramRun {
  int Code = -1;
  QByteArray Out, Err;
};

inline TProgramRun RunProgram(const QString& program, const QStringList& arguments, int timeoutMs = 60000) {
  QProcess p;
  p.start(program, arguments);
  TProgramRun r;
  if (!p.waitForStarted(10000)) return r;
  p.waitForFinished(timeoutMs);
  r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Out = p.readAllStandardOutput();
  r.Err = p.readAllStandardError();
  return r;
}

}  // namespace ulvek::test
