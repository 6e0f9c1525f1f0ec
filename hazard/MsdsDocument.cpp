/*
 * Builds the JSON document from which the report engine fills a safety data sheet. BuildMsdsData
 * sets up the report build and hands FillMsdsDocument to it as a callback; that function starts
 * from the protocol document and then adds or replaces members section by section. Missing rows or
 * unreadable answers mostly end as empty texts, "[]" or "{}", so one absent lookup does not stop
 * the sheet. Order matters: the protocol document has to be filled first, because later steps read
 * members back from it. The custom-study table is shared state, loaded for one component at a
 * time, so each component's study rows are read right after its load.
 */
#include "hazard/MsdsDocument.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/ClassProtocolData.h"
#include "hazard/CodeSortKeys.h"
#include "hazard/DossierTerms.h"
#include "hazard/ExposureLimits.h"
#include "hazard/ReferenceLookups.h"
#include "hazard/TransportRecords.h"
#include "hazard/VisualDataPrepare.h"
#include "server/DataKeys.h"
#include "server/RecordDocuments.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

// Study types by their place in the study-type table.
enum : int {
  // The values are used in arithmetic as well as by name: the types from stRepeated to
  // stMutagenity are asked by route, and three consecutive types are read starting at stFish and
  // at stBioticDegradation. Renumbering one of them therefore moves studies to other places of the
  // rows.
  stRepeated = 6,
  stCarcinogenicity = 7,
  stMutagenity = 8,
  stFish = 10,
  stSE = 13,
  stAsptox = 14,
  stBioticDegradation = 15,
  stBCF = 16,
  stLogKow = 17,
};

// Places of the section-12 row.
constexpr int kBioticPlace = 3, kBCFPlace = 4, kLogKowPlace = 5;
// Places 0 to 15 hold studies, so kNamePlace - 1 is the last place tested for a study. The
// combined place 18 is the last one of a row of StudyRowSize (19) texts.
constexpr int kNamePlace = 16, kIdentifierPlace = 17, kCombinedPlace = 18;

// Gives null for anything but an object, so the result of a failed parse can be passed in
// directly. The pointer leads into the document and must not be kept across an insertion into it.
const json* Member(const json& doc, std::string_view name) {
  return doc.is_object() ? FindMemberNoCase(doc, name) : nullptr;
}

RawUTF8 MsdsMemberText(const json& doc, std::string_view name) {
  const json* m = Member(doc, name);
  return m ? VariantToUTF8Text(*m) : RawUTF8();
}

// Ids given as a JSON array, one number, or a text of either or of ids
// separated by ";".
std::vector<int64_t> IdList(const json& value) {
  std::vector<int64_t> ids;
  auto add = [&](const json& v) {
    // Going through text lets 12, "12" and "[12]" all give 12. Values of other kinds become 0,
    // which the next line drops.
    const int64_t id =
        v.is_number() || v.is_string() ? TextToInt64Def(TrimUTF8(StripBrackets(VariantToUTF8Text(v))), 0) : 0;
    // Zero stands for "no id". Duplicates and the given order are kept, which the callers that
    // print in the chosen order rely on.
    if (id > 0) ids.push_back(id);
  };
  if (value.is_array()) {
    for (const json& v : value) add(v);
  } else if (value.is_number()) {
    add(value);
  } else if (value.is_string()) {
    const RawUTF8 text = TrimUTF8(value.get<std::string>());
    // A text that opens with "[" is read only as JSON; when it does not parse to an array the
    // result is empty, and the split by ";" is not tried.
    if (!text.empty() && text[0] == '[') {
      const json parsed = ParseJSONOrNull(text);
      if (parsed.is_array())
        for (const json& v : parsed) add(v);
    } else {
      // Each part is wrapped as a JSON text so that it passes the same trimming and check: "3; 7;"
      // gives 3 and 7, and the empty tail is dropped.
      for (const RawUTF8& part : SplitText(text, ";")) add(json(part));
    }
  }
  return ids;
}

// A list stored as a JSON array or as its text.
TTexts TextList(const json* value) {
  // Accepts the null that Member returns for an absent member, so callers need no check of their
  // own.
  if (!value) return {};
  if (value->is_string()) return TextToRawUTF8Array(value->get<std::string>());
  return VariantToTextArray(*value);
}

json ToJsonArray(const TTexts& texts) {
  json a = json::array();
  for (const RawUTF8& t : texts) a.push_back(t);
  return a;
}

// The comparison is exact, so callers trim first; the list keeps the order of first appearance.
void AddDistinctText(TTexts& list, const RawUTF8& text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

// " ; " becomes "<br>" in every text of a document.
void BreakLines(json& value) {
  // Descends through arrays and objects and changes values only; member names, numbers and
  // booleans stay as they are.
  if (value.is_string()) {
    value = ReplaceAllText(value.get<std::string>(), " ; ", "<br>");
  } else if (value.is_structured()) {
    for (json& v : value) BreakLines(v);
  }
}

// The "data" document of a producer row with its id; "{}" without the row.
RawUTF8 ProducerDocument(const RawUTF8& idText) {
  const int64_t id = TextToInt64Def(TrimUTF8(idText), 0);
  if (id <= 0) return "{}";
  auto row = QuietSelectByID(ldProducer, {"data"}, id);
  if (!row) return "{}";
  json doc = ParseJSONOrNull(row->GetU(1, "data"));
  if (!doc.is_object()) return "{}";
  // Set after parsing, so the row's id replaces an "ID" that the stored document may carry itself.
  doc["ID"] = id;
  return doc.dump();
}

// The safety-data-sheet template's texts; "{}" without the row or when its
// "value" is no document.
RawUTF8 TemplateDocument(const TWizardResults& results, const json& item, const RawUTF8& language,
                         TReportBuild& build) {
  const int64_t id = TextToInt64Def(
      TrimUTF8(StripBrackets(WizardResultText(results, WizardDocumentSettingsKind, "msdstemplate", "[]"))), 0);
  if (id <= 0) return "{}";
  auto row = QuietSelectByID(ldMSDSTemplateData, {"value"}, id);
  if (!row) return "{}";
  json doc = ParseJSONOrNull(row->GetU(1, "value"));
  // The stored value may be a JSON text that itself contains the document, so one more parse
  // unwraps it before the object check.
  if (doc.is_string()) doc = ParseJSONOrNull(doc.get<std::string>());
  if (!doc.is_object()) return "{}";
  BreakLines(doc);
  FillSectionBlanks(doc);
  // Comes after BreakLines, so a " ; " in the translated text is not turned into a line break. It
  // replaces an "f12UP" of the template, but only when the item names something to translate.
  if (!TrimUTF8(MsdsMemberText(item, "idlatky")).empty())
    doc["f12UP"] = build.Translator.Translate(MsdsMemberText(item, "idLatky"), language);
  return doc.dump();
}

RawUTF8 MsdsClassText(const TWizardResults& results, const RawUTF8& language) {
  // The answer is a zero-based index, so 0 is a valid class. An unreadable answer therefore
  // becomes -1 rather than 0, and the function returns an empty text.
  const int64_t n = TextToInt64Def(
      TrimUTF8(StripBrackets(WizardResultText(results, WizardDocumentSettingsKind, "msdsclass", "0"))), -1);
  if (n < 0) return {};
  auto row = QuietSelectInLanguage(ldCommonTranslate, {"n"}, qfLimit1, {"t"}, {"MSDSCLASS"}, language);
  if (!row) return {};
  const TTexts classes = TextToRawUTF8Array(row->GetU(1, "t"));
  // An index past the end of the language's list gives an empty text: with 4 classes, 3 is the
  // last one that prints.
  return static_cast<size_t>(n) < classes.size() ? classes[static_cast<size_t>(n)] : RawUTF8();
}

RawUTF8 StorageClassText(const json& item, const RawUTF8& language) {
  const int64_t id = TextToInt64Def(TrimUTF8(StripBrackets(MsdsMemberText(item, "sklt"))), 0);
  if (id <= 0) return {};
  auto row = QuietSelectInLanguage(ldStorageClass, {"id"}, qfLimit1, {"class", "t"}, {std::to_string(id)}, language);
  if (!row) return {};
  return RawUTF8(row->GetU(1, "class")) + ", " + RawUTF8(row->GetU(1, "t"));
}

RawUTF8 StorageTemperatureText(const json& item) {
  // The test is on the text and not on the number, so a limit of "0" is printed. Limits of 5 and
  // 25 give "min. 5 ; max. 25".
  RawUTF8 out;
  const RawUTF8 low = TrimUTF8(MsdsMemberText(item, "tmin")), high = TrimUTF8(MsdsMemberText(item, "tmax"));
  if (!low.empty()) AppendSeparated(out, "min. " + low, " ; ");
  if (!high.empty()) AppendSeparated(out, "max. " + high, " ; ");
  return out;
}

// The contact of a poison-centre row: address, person, phones, mail and
// web, the parts that hold text joined with ", ".
RawUTF8 ContactText(const TSQLUlvekTableDB& rows, int r) {
  auto cell = [&](const char* c) { return TrimUTF8(RawUTF8(rows.GetU(r, c))); };
  auto joined = [&](std::initializer_list<const char*> columns) {
    RawUTF8 out;
    for (const char* c : columns)
      if (!cell(c).empty()) AppendSeparated(out, cell(c), " ");
    return out;
  };
  TTexts parts;
  // The city decides whether the address prints and the surname whether the person does: a street
  // without a city is left out, and so is a first name without a surname.
  if (!cell("city").empty()) parts.push_back(joined({"n", "street", "psc", "city"}));
  if (!cell("sur").empty()) parts.push_back(joined({"title", "name", "sur"}));
  for (const char* c : {"tel", "gsm", "mail", "web"}) parts.push_back(cell(c));
  RawUTF8 out;
  for (const RawUTF8& p : parts)
    if (!p.empty()) AppendSeparated(out, p, ", ");
  return out;
}

// The toxicological information services and poison-centre contacts chosen
// in the wizard, each as one text.
RawUTF8 TisList(const TWizardResults& results, const RawUTF8& language) {
  // The answer is expected as an object with the ids under "edt" and "edt2". Any other value finds
  // neither member and yields "[]".
  const json value = ParseJSONOrNull(WizardResultText(results, WizardDocumentSettingsKind, "msdstis", ""));
  json list = json::array();
  const json* edt = Member(value, "edt");
  const json* edt2 = Member(value, "edt2");
  // Runs one query for all ids and then searches its rows for each id, since the query promises no
  // order. The columns must include "id" for that search. An id without a row is skipped, and one
  // chosen twice is passed on twice.
  auto rowsOf = [&](LoadData table, const std::vector<int64_t>& ids, std::initializer_list<const char*> columns,
                    auto&& each) {
    if (ids.empty()) return;
    auto rows = QuietSelectInLanguage(table, {"id"}, qfIn, TTexts(columns.begin(), columns.end()),
                                      {IntegersToSQLList(ids)}, language);
    if (!rows) return;
    for (int64_t id : ids)  // in the order chosen
      for (int r = 1; r <= rows->RowCount(); ++r)
        if (TextToInt64Def(rows->GetU(r, "id"), 0) == id) {
          each(*rows, r);
          break;
        }
  };
  if (edt)
    rowsOf(ldTIS, IdList(*edt), {"id", "t"},
           [&](const TSQLUlvekTableDB& rows, int r) { list.push_back(RawUTF8(rows.GetU(r, "t"))); });
  if (edt2)
    rowsOf(ldPCNContact, IdList(*edt2),
           {"id", "n", "street", "psc", "city", "title", "name", "sur", "tel", "gsm", "mail", "web"},
           [&](const TSQLUlvekTableDB& rows, int r) { list.push_back(ContactText(rows, r)); });
  return list.dump();
}

RawUTF8 BioLimitList(const json& item, const RawUTF8& language) {
  json list = json::array();
  const json* ids = Member(item, "BioLimit");
  const std::vector<int64_t> wanted = ids ? StoredLimitIds(*ids) : std::vector<int64_t>{};
  if (wanted.empty()) return list.dump();
  auto rows = QuietSelectInLanguage(ldBioLimit, {"id"}, qfIn, {"id", "l", "cas", "n", "v"}, {IntegersToSQLList(wanted)},
                                    language);
  for (int64_t id : wanted)
    for (int r = 1; rows && r <= rows->RowCount(); ++r) {
      if (TextToInt64Def(rows->GetU(r, "id"), 0) != id) continue;
      // A row with a blank "v" adds nothing, yet the search for this id still ends here, so a
      // further row with the same id is not tried.
      if (!TrimUTF8(RawUTF8(rows->GetU(r, "v"))).empty())
        list.push_back(json::array({RawUTF8(rows->GetU(r, "l")), RawUTF8(rows->GetU(r, "cas")),
                                    RawUTF8(rows->GetU(r, "n")), RawUTF8(rows->GetU(r, "v"))}));
      break;
    }
  return list.dump();
}

// The dossier whose PNEC and DNEL values the sheet prints: the received one,
// or for a component classified from its stored dossier that one, when it
// has any such value.
const TDossierInfo& LimitDossier(const TItemInfoRecord& component) {
  // Returns a reference into the component, so the result may be used only as long as the
  // component lives.
  if (component.Source != 0) return component.StudyDossier;
  const TDossierInfo& stored = component.Dossier;
  // One value of either kind is enough to choose the stored dossier for both tables. The values of
  // two dossiers are not mixed: a stored dossier with DNEL values only leaves the component
  // without a PNEC row.
  if (DossierHasDNEL(stored, dnwssc, dnupla) || DossierHasPNEC(stored, pnfw, pnair)) return stored;
  return component.StudyDossier;
}

// The component has studies to read: its received dossier holds data, or
// its catalogue entry brought custom studies (loaded here, replacing the
// previous component's).
bool LoadComponentStudies(const TItemInfoRecord& component, const RawUTF8& language) {
  // Has to run even when the received dossier holds data: ComponentStudyRows reads the
  // custom-study table next and would otherwise find the studies of the component before.
  LoadEccsStudies(language, component.ID);
  if (DossierHasData(component.StudyDossier)) return true;
  // Asks for any row, whatever its language. A true result is therefore no promise that the rows
  // built afterwards hold a study.
  return QuietSelect(ldCustomStudy, {}, "", qfLimit1, {"id"}, {}) != nullptr;
}

// The study types the custom-study table holds in a language.
std::set<int> CustomStudyTypes(const RawUTF8& language) {
  std::set<int> types;
  auto rows = QuietSelect(ldCustomStudy, {"lang"}, "", 0, {"osi"}, {language});
  // An unreadable type is stored as -1, which equals none of the types asked for.
  for (int r = 1; rows && r <= rows->RowCount(); ++r)
    types.insert(static_cast<int>(TextToInt64Def(rows->GetU(r, "osi"), -1)));
  return types;
}

// The item of a study's array at a place; empty when the text is no array.
RawUTF8 StudyItem(const RawUTF8& study, size_t place) {
  const json a = ParseJSONOrNull(study);
  return a.is_array() && place < a.size() ? VariantToUTF8Text(a[place]) : RawUTF8();
}

// Texts of blanks count as empty here, unlike in AllTextsEmpty, which tests the plain length.
bool AnyText(const TTexts& texts) {
  return std::any_of(texts.begin(), texts.end(), [](const RawUTF8& t) { return !TrimUTF8(t).empty(); });
}

// The item's "substance" (0 mixture, 1 substance, 2 ..., 3 ...).
int SubstanceKind(const json& item) {
  // An absent member counts as 0, so an item without the statement is treated as a mixture.
  const json* m = Member(item, "substance");
  return m ? static_cast<int>(VariantToInt64(*m)) : 0;
}

// The identity of the main component of a substance: the returned item of
// the highest concentration (the first of equal ones).
RawUTF8 SubstanceIdentity(const TClassificationRecord& rec) {
  if (rec.classitems.empty()) return "{}";
  const TClassificationItem* best = &rec.classitems.front();
  // The strict comparison keeps the first of equal items: concentrations 40, 60, 60 select the
  // second item.
  for (const TClassificationItem& it : rec.classitems)
    if (it.hmotnost > best->hmotnost) best = &it;
  json o = json::object();
  o["typ"] = 1;
  o["e"] = best->einec;
  o["c"] = best->cas;
  o["r"] = best->regno;
  return o.dump();
}

// The dates of the sheet, from the user's format into the language's.
void AddDates(json& doc, const TWizardResults& results, const RawUTF8& language, const TReportBuild& build) {
  const json dates = ParseJSONOrNull(WizardResultText(results, WizardDocumentSettingsKind, "msdsdate", "[]"));
  // Without an array both date members are left as they are in the document, not set to empty.
  if (!dates.is_array() || dates.empty()) return;
  const TFormatSettings& target = build.Text.FormatsFor(language);
  auto date = [&](size_t k) {
    // A shorter array is allowed: with one date, "msdsdate" is filled and "issuedate" becomes an
    // empty text.
    if (k >= dates.size()) return RawUTF8();
    const RawUTF8 text = TrimUTF8(VariantToUTF8Text(dates[k]));
    return text.empty() ? RawUTF8() : StringToUTF8Text(ConvertDateText(text, build.Text.Formats, target));
  };
  doc["msdsdate"] = date(0);
  doc["issuedate"] = date(1);
}

// The LZV class: 0 outside the LZV or for "26", 2 for "2", else 1 with the
// texts of the flammable classes.
void AddLzv(json& doc, const json& item, const std::vector<const TClassification*>& valid) {
  const TTexts lzv = TextList(Member(item, "lzv"));
  auto has = [&](const char* code) { return std::find(lzv.begin(), lzv.end(), code) != lzv.end(); };
  doc["lzvclass"] = "";
  // The order of the tests sets the precedence: a list holding both "2" and "26" gives 0. Entries
  // are compared whole, so "26" does not count as "2".
  if (lzv.empty() || has("26")) {
    doc["lzv"] = 0;
  } else if (has("2")) {
    doc["lzv"] = 2;
  } else {
    doc["lzv"] = 1;
    RawUTF8 classes;
    for (const TClassification* c : valid) {
      // Only classifications with codes 8 to 12, both included, add a line to the class text.
      if (c->code < 8 || c->code > 12) continue;
      RawUTF8 line = c->ctext;
      // Only the first H statement is shown with the class, as in "class text, H225".
      if (!c->h.empty()) line += ", " + c->h.front().n;
      AppendSeparated(classes, line, "<br>");
    }
    if (!classes.empty()) doc["lzvclass"] = classes;
  }
  const json* data = Member(item, "lzv");
  doc["lzvdata"] = data ? *data : json("");
  doc["pno"] = MsdsMemberText(item, "pno");
}

// Types 3, 5 and 6 share the value 3. Everything without a case of its own gives 4, including 4
// itself and the 0 that stands for an absent type.
int Def41(int khs) {
  switch (khs) {
    case 1: return 1;
    case 2: return 2;
    case 3:
    case 5:
    case 6: return 3;
    default: return 4;
  }
}

// The names of the returned items on a catalogue list.
RawUTF8 ListedNames(const TClassificationRecord& rec, const char* code, bool fromLimit) {
  // Goes through all returned items, including those that other sections leave out as unlisted.
  // With fromLimit the item's concentration and the limit 0.1 go into the test; otherwise the id
  // alone decides.
  RawUTF8 out;
  for (const TClassificationItem& it : rec.classitems)
    if (fromLimit ? EccsListContains(code, it.id, it.hmotnost, 0.1) : EccsListContains(code, it.id))
      AppendSeparated(out, it.text, ", ");
  return out;
}

// Empty values stay as empty texts, so each value keeps its place and the columns of different
// components line up.
json ConvertedValues(const auto& values, const TUnitWords& words) {
  json a = json::array();
  for (const RawUTF8& v : values) a.push_back(v.empty() ? RawUTF8() : ConvertQuantityUnit(v, words));
  return a;
}

// The PNEC and DNEL tables and the study tables of the listed components.
void AddComponentTables(json& doc, TClassificationRecord& rec, const TIDArray& unlisted, const RawUTF8& language,
                        int substance) {
  const TUnitWords words = LoadUnitWords(GetAllData());
  json pnec = json::array(), dnel = json::array(), study11 = json::array(), study12 = json::array();
  // everyPair starts as true and one component can turn it off, while the other three start as
  // false and one component can turn them on. With no listed component "dpstatus" therefore stays
  // empty.
  bool everyPair = true, bio = false, bcf = false, logKow = false;
  TTexts logKowValues;
  for (size_t i = 0; i < rec.classitems.size(); ++i) {
    const TClassificationItem& it = rec.classitems[i];
    if (!IsListedComponent(it, unlisted)) continue;
    const RawUTF8 identifier = ClassificationItemIdentifierText(it, true);
    bool hasPnec = false, hasDnel = false;
    // Items and components belong together by index. An item beyond the end of the components has
    // neither PNEC nor DNEL, which sets "dpstatus" to "1".
    if (i < rec.components.size()) {
      const TItemInfoRecord& component = rec.components[i];
      const TDossierInfo& limits = LimitDossier(component);
      if (DossierHasPNEC(limits, pnfw, pnair)) {
        hasPnec = true;
        const json values = ConvertedValues(limits.pnec, words);
        json units = json::array();
        // Units are taken from the converted values, so they match what is printed, and the two
        // arrays have the same length.
        for (const json& v : values) units.push_back(QuantityUnitText(v.get<std::string>()));
        pnec.push_back(json::array({identifier, it.text, values, units}));
      }
      if (DossierHasDNEL(limits, dnwssc, dnupla)) {
        hasDnel = true;
        dnel.push_back(json::array({identifier, it.text, ConvertedValues(limits.dnel, words)}));
      }
      if (LoadComponentStudies(component, language)) {
        // Must follow LoadComponentStudies for the same component with no other load in between,
        // because it reads the table just filled.
        const TComponentStudyRows rows = ComponentStudyRows(it, component.StudyDossier, language);
        if (rows.HasSection11Study()) study11.push_back(ToJsonArray(rows.Section11));
        if (rows.HasSection12Study()) study12.push_back(ToJsonArray(rows.Section12));
        bio |= !rows.Section12[kBioticPlace].empty();
        bcf |= !rows.Section12[kBCFPlace].empty();
        if (!rows.Section12[kLogKowPlace].empty()) {
          logKow = true;
          // Takes the third item of the study's array. An empty text is added too when the study
          // has no such item, so the length of the list still counts the components with this
          // study.
          logKowValues.push_back(StudyItem(rows.Section12[kLogKowPlace], 2));
        }
      }
    }
    // Both kinds are needed: a component with PNEC values but no DNEL values already clears the
    // flag for the whole sheet.
    everyPair &= hasPnec && hasDnel;
  }
  doc["biotextexists"] = bio ? "1" : "";
  doc["bcfexists"] = bcf ? "1" : "";
  doc["logkowexists"] = logKow ? "1" : "";
  doc["pneccount"] = pnec.size();
  doc["dnelcount"] = dnel.size();
  doc["pnec_list"] = pnec.dump();
  doc["dnel_list"] = dnel.dump();
  const RawUTF8 text11 = study11.dump(), text12 = study12.dump();
  doc["study11_list"] = text11;
  doc["study12_list"] = text12;
  for (const TMeasureName& m : MeasureNames()) {
    // Searches the finished JSON texts of both tables, so this has to come after the loop over the
    // components. A measure that is found gives 0, and its rows stay; one that is not found gives
    // 1.
    const bool named = ContainsEither(text11, m.Name, m.Spaced) || ContainsEither(text12, m.Name, m.Spaced);
    doc[m.Member] = named ? 0 : 1;
  }
  doc["dpstatus"] = everyPair ? "" : "1";
  // A single value can be printed on its own only when exactly one component has the study and the
  // product is of kind 1 or 3. Otherwise the member is not set here.
  if (logKowValues.size() == 1 && (substance == 1 || substance == 3)) doc["logkow1"] = logKowValues.front();
}

void RestoreSaved(RawUTF8& un, RawUTF8& text, const RawUTF8& savedUn, const RawUTF8& savedText) {
  un = savedUn;
  text = savedText;
}

}  // namespace

// --- helpers ---

RawUTF8 DocValueText(const json& value) { return TrimUTF8(ReplaceAllText(VariantToUTF8Text(value), "null", "")); }

void FillSectionBlanks(json& document) {
  if (!document.is_object()) return;
  auto fill = [&](const char* prefix, int count) {
    // The first pass only looks for text, so a group without any is left untouched and its missing
    // members are not created. A member that holds just "null" counts as empty.
    bool any = false;
    for (int k = 1; k <= count; ++k) {
      const json* m = Member(document, prefix + std::to_string(k));
      any |= m && !DocValueText(*m).empty();
    }
    if (!any) return;
    for (int k = 1; k <= count; ++k) {
      const std::string name = prefix + std::to_string(k);
      // Looked up again for each name, because adding a member to an ordered JSON object can move
      // the others and make earlier pointers invalid.
      json* m = FindMemberNoCase(document, name);
      if (!m) document[name] = " ";
      else if (DocValueText(*m).empty()) *m = " ";
    }
  };
  fill("f16PS", 5);
  fill("f16DI", 3);
}

RawUTF8 WasteCodesText(const json& ids, const RawUTF8& language, const TTextContext& text) {
  json list = ids;
  if (ids.is_string()) {
    const RawUTF8 t = TrimUTF8(ids.get<std::string>());
    // A text such as "[3,5]" is parsed into ids, while a plain "3" is kept as one id and wrapped
    // into an array below. Both forms then run through the same loop.
    list = !t.empty() && t[0] == '[' ? ParseJSONOrNull(t) : json(t);
  }
  if (!list.is_array()) list = json::array({list});
  RawUTF8 out;
  for (const json& id : list) {
    const RawUTF8 value = TrimUTF8(VariantToUTF8Text(id));
    if (value.empty()) continue;
    const RawUTF8 shown = StringToUTF8Text(FormatDataValue(value, "", ldWaste, language, text));
    // An id without a display text is skipped, so it leaves no blank line between the others.
    if (!shown.empty()) AppendSeparated(out, shown, "<br>");
  }
  return out;
}

void AppendSevesoText(const RawUTF8& cas, const RawUTF8& name, RawUTF8& text) {
  const RawUTF8 c = TrimUTF8(cas);
  if (c.empty()) return;
  // For these two CAS numbers the quantities are not looked up, so the name is added even when the
  // table has no row for them.
  if (c == "7757-79-1" || c == "6484-52-2") {
    AppendSeparated(text, name, ", ");
    return;
  }
  auto rows = QuietSelect(ldAccident, {"v1"}, "", 0, {"l", "l2"}, {c});
  for (int r = 1; rows && r <= rows->RowCount(); ++r) {
    const int64_t l = TextToInt64Def(TrimUTF8(RawUTF8(rows->GetU(r, "l"))), 0);
    const int64_t l2 = TextToInt64Def(TrimUTF8(RawUTF8(rows->GetU(r, "l2"))), 0);
    // Rows whose quantities add up to nothing are passed over, so the first row with a quantity
    // counts. With 50 and 200 the entry reads "name (A50 / B200)", and the return keeps it to one
    // entry per substance.
    if (l + l2 <= 0) continue;
    AppendSeparated(text, name + " (A" + std::to_string(l) + " / B" + std::to_string(l2) + ")", ", ");
    return;
  }
}

void AddToSection11Summary(TTexts& groups, const TClassification& classification) {
  auto row = QuietSelect(ldInfo, {"n"}, "", qfLimit1, {"v"}, {"table11"});
  if (!row) return;
  const TTexts texts = TextToRawUTF8Array(row->GetU(1, "v"));
  if (texts.empty()) return;
  // Only ever grows the list, so the texts gathered from earlier classifications survive the next
  // call.
  if (groups.size() < texts.size()) groups.resize(texts.size());
  for (const THPSentence& h : classification.h) {
    // "H300/310" names H300 and H310
    TTexts codes;
    RawUTF8 prefix;
    for (const RawUTF8& part : SplitText(h.n, "/")) {
      RawUTF8 code = TrimUTF8(part);
      if (code.empty()) continue;
      // The letters before the first digit of the first code are carried over to later parts that
      // start with a digit. For "H300/310" the prefix is "H", "310" becomes "H310", and both codes
      // are searched for.
      if (prefix.empty()) prefix = code.substr(0, code.find_first_of("0123456789"));
      else if (std::isdigit(static_cast<unsigned char>(code[0]))) code = prefix + code;
      codes.push_back(code);
    }
    // The first group that names one of the codes takes the statement, and the search stops there.
    // The order of the groups therefore decides when several name the same code.
    for (size_t g = 0; g < texts.size(); ++g) {
      const bool named = std::any_of(codes.begin(), codes.end(),
                                     [&](const RawUTF8& code) { return texts[g].find(code) != RawUTF8::npos; });
      if (!named) continue;
      AppendSeparated(groups[g], h.t, "<br>");
      break;
    }
  }
}

bool IsListedComponent(const TClassificationItem& item, const TIDArray& unlisted) {
  return std::find(unlisted.begin(), unlisted.end(), item.id) == unlisted.end();
}

// The checks for empty texts are needed because find reports an empty text as found at position 0.
// Without them the measures that have no spaced form would count as named everywhere.
bool ContainsEither(std::string_view text, std::string_view a, std::string_view b) {
  return (!a.empty() && text.find(a) != std::string_view::npos) ||
         (!b.empty() && text.find(b) != std::string_view::npos);
}

bool AllTextsEmpty(const TTexts& texts, int highIndex) {
  // The index is capped by the size of the list, so a short list is tested only as far as it goes;
  // an empty list counts as all empty.
  for (int k = 0; k <= highIndex && k < static_cast<int>(texts.size()); ++k)
    if (!texts[static_cast<size_t>(k)].empty()) return false;
  return true;
}

RawUTF8 QuantityUnitText(std::string_view quantity) {
  const RawUTF8 text = TrimUTF8(RawUTF8(quantity));
  // the unit follows the number: skip the number, its sign and separators
  size_t p = 0;
  // For "< 0.5 mg/l" the loop passes over "< 0.5 " and stops at "m", which leaves "mg/l". A number
  // without a unit runs to the end and gives an empty text.
  while (p < text.size() && (std::isdigit(static_cast<unsigned char>(text[p])) || std::strchr("+-.,<>=~ ", text[p])))
    ++p;
  // A text that does not start with a number or sign is no quantity, so "mg/l" alone gives an
  // empty result.
  if (p == 0) return {};
  return TrimUTF8(text.substr(p));
}

const std::array<TMeasureName, 17>& MeasureNames() {
  // The array size has to match the number of entries. A larger size would leave entries with null
  // pointers, which the string_view parameters of ContainsEither cannot take.
  static const std::array<TMeasureName, 17> names = {{
      {"EC50", "EC 50", "removeec50"},
      {"EL50", "EL 50", "removeel50"},
      {"IC50", "IC 50", "removeic50"},
      {"IL50", "IL 50", "removeil50"},
      {"LC50", "LC 50", "removelc50"},
      {"LD50", "LD 50", "removeld50"},
      {"LL50", "LL 50", "removell50"},
      {"LOAEC", "LO AEC", "removeloaec"},
      {"LOAEL", "LO AEL", "removeloael"},
      {"LOEC", "LO EC", "removeloec"},
      {"LOEL", "LO EL", "removeloel"},
      {"NEL", "", "removenel"},
      {"NOAEC", "NO AEC", "removenoaec"},
      {"NOAEL", "NO AEL", "removenoael"},
      {"NOEC", "NO EC", "removenoec"},
      {"NOEL", "NO EL", "removenoel"},
      {"TT", "", "removett"},
  }};
  return names;
}

// --- study rows ---

bool TComponentStudyRows::HasSection11Study() const {
  // The name and identifier at places 16 and 17 are filled for every component and would make each
  // row look used. The test therefore covers 0 to 15 and then the combined place 18 by itself.
  return !AllTextsEmpty(Section11, kNamePlace - 1) || !Section11[kCombinedPlace].empty();
}

bool TComponentStudyRows::HasSection12Study() const { return !AllTextsEmpty(Section12, kNamePlace - 1); }

TComponentStudyRows ComponentStudyRows(const TClassificationItem& item, const TDossierInfo& dossier,
                                       const RawUTF8& language) {
  TComponentStudyRows rows;
  // a type that neither the custom studies nor the dossier hold has no study:
  // not asked for, as the dossier's study grid is built for every question
  const std::set<int> customTypes = CustomStudyTypes(language);
  // An omitted route asks for the study whatever its route. Types that neither source holds give
  // an empty text, which the callers treat as "no study".
  auto study = [&](int type, const std::optional<RawUTF8>& route = std::nullopt) {
    if (!customTypes.count(type) && !DossierHasStudyType(dossier, StudyTypes[static_cast<size_t>(type)]))
      return RawUTF8();
    return GetItemStudy(dossier, type, route, language);
  };
  TTexts& s11 = rows.Section11;
  // Types 0 to 5 and 9 go to the place of their own number. Types 6 to 8 take three places each:
  // oral at 6 to 8, inhalation at 10 to 12 and dermal at 13 to 15. Type 7, for example, fills 7,
  // 11 and 14, so places 0 to 15 are used without overlap.
  for (int t = 0; t <= 9; ++t) {
    if (t < stRepeated || t > stMutagenity) {
      s11[static_cast<size_t>(t)] = study(t);
      continue;
    }
    const RawUTF8 oral = study(t, RawUTF8("oral")), inhal = study(t, RawUTF8("inhal")),
                  dermal = study(t, RawUTF8("dermal"));
    s11[static_cast<size_t>(t)] = oral;
    s11[static_cast<size_t>(t + 4)] = inhal;
    s11[static_cast<size_t>(t + 7)] = dermal;
    // When no route has a study, the type is asked once more without a route, and the answer takes
    // the oral place, which is empty at this point.
    if (oral.empty() && inhal.empty() && dermal.empty()) s11[static_cast<size_t>(t)] = study(t);
  }
  // specific target organ toxicity (single exposure) and aspiration: ten
  // places each of one list
  const RawUTF8 se = study(stSE), asptox = study(stAsptox);
  if (!se.empty() || !asptox.empty()) {
    TTexts combined(20);
    auto place = [&](const RawUTF8& text, size_t first) {
      const json a = ParseJSONOrNull(text);
      if (!a.is_array()) return;
      // At most ten items are copied, so the first study cannot run into the half of the second,
      // which starts at 10. A shorter array leaves the rest of its half empty.
      for (size_t k = 0; k < 10 && k < a.size(); ++k) combined[first + k] = VariantToUTF8Text(a[k]);
    };
    place(se, 0);
    place(asptox, 10);
    // A list of blanks is not stored, since a non-empty text at this place would make
    // HasSection11Study report a study.
    if (AnyText(combined)) s11[kCombinedPlace] = ToJsonArray(combined).dump();
  }
  TTexts& s12 = rows.Section12;
  // Types 10 to 12 fill places 0 to 2, and types 15 to 17 fill places 3 to 5, which are the places
  // kBioticPlace, kBCFPlace and kLogKowPlace name. Places 6 to 15 stay empty in this row.
  for (int k = 0; k < 3; ++k) s12[static_cast<size_t>(k)] = study(stFish + k);
  for (int k = 0; k < 3; ++k) s12[static_cast<size_t>(3 + k)] = study(stBioticDegradation + k);
  const RawUTF8 identifier = ClassificationItemIdentifierText(item, true);
  for (TTexts* row : {&s11, &s12}) {
    (*row)[kNamePlace] = item.text;
    (*row)[kIdentifierPlace] = identifier;
  }
  return rows;
}

// --- transport ---

void AddMsdsTransport(json& doc, const TClassificationRecord& rec, const TIDArray& unlisted) {
  TADRInfo info;
  ADRInfoFromJSONText(info, rec.adrresult);
  // Read from the document, so the protocol part must already have written "h_class"; without it
  // an empty list is used.
  const json* hClass = Member(doc, "h_class");
  // Without a UN number the mark is taken away. With one, the check can only set it, so a mark
  // that came with the answer stays.
  if (info.UN.empty()) info.isFish = false;
  else if (CheckADRFish(info, "l", hClass ? hClass->dump() : RawUTF8("[]"), 100)) info.isFish = true;

  // Worked out once, after the fish mark is settled and before anything is cleared, so clearing
  // one mode does not affect the decision on the next.
  const int modes = GetTransportModes(info);
  if (!(modes & tmRoad)) {
    if (!info.UN.empty()) doc["fbdadr"] = "1";
    // Copies, because the clearing that follows empties the fields they are taken from; the number
    // and name are then put back for printing.
    const RawUTF8 un = info.UN, name = info.ADRName;
    ClearTransportMode(info, 0);
    info.UN = un;
    info.ADRName = name;
  }
  if (!(modes & tmSea)) {
    // A full copy and not a reference, since validity, number and text are still needed after the
    // part has been cleared.
    const TIMDG saved = info.imdg;
    if (saved.valid) doc["fbdimdg"] = "1";
    ClearTransportMode(info, 1);
    if (saved.valid && !saved.un.empty()) RestoreSaved(info.imdg.un, info.imdg.text, saved.un, saved.text);
  }
  if (!(modes & tmAir)) {
    const TIATA saved = info.iata;
    if (saved.valid) {
      doc["fbdiata"] = "1";
      if (!saved.un.empty()) {
        ClearTransportMode(info, 2);
        RestoreSaved(info.iata.un, info.iata.text, saved.un, saved.text);
      }
    }
  }
  // the technical names of the listed components, named as returned
  if (NeedsJoinItems(info)) {
    TItemInfoRecords named;
    for (size_t i = 0; i < rec.classitems.size() && i < rec.components.size(); ++i) {
      if (!IsListedComponent(rec.classitems[i], unlisted)) continue;
      // Works on a copy, so the renaming for the technical names does not reach the components of
      // the classification record.
      TItemInfoRecord c = rec.components[i];
      c.Name1 = rec.classitems[i].text;
      c.NameIndex = 0;
      named.push_back(std::move(c));
    }
    AddADRTechnicalNames(info, named, "[]");
  }
  // Written last, so that the data and the images both reflect the cleared modes and the added
  // technical names.
  doc["adr"] = ADRInfoToJSON(info);
  doc["adrimage"] = ToJsonArray(GetADRImages(info, false));
}

// --- the document ---

void FillMsdsDocument(json& doc, TClassificationRecord& rec, const TWizardResults& results, const RawUTF8& language,
                      TReportBuild& build) {
  // Has to stay first: "msdstyp" and "h_class" are read back from the document below, and members
  // set later, such as "substance", must win over those of the same name.
  FillClassProtocolDocument(doc, rec, results, false, language, build);
  const json& item = rec.item;
  // These pointers are used again for the section-11 summary at the end, so what they point to has
  // to stay in place until then.
  const std::vector<const TClassification*> valid = ValidClassifications(rec, results);
  // The same selection serves the statement lists, the component tables and the technical names,
  // so these sections agree on which components they show.
  const TIDArray unlisted = GetUnlistedComponents(rec.classitems, ReadMsdsTextFlags(results).HideBelowLimits, rec);

  const RawUTF8 producer = StripBrackets(WizardResultText(results, WizardDocumentSettingsKind, "msdsproducer", "0"));
  const RawUTF8 supplier2 = StripBrackets(WizardResultText(results, WizardDocumentSettingsKind, "msdssupplier", "0"));
  // "0" is the answer's default: no supplier chosen
  const RawUTF8 chosen = TrimUTF8(supplier2);
  // With producer "12" and supplier "0" the supplier becomes "12", and both producer documents
  // describe the same row. "supplier_id2" still keeps the answer as given.
  const RawUTF8 supplier = chosen.empty() || chosen == "0" ? producer : supplier2;
  doc["supplier_id2"] = supplier2;
  doc["supplier_id"] = supplier;
  doc["ld_ldproducer_1"] = ProducerDocument(supplier);
  doc["ld_ldproducer_0"] = ProducerDocument(producer);
  doc["msdsrev"] = WizardResultText(results, WizardDocumentSettingsKind, "msdsrev", "1", "edt");
  doc["msdsname"] = WizardProductName(results);
  doc["template"] = TemplateDocument(results, item, language, build);
  doc["msdsclass"] = MsdsClassText(results, language);
  doc["sklt"] = StorageClassText(item, language);
  doc["skltemp"] = StorageTemperatureText(item);
  AddLzv(doc, item, valid);

  TTexts h16, cl16;
  for (const TClassificationItem& it : rec.classitems) {
    if (!IsListedComponent(it, unlisted)) continue;
    for (const RawUTF8& h : it.h)
      if (!TrimUTF8(h).empty()) AddDistinctText(h16, TrimUTF8(h));
    for (const RawUTF8& cl : it.cl)
      if (!TrimUTF8(cl).empty()) AddDistinctText(cl16, TrimUTF8(cl));
  }
  // The stable sort keeps codes that compare as equal in the order in which the components brought
  // them.
  std::stable_sort(h16.begin(), h16.end(),
                   [](const RawUTF8& a, const RawUTF8& b) { return CompareCodeKeys(a, b) < 0; });
  std::sort(cl16.begin(), cl16.end());
  doc["h16_list"] = RawUTF8ArrayToJSON(h16);
  doc["cl16_list"] = RawUTF8ArrayToJSON(cl16);
  // A missing type counts as 0 and so gives 4.
  doc["def41"] = Def41(static_cast<int>(VariantToInt64(doc.value("msdstyp", json(0)))));

  const int substance = SubstanceKind(item);
  // Kinds 1 and 3 carry the identity of the main component, kind 0 carries the "uficode" instead,
  // and kind 2 gets neither. The kind itself is stored under "form".
  doc["substance"] = substance == 1 || substance == 3 ? SubstanceIdentity(rec) : RawUTF8("{}");
  if (substance == 0) doc["uficode"] = MsdsMemberText(item, "uficode");
  doc["form"] = substance;
  const json* wastet = Member(item, "wastet");
  const json* wastep = Member(item, "wastep");
  doc["wastet"] = wastet ? WasteCodesText(*wastet, language, build.Text) : RawUTF8();
  doc["wastep"] = wastep ? WasteCodesText(*wastep, language, build.Text) : RawUTF8();
  AddDates(doc, results, language, build);
  doc["tis_list"] = TisList(results, language);
  const TPelNPKRows limits = PelNPKInfoRows(rec.pelnpk);
  // no rows: an empty table, not a table of one empty row
  doc["npk_list"] = limits.pelNpk == "[]" ? RawUTF8("[]") : "[" + limits.pelNpk + "]";
  doc["npkeu_list"] = limits.stelOel == "[]" ? RawUTF8("[]") : "[" + limits.stelOel + "]";
  build.Progress.Send(1, 40);

  doc["biolimit_list"] = BioLimitList(item, language);
  AddComponentTables(doc, rec, unlisted, language, substance);
  build.Progress.Send(1, 50);

  AddMsdsTransport(doc, rec, unlisted);
  struct TListMember {
    const char* Member;
    const char* Code;  // none: the major-accident list
    bool FromLimit;
  };
  static const TListMember lists[] = {
      {"item_svhc", "S", true}, {"item_seveso", nullptr, false}, {"item_pbt", "M", true}, {"item_pvb", "V", true},
      {"item_ed", "N", true},   {"item_14", "X", false},         {"item_17", "A", false}, {"item_exp", "Q", false}};
  for (const TListMember& l : lists) {
    if (l.Code) {
      doc[l.Member] = ListedNames(rec, l.Code, l.FromLimit);
      continue;
    }
    RawUTF8 seveso;
    // Runs over all returned items, not just the listed ones, as ListedNames does for the other
    // lists.
    for (const TClassificationItem& it : rec.classitems) AppendSevesoText(it.cas, it.text, seveso);
    doc[l.Member] = seveso;
  }
  TTexts summary;
  // One list is passed through all valid classifications, so each group gathers its statements
  // across them in that order.
  for (const TClassification* c : valid) AddToSection11Summary(summary, *c);
  doc["study11sum"] = RawUTF8ArrayToJSON(summary);
}

std::unique_ptr<TJSONData> BuildMsdsData(TClassificationRecord& rec, const TWizardResults& results,
                                         const TMessageTargetPtr& window, const RawUTF8& language,
                                         const TReportDocumentOptions& options) {
  TReportBuild build(options, window, "msds.xlsx");
  // The callback captures the record, the results and the build by reference, so it may run only
  // while this call lasts.
  return BuildReportDocument(build, 5, [&](json& doc) { FillMsdsDocument(doc, rec, results, language, build); });
}

}  // namespace ulvek
