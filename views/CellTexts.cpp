/*
 * Turns the stored value of a grid cell into the text the grid shows. GetCellText packs its
 * arguments into one TCellCall, and CellTextOf picks a rule by the column key: first the code
 * lists, then the directly formatted keys, then the functions of OtherRules; a key in none of them
 * shows its value as it is. Rules that need more than the value read other fields of the row, from
 * the loaded result or by ID. Costly texts are kept in the cache of the row list's current grid,
 * where a single space stands for an empty text. An exception in a rule is logged and leaves the
 * cell empty.
 */
#include "views/CellTexts.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <exception>
#include <unordered_map>

#include "data/base/LogDropped.h"
#include "data/numbers/DateUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/GridBinding.h"
#include "data/store/GridTextCache.h"
#include "data/store/GridTree.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "hazard/DossierGrids.h"
#include "hazard/HGHSInfo.h"
#include "hazard/HazardRecords.h"
#include "hazard/ItemInfo.h"
#include "hazard/MsdsFiles.h"
#include "hazard/ReferenceLookups.h"
#include "hazard/TransportRecords.h"
#include "server/DataKeys.h"
#include "server/DataModule.h"
#include "server/ItemAmounts.h"
#include "server/LanguageLists.h"
#include "server/UfiLookups.h"
#include "views/ListTextServices.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {


// One call of the cell text: the row, the column and the caller's context.
struct TCellCall {
  // May be null: the rules then have no loaded row, and RowFieldValue reads by ID.
  TGridNode* Node = nullptr;
  // Value, Lang and Key only refer to the caller's strings, so a TCellCall must not outlive the
  // GetCellText call that builds it.
  const RawUTF8& Value;
  const RawUTF8& Lang;
  TBasicData* Data = nullptr;
  LoadData LD = ldNone;
  const RawUTF8& Key;
  int64_t ID = 0;
  TTextContext Text;
  QString Plain;  // the value as text

  const TDataRow* Row() const { return Node ? &Node->Data : nullptr; }
  // An empty language means the current one.
  bool CurrentLanguage() const { return Lang.empty() || Lang == Text.Language; }
};

// Takes control characters, spaces, brackets and quotes off both ends in any mix: ["12"] gives 12,
// [1,2] gives 1,2 and [] gives nothing. The cast to unsigned char keeps UTF-8 bytes above 127 from
// counting as negative and being cut. The result is a view into the caller's text and lives no
// longer than it.
std::string_view TrimQuotes(std::string_view s) {
  while (!s.empty() && (static_cast<unsigned char>(s.front()) <= ' ' || s.front() == '[' || s.front() == '"'))
    s.remove_prefix(1);
  while (!s.empty() && (static_cast<unsigned char>(s.back()) <= ' ' || s.back() == ']' || s.back() == '"'))
    s.remove_suffix(1);
  return s;
}

// The integer of a value ("12", 12.0, "[12]"); 0 when it is no number.
int64_t IntOf(std::string_view text) {
  text = TrimQuotes(text);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A dot may follow the digits, so 12.0 and 12.7 both give 12. The end is compared first because
  // *end must not be read past the text. Anything else after the digits goes on to the second
  // attempt.
  if (ec == std::errc() && (end == text.data() + text.size() || *end == '.')) return v;
  double d = 0;
  const auto [end2, ec2] = std::from_chars(text.data(), text.data() + text.size(), d);
  // Catches forms such as 1e3, where the first attempt stops at the e; here the whole text must be
  // a number, so 1,2 and 12a give 0. The 9e18 limit keeps the cast inside the range of int64_t,
  // beyond which it would be undefined.
  if (ec2 == std::errc() && end2 == text.data() + text.size() && std::isfinite(d) && std::fabs(d) < 9e18)
    return static_cast<int64_t>(d);
  return 0;
}

// TrimQuotes has already emptied [] and [[]]; the comparisons are for what it leaves, such as the
// {} of [{}].
bool IsEmptyJSON(std::string_view text) {
  text = TrimQuotes(text);
  return text.empty() || text == "null" || text == "{}" || text == "[]" || text == "{" || text == "}";
}

// Without a data module both symbol settings count as on, which leaves the ghs and adr texts of
// list rows empty.
bool SettingGHSSymbol() { return DataModul ? DataModul->AppSetting.GHSSymbol : true; }
bool SettingADRSymbol() { return DataModul ? DataModul->AppSetting.ADRSymbol : true; }
int64_t SettingItemFormat() { return DataModul ? DataModul->AppSetting.ItemFormat : 0; }

// The customer's sheet address prefix and whether own sheets get web links.
void MsdsLinkSettings(RawUTF8& prefix, bool& ownLinks) {
  // Both results are set first, so each early return below leaves an empty prefix and no own
  // links.
  prefix.clear();
  ownLinks = false;
  const tState* state = AppState();
  if (!state) return;
  const json settings = state->GetSettings();
  if (!settings.is_object()) return;
  if (const json* p = FindMemberNoCase(settings, "urlprefix"); p && p->is_string()) prefix = p->get<std::string>();
  // The setting may be a boolean or a number: true and 1 switch the links on, while a string such
  // as "1" leaves them off.
  if (const json* f = FindMemberNoCase(settings, "OwnMSDSLinks"))
    ownLinks = f->is_boolean() ? f->get<bool>() : (f->is_number() && f->get<double>() != 0);
}

// The context is copied since only its language changes; the caller's own stays as it was.
QString YesText(const RawUTF8& language, const TTextContext& base) {
  TTextContext c = base;
  c.Language = base.LanguageOr(language);
  return YesNoText(json(true), c);
}
QString NoText(const RawUTF8& language, const TTextContext& base) {
  TTextContext c = base;
  c.Language = base.LanguageOr(language);
  return YesNoText(json(false), c);
}

// Reads the date in the format of the stored data and writes it in the display format. An empty
// text or one that is no valid date gives an empty cell.
QString DataDateAsShortDate(std::string_view text, const TFormatSettings& display) {
  if (text.empty()) return {};
  const std::optional<QDate> date = ParseDateText(text, MSDSDataDateFormat());
  if (!date || !date->isValid()) return {};
  return FormatDate(*date, display);
}

// --- the rules by key ---

using TRule = QString (*)(TCellCall& call);

// How CodeListText is to read a column: Multi says the value is a JSON array of codes, otherwise
// it is one code.
struct TCodeListRule {
  LoadData List;
  bool Multi;
  bool LanguageRule;  // another row language is formatted directly
};

// The map is built at the first call and kept. Its keys are views of string literals, which live
// as long as the program; a view of a temporary string would dangle. Lookups are exact, so case
// matters. Several keys may share a list, as h and p do, which is why the column key is passed on
// together with the list.
const std::unordered_map<std::string_view, TCodeListRule>& CodeListRules() {
  static const std::unordered_map<std::string_view, TCodeListRule> rules = {
      {"skupenstvi", {ldState, false, false}},
      {"pouziti", {ldUsage, false, false}},
      {"stav_pouzivani", {ldStatus, false, false}},
      {"statusl", {ldStatusL, false, false}},
      {"rep_sp", {ldReportSpec, false, false}},
      {"zpusob_skladovani", {ldStorage, true, true}},
      {"zpsk", {ldZPSK, true, true}},
      {"lzv", {ldLZV, true, false}},
      {"barva", {ldColorsMSDS, true, true}},
      {"class", {ldClass, true, false}},
      {"h", {ldGHSHP, true, false}},
      {"p", {ldGHSHP, true, false}},
      {"producer_id", {ldProducer, false, false}},
      {"supplier", {ldProducer, false, false}},
      {"pcat", {ldMSDSCategory, true, false}},
      {"wastet", {ldWaste, true, false}},
      {"wastep", {ldWaste, true, false}},
  };
  return rules;
}

// Columns formatted by FormatDataValue without the text cache. Key replaces the column key where
// the formatter is to treat the value as another column: blname is formatted as bl.
struct TDirectRule {
  LoadData List;
  const char* Key;  // nullptr: the column key
  bool WithLanguage;
};

const std::unordered_map<std::string_view, TDirectRule>& DirectRules() {
  static const std::unordered_map<std::string_view, TDirectRule> rules = {
      {"exp_limit", {ldPelNpk, nullptr, true}},
      {"expozice", {ldPelNpk, nullptr, true}},
      {"stel", {ldPelNpkEU, nullptr, true}},
      {"oel", {ldPelNpkEU, nullptr, true}},
      {"skl_trida", {ldStorageClass, nullptr, false}},
      {"blname", {ldMSDS, "bl", false}},
      {"rsp", {ldAouI, nullptr, false}},
      {"skl", {ldAouI, nullptr, false}},
      {"prmn", {ldAouI, nullptr, false}},
      {"adrpack", {ldAdrPackaging, nullptr, true}},
  };
  return rules;
}

QString AouText(TCellCall& c) {
  TAllData* all = GetAllData();
  if (c.LD == ldNone || !all || !all->GetObject(c.LD) || !IsJSONArrayText(c.Value)) return c.Plain;
  TRawUTF8Array ids;
  JSONArrayColumn(c.Value, 0, ids);
  // Empty ids go first, so an array holding nothing else gives an empty cell.
  std::erase_if(ids, [](const RawUTF8& id) { return id.empty(); });
  if (ids.empty()) return {};
  const RawUTF8 list = RawUTF8ArrayToJSONText(ids, AllItemsNumeric(ids));
  // The code list is found by a fixed distance of 50 from the row's list, so renumbering LoadData
  // on either side would silently pick another list.
  const LoadData aouList = static_cast<LoadData>(c.LD + 50);
  // With multi false the whole set of ids counts as one code: one format call and one cache entry.
  return TItemTexts::CodeListText(list, c.Key, aouList, false, c.LD, c.Lang);
}

// Serves two keys: vocc passes the cell's own value, voca the voc field of the same row.
QString WorkplaceAmounts(TCellCall& c, const RawUTF8& value) {
  return FormatItemWorkplaceAmounts(value, c.LD, "; ", {}, c.ID, c.Text.Formats);
}

QString SignalWordOfLevel(TCellCall& c);

// The signal word follows from the highest danger level alone: it is cached
// by level and language, and the texts are loaded only when it is not.
QString SignalWordText(TCellCall& c) {
  // rows repeat their statements: the word of a whole value is kept as well
  const std::string byValue = TItemTexts::CodeCacheKey(ldHGHS, "sword", c.Value, c.Text.LanguageOr(c.Lang));
  // A cached empty word comes back as one space, which the trim turns into an empty text again.
  if (auto hit = TItemTexts::CachedText(nullptr, byValue, c.LD)) return hit->trimmed();
  const QString word = SignalWordOfLevel(c);
  TItemTexts::CachedText(&word, byValue, c.LD);
  return word;
}

QString SignalWordOfLevel(TCellCall& c) {
  THGHSInfo info;
  // This first load asks for no texts, as the level needs none; level 0 has no signal word and
  // ends here.
  LoadHGHSInfo(info, c.Value, {}, false);
  const int level = GetMaxDangerLevel(info);
  if (level == 0) return {};
  // The list number in the key is ldNone here and ldHGHS for whole values, so an entry for level 2
  // cannot be taken for one of a value that reads 2.
  const std::string key = TItemTexts::CodeCacheKey(ldNone, "sword", std::to_string(level), c.Text.LanguageOr(c.Lang));
  if (auto hit = TItemTexts::CachedText(nullptr, key, c.LD)) return hit->trimmed();
  THGHSInfo texts;
  LoadHGHSInfo(texts, c.Value, c.Lang, true);
  const QString text = Utf8ToQ(GetSignalWord(texts));
  TItemTexts::CachedText(&text, key, c.LD);
  return text;
}

QString GhsText(TCellCall& c) {
  // A list row gets no text while the symbol setting is on; a call without a list gets the text
  // whatever the setting.
  if (c.LD != ldNone && SettingGHSSymbol()) return {};
  if (IsEmptyJSON(c.Value)) return {};
  THGHSInfo info;
  LoadHGHSInfo(info, c.Value, {}, false);
  return Utf8ToQ(GHSSymbolsText(info, GetItemGHS(c.LD, c.ID)));
}

// The statements come from the first source that applies: the given codes, the row's h field when
// there is a list and a data set, or else the classification itself. A given but empty set of
// codes still counts as given, so nothing is then looked up elsewhere.
QString ClassificationLines(TCellCall& c, const RawUTF8& classification, const TTexts* codes) {
  THGHSInfo info;
  LoadHGHSInfo(info, classification, {}, true);
  if (info.empty()) return {};
  TTexts statements;
  if (codes) statements = *codes;
  else if (c.LD != ldNone && c.Data)
    JSONArrayColumn(TItemTexts::RowFieldValue(c.Row(), "h", c.LD, c.ID), 0, statements);
  else statements = GetHStatements(info, 1);
  std::erase_if(statements, [](const RawUTF8& s) { return s.empty(); });
  const TTexts lines = FormatHazardSentenceGroups(info, statements, true);
  return Utf8ToQ(JoinRawUTF8Array(lines, "\n"));
}

QString ClassificationFromObject(TCellCall& c) {
  const json doc = ParseJSONOrNull(c.Value);
  if (!doc.is_object()) return {};
  RawUTF8 cl;
  // Cl may be a string that holds JSON or the JSON itself; dump turns the second form into text,
  // so both reach ClassificationLines alike.
  if (const json* v = FindMemberNoCase(doc, "Cl")) cl = v->is_string() ? v->get<std::string>() : v->dump();
  TTexts codes;
  if (const json* h = FindMemberNoCase(doc, "H")) codes = VariantToTextArray(*h);
  return ClassificationLines(c, cl, &codes);
}

// For columns that show something about the row's sheet but do not hold its id themselves: the id
// is read from the bl field, 0 when there is none.
int64_t RowSheetId(TCellCall& c) { return IntOf(TItemTexts::RowFieldValue(c.Row(), "bl", c.LD, c.ID)); }

QString SheetSummary(TCellCall& c) {
  const int64_t id = IntOf(c.Value);
  if (id < 1) return {};
  TMSDSFiles files;
  GetMSDSFiles(files, false, id);
  return MSDSFilesSummary(files, c.Lang);
}

QString SheetDate(TCellCall& c) {
  const int64_t id = IntOf(c.Value);
  if (id < 1) return {};
  TMSDSFiles files;
  GetMSDSFiles(files, false, id);
  return Utf8ToQ(GetMSDSFileDate(files, 0, c.Text.Formats));
}

QString SheetUrl(TCellCall& c) {
  const int64_t id = IntOf(c.Value);
  if (id == 0) return {};
  RawUTF8 prefix;
  bool ownLinks = false;
  MsdsLinkSettings(prefix, ownLinks);
  // Ids from FirstLocalID up are the customer's own sheets, which get a link only when the setting
  // allows it. This is decided before the files are read.
  if (id >= FirstLocalID && !ownLinks) return {};
  TMSDSFiles files;
  GetMSDSFiles(files, false, id);
  // A link needs at least one file, and the first must have type 0.
  if (files.empty() || files.front().filetyp != 0) return {};
  return Utf8ToQ(BuildMsdsUrl(prefix, id));
}

QString SheetOwnLink(TCellCall& c) {
  // Without a node there is no row to take a sheet from, so the value is shown as it came.
  if (!c.Node) return c.Plain;
  const int64_t id = RowSheetId(c);
  return id > 0 ? Utf8ToQ(GetMSDSUrl(id)) : QString();
}

QString SheetLanguages(TCellCall& c) {
  const int64_t id = RowSheetId(c);
  if (id <= 0) return {};
  const RawUTF8 lng = TItemTexts::FieldValueByID("lng", ldMSDS, id);
  // Only the outer brackets and spaces are cut; TrimQuotes would also take the outermost quotes.
  // The view points into lng, which must stay alive until the text is converted.
  std::string_view s = lng;
  while (!s.empty() && (s.front() == '[' || s.front() == ' ')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ']' || s.back() == ' ')) s.remove_suffix(1);
  return Utf8ToQ(s);
}

QString SheetExpiry(TCellCall& c) {
  // With a node the id comes from the row's bl field; without one the value itself is the id.
  const int64_t id = c.Node ? RowSheetId(c) : IntOf(c.Value);
  if (id <= 0) return c.Plain;
  return DataDateAsShortDate(TItemTexts::FieldValueByID("datum_expirace", ldMSDS, id), c.Text.Formats);
}

QString TransportFieldText(TCellCall& c) {
  TADRInfo info;
  GetADRInfo(info, RawUTF8(TrimQuotes(c.Value)));
  const std::string_view k = c.Key;
  if (k == "adr") return Utf8ToQ(info.ADRClass);
  if (k == "un") return Utf8ToQ(info.UN);
  if (k == "lq1") return Utf8ToQ(info.lq1);
  if (k == "lq2") return Utf8ToQ(info.lq2);
  if (k == "ob_sk") return Utf8ToQ(info.ObSkupina);
  if (k == "podlimit") return Utf8ToQ(info.PLimitKat);
  if (k == "clcode") return Utf8ToQ(info.KlasKod);
  // Every key not named above ends here, so a new transport key in OtherRules needs its own line
  // in this function or it will show the transport modes.
  return TransportModesText(GetTransportModes(info));  // cv
}

// The transport data of an ADR code are the same in every row: they are
// cached by code like the texts of a code list.
QString TransportText(TCellCall& c) {
  if (c.Key == "adr" && c.LD != ldNone && SettingADRSymbol()) return {};
  // no ADR code: no transport data (an empty record would still read as road transport)
  if (IntOf(c.Value) <= 0) return {};
  // The column key is part of the cache key because one ADR code gives a different text in each of
  // the eight transport columns.
  const std::string key = TItemTexts::CodeCacheKey(ldAdr, c.Key, RawUTF8(TrimQuotes(c.Value)), c.Text.Language);
  if (auto hit = TItemTexts::CachedText(nullptr, key, c.LD)) return hit->trimmed();
  const QString text = TransportFieldText(c);
  TItemTexts::CachedText(&text, key, c.LD);
  return text;
}

// Runs only for a list row with a data set; CellTextOf treats sl as a code list otherwise. The
// format setting chooses the loading mode (below 1 loads with 1, anything else with 2) and is then
// passed on unchanged for the layout.
QString CompositionText(TCellCall& c) {
  TItemInfoRecords records;
  const int64_t style = SettingItemFormat();
  LoadItemInfos(records, c.Data, style < 1 ? 1 : 2, false, c.Lang, c.ID);
  const QString text = ItemInfosText(records, static_cast<int>(style), c.Text.Formats);
  ClearItemInfos(records);
  return text;
}

// The cell says yes from one row up and stays empty otherwise; it never says no.
QString AddonText(TCellCall& c) { return AddonRowCount(c.Value) >= 1 ? YesText(c.Lang, c.Text) : QString(); }

QString TradeNames(TCellCall& c) {
  const json doc = ParseJSONOrNull(c.Value);
  if (!doc.is_array()) return {};
  QStringList parts;
  for (const json& entry : doc)
    if (entry.is_array() && entry.size() >= 2)
      parts << Utf8ToQ(VariantToUTF8Text(entry[0])) + " (" + Utf8ToQ(VariantToUTF8Text(entry[1])) + ")";
  return parts.join(", ");
}

QString NotificationHistory(TCellCall& c) {
  const json doc = ParseJSONOrNull(c.Value);
  if (!doc.is_array()) return {};
  QStringList lines;
  for (const json& entry : doc) {
    // The text uses elements 0, 1 and 3, so an entry needs at least four; shorter ones are left
    // out.
    if (!entry.is_array() || entry.size() < 4) continue;
    // Milliseconds since 1970, shown in UTC so that the text does not depend on the computer's
    // time zone. A value that is no number counts as 0, the start of 1970.
    const int64_t ms = IntOf(VariantToUTF8Text(entry[0]));
    const QString when = FormatDateTime(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()), c.Text.Formats);
    lines << when + " / " + Utf8ToQ(VariantToUTF8Text(entry[1])) + " / UFI: " + Utf8ToQ(VariantToUTF8Text(entry[3]));
  }
  return lines.join("\r\n");
}

// Compares text, not numbers: 1, "1" and [1] mean yes, while 1.0, true and an empty value mean no.
QString YesNoChoice(TCellCall& c) { return TrimQuotes(c.Value) == "1" ? YesText({}, c.Text) : NoText(c.Lang, c.Text); }

QString PcnDate(TCellCall& c) { return DataDateAsShortDate(TrimQuotes(c.Value), c.Text.Formats); }

// A TRule is a plain function pointer, so the lambdas here must capture nothing; whatever a rule
// needs has to come through the TCellCall.
const std::unordered_map<std::string_view, TRule>& OtherRules() {
  static const std::unordered_map<std::string_view, TRule> rules = {
      {"aou", AouText},
      {"vocc", [](TCellCall& c) { return WorkplaceAmounts(c, c.Value); }},
      {"voca", [](TCellCall& c) { return WorkplaceAmounts(c, TItemTexts::RowFieldValue(c.Row(), "voc", c.LD, c.ID)); }},
      {"rsp_ks", [](TCellCall& c) { return FormatPackageAmounts(c.Value, c.LD, c.Key, ", ", c.ID); }},
      {"skl_ks", [](TCellCall& c) { return FormatPackageAmounts(c.Value, c.LD, c.Key, ", ", c.ID); }},
      {"prmn_ks", [](TCellCall& c) { return FormatPackageAmounts(c.Value, c.LD, c.Key, ", ", c.ID); }},
      {"rspa", [](TCellCall& c) { return FormatAmountForWorkplace(c.Value, c.LD, "rsp", c.ID); }},
      {"skla", [](TCellCall& c) { return FormatAmountForWorkplace(c.Value, c.LD, "skl", c.ID); }},
      {"prmna", [](TCellCall& c) { return FormatAmountForWorkplace(c.Value, c.LD, "prmn", c.ID); }},
      {"urceni", [](TCellCall& c) { return TItemTexts::TranslatedChoiceText(c.Key, c.Value, "cmb", c.Lang, c.LD); }},
      {"substance", [](TCellCall& c) { return TItemTexts::TranslatedChoiceText(c.Key, c.Value, "btn", c.Lang, c.LD); }},
      {"sword", SignalWordText},
      {"ghs", GhsText},
      {"cllabel", [](TCellCall& c) { return ClassificationLines(c, c.Value, nullptr); }},
      {"cllabelhttp", ClassificationFromObject},
      {"bl", SheetSummary},
      {"datum_bl", SheetDate},
      {"url", SheetUrl},
      {"eurl", SheetOwnLink},
      {"lng", SheetLanguages},
      {"msdsdc", SheetExpiry},
      {"adr", TransportText},
      {"un", TransportText},
      {"lq1", TransportText},
      {"lq2", TransportText},
      {"ob_sk", TransportText},
      {"podlimit", TransportText},
      {"clcode", TransportText},
      {"cv", TransportText},
      {"sl", CompositionText},
      {"customfile", AddonText},
      {"addonpublic", AddonText},
      {"tn", TradeNames},
      {"phist", NotificationHistory},
      {"scenar", YesNoChoice},
      {"bkneed", YesNoChoice},
      {"pcn_date", PcnDate},
  };
  return rules;
}

QString CellTextOf(TCellCall& c) {
  // Must stand before the tables: sl is also in OtherRules, whose CompositionText needs the list
  // and the data set that are missing here.
  if (c.Key == "sl" && (c.LD == ldNone || !c.Data))
    return TItemTexts::CodeListText(c.Value, c.Key, ldEccs, true, c.LD, c.Lang);
  if (const auto it = CodeListRules().find(c.Key); it != CodeListRules().end()) {
    const TCodeListRule& r = it->second;
    // For these columns a text in another language goes straight to the formatter and past the
    // cache.
    if (r.LanguageRule && !c.CurrentLanguage()) return FormatDataValue(c.Value, c.Key, r.List, c.Lang, c.Text);
    return TItemTexts::CodeListText(c.Value, c.Key, r.List, r.Multi, c.LD, c.Lang);
  }
  if (const auto it = DirectRules().find(c.Key); it != DirectRules().end()) {
    const TDirectRule& r = it->second;
    return FormatDataValue(c.Value, r.Key ? RawUTF8(r.Key) : c.Key, r.List, r.WithLanguage ? c.Lang : RawUTF8(),
                           c.Text);
  }
  if (const auto it = OtherRules().find(c.Key); it != OtherRules().end()) return it->second(c);
  return c.Plain;
}

}  // namespace

// Has to ask the same tables as CellTextOf; a table added there but not here would make its keys
// pass for plain ones.
bool IsPlainCellKey(std::string_view key) {
  return !CodeListRules().count(key) && !DirectRules().count(key) && !OtherRules().count(key);
}

// The modes are bits, named in a fixed order: road and air together give "ADR, IATA", and 0 gives
// an empty text.
QString TransportModesText(int modes) {
  QStringList names;
  if (modes & tmRoad) names << QStringLiteral("ADR");
  if (modes & tmSea) names << QStringLiteral("IMDG");
  if (modes & tmAir) names << QStringLiteral("IATA");
  return names.join(", ");
}

QString TItemTexts::GetCellText(TGridNode* node, const RawUTF8& value, const RawUTF8& language, TBasicData* dataSet,
                                LoadData list, const RawUTF8& key, int column, int64_t rowId) {
  if (value == "null") return {};
  try {
    // The row's status is worked out along with its first column, and only while it is still 0, so
    // repainting does not query again.
    if (column == 0 && node && node->RowStatus == 0 && dataSet) node->RowStatus = RowStatus(dataSet, rowId);
    // The values are matched to the members of TCellCall by position, so the two orders must
    // change together.
    TCellCall call{node, value, language, dataSet, list, key, rowId, DesktopTextContext(), Utf8ToQ(value)};
    return CellTextOf(call);
  } catch (const std::exception& e) {
    // The error stops here: the caller gets an empty text, and the log names the column.
    LogDroppedException(std::string("cell text of ") + key + ": " + e.what());
  } catch (...) {
    LogDroppedException("cell text of " + key);
  }
  return {};
}

// Works in two ways. A multi-code value in the current language is formatted and cached whole; any
// other value is split into codes, each cached by itself and joined with commas. Without a cache
// for the row list the second way is taken and each code is formatted anew.
QString TItemTexts::CodeListText(const RawUTF8& value, const RawUTF8& key, LoadData codeList, bool multi,
                                 LoadData rowList, const RawUTF8& language) {
  const TTextContext text = DesktopTextContext();
  TGridTextCache* cache = ListCache(rowList);
  const bool currentLanguage = language.empty() || language == text.Language;
  if (multi && cache && currentLanguage) {
    // the whole value at once; rows repeat their values, so it is kept under the whole value
    const std::string cacheKey = CodeCacheKey(codeList, key, value, text.Language);
    if (std::optional<QString> hit = cache->Find(cacheKey)) return *hit == QLatin1String(" ") ? QString() : *hit;
    const QString whole = FormatDataValue(value, key, codeList, language, text);
    // An empty text is stored as one space, so that a code without a text is also found in the
    // cache and not formatted again.
    cache->Add(cacheKey, whole.isEmpty() ? QStringLiteral(" ") : whole);
    return whole;
  }
  TRawUTF8Array codes;
  if (multi) JSONArrayColumn(value, 0, codes);
  else codes.push_back(RawUTF8(TrimQuotes(value)));
  const RawUTF8 cacheLanguage = text.LanguageOr(language);
  QStringList parts;
  for (const RawUTF8& code : codes) {
    const std::string cacheKey = CodeCacheKey(codeList, key, code, cacheLanguage);
    if (cache) {
      if (std::optional<QString> hit = cache->Find(cacheKey)) {
        parts << (*hit == QLatin1String(" ") ? QString() : *hit);
        continue;
      }
    }
    // An empty code has an empty text without asking the formatter.
    const QString part = code.empty() ? QString() : FormatDataValue(code, key, codeList, language, text);
    if (cache) cache->Add(cacheKey, part.isEmpty() ? QStringLiteral(" ") : part);
    parts << part;
  }
  return parts.join(", ");
}

// Two uses in one: with a text it stores and returns it, with nullptr it looks the key up. The
// result of a lookup may be the single space that stands for an empty text, so callers have to
// turn it back. A row list without a cache gives nullopt both times, and callers then work the
// text out themselves.
std::optional<QString> TItemTexts::CachedText(const QString* text, const std::string& cacheKey, LoadData rowList) {
  TGridTextCache* cache = ListCache(rowList);
  if (!cache) return std::nullopt;
  if (text) {
    cache->Add(cacheKey, text->isEmpty() ? QStringLiteral(" ") : *text);
    return *text;
  }
  return cache->Find(cacheKey);
}

QString TItemTexts::TranslatedChoiceText(const RawUTF8& key, const RawUTF8& value, const char* prefix,
                                         const RawUTF8& language, LoadData rowList) {
  const TTextContext text = DesktopTextContext();
  const std::string cacheKey = CodeCacheKey(ldTranslator, std::string(prefix) + "_" + key, RawUTF8(TrimQuotes(value)),
                                            text.LanguageOr(language));
  if (auto hit = CachedText(nullptr, cacheKey, rowList)) return *hit == QLatin1String(" ") ? QString() : *hit;
  // The value is the index of an item under "v" in the translator's entry: urceni with prefix cmb
  // and value 2 takes item 2 of cmb_urceni. A value that is no number reads as 0 and takes the
  // first item.
  const int64_t index = IntOf(value);
  QString result;
  // A negative index gives an empty text; cast to size_t it would become a huge one.
  if (index >= 0) {
    const json entry = TranslatorEntry(std::string(prefix) + "_" + key, language);
    result = Utf8ToQ(TranslatorItem(entry, "v", static_cast<size_t>(index)));
  }
  CachedText(&result, cacheKey, rowList);
  return result;
}

RawUTF8 TItemTexts::RowFieldValue(const TDataRow* row, const RawUTF8& fieldKey, LoadData list, int64_t rowId) {
  // Without a list there is nothing to read; "0" is what IntOf takes for no id.
  if (list == ldNone) return "0";
  // Rows of a result count from 1. The loaded row is preferred as it costs no query; a row out of
  // range or a result without the field falls through to reading by ID.
  if (row && row->Result && row->Row >= 1 && row->Row <= row->Result->RowCount()) {
    const int col = row->Result->FieldIndex(fieldKey);
    if (col >= 0) return RawUTF8(row->Result->GetU(row->Row, col));
  }
  return FieldValueByID(fieldKey, list, rowId);
}

RawUTF8 TItemTexts::FieldValueByID(const RawUTF8& fieldKey, LoadData list, int64_t rowId) {
  if (list == ldNone) return "0";
  // The name goes into a query as a column, so one that IsSafeSQLName refuses gives an empty value
  // and nothing is read.
  if (!IsSafeSQLName(fieldKey)) return {};
  TAllData* all = GetAllData();
  // The shared pointer keeps the data set alive until the read is done.
  std::shared_ptr<TBasicData> ds = all ? all->GetShared(list) : nullptr;
  if (!ds) return {};
  try {
    auto rows = ds->SelectByID({fieldKey}, 0, rowId);
    if (!rows || rows->RowCount() < 1) return {};
    const int col = rows->FieldIndex(fieldKey);
    // If the result does not know the field's name, its first column is used, the only one that
    // was asked for.
    return RawUTF8(rows->GetU(1, col >= 0 ? col : 0));
  } catch (const std::exception& e) {
    LogDroppedException(std::string("reading ") + fieldKey + ": " + e.what());
  }
  return {};
}

uint8_t TItemTexts::RowStatus(TBasicData* dataSet, int64_t rowId) {
  // This bit is set from the start, also when the read fails or finds no row, so the status is no
  // longer 0 and GetCellText does not ask again for this node.
  uint8_t bits = rsComputed;
  if (!dataSet) return bits;
  try {
    // One read for all three marks. A row with bl 12, customfile [] and mark 1 gets rsSafetySheet
    // and rsMarked but not rsOwnFile.
    auto rows = dataSet->SelectByID({"bl", "customfile", "mark"}, 0, rowId);
    if (rows && rows->RowCount() >= 1) {
      if (IntOf(rows->GetU(1, "bl")) > 0) bits |= rsSafetySheet;
      if (!IsEmptyJSON(rows->GetU(1, "customfile"))) bits |= rsOwnFile;
      if (IntOf(rows->GetU(1, "mark")) > 0) bits |= rsMarked;
    }
  } catch (const std::exception& e) {
    LogDroppedException(std::string("row status: ") + e.what());
  }
  return bits;
}

// The cache belongs to the grid that currently shows the list, not to the caller. Null means no
// caching: for ldNone and ldtable49, for a list that is not loaded and for one without a grid.
TGridTextCache* TItemTexts::ListCache(LoadData rowList) {
  if (rowList == ldNone || rowList == ldtable49) return nullptr;
  TAllData* all = GetAllData();
  TBasicData* ds = all ? all->GetObject(rowList) : nullptr;
  IGridBinding* grid = ds ? ds->CurrentGrid() : nullptr;
  return grid ? grid->Cache() : nullptr;
}

std::string TItemTexts::CodeCacheKey(LoadData codeList, const RawUTF8& key, const RawUTF8& code,
                                     const RawUTF8& language) {
  std::string k;
  k.reserve(key.size() + code.size() + language.size() + 8);
  k += std::to_string(static_cast<int>(codeList));
  // The separator keeps the parts apart; without it key "a" with code "bc" and key "ab" with code
  // "c" would share an entry.
  k += '\x1f';
  k += key;
  k += '\x1f';
  k += code;
  k += '\x1f';
  k += language;
  return k;
}

// Gives other units the same reading of ids as the rules here: [12] is 12, and a value that is no
// number is 0.
int64_t StoredIdOf(std::string_view value) { return IntOf(value); }

}  // namespace ulvek
