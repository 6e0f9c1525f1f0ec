// Throughput of the wire and file formats: SynLZ compression and
// decompression on the reference inputs, on a SQLite database image and on a
// repeated pattern, and the XOR scrambling of files.
//
// The reference inputs are the test fixtures of tests/data/formats/. Beside
// the compressor runs its previous version, kept here as the baseline; to
// compare the two, interleave the repetitions:
//   formats_bench --benchmark_filter=SynLZCompress --benchmark_repetitions=9 \
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "data/codec/Crc32c.h"
#include "data/codec/Scrambler.h"
#include "data/codec/SynLZ.h"
#include "data/text/BodyEncoding.h"

namespace {

using namespace ulvek;

// The compressor as it was before it kept the 3 bytes of each table entry
// (a copy, compiled with the benchmark's own flags): the baseline every run
// measures beside the current one, checked to give the same bytes.
namespace baseline {

// One entry for each 12-bit value that HashOf can return.
constexpr size_t kHashSize = 4096;
// The longest t that fits the low 4 bits of a match word. t starts at 1, so 0 in those bits is
// free to announce an extra length byte.
constexpr size_t kMaxShortT = 15;
// 16 + 255: the extra byte stores t - 16. A match covers t + 2 bytes, so from 3 to 273.
constexpr size_t kMaxT = 271;
// The matcher starts only where at least 11 bytes remain. Then tmax is at least 8, and the 4-byte
// and 8-byte loads stay inside the input.
constexpr size_t kMinMain = 11;

// memcpy allows any alignment. The bytes come in the machine's own order, and the callers' mask
// for the first 3 bytes relies on little-endian.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// Folds the upper 12 bits of a 3-byte value over the lower 12. "abc" loads as 0x636261, and 0x636
// ^ 0x261 gives 0x457.
inline uint32_t HashOf(uint32_t v24) { return ((v24 >> 12) ^ v24) & 0xFFF; }

// Writes a length header, then groups of a 4-byte control word and up to 32 items, where a set bit
// marks a match and a clear bit a literal byte. dest must be large enough for the worst case,
// since nothing is checked here. Returns the number of bytes written.
size_t BaselineCompress1(const void* source, size_t n, void* dest) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* const out0 = static_cast<uint8_t*>(dest);
  uint8_t* o = out0;
  if (n < 0x8000) {
    Store16(o, static_cast<uint16_t>(n));
    o += 2;
  } else {
    // Longer inputs put the low 15 bits first, with the top bit as the mark, and the rest in a
    // second word. 100,000 gives 0x86A0 and then 3. The second word holds the rest for lengths
    // below 2^31.
    Store16(o, static_cast<uint16_t>(0x8000 | (n & 0x7FFF)));
    Store16(o + 2, static_cast<uint16_t>(n >> 15));
    o += 4;
  }
  // An empty input is just the 2-byte length, without a control word.
  if (n == 0) return 2;

  // The control word stands before its items but is known only after them, so its 4 bytes are
  // reserved and filled in later.
  uint8_t* ctrlAt = o;
  o += 4;
  uint32_t ctrl = 0;
  uint32_t bit = 1;
  // Latest position plus one per hash (0 = no entry). The bytes at a stored
  // position never change, so they serve as the entry's key.
  uint32_t entries[kHashSize];
  std::memset(entries, 0, sizeof entries);

  // Must follow every item written, literal or match. After the 32nd the bit shifts out to 0, the
  // word is stored and the next one is reserved at the current output position.
  auto nextItem = [&]() {
    bit <<= 1;
    if (bit == 0) {
      Store32(ctrlAt, ctrl);
      ctrlAt = o;
      o += 4;
      ctrl = 0;
      bit = 1;
    }
  };

  size_t p = 0;
  if (n >= kMinMain) {
    const size_t last = n - kMinMain;
    while (p <= last) {
      const uint32_t v = Load32(in + p) & 0xFFFFFF;
      const uint32_t h = HashOf(v);
      const uint32_t cand1 = entries[h];
      // The entry is replaced before the old candidate is judged, so the table holds the latest
      // visited position for each hash, matched or not.
      entries[h] = static_cast<uint32_t>(p + 1);
      // The distance must be at least 3, so the first three source bytes end before p. The bytes
      // themselves are compared because different values can share a hash.
      if (cand1 != 0 && p + 1 - cand1 >= 3 && (Load32(in + cand1 - 1) & 0xFFFFFF) == v) {
        const size_t cand = cand1 - 1;
        ctrl |= bit;
        // Stops a match one byte short of the end: t + 2 is at most n - p - 1, so the last byte of
        // the input is always a literal.
        size_t tmax = n - p - 3;
        if (tmax > kMaxT) tmax = kMaxT;
        size_t t = 1;
        const uint8_t* a = in + cand + 2;
        const uint8_t* b = in + p + 2;
        while (t + 8 <= tmax) {
          const uint64_t diff = Load64(a + t) ^ Load64(b + t);
          if (diff != 0) {
            // On a little-endian machine the lowest differing bit tells how many bytes still
            // agree: 16 trailing zero bits mean 2 more equal bytes. The jump skips the bytewise
            // loop, which serves the case where fewer than 8 bytes remain.
            t += static_cast<size_t>(__builtin_ctzll(diff) >> 3);
            goto extended;
          }
          t += 8;
        }
        while (t < tmax && a[t] == b[t]) ++t;
      extended:
        if (t <= kMaxShortT) {
          // A match names its source by hash, not by distance: h = 0x457 with t = 5 gives 0x4575.
          // A reader therefore has to keep the same table in step.
          Store16(o, static_cast<uint16_t>(t | (h << 4)));
          o += 2;
        } else {
          Store16(o, static_cast<uint16_t>(h << 4));
          // For t = 20 and h = 0x457 the word is 0x4570 and this byte is 4.
          o[2] = static_cast<uint8_t>(t - 16);
          o += 3;
        }
        // Positions inside the match are skipped without entering the table; only its start was
        // recorded.
        p += t + 2;
      } else {
        *o++ = in[p++];
      }
      nextItem();
    }
  }
  // The last bytes, at most 10, and the whole of any input under 11 bytes go out as literals,
  // still counted by the control bits.
  while (p < n) {
    *o++ = in[p++];
    nextItem();
  }
  // Stores the last control word, even when it is empty because the item count is a multiple of
  // 32; its 4 bytes are already part of the size.
  Store32(ctrlAt, ctrl);
  return static_cast<size_t>(o - out0);
}

}  // namespace baseline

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
    // mkstemp has created the empty file; only its name is needed, as SQLite opens it itself.
    close(fd);
    sqlite3* db = nullptr;
    sqlite3_open(path, &db);
    // The single transaction, ended by the COMMIT below, spares a commit for each of the 50,000
    // inserts.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; CREATE TABLE eccs(ID INTEGER PRIMARY KEY, Lang TEXT, Data TEXT,"
                 " LastModifiedDate INTEGER, IndexChar TEXT, IndexInt INTEGER); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO eccs VALUES(?,?,?,?,?,?)", -1, &st, nullptr);
    for (int i = 1; i <= 50000; ++i) {
      const std::string data = "{\"cas\":\"" + std::to_string(50 + i % 9000) + "-" + std::to_string(i % 97) + "-" +
                               std::to_string(i % 10) + "\",\"nazev\":\"Substance " +
                               std::to_string(i * 7919 % 100003) + "\",\"h\":[\"H" + std::to_string(200 + i % 200) +
                               "\",\"H" + std::to_string(300 + i % 73) + "\"],\"ghs\":\"GHS0" +
                               std::to_string(1 + i % 9) + "\",\"c\":" + std::to_string(i % 1000) + "}";
      sqlite3_bind_int(st, 1, i);
      sqlite3_bind_text(st, 2, i % 3 ? "CZ" : "EN", -1, SQLITE_STATIC);
      // SQLITE_TRANSIENT makes SQLite copy the text, since data is rebuilt on each pass. The
      // literals bound above outlive the statement and can be SQLITE_STATIC.
      sqlite3_bind_text(st, 3, data.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 4, 1700000000 + i);
      const std::string idx = "S" + std::to_string(i % 5000);
      sqlite3_bind_text(st, 5, idx.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 6, i % 777);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    // The statement is finalized before the close, which would otherwise refuse with SQLITE_BUSY.
    // The file is read back only after the commit and the close.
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
  // Cuts the last unit so that the size is exactly 3,145,728 bytes.
  s.resize(3u << 20);
  return s;
}

// The first call makes all five inputs, whichever is asked for. The order must match kNames, and
// which must be 0 to 4.
const std::string& Input(int which) {
  static const std::string inputs[] = {FixtureFile("synlz/json100k.in"), FixtureFile("synlz/runs.in"),
                                       FixtureFile("synlz/short.in"), SqliteImage(), Pattern3M()};
  return inputs[which];
}
const char* kNames[] = {"json100k", "runs40k", "short98", "sqlite-image", "pattern3m"};

using TCompress = size_t (*)(const void*, size_t, void*);

// Both compressors run once before the timing. Unequal length or bytes end the benchmark with an
// error instead of a figure, and the length test comes first so that memcmp compares only written
// bytes.
void RunCompress(benchmark::State& state, TCompress compress) {
  const std::string& in = Input(int(state.range(0)));
  std::string out(SynLZCompressBound(in.size()), '\0');
  std::string reference(SynLZCompressBound(in.size()), '\0');
  size_t n = compress(in.data(), in.size(), out.data());
  const size_t m = baseline::BaselineCompress1(in.data(), in.size(), reference.data());
  if (n != m || std::memcmp(out.data(), reference.data(), n) != 0) {
    state.SkipWithError("the output differs from the baseline");
    return;
  }
  for (auto _ : state) {
    n = compress(in.data(), in.size(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  // Counts input bytes, so the rate does not depend on how well an input compresses.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.SetLabel(std::string(kNames[state.range(0)]) + " " + std::to_string(in.size()) + " -> " + std::to_string(n));
}

void BM_SynLZCompress(benchmark::State& state) {
  // The lambda selects the three-argument overload and, having no captures, converts to TCompress.
  RunCompress(state, [](const void* s, size_t n, void* d) { return SynLZCompress1(s, n, d); });
}
void BM_SynLZCompressBaseline(benchmark::State& state) { RunCompress(state, baseline::BaselineCompress1); }

void BM_SynLZDecompress(benchmark::State& state) {
  const std::string& in = Input(int(state.range(0)));
  const std::string block = SynLZCompress1(in);
  // The buffer has SynLZDecompressSlack bytes beyond the text, while the decoder is told the true
  // length.
  std::string out(in.size() + SynLZDecompressSlack, '\0');
  for (auto _ : state) {
    if (!SynLZDecompressTo(block.data(), block.size(), out.data(), in.size())) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.SetLabel(kNames[state.range(0)]);
}

void BM_XorScramble(benchmark::State& state) {
  // A copy, because the scrambling works in place and the shared input must stay as it is for the
  // other benchmarks.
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
  // The key is derived once, so its cost is not in the rate.
  const ShaAesKey key = ShaAesKeyOf("test-key");
  for (auto _ : state) benchmark::DoNotOptimize(SynShaAesBodyEncode(data, key));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

}  // namespace

// The arguments 0 to 4 are the indexes into Input and kNames.
BENCHMARK(BM_SynLZCompress)->DenseRange(0, 4);
BENCHMARK(BM_SynLZCompressBaseline)->DenseRange(0, 4);
BENCHMARK(BM_SynLZDecompress)->DenseRange(0, 4);
BENCHMARK(BM_XorScramble);
BENCHMARK(BM_Crc32c);
BENCHMARK(BM_SynShaAesBody);
BENCHMARK_MAIN();
