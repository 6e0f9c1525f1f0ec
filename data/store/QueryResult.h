#pragma once
// TSQLUlvekTableDB: the read-only result of every query. Rows are numbered
// from 1; row 0 holds the column names; the first column is the row id
// ("ID"), unless the result keeps its ids apart (IDHidden).

#include <QString>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/Database.h"

namespace ulvek {

class TBasicData;

enum class TFieldType : uint8_t { Unknown, Text, Text8, Integer, Float, Date, Currency, Blob };

class TSQLUlvekTableDB {
 public:
  // Runs the statement at once; column types from the data set's table.
  TSQLUlvekTableDB(TBasicData* dataSet, uint16_t flags, const std::string& sql, const TSqlParams& params = {});
  TSQLUlvekTableDB() = default;
  // A result with no rows and the one column "ID".
  static std::unique_ptr<TSQLUlvekTableDB> CreateEmpty();
  // An empty result with the columns of another, then its rows.
  static std::unique_ptr<TSQLUlvekTableDB> CreateFromTable(const TSQLUlvekTableDB& other);
  // Builds a result from given names and cells (row-major), used by tests and
  // by code that assembles tables in memory. Cells that are nullopt are NULL.
  static std::unique_ptr<TSQLUlvekTableDB> FromCells(std::vector<std::string> names,
                                                     std::vector<std::optional<std::string>> cells,
                                                     std::vector<TFieldType> types = {});

  bool Failed = false;
  uint16_t Flags = 0;

  int RowCount() const { return rowCount_; }
  int FieldCount() const { return static_cast<int>(names_.size()); }
  const std::string& FieldName(int col) const { return names_[col]; }
  int FieldIndex(std::string_view name) const;  // case-insensitive; -1 when missing
  TFieldType FieldType(int col) const { return types_[col]; }
  void SetFieldType(int col, TFieldType t);
  void SetFieldType(std::string_view name, TFieldType t);

  // Cells. Row 0 gives the column names; out-of-range gives an empty text.
  std::string_view GetU(int row, int col) const;
  std::string_view GetU(int row, std::string_view field) const;
  QString GetString(int row, int col) const;
  bool IsNull(int row, int col) const;
  int64_t GetAsInt64(int row, int col) const;
  double GetAsFloat(int row, int col) const;
  nlohmann::ordered_json GetVariant(int row, int col) const;
  int64_t GetID(int row) const;  // the row id, also when hidden

  bool HasRows() const;
  std::string LookupU(std::string_view value, std::string_view field, std::string_view resultField) const;
  QString LookupString(std::string_view value, std::string_view field, std::string_view resultField) const;
  int FindRow(std::string_view value, std::string_view field) const;
  double GetFloat(int row, std::string_view field) const;
  nlohmann::ordered_json GetFirstRowVar(std::string_view field) const;  // a name or a column number
  std::vector<std::string> GetRowToJSONArray(int row) const;
  std::vector<std::string> GetColToArray(std::string_view column) const;  // a name or a number; "ID" gives ids
  std::string GetColToJSONArray(std::string_view column) const;
  std::string GetColToSQLList(std::string_view column) const;
  std::vector<std::string> GetJSONToArray(int row, std::string_view field) const;
  std::vector<int64_t> GetIDArray() const;

  bool IDHidden() const { return idHidden_; }
  // Moves the id column out of the visible columns (ids stay reachable).
  void IDColumnHide();

  std::string GetJSONRows(bool expanded, int firstRow = 0, int lastRow = 0) const;

  void MergeRows(const TSQLUlvekTableDB& other);
  void MergeRowsByKeys(const TSQLUlvekTableDB& other, const std::vector<std::string>& keys);
  void AppendRows(const TSQLUlvekTableDB& other);
  bool DeleteID(int64_t id);
  int DeleteRowsWithValue(std::string_view field, std::string_view value);
  void SortByIDList(const std::vector<int64_t>& ids);
  void SortByValueList(std::string_view list, std::string_view field);  // JSON array or "a;b;c"
  void SortByValues(const std::vector<std::string>& values, std::string_view field);

  // Cursor: Rewind puts it before the first row; Step moves to the next.
  void Rewind() { cursor_ = 0; }
  bool Step() { return ++cursor_ <= rowCount_; }
  int Cursor() const { return cursor_; }

 private:
  // A cell is a slice of text_: one buffer for the whole result instead of a
  // string per cell, which was most of the cost of reading rows.
  struct Cell {
    size_t offset = 0;
    uint32_t size = 0;
    bool null = true;
  };
  std::string_view TextOf(const Cell& c) const { return std::string_view(text_.data() + c.offset, c.size); }
  // A non-NULL cell holding a copy of the text (which may lie in text_ itself).
  Cell AddText(std::string_view text);
  int ColumnOf(std::string_view nameOrNumber) const;
  const Cell* CellAt(int row, int col) const;
  void WriteValue(std::string& out, int row, int col) const;
  void AppendRowFrom(const TSQLUlvekTableDB& other, int row);
  void CopyRowFrom(int dst, const TSQLUlvekTableDB& other, int row);
  void SortRowsBy(int col, const std::vector<std::string>& order);

  std::vector<std::string> names_;
  std::vector<TFieldType> types_;
  std::vector<Cell> cells_;         // rowCount_ * FieldCount(), row-major
  std::string text_;                // the texts of the cells
  std::vector<int64_t> hiddenIds_;  // when idHidden_
  int rowCount_ = 0;
  int cursor_ = 0;
  bool idHidden_ = false;
};

using TSQLUlvekTableDBS = std::vector<std::unique_ptr<TSQLUlvekTableDB>>;

// Sort comparisons for grids and editors.
int CompareByValueList(const std::vector<std::string>& list, std::string_view a, std::string_view b);
int CompareDateTexts(std::string_view a, std::string_view b);  // "yyyy-MM-dd[ hh:mm[:ss]]"
int CompareLanguageCodes(std::string_view a, std::string_view b);

}  // namespace ulvek
