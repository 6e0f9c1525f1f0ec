/*
 * Builds the JSON documents behind the classification protocol and the data sheet of a mixture.
 * Each public builder sets up the language, date, translation and progress for one run and hands a
 * filler to BuildReportDocument, which creates a document of one record, lets the filler write
 * into it and reports the start and the end. The protocol's filler goes through composition, EUH
 * statements, valid classes, P statements and H statements, and changes the item inside the record
 * on its way. The data sheet's filler sorts the merged components into four concentration bands.
 */
#include "hazard/ClassProtocolDocument.h"

#include <QString>
#include <algorithm>

#include "data/base/ThreadMessages.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/ClassProtocolData.h"
#include "hazard/CodeSortKeys.h"
#include "hazard/GHSInfoRoutines.h"
#include "hazard/HGHSInfo.h"
#include "hazard/ItemInfo.h"
#include "hazard/KHSCategory.h"
#include "hazard/ReferenceLookups.h"
#include "hazard/SentenceTexts.h"
#include "server/RecordDocuments.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

// The stored answer of a name, whatever its page.
RawUTF8 AnswerOf(const TWizardResults& results, const RawUTF8& name) {
  const int i = IndexOfResult(results, name);
  return i < 0 ? RawUTF8() : ResultText(results[static_cast<size_t>(i)]);
}

// The selection a class's answer holds under a member ("pdur", "pdop",
// "post") as the filter of HPSentencesToList; empty (all) when it has none.
RawUTF8 ClassSelection(const TWizardResults& results, int code, const char* member) {
  const json value = ParseJSONOrNull(AnswerOf(results, std::to_string(code)));
  const json* m = value.is_object() ? FindMemberNoCase(value, member) : nullptr;
  if (!m || m->is_null()) return {};
  // An array is passed on as its JSON text and a string as it stands, so a selection stored either
  // way reaches the filter as text.
  return m->is_string() ? m->get<std::string>() : m->dump();
}

RawUTF8 MemberTextOf(const json& doc, std::string_view name) {
  const json* m = doc.is_object() ? FindMemberNoCase(doc, name) : nullptr;
  return m ? VariantToUTF8Text(*m) : RawUTF8();
}

// The colour ids a "Color" value lists: a JSON array, a number or the text
// of either; none for free text.
std::vector<int64_t> ColorIds(const json& value) {
  json v = value;
  if (v.is_string()) {
    const RawUTF8 t = TrimUTF8(v.get<std::string>());
    // Free text such as "blue" gives no ids here, which makes ColorText translate it instead; "5"
    // and "[5,7]" go on to be parsed.
    if (t.empty() || (t[0] != '[' && !IsIntegerText(t))) return {};
    v = ParseJSONOrNull(t);
  }
  std::vector<int64_t> ids;
  const json items = v.is_array() ? v : json::array({v});
  for (const json& item : items) {
    if (!(item.is_number() || item.is_string())) continue;
    const int64_t id = VariantToInt64(item);
    if (id > 0) ids.push_back(id);
  }
  return ids;
}

// The names of the listed colours in the language, or the text translated.
RawUTF8 ColorText(const json& value, const RawUTF8& language, TReportBuild& build) {
  const std::vector<int64_t> ids = ColorIds(value);
  if (ids.empty()) return build.Translator.Translate(VariantToUTF8Text(value), language);
  std::map<int64_t, RawUTF8> names;
  if (auto rows = QuietSelectInLanguage(ldColorsMSDS, {"id"}, qfIn, {"id", "t"}, {IntegersToSQLList(ids)}, language))
    for (int r = 1; r <= rows->RowCount(); ++r)
      names.emplace(TextToInt64Def(rows->GetU(r, "id"), 0), RawUTF8(rows->GetU(r, "t")));
  RawUTF8 out;
  // Goes by the ids and not by the rows, so the names keep the order of the stored value; ids
  // without a name in the table are dropped.
  for (int64_t id : ids)
    if (auto it = names.find(id); it != names.end() && !TrimUTF8(it->second).empty())
      AppendSeparated(out, it->second, ", ");
  return out;
}

bool Contains(const TTexts& list, const RawUTF8& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

void AddUnique(TTexts& list, const RawUTF8& text) {
  if (!Contains(list, text)) list.push_back(text);
}

void Append(TTexts& to, const TTexts& more) { to.insert(to.end(), more.begin(), more.end()); }

json ToArray(const TTexts& texts) {
  json a = json::array();
  for (const RawUTF8& t : texts) a.push_back(t);
  return a;
}

RawUTF8 UpperText(const RawUTF8& text) { return StringToUTF8Text(UTF8ToText(text).toUpper()); }

bool SameLanguage(const RawUTF8& a, const RawUTF8& b) {
  return UpperCaseUTF8(TrimUTF8(a)) == UpperCaseUTF8(TrimUTF8(b));
}

bool IsListed(const TClassificationItem& item, const TIDArray& unlisted) {
  return std::find(unlisted.begin(), unlisted.end(), item.id) == unlisted.end();
}

// The composition record of a returned component: the one at its place.
const TItemInfoRecord* CompositionRecord(const TClassificationRecord& rec, size_t index) {
  return index < rec.components.size() ? &rec.components[index] : nullptr;
}

// "params": the item's document with the product name and its texts in the language.
json ProtocolParams(TClassificationRecord& rec, const TWizardResults& results, const RawUTF8& language,
                    TReportBuild& build) {
  // Works on rec.item itself and not on a copy, so a second call for the same record would
  // translate texts that are already translated.
  if (!rec.item.is_object()) return rec.item;
  // Set before the pointers below are taken: ordered_json keeps its members in a vector, so adding
  // one may move the others.
  rec.item["nazev_prod"] = WizardProductName(results);
  if (json* color = FindMemberNoCase(rec.item, "Color")) *color = ColorText(*color, language, build);
  if (json* use = FindMemberNoCase(rec.item, "rzpv"))
    *use = build.Translator.Translate(VariantToUTF8Text(*use), language);
  return rec.item;
}

}  // namespace

void TReportProgress::Send(uint8_t kind, int percent) const {
  PostProgress(UTF8ToText(text_), kind, percent, 100, window_, WM_REPORT_PROGRESS, 5);
}

TReportBuild::TReportBuild(const TReportDocumentOptions& options, TMessageTargetPtr window, RawUTF8 name)
    : Text(options.Text ? *options.Text : DesktopTextContext()),
      Today(options.Today.isValid() ? options.Today : QDate::currentDate()),
      Translator(options.Translation),
      Progress(std::move(window), std::move(name)) {}

bool IsValidClassification(const TWizardResults& results, int code) {
  // A class's answer is stored under its code as text, so code 12 is looked up as "12". A class
  // without an answer, or whose answer lacks "valid", is not valid.
  const json value = ParseJSONOrNull(AnswerOf(results, std::to_string(code)));
  const json* valid = value.is_object() ? FindMemberNoCase(value, "valid") : nullptr;
  return valid && TrimUTF8(VariantToUTF8Text(*valid)) == "1";
}

// The pointers lead into rec.classifications and hold only while that list is neither changed nor
// destroyed.
std::vector<const TClassification*> ValidClassifications(const TClassificationRecord& rec,
                                                         const TWizardResults& results) {
  std::vector<const TClassification*> valid;
  for (const TClassification& c : rec.classifications)
    if (IsValidClassification(results, c.code)) valid.push_back(&c);
  return valid;
}

// Fills the sections in an order that later ones rely on: the loop over the valid classes collects
// the H codes, the P lines and the class codes from which the P and H sections are built, so it
// has to stay ahead of them.
void FillClassProtocolDocument(json& doc, TClassificationRecord& rec, const TWizardResults& results, bool withWizard,
                               const RawUTF8& language, TReportBuild& build) {
  doc["params"] = ProtocolParams(rec, results, language, build);
  doc["mim"] = MemberTextOf(rec.item, "MIM");
  doc["hasmim"] = MemberTextOf(rec.item, "hasmim");
  doc["k_viskozita"] = MemberTextOf(rec.item, "kv");
  doc["datumvytvoreni"] = DateToLangText(language, build.Today, build.Text);
  doc["producer_id"] = StripBrackets(WizardResultText(results, WizardDocumentSettingsKind, "msdsproducer", "0"));
  doc["haswizard"] = rec.automatic ? 0 : 1;

  // --- composition ---
  const TMsdsTextFlags flags = ReadMsdsTextFlags(results);
  const TIDArray unlisted = GetUnlistedComponents(rec.classitems, flags.HideBelowLimits, rec);
  RawUTF8 names;
  json items = json::array();
  TTexts notes;
  bool anyWorkplaceLimit = false, anySpecificLimit = false;
  for (size_t i = 0; i < rec.classitems.size(); ++i) {
    const TClassificationItem& it = rec.classitems[i];
    const bool listed = IsListed(it, unlisted);
    // Without the switch each component is named, even one the lists leave out. With it only
    // listed components that need a label text are named, and none when the record has no
    // classifications.
    if (!flags.LabelTextOnly) {
      AppendSeparated(names, it.text, ", ");
    } else if (!rec.classifications.empty() && listed) {
      const TItemInfoRecord* component = CompositionRecord(rec, i);
      if (component && NeedsClpLabelText(*component, nullptr, nullptr)) AppendSeparated(names, it.text, ", ");
    }
    // From here on a left-out component counts for nothing: it adds no row and no note, and its
    // specific limit does not keep "removescl" from being set below.
    if (!listed) continue;
    const bool workplace = HasWorkplaceLimit(it.cas, rec);
    anyWorkplaceLimit |= workplace;
    anySpecificLimit |= HasSpecificLimitRow(it);
    RawUTF8 identifiers;
    for (const RawUTF8* part : {&it.cas, &it.einec, &it.index, &it.regno})
      if (!TrimUTF8(*part).empty()) AppendSeparated(identifiers, TrimUTF8(*part), "<br>");
    items.push_back(json::array(
        {it.text + (workplace ? " *" : ""), it.hmotnostdisplay, identifiers, it.classdisplay, it.hdisplay}));
    for (const json& note : it.note) {
      const RawUTF8 mark = TrimUTF8(VariantToUTF8Text(note));
      if (!mark.empty()) AddUnique(notes, mark);
    }
  }
  doc["slozeni"] = names;
  doc["items_list"] = std::move(items);
  doc["itemnote_list"] = ToArray(notes);
  if (anyWorkplaceLimit) doc["hasstel"] = "* ";
  build.Progress.Send(1, 10);

  // --- EUH statements ---
  TTexts euhCodes = TextToRawUTF8Array(AnswerOf(results, "euh"));
  std::stable_sort(euhCodes.begin(), euhCodes.end(),
                   [](const RawUTF8& a, const RawUTF8& b) { return CompareDigits(a, b) < 0; });
  TTexts euh;
  RawUTF8 euh1;
  for (const RawUTF8& code : euhCodes) {
    const int k = FindHPSentenceByCode(rec.euh, code, true);
    if (k < 0) continue;
    const RawUTF8 line = code + " " + rec.euh[static_cast<size_t>(k)].t;
    euh.push_back(line);
    // Digits below 200 go into both outputs: a code with 066 is in the list and in "euh1", one
    // with 208 in the list alone.
    if (DigitsToInt(code) < 200) AppendSeparated(euh1, line, "<br>");
  }
  doc["euh_list"] = ToArray(euh);
  doc["euh1"] = euh1;
  doc["other_list"] = RawUTF8ArrayToJSON(rec.label.Other);
  json removed = json::array();
  for (const TRawUTF8Array& row : rec.label.Removed) removed.push_back(ToArray(row));
  doc["removed_list"] = removed.dump();
  if (!anySpecificLimit) doc["removescl"] = 1;

  // --- the valid classifications ---
  json classList = json::array();
  TTexts hCodes, pdur, pdop, post, groups;
  json classCodes = json::array();
  for (const TClassification* c : ValidClassifications(rec, results)) {
    RawUTF8 first = c->ctext;
    // Only the first H sentence joins the class text: with class text C and the sentences H315 and
    // H319 the line reads C, H315 and its text. Both codes are still collected below.
    if (!c->h.empty()) first += ", " + c->h.front().n + " " + c->h.front().t;
    classList.push_back(json::array({first, c->ec, c->ed, c->cltyp, c->et}));
    classCodes.push_back(c->code);
    for (const THPSentence& h : c->h) AddUnique(hCodes, h.n);
    AddToMsds921(groups, c->code, first);
    if (c->h.empty()) continue;
    Append(pdur, HPSentencesToList(c->pdur, 2, ClassSelection(results, c->code, "pdur"), " "));
    Append(pdop, HPSentencesToList(c->pdop, 2, ClassSelection(results, c->code, "pdop"), " "));
    Append(post, HPSentencesToList(c->post, 2, ClassSelection(results, c->code, "post"), " "));
  }
  doc["msdstyp"] = GetKHSCategory(0, RawUTF8ArrayToJSON(hCodes));
  doc["class_list"] = std::move(classList);
  doc["rclass_list"] = json::array();
  // AddToMsds921 can size the list without filling any group, so the texts are tested and not the
  // size; with none filled the member is an empty string.
  const bool anyGroup = std::any_of(groups.begin(), groups.end(), [](const RawUTF8& g) { return !g.empty(); });
  doc["msds_921"] = anyGroup ? json(ToArray(groups)) : json("");
  build.Progress.Send(1, 15);

  // --- P statements: those of the classes first, then the chosen ones ---
  TTexts rest;
  for (const RawUTF8& code : TextToRawUTF8Array(AnswerOf(results, "p"))) {
    const int k = FindHPSentenceByCode(rec.plist, code, true);
    if (k >= 0) rest.push_back(RemoveBracketPart(code) + " " + rec.plist[static_cast<size_t>(k)].t);
  }
  Append(rest, post);
  TTexts pList;
  for (const TTexts* part : {&pdur, &pdop})
    for (const RawUTF8& line : *part) AddUnique(pList, line);
  for (const RawUTF8& line : rest)
    if (!Contains(pdur, line) && !Contains(pdop, line)) AddUnique(pList, line);
  // Lines that compare as equal keep their places, so those from pdur and pdop stay ahead of the
  // rest.
  std::stable_sort(pList.begin(), pList.end(),
                   [](const RawUTF8& a, const RawUTF8& b) { return ComparePCodes(a, b) < 0; });
  doc["pdur_list"] = ToArray(pList);
  // The P lines of all three kinds stand in "pdur_list"; these two members hold the text of an
  // empty array.
  doc["pdop_list"] = "[]";
  doc["post_list"] = "[]";
  build.Progress.Send(1, 20);

  // --- H statements ---
  const json* ghs = rec.item.is_object() ? FindMemberNoCase(rec.item, "ghs") : nullptr;
  const bool allPictograms = ghs && GetItemGHS(*ghs);
  THGHSInfo info;
  if (!hCodes.empty()) LoadHGHSInfo(info, RawUTF8ArrayToJSON(hCodes), language, true);
  AddComponentsToHGHSInfo(info, rec.components);
  TTexts codes = GetHStatements(info, allPictograms ? 0 : hfActive);
  // Combined codes, such as H302/H312, are added in any case; like the others they must still be
  // found in info to be printed.
  for (const RawUTF8& code : hCodes)
    if (code.find('/') != RawUTF8::npos) AddUnique(codes, code);
  TTexts hList, hClass;
  for (const RawUTF8& code : codes) {
    const int k = FindHGHSCode(info, code);
    if (k < 0) continue;
    const THGHSInfoRecord& r = info[static_cast<size_t>(k)];
    // Hiding comes first: it drops even a code of a valid class. What is left needs to come from a
    // valid class or carry hfAdded.
    if (r.flags & hfHideCode) continue;
    if (!Contains(hCodes, code) && !(r.flags & hfAdded)) continue;
    hList.push_back(code + " " + GHSInfoText(r));
    hClass.push_back(code);
  }
  std::stable_sort(hList.begin(), hList.end(),
                   [](const RawUTF8& a, const RawUTF8& b) { return CompareHCodes(a, b) < 0; });
  doc["h_list"] = ToArray(hList);
  doc["h_class"] = ToArray(hClass);

  // A second set, loaded by class code and without the components' records, so that the signal
  // word and the pictograms rest on the valid classes alone; with none it stays empty.
  THGHSInfo classInfo;
  if (!classCodes.empty()) LoadHGHSInfo(classInfo, classCodes.dump(), language, true);
  doc["signalword"] = UpperText(GetSignalWord(classInfo));
  doc["ghsimage"] = ToArray(GetGHSSymbols(classInfo, allPictograms));
  build.Progress.Send(1, 30);

  if (withWizard) AddProtocolWizardSection(doc, results, language);
}

void FillDataSheetDocument(json& doc, TClassificationRecord& rec, const TWizardResults& results,
                           const RawUTF8& language, TReportBuild& build) {
  TItemInfoRecords rows;
  MergeItemInfos(rows, rec.components);
  const RawUTF8& current = build.Text.Language;
  RefreshItemInfos(rows, current);
  // The rows were just refreshed in the current language. If the report's differs, the names come
  // from the returned components when these are in the report's language, else from a second
  // refresh: with current EN and report DE, a record in DE is copied from and one in CS leads to
  // the refresh.
  if (!SameLanguage(language, current)) {
    if (!SameLanguage(language, rec.lang)) {
      RefreshItemInfos(rows, language);
    } else {
      // the central server named the returned components in that language
      for (TItemInfoRecord& r : rows)
        for (const TClassificationItem& it : rec.classitems)
          if (it.id == r.ID) {
            r.Name1 = it.text;
            r.NameIndex = 0;
            break;
          }
    }
  }
  json bands[4] = {json::array(), json::array(), json::array(), json::array()};
  for (const TItemInfoRecord& r : rows) {
    // Taking the larger value also covers a concentration given in one field only. A range of 1 to
    // 10 has upper 10 and falls into band 1, 10.5 into band 0, and exactly 0.1 into band 3.
    const double upper = std::max(r.ConcFrom, r.ConcTo);
    const int band = upper > 10 ? 0 : upper > 1 ? 1 : upper > 0.1 ? 2 : 3;
    bands[band].push_back(json::array({ItemInfoName(r), r.CASNumber, r.INCIName, upper}));
  }
  doc["nazev_prod"] = WizardProductName(results);
  for (int b = 0; b < 4; ++b) doc["items_list" + std::to_string(b + 1)] = std::move(bands[b]);
  doc["producer_id"] = StripBrackets(WizardResultText(results, WizardDocumentSettingsKind, "msdsproducer", "0"));
  doc["date"] = DateToLangText(language, build.Today, build.Text);
}

std::unique_ptr<TJSONData> NewReportDocument() {
  std::unique_ptr<TJSONData> data(TJSONData::CreateFromJSON(nullptr, "{}"));
  // BuildReportDocument reads and writes record 0, so one empty object is put in when "{}" gave
  // none.
  if (data->Records.empty()) data->Records.push_back({json::object(), {}});
  data->Valid = true;
  return data;
}

std::unique_ptr<TJSONData> BuildReportDocument(TReportBuild& build, int startPercent,
                                               const std::function<void(json&)>& fill) {
  auto data = NewReportDocument();
  // doc is a copy, so nothing the filler writes reaches data until SetObject.
  json doc = data->GetObject(0);
  build.Progress.Send(0, startPercent);
  try {
    fill(doc);
  } catch (...) {
    data->SetObject(0, doc);
    // The closing message goes out on failure too, so the window is not left at a middle
    // percentage; the exception then goes on to the caller.
    build.Progress.Send(2, 100);
    throw;
  }
  data->SetObject(0, doc);
  build.Progress.Send(2, 100);
  return data;
}

std::unique_ptr<TJSONData> BuildClassProtocolData(TClassificationRecord& rec, const TWizardResults& results,
                                                  const TMessageTargetPtr& window, bool withWizard,
                                                  const RawUTF8& language, const TReportDocumentOptions& options) {
  TReportBuild build(options, window, "classprotocol.xlsx");
  // The callback runs inside this call, so build and the arguments it refers to outlive it.
  // Progress starts at 5, and the filler's own steps continue with 10, 15, 20 and 30.
  return BuildReportDocument(
      build, 5, [&](json& doc) { FillClassProtocolDocument(doc, rec, results, withWizard, language, build); });
}

std::unique_ptr<TJSONData> BuildDataSheetData(TClassificationRecord& rec, const TWizardResults& results,
                                              const TMessageTargetPtr& window, const RawUTF8& language,
                                              const TReportDocumentOptions& options) {
  TReportBuild build(options, window, "datasheet.xlsx");
  return BuildReportDocument(build, 15, [&](json& doc) { FillDataSheetDocument(doc, rec, results, language, build); });
}

}  // namespace ulvek
