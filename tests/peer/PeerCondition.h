#pragma once
// The condition of a "requestdata" request, as the stand-in server reads it.
// The client sends a small SQL-like text ("JsonGet(data,'n') = 'H225'",
// "rowid in (1,2) and lang = 'CZ'" ...). The stand-in never pastes that text
// into a statement: it reads it with a grammar of its own and writes a new
// condition over its rows table from fixed pieces, every value a bound
// parameter. Whatever lies outside the grammar is refused.
//
//   condition := [or-term]                      (empty: every row)
//   or-term   := and-term ("or" and-term)*
//   and-term  := not-term ("and" not-term)*
//   not-term  := "not" not-term | "(" or-term ")" | comparison
//   comparison:= operand ( ("=" | "==" | "<>" | "!=" | "<" | "<=" | ">" | ">=") value [collation]
//                        | ["not"] "like" value [collation]
//                        | ["not"] "in" "(" value ("," value)* ")" [collation]
//                        | "is" ["not"] "null" )
//   operand   := id | rowid | data | lang | state | lastmodifieddate | indexchar | indexint
//              | JsonGet "(" data "," 'key' ")" | null
//   value     := 'text' (apostrophes doubled) | "text" (a JSON string) | number | true | false | null
//   collation := "collate" "nocase"
//
// Keywords and column names in any case; a key of JsonGet is letters, digits
// and "_" only.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ulvek::peer {

class ECondition : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TConditionValue = std::variant<std::monostate, int64_t, double, std::string>;

struct TCondition {
  std::string Sql;                      // over the columns of the rows table; "?" for each parameter
  std::vector<TConditionValue> Params;  // in the order of the "?"
};

// Throws ECondition for a text outside the grammar (or longer than 64 KiB,
// nested deeper than 32, with more than 10,000 values).
TCondition CompileCondition(std::string_view text);

}  // namespace ulvek::peer
