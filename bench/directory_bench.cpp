// The listing of directory users against a private slapd holding 2,000 more
// users, in the desktop program against the stand-in server, offscreen:
// - the program's search (bind with StartTLS, paged results of 100, every
//   row's "name=value" lines, the users' records and their JSON documents);
// - the local list ldLDAP filled with the users below the session account's
//   branch, as the picker fills it;
// - the picker opened on them: from its creation (which fills ldLDAP) to its
//   first painted grid;
// and as the baseline, in the same run, ldapsearch of the same entries with
// the same attributes and pages.
//
//   build/bench/directory_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "controls/UlvekSVGButton.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "platform/DirectorySearch.h"
#include "platform/DomainUser.h"
#include "server/DirectoryAccounts.h"
#include "server/Login.h"
#include "shell/LDAPForm.h"
#include "shell/MainForm.h"
#include "bench/support/DesktopBench.h"
#include "tests/peer/PeerServer.h"
#include "tests/support/PrivateSlapd.h"
#include "views/widgets/GridView.h"

namespace {

using namespace ulvek;
using json = nlohmann::ordered_json;

constexpr int kUsers = 2000;
constexpr const char* kBase = "ou=Bench,ou=Top,dc=alpha,dc=beta";
// The session account's branch: the picker lists every user below it, the
// bench users and the fixture's own.
constexpr const char* kListBase = "ou=Top,dc=alpha,dc=beta";

std::string BenchEntries() {
  std::string ldif = "dn: ou=Bench,ou=Top,dc=alpha,dc=beta\nobjectClass: organizationalUnit\nou: Bench\n\n";
  for (int i = 1; i <= kUsers; ++i) {
    const std::string uid = "bench" + std::to_string(i);
    ldif += "dn: uid=" + uid + "," + kBase + "\nobjectClass: inetOrgPerson\nuid: " + uid + "\ncn: Bench " +
            std::to_string(i) + "\nsn: Bench\ndescription: Laboratory bench user " + std::to_string(i) + "\n\n";
  }
  return ldif;
}

test::TPrivateSlapd* g_slapd = nullptr;
TMainForm* g_form = nullptr;
int64_t g_baselineEntries = 0;

TBasicData* LocalList() {
  TAllData* all = GetAllData();
  return all ? all->GetObject(ldLDAP) : nullptr;
}

// The program's search of the users below the session account's branch, as the picker lists them.
void BM_ProgramListing(benchmark::State& state) {
  size_t documents = 0;
  for (auto _ : state) {
    TADSISearch search(g_slapd->Connection());
    search.SetBasePath(QStringLiteral("LDAP://") + kListBase);
    search.SetObjectClass({});
    search.SetFilter("objectClass=inetOrgPerson");
    search.SetAttributes("uid,description");
    search.Search();
    TDomainUsers users;
    for (auto row = search.GetFirstRow(); row; row = search.GetNextRow()) {
      TDomainUser u;
      for (const QString& line : *row) {
        if (line.startsWith("uid=")) u.User = line.mid(4);
        else if (line.startsWith("description=")) u.Description = line.mid(12);
        else if (line.startsWith("distinguishedName=")) u.LDAP = line.mid(18);
      }
      u.Domain = DomainOfDN(u.LDAP, {}, false);
      u.FQDN = DomainOfDN(u.LDAP, {}, true);
      u.UserLoginName = u.Domain + '\\' + u.User;
      u.PCLoggedInDomain = true;
      u.ID = static_cast<int64_t>(users.size()) + 1;
      users.push_back(std::move(u));
    }
    documents = 0;
    for (const TDomainUser& u : users) documents += DomainUserToJSON(u).empty() ? 0 : 1;
    benchmark::DoNotOptimize(documents);
  }
  if (static_cast<int64_t>(documents) != g_baselineEntries) state.SkipWithError("the listing did not give every user");
  state.counters["users"] = static_cast<double>(documents);
}

// The local list ldLDAP filled as the picker fills it: the session account
// found in the directory, the users below its branch, their rows stored.
void BM_FillLocalList(benchmark::State& state) {
  TBasicData* list = LocalList();
  int64_t rows = 0;
  for (auto _ : state) {
    QString why;
    if (!list || !FillDirectoryList(list, {}, &why)) {
      state.SkipWithError(("the local list was not filled: " + why.toStdString()).c_str());
      break;
    }
    rows = list->UpdateRowCount();
  }
  if (rows != g_baselineEntries) state.SkipWithError("the local list does not hold every user");
  state.counters["rows"] = static_cast<double>(rows);
}

// The picker as the user editor opens it, offscreen: created (filling
// ldLDAP), shown, its grid painted; then closed.
void BM_OpenPicker(benchmark::State& state) {
  int64_t rows = 0;
  for (auto _ : state) {
    TvtLDAPForm picker(g_form, "");
    picker.show();
    QApplication::processEvents();
    picker.vt->viewport()->repaint();
    rows = picker.RowCount();
    picker.close();
    QApplication::processEvents();
  }
  if (rows != g_baselineEntries) state.SkipWithError("the picker does not show every user");
  state.counters["rows"] = static_cast<double>(rows);
}

// ldapsearch of the same entries (StartTLS, the same bind, pages of 100).
void BM_LdapsearchBaseline(benchmark::State& state) {
  const TDirectoryConnection c = g_slapd->Connection();
  QStringList args{"-LLL", "-ZZ", "-H", QString::fromStdString(c.Url), "-D", QString::fromStdString(c.BindName),
                   "-w", QString::fromStdString(c.BindPassword), "-E", "pr=100/noprompt", "-b", kListBase,
                   "(&(objectClass=*)(objectClass=inetOrgPerson))", "uid", "description"};
  qsizetype bytes = 0;
  for (auto _ : state) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LDAPTLS_CACERT", QString::fromStdString(c.CACertFile));
    p.setProcessEnvironment(env);
    p.start("ldapsearch", args);
    p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    bytes = out.size();
    g_baselineEntries = out.count("\ndn: ") + (out.startsWith("dn: ") ? 1 : 0);
    if (p.exitCode() != 0) state.SkipWithError("ldapsearch failed");
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["entries"] = static_cast<double>(g_baselineEntries);
}

// The baseline first: the others compare their counts with its entries (a
// filter that leaves it out makes them report an error).
BENCHMARK(BM_LdapsearchBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgramListing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillLocalList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenPicker)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  test::TPrivateSlapd slapd(std::string(ULVEK_SOURCE_DIR) + "/tests/data/ldap", true, BenchEntries());
  if (!slapd.Start()) {
    std::fprintf(stderr, "directory_bench: %s\n", slapd.Error().c_str());
    return 1;
  }
  g_slapd = &slapd;

  peer::TPeerOptions peerOptions;
  peerOptions.SampleData = true;
  peer::TPeerServer server(peerOptions);
  server.PublishPackages({"CZ"});
  if (server.Start() <= 0) return 1;
  // the bind password is a secret of keys.json
  const json keys{{"DirectoryBindPassword", test::TPrivateSlapd::kReaderPassword}};
  return bench::RunBenchDesktop(server, keys, [&](TMainForm& form, bench::TDialogCloser& dialogs) {
    g_form = &form;
    json settings = GetState()->GetSettings();
    settings["ldapurl"] = slapd.Url();
    settings["ldapbase"] = test::TPrivateSlapd::kBase;
    settings["ldapbinddn"] = test::TPrivateSlapd::kReader;
    settings["ldapcacert"] = slapd.CACertFile();
    GetState()->SetSettings(settings);
    // only administrators may open the picker
    if (!RequestLogin(&form, "spravce", "spravce-sample-2026")) {
      std::fprintf(stderr, "directory_bench: the administrator could not log in\n");
      return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return dialogs.Closed == 0 ? 0 : 1;
  });
}
