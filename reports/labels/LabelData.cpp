/*
 * Gathers the contents of one item's label: companies, statements, pictograms, quantity, size,
 * composition and the texts of a language. LoadFromItem reads the item's record, fills the parts
 * that do not depend on the language and ends with SetLanguage, which replaces texts in place by
 * matching statement codes. The composition text is derived and is rebuilt when the components
 * change. SaveToJSON and LoadFromJSON carry the edited values, with companies reduced to ids that
 * are looked up again. The free functions load companies, size rules and language texts for the
 * label class.
 */
#include "reports/labels/LabelData.h"

#include <cmath>
#include <exception>

#include "data/numbers/FormatSettings.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/GHSInfoRoutines.h"
#include "hazard/HPSentenceCodes.h"
#include "hazard/ReferenceLookups.h"
#include "hazard/WizardAnswers.h"
#include "platform/Rounding.h"
#include "server/DataModule.h"
#include "server/LanguageLists.h"
#include "server/ServerRequests.h"

namespace ulvek {

namespace {

using ojson = nlohmann::ordered_json;

bool HasSubText(const RawUTF8& text, const RawUTF8& part) { return text.find(part) != RawUTF8::npos; }

int FindSentenceCode(const THPSentences& list, const RawUTF8& code) { return FindHPSentenceByCode(list, code, true); }

RawUTF8 LabelDocText(const ojson& doc, const char* key) { return VariantToUTF8Text(DocGetVar(doc, key)); }

// "[1]" and "1" alike.
RawUTF8 UnbracketedItemText(const ojson& doc, const char* key) { return StripBrackets(LabelDocText(doc, key)); }

// Reads the P and D lists of a saved label. Anything but an array gives an empty list, and rows
// that are not objects are dropped.
THPSentences LabelSentencesFromJSON(const ojson& value) {
  THPSentences list;
  if (!value.is_array()) return list;
  for (const ojson& row : value) {
    if (!row.is_object()) continue;
    THPSentence s;
    s.id = VariantToInt64(DocGetVar(row, "id"));
    s.n = LabelDocText(row, "n");
    s.t = LabelDocText(row, "t");
    s.v = VariantToBool(DocGetVar(row, "v"));
    s.e = VariantToBool(DocGetVar(row, "e"));
    list.push_back(std::move(s));
  }
  return list;
}

}  // namespace

TLabelSetup DefaultLabelSetup() { return TLabelSetup{}; }

// Before the data module exists the built-in defaults apply.
TLabelSetup ProgramLabelSetup() { return DataModul ? DataModul->AppSetting.LabelSetting : DefaultLabelSetup(); }

RawUTF8 LabelProgramLanguage() {
  tState* state = GetState();
  return state ? state->GetLanguage() : RawUTF8("CZ");
}

int IndexOfLDLabel(const TLDLabelData& texts, const RawUTF8& language) {
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i].Lang == language) return static_cast<int>(i);
  return -1;
}

// Returns true only when an entry was added. False means either that the language was there
// already or that it has no texts, so SetLanguage looks the language up again instead of using the
// result.
bool EnsureLDLabel(TLDLabelData& texts, const RawUTF8& language) {
  // An empty language and the current one both lead to the program language, so one language is
  // not stored under two names.
  const RawUTF8 lang = language.empty() || IsCurrentLanguage(language) ? LabelProgramLanguage() : language;
  if (IndexOfLDLabel(texts, lang) >= 0) return false;
  TLDLabel entry;
  entry.Lang = lang;
  if (auto rows = QuietSelectInLanguage(ldLabel, {}, 0, {"data"}, {}, lang)) {
    for (int r = 1; r <= rows->RowCount(); ++r) {
      const ojson doc = ParseJSONOrNull(rows->GetU(r, "data"));
      if (!doc.is_object()) continue;
      const RawUTF8 typ = LabelDocText(doc, "typ");
      // The texts are keyed by their type; a later row of the same type replaces the earlier one.
      if (!typ.empty()) entry.Data[typ] = LabelDocText(doc, "t");
    }
  }
  // a language without any label row has no texts: SetLanguage refuses it
  if (entry.Data.empty()) return false;
  if (auto rows = QuietSelect(ldTIS, {"lng"}, "", 0, {"data"}, {lang}))
    entry.TIS = LabelDocText(ParseJSONOrNull(rows->GetU(1, "data")), "t");
  texts.push_back(std::move(entry));
  return true;
}

// The limits belong to the lower category: 3 gives 0, 4 and 50 give 1, 51 and 500 give 2, and 501
// gives 3. A negative quantity becomes a huge unsigned number and lands in 3.
int LabelQuantityCategory(int64_t quantity) {
  const uint64_t q = static_cast<uint64_t>(quantity);
  if (q < 4) return 0;
  if (q <= 50) return 1;
  if (q <= 500) return 2;
  return 3;
}

void LabelSizeCategory(TLabelSize& size, int64_t quantity) { LoadLabelRules(size, LabelQuantityCategory(quantity)); }

// Category 2 loads the rules named "ETKR2" and uses the first of them. The type and the category
// are set even when no rule is found.
void LoadLabelRules(TLabelSize& size, int category) {
  size.Typ = "ETKR" + std::to_string(category);
  size.etkSize = category;
  TLLRules rules;
  LoadLLRules(rules, size.Typ, {}, -1, false);
  if (rules.empty()) return;  // without a size rule the size keeps what it had
  const TLLRule& rule = rules.front();
  // A missing or unreadable number becomes -1.
  auto number = [](const RawUTF8& text) { return static_cast<int>(TextToInt64Def(TrimUTF8(text), -1)); };
  size.imgsize = number(rule.p1);
  size.height = number(rule.p2);
  size.width = number(rule.p3);
  // The diagonal of a square picture: a side of 20 gives 2 * 400 = 800, whose root 28.28 is
  // rounded to 28. The product is formed in 64 bits so that a large side does not overflow.
  const int64_t square = 2 * static_cast<int64_t>(size.imgsize) * size.imgsize;
  size.isdiagonal = static_cast<int>(RoundHalfEven(std::sqrt(static_cast<double>(square))));
  const ojson fonts = ParseJSONOrNull(rule.p4);
  // a list of fewer than four items would leave a font half set: keep the old ones
  if (fonts.is_array() && fonts.size() >= 4) {
    // The list holds name and size of the header font, then name and size of the text font.
    size.Headerfont.name = VariantToUTF8Text(fonts[0]);
    size.Headerfont.Size = static_cast<int>(TextToInt64Def(VariantToUTF8Text(fonts[1]), -1));
    size.TextFont.name = VariantToUTF8Text(fonts[2]);
    size.TextFont.Size = static_cast<int>(TextToInt64Def(VariantToUTF8Text(fonts[3]), -1));
  }
}

// The company is emptied first and its ID is set only after a readable row was found, so callers
// can take a positive ID as proof of success.
void LoadLabelCompany(TlabelCompany& company, int64_t id) {
  company = TlabelCompany{};
  if (id <= 0) return;
  auto rows = QuietSelectByID(ldDistributor, {"data"}, id);
  if (!rows || !rows->HasRows()) return;
  const ojson doc = ParseJSONOrNull(rows->GetU(1, "data"));
  if (!doc.is_object()) return;
  company.ID = id;
  company.Name = LabelDocText(doc, "n");
  company.Street = LabelDocText(doc, "street");
  company.City = LabelDocText(doc, "city");
  company.PSC = LabelDocText(doc, "psc");
  company.Stat = LabelDocText(doc, "stat");
  company.IC = LabelDocText(doc, "ic");
  company.DIC = LabelDocText(doc, "dic");
  company.Tel = LabelDocText(doc, "tel");
  company.email = LabelDocText(doc, "email");
  company.web = LabelDocText(doc, "web");
  company.info = LabelDocText(doc, "info");
  company.typ = static_cast<int>(VariantToInt64(DocGetVar(doc, "dtyp")));
}

void LoadItemCompany(TlabelCompany& company, const ojson& item) {
  company = TlabelCompany{};
  if (!item.is_object()) return;
  // the producer first; the supplier when the item names no producer
  const std::pair<const char*, int> references[] = {{"producer_id", 0}, {"producer", 0}, {"supplier", 3}};
  for (const auto& [key, kind] : references) {
    // The reference may be stored plain, in brackets or in quotes: ["12"] loses its brackets, then
    // its quotes, and gives 12. Unreadable text gives 0 and the next reference is tried.
    const int64_t id = TextToInt64Def(TrimUTF8(StripDoubleQuotes(StripBrackets(TrimUTF8(LabelDocText(item, key))))), 0);
    if (id <= 0) continue;
    auto rows = QuietSelectByID(ldProducer, {"data"}, id);
    if (!rows || !rows->HasRows()) continue;
    const ojson doc = ParseJSONOrNull(rows->GetU(1, "data"));
    if (!doc.is_object()) continue;
    // the first of the keys the row holds
    auto text = [&doc](std::initializer_list<const char*> keys) {
      for (const char* k : keys)
        if (const RawUTF8 v = TrimUTF8(VariantToUTF8Text(DocGetVar(doc, k))); !v.empty() && v != "null") return v;
      return RawUTF8();
    };
    company.Name = text({"vyrobce"});
    // A row without a name does not count. Only the empty name has been written up to here, so
    // nothing of this row is left for the next try.
    if (company.Name.empty()) continue;
    company.ID = id;
    company.typ = kind;
    company.Street = text({"ulice"});
    company.City = text({"mesto"});
    company.PSC = text({"psc"});
    company.Stat = text({"stat"});
    company.IC = text({"ic", "ico"});
    company.DIC = text({"dic"});
    company.Tel = text({"tel1", "tel", "mobil"});
    company.email = text({"mail1", "email"});
    company.web = text({"web"});
    // Marks that the ID belongs to the producer table and not to the distributor table that
    // LoadLabelCompany reads.
    company.FromItem = true;
    return;
  }
}

// An id from the producer table would name another company, or none, in the distributor table.
// With 0 stored instead, SetProducerID finds the company again through the item's record.
int64_t LabelCompanyRef(const TlabelCompany& company) { return company.FromItem ? 0 : company.ID; }

ojson LabelFontToJSON(const TLabelFont& font) { return {{"name", font.name}, {"Size", font.Size}}; }

ojson LabelSizeToJSON(const TLabelSize& size) {
  return {{"Headerfont", LabelFontToJSON(size.Headerfont)},
          {"TextFont", LabelFontToJSON(size.TextFont)},
          {"Typ", size.Typ},
          {"etkSize", size.etkSize},
          {"width", size.width},
          {"height", size.height},
          {"imgsize", size.imgsize},
          {"isdiagonal", size.isdiagonal}};
}

ojson LabelCompanyToJSON(const TlabelCompany& c) {
  return {{"ID", c.ID},     {"typ", c.typ}, {"Name", c.Name}, {"Street", c.Street}, {"City", c.City},
          {"PSC", c.PSC},   {"Stat", c.Stat}, {"IC", c.IC},   {"DIC", c.DIC},       {"Tel", c.Tel},
          {"web", c.web},   {"email", c.email}, {"info", c.info}, {"Logo", c.Logo}};
}

// --- TLabelData ---

TLabelData::TLabelData(QObject* owner) : QObject(owner) {}

TLabelData::TLabelData(QObject* owner, int64_t itemId, TBasicData* itemData, TMessageTargetPtr window)
    : QObject(owner), Window(std::move(window)), ItemData(itemData) {
  Setting = ProgramLabelSetup();
  // Empty stands for the program language; SetLanguage, at the end of LoadFromItem, puts in the
  // real code when texts for it exist.
  Language.clear();
  LoadFromItem(itemId);
}

TLabelData* TLabelData::CreateCopy(QObject* owner, bool active, const TLabelData& source) {
  // A Qt parent deletes its children, so the copy goes with its owner; without an owner the caller
  // has to delete it.
  auto* label = new TLabelData(owner);
  label->Window = source.Window;
  label->ItemData = source.ItemData;
  label->Setting = source.Setting;
  label->Language = source.Language;
  label->ItemRecord = source.ItemRecord;
  label->ID = source.ID;
  label->Contains = source.Contains;
  label->VolumeLabel = source.VolumeLabel;
  label->Volume = source.Volume;
  label->VolumeValue = source.VolumeValue;
  // The producer is looked up again and not copied. This needs Setting and ItemRecord to be in
  // place already, since the lookup falls back to the record and takes the logo choice from the
  // settings.
  label->SetProducerID(LabelCompanyRef(source.Producer));
  label->SetDistributorID(LabelCompanyRef(source.Distributor));
  label->IsGas = source.IsGas;
  label->IsLatka = source.IsLatka;
  label->Professional = source.Professional;
  label->GHS = source.GHS;
  label->Note = source.Note;
  label->ADR = source.ADR;
  label->HazardInfo = source.HazardInfo;
  label->H = source.H;
  label->P = source.P;
  label->D = source.D;
  label->LabelTexts = source.LabelTexts;
  label->LabelSize = source.LabelSize;
  label->euhCodes_ = source.euhCodes_;
  label->ProductCode = LabelDocText(label->ItemRecord, "prod_id");
  label->Name = LabelDocText(label->ItemRecord, "nazev_prod");
  label->Active = active;
  return label;
}

RawUTF8 TLabelData::ItemText(const char* key) const { return LabelDocText(ItemRecord, key); }

void TLabelData::ReadItemFlags() {
  IsLatka = UnbracketedItemText(ItemRecord, "substance") == "1";
  const RawUTF8 use = UnbracketedItemText(ItemRecord, "urceni");
  // "1", "3", "4" and "5" mean not professional; any other value, an empty one included, sets the
  // flag. A bracketed "[1]" counts as "1".
  Professional = use != "1" && use != "3" && use != "4" && use != "5";
  IsGas = UnbracketedItemText(ItemRecord, "skupenstvi") == "3";
}

// The order matters: the record comes before the statements, the volume before the size category,
// and the language last because it rewrites texts of lists filled earlier.
void TLabelData::LoadFromItem(int64_t itemId) {
  ID = itemId;
  if (Setting.p == 1) SetProducerID(Setting.pd);
  if (Setting.d == 1) SetDistributorID(Setting.dd);
  ItemRecord = ojson();
  if (ItemData) {
    try {
      if (auto rows = ItemData->SelectByID({"data"}, 0, itemId); rows && rows->HasRows())
        ItemRecord = ParseJSONOrNull(rows->GetU(1, "data"));
    } catch (const std::exception&) {
      // A failed read leaves an empty record, and the label is still filled with what the settings
      // and rules provide.
      ItemRecord = ojson();
    }
  }
  euhCodes_.clear();
  // a label names its supplier: without a company of the settings the item's own
  if (Producer.ID <= 0) SetProducerID(0);
  if (ItemRecord.is_object() && !ItemRecord.empty()) {
    // 3.1 transport
    ClearADRInfo(ADR);
    // "0" means no transport entry, just as an empty text does.
    const RawUTF8 adr = ItemText("adr");
    if (!adr.empty() && adr != "0") GetADRInfo(ADR, adr);
    // 3.2 - 3.4 statements: the EUH codes go to the additional statements
    TTexts hCodes = VariantToTextArray(DocGetVar(ItemRecord, "H"));
    P = GetSentenceTexts(ItemText("P"), Language, true);
    // All precautionary statements start as shown; v is the member that holds the shown state in D
    // too.
    for (THPSentence& s : P) s.v = true;
    // Going backwards, an erase does not move entries still to be visited, and inserting at the
    // front keeps the order. H315, EUH066, H319, EUH208 leaves H315, H319 here and EUH066, EUH208
    // in euhCodes_.
    for (int i = static_cast<int>(hCodes.size()) - 1; i >= 0; --i)
      if (HasSubText(hCodes[i], "EUH")) {
        euhCodes_.insert(euhCodes_.begin(), hCodes[i]);
        hCodes.erase(hCodes.begin() + i);
      }
    LoadHPSentencesByCodes(H, hCodes, {});
    // 3.5 pictograms
    ClearHGHSInfo(HazardInfo);
    LoadHGHSInfo(HazardInfo, ItemText("class"), {}, true);
    GHS = GetGHSSymbols(HazardInfo, GetItemGHS(DocGetVar(ItemRecord, "ghs")));
  }
  // 4.
  ProductCode = ItemText("prod_id");
  Name = ItemText("nazev_prod");
  Sarze = ItemText("Sarze");
  UFI = ItemText("reg_no");
  ReadItemFlags();
  // 5.
  SetVolume(ItemText("baleni") + " " + ItemText("jn"));
  LabelSizeCategory(LabelSize, VolumeValue);
  // 6. additional statements: the gas rules, then the general ones
  D.clear();
  TLLRules rules;
  if (IsGas) {
    LoadLLRules(rules, "ETKA1", Language, -1, false);
    LoadLLRules(rules, "ETKA2", Language, -1, true);
    // For a gas these statements all start as shown, unlike the general ones below.
    for (const TLLRule& r : rules) D.push_back({0, r.typ + r.p3, r.t, true, false});
  }
  LoadLLRules(rules, "ETK", Language, 3, false);
  for (const TLLRule& r : rules) {
    // A general statement starts as shown only if its text contains one of the item's EUH codes;
    // the others stay in the list, not shown.
    bool shown = false;
    for (const RawUTF8& euh : euhCodes_) shown = shown || HasSubText(r.t, euh);
    // The code is the rule type followed by p3. SetLanguage builds the same code to find the entry
    // again, so both places must change together.
    D.push_back({0, r.typ + r.p3, r.t, shown, false});
  }
  // 7.
  Active = true;
  SetLanguage(Language);
  if (IsLatka) Setting.clp = 0;
}

// The pointer leads into the LabelTexts vector and must not be kept across EnsureLDLabel, which
// may add an entry and move the others.
const TLDLabel* TLabelData::Texts() const {
  const int k = IndexOfLDLabel(LabelTexts, Language);
  return k < 0 ? nullptr : &LabelTexts[static_cast<size_t>(k)];
}

// The key is matched without regard to case. A missing text gives the word "null" unless the
// caller asks for an empty text.
RawUTF8 TLabelData::LabelText(const RawUTF8& key, bool emptyWhenMissing) const {
  const TLDLabel* texts = Texts();
  const ojson* v = texts ? FindMemberNoCase(texts->Data, key) : nullptr;
  if (!v) return emptyWhenMissing ? RawUTF8() : RawUTF8("null");
  return VariantToUTF8Text(*v);
}

// Switches the label's texts to a language. Without label texts for it nothing but the result
// tells of the try. A false from the statement steps further down is different: by then the
// language, the composition and the additional statements have already changed.
bool TLabelData::SetLanguage(const RawUTF8& language) {
  const RawUTF8 lang = language.empty() ? LabelProgramLanguage() : language;
  EnsureLDLabel(LabelTexts, lang);
  if (IndexOfLDLabel(LabelTexts, lang) < 0) return false;  // the label stays as it was
  Language = lang;
  // 3. composition in the label language when the language carries its own texts
  const RawUTF8 itemsLanguage = LanguageFlagSet(Language, "label") ? Language : RawUTF8("EN");
  // The components are read anew from the item's record, so a dossier set through
  // SetComponentDossier is gone after a change of language.
  Components.clear();
  const RawUTF8 items = ItemText("Items");
  if (!items.empty()) ItemInfosFromJSON(Components, items, 3, false, itemsLanguage);
  RebuildComposition();
  // 4.
  VolumeLabel = LabelText("OTYP", true);
  Contains = LabelText("ETK_OBS", true);
  // 5. - 6. additional statements
  if (const TLDLabel* texts = Texts())
    for (auto it = texts->Data.begin(); it != texts->Data.end(); ++it)
      if (HasSubText(it.key(), "ETKA"))
        if (const int k = FindSentenceCode(D, it.key()); k >= 0) D[static_cast<size_t>(k)].t = VariantToUTF8Text(*it);
  TLLRules rules;
  // Only the texts of entries already in D are replaced. None are added or removed, so the choice
  // of shown statements survives a change of language.
  LoadLLRules(rules, "ETK", Language, 3, false);
  for (const TLLRule& r : rules)
    if (const int k = FindSentenceCode(D, r.typ + r.p3); k >= 0) D[static_cast<size_t>(k)].t = r.t;
  // 7. hazard statements with the components that carry them
  bool result = true;
  if (!H.empty()) {
    THGHSInfo info;
    TTexts codes;
    for (const THPSentence& s : H) codes.push_back(s.n);
    LoadHGHSInfo(info, RawUTF8ArrayToJSONText(codes, false), Language, true);
    // The components must be added before the texts are taken below, since the statement texts
    // come from these records.
    AddComponentsToHGHSInfo(info, Components);
    bool found = false;
    for (THPSentence& s : H)
      for (const THGHSInfoRecord& r : info)
        if (r.h == s.n) {
          s.t = GHSInfoText(r);
          found = true;
          break;
        }
    // One matching statement is enough for success, and statements without a match keep their old
    // text. With no match at all the precautionary texts are left untouched.
    result = found;
  }
  // 8. precautionary statements
  if (result && !P.empty()) {
    // The texts come from the item's own codes, while P may have been replaced by a saved label,
    // so they are matched by code and not by position.
    const THPSentences texts = GetSentenceTexts(ItemText("P"), Language, true);
    bool matched = false;
    for (const THPSentence& t : texts)
      if (const int k = FindSentenceCode(P, t.n); k >= 0) {
        P[static_cast<size_t>(k)].t = t.t;
        matched = true;
      }
    result = matched;
  }
  return result;
}

// An id of 0, or one without a row, falls back to the company named in the item's record, so
// ItemRecord should be loaded before.
void TLabelData::SetProducerID(int64_t id) {
  LoadLabelCompany(Producer, id);
  if (Producer.ID <= 0) LoadItemCompany(Producer, ItemRecord);
  // the logos belong to the label companies
  Producer.Logo = Setting.pl == 1 && !Producer.FromItem;
}

// Unlike the producer there is no fallback to the item: an id without a row leaves an empty
// company.
void TLabelData::SetDistributorID(int64_t id) {
  LoadLabelCompany(Distributor, id);
  Distributor.Logo = Setting.dl == 1;
}

// Splits a quantity such as "2,5 kg" into the unit "kg" and the number 2.5, then stores the amount
// in the base unit as a whole number. Empty text counts as 0.
void TLabelData::SetVolume(const RawUTF8& text) {
  const RawUTF8 previous = Volume;
  try {
    Volume = text;
    const RawUTF8 unit = TrimUTF8(StripNumberChars(text));
    RawUTF8 number = text;
    if (!unit.empty())
      if (const size_t at = number.find(unit); at != RawUTF8::npos) number.erase(at, unit.size());
    number = TrimUTF8(number);
    double value = 0;
    if (!number.empty()) {
      bool ok = false;
      // QString reads numbers with a decimal point whatever the locale, so a comma is turned into
      // one first.
      value = QString::fromUtf8(number.c_str()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
      // The text forms of infinity and not-a-number would pass as numbers, hence the second test.
      // The throw ends in the handler below, which restores Volume; VolumeValue is written last
      // and so still fits it.
      if (!ok || !std::isfinite(value)) throw std::invalid_argument("quantity");
    }
    VolumeValue = RoundHalfEven(QuantityToBaseUnit(unit, value));
  } catch (const std::exception&) {
    Volume = previous;  // an unreadable quantity keeps the last one
  }
}

// With clp at 0 every component is shown. Otherwise a substance shows none, and a mixture shows
// those that need to be named by the CLP check.
bool TLabelData::ComponentShown(const TItemInfoRecord& component) const {
  if (Setting.clp == 0) return true;
  if (IsLatka) return false;
  return NeedsClpLabelText(component, parent(), Window);
}

RawUTF8 TLabelData::ComponentText(const TItemInfoRecord& component) const {
  const RawUTF8 name = ItemInfoName(component);
  const RawUTF8 identifier =
      SubstanceIdentifierText(component.CASNumber, component.ECNumber, component.IndexNumber);
  // The upper concentration is rounded to two decimals before formatting, with halves going to the
  // even digit: 0.125 gives 12.5, then 12, so 0.12, while 0.375 gives 0.38.
  const double rounded = RoundHalfEven(component.ConcTo * 100.0) / 100.0;
  const RawUTF8 concentration = FormatFixed(2, rounded, LocalFormatSettings()).trimmed().toStdString();
  // The patterns "%, %, %%%" and "% (%), %%%": once the three values are
  // used the rest after the next "%" is copied, which leaves one "%".
  switch (Setting.slformat) {
    case 0: return FormatText("%, %, %", {name, identifier, concentration}) + "%";
    case 1: return FormatText("% (%), %", {name, identifier, concentration}) + "%";
    // This format and the default one leave the concentration out.
    case 2: return FormatText("%, %", {name, identifier});
    default: return FormatText("% (%)", {name, identifier});
  }
}

// Replaces the whole text, so a composition read by LoadFromJSON is lost when this runs
// afterwards.
void TLabelData::RebuildComposition() {
  RawUTF8 text;
  for (const TItemInfoRecord& c : Components)
    if (ComponentShown(c)) AppendSeparated(text, ComponentText(c), ", ");
  Slozeni = text;
}

// Changes the first component with this row id and returns false if there is none. The composition
// is rebuilt because the changed component is judged anew by ComponentShown.
bool TLabelData::SetComponentDossier(const RawUTF8& dossier, const RawUTF8& study, int64_t rowId,
                                     int64_t substanceId) {
  bool found = false;
  for (TItemInfoRecord& c : Components)
    if (c.ID == rowId) {
      ParseDossierJSON(c.StudyDossier, dossier, study, substanceId);
      found = true;
      break;
    }
  if (found) RebuildComposition();
  return found;
}

RawUTF8 TLabelData::SaveToJSON() const {
  ojson doc = ojson::object();
  // Empty texts are not written, and LoadFromJSON leaves a field without a key as it is.
  auto text = [&doc](const char* key, const RawUTF8& value) {
    if (!value.empty()) doc[key] = value;
  };
  doc["ID"] = ID;
  // A company taken from the item is written as 0, see LabelCompanyRef.
  doc["DistributorID"] = LabelCompanyRef(Distributor);
  doc["ProducerID"] = LabelCompanyRef(Producer);
  text("Name", Name);
  text("Language", Language);
  doc["GHS"] = GHS;
  // The hazard statements H are not written; they come from the item's record through
  // LoadFromItem.
  doc["P"] = SentencesToJSON(P);
  doc["D"] = SentencesToJSON(D);
  text("Volume", Volume);
  text("Slozeni", Slozeni);
  text("Note", Note);
  text("Sarze", Sarze);
  text("UFI", UFI);
  doc["Professional"] = Professional;
  doc["IsLatka"] = IsLatka;
  text("Contains", Contains);
  text("VolumeLabel", VolumeLabel);
  doc["LabelSize"] = LabelSizeToJSON(LabelSize);
  return doc.dump();
}

bool TLabelData::LoadFromJSON(const RawUTF8& text) {
  // The label counts as active again only after the last key was read. An error midway leaves it
  // inactive, with the fields read so far already changed.
  Active = false;
  try {
    const ojson doc = ParseJson<ojson>(text);
    if (!doc.is_object()) return false;
    // Keys are applied in the order of the text, and unknown ones are ignored. The language is set
    // as a plain value without SetLanguage, so the saved statements and composition stay as they
    // were edited.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      const std::string& k = it.key();
      const ojson& v = it.value();
      // The saved size is passed over, so the label keeps the size it has.
      if (k == "LabelSize") continue;
      if (k == "ID") ID = VariantToInt64(v);
      else if (k == "DistributorID") SetDistributorID(VariantToInt64(v));
      else if (k == "ProducerID") SetProducerID(VariantToInt64(v));
      else if (k == "Name") Name = VariantToUTF8Text(v);
      else if (k == "Language") Language = VariantToUTF8Text(v);
      else if (k == "GHS") GHS = VariantToTextArray(v);
      else if (k == "P") P = LabelSentencesFromJSON(v);
      else if (k == "D") D = LabelSentencesFromJSON(v);
      else if (k == "Volume") SetVolume(VariantToUTF8Text(v));
      else if (k == "Slozeni") Slozeni = VariantToUTF8Text(v);
      else if (k == "Note") Note = VariantToUTF8Text(v);
      else if (k == "Sarze") Sarze = VariantToUTF8Text(v);
      else if (k == "UFI") UFI = VariantToUTF8Text(v);
      else if (k == "Professional") Professional = VariantToBool(v);
      else if (k == "IsLatka") IsLatka = VariantToBool(v);
      else if (k == "Contains") Contains = VariantToUTF8Text(v);
      else if (k == "VolumeLabel") VolumeLabel = VariantToUTF8Text(v);
    }
    Active = true;
  } catch (const std::exception&) {
    Active = false;
  }
  return Active;
}

}  // namespace ulvek
