#pragma once
// The columns of a saved table view and the small record routines around
// them: JSON row templates, value ranges, update-record copies, open-array
// conversions, the dossier pool kept in memory and the cached language codes.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/UpdateRecord.h"
#include "data/UlvekTypes.h"

namespace ulvek {

class TBasicData;
class TAllData;

struct TColViewItem {
  RawUTF8 Caption;
  RawUTF8 Key;
  uint8_t Alignment = 0;  // 0 left, 1 right, 2 centre
  bool Sum = false;       // summed in report tables
  TSortType SortType{};
  int32_t Width = -1;
  bool operator==(const TColViewItem&) const = default;
};
using TColViewItems = std::vector<TColViewItem>;
// The same aliases as data/JsonUtils.h (kept out of this header, which every data set includes).
using TIDArray = std::vector<int64_t>;
using TIntegerArray = std::vector<int32_t>;
using TDoubleArray = std::vector<double>;
using TAlignArray = std::vector<uint8_t>;
using TSortArray = std::vector<TSortType>;

// Reads a view's "cols" ([key, alignment, sum, sort type, width] per column);
// with a data set the captions (and, when asked, widths) come from its columns,
// else from the workplace-items columns.
void LoadViewColumns(TColViewItems& items, const RawUTF8& cols, TBasicData* listDataSet, bool takeWidths);
// The columns of a saved view row, with captions and widths of the item table and its workplace items.
void ViewColumnsOfView(TColViewItems& items, int64_t viewId, const RawUTF8& language);
void ViewColumnsWithCaptions(TColViewItems& items, const RawUTF8& cols, const RawUTF8& language);
bool SameViewColumns(const TColViewItems& items, const RawUTF8& cols, TBasicData* listDataSet);
int IndexOfViewColumn(const TColViewItems& items, const RawUTF8& key);
TTexts ViewColumnNames(const TColViewItems& items);
TTexts ViewColumnCaptions(const TColViewItems& items);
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

// A template of one JSON row whose values are "?" placeholders.
struct TJSonSkeleton {
  TTexts Fields;
  RawUTF8 Format;
};
// An empty field list keeps the fields the skeleton has.
void SetJsonSkeleton(TJSonSkeleton& skeleton, const TTexts& fields, bool withID);
void AddJsonSkeletonField(TJSonSkeleton& skeleton, const RawUTF8& field, bool withID);
// Values are JSON values (texts are escaped and quoted); rowId -1 = no id.
RawUTF8 FillJsonSkeleton(const TJSonSkeleton& skeleton, const std::vector<nlohmann::ordered_json>& values,
                         int64_t rowId);

struct TRange {
  double Low = 0;
  double High = 0;
};
void RangeFromText(TRange& range, const RawUTF8& text);
// A text a-b hits when one of its ends lies in the range; a number when it does.
bool RangeHits(const TRange& range, const RawUTF8& text);

TUpdateRecordArray CopyUpdateRecords(const TUpdateRecordArray& source);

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
// The cached language codes (ascending by "n" of the language table).
TTexts CachedLanguageCodes();
void SetCachedLanguageCodes(TTexts codes);
// Fills the cache from the language table; the codes read.
TTexts LoadCachedLanguageCodes(TAllData* allData);

}  // namespace ulvek
