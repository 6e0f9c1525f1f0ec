/*
 * Builds the card document, one JSON record per item row. CreateSafetyCardData reads what the
 * items share once: company block, card text rows, poison centre and category filters. For each
 * item LoadCardClassInfo then works out H and P statements, pictograms and signal word, the H
 * codes lead to a category, and the category decides which section functions pick texts from the
 * shared rows. Those picks depend on the order of the rows: LoadCardRows sorts them by id, and
 * MergeProfileRows appends a profile's rows behind them.
 */
#include "modules/cards/SafetyCardData.h"

#include <algorithm>
#include <unordered_set>

#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/GHSInfoRoutines.h"
#include "hazard/HGHSInfo.h"
#include "hazard/HazardChecks.h"
#include "hazard/ItemInfo.h"
#include "hazard/KHSCategory.h"
#include "hazard/SentenceTexts.h"
#include "server/DataKeys.h"
#include "server/RecordDocuments.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kStandardProfile = "ULVEK";

bool HasText(const TTexts& list, const RawUTF8& text) { return std::find(list.begin(), list.end(), text) != list.end(); }

// A missing member gives an empty text, the same as an empty value, so callers can't tell the two
// apart.
RawUTF8 CardMemberText(const json& doc, std::string_view name) {
  const json* m = doc.is_object() ? FindMemberNoCase(doc, name) : nullptr;
  return m ? VariantToUTF8Text(*m) : RawUTF8();
}

// A value that should hold a JSON array, as its text ("[]" when missing).
RawUTF8 CardArrayText(const json& doc, std::string_view name) {
  const json* m = doc.is_object() ? FindMemberNoCase(doc, name) : nullptr;
  if (!m || m->is_null()) return "[]";
  // A string is passed on as it stands, without a check that it parses as an array.
  if (m->is_string()) return m->get<std::string>();
  return m->dump();
}

// Fractions are cut toward zero and text is read as a whole number. Missing, null or unreadable
// values give 0, so an item without a state is treated as state 0.
int CardIntMember(const json& doc, std::string_view name) {
  const json* m = doc.is_object() ? FindMemberNoCase(doc, name) : nullptr;
  if (!m || m->is_null()) return 0;
  if (m->is_number_integer() || m->is_number_unsigned()) return m->get<int>();
  if (m->is_number_float()) return static_cast<int>(m->get<double>());
  if (m->is_string()) return static_cast<int>(TextToInt64Def(TrimUTF8(m->get<std::string>()), 0));
  return 0;
}

json CardArray(const TTexts& items) {
  json a = json::array();
  for (const RawUTF8& s : items) a.push_back(s);
  return a;
}

// The pictogram number of a code ("02" of "GHS02").
RawUTF8 PictogramNumber(const RawUTF8& code) {
  // A code of three characters or fewer, or one with a mixed-case prefix such as "Ghs02", comes
  // back whole.
  return code.size() > 3 && (code.compare(0, 3, "GHS") == 0 || code.compare(0, 3, "ghs") == 0) ? code.substr(3)
                                                                                                : code;
}

// The statement text without its marker parts ("<...>").
RawUTF8 CardStatementText(const RawUTF8& text) {
  RawUTF8 out;
  out.reserve(text.size());
  bool inside = false;
  for (char c : text) {
    // A ">" outside a marker is kept, while a "<" that is never closed drops the rest of the text.
    if (c == '<') inside = true;
    else if (c == '>' && inside) inside = false;
    else if (!inside) out += c;
  }
  // Closes the gap a removed marker leaves before a full stop: "Causes damage <organs>." first
  // becomes "Causes damage ." and then "Causes damage.".
  return ReplaceAllText(out, " .", ".");
}

// Ids may be stored as whole numbers or as text, so both 7 and "7" match 7. Text that isn't an
// array contains no id.
bool ContainsId(const RawUTF8& jsonArray, int64_t id) {
  const json a = ParseJSONOrNull(jsonArray);
  if (!a.is_array()) return false;
  for (const json& v : a) {
    if ((v.is_number_integer() || v.is_number_unsigned()) && v.get<int64_t>() == id) return true;
    if (v.is_string() && TextToInt64Def(TrimUTF8(v.get<std::string>()), -1) == id) return true;
  }
  return false;
}

TCardRows CardRowsOf(const TSQLUlvekTableDB* result) {
  TCardRows rows;
  if (!result) return rows;
  rows.reserve(static_cast<size_t>(result->RowCount()));
  // Data rows are numbered from 1 up to and including RowCount.
  for (int r = 1; r <= result->RowCount(); ++r) {
    TCardRow row;
    row.n = RawUTF8(result->GetU(r, "n"));
    row.o = RawUTF8(result->GetU(r, "o"));
    row.ghs = RawUTF8(result->GetU(r, "ghs"));
    row.t = RawUTF8(result->GetU(r, "t"));
    row.s = RawUTF8(result->GetU(r, "s"));
    row.h = RawUTF8(result->GetU(r, "h"));
    row.cpr = RawUTF8(result->GetU(r, "cpr"));
    // The value may arrive in double quotes, which would make the number unreadable. 0 means that
    // the row replaces nothing.
    row.iid = TextToInt64Def(TrimUTF8(StripDoubleQuotes(RawUTF8(result->GetU(r, "iid")))), 0);
    row.id = result->GetID(r);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Shared by the standard and the profile query, because CardRowsOf reads these columns by name
// from either result.
const TTexts kCardColumns = {"n", "o", "ghs", "t", "s", "h", "cpr", "iid", "id"};

RawUTF8 TranslationText(const char* key, const RawUTF8& language) {
  auto row = QuietSelectInLanguage(ldTranslator, {"n"}, qfLimit1, {"t"}, {key}, language);
  return row && row->HasRows() ? RawUTF8(row->GetU(1, "t")) : RawUTF8();
}

// Flag i belongs to code i, so a set flags[1] admits "R". "A" is not among the codes and never
// passes here.
bool AllowedCategory(const RawUTF8& code, const TCardPPEFlags& flags) {
  for (size_t i = 0; i < flags.size(); ++i)
    if (flags[i] && code == kCardPPECodes[i]) return true;
  return false;
}

// Per pictogram the texts of the item's classes that show it; classes
// without one of the pictograms get a line of their own.
RawUTF8 PictogramClassText(const THGHSInfo& classInfo, const TTexts& pictograms) {
  std::vector<RawUTF8> lines(pictograms.size());
  std::vector<RawUTF8> extra;
  std::vector<int> seen;
  for (const THGHSInfoRecord& r : classInfo) {
    // The same class can occur in several records; only its first one counts, and records without
    // a class id are passed over.
    if (r.classid == 0 || std::find(seen.begin(), seen.end(), r.classid) != seen.end()) continue;
    seen.push_back(r.classid);
    if (r.classtext.empty()) continue;
    const auto at = std::find(pictograms.begin(), pictograms.end(), r.ghstyp);
    if (!r.ghstyp.empty() && at != pictograms.end()) AppendSeparated(lines[size_t(at - pictograms.begin())], r.classtext, "<br>");
    else extra.push_back(r.classtext);
  }
  RawUTF8 text;
  // A pictogram without a class text still adds its empty line, which keeps line i beside
  // pictogram i.
  for (const RawUTF8& line : lines) text += line + "<br>";
  for (const RawUTF8& line : extra) text += line + "<br>";
  // Cuts the last "<br>", which is four characters long.
  if (text.size() >= 4) text.resize(text.size() - 4);
  return text;
}

}  // namespace

// Example: name "OZP", state 2, number 1 and category 4 give "OZP_3_1L". A negative state leaves
// out both the category part and the suffix, so "PPOB" with number 1 is "PPOB1". The category
// digit is not simply one less: 5 gives 4, but 6 gives 6.
RawUTF8 CardKey(const RawUTF8& name, int state, int number, int category) {
  RawUTF8 key = name;
  if (state >= 0) {
    switch (category) {
      case 2: key += "_1_"; break;
      case 3: key += "_2_"; break;
      case 4: key += "_3_"; break;
      case 5: key += "_4_"; break;
      case 6: key += "_6_"; break;
      case 7: key += "_7_"; break;
      default: break;
    }
  }
  key += std::to_string(number);
  if (state >= 0) {
    // These letters differ from CardStateSuffix: state 3 is "A" here and "L" there, state 4 is "P"
    // here and "S" there. A state above 4 keeps the category part but gets no letter.
    static constexpr const char* kSuffix[] = {"S", "G", "L", "A", "P"};
    if (state <= 4) key += kSuffix[state];
  }
  return key;
}

// The bounds here decide which standard rows are loaded at all. CardSectionText tries the numbers
// 1 to 8 for each name and skips those without a row, so a longer section needs a higher bound
// here.
TTexts CardKeyList(bool firstAidSet) {
  TTexts keys = {"PPOM", "PPOMC", "PPK", "PPN", "PPO", "PPP", "PPOB", "HAV", "LS", "LL", "LG", "CT1"};
  for (int i = 1; i <= 8; ++i)
    for (int j = 0; j <= 4; ++j)
      for (int k = 2; k <= 7; ++k) {
        if (i < 3) {
          keys.push_back(CardKey("OZP", j, i, k));
          keys.push_back(CardKey("MAN", j, i, k));
        }
        if (i < 6) {
          keys.push_back(CardKey("OOPP", j, i, k));
          keys.push_back(CardKey("PHAV", j, i, k));
        }
        // State 10 gives a key without a letter, the same form CardKhsFirstAidText asks for:
        // category 2 and number 1 make "PP90_1_1_1". The five states thus yield one key.
        keys.push_back(firstAidSet ? CardKey("PP90_1", 10, i, k) : CardKey("PP", j, i, k));
      }
  for (const char* k : {"PPOB1", "PPOB2", "POISON", "CT2", "CT3", "CT4", "CT5", "CT6", "CT7"}) keys.push_back(k);
  // the loops repeat the first-aid keys that carry no state
  TTexts unique;
  std::unordered_set<RawUTF8> seen;
  // insert copies the key into the set before the move empties it; the first occurrence keeps its
  // place in the list.
  for (RawUTF8& k : keys)
    if (seen.insert(k).second) unique.push_back(std::move(k));
  return unique;
}

// A row without a condition fits any item. An item without pictograms needs "BN" in the condition;
// otherwise one shared number is enough, so "02,05" fits an item with GHS05.
bool CardGhsMatches(const RawUTF8& ghs, const TTexts& pictograms) {
  const RawUTF8 condition = TrimUTF8(ghs);
  if (condition.empty()) return true;
  if (pictograms.empty()) return condition.find("BN") != RawUTF8::npos;
  for (const RawUTF8& code : pictograms) {
    const RawUTF8 number = PictogramNumber(code);
    if (!number.empty() && condition.find(number) != RawUTF8::npos) return true;
  }
  return false;
}

// The condition may name several letters: "SL" fits states 0 and 2. States 6 to 255 count as "G"
// here although CardStateSuffix gives them no letter. A negative state fits only an empty
// condition.
bool CardStateMatches(const RawUTF8& s, int state) {
  const RawUTF8 condition = TrimUTF8(s);
  if (condition.empty()) return true;
  char letter = 0;
  if (state == 0 || state == 4) letter = 'S';
  else if (state == 2 || state == 3 || state == 5) letter = 'L';
  else if (state == 1 || (state >= 6 && state <= 255)) letter = 'G';
  return letter != 0 && condition.find(letter) != RawUTF8::npos;
}

RawUTF8 CardStateSuffix(int state) {
  if (state == 0 || state == 4) return "S";
  if (state == 1) return "G";
  if (state == 2 || state == 3 || state == 5) return "L";
  return {};
}

// Category 1 looks for a single key and tests the pictogram condition. The other categories go by
// numbered keys alone, and the pictograms play no part there.
RawUTF8 CardSectionText(const TCardRows& rows, int category, const TTexts& pictograms, const RawUTF8& separator,
                        int state, const RawUTF8& name) {
  if (category == 1) {
    // State -1 marks a section that does not depend on the state, so the name alone is the key;
    // "L" with state 2 becomes "LL".
    const RawUTF8 key = state != -1 ? name + CardStateSuffix(state) : name;
    const TCardRow* last = nullptr;
    for (const TCardRow& r : rows) {
      if (r.n != key || !CardGhsMatches(r.ghs, pictograms)) continue;
      // the one whose order sorts last as text ("9" after "10"); the later row on a tie
      if (!last || !(r.o < last->o)) last = &r;
    }
    return last ? last->t : RawUTF8();
  }
  RawUTF8 text;
  for (int i = 1; i <= 8; ++i) {
    const RawUTF8 key = CardKey(name, state, i, category);
    // The first row with the key wins. Profile rows stand behind the standard ones, so a profile
    // text shows here only if no standard row with that key is left. In the general card's search
    // a profile row wins a tie, being the later one.
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const TCardRow& r) { return r.n == key; });
    if (it != rows.end() && !it->t.empty()) AppendSeparated(text, it->t, separator);
  }
  return text;
}

RawUTF8 CardKhsFirstAidText(const TCardRows& rows, int category, const TTexts& pictograms, int state,
                            const RawUTF8& prefix) {
  // The "PP90_1" texts do not vary by state, so a fixed 10 replaces the item's state and leaves
  // the key without a letter.
  return CardSectionText(rows, category, pictograms, "<br>", prefix == "PP90_1" ? 10 : state, prefix);
}

RawUTF8 CardPPEText(const TCardRows& rows, const TTexts& pictograms, int state, const TCardPPEFlags& flags) {
  // With GHS05 the sentence is built from the "PPOMC" rows alone, without it from the "PPOM" rows
  // alone.
  const bool corrosive = HasText(pictograms, "GHS05");
  const RawUTF8 key = corrosive ? "PPOMC" : "PPOM";
  RawUTF8 lead, list;
  for (const TCardRow& r : rows) {
    if (r.n != key || !CardGhsMatches(r.ghs, pictograms) || !CardStateMatches(r.s, state)) continue;
    const RawUTF8 category = TrimUTF8(r.o);
    // Category "A" is taken whatever the caller's flags say; the others need their flag set.
    if (category != "A" && !AllowedCategory(category, flags)) continue;
    const RawUTF8 t = TrimUTF8(r.t);
    // Also guards the next step, since back() must not be called on an empty string.
    if (t.empty()) continue;
    // Texts that end in a full stop are whole sentences and go first; the others form one list.
    // "Wear gloves.", "goggles" and "apron" give "Wear gloves. goggles, apron."; without the first
    // it would be "Goggles, apron.".
    if (t.back() == '.') AppendSeparated(lead, t, " ");
    else AppendSeparated(list, t, ", ");
  }
  RawUTF8 text = lead;
  if (!list.empty()) text += (text.empty() ? "" : " ") + list + ".";
  return UpperFirstChar(text);
}

// Reads the "PPOM" rows even for an item with GHS05 and doesn't test the state condition. Several
// rows of one category give one picture, such as "IMGOOPG" for "G".
TTexts CardPPESymbols(const TCardRows& rows, const TTexts& pictograms, const TCardPPEFlags& flags) {
  TTexts names;
  for (const TCardRow& r : rows) {
    if (r.n != "PPOM" || !CardGhsMatches(r.ghs, pictograms)) continue;
    const RawUTF8 category = TrimUTF8(r.o);
    if (!AllowedCategory(category, flags)) continue;
    const RawUTF8 name = "IMGOOP" + category;
    if (!HasText(names, name)) names.push_back(name);
  }
  return names;
}

void MergeProfileRows(TCardRows& rows, const TCardRows& custom, int64_t profileId) {
  TCardRows kept;
  for (const TCardRow& r : custom)
    if (ContainsId(r.cpr, profileId)) kept.push_back(r);
  if (kept.empty()) return;
  // Standard rows are removed before the profile's rows go in, so an iid is compared with standard
  // ids only and can't remove a profile row that happens to have the same id.
  for (const TCardRow& k : kept)
    if (k.iid != 0)
      rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const TCardRow& r) { return r.id == k.iid; }),
                 rows.end());
  // Appended without a new sort, which lets profile rows win ties in the general card's sections.
  rows.insert(rows.end(), kept.begin(), kept.end());
}

void MergeProfileCards(TCardRows& rows, const RawUTF8& profile, const TSafetyCardContext& context) {
  if (profile.empty() || profile == kStandardProfile) return;
  auto profiles = QuietSelect(ldCardProfile, {"t"}, "", qfLimit1, {"id"}, {profile});
  if (!profiles || !profiles->HasRows()) return;
  const int64_t profileId = profiles->GetID(1);
  // Fetches the customer's rows for all profiles in the card language; MergeProfileRows then picks
  // those that list this profile's id.
  auto custom = QuietSelectInLanguage(ldCustomCard, {}, 0, kCardColumns, {}, context.Language, context.CustomerId);
  MergeProfileRows(rows, CardRowsOf(custom.get()), profileId);
}

// The sort by id matters to CardSectionText, which takes the first row of a numbered key and the
// later row on a tie.
TCardRows LoadCardRows(const TTexts& keys, const RawUTF8& language) {
  auto result = QuietSelectInLanguage(ldCard, {"n"}, qfIn, kCardColumns, {RawUTF8ArrayToSQLList(keys, false)}, language);
  TCardRows rows = CardRowsOf(result.get());
  // "row order" is the order the rows were written in
  std::stable_sort(rows.begin(), rows.end(), [](const TCardRow& a, const TCardRow& b) { return a.id < b.id; });
  return rows;
}

TCompanyInfo LoadCompanyInfo(int64_t companyId, const QString& logoFile) {
  TCompanyInfo c;
  c.Logo = StringToUTF8Text(logoFile);
  // Without a company id, or when its row is missing, the result holds only the logo.
  auto row = companyId > 0 ? QuietSelectByID(ldCompany, {"data"}, companyId) : nullptr;
  if (!row || !row->HasRows()) return c;
  const json doc = ParseJSONOrNull(row->GetU(1, "data"));
  // Some values get another name in the card document: "n" becomes "company", and "opf", "op" and
  // "optel" become "fce", "fcename" and "fcetel".
  auto f = [&](const char* name) { return CardMemberText(doc, name); };
  c.Name = f("n");
  c.Street = f("street");
  c.City = f("city");
  c.Postcode = f("psc");
  c.CompanyNumber = f("ic");
  c.VatNumber = f("dic");
  c.Line1 = f("o1");
  c.Line2 = f("o2");
  c.Doctor = f("doc");
  c.DoctorPhone = f("doctel");
  c.HealthPhone = f("telh");
  c.FirePhone = f("telz");
  c.EmergencyPhone = f("telpoh");
  c.ResponsibleFunction = f("opf");
  c.Responsible = f("op");
  c.ResponsiblePhone = f("optel");
  return c;
}

bool LoadCardClassInfo(TClassInfo& info, LoadData items, int64_t id, const RawUTF8& language,
                       const TTextContext& text) {
  // Clears what an earlier item left, so a result of false comes with an empty info.
  info = TClassInfo();
  auto row = QuietSelectByID(items, {"data"}, id);
  if (!row || !row->HasRows()) return false;
  info.Data = ParseJSONOrNull(row->GetU(1, "data"));
  // Data that is not an object is replaced by an empty one, so the reads below fall back to their
  // defaults.
  if (!info.Data.is_object()) info.Data = json::object();
  const json& d = info.Data;
  info.HList = CardArrayText(d, "h");
  info.Classes = CardArrayText(d, "class");
  info.State = CardIntMember(d, "skupenstvi");
  info.Substance = CardIntMember(d, "substance");
  info.IdLatky = CardMemberText(d, "id_latky");
  const TTexts itemCodes = TextToRawUTF8Array(info.HList);

  // H: the statements the hazard rules keep, with the components that carry them
  THGHSInfo hInfo;
  if (!itemCodes.empty()) LoadHGHSInfo(hInfo, RawUTF8ArrayToJSON(itemCodes), language, true);
  ItemInfosFromJSON(info.Components, CardArrayText(d, "items"), 3, false, language);
  // Has to come before GetHStatements, so that the components are part of what the rules see.
  AddComponentsToHGHSInfo(hInfo, info.Components);
  TTexts codes = GetHStatements(hInfo, hfActive);
  // The item's own codes with a slash are put back if the rules left them out; they still have to
  // pass the tests in the next loop.
  for (const RawUTF8& code : itemCodes)
    if (code.find('/') != RawUTF8::npos && !HasText(codes, code)) codes.push_back(code);
  for (const RawUTF8& code : codes) {
    const int k = FindHGHSCode(hInfo, code);
    if (k < 0) continue;
    const THGHSInfoRecord& r = hInfo[static_cast<size_t>(k)];
    if (r.flags & hfHideCode) continue;
    // A code that the item does not list itself is shown only if it is flagged as added.
    if (!HasText(itemCodes, code) && !(r.flags & hfAdded)) continue;
    // H and HTexts grow together, because the report pairs code and text by position.
    info.H.push_back(code);
    info.HTexts.push_back(CardStatementText(GHSInfoText(r)));
  }

  // P
  for (const THPSentence& s : GetSentenceTexts(CardArrayText(d, "p"), language, true)) {
    info.P.push_back(s.n);
    info.PTexts.push_back(s.t);
  }

  // pictograms of the classes
  THGHSInfo classInfo;
  if (!TextToRawUTF8Array(info.Classes).empty()) LoadHGHSInfo(classInfo, info.Classes, language, true);
  const json* ghs = FindMemberNoCase(d, "ghs");
  info.Pictograms = GetGHSSymbols(classInfo, ghs ? GetItemGHS(*ghs) : false);
  // Without pictograms the translated "nodanger" text takes the place of the class texts, and the
  // signal word and colour stay empty. The item still counts as found.
  if (info.Pictograms.empty()) {
    info.PictogramText = TranslationText("nodanger", language);
    return true;
  }
  info.PictogramText = PictogramClassText(classInfo, info.Pictograms);
  info.SignalWord = GetSignalWord(classInfo);
  const RawUTF8 colour = CardMemberText(d, "barva");
  if (!colour.empty()) info.Colour = StringToUTF8Text(FormatDataValue(colour, "barva", items, language, text));
  return true;
}

std::unique_ptr<TJSONData> CreateSafetyCardData(const TSQLUlvekTableDB& rows, const TSafetyCardRequest& request,
                                                const TSafetyCardContext& context) {
  if (rows.RowCount() <= 0) return nullptr;
  const LoadData items = request.Items != ldNone ? request.Items : GetDataKeyContext().RegisterTable;
  // One item that fails the check ends the whole build, before any document is created.
  if (request.Check) {
    for (int r = 1; r <= rows.RowCount(); ++r) {
      RawUTF8 message;
      if (!CheckItemSentences(nullptr, items, message, false, rows.GetID(r))) return nullptr;
    }
  }
  std::unique_ptr<TJSONData> data(TJSONData::CreateFromJSON(nullptr, "[]"));
  // One record per row is set up in advance; row r fills record r - 1.
  data->Records.assign(static_cast<size_t>(rows.RowCount()), TJSONDataRecord{});
  data->Valid = true;

  const RawUTF8& language = context.Language;
  const TCompanyInfo company = LoadCompanyInfo(context.CompanyId, context.LogoFile);
  // Must follow the same flag as CardKeyList, or the first-aid keys looked up later would not be
  // among the loaded rows.
  const RawUTF8 firstAidPrefix = request.FirstAidSet ? "PP90_1" : "PP";
  TCardRows cards = LoadCardRows(CardKeyList(request.FirstAidSet), language);
  MergeProfileCards(cards, request.Profile, context);

  json emergency = json::object();
  if (request.EmergencyTemplate > 0)
    if (auto row = QuietSelectByID(ldECard, {"data"}, request.EmergencyTemplate); row && row->HasRows()) {
      // The template row holds a JSON document whose "Value" member is itself JSON text, hence the
      // two parses. Anything but an object leaves the template empty.
      const json value = ParseJSONOrNull(CardMemberText(ParseJSONOrNull(row->GetU(1, "data")), "Value"));
      if (value.is_object()) emergency = value;
    }
  json poison = json::object();
  if (auto tis = QuietSelect(ldTIS, {"lng"}, "", qfLimit1, {"t", "n", "tel", "fax"}, {language}); tis && tis->HasRows())
    poison = {{"tis", tis->GetU(1, "t")}, {"tisname", tis->GetU(1, "n")}, {"tistel1", tis->GetU(1, "tel")},
              {"tistel2", tis->GetU(1, "fax")}};
  const RawUTF8 date = DateToLangText(language, request.Date.isValid() ? request.Date : QDate::currentDate(),
                                      context.Text);
  // the category filters are read once for all items
  const TKHSFilters filters = request.Category == 0 ? LoadKHSFilters() : TKHSFilters{};
  // If the query has no column of that name, the product name is taken from column 1, or from
  // column 0 when the id column is hidden.
  int nameColumn = rows.FieldIndex("nazev_prod");
  if (nameColumn < 0) nameColumn = rows.IDHidden() ? 0 : 1;
  const auto cardText = [&](const RawUTF8& key) {
    const auto it = std::find_if(cards.begin(), cards.end(), [&](const TCardRow& r) { return r.n == key; });
    return it != cards.end() ? it->t : RawUTF8();
  };

  for (int r = 1; r <= rows.RowCount(); ++r) {
    json& doc = data->Records[static_cast<size_t>(r - 1)].Document;
    doc["ectemplate"] = emergency;
    doc["nazev_prod"] = StringToUTF8Text(rows.GetString(r, nameColumn));
    doc["aou"] = request.Workplace;
    doc["faid"] = request.FirstAid;
    doc["date"] = date;
    doc["company"] = company.Name;
    doc["street"] = company.Street;
    doc["city"] = company.City;
    doc["psc"] = company.Postcode;
    doc["ic"] = company.CompanyNumber;
    doc["dic"] = company.VatNumber;
    doc["logo"] = company.Logo;
    doc["o1"] = company.Line1;
    doc["o2"] = company.Line2;
    doc["doc"] = company.Doctor;
    doc["doctel"] = company.DoctorPhone;
    doc["telh"] = company.HealthPhone;
    doc["telz"] = company.FirePhone;
    doc["telpoh"] = company.EmergencyPhone;
    doc["fce"] = company.ResponsibleFunction;
    doc["fcename"] = company.Responsible;
    doc["fcetel"] = company.ResponsiblePhone;

    TClassInfo ci;
    // The result is not tested: a row whose item isn't found still gets a record, with the company
    // block and an empty classification.
    LoadCardClassInfo(ci, items, rows.GetID(r), language, context.Text);

    int category = GetKHSCategory(request.Category, RawUTF8ArrayToJSON(ci.H), filters);
    // A computed category applies only to cards in "CZ"; in other languages the general card is
    // used unless the caller chose a category.
    if (language != "CZ" && request.Category == 0) category = 1;
    // FillCards uses this as the index of the template sheet: 0 for category 1, 1 for the rest.
    doc["template"] = category == 1 ? 0 : 1;
    doc["category"] = category;
    doc["mixture"] = ci.Substance;
    doc["p"] = CardArray(ci.P);
    doc["h"] = CardArray(ci.H);
    doc["ptext"] = CardArray(ci.PTexts);
    doc["htext"] = CardArray(ci.HTexts);
    doc["ghstext"] = ci.PictogramText;
    doc["warning"] = ci.SignalWord;
    doc["id_latky"] = ci.IdLatky;
    // CardContentSize measures the length of this text, so the composition style also affects the
    // emergency card's scale.
    doc["slozeni"] = StringToUTF8Text(ItemInfosText(ci.Components, context.ItemFormat, context.Text.FormatsFor(language)));
    doc["skupenstvi"] = ci.State;
    doc["colour"] = ci.Colour;
    doc["data"] = ci.Data;
    doc["ghsimgcount"] = static_cast<int>(ci.Pictograms.size());
    // The "img" prefix makes FillCards treat these members as pictures; the numbers run from 0 to
    // "ghsimgcount" less one.
    for (size_t i = 0; i < ci.Pictograms.size(); ++i) doc["imgghs" + std::to_string(i)] = ci.Pictograms[i];
    doc["ghsimages"] = CardArray(ci.Pictograms);
    for (auto it = poison.begin(); it != poison.end(); ++it) doc[it.key()] = it.value();
    // Without a poison-centre row for the language the four members are still written, as empty
    // texts.
    if (poison.empty())
      for (const char* k : {"tis", "tisname", "tistel1", "tistel2"}) doc[k] = "";

    doc["cardtitle"] = cardText("CT" + std::to_string(category));
    // State -1 reads "PPOB" for category 1; the other categories join the texts numbered from
    // "PPOB1".
    doc["ppgeneral"] = CardSectionText(cards, category, ci.Pictograms, "<br>", -1, "PPOB");
    if (category == 1) {
      const TTexts symbols = CardPPESymbols(cards, ci.Pictograms, request.PPE);
      doc["ppomsymbols"] = CardArray(symbols);
      doc["ppomsymbolcount"] = static_cast<int>(symbols.size());
      for (size_t i = 0; i < symbols.size(); ++i) doc["imgppom" + std::to_string(i)] = symbols[i];
      // Here "ppom" holds the protective-equipment sentence; in the branch for the other
      // categories the same member holds the first-aid texts.
      doc["ppom"] = CardPPEText(cards, ci.Pictograms, ci.State, request.PPE);
      doc["ppskin"] = CardSectionText(cards, 1, ci.Pictograms, ", ", -1, "PPK");
      doc["ppbreathe"] = CardSectionText(cards, 1, ci.Pictograms, ", ", -1, "PPN");
      doc["ppeye"] = CardSectionText(cards, 1, ci.Pictograms, ", ", -1, "PPO");
      doc["ppingest"] = CardSectionText(cards, 1, ci.Pictograms, ", ", -1, "PPP");
      doc["phav"] = CardSectionText(cards, 1, ci.Pictograms, ", ", -1, "HAV");
      doc["pliq"] = CardSectionText(cards, 1, ci.Pictograms, ", ", ci.State, "L");
    } else {
      // In these categories the raw state goes into CardKey, which knows letters for 0 to 4 only.
      const int state = ci.State;
      doc["oopp"] = CardSectionText(cards, category, ci.Pictograms, "<br>", state, "OOPP");
      doc["man"] = CardSectionText(cards, category, ci.Pictograms, "<br>", state, "MAN");
      doc["ozp"] = CardSectionText(cards, category, ci.Pictograms, "<br>", state, "OZP");
      doc["ppom"] = CardKhsFirstAidText(cards, category, ci.Pictograms, state, firstAidPrefix);
      doc["phav"] = CardSectionText(cards, category, ci.Pictograms, "<br>", state, "PHAV");
      // Written as an empty text outside categories 3 and 6, so the member exists on each card of
      // this branch.
      doc["poison"] = category == 3 || category == 6 ? cardText("POISON") : RawUTF8();
    }
  }
  return data;
}

}  // namespace ulvek
