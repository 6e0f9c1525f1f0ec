// The hot helpers: the JSON array splitter, the UTF-8/string border and
// the lenient float reader, at the sizes the program meets (code lists of a
// few to a few thousand items, captions, typed numbers).

#include <benchmark/benchmark.h>

#include <string>

#include "data/numbers/NumberUtils.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonArrays.h"
#include "data/text/TextUtils.h"

using namespace ulvek;

namespace {

// Times JSON, text, number and SQL list helpers on small fixed or generated inputs. Where a size
// applies, it comes from the Arg values at registration, is read with state.range(0), and also
// gives the item rate. CodeList(2) yields ["H300","H301"]; the numbers start again at H300 after
// 100 items, so longer lists contain duplicates.
std::string CodeList(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? ",\"H" : "\"H") + std::to_string(300 + i % 100) + "\"";
  return s + "]";
}

void BM_JSONArrayToRawUTF8Array(benchmark::State& state) {
  const std::string json = CodeList(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(JSONArrayToRawUTF8Array(json));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}
BENCHMARK(BM_JSONArrayToRawUTF8Array)->Arg(8)->Arg(512)->Arg(10000);

void BM_ParseJSONArrayOfArrays(benchmark::State& state) {
  std::string json = "[";
  // Two items give [[0,"name",1.5],[1,"name",1.5]], so every inner array mixes an integer, a text
  // and a fraction.
  for (int i = 0; i < state.range(0); ++i) json += (i ? ",[" : "[") + std::to_string(i) + ",\"name\",1.5]";
  json += "]";
  for (auto _ : state) benchmark::DoNotOptimize(ParseJSONArrayOfArrays(json));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseJSONArrayOfArrays)->Arg(100)->Arg(5000);

void BM_UTF8ToText(benchmark::State& state) {
  const std::string caption = "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88";
  for (auto _ : state) benchmark::DoNotOptimize(UTF8ToText(caption));
}
BENCHMARK(BM_UTF8ToText);

void BM_TextToFloatDef(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TextToFloatDef("1234,5", 0));
}
BENCHMARK(BM_TextToFloatDef);

void BM_SQLListRoundTrip(benchmark::State& state) {
  TRawUTF8Array items;
  // Each item contains a single quote, the character that also delimits SQL texts, so both writing
  // and parsing have to deal with it in every item.
  for (int i = 0; i < state.range(0); ++i) items.push_back("code'" + std::to_string(i));
  for (auto _ : state) benchmark::DoNotOptimize(ParseSQLList(RawUTF8ArrayToSQLList(items, false)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SQLListRoundTrip)->Arg(10)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
