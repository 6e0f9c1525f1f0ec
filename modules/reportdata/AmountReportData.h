#pragma once
// The data of the amounts report over the open register file: without a
// chosen substance the quantity of each substance in the items (item
// quantity times the upper bound of its share), those above a minimum;
// with one the items that hold it, with their quantity, its share and its
// quantity. Items may be limited to workplaces and usage states; volumes
// become masses by the item's density.
//
//   auto rows = BuildAmountTable("[]", "[]", "", "CZ", window, "1000");
//   QStringList captions = BuildAmountCaptions("", "CZ");
//   SetupAmountPreview(preview, "[]", "[]", "CZ", "");
//
// Headless; main thread.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"

namespace ulvek {

class TReportPreview;
class TSQLUlvekTableDB;

// One substance of the summary.
struct TSumaryItem {
  int64_t ID = 0;
  RawUTF8 EIN, Cas, Index, RegNo, Text;
  double Value = 0;  // summed quantity in kg
};
using TSumaryItems = std::vector<TSumaryItem>;

// One item holding the chosen substance.
struct TAmRecord {
  RawUTF8 Prod_id, Nazev_Prod;
  double Value = 0;    // item quantity in kg
  double Percent = 0;  // upper bound of the substance's share
  double ValuePerProd_id = 0;
};

// The least quantity listed for a chosen substance (the minimum is off then).
inline constexpr const char* kAmountSubstanceMinimum = "0.0000000001";

// Whether the first column of a cell (the first member of each entry of a
// list of lists, the members of a list, or the parts of a ";" list) holds
// any of the filter's values.
bool ValueInList(const RawUTF8& cell, const TTexts& filter);
// An item's quantity: the sum of the annual amounts of its workplace
// entries, a volume turned into mass by the upper density (0 or none: 1).
double AmountItemQuantity(const RawUTF8& aou, const RawUTF8& unit, const RawUTF8& density);

// The result over item rows ("prod_id", "nazev_prod", "stav_pouzivani",
// "aou", "items", "jn", "hustota"); the filters are JSON array texts of ids.
std::unique_ptr<TSQLUlvekTableDB> AmountRowsTable(const TSQLUlvekTableDB& items, const RawUTF8& workplaces,
                                                  const RawUTF8& states, const RawUTF8& substance,
                                                  const RawUTF8& language, const TMessageTargetPtr& window,
                                                  double minimum);
// The same over the open register file; empty without one.
std::unique_ptr<TSQLUlvekTableDB> BuildAmountTable(const RawUTF8& workplaces, const RawUTF8& states,
                                                   const RawUTF8& substance, const RawUTF8& language,
                                                   const TMessageTargetPtr& window, const QString& minimum);
QStringList BuildAmountCaptions(const RawUTF8& substance, const RawUTF8& language);
void SetupAmountPreview(TReportPreview& preview, const RawUTF8& workplaces, const RawUTF8& states,
                        const RawUTF8& language, const RawUTF8& substance);

}  // namespace ulvek
