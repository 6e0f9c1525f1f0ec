/*
 * Measures the items of the picked register files against the limits of the accident table and
 * turns the outcome into a JSON document and a preview workbook. BuildAccidentReport fills one
 * shared TFileItemInfo through PrepareAccidentInfo; AccidentReportDocument then overwrites its
 * item fields row by row, and ClassifyAccidentItem appends an occurrence for each risk group that
 * applies. Table reads during classification go through the TAccidentLookups callbacks, so the
 * rules themselves do not depend on the local database. Once the items are read, occurrences are
 * merged, summed per group 0 to 3 and graded into a level from 0 to 3. CreateAccidentPreview takes
 * the document apart by member name and column position, so both ends have to change together.
 */
#include "modules/reportdata/AccidentReportData.h"

#include <QDate>
#include <algorithm>
#include <cmath>

#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "hazard/HazardRecords.h"
#include "modules/reportdata/ReportDataCommon.h"
#include "modules/transport/CMRReports.h"
#include "reports/ReportUserFunctions.h"
#include "reports/engine/ReportKind.h"
#include "reports/engine/ReportPreview.h"
#include "reports/page/ReportRichText.h"
#include "reports/template/DataTable.h"
#include "server/DataKeys.h"
#include "server/ItemAmounts.h"
#include "server/RecordDocuments.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// The listing threshold below level 2 (just under 0.02, as the regulation's tables are read).
constexpr double kAccListedLow = 0.019999999999999;
// Share of a limit from which an occurrence qualifies, and group sum from which the level rises to
// 1.
constexpr double kAccQualifying = 0.02;
// Takes the place of a limit of 0, so that the division in AccOccurrence stays defined.
constexpr double kAccNoLimit = 0.001;
// A component with this catalogue index keeps the item off the named-substance route; its hazard
// statements are still classified.
constexpr const char* kAccExcludedIndex = "017-002-01-X";
// Searched as one string for a row's second key, which is why the codes stand without separators.
constexpr const char* kAccFlammableCodes = "H226H225H223H222H229";

// Takes off at most one bracket at each end, and a missing bracket does no harm. The second trim
// removes blanks that stood inside, so "[ 1 ]" gives "1".
RawUTF8 AccStripBrackets(RawUTF8 text) {
  text = TrimUTF8(text);
  if (!text.empty() && text.front() == '[') text.erase(0, 1);
  if (!text.empty() && text.back() == ']') text.pop_back();
  return TrimUTF8(text);
}

// The members of a JSON list (or a single value) as texts.
TTexts AccListTexts(const RawUTF8& text) {
  // Valid JSON goes through the first two branches; text such as "[H225,H302]", with its members
  // unquoted, is no JSON and is split at the commas instead. Booleans, nulls and nested lists
  // inside an array are dropped without notice.
  TTexts out;
  const json parsed = ParseJSONOrNull(text);
  auto one = [&out](const json& v) {
    if (v.is_string()) out.push_back(v.get<std::string>());
    else if (v.is_number_integer()) out.push_back(std::to_string(v.get<int64_t>()));
    else if (v.is_number()) out.push_back(FloatToEnglishText(v.get<double>()));
  };
  if (parsed.is_array()) {
    for (const json& v : parsed) one(v);
  } else if (!parsed.is_null()) {
    one(parsed);
  } else {
    for (const RawUTF8& part : SplitText(AccStripBrackets(text), ","))
      if (const RawUTF8 t = TrimUTF8(part); !t.empty()) out.push_back(t);
  }
  return out;
}

// A number that may be a range ("0,85-0,87" counts as 0.87); 0 when none.
double AccUpperNumber(const RawUTF8& text) {
  QString t = QString::fromStdString(text);
  // En and em dashes become plain hyphens first, so that a range typed with either is handed to
  // the range parser in one form.
  t.replace(QChar(0x2013), QLatin1Char('-')).replace(QChar(0x2014), QLatin1Char('-'));
  return RangeTextToFloat(t.trimmed(), true, 0);
}

// Texts of a count with "," as decimal mark.
QString AccCountText(double value) {
  QString t = QString::fromStdString(FloatToEnglishText(value));
  t.replace(QLatin1Char('.'), QLatin1Char(','));
  return t;
}

bool AccContains(const TTexts& list, const RawUTF8& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// "%" placeholders filled in order.
QString AccFill(QString pattern, const QStringList& values) {
  // Walks the pattern and not the result, so a "%" inside an inserted value is not filled again.
  // Placeholders beyond the last value stay as "%".
  QString out;
  int next = 0;
  for (const QChar c : pattern) {
    if (c == QLatin1Char('%') && next < values.size()) out += values[next++];
    else out += c;
  }
  return out;
}

double AccRoundTo(double value, int decimals) {
  const double f = std::pow(10.0, decimals);
  return std::nearbyint(value * f) / f;  // halves to the even neighbour (default rounding mode)
}

// The rows of a local table as id -> field, in a language (rows for every language too).
template <class Key>
std::map<Key, QString> AccNames(LoadData table, const char* keyField, const char* field, const char* fallback,
                                const RawUTF8& language) {
  // emplace keeps the first row of a key, and the query orders by id, so the lowest id wins when a
  // key occurs both in the language and under "A".
  std::map<Key, QString> names;
  TAllData* all = GetAllData();
  const auto ds = all ? all->GetShared(table) : nullptr;
  if (!ds) return names;
  try {
    ds->EnsureTable();
    // The id is a column of its own, whereas other key fields have to be read out of the JSON
    // data.
    const std::string keyExpr = std::string(keyField) == "id" ? "id" : "JsonGet(data,'" + std::string(keyField) + "')";
    TSqlStatement s(ds->DB(), "select " + keyExpr + ", JsonGet(data,'" + field + "'), JsonGet(data,'" + fallback +
                                  "') from " + ds->TableName + " where (?1='' or lang=?1 or lang='A') order by id");
    s.Bind(1, TSqlValue(std::string(language)));
    while (s.Step()) {
      QString text = QString::fromUtf8(s.ColumnText(1).data(), static_cast<int>(s.ColumnText(1).size()));
      // The fallback field steps in when the wanted text is empty; callers without a second field
      // pass the same name twice.
      if (text.isEmpty()) text = QString::fromUtf8(s.ColumnText(2).data(), static_cast<int>(s.ColumnText(2).size()));
      const std::string key(s.ColumnText(0));
      // Keys that are no number all fall on 0, where the first of them stays.
      if constexpr (std::is_same_v<Key, int>) names.emplace(static_cast<int>(TextToInt64Def(key, 0)), text);
      else names.emplace(key, text);
    }
  } catch (const std::exception&) {
  }
  // A failed read is swallowed, so callers get the names collected up to then, possibly none, and
  // show blanks instead of stopping the report.
  return names;
}

// The local data language a report language reads its rows in ("" for all).
RawUTF8 AccRowLanguage(const RawUTF8& language) {
  // Without a state an empty language stays empty, and the queries then take the rows of all
  // languages.
  const tState* state = GetState();
  return language.empty() && state ? state->GetLanguage() : language;
}

}  // namespace

// Turns the numbers 1 to 5 into the bits 1, 2, 4, 8 and 16 and ignores others: "[1,3]" gives 1 | 4
// = 5. The bits are tested as plain numbers in the selection functions and in
// ClassifyAccidentItem.
int AccidentReportFlags(const RawUTF8& repSp) {
  static constexpr int kFlags[] = {0, 1, 2, 4, 8, 16};
  int flags = 0;
  for (const RawUTF8& t : AccListTexts(repSp)) {
    const int64_t n = TextToInt64Def(t, 0);
    if (n >= 1 && n <= 5) flags |= kFlags[n];
  }
  return flags;
}

// Splits combined statements and gives the shortened parts the prefix of the first: "H301/311"
// yields H301 and H311, "EUH201/201A" yields EUH201 and EUH201A. Duplicates are dropped and the
// first order is kept, which matters because SelectCategoryAccidentRow tries the statements in
// that order.
TTexts ExpandHazardCodes(const RawUTF8& h) {
  TTexts codes;
  for (RawUTF8 code : AccListTexts(h)) {
    code.erase(std::remove(code.begin(), code.end(), ' '), code.end());
    if (code.empty()) continue;
    // The prefix reaches up to and including the first H or P, so that EUH survives whole. A code
    // with neither letter lends its later parts a "P".
    const size_t letter = code.find_first_of("HP");
    const std::string prefix = letter == std::string::npos ? "P" : code.substr(0, letter + 1);
    const TTexts parts = SplitText(code, "/");
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].empty()) continue;
      const bool hasLetter = std::isalpha(static_cast<unsigned char>(parts[i].front())) != 0;
      const RawUTF8 single = i == 0 || hasLetter ? parts[i] : prefix + parts[i];
      if (!AccContains(codes, single)) codes.push_back(single);
    }
  }
  return codes;
}

// Returns 0 for an empty list as well, so the caller has to check that there are rows before using
// the index.
size_t SelectNamedAccidentRow(const TAccidentRows& rows, int flags, const RawUTF8& unNumber) {
  if (rows.size() <= 1) return 0;
  // Flag 4 asks for status C and takes precedence over flag 8, which asks for G; "XXX" stands for
  // no wish.
  const RawUTF8 wanted = (flags & 4) ? "C" : (flags & 8) ? "G" : "XXX";
  // Both tests run on one row before the next is looked at, so an earlier row with the wanted
  // status beats a later one with the matching UN number.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!unNumber.empty() && TrimUTF8(rows[i].vzplanuti) == unNumber) return i;
    if (TrimUTF8(rows[i].status) == wanted) return i;
  }
  return 0;
}

// Picks the row with the smallest lower limit among those fitting the item's classes, and settles
// ties by category order. An empty result means that the group gets no occurrence.
std::optional<size_t> SelectCategoryAccidentRow(const TAccidentRows& rows, const TTexts& itemClasses,
                                                const TTexts& itemCodes, int flags,
                                                const std::map<RawUTF8, int>& codeOrder) {
  double minimum = 100000;
  std::vector<size_t> candidates;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TAccidentRow& row = rows[i];
    const RawUTF8 cls = TrimUTF8(row.cls);
    // Rows with class "0" or no class fit every item, and an item without classes accepts every
    // row.
    if (!itemClasses.empty() && cls != "0" && !cls.empty() && !AccContains(itemClasses, cls)) continue;
    if (row.l < minimum) minimum = row.l;
    // Flammable rows stay candidates whatever their limit, because the P3a/P3b step below may
    // prefer one of them to the row with the smallest limit.
    const bool flammable = !row.v2.empty() && std::string_view(kAccFlammableCodes).find(row.v2) != std::string::npos;
    // The minimum is still falling while candidates are gathered: with limits 50 and then 10 both
    // rows get in. The ranking loop therefore compares with the final minimum again.
    if (row.l == minimum || flammable) candidates.push_back(i);
  }
  if (candidates.empty()) return std::nullopt;
  // A single candidate is taken without a look at the category order, so here even a category
  // missing from that order counts.
  if (candidates.size() == 1) return candidates.front();
  std::optional<size_t> chosen;
  int best = 50;
  for (size_t i : candidates) {
    if (rows[i].l != minimum) continue;
    const auto it = codeOrder.find(TrimUTF8(rows[i].acchcode));
    // Categories without an order, or with one of 50 or more, cannot win a tie.
    // PrepareAccidentInfo gives unreadable orders 1000, which puts them out here.
    if (it == codeOrder.end() || it->second >= 50) continue;
    if (it->second < best) {
      best = it->second;
      chosen = i;
    }
  }
  if (!chosen) return std::nullopt;
  const RawUTF8 code = TrimUTF8(rows[*chosen].acchcode);
  // For P3a and P3b the item's own statements decide: the first one found in a candidate's second
  // key wins, even if that row has a larger limit than the one chosen above.
  if ((code == "P3a" || code == "P3b") && !itemCodes.empty()) {
    // the item's statements in their order, each looked for among the candidates
    for (const RawUTF8& h : itemCodes)
      for (size_t i : candidates)
        if (!h.empty() && rows[i].v2.find(h) != std::string::npos) return i;
  } else if (code.rfind("P5", 0) == 0) {
    chosen = 0;
    const RawUTF8 wanted = (flags & 1) ? "8" : (flags & 2) ? "9" : "";
    for (size_t i : candidates)
      if (TrimUTF8(rows[i].acchcode) == wanted) return i;
  }
  return chosen;
}

namespace {

// The occurrence of a row for the item (step 4 of the classification).
TRepItem AccOccurrence(const TFileItemInfo& info, const TAccidentRow& row, double quantity, const QString& amountText,
                       bool named) {
  // Builds one occurrence with its quantity as a share of both limits: 5 tonnes against limits of
  // 10 and 50 give the ratios 0.5 and 0.1.
  TRepItem item;
  item.ID = row.ID;
  // The clamp keeps the group usable as an index into the four-element sums; an unreadable risk
  // lands in group 0.
  item.group = static_cast<uint8_t>(std::clamp<int64_t>(TextToInt64Def(row.accrisk, 0), 0, 3));
  item.Named = named;
  item.Limits = {row.l, row.l2};
  for (double& limit : item.Limits)
    if (limit == 0) {
      // The small divisor makes the ratio large, 2 tonnes giving 2000, and that ratio still enters
      // the sums that set the level. HasLimits keeps it out of the printed totals.
      limit = kAccNoLimit;
      item.HasLimits = false;
    }
  item.Quantity = quantity;
  item.Ratio = {quantity / item.Limits[0], quantity / item.Limits[1]};
  TreportLine& line = item.Line;
  line.Prod_id = QString::fromStdString(info.prod_id);
  line.Name = QString::fromStdString(info.nazev_prod);
  const RawUTF8 storage = AccStripBrackets(info.zpsk);
  // The storage may be stored as a bracketed, quoted id, so both layers come off before the
  // lookup: ["5"] is looked up as 5. Several ids in one list match no name and leave the column
  // empty.
  const auto s = info.StorageNames.find(TrimUTF8(ParseJSONOrNull(storage).is_string()
                                                     ? ParseJSONOrNull(storage).get<std::string>()
                                                     : storage));
  line.Storage = s != info.StorageNames.end() ? s->second : QString();
  line.Ammount = amountText;
  line.State = info.skupenstvi;
  const auto st = info.StateNames.find(info.skupenstvi);
  line.StateText = st != info.StateNames.end() ? st->second : QString();
  line.AmmountTN = FormatFixed(info.AmountDecimals, quantity);
  QStringList classes;
  for (const RawUTF8& c : AccListTexts(info.cls)) {
    // An unknown class leaves an empty place between the semicolons, so the count of places still
    // matches the item's classes.
    const auto n = info.ClassNames.find(c);
    classes << (n != info.ClassNames.end() ? n->second : QString());
  }
  line.Cl = classes.join(QLatin1Char(';'));
  if (named) {
    // Named occurrences get a substance key and the others a category code. The merge in
    // AccidentReportDocument relies on this key.
    item.SubstanceKey = row.v1;
    line.Substance = QString::fromStdString(row.v1);
    line.Category = info.CasText;
  } else {
    item.Code = row.acchcode;
    const auto c = info.CategoryNames.find(TrimUTF8(row.acchcode));
    line.Category = QString::fromStdString(row.acchcode) + QLatin1Char(' ') +
                    (c != info.CategoryNames.end() ? c->second : QString());
    line.Substance = info.MixtureText;
  }
  return item;
}

}  // namespace

// Returns true also when nothing was found to classify; false means that the class check failed
// and rejectedKey names the key concerned. Occurrences appended for earlier groups stay in items
// then, so a caller has to discard the list on false, as AccidentReportDocument does.
bool ClassifyAccidentItem(TFileItemInfo& info, const TAccidentLookups& lookups, TReportItems& items,
                          RawUTF8& rejectedKey) {
  rejectedKey.clear();
  info.PackageCounts.clear();
  // 1. the quantity of the chosen workplaces
  double sum = 0, countSum = 0;
  // A missing or zero package size counts as 1, which avoids a division by zero and makes the
  // count equal to the amount.
  const double package = [&] {
    const double p = QuantityToBaseUnit(info.jn, AccUpperNumber(info.baleni));
    return p == 0 ? 1.0 : p;
  }();
  for (const auto& row : ParseJSONArrayOfArrays(info.aou)) {
    if (row.size() < 3) continue;
    // An empty workplace list means no filter. The first field of a row is the workplace and the
    // third its amount.
    if (!info.Workplaces.empty() && !AccContains(info.Workplaces, TrimUTF8(row[0]))) continue;
    const double amount = AccUpperNumber(row[2]);
    sum += amount;
    const double count = amount / package;
    countSum += count;
    info.PackageCounts << AccCountText(count);
  }
  // Items without stock at the chosen workplaces are left out of the report, not rejected.
  if (sum == 0) return true;
  const double quantity = AmountToTonnes(info.jn, 0, true, info.hustota, sum);
  const QString baleni = FloatToLocalText(AccUpperNumber(info.baleni));
  const QString unit = QString::fromStdString(info.jn);
  // One workplace shows its count alone, several show the total with the parts in brackets. With a
  // package of 25 kg and amounts of 50 and 100 kg the text reads "6 (2, 4) x 25 kg".
  const QString amountText =
      info.PackageCounts.size() < 2
          ? AccFill(QStringLiteral("% x % %"), {info.PackageCounts.value(0), baleni, unit})
          : AccFill(QStringLiteral("% (%) x % %"),
                    {AccCountText(countSum), info.PackageCounts.join(QStringLiteral(", ")), baleni, unit});

  const int flags = AccidentReportFlags(info.rep_sp);
  const TTexts classes = AccListTexts(info.cls);
  const TTexts codes = ExpandHazardCodes(info.h);
  // a named-substance candidate: a substance, not excluded by its flags or its components
  std::vector<int64_t> componentIds;
  for (const auto& row : ParseJSONArrayOfArrays(info.items))
    if (!row.empty())
      if (const int64_t id = TextToInt64Def(row[0], 0); id > 0) componentIds.push_back(id);
  // Flag 16, set by the number 5 in rep_sp, bars the named route for a substance that would
  // otherwise qualify.
  bool candidate = AccStripBrackets(info.substance) == "1" && !(flags & 16);
  TTexts cas;
  bool catalogueRead = false;
  RawUTF8 unNumber;
  bool unRead = false;
  // Each risk group adds at most one occurrence: a named-substance hit ends the group with
  // continue, and hazard statements are tried if there is none.
  for (int r = 0; r < 4; ++r) {
    if (candidate) {
      // The catalogue is read once, on the first group, before anything was appended. The early
      // return below therefore leaves no partial result behind for the item.
      if (!catalogueRead) {
        catalogueRead = true;
        const auto rows = lookups.Catalogue ? lookups.Catalogue(componentIds) : decltype(lookups.Catalogue({})){};
        if (rows.empty()) return true;  // no catalogue row: nothing to classify
        for (const auto& [c, index] : rows) {
          // Clearing the flag lasts for the remaining groups too, so the item goes on by its
          // hazard statements in all four.
          if (TrimUTF8(index) == kAccExcludedIndex) candidate = false;
          if (const RawUTF8 t = TrimUTF8(c); !t.empty() && !AccContains(cas, t)) cas.push_back(t);
        }
      }
      if (candidate && !cas.empty() && lookups.Accident) {
        const TAccidentRows rows = lookups.Accident(cas, 1, r);
        if (!rows.empty()) {
          // The UN number is looked up at the first named hit and kept for later groups, which
          // spares the lookup for items that never reach a named row.
          if (!unRead) {
            unRead = true;
            if (lookups.UNNumber && !TrimUTF8(info.adr).empty()) unNumber = lookups.UNNumber(info.adr);
          }
          const size_t chosen = SelectNamedAccidentRow(rows, flags, unNumber);
          items.push_back(AccOccurrence(info, rows[chosen], quantity, amountText, true));
          continue;
        }
      }
    }
    if (codes.empty() || !lookups.Accident) continue;
    const TAccidentRows rows = lookups.Accident(codes, 0, r);
    if (rows.empty()) continue;
    // the class check
    bool passes = std::any_of(rows.begin(), rows.end(),
                              [&](const TAccidentRow& row) { return AccContains(classes, TrimUTF8(row.cls)); });
    // When no row shares a class with the item, it still passes if none of its statements occurs
    // in a table row that demands a class. Otherwise statement and class contradict each other,
    // and the whole report is stopped.
    if (!passes)
      passes = std::none_of(codes.begin(), codes.end(),
                            [&](const RawUTF8& c) { return AccContains(info.ClassLimitedKeys, c); });
    if (!passes) {
      rejectedKey = rows.front().v1;
      return false;
    }
    if (const auto chosen = SelectCategoryAccidentRow(rows, classes, codes, flags, info.CategoryOrder))
      items.push_back(AccOccurrence(info, rows[*chosen], quantity, amountText, false));
  }
  return true;
}

// The order is a contract: AccidentReportDocument reads the columns by position, c[0] to c[13]. A
// new field belongs at the end, and the index array there has to grow with it.
const TTexts& AccidentItemFields() {
  static const TTexts fields = {"prod_id", "nazev_prod", "aou",   "items",  "class", "h",          "substance",
                                "jn",      "hustota",    "rep_sp", "adr",   "baleni", "skupenstvi", "zpsk"};
  return fields;
}

// Fills the names and orders shared by the whole run. It has to run before the first item is
// classified, since AccOccurrence and the row selection read these maps without loading them.
void PrepareAccidentInfo(TFileItemInfo& info, const RawUTF8& language) {
  const RawUTF8 rows = AccRowLanguage(language);
  info.CategoryNames = AccNames<RawUTF8>(ldAccidentCode, "n", "t", "t", rows);
  info.CategoryOrder.clear();
  // The order is fetched as text through the same name loader and then parsed. Codes are trimmed
  // here because the selection looks them up trimmed.
  for (const auto& [code, order] : AccNames<RawUTF8>(ldAccidentCode, "n", "o", "o", rows))
    info.CategoryOrder[TrimUTF8(code)] = static_cast<int>(TextToInt64Def(order.toStdString(), 1000));
  info.StateNames = AccNames<int>(ldState, "sid", "t", "t", rows);
  // English reports, or a data context set to English classes, show the class code in place of the
  // translated text.
  const bool codes = GetDataKeyContext().EnClass || language == "EN";
  info.ClassNames = AccNames<RawUTF8>(ldClass, "id", codes ? "cl" : "t", codes ? "cl" : "t", rows);
  info.StorageNames = AccNames<RawUTF8>(ldZPSK, "id", "t", "n", rows);
  info.CasText = ReportTranslation("reportacctext", "t", language);
  info.MixtureText = ReportTranslation("reportacctext", "t2", language);
  info.ClassLimitedKeys.clear();
  TAllData* all = GetAllData();
  if (const auto ds = all ? all->GetShared(ldAccident) : nullptr) {
    try {
      ds->EnsureTable();
      TSqlStatement s(ds->DB(), "select JsonGet(data,'v1'), JsonGet(data,'class') from " + ds->TableName);
      // Collects the statements having at least one row bound to a class above 0, in whatever
      // language; the class check in ClassifyAccidentItem is strict for these alone.
      while (s.Step())
        if (TextToInt64Def(std::string(s.ColumnText(1)), 0) > 0) info.ClassLimitedKeys.emplace_back(s.ColumnText(0));
    } catch (const std::exception&) {
    }
  }
}

// Returns callbacks bound to the local tables. The look-ups check for a missing data set and
// answer with no rows, which classification takes as no match.
TAccidentLookups LocalAccidentLookups(const RawUTF8& language) {
  TAccidentLookups lookups;
  const RawUTF8 rowLanguage = AccRowLanguage(language);
  // items repeat the same statements: each look-up is read once per run
  auto cache = std::make_shared<std::map<std::string, TAccidentRows>>();
  // The cache is held by a shared pointer, so copies of the callback use the same entries. It has
  // no refresh, so make new lookups for each run to see changed accident data.
  lookups.Accident = [rowLanguage, cache](const TTexts& codes, int acctyp, int accrisk) {
    TAccidentRows rows;
    TAllData* all = GetAllData();
    const auto ds = all ? all->GetShared(ldAccident) : nullptr;
    if (!ds || codes.empty()) return rows;
    std::string key = std::to_string(acctyp) + "/" + std::to_string(accrisk);
    // The separator keeps the codes apart in the key. Their order counts too, so the same codes in
    // another order are read again.
    for (const RawUTF8& c : codes) key += "\x1f" + c;
    if (const auto hit = cache->find(key); hit != cache->end()) return hit->second;
    // one bound placeholder per code; the statement of each count is kept prepared
    std::string sql =
        "select id, JsonGet(data,'v1'), JsonGet(data,'v2'), JsonGet(data,'acctyp'), JsonGet(data,'acchcode'), "
        "JsonGet(data,'class'), JsonGet(data,'accrisk'), JsonGet(data,'l'), JsonGet(data,'l2'), "
        "JsonGet(data,'status'), JsonGet(data,'vzplanuti'), JsonGet(data,'hmotnost') from " +
        ds->TableName +
        " where cast(JsonGet(data,'acctyp') as integer)=?1 and cast(JsonGet(data,'accrisk') as integer)=?2"
        " and (?3='' or lang=?3 or lang='A') and JsonGet(data,'v1') in (";
    // Numbering starts at 4 because ?1 to ?3 hold type, risk and language: two codes give "?4,?5".
    for (size_t i = 0; i < codes.size(); ++i) sql += (i ? ",?" : "?") + std::to_string(i + 4);
    sql += ") order by id";
    try {
      TSqlStatement s(ds->DB(), sql);
      s.Bind(1, TSqlValue(int64_t{acctyp}));
      s.Bind(2, TSqlValue(int64_t{accrisk}));
      s.Bind(3, TSqlValue(std::string(rowLanguage)));
      for (size_t i = 0; i < codes.size(); ++i) s.Bind(static_cast<int>(i + 4), TSqlValue(std::string(codes[i])));
      while (s.Step()) {
        TAccidentRow row;
        row.ID = s.ColumnInt64(0);
        auto text = [&s](int c) { return RawUTF8(s.ColumnText(c)); };
        row.v1 = text(1);
        row.v2 = text(2);
        row.acctyp = text(3);
        row.acchcode = text(4);
        row.cls = text(5);
        row.accrisk = text(6);
        // A missing limit becomes 0, which AccOccurrence reads as no limit.
        row.l = s.ColumnType(7) == 5 /* NULL */ ? 0 : s.ColumnDouble(7);
        row.l2 = s.ColumnType(8) == 5 ? 0 : s.ColumnDouble(8);
        // Type 3 is SQLite's text: a limit stored as a string is parsed here, with 0 if that
        // fails.
        if (s.ColumnType(7) == 3) row.l = TextToFloatDef(text(7), 0);
        if (s.ColumnType(8) == 3) row.l2 = TextToFloatDef(text(8), 0);
        row.status = text(9);
        row.vzplanuti = text(10);
        row.hmotnost = text(11);
        if (TrimUTF8(row.v1).empty()) continue;  // a row without its key says nothing
        rows.push_back(std::move(row));
      }
    } catch (const std::exception&) {
      // A failed query counts as no rows, and the empty result is cached below like a good one, so
      // the same key is not tried again in this run.
      rows.clear();
    }
    cache->emplace(std::move(key), rows);
    return rows;
  };
  lookups.Catalogue = [](const std::vector<int64_t>& ids) {
    std::vector<std::pair<RawUTF8, RawUTF8>> rows;
    TAllData* all = GetAllData();
    const auto ds = all ? all->GetShared(ldEccs) : nullptr;
    if (!ds) return rows;
    try {
      TSqlStatement s(ds->DB(), "select JsonGet(data,'c'), JsonGet(data,'i') from " + ds->TableName +
                                    " where id=?1 limit 1");
      for (int64_t id : ids) {
        // SQLite accepts new bindings only after a reset, so the order of these calls matters
        // while the prepared statement is reused for each id.
        s.Reset();
        s.Bind(1, TSqlValue(id));
        if (s.Step()) rows.emplace_back(RawUTF8(s.ColumnText(0)), RawUTF8(s.ColumnText(1)));
      }
    } catch (const std::exception&) {
      rows.clear();
    }
    return rows;
  };
  lookups.UNNumber = [](const RawUTF8& adr) {
    TADRInfo info;
    GetADRInfo(info, adr);
    return TrimUTF8(info.UN);
  };
  return lookups;
}

// Returns no document both when an item is rejected and when nothing was classified; rejected is
// written in the first case alone, which is how BuildAccidentReport tells them apart. The info
// passed in has to be prepared already.
std::optional<json> AccidentReportDocument(const std::vector<TAccidentFileRows>& files, TFileItemInfo& info,
                                           const TAccidentLookups& lookups, const TMessageTargetPtr& window,
                                           QString* rejected, TRepOut* result) {
  TReportItems items;
  int position = 5, counter = 0;
  for (const TAccidentFileRows& file : files) {
    if (!file.Rows) continue;
    const TSQLUlvekTableDB& rows = *file.Rows;
    std::array<int, 14> c{};
    for (size_t i = 0; i < AccidentItemFields().size(); ++i) c[i] = rows.FieldIndex(AccidentItemFields()[i]);
    // A column missing from the file has a negative index and reads as empty text, so older or
    // smaller files go through with blanks.
    auto cell = [&rows](int r, int col) { return col >= 0 ? RawUTF8(rows.GetU(r, col)) : RawUTF8(); };
    for (int r = 1; r <= rows.RowCount(); ++r) {
      if (++counter % 20 == 0) {
        // The number of rows is not counted beforehand, so the bar moves one step per 20 rows and
        // starts again at 1 after 100.
        position = position >= 100 ? 1 : position + 1;
        PostProgress({}, pkProgress, position, 100, window, WM_REPORT_PROGRESS, 0);
      }
      info.prod_id = cell(r, c[0]);
      info.nazev_prod = cell(r, c[1]);
      info.aou = cell(r, c[2]);
      info.items = cell(r, c[3]);
      info.cls = cell(r, c[4]);
      info.h = cell(r, c[5]);
      info.substance = cell(r, c[6]);
      info.jn = cell(r, c[7]);
      info.hustota = AccUpperNumber(cell(r, c[8]));
      info.rep_sp = cell(r, c[9]);
      info.adr = cell(r, c[10]);
      info.baleni = cell(r, c[11]);
      info.skupenstvi = static_cast<int>(TextToInt64Def(cell(r, c[12]), 0));
      info.zpsk = cell(r, c[13]);
      RawUTF8 key;
      if (!ClassifyAccidentItem(info, lookups, items, key)) {
        if (rejected)
          *rejected = file.ShownName + QStringLiteral(": ") + QString::fromStdString(info.prod_id) +
                      QStringLiteral(", ") + QString::fromStdString(info.nazev_prod) + QStringLiteral("\r\n") +
                      QString::fromStdString(key);
        return std::nullopt;
      }
    }
  }
  if (items.empty()) return std::nullopt;

  // merge the named duplicates of one substance and group
  for (size_t a = 0; a < items.size(); ++a) {
    TRepItem& A = items[a];
    if (!A.Named) continue;
    // Marks an occurrence as handled, so that a later one cannot absorb it.
    A.Merged = true;
    if (A.SubstanceKey.empty()) continue;
    std::vector<size_t> merged;
    for (size_t b = 0; b < items.size(); ++b) {
      const TRepItem& B = items[b];
      // Merges the same substance of different products within one group. The ratios are added up
      // with the quantities: 2 and 3 tonnes against a limit of 10 become 5 tonnes and 0.5. Both
      // references stay valid because nothing is erased until this loop ends.
      if (b == a || B.SubstanceKey != A.SubstanceKey || B.Line.Prod_id == A.Line.Prod_id || B.group != A.group ||
          B.Merged)
        continue;
      A.Quantity += B.Quantity;
      const QString br = QStringLiteral("<br>");
      A.Line.Prod_id += br + B.Line.Prod_id;
      A.Line.Name += br + B.Line.Name;
      A.Line.Ammount += br + B.Line.Ammount;
      A.Line.Storage += br + B.Line.Storage;
      A.Line.AmmountTN = FormatFixed(info.AmountDecimals, A.Quantity);
      A.Ratio[0] += B.Ratio[0];
      A.Ratio[1] += B.Ratio[1];
      merged.push_back(b);
    }
    // Erasing from the back keeps the smaller indexes collected in merged valid.
    for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(*it));
      if (*it < a) --a;
    }
  }

  // sums, level and tier
  TRepOut out;
  for (const TRepItem& it : items) {
    out.LowerSums[it.group] += it.Ratio[0];
    out.UpperSums[it.group] += it.Ratio[1];
  }
  for (int g = 0; g < 4; ++g) {
    // The second limit column is used once some group exceeds 1 on both sums. The level below is
    // already reached at exactly 1. For example, sums of 1.2 and 0.4 give level 2, a lower sum of
    // 0.3 gives level 1 and 0.01 gives 0; the highest group decides.
    if (out.LowerSums[g] > 1 && out.UpperSums[g] > 1) out.TierIndex = 1;
    uint8_t level = 0;
    if (out.LowerSums[g] >= 1 && out.UpperSums[g] >= 1) level = 3;
    else if (out.LowerSums[g] >= 1) level = 2;
    else if (out.LowerSums[g] >= kAccQualifying) level = 1;
    out.Level = std::max(out.Level, level);
  }
  // The comparison below is strict, so the value just under 0.02 lets a group at 0.02 through.
  // From level 2 on a group has to exceed 1.
  const double threshold = out.Level < 2 ? kAccListedLow : 1;
  for (int g = 0; g < 4; ++g)
    out.Listed[g] = (out.Level == 3 ? out.UpperSums[g] : out.LowerSums[g]) > threshold;

  // shares, qualification, listing
  std::vector<size_t> listing;
  for (size_t i = 0; i < items.size(); ++i) {
    TRepItem& it = items[i];
    it.Line.N = FormatFixed(info.SumDecimals, it.Ratio[out.TierIndex]);
    it.Line.Limit = it.Limits[out.TierIndex];
    it.Qualifies = (out.Level == 3 ? it.Ratio[1] : it.Ratio[0]) >= kAccQualifying;
    if (out.Listed[it.group] && it.Qualifies) {
      // A product is listed once even if several groups caught it: the occurrence with the smaller
      // quantity takes over the place already held.
      auto same = std::find_if(listing.begin(), listing.end(),
                               [&](size_t l) { return items[l].Line.Prod_id == it.Line.Prod_id; });
      if (same == listing.end()) listing.push_back(i);
      else if (it.Quantity < items[*same].Quantity) *same = i;
    }
    if (it.HasLimits) out.Totals[it.group] += it.Ratio[out.TierIndex];
  }
  // Ten texts, the limit and the qualifying mark, in a fixed order that CreateAccidentPreview
  // passes on as the columns of the record. Moving one shifts the columns in the report.
  auto row = [](const TRepItem& it) {
    const TreportLine& l = it.Line;
    json r = json::array();
    for (const QString* t : {&l.Prod_id, &l.Name, &l.Substance, &l.Cl, &l.Category, &l.Ammount, &l.Storage,
                             &l.StateText, &l.AmmountTN, &l.N})
      r.push_back(t->toStdString());
    r.push_back(l.Limit);
    r.push_back(it.Qualifies ? 1 : 0);
    return r;
  };

  json doc = json::object();
  doc["ReportType"] = out.Level;
  json sums = json::array();
  for (double t : out.Totals) sums.push_back(AccRoundTo(t, info.SumDecimals));
  doc["Sum"] = std::move(sums);
  // Two passes put the qualifying rows of a group before the others and keep the order of the
  // items within both parts.
  for (int g = 0; g < 4; ++g) {
    json rows = json::array();
    for (bool qualifying : {true, false})
      for (const TRepItem& it : items)
        if (it.group == g && it.Qualifies == qualifying) rows.push_back(row(it));
    doc["Items" + std::to_string(g)] = std::move(rows);
  }
  json listed = json::array();
  for (size_t i : listing) listed.push_back(row(items[i]));
  // The member name carries the level, Items11 to Items13 for levels 1 to 3. CreateAccidentPreview
  // does not read the Items10 of level 0.
  doc["Items" + std::to_string(10 + out.Level)] = std::move(listed);
  if (result) *result = out;
  return doc;
}

// Returns null when an item was rejected, after showing the message, and also, without a message,
// when no item could be classified.
std::unique_ptr<TJSONData> BuildAccidentReport(const RawUTF8& files, const RawUTF8& workplaces,
                                               const RawUTF8& language, int amountDecimals, int sumDecimals,
                                               const TMessageTargetPtr& window) {
  PostProgress({}, pkProgress, 5, 100, window, WM_REPORT_PROGRESS, 0);
  TFileItemInfo info;
  info.Workplaces = PickedDataValues(workplaces);
  info.AmountDecimals = std::clamp(amountDecimals, 0, 100);
  info.SumDecimals = std::clamp(sumDecimals, 0, 100);
  PrepareAccidentInfo(info, language);
  const TAccidentLookups lookups = LocalAccidentLookups(language);
  // Owns the row sets to which sources holds plain pointers, so it has to outlive the call of
  // AccidentReportDocument.
  std::vector<std::unique_ptr<TSQLUlvekTableDB>> held;
  std::vector<TAccidentFileRows> sources;
  const TTexts names = PickedDataValues(files);
  for (const RawUTF8& name : names) {
    held.push_back(RegisterFileItemRows(name, AccidentItemFields()));
    sources.push_back({name, RegisterFileShownName(name), held.back().get()});
  }
  QString rejected;
  std::optional<json> doc = AccidentReportDocument(sources, info, lookups, window, &rejected);
  if (!rejected.isEmpty()) {
    try {
      // Thrown and caught on the spot, so that the rejection is logged and shown while control
      // stays here; the check for a missing document then ends the method.
      throw EUlvekException({rejected}, Err_invalid_h_class, GetAllData());
    } catch (EUlvekException& e) {
      e.Log();
      e.Show();
    }
  }
  if (!doc) return nullptr;
  TTextContext text = DesktopTextContext();
  text.Language = language;
  (*doc)["issue"] = DateToLangText(language, QDate::currentDate(), text);
  (*doc)["round"] = info.AmountDecimals;
  (*doc)["roundn"] = info.SumDecimals;
  // the active company, else the first file's
  int64_t company = 0;
  if (const tState* state = GetState()) company = state->ActiveCompany.load();
  if (company <= 0 && !names.empty())
    for (const TReportFile& f : ReportRegisterFiles())
      if (f.FileName == names.front()) company = f.Company;
  // Stays an empty object if there is no company or its data is no object, so the Company member
  // exists either way. It is stored as JSON text, not as a nested object.
  json companyDoc = json::object();
  if (TAllData* all = GetAllData())
    if (const auto ds = all->GetShared(ldCompany); ds && company > 0) {
      const auto rows = ds->SelectByID({"data"}, 0, company);
      if (rows && rows->RowCount() > 0) companyDoc = ParseJSONOrNull(rows->GetU(1, "data"));
    }
  (*doc)["Company"] = (companyDoc.is_object() ? companyDoc : json::object()).dump();
  PostProgress({}, pkProgress, 5, 100, window, WM_REPORT_PROGRESS, 0);
  return std::unique_ptr<TJSONData>(TJSONData::CreateFromJSON(nullptr, doc->dump()));
}

// Fills the template from the document's first object. The start and finish of the progress are
// reported even if the template is missing, so a waiting progress display is ended in both cases.
void CreateAccidentPreview(TReportPreview& p, const TJSONData& document, const QString& templateFile,
                           const QString& title) {
  const QString reportName = QStringLiteral("CreateAccidentPreview");
  p.ReportProgress({}, pkStarted, 100, 1);
  p.Title = title;
  p.SheetNames = QStringList{title};
  p.LoadTemplate(templateFile);
  if (p.TemplateName.isEmpty()) {
    p.ReportError(MissingTemplateMessage(templateFile), reportName, true);
  } else {
    p.SetLogoLeft(0);
    p.SetLogoZoom(0.9);
    p.OpenTemplate();
    if (p.TemplateWorkbook && p.Report) {
      TTextContext text = DesktopTextContext();
      text.Language = p.Language;
      for (const char* f : {"JV", "OfList", "Numeric", "numericformat"})
        RegisterReportFunction(*p.Report, QString::fromLatin1(f), text);
      const json doc = document.Count() > 0 ? document.GetObject(0) : json::object();
      // Members with "Item" in their name hold rows and go into the table below; the rest become
      // single report values. A new plain member must therefore not contain that word.
      for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key().find("Item") == std::string::npos)
          p.Report->SetValue(QString::fromStdString(it.key()), ReportMemberText(it.value()));
      p.ReportProgress({}, pkProgress, 100, 80);
      p.Records.clear();
      // The number becomes the record's type, by which rows of the groups and of the listing stay
      // distinguishable in the one table. Of 11 to 13 a document has at most one, so absent
      // members are skipped.
      for (int t : {0, 1, 2, 3, 11, 12, 13}) {
        const json* rows = FindMemberNoCase(doc, "Items" + std::to_string(t));
        if (!rows || !rows->is_array()) continue;
        for (const json& r : *rows) {
          QStringList values;
          if (r.is_array())
            for (const json& v : r) values << ReportRichText(ReportMemberText(v).toStdString());
          p.AddRecord(t, values);
        }
      }
      // The table has to be added before the report runs, and the records are cleared only
      // afterwards.
      p.Report->AddTable(QStringLiteral("item"), ColumnRecordTable(p.Records));
      p.ReportProgress({}, pkProgress, 100, 90);
      p.Workbook->ActiveSheet = p.RunReport(reportName, nullptr) - 1;
      p.Records.clear();
    }
  }
  p.DeleteEmptySheet();
  for (int i = 0; i < p.Workbook->SheetCount(); ++i)
    if (TWorksheet* ws = p.Workbook->Sheet(i)) ws->PageSetup.TopMargin += 0.2;
  p.Workbook->ActiveSheet = 0;
  p.ReportProgress({}, pkFinished, 100, 100);
}

}  // namespace ulvek
