/*
 * Turns the checked items, the reason dialog's answer and the server's JSON replies into plain
 * structs, and writes a finished notification back into the items. Apart from the company lookup,
 * the HTML rendering and the history save, the functions work on their arguments alone. The
 * readers start from a default struct and set Parsed once the text has proved usable, so callers
 * test that flag before the other fields. Saving goes row by row: ApplyPcnHistory changes the
 * document, the server is asked to store it, and its answer has to name the row.
 */
#include "modules/notifications/PcnNotification.h"

#include <QFileInfo>
#include <algorithm>
#include <cctype>

#include "data/base/UlvekException.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/numbers/NumberUtils.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "platform/Seams.h"
#include "server/ServerRequests.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

bool PcnBlank(const RawUTF8& text) { return TrimUTF8(text).empty(); }

// JSON member names are compared without regard to case.
bool PcnSameKey(std::string_view a, std::string_view b) {
  // The size test comes first because this form of std::equal reads b for the whole length of a.
  // The casts keep bytes above 127 from reaching tolower as negative values, which is undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A member read as text, whatever its JSON type (null: empty).
RawUTF8 PcnMemberText(const json& doc, const char* key) {
  // doc has to be an object, since it.key() throws on array elements. The first matching member in
  // document order wins; a number or boolean comes back as its JSON text, so 12 gives "12" and
  // true gives "true".
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!PcnSameKey(it.key(), key)) continue;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_null()) return {};
    return it->dump();
  }
  return {};
}

// The pointer leads into doc and lives no longer than it. A member holding JSON null still gives a
// pointer; nullptr means that no name matched.
const json* PcnMember(const json& doc, const char* key) {
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (PcnSameKey(it.key(), key)) return &*it;
  return nullptr;
}

json PcnParse(const RawUTF8& text) { return ParseJSONOrNull(StripBrackets(TrimUTF8(text))); }

}  // namespace

// From 45 the steps run 50, 52, 54. There is no ceiling here: 100 gives 102.
int NextPcnProgress(int position) { return position + (position >= 50 ? 2 : 5); }

bool HasS2SSettings(const json& company) {
  if (!company.is_object()) return false;
  for (const char* key : {"s2su", "chuuid", "s2skey"})
    if (PcnBlank(PcnMemberText(company, key))) return false;
  return true;
}

// An id of 0 or less is answered without a query. The row's three columns are copied into a small
// object so that both overloads share one rule for blank values.
bool HasS2SSettings(int64_t companyId) {
  if (companyId <= 0) return false;
  auto row = QuietSelectByID(ldCompany, {"s2su", "chuuid", "s2skey"}, companyId);
  if (!row || row->RowCount() == 0) return false;
  json company = json::object();
  for (const char* key : {"s2su", "chuuid", "s2skey"}) company[key] = RawUTF8(row->GetU(1, key));
  return HasS2SSettings(company);
}

// Uuids are compared trimmed against the first item's, so a new item (blank uuid) beside an
// already notified one makes the batch invalid, as does an empty list.
TPcnBatch PcnBatchOf(const std::vector<TPcnItemFacts>& items) {
  TPcnBatch batch;
  if (items.empty()) return batch;
  batch.Uuid = TrimUTF8(items.front().Uuid);
  bool allGaseous = true;
  for (const TPcnItemFacts& item : items) {
    if (TrimUTF8(item.Uuid) != batch.Uuid) return TPcnBatch{};
    if (item.PhMissing) {
      batch.PhMissing = true;
      // Items that have a pH do not count here. Two items without pH, both gaseous, give reason 2;
      // if one of them is not gaseous, the reason is 0.
      allGaseous = allGaseous && item.Gaseous;
    }
  }
  batch.Valid = true;
  batch.PhReason = batch.PhMissing && allGaseous ? 2 : 0;
  return batch;
}

// A cancelled answer leaves Parsed false, so Cancelled has to be looked at separately. "combo" and
// "ph" must both be JSON integers (1.0 or "1" is refused), while a missing or wrongly typed "ur"
// or "urn" just stays an empty list.
TPcnReasonAnswer ReadPcnReasonAnswer(const RawUTF8& answer) {
  TPcnReasonAnswer r;
  if (answer == "CANCEL") {
    r.Cancelled = true;
    return r;
  }
  const json doc = ParseJSONOrNull(answer);
  if (!doc.is_object()) return r;
  const json* combo = PcnMember(doc, "combo");
  const json* ph = PcnMember(doc, "ph");
  const json* ur = PcnMember(doc, "ur");
  const json* urn = PcnMember(doc, "urn");
  if (!combo || !combo->is_number_integer() || !ph || !ph->is_number_integer()) return r;
  r.Combo = combo->get<int>();
  r.Ph = ph->get<int>();
  if (ur && ur->is_array()) r.Ur = *ur;
  if (urn && urn->is_array()) r.Urn = *urn;
  r.Parsed = true;
  return r;
}

// The pH reason applies to new notifications too, the rest to updates. majorUpdate is raised here
// but never lowered, so the caller has to initialise it.
void ApplyPcnReasonAnswer(const TPcnReasonAnswer& answer, bool isUpdate, TPcnDossierOptions& options,
                          bool& majorUpdate) {
  options.Ph = answer.Ph;
  if (!isUpdate) return;
  options.Ur = answer.Ur.dump();
  options.Urn = answer.Urn.dump();
  if (answer.Combo == 1) majorUpdate = true;
  if (answer.Combo == 2) {
    // notified as new: no reasons of an update
    options.Uuid.clear();
    options.Ur = "[]";
    options.Urn = "[]";
  }
}

// There are five entries whatever the row holds: a value that is not a string becomes an empty
// text, so the later ones keep their positions.
TTexts PcnConfirmationTexts(const RawUTF8& rowText) {
  TTexts texts(5);
  const json doc = ParseJSONOrNull(rowText);
  if (!doc.is_array()) return texts;
  for (size_t i = 0; i < 5 && i < doc.size(); ++i)
    texts[i] = doc[i].is_string() ? doc[i].get<std::string>() : RawUTF8();
  return texts;
}

// Texts 0 and 1 are the column headings, 2 labels the warnings, 3 stands before the old UFI and 4
// goes into "l". Without a major update the widths stay empty and the scale stays -1.
TPcnConfirmation BuildPcnConfirmation(const TTexts& texts, bool majorUpdate, const RawUTF8& oldUfi,
                                      const RawUTF8& newUfi, const RawUTF8& warnings) {
  auto text = [&texts](size_t i) { return i < texts.size() ? texts[i] : RawUTF8(); };
  TPcnConfirmation c;
  json& d = c.Document;
  d = json::object();
  d["items"] = json::array();
  d["h"] = json::array({text(0), text(1)});
  d["l"] = text(4);
  if (majorUpdate) {
    d["items"].push_back(json{{"c1", text(3) + " " + oldUfi}, {"c2", newUfi}});
    c.ColumnWidths = {65, 35};
    c.Scale = 1.4;
  }
  if (!warnings.empty()) d["items"].push_back(json{{"c1", text(2)}, {"c2", warnings}});
  return c;
}

QString BuildConfirmationTable(const TTexts& texts, bool majorUpdate, const RawUTF8& oldUfi, const RawUTF8& newUfi,
                               const RawUTF8& warnings) {
  const TPcnConfirmation c = BuildPcnConfirmation(texts, majorUpdate, oldUfi, newUfi, warnings);
  return TSeam<IHtmlMessageTable>::Get()->HtmlMessageTable(c.Document, c.Width, c.Scale);
}

TPcnAnswer ReadPcnAnswer(const RawUTF8& answer) {
  TPcnAnswer a;
  json doc = PcnParse(answer);
  // The assignment takes its argument by value, so the first element is copied before the array
  // that holds it is released.
  if (doc.is_array() && !doc.empty()) doc = doc.front();
  if (!doc.is_object()) return a;
  a.Parsed = true;
  a.Status = PcnMemberText(doc, "status");
  a.Message = PcnMemberText(doc, "message");
  // Any other status, compared with its case, ends the reading here with the message kept and the
  // remaining fields at their defaults.
  if (a.Status != "Ok") return a;
  if (PcnMember(doc, "result")) {
    a.Result = PcnMemberText(doc, "result");
    a.Uuid = PcnMemberText(doc, "uuid");
    a.Id = PcnMemberText(doc, "id");
    a.Date = PcnMemberText(doc, "date");
    a.Lang = PcnMemberText(doc, "lang");
  }
  if (const json* s2s = PcnMember(doc, "s2s"))
    a.S2S = s2s->is_boolean() ? s2s->get<bool>()
            : s2s->is_number() ? s2s->get<double>() != 0
            : s2s->is_string() ? (s2s->get<std::string>() == "true" || s2s->get<std::string>() == "1")
                               : false;
  return a;
}

// Backslashes become slashes first, so both kinds of path are cut alike: "out\a/b.pdf" gives
// "b.pdf". A trailing separator leaves nothing after it and so gives an empty name, as does a
// control character in the name.
QString PcnDossierFileName(const RawUTF8& result) {
  QString name = QString::fromUtf8(TrimUTF8(result));
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = name.section(QLatin1Char('/'), -1);
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return {};
  for (const QChar ch : name)
    if (ch.unicode() < 32) return {};
  return name;
}

TPcnSubmission ReadPcnSubmission(const RawUTF8& result) {
  TPcnSubmission o;
  const json doc = ParseJSONOrNull(TrimUTF8(result));
  if (!doc.is_object()) return o;
  const json* status = PcnMember(doc, "status");
  if (!status) return o;
  if (status->is_number()) o.Status = static_cast<int>(status->get<double>());
  else if (status->is_string()) o.Status = static_cast<int>(TextToInt64Def(status->get<std::string>(), 0));
  else return o;
  o.Parsed = true;
  o.Submission = PcnMemberText(doc, "submission");
  o.Report = PcnMemberText(doc, "Report");
  if (const json* data = PcnMember(doc, "data")) o.Data = *data;
  // A status of 500 or more is parsed but not saved. 404 with report "r1" is saved as
  // "r1/Invalid"; 404 without a report is not saved; 200 is saved with its report unchanged.
  if (o.Status >= 500) return o;
  if (o.Status >= 300) {
    if (o.Report.empty()) return o;
    o.Report += "/Invalid";
    o.Invalid = true;
  }
  o.Save = true;
  return o;
}

bool ApplyPcnHistory(json& item, const TPcnHistoryEntry& entry) {
  if (!item.is_object()) return false;
  json history = json::array();
  // "phist" may be a list or the text of one. It is checked in full before the first write below,
  // which is what leaves the item untouched when false is returned.
  if (item.contains("phist") && !item["phist"].is_null()) {
    const json& stored = item["phist"];
    if (stored.is_array()) history = stored;
    else if (stored.is_string()) {
      const RawUTF8 text = TrimUTF8(stored.get<std::string>());
      if (!text.empty()) {
        history = ParseJSONOrNull(text);
        if (!history.is_array()) return false;
      }
    } else {
      return false;
    }
  }
  item["uuid"] = entry.Uuid;
  RawUTF8 ufi = entry.OldUfi;
  // A major update records the new UFI in the history even when it was invalid, but "reg_no" then
  // keeps its old value. Other updates record the old UFI.
  if (entry.MajorUpdate) {
    if (!entry.Invalid) item["reg_no"] = entry.NewUfi;
    ufi = entry.NewUfi;
  }
  history.push_back(json::array({entry.Date, entry.Lang, entry.Uuid, ufi, entry.Submission, entry.Report}));
  item["phist"] = std::move(history);
  return true;
}

RawUTF8 PcnProductCode(const RawUTF8& id) {
  RawUTF8 code = StripBrackets(TrimUTF8(id));
  code.erase(std::remove(code.begin(), code.end(), '"'), code.end());
  // Trimmed again because removing the quotes can uncover blanks that stood inside them.
  return TrimUTF8(code);
}

// The first row that fails ends the run with false, yet rows stored before it stay stored; false
// therefore does not mean that nothing was written.
bool SaveNotificationHistory(const QObject* form, TBasicData* items, const std::vector<int64_t>& checkedIds,
                             const RawUTF8& productCode, const TPcnHistoryEntry& entry) {
  if (!items || checkedIds.empty() || productCode.empty()) return false;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  try {
    rows = items->Select({"id"}, "", qfIn, {"id", "data", "indexchar", "indexint"}, {IntegersToSQLList(checkedIds)});
  } catch (const std::exception&) {
    return false;
  }
  tState* state = GetState();
  const RawUTF8 schema = state ? state->GetCustomerId() : RawUTF8();
  int saved = 0;
  // Result rows count from 1. A null result skips the loop and ends as false, because nothing was
  // saved.
  for (int r = 1; rows && r <= rows->RowCount(); ++r) {
    json item = ParseJSONOrNull(rows->GetU(r, "data"));
    if (!item.is_object() || PcnProductCode(PcnMemberText(item, "prod_id")) != productCode) continue;
    if (!ApplyPcnHistory(item, entry)) return false;
    const int64_t rowId = rows->GetID(r);
    RawUTF8 answer;
    // only the document changes: the row keeps its index columns (the grids find their rows by them)
    const RawUTF8 indexChar(rows->GetU(r, "indexchar"));
    const int64_t indexInt = TextToInt64Def(TrimUTF8(rows->GetU(r, "indexint")), 0);
    if (!RequestUpdateData(form, items->ServerName, schema, answer, "A", 1, indexInt, indexChar, rowId, item))
      return false;
    // stored: the answer names the row
    bool named = false;
    const json tables = ParseJSONOrNull(answer);
    // The answer may be a list of tables or a single table, which is wrapped into a list. The
    // row's id must be a JSON integer to count.
    for (const json& t : tables.is_array() ? tables : json::array({tables}))
      if (t.is_object() && t.contains("rows") && t["rows"].is_array())
        for (const json& row : t["rows"])
          if (row.is_object() && row.contains("id") && row["id"].is_number_integer() && row["id"] == rowId)
            named = true;
    if (!named) return false;
    ++saved;
  }
  return saved > 0;
}

}  // namespace ulvek
