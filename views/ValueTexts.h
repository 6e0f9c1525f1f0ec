#pragma once
// The display texts of stored values of lists other than the register
// files' item lists: type indexes into translated choices, producer and
// company ids, times in milliseconds and the like. Register tables hand over
// to the item column texts. Nothing here raises.

#include <QString>
#include <cstdint>

#include "data/base/UlvekTypes.h"

namespace ulvek {

struct TDataRow;

struct TValueTexts {
  // The text of the stored value of a field of a row of a list. column is
  // the field's position in the row's query result.
  static QString GetValueText(const TDataRow* row, const RawUTF8& value, LoadData list, const RawUTF8& key, int column,
                              int64_t rowId);
  // The cell texts of the small grids inside the substance and item editors
  // (notification history, trade names, own studies).
  static QString SubListCellText(const RawUTF8& value, LoadData list, const RawUTF8& key);
};

// Stored milliseconds since 1970-01-01 as local date and time: the state's
// time-zone offset (taken once at start) is added, then the value is shown
// in the display formats.
QString LocalDateTimeText(int64_t milliseconds);

// Installs the item column and value texts behind TStaticVTAction, for every
// caller (grids, filters, view reports, the background fill, the web routes).
void ConnectItemTexts();

}  // namespace ulvek
