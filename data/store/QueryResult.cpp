/*
 * Keeps the whole result of a query in memory, free of the statement it came from. The constructor
 * copies the values as text into one buffer, text_, and cells_ holds the place of each value
 * there, row by row; the readers turn that text into numbers, JSON or lists when asked. Rows count
 * from 1, with row 0 standing for the column names, and columns from 0. IDColumnHide moves the ids
 * out into hiddenIds_, and from then on a method that adds, deletes or sorts rows has to change
 * that list together with cells_.
 */
#include "data/store/QueryResult.h"

#include <sqlite3.h>

#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "data/settings/State.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonScan.h"

namespace ulvek {
namespace {

bool IsJsonLiteral(std::string_view s) { return s == "true" || s == "false" || s == "null" || IsJSONNumber(s); }

// The tests run in this order, so a declaration with both int and char is an Integer. An
// expression such as JsonGet(...) has no declared type and stays Unknown; GetVariant then judges
// by the text.
TFieldType TypeFromDecl(const char* decl) {
  if (!decl) return TFieldType::Unknown;
  std::string d = LowerCaseASCII(decl);
  if (d.find("int") != std::string::npos) return TFieldType::Integer;
  if (d.find("char") != std::string::npos || d.find("text") != std::string::npos || d.find("clob") != std::string::npos)
    return TFieldType::Text;
  if (d.find("real") != std::string::npos || d.find("floa") != std::string::npos || d.find("doub") != std::string::npos)
    return TFieldType::Float;
  if (d.find("blob") != std::string::npos) return TFieldType::Blob;
  return TFieldType::Unknown;
}

std::string FormatDouble(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

TSQLUlvekTableDB::TSQLUlvekTableDB(TBasicData* dataSet, uint16_t flags, const std::string& sql,
                                   const TSqlParams& params)
    : Flags(flags) {
  TSqlDatabase& db = dataSet->DB();
  TSqlStatement st(db, sql);
  st.Bind(params);
  bool first = true;
  int n = 0;
  char digits[24];
  while (st.Step()) {
    if (first) {
      first = false;
      n = st.ColumnCount();
      cells_.reserve(static_cast<size_t>(n) * 16);
    }
    for (int c = 0; c < n; ++c) {
      switch (st.ColumnType(c)) {
        case SQLITE_NULL: cells_.emplace_back(); break;
        case SQLITE_INTEGER: {
          // the text SQLite would give, without converting the value in place
          const auto r = std::to_chars(digits, digits + sizeof digits, st.ColumnInt64(c));
          cells_.push_back(AddText(std::string_view(digits, static_cast<size_t>(r.ptr - digits))));
          break;
        }
        default: cells_.push_back(AddText(st.ColumnText(c)));
      }
    }
    ++rowCount_;
  }
  // Names and types are read after the rows, outside the loop, so a query without rows still has
  // its columns. SetFieldTypes comes last because SetFieldType ignores a column that is not there
  // yet.
  n = st.ColumnCount();
  names_.reserve(n);
  types_.reserve(n);
  for (int c = 0; c < n; ++c) {
    names_.emplace_back(st.ColumnName(c) ? st.ColumnName(c) : "");
    types_.push_back(TypeFromDecl(st.ColumnDeclType(c)));
  }
  dataSet->SetFieldTypes(*this);
}

std::unique_ptr<TSQLUlvekTableDB> TSQLUlvekTableDB::CreateEmpty() {
  auto r = std::make_unique<TSQLUlvekTableDB>();
  r->names_ = {"ID"};
  r->types_ = {TFieldType::Integer};
  return r;
}

std::unique_ptr<TSQLUlvekTableDB> TSQLUlvekTableDB::CreateFromTable(const TSQLUlvekTableDB& other) {
  // Cells hold positions in text_, not pointers, so a plain member copy stays valid.
  auto r = std::make_unique<TSQLUlvekTableDB>(other);
  r->cursor_ = 0;
  return r;
}

std::unique_ptr<TSQLUlvekTableDB> TSQLUlvekTableDB::FromCells(std::vector<std::string> names,
                                                              std::vector<std::optional<std::string>> cells,
                                                              std::vector<TFieldType> types) {
  auto r = std::make_unique<TSQLUlvekTableDB>();
  size_t n = names.size();
  r->names_ = std::move(names);
  // A type list of the wrong length is dropped as a whole. With 2 names and 5 cells there are 2
  // rows and the fifth cell is ignored; the return for no names avoids a division by zero.
  r->types_ = types.size() == n ? std::move(types) : std::vector<TFieldType>(n, TFieldType::Unknown);
  if (n == 0) return r;
  r->rowCount_ = static_cast<int>(cells.size() / n);
  for (size_t i = 0; i < static_cast<size_t>(r->rowCount_) * n; ++i)
    r->cells_.push_back(cells[i] ? r->AddText(*cells[i]) : Cell{});
  return r;
}

// An exact match wins over one that ignores case, so columns id and ID can both be reached. The -1
// for a missing name can be passed on to GetU, IsNull or SetFieldType, which take it as an unknown
// column.
int TSQLUlvekTableDB::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<int>(i);
  for (size_t i = 0; i < names_.size(); ++i)
    if (EqualsNoCaseASCII(names_[i], name)) return static_cast<int>(i);
  return -1;
}

void TSQLUlvekTableDB::SetFieldType(int col, TFieldType t) {
  if (col >= 0 && col < FieldCount()) types_[col] = t;
}
void TSQLUlvekTableDB::SetFieldType(std::string_view name, TFieldType t) { SetFieldType(FieldIndex(name), t); }

// Text is only added at the end, so the positions in existing cells stay right; views from an
// earlier GetU may not, as the buffer can move.
TSQLUlvekTableDB::Cell TSQLUlvekTableDB::AddText(std::string_view text) {
  if (!text.empty() && text.data() >= text_.data() && text.data() < text_.data() + text_.size()) {
    const std::string copy(text);  // growing text_ would move what text shows
    return AddText(copy);
  }
  Cell cell;
  cell.null = false;
  cell.offset = text_.size();
  cell.size = static_cast<uint32_t>(text.size());
  text_.append(text);
  return cell;
}

// Row 2, column 1 of a table with 3 columns is cell (2 - 1) * 3 + 1 = 4. Null is returned for row
// 0 and everything outside; the pointer holds until cells_ is next changed.
const TSQLUlvekTableDB::Cell* TSQLUlvekTableDB::CellAt(int row, int col) const {
  if (row < 1 || row > rowCount_ || col < 0 || col >= FieldCount()) return nullptr;
  return &cells_[static_cast<size_t>(row - 1) * names_.size() + col];
}

// Null, empty and out of range all read as empty text here; IsNull tells the first two apart.
std::string_view TSQLUlvekTableDB::GetU(int row, int col) const {
  if (row == 0) return (col >= 0 && col < FieldCount()) ? std::string_view(names_[col]) : std::string_view();
  const Cell* c = CellAt(row, col);
  return c ? TextOf(*c) : std::string_view();
}

std::string_view TSQLUlvekTableDB::GetU(int row, std::string_view field) const { return GetU(row, FieldIndex(field)); }

QString TSQLUlvekTableDB::GetString(int row, int col) const {
  auto u = GetU(row, col);
  return QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size()));
}

bool TSQLUlvekTableDB::IsNull(int row, int col) const {
  const Cell* c = CellAt(row, col);
  return !c || c->null;
}

int64_t TSQLUlvekTableDB::GetAsInt64(int row, int col) const {
  auto u = GetU(row, col);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(u.data(), u.data() + u.size(), v);
  if (ec == std::errc() && p == u.data() + u.size()) return v;
  // A number with a fraction is cut towards zero: 3.7 gives 3. The range is checked because
  // converting a double outside 64 bits is undefined; NaN fails both comparisons and gives 0.
  double d;
  auto [p2, ec2] = std::from_chars(u.data(), u.data() + u.size(), d);
  if (ec2 == std::errc() && d >= -9.2e18 && d <= 9.2e18) return static_cast<int64_t>(d);
  return 0;
}

// Unlike GetAsInt64, takes the number only if it is the whole text: 1.5 kg gives 0 here and 1
// there.
double TSQLUlvekTableDB::GetAsFloat(int row, int col) const {
  auto u = GetU(row, col);
  double v = 0;
  auto [p, ec] = std::from_chars(u.data(), u.data() + u.size(), v);
  return ec == std::errc() && p == u.data() + u.size() ? v : 0;
}

nlohmann::ordered_json TSQLUlvekTableDB::GetVariant(int row, int col) const {
  const Cell* c = CellAt(row, col);
  if (row == 0) return std::string(GetU(0, col));
  if (!c || c->null) return nullptr;
  switch (types_[col]) {
    case TFieldType::Integer: return GetAsInt64(row, col);
    case TFieldType::Float:
    case TFieldType::Currency: return GetAsFloat(row, col);
    // Without a known type the text decides: 12 becomes a number, true a boolean and abc a string.
    // In a Text column 12 stays a string.
    case TFieldType::Unknown:
      if (IsJsonLiteral(TextOf(*c))) {
        auto j = ParseJson<nlohmann::ordered_json>(TextOf(*c), nullptr, false);
        if (!j.is_discarded()) return j;
      }
      return std::string(TextOf(*c));
    default: return std::string(TextOf(*c));
  }
}

// Without a column named ID the first column serves as the id. A hidden id needs the range check,
// as hiddenIds_ is indexed directly.
int64_t TSQLUlvekTableDB::GetID(int row) const {
  if (idHidden_) return (row >= 1 && row <= rowCount_) ? hiddenIds_[row - 1] : 0;
  int col = FieldIndex("ID");
  if (col < 0) col = 0;
  return GetAsInt64(row, col);
}

bool TSQLUlvekTableDB::HasRows() const {
  if (rowCount_ < 1 || FieldCount() < 1) return false;
  if (idHidden_) return true;
  // A first row whose first cell is null or empty, as select max(x) gives for an empty table,
  // counts as no rows; the merging methods then add nothing.
  const Cell* c = CellAt(1, 0);
  return c && !c->null && c->size > 0;
}

// A column name wins over a number: 2 means the third column unless one is called 2.
int TSQLUlvekTableDB::ColumnOf(std::string_view nameOrNumber) const {
  int col = FieldIndex(nameOrNumber);
  if (col >= 0) return col;
  int n = 0;
  auto [p, ec] = std::from_chars(nameOrNumber.data(), nameOrNumber.data() + nameOrNumber.size(), n);
  if (ec == std::errc() && p == nameOrNumber.data() + nameOrNumber.size() && n >= 0 && n < FieldCount()) return n;
  return -1;
}

std::string TSQLUlvekTableDB::LookupU(std::string_view value, std::string_view field,
                                      std::string_view resultField) const {
  int r = FindRow(value, field);
  int c = FieldIndex(resultField);
  if (r < 0 || c < 0) return {};
  return std::string(GetU(r, c));
}

QString TSQLUlvekTableDB::LookupString(std::string_view value, std::string_view field,
                                       std::string_view resultField) const {
  return QString::fromStdString(LookupU(value, field, resultField));
}

int TSQLUlvekTableDB::FindRow(std::string_view value, std::string_view field) const {
  int c = FieldIndex(field);
  if (c < 0) return -1;
  for (int r = 1; r <= rowCount_; ++r)
    if (GetU(r, c) == value) return r;
  return -1;
}

double TSQLUlvekTableDB::GetFloat(int row, std::string_view field) const {
  int c = FieldIndex(field);
  if (c < 0) return 0;
  return GetAsFloat(row, c);
}

nlohmann::ordered_json TSQLUlvekTableDB::GetFirstRowVar(std::string_view field) const {
  int c = ColumnOf(field);
  if (c < 0 || rowCount_ < 1) return nullptr;
  return GetVariant(1, c);
}

std::vector<std::string> TSQLUlvekTableDB::GetRowToJSONArray(int row) const {
  std::vector<std::string> out;
  if (row < 0 || row > rowCount_) return out;
  for (int c = 0; c < FieldCount(); ++c) out.emplace_back(GetU(row, c));
  return out;
}

std::vector<std::string> TSQLUlvekTableDB::GetColToArray(std::string_view column) const {
  std::vector<std::string> out;
  // ID goes through GetID, so the ids are found after IDColumnHide too.
  if (EqualsNoCaseASCII(column, "ID")) {
    for (int r = 1; r <= rowCount_; ++r) out.push_back(std::to_string(GetID(r)));
    return out;
  }
  int c = ColumnOf(column);
  if (c < 0) return out;
  for (int r = 1; r <= rowCount_; ++r) out.emplace_back(GetU(r, c));
  return out;
}

std::string TSQLUlvekTableDB::GetColToJSONArray(std::string_view column) const {
  if (!EqualsNoCaseASCII(column, "ID") && ColumnOf(column) < 0) return {};
  auto items = GetColToArray(column);
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    JsonAppendQuoted(out, items[i]);
  }
  out += ']';
  return out;
}

// Integers go in bare and other text is quoted with its quotes doubled: 5 and it's give
// (5,'it''s'). No rows or an unknown column give ().
std::string TSQLUlvekTableDB::GetColToSQLList(std::string_view column) const {
  auto items = GetColToArray(column);
  std::string out = "(";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    int64_t v;
    const std::string& s = items[i];
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (!s.empty() && ec == std::errc() && p == s.data() + s.size()) {
      out += s;
    } else {
      out += '\'';
      for (char ch : s) {
        if (ch == '\'') out += '\'';
        out += ch;
      }
      out += '\'';
    }
  }
  out += ')';
  return out;
}

std::vector<std::string> TSQLUlvekTableDB::GetJSONToArray(int row, std::string_view field) const {
  std::vector<std::string> out;
  int c = FieldIndex(field);
  if (c < 0) return out;
  auto u = GetU(row, c);
  if (u.empty()) return out;
  // ["a",2] gives a and 2. Text that starts with a bracket but does not parse falls through and is
  // returned as one item, like any other text.
  if (u.front() == '[') {
    auto j = ParseJson<nlohmann::json>(u, nullptr, false);
    if (j.is_array()) {
      for (const auto& item : j) out.push_back(item.is_string() ? item.get<std::string>() : item.dump());
      return out;
    }
  }
  out.emplace_back(u);
  return out;
}

std::vector<int64_t> TSQLUlvekTableDB::GetIDArray() const {
  std::vector<int64_t> out;
  out.reserve(rowCount_);
  for (int r = 1; r <= rowCount_; ++r) out.push_back(GetID(r));
  return out;
}

void TSQLUlvekTableDB::IDColumnHide() {
  if (idHidden_) return;
  int c = FieldIndex("ID");
  if (c < 0) return;
  hiddenIds_.clear();
  hiddenIds_.reserve(static_cast<size_t>(rowCount_));
  // The ids have to be read before the cells move, while c still names their column. Reserving n -
  // 1 columns cannot wrap, since finding c means there is at least one.
  for (int r = 1; r <= rowCount_; ++r) hiddenIds_.push_back(GetAsInt64(r, c));
  std::vector<Cell> cells;
  size_t n = names_.size();
  // a list of 100,000 rows would otherwise move its cells some twenty times
  cells.reserve(static_cast<size_t>(rowCount_) * (n - 1));
  for (int r = 0; r < rowCount_; ++r)
    for (size_t k = 0; k < n; ++k)
      if (static_cast<int>(k) != c) cells.push_back(std::move(cells_[r * n + k]));
  cells_ = std::move(cells);
  names_.erase(names_.begin() + c);
  types_.erase(types_.begin() + c);
  idHidden_ = true;
}

void TSQLUlvekTableDB::WriteValue(std::string& out, int row, int col) const {
  const Cell* c = CellAt(row, col);
  if (!c || c->null) {
    out += "null";
    return;
  }
  const std::string_view text = TextOf(*c);
  switch (types_[col]) {
    case TFieldType::Integer:
    case TFieldType::Float:
    case TFieldType::Currency:
      // A number is written with its own digits if it is valid JSON already; otherwise it is
      // converted, so abc becomes 0 and empty text null.
      if (IsJsonLiteral(text)) out += text;
      else out += text.empty() ? "null" : FormatDouble(GetAsFloat(row, col));
      return;
    case TFieldType::Unknown:
      if (IsJsonLiteral(text)) {
        out += text;
        return;
      }
      [[fallthrough]];
    default: JsonAppendQuoted(out, text);
  }
}

// Writes either a list of objects or one flat list that begins with the column names. For a text
// column a with one row x and the hidden id 1, that is [{"ID":1,"a":"x"}] or
// {"fieldCount":2,"values":["ID","a",1,"x"],"rowCount":1}. A lastRow of 0 or less means up to the
// end.
std::string TSQLUlvekTableDB::GetJSONRows(bool expanded, int firstRow, int lastRow) const {
  if (firstRow < 1) firstRow = 1;
  if (lastRow <= 0 || lastRow > rowCount_) lastRow = rowCount_;
  int n = FieldCount();
  std::string out;
  if (expanded) {
    if (rowCount_ == 0 || firstRow > lastRow) return "[]\n";
    out += '[';
    for (int r = firstRow; r <= lastRow; ++r) {
      if (r > firstRow) out += ',';
      out += '{';
      bool firstField = true;
      if (idHidden_) {
        out += "\"ID\":" + std::to_string(hiddenIds_[r - 1]);
        firstField = false;
      }
      for (int c = 0; c < n; ++c) {
        if (!firstField) out += ',';
        firstField = false;
        JsonAppendQuoted(out, names_[c]);
        out += ':';
        WriteValue(out, r, c);
      }
      out += '}';
    }
    out += "]\n";
    return out;
  }
  int rows = rowCount_ == 0 ? 0 : std::max(0, lastRow - firstRow + 1);
  out += "{\"fieldCount\":" + std::to_string(n + (idHidden_ ? 1 : 0)) + ",\"values\":[";
  bool any = false;
  auto sep = [&] {
    if (any) out += ',';
    any = true;
  };
  if (idHidden_) {
    sep();
    out += "\"ID\"";
  }
  for (int c = 0; c < n; ++c) {
    sep();
    JsonAppendQuoted(out, names_[c]);
  }
  for (int r = firstRow; rows > 0 && r <= lastRow; ++r) {
    if (idHidden_) {
      sep();
      out += std::to_string(hiddenIds_[r - 1]);
    }
    for (int c = 0; c < n; ++c) {
      sep();
      WriteValue(out, r, c);
    }
  }
  out += "],\"rowCount\":" + std::to_string(rows) + "}\n";
  return out;
}

// Pairs the columns by name, so the two tables may have them in another order; a column that other
// lacks becomes null. The reference cell stays valid while AddText runs, because that grows text_
// and not cells_.
void TSQLUlvekTableDB::CopyRowFrom(int dst, const TSQLUlvekTableDB& other, int row) {
  size_t n = names_.size();
  for (size_t c = 0; c < n; ++c) {
    Cell& cell = cells_[static_cast<size_t>(dst - 1) * n + c];
    int oc = other.FieldIndex(names_[c]);
    // other hides its ids while this table shows them: the id then comes from GetID instead of
    // turning into null.
    if (idHidden_ == false && oc < 0 && EqualsNoCaseASCII(names_[c], "ID") && other.idHidden_) {
      cell = AddText(std::to_string(other.GetID(row)));
      continue;
    }
    const Cell* src = other.CellAt(row, oc);
    if (!src || src->null) cell = Cell{};
    else if (&other == this) cell = *src;  // the same text in the same buffer
    else cell = AddText(other.TextOf(*src));
  }
  if (idHidden_) hiddenIds_[dst - 1] = other.GetID(row);
}

void TSQLUlvekTableDB::AppendRowFrom(const TSQLUlvekTableDB& other, int row) {
  // CopyRowFrom writes by index, so the cells, the hidden id and the row count must be extended
  // before it is called.
  cells_.resize(cells_.size() + names_.size());
  if (idHidden_) hiddenIds_.push_back(0);
  ++rowCount_;
  CopyRowFrom(rowCount_, other, row);
}

// A row with a known id is replaced where it stands, others go to the end: ids 1,2 merged with 2,3
// give 1,2,3 with the second row from other. Added rows are searched as well, so if other repeats
// an id, its last row wins.
void TSQLUlvekTableDB::MergeRows(const TSQLUlvekTableDB& other) {
  if (!other.HasRows()) return;
  for (int r = 1; r <= other.RowCount(); ++r) {
    int64_t id = other.GetID(r);
    int target = -1;
    for (int k = 1; k <= rowCount_; ++k)
      if (GetID(k) == id) {
        target = k;
        break;
      }
    if (target > 0) CopyRowFrom(target, other, r);
    else AppendRowFrom(other, r);
  }
}

// Rows match when each key is equal in both tables; with no keys, or a key column missing on one
// side, nothing matches and the rows of other are added. If other has no rows the ids are not
// renumbered, as the method returns first.
void TSQLUlvekTableDB::MergeRowsByKeys(const TSQLUlvekTableDB& other, const std::vector<std::string>& keys) {
  if (!other.HasRows()) return;
  for (int r = 1; r <= other.RowCount(); ++r) {
    int target = -1;
    for (int k = 1; k <= rowCount_ && target < 0; ++k) {
      bool all = !keys.empty();
      for (const auto& key : keys) {
        int a = FieldIndex(key), b = other.FieldIndex(key);
        // GetU reads null as empty text, so IsNull has to be compared too.
        if (a < 0 || b < 0 || GetU(k, a) != other.GetU(r, b) || IsNull(k, a) != other.IsNull(r, b)) {
          all = false;
          break;
        }
      }
      if (all) target = k;
    }
    if (target > 0) CopyRowFrom(target, other, r);
    else AppendRowFrom(other, r);
  }
  // renumber the ids 1..n in list order
  int idCol = idHidden_ ? -1 : FieldIndex("ID");
  for (int r = 1; r <= rowCount_; ++r) {
    if (idHidden_) {
      hiddenIds_[r - 1] = r;
    } else if (idCol >= 0) {
      cells_[static_cast<size_t>(r - 1) * names_.size() + idCol] = AddText(std::to_string(r));
    }
  }
}

void TSQLUlvekTableDB::AppendRows(const TSQLUlvekTableDB& other) {
  if (!other.HasRows()) return;
  for (int r = 1; r <= other.RowCount(); ++r) AppendRowFrom(other, r);
}

bool TSQLUlvekTableDB::DeleteID(int64_t id) {
  bool removed = false;
  size_t n = names_.size();
  // Going backwards keeps the numbers of the rows still to be checked right while rows are erased.
  // Every row with the id is removed; with 3 columns, row 2 is cells 3 to 5.
  for (int r = rowCount_; r >= 1; --r) {
    if (GetID(r) != id) continue;
    cells_.erase(cells_.begin() + static_cast<ptrdiff_t>((r - 1) * n), cells_.begin() + static_cast<ptrdiff_t>(r * n));
    if (idHidden_) hiddenIds_.erase(hiddenIds_.begin() + (r - 1));
    --rowCount_;
    removed = true;
  }
  return removed;
}

int TSQLUlvekTableDB::DeleteRowsWithValue(std::string_view field, std::string_view value) {
  int c = FieldIndex(field);
  if (c < 0) return 0;
  int removed = 0;
  size_t n = names_.size();
  // An empty value also removes rows whose cell is null, as GetU does not tell them apart.
  for (int r = rowCount_; r >= 1; --r) {
    if (GetU(r, c) != value) continue;
    cells_.erase(cells_.begin() + static_cast<ptrdiff_t>((r - 1) * n), cells_.begin() + static_cast<ptrdiff_t>(r * n));
    if (idHidden_) hiddenIds_.erase(hiddenIds_.begin() + (r - 1));
    --rowCount_;
    ++removed;
  }
  return removed;
}

// Sorts by the place of each value in order, and a col of -1 means the id. With order b,a the rows
// a,x,b become x,b,a: a value that is not listed gets place -1 and comes first. The sort is
// stable, so rows of equal place keep their order.
void TSQLUlvekTableDB::SortRowsBy(int col, const std::vector<std::string>& order) {
  if (order.size() < 2 || col < -1 || rowCount_ < 2) return;
  std::vector<int> rows(rowCount_);
  for (int i = 0; i < rowCount_; ++i) rows[i] = i + 1;
  std::vector<std::string> keys(rowCount_ + 1);
  for (int r = 1; r <= rowCount_; ++r) keys[r] = col == -1 ? std::to_string(GetID(r)) : std::string(GetU(r, col));
  std::stable_sort(rows.begin(), rows.end(),
                   [&](int a, int b) { return CompareByValueList(order, keys[a], keys[b]) < 0; });
  size_t n = names_.size();
  std::vector<Cell> cells;
  cells.reserve(cells_.size());
  std::vector<int64_t> ids;
  for (int r : rows) {
    for (size_t c = 0; c < n; ++c) cells.push_back(std::move(cells_[(r - 1) * n + c]));
    if (idHidden_) ids.push_back(hiddenIds_[r - 1]);
  }
  cells_ = std::move(cells);
  if (idHidden_) hiddenIds_ = std::move(ids);
}

// With hidden ids the listed ids are first turned into the text of column 0, and the rows are
// sorted by that; an id that is not found is skipped.
void TSQLUlvekTableDB::SortByIDList(const std::vector<int64_t>& ids) {
  std::vector<std::string> order;
  if (idHidden_) {
    // the first cell of each listed row
    for (int64_t id : ids)
      for (int r = 1; r <= rowCount_; ++r)
        if (GetID(r) == id) {
          order.emplace_back(GetU(r, 0));
          break;
        }
    SortRowsBy(0, order);
    return;
  }
  for (int64_t id : ids) order.push_back(std::to_string(id));
  SortRowsBy(-1, order);
}

void TSQLUlvekTableDB::SortByValueList(std::string_view list, std::string_view field) {
  std::vector<std::string> values;
  auto j = ParseJson<nlohmann::json>(list, nullptr, false);
  if (j.is_array()) {
    for (const auto& v : j) values.push_back(v.is_string() ? v.get<std::string>() : v.dump());
  } else {
    size_t start = 0;
    while (start <= list.size()) {
      size_t p = list.find(';', start);
      values.emplace_back(list.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
      if (p == std::string_view::npos) break;
      start = p + 1;
    }
  }
  SortByValues(values, field);
}

void TSQLUlvekTableDB::SortByValues(const std::vector<std::string>& values, std::string_view field) {
  int c = FieldIndex(field);
  // Must stop here, since SortRowsBy would take -1 for the id.
  if (c < 0) return;
  SortRowsBy(c, values);
}

// ---------------------------------------------------------------------------

int CompareByValueList(const std::vector<std::string>& list, std::string_view a, std::string_view b) {
  auto pos = [&](std::string_view v) -> int {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == v) return static_cast<int>(i);
    return -1;
  };
  int pa = pos(a), pb = pos(b);
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

int CompareDateTexts(std::string_view a, std::string_view b) {
  // The first format that reads the whole text counts. Text that fits none gives 0, the start of
  // 1970 in UTC, so two unreadable texts are equal and an earlier date comes before them.
  auto read = [](std::string_view s) -> qint64 {
    QString t = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed();
    for (const char* fmt : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd"}) {
      QDateTime d = QDateTime::fromString(t, QString::fromLatin1(fmt));
      if (d.isValid()) return d.toMSecsSinceEpoch();
    }
    return 0;
  };
  qint64 x = read(a), y = read(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

int CompareLanguageCodes(std::string_view a, std::string_view b) {
  static const char* const kOrder[] = {"CZ", "SK", "EN", "DE", "PL", "FR", "NL", "BE", "ES", "PT",
                                       "IT", "FI", "CY", "DK", "EE", "AT", "SE", "SI", "HR", "HU",
                                       "IE", "LT", "LU", "LV", "MT", "RO", "GR", "RU", "BG"};
  auto pos = [](std::string_view v) {
    for (size_t i = 0; i < std::size(kOrder); ++i)
      if (v == kOrder[i]) return static_cast<int>(i);
    return -1;
  };
  int pa = pos(a), pb = pos(b);
  // Two listed codes are compared by place in the table: CZ before EN gives -1. If either is not
  // listed, both are compared as text and a difference gives 10 or -10, which shows the caller
  // which rule was used: CZ and XX give -10.
  if (pa >= 0 && pb >= 0) return pa < pb ? -1 : pa > pb ? 1 : 0;
  int c = a.compare(b);
  return c < 0 ? -10 : c > 0 ? 10 : 0;
}

}  // namespace ulvek
