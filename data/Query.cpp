// The query builder of the data sets. Every value is bound as a parameter;
// JSON keys and order names are accepted only when they are plain names.

#include <charconv>
#include <nlohmann/json.hpp>

#include "data/AllData.h"
#include "data/DataSets.h"
#include "data/Database.h"
#include "data/SqlLists.h"
#include "data/State.h"

namespace ulvek {
namespace {

// The whole text must be one decimal number: "12a", " 12" and a value beyond the int64 range
// answer false. Since v may hold a partial result after a failure ("12a" leaves 12), callers use
// it only when the answer is true.
bool ParseInt64(std::string_view s, int64_t& v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// Same whole-text rule as ParseInt64, but from_chars also reads words such as "nan" and "inf" as
// doubles, so a caller that wants numbers only has to look at the first character itself.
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
  int64_t i;
  // Integers are tried first, so "42" is bound as int64, while "42.5" or a number too large for
  // int64 falls through to double.
  if (ParseInt64(s, i)) {
    v = i;
    return true;
  }
  double d;
  // The test of the first character keeps words such as nan and inf out of ParseDouble; they stay
  // text.
  if (!s.empty() && (s[0] == '-' || (s[0] >= '0' && s[0] <= '9')) && ParseDouble(s, d)) {
    v = d;
    return true;
  }
  return false;
}

std::string TrimCopy(std::string_view s) {
  // Space and all control bytes count as blank. The comparison is made on unsigned char because
  // UTF-8 bytes above 127 could otherwise be negative and be cut off as blanks.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string LowerAscii(std::string_view s) { return LowerCaseASCII(s); }

// Removes every occurrence of a word (ASCII case ignored).
std::string RemoveWord(std::string s, std::string_view word) {
  // The search runs on a lower-case copy, and both strings are cut at the same place so that their
  // offsets stay aligned. The word must be given in lower case and must not be empty, or the loop
  // would never end.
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
    // For example, 50%_a becomes 50\%\_a. The backslash is escaped too, since it is the escape
    // character itself.
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string TBasicData::ColumnSQL(std::string_view name) const {
  // Names become part of the SQL text and cannot be bound, so each result here is a known column,
  // a fixed word or a name that passed IsSafeSQLName. The real columns are tried before the JSON
  // document.
  if (IsRowColumnName(name)) return std::string(name);
  // A JSON key mirrored in an index column is read from that column instead of through JsonGet; an
  // empty key setting means there is no such mirror.
  if (!IndexCharKey.empty() && name == IndexCharKey) return "indexchar";
  if (!IndexIntKey.empty() && name == IndexIntKey) return "indexint";
  // A refused name yields NULL, which keeps the statement well formed; a comparison with it is
  // never true, negated or not.
  if (!IsSafeSQLName(name)) return "NULL";
  return "JsonGet(data,'" + std::string(name) + "')";
}

// The statement grows from left to right: head, field conditions or the caller's text, id range,
// order, limit. Parameters are pushed in the same order as their question marks are written, so a
// new condition must add both at the same point.
TBuiltQuery TBasicData::BuildSelect(const TTexts& fields, const std::string& sqlIn, uint16_t flags,
                                    const TTexts& columns, const TTexts& values) const {
  TBuiltQuery q;
  std::string sql = sqlIn;
  // Without rfLocalRows the table is not split by id range, so both range filters are dropped.
  if (!HasFlag(rfLocalRows)) flags &= static_cast<uint16_t>(~(qfReferenceRows | qfCustomerRows));
  // A field without a matching value is compared with empty text. The static string gives the
  // returned reference something that outlives the call.
  auto valueAt = [&](size_t i) -> const std::string& {
    static const std::string empty;
    return i < values.size() ? values[i] : empty;
  };
  // Numeric columns get an integer parameter when the value parses as one, otherwise the text
  // itself. The name goes through ColumnSQL first, so a key mirrored in indexint is bound as an
  // integer as well.
  auto rowValue = [&](std::string_view name, const std::string& value) -> TSqlValue {
    int64_t iv;
    std::string column = ColumnSQL(name);
    std::string_view field = column;
    if ((field == "id" || field == "rowid" || field == "indexint" || field == "lastmodifieddate" || field == "state") &&
        ParseInt64(value, iv))
      return iv;
    return value;
  };

  // The single-column id lookup skips the builder.
  if ((flags & qfIDsOnly) && fields.size() == 1 && IsRowColumnName(fields[0])) {
    // The field name may be placed in the text because IsRowColumnName accepted it. Only the first
    // value is used, and sqlIn plays no part on this path.
    q.SQL = "select Id from " + TableName + " where " + fields[0] + "=?;";
    q.Params.push_back(rowValue(fields[0], valueAt(0)));
    return q;
  }

  const std::string where = fields.empty() ? "" : " where ";
  std::string& s = q.SQL;
  if (flags & qfIDsOnly) {
    s = "select Id from " + TableName + where;
  } else if (columns.empty()) {
    s = "select * from " + TableName + where;
  } else {
    TTexts aliases = columns;
    if (flags & qfAliasesFromSQL) {
      // Here sql carries a JSON array of output names. Parsing reports failure through a discarded
      // value instead of an exception, and the column names then remain the aliases.
      auto j = nlohmann::json::parse(sql, nullptr, false);
      if (j.is_array() && !j.empty()) {
        aliases.clear();
        for (const auto& a : j) aliases.push_back(a.is_string() ? a.get<std::string>() : a.dump());
      }
      sql.clear();  // the text held the names, not a condition
    }
    // ID always comes first, so every further column can start with a comma.
    s = (flags & qfRowIdAsID) ? "select RowId as ID " : "select ID ";
    for (size_t i = 0; i < columns.size(); ++i) {
      // A list of names shorter than the columns is filled up with the column names: columns a,b
      // with ["x"] come out as x and b.
      const std::string& alias = i < aliases.size() ? aliases[i] : columns[i];
      s += "," + ColumnSQL(columns[i]) + " as ";
      if (IsSafeSQLName(alias)) {
        s += alias;
      } else {
        s += '"';
        // Quotes inside a quoted alias are doubled, so a"b is written as "a""b".
        for (char c : alias) {
          if (c == '"') s += '"';
          s += c;
        }
        s += '"';
      }
    }
    s += " from " + TableName + where;
  }

  const bool orderBy = (flags & qfOrderBy) != 0;
  // With qfOrderBy the sql text is a sort list, so the fields still produce the conditions.
  // Without it, a non-empty sql is the condition and the fields add none of their own.
  if ((sql.empty() || orderBy) && !fields.empty()) {
    const char* joiner = (flags & qfOr) ? " or " : " and ";
    const bool neg = (flags & qfNot) != 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) s += joiner;
      s += ColumnSQL(fields[i]);
      const std::string& value = valueAt(i);
      if (flags & qfIn) {
        s += neg ? " not in (" : " in (";
        // Each list item gets its own question mark, three items giving "in (?,?,?)". An empty
        // list gives "in ()", which SQLite accepts as matching nothing, or everything when
        // negated.
        auto items = ParseSQLList(value);
        for (size_t k = 0; k < items.size(); ++k) {
          s += k ? ",?" : "?";
          q.Params.push_back(items[k]);
        }
        s += ")";
      } else if (flags & qfLike) {
        s += neg ? " not like ? escape '\\'" : " like ? escape '\\'";
        // The outer wildcards are added after escaping, so only they act as wildcards: 5% is bound
        // as %5\%%.
        q.Params.emplace_back("%" + EscapeLike(value) + "%");
      } else if (flags & qfTypedValues) {
        TSqlValue typed;
        if (TypedJsonValue(value, typed)) {
          s += neg ? " <> ?" : " = ?";
          q.Params.push_back(typed);
        } else if (!value.empty() && value[0] == '[') {
          // Array text is compared by like without wildcards, which means the whole text has to
          // match, with ASCII case ignored.
          s += neg ? " not like ? escape '\\'" : " like ? escape '\\'";
          q.Params.emplace_back(EscapeLike(value));
        } else {
          s += neg ? " <> ?" : " = ?";
          q.Params.emplace_back(value);
        }
      } else {
        s += neg ? " <> ?" : " = ?";
        q.Params.push_back(rowValue(fields[i], value));
      }
    }
  } else if (!sql.empty() && !orderBy) {
    std::string t = TrimCopy(sql);
    std::string low = LowerAscii(t.substr(0, 7));
    if ((flags & qfRawSQL) && low.rfind("select", 0) == 0) {
      s = t;  // a whole statement of the program's own
    } else if (fields.empty() && !(low.rfind("where", 0) == 0 || low.rfind("order", 0) == 0 ||
                                   low.rfind("limit", 0) == 0 || low.rfind("group", 0) == 0)) {
      // Without fields the head has no where yet, so a bare condition such as lang='A' receives
      // one, while text that opens with its own clause word is appended as it is.
      s += " where " + t;
    } else {
      s += " " + t;
    }
  }

  // The first id range test opens the where clause itself if nothing before it did; otherwise it
  // joins with and. FirstLocalID is the border: reference rows lie below it, customer rows start
  // at it.
  const char* connector = fields.empty() && (sql.empty() || orderBy) ? " where " : " and ";
  if (!fields.empty() || (!sql.empty() && !orderBy)) connector = " and ";
  if (flags & qfReferenceRows) {
    s += std::string(connector) + "id<?";
    q.Params.emplace_back(FirstLocalID);
    connector = " and ";
  }
  if (flags & qfCustomerRows) {
    s += std::string(connector) + "id>=?";
    q.Params.emplace_back(FirstLocalID);
  }

  if (orderBy && !TrimCopy(sql).empty()) {
    // The sort text is taken apart and rebuilt, never copied: "order by id desc" loses both
    // keywords, leaves the list id, and desc returns through the tail.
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
      // Names are split at commas, and one that is neither a row column nor a plain name is left
      // out. If none remain, no order clause is written.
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
      tail.replace(tail.find('%'), 1, order);
      if (flags & qfWinNoCase) tail.replace(tail.find("collate nocase"), 14, "collate WIN32NOCASE");
      s += tail;
    }
  }
  // An ordered query already carries its collation in the tail. The limit has to be the last
  // clause in SQLite, so it is added after everything else.
  if ((flags & qfNoCase) && !orderBy) s += " collate nocase";
  if (flags & qfLimit1) s += " limit 1";
  return q;
}

std::unique_ptr<TSQLUlvekTableDB> TBasicData::Select(const TTexts& fields, const std::string& sql, uint16_t flags,
                                                     const TTexts& columns, const TTexts& values) {
  if (!initialised_) return TSQLUlvekTableDB::CreateEmpty();
  // The table must exist before the statement runs. SQL errors are not caught here; callers such
  // as SelectInLanguage handle ESqlError themselves.
  EnsureTable();
  TBuiltQuery q = BuildSelect(fields, sql, flags, columns, values);
  return std::make_unique<TSQLUlvekTableDB>(this, flags, q.SQL, q.Params);
}

std::unique_ptr<TSQLUlvekTableDB> TBasicData::SelectByID(const TTexts& columns, uint16_t flags, int64_t id) {
  // A multi-language table holds one row per id and language, so this can find several rows for
  // one id.
  return Select({IsMultiLang() ? "rowid" : "id"}, "", flags, columns, {std::to_string(id)});
}

std::unique_ptr<TSQLUlvekTableDB> TBasicData::SelectIDs(const TTexts& fields, uint16_t flags, const TTexts& values) {
  return Select(fields, "", flags | qfIDsOnly, {}, values);
}

std::unique_ptr<TSQLUlvekTableDB> TBasicData::SelectByN(const TTexts& keys, const RawUTF8& language,
                                                        const RawUTF8& column) {
  // The keys travel as one list text, such as ('a','b'), which the qfIn branch splits again into
  // bound parameters. qfOrderBy marks the sql argument as sorting, not as a condition.
  std::string list = "(";
  for (size_t i = 0; i < keys.size(); ++i) list += (i ? "," : "") + QuoteSQLText(keys[i]);
  list += ")";
  return SelectInLanguage({"n"}, false, "", "", language, "order by n", qfOrderBy | qfIn, {column}, {list});
}

std::string TBasicData::ServerCondition(const TTexts& fields, const std::string& sql, uint16_t flags,
                                        const TTexts& values) const {
  // The request carries text only, so the conditions of BuildSelect are written here with literals
  // in place of parameters. Sort text is left out, because the order is applied when the answer is
  // queried locally.
  std::string cond;
  if (!sql.empty() && !(flags & qfOrderBy)) cond = RemoveWord(sql, "where");
  if (!(flags & qfRawSQL) && !fields.empty()) {
    const char* joiner = (flags & qfOr) ? " or " : " and ";
    const bool neg = (flags & qfNot) != 0;
    // Numbers, true and false go out unquoted; everything else, the word null included, is sent as
    // quoted text.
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
      // Index columns are not used here: unlike in ColumnSQL, a key mirrored in one is still sent
      // as a JsonGet expression.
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
  // The own table answers when the language is the current one or none is given. Otherwise a
  // matching external translator table is tried, and only then the server.
  if (forceLocal || language.empty() || !State || language == State->GetLanguage()) return local(this);
  if (!AllData) return local(this);
  if (Table == ldTranslator) {
    auto ext = AllData->GetShared(ldExtTranslator);
    if (ext && ext->LoadedLanguage == language) return local(ext.get());
  }
  // Failed tells the caller that no answer could be had, as opposed to an answer without rows.
  auto failed = [] {
    auto r = TSQLUlvekTableDB::CreateEmpty();
    r->Failed = true;
    return r;
  };
  // A schema passed in wins; otherwise the table's flag chooses index 1 for customer data and
  // index 0 for the rest.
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
    // The answer sits in the shared scratch table, where the same query is run again to apply
    // columns and order.
    result = scratch->Select(fields, sql, flags, columns, values);
  } catch (const ESqlError&) {
    result.reset();
  }
  // The scratch table is emptied after an ESqlError as well, so these rows do not mix with those
  // of the next request.
  scratch->DeleteAll();
  return result ? std::move(result) : failed();
}

}  // namespace ulvek
