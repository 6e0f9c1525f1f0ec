/*
 * Checks the item editor's fields and turns its table rows into the JSON arrays that a record
 * stores. The array builders read cells through Member, IdValue and NumberOf, so an absent key or
 * an odd text yields a fallback value instead of stopping the save. The mixture functions share
 * MixtureEntries as their one reader of stored sheet lists, and RescaledMixture builds on them.
 * Most functions leave their arguments alone, but SheetFilesToRecord writes log texts into the
 * pending uploads and ScaleItemInfos multiplies in place. The product-code functions at the end
 * query the list's table.
 */
#include "editors/ItemSaveRules.h"

#include <algorithm>
#include <cmath>

#include "data/numbers/NumberUtils.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "data/text/Validators.h"
#include "editors/EditDetailSaveRules.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

QString LabelOf(const TItemCheckInput& in, const char* control) {
  return in.Label ? in.Label(control) : QString::fromLatin1(control);
}
QString ItemTextOf(const TItemCheckInput& in, const char* row) { return in.Text ? in.Text(row) : QString::fromLatin1(row); }

// A number as JSON: whole numbers without a fraction.
json NumberValue(double v) {
  // Below 9e15 a double still holds every whole number exactly, so the cast loses nothing: 2.0
  // becomes 2, while 2.5 stays a fraction. NaN and infinity have no JSON form and become 0.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9e15) return static_cast<int64_t>(v);
  return std::isfinite(v) ? json(v) : json(0);
}

// A stored value read as a number: numbers as they are, texts with either
// decimal mark, anything else 0.
double NumberOf(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return TextToFloat(TrimUTF8(v.get_ref<const std::string&>()));
  return 0;
}

// An id as the child tables hold it: a number, or a text or one-item list
// of one ("[2000001]"); the text itself when it is none of these.
json IdValue(const json& v) {
  if (v.is_number_integer()) return v;
  if (v.is_number_float()) return NumberValue(v.get<double>());
  // Null becomes an empty text, and a list is dumped so that the stripping below handles it like a
  // stored text. A list of two ids keeps its comma and so stays text.
  RawUTF8 text = v.is_string() ? v.get<std::string>() : v.is_null() ? RawUTF8() : v.dump();
  text = TrimUTF8(text);
  while (!text.empty() && (text.front() == '[' || text.front() == '"')) text.erase(0, 1);
  while (!text.empty() && (text.back() == ']' || text.back() == '"')) text.pop_back();
  text = TrimUTF8(text);
  int64_t n = 0;
  if (!text.empty() && IsIntegerText(text)) {
    n = TextToInt64Def(text, 0);
    // The number must print back as the same text, so "007" stays a text instead of turning into 7
    // and losing its zeros.
    if (std::to_string(n) == text) return n;
  }
  return text;
}

const json& Member(const json& row, const char* key) {
  // Static, because the function returns a reference that has to stay valid after the call. A row
  // that is no object reads the same as a missing key.
  static const json null;
  if (!row.is_object()) return null;
  const auto it = row.find(key);
  return it == row.end() ? null : *it;
}

// The first and second column of every entry of a "blitems" value.
std::vector<std::pair<int64_t, double>> MixtureEntries(const json& blitems) {
  json list = blitems;
  // The value may be the array itself or its text. For example [[5,20],["x",3],[7]] gives (5, 20)
  // and (7, 0): an entry without a whole-number id is skipped, and a missing content counts as 0.
  if (list.is_string()) list = ParseStoredJSON(list.get<std::string>());
  std::vector<std::pair<int64_t, double>> out;
  if (!list.is_array()) return out;
  for (const json& e : list) {
    if (!e.is_array() || e.empty()) continue;
    const json id = IdValue(e[0]);
    if (!id.is_number_integer()) continue;
    out.emplace_back(id.get<int64_t>(), e.size() > 1 ? NumberOf(e[1]) : 0.0);
  }
  return out;
}

}  // namespace

// ----- field checks ----------------------------------------------------------------

std::optional<TItemCheckFailure> CheckItemFields(const TItemCheckInput& in, const TFormatSettings& settings) {
  auto fail = [](TError code, QStringList args, int page, const char* focus) {
    TItemCheckFailure f;
    f.Code = code;
    f.Arguments = std::move(args);
    f.Page = page;
    f.Focus = focus;
    return f;
  };
  // The order of the checks decides which error the user sees first. Library items need a sheet
  // file, while register items need a unique code, a valid date of use and a workplace.
  if (in.IsLibraryItem && in.FileRows == 0) return fail(Err_value_required, {ItemTextOf(in, "btn_msds")}, 2, "msdsvt");
  if (!in.IsLibraryItem) {
    if (!in.CodeUnique) {
      auto f = fail(Err_Unique_Value, {LabelOf(in, "edt_prod_id")}, 0, "edt_prod_id");
      // This failure's page 0 is a tab index, unlike the page numbers of the other failures.
      f.PageIsTab = true;
      return f;
    }
    if (!in.UseDate.isValid()) return fail(Err_date, {LabelOf(in, "dt_datum_uziti")}, 2, "dt_datum_uziti");
    if (in.WorkplaceRows == 0) return fail(Err_value_required, {ItemTextOf(in, "btn_aou")}, 3, "aouvt");
  }
  if (in.IsLibraryItem && in.HasUrlPage) {
    const QString url = in.Url.trimmed();
    QString sample;
    // An empty URL passes. The format check fills sample, which becomes the second argument of the
    // message.
    if (!url.isEmpty() && !CheckFieldFormat(QStringLiteral("url"), url, sample))
      return fail(Err_invalid_value, {QStringLiteral("URL"), sample}, 3, "edt_EURL");
  }
  if (in.Name.trimmed().isEmpty())
    return fail(Err_value_required, {LabelOf(in, "edt_nazev_prod")}, 0, "edt_nazev_prod");
  // Both halves must be present: a text without a stored producer fails, and so does a stored
  // producer with a blank text.
  if (IsJSONEmpty(in.ProducerData) || in.ProducerText.trimmed().isEmpty())
    return fail(Err_value_required, {LabelOf(in, "edt_producer_id")}, 0, "edt_producer_id");
  if (RangeTextToFloat(in.Density, true, 0) == 0) {
    auto f = fail(Err_Zero_Value, {LabelOf(in, "edt_hustota")}, 2, "edt_hustota");
    f.Replacement = QStringLiteral("1");
    return f;
  }
  const QString voc = in.Voc.trimmed();
  if (!voc.isEmpty()) {
    const auto v = ReadNumberText(voc, settings);
    // Both limits are allowed, so 0 and 100 pass. A text that is no number fails like one out of
    // range, and an empty edit never gets here.
    if (!v || *v < 0 || *v > 100) {
      auto f = fail(Err_Limit_range, {LabelOf(in, "edt_voc") + QStringLiteral("\n0 - 100%")}, 2, "edt_voc");
      f.Replacement = QStringLiteral("0");
      return f;
    }
  }
  return std::nullopt;
}

// Unreadable text also gives 0, so run CheckItemFields first; it refuses such text before it could
// be saved as 0.
double CheckedVocValue(const QString& text, const TFormatSettings& settings) {
  return ReadNumberText(text.trimmed(), settings).value_or(0.0);
}

// ----- record arrays ---------------------------------------------------------------

json WorkplaceRowsToRecord(const std::vector<json>& rows) {
  json out = json::array();
  for (const json& r : rows) {
    // Each row yields four elements even when keys are missing, because the entry is read by
    // position.
    out.push_back(json::array({IdValue(Member(r, "aou")), NumberValue(NumberOf(Member(r, "rsp"))),
                               NumberValue(NumberOf(Member(r, "skl"))), NumberValue(NumberOf(Member(r, "prmn")))}));
  }
  return out;
}

json TextRowsToRecord(const std::vector<json>& rows, const std::vector<const char*>& keys) {
  json out = json::array();
  for (const json& r : rows) {
    json entry = json::array();
    // A missing key still adds an element, so positions in the entry keep matching positions in
    // keys.
    for (const char* k : keys) entry.push_back(VariantToUTF8Text(Member(r, k)));
    out.push_back(std::move(entry));
  }
  return out;
}

json MixtureRowsToRecord(const std::vector<json>& rows) {
  std::vector<std::pair<json, double>> entries;
  for (const json& r : rows) entries.emplace_back(IdValue(Member(r, "bl")), NumberOf(Member(r, "content")));
  // Stable, so equal contents keep their table order: 10, 40, 10 becomes 40, then the first 10,
  // then the second.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  json out = json::array();
  for (auto& [id, content] : entries) out.push_back(json::array({id, NumberValue(content)}));
  return out;
}

json UnclassifiedToRecord(const TItemInfoRecords& components) {
  json out = json::array();
  for (const TItemInfoRecord& c : components)
    if (!c.InClassification && c.ID != 0) out.push_back(c.ID);
  return out;
}

json SheetFilesToRecord(const std::vector<TSheetFileRow>& rows, TFileUpload& uploads, const TFormatSettings& settings) {
  // the newest sheet first: dates compare as dates, texts that are none as texts
  std::vector<const TSheetFileRow*> order;
  // Pointers are sorted instead of rows, which avoids copying the JSON; they hold because rows is
  // not changed here.
  for (const TSheetFileRow& r : rows) order.push_back(&r);
  auto dateOf = [&](const TSheetFileRow* r) {
    return ReadDateText(UTF8ToText(VariantToUTF8Text(Member(r->Data, "datum_bl"))), settings);
  };
  std::stable_sort(order.begin(), order.end(), [&](const TSheetFileRow* a, const TSheetFileRow* b) {
    const QDate da = dateOf(a), db = dateOf(b);
    if (da.isValid() && db.isValid()) return da > db;
    // A row with a readable date comes before one without, which keeps the order consistent when
    // both kinds are mixed.
    if (da.isValid() != db.isValid()) return da.isValid();
    return VariantToUTF8Text(Member(a->Data, "datum_bl")) > VariantToUTF8Text(Member(b->Data, "datum_bl"));
  });
  json out = json::array();
  for (const TSheetFileRow* r : order) {
    const RawUTF8 date = VariantToUTF8Text(Member(r->Data, "datum_bl"));
    const json& revision = Member(r->Data, "revize");
    RawUTF8 file = VariantToUTF8Text(Member(r->Data, "file"));
    const int k = IndexOfUploadID(uploads, r->RowID);
    if (k >= 0) {
      // A reference, so the log text lands in the caller's upload list. It is set before the
      // command is examined, so deleted files get one too, while a copy has its log cleared again.
      // A revision of 2.0 is logged as "2".
      TUPloadFileRecord& op = uploads[static_cast<size_t>(k)];
      op.Log = date + " v. " +
               (revision.is_number() ? NumberValue(revision.get<double>()).dump() : VariantToUTF8Text(revision));
      if (op.Command == ucAdd || op.Command == ucRename) file = op.NewFileName;
      else if (op.Command == ucDelete || op.Command == ucNotSent) continue;
      else if (op.Command == ucCopy) op.Log.clear();
    }
    // Tested after the pending operation, since an added file may have its name only in
    // NewFileName.
    if (TrimUTF8(file).empty()) continue;
    out.push_back(json::array({file, date, VariantToInt64(Member(r->Data, "filetyp")), NumberValue(NumberOf(revision)),
                               VariantToInt64(Member(r->Data, "typmsds"))}));
  }
  return out;
}

// ----- mixtures using a library sheet ----------------------------------------------

bool MixtureListHas(const json& blitems, int64_t sheetId) { return MixtureContentOf(blitems, sheetId).has_value(); }

std::optional<double> MixtureContentOf(const json& blitems, int64_t sheetId) {
  // The first entry with the id wins if the sheet is listed twice. An entry without a content
  // answers 0, not nullopt, so MixtureListHas still finds it.
  for (const auto& [id, content] : MixtureEntries(blitems))
    if (id == sheetId) return content;
  return std::nullopt;
}

RawUTF8 JoinMixtureNames(const std::vector<TMixtureUse>& uses) {
  RawUTF8 out;
  for (const TMixtureUse& u : uses) {
    if (!out.empty()) out += "_#@#_";
    out += u.Name;
  }
  return out;
}

void ScaleItemInfos(TItemInfoRecords& records, double factor) {
  for (TItemInfoRecord& r : records) {
    r.ConcFrom *= factor;
    r.ConcTo *= factor;
  }
}

std::optional<TItemInfoRecords> RescaledMixture(const TItemInfoRecords& mixture, const json& blitems, int64_t sheetId,
                                                const TItemInfoRecords& oldSheet, const TItemInfoRecords& newSheet) {
  const auto content = MixtureContentOf(blitems, sheetId);
  if (!content) return std::nullopt;
  // A content of 20 gives the factor 0.2: an old component at 10 to 30 is subtracted as 2 to 6,
  // and a new one at 15 to 35 is merged as 3 to 7. The sheets are copied first because scaling
  // works in place.
  const double factor = *content / 100;
  TItemInfoRecords oldPart = oldSheet, newPart = newSheet;
  ScaleItemInfos(oldPart, factor);
  ScaleItemInfos(newPart, factor);
  TItemInfoRecords out = mixture;
  SubtractItemInfos(out, oldPart);
  MergeItemInfos(out, newPart);
  return out;
}

// ----- product codes ---------------------------------------------------------------

bool CheckUnique(TBasicData* list, const RawUTF8& code, int64_t recordId) {
  // Without a list there is nothing to clash with, so the code counts as unique.
  if (!list) return true;
  list->EnsureTable();
  // the code is the user's text: bound, never pasted into the statement
  TSqlStatement st(list->DB(),
                   "select ID from " + list->TableName + " where cast(" + list->ColumnSQL("prod_id") + " as text)=?");
  st.Bind(1, TSqlValue(code));
  while (st.Step())
    if (st.ColumnInt64(0) != recordId) return false;
  return true;
}

// Uses the same text cast as CheckUnique, so the codes compare alike. Duplicates are kept, and a
// null list gives an empty result.
std::vector<RawUTF8> ProductCodesOf(TBasicData* list) {
  std::vector<RawUTF8> codes;
  if (!list) return codes;
  list->EnsureTable();
  TSqlStatement st(list->DB(), "select cast(" + list->ColumnSQL("prod_id") + " as text) from " + list->TableName);
  while (st.Step()) codes.emplace_back(st.ColumnText(0));
  return codes;
}

}  // namespace ulvek
