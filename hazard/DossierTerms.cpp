/*
 * Assembles one JSON document for a substance from its catalogue row, the Annex VI entries, the
 * dossier and the customer's data, and also translates dossier terms. EccsDossierDocument lays the
 * sources over a fixed skeleton in that order, which matters because the customer's values are
 * weighed against what the earlier steps left. The study of an endpoint comes from GetItemStudy,
 * which prefers the customer's own rows and otherwise lets SelectStudies narrow the dossier rows
 * to one. Exceptions in the table queries written here are caught and unparsable JSON becomes
 * null, so the work goes on without that source.
 */
#include "hazard/DossierTerms.h"

#include <QDate>
#include <QString>
#include <algorithm>
#include <memory>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextUtils.h"
#include "hazard/DossierGrids.h"
#include "hazard/HGHSInfo.h"
#include "hazard/ReferenceLookups.h"
#include "server/DataKeys.h"
#include "server/RecordDocuments.h"
#include "server/ServerRequests.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

QString DossierQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The first value of a column of the rows whose JSON members equal the texts
// (bound); an optional row-language condition.
RawUTF8 DossierLookup(const std::shared_ptr<TBasicData>& ds, const char* column, const TTexts& keys,
                      const TTexts& values, const RawUTF8* language) {
  if (!ds) return {};
  try {
    ds->EnsureTable();
    std::string sql = "select " + ds->ColumnSQL(column) + " from " + ds->TableName + " where ";
    TSqlParams params;
    // keys and values run in parallel and must be equally long. The cast lets a member stored as a
    // number match a bound text, so 5 equals "5".
    for (size_t i = 0; i < keys.size(); ++i) {
      sql += (i ? " and " : "") + ("cast(" + ds->ColumnSQL(keys[i]) + " as text)=?");
      params.emplace_back(values[i]);
    }
    if (language) {
      sql += " and lang=?";
      params.emplace_back(*language);
    }
    // The lowest ID wins when several rows match, so the answer does not depend on the order in
    // which the database finds them.
    sql += " order by ID limit 1";
    return ds->ExecuteScalar(sql, params);
  } catch (const std::exception&) {
    // A failed query looks like a missing row, so the translation moves on to its next candidate
    // or keeps the term.
    return {};
  }
}

// The search restarts from the beginning after each removal, so a part that forms when a gap
// closes goes too: removing "ab" from "aabb" leaves nothing. An empty part is found everywhere and
// would keep the loop running, hence the guard.
RawUTF8 RemoveAll(RawUTF8 text, std::string_view part) {
  if (part.empty()) return text;
  size_t p;
  while ((p = text.find(part)) != std::string::npos) text.erase(p, part.size());
  return text;
}

RawUTF8 ReplaceAll(RawUTF8 text, std::string_view from, std::string_view to) {
  size_t p = 0;
  while ((p = text.find(from, p)) != std::string::npos) {
    text.replace(p, from.size(), to);
    // Moving past the inserted text keeps a replacement that itself contains the searched text
    // from being replaced again without end. It also means that one pass does not collapse runs:
    // three spaces become two. The searched text must not be empty.
    p += to.size();
  }
  return text;
}

// Turns a parse failure into null, so callers only have to test the type of the result.
json ParseOrNull(std::string_view text) {
  json j = ParseJson<json>(text, nullptr, false);
  return j.is_discarded() ? json() : j;
}

// A member matched without regard to case.
json* DossierMember(json& doc, std::string_view name) {
  // The first match in document order wins. The pointer leads into the document, and ordered_json
  // keeps its members in a vector, so adding a member can invalidate it.
  if (!doc.is_object()) return nullptr;
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (DossierQ(it.key()).compare(DossierQ(name), Qt::CaseInsensitive) == 0) return &it.value();
  return nullptr;
}
// Casting const away is harmless here because the other overload only searches, and the result is
// const again.
const json* DossierMember(const json& doc, std::string_view name) {
  return DossierMember(const_cast<json&>(doc), name);
}

// Sets a member matched without regard to case (the existing spelling stays).
void SetMember(json& doc, const RawUTF8& name, json value) {
  if (json* m = DossierMember(doc, name)) *m = std::move(value);
  else doc[name] = std::move(value);
}

// The distinct pictograms of a list of hazard statements, as a JSON array.
json PictogramsOf(const TTexts& statements, const RawUTF8& language) {
  json out = json::array();
  if (statements.empty()) return out;
  THGHSInfo info;
  RawUTF8 list;
  // The statements go to LoadHGHSInfo as one text joined by semicolons, such as "H301;H315".
  for (const auto& h : statements) list += (list.empty() ? "" : ";") + h;
  LoadHGHSInfo(info, list, language, false);
  for (const auto& s : GetGHSSymbols(info, true)) out.push_back(s);
  return out;
}

// The SVHC marks of a list value as text.
RawUTF8 SvhcText(const RawUTF8& list, const TTextContext& text) {
  if (TrimUTF8(list).empty()) return {};
  return FormatDataValue(list, "d", ldSVHC, {}, text).toStdString();
}

// Whether a member holds the default or cannot be read as a value of its
// kind: against a numeric default a text must hold a number (the empty text
// of the skeleton does not) and is compared as that number.
bool HoldsDefaultOrUnreadable(const json* member, const json& defaultValue) {
  if (!member || member->is_null()) return true;
  if (!defaultValue.is_number()) return *member == defaultValue;
  const double def = defaultValue.get<double>();
  if (member->is_number()) return member->get<double>() == def;
  if (member->is_boolean()) return (member->get<bool>() ? 1.0 : 0.0) == def;
  if (!member->is_string()) return true;
  // Parsing as JSON makes "0" and "0.0" both equal a default of 0, while "3" differs from it and
  // "abc" counts as unreadable.
  const json number = ParseJson<json>(TrimUTF8(member->get<std::string>()), nullptr, false);
  return !number.is_number() || number.get<double>() == def;
}

}  // namespace

// The order is part of the contract: GetItemStudy turns a kind's position into the row number of
// the customer's study, and EccsDossierDocument adds the studies in this order.
const TTexts& StudyEndpointKinds() {
  static const TTexts kinds = {"oral", "inhal", "dermal"};
  return kinds;
}

// Looks the term up under several spellings and returns it unchanged when none is found, apart
// from the clean-up that type "L" gets in either case. nested marks the inner call for an "In
// vitro" term, so the method calls itself at most once.
RawUTF8 TranslateDossierTerm(const RawUTF8& type, const RawUTF8& term, const RawUTF8& language, bool nested) {
  RawUTF8 result = term;
  if (language == "EN" || TrimUTF8(term).empty()) return result;
  TAllData* all = ServicesAllData();
  if (!all) return result;

  // the table of the language: the current one, else the external table
  std::shared_ptr<TBasicData> ds;
  std::optional<RawUTF8> languageFilter;
  const RawUTF8 current = all->State ? all->State->GetLanguage() : RawUTF8();
  if (language.empty() || language == current) {
    ds = all->GetShared(ldDossierTranslate);
  } else if (all->EnsureLanguage(language, "ulvek", ldExtDossierTranslate, "dossier_translate")) {
    ds = all->GetShared(ldExtDossierTranslate);
  } else {
    // Without the external table the search falls back to the current one, and the filter then
    // admits only rows of the requested language.
    ds = all->GetShared(ldDossierTranslate);
    languageFilter = language;
  }
  auto lookup = [&](const RawUTF8& key) {
    return DossierLookup(ds, "t", {"dttyp", "key"}, {type, key}, languageFilter ? &*languageFilter : nullptr);
  };

  // Spellings are tried from the closest to the loosest: trimmed lower case, then without one
  // final full stop, then with runs of spaces collapsed. "Rat,  oral." is looked up as "rat,
  // oral.", "rat,  oral" and "rat, oral". Duplicates are dropped to save queries.
  TTexts candidates;
  auto add = [&](const RawUTF8& c) {
    if (std::find(candidates.begin(), candidates.end(), c) == candidates.end()) candidates.push_back(c);
  };
  RawUTF8 key = DossierQ(term).trimmed().toLower().toStdString();
  add(key);
  if (!key.empty() && key.back() == '.') key.pop_back();
  add(key);
  while (key.find("  ") != std::string::npos) key = ReplaceAll(key, "  ", " ");
  add(key);

  bool found = false;
  for (const auto& c : candidates) {
    const RawUTF8 t = lookup(c);
    if (!t.empty()) {
      result = t;
      found = true;
      break;
    }
  }
  // The term is translated without the words "In vitro", which are then put back in English. This
  // happens only after the full term was not found, so a translation of the whole term takes
  // precedence.
  if (!found && !nested && type == "R" && term.find("In vitro") != std::string::npos)
    result = TranslateDossierTerm(type, RemoveAll(term, "In vitro"), language, true) + " In vitro";

  // The bracketed forms must go before the bare words, or empty brackets would be left behind. The
  // last two patterns catch brackets emptied by the bare words: "5 mg (nominal )" becomes "5 mg (
  // )" and, after trimming, "5 mg".
  if (type == "L") {
    for (const char* part : {"(actual dose received)", "(nominal)", "actual dose received", "nominal", "( )", "(  )"})
      result = RemoveAll(result, part);
    // "bw/day" has to be replaced before "bw", which is part of it and would otherwise break up
    // the longer unit.
    if (result.find("bw/day") != std::string::npos) {
      const RawUTF8 t = lookup("bwday");
      if (!t.empty()) result = ReplaceAll(result, "bw/day", t);
    }
    if (result.find("bw") != std::string::npos) {
      const RawUTF8 t = lookup("bw");
      if (!t.empty()) result = ReplaceAll(result, "bw", t);
    }
    result = TrimUTF8(result);
  }
  return result;
}

// A cell holding nothing but line breaks and blanks counts as empty.
bool IsStudyTextPresent(std::string_view text) { return !TrimUTF8(RemoveAll(RawUTF8(text), "<br>")).empty(); }

// Drops rows with another route or without a result, then applies one criterion after another
// until at most maxCount are left. Take maxCount 1 in 2024 and three studies of reliability 2: key
// studies of 2010 and 1980 and a weight of evidence. The reliability step keeps all three, the key
// study step leaves two, and the age step removes 1980, so the row of 2010 is returned.
void SelectStudies(int maxCount, const TSQLUlvekTableDB& rows, const RawUTF8& routeFilter, std::vector<int>& rowNumbers,
                   int currentYear) {
  rowNumbers.clear();
  if (currentYear == 0) currentYear = QDate::currentDate().year();
  auto lower = [](std::string_view s) { return DossierQ(s).toLower().toStdString(); };
  const RawUTF8 filter = lower(routeFilter);

  TStudyRecords list;
  for (int r = 1; r <= rows.RowCount(); ++r) {
    TStudyRecord s;
    s.Row = r;
    s.Route = lower(rows.GetU(r, scRoute));
    if (!filter.empty() && s.Route.find(filter) == std::string::npos) continue;
    if (!IsStudyTextPresent(rows.GetU(r, scResult))) continue;
    s.Adequacy = lower(rows.GetU(r, scAdequacy));
    s.Reliability = LeadingNumber(rows.GetU(r, scReliability));
    s.Year = LeadingNumber(rows.GetU(r, scYear));
    list.push_back(std::move(s));
  }
  // A negative maximum is treated as 0, which also keeps the conversion to size_t from giving a
  // huge number.
  const size_t max = maxCount > 0 ? static_cast<size_t>(maxCount) : 0;
  // Row numbers are written only once the list is short enough, so a failed attempt leaves
  // rowNumbers empty. An empty list fits too and yields no rows.
  auto fits = [&] {
    if (list.size() > max) return false;
    for (const auto& s : list) rowNumbers.push_back(s.Row);
    return true;
  };
  if (fits()) return;

  // the most reliable studies
  if (CountStudyRecords(list, sfReliability, "2", true) >= maxCount) {
    // As with the adequacy filters below, this runs only when enough records match, so a
    // preference never costs the caller studies it asked for.
    FilterStudyRecords(list, sfReliability, {"2"});
    if (fits()) return;
  }
  // key studies, then weight of evidence, then either
  const int key = CountStudyRecords(list, sfAdequacy, "key study", false);
  if (key >= maxCount) {
    FilterStudyRecords(list, sfAdequacy, {"key study"});
    if (fits()) return;
  }
  // Counted on the current list, so once the key study filter has run, only records that also
  // mention weight of evidence are found.
  const int weight = CountStudyRecords(list, sfAdequacy, "weight of evidence", false);
  if (weight >= maxCount) {
    FilterStudyRecords(list, sfAdequacy, {"weight of evidence"});
    if (fits()) return;
  }
  // Reached with neither group large enough alone, this joins them: for a maximum of 3, two key
  // studies and one weight of evidence are enough.
  if (CountStudyRecords(list, sfAdequacy, "key study", false) +
          CountStudyRecords(list, sfAdequacy, "weight of evidence", false) >=
      maxCount) {
    FilterStudyRecords(list, sfAdequacy, {"key study", "weight of evidence"});
    if (fits()) return;
  }
  // recent studies, when the newest is recent
  int newest = 0;
  for (const auto& s : list) newest = std::max(newest, s.Year);
  // With a newest study of 2000 this holds up to 2029. In 2024 a study of 1994 stays, being
  // exactly 30 years old, and one of 1993 goes; undated studies stay. This step has no count
  // check, so fewer than maxCount may remain, but the newest study survives.
  if (currentYear < newest + 30) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const TStudyRecord& s) { return s.Year != 0 && currentYear - s.Year > 30; }),
               list.end());
    if (fits()) return;
  }
  if (CountStudyRecords(list, sfReliability, "1", true) >= maxCount) {
    FilterStudyRecords(list, sfReliability, {"1"});
    if (fits()) return;
  }
  // Nothing else separates the rest, so the first ones in table order are taken; after the cut the
  // last call to fits succeeds.
  list.resize(std::min(list.size(), max));
  fits();
}

// The positions are fixed, and the endpoint number comes last, where GetItemStudy also puts it for
// dossier rows. The ninth item joins guideline and study, for example "OECD 401, Rat study", or is
// the study alone when there is no guideline.
RawUTF8 BuildStudyArray(const RawUTF8& study, const RawUTF8& guideline, const RawUTF8& route, const RawUTF8& organism,
                        const RawUTF8& result, int endpoint) {
  json a = json::array({study, guideline, result, organism, route, "", "", "",
                        guideline.empty() ? study : guideline + ", " + study, std::to_string(endpoint)});
  return a.dump();
}

// Returns a JSON array as text, or an empty text when there is no study. Rows of the customer for
// this endpoint and language rule out the dossier; it is consulted only when there are none or
// their query throws.
RawUTF8 GetItemStudy(const TDossierInfo& info, int endpoint, const std::optional<RawUTF8>& kind,
                     const RawUTF8& language) {
  // the customer's own studies of the endpoint
  TAllData* all = ServicesAllData();
  if (auto custom = all ? all->GetShared(ldCustomStudy) : nullptr) {
    try {
      custom->EnsureTable();
      std::string sql = "select ID";
      for (const char* c : {"study", "oecd", "route", "result", "organism"})
        sql += "," + custom->ColumnSQL(c) + " as " + c;
      sql += " from " + custom->TableName + " where cast(" + custom->ColumnSQL("lang") + " as text)=? and cast(" +
             custom->ColumnSQL("osi") + " as text)=? order by ID";
      TSQLUlvekTableDB rows(custom.get(), 0, sql, {language, std::to_string(endpoint)});
      if (rows.RowCount() > 0) {
        // The customer's rows count by their position in ID order: "oral" takes the first, "inhal"
        // the second and "dermal" the third. No kind, or an unknown one, takes the first.
        int row = 1;
        if (kind) {
          const auto& kinds = StudyEndpointKinds();
          auto k = std::find(kinds.begin(), kinds.end(), *kind);
          if (k != kinds.end()) row = static_cast<int>(k - kinds.begin()) + 1;
        }
        // With two rows and the kind "dermal" the answer is empty; the dossier is not used to fill
        // the gap.
        if (row > rows.RowCount()) return {};
        auto cell = [&](const char* c) { return RawUTF8(rows.GetU(row, c)); };
        return BuildStudyArray(cell("study"), cell("oecd"), cell("route"), cell("organism"), cell("result"), endpoint);
      }
    } catch (const std::exception&) {
    }
  }
  // the study chosen from the dossier
  auto rows = GetDossierGridTable(info, endpoint, StudySection, language);
  // Here the kind serves as a route filter, matched as part of the lower-case route, so "inhal"
  // also finds "inhalation".
  if (!rows || rows->RowCount() == 0) return {};
  std::vector<int> chosen;
  SelectStudies(1, *rows, kind.value_or(RawUTF8()), chosen);
  if (chosen.empty()) return {};
  json a = json::array();
  for (int c = 0; c < rows->FieldCount(); ++c) a.push_back(RawUTF8(rows->GetU(chosen.front(), c)));
  if (a.empty()) return {};
  // The last column gives way to the endpoint number, so a reader can tell which endpoint the
  // array belongs to.
  a.back() = std::to_string(endpoint);
  return a.dump();
}

// Arrays and single values follow opposite priorities. A customer's array replaces the present one
// as a whole as soon as one item differs from the default, while a single value only fills a
// member that is still at its default or unreadable.
void MergeUserDossierValue(const json& value, const RawUTF8& member, const json& defaultValue, json& document) {
  json v = value;
  if (v.is_string()) {
    // Only text that parses to an array is converted; other text, even "12", stays a string.
    json parsed = ParseOrNull(v.get<std::string>());
    if (parsed.is_array()) v = std::move(parsed);
  }
  const json* current = DossierMember(document, member);
  if (v.is_array()) {
    bool differs = false;
    // With a default of 0, [0,0,500,0,0] differs and replaces the array, zeros included, whereas
    // [0,0,0,0,0] leaves existing values alone.
    for (const auto& item : v) differs = differs || item != defaultValue;
    json currentArray = current ? *current : json();
    if (currentArray.is_string()) currentArray = ParseOrNull(currentArray.get<std::string>());
    const bool empty = !currentArray.is_array() || currentArray.empty();
    if (empty || differs) SetMember(document, member, std::move(v));
    return;
  }
  // For example, "skupenstvi" starts as an empty text, which is no number against the default 0,
  // so the customer's state is accepted unless the dossier has set another one.
  if (HoldsDefaultOrUnreadable(current, defaultValue)) SetMember(document, member, std::move(v));
}

json EccsDossierDocument(const TTextContext& text, const TAnnexInfo& annex, const TDossierInfo& dossier,
                         const TDossierInfo* customer, int64_t eccsId) {
  const RawUTF8& language = text.Language;
  // The skeleton gives later steps members to fill and fixes their spelling, since SetMember
  // reuses a name that differs only in case.
  json doc = ParseOrNull(
      R"({"i":"","c":"","e":"","r":"","t":"","list":"","atox":[0,0,0,0,0],"au":0,"skupenstvi":"","ph":"","color":"","dnel":[],"pnec":[],"study":[]})");

  // 1. the catalogue row
  RawUTF8 eccsList;
  TAllData* all = ServicesAllData();
  if (auto eccs = all ? all->GetShared(ldEccs) : nullptr) {
    try {
      auto row = eccs->SelectByID({"e", "i", "c", "r", "t", "d"}, 0, eccsId);
      if (row && row->RowCount() > 0) {
        for (const char* k : {"e", "i", "c", "r", "t"}) doc[k] = RawUTF8(row->GetU(1, k));
        eccsList = row->GetU(1, "d");
        doc["list"] = SvhcText(eccsList, text);
      }
    } catch (const std::exception&) {
    }
  }

  // 2. Annex VI
  if (HasAnnexEntries(annex)) {
    const TTexts symbols = AnnexInfoSymbols(annex);
    doc["Annex"] = 1;
    doc["annexclass"] = AnnexInfoText(annex, 0);
    doc["ghsimage"] = json(symbols).dump();
    doc["ghsimgcount"] = symbols.size();
  } else {
    doc["Annex"] = 0;
    doc["ghsimgcount"] = 0;
  }

  // 3. the dossier
  if (DossierHasData(dossier)) {
    doc["Danger"] = EccsListContains("\xC4\x89", eccsId) ? "CL" : "";  // the mark "ĉ"
    doc["dossier"] = 1;
    doc["DossierData"] = BuildDossierSummaryJSON(dossier, true);
    doc["DClass"] = DossierClassText(dossier, text.Formats);
    doc["DRClass"] = DossierRClassText(dossier);
    const json pictograms = PictogramsOf(dossier.h, language);
    doc["dghsimage"] = pictograms.dump();
    doc["dghsimgcount"] = pictograms.size();
    json studies = json::array();
    // An endpoint without a study adds nothing, so a position in the list does not identify the
    // endpoint; the last item of each study does.
    auto addStudy = [&](int endpoint, const std::optional<RawUTF8>& kind) {
      const RawUTF8 s = GetItemStudy(dossier, endpoint, kind, language);
      json a = ParseOrNull(s);
      if (!a.is_null()) studies.push_back(std::move(a));
    };
    // Endpoints 6 to 9 are left to the next loop, which asks for each kind separately. Together
    // that makes 14 + 12 = 26 requests, and the studies of 6 to 9 follow those of 10 to 17.
    for (int e = 0; e <= 17; ++e)
      if (e < 6 || e > 9) addStudy(e, std::nullopt);
    for (int e = 6; e <= 9; ++e)
      for (const auto& k : StudyEndpointKinds()) addStudy(e, k);
    // This lands in the skeleton's "study" member, just as "Pnec" and "Dnel" below land in "pnec"
    // and "dnel".
    SetMember(doc, "Study", std::move(studies));
    const json data = ParseOrNull(BuildDossierSummaryJSON(dossier, true));
    const std::pair<const char*, const char*> copies[] = {{"Pnec", "Pnec"},        {"Dnel", "Dnel"}, {"Atox", "atox"},
                                                          {"State", "skupenstvi"}, {"ph", "ph"},     {"color", "color"},
                                                          {"atoxunknown", "au"}};
    for (const auto& [from, to] : copies)
      if (const json* v = data.is_object() ? DossierMember(data, from) : nullptr) SetMember(doc, to, *v);
  } else {
    doc["dossier"] = 0;
    doc["dghsimgcount"] = 0;
  }

  // 4. the customer's data
  if (customer && DossierHasData(*customer)) {
    doc["User"] = 1;
    doc["UData"] = BuildDossierSummaryJSON(*customer, true);
    doc["UClass"] = DossierClassText(*customer, text.Formats);
    doc["URClass"] = DossierRClassText(*customer);
    doc["UList"] = SvhcText(customer->danger, text);
    const json pictograms = PictogramsOf(customer->h, language);
    doc["ughsimage"] = pictograms.dump();
    doc["ughsimgcount"] = pictograms.size();
    const json data = ParseOrNull(BuildDossierSummaryJSON(*customer, true));
    auto value = [&](const char* name) {
      const json* v = data.is_object() ? DossierMember(data, name) : nullptr;
      return v ? *v : json();
    };
    const json empty = "";
    // Each entry names the member to fill, the member of the customer's summary it is read from,
    // and the default that counts as not filled in.
    const std::tuple<const char*, const char*, json> merges[] = {
        {"dnel", "dnel", empty}, {"pnec", "pnec", empty},    {"atox", "ATox", 0},      {"color", "color", empty},
        {"ph", "ph", empty},     {"skupenstvi", "state", 0}, {"au", "atoxunknown", 0},
    };
    for (const auto& [member, from, def] : merges) {
      const json v = value(from);
      if (!v.is_null()) MergeUserDossierValue(v, member, def, doc);
    }
  } else {
    for (const char* k : {"User", "Uclass", "URClass", "UList", "UData", "ughsimgcount"}) doc[k] = 0;
  }

  // 5. DNEL texts without the "SE" and "LE" marks
  if (json* dnel = DossierMember(doc, "dnel")) {
    // Runs after the merge so that the customer's DNEL values are cleaned as well. Text holding a
    // JSON array is stored back as a real array; a value that is no array stays as it is.
    json items = dnel->is_string() ? ParseOrNull(dnel->get<std::string>()) : *dnel;
    if (items.is_array()) {
      for (auto& item : items) {
        auto clean = [](json& v) {
          if (v.is_string()) v = RemoveAll(RemoveAll(v.get<std::string>(), "SE"), "LE");
        };
        if (item.is_array()) {
          for (auto& x : item) clean(x);
        } else {
          clean(item);
        }
      }
      SetMember(doc, "Dnel", std::move(items));
    }
  }
  return doc;
}

// Hands the finished document over as JSON text, from which CreateFromJSON builds the result.
TJSONData* BuildEccsDossierData(QObject*, const TTextContext& text, const TAnnexInfo& annex,
                                const TDossierInfo& dossier, const TDossierInfo* customer, int64_t eccsId) {
  return TJSONData::CreateFromJSON(nullptr, EccsDossierDocument(text, annex, dossier, customer, eccsId).dump());
}

}  // namespace ulvek
