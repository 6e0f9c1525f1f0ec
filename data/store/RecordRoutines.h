#pragma once
// Record routines beside the view columns: the field arrays of view
// columns, open arrays as dynamic arrays, the dossier pool kept in memory
// and the cached language codes.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "data/store/ColViewItems.h"
#include "data/text/JsonUtils.h"

namespace ulvek {

class TAllData;

using TAlignArray = std::vector<uint8_t>;
using TSortArray = std::vector<TSortType>;

TAlignArray ViewColumnAlignments(const TColViewItems& items);
TIntegerArray ViewColumnWidths(const TColViewItems& items);
TSortArray ViewColumnSortTypes(const TColViewItems& items);

// --- open arrays as dynamic arrays ---
TTexts ToRawUTF8Array(std::initializer_list<RawUTF8> items);
std::vector<QString> ToStringArray(std::initializer_list<QString> items);
TTexts IntegersToTexts(std::initializer_list<int64_t> items);
TIntegerArray ToIntegerArray(std::initializer_list<int32_t> items);
TIDArray ToIDArray(std::initializer_list<int64_t> items);
TDoubleArray ToDoubleArray(std::initializer_list<double> items);

// --- the dossier pool: the dossiers of substances kept in memory ---
struct TDossierPoolRecord {
  int64_t EccsId = 0;
  int64_t Lmd = 0;
  RawUTF8 Url;   // the dossier's key
  RawUTF8 Json;  // the whole dossier answer
};
using TDossierPoolRecords = std::vector<TDossierPoolRecord>;

// Adds or replaces the substance's entry of a dossier answer that carries
// the dossier itself ("dlflag" "1"); other answers change nothing.
void AddToDossierPool(TDossierPoolRecords& pool, const RawUTF8& answer);
// By the substance id when it is positive, else by the key.
void RemoveFromDossierPool(TDossierPoolRecords& pool, const RawUTF8& key, int64_t substanceId);
bool GetDossierPoolData(const TDossierPoolRecords& pool, const RawUTF8& key, RawUTF8& json, int64_t substanceId);
int IndexOfDossierPool(const TDossierPoolRecords& pool, int64_t substanceId);
// Trailing "/" of the key ignored: matches entries stored with or without it.
int IndexOfDossierPoolByKey(const TDossierPoolRecords& pool, const RawUTF8& key);

// The data module's pool, shared by the threads that add and read dossiers.
class TDossierPool {
 public:
  void Add(const RawUTF8& answer);
  RawUTF8 Get(const RawUTF8& key, int64_t substanceId) const;
  void Remove(const RawUTF8& key, int64_t substanceId);
  void Clear();
  TDossierPoolRecords Records() const;

 private:
  mutable std::mutex mutex_;
  TDossierPoolRecords records_;
};
TDossierPool& DataModuleDossierPool();

// --- language codes ---
// The language order: the preferred codes "CZ", "SK", "PL", "EN", "DE" (and
// "CN" with withCN) first, in that order, whether the codes hold them or
// not; then the other codes as given.
TTexts LanguageOrder(const TTexts& codes, bool withCN);
// The cached language codes: those of the language table, in the language
// order (the others ascending by "n" without regard to case). Filled by the
// sorting of language lists (SortLanguages).
TTexts CachedLanguageCodes();
void SetCachedLanguageCodes(TTexts codes);
// Fills the cache from the language table; the codes read.
TTexts LoadCachedLanguageCodes(TAllData* allData);

}  // namespace ulvek
