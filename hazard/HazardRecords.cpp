/*
 * Builds and formats the hazard records of substances: Annex VI entries, registration dossiers and
 * transport data. The Annex and dossier records keep parallel arrays in which one index is one
 * class row, so whatever adds, drops or sorts rows must treat these arrays alike. Dossiers are
 * parsed first, then statement codes are matched to class rows, and sorting comes last because the
 * matching works by row position. Transport records are filled from the ADR row first, since the
 * air and sea parts use its UN number, id and labels. Most formatting functions only read finished
 * records.
 */
#include "hazard/HazardRecords.h"

#include <array>

#include <algorithm>
#include <map>

#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/ADRRows.h"
#include "hazard/GHSInfoRoutines.h"
#include "hazard/HazardChecks.h"
#include "hazard/TransportRecords.h"
#include "server/DataKeys.h"
#include "server/LanguageLists.h"
#include "server/Pictograms.h"

namespace ulvek {
namespace {

double HazardNumber(std::string_view text) { return TextToFloatDef(TrimUTF8(text), 0); }
int HazardInt(std::string_view text) { return static_cast<int>(TextToInt64Def(TrimUTF8(text), 0)); }

// The shortest decimal form with a point.
RawUTF8 PointText(double value) { return FloatToEnglishText(value); }

// H codes as stored in rows: brackets, then quotes, blanks and controls at both ends removed.
RawUTF8 CleanCode(std::string_view raw) { return StripDoubleQuotes(StripBrackets(TrimUTF8(raw))); }

// Hazard class names are shown in English in every language.
RawUTF8 ClassDisplayText(const RawUTF8& classId) {
  static const TTextContext english{"EN", EnglishFormatSettings()};
  return StringToUTF8Text(FormatDataValue(classId, "class", ldClass, {}, english));
}

// Position of every class id in the hazard-class order; unknown ids sort last.
std::vector<int> ClassOrderPermutation(const TTexts& classIds) {
  // Returns source positions: entry k names the row that moves to place k. With the order 5, 3, 9
  // the ids "9", "5", "7" have ranks 2, 0 and 3, which gives 1, 0, 2. The stable sort keeps the
  // incoming order within a class, and leaves the rows as they are when the class table gives no
  // order at all.
  const std::vector<int64_t> order = HazardClassOrder();
  std::map<int64_t, size_t> position;
  for (size_t k = 0; k < order.size(); ++k) position.emplace(order[k], k);
  auto rank = [&](const RawUTF8& id) {
    auto it = position.find(TextToInt64Def(StripBrackets(TrimUTF8(id)), -1));
    return it == position.end() ? order.size() : it->second;
  };
  std::vector<int> perm(classIds.size());
  for (size_t k = 0; k < perm.size(); ++k) perm[k] = static_cast<int>(k);
  std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) { return rank(classIds[a]) < rank(classIds[b]); });
  return perm;
}

template <typename T>
std::vector<T> Permuted(const std::vector<T>& values, const std::vector<int>& perm) {
  return ReorderArray(values, perm);
}

// Adds a row without M factor or specific limit. The six arrays must grow together, because the
// matching and the sorting index them with the same row number.
void AddDossierRow(TDossierInfo& info, const RawUTF8& classId, const RawUTF8& code) {
  info.cl.push_back(classId);
  info.h.push_back(code);
  info.m.push_back(0);
  info.scllow.push_back(0);
  info.sclhigh.push_back(0);
  info.scl.push_back(false);
}

// Ids are compared as text, so both sides must be written alike; callers strip brackets and blanks
// beforehand. The start position lets the caller look for a further row of the same class.
int FirstRowOfClass(const TDossierInfo& info, const RawUTF8& classId, int from = 0) {
  for (size_t k = static_cast<size_t>(std::max(from, 0)); k < info.cl.size(); ++k)
    if (info.cl[k] == classId) return static_cast<int>(k);
  return -1;
}

}  // namespace

// --- Annex VI ---

std::vector<int64_t> HazardClassOrder() {
  std::vector<int64_t> ids;
  auto rows = QuietSelect(ldClass, {}, "order by cl", qfOrderBy, {"cl"}, {});
  if (!rows) return ids;
  for (int r = 1; r <= rows->RowCount(); ++r) ids.push_back(rows->GetID(r));
  return ids;
}

void ClearAnnexInfo(TAnnexInfo& info) { info = TAnnexInfo{}; }

// The index number is stored even when the table has no row for it, so classno decides whether
// there are entries.
bool HasAnnexEntries(const TAnnexInfo& info) { return !info.classno.empty(); }

void LoadAnnexInfoByIndex(TAnnexInfo& info, const RawUTF8& indexNumber) {
  ClearAnnexInfo(info);
  const RawUTF8 index = TrimUTF8(indexNumber);
  if (index.empty()) return;
  info.i = index;
  static const TTexts columns = {"h",    "hlabel", "haddon", "classno", "m",    "l_limit", "h_limit", "scl",
                                 "sclt", "o",      "note",   "orl",     "derm", "gas",     "steam",   "dust"};
  // The sort by limit here survives the later reordering by class, since that one is stable:
  // within one class the rows stay in rising order of l_limit.
  auto rows = QuietSelect(ldAnnex, {"i"}, "order by l_limit, classno", qfOrderBy, columns, {index});
  if (!rows) return;
  const int n = rows->RowCount();
  TTexts classIds;
  for (int r = 1; r <= n; ++r) classIds.push_back(StripBrackets(TrimUTF8(rows->GetU(r, "classno"))));
  const std::vector<int> perm = ClassOrderPermutation(classIds);
  static const std::array<const char*, 5> routes = {"orl", "derm", "gas", "steam", "dust"};
  for (int k = 0; k < n; ++k) {
    // The permutation counts from 0 and the result rows from 1. The class ids were already cleaned
    // in query order and are therefore taken through the permutation directly.
    const int r = perm[k] + 1;
    info.classno.push_back(classIds[perm[k]]);
    info.h.push_back(CleanCode(rows->GetU(r, "h")));
    info.hlabel.push_back(CleanCode(rows->GetU(r, "hlabel")));
    info.haddon.push_back(CleanCode(rows->GetU(r, "haddon")));
    info.m.push_back(HazardInt(rows->GetU(r, "m")));
    info.l_limit.push_back(HazardNumber(rows->GetU(r, "l_limit")));
    info.h_limit.push_back(HazardNumber(rows->GetU(r, "h_limit")));
    info.scl.push_back(HazardInt(rows->GetU(r, "scl")) > 0);
    info.sclt.emplace_back(rows->GetU(r, "sclt"));
    info.note.emplace_back(rows->GetU(r, "note"));
    const RawUTF8 organ = TrimUTF8(rows->GetU(r, "o"));
    info.o.push_back(organ);
    RawUTF8 organText;
    if (!organ.empty())
      if (auto t = QuietSelect(ldAnnexOrgan, {"key"}, "", qfLimit1, {"t"}, {organ})) organText = t->GetU(1, "t");
    info.otext.push_back(organText);
    std::array<double, 5> ate{};
    // The position in the route list becomes the index into ate, and AnnexATEText uses the same
    // index to pick the label, so the order of the routes must not change on its own.
    for (size_t a = 0; a < routes.size(); ++a) ate[a] = HazardNumber(rows->GetU(r, routes[a]));
    info.ate.push_back(ate);
  }
}

// An entry with class text X, M factor 10, limits 5 and 100 and the code H410 reads "X [M 10] [SCL
// 5 - 100], H410" when the flag is not 0. Numbers use a decimal point whatever the user's formats.
RawUTF8 AnnexInfoText(const TAnnexInfo& info, int flag) {
  RawUTF8 out;
  for (size_t k = 0; k < info.classno.size(); ++k) {
    RawUTF8 text = ClassDisplayText(info.classno[k]);
    if (k < info.m.size() && info.m[k] > 0) text += " [M " + std::to_string(info.m[k]) + "]";
    if (k < info.scl.size() && info.scl[k])
      text += " [SCL " + PointText(info.l_limit[k]) + " - " + PointText(info.h_limit[k]) + "]";
    if (flag != 0 && k < info.h.size()) text += ", " + info.h[k];
    AppendSeparated(out, text, ", ");
  }
  return out;
}

TTexts AnnexInfoSymbols(const TAnnexInfo& info) {
  if (!HasAnnexEntries(info)) return {};
  THGHSInfo ghs;
  // The codes travel as a JSON array because the loader takes a text. The final false in the next
  // call limits the result to pictograms marked for the label.
  LoadHGHSInfo(ghs, RawUTF8ArrayToJSON(info.h), {}, true);
  return GetGHSSymbols(ghs, false);
}

namespace {

template <typename T>
void EraseRows(std::vector<T>& values, const std::vector<bool>& drop) {
  // Rows past the end of the mask are kept, so an array longer than the mask loses nothing beyond
  // it.
  std::vector<T> kept;
  for (size_t k = 0; k < values.size(); ++k)
    if (k >= drop.size() || !drop[k]) kept.push_back(values[k]);
  values = std::move(kept);
}

// In the JSON form each code is dumped by the library, which adds the quotes and escapes special
// characters; H301 and H311 give ["H301","H311"].
RawUTF8 CodesText(const TTexts& codes, bool asJSON) {
  if (!asJSON) return JoinRawUTF8Array(codes, ", ");
  RawUTF8 out;
  for (const RawUTF8& c : codes) AppendSeparated(out, nlohmann::ordered_json(c).dump(), ",");
  return "[" + out + "]";
}

// "<b>pattern</b>" with the value in place of "%".
RawUTF8 AteLine(int route, double value, const TFormatSettings& formats) {
  return "<b>" + ReplaceAllText(AteLabelPatterns[route], "%", StringToUTF8Text(FloatToLocalText(value, formats))) +
         "</b>";
}

}  // namespace

// A row with a specific concentration limit replaces the general rows of its class. With classes
// 5, 5, 7 and a specific limit on the second row, the first row goes and the other two stay.
void RemoveSupersededAnnexRows(TAnnexInfo& info) {
  TTexts specific;
  for (size_t k = 0; k < info.classno.size(); ++k)
    if (k < info.scl.size() && info.scl[k]) AddRawUTF8Unique(specific, info.classno[k]);
  std::vector<bool> drop(info.classno.size(), false);
  bool any = false;
  for (size_t k = 0; k < info.classno.size(); ++k) {
    const bool scl = k < info.scl.size() && info.scl[k];
    if (!scl && std::find(specific.begin(), specific.end(), info.classno[k]) != specific.end()) {
      drop[k] = true;
      any = true;
    }
  }
  if (!any) return;
  // The same mask is applied to each parallel array. An array left out would shift against the
  // others, and its values would then belong to the wrong class.
  EraseRows(info.classno, drop);
  EraseRows(info.h, drop);
  EraseRows(info.hlabel, drop);
  EraseRows(info.haddon, drop);
  EraseRows(info.m, drop);
  EraseRows(info.l_limit, drop);
  EraseRows(info.h_limit, drop);
  EraseRows(info.ate, drop);
  EraseRows(info.sclt, drop);
  EraseRows(info.o, drop);
  EraseRows(info.otext, drop);
  EraseRows(info.note, drop);
  EraseRows(info.scl, drop);
}

RawUTF8 AnnexClassJSON(const TAnnexInfo& info) {
  RawUTF8 rows;
  for (size_t k = 0; k < info.classno.size(); ++k) {
    // The id is written without quotes, so an empty one would make the JSON invalid.
    if (info.classno[k].empty()) continue;
    const int m = k < info.m.size() ? info.m[k] : 0;
    const double low = k < info.l_limit.size() ? info.l_limit[k] : 0;
    const double high = k < info.h_limit.size() ? info.h_limit[k] : 0;
    // Each row has the form [class, M, low, high], the four positions ParseDossierClasses reads
    // back.
    AppendSeparated(
        rows, "[" + info.classno[k] + "," + std::to_string(m) + "," + PointText(low) + "," + PointText(high) + "]",
        ", ");
  }
  return "[" + rows + "]";
}

RawUTF8 AnnexHCodesText(const TAnnexInfo& info, bool asJSON) { return CodesText(info.h, asJSON); }

RawUTF8 AnnexATEText(const TAnnexInfo& info, int row, const TFormatSettings& formats) {
  if (row < 0 || static_cast<size_t>(row) >= info.ate.size()) return {};
  // Only the first route with a positive value is shown, in the order in which the ate array was
  // filled; zero means no value.
  for (int a = 0; a < 5; ++a)
    if (info.ate[row][a] > 0) return AteLine(a, info.ate[row][a], formats);
  return {};
}

// --- dossiers ---

void ClearDossierInfo(TDossierInfo& info) { info = TDossierInfo{}; }

// Accepts a JSON array or a list separated by commas or semicolons. Blanks inside a code are
// removed too, so "P301 + P310" becomes "P301+P310" and compares equal to the compact form.
TTexts SplitCodeList(const RawUTF8& text) {
  TTexts parts;
  const RawUTF8 t = TrimUTF8(text);
  if (IsJSONEmpty(t)) return parts;
  if (t[0] == '[') parts = JSONArrayToRawUTF8Array(t);
  else parts = SplitText(ReplaceAllText(t, ",", ";"), ";");
  TTexts out;
  for (RawUTF8 p : parts) {
    std::erase(p, ' ');
    if (!p.empty()) out.push_back(p);
  }
  return out;
}

void ParseDossierClasses(TDossierInfo& info, const RawUTF8& rows) {
  // The whole record is cleared, not just the class arrays, so a caller has to fill its other
  // fields after this call.
  ClearDossierInfo(info);
  RawUTF8 text = TrimUTF8(rows);
  // A row needs four entries and takes at least nine characters, as in [1,0,0,0], so a text this
  // short cannot hold one.
  if (IsJSONEmpty(text) || text.size() <= 5) return;
  // A single row stored without the outer array, such as [5,10,1,25], is wrapped so that one parse
  // serves both forms.
  if (text.rfind("[[", 0) != 0) text = "[" + text + "]";
  for (const TRawUTF8Array& entry : ParseJSONArrayOfArrays(text)) {
    if (entry.size() < 4) continue;  // incomplete rows are dropped
    const double low = HazardNumber(entry[2]);
    double high = HazardNumber(entry[3]);
    // An upper limit of 0 means no upper bound. So [5,0,0,0] becomes 0 to 100 and counts as having
    // no specific limit, while [5,10,1,25] does have one.
    if (high == 0) high = 100;
    info.cl.push_back(StripBrackets(TrimUTF8(entry[0])));
    info.h.emplace_back();
    info.note.emplace_back();
    info.m.push_back(HazardInt(entry[1]));
    info.scllow.push_back(low);
    info.sclhigh.push_back(high);
    info.scl.push_back(!(low == 0 && high == 100));
  }
}

void SortDossierClasses(TDossierInfo& info) {
  if (info.cl.size() < 2) return;
  // One permutation serves all six arrays, so each must already have the length of cl.
  // AssignDossierHCodes ensures this before it sorts.
  const std::vector<int> perm = ClassOrderPermutation(info.cl);
  info.cl = Permuted(info.cl, perm);
  info.h = Permuted(info.h, perm);
  info.scl = Permuted(info.scl, perm);
  info.scllow = Permuted(info.scllow, perm);
  info.sclhigh = Permuted(info.sclhigh, perm);
  info.m = Permuted(info.m, perm);
}

// Spreads the statement codes over the class rows, whatever their old positions. With one row of
// class 5 and the codes H301 and H311, both carried by that class, step 1 places H301, step 2
// makes the row "H301,H311", and step 5 turns it into "H301/311" if the sentence table knows that
// code, otherwise into an empty text.
void AssignDossierHCodes(TDossierInfo& info) {
  TTexts pending;
  // The codes are taken out before the column is reset to one empty cell per class row, because
  // the list may be longer or shorter than the class list.
  for (const RawUTF8& code : info.h)
    if (!TrimUTF8(code).empty()) pending.push_back(TrimUTF8(code));
  const size_t rows = info.cl.size();
  info.h.assign(rows, RawUTF8());
  info.m.resize(rows, 0);
  info.scllow.resize(rows, 0);
  info.sclhigh.resize(rows, 0);
  info.scl.resize(rows, false);
  THGHSInfo records;
  // Looking up by class id gives the hazard rows these classes can have; their statement codes
  // decide which code fits which row.
  if (!info.cl.empty()) GHSInfoFromCodes(records, info.cl, {});
  auto classOf = [](const THGHSInfoRecord& r) { return std::to_string(r.classid); };

  // 1. each code to a free row of a class that carries it
  for (auto it = pending.begin(); it != pending.end();) {
    bool placed = false;
    for (const THGHSInfoRecord& r : records) {
      if (r.h != *it) continue;
      int row = FirstRowOfClass(info, classOf(r));
      // When the first row of the class is taken, the next row of the same class is tried. Two
      // rows of one class thus receive one code each before codes start to share a row.
      if (row >= 0 && !info.h[row].empty()) row = FirstRowOfClass(info, classOf(r), row + 1);
      if (row >= 0 && info.h[row].empty()) {
        info.h[row] = *it;
        placed = true;
        break;
      }
    }
    it = placed ? pending.erase(it) : it + 1;
  }
  // 2. the rest joins the first row of its class; H335 and H336 get rows of their own
  for (auto it = pending.begin(); it != pending.end();) {
    auto rec = std::find_if(records.begin(), records.end(), [&](const THGHSInfoRecord& r) { return r.h == *it; });
    if (rec == records.end()) {
      // A code that none of the listed classes carries stays pending, since step 4 deals with it.
      ++it;
      continue;
    }
    if (*it == "H335" || *it == "H336") {
      // The new row gets class 82, whatever class the matching record names.
      AddDossierRow(info, "82", *it);
    } else {
      const int row = FirstRowOfClass(info, classOf(*rec));
      if (row >= 0) AppendSeparated(info.h[row], *it, ",");
    }
    it = pending.erase(it);
  }
  // 3. rows still without a code take their class's first code
  for (size_t k = 0; k < info.cl.size(); ++k) {
    if (!info.h[k].empty()) continue;
    for (const THGHSInfoRecord& r : records)
      if (classOf(r) == info.cl[k]) {
        info.h[k] = r.h;
        break;
      }
  }
  // 4. codes of classes without a row add rows
  if (!pending.empty()) {
    THGHSInfo more;
    GHSInfoFromCodes(more, pending, {});
    for (const THGHSInfoRecord& r : more)
      if (FirstRowOfClass(info, classOf(r)) < 0) AddDossierRow(info, classOf(r), r.h);
  }
  // 5. several codes of one row become their combined code
  for (RawUTF8& h : info.h)
    if (h.find(',') != RawUTF8::npos) h = CombineHSentences(SplitText(h, ","));
  // Sorting waits until here because the steps above address rows by position and append new ones
  // at the end.
  SortDossierClasses(info);
}

// Reads a stored dossier by substance id, or by row id when the substance id is -1. The result
// tells whether a row was found, not whether its data could be read. Until the classes are parsed
// only "a" is changed, so a reused record keeps its earlier content if the row is missing or its
// data is not a JSON object.
bool LoadDossierInfo(TDossierInfo& info, int64_t eccsid, int64_t rowId) {
  info.a = 0;
  if (eccsid == -1 && rowId == -1) return false;
  std::unique_ptr<TSQLUlvekTableDB> rows =
      eccsid == -1
          ? QuietSelectByID(ldECCSInfo, {"data"}, rowId)
          : QuietSelect(ldECCSInfo, {"eccsid"}, "", qfTypedValues | qfLimit1, {"data"}, {std::to_string(eccsid)});
  if (!rows) return false;
  const RawUTF8 data(rows->GetU(1, "data"));
  const nlohmann::ordered_json doc = ParseJSONOrNull(data);
  if (!doc.is_object()) return true;
  auto member = [&](const char* key) { return DocGetVar(doc, key); };
  // This must come first among the fields, because it clears the record; json and the rest would
  // be lost if they were set before it.
  ParseDossierClasses(info, VariantToUTF8Text(member("CL")));
  info.json = data;
  static const std::array<const char*, 5> routes = {"orl", "derm", "gas", "steam", "dust"};
  for (size_t k = 0; k < routes.size(); ++k) info.ate[k] = VariantToFloat(member(routes[k]));
  info.h = VariantToRawUTF8Array(member("h"));
  info.regno = VariantToUTF8Text(member("r"));
  info.state = static_cast<int>(VariantToInt64(member("State")));
  info.color = VariantToUTF8Text(member("color"));
  info.ph = VariantToUTF8Text(member("ph"));
  info.danger = VariantToUTF8Text(member("du"));
  info.t4 = VariantToUTF8Text(member("t4"));
  for (size_t k = 0; k < PnecKeys.size(); ++k)
    if (doc.contains(PnecKeys[k])) info.pnec[k] = VariantToUTF8Text(doc[PnecKeys[k]]);
  for (size_t k = 0; k < DnelKeys.size(); ++k)
    if (doc.contains(DnelKeys[k])) info.dnel[k] = VariantToUTF8Text(doc[DnelKeys[k]]);
  if (doc.contains("rclass")) info.rclass = VariantToRawUTF8Array(doc["rclass"]);
  if (doc.contains("a")) info.a = static_cast<int>(VariantToInt64(doc["a"]));
  // Equal counts mean the stored codes already match the classes by position and are kept.
  // Otherwise the positions say nothing and the codes are assigned anew.
  if (info.cl.size() != info.h.size()) AssignDossierHCodes(info);
  return true;
}

// Fills a record from a dossier text and a study text received as JSON. Class rows are completed
// from three sources in turn: the class list, the M factors and the specific limits. The studies
// then supply ATE and DNEL values, and the codes are assigned at the end, when the class rows are
// known.
void ParseDossierJSON(TDossierInfo& info, const RawUTF8& dossier, const RawUTF8& study, int64_t substanceID) {
  info.json = RemoveEnclosingChars(TrimUTF8(dossier), "[", "]");
  info.eccsid = substanceID;
  info.rid = 0;
  const nlohmann::ordered_json doc = ParseJSONOrNull(info.json);
  if (!doc.is_object() || doc.empty()) return;

  nlohmann::ordered_json studies = ParseJSONOrNull(study);
  // Studies may come as bare objects, either one or several joined by commas. Neither form parses
  // to an array, so the text is wrapped in brackets and parsed again.
  if ((!studies.is_array() || studies.empty()) && TrimUTF8(study).size() > 4)
    studies = ParseJSONOrNull("[" + study + "]");
  // With an empty array in place of unreadable input the study loop simply does nothing.
  if (!studies.is_array()) studies = nlohmann::ordered_json::array();

  auto text = [&](const char* key) { return VariantToUTF8Text(DocGetVar(doc, key)); };
  auto number = [&](const char* key) { return static_cast<int>(VariantToInt64(DocGetVar(doc, key))); };
  static const std::array<const char*, 3> prefs = {"pref_oral", "pref_dermal", "pref_inhalation"};
  for (size_t k = 0; k < prefs.size(); ++k)
    if (doc.contains(prefs[k])) info.pref[k] = text(prefs[k]);
  if (doc.contains("rid")) info.rid = VariantToInt64(doc["rid"]);
  info.class_self_cnt = number("class_self_cnt");
  info.class_warning = number("class_warning");
  info.class_cnt = number("class_cnt");
  for (size_t k = 0; k < DnelKeys.size(); ++k)
    if (doc.contains(DnelKeys[k])) info.dnel[k] = VariantToUTF8Text(doc[DnelKeys[k]]);
  for (size_t k = 0; k < PnecKeys.size(); ++k)
    if (doc.contains(PnecKeys[k])) info.pnec[k] = VariantToUTF8Text(doc[PnecKeys[k]]);
  info.url = text("url");
  info.regno = text("registration");
  info.color = text("color");
  info.ph = text("ph");
  info.p = SplitCodeList(text("p"));
  info.cl = SplitCodeList(text("classification_code"));
  info.h = SplitCodeList(text("h"));
  info.state = number("state");
  info.date = text("date");
  if (!info.color.empty()) {
    // The dossier names the color by id; the record keeps the text. An id without a row leaves the
    // color empty.
    auto colors = QuietSelectByID(ldColors, {"t"}, TextToInt64Def(info.color, -1));
    info.color = colors ? RawUTF8(colors->GetU(1, "t")) : RawUTF8();
  }

  const size_t rows = info.cl.size();
  info.m.assign(rows, 0);
  for (const TRawUTF8Array& pair : VariantToArrayOfArrays(DocGetVar(doc, "classification_mfactor"))) {
    if (pair.size() < 2) continue;
    const int row = FirstRowOfClass(info, StripBrackets(TrimUTF8(pair[0])));
    // An M factor named without a number is stored as -1, which keeps it apart from 0 for none.
    // DossierClassText shows positive factors only, while DossierClassJSON writes the -1 out.
    if (row >= 0) info.m[row] = TrimUTF8(pair[1]).empty() ? -1 : HazardInt(pair[1]);
  }
  info.scllow.assign(rows, 0);
  info.sclhigh.assign(rows, 0);
  info.scl.assign(rows, false);
  for (const TRawUTF8Array& triple : VariantToArrayOfArrays(DocGetVar(doc, "spl"))) {
    if (triple.size() < 3) continue;
    const RawUTF8 cls = StripBrackets(TrimUTF8(triple[0]));
    // Limits go to the first row of the class, so a second triple for the same class replaces the
    // limits of the first.
    int row = FirstRowOfClass(info, cls);
    if (row < 0) {  // a class named only here gets a row (its H code comes with the assignment)
      info.cl.push_back(cls);
      info.m.push_back(0);
      info.scllow.push_back(0);
      info.sclhigh.push_back(0);
      info.scl.push_back(false);
      row = static_cast<int>(info.cl.size()) - 1;
    }
    info.scllow[row] = HazardNumber(triple[1]);
    info.sclhigh[row] = HazardNumber(triple[2]);
    info.scl[row] = true;
  }
  info.note = VariantToRawUTF8Array(DocGetVar(doc, "note"));

  info.studies.assign(studies.size(), TDossierStudy{});
  info.ate = {};
  TTexts seenTypes;
  for (size_t s = 0; s < studies.size(); ++s) {
    const nlohmann::ordered_json& o = studies[s];
    TDossierStudy& st = info.studies[s];
    auto str = [&](const char* key) { return VariantToUTF8Text(DocGetVar(o, key)); };
    auto num = [&](const char* key) { return static_cast<int>(VariantToInt64(DocGetVar(o, key))); };
    st.name = str("name");
    st.typ = str("typ");
    st.reliability = num("reliability");
    st.organism = str("organism");
    st.url = str("url");
    st.appl_cl = str("appl_cl");
    st.oecd = num("oecd");
    st.purposeflag = str("purposeflag");
    st.studyresulttype = str("studyresulttype");
    st.reference_year = num("reference_year");
    st.route = str("route");
    st.sex = str("sex");
    st.iid = VariantToInt64(DocGetVar(o, "iid"));
    // The type is noted even when the study has no result, so it still appears among the study
    // types below.
    AddRawUTF8Unique(seenTypes, st.typ);
    const nlohmann::ordered_json result = DocGetVar(o, "result");
    if (!IsJSONVariantEmpty(result))
      for (const TRawUTF8Array& pair : VariantToArrayOfArrays(result))
        st.result.push_back({pair.size() > 0 ? pair[0] : RawUTF8(), pair.size() > 1 ? pair[1] : RawUTF8()});
    if (st.typ == "ate") {
      // The position of a result is its route index, in the order used elsewhere for ate. A later
      // study of this type overwrites the values of an earlier one position by position.
      for (size_t k = 0; k < st.result.size() && k < info.ate.size(); ++k)
        info.ate[k] = HazardNumber(st.result[k].value);
    } else if (st.typ == "dnelw" || st.typ == "dnelc") {
      static const std::array<const char*, 4> work = {"dnwilc", "dnwila", "dnwslc", "dnwsla"};
      static const std::array<const char*, 5> consumer = {"dnuilc", "dnuila", "dnuslc", "dnusla", "dnupla"};
      const bool w = st.typ == "dnelw";
      for (size_t k = 0; k < st.result.size(); ++k) {
        // Empty results are skipped so that they do not erase a DNEL value already read from the
        // dossier itself.
        if (TrimUTF8(st.result[k].value).empty()) continue;
        // The position of the result selects the key: the third value of a "dnelw" study goes to
        // "dnwslc". Positions past the end of the list fall on its last key.
        const char* key = w ? work[std::min(k, work.size() - 1)] : consumer[std::min(k, consumer.size() - 1)];
        for (size_t d = 0; d < DnelKeys.size(); ++d)
          if (RawUTF8(DnelKeys[d]) == key) info.dnel[d] = st.result[k].value;
      }
    }
  }
  info.studytypes.clear();
  // Walking the fixed table instead of the studies gives the types in table order and leaves out
  // unknown ones. DossierHasStudyGroup depends on this order.
  for (const char* t : StudyTypes)
    if (std::find(seenTypes.begin(), seenTypes.end(), t) != seenTypes.end()) info.studytypes.push_back(t);

  AssignDossierHCodes(info);
  info.scl.resize(info.cl.size(), false);
  info.m.resize(info.cl.size(), 0);
}

// A positive substance id is enough by itself. Studies, notes and the rclass list are not looked
// at, so a record holding nothing else counts as empty.
bool DossierHasData(const TDossierInfo& info) {
  if (info.eccsid > 0 || !info.cl.empty() || !info.h.empty() || !info.p.empty()) return true;
  for (const RawUTF8* t : {&info.t4, &info.color, &info.danger, &info.regno, &info.ph})
    if (!t->empty()) return true;
  for (double v : info.ate)
    if (v > 0) return true;
  for (const RawUTF8& v : info.pnec)
    if (!v.empty()) return true;
  for (const RawUTF8& v : info.dnel)
    if (!v.empty()) return true;
  return false;
}

RawUTF8 DossierClassText(const TDossierInfo& info, const TFormatSettings& formats, bool withH) {
  RawUTF8 out;
  for (size_t k = 0; k < info.cl.size(); ++k) {
    const RawUTF8 h = k < info.h.size() ? info.h[k] : RawUTF8();
    const bool scl = k < info.scl.size() && info.scl[k];
    RawUTF8 text = ClassDisplayText(info.cl[k]);
    // An EUH statement with its own limit may have no class text; the code then takes the place of
    // the name so that the limit does not stand alone.
    if (text.empty() && scl && h.find("EUH") != RawUTF8::npos) text = h;
    if (k < info.m.size() && info.m[k] > 0) text += " [M " + std::to_string(info.m[k]) + "]";
    if (scl)
      text += " [SCL " + StringToUTF8Text(FloatToLocalText(info.scllow[k], formats)) + " - " +
              StringToUTF8Text(FloatToLocalText(info.sclhigh[k], formats)) + "]";
    if (withH) text += ", " + h;
    AppendSeparated(out, text, ", ");
  }
  return out;
}

RawUTF8 DossierClassJSON(const TDossierInfo& info, bool skipEmpty) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (size_t k = 0; k < info.cl.size(); ++k) {
    if (skipEmpty && info.cl[k].empty()) continue;
    nlohmann::ordered_json cls;
    // Numeric ids are written as numbers and other texts as strings, so a class field that is no
    // plain id still gives valid JSON.
    if (IsIntegerText(info.cl[k])) cls = TextToInt64(info.cl[k]);
    else cls = info.cl[k];
    rows.push_back({cls, k < info.m.size() ? info.m[k] : 0, k < info.scllow.size() ? info.scllow[k] : 0.0,
                    k < info.sclhigh.size() ? info.sclhigh[k] : 0.0});
  }
  return rows.dump();
}

// The lists are stored as JSON texts inside the object, not as nested arrays: "atox" holds the
// string "[300.0,0.0,0.0,0.0,0.0]", and a reader has to parse it once more.
RawUTF8 BuildDossierSummaryJSON(const TDossierInfo& info, bool displayOrder) {
  using json = nlohmann::ordered_json;
  auto texts = [](const auto& items) {
    json a = json::array();
    for (const auto& t : items) a.push_back(RawUTF8(t));
    return a.dump();
  };
  // The ordered object keeps the order of insertion, so these seven keys come first in the output
  // although their values are set later.
  json doc = {{"atox", "[]"},   {"pnec", "[]"}, {"dnel", "[]"}, {"class", "[]"},
              {"rclass", "[]"}, {"H", "[]"},    {"P", "[]"}};
  doc["T"] = info.t4;
  doc["atoxunknown"] = info.atoxunknown ? 1 : 0;
  doc["danger"] = info.danger;
  doc["regno"] = info.regno;
  doc["ph"] = info.ph;
  doc["color"] = info.color;
  doc["state"] = info.state;
  doc["atox"] = json(info.ate).dump();
  doc["pnec"] = texts(info.pnec);
  if (displayOrder) {
    TTexts dnel;
    // DNEL values carry no key in the output, so a reader must know which of the two orders was
    // requested.
    for (const char* key : DnelDisplayOrder)
      for (size_t d = 0; d < DnelKeys.size(); ++d)
        if (std::string_view(DnelKeys[d]) == key) dnel.push_back(info.dnel[d]);
    doc["dnel"] = texts(dnel);
  } else {
    doc["dnel"] = texts(info.dnel);
  }
  doc["class"] = DossierClassJSON(info);
  doc["H"] = texts(info.h);
  doc["P"] = texts(info.p);
  doc["rclass"] = texts(info.rclass);
  return doc.dump();
}

// Both ends of the range belong to it. The bounds are clamped to the array, and a reversed range
// gives false.
bool DossierHasPNEC(const TDossierInfo& info, TPnec first, TPnec last) {
  if (last < first) return false;
  for (int k = std::max(static_cast<int>(first), 0); k <= last && k < static_cast<int>(info.pnec.size()); ++k)
    if (!info.pnec[k].empty()) return true;
  return false;
}

bool DossierHasDNEL(const TDossierInfo& info, TDnel first, TDnel last) {
  if (last < first) return false;
  for (int k = std::max(static_cast<int>(first), 0); k <= last && k < static_cast<int>(info.dnel.size()); ++k)
    if (!info.dnel[k].empty()) return true;
  return false;
}

bool DossierHasStudyType(const TDossierInfo& info, const RawUTF8& typ) {
  return std::any_of(info.studies.begin(), info.studies.end(), [&](const TDossierStudy& s) { return s.typ == typ; });
}

int StudyTypeIndex(std::string_view typ) {
  for (size_t k = 0; k < StudyTypes.size(); ++k)
    if (typ == StudyTypes[k]) return static_cast<int>(k);
  return -1;
}

namespace {
constexpr int HealthStudyTypes = 10;  // the first ten study types are the human-health group
// The index of an unlisted type is -1, which is below the limit, so such a type counts as a health
// type.
bool IsHealthType(std::string_view typ) { return StudyTypeIndex(typ) < HealthStudyTypes; }
}  // namespace

bool DossierHasStudyGroup(const TDossierInfo& info, bool health) {
  if (info.studytypes.empty()) return false;
  // The types stand in table order, so the first one has the lowest index and the last one the
  // highest. With indexes 3 and 12 both groups are present; looking at the two ends is enough.
  return health ? IsHealthType(info.studytypes.front()) : StudyTypeIndex(info.studytypes.back()) >= HealthStudyTypes;
}

bool IsStudyTypeInGroup(const TDossierInfo& info, const RawUTF8& typ, bool health) {
  if (info.studytypes.empty()) return false;
  return IsHealthType(typ) == health;
}

RawUTF8 DossierHCodesText(const TDossierInfo& info, bool asJSON) { return CodesText(info.h, asJSON); }

RawUTF8 DossierRClassText(const TDossierInfo& info) {
  RawUTF8 out;
  for (const RawUTF8& id : info.rclass) AppendSeparated(out, ClassDisplayText(id), ", ");
  return out;
}

TTexts GroupPCodes(const TDossierInfo& info) {
  std::array<RawUTF8, 4> groups;
  for (const RawUTF8& code : info.p) {
    int number = 0;
    bool any = false;
    // Four characters limit the number to the first code of a combination: "P301+P310" gives 301
    // and goes to the 300 group as a whole.
    for (char c : code.substr(0, 4))
      if (c >= '0' && c <= '9') {
        number = number * 10 + (c - '0');
        any = true;
      }
    if (!any || number < 200 || number > 599) continue;
    // Hundreds 2 to 5 map to groups 0 to 3, which the range test above guarantees.
    AppendSeparated(groups[number / 100 - 2], code, ", ");
  }
  TTexts out;
  // Empty groups are left out, so the position in the result does not tell which hundred a text
  // belongs to.
  for (const RawUTF8& g : groups)
    if (!g.empty()) out.push_back(g);
  return out;
}

namespace {

// Single codes of a code text; combined codes ("H300/310") are expanded.
TTexts SingleHCodes(const RawUTF8& text) {
  TTexts out;
  for (const RawUTF8& code : SplitCodeList(text))
    for (RawUTF8 piece : SplitText(code, "/")) {
      piece = TrimUTF8(piece);
      if (piece.empty()) continue;
      // The later parts of a combined code lack the letter: "H300/310" splits into "H300" and
      // "310", and the second becomes "H310". A leading E, as in EUH066, is left alone.
      if (piece[0] != 'H' && piece[0] != 'E') piece.insert(0, "H");
      out.push_back(piece);
    }
  return out;
}

int AcuteToxRoute(const RawUTF8& code) {
  for (size_t g = 0; g < AcuteToxRouteCodes.size(); ++g)
    for (const char* c : AcuteToxRouteCodes[g])
      if (code == c) return static_cast<int>(g);
  return -1;
}

}  // namespace

// Collects the ATE lines of the exposure routes the codes stand for. Codes of no acute-toxicity
// route, and routes without a positive value, add nothing.
RawUTF8 ATETextsForHCodes(const TDossierInfo& info, const RawUTF8& hCodes, const TFormatSettings& formats) {
  RawUTF8 out;
  for (const RawUTF8& code : SingleHCodes(hCodes)) {
    const int route = AcuteToxRoute(code);
    if (route == 0 || route == 1) {
      if (info.ate[route] > 0) AppendSeparated(out, AteLine(route, info.ate[route], formats), "<br>");
    } else if (route == 2) {
      // The third code group covers three ATE values, gas, steam and dust, so one code can give up
      // to three lines.
      for (int a = 2; a < 5; ++a)
        if (info.ate[a] > 0) AppendSeparated(out, AteLine(a, info.ate[a], formats), "<br>");
    }
  }
  return out;
}

TTexts DossierSymbols(const TDossierInfo& info) {
  if (!DossierHasData(info) || info.cl.empty()) return {};
  THGHSInfo ghs;
  // The pictograms follow from the class ids and not from the statement codes, so a dossier
  // without classes has none.
  GHSInfoFromCodes(ghs, info.cl, {});
  return GetGHSSymbols(ghs, false);
}

void DossierCmrPictures(const TDossierInfo& info, std::vector<TNamedPicture>& list) {
  list.clear();
  for (const RawUTF8& code : info.h) {
    if (TrimUTF8(code).empty()) continue;
    for (const THazardGroup& g : HazardGroups) {
      // This is a search within the group's code text, so part of a listed code matches as well.
      // The first matching group ends the search, and its picture is listed once however many
      // codes lead to it.
      if (std::string_view(g.Codes).find(code) == std::string_view::npos) continue;
      if (std::none_of(list.begin(), list.end(), [&](const TNamedPicture& p) { return p.Name == g.Picture; }))
        list.push_back({g.Picture, g.Text});
      break;
    }
  }
}

TTexts NoteMarksJSON(const TTexts& notes) {
  TTexts out;
  if (notes.size() == 1 && notes[0].empty()) return out;
  TTexts marks;
  if (auto rows = QuietSelect(ldDossierNote, {}, "", 0, {"mark"}, {}))
    for (int r = 1; r <= rows->RowCount(); ++r) {
      const RawUTF8 mark = TrimUTF8(rows->GetU(r, "mark"));
      if (!mark.empty()) marks.push_back(mark);
    }
  for (const RawUTF8& note : notes) {
    if (note.empty()) continue;
    // A note is free text; only words that the mark table knows are kept. With the marks H and U,
    // the note "H see U" gives two items, each already in quotes, ready to be joined into a JSON
    // array.
    for (const RawUTF8& token : SplitText(note, " "))
      if (!token.empty() && std::find(marks.begin(), marks.end(), token) != marks.end())
        out.push_back("\"" + token + "\"");
  }
  return out;
}

// --- transport ---

void ClearADRInfo(TADRInfo& info) { info = TADRInfo{}; }

namespace {

nlohmann::ordered_json TransportDocument(LoadData table, const RawUTF8& adrId) {
  auto rows = QuietSelect(table, {"adr"}, "", qfTypedValues | qfLimit1, {"data"}, {adrId});
  return rows ? ParseJSONOrNull(rows->GetU(1, "data")) : nlohmann::ordered_json();
}

}  // namespace

void ReadIATA(TADRInfo& info, const nlohmann::ordered_json* document) {
  info.iata = TIATA{};
  if (info.UN.empty()) return;
  // A null pointer asks for a lookup by the ADR id. A pointer to an empty document means that the
  // caller has already looked and found nothing, so no query is made.
  const nlohmann::ordered_json doc = document ? *document : TransportDocument(ldIATA, info.id);
  if (!doc.is_object() || doc.empty()) return;
  TIATA& a = info.iata;
  auto s = [&](const char* key) { return VariantToUTF8Text(DocGetVar(doc, key)); };
  a.text = s("t");
  a.qtyltd = s("qtyltd");
  a.lq = s("lq");
  a.pkg = s("pkg");
  a.upsmaxqty = s("upsmaxqty");
  a.cargo = s("cargo");
  a.cargomax = s("cargomax");
  a.eq = s("eq");
  a.erg = s("erg");
  a.cmr = static_cast<int>(VariantToInt64(DocGetVar(doc, "cmr")));
  a.joinItems = VariantToInt64(DocGetVar(doc, "chitem")) != 0;
  // Set only when a document was found, so it separates "no air data" from air data with empty
  // fields.
  a.valid = true;
  a.ObSkupina = info.ObSkupina;
  a.cbz = info.cbz;
  a.un = info.UN;
}

void ReadIMDG(TADRInfo& info, const nlohmann::ordered_json* document) {
  info.imdg = TIMDG{};
  if (info.UN.empty()) return;
  const nlohmann::ordered_json doc = document ? *document : TransportDocument(ldIMDG, info.id);
  if (doc.is_object() && !doc.empty()) {
    TIMDG& g = info.imdg;
    auto s = [&](const char* key) { return VariantToUTF8Text(DocGetVar(doc, key)); };
    g.text = s("t");
    g.sr = s("sr");
    g.pkgi = s("pkgi");
    g.pkgs = s("pkgs");
    g.ibci = s("ibci");
    g.ibco = s("ibco");
    g.ems = s("ems");
    g.tankun = s("tankun");
    g.sh = s("sh");
    g.tankimo = s("tankimo");
    g.eq = s("eq");
    g.lq = s("lq");
    g.sg = s("sg");
    g.cmr = static_cast<int>(VariantToInt64(DocGetVar(doc, "cmr")));
    g.joinItems = VariantToInt64(DocGetVar(doc, "chitem")) != 0;
    g.valid = true;
    g.ObSkupina = info.ObSkupina;
    g.cbz = info.cbz;
    g.un = info.UN;
    // The extra label goes into the sea copy only; the ADR labels of the record stay unchanged.
    if (g.sh.find('P') != RawUTF8::npos) AppendSeparated(g.cbz, "P", ";");
  }
  // The labels are split even without a sea document, since they come from the ADR row: "3;6.1;8"
  // gives the main label "3" and the others "6.1, 8".
  const TTexts labels = SplitText(info.cbz, ";");
  info.cbzmain = labels.empty() ? RawUTF8() : labels[0];
  info.cbzother = labels.size() > 1 ? JoinRawUTF8Array(labels, ", ", 1) : RawUTF8();
}

namespace {

// ReadADRRow reads these columns by position, so a column inserted here shifts the numbers there,
// and the array of 14 indexes has to grow with the list.
const TTexts kADRColumns = {"un",    "a_c",  "kl_kod", "ob_sk",  "lq1",  "lq2", "cbz",
                            "t",     "tunel", "p_b",   "chitem", "note", "z_u", "cmr"};

// The ADR part of a record from row r of a query over kADRColumns.
void ReadADRRow(TADRInfo& info, const TSQLUlvekTableDB& rows, int r, const RawUTF8& id) {
  std::array<int, 14> col{};
  for (size_t i = 0; i < kADRColumns.size(); ++i) col[i] = rows.FieldIndex(kADRColumns[i]);
  auto s = [&](size_t i) { return RawUTF8(rows.GetU(r, col[i])); };
  info.id = id;
  info.UN = s(0);
  info.ADRClass = s(1);
  info.KlasKod = s(2);
  info.ObSkupina = s(3);
  info.lq1 = s(4);
  info.lq2 = s(5);
  info.cbz = s(6);
  info.ADRName = s(7);
  const RawUTF8 tunnel = s(8);
  // Only the first letter of the tunnel entry is kept: "D/E" gives "D".
  info.PLimitKat = tunnel.empty() ? RawUTF8() : tunnel.substr(0, 1);
  info.P_B = s(9);
  info.joinItems = HazardInt(s(10)) != 0;
  info.Note = s(11);
  info.z_u = s(12);
  info.cmr = HazardInt(s(13));
}

// The first document of an air or sea table per ADR id of the list, in the
// order a lookup of one id finds it.
std::map<int64_t, nlohmann::ordered_json> TransportDocuments(LoadData table, const RawUTF8& idList) {
  std::map<int64_t, nlohmann::ordered_json> documents;
  auto rows = QuietSelect(table, {"adr"}, "", qfIn, {"adr", "data"}, {idList});
  if (!rows) return documents;
  const int adr = rows->FieldIndex("adr"), data = rows->FieldIndex("data");
  for (int r = 1; r <= rows->RowCount(); ++r) {
    const int64_t id = rows->GetAsInt64(r, adr);
    // The first row of an id wins, which matches the single lookup with its limit of one row.
    // Later ones are skipped before their text is parsed.
    if (documents.count(id)) continue;
    documents.emplace(id, ParseJSONOrNull(rows->GetU(r, data)));
  }
  return documents;
}

}  // namespace

namespace {

// "(1,2,3)": the ids as the list of an "in" condition, whose items are bound.
RawUTF8 IdList(const std::set<int64_t>& ids) {
  // The set gives rising ids without duplicates. An empty set would give "()", so callers return
  // before that.
  RawUTF8 list = "(";
  for (const int64_t id : ids) {
    if (list.size() > 1) list += ',';
    list += std::to_string(id);
  }
  return list + ")";
}

}  // namespace

// Reads many rows with one query and keeps the id of each beside them: IDs[r - 1] belongs to row
// r. Ids without a row are missing from the result, and Rows is null when the query fails.
TRowsByID QuietSelectByIDs(LoadData table, const TTexts& columns, const std::set<int64_t>& ids) {
  TRowsByID found;
  auto dataSet = RegistryDataSet(table);
  if (!dataSet || ids.empty()) return found;
  const RawUTF8 key = dataSet->IsMultiLang() ? "rowid" : "id";
  TTexts selected = columns;
  selected.push_back(key);
  found.Rows = QuietSelect(table, {key}, "", qfIn, selected, {IdList(ids)});
  if (!found.Rows) return found;
  // The key was added as the last column, and the ID in front moves the requested ones up by one.
  // With 14 columns the key is the fifteenth of the list and has index 15.
  const int keyColumn = static_cast<int>(selected.size());  // after the leading ID
  for (int r = 1; r <= found.Rows->RowCount(); ++r) found.IDs.push_back(found.Rows->GetAsInt64(r, keyColumn));
  return found;
}

// Reads the transport records of many ids with one query per table. Each requested id gets an
// entry, which stays empty when the id is not positive or has no row, so a caller finds a record
// for whatever it asked.
std::map<int64_t, TADRInfo> ReadADRInfos(const std::set<int64_t>& ids) {
  std::map<int64_t, TADRInfo> infos;
  std::set<int64_t> wanted;
  for (const int64_t id : ids) {
    infos.emplace(id, TADRInfo{});
    if (id > 0) wanted.insert(id);
  }
  if (wanted.empty()) return infos;
  const TRowsByID adr = QuietSelectByIDs(ldAdr, kADRColumns, wanted);
  if (!adr.Rows) return infos;
  const RawUTF8 list = IdList(wanted);
  const auto air = TransportDocuments(ldIATA, list);
  const auto sea = TransportDocuments(ldIMDG, list);
  const nlohmann::ordered_json none;
  for (int r = 1; r <= adr.Rows->RowCount(); ++r) {
    const int64_t id = adr.IDs[static_cast<size_t>(r - 1)];
    auto it = infos.find(id);
    // A filled id shows that this record was already read, so a further row for the same ADR id is
    // ignored.
    if (it == infos.end() || !it->second.id.empty()) continue;
    TADRInfo& info = it->second;
    ReadADRRow(info, *adr.Rows, r, std::to_string(id));
    const auto a = air.find(id);
    // Passing the empty document instead of null avoids a separate query for each id that has no
    // air data; the sea part does the same.
    ReadIATA(info, a != air.end() ? &a->second : &none);
    const auto m = sea.find(id);
    ReadIMDG(info, m != sea.end() ? &m->second : &none);
    // No quantity, unit or codes are known here, so the environmental check runs only if the sea
    // data carry a P. This is the rule GetADRInfo follows for a quantity of 0.
    info.isFish = info.imdg.sh.find('P') != RawUTF8::npos && CheckADRFish(info, {}, {}, 0);
  }
  return infos;
}

void GetADRInfo(TADRInfo& info, const RawUTF8& code, const RawUTF8& unit, double quantity, const RawUTF8& hCodes,
                const RawUTF8& language, bool remote) {
  ClearADRInfo(info);
  const RawUTF8 id = TrimUTF8(code);
  if (IsJSONEmpty(id) || id == "0") return;
  // Local tables serve the current language only; another language is requested remotely, even if
  // the caller did not ask for that.
  if (remote || !IsCurrentLanguage(language)) {
    RemoteADRInfo(info, id, language);
    info.isFish =
        (quantity > 0 || info.imdg.sh.find('P') != RawUTF8::npos) && CheckADRFish(info, unit, hCodes, quantity);
    return;
  }
  const int64_t adrId = TextToInt64Def(id, -1);
  if (adrId <= 0) return;
  auto rows = QuietSelectByID(ldAdr, kADRColumns, adrId);
  if (rows) {
    // The order is fixed: the air and sea readers return at once while the UN number is empty, and
    // they look up their documents by the id set here.
    ReadADRRow(info, *rows, 1, id);
    ReadIATA(info, nullptr);
    ReadIMDG(info, nullptr);
  }
  // This has to follow the sea reader, which supplies the sh value tested here. If no row was
  // found, the UN number is empty and the check gives false.
  info.isFish = (quantity > 0 || info.imdg.sh.find('P') != RawUTF8::npos) && CheckADRFish(info, unit, hCodes, quantity);
}

void GetItemADRInfo(TADRInfo& info, LoadData list, int64_t rowId) { GetItemADRInfo(info, list, {}, rowId); }

void GetItemADRInfo(TADRInfo& info, LoadData list, const RawUTF8& language, int64_t rowId) {
  ClearADRInfo(info);
  auto rows = QuietSelectByID(list, {"adr", "baleni", "jn", "h"}, rowId);
  if (!rows) return;
  // The quantity comes from "baleni" and the unit from "jn"; a quantity that is no number counts
  // as 0.
  GetADRInfo(info, RawUTF8(rows->GetU(1, "adr")), RawUTF8(rows->GetU(1, "jn")),
             TextToFloatDef(TrimUTF8(rows->GetU(1, "baleni")), 0), RawUTF8(rows->GetU(1, "h")), language, false);
}

bool CheckADRFish(const TADRInfo& info, const RawUTF8& unit, const RawUTF8& hCodes, double quantity) {
  if (TrimUTF8(info.UN).empty()) return false;
  return IsAdrEnvironmentallyHazardous(GetAllData(), unit, UTF8ToText(info.ADRClass), hCodes, UTF8ToText(info.imdg.sh),
                                       UTF8ToText(info.UN), quantity);
}

TTexts GetADRImages(const TADRInfo& info, bool addEnvironment) {
  TTexts names;
  for (const QString& name : AdrLabelImageNames(UTF8ToText(info.cbz))) names.push_back(StringToUTF8Text(name));
  // The environment picture is added when the caller wants it or the record is flagged, but not a
  // second time if the labels already brought it.
  if ((addEnvironment || info.isFish) && std::find(names.begin(), names.end(), "ADR_ZP") == names.end())
    names.push_back("ADR_ZP");
  return names;
}

RawUTF8 FormatADRLine(const TADRInfo& info) {
  // Without a UN number there is no line at all, which keeps an empty record from printing bare
  // captions.
  if (info.UN.empty()) return {};
  return "UN " + info.UN + ", " + info.ADRClass + ",LQ1 " + info.lq1 + ", LQ2 " + info.lq2;
}

}  // namespace ulvek
