#pragma once
// TUlvekDataRow: one table row read out of a JSON answer (for instance the
// user row of a login answer) or out of a table message of the
// synchronisation and the web routes:
//   {"table":"users","schema":"CUST1","rows":[{"fieldCount":n,"rowCount":m,"values":[...]}]}
// A text counts as a table message when it contains "table" in quotes
// anywhere; any other text is read as a bare table (compact form or an array
// of row objects). Only the first row is kept.

#include <nlohmann/json.hpp>
#include <string_view>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TUlvekDataRow {
 public:
  TUlvekDataRow() = default;
  explicit TUlvekDataRow(std::string_view message) { LoadFromJSON(message); }

  RawUTF8 Id = "-1";
  nlohmann::ordered_json Data;  // the row's document; null when there is none
  RawUTF8 Files;                // the raw JSON of the document's "files" member
  RawUTF8 LastModifiedDate = "0";
  RawUTF8 Lang = "A";
  RawUTF8 State = "0";
  RawUTF8 Table;
  RawUTF8 Schema;
  bool Valid = false;  // at least one row was read

  // Fills the fields from a message; Valid tells success. Fields read before
  // a failure keep their values.
  void LoadFromJSON(std::string_view message);
  // Writes the row as a table message of one row (Files travels inside Data).
  RawUTF8 SaveToJSON() const;
};

}  // namespace ulvek
