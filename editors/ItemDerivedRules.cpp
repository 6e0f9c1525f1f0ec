/*
 * Derives display values of an item from its stored fields, without touching a widget. The largest
 * path is the classification overview: stored class and code lists are parsed, hazard entries are
 * loaded for them, and the rows, statements, signal word and pictograms are built from those
 * entries. The other functions stand alone or in small pairs, such as the search line and its
 * matching, which must use the same normal form. The only lasting state is constant tables and
 * patterns built on first use.
 */
#include "editors/ItemDerivedRules.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>

#include "data/base/ErrorKinds.h"
#include "data/numbers/NumberUtils.h"
#include "data/text/JsonUtils.h"
#include "data/text/SearchText.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "hazard/HGHSInfo.h"
#include "hazard/ReferenceLookups.h"
#include "platform/Rounding.h"
#include "server/Pictograms.h"
#include "views/CellTexts.h"
#include "views/GridModel.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// The codes of a stored list: a JSON array (or its text) of texts.
TTexts DerivedCodeList(const RawUTF8& text) {
  // Numbers are kept as their JSON text, so [1,"2",null] gives "1" and "2". A single non-empty
  // JSON text counts as a list of one; any other value gives an empty list.
  TTexts codes;
  const json v = ParseJSONOrNull(TrimUTF8(text));
  if (v.is_array()) {
    for (const json& e : v)
      if (e.is_string()) codes.push_back(e.get<std::string>());
      else if (!e.is_null()) codes.push_back(e.dump());
  } else if (v.is_string() && !v.get_ref<const std::string&>().empty()) {
    codes.push_back(v.get<std::string>());
  }
  return codes;
}

// The classes as the statement table is asked for them: class ids as
// numbers (a stored list may hold them as texts), anything else as it is.
json DerivedClassQuery(const TTexts& classes) {
  json list = json::array();
  for (const RawUTF8& c : classes) {
    // The empty test is needed because all_of is true for an empty text. The list "1", "2a"
    // becomes [1,"2a"].
    const bool id = !c.empty() && std::all_of(c.begin(), c.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    if (id) list.push_back(TextToInt64Def(c, 0));
    else list.push_back(c);
  }
  return list;
}

}  // namespace

// ----- classification overview ------------------------------------------------------------

std::vector<RawUTF8> OverviewRowTexts(const std::vector<TOverviewEntry>& entries, const TTexts& itemCodes,
                                      bool* mergedFlammable) {
  // Class ids are collected first, in order of appearance, because that order is the order of the
  // rows.
  std::vector<int> ids;
  for (const TOverviewEntry& e : entries)
    if (std::find(ids.begin(), ids.end(), e.ClassId) == ids.end()) ids.push_back(e.ClassId);
  auto textOf = [&entries](int id) {
    for (const TOverviewEntry& e : entries)
      if (e.ClassId == id) return e.ClassText;
    return RawUTF8();
  };
  // Class 2 loses its own row here and lends only its text to the row of class 1; the codes of
  // that row are still taken from class 1 entries alone.
  const bool merged = std::find(ids.begin(), ids.end(), 1) != ids.end() && std::find(ids.begin(), ids.end(), 2) != ids.end();
  if (merged) ids.erase(std::find(ids.begin(), ids.end(), 2));
  if (mergedFlammable) *mergedFlammable = merged;
  std::vector<RawUTF8> rows;
  TTexts used;
  for (int id : ids) {
    RawUTF8 row = textOf(id);
    if (id == 1 && merged) row += " / " + textOf(2);
    for (const TOverviewEntry& e : entries) {
      if (e.ClassId != id || e.Code.empty()) continue;
      if (std::find(itemCodes.begin(), itemCodes.end(), e.Code) == itemCodes.end()) continue;
      // The used list spans all rows: a code listed under classes 3 and 5 shows only in whichever
      // row comes first.
      if (std::find(used.begin(), used.end(), e.Code) != used.end()) continue;
      used.push_back(e.Code);
      row += ", " + e.Code;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Walks Rows only, so a statement beyond the last row would be lost; the builder pads both columns
// to one length to prevent that. "danger" is left out when there is no signal word.
json TClassificationOverview::Document() const {
  if (Rows.empty()) return json();
  json doc = json::object();
  json rows = json::array();
  for (size_t i = 0; i < Rows.size(); ++i)
    rows.push_back(json{{"class", Rows[i]}, {"oznaceni", i < Statements.size() ? Statements[i] : RawUTF8()}});
  doc["rows"] = std::move(rows);
  if (!SignalWord.empty()) doc["danger"] = SignalWord;
  return doc;
}

// The rows are built before a merge reloads the hazard data, since they need the text of class 2.
// All that follows, the signal word included, then reads the reduced data. An empty class list
// returns an empty overview without any loading.
TClassificationOverview BuildClassificationOverview(const RawUTF8& classes, const RawUTF8& itemCodes, bool showAll,
                                                    const RawUTF8& language) {
  TClassificationOverview overview;
  const TTexts classList = DerivedCodeList(classes);
  if (classList.empty()) return overview;
  THGHSInfo info;
  LoadHGHSInfo(info, DerivedClassQuery(classList).dump(), language, true);
  std::vector<TOverviewEntry> entries;
  // The entries are regrouped by the order of the returned class ids, which thereby sets the order
  // of the rows.
  for (const int id : GetHazardClassIds(info, 0))
    for (const THGHSInfoRecord& r : info)
      if (r.classid == id) entries.push_back({r.classid, r.classtext, r.h});
  const TTexts codes = DerivedCodeList(itemCodes);
  bool merged = false;
  overview.Rows = OverviewRowTexts(entries, codes, &merged);
  if (merged) {
    // the statements and pictograms of the merged class come from class 1 alone
    TTexts rest;
    for (const RawUTF8& c : classList)
      if (c != "2") rest.push_back(c);
    info.clear();
    LoadHGHSInfo(info, DerivedClassQuery(rest).dump(), language, true);
  }
  TTexts statements;
  // With showAll the item's own codes come first, and a sentence group equal to one of them is not
  // added again.
  if (showAll) statements = codes;
  for (const RawUTF8& group : FormatHazardSentenceGroups(info, codes, false))
    if (std::find(statements.begin(), statements.end(), group) == statements.end()) statements.push_back(group);
  while (statements.size() < overview.Rows.size()) statements.emplace_back();
  while (overview.Rows.size() < statements.size()) overview.Rows.emplace_back();
  // By now both columns are equally long: 2 rows and 3 statements have gained a third row with an
  // empty class text.
  overview.Statements = std::move(statements);
  overview.SignalWord = GetSignalWord(info);
  overview.Pictograms = GetGHSSymbols(info, showAll);
  return overview;
}

QString ScaleOverviewFontSizes(const QString& html, const RawUTF8& signalWord, double scale) {
  // The length counts bytes, so accented letters weigh more: "Warning" has 7 and keeps the large
  // size, while "Nebezpečí" has 11 and drops to 14.
  const int large = RoundToInt((signalWord.size() > 8 ? 14 : 20) * scale);
  const int small = RoundToInt(14 * scale);
  // one pass, so that a replaced size is not replaced again
  static const QRegularExpression sizes(QStringLiteral("(20|14)px"));
  QString out;
  qsizetype last = 0;
  for (auto it = sizes.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += html.mid(last, m.capturedStart() - last);
    out += QString::number(m.captured(1) == QLatin1String("20") ? large : small) + QStringLiteral("px");
    last = m.capturedEnd();
  }
  out += html.mid(last);
  return out;
}

// A group 100 high gives 100 / 2 - 12 = 38, which replaces a current size of 48. A group 30 high
// would give 3, so 8 is used instead.
int OverviewPictogramSize(int count, int groupHeight, int currentSize) {
  if (count <= 3) return currentSize;
  const int fit = groupHeight / 2 - 12;
  return fit < currentSize ? std::max(8, fit) : currentSize;
}

// ----- transport ------------------------------------------------------------------------------

QString TransportCaption(const QString& stored, int modes) {
  // Modes 3 after "Transport:" give "Transport: ADR / IMDG "; a blank already at the end of the
  // caption is not doubled. Without modes the caption comes back untouched, with no blank added.
  const QString text = TransportModesText(modes).replace(QStringLiteral(", "), QStringLiteral(" / "));
  if (text.isEmpty()) return stored;
  return stored + (stored.endsWith(QLatin1Char(' ')) ? QString() : QStringLiteral(" ")) + text + QLatin1Char(' ');
}

QStringList TransportPictureNames(const QString& labelCodes, bool environmentalMark) {
  QStringList names = AdrLabelImageNames(labelCodes);
  // If the label codes already yield the mark it keeps its place there and is not shown twice.
  if (environmentalMark && !names.contains(QStringLiteral("ADR_ZP"))) names << QStringLiteral("ADR_ZP");
  return names;
}

// ----- VOC ------------------------------------------------------------------------------------

QString TVocConversion::RangeText() const {
  // The 'g' form drops trailing zeros, giving "(0 - 1250) g", and shows at most six significant
  // digits.
  return QStringLiteral("(%1 - %2) %3").arg(QString::number(0.0, 'g'), QString::number(Limit, 'g'), Unit);
}

// For entry 0 a density of 1.25 sets the limit to 1250, and a VOC of 250 becomes 20 per cent. For
// entry 1 the limit is 1, and 0.25 becomes 25. A further entry must set its own Limit, because the
// default of 0 refuses every value above 0.
TVocConversion ConvertVoc(double voc, const QString& densityText, int entry) {
  TVocConversion c;
  if (entry == 0) {
    const double density = densityText.trimmed().isEmpty() ? 0 : RangeTextToFloat(densityText, true, 0);
    c.Unit = QStringLiteral("g");
    // Leaving here also keeps the division by Limit below from dividing by zero.
    if (density == 0) {
      c.Error = Err_Zero_Value;
      return c;
    }
    c.Limit = density * 1000;
  } else if (entry == 1) {
    c.Unit = QStringLiteral("kg");
    c.Limit = 1;
  }
  // A value equal to the limit is accepted as 100 per cent. Limit and Unit are already set, so
  // RangeText can name the refused range.
  if (voc > c.Limit) {
    c.Error = Err_Limit_range;
    return c;
  }
  if (entry == 0) c.Value = voc / c.Limit * 100;
  else if (entry == 1) c.Value = voc * 100;
  else c.Value = voc;
  return c;
}

// ----- new UFI -----------------------------------------------------------------------------------

TUfiAnswer ReadUfiAnswer(const QString& answer) {
  // The order of the tests decides: the exact word "CANCEL", then blank text, which keeps the
  // default kind Empty, then a JSON object with "error". Whatever is left is taken as the code,
  // trimmed.
  TUfiAnswer a;
  if (answer == QLatin1String("CANCEL")) {
    a.Kind = TUfiAnswerKind::Cancelled;
    return a;
  }
  if (answer.trimmed().isEmpty()) return a;
  const json doc = ParseJSONOrNull(QToUtf8(answer));
  if (doc.is_object() && doc.contains("error")) {
    a.Kind = TUfiAnswerKind::Refused;
    a.Vat = Utf8ToQ(VariantToUTF8Text(DocGetVar(doc, "vat")));
    a.Error = Utf8ToQ(VariantToUTF8Text(DocGetVar(doc, "error")));
    return a;
  }
  a.Kind = TUfiAnswerKind::Code;
  a.Code = answer.trimmed();
  return a;
}

// ----- library take-over ------------------------------------------------------------------------

const std::vector<RawUTF8>& TakeOverKeptKeys() {
  // the item's own name, its PCN notes and submission, and its update switches
  static const std::vector<RawUTF8> keys = {"nazev_prod", "pcnnote", "pcnnote2", "bio", "msdsupdate", "uuid"};
  return keys;
}

bool IsTakeOverKeptKey(const RawUTF8& key) {
  const auto& keys = TakeOverKeptKeys();
  // Compares the whole key with case, so "pcnnote2" needs its own entry beside "pcnnote".
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// ----- exposure limits ---------------------------------------------------------------------------

bool CompositionHasCas(const TItemInfoRecords& components, const RawUTF8& cas, int skip) {
  const RawUTF8 c = TrimUTF8(cas);
  // Without this, a blank number would match every component that has no CAS number.
  if (c.empty()) return false;
  // The default skip of -1 equals no position, so then each component is compared.
  for (size_t i = 0; i < components.size(); ++i)
    if (static_cast<int>(i) != skip && components[i].ID > 0 && TrimUTF8(components[i].CASNumber) == c) return true;
  return false;
}

// ----- PCN history --------------------------------------------------------------------------------

QString SearchLineOf(const QStringList& cells, const std::vector<int>& columns) {
  QString line(QLatin1Char(' '));
  for (int c : columns) {
    // A row may have fewer cells than the chosen columns; missing ones are passed over. Cells A,
    // B, C with columns 0 and 2 give " A C " before normalising.
    if (c < 0 || c >= cells.size()) continue;
    line += cells[c];
    line += QLatin1Char(' ');
  }
  return SearchNormalText(line);
}

// Only the search text is normalised here, so the line must come from SearchLineOf already in that
// form. An empty search text matches every row.
bool SearchLineMatches(const QString& line, const QString& text, bool wholeWords) {
  if (text.isEmpty()) return true;
  static const QString delimiters = GridWordDelimiters();
  const QString pattern = SearchNormalText(text);
  return wholeWords ? PosWholeWord(pattern, line, delimiters) > 0 : line.contains(pattern);
}

bool IsInvalidSubmission(const QString& url) { return url.contains(QLatin1String("/Invalid")); }

// Removes each occurrence, case-sensitively, from a copy: "x/Invalid/5" becomes "x/5".
QString SubmissionUrl(const QString& url) {
  QString u = url;
  return u.remove(QStringLiteral("/Invalid"));
}

// A positive whole number is read as milliseconds since the epoch and shown in local time with
// hours and minutes. Otherwise the first ten characters are tried as yyyy-MM-dd, so a time after
// them is dropped.
QString HistoryDateText(const QString& stored, const QString& dateFormat) {
  const QString t = stored.trimmed();
  bool number = false;
  const qint64 ms = t.toLongLong(&number);
  if (number && ms > 0) return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(dateFormat + QStringLiteral(" HH:mm"));
  const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
  if (date.isValid()) return date.toString(dateFormat);
  return stored;
}

}  // namespace ulvek
