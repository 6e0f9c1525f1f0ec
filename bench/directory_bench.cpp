// The listing of directory users against a private slapd holding 2,000 more
// users: the program's search (bind with StartTLS, paged results of 100,
// every row's "name=value" lines, the users' records and their JSON
// documents for the local list), and as the baseline, in the same run,
// ldapsearch of the same entries with the same attributes and pages.
//
//   build/bench/directory_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/DirectorySearch.h"
#include "platform/DomainUser.h"
#include "tests/support/PrivateSlapd.h"

namespace {

using namespace ulvek;

constexpr int kUsers = 2000;
constexpr const char* kBase = "ou=Bench,ou=Top,dc=alpha,dc=beta";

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

// The program's listing of the users below the bench unit, as the picker fills its list.
void BM_ProgramListing(benchmark::State& state) {
  size_t documents = 0;
  for (auto _ : state) {
    TADSISearch search(g_slapd->Connection());
    search.SetBasePath(QStringLiteral("LDAP://") + kBase);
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
  if (documents != kUsers) state.SkipWithError("the listing did not give every user");
  state.counters["users"] = static_cast<double>(documents);
}

// ldapsearch of the same entries (StartTLS, the same bind, pages of 100).
void BM_LdapsearchBaseline(benchmark::State& state) {
  const TDirectoryConnection c = g_slapd->Connection();
  QStringList args{"-LLL", "-ZZ", "-H", QString::fromStdString(c.Url), "-D", QString::fromStdString(c.BindName),
                   "-w", QString::fromStdString(c.BindPassword), "-E", "pr=100/noprompt", "-b", kBase,
                   "(&(objectClass=*)(objectClass=inetOrgPerson))", "uid", "description"};
  qsizetype bytes = 0;
  for (auto _ : state) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LDAPTLS_CACERT", QString::fromStdString(c.CACertFile));
    p.setProcessEnvironment(env);
    p.start("ldapsearch", args);
    p.waitForFinished(60000);
    bytes = p.readAllStandardOutput().size();
    if (p.exitCode() != 0) state.SkipWithError("ldapsearch failed");
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_ProgramListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LdapsearchBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  test::TPrivateSlapd slapd(std::string(ULVEK_SOURCE_DIR) + "/tests/data/ldap", true, BenchEntries());
  if (!slapd.Start()) {
    std::fprintf(stderr, "directory_bench: %s\n", slapd.Error().c_str());
    return 1;
  }
  g_slapd = &slapd;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
