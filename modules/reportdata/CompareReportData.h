#pragma once
// The data of the comparison report: the items of two or more register
// files side by side, one row per product (by its product id), one column
// per file with the value of one item column (the amounts summed over the
// workplaces), optionally only the products whose values differ.
//
//   auto rows = BuildCompareTable({"sklad_brno", "ostrava_sklad"}, "rsp", "CZ", window, true);
//   QStringList captions = BuildCompareCaptions(files, "rsp", "CZ");
//   SetupComparePreview(preview, files, "rsp", "CZ");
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

// One product of the comparison.
struct TCompareRecord {
  RawUTF8 Prod_id;
  RawUTF8 Nazev_Prod;         // from the first file that has the product
  std::vector<RawUTF8> Column;  // one raw value per file; empty where the file lacks it
};
using TCompareRecords = std::vector<TCompareRecord>;

// The amount keys, whose value is summed from the item's workplace entries.
bool IsCompareAmountKey(const RawUTF8& key);
// The item field a key reads: "aou" for an amount key, else the key.
RawUTF8 CompareField(const RawUTF8& key);

// Adds the values of file number index (rows with "prod_id", "nazev_prod"
// and the compared field) to the records; a new product gets a record.
void CollectCompareRows(TCompareRecords& records, size_t index, size_t fileCount, const TSQLUlvekTableDB& rows,
                        const RawUTF8& field);
// The same for a register file by its server table name: its open copy,
// else the central server's rows; a file that cannot be read adds nothing.
void CollectCompareColumn(TCompareRecords& records, size_t index, const TTexts& files, const RawUTF8& key);
// The shown value: for an amount key the sum of the amount over the
// workplace entries with 4 decimals, at least 8 wide (empty for an empty
// or unreadable list); else the column's display text.
RawUTF8 FormatCompareValue(const RawUTF8& value, const RawUTF8& key, const RawUTF8& language);

// The result from collected records: "ID", "prod_id", "nazev_prod", "c0" ...
std::unique_ptr<TSQLUlvekTableDB> CompareRecordsTable(const TCompareRecords& records, size_t fileCount,
                                                      const RawUTF8& key, const RawUTF8& language,
                                                      const TMessageTargetPtr& window, bool differingOnly);
std::unique_ptr<TSQLUlvekTableDB> BuildCompareTable(const TTexts& files, const RawUTF8& key, const RawUTF8& language,
                                                    const TMessageTargetPtr& window, bool differingOnly);
QStringList BuildCompareCaptions(const TTexts& files, const RawUTF8& key, const RawUTF8& language);
void SetupComparePreview(TReportPreview& preview, const TTexts& files, const RawUTF8& key, const RawUTF8& language);

}  // namespace ulvek
