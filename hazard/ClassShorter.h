#pragma once
// Hazard classes before they are shown: TStaticClassShorter drops classes
// that another class of the same set makes redundant ("classshort" rules of
// the INFO table), sets apart classes named by "classshortremove" rules and
// merges class 8 with any of the classes 9 to 12 into class 9.
// TStaticClassIndex puts class ids into the order of the class table's "cl"
// column.
//
// The rule tables and the class order are process-wide, loaded on first use
// and kept until the reference rows they come from change (the change
// reactions clear them; the next use loads them again). They are guarded by
// one lock, so callers on any thread see whole tables, and a load that read
// the rows before a clear keeps nothing.

#include <cstdint>
#include <functional>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "platform/Seams.h"

namespace ulvek {

using TClassIds = std::vector<int32_t>;

struct TStaticClassRecord {
  int32_t ClassId = 0;
  TClassIds Classes;
};
using TStaticClassRecords = std::vector<TStaticClassRecord>;

// The four result lists of a reduction.
struct TClassReduction {
  TClassIds Shown;     // the classes to show
  TClassIds Added;     // classes the reduction introduced
  TClassIds SetApart;  // classes named by a "classshortremove" rule
  TClassIds Combined;  // members of the fixed combinations (class 9 written as 0)
};

// The same lists under the names the hazard information uses.
struct TClassShorterResult {
  TClassIds Kept;
  TClassIds Added;
  TClassIds Removed;
  TClassIds Merged;
};

class TStaticClassShorter {
 public:
  // At most this many rules are read from one rule row.
  static constexpr int MaxRules = 100;

  static void ReduceHazardClasses(const TClassIds& classes, TClassReduction& result);
  static TClassShorterResult Shorten(const TClassIds& classes);
  // Fills the three rule tables from the INFO rows "classshort" and
  // "classshortremove" and the fixed combinations.
  static void LoadClassShortTables();
  static int IndexOfClassRecord(const TStaticClassRecords& table, int32_t classId);

  // Copies of the process-wide tables.
  static TStaticClassRecords ClassShortTable();
  static TStaticClassRecords ClassShortRemoveTable();
  static TStaticClassRecords ClassCombineTable();
  // Empties the tables, so that the next reduction loads them again.
  static void ClearTables();
};

// Re-synchronises the INFO table with the central server and waits for it;
// the class reduction calls it when a rule row is missing.
class IInfoTableResync {
 public:
  static constexpr const char* kSeamName = "InfoTableResync";
  class TNull;
  virtual ~IInfoTableResync() = default;
  virtual void ResyncInfoTable() = 0;
};
class IInfoTableResync::TNull final : public IInfoTableResync {
 public:
  void ResyncInfoTable() override;
};
// The data module's ResyncTable of INFO (the program connects it).
class TDataModuleInfoResync final : public IInfoTableResync {
 public:
  void ResyncInfoTable() override;
};

class TStaticClassIndex {
 public:
  static void SortClassIds(const TTexts& source, TTexts& result);
  static void ClassOrderIndexes(const TTexts& source, std::vector<int>& indexes);
  static void LoadClassOrder();
  // -1, 0 or 1 by the positions of the ids (brackets removed) in the class
  // order; ids the class table does not know come last.
  static int CompareClassIds(const RawUTF8& a, const RawUTF8& b);

  static TTexts ClassOrder();
  static void ClearClassOrder();
};

}  // namespace ulvek
