// Throughput of the wire and file formats: SynLZ compression and
// decompression on the reference inputs, on a SQLite database image and on a
// repeated pattern, and the XOR scrambling of files.
//
// The reference inputs are the test fixtures of tests/data/formats/.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "data/BodyEncoding.h"
#include "data/Crc32c.h"
#include "data/Scrambler.h"
#include "data/SynLZ.h"

namespace {

using namespace ulvek;

std::string FixtureFile(const std::string& relative) {
  const std::string path = std::string(ULVEK_SOURCE_DIR) + "/tests/data/formats/" + relative;
  std::ifstream f(path, std::ios::binary);
  if (!f.good()) {
    std::fprintf(stderr, "missing input %s\n", path.c_str());
    std::exit(1);
  }
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A database image of 50,000 JSON rows, as the cache holds them.
std::string SqliteImage() {
  static const std::string image = [] {
    char path[] = "/tmp/ulvek-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::string();
    close(fd);
    sqlite3* db = nullptr;
    sqlite3_open(path, &db);
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; CREATE TABLE eccs(ID INTEGER PRIMARY KEY, Lang TEXT, Data TEXT,"
                 " LastModifiedDate INTEGER, IndexChar TEXT, IndexInt INTEGER); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO eccs VALUES(?,?,?,?,?,?)", -1, &st, nullptr);
    for (int i = 1; i <= 50000; ++i) {
      const std::string data = "{\"cas\":\"" + std::to_string(50 + i % 9000) + "-" + std::to_string(i % 97) +
                               "-" + std::to_string(i % 10) + "\",\"nazev\":\"Substance " + std::to_string(i * 7919 % 100003) +
                               "\",\"h\":[\"H" + std::to_string(200 + i % 200) + "\",\"H" + std::to_string(300 + i % 73) +
                               "\"],\"ghs\":\"GHS0" + std::to_string(1 + i % 9) + "\",\"c\":" + std::to_string(i % 1000) + "}";
      sqlite3_bind_int(st, 1, i);
      sqlite3_bind_text(st, 2, i % 3 ? "CZ" : "EN", -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 3, data.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 4, 1700000000 + i);
      const std::string idx = "S" + std::to_string(i % 5000);
      sqlite3_bind_text(st, 5, idx.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 6, i % 777);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::ifstream f(path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(f), {});
    std::remove(path);
    return bytes;
  }();
  return image;
}

std::string Pattern3M() {
  const std::string unit = "{\"ID\":1,\"Name\":\"Acetone\",\"CAS\":\"67-64-1\",\"H\":[\"H225\",\"H319\",\"H336\"]},";
  std::string s;
  while (s.size() < (3u << 20)) s += unit;
  s.resize(3u << 20);
  return s;
}

const std::string& Input(int which) {
  static const std::string inputs[] = {FixtureFile("synlz/json100k.in"), FixtureFile("synlz/runs.in"),
                                       FixtureFile("synlz/short.in"), SqliteImage(), Pattern3M()};
  return inputs[which];
}
const char* kNames[] = {"json100k", "runs40k", "short98", "sqlite-image", "pattern3m"};

void BM_SynLZCompress(benchmark::State& state) {
  const std::string& in = Input(int(state.range(0)));
  std::string out(SynLZCompressBound(in.size()), '\0');
  size_t n = 0;
  for (auto _ : state) {
    n = SynLZCompress1(in.data(), in.size(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.SetLabel(std::string(kNames[state.range(0)]) + " " + std::to_string(in.size()) + " -> " + std::to_string(n));
}

void BM_SynLZDecompress(benchmark::State& state) {
  const std::string& in = Input(int(state.range(0)));
  const std::string block = SynLZCompress1(in);
  std::string out(in.size() + SynLZDecompressSlack, '\0');
  for (auto _ : state) {
    if (!SynLZDecompressTo(block.data(), block.size(), out.data(), in.size())) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.SetLabel(kNames[state.range(0)]);
}

void BM_XorScramble(benchmark::State& state) {
  std::string data = Input(3);
  TXorKeyTable table;
  BuildXorKeyTable("Ulvek-Klíč-Šifra#24", table, 0xA35D, 0x1E6B5);
  for (auto _ : state) {
    XorWithKeyTable(data.data(), 0, data.size(), table);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_Crc32c(benchmark::State& state) {
  const std::string& data = Input(3);
  for (auto _ : state) benchmark::DoNotOptimize(Crc32c(0, data));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_SynShaAesBody(benchmark::State& state) {
  const std::string& data = Input(0);
  const ShaAesKey key = ShaAesKeyOf("test-key");
  for (auto _ : state) benchmark::DoNotOptimize(SynShaAesBodyEncode(data, key));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

}  // namespace

BENCHMARK(BM_SynLZCompress)->DenseRange(0, 4);
BENCHMARK(BM_SynLZDecompress)->DenseRange(0, 4);
BENCHMARK(BM_XorScramble);
BENCHMARK(BM_Crc32c);
BENCHMARK(BM_SynShaAesBody);
BENCHMARK_MAIN();
