#pragma once
// The lines of a consignment (list ldCMR) before the transport documents are
// built: each line's ADR state, its limited-quantity states for air and sea
// and the outputs it may appear on; the exemption of ADR 1.1.3.6 (quantity
// per transport category against its limit, points of the load against
// 1000); the note's status, its one-line summary and the rows of the
// under-limit view; and the mixed-loading check of the load.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "hazard/ConsignmentProducts.h"
#include "hazard/HazardRecords.h"
#include "hazard/ItemInfo.h"
#include "platform/Messages.h"

namespace ulvek {

class TSQLUlvekTableDB;

// The outputs of a consignment note.
enum TCMROutput : uint8_t {
  oCMR = 0,     // the consignment note for road transport
  oIMDG = 1,    // the dangerous goods declaration for sea
  oIATA = 2,    // the shipper's declaration for air
  oDoklad = 3,  // the ADR transport document
};

// A set of outputs; the bit values are 1, 2, 4 and 8.
struct TCMROutputs {
  uint8_t Bits = 0;
  static constexpr uint8_t Bit(TCMROutput o) { return static_cast<uint8_t>(1u << o); }
  bool Has(TCMROutput o) const { return (Bits & Bit(o)) != 0; }
  void Add(TCMROutput o) { Bits |= Bit(o); }
  void Remove(TCMROutput o) { Bits &= static_cast<uint8_t>(~Bit(o)); }
  bool Empty() const { return Bits == 0; }
  bool operator==(const TCMROutputs&) const = default;
};
inline TCMROutputs CMROutputs(std::initializer_list<TCMROutput> outputs) {
  TCMROutputs set;
  for (TCMROutput o : outputs) set.Add(o);
  return set;
}

// The ADR states of a line.
enum : uint8_t {
  asNotSubject = 0,
  asLimitedQuantity = 1,
  asRegulated = 3,
  asNoADROutput = 4,
  asTank = 5,
};

// The statuses of a calculation row.
enum : uint8_t {
  usCounted = 0,
  usNotCounted = 1,  // no category, category 4, limited-quantity packaging, tank
  usExcluded = 2,    // category 0 (or one outside 0..4), or ADR is no output of the line
  usSummary = 3,     // a category's summary row of the under-limit view
};

// One line of the calculation.
struct TUlimitRow {
  int64_t ProdID = -1;
  int32_t Category = -1;
  RawUTF8 ProductName;
  double Quantity = 0;  // -1: the line does not count towards the points
  int32_t Limit = 0;
  int32_t Points = 0;
  uint8_t Status = usCounted;
  RawUTF8 JSON;
  uint8_t AdrState = asNotSubject;
  uint8_t IataState = 4;
  uint8_t ImdgState = 4;
  TCMROutputs Outputs;
  bool LQPackaging = false;
};

// The result of one calculation: one row per ldCMR row, in the table's
// order, and the totals of the transport categories 0..4 (Quantity, Limit
// and Points used).
struct TUlimitRecord {
  std::vector<TUlimitRow> Rows;
  std::array<TUlimitRow, 5> Categories;
};

// Two lines that may not be loaded together: their display names.
struct TMixedLoadingConflict {
  bool Found = false;
  RawUTF8 First, Second;
};

// The marks of a packaging row (Found: the row exists).
struct TPackagingMarks {
  bool Found = false;
  bool LimitedQuantity = false;
  bool Tank = false;
};

// The lines and the ADR and packaging rows of one recalculation of a
// consignment: the calculation and the mixed-loading check that follows it
// read the lines once and each row once, however many lines refer to it (all
// rows the lines name in one query per table). Made for one recalculation
// and dropped after it (rows changed later are not seen).
class TTransportRows {
 public:
  TTransportRows();
  ~TTransportRows();
  TTransportRows(const TTransportRows&) = delete;
  TTransportRows& operator=(const TTransportRows&) = delete;

  // The ldCMR rows with the columns the calculation and the check read;
  // nullptr when there are none.
  const TSQLUlvekTableDB* Lines();
  // The ADR entry of a row id (cleared when there is no such row).
  const TADRInfo& ADR(int64_t id);
  // Whether the ADR entry of a line's "adrid" allows carriage by road.
  bool RoadAllowed(const RawUTF8& adrId);
  // The ADR state of a line from its "adrid" and "adrpack" texts.
  uint8_t RowADRState(const RawUTF8& adrId, const RawUTF8& adrPack, TCMROutputs& outputs);

 private:
  void ReadRowsOfLines();

  std::unique_ptr<TSQLUlvekTableDB> lines_;
  bool linesRead_ = false;
  bool rowsRead_ = false;
  std::map<int64_t, TADRInfo> adr_;
  std::map<int64_t, TPackagingMarks> packaging_;
};

class TCMRClass {
 public:
  TCMRClass() = delete;

  static void InitUlimitRecord(TUlimitRecord& r);
  // Runs the calculation over all ldCMR rows. Lines that can travel by air
  // or sea add their products' composition to components (dossiers of new
  // components are asked for, answered to window).
  static void ComputeUnderLimit(TItemInfoRecords& components, TMessageTargetPtr window, TUlimitRecord& r);
  // The same with the rows of the recalculation that the check then shares.
  static void ComputeUnderLimit(TItemInfoRecords& components, TMessageTargetPtr window, TUlimitRecord& r,
                                TTransportRows& transport);
  // Appends the composition records of the product not yet in components.
  static void AddComponentsForTransport(TItemInfoRecords& components, TMessageTargetPtr window, const RawUTF8& prodId);
  // The ADR state of a line from its "adrid" and "adrpack" texts.
  static uint8_t GetRowADRState(const RawUTF8& adrId, const RawUTF8& adrPack, TCMROutputs& outputs);
  // Whether a package of the quantity (in the line's unit, with its
  // density) is within a limited-quantity limit such as "0,5 kg" or "1 L".
  static bool IsWithinLQLimit(const RawUTF8& limit, const RawUTF8& unit, double density, double package);

  static int32_t FirstCategoryOverLimit(const TUlimitRecord& r);
  static bool IsExempt(const TUlimitRecord& r);
  static int32_t TotalPoints(const TUlimitRecord& r);
  static double CountedQuantity(const TUlimitRecord& r);
  static uint8_t NoteStatus(const TUlimitRecord& r);
  static TCMROutputs CommonOutputs(const TUlimitRecord& r);
  static int32_t CountAdrState(const TUlimitRecord& r, uint8_t state);
  static std::array<RawUTF8, 5> PointsByCategory(const TUlimitRecord& r);
  // The row of a product reference ("[12]" or a product's text); -1 when absent.
  static int32_t IndexOfUlimitRow(const TUlimitRecord& r, const RawUTF8& prodRef);

  static RawUTF8 UnderLimitSummary(const TUlimitRecord& r);
  static void UlimitRowToJSON(TUlimitRow& row, const RawUTF8& name, const RawUTF8& un, const RawUTF8& packaging,
                              const RawUTF8& amount);
  static RawUTF8 UnderLimitRowsJSON(const TUlimitRecord& r);
  // The display text of a stored ldCMR value: the value without brackets.
  static RawUTF8 DisplayValue(const RawUTF8& value, const RawUTF8& column);

  // Loads one product of a register file's item list (by prod_id, else by
  // row id) into items; its index there, -1 when the product is not found.
  static int32_t LoadCMRItem(TCMRItems& items, LoadData list, const RawUTF8& value, int64_t id);
  static int32_t IndexOfCMRItem(const TCMRItems& items, const RawUTF8& text);

  // True when the consignment may be loaded; false with message set when a
  // line's ADR entry forbids road carriage or two lines may not be loaded
  // together. Nothing is shown: the window decides (the conflict, when
  // given, tells which pair of a mixed-loading conflict).
  static bool CheckMixedLoading(RawUTF8& message, TMixedLoadingConflict* conflict = nullptr);
  // The same with the rows the calculation of this recalculation read.
  static bool CheckMixedLoading(RawUTF8& message, TMixedLoadingConflict* conflict, TTransportRows& transport);
};

// The unit texts of the translator list "cmb_jn".
TTexts CMRUnitTexts();
// Item n (0-based) of the unit list; empty past its end.
RawUTF8 CMRUnitText(const TTexts& units, const RawUTF8& index);

}  // namespace ulvek
