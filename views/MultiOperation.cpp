/*
 * Holds the rules of a bulk change, copy, move or delete over the checked rows of a list, without
 * touching a window. A table number gives the list, the list gives the grid's keys and the columns
 * offered, and a column's type code and key give its editor. The user's input goes through
 * MultiEditValue, whose error has to be checked before the value is put into a request.
 * MultiRequestRefusal comes before MultiOperationBody, which checks nothing itself. The progress
 * functions keep their only state in the caller's counter.
 */
#include "views/MultiOperation.h"

#include <QCollator>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "data/base/ErrorKinds.h"
#include "data/numbers/DateUtils.h"
#include "data/text/JsonDepth.h"

namespace ulvek {

namespace {

using ojson = nlohmann::ordered_json;

struct TMultiPickTypeRule {
  std::string_view Key, Type;
};
constexpr TMultiPickTypeRule kMultiPickTypes[] = {
    {"h", "H"}, {"p", "P"}, {"expozice", "NPK"}, {"exp_limit", "PEL"}, {"stel", "STEL"}, {"oel", "OEL"},
};

// A whole number written by the user (blanks allowed around and between digit groups).
bool ReadMultiInteger(const QString& text, int64_t& value) {
  // Blanks and no-break spaces are dropped, so "12 500" reads as 12500. std::from_chars accepts no
  // leading plus, hence the skipped '+', and it must use up the whole text: "12a" stops at the
  // letter and is refused, as is a number beyond int64_t.
  QString t = text;
  t.remove(QLatin1Char(' '));
  t.remove(QChar(0x00A0));
  const std::string s = t.toStdString();
  if (s.empty()) return false;
  const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
  const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

// A decimal number in the user's format (the other decimal mark read too).
bool ReadMultiFloat(const QString& text, const TFormatSettings& format, double& value) {
  QString t = text;
  t.remove(QLatin1Char(' '));
  t.remove(QChar(0x00A0));
  if (format.DecimalSeparator != '.') t.replace(QLatin1Char(format.DecimalSeparator), QLatin1Char('.'));
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  if (t.isEmpty()) return false;
  bool ok = false;
  value = t.toDouble(&ok);
  return ok && std::isfinite(value);
}

// The picked keys as numbers where they are numbers; nothing picked: an empty array.
ojson PickedArray(const RawUTF8& picked) {
  ojson out = ojson::array();
  if (picked.empty()) return out;
  // Parsing without exceptions gives a discarded value for text that is no JSON. It is wrapped
  // like a single key and then fits no branch of the loop, so the result is an empty array.
  const ojson parsed = ParseJson<ojson>(picked, nullptr, false);
  const ojson list = parsed.is_array() ? parsed : ojson::array({parsed});
  for (const ojson& v : list) {
    if (v.is_number_integer() || v.is_number_unsigned()) {
      out.push_back(v);
    } else if (v.is_string()) {
      const std::string& s = v.get_ref<const std::string&>();
      int64_t n = 0;
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      // A text becomes a number only when the whole of it reads as an integer: "15" is sent as 15,
      // while "15a" stays a text.
      if (!s.empty() && ec == std::errc() && end == s.data() + s.size()) out.push_back(n);
      else if (!s.empty()) out.push_back(s);
    } else if (v.is_number_float()) {
      out.push_back(static_cast<int64_t>(v.get<double>()));
    }
  }
  return out;
}

// The picked language codes as one bare text ("CZ", or "CZ,EN" for several).
std::string PickedLanguageCode(const RawUTF8& picked) {
  const ojson parsed = ParseJson<ojson>(picked, nullptr, false);
  std::string out;
  auto add = [&out](const std::string& code) {
    if (code.empty()) return;
    if (!out.empty()) out += ',';
    out += code;
  };
  if (parsed.is_array()) {
    // A null entry adds nothing and an entry that is no text is added as its JSON text, so
    // ["CZ",null,"EN"] gives "CZ,EN".
    for (const ojson& v : parsed) add(v.is_string() ? v.get<std::string>() : v.is_null() ? std::string() : v.dump());
    return out;
  }
  if (parsed.is_string()) return parsed.get<std::string>();
  // not JSON: the text without its brackets and quotes
  for (char c : std::string(picked))
    if (c != '[' && c != ']' && c != '"') out += c;
  return out;
}

}  // namespace

std::string_view MultiOperationName(int operation) {
  switch (operation) {
    case moEdit: return "edit";
    case moDelete: return "delete";
    case moCopy: return "copy";
    case moMove: return "move";
    // The empty name is how MultiRequestRefusal recognises an unknown operation.
    default: return {};
  }
}

TMultiList MultiListOf(int table) {
  if (table >= ldtable0 && table <= ldtable49) return TMultiList::Register;
  if (table == ldEccs) return TMultiList::Eccs;
  if (table == ldAddon) return TMultiList::Addon;
  return TMultiList::Msds;
}

// ValueColumn is an index into Keys, so the two must change together: "poznamka" stands at 2 and
// "t" at 4. The add-on list has no such column, even for an edit.
TMultiGridColumns MultiGridColumns(TMultiList list, int operation) {
  const bool edit = operation == moEdit;
  switch (list) {
    case TMultiList::Register:
      return edit ? TMultiGridColumns{{"prod_id", "nazev_prod", "poznamka"}, 2}
                  : TMultiGridColumns{{"prod_id", "nazev_prod"}, -1};
    case TMultiList::Addon: return {{"description", "lng"}, -1};
    case TMultiList::Eccs:
      return edit ? TMultiGridColumns{{"e", "c", "i", "r", "t"}, 4} : TMultiGridColumns{{"e", "c", "i", "r"}, -1};
    case TMultiList::Msds:
      return edit ? TMultiGridColumns{{"nazev_prod", "producer_id", "msdsnote"}, 2}
                  : TMultiGridColumns{{"nazev_prod", "producer_id"}, -1};
  }
  return {};
}

std::string_view MultiColumnsDefinition(TMultiList list) {
  switch (list) {
    case TMultiList::Register: return "table";
    case TMultiList::Eccs: return "eccs";
    case TMultiList::Msds: return "msds";
    case TMultiList::Addon: return "addon";
  }
  return {};
}

const std::vector<std::string_view>& MultiExcludedKeys(TMultiList list) {
  // The lists are static because the function returns a reference, which has to stay valid after
  // the call.
  static const std::vector<std::string_view> registerKeys{"prod_id", "items"};
  static const std::vector<std::string_view> addonKeys{"fname", "atyp", "filetyp"};
  static const std::vector<std::string_view> msdsKeys{"items", "datum", "datum_expirace", "files"};
  static const std::vector<std::string_view> eccsKeys{"id", "t", "t2", "t3"};
  switch (list) {
    case TMultiList::Register: return registerKeys;
    case TMultiList::Addon: return addonKeys;
    case TMultiList::Msds: return msdsKeys;
    case TMultiList::Eccs: return eccsKeys;
  }
  return eccsKeys;
}

std::vector<TMultiColumnChoice> MultiColumnChoices(const TColumnsInfo& columns, TMultiList list) {
  const std::vector<std::string_view>& excluded = MultiExcludedKeys(list);
  const uint8_t calendar = ColumnTypeCode("cal");
  std::vector<TMultiColumnChoice> choices;
  for (size_t i = 0; i < columns.size(); ++i) {
    const TColumnInfo& c = columns[i];
    // The mask drops the top bit of the type code, so a calendar column is recognised whether or
    // not that bit is set.
    if ((c.TypeCode & 0x7F) == calendar || c.Caption.empty()) continue;
    if (std::find(excluded.begin(), excluded.end(), std::string_view(c.Key)) != excluded.end()) continue;
    // The column's index travels with the caption, because the sort below breaks the link between
    // position and column.
    choices.push_back({QString::fromUtf8(c.Caption.data(), static_cast<int>(c.Caption.size())), static_cast<int>(i)});
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // The sort is stable, so captions the collator holds equal, such as two that differ only in
  // case, stay in the order of the columns.
  std::stable_sort(choices.begin(), choices.end(),
                   [&collator](const TMultiColumnChoice& a, const TMultiColumnChoice& b) {
                     return collator.compare(a.Caption, b.Caption) < 0;
                   });
  return choices;
}

const std::vector<TMultiEditorRule>& MultiEditorRules() {
  static const std::vector<TMultiEditorRule> rules{
      {1, TMultiEditor::Text, true},           {2, TMultiEditor::Text, true},
      {3, TMultiEditor::Pick, true},           {4, TMultiEditor::Integer, false},
      {5, TMultiEditor::YesNo, false},         {6, TMultiEditor::Float, false},
      {7, TMultiEditor::ExtendedFloat, false}, {8, TMultiEditor::StateList, false},
      {9, TMultiEditor::Date, false},          {10, TMultiEditor::TextList, false},
      {11, TMultiEditor::IndexList, false},    {13, TMultiEditor::ExtendedFloatNegative, false},
  };
  return rules;
}

std::string_view MultiPickType(std::string_view key) {
  for (const TMultiPickTypeRule& r : kMultiPickTypes)
    if (r.Key == key) return r.Type;
  return {};
}

TMultiEditorSpec MultiEditorOf(uint8_t typeCode, std::string_view key, bool pickTableHasMarks) {
  TMultiEditorSpec spec;
  // the language of a row is picked from the languages, whatever its column type says
  if (key == "lng") {
    spec.Editor = TMultiEditor::Pick;
    spec.LanguageCode = true;
    return spec;
  }
  const uint8_t code = typeCode & 0x7F;
  // A code without a rule, such as 12, leaves the editor at None.
  for (const TMultiEditorRule& r : MultiEditorRules())
    if (r.TypeCode == code) {
      spec.Editor = r.Editor;
      // For a pick the caller's flag replaces the rule's own value; the other editors take theirs
      // from the rule.
      spec.ModeList = r.Editor == TMultiEditor::Pick ? pickTableHasMarks : r.ModeList;
    }
  spec.PickType = RawUTF8(MultiPickType(key));
  return spec;
}

// Gives either a value or an error, never both. A null Value alone is no refusal, since an emptied
// number field also gives null with Error 0, so callers have to test Error.
TMultiValue MultiEditValue(const TMultiValueInput& in) {
  TMultiValue out;
  switch (in.Editor) {
    case TMultiEditor::Text:
    case TMultiEditor::ExtendedFloat:
    case TMultiEditor::ExtendedFloatNegative: out.Value = in.Text.toStdString(); break;
    case TMultiEditor::Pick:
      if (in.LanguageCode) out.Value = PickedLanguageCode(in.Picked);
      else out.Value = PickedArray(in.Picked);
      break;
    case TMultiEditor::Integer: {
      int64_t n = 0;
      if (in.Text.trimmed().isEmpty()) out.Value = nullptr;
      else if (ReadMultiInteger(in.Text.trimmed(), n)) out.Value = n;
      else out.Error = Err_Invalid_number;
      break;
    }
    case TMultiEditor::Float: {
      double d = 0;
      if (in.Text.trimmed().isEmpty()) out.Value = nullptr;
      else if (ReadMultiFloat(in.Text.trimmed(), in.Format, d)) out.Value = d;
      else out.Error = Err_Invalid_number;
      break;
    }
    case TMultiEditor::YesNo:
    case TMultiEditor::StateList:
    case TMultiEditor::IndexList:
      // A negative index means that nothing is chosen. 0 is a real choice, the "no" of a yes/no
      // editor, and must pass.
      if (in.Index < 0) out.Error = Err_value_required;
      else out.Value = in.Index;
      break;
    case TMultiEditor::TextList:
      if (in.Index < 0) out.Error = Err_value_required;
      else out.Value = in.ListText.toStdString();
      break;
    case TMultiEditor::Date: {
      // a bulk change gives every row a date: an empty one is no value
      const QString t = in.Text.trimmed();
      if (t.isEmpty()) {
        out.Error = Err_value_required;
        break;
      }
      const std::string s = t.toStdString();
      const std::optional<QDate> date = ParseDateText(s, in.Format);
      if (!date || !date->isValid()) out.Error = Err_date;
      else out.Value = FormatDate(*date, in.Format).toStdString();
      break;
    }
    case TMultiEditor::None: out.Value = ""; break;
  }
  return out;
}

// The first check that fails decides: a copy with neither ids nor target reports Err_one_item.
// Only a move is refused when target and source are equal; a copy into its own source passes.
int MultiRequestRefusal(const TMultiRequest& r) {
  if (MultiOperationName(r.Operation).empty()) return Err_invalid_value;
  if (r.Ids.empty()) return Err_one_item;
  if (r.Operation == moCopy || r.Operation == moMove) {
    if (r.Target.empty()) return Err_value_required;
    if (r.Operation == moMove && r.Target == r.Source) return Err_file_move_item;
  }
  if (r.Operation == moEdit && r.Column.empty()) return Err_value_required;
  return 0;
}

// ordered_json keeps the order of insertion, so moving an assignment here changes the order of the
// members sent. A delete carries just operation, ss, source and id.
ojson MultiOperationBody(const TMultiRequest& r) {
  ojson body = ojson::object();
  body["operation"] = std::string(MultiOperationName(r.Operation));
  body["ss"] = r.Schema;
  body["source"] = r.Source;
  if (r.Operation == moEdit) {
    body["mode"] = r.Mode;
    body["column"] = r.Column;
    body["value"] = r.Value;
  } else if (r.Operation == moCopy || r.Operation == moMove) {
    // The target schema repeats the source schema, so a copy or a move stays within one customer
    // schema.
    body["ts"] = r.Schema;
    body["target"] = r.Target;
    body["addaou"] = r.AddWorkplaces ? 1 : 0;
    body["useaou"] = r.UseAmounts ? 1 : 0;
  }
  body["id"] = r.Ids;
  return body;
}

TMultiProgressStart MultiProgressStart(bool registerList) {
  return registerList ? TMultiProgressStart{10, 1000} : TMultiProgressStart{1, 3000};
}

// The caller keeps the counter between ticks and starts it from MultiProgressStart. For a register
// list 18 ticks post 10, 15 and so on to 95; the last of them leaves the counter at 100, and the
// next tick posts the finish and asks for the timer to stop.
TMultiProgressStep MultiProgressTick(int& counter, bool registerList) {
  TMultiProgressStep step;
  if (counter < 100) {
    step.Post = true;
    step.Kind = 1;
    step.Position = counter;
    counter += registerList ? 5 : 1;
    return step;
  }
  if (registerList) {
    step.Post = true;
    step.Kind = 2;
    step.Position = 100;
    step.Stop = true;
    return step;
  }
  // For other lists the tick that finds 100 posts nothing and only resets the counter, so the
  // window keeps showing 99 until the next tick posts 1.
  counter = 1;
  return step;
}

QString CapitalisedText(const QString& text) {
  if (text.isEmpty()) return text;
  return text.left(1).toUpper() + text.mid(1).toLower();
}

}  // namespace ulvek
