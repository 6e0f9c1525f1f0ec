/*
 * Checks a mixture's data for PCN and gathers what is wrong into one table of messages.
 * CheckPcnData turns the item records into components through PcnComponentOf, and
 * CheckPcnComponents runs the numbered checks over them and the item's values, looking up table
 * rows on the way. Each finding goes through TPcnMessages into a JSON document, which becomes HTML
 * at the end if it holds any message. Only categories, packaging and safety-data-sheet files
 * decide whether the caller may go on; the later checks just report. Lookups that fail look like
 * missing rows to the checks.
 */
#include "hazard/PcnCheck.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/base/UlvekException.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/text/HtmlTexts.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextUtils.h"
#include "hazard/HGHSInfo.h"
#include "server/ServerRequests.h"
#include "server/UfiLookups.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

// Keeps rounding from failing a value that sits exactly on a limit: 0.4 - 0.1 comes out slightly
// above 0.3 in binary floating point, yet a range of 0.1 to 0.4 must pass a width limit of 0.3.
constexpr double kPcnEpsilon = 1e-9;

QString PcnQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Ids of a JSON array, one number, or numbers separated by anything else;
// a "-" right before a number makes it negative (no row has such an id).
std::vector<int64_t> PcnIds(const RawUTF8& text) {
  const RawUTF8 t = TrimUTF8(text);
  std::vector<int64_t> ids;
  int64_t v = 0;
  bool inNumber = false, negative = false;
  // "[3,-5]" gives 3 and -5: the comma closes the 3, the "-" sets the sign, and the bracket closes
  // the 5. A number that ends the text is added after the loop.
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      inNumber = true;
    } else {
      if (inNumber) ids.push_back(negative ? -v : v);
      v = 0;
      inNumber = false;
      // Set anew at each character that is no digit, so only a "-" directly before the digits
      // counts; "- 5" gives 5.
      negative = c == '-';
    }
    // One number above 2^53 discards the whole list. Testing after each digit also stops v long
    // before it could overflow.
    if (v > (int64_t(1) << 53)) return {};
  }
  if (inNumber) ids.push_back(negative ? -v : v);
  return ids;
}

// Rows of the listed ids (bound), in id order.
std::unique_ptr<TSQLUlvekTableDB> PcnRowsOfIds(LoadData table, const std::vector<int64_t>& ids, const TTexts& columns) {
  TAllData* all = ServicesAllData();
  auto ds = all ? all->GetShared(table) : nullptr;
  // No store, no ids and a failed query all give the same empty result, so callers need only test
  // the row count.
  if (!ds || ids.empty()) return TSQLUlvekTableDB::CreateEmpty();
  try {
    // Rows come in id order, not list order, and an id listed twice still yields one row. Callers
    // that need list order must ask id by id, as CheckColourPcnCode does.
    return ds->Select({"id"}, "order by id", qfIn | qfOrderBy, columns, {IntegersToSQLList(ids)});
  } catch (const std::exception&) {
    return TSQLUlvekTableDB::CreateEmpty();
  }
}

// The first row whose JSON member equals the text (bound).
std::unique_ptr<TSQLUlvekTableDB> PcnRowByText(LoadData table, const char* key, const RawUTF8& value,
                                               const TTexts& columns) {
  TAllData* all = ServicesAllData();
  auto ds = all ? all->GetShared(table) : nullptr;
  if (!ds) return TSQLUlvekTableDB::CreateEmpty();
  try {
    ds->EnsureTable();
    std::string sql = "select ID";
    for (const auto& c : columns) sql += "," + ds->ColumnSQL(c) + " as " + c;
    // The cast lets a text value match a member stored as a number too. Only the value is bound;
    // key and column names become part of the SQL, so they have to be names fixed in the code. Of
    // several matches the lowest ID wins.
    sql += " from " + ds->TableName + " where cast(" + ds->ColumnSQL(key) + " as text)=? order by ID limit 1";
    return std::make_unique<TSQLUlvekTableDB>(ds.get(), 0, sql, TSqlParams{value});
  } catch (const std::exception&) {
    return TSQLUlvekTableDB::CreateEmpty();
  }
}

bool Blank(std::string_view s) { return TrimUTF8(s).empty(); }

// A statement or code list: JSON array, or texts separated by ";", "," or blanks.
TTexts PcnCodes(const RawUTF8& text) {
  TTexts out;
  const json j = ParseJson<json>(text, nullptr, false);
  if (j.is_array()) {
    // Array items that are not strings are taken in their JSON form, so the number 5 becomes "5".
    for (const auto& v : j) out.push_back(v.is_string() ? v.get<std::string>() : v.dump());
    return out;
  }
  RawUTF8 cur;
  for (char c : text) {
    // Quotes and brackets separate as well, so an array that does not parse, such as
    // ["H300","H301" without its closing bracket, still gives H300 and H301.
    if (c == ';' || c == ',' || c == ' ' || c == '\t' || c == '"' || c == '[' || c == ']') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

bool HoldsAny(const TTexts& list, const TTexts& codes) {
  for (const auto& c : codes)
    if (std::find(list.begin(), list.end(), c) != list.end()) return true;
  return false;
}

QString NumberText(double v, const TFormatSettings& formats) { return FloatToLocalText(v, formats); }

// The type (filetyp) of the first safety-data-sheet file in the list's
// order: files of SDS type 2 last, otherwise the newest date first, then
// the highest revision; 0 without files.
int64_t FirstSdsFileType(const RawUTF8& files) {
  const json j = ParseJson<json>(files, nullptr, false);
  if (!j.is_array()) return 0;
  struct File {
    std::string Date;
    int64_t Type = 0;
    double Revision = 0;
    int64_t SdsType = 0;
  };
  std::vector<File> list;
  // Accepts numbers and numeric texts; a missing item or one of another kind counts as 0.
  auto num = [](const json& a, size_t i) -> double {
    if (a.size() <= i) return 0;
    if (a[i].is_number()) return a[i].get<double>();
    if (a[i].is_string()) return TextToFloatDef(a[i].get<std::string>(), 0);
    return 0;
  };
  for (const auto& f : j) {
    if (!f.is_array() || f.empty()) continue;
    File e;
    if (f.size() > 1 && f[1].is_string()) e.Date = f[1].get<std::string>();
    e.Type = static_cast<int64_t>(num(f, 2));
    e.Revision = num(f, 3);
    e.SdsType = static_cast<int64_t>(num(f, 4));
    list.push_back(std::move(e));
  }
  if (list.empty()) return 0;
  std::stable_sort(list.begin(), list.end(), [](const File& a, const File& b) {
    // Decides only when exactly one of the two is of type 2; otherwise date and revision settle
    // the order.
    if ((a.SdsType == 2) != (b.SdsType == 2)) return b.SdsType == 2;
    if (a.Date != b.Date) return a.Date > b.Date;  // "yyyy-MM-dd" sorts as text
    return a.Revision > b.Revision;
  });
  return list.front().Type;
}

// The message texts of "m36" and the captions of the document.
struct TPcnTexts {
  // Indexed by message number. It stays an empty array when nothing could be loaded, and each
  // message then falls back to PcnErrorText.
  json Messages = json::array();
  RawUTF8 Title, Title2, ValueCaption;
};

// A failure while reading is swallowed and returns what was loaded so far, so missing translations
// never stop a check.
TPcnTexts LoadPcnTexts() {
  TPcnTexts t;
  TAllData* all = ServicesAllData();
  auto ds = all ? all->GetShared(ldTranslator) : nullptr;
  if (!ds) return t;
  try {
    auto rows = ds->Select({"n"}, "", qfLimit1, {"t", "t2", "v"}, {"m36"});
    if (rows && rows->RowCount() > 0) {
      t.Title = rows->GetU(1, "t");
      t.Title2 = rows->GetU(1, "t2");
      const RawUTF8 v(rows->GetU(1, "v"));
      json m = ParseJson<json>(v, nullptr, false);
      if (m.is_array()) t.Messages = std::move(m);
    }
    auto value = ds->Select({"n"}, "", qfLimit1, {"t"}, {"value"});
    if (value && value->RowCount() > 0) t.ValueCaption = value->GetU(1, "t");
  } catch (const std::exception&) {
  }
  return t;
}

// Collects the messages of one check.
class TPcnMessages {
 public:
  // The document is held by reference and must outlive this object; whatever it held before is
  // discarded here.
  TPcnMessages(json& document, const QString& itemName) : doc_(document), itemName_(itemName) {
    doc_ = json::object();
    doc_["items"] = json::array();
    texts_ = LoadPcnTexts();
  }

  // detail is markup: data texts in it are escaped by the caller.
  void Add(int number, QString detail, bool defaultDetail, bool appendLabel) {
    // Headers and label are written with the first message, so a document without findings holds
    // nothing but the empty "items".
    if (doc_["items"].empty()) {
      doc_["h"] = json::array({texts_.Title2, texts_.ValueCaption});
      QString label = PcnQ(texts_.Title);
      label.remove(QLatin1Char('%'));
      // The item name is plain text and is escaped here, unlike detail, which arrives as markup.
      doc_["l"] = (label.trimmed() + QLatin1Char(' ') + HTMLEscape(itemName_)).toStdString();
    }
    // Text 13 fills in for an empty detail when the check asks for it, and text 14 is the label
    // that appendLabel adds in bold on a new line.
    if (detail.isEmpty() && defaultDetail) detail = Text(13);
    if (appendLabel) detail += QStringLiteral("<br><b>") + Text(14) + QStringLiteral("</b>");
    json row = json::object();
    row["c1"] = Text(number).toStdString();
    row["c2"] = detail.toStdString();
    doc_["items"].push_back(std::move(row));
  }
  bool Any() const { return !doc_["items"].empty(); }

 private:
  QString Text(int number) const {
    // Covers numbers outside the loaded texts, including the case where none were loaded.
    if (number < 0 || static_cast<size_t>(number) >= texts_.Messages.size()) return PcnErrorText(number);
    const json& v = texts_.Messages[static_cast<size_t>(number)];
    return v.is_string() ? PcnQ(v.get<std::string>()) : PcnQ(v.dump());
  }
  json& doc_;
  QString itemName_;
  TPcnTexts texts_;
};

}  // namespace

// Hazard class ids as text, compared for exact equality with the ClassCodes that PcnComponentOf
// fills. A component with any GCI flag and one of these classes gets message 12.
const TTexts& PcnConcernClassCodes() {
  static const TTexts codes = {"1",  "2",  "3",  "4",  "13", "14", "15", "16", "23", "24", "34",
                               "36", "37", "38", "57", "58", "59", "60", "61", "62", "71", "72",
                               "73", "74", "75", "76", "77", "78", "79", "80", "81", "82", "96"};
  return codes;
}

// A component with one of these classes is held to the narrower steps in PcnRangeAllowed. Each
// code here is also in PcnConcernClassCodes, so a GCI component that has one gets message 12 as
// well.
const TTexts& PcnRangeClassCodes() {
  static const TTexts codes = {"1", "2", "3", "78", "79", "80", "81", "71", "72", "73", "96", "23"};
  return codes;
}

// The same text for every number; it stands in when the translated messages lack an entry.
QString PcnErrorText(int) { return QStringLiteral("Chyba PCN"); }

bool IsPackagingValid(const QString& amount, const QString& type) {
  // This type passes whatever the amount; the others need a number above 0.
  if (type == QLatin1String("123456")) return true;
  const QString a = amount.trimmed();
  return IsNumberString(a) && StringToFloatDef(a, 0) > 0;
}

// The upper value picks the step and the step limits the width. A range of 12 to 20 is 8 wide and
// falls in the step from 10: allowed under the ordinary limit of 10, refused under the strict
// limit of 3.
bool PcnRangeAllowed(double lower, double upper, bool rangeCode) {
  if (upper < 0) return true;
  const double width = upper - lower;
  // the widest range allowed from each lower bound of the upper value
  struct Step {
    double From;
    double Width;
  };
  static const Step strict[] = {{25, 5}, {10, 3}, {1, 1}, {0.1, 0.3}, {0, 0.1}};
  static const Step other[] = {{25, 20}, {10, 10}, {1, 3}, {0, 1}};
  const Step* steps = rangeCode ? strict : other;
  const size_t count = rangeCode ? std::size(strict) : std::size(other);
  // The first step that upper reaches decides, so the tables must stay sorted from the highest
  // From down. The last one starts at 0, so any upper from 0 up finds a step.
  for (size_t i = 0; i < count; ++i)
    if (upper >= steps[i].From) return width <= steps[i].Width + kPcnEpsilon;
  return true;
}

// A range may span 3 when its upper end lies strictly between 3 and 10, otherwise 1. So 5 to 8
// passes, while 9 to 11 and 1 to 3 fail with a width of 2.
bool PcnPhAllowed(const QString& range) {
  const double lower = RangeTextToFloat(range, false, 0);
  const double upper = RangeTextToFloat(range, true, 0);
  const double width = upper - lower;
  if (width <= 3 + kPcnEpsilon && upper > 3 && upper < 10) return true;
  return width <= 1 + kPcnEpsilon;
}

// Counts codes, not mentions: a statement listed twice counts once as long as codes holds no
// duplicates.
int CountPresentCodes(const TTexts& codes, const TTexts& statements) {
  int n = 0;
  for (const auto& c : codes)
    if (std::find(statements.begin(), statements.end(), c) != statements.end()) ++n;
  return n;
}

// Groups the classes by their "clt" and refuses more than one class in a group, with a rule of its
// own for acute toxicity. On false, names holds the "cl" texts of the refused groups, already
// escaped for HTML; on true it is empty.
bool CheckClassCombination(const RawUTF8& classes, const RawUTF8& hStatements, QString& names) {
  names.clear();
  std::vector<int64_t> ids;
  for (int64_t id : PcnIds(classes))
    if (id != 8) ids.push_back(id);
  if (ids.empty()) return true;
  auto rows = PcnRowsOfIds(ldClass, ids, {"clt", "cl"});
  struct Group {
    QString Type;
    int Count = 0;
    QString Codes;
  };
  std::vector<Group> groups;
  for (int r = 1; rows && r <= rows->RowCount(); ++r) {
    QString type = PcnQ(rows->GetU(r, "clt"));
    // Strips list marks so that ["AcuteToxicity"] and plain AcuteToxicity fall into the same
    // group.
    for (const char* c : {"[", "]", "(", ")", "\""}) type.remove(QLatin1String(c));
    type = type.trimmed();
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.Type == type; });
    if (g == groups.end()) g = groups.insert(groups.end(), Group{type, 0, {}});
    ++g->Count;
    g->Codes += (g->Codes.isEmpty() ? QString() : QStringLiteral(", ")) + HTMLEscape(PcnQ(rows->GetU(r, "cl")));
  }
  const TTexts statements = PcnCodes(hStatements);
  bool ok = true;
  bool acuteSeen = false;
  auto addNames = [&](const QString& codes) { names += (names.isEmpty() ? QString() : QStringLiteral(",")) + codes; };
  for (const Group& g : groups) {
    if (g.Type == QLatin1String("AcuteToxicity") && !acuteSeen) {
      acuteSeen = true;
      static const TTexts oral = {"H300", "H301", "H302"}, dermal = {"H310", "H311", "H312"},
                          inhal = {"H330", "H331", "H332"};
      // Acute toxicity may hold several classes as long as each route has at most one statement:
      // H301 with H331 passes, H301 with H302 fails because both are oral.
      if (CountPresentCodes(oral, statements) > 1 || CountPresentCodes(dermal, statements) > 1 ||
          CountPresentCodes(inhal, statements) > 1) {
        addNames(g.Codes);
        ok = false;
      }
    } else if (g.Count > 1) {
      addNames(g.Codes);
      ok = false;
    }
  }
  return ok;
}

// One colour with a filled "pcn" is enough. names collects the colours looked at up to that point,
// or the escaped input itself when it gives no usable id.
bool CheckColourPcnCode(const RawUTF8& colour, QString& names) {
  names.clear();
  const std::vector<int64_t> ids = PcnIds(colour);
  if (ids.empty() || ids.front() < 1) {
    names = HTMLEscape(PcnQ(colour));
    return false;
  }
  // Asked one id at a time to keep the order of the list; ids without a row are skipped.
  for (int64_t id : ids) {
    auto rows = PcnRowsOfIds(ldColorsMSDS, {id}, {"t", "pcn"});
    if (!rows || rows->RowCount() == 0) continue;
    names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + HTMLEscape(PcnQ(rows->GetU(1, "t")));
    if (!Blank(rows->GetU(1, "pcn"))) return true;
  }
  return false;
}

// Statements come from the source the record names: 0 the dossier, 1 the annex, 2 the study
// dossier. Any other source, or one without statements, leaves ClassCodes empty, so the concern
// check cannot fire and the ordinary range limits apply.
TPcnComponent PcnComponentOf(const TItemInfoRecord& record) {
  TPcnComponent c;
  c.Name = ItemInfoName(record);
  c.SdsItem = record.SdsItem;
  c.EccsKind = record.EccsKind;
  c.GciFlags = record.GciFlags;
  c.ConcFrom = record.ConcFrom;
  c.ConcTo = record.ConcTo;
  c.DossierLoads = DossierHasData(record.Dossier) || DossierHasData(record.StudyDossier);
  const TTexts* statements = record.Source == 1   ? &record.Annex.h
                             : record.Source == 2 ? &record.StudyDossier.h
                             : record.Source == 0 ? &record.Dossier.h
                                                  : nullptr;
  if (statements && !statements->empty()) {
    THGHSInfo info;
    RawUTF8 list;
    // LoadHGHSInfo gets the statements as one text joined by ";", and the classes it derives are
    // stored as text to match the code lists above.
    for (const auto& h : *statements) list += (list.empty() ? "" : ";") + h;
    LoadHGHSInfo(info, list, {}, false);
    for (int id : GetHazardClassIds(info, 0)) c.ClassCodes.push_back(std::to_string(id));
  }
  return c;
}

// Messages appear in the order of the checks, and one check may add several. A ufiCheck that is
// given replaces the call to the server.
TPcnCheckResult CheckPcnComponents(const TPcnComponents& components, const TPcnItemValues& values, bool checkSdsFiles,
                                   const TFormatSettings& formats, const TUfiCheck& ufiCheck) {
  TPcnCheckResult out;
  TPcnMessages messages(out.Document, values.Name);

  // 1. categories
  bool result = false;
  {
    std::vector<int64_t> ids = PcnIds(values.Categories);
    if (ids.empty()) ids = {0};
    auto rows = PcnRowsOfIds(ldMSDSCategory, ids, {"pcn", "t"});
    QString last;
    for (int r = 1; rows && r <= rows->RowCount(); ++r) {
      last = PcnQ(rows->GetU(r, "t"));
      // One category with a filled "pcn" is enough. Otherwise the message names only the last row
      // in id order, since last is overwritten each time.
      if (!Blank(rows->GetU(r, "pcn"))) result = true;
    }
    if (!result) messages.Add(1, HTMLEscape(last), true, true);
  }

  // 2. packaging
  {
    auto rows = PcnRowsOfIds(ldStorage, PcnIds(values.Packaging), {"typ", "p", "t"});
    bool counts = false;
    QStringList others;
    for (int r = 1; rows && r <= rows->RowCount(); ++r) {
      const QString type = PcnQ(rows->GetU(r, "typ"));
      const QString amount = PcnQ(rows->GetU(r, "p"));
      // One valid packaging is enough; the amounts gathered in others are shown only when none
      // counts.
      if (!type.isEmpty() && IsPackagingValid(amount, type)) counts = true;
      else others << HTMLEscape(amount);
    }
    if (!counts) {
      messages.Add(4, others.join(QLatin1Char(',')), true, true);
      result = false;
    }
  }

  // 3. safety-data-sheet files
  if (checkSdsFiles && !Blank(values.SdsFiles) && FirstSdsFileType(values.SdsFiles) == 1) {
    messages.Add(2, {}, false, false);
    result = false;
  }

  // 4. concentration sum
  {
    double sum = 0;
    // Adds up the upper ends of the ranges, so the total is the highest the mixture could reach.
    for (const auto& c : components) sum += c.ConcTo;
    QString kind = PcnQ(values.MixtureKind);
    for (const char* b : {"[", "]", "(", ")", "\""}) kind.remove(QLatin1String(b));
    const QString s = NumberText(sum, formats);
    // Kind 2 must lie between 70 and 105. For other kinds only a sum above 105 is a message, and
    // one of 70 or less becomes a note: a sum of 60 is a message for kind 2 and just a note
    // otherwise.
    if (kind.trimmed() != QLatin1String("2")) {
      if (sum > 105 + kPcnEpsilon) messages.Add(3, s + QLatin1Char('%'), false, false);
      else if (sum <= 70 + kPcnEpsilon) out.Notes += s + QStringLiteral("%.");
    } else if (sum < 70 - kPcnEpsilon || sum > 105 + kPcnEpsilon) {
      messages.Add(3, s + QLatin1Char('%'), false, false);
    }
  }

  // 5. producer contacts
  for (const auto& c : components) {
    // Follows the component to its library row and on to the producer. A missing link skips the
    // component without a message; only a producer that was found and lacks mail or phone is
    // reported.
    if (c.EccsKind != 2 || Blank(c.SdsItem)) continue;
    const int64_t sds = TextToInt64Def(TrimUTF8(c.SdsItem), 0);
    if (sds <= 0) continue;
    auto item = PcnRowsOfIds(ldMSDS, {sds}, {"producer_id"});
    const int64_t producer = item && item->RowCount() > 0 ? item->GetAsInt64(1, item->FieldIndex("producer_id")) : 0;
    if (producer <= 0) continue;
    auto p = PcnRowsOfIds(ldProducer, {producer}, {"mail1", "tel1", "vyrobce"});
    if (!p || p->RowCount() == 0) continue;
    if (Blank(p->GetU(1, "mail1")) || Blank(p->GetU(1, "tel1")))
      messages.Add(15, HTMLEscape(PcnQ(c.Name)) + QStringLiteral("<br>") + HTMLEscape(PcnQ(p->GetU(1, "vyrobce"))),
                   false, false);
  }

  // 6. GCI limits
  for (const auto& c : components) {
    // Needs dossier data as well as a GCI flag. The two limits are tested independently, so a
    // component with both flags at 30% gets two messages.
    if (!c.DossierLoads || c.GciFlags == 0) continue;
    const QString head = HTMLEscape(PcnQ(c.Name)) + QLatin1Char(' ') + NumberText(c.ConcTo, formats) + QLatin1Char('%');
    if ((c.GciFlags & gciColouringAgent) && c.ConcTo > 25 + kPcnEpsilon)
      messages.Add(9, head + QStringLiteral(" (GCI Color &lt; 25%)"), false, false);
    if ((c.GciFlags & gciPerfume) && c.ConcTo > 5 + kPcnEpsilon)
      messages.Add(9, head + QStringLiteral(" (GCI Parfume &lt; 5%)"), false, false);
  }

  // 7. GCI components of concern
  for (const auto& c : components)
    if (c.GciFlags != 0 && HoldsAny(c.ClassCodes, PcnConcernClassCodes()))
      messages.Add(12, HTMLEscape(PcnQ(c.Name)), false, false);

  // 8. concentration ranges
  for (const auto& c : components)
    if (!PcnRangeAllowed(c.ConcFrom, c.ConcTo, HoldsAny(c.ClassCodes, PcnRangeClassCodes())))
      messages.Add(9, HTMLEscape(PcnQ(c.Name)), false, false);

  // 9. zero concentration
  for (const auto& c : components)
    if (c.ConcTo == 0) messages.Add(9, HTMLEscape(PcnQ(c.Name)), false, false);

  // 10. the register file's company
  {
    auto file = PcnRowByText(ldFiles, "filename", values.RegisterFile, {"no"});
    // Here a missing link does count: no file row, no company or a blank "chuuid" all end in
    // message 5.
    const int64_t company = file && file->RowCount() > 0 ? file->GetAsInt64(1, file->FieldIndex("no")) : 0;
    auto rows = company > 0 ? PcnRowsOfIds(ldCompany, {company}, {"chuuid"}) : nullptr;
    if (!rows || rows->RowCount() == 0 || Blank(rows->GetU(1, "chuuid"))) messages.Add(5, {}, false, false);
  }

  // 11. UFI
  if ((ufiCheck ? ufiCheck(values.Ufi) : CheckUfiOnServer(values.Ufi)) == 2)
    messages.Add(6, HTMLEscape(values.Ufi), true, false);

  // 12. classes
  const RawUTF8 classes = TrimUTF8(values.Classes);
  // Empty JSON brackets mean no classes, and both class tests are skipped.
  if (!classes.empty() && classes != "[]" && classes != "{}") {
    auto rows = PcnRowsOfIds(ldClass, PcnIds(classes), {"o", "cl"});
    for (int r = 1; rows && r <= rows->RowCount(); ++r) {
      if (rows->GetAsInt64(r, rows->FieldIndex("o")) == 1) {
        messages.Add(7, HTMLEscape(PcnQ(rows->GetU(r, "cl"))), false, false);
        // One such class is enough for the message. The combination test below still runs and may
        // add a second message 7.
        break;
      }
    }
    QString names;
    if (!CheckClassCombination(classes, values.HStatements, names)) messages.Add(7, names, false, false);
  }

  // 13. pH
  if (!PcnPhAllowed(values.PhRange)) messages.Add(8, HTMLEscape(values.PhRange), false, false);

  // 14. colour
  {
    QString names;
    if (!CheckColourPcnCode(values.Colour, names)) messages.Add(10, names, true, true);
  }

  // Set by the first three checks alone, so it can be true while the messages below are not empty.
  out.MayGoOn = result;
  // Without messages Html stays empty; a remark on a low sum travels separately in Notes.
  if (messages.Any()) {
    out.Html = TSeam<IHtmlMessageTable>::Get()->HtmlMessageTable(out.Document, 800, 1.3);
  }
  return out;
}

// Entry point for full item records: it converts them, formats numbers by the desktop settings and
// leaves the UFI check at its default. notes and html are overwritten even when nothing was found.
bool CheckPcnData(QObject*, const TItemInfoRecords& components, const TPcnItemValues& values, bool checkSdsFiles,
                  QString& notes, QString& html) {
  TPcnComponents list;
  list.reserve(components.size());
  for (const auto& r : components) list.push_back(PcnComponentOf(r));
  TPcnCheckResult r = CheckPcnComponents(list, values, checkSdsFiles, DesktopTextContext().Formats);
  notes = r.Notes;
  html = r.Html;
  return r.MayGoOn;
}

}  // namespace ulvek
