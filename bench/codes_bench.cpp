// Sorting statement texts and class codes with the code comparers, against a
// baseline measured in the same run: the same sorts with each text's key
// worked out once beforehand (decorate, sort, undecorate). The comparers work
// the key out anew in every comparison; they should stay within a small
// factor of the baseline.
//
//   build/bench/codes_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hazard/CodeSortKeys.h"

using namespace ulvek;

namespace {

constexpr int kCount = 100000;

// Pads to three digits, so 7 becomes "007", and keeps only the last three of a longer number. n
// must not be negative: the minus sign could make the text longer than 3, and the unsigned
// subtraction would wrap.
std::string Three(int n) {
  std::string s = std::to_string(n % 1000);
  return std::string(3 - s.size(), '0') + s;
}

// H and P statements with their texts, combined codes, EUH codes, a few texts without a code.
std::vector<std::string> StatementTexts() {
  static const char* kTexts[] = {
      " Při požití může způsobit smrt.",
      " Vysoce hořlavá kapalina a páry.",
      " Používejte ochranné rukavice/ochranný oděv/ochranné brýle/obličejový štít.",
      " PŘI POŽITÍ: Okamžitě volejte TOXIKOLOGICKÉ INFORMAČNÍ STŘEDISKO/lékaře.",
      " Toxický pro vodní organismy, s dlouhodobými účinky.",
  };
  // The fixed seed gives the same texts in each run, so results can be compared between runs.
  std::mt19937 random(42);
  std::vector<std::string> out;
  out.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    const int a = 200 + static_cast<int>(random() % 300), b = 200 + static_cast<int>(random() % 300);
    const std::string text = kTexts[random() % 5];
    // Plain H codes and plain P codes take two cases in ten each, and the other forms one each.
    // With a = 210 and b = 233 the combined P forms are "P210/233" and "P210/233/217".
    switch (random() % 10) {
      case 0: out.push_back("H" + Three(a) + "/" + Three(b) + text); break;
      case 1: out.push_back("H360Fd" + text); break;
      // Dropping the first of the three digits leaves two after the zero, so 266 gives "EUH066".
      case 2: out.push_back("EUH0" + Three(a).substr(1) + text); break;
      case 3: out.push_back("P" + Three(a) + "/" + Three(b) + text); break;
      case 4: out.push_back("P" + Three(a) + "/" + Three(b) + "/" + Three(a + 7) + text); break;
      case 5: out.push_back("Bez kódu" + text); break;
      case 6:
      case 7: out.push_back("P" + Three(a) + text); break;
      default: out.push_back("H" + Three(a) + text); break;
    }
  }
  return out;
}

// Class codes as the classification tables write them.
std::vector<std::string> ClassCodes() {
  std::mt19937 random(7);
  std::vector<std::string> out;
  out.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    // part goes up to 11, so codes such as "2.9" and "2.10" both occur, which plain text order
    // would put the wrong way round.
    const int whole = 1 + static_cast<int>(random() % 16), part = static_cast<int>(random() % 12);
    switch (random() % 6) {
      case 0: out.push_back(std::to_string(whole) + "-" + std::to_string(part)); break;
      case 1: out.push_back(std::to_string(whole)); break;
      case 2: out.push_back("A" + std::to_string(whole)); break;
      case 3: out.push_back("kat. " + std::to_string(whole) + "." + std::to_string(part)); break;
      // Takes two cases in six, so the form "2.10" is the most frequent one.
      default: out.push_back(std::to_string(whole) + "." + std::to_string(part)); break;
    }
  }
  return out;
}

// compare is a three-way comparison, negative when a comes first. Testing for < 0 turns it into
// the strict order std::sort requires, in which equal codes are not less than each other.
template <typename Compare>
void SortWith(benchmark::State& state, const std::vector<std::string>& input, Compare compare) {
  for (auto _ : state) {
    state.PauseTiming();
    // std::sort works in place, so each iteration needs the unsorted input again; otherwise later
    // ones would sort sorted texts. The copy is made with the clock stopped.
    std::vector<std::string> texts = input;
    state.ResumeTiming();
    std::sort(texts.begin(), texts.end(),
              [&](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
    benchmark::DoNotOptimize(texts.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

// Computes 100,000 keys per sort, one for each text. A comparison sort of that many texts makes in
// the order of 1.7 million comparisons, and the comparers need two keys in each.
template <typename Key>
void SortByKeys(benchmark::State& state, const std::vector<std::string>& input, Key key) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> texts = input;
    state.ResumeTiming();
    using TKey = decltype(key(texts[0]));
    // Building the pairs and moving the texts back are timed too, so the baseline carries the full
    // cost of sorting by prepared keys.
    std::vector<std::pair<TKey, std::string>> decorated;
    decorated.reserve(texts.size());
    for (std::string& t : texts) {
      // The key is taken before the text is moved from, because a moved-from string no longer has
      // a known value.
      const TKey k = key(t);
      decorated.emplace_back(k, std::move(t));
    }
    // Compares the keys alone. The pair's own operator would go on to compare the texts whenever
    // two keys are equal, which is extra work here.
    std::sort(decorated.begin(), decorated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = std::move(decorated[i].second);
    benchmark::DoNotOptimize(texts.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

// Generated once, on first use, and handed out as const: the H and P sorts share the same mixed
// texts and each sorts its own copy.
const std::vector<std::string>& Statements() {
  static const std::vector<std::string> texts = StatementTexts();
  return texts;
}
const std::vector<std::string>& Classes() {
  static const std::vector<std::string> codes = ClassCodes();
  return codes;
}

void BM_SortPCodes(benchmark::State& state) {
  SortWith(state, Statements(), [](const std::string& a, const std::string& b) { return ComparePCodes(a, b); });
}
void BM_SortPCodesBaseline(benchmark::State& state) {
  // The key has two steps, first taking the code out of the text and then turning it into a
  // sortable key. Texts with H codes or no code go through it as well.
  SortByKeys(state, Statements(), [](const std::string& t) { return CodeSortKey(PCodeOf(t)); });
}
void BM_SortHCodes(benchmark::State& state) {
  SortWith(state, Statements(), [](const std::string& a, const std::string& b) { return CompareHCodes(a, b); });
}
void BM_SortHCodesBaseline(benchmark::State& state) {
  // Sorts the same texts as the P benchmarks, only with HCodeOf picking the code, so the two pairs
  // can be compared.
  SortByKeys(state, Statements(), [](const std::string& t) { return CodeSortKey(HCodeOf(t)); });
}
void BM_SortKod(benchmark::State& state) {
  SortWith(state, Classes(), [](const std::string& a, const std::string& b) { return CompareKod(a, b); });
}
void BM_SortKodBaseline(benchmark::State& state) {
  // Here the key comes from the whole code, with no step that first takes it out of a longer text.
  SortByKeys(state, Classes(), [](const std::string& t) { return KodValue(t); });
}
void BM_SortClassNumbers(benchmark::State& state) {
  SortWith(state, Classes(), [](const std::string& a, const std::string& b) { return CompareClassNumbers(a, b); });
}
void BM_SortClassNumbersBaseline(benchmark::State& state) {
  // Uses the same class codes as BM_SortKodBaseline, so the two differ only in the key function.
  SortByKeys(state, Classes(), [](const std::string& t) { return ClassNumberKey(t); });
}

BENCHMARK(BM_SortPCodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortPCodesBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortHCodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortHCodesBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortKod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortKodBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortClassNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortClassNumbersBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
