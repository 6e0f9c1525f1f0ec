#pragma once
// TJsonTable: reads a table of rows in the two JSON forms the central server
// and the local writers use, without building a document:
//   - an array of row objects: [{"id":1,"data":"{}"},{"id":2}]
//   - the compact form: {"fieldCount":2,"rowCount":2,"values":["id","data",1,"{}",2,"{}"]}
// The text is checked strictly (RFC 8259, well-formed UTF-8) before it is
// read. Rows are decoded one at a time into a TJsonRow that the caller
// reuses, so a large answer costs no memory beyond its text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/text/JsonScan.h"

namespace ulvek {

// True when the text is exactly one JSON value (blanks around it allowed).
bool IsStrictJson(std::string_view text);
// True when the text is one JSON object (blanks around it allowed).
bool IsStrictJsonObject(std::string_view text);

struct TJsonCell {
  TJsonValueKind Kind = TJsonValueKind::Missing;
  std::string_view Raw;  // the value as it stands in the text (strings with their quotes)

  bool IsMissingOrNull() const { return Kind == TJsonValueKind::Missing || Kind == TJsonValueKind::Null; }
  // Strings unescaped, other values as written; empty for null and missing.
  std::string Text() const;
  // The same into a buffer the caller reuses.
  void TextInto(std::string& out) const;
  // An integer written as a JSON number or as a string holding only one; nullopt otherwise.
  std::optional<int64_t> Int64() const;
};

// The cell of one value of a checked text, as it stands.
TJsonCell JsonCellOf(std::string_view raw);

// The cells of one row, in their order in the text, with their column names.
struct TJsonRow {
  std::vector<TJsonCell> Cells;
  std::vector<std::string_view> Keys;  // raw names (keys written with escapes are not unescaped)
  bool Object = false;                 // false for an item that is not a row object

  // The cell of a name, compared without regard to ASCII case; Missing when absent.
  TJsonCell Find(std::string_view name) const;
};

class TJsonTable {
 public:
  // Reads a table text. A text that is neither form is wrapped in "[" "]"
  // first (so a single row object reads as one row), and an array whose first
  // item is a compact table reads as that table. False when the text is not
  // valid JSON or holds no table; the table is then empty. The text must
  // outlive the table.
  bool Read(std::string_view text);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  // The column names of a compact table; of an array of rows, the names of the first row.
  const std::vector<std::string>& Names() const { return names_; }

  // Decodes one row; false for a row out of range.
  bool ReadRow(int row, TJsonRow& out) const;
  // A row's text as it stands: an item of the array, or the values of a compact row.
  std::string_view RawRow(int row) const { return row >= 0 && row < RowCount() ? rows_[row] : std::string_view(); }
  bool Compact() const { return compact_; }
  // Conveniences that decode the row each time.
  TJsonCell Cell(int row, std::string_view name) const;
  std::vector<TJsonCell> RowCells(int row) const;

 private:
  bool ReadCompact(std::string_view object);

  std::string owned_;  // the text, when it had to be wrapped
  std::vector<std::string> names_;
  std::vector<std::string_view> rows_;  // an item of the array, or the values of one compact row
  bool compact_ = false;
};

}  // namespace ulvek
