/*
 * Implements the formats and functions that report templates can call by name, and binds them to a
 * report. Each one has an Evaluate that receives the template's parameters, checks their count and
 * types, and mostly answers unusable input with an empty value, a default or the input itself; a
 * few malformed calls throw instead. Lists arrive as JSON text, so the helpers at the top turn
 * template values into text, integers and parsed arrays for several functions. The registration
 * code at the end wraps an evaluator in a callable and stores it in the report under a name, which
 * has to happen before a template using that name is evaluated.
 */
#include "reports/ReportUserFunctions.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/TableRegistry.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextUtils.h"
#include "hazard/SentenceTexts.h"
#include "platform/Rounding.h"
#include "server/DataKeys.h"

namespace ulvek {

namespace {

QString TextOf(const TTemplateValue& v) { return TemplateValueText(v); }
std::string Utf8Of(const TTemplateValue& v) { return TemplateValueText(v).toStdString(); }
TTemplateValue Text(const QString& s) { return TTemplateValue::FromText(s); }
TTemplateValue Text(const std::string& s) { return TTemplateValue::FromText(QString::fromStdString(s)); }

// A JSON element as text: a string as it is, anything else as JSON.
std::string ElementText(const nlohmann::ordered_json& e) { return e.is_string() ? e.get<std::string>() : e.dump(); }

// A JSON text, or such a text in Base64 (decoded first when it is valid Base64).
std::string MaybeBase64(const std::string& text) {
  // Base64 is tried first because JSON arrays and objects cannot be mistaken for it: brackets,
  // braces and quotes lie outside its alphabet, so strict decoding fails and the text comes back
  // untouched. A bare word such as abcd does decode, so this suits only callers that expect an
  // array or object.
  const QByteArray raw = QByteArray::fromStdString(text).trimmed();
  if (raw.isEmpty()) return text;
  auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
  if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.isEmpty()) return text;
  return decoded.decoded.toStdString();
}

// Parse errors show up as a discarded value, not as an exception. The output is overwritten even
// when the result is false, so callers must not rely on its earlier content.
bool ParseArray(const std::string& text, nlohmann::ordered_json& out) {
  out = ParseJson<nlohmann::ordered_json>(text, nullptr, false);
  return !out.is_discarded() && out.is_array();
}

// The format a partial format starts from. For a range it is that of the top left cell, which then
// stands for the whole range; without a sheet it is the workbook's default, and without a workbook
// a plain default-constructed one.
TCellFormat CellFormatOf(const TFormatTarget& t) {
  if (!t.Workbook) return {};
  if (!t.Sheet) return t.Workbook->DefaultFormat();
  return t.Workbook->Format(t.Sheet->CellFormat(t.Range.Top, t.Range.Left));
}

// Member look-up without regard to case (the label font's "name" and "Size").
const nlohmann::ordered_json* MemberNoCase(const nlohmann::ordered_json& obj, const char* name) {
  // Members are visited in document order, so the first of several names differing only in case
  // wins. The pointer refers into obj and is valid only while obj lives unchanged.
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (QString::fromStdString(it.key()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return &it.value();
  return nullptr;
}

bool IsKey(const QString& s) {
  static const QRegularExpression key(QStringLiteral("^[A-Za-z0-9_]+$"));
  return key.match(s).hasMatch();
}

// A number parameter or a text holding an integer.
bool IntegerOf(const TTemplateValue& v, int64_t& out) {
  // On false the output is left unset, so callers test the result before reading it.
  if (v.IsNumber()) {
    out = RoundHalfEven(v.Number);
    return true;
  }
  if (!v.IsText()) return false;
  const std::string t = v.Text.trimmed().toStdString();
  if (t.empty()) return false;
  // A minus sign counts only in first place, so -12 passes while 2024-05-01 and 1.5 are refused.
  // The date function relies on this to tell a timestamp from a written date.
  for (size_t i = 0; i < t.size(); ++i)
    if (!(std::isdigit(static_cast<unsigned char>(t[i])) || (i == 0 && t[i] == '-'))) return false;
  // The digits may still not form a usable number, as with a lone minus sign; the fallback is then
  // -1 although the function returns true. That is why the date function treats -1 as no
  // timestamp.
  out = TextToInt64Def(t, -1);
  return true;
}

}  // namespace

// --- formats ---

TPartialFormat TFontFormat::Evaluate(const TFormatTarget& target, const TTemplateValues& params) const {
  // A wrong parameter count is an error in the template and throws, whereas an unusable font text
  // gives a partial format with no parts set by this code, so the cell keeps its look.
  if (params.size() != 1) throw std::runtime_error("Bad parameter count in call to TFontFormat() user-defined format");
  TPartialFormat r;
  if (!params[0].IsText() || params[0].Text.isEmpty()) return r;
  const auto font = ParseJson<nlohmann::ordered_json>(params[0].Text.toStdString(), nullptr, false);
  if (font.is_discarded() || !font.is_object()) return r;
  const auto* name = MemberNoCase(font, "name");
  const auto* size = MemberNoCase(font, "Size");
  // The size is mandatory and must be a positive number; the name is optional.
  if (!size || !size->is_number()) return r;
  const double points = size->get<double>();
  if (points <= 0) return r;
  r.Format = target.Workbook ? target.Workbook->DefaultFormat() : TCellFormat{};
  if (name && name->is_string()) r.Format.Font.Name = QString::fromStdString(name->get<std::string>());
  // The model keeps sizes in points (the file's twentieths are the writer's business).
  r.Format.Font.Size = points;
  // Both parts are claimed even when the JSON names no font. In that case the family applied is
  // the one of the workbook's default format, not the one the cell had.
  r.Parts = fpFontFamily | fpFontSize;
  return r;
}

// Changes the size relative to the cell's present font: a cell at 10 points with parameter -2 ends
// at 8. It starts from the cell's own format for that reason, unlike the font format above, which
// starts from the workbook default.
TPartialFormat TFontResizeFormat::Evaluate(const TFormatTarget& target, const TTemplateValues& params) const {
  if (params.empty())
    throw std::runtime_error("Bad parameter count in call to TFontResizeFormat() user-defined format");
  TPartialFormat r;
  if (!params[0].IsNumber()) return r;
  const int64_t delta = RoundHalfEven(params[0].Number);
  r.Format = CellFormatOf(target);
  r.Format.Font.Size += double(delta * 20) / 20.0;
  r.Parts = fpFontSize;
  // Only the presence of a second parameter matters; its value is not read. Wrapping then follows
  // the size change: on for a non-zero delta, off for zero.
  if (params.size() >= 2) {
    r.Format.Alignment.WrapText = delta != 0;
    r.Parts |= fpTextWrap;
  }
  return r;
}

// Builds a number format with a fixed count of decimals: 2 gives 0.00, and 45 is cut to 30 zeros.
// A count of zero or less claims no part, so the existing number format stays.
TPartialFormat TNumericFormat::Evaluate(const TFormatTarget& target, const TTemplateValues& params) const {
  TPartialFormat r;
  if (params.empty()) return r;
  int64_t count = 0;
  if (params[0].IsNumber()) count = RoundHalfEven(params[0].Number);
  else count = std::max<int64_t>(0, TextToInt(TextOf(params[0]).trimmed().toStdString()));
  if (count <= 0) return r;
  count = std::min<int64_t>(count, 30);  // the spreadsheet shows at most 30 decimals
  r.Format = CellFormatOf(target);
  r.Format.NumberFormat = NumberFormatFromCode(QStringLiteral("0.") + QString(int(count), '0'));
  r.Parts = fpNumericFormat;
  return r;
}

// --- functions ---

TTemplateValue TReportLocalizeFunction::Evaluate(const TTemplateValues& params) const {
  // With one parameter the text is returned unchanged, with two the whole text is converted, and
  // with three only those pieces between br tags that contain the marker.
  if (params.empty()) return Text(QString());
  QString value = TextOf(params[0]);
  if (params.size() < 2) return Text(value);
  const std::string language = text_.LanguageOr(Utf8Of(params[1]));
  const bool english = UsesEnglishFormat(language);
  // The swap touches each point or comma in the string, not just those inside numbers. The marker
  // parameter exists to keep it away from other text.
  auto convert = [&](QString s) {
    if (english) s.replace(',', '.');
    else s.replace('.', ',');
    return s;
  };
  if (params.size() < 3) return Text(convert(value));
  const QString marker = TextOf(params[2]).toLower();
  QStringList parts = value.split(QStringLiteral("<br>"));
  // Both sides are lower-cased for the comparison. For a non-English format and marker KG, "1.5
  // kg<br>Ver. 2" becomes "1,5 kg<br>Ver. 2". An empty marker is contained in each piece and so
  // converts them all.
  for (auto& p : parts)
    if (p.toLower().contains(marker)) p = convert(p);
  return Text(parts.join(QStringLiteral("<br>")));
}

TTemplateValue TReportLocalizeDateFunction::Evaluate(const TTemplateValues& params) const {
  // Tries three readings in turn: milliseconds since 1970, a date in the run's own formats, then
  // year-month-day. If none gives a real date the input text is returned as it came, so a report
  // shows the raw value instead of a blank.
  if (params.empty()) return Text(QString());
  const QString value = TextOf(params[0]);
  if (params.size() < 2) return Text(value);
  const std::string language = Utf8Of(params[1]);
  int64_t ms = 0;
  // The integer test comes first, so a text of digits only is read as a timestamp and not as a
  // compact date. For example 86400000 is 2 January 1970, taken in UTC so that the machine's time
  // zone cannot shift the day.
  if (IntegerOf(TTemplateValue::FromText(value), ms) && ms != -1) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    if (!when.isValid() || when.date() == ZeroDate()) return Text(value);
    return Text(DateTimeToLangText(language, when, text_));
  }
  std::optional<QDate> date = ParseDateText(value.toStdString(), text_.Formats);
  if (!date) {
    // The fixed second format is tried only after the configured one has failed, so an ambiguous
    // text is read the way the report's settings say.
    TFormatSettings second;
    second.ShortDateFormat = "yyyy-MM-dd";
    second.DateSeparator = '-';
    date = ParseDateText(value.toStdString(), second);
  }
  if (!date || !date->isValid() || *date == ZeroDate()) return Text(value);
  return Text(DateToLangText(language, *date, text_));
}

TTemplateValue TReportInListFunction::Evaluate(const TTemplateValues& params) const {
  if (params.size() < 2) return TTemplateValue::FromBoolean(false);
  const std::string list = Utf8Of(params[1]);
  // The bracket must be the very first character; a list with leading blanks counts as no list.
  if (list.size() < 2 || list[0] != '[') return TTemplateValue::FromBoolean(false);
  nlohmann::ordered_json array;
  if (!ParseArray(list, array)) return TTemplateValue::FromBoolean(false);
  const std::string value = Utf8Of(params[0]);
  // Elements are compared as text, so the value 1 is found both in [1,2] and in ["1","2"]. The
  // comparison is exact, including case.
  for (const auto& e : array)
    if (ElementText(e) == value) return TTemplateValue::FromBoolean(true);
  return TTemplateValue::FromBoolean(false);
}

TTemplateValue TReportOfListFunction::Evaluate(const TTemplateValues& params) const {
  if (params.size() < 2) return Text(QString());
  // Exactly four parameters select the mapping form: keys, look-up list, texts and separator. Keys
  // [2,1] with look-up [1,2], texts ["a","b"] and separator / give b/a, in the order of the keys.
  if (params.size() == 4) {
    nlohmann::ordered_json keys, lookup, texts;
    if (!ParseArray(Utf8Of(params[0]), keys) || !ParseArray(Utf8Of(params[1]), lookup) ||
        !ParseArray(Utf8Of(params[2]), texts))
      return Text(QString());
    const std::string separator = Utf8Of(params[3]);
    std::string out;
    bool first = true;
    for (const auto& k : keys) {
      for (size_t i = 0; i < lookup.size(); ++i) {
        // This compares JSON values, not their text, so the number 1 does not match the string
        // "1".
        if (lookup[i] != k) continue;
        if (i < texts.size()) {
          if (!first) out += separator;
          out += ElementText(texts[i]);
          first = false;
        }
        // Only the first match of a key is used, even when it has no text at its position. A key
        // without a match or text adds neither text nor separator.
        break;
      }
    }
    return Text(out);
  }
  // index, list [, default or "index"]
  TTemplateValue result = Text(QString());
  // In the index form the third parameter is what to return when the position is not in the list.
  // The word index changes the answer itself: the position when it exists, otherwise -1.
  bool askIndex = false;
  if (params.size() >= 3) {
    const TTemplateValue& d = params[2];
    if (d.IsNumber()) result = Text(QString::number(RoundHalfEven(d.Number)));
    else if (d.IsEmpty()) result = Text(QString());
    else if (TextOf(d) == QLatin1String("index")) askIndex = true, result = TTemplateValue::FromNumber(-1);
    else result = Text(TextOf(d));
  }
  int64_t index = -1;
  if (params[0].IsNumber()) index = RoundHalfEven(params[0].Number);
  else index = TextToInt(TextOf(params[0]).trimmed().toStdString());
  // An index of -1 means nothing selected and returns the default before the list is even parsed.
  if (index == -1) return result;
  nlohmann::ordered_json list;
  if (!ParseArray(MaybeBase64(Utf8Of(params[1])), list)) return result;
  // Positions count from zero. The sign is tested first because a negative index cast to size_t
  // would become a huge number.
  if (index < 0 || size_t(index) >= list.size()) return result;
  if (askIndex) return TTemplateValue::FromNumber(double(index));
  return Text(ElementText(list[size_t(index)]));
}

TTemplateValue TReportOfSimpleListFunction::Evaluate(const TTemplateValues& params) const {
  if (params.size() != 3 || !params[0].IsNumber()) return Text(QString());
  const int64_t index = RoundHalfEven(params[0].Number);
  const std::string text = Utf8Of(params[1]);
  const std::string separator = Utf8Of(params[2]);
  // Both values are checked before use: an empty separator offers nothing to split at, and a
  // negative index would turn into a huge one in the cast below.
  if (separator.empty() || index < 0) return Text(QString());
  const TRawUTF8Array parts = SplitAtSeparator(text, separator);
  if (size_t(index) >= parts.size()) return Text(QString());
  return Text(parts[size_t(index)]);
}

// Reads conditions from left to right, cutting each matched piece off the front of the rest. KIND
// = 'it''s' AND N >= 2 gives a text condition with the value it's and a number condition with 2.
// On failure the output still holds the conditions read so far, so it is usable only when the
// result is true.
bool ParseLookupCondition(const QString& text, std::vector<TLookupCondition>& out, QString* error) {
  static const QRegularExpression one(
      QStringLiteral("^\\s*([A-Za-z0-9_]+)\\s*(<=|>=|<>|=|<|>)\\s*('(?:[^']|'')*'|-?[0-9]+(?:\\.[0-9]+)?)\\s*"));
  static const QRegularExpression joiner(QStringLiteral("^\\s*AND\\b"), QRegularExpression::CaseInsensitiveOption);
  out.clear();
  QString rest = text;
  for (;;) {
    const auto m = one.match(rest);
    if (!m.hasMatch()) {
      if (error) *error = QStringLiteral("the condition must read key op value joined by AND: \"%1\"").arg(text);
      return false;
    }
    TLookupCondition c;
    c.Field = m.captured(1);
    c.Op = m.captured(2);
    const QString v = m.captured(3);
    if (v.startsWith('\'')) {
      // The outer quotes go first, then each doubled quote inside becomes a single one.
      c.Text = v.mid(1, v.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    } else {
      c.IsNumber = true;
      TemplateTextToNumber(v, c.Number);
    }
    out.push_back(c);
    rest = rest.mid(m.capturedLength());
    // Success is possible only directly after a complete condition. A trailing AND goes round the
    // loop once more, finds no condition and fails.
    if (rest.trimmed().isEmpty()) return true;
    const auto j = joiner.match(rest);
    if (!j.hasMatch()) {
      if (error) *error = QStringLiteral("the condition must read key op value joined by AND: \"%1\"").arg(text);
      return false;
    }
    rest = rest.mid(j.capturedLength());
  }
}

namespace {

// The kind of the literal decides the comparison, not the type of the column. A number literal
// compares numerically, so 10 is above 9; a quoted one compares bytes, so '10' is below '9'.
bool ConditionHolds(const TLookupCondition& c, const TSQLUlvekTableDB& rows, int row, int col) {
  int cmp;
  if (c.IsNumber) {
    // A null or non-numeric cell fails a number condition whatever the operator, so it does not
    // pass <> either.
    if (rows.IsNull(row, col)) return false;
    double x = 0;
    if (!TemplateTextToNumber(QString::fromUtf8(rows.GetU(row, col)), x)) return false;
    cmp = x < c.Number ? -1 : x > c.Number ? 1 : 0;
  } else {
    const std::string_view a = rows.GetU(row, col);
    const std::string b = c.Text.toStdString();
    cmp = a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
  }
  if (c.Op == QLatin1String("=")) return cmp == 0;
  if (c.Op == QLatin1String("<>")) return cmp != 0;
  if (c.Op == QLatin1String("<")) return cmp < 0;
  if (c.Op == QLatin1String(">")) return cmp > 0;
  if (c.Op == QLatin1String("<=")) return cmp <= 0;
  // The parser accepts six operators and five are handled above, so what remains here is >=.
  return cmp >= 0;
}

}  // namespace

// Looks up the rows of a table whose key field equals the first parameter and joins the wanted
// fields into one text. Missing or unusable parameters give an empty text, but a malformed field
// name or condition throws, so that a mistake in the template is noticed.
TTemplateValue TReportOfLDListFunction::Evaluate(const TTemplateValues& params) const {
  const TTemplateValue empty = Text(QString());
  if (params.size() < 4) return empty;
  // Fields: a JSON array of plain keys.
  if (!params[3].IsText() || params[3].Text.trimmed().isEmpty()) return empty;
  nlohmann::ordered_json fieldList;
  if (!ParseArray(Utf8Of(params[3]), fieldList) || fieldList.empty()) return empty;
  TTexts fields;
  for (const auto& f : fieldList) {
    const QString name = QString::fromStdString(ElementText(f));
    if (!IsKey(name))
      throw std::runtime_error(("OfLDList: \"" + name.toStdString() + "\" is not a field name").c_str());
    fields.push_back(name.toStdString());
  }
  const QString keyField = TextOf(params[1]).trimmed();
  if (!params[1].IsText() || keyField.isEmpty()) return empty;
  if (!IsKey(keyField))
    throw std::runtime_error(("OfLDList: \"" + keyField.toStdString() + "\" is not a field name").c_str());
  // The table: an id of the registry or a member name such as "ldEccs".
  LoadData table = ldNone;
  int64_t id;
  // A text of digits is taken as an id and is not tried as a name. An id without a registered name
  // leaves the table at ldNone, which ends the call.
  if (IntegerOf(params[2], id)) {
    if (id > 0 && !LoadDataName(int(id)).empty()) table = static_cast<LoadData>(id);
  } else if (params[2].IsText()) {
    table = LoadDataByName(params[2].Text.trimmed().toStdString());
  }
  if (table == ldNone) return empty;
  // Only these exact counts read the further parameters.
  std::string language, schema;
  std::vector<TLookupCondition> conditions;
  if (params.size() == 5) language = Utf8Of(params[4]);
  // With six parameters the fifth is not read, so the language stays empty; with seven neither the
  // language nor the condition is read.
  if (params.size() == 6) {
    QString error;
    if (!ParseLookupCondition(TextOf(params[5]), conditions, &error))
      throw std::runtime_error(("OfLDList: " + error.toStdString()).c_str());
  }
  if (params.size() == 7) {
    if (Utf8Of(params[6]) == "0") {
      schema = "ulvek";
    } else if (auto ds = RegistryDataSet(table)) {
      schema = ds->GetSchema(1);
    }
  }
  // The condition fields are selected along with the wanted ones because filtering happens here,
  // on the returned rows, and not in the query.
  TTexts columns = fields;
  for (const auto& c : conditions) columns.push_back(c.Field.toStdString());
  uint16_t flags = 0;
  std::string key;
  if (params[0].IsNumber()) {
    // A numeric key is passed on as number text together with the typed-values flag; a text key
    // goes without the flag.
    flags = qfTypedValues;
    key = TemplateNumberText(params[0].Number).toStdString();
  } else {
    key = Utf8Of(params[0]);
  }
  auto rows = QuietSelectInLanguage(table, {keyField.toStdString()}, flags, columns, {key}, language, schema);
  if (!rows) return empty;
  // Column positions are looked up once by name, ahead of the row loop. A negative position marks
  // a column the result does not have.
  std::vector<int> fieldCols, conditionCols;
  for (const auto& f : fields) fieldCols.push_back(rows->FieldIndex(f));
  for (const auto& c : conditions) conditionCols.push_back(rows->FieldIndex(c.Field.toStdString()));
  std::string out;
  bool first = true;
  // Row 0 of a result holds the column names.
  for (int r = 1; r <= rows->RowCount(); ++r) {
    bool keep = true;
    // A condition on a column missing from the result rejects the row; it is not skipped.
    for (size_t i = 0; i < conditions.size() && keep; ++i)
      keep = conditionCols[i] >= 0 && ConditionHolds(conditions[i], *rows, r, conditionCols[i]);
    if (!keep) continue;
    // Rows and fields run together in one flat list: two rows with fields A and B give a1, b1, a2,
    // b2. A missing column still takes its place as an empty entry, which keeps the positions
    // regular.
    for (int col : fieldCols) {
      if (!first) out += ", ";
      first = false;
      if (col >= 0) out += std::string(rows->GetU(r, col));
    }
  }
  return Text(out);
}

TTemplateValue TReportReportDefFunction::Evaluate(const TTemplateValues& params) const {
  if (params.size() < 2) return Text(QString());
  return Text(GetReportDefText(Utf8Of(params[0]), Utf8Of(params[1])));
}

// Turns a percentage into a column width tag. A percentage of 50 gives width 50, or 69 when the
// second parameter is non-zero (50 * 1.38); -1 yields no tag at all, and too few parameters give
// the full width of 100.
TTemplateValue TReportPercentToWidthFunction::Evaluate(const TTemplateValues& params) const {
  const QString tag = QStringLiteral("<#column width(%1)>");
  if (params.size() < 2) return Text(tag.arg(100));
  double percent, landscape;
  if (!TemplateValueNumber(params[0], percent) || !TemplateValueNumber(params[1], landscape)) return {};
  if (RoundHalfEven(percent) == -1) return Text(QString());
  const int64_t width = RoundHalfEven(landscape) != 0 ? RoundHalfEven(percent * 1.38) : RoundHalfEven(percent);
  return Text(tag.arg(width));
}

TTemplateValue TReportJSONValueFunction::Evaluate(const TTemplateValues& params) const {
  if (params.size() < 2) return {};
  TTemplateValue result = Text(QString());
  // The third parameter is the default for each failed look-up below. A number stays a number, so
  // a template can go on calculating with it.
  if (params.size() >= 3) {
    const TTemplateValue& d = params[2];
    if (d.IsNumber()) result = d;
    else if (!d.IsEmpty()) result = Text(TextOf(d));
  }
  const std::string json = MaybeBase64(Utf8Of(params[0]));
  const QString path = TextOf(params[1]);
  if (IsJSONEmpty(json) || path.isEmpty()) return result;
  const auto doc = ParseJson<nlohmann::ordered_json>(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return result;
  const nlohmann::ordered_json* value = nullptr;
  const QStringList parts = path.split('.');
  // A dot in the path means one step into a nested object. Only the first two parts are used, and
  // a top-level member whose own name contains a dot is not found.
  if (parts.size() >= 2) {
    auto outer = doc.find(parts[0].toStdString());
    if (outer != doc.end() && outer->is_object()) {
      auto inner = outer->find(parts[1].toStdString());
      // The pointer refers into doc, which therefore has to stay alive until the value has been
      // converted below.
      if (inner != outer->end()) value = &*inner;
    }
  } else {
    auto it = doc.find(path.toStdString());
    if (it != doc.end()) value = &*it;
  }
  if (!value || IsJSONVariantEmpty(*value)) return result;
  if (value->is_string()) return Text(value->get<std::string>());
  if (value->is_array() || value->is_object()) return Text(value->dump());
  // Templates get truth values as 1 and 0 here, so they can be used in arithmetic.
  if (value->is_boolean()) return TTemplateValue::FromNumber(value->get<bool>() ? 1 : 0);
  if (value->is_number()) return TTemplateValue::FromNumber(value->get<double>());
  return TTemplateValue::FromNumber(0);
}

TTemplateValue TReportUpperCaseFunction::Evaluate(const TTemplateValues& params) const {
  if (params.empty() || !params[0].IsText()) return Text(QString());
  return Text(params[0].Text.toUpper());
}

TTemplateValue TReportNumericFunction::Evaluate(const TTemplateValues& params) const {
  if (params.empty()) return Text(QString());
  // Text that is not a number falls back to 0, so from here on it is treated just like a real
  // zero: shown as empty text, or as 0 when the second parameter equals 1.
  const double v = StringToFloatDef(TextOf(params[0]).trimmed(), 0);
  if (v != 0) return TTemplateValue::FromNumber(v);
  if (params.size() >= 2) {
    double one;
    if (TemplateValueNumber(params[1], one) && !params[1].IsEmpty() && one == 1) return TTemplateValue::FromNumber(0);
  }
  return Text(QString());
}

TTemplateValue TReportTrimFunction::Evaluate(const TTemplateValues& params) const {
  if (params.size() < 2) return Text(QString());
  try {
    std::string text = TrimPattern(Utf8Of(params[0]), Utf8Of(params[1]), 2);
    if (params.size() >= 4) {
      const std::string find = Utf8Of(params[2]);
      const std::string replace = Utf8Of(params[3]);
      // Replacement is repeated because one pass can create new matches: replacing aa by a turns
      // aaaa into aa and then into a. The limit of 11 rounds ends the loop when the replacement
      // itself contains the searched text. An empty search text is excluded, since it would match
      // everywhere without moving forward.
      for (int round = 0; round < 11 && !find.empty(); ++round) {
        if (text.find(find) == std::string::npos) break;
        std::string next;
        size_t at = 0;
        // Within one round the search resumes behind the last hit in the old text, so inserted
        // text is not examined until the next round.
        for (size_t hit; (hit = text.find(find, at)) != std::string::npos; at = hit + find.size())
          next += text.substr(at, hit - at) + replace;
        next += text.substr(at);
        text = std::move(next);
      }
    }
    return Text(text);
  } catch (const std::exception&) {
    // An exception becomes the value true here and does not reach the report.
    return TTemplateValue::FromBoolean(true);
  }
}

// --- registration ---

namespace {

// The evaluator is captured by value, so the callable keeps its own copy and the temporary passed
// at registration may go away.
template <class F>
TTemplateFunction Function(F f) {
  return [f](const TTemplateValues& p) { return f.Evaluate(p); };
}
template <class F>
TTemplateFormat Format(F f) {
  return [f](const TFormatTarget& t, const TTemplateValues& p) { return f.Evaluate(t, p); };
}

}  // namespace

// Binds these four under fixed names, without going through the name matching below.
void RegisterRunFunctions(TTemplateReport& report, const TTextContext& text) {
  report.SetUserFunction(QStringLiteral("localize"), Function(TReportLocalizeFunction(text)));
  report.SetUserFunction(QStringLiteral("localizedate"), Function(TReportLocalizeDateFunction(text)));
  report.SetUserFunction(QStringLiteral("OfLDList"), Function(TReportOfLDListFunction()));
  report.SetUserFunction(QStringLiteral("RD"), Function(TReportReportDefFunction()));
}

// The name is matched without regard to case but registered in the spelling given. An unknown name
// registers nothing and returns false, leaving the caller to decide what to do.
bool RegisterReportFunction(TTemplateReport& report, const QString& name, const TTextContext& text) {
  const QString n = name.toLower();
  if (n == QLatin1String("fontformat")) report.SetUserFormat(name, Format(TFontFormat()));
  else if (n == QLatin1String("fontresize")) report.SetUserFormat(name, Format(TFontResizeFormat()));
  else if (n == QLatin1String("numericformat")) report.SetUserFormat(name, Format(TNumericFormat()));
  else if (n == QLatin1String("localize")) report.SetUserFunction(name, Function(TReportLocalizeFunction(text)));
  else if (n == QLatin1String("localizedate"))
    report.SetUserFunction(name, Function(TReportLocalizeDateFunction(text)));
  else if (n == QLatin1String("inlist")) report.SetUserFunction(name, Function(TReportInListFunction()));
  else if (n == QLatin1String("oflist")) report.SetUserFunction(name, Function(TReportOfListFunction()));
  else if (n == QLatin1String("ofsimplelist")) report.SetUserFunction(name, Function(TReportOfSimpleListFunction()));
  else if (n == QLatin1String("ofldlist")) report.SetUserFunction(name, Function(TReportOfLDListFunction()));
  else if (n == QLatin1String("rd")) report.SetUserFunction(name, Function(TReportReportDefFunction()));
  else if (n == QLatin1String("pctw")) report.SetUserFunction(name, Function(TReportPercentToWidthFunction()));
  else if (n == QLatin1String("jv")) report.SetUserFunction(name, Function(TReportJSONValueFunction()));
  else if (n == QLatin1String("uppercase")) report.SetUserFunction(name, Function(TReportUpperCaseFunction()));
  else if (n == QLatin1String("numeric")) report.SetUserFunction(name, Function(TReportNumericFunction()));
  else if (n == QLatin1String("trimh")) report.SetUserFunction(name, Function(TReportTrimFunction()));
  else return false;
  return true;
}

// Each name here, lower-cased, must have its branch in RegisterReportFunction; a new function
// needs an entry in both places.
QStringList ReportUserFunctionNames() {
  return {QStringLiteral("fontformat"), QStringLiteral("fontresize"),   QStringLiteral("numericformat"),
          QStringLiteral("localize"),   QStringLiteral("localizedate"), QStringLiteral("InList"),
          QStringLiteral("OfList"),     QStringLiteral("OfSimpleList"), QStringLiteral("OfLDList"),
          QStringLiteral("RD"),         QStringLiteral("PctW"),         QStringLiteral("JV"),
          QStringLiteral("UpperCase"),  QStringLiteral("Numeric"),      QStringLiteral("TrimH")};
}

}  // namespace ulvek
