/*
 * Turns an item, its components and the wizard's answers into the JSON classification request, and
 * reads the server's answer back into the same TClassificationRecord. BuildClassificationRequest
 * makes a TClassificationItem for each component with an id and fills its rows from annex or
 * dossier data; classification keeps the rows as recorded, while classforcalculation holds the
 * ones the calculation is to use. Wizard answers travel as small JSON documents looked up by name,
 * and those of pages 2 to 4 go into the request. ReadClassificationResult compares the returned
 * components with the classitems the build left behind, so the record must come to it unchanged
 * after the build.
 */
#include "hazard/ClassificationRecords.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "data/numbers/FormatSettings.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/ComponentClassData.h"
#include "hazard/HGHSInfo.h"
#include "hazard/HazardChecks.h"
#include "server/Pictograms.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

// Whole numbers are written without a fraction, as the server reads them.
json Number(double value) {
  // The finite check comes first, and the bound of 1e15 keeps the cast within int64_t and exact:
  // 25.0 is written as 25, while 0.5 stays a double.
  if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15) return static_cast<int64_t>(value);
  return value;
}

// A member of the item as text: strings as they are, numbers as written.
RawUTF8 ItemText(const json& item, const char* key) {
  // A missing or null member, an array and an object all give empty text, which the range and pH
  // readers below turn into their default.
  if (!item.is_object()) return {};
  const json* v = FindMemberNoCase(item, key);
  if (!v || v->is_null()) return {};
  if (v->is_string()) return TrimUTF8(v->get<std::string>());
  if (v->is_number() || v->is_boolean()) return v->dump();
  return {};
}

// Fractions are cut towards zero, so 2.9 gives 2. Null, a list and text that is no number give the
// default.
int ItemInteger(const json& item, const char* key, int defaultValue) {
  const json* v = item.is_object() ? FindMemberNoCase(item, key) : nullptr;
  if (!v) return defaultValue;
  if (v->is_number_integer()) return v->get<int>();
  if (v->is_number_float()) return static_cast<int>(v->get<double>());
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_string()) return static_cast<int>(TextToInt64Def(TrimUTF8(v->get<std::string>()), defaultValue));
  return defaultValue;
}

// "rc": a JSON array of ids, or one id.
TIDArray ExcludedComponents(const json& item) {
  TIDArray ids;
  const json* v = item.is_object() ? FindMemberNoCase(item, "rc") : nullptr;
  if (!v) return ids;
  auto add = [&](const json& x) {
    if (x.is_number_integer()) ids.push_back(x.get<int64_t>());
    else if (x.is_number_float()) ids.push_back(static_cast<int64_t>(x.get<double>()));
    else if (x.is_string()) {
      // Unreadable text becomes 0 and is dropped. A numeric 0 does get into the list, but it
      // matches nothing, because the build skips components with ids of 0 or less.
      const int64_t id = TextToInt64Def(TrimUTF8(x.get<std::string>()), 0);
      if (id != 0) ids.push_back(id);
    }
  };
  if (v->is_array()) {
    // The member may also be a string holding an array: "[12,15]" gives 12 and 15, while "12"
    // takes the last branch as a single id. Array text that doesn't parse excludes nothing.
    for (const json& x : *v) add(x);
  } else if (v->is_string() && IsJSONArrayText(TrimUTF8(v->get<std::string>()))) {
    const json parsed = ParseJSONOrNull(TrimUTF8(v->get<std::string>()));
    if (parsed.is_array())
      for (const json& x : parsed) add(x);
  } else {
    add(*v);
  }
  return ids;
}

// The name "n" is sent empty on purpose of the format here, whatever r.n holds; PelRecordsFromJSON
// does read it from an answer.
json PelRecordsJSON(const TPelRecords& records) {
  json a = json::array();
  for (const TPelRecord& r : records)
    a.push_back(json{{"id", r.id}, {"n", ""}, {"m", r.m}, {"cas", r.cas}, {"v", r.v}});
  return a;
}

// The four keys are the ones ReadClassificationResult looks for under "npk", so both places must
// change together.
json PelNPKJSON(const TPelNPKInfo& info) {
  json d = json::object();
  d["pel"] = PelRecordsJSON(info.pel);
  d["npk"] = PelRecordsJSON(info.npk);
  d["oel"] = PelRecordsJSON(info.oel);
  d["stel"] = PelRecordsJSON(info.stel);
  return d;
}

// Entries that are no objects are dropped, so the result can be shorter than the list. Without a
// numeric "id" the record keeps its default id.
TPelRecords PelRecordsFromJSON(const json& list) {
  TPelRecords out;
  if (!list.is_array()) return out;
  for (const json& o : list) {
    if (!o.is_object()) continue;
    TPelRecord r;
    if (const json* v = FindMemberNoCase(o, "id"); v && v->is_number()) r.id = v->get<int64_t>();
    r.n = VariantToUTF8Text(DocGetVar(o, "n"));
    r.m = VariantToUTF8Text(DocGetVar(o, "m"));
    r.cas = VariantToUTF8Text(DocGetVar(o, "cas"));
    r.v = VariantToUTF8Text(DocGetVar(o, "v"));
    out.push_back(std::move(r));
  }
  return out;
}

// The wizard's answers of pages 2 to 4 by name.
json WizardDocument(const TWizardResults& results) {
  json d = json::object();
  for (const TWizardResult& r : results) {
    if (r.page < 2 || r.page > 4 || r.name.empty()) continue;
    const RawUTF8 text = ResultText(r);
    // Only arrays and objects are sent as JSON; everything else goes as a string. An answer "12",
    // stored as the number 12 by MakeResult, is sent as "12", while "[1,2]" is sent as a list. If
    // a name occurs twice, the later entry wins.
    const json parsed = ParseJSONOrNull(text);
    d[r.name] = parsed.is_structured() ? parsed : json(text);
  }
  return d;
}

// The marks of the dossier-note table, read once per request.
TTexts DossierNoteMarks() {
  TTexts marks;
  // Rows count from 1. When the query yields nothing the list stays empty, and then no component
  // sends any note marks.
  if (auto rows = QuietSelect(ldDossierNote, {}, "", 0, {"mark"}, {}))
    for (int r = 1; r <= rows->RowCount(); ++r) {
      const RawUTF8 mark = TrimUTF8(rows->GetU(r, "mark"));
      if (!mark.empty()) marks.push_back(mark);
    }
  return marks;
}

// The marks found among the blank-separated words of the notes, as JSON
// strings in order (NoteMarksJSON against marks read beforehand).
std::vector<json> NoteMarks(const TTexts& notes, const TTexts& marks) {
  // With the marks "A" and "5", a note "A x 5" gives "A" and "5". A mark occurring in two notes is
  // listed twice, since nothing is merged here.
  std::vector<json> out;
  for (const RawUTF8& note : notes)
    for (const RawUTF8& token : SplitText(note, " "))
      if (!token.empty() && ContainsText(marks, token)) out.push_back(token);
  return out;
}

// The combined codes of the acute-toxicity classes, which the calculation takes one by one.
TTexts CombinedAcuteCodes() {
  // Only codes with a slash are kept; FillFromDossier splits a code only if it is in this list.
  THGHSInfo info;
  LoadHGHSInfo(info, "[1,2,3,4]", {}, false);
  TTexts codes;
  for (const RawUTF8& h : GetHCodes(info))
    if (h.find('/') != RawUTF8::npos) codes.push_back(h);
  return codes;
}

// Class ids and H codes of the first SDS row of the component's list,
// when the dossier says its rows come from there and has none.
void TakeRowsOfSdsLibrary(TDossierInfo& dossier, const TItemInfoRecord& component) {
  // All three conditions must hold: bit 8 of a is set, the dossier has no class rows of its own,
  // and the component has a list to take them from.
  if (!(dossier.a & 8) || !dossier.cl.empty() || component.DList.empty()) return;
  // Text that is no number gives id 0, which skips the query and leaves the dossier unchanged.
  const int64_t id = TextToInt64Def(TrimUTF8(component.DList.front()), 0);
  auto row = id > 0 ? QuietSelectByID(ldMSDS, {"class", "h"}, id) : nullptr;
  if (!row || !row->HasRows()) return;
  const TTexts classes = JSONArrayToRawUTF8Array(RawUTF8(row->GetU(1, "class")));
  const TTexts codes = JSONArrayToRawUTF8Array(RawUTF8(row->GetU(1, "h")));
  dossier.cl.clear();
  dossier.h.clear();
  dossier.m.clear();
  dossier.scllow.clear();
  dossier.sclhigh.clear();
  dossier.scl.clear();
  // The class list sets the number of rows, and the parallel columns must grow in step with it. A
  // class without a code gets an empty one, and the limits 0 to 100 with scl false mark a row
  // without a specific limit.
  for (size_t k = 0; k < classes.size(); ++k) {
    dossier.cl.push_back(classes[k]);
    dossier.h.push_back(k < codes.size() ? codes[k] : RawUTF8());
    dossier.m.push_back(0);
    dossier.scllow.push_back(0);
    dossier.sclhigh.push_back(100);
    dossier.scl.push_back(false);
  }
  // Surplus codes go into h alone: two classes and three codes leave cl with 2 entries and h with
  // 3. AssignDossierHCodes runs on this state next, and the caller's loop is bounded by cl.
  for (size_t k = classes.size(); k < codes.size(); ++k) dossier.h.push_back(codes[k]);
}

// annex is taken by value because its superseded rows are removed below; the component's own data
// must keep them.
void FillFromAnnex(TClassificationItem& ci, TAnnexInfo annex, const TTexts& marks) {
  ci.state = 0;
  ci.ph = NoClassValue;
  TTexts notes;
  DistinctRawUTF8Array(annex.note, notes);
  ci.note = NoteMarks(notes, marks);
  ci.unknown = 0;  // Annex VI data carry no flag of missing acute toxicity
  RemoveSupersededAnnexRows(annex);
  // Counted after the removal, so dropped rows are not sent. The other columns may be shorter than
  // classno, hence the index check on each one.
  const size_t rows = annex.classno.size();
  for (size_t k = 0; k < rows; ++k) {
    // A zero means no value and leaves ld alone, and a later row overrides an earlier one: 500 in
    // the first row and 300 in the second leave 300.
    if (k < annex.ate.size())
      for (size_t a = 0; a < 5; ++a)
        if (annex.ate[k][a] != 0) ci.ld[a] = annex.ate[k][a];
    const json row = ClassificationRowJSON(
        annex.classno[k], k < annex.h.size() ? annex.h[k] : RawUTF8(), k < annex.m.size() ? annex.m[k] : 0,
        k < annex.l_limit.size() ? annex.l_limit[k] : 0, k < annex.h_limit.size() ? annex.h_limit[k] : 0,
        k < annex.scl.size() && annex.scl[k], k < annex.o.size() ? annex.o[k] : RawUTF8());
    // Both lists start out equal here; for an excluded component the build later empties only the
    // calculation list.
    ci.classification.push_back(row);
    ci.classforcalculation.push_back(row);
  }
}

// Works on its own copy of the dossier, since rows are taken over and codes assigned in it.
// ci.cltyp must already be set, because it decides where the notes come from.
void FillFromDossier(TClassificationItem& ci, TDossierInfo dossier, const TItemInfoRecord& component,
                     const TTexts& combinedCodes, const TTexts& marks) {
  ci.state = BaseTransportType(dossier.state);
  ci.ph = TrimUTF8(dossier.ph).empty() ? NoClassValue : TextToFloatDef(TrimUTF8(dossier.ph), NoClassValue);
  ci.unknown = dossier.atoxunknown ? 1 : 0;
  for (size_t a = 0; a < 5; ++a)
    if (dossier.ate[a] != 0) ci.ld[a] = dossier.ate[a];
  // Source type 2 uses the dossier's own notes, with repeated ones merged first. For other types
  // the component's annex notes take precedence, and the dossier's serve only when there are none.
  if (ci.cltyp == 2) {
    TTexts notes;
    DistinctRawUTF8Array(dossier.note, notes);
    ci.note = NoteMarks(notes, marks);
  } else {
    ci.note = NoteMarks(!component.Annex.note.empty() ? component.Annex.note : dossier.note, marks);
  }
  // The order matters: the library rows must be in place before the codes are assigned, or a
  // dossier that relies on them would be processed while still empty.
  TakeRowsOfSdsLibrary(dossier, component);
  AssignDossierHCodes(dossier);
  for (size_t k = 0; k < dossier.cl.size(); ++k) {
    const RawUTF8 cl = TrimUTF8(dossier.cl[k]);
    // The null keeps the positions in classification aligned with the dossier's rows. Nothing goes
    // into the calculation for it.
    if (cl.empty()) {
      ci.classification.push_back(nullptr);
      continue;
    }
    const RawUTF8 h = k < dossier.h.size() ? dossier.h[k] : RawUTF8();
    const int m = k < dossier.m.size() ? dossier.m[k] : 0;
    const double low = k < dossier.scllow.size() ? dossier.scllow[k] : 0;
    const double high = k < dossier.sclhigh.size() ? dossier.sclhigh[k] : 0;
    const bool scl = k < dossier.scl.size() && dossier.scl[k];
    ci.classification.push_back(ClassificationRowJSON(cl, h, m, low, high, scl, {}));
    // Classes listed in rclass stay visible in classification but are left out of the calculation.
    if (ContainsText(dossier.rclass, cl)) continue;
    // A code such as "H302/H312", if listed as combined, gives one calculation row for each single
    // code, all with the same class, m and limits. classification keeps the one combined row.
    if (h.find('/') != RawUTF8::npos && ContainsText(combinedCodes, h)) {
      for (const RawUTF8& single : SplitHPCodes(h))
        ci.classforcalculation.push_back(ClassificationRowJSON(cl, single, m, low, high, scl, {}));
    } else {
      ci.classforcalculation.push_back(ci.classification.back());
    }
  }
}

// A missing member counts as an empty list. Codes and texts are paired by position, so a missing
// text list still gives sentences, only without text.
THPSentences SentencesOf(const json& object, const char* codes, const char* texts) {
  const json* c = FindMemberNoCase(object, codes);
  const json* t = FindMemberNoCase(object, texts);
  return CodesToHPSentences(c ? c->dump() : RawUTF8("[]"), t ? t->dump() : RawUTF8("[]"));
}

// Unlike ReadText, this accepts other types as well: a number 3 becomes "3". Missing and null give
// empty text.
RawUTF8 MemberText(const json& object, const char* key) {
  const json* v = FindMemberNoCase(object, key);
  if (!v || v->is_null()) return {};
  return v->is_string() ? v->get<std::string>() : v->dump();
}

void AddReason(RawUTF8& reason, const RawUTF8& text) {
  if (!reason.empty()) reason += "; ";
  reason += text;
}

// "euh" and "plist": {"veta","t","o"}; chosen exactly when "o" is 0 or missing.
THPSentences SentenceList(const json* list, const char* name, RawUTF8& reason) {
  // A missing or null list is a normal answer and gives no reason; a member of the wrong type
  // does.
  THPSentences out;
  if (!list || list->is_null()) return out;
  if (!list->is_array()) {
    AddReason(reason, RawUTF8("\"") + name + "\" is not a list");
    return out;
  }
  int skipped = 0;
  for (const json& e : *list) {
    const json* veta = e.is_object() ? FindMemberNoCase(e, "veta") : nullptr;
    if (!veta || !veta->is_string() || veta->get<std::string>().empty()) {
      ++skipped;
      continue;
    }
    THPSentence s;
    s.n = veta->get<std::string>();
    s.t = MemberText(e, "t");
    const json* o = FindMemberNoCase(e, "o");
    // So 0, "0", null and no "o" at all count as chosen, while 1, "1" and true do not.
    s.v = !o || o->is_null() || (o->is_number() && o->get<double>() == 0) ||
          (o->is_string() && TrimUTF8(o->get<std::string>()) == "0");
    out.push_back(std::move(s));
  }
  if (skipped)
    AddReason(reason, std::to_string(skipped) + " entries of \"" + name + "\" without a statement passed over");
  return out;
}

// The target keeps its value when the member is missing or no number, so defaults must be set
// beforehand. A fraction read into an integer field is cut off.
template <typename T>
void ReadNumber(const json& o, const char* key, T& target) {
  const json* v = FindMemberNoCase(o, key);
  if (v && v->is_number()) target = v->get<T>();
}

// Text of another type is ignored and leaves the target as it was, as in ReadNumber.
void ReadText(const json& o, const char* key, RawUTF8& target) {
  const json* v = FindMemberNoCase(o, key);
  if (v && v->is_string()) target = v->get<std::string>();
}

std::vector<json> ReadValues(const json& o, const char* key) {
  std::vector<json> out;
  const json* v = FindMemberNoCase(o, key);
  if (v && v->is_array())
    for (const json& x : *v) out.push_back(x);
  return out;
}

// Entries that are no strings are kept as their JSON text, so the positions of the list are
// preserved.
TTexts ReadTexts(const json& o, const char* key) {
  TTexts out;
  const json* v = FindMemberNoCase(o, key);
  if (v && v->is_array())
    for (const json& x : *v) out.push_back(x.is_string() ? x.get<std::string>() : x.dump());
  return out;
}

}  // namespace

// --- components ---

json ClassificationItemToJSON(const TClassificationItem& item) {
  // ClassificationItemFromJSON reads the same keys back, so a field added here needs its
  // counterpart there. The keys are written in the order of these assignments.
  json o = json::object();
  o["id"] = item.id;
  o["textindex"] = item.textindex;
  o["text"] = item.text;
  o["einec"] = item.einec;
  o["cas"] = item.cas;
  o["index"] = item.index;
  o["regno"] = item.regno;
  json ld = json::array();
  for (double v : item.ld) ld.push_back(Number(v));
  o["ld"] = std::move(ld);
  o["unknown"] = item.unknown;
  o["state"] = item.state;
  o["ph"] = Number(item.ph);
  o["hmotnost"] = Number(item.hmotnost);
  o["cltyp"] = item.cltyp;
  o["classification"] = json(item.classification);
  o["note"] = json(item.note);
  o["h"] = item.h;
  o["cl"] = item.cl;
  o["classforcalculation"] = json(item.classforcalculation);
  o["hmotnostdisplay"] = item.hmotnostdisplay;
  o["classdisplay"] = item.classdisplay;
  o["hdisplay"] = item.hdisplay;
  o["status"] = item.status;
  // an empty vector of values is written as null by the conversion above
  for (const char* k : {"classification", "note", "classforcalculation", "h", "cl"})
    if (o[k].is_null()) o[k] = json::array();
  return o;
}

// Something other than an object gives a default item rather than nothing, so
// ReadClassificationResult still keeps one entry per returned element.
TClassificationItem ClassificationItemFromJSON(const json& o) {
  TClassificationItem item;
  if (!o.is_object()) return item;
  ReadNumber(o, "id", item.id);
  ReadNumber(o, "textindex", item.textindex);
  ReadText(o, "text", item.text);
  ReadText(o, "einec", item.einec);
  ReadText(o, "cas", item.cas);
  ReadText(o, "index", item.index);
  ReadText(o, "regno", item.regno);
  // At most five values are read, and an entry that is no number leaves the default at its
  // position, so the others don't shift.
  if (const json* ld = FindMemberNoCase(o, "ld"); ld && ld->is_array())
    for (size_t a = 0; a < 5 && a < ld->size(); ++a)
      if ((*ld)[a].is_number()) item.ld[a] = (*ld)[a].get<double>();
  ReadNumber(o, "unknown", item.unknown);
  ReadNumber(o, "state", item.state);
  ReadNumber(o, "ph", item.ph);
  ReadNumber(o, "hmotnost", item.hmotnost);
  ReadNumber(o, "cltyp", item.cltyp);
  item.classification = ReadValues(o, "classification");
  item.note = ReadValues(o, "note");
  item.h = ReadTexts(o, "h");
  item.cl = ReadTexts(o, "cl");
  item.classforcalculation = ReadValues(o, "classforcalculation");
  ReadText(o, "hmotnostdisplay", item.hmotnostdisplay);
  ReadText(o, "classdisplay", item.classdisplay);
  ReadText(o, "hdisplay", item.hdisplay);
  ReadText(o, "status", item.status);
  return item;
}

// Text without a digit, such as "n/a" or an empty string, gives the default without reaching the
// range parser. upper tells the parser which end of a range is wanted.
double ItemRangeValue(const RawUTF8& text, bool upper, double defaultValue) {
  if (std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return defaultValue;
  return RangeTextToFloat(UTF8ToText(text), upper, defaultValue);
}

double ItemPHValue(const RawUTF8& text, double defaultValue) {
  if (std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return defaultValue;
  return PHValueOfRange(UTF8ToText(text), defaultValue);
}

// NoClassValue marks a fact the item doesn't state, which keeps it apart from a real 0; adr alone
// falls back to 0. The item's "kv" is not stored here but read from rec.item when the request is
// built.
void SetClassificationItemFacts(TClassificationRecord& rec, const json& item) {
  rec.bvzplanuti = ItemRangeValue(ItemText(item, "bvzplanuti"), true, NoClassValue);
  rec.bvaru = ItemRangeValue(ItemText(item, "bvaru"), true, NoClassValue);
  rec.ph = ItemPHValue(ItemText(item, "ph"), NoClassValue);
  rec.adr = ItemInteger(item, "adr", 0);
}

// --- wizard answers ---

TWizardResult MakeResult(int page, const RawUTF8& name, const RawUTF8& answer) {
  json value = answer;
  const json parsed = ParseJSONOrNull(answer);
  // Answers that are numbers, booleans, null or arrays are stored as JSON values, the rest as
  // strings: "12" becomes 12 and "[1,2]" a list, while "007" is not valid JSON and stays text.
  // Object text stays a string too.
  const bool asIs = parsed.is_number() || parsed.is_boolean() || (answer == "null") ||
                    (answer.size() >= 2 && answer.front() == '[' && parsed.is_array());
  if (asIs) value = parsed;
  json doc = json::object();
  doc["name"] = name;
  doc["page"] = page;
  doc["result"] = std::move(value);
  return {page, name, doc.dump()};
}

// Names are unique in the list. For a known name only the result text is replaced; the entry keeps
// its position and its page field, by which WizardDocument and DeleteResultsOfPage select.
void AddResult(TWizardResults& list, const TWizardResult& result) {
  if (result.name.empty() || result.name == "null") return;
  const int at = IndexOfResult(list, result.name);
  if (at >= 0) list[at].result = result.result;
  else list.push_back(result);
}

// The comparison is exact, including case. -1 means the name is not there.
int IndexOfResult(const TWizardResults& list, const RawUTF8& name) {
  for (size_t k = 0; k < list.size(); ++k)
    if (list[k].name == name) return static_cast<int>(k);
  return -1;
}

// An unknown name gives a default result, for which ResultText returns empty text, so callers can
// chain the two without a check.
TWizardResult GetResultByName(const TWizardResults& list, const RawUTF8& name) {
  const int at = IndexOfResult(list, name);
  return at >= 0 ? list[at] : TWizardResult{};
}

void DeleteResultsOfPage(TWizardResults& list, int page) {
  std::erase_if(list, [page](const TWizardResult& r) { return r.page == page; });
}

// Reverses MakeResult: strings come back without quotes, other values as JSON text, so a stored 12
// gives "12" and a stored null gives "null".
RawUTF8 ResultText(const TWizardResult& result) {
  const json doc = ParseJSONOrNull(result.result);
  if (!doc.is_object()) return {};
  const json* v = FindMemberNoCase(doc, "result");
  if (!v) return {};
  return v->is_string() ? v->get<std::string>() : v->dump();
}

// --- request ---

json ClassificationRowJSON(const RawUTF8& classId, const RawUTF8& h, int m, double low, double high, bool scl,
                           const RawUTF8& organ) {
  // The row is positional, so the order of these eight entries is part of the format. Class "12"
  // with "H302", m 0 and limits 10 to 25 with scl set gives 12, "H302", 0, 10, 25, 1, the limit
  // text and the organ. An empty or unreadable class id becomes 0.
  const RawUTF8 cls = TrimUTF8(classId);
  json row = json::array();
  row.push_back(cls.empty() ? 0 : TextToInt64Def(cls, 0));
  row.push_back(h);
  row.push_back(m);
  row.push_back(Number(low));
  row.push_back(Number(high));
  row.push_back(scl ? 1 : 0);
  row.push_back(scl ? FormatConcentrationLimit(high, low, EnglishFormatSettings()) : RawUTF8());
  row.push_back(organ);
  return row;
}

// Changes the record as well: an empty language becomes "CZ", and classitems is rebuilt and stays
// there for the comparison with the answer.
json BuildClassificationRequest(TClassificationRecord& rec, const TWizardResults& results) {
  if (rec.lang.empty()) rec.lang = "CZ";
  const double kv = ItemRangeValue(ItemText(rec.item, "kv"), false, 0);
  const int ghsOverride = ItemInteger(rec.item, "ghs", 0);
  const TIDArray excluded = ExcludedComponents(rec.item);
  // read once for all components
  TTexts combined, marks;
  // Separate flags are needed because an empty list is a valid outcome; testing the lists for
  // emptiness would repeat the reading for every component.
  bool combinedRead = false, marksRead = false;

  rec.classitems.clear();
  for (const TItemInfoRecord& component : rec.components) {
    // Components without a positive id are not sent, so classitems can be shorter than
    // rec.components and the indexes of the two need not match.
    if (component.ID <= 0) continue;
    TClassificationItem ci;
    ci.id = component.ID;
    ci.textindex = component.NameIndex;
    ci.hmotnost = component.ConcTo;
    ci.hmotnostdisplay = ConcentrationText(component, false, -1, "-", '.');
    ci.status = JoinRawUTF8Array(component.DList, ",");
    const TComponentClassData data = ComponentClassData(component);
    ci.cltyp = data.Source;
    // The marks are read at the first component that needs them, so a composition without annex or
    // dossier data does without the query. Such components are still sent, with empty rows.
    if ((data.IsAnnex() || data.IsDossier()) && !marksRead) {
      marks = DossierNoteMarks();
      marksRead = true;
    }
    if (data.IsAnnex()) {
      FillFromAnnex(ci, data.Annex, marks);
    } else if (data.IsDossier()) {
      if (!combinedRead) {
        combined = CombinedAcuteCodes();
        combinedRead = true;
      }
      FillFromDossier(ci, data.Dossier, component, combined, marks);
    }
    // An excluded component stays in the request with its weight and its displayed rows; only its
    // calculation rows go.
    for (int64_t id : excluded)
      if (id == component.ID) ci.classforcalculation.clear();
    rec.classitems.push_back(std::move(ci));
  }

  json items = json::array();
  for (const TClassificationItem& ci : rec.classitems) items.push_back(ClassificationItemToJSON(ci));

  json doc = json::object();
  // Without an application state the customer id is sent as empty text.
  doc["lic"] = AppState() ? AppState()->GetCustomerId() : RawUTF8();
  doc["lang"] = rec.lang;
  doc["ghsoverride"] = ghsOverride;
  doc["items"] = std::move(items);
  doc["wizard"] = WizardDocument(results);
  doc["npk"] = PelNPKJSON(rec.pelnpk);
  doc["bvaru"] = Number(rec.bvaru);
  doc["adr"] = rec.adr;
  doc["kv"] = Number(kv);
  doc["bvzplanuti"] = Number(rec.bvzplanuti);
  doc["ph"] = Number(rec.ph);
  doc["state"] = rec.state;
  doc["aerosol"] = rec.aerosol ? 1 : 0;
  // The inverse of automatic. The "wizard" answers are sent in either case; this flag is what
  // tells the two modes apart.
  doc["haswizard"] = rec.automatic ? 0 : 1;
  return doc;
}

// --- answer ---

TClassificationReading ReadClassificationResult(TClassificationRecord& rec, const RawUTF8& answer) {
  TClassificationReading reading;
  // Must be taken before classitems is cleared, as it is the only trace of how many components
  // were sent.
  const size_t sent = rec.classitems.size();
  // Both lists are emptied before any check, so a failed answer can't leave an old classification
  // behind. The label, the statement lists, the limits and adrresult keep their earlier values on
  // the early returns below.
  rec.classifications.clear();
  rec.classitems.clear();
  if (IsJSONEmpty(TrimUTF8(answer))) {
    reading.Reason = "the answer is empty";
    return reading;
  }
  const json doc = ParseJSONOrNull(answer);
  if (!doc.is_object()) {
    reading.Reason = "the answer is not a JSON object";
    return reading;
  }
  const json* status = FindMemberNoCase(doc, "status");
  if (!status) {
    reading.Reason = "the answer has no status";
    return reading;
  }
  const RawUTF8 statusText = status->is_string() ? status->get<std::string>() : status->dump();
  // The comparison is exact, so "OK" or "ok" also ends here. The server's message, when there is
  // one, is added to the reason.
  if (statusText != "Ok") {
    reading.Reason = "the answer's status is " + statusText;
    const RawUTF8 message = MemberText(doc, "message");
    if (!message.empty()) reading.Reason += ": " + message;
    return reading;
  }
  // From here on, problems only add to Reason, so a usable answer can still carry one.
  reading.Usable = true;

  if (const json* list = FindMemberNoCase(doc, "class"); list && !list->is_null()) {
    if (!list->is_array()) AddReason(reading.Reason, "\"class\" is not a list");
    int skipped = 0;
    for (const json& o : list->is_array() ? *list : json::array()) {
      const json* code = o.is_object() ? FindMemberNoCase(o, "code") : nullptr;
      // The code must be a JSON number above 0; a string "5" counts as no code, and the entry is
      // passed over and counted.
      const int value = code && code->is_number() ? code->get<int>() : 0;
      if (value <= 0) {
        ++skipped;
        continue;
      }
      TClassification c;
      c.code = value;
      c.ctext = MemberText(o, "ctext");
      c.cltyp = MemberText(o, "cltyp");
      c.ec = MemberText(o, "ec");
      c.et = MemberText(o, "et");
      c.ed = MemberText(o, "ed");
      ReadNumber(o, "typ", c.typ);
      c.h = SentencesOf(o, "h", "htext");
      c.pdop = SentencesOf(o, "pdop", "pdoptext");
      c.post = SentencesOf(o, "post", "posttext");
      c.pdur = SentencesOf(o, "pdur", "pdurtext");
      rec.classifications.push_back(std::move(c));
    }
    if (skipped) AddReason(reading.Reason, std::to_string(skipped) + " classes without a code passed over");
  }
  // A missing or empty label keeps the one already in the record, unlike euh and plist, which are
  // replaced even when absent.
  if (const json* label = FindMemberNoCase(doc, "label"); label && label->is_object() && !label->empty())
    ClassificationLabelFromJSON(rec.label, label->dump());
  rec.euh = SentenceList(FindMemberNoCase(doc, "euh"), "euh", reading.Reason);
  rec.plist = SentenceList(FindMemberNoCase(doc, "plist"), "plist", reading.Reason);
  if (const json* items = FindMemberNoCase(doc, "items"); items && items->is_array()) {
    for (const json& o : *items) rec.classitems.push_back(ClassificationItemFromJSON(o));
    // A different count is only reported, for instance 2 returned for 3 sent; the returned
    // components are used as they are.
    if (sent && items->size() != sent)
      AddReason(reading.Reason, "the answer returns " + std::to_string(items->size()) + " components for " +
                                    std::to_string(sent) + " sent");
  }
  // When "npk" is an object all four lists are replaced, and one missing from it becomes empty.
  // Without the object the earlier limits stay.
  if (const json* npk = FindMemberNoCase(doc, "npk"); npk && npk->is_object()) {
    rec.pelnpk.pel = PelRecordsFromJSON(DocGetVar(*npk, "pel"));
    rec.pelnpk.npk = PelRecordsFromJSON(DocGetVar(*npk, "npk"));
    rec.pelnpk.oel = PelRecordsFromJSON(DocGetVar(*npk, "oel"));
    rec.pelnpk.stel = PelRecordsFromJSON(DocGetVar(*npk, "stel"));
  }
  rec.adrresult = MemberText(doc, "adr");
  return reading;
}

// Says more than Usable does: an answer with status "Ok" may bring no class at all.
bool HasClassificationResult(const TClassificationRecord& rec) { return !rec.classifications.empty(); }

// The codes decide the length: a code without a text gets an empty one, and surplus texts are
// dropped.
THPSentences CodesToHPSentences(const RawUTF8& codes, const RawUTF8& texts) {
  THPSentences out;
  const TTexts c = JSONArrayToRawUTF8Array(codes);
  const TTexts t = JSONArrayToRawUTF8Array(texts);
  for (size_t k = 0; k < c.size(); ++k) {
    THPSentence s;
    s.n = c[k];
    if (k < t.size()) s.t = t[k];
    out.push_back(std::move(s));
  }
  return out;
}

// Without labels the first identifier that isn't blank is returned, in the order cas, einec,
// index, and with any surrounding blanks left in.
RawUTF8 ClassificationItemIdentifierText(const TClassificationItem& item, bool labelled) {
  if (labelled) return SubstanceIdentifierText(item.cas, item.einec, item.index);
  for (const RawUTF8* t : {&item.cas, &item.einec, &item.index})
    if (!TrimUTF8(*t).empty()) return *t;
  return {};
}

}  // namespace ulvek
