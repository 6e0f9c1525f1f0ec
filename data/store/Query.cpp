// The query builder of the data sets. Every value is bound as a parameter;
// JSON keys and order names are accepted only when they are plain names.

#include <charconv>
#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonDepth.h"

namespace ulvek {
namespace {

// The whole text has to be the number: "12" passes, while "", "+12", " 12", "12a" and anything
// beyond 64 bits are refused. v may have been changed even then, so use it only after true.
bool ParseInt64(std::string_view s, int64_t& v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ParseDouble(std::string_view s, double& v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// A JSON number, true, false or null becomes a typed value.
bool TypedJsonValue(std::string_view s, TSqlValue& v) {
  if (s == "true") {
    v = int64_t{1};
    return true;
  }
  if (s == "false") {
    v = int64_t{0};
    return true;
  }
  if (s == "null") {
    v = std::monostate{};
    return true;
  }
  // Integers are tried first to keep every digit: 9007199254740993 would lose its last one as a
  // double. A whole number too long for 64 bits goes on to the double below.
  int64_t i;
  if (ParseInt64(s, i)) {
    v = i;
    return true;
  }
  double d;
  if (!s.empty() && (s[0] == '-' || (s[0] >= '0' && s[0] <= '9')) && ParseDouble(s, d)) {
    v = d;
    return true;
  }
  return false;
}

std::string TrimCopy(std::string_view s) {
  // The unsigned cast matters for UTF-8: a byte above 127 would be negative in a signed char,
  // count as below a space and be cut off.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string LowerAscii(std::string_view s) { return LowerCaseASCII(s); }

// Removes every occurrence of a word (ASCII case ignored).
std::string RemoveWord(std::string s, std::string_view word) {
  // The lower-case copy is cut in step with the text, so a position found in one holds in the
  // other. The word must be lower case to be found, and must not be empty, or the loop would not
  // end.
  std::string low = LowerAscii(s);
  size_t p;
  while ((p = low.find(word)) != std::string::npos) {
    s.erase(p, word.size());
    low.erase(p, word.size());
  }
  return s;
}

// Escapes a value for LIKE ... ESCAPE '\': its %, _ and \ are matched literally.
std::string EscapeLike(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// What the flags of a query ask for, decoded before anything is built.
enum class TSelectList : uint8_t {
  IdLookup,    // the ids of the rows with one row column's value: a statement of its own
  Ids,         // the row ids
  AllColumns,  // whole rows
  Columns,     // the id and the given columns under their aliases
};

// How a field is compared with its value.
enum class TValueMatch : uint8_t {
  Equal,   // the value (a number for the numeric row columns)
  Typed,   // a JSON number, true, false or null by value; a JSON array by like; else the text
  Like,    // contains the value
  InList,  // one of the items of an SQL list
};

// What the SQL text of a query is.
enum class TTextRole : uint8_t {
  None,       // no text, or it held the aliases of the columns
  Order,      // the names to order by
  Statement,  // a whole select statement of the program's own
  Condition,  // a condition, or a where/order/limit/group tail
};

struct TSelectTerms {
  TSelectList List = TSelectList::AllColumns;
  bool RowIdAsID = false;        // columns: the row id is read as the id
  bool AliasesFromText = false;  // columns: the text is a JSON array of their aliases
  TTextRole Text = TTextRole::None;
  bool FieldConditions = false;  // one condition per field (only when the text is none)
  TValueMatch Match = TValueMatch::Equal;
  bool Negated = false;
  bool AnyField = false;         // the field conditions joined by or
  bool ReferenceRows = false;    // only rows below the first local id
  bool CustomerRows = false;     // only rows from the first local id on
  bool LinguisticOrder = false;  // the order collates linguistically
  bool NoCase = false;           // the statement ends in collate nocase
  bool FirstRowOnly = false;
};

bool StartsWithSelect(std::string_view sql) { return LowerAscii(TrimCopy(sql).substr(0, 7)).rfind("select", 0) == 0; }

// Settles in one place which flag wins when several are set, so that BuildSelect need not look at
// the bits again. qfIDsOnly beats given columns, qfOrderBy makes the text an order even with
// qfRawSQL, and the text is a whole statement only when qfRawSQL is set and it begins with select.
TSelectTerms DecodeSelectFlags(uint16_t flags, bool localRows, const TTexts& fields, const TTexts& columns,
                               const std::string& sql) {
  // the row ranges exist only in tables that hold local rows
  if (!localRows) flags &= static_cast<uint16_t>(~(qfReferenceRows | qfCustomerRows));
  // Copies flags, so the row range bits must be cleared before this point.
  const auto has = [flags](uint16_t f) { return (flags & f) != 0; };
  TSelectTerms t;
  if (has(qfIDsOnly))
    t.List = fields.size() == 1 && IsRowColumnName(fields[0]) ? TSelectList::IdLookup : TSelectList::Ids;
  else t.List = columns.empty() ? TSelectList::AllColumns : TSelectList::Columns;
  if (t.List == TSelectList::Columns) {
    t.RowIdAsID = has(qfRowIdAsID);
    t.AliasesFromText = has(qfAliasesFromSQL);
  }
  const bool ordered = has(qfOrderBy);
  if (sql.empty() || t.AliasesFromText) t.Text = TTextRole::None;
  else if (ordered) t.Text = TTextRole::Order;
  else if (has(qfRawSQL) && StartsWithSelect(sql)) t.Text = TTextRole::Statement;
  else t.Text = TTextRole::Condition;
  // a condition text stands instead of the field conditions
  t.FieldConditions = !fields.empty() && (t.Text == TTextRole::None || t.Text == TTextRole::Order);
  t.Match = has(qfIn)            ? TValueMatch::InList
            : has(qfLike)        ? TValueMatch::Like
            : has(qfTypedValues) ? TValueMatch::Typed
                                 : TValueMatch::Equal;
  t.Negated = has(qfNot);
  t.AnyField = has(qfOr);
  t.ReferenceRows = has(qfReferenceRows);
  t.CustomerRows = has(qfCustomerRows);
  t.LinguisticOrder = has(qfWinNoCase);
  // An order text gets its own collate clause in BuildSelect, and a second one must not follow it.
  t.NoCase = has(qfNoCase) && !ordered;
  t.FirstRowOnly = has(qfLimit1);
  return t;
}

}  // namespace

// Names cannot be bound as parameters, so this yields text that goes straight into the statement.
// The two index keys are read from their own columns instead of out of the JSON. A name that is
// not plain becomes NULL, and as a comparison with NULL is not true in SQL, an = or like on it
// matches no row.
std::string TBasicData::ColumnSQL(std::string_view name) const {
  if (IsRowColumnName(name)) return std::string(name);
  if (!IndexCharKey.empty() && name == IndexCharKey) return "indexchar";
  if (!IndexIntKey.empty() && name == IndexIntKey) return "indexint";
  if (!IsSafeSQLName(name)) return "NULL";
  return "JsonGet(data,'" + std::string(name) + "')";
}

// Writes the statement from left to right: select list, conditions, row range, order, collation,
// limit. Each ? must be appended in the same order as its value goes into Params, since SQLite
// numbers them by position. For table T, a plain JSON key a and the value 5, the result is select
// * from T where JsonGet(data,'a') = ? with the text 5 bound.
TBuiltQuery TBasicData::BuildSelect(const TTexts& fields, const std::string& sql, uint16_t flags, const TTexts& columns,
                                    const TTexts& values) const {
  const TSelectTerms terms = DecodeSelectFlags(flags, HasFlag(rfLocalRows), fields, columns, sql);
  TBuiltQuery q;
  auto valueAt = [&](size_t i) -> const std::string& {
    static const std::string empty;
    return i < values.size() ? values[i] : empty;
  };
  // The name goes through ColumnSQL first, so the JSON key kept in indexint gets an integer as
  // well. "12" is bound as 12 for id but as text for a JSON key, and a value that does not parse
  // stays text.
  auto rowValue = [&](std::string_view name, const std::string& value) -> TSqlValue {
    int64_t iv;
    std::string column = ColumnSQL(name);
    std::string_view field = column;
    if ((field == "id" || field == "rowid" || field == "indexint" || field == "lastmodifieddate" || field == "state") &&
        ParseInt64(value, iv))
      return iv;
    return value;
  };

  // DecodeSelectFlags has checked that the single field is a row column, so its name can be
  // written as it is. This early return leaves out row ranges, order and limit.
  if (terms.List == TSelectList::IdLookup) {
    q.SQL = "select Id from " + TableName + " where " + fields[0] + "=?;";
    q.Params.push_back(rowValue(fields[0], valueAt(0)));
    return q;
  }

  // what is selected
  const std::string where = fields.empty() ? "" : " where ";
  // s is the SQL of the result itself. With any field given it already ends in " where ", so the
  // steps below add just what follows that word.
  std::string& s = q.SQL;
  switch (terms.List) {
    case TSelectList::IdLookup:
    case TSelectList::Ids: s = "select Id from " + TableName + where; break;
    case TSelectList::AllColumns: s = "select * from " + TableName + where; break;
    case TSelectList::Columns: {
      TTexts aliases = columns;
      if (terms.AliasesFromText) {
        // Exceptions are off: text that is no JSON array leaves the column names as aliases, and a
        // list that is too short does so for the columns it does not reach.
        auto j = ParseJson<nlohmann::json>(sql, nullptr, false);
        if (j.is_array() && !j.empty()) {
          aliases.clear();
          for (const auto& a : j) aliases.push_back(a.is_string() ? a.get<std::string>() : a.dump());
        }
      }
      s = terms.RowIdAsID ? "select RowId as ID " : "select ID ";
      for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& alias = i < aliases.size() ? aliases[i] : columns[i];
        s += "," + ColumnSQL(columns[i]) + " as ";
        if (IsSafeSQLName(alias)) {
          s += alias;
        } else {
          s += '"';
          for (char c : alias) {
            if (c == '"') s += '"';
            s += c;
          }
          s += '"';
        }
      }
      s += " from " + TableName + where;
      break;
    }
  }

  // the conditions: one per field, or the text
  if (terms.FieldConditions) {
    const char* joiner = terms.AnyField ? " or " : " and ";
    const bool neg = terms.Negated;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) s += joiner;
      s += ColumnSQL(fields[i]);
      const std::string& value = valueAt(i);
      switch (terms.Match) {
        case TValueMatch::InList: {
          s += neg ? " not in (" : " in (";
          // Each item gets its own ?, so three items give (?,?,?). No items leave (), which SQLite
          // accepts and which contains nothing.
          auto items = ParseSQLList(value);
          for (size_t k = 0; k < items.size(); ++k) {
            s += k ? ",?" : "?";
            q.Params.push_back(items[k]);
          }
          s += ")";
          break;
        }
        case TValueMatch::Like:
          s += neg ? " not like ? escape '\\'" : " like ? escape '\\'";
          q.Params.emplace_back("%" + EscapeLike(value) + "%");
          break;
        // 5 is bound as an integer, 1.5 as a double, true as 1 and abc as text. A JSON array gets
        // no % around it, so the whole stored text has to match.
        case TValueMatch::Typed: {
          TSqlValue typed;
          if (TypedJsonValue(value, typed)) {
            s += neg ? " <> ?" : " = ?";
            q.Params.push_back(typed);
          } else if (!value.empty() && value[0] == '[') {
            s += neg ? " not like ? escape '\\'" : " like ? escape '\\'";
            q.Params.emplace_back(EscapeLike(value));
          } else {
            s += neg ? " <> ?" : " = ?";
            q.Params.emplace_back(value);
          }
          break;
        }
        case TValueMatch::Equal:
          s += neg ? " <> ?" : " = ?";
          q.Params.push_back(rowValue(fields[i], value));
          break;
      }
    }
  } else if (terms.Text == TTextRole::Statement) {
    s = TrimCopy(sql);  // a whole statement of the program's own
  } else if (terms.Text == TTextRole::Condition) {
    std::string t = TrimCopy(sql);
    std::string low = LowerAscii(t.substr(0, 7));
    // A bare condition such as a=1 needs a where in front, a tail such as order by n does not.
    // With fields, the where is already there.
    if (fields.empty() && !(low.rfind("where", 0) == 0 || low.rfind("order", 0) == 0 || low.rfind("limit", 0) == 0 ||
                            low.rfind("group", 0) == 0)) {
      s += " where " + t;
    } else {
      s += " " + t;
    }
  }

  // the range of rows
  const bool conditionWritten =
      !fields.empty() || terms.Text == TTextRole::Statement || terms.Text == TTextRole::Condition;
  // A whole statement also gets " and ", so with a row range flag it must end in a where condition
  // of its own.
  const char* connector = conditionWritten ? " and " : " where ";
  if (terms.ReferenceRows) {
    s += std::string(connector) + "id<?";
    q.Params.emplace_back(FirstLocalID);
    connector = " and ";
  }
  if (terms.CustomerRows) {
    s += std::string(connector) + "id>=?";
    q.Params.emplace_back(FirstLocalID);
  }

  // the order, the collation and the limit
  if (terms.Text == TTextRole::Order && !TrimCopy(sql).empty()) {
    // The direction is cut out of the text and put back at the end, so order by size desc becomes
    // order by JsonGet(Data,'size') collate nocase desc when size is a JSON key.
    std::string rest = RemoveWord(sql, "order by");
    std::string tail = " order by % collate nocase";
    if (LowerAscii(rest).find("desc") != std::string::npos) {
      rest = RemoveWord(rest, "desc");
      tail = " order by % collate nocase desc";
    }
    std::string list = TrimCopy(rest);
    std::string order;
    if (IsRowColumnName(list)) {
      order = list;
    } else {
      size_t start = 0;
      // The list is taken apart at the commas and rebuilt from names that pass a check; any other
      // piece is dropped, so free text does not get into the order clause.
      while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string name = TrimCopy(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (IsRowColumnName(name)) {
          order += (order.empty() ? "" : ",") + name;
        } else if (IsSafeSQLName(name)) {
          order += (order.empty() ? "" : ",") + ("JsonGet(Data,'" + name + "')");
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    if (!order.empty()) {
      // The % only marks the place for the names. 14 is the length of collate nocase; WIN32NOCASE
      // must be registered with the connection, or SQLite refuses the statement.
      tail.replace(tail.find('%'), 1, order);
      if (terms.LinguisticOrder) tail.replace(tail.find("collate nocase"), 14, "collate WIN32NOCASE");
      s += tail;
    }
  }
  // collate binds to the operand just before it, here the last one of the conditions; limit has to
  // come after it.
  if (terms.NoCase) s += " collate nocase";
  if (terms.FirstRowOnly) s += " limit 1";
  return q;
}

// The query runs in the constructor of the result. An uninitialised data set yields an empty table
// with an ID column, so callers get an object to read there too; an ESqlError goes on to the
// caller.
std::unique_ptr<TSQLUlvekTableDB> TBasicData::Select(const TTexts& fields, const std::string& sql, uint16_t flags,
                                                     const TTexts& columns, const TTexts& values) {
  if (!initialised_) return TSQLUlvekTableDB::CreateEmpty();
  EnsureTable();
  TBuiltQuery q = BuildSelect(fields, sql, flags, columns, values);
  return std::make_unique<TSQLUlvekTableDB>(this, flags, q.SQL, q.Params);
}

std::unique_ptr<TSQLUlvekTableDB> TBasicData::SelectByID(const TTexts& columns, uint16_t flags, int64_t id) {
  return Select({IsMultiLang() ? "rowid" : "id"}, "", flags, columns, {std::to_string(id)});
}

std::unique_ptr<TSQLUlvekTableDB> TBasicData::SelectIDs(const TTexts& fields, uint16_t flags, const TTexts& values) {
  return Select(fields, "", flags | qfIDsOnly, {}, values);
}

// The keys are quoted into one list text such as ('a','b'), the form ParseSQLList takes apart for
// qfIn.
std::unique_ptr<TSQLUlvekTableDB> TBasicData::SelectByN(const TTexts& keys, const RawUTF8& language,
                                                        const RawUTF8& column) {
  std::string list = "(";
  for (size_t i = 0; i < keys.size(); ++i) list += (i ? "," : "") + QuoteSQLText(keys[i]);
  list += ")";
  return SelectInLanguage({"n"}, false, "", "", language, "order by n", qfOrderBy | qfIn, {column}, {list});
}

// The condition travels inside a JSON request, where nothing can be bound, so values are written
// as literals. An order text is left out: SelectInLanguage applies it when it reads the fetched
// rows. Field id with the value 7 gives rowid = 7 if id counts as a row column.
std::string TBasicData::ServerCondition(const TTexts& fields, const std::string& sql, uint16_t flags,
                                        const TTexts& values) const {
  std::string cond;
  if (!sql.empty() && !(flags & qfOrderBy)) cond = RemoveWord(sql, "where");
  if (!(flags & qfRawSQL) && !fields.empty()) {
    const char* joiner = (flags & qfOr) ? " or " : " and ";
    const bool neg = (flags & qfNot) != 0;
    // Text goes out unquoted only if all of it reads as a number, true or false; the word null is
    // quoted.
    auto literal = [](const std::string& v) {
      TSqlValue t;
      if (TypedJsonValue(v, t) && !std::holds_alternative<std::monostate>(t)) return v;
      return QuoteSQLText(v);
    };
    std::string part;
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string& f = fields[i];
      const std::string value = i < values.size() ? values[i] : std::string();
      if (i > 0) part += joiner;
      if (f == "id") part += "rowid";
      else if (IsRowColumnName(f)) part += f;
      else if (IsSafeSQLName(f)) part += "JsonGet(data,'" + f + "')";
      else part += "NULL";
      if (flags & qfIn) {
        part += neg ? " not in (" : " in (";
        auto items = ParseSQLList(value);
        for (size_t k = 0; k < items.size(); ++k) {
          if (k) part += ",";
          const TSqlValue& it = items[k];
          if (std::holds_alternative<int64_t>(it)) part += std::to_string(std::get<int64_t>(it));
          else if (std::holds_alternative<double>(it)) part += nlohmann::json(std::get<double>(it)).dump();
          else if (std::holds_alternative<std::string>(it)) part += QuoteSQLText(std::get<std::string>(it));
          else part += "null";
        }
        part += ")";
      } else if (flags & qfLike) {
        part += neg ? " not like " : " like ";
        part += QuoteSQLText("%" + value + "%");
      } else {
        part += neg ? " <> " : " = ";
        part += ((flags & qfTypedValues) || IsRowColumnName(f)) ? literal(value) : QuoteSQLText(value);
      }
    }
    if (!cond.empty() && !part.empty()) cond = TrimCopy(cond) + " and " + part;
    else if (!part.empty()) cond = part;
  }
  if (flags & qfNoCase) cond += " collate nocase";
  return cond;
}

// Answers from this table when that is forced or the language is the current one. The translator
// table may use ldExtTranslator if that holds the language; otherwise the rows are requested into
// ldLngTemp, the same query runs on them there, and they are deleted again. The result has copied
// its text, so the deletion does not touch it.
std::unique_ptr<TSQLUlvekTableDB> TBasicData::SelectInLanguage(const TTexts& fields, bool forceLocal,
                                                               const RawUTF8& serverTable, const RawUTF8& schema,
                                                               const RawUTF8& language, const std::string& sql,
                                                               uint16_t flags, const TTexts& columns,
                                                               const TTexts& values) {
  auto local = [&](TBasicData* ds) -> std::unique_ptr<TSQLUlvekTableDB> {
    try {
      return ds->Select(fields, sql, flags, columns, values);
    } catch (const ESqlError&) {
      return TSQLUlvekTableDB::CreateEmpty();
    }
  };
  if (forceLocal || language.empty() || !State || language == State->GetLanguage()) return local(this);
  if (!AllData) return local(this);
  if (Table == ldTranslator) {
    auto ext = AllData->GetShared(ldExtTranslator);
    if (ext && ext->LoadedLanguage == language) return local(ext.get());
  }
  // Failed sets this answer apart from a query that simply found no rows.
  auto failed = [] {
    auto r = TSQLUlvekTableDB::CreateEmpty();
    r->Failed = true;
    return r;
  };
  std::string s = !schema.empty() ? schema : HasFlag(rfCustomerSchema) ? GetSchema(1) : GetSchema(0);
  std::string table = !serverTable.empty() ? serverTable : ServerName;
  TTexts serverColumns = columns;
  for (auto& c : serverColumns)
    if (c == "id") c = "rowid";
  nlohmann::ordered_json data = {{"t", table}, {"s", s}, {"where", ServerCondition(fields, sql, flags, values)}};
  if (!AllData->RequestIntoTable || !AllData->RequestIntoTable(ldLngTemp, "requestdata", data, language))
    return failed();
  auto scratch = AllData->GetShared(ldLngTemp);
  if (!scratch) return failed();
  std::unique_ptr<TSQLUlvekTableDB> result;
  try {
    result = scratch->Select(fields, sql, flags, columns, values);
  } catch (const ESqlError&) {
    result.reset();
  }
  // Also reached after an ESqlError, so that the next request does not meet these rows.
  scratch->DeleteAll();
  return result ? std::move(result) : failed();
}

}  // namespace ulvek
