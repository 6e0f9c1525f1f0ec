/*
 * Builds, extends and inspects TADRInfo transport records. Loading asks the server through
 * AskAdrInfo, cuts the answer into raw record texts and passes them to ADRInfoFromJSONText, which
 * ends in FillFromDocument; staying with raw text that long keeps repeated "podlimit" members
 * visible. AddADRTechnicalNames appends to names that a load has already filled, so it belongs
 * after loading and runs once per record. The mode functions read a cmr of 1 as the mark of a mode
 * that is left out, both in a record and in the local tables. No state is kept between calls.
 */
#include "hazard/TransportRecords.h"

#include <QObject>
#include <algorithm>

#include "data/base/LogDropped.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonScan.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "server/RequestBuilders.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The language the answer is asked in travels with the request's data.
std::optional<json> LanguageUpload(const RawUTF8& language) {
  // An empty language gives no upload object at all, rather than one with an empty "lang"; "EN"
  // gives {"lang":"EN"}.
  if (language.empty()) return std::nullopt;
  return json{{"lang", language}};
}

// The "result" text of "adrinfo" for the codes joined with ",". The request
// thread is registered under an owner of its own, freed afterwards.
RawUTF8 AskAdrInfo(const RawUTF8& codes, const RawUTF8& language) {
  QObject owner;
  owner.setObjectName(QStringLiteral("adrinfo"));
  return RequestAdrInfoText(&owner, codes, LanguageUpload(language));
}

// A member that may hold its document as a JSON text.
json MemberDocument(const json& doc, const char* key) {
  json value = DocGetVar(doc, key);
  // A string is parsed once more, so a nested object and the same object written as a text end up
  // as the same document.
  if (value.is_string()) value = ParseJSONOrNull(value.get<std::string>());
  return value;
}

// Returns what stands between the first opening bold tag and the next closing one: with "5 kg" set
// in bold inside a longer text, the result is "5 kg". If either tag is missing the result is
// empty. The match is exact, so upper-case tags are not found.
RawUTF8 BetweenBold(const RawUTF8& text) {
  const size_t open = text.find("<b>");
  if (open == RawUTF8::npos) return {};
  const size_t start = open + 3;
  const size_t close = text.find("</b>", start);
  return close == RawUTF8::npos ? RawUTF8() : text.substr(start, close - start);
}

// The lowest category below 10 among "category;amount" texts.
void TakeLoadLimits(TADRInfo& info, const std::vector<RawUTF8>& limits) {
  // Starting at 10 lets only lower categories win, and a category that is no number falls back to
  // 10 and loses the same way. For "3;333", "2;50 kg" and "2;20" the first sets 3, the second
  // replaces it, and the third is skipped because a tie keeps the earlier entry: the result is "2"
  // and "50 kg".
  int best = 10;
  for (const RawUTF8& limit : limits) {
    const size_t semicolon = limit.find(';');
    if (semicolon == RawUTF8::npos) continue;
    const RawUTF8 category = TrimUTF8(limit.substr(0, semicolon));
    const int64_t value = TextToInt64Def(category, 10);
    if (value >= best) continue;
    best = static_cast<int>(value);
    info.PLimitKat = category;
    info.PLimitAmmount = TrimUTF8(limit.substr(semicolon + 1));
  }
}

// Clearing comes first, so a document that is no object leaves no data of an earlier record. When
// limits is given it takes the place of the document's own "podlimit", even if it is empty.
void FillFromDocument(TADRInfo& info, const json& doc, const std::vector<RawUTF8>* limits) {
  ClearADRInfo(info);
  if (!doc.is_object() || doc.empty()) return;
  auto s = [&](const char* key) { return VariantToUTF8Text(DocGetVar(doc, key)); };
  try {
    info.id = s("id");
    info.UN = s("un");
    info.ic_n = s("ic_n");
    // Without the member the field keeps what ClearADRInfo gave it, instead of the text form of a
    // null.
    if (doc.contains("ic_nebezpeci")) info.ic_nebezpeci = s("ic_nebezpeci");
    info.ADRClass = s("a_c");
    info.DngCode = s("dangercode");
    info.KlasKod = s("kl_kod");
    info.ObSkupina = s("ob_sk");
    info.lq1 = s("lq1");
    info.lq2 = s("lq2");
    // Derived from lq2, so it has to follow that read.
    info.lq2val = BetweenBold(info.lq2);
    info.ADRName = s("t");
    info.cbz = s("cbz");
    info.Tunel = s("tunel");
    info.P_B = s("p_b");
    info.joinItems = VariantToInt64(DocGetVar(doc, "chitem")) != 0;
    info.Note = s("note");
    info.z_u = s("z_u");
    info.cmr = static_cast<int>(VariantToInt64(DocGetVar(doc, "cmr")));
    info.PLimitKat.clear();
    info.PLimitAmmount.clear();
    if (limits) {
      TakeLoadLimits(info, *limits);
    } else {
      // An array gives one text per element, any other value except null gives a single text.
      const json value = DocGetVar(doc, "podlimit");
      std::vector<RawUTF8> texts;
      if (value.is_array())
        for (const json& v : value) texts.push_back(VariantToUTF8Text(v));
      else if (!value.is_null()) texts.push_back(VariantToUTF8Text(value));
      TakeLoadLimits(info, texts);
    }
    const json iata = MemberDocument(doc, "iata");
    ReadIATA(info, iata.is_null() ? nullptr : &iata);
    const json imdg = MemberDocument(doc, "imdg");
    ReadIMDG(info, imdg.is_null() ? nullptr : &imdg);
    // Depends on the sea part, so it must stay after ReadIMDG. Only a sh of exactly "P" counts,
    // and a record without a UN number is not marked.
    info.isFish = !info.UN.empty() && info.imdg.sh == "P";
  } catch (const std::exception&) {
    // The record may be partly filled here: if the air part throws, the road fields and load
    // limits stay, while the sea part and isFish keep their cleared values. The exception ends
    // here, so a list load goes on with its next record.
    LogDroppedException("reading a transport record");
  }
}

// Two ids that are both numbers are compared by value, otherwise their stripped texts are
// compared. INT64_MIN serves as the mark for "no number". An empty id equals nothing, not even
// another empty one.
bool SameId(const RawUTF8& a, const RawUTF8& b) {
  const RawUTF8 x = StripDoubleQuotes(StripBrackets(TrimUTF8(a)));
  const RawUTF8 y = StripDoubleQuotes(StripBrackets(TrimUTF8(b)));
  if (x.empty() || y.empty()) return false;
  const int64_t nx = TextToInt64Def(x, INT64_MIN), ny = TextToInt64Def(y, INT64_MIN);
  return nx != INT64_MIN && ny != INT64_MIN ? nx == ny : x == y;
}

// An empty list on either side gives false. A caller for which an empty list means "no
// restriction" has to test that itself, as AddADRTechnicalNames does with its selected ids.
bool AnyIn(const TTexts& values, const TTexts& list) {
  return std::any_of(values.begin(), values.end(), [&](const RawUTF8& v) {
    return std::any_of(list.begin(), list.end(), [&](const RawUTF8& l) { return SameId(v, l); });
  });
}

// The hazard-class ids of the source the component is classified by.
const TTexts& ComponentClassIds(const TItemInfoRecord& c) {
  // The returned reference points into the component, so it is valid only as long as c is. Every
  // source other than 0 and 1 falls to the study dossier.
  if (c.Source == 0) return c.Dossier.cl;
  if (c.Source == 1) return c.Annex.classno;
  return c.StudyDossier.cl;
}

// ldAdr is searched by row id and ignores key; the other tables are searched by the key column. A
// missing row counts as not included, while a row whose cmr is no number counts as 0 and is
// included.
bool TableRowIncluded(LoadData table, const char* key, int64_t code) {
  auto rows = table == ldAdr ? QuietSelectByID(ldAdr, {"cmr"}, code)
                             : QuietSelect(table, {key}, "", qfTypedValues | qfLimit1, {"cmr"}, {std::to_string(code)});
  return rows && rows->RowCount() > 0 && TextToInt64Def(TrimUTF8(rows->GetU(1, "cmr")), 0) != 1;
}

}  // namespace

// Walks the top level once and steps over each value whole, so members of nested objects are not
// reported: in {"a":1,"b":{"a":2},"a":3} the name "a" gives 1 and 3. The views point into the
// caller's text, which must outlive them. Malformed text ends the walk, and the values found
// before it are still returned.
std::vector<std::string_view> JsonMemberOccurrences(std::string_view object, std::string_view name) {
  std::vector<std::string_view> found;
  size_t pos = object.find_first_not_of(" \t\r\n");
  if (pos == std::string_view::npos || object[pos] != '{') return found;
  ++pos;
  std::string key;
  for (;;) {
    pos = object.find_first_not_of(" \t\r\n", pos);
    // The closing brace, the end of the text and anything but a quoted key all end the walk here,
    // so a comma before the closing brace does no harm.
    if (pos == std::string_view::npos || object[pos] == '}' || object[pos] != '"') return found;
    const size_t keyEnd = JsonSkipValue(object, pos);
    if (keyEnd == std::string_view::npos || !JsonUnquoteInto(object.substr(pos, keyEnd - pos), key)) return found;
    pos = object.find_first_not_of(" \t\r\n", keyEnd);
    if (pos == std::string_view::npos || object[pos] != ':') return found;
    const size_t valueStart = object.find_first_not_of(" \t\r\n", pos + 1);
    if (valueStart == std::string_view::npos) return found;
    const size_t valueEnd = JsonSkipValue(object, valueStart);
    if (valueEnd == std::string_view::npos) return found;
    if (key == name) found.push_back(object.substr(valueStart, valueEnd - valueStart));
    pos = object.find_first_not_of(" \t\r\n", valueEnd);
    if (pos == std::string_view::npos || object[pos] != ',') return found;
    ++pos;
  }
}

void RemoteADRInfo(TADRInfo& info, const RawUTF8& code, const RawUTF8& language) {
  ClearADRInfo(info);
  // Tested after clearing and before the request, so a code such as "0" or "abc" costs no round
  // trip and still leaves a cleared record.
  if (TextToInt64Def(TrimUTF8(code), 0) <= 0) return;
  const RawUTF8 result = AskAdrInfo(TrimUTF8(code), language);
  // The items are views into result, which therefore has to live until the record is read. Only
  // the first record is used.
  const std::vector<std::string_view> records = JSONArrayRawItems(result);
  if (!records.empty()) ADRInfoFromJSONText(info, records.front());
}

void ADRInfoFromJSON(TADRInfo& info, const nlohmann::ordered_json& document) {
  FillFromDocument(info, document, nullptr);
}

void ADRInfoFromJSONText(TADRInfo& info, std::string_view text) {
  // The text is read twice: parsed for the ordinary members and scanned raw for "podlimit",
  // because a parsed object holds one value per name. With "podlimit" written as "3;333" and again
  // as "2;20", both reach TakeLoadLimits, which picks category 2.
  const json doc = ParseJSONOrNull(text);
  std::vector<RawUTF8> limits;
  for (std::string_view raw : JsonMemberOccurrences(text, "podlimit")) {
    // A string is unquoted, an array adds each of its items, and anything else is taken as its raw
    // text. Texts without a semicolon, such as null or a failed unquote, are passed over later by
    // TakeLoadLimits.
    if (!raw.empty() && raw.front() == '"') limits.push_back(JsonUnquote(raw).value_or(""));
    else if (!raw.empty() && raw.front() == '[')
      for (const RawUTF8& item : JSONArrayToRawUTF8Array(raw)) limits.push_back(item);
    else limits.emplace_back(raw);
  }
  FillFromDocument(info, doc, &limits);
}

// The keys are field names and differ from those of the server's answer: ADRName is written as
// "ADRName" but read from "t", and UN is read from "un". The output is therefore no input for
// ADRInfoFromJSON.
RawUTF8 ADRInfoToJSON(const TADRInfo& info) {
  json iata = {{"un", info.iata.un},         {"text", info.iata.text},
               {"qtyltd", info.iata.qtyltd}, {"lq", info.iata.lq},
               {"pkg", info.iata.pkg},       {"upsmaxqty", info.iata.upsmaxqty},
               {"cargo", info.iata.cargo},   {"cargomax", info.iata.cargomax},
               {"eq", info.iata.eq},         {"cbz", info.iata.cbz},
               {"erg", info.iata.erg},       {"ObSkupina", info.iata.ObSkupina},
               {"cmr", info.iata.cmr},       {"joinItems", info.iata.joinItems},
               {"valid", info.iata.valid}};
  json imdg = {{"un", info.imdg.un},           {"text", info.imdg.text},     {"sr", info.imdg.sr},
               {"pkgi", info.imdg.pkgi},       {"pkgs", info.imdg.pkgs},     {"ibci", info.imdg.ibci},
               {"ibco", info.imdg.ibco},       {"ems", info.imdg.ems},       {"ObSkupina", info.imdg.ObSkupina},
               {"tankimo", info.imdg.tankimo}, {"tankun", info.imdg.tankun}, {"sh", info.imdg.sh},
               {"eq", info.imdg.eq},           {"lq", info.imdg.lq},         {"sg", info.imdg.sg},
               {"cbz", info.imdg.cbz},         {"cmr", info.imdg.cmr},       {"joinItems", info.imdg.joinItems},
               {"valid", info.imdg.valid}};
  json doc = {{"id", info.id},
              {"tag", info.tag},
              {"UN", info.UN},
              {"DngCode", info.DngCode},
              {"ADRName", info.ADRName},
              {"Note", info.Note},
              {"Tunel", info.Tunel},
              {"z_u", info.z_u},
              {"ADRClass", info.ADRClass},
              {"KlasKod", info.KlasKod},
              {"P_B", info.P_B},
              {"ObSkupina", info.ObSkupina},
              {"lq1", info.lq1},
              {"lq2", info.lq2},
              {"lq2val", info.lq2val},
              {"cbz", info.cbz},
              {"cbzmain", info.cbzmain},
              {"cbzother", info.cbzother},
              {"isFish", info.isFish},
              {"joinItems", info.joinItems},
              {"iata", std::move(iata)},
              {"imdg", std::move(imdg)},
              {"cmr", info.cmr},
              {"ic_n", info.ic_n},
              {"ic_nebezpeci", info.ic_nebezpeci},
              {"PLimitKat", info.PLimitKat},
              {"PLimitAmmount", info.PLimitAmmount}};
  // texts that are not valid UTF-8 are written with replacement characters, never thrown on
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Codes 5 and 7 travel as "5,7"; duplicates are sent as given, and no codes means no request.
// Match the records to codes through FindADRInfo and not by position, since the list follows the
// answer.
void LoadADRInfos(TADRInfos& list, const std::vector<int64_t>& codes, const RawUTF8& language) {
  list.clear();
  RawUTF8 joined;
  for (int64_t code : codes) AppendSeparated(joined, std::to_string(code), ",");
  if (joined.empty()) return;
  const RawUTF8 result = AskAdrInfo(joined, language);
  for (std::string_view record : JSONArrayRawItems(result)) {
    TADRInfo info;
    ADRInfoFromJSONText(info, record);
    list.push_back(std::move(info));
  }
}

void LoadADRInfosFromText(TADRInfos& list, const RawUTF8& codes, const RawUTF8& language) {
  std::vector<int64_t> ids;
  const RawUTF8 text = TrimUTF8(codes);
  if (!text.empty() && text.front() == '[') {
    for (const RawUTF8& item : JSONArrayToRawUTF8Array(text)) {
      // Items that are no number above 0 are dropped: [5,"7",0,"x"] leaves 5 and 7.
      const int64_t id = TextToInt64Def(TrimUTF8(item), 0);
      if (id > 0) ids.push_back(id);
    }
  } else if (const int64_t id = TextToInt64Def(text, 0); id > 0) {
    ids.push_back(id);
  }
  // Also called without any id, because LoadADRInfos is what clears the list.
  LoadADRInfos(list, ids, language);
}

// Ids are compared as texts, so a record id with a blank or a leading zero does not match the row
// id.
int FindADRInfo(const TADRInfos& list, const RawUTF8& tag, int64_t rowId) {
  const RawUTF8 id = std::to_string(rowId);
  for (size_t k = 0; k < list.size(); ++k)
    if (list[k].id == id && list[k].tag == tag) return static_cast<int>(k);
  return -1;
}

// A component must pass two filters: the optional ids, and the hazard classes that the rule lists
// under info.ADRClass. When the rule, its class entry or a matching component is missing, the
// names stay as they are.
void AddADRTechnicalNames(TADRInfo& info, const TItemInfoRecords& components, const RawUTF8& ids) {
  if (!NeedsJoinItems(info)) return;
  auto rule = QuietSelect(ldInfo, {"n"}, "", qfLimit1, {"data"}, {"adrtextadd"});
  if (!rule) return;
  const json doc = ParseJSONOrNull(rule->GetU(1, "data"));
  if (!doc.is_object() || doc.empty()) return;
  auto member = doc.find(info.ADRClass);
  if (member == doc.end()) return;
  const TTexts classes = VariantToRawUTF8Array(*member);
  if (classes.empty()) return;

  TTexts selected;
  const RawUTF8 idText = TrimUTF8(ids);
  // A single id without brackets becomes a list of one. An empty selection switches the id filter
  // off.
  if (!IsJSONEmpty(idText)) selected = idText.front() == '[' ? JSONArrayToRawUTF8Array(idText) : TTexts{idText};

  RawUTF8 names;
  // Positions are kept instead of pointers, so they can also be used on the copied list below.
  std::vector<size_t> marked;
  for (size_t k = 0; k < components.size(); ++k) {
    const TItemInfoRecord& c = components[k];
    if (!selected.empty() && !AnyIn({std::to_string(c.ID)}, selected)) continue;
    if (!AnyIn(ComponentClassIds(c), classes)) continue;
    AppendSeparated(names, ItemInfoName(c), ", ");
    marked.push_back(k);
  }
  if (marked.empty()) return;
  if (info.joinItems && !names.empty()) info.ADRName = info.ADRName + " (" + names + ")";
  if (!info.iata.joinItems && !info.imdg.joinItems) return;
  // the air and sea rules want the technical names in English
  TItemInfoRecords english = components;
  RawUTF8 englishNames;
  for (size_t k : marked) {
    const RawUTF8 id = std::to_string(english[k].ID);
    // A negative result leaves the component out of the English names; otherwise it is the
    // position of the entry to take the name from.
    const int at = AddItemInfo(english, id, id, "EN", -1, english[k].NameIndex, StoredConcentrationText(english[k]));
    if (at >= 0) AppendSeparated(englishNames, ItemInfoName(english[at]), ", ");
  }
  // Without an English name the air and sea texts stay unchanged instead of gaining empty
  // parentheses. The road name has been extended by then.
  if (englishNames.empty()) return;
  if (info.iata.joinItems) info.iata.text = info.iata.text + " (" + englishNames + ")";
  if (info.imdg.joinItems) info.imdg.text = info.imdg.text + " (" + englishNames + ")";
}

// Road depends on cmr alone, while sea and air also need their valid flag. Road and air without
// sea give 1 + 4 = 5.
int GetTransportModes(const TADRInfo& info) {
  int modes = 0;
  if (info.cmr != 1) modes |= tmRoad;
  if (info.imdg.valid && info.imdg.cmr != 1) modes |= tmSea;
  if (info.iata.valid && info.iata.cmr != 1) modes |= tmAir;
  return modes;
}

int TransportModesOfADRCode(int64_t code) {
  int modes = 0;
  if (TableRowIncluded(ldAdr, "id", code)) modes |= tmRoad;
  if (TableRowIncluded(ldIMDG, "adr", code)) modes |= tmSea;
  if (TableRowIncluded(ldIATA, "adr", code)) modes |= tmAir;
  return modes;
}

// The mode is a part number and not a TTransportMode bit: sea is 1 here, while tmSea is 2. Values
// other than 0, 1 and 2 change nothing.
void ClearTransportMode(TADRInfo& info, int mode) {
  if (mode == 0) {
    // Starting from a fresh record resets whatever is not copied back, including id and tag, by
    // which FindADRInfo searches. A field added to TADRInfo is thus cleared as part of the road
    // data unless it is copied here.
    TADRInfo cleared;
    cleared.iata = info.iata;
    cleared.imdg = info.imdg;
    if (info.iata.valid || info.imdg.valid) cleared.cbz = info.cbz;
    info = std::move(cleared);
  } else if (mode == 1) {
    info.imdg = TIMDG{};
  } else if (mode == 2) {
    info.iata = TIATA{};
  }
}

bool NeedsJoinItems(const TADRInfo& info) { return info.joinItems || info.iata.joinItems || info.imdg.joinItems; }

bool AnyNeedsJoinItems(const TADRInfos& list) { return std::any_of(list.begin(), list.end(), NeedsJoinItems); }

}  // namespace ulvek
