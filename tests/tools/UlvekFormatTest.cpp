/*
 * Runs the built ulvek-format tool as a child process and judges it from outside, by exit status,
 * exit code, stderr and the files it leaves. RunFormat starts the tool, waits and packs the
 * outcome into a TRun, which both tests inspect. One test feeds it bad paths and bad numbers and
 * compares the exact error line; the other compresses a file, decompresses it and compares the
 * bytes. Each test works in its own temporary folder, which is removed when the test ends.
 */
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace {

struct TRun {
  // The defaults describe a failed run, so a tool that never started cannot pass for one that
  // exited normally with code 0.
  QProcess::ExitStatus Status = QProcess::CrashExit;
  int Code = -1;
  QString Errors;
};

TRun RunFormat(const QStringList& arguments) {
  QProcess p;
  p.start(ulvek::test::BuiltTool(QStringLiteral("ulvek-format")), arguments);
  TRun run;
  if (!p.waitForStarted(10000)) {
    run.Errors = QStringLiteral("ulvek-format did not start: ") + p.errorString();
    return run;
  }
  // Closing the child's stdin gives it end of file, so a command that reads from there cannot wait
  // for input until the timeout.
  p.closeWriteChannel();
  p.waitForFinished(60000);
  run.Status = p.exitStatus();
  run.Code = p.exitCode();
  run.Errors = QString::fromUtf8(p.readAllStandardError());
  return run;
}

TEST(UlvekFormatTest, AFolderAMissingFileOrABadNumberIsAClearError) {
  if (ulvek::test::kThreadSanitizerBuild) GTEST_SKIP() << "the thread sanitizer's runtime aborts in the child process";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.path();
  const QString file = dir.filePath("plain.txt");
  const QString out = dir.filePath("out.bin");
  // This path is never created. It serves as a missing input and as a missing parent folder, and
  // the last check makes sure no command created it.
  const QString missing = dir.filePath("missing.bin");
  {
    // The inner scope closes the file, which flushes the text to disk before a child process opens
    // it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("some plain text");
  }
  const QString isFolder = QStringLiteral(": it is a folder");
  const struct {
    QStringList Arguments;
    // Given without the "ulvek-format: " prefix and the newline, which the comparison adds. Since
    // the whole of stderr is compared, an extra line of output fails too.
    QString Message;  // the whole line on stderr
  } cases[] = {
      {{"synlz-compress", folder, out}, "cannot read " + folder + isFolder},
      {{"stream-read", folder, out}, "cannot read " + folder + isFolder},
      {{"scramble", "--key", "k", folder, out}, "cannot read " + folder + isFolder},
      {{"crc32c", folder}, "cannot read " + folder + isFolder},
      {{"body-encode", "synlz", folder, out}, "cannot read " + folder + isFolder},
      {{"synlz-compress", missing, out}, "cannot read " + missing + ": No such file or directory"},
      {{"crc32c", file + "/inner"}, "cannot read " + file + "/inner: Not a directory"},
      {{"synlz-compress", file, folder}, "cannot write " + folder + isFolder},
      {{"body-encode", "synlz", file, folder}, "cannot write " + folder + isFolder},
      {{"synlz-compress", file, missing + "/x"}, "cannot write " + missing + "/x: No such file or directory"},
      // number options that hold no number in range
      {{"stream-write", "--magic", "zz", file, out}, "--magic: not a hexadecimal number in range"},
      {{"stream-read", "--magic", "1FFFFFFFF", file, out}, "--magic: not a hexadecimal number in range"},
      {{"token", "--secret", "s", "--rounds", "-1", "{}"}, "--rounds: not a whole number in range"},
      {{"token", "--secret", "s", "--id", "70000", "{}"}, "--id: not a whole number in range"},
      {{"token", "--secret", "s", "--exp-minutes", "10x", "{}"}, "--exp-minutes: not a whole number in range"},
  };
  for (const auto& c : cases) {
    const TRun run = RunFormat(c.Arguments);
    const QString shown = c.Arguments.join(' ');
    // The status is checked apart from the code, so a crash is not mistaken for a reported error.
    EXPECT_EQ(run.Status, QProcess::NormalExit) << shown.toStdString();
    EXPECT_EQ(run.Code, 1) << shown.toStdString();
    EXPECT_EQ(run.Errors.toStdString(), ("ulvek-format: " + c.Message + "\n").toStdString()) << shown.toStdString();
  }
  EXPECT_FALSE(QFile::exists(missing));
}

TEST(UlvekFormatTest, FilesStillRoundTrip) {
  if (ulvek::test::kThreadSanitizerBuild) GTEST_SKIP() << "the thread sanitizer's runtime aborts in the child process";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString plain = dir.filePath("plain.txt");
  const QString packed = dir.filePath("plain.synlz");
  const QString back = dir.filePath("back.txt");
  // 62 bytes repeated 50 times make 3100 bytes, repetitive enough that the packed file has to come
  // out smaller.
  const QByteArray text = QByteArray("a text that repeats, a text that repeats, a text that repeats\n").repeated(50);
  {
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  TRun run = RunFormat({"synlz-compress", plain, packed});
  // Stops here on failure, because the next step reads the file this one wrote.
  ASSERT_EQ(run.Code, 0) << run.Errors.toStdString();
  run = RunFormat({"synlz-decompress", packed, back});
  ASSERT_EQ(run.Code, 0) << run.Errors.toStdString();
  QFile f(back);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), text);
  EXPECT_LT(QFile(packed).size(), text.size());
}

}  // namespace
