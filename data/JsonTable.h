#pragma once
// TJsonTable: reads a table of rows in the two JSON forms the central server
// and the local writers use, without building a document:
//   - an array of row objects: [{"id":1,"data":"{}"},{"id":2}]
//   - the compact form: {"fieldCount":2,"rowCount":2,"values":["id","data",1,"{}",2,"{}"]}
// The text is checked strictly (RFC 8259, well-formed UTF-8) before it is
// read; cells are kept as views into the table's own copy of the text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/JsonScan.h"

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
  // An integer written as a JSON number or as a string holding only one; nullopt otherwise.
  std::optional<int64_t> Int64() const;
};

class TJsonTable {
 public:
  // Reads a table text. A text that is neither form is wrapped in "[" "]"
  // first (so a single row object reads as one row), and an array whose first
  // item is a compact table reads as that table. False when the text is not
  // valid JSON or holds no table; the table is then empty.
  bool Read(std::string_view text);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const std::vector<std::string>& Names() const { return names_; }
  // The column of a name, compared without regard to ASCII case; -1 when missing.
  int ColumnIndex(std::string_view name) const;
  // False for an item of an array of rows that is not an object (an item that
  // is an array still gives its cells by position through RowCells).
  bool RowIsObject(int row) const;
  // A cell; Missing when the row lacks the column.
  TJsonCell Cell(int row, int column) const;
  // The row's cells in their order in the text (for readers that go by position).
  std::vector<TJsonCell> RowCells(int row) const;

 private:
  struct Member {
    int Column;
    TJsonCell Value;
  };
  struct Row {
    uint32_t First = 0, Count = 0;
    bool Object = true;
  };
  bool ReadCompact(std::string_view object);
  bool ReadObjects(std::string_view array);
  int AddName(std::string_view name);

  std::string text_;
  std::vector<std::string> names_;
  std::vector<Member> members_;
  std::vector<Row> rows_;
  bool compact_ = false;
};

}  // namespace ulvek
