// The program block: which mode a command line selects, what the console
// modes do, and the service check.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "platform/ChildProcess.h"
#include "shell/ProgramBlock.h"
#include "shell/ServiceCheck.h"
#include "shell/SessionEnd.h"
#include "tests/support/TestSupport.h"

namespace ulvek {
namespace {

// --- mode selection -------------------------------------------------------------

TEST(ProgramBlockTest, ModeOfACommandLine) {
  using M = TStartMode;
  // Args are the parameters without the program name, so "/start" alone stands at index 0 and
  // selects the service, while after "/html" it stands at index 1 and selects nothing. The pairs
  // fix the order of precedence: help before showlog, showlog before config, config before
  // service. A new mode needs a pair against its neighbours in that order.
  const struct {
    QStringList Args;
    M Mode;
  } cases[] = {
      {{}, M::smDesktop},
      // help: either leading character, any case
      {{"/?"}, M::smHelp},
      {{"-?"}, M::smHelp},
      {{"/help"}, M::smHelp},
      {{"-HELP"}, M::smHelp},
      {{"/HeLp"}, M::smHelp},
      // two dashes as everywhere in this program's switches
      {{"--help"}, M::smHelp},
      // no leading character, another name, or a value: no switch
      {{"help"}, M::smDesktop},
      {{"?"}, M::smDesktop},
      {{"/helpme"}, M::smDesktop},
      {{"/help=1"}, M::smDesktop},
      {{"/showlogs"}, M::smDesktop},
      // the first switch of the order decides, wherever it stands
      {{"/showlog"}, M::smShowLog},
      {{"/config", "/showlog"}, M::smShowLog},
      {{"-SHOWLOG", "/help"}, M::smHelp},
      {{"/config"}, M::smConfig},
      {{"/service", "/config"}, M::smConfig},
      {{"/service"}, M::smService},
      {{"-install", "/port", "8080"}, M::smService},
      {{"/Uninstall"}, M::smService},
      // the service's own commands, as the first parameter only
      {{"/start"}, M::smService},
      {{"-STOP"}, M::smService},
      {{"--state"}, M::smService},
      {{"/version"}, M::smService},
      {{"/console"}, M::smService},
      {{"/html", "/start"}, M::smDesktop},
      {{"/verbose"}, M::smDesktop},
      {{"/service", "/verbose"}, M::smService},
      // switches that select no mode
      {{"/html", "/port", "8092", "/verbose"}, M::smDesktop},
      {{"/inipath", "currentuser", "/user", "help"}, M::smDesktop},
      {{"/cachepath", "/tmp/c", "/temppath:/tmp/t"}, M::smDesktop},
  };
  for (const auto& c : cases) EXPECT_EQ(SelectStartMode(c.Args), c.Mode) << c.Args.join(' ').toStdString();
}

TEST(ProgramBlockTest, HelpTextListsTheSwitches) {
  const QString text = ConsoleHelpText();
  EXPECT_TRUE(text.startsWith("\n\nUlvek 2.0\n\n"));
  // Split into lines because contains() on a list compares whole entries: a changed space inside
  // one of these lines fails, which a substring search on the full text could miss for the line's
  // ends.
  const QStringList lines = text.split('\n');
  for (const char* line : {"/uninstall - odstrani program ze seznamu sluzeb  (spustit jako spravce)",
                           "/showlog - otevre adresar s logem", "/port    [hodnota] - port html modu (/port 8092)",
                           "/pass [password] automaticky login uzivatele, ma vyznam spolecne s jmenem"})
    EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
}

// Any edit of the help text has to be made in the fixture too, down to blank lines and the final
// line end, since the two are compared as whole UTF-8 strings.
TEST(ProgramBlockTest, HelpTextIsTheKeptSwitchListLineForLine) {
  const QString file = QString::fromStdString(test::FixtureDir()) + "/service/help.txt";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "missing fixture " << file.toStdString();
  EXPECT_EQ(ConsoleHelpText().toStdString(), f.readAll().toStdString());
}

// The decision takes two inputs: what kind of descriptor the output is, and whether a display
// exists. Pipes and files count as a place to write to, so they need no window even with a
// display; the null device and a closed descriptor do, but only if a window can be shown.
TEST(ProgramBlockTest, TheHelpOpensAWindowOnlyWithoutAConsoleAndWithADisplay) {
  QTemporaryDir dir;
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  QFile file(dir.path() + "/out.txt");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QFile null("/dev/null");
  ASSERT_TRUE(null.open(QIODevice::WriteOnly));
  // The last row uses descriptor 1000 as one that is not open, which holds as long as the test
  // process has not opened that many.
  const struct {
    const char* What;
    int Fd;
    bool Display, Window;
  } cases[] = {{"pipe", pipeEnds[1], true, false},
               {"file", file.handle(), true, false},
               {"no console (the null device)", null.handle(), true, true},
               {"no console, no display", null.handle(), false, false},
               {"closed output", 1000, true, true}};
  for (const auto& c : cases) EXPECT_EQ(HelpNeedsWindow(c.Fd, c.Display), c.Window) << c.What;
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

// Stands in for the outside world of a console mode: what would be written, shown or opened is
// collected in lists. The hooks keep a pointer to the record, so it must outlive them and stay
// where it is.
struct TModeRecord {
  QStringList Written, Messages, Opened;
  // Read when the folder hook is called, not when Hooks() builds it, so a test may change it at
  // any time before the mode runs.
  bool OpenAnswer = true;
  TModeHooks Hooks() {
    TModeHooks h;
    h.Write = [this](const QString& t) { Written << t; };
    h.Message = [this](const QString& t) { Messages << t; };
    h.OpenFolder = [this](const QString& f) {
      Opened << f;
      return OpenAnswer;
    };
    return h;
  }
};

// Each block takes a fresh record, so the sizes checked count only the calls of that one run.
TEST(ProgramBlockTest, ConsoleModesDoTheirWorkAndEndWithZero) {
  {
    TModeRecord r;
    EXPECT_EQ(RunConsoleMode(TStartMode::smHelp, r.Hooks()), 0);
    // Equality with a one-entry list also demands that the text comes in a single Write call, not
    // line by line.
    EXPECT_EQ(r.Written, QStringList{ConsoleHelpText()});
    EXPECT_TRUE(r.Messages.isEmpty());
    EXPECT_TRUE(r.Opened.isEmpty());
  }
  {
    TModeRecord r;
    EXPECT_EQ(RunConsoleMode(TStartMode::smShowLog, r.Hooks()), 0);
    // Has to stop the test when it fails, because the next lines index the first entry.
    ASSERT_EQ(r.Opened.size(), 1);
    EXPECT_EQ(r.Opened[0], DefaultLogFolder());
    EXPECT_TRUE(r.Opened[0].endsWith("/UlvekJson/log/"));
    EXPECT_TRUE(r.Messages.isEmpty());
  }
  {
    // a log folder that cannot be opened is named to the user
    TModeRecord r;
    r.OpenAnswer = false;
    // Failing to open the folder changes only what the user is told; the exit code stays 0.
    EXPECT_EQ(RunConsoleMode(TStartMode::smShowLog, r.Hooks()), 0);
    ASSERT_EQ(r.Messages.size(), 1);
    EXPECT_TRUE(r.Messages[0].contains(DefaultLogFolder()));
  }
  for (TStartMode mode : {TStartMode::smConfig, TStartMode::smService}) {
    TModeRecord r;
    EXPECT_EQ(RunConsoleMode(mode, r.Hooks()), 0);
    ASSERT_EQ(r.Messages.size(), 1);
    EXPECT_EQ(r.Messages[0], ModeNotAvailableMessage(mode));
    EXPECT_FALSE(r.Messages[0].isEmpty());
    EXPECT_TRUE(r.Written.isEmpty());
  }
  // The loop compares each message with the function that makes it, so it would pass if both modes
  // shared one text; this line rules that out.
  EXPECT_NE(ModeNotAvailableMessage(TStartMode::smConfig), ModeNotAvailableMessage(TStartMode::smService));
}

// The value may be the next argument or follow a colon, and the result ends in one slash:
// "/srv/ulvek/data" gains it, "/srv/x/" keeps its own. The cache path must not be taken for the
// data folder, so the last case falls back to the default.
TEST(ProgramBlockTest, DataFolderComesFromTheTempPathSwitch) {
  EXPECT_EQ(DataFolderOf({"--temppath", "/srv/ulvek/data"}), "/srv/ulvek/data/");
  EXPECT_EQ(DataFolderOf({"/temppath:/srv/x/"}), "/srv/x/");
  EXPECT_TRUE(DataFolderOf({"/cachepath", "/srv/c"}).endsWith("/UlvekJson/"));
}

// --- service check ----------------------------------------------------------------

struct TFakeSystemctl {
  // Canned output for the system's and the user's service manager; Probe() picks between them by
  // the "--user" argument and logs each call. The probe points back to this object and must not
  // outlive it.
  QString System, User;
  std::vector<QStringList> Calls;
  TServiceProbe Probe() {
    TServiceProbe p;
    p.Systemctl = [this](const QStringList& args) {
      Calls.push_back(args);
      return args.contains("--user") ? User : System;
    };
    p.ProcessAlive = IsProcessAlive;
    return p;
  }
};

TEST(ServiceCheckTest, UnitStatesThatBlockTheDesktop) {
  // The answers hold one state per line, one line per unit. A single active, activating or
  // reloading in either answer is enough; inactive, failed, deactivating and unknown do not count.
  const struct {
    const char *System, *User;
    bool Running;
  } cases[] = {
      {"", "", false},  // no systemctl, or no answer in time
      {"inactive\ninactive\n", "inactive\ninactive\n", false},
      {"active\ninactive\n", "", true},
      {"inactive\nactivating\n", "", true},  // starting counts as running
      {"", "inactive\nreloading\n", true},
      {"failed\ninactive\n", "deactivating\nunknown\n", false},
      {"inactive\n", "active\n", true},  // a user service
  };
  for (const auto& c : cases) {
    TFakeSystemctl fake;
    fake.System = c.System;
    fake.User = c.User;
    EXPECT_EQ(IsServiceRunning(fake.Probe()), c.Running) << c.System << "|" << c.User;
  }
  // both units asked, of the system and of the user
  TFakeSystemctl fake;
  // Both answers are empty here, so nothing ends the check early and both calls are recorded, the
  // system's first.
  IsServiceRunning(fake.Probe());
  ASSERT_EQ(fake.Calls.size(), 2u);
  EXPECT_EQ(fake.Calls[0], (QStringList{"is-active", "ulvek.service", "UlvekService.service"}));
  EXPECT_EQ(fake.Calls[1], (QStringList{"--user", "is-active", "ulvek.service", "UlvekService.service"}));
  // a clone's own unit and pid file
  TFakeSystemctl clone;
  // Only the user's manager answers for the clone, so the true result below comes from the second
  // question.
  clone.User = "active\n";
  TServiceProbe probe = clone.Probe();
  probe.Units = ServiceUnitNames(2);
  EXPECT_TRUE(IsServiceRunning(probe));
  EXPECT_EQ(clone.Calls[0], (QStringList{"is-active", "UlvekService2.service"}));
  // value(0) gives an empty string for an empty list, so a missing lock file fails the check
  // instead of reading past the end.
  EXPECT_TRUE(ServiceLockFiles(2).value(0).endsWith("/ulvek/service-2.pid"));
}

// The real probe runs the systemctl it finds on the PATH: here a script.
TEST(ServiceCheckTest, SystemctlRunsAsAChildWithItsArgumentsAndATimeOut) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The environment belongs to the whole process, so the old PATH is put back right after the
  // call, before a failed check or a later test can meet the changed one.
  const QByteArray oldPath = qgetenv("PATH");
  const struct {
    const char* Script;  // empty: no systemctl on the PATH
    QStringList Args;
    QString Output;
  } cases[] = {
      {"", {"is-active"}, ""},
      // every argument arrives as it is, the answer is standard output alone
      {"for a in \"$@\"; do echo \"[$a]\"; done; echo noise >&2; exit 3",
       {"--user", "is-active", "two words", "$HOME;x"},
       "[--user]\n[is-active]\n[two words]\n[$HOME;x]\n"},
      {"echo active; echo inactive", {"is-active"}, "active\ninactive\n"},
      // no end within the time-out: no answer
      {"echo active; exec /bin/sleep 20", {"is-active"}, ""},
  };
  for (const auto& c : cases) {
    // Removed first so that a row with an empty script finds no command left by an earlier row.
    QFile::remove(dir.filePath("systemctl"));
    if (*c.Script) {
      QFile f(dir.filePath("systemctl"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray("#!/bin/sh\n") + c.Script + "\n");
      // Closing flushes the script to disk, and Linux refuses to execute a file that is still open
      // for writing.
      f.close();
      f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The temporary folder is the whole PATH, so a systemctl installed on the machine cannot
    // answer. That is why the sleeping script names /bin/sleep in full; echo is built into the
    // shell.
    qputenv("PATH", QFile::encodeName(dir.path()));
    QElapsedTimer t;
    t.start();
    // The time-out of 500 is far below the script's 20 seconds of sleep, and the 5000 millisecond
    // limit below shows that the call did not wait for its end. The "active" printed before the
    // sleep is dropped, as a partial answer must not count. An exit code of 3, by contrast, leaves
    // the output valid.
    const QString out = SystemServiceProbe(500).Systemctl(c.Args);
    qputenv("PATH", oldPath);
    EXPECT_EQ(out, c.Output) << c.Script;
    EXPECT_LT(t.elapsed(), 5000) << c.Script;
  }
}

TEST(ServiceCheckTest, LockFileCountsOnlyWithALiveProcess) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Returning destroys the QFile, which closes it, so the text is on disk before anything reads
  // the path.
  auto write = [&](const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
  };
  // the pid of a process that has ended
  TChildProcess ended;
  ASSERT_TRUE(ended.Start("/bin/true"));
  // Must come before the pid is used as a dead one: while the child still runs, its lock file
  // would count.
  ASSERT_TRUE(ended.WaitFinished(5000));
  const qint64 deadPid = ended.Pid();
  // Written with a line end, the dead one without, so both forms of a pid file are covered.
  const QString live = write("live.pid", QByteArray::number(qint64(::getpid())) + "\n");
  const QString dead = write("dead.pid", QByteArray::number(deadPid));
  const QString garbage = write("garbage.pid", "ulvek\n");
  const QString negative = write("negative.pid", "-1\n");

  EXPECT_EQ(LockFilePid(live), ::getpid());
  EXPECT_EQ(LockFilePid(garbage), 0);
  // A negative number has to read as 0, no pid, since POSIX kill() takes values of 0 and below as
  // groups of processes rather than one.
  EXPECT_EQ(LockFilePid(negative), 0);
  EXPECT_EQ(LockFilePid(dir.filePath("missing.pid")), 0);
  EXPECT_TRUE(IsProcessAlive(::getpid()));
  EXPECT_FALSE(IsProcessAlive(0));
  EXPECT_FALSE(IsProcessAlive(-3));

  // No Systemctl is set on these probes, so the lock files decide alone. In the last row the dead
  // file comes first: the search must go on past it to the live one.
  const struct {
    QStringList Files;
    bool Running;
  } cases[] = {
      {{}, false},          {{dir.filePath("missing.pid")}, false}, {{garbage, negative}, false}, {{dead}, false},
      {{dead, live}, true},
  };
  for (const auto& c : cases) {
    TServiceProbe p;
    p.LockFiles = c.Files;
    p.ProcessAlive = IsProcessAlive;
    EXPECT_EQ(IsServiceRunning(p), c.Running) << c.Files.join(',').toStdString();
  }
}

TEST(ServiceCheckTest, MessageText) {
  EXPECT_EQ(
      ServiceRunningMessage(),
      QString::fromUtf8("Na tomto počítači běží Ulvek jako služba. Pro jeho konfiguraci spusťte Ulvek.exe /config"));
}

// --- termination signals -------------------------------------------------------------

bool ProcessUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  // Events are handled in passes of up to 20 ms, with the limit checked between passes, so a long
  // handler can overrun it.
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more after the loop, so a condition met in the very last pass still counts.
  return done();
}

TEST(TerminationSignalsTest, SignalsArriveOnTheEventLoopOneCallEach) {
  std::vector<int> received;
  {
    // Lives in an inner block so that its destructor has run before the handlers are inspected
    // below.
    TTerminationSignals signalsSeen([&](int s) { received.push_back(s); });
    // Fatal on purpose: without the handlers installed, the SIGTERM raised below would end the
    // test process itself.
    ASSERT_TRUE(signalsSeen.Active());
    // only one object at a time
    TTerminationSignals other([](int) {});
    EXPECT_FALSE(other.Active());

    ::raise(SIGTERM);
    // the handler only wrote into the pipe: nothing was called yet
    EXPECT_TRUE(received.empty());
    // raise() returns only after the handler has run, so the signal is already waiting in the pipe
    // and the event loop just has to deliver it.
    ASSERT_TRUE(ProcessUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], SIGTERM);
    ::raise(SIGHUP);
    ::raise(SIGINT);
    // Two signals were raised with no event pass between them; they must arrive as two calls in
    // the order raised, not merged into one.
    ASSERT_TRUE(ProcessUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received[1], SIGHUP);
    EXPECT_EQ(received[2], SIGINT);
    EXPECT_EQ(signalsSeen.Count(), 3);
  }
  // the previous handlers are back
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  // sigaction with a null new action only reads the current one. The check expects the test
  // process to have started with the default action for SIGTERM.
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  // and a new object can take the signals again
  TTerminationSignals again([](int) {});
  // The limit of one object ends with the first object's life, so the refusal seen above must not
  // be permanent.
  EXPECT_TRUE(again.Active());
}

}  // namespace
}  // namespace ulvek
