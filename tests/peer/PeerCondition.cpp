/*
 * Turns a textual condition on the rows table into an SQL expression plus the list of values to
 * bind to it. TLexer cuts the text into tokens one at a time, and TCompiler pulls them with one
 * token of lookahead, its methods calling each other by precedence and returning SQL fragments. A
 * literal never lands in the SQL: it becomes "?" and its value joins the parameter list, so values
 * must be bound in the order their placeholders appear. Malformed input ends in an ECondition,
 * never in a partial result.
 */
#include "tests/peer/PeerCondition.h"

#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

namespace ulvek::peer {
namespace {

constexpr size_t MaxConditionLength = 64 * 1024;
// Bounds the recursion: each "(" and each "not" goes one level down, so 32 nested levels pass and
// the 33rd throws.
constexpr int MaxDepth = 32;
// Counts bound parameters, so a jsonget key takes a place beside the literals.
constexpr size_t MaxValues = 10000;

enum class TTok { End, Name, Text, Number, Punct };

// Kind tells a keyword from a quoted text with the same letters: or is a Name, 'or' a Text. A
// default token means the end of input.
struct TToken {
  TTok Kind = TTok::End;
  std::string Text;  // a name in lower case; a text decoded; a number or punctuation as written
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The casts matter because the cctype functions are undefined for negative char values, which
// bytes above 127 can be.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class TLexer {
 public:
  explicit TLexer(std::string_view text) : s_(text) {}

  TToken Next() {
    while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
    TToken t;
    if (p_ >= s_.size()) return t;
    const char c = s_[p_];
    if (IsNameStart(c)) {
      const size_t b = p_;
      while (p_ < s_.size() && IsNameChar(s_[p_])) ++p_;
      t.Kind = TTok::Name;
      t.Text = Lower(s_.substr(b, p_ - b));
      return t;
    }
    if (c == '\'') {
      // apostrophes inside are doubled
      ++p_;
      t.Kind = TTok::Text;
      // Decodes while scanning: 'it''s' yields it's, and '' alone yields an empty text.
      for (;;) {
        if (p_ >= s_.size()) throw ECondition("unterminated text");
        if (s_[p_] == '\'') {
          if (p_ + 1 < s_.size() && s_[p_ + 1] == '\'') {
            t.Text += '\'';
            p_ += 2;
            continue;
          }
          ++p_;
          return t;
        }
        t.Text += s_[p_++];
      }
    }
    if (c == '"') {
      // a JSON string
      const size_t b = p_++;
      while (p_ < s_.size() && s_[p_] != '"') p_ += s_[p_] == '\\' ? 2 : 1;
      // An escape skips two characters, so a backslash at the very end moves p_ past the size;
      // this test must come before the substr below.
      if (p_ >= s_.size()) throw ECondition("unterminated text");
      ++p_;
      // Parsing without exceptions gives a discarded value on bad escapes, which is not a string
      // and so is refused next.
      const auto v = nlohmann::json::parse(s_.substr(b, p_ - b), nullptr, false);
      if (!v.is_string()) throw ECondition("bad text");
      t.Kind = TTok::Text;
      t.Text = v.get<std::string>();
      return t;
    }
    // A sign belongs to the number only when a digit follows directly; "- 5" and ".5" fail as
    // unexpected characters.
    if (IsDigit(c) || ((c == '-' || c == '+') && p_ + 1 < s_.size() && IsDigit(s_[p_ + 1]))) {
      const size_t b = p_++;
      while (p_ < s_.size() && IsDigit(s_[p_])) ++p_;
      if (p_ < s_.size() && s_[p_] == '.') {
        ++p_;
        while (p_ < s_.size() && IsDigit(s_[p_])) ++p_;
      }
      if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
        ++p_;
        if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
        if (p_ >= s_.size() || !IsDigit(s_[p_])) throw ECondition("bad number");
        while (p_ < s_.size() && IsDigit(s_[p_])) ++p_;
      }
      // Refuses "12abc" as a whole instead of splitting it into a number and a name.
      if (p_ < s_.size() && IsNameChar(s_[p_])) throw ECondition("bad number");
      t.Kind = TTok::Number;
      t.Text = std::string(s_.substr(b, p_ - b));
      return t;
    }
    static const char* const twoChar[] = {"<>", "!=", "<=", ">=", "=="};
    // Longer operators are tried first, otherwise "<=" would come out as "<" followed by "=".
    for (const char* op : twoChar) {
      if (s_.substr(p_, 2) == op) {
        p_ += 2;
        t.Kind = TTok::Punct;
        t.Text = op;
        return t;
      }
    }
    if (c == '(' || c == ')' || c == ',' || c == '=' || c == '<' || c == '>') {
      ++p_;
      t.Kind = TTok::Punct;
      t.Text = std::string(1, c);
      return t;
    }
    throw ECondition(std::string("unexpected character '") + c + "'");
  }

 private:
  std::string_view s_;
  size_t p_ = 0;
};

class TCompiler {
 public:
  // Loads the first token; from here on tok_ is the next token not yet consumed.
  explicit TCompiler(std::string_view text) : lex_(text) { Advance(); }

  // Meant for one call, as it moves the parameters out. An empty or blank condition gets no SQL
  // and no values; leftover tokens, as in "id=1 id=2", throw.
  TCondition Run() {
    TCondition c;
    if (tok_.Kind != TTok::End) c.Sql = OrTerm(0);
    if (tok_.Kind != TTok::End) throw ECondition("unexpected '" + tok_.Text + "'");
    c.Params = std::move(params_);
    return c;
  }

 private:
  void Advance() { tok_ = lex_.Next(); }
  bool IsName(const char* name) const { return tok_.Kind == TTok::Name && tok_.Text == name; }
  bool IsPunct(const char* p) const { return tok_.Kind == TTok::Punct && tok_.Text == p; }
  void ExpectName(const char* name) {
    if (!IsName(name)) throw ECondition(std::string("expected ") + name);
    Advance();
  }
  void ExpectPunct(const char* p) {
    if (!IsPunct(p)) throw ECondition(std::string("expected '") + p + "'");
    Advance();
  }

  // "or" binds loosest, then "and", then "not", as in SQL, so the fragments can be joined without
  // added parentheses.
  std::string OrTerm(int depth) {
    if (depth > MaxDepth) throw ECondition("nested too deeply");
    std::string sql = AndTerm(depth);
    while (IsName("or")) {
      Advance();
      sql += " or " + AndTerm(depth);
    }
    return sql;
  }

  std::string AndTerm(int depth) {
    std::string sql = NotTerm(depth);
    while (IsName("and")) {
      Advance();
      sql += " and " + NotTerm(depth);
    }
    return sql;
  }

  std::string NotTerm(int depth) {
    if (depth > MaxDepth) throw ECondition("nested too deeply");
    if (IsName("not")) {
      Advance();
      return "not " + NotTerm(depth + 1);
    }
    if (IsPunct("(")) {
      Advance();
      std::string inner = OrTerm(depth + 1);
      ExpectPunct(")");
      // The parentheses are written back, since "(a or b) and c" would group differently without
      // them.
      return "(" + inner + ")";
    }
    return Comparison();
  }

  // The operand's expression over the rows table.
  std::string Operand() {
    // Only the names listed here reach the SQL, in fixed spellings; the lexer has already lowered
    // their case.
    if (tok_.Kind != TTok::Name) throw ECondition("expected a column");
    const std::string name = tok_.Text;
    Advance();
    if (name == "id" || name == "rowid") return "id";
    if (name == "lastmodifieddate") return "lmd";
    if (name == "data" || name == "lang" || name == "state" || name == "indexchar" || name == "indexint") return name;
    if (name == "null") return "null";
    if (name == "jsonget") {
      ExpectPunct("(");
      ExpectName("data");
      ExpectPunct(",");
      if (tok_.Kind != TTok::Text) throw ECondition("expected a key");
      const std::string key = tok_.Text;
      if (key.empty()) throw ECondition("empty key");
      // Letters, digits and underscores keep the path to a single member; a dot or bracket would
      // address something deeper.
      for (char c : key)
        if (!IsNameChar(c)) throw ECondition("bad key");
      Advance();
      ExpectPunct(")");
      // Bound before the right side is read, so for jsonget(data,'cas')='x' the values are
      // "$.cas", then "x".
      Bind(std::string("$.") + key);
      return "json_extract(data,?)";
    }
    throw ECondition("unknown column " + name);
  }

  void Bind(TConditionValue v) {
    if (params_.size() >= MaxValues) throw ECondition("too many values");
    params_.push_back(std::move(v));
  }

  // A value, bound; its placeholder.
  std::string Value() {
    switch (tok_.Kind) {
      case TTok::Text: Bind(tok_.Text); break;
      case TTok::Number: {
        const std::string& n = tok_.Text;
        // from_chars accepts a leading minus but no plus.
        const char* b = n.data() + (n[0] == '+' ? 1 : 0);
        const char* e = n.data() + n.size();
        int64_t i = 0;
        // Whole numbers stay integers; one beyond int64, such as 9223372036854775808, falls
        // through and is bound as a double.
        if (n.find_first_of(".eE") == std::string::npos) {
          auto [end, ec] = std::from_chars(b, e, i);
          if (ec == std::errc() && end == e) {
            Bind(i);
            break;
          }
        }
        double d = 0;
        auto [end, ec] = std::from_chars(b, e, d);
        // Also refuses a number outside the range of double, such as 1e999.
        if (ec != std::errc() || end != e) throw ECondition("bad number");
        Bind(d);
        break;
      }
      case TTok::Name:
        if (tok_.Text == "true") Bind(int64_t(1));
        else if (tok_.Text == "false") Bind(int64_t(0));
        else if (tok_.Text == "null") Bind(std::monostate{});
        else throw ECondition("expected a value");
        break;
      default: throw ECondition("expected a value");
    }
    Advance();
    return "?";
  }

  // Consumes an optional "collate nocase" and tells whether it was there; any other collation
  // throws.
  bool Collation() {
    if (!IsName("collate")) return false;
    Advance();
    ExpectName("nocase");
    return true;
  }

  std::string Comparison() {
    const std::string operand = Operand();
    if (IsName("is")) {
      Advance();
      bool negated = false;
      if (IsName("not")) {
        negated = true;
        Advance();
      }
      ExpectName("null");
      return operand + (negated ? " is not null" : " is null");
    }
    bool negated = false;
    if (IsName("not")) {
      negated = true;
      Advance();
    }
    if (IsName("like")) {
      Advance();
      const std::string v = Value();
      Collation();  // "like" compares without regard to case already
      return operand + (negated ? " not like " : " like ") + v;
    }
    if (IsName("in")) {
      Advance();
      ExpectPunct("(");
      // At least one value is required, so "in ()" throws.
      std::string list = Value();
      while (IsPunct(",")) {
        Advance();
        list += "," + Value();
      }
      ExpectPunct(")");
      // The suffix follows the list in the condition but moves to the left operand, whose
      // collation SQLite uses for "in": lang in ('a','B') collate nocase becomes lang collate
      // nocase in (?,?).
      const std::string lhs = Collation() ? operand + " collate nocase" : operand;
      return lhs + (negated ? " not in (" : " in (") + list + ")";
    }
    // "not" after an operand fits only "like" and "in"; "id not = 1" ends here.
    if (negated) throw ECondition("expected like or in");
    static const char* const ops[] = {"=", "==", "<>", "!=", "<", "<=", ">", ">="};
    for (const char* op : ops) {
      if (!IsPunct(op)) continue;
      Advance();
      const std::string v = Value();
      const std::string lhs = Collation() ? operand + " collate nocase" : operand;
      return lhs + " " + op + " " + v;
    }
    throw ECondition("expected a comparison");
  }

  TLexer lex_;
  TToken tok_;
  std::vector<TConditionValue> params_;
};

}  // namespace

// The length is checked in bytes before any token is read.
TCondition CompileCondition(std::string_view text) {
  if (text.size() > MaxConditionLength) throw ECondition("condition too long");
  return TCompiler(text).Run();
}

}  // namespace ulvek::peer
