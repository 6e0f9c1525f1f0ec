/*
 * Turns stored field values into display text, choosing the rule by list and then by field.
 * GetValueText bundles the request into a TValueCall and ValueTextOf picks the rule; a field
 * without one ends in the register check or shows its stored text. Texts shared by many rows go
 * through the cache in TItemTexts. Helpers may throw, since the TValueTexts entry points catch
 * standard exceptions, log them and return an empty text.
 */
#include "views/ValueTexts.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <exception>

#include "data/base/LogDropped.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/settings/UserRights.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "hazard/DossierGrids.h"
#include "hazard/HazardRecords.h"
#include "hazard/MsdsFiles.h"
#include "hazard/TransportRecords.h"
#include "server/DataKeys.h"
#include "server/LanguageLists.h"
#include "views/CellTexts.h"
#include "views/ListTextServices.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {


// Strips blanks, control characters, brackets and quotes from both ends in any mix, so ["12"]
// becomes 12. The result is a view into the caller's text and must not outlive it.
std::string_view Unbracketed(std::string_view s) {
  while (!s.empty() && (static_cast<unsigned char>(s.front()) <= ' ' || s.front() == '[' || s.front() == '"'))
    s.remove_prefix(1);
  while (!s.empty() && (static_cast<unsigned char>(s.back()) <= ' ' || s.back() == ']' || s.back() == '"'))
    s.remove_suffix(1);
  return s;
}

// The number of a value; 0 when it is none.
double NumberOf(std::string_view text) {
  // The whole text must be a number with a decimal point, whatever the locale: 1.5 passes, while
  // 1,5 and 12 kg give 0, as do infinities and NaN.
  text = Unbracketed(text);
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(d) ? d : 0;
}
// Cuts the fraction, so 2.9 becomes 2. The 9e18 limit lies just under the largest int64_t, about
// 9.22e18; casting a double beyond that range is undefined.
int64_t IntValueOf(std::string_view text) {
  const double d = NumberOf(text);
  return std::fabs(d) < 9e18 ? static_cast<int64_t>(d) : 0;
}

// Value and Key refer to the caller's strings, so a call must not outlive GetValueText. Row can be
// null, since ConnectItemTexts passes none; Field therefore also hands over the list and row id.
struct TValueCall {
  const TDataRow* Row;
  const RawUTF8& Value;
  LoadData LD;
  const RawUTF8& Key;
  int Column;
  int64_t ID;
  TTextContext Text;
  QString Plain;

  bool Is(const char* key) const { return Key == key; }
  RawUTF8 Field(const char* key) const { return TItemTexts::RowFieldValue(Row, key, LD, ID); }
};

// The item of a translated choice list at the value's index.
QString ChoiceItem(const char* name, const RawUTF8& value, const char* member = "v") {
  // Text that is no number counts as index 0; a caller for which that is wrong has to test first,
  // as ConsignmentUnit does.
  const int64_t index = IntValueOf(value);
  if (index < 0) return {};
  return Utf8ToQ(TranslatorItem(TranslatorEntry(name, {}), member, static_cast<size_t>(index)));
}

// A consignment line's unit: an index of the unit list, or the unit's own
// text when the line took it over from an item ("l" must not read as item 0,
// "kg"); nothing for none.
QString ConsignmentUnit(const RawUTF8& value) {
  const RawUTF8 text = TrimUTF8(StripDoubleQuotes(Unbracketed(TrimUTF8(value))));
  if (text.empty()) return {};
  // NumberOf gives 0 for l as well as for a real 0, so zero is compared as text: 0 and 3 go to the
  // choice list, l is shown as it is.
  if (NumberOf(text) != 0 || text == "0") return ChoiceItem("cmb_jn", text);
  return Utf8ToQ(text);
}

QString Yes(const TTextContext& text) { return YesNoText(json(true), text); }

QString Origin(const TValueCall& c) {
  TAllData* all = GetAllData();
  std::shared_ptr<TBasicData> ds = all ? all->GetShared(c.LD) : nullptr;
  return ds ? ds->RowOriginText(c.ID) : QString();
}

// Ids below FirstLocalID share the mark t0, the others t1, so the first row asked on either side
// settles the cached text for the rest of that side.
QString CachedOrigin(const TValueCall& c) {
  const std::string key = TItemTexts::CodeCacheKey(c.LD, c.Key, c.ID < FirstLocalID ? "t0" : "t1", c.Text.Language);
  if (auto hit = TItemTexts::CachedText(nullptr, key, c.LD)) return hit->trimmed();
  const QString text = Origin(c);
  TItemTexts::CachedText(&text, key, c.LD);
  return text;
}

// Runs compute only on a cache miss. The mark must hold whatever the text depends on besides list,
// field and language, or one row's text would appear in another.
template <typename F>
QString Cached(const TValueCall& c, const RawUTF8& mark, F compute) {
  const std::string key = TItemTexts::CodeCacheKey(c.LD, c.Key, mark, c.Text.Language);
  if (auto hit = TItemTexts::CachedText(nullptr, key, c.LD)) return hit->trimmed();
  const QString text = compute();
  TItemTexts::CachedText(&text, key, c.LD);
  return text;
}

QString Format(const TValueCall& c, const RawUTF8& value, const RawUTF8& key, int list) {
  return FormatDataValue(value, key, list, {}, c.Text);
}

QString DataDate(const TValueCall& c) {
  if (c.Value.empty()) return {};
  const std::optional<QDate> date = ParseDateText(Unbracketed(c.Value), MSDSDataDateFormat());
  return date && date->isValid() ? FormatDate(*date, c.Text.Formats) : QString();
}

// The field of the row with this id in another list.
RawUTF8 OtherRowField(LoadData list, int64_t id, const char* field) {
  if (id == 0) return {};
  return TItemTexts::FieldValueByID(field, list, id);
}

QString CompanyNames(const TValueCall& c) {
  const RawUTF8 v(Unbracketed(c.Value));
  // No restriction can be stored as [], {} or null: [] loses its brackets in Unbracketed, becomes
  // empty and reads as the word for all.
  if (v.empty() || v == "{}" || v == "null") {
    TTextContext text = c.Text;
    return SmallTextTranslation("all", text);
  }
  QStringList names;
  for (const RawUTF8& id : TextToRawUTF8Array(EnsureJSONArray(c.Value))) {
    const RawUTF8 name = OtherRowField(ldCompany, IntValueOf(id), "n");
    if (!name.empty()) names << Utf8ToQ(name);
  }
  return names.join(", ");
}

QString SheetListRule(const TValueCall& c) {
  if (c.Is("typ")) return CachedOrigin(c);
  if (c.Is("lastmodifieddate")) return LocalDateTimeText(IntValueOf(c.Value));
  if (c.Is("datum_expirace")) return DataDate(c);
  if (c.Is("class")) return Format(c, c.Value, "class", ldClass);
  if (c.Is("format")) {
    // The text comes from the files field of the row; the format value itself only has to be
    // non-empty to get past GetValueText. The kind found there is the index into the t2 texts and
    // the cache mark.
    TMSDSFiles none;
    const RawUTF8 kind = GetMSDSFileText(none, c.Field("files"), 4, c.Text.Formats);
    if (kind.empty()) return {};
    return Cached(c, "fm" + kind, [&] { return ChoiceItem("cmb_typmsds", kind, "t2"); });
  }
  if (c.Is("kategorie"))
    return Cached(c, "k" + c.Value, [&] { return Format(c, c.Value, "kategorie", ldMSDSCategory); });
  if (c.Is("producer_id"))
    return Cached(c, "p" + c.Value, [&] { return Format(c, c.Value, "producer_id", ldProducer); });
  if (c.Is("files")) {
    TMSDSFiles none;
    return Utf8ToQ(GetMSDSFileText(none, c.Value, 1, c.Text.Formats));
  }
  return c.Plain;
}

// Picks the rule by the column's position in the query, not by key, so reordering the queried
// fields moves the rules to other fields.
QString ChangeLogRule(const TValueCall& c) {
  switch (c.Column) {
    case 0: return LocalDateTimeText(IntValueOf(c.Value));
    case 1: {
      TAllData* all = GetAllData();
      auto* log = all ? dynamic_cast<TVisualData*>(all->GetObject(ldChangeLog)) : nullptr;
      const LoadData of = log ? log->HistoryOf : ldNone;
      // For a log of one of these lists the text is built from the ldEccs row with this id, one
      // line per number present: with i and c filled and e empty, just the Index and CAS lines.
      if (of != ldEccs && of != ldSVHC && of != ldECCSInfo) return c.Plain;
      QStringList lines;
      const std::pair<const char*, const char*> parts[] = {{"Index: ", "i"}, {"ES: ", "e"}, {"CAS: ", "c"}};
      for (const auto& [label, field] : parts) {
        const RawUTF8 v = OtherRowField(ldEccs, c.ID, field);
        if (!v.empty()) lines << QString::fromLatin1(label) + Utf8ToQ(v);
      }
      QString text = lines.join("\r\n");
      while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
      return text;
    }
    case 2: return Cached(c, c.Value, [&] { return SmallTextTranslation(c.Value, c.Text); });
    case 3: {
      TAllData* all = GetAllData();
      auto* log = all ? dynamic_cast<TVisualData*>(all->GetObject(ldChangeLog)) : nullptr;
      return ChangeLogDataText(c.Value, log ? log->HistoryOf : ldNone);
    }
    default: return c.Plain;
  }
}

QString DossierTranslateRule(const TValueCall& c) {
  QString text = c.Plain;
  while (!text.isEmpty() && text.front().unicode() <= ' ') text.remove(0, 1);
  while (!text.isEmpty() && text.back().unicode() <= ' ') text.chop(1);
  // Only a single character is expanded, to the first v2 item that begins with it, case included;
  // without a match it is shown as it is.
  if (text.size() != 1) return text;
  const json entry = TranslatorEntry("cmb_dttyp", {});
  const json* member = FindMemberNoCase(entry, "v2");
  if (!member) return text;
  const json items = member->is_string() ? ParseJSONOrNull(member->get<std::string>()) : *member;
  if (!items.is_array()) return text;
  for (const json& item : items) {
    const QString q = Utf8ToQ(VariantToUTF8Text(item));
    if (q.startsWith(text)) return q;
  }
  return text;
}

// A return ends the search; a break leads on to the register check and then the stored text. A new
// rule has to return for the fields it handles and break for the rest, or the next case would run.
QString ValueTextOf(TValueCall& c) {
  switch (c.LD) {
    case ldDossierTranslate: return DossierTranslateRule(c);
    case ldAdr:
      if (c.Is("cv")) return TransportModesText(TransportModesByID(c.ID));
      if (c.Is("chitem")) return Unbracketed(c.Value) == "1" ? Yes(c.Text) : QString();
      break;
    case ldAccident:
      if (c.Is("acctyp")) return ChoiceItem("cmb_acctyp", c.Value);
      if (c.Is("accrisk")) return ChoiceItem("cmb_accrisk", c.Value);
      break;
    case ldLegislativa:
      if (c.Is("typ")) return Format(c, c.Value, c.Key, ldLegislativaTyp);
      if (c.Is("part")) return Format(c, c.Value, c.Key, ldLegislativaPart);
      break;
    case ldCard:
    case ldCustomCard:
      if (c.Is("desc"))
        return SafetyCardDescription(c.Field("typ"), c.Field("s"),
                                     {Utf8ToQ(c.Field("n")), Utf8ToQ(c.Field("h")), Utf8ToQ(c.Field("ghs"))}, c.Text);
      if (c.Is("cpr")) return Format(c, c.Value, {}, ldCardProfile);
      break;
    case ldIATA:
    case ldIMDG:
      if (c.Is("cmr")) return ChoiceItem("cmb_cmr", c.Value);
      if (c.Is("chitem")) return Unbracketed(c.Value) == "1" ? Yes(c.Text) : QString();
      break;
    case ldPCNList:
      if (c.Is("pcntyp")) return ChoiceItem("cmb_pcntyp", c.Value);
      break;
    case ldMSDSCategory:
    case ldColorsMSDS:
    case ldSVHC:
      if (c.Is("typ")) return Origin(c);
      break;
    case ldProducer:
      if (c.Is("typ")) return CachedOrigin(c);
      break;
    case ldMSDS:
    case ldMSDSTemplateData:
    case ldECard: return SheetListRule(c);
    case ldDocTemplate:
      if (c.Is("typ")) return Origin(c);
      if (c.Is("lastmodifieddate")) return LocalDateTimeText(IntValueOf(c.Value));
      break;
    case ldMSDSTemplateText:
      if (c.Is("msdstkey")) {
        PrepareTemplateTextShortcuts();
        return Format(c, c.Value, {}, ldMSDSTemplateTextSC);
      }
      break;
    case ldAdrPackaging:
      if (c.Is("lq") || c.Is("tank")) return IntValueOf(c.Value) == 1 ? Yes(c.Text) : QString();
      if (c.Is("apcode")) return Format(c, c.Value, {}, ldADRPackagingCode);
      if (c.Is("m")) return Utf8ToQ(OtherRowField(ldADRPackagingCode, IntValueOf(c.Field("apcode")), "m"));
      if (c.Is("adratest")) return ChoiceItem("cmb_adratest", c.Value);
      break;
    case ldAouI:
      if (c.Is("aou")) {
        const LoadData items = GetDataKeyContext().RegisterTable;
        if (items == ldNone) return c.Plain;
        // The sum relies on the numbering of the LoadData constants: moving a group of them would
        // make this read another list.
        return Format(c, c.Value, {}, items + 50);
      }
      {
        // The remaining ldAouI fields are all treated as numbers and written with a decimal comma,
        // whatever the display formats say. Changing a copy leaves the call's own formats
        // untouched.
        TFormatSettings comma = c.Text.Formats;
        comma.DecimalSeparator = ',';
        return FloatToLocalText(NumberOf(c.Value), comma);
      }
    case ldMSDSI:
      if (c.Is("datum_bl"))
        return c.Value.empty() ? QString() : ConvertDateText(c.Value, MSDSDataDateFormat(), c.Text.Formats);
      if (c.Is("typmsds")) return ChoiceItem("cmb_typmsds", c.Value);
      if (c.Is("filetyp")) return ChoiceItem("cmb_filetyp", c.Value);
      break;
    case ldCMR:
      if (c.Is("prod_id")) return Format(c, c.Value, "prod_id", 0);
      if (c.Is("jn")) return ConsignmentUnit(c.Value);
      if (c.Is("adrpack")) return Format(c, c.Value, "adrpack", ldAdrPackaging);
      if (c.Is("cv")) {
        const RawUTF8 code = c.Field("adrid");
        if (IntValueOf(code) <= 0) return {};
        TADRInfo info;
        GetADRInfo(info, RawUTF8(Unbracketed(code)));
        return TransportModesText(GetTransportModes(info));
      }
      break;
    case ldClassI:
      if (c.Is("cl")) return Format(c, RawUTF8(Unbracketed(c.Value)), "class", ldClass);
      if (c.Is("h")) return Format(c, c.Value, "h", ldGHSHP);
      break;
    case ldMSDSMixture:
      if (c.Is("bl")) return Format(c, c.Value, "bl", ldMSDS);
      break;
    case ldChangeLog: return ChangeLogRule(c);
    case ldHGHS:
      if (c.Column == 2) return ChoiceItem("cmb_dng", c.Value);
      if (c.Column == 3) return Format(c, c.Value, "class", ldClass);
      if (c.Column == 4) return ChoiceItem("cmb_ucinek", c.Value);
      break;
    case ldFiles:
      if (c.Is("no")) return Utf8ToQ(OtherRowField(ldCompany, IntValueOf(c.Value), "n"));
      // The typ value plays no part: the row's no field names the company whose p field is shown.
      if (c.Is("typ")) return Utf8ToQ(OtherRowField(ldCompany, IntValueOf(c.Field("no")), "p"));
      break;
    case ldUser:
      if (c.Is("userlevel")) return UserRightsText(TUserRights(static_cast<uint16_t>(IntValueOf(c.Value))));
      if (c.Is("firmy")) return CompanyNames(c);
      break;
    case ldView:
      if (c.Is("cols")) {
        TColViewItems items;
        ViewColumnItems(items, c.Value, c.Text.Language);
        return Utf8ToQ(JoinRawUTF8Array(ViewColumnCaptions(items), ", "));
      }
      break;
    case ldStorage:
      if (c.Is("p")) return FloatToLocalText(NumberOf(c.Value), c.Text.Formats);
      if (c.Is("unit")) return Utf8ToQ(Unbracketed(c.Value));
      break;
    case ldAddon:
      if (c.Is("atyp")) return Utf8ToQ(OtherRowField(ldAddonCategory, IntValueOf(c.Value), "atyp"));
      if (c.Is("filetyp")) return ChoiceItem("cmb_filetyp", c.Value);
      if (c.Is("lastmodifieddate")) return LocalDateTimeText(IntValueOf(c.Value));
      break;
    case ldDistributor:
      if (c.Is("dtyp")) return ChoiceItem("cmb_dtyp", c.Value);
      break;
    case ldInfoMail:
      if (c.Is("mtyp")) {
        PrepareInfoMailTypes(c.Text.Language);
        return Format(c, c.Value, "mtyp", ldInfoMailTyp);
      }
      break;
    case ldFilter:
      if (c.Is("cv")) return Utf8ToQ(OtherRowField(ldView, IntValueOf(c.Value), "n"));
      break;
    case ldPCNContact:
      if (c.Is("lng")) return Format(c, c.Value, "lng", ldLang);
      break;
    case ldGHSHP:
      if (c.Is("t")) return c.Plain;
      break;
    default: break;
  }
  // Unhandled register fields arrive here. The adr line is built from the stored value; the others
  // go to the item cell texts with column 0 and row id -1, so the real position and row are not
  // passed on.
  if (IsRegisterTable(c.LD)) {
    if (c.Is("adr")) {
      TADRInfo info;
      GetADRInfo(info, RawUTF8(Unbracketed(c.Value)));
      return Utf8ToQ(FormatADRLine(info));
    }
    return TItemTexts::GetCellText(nullptr, c.Value, {}, nullptr, c.LD, c.Key, 0, -1);
  }
  if (c.LD >= ldaou0 && c.LD <= ldaou0 + 49 && c.Is("zo")) return Format(c, c.Value, "person", ldAouPerson);
  return c.Plain;
}

}  // namespace

QString LocalDateTimeText(int64_t milliseconds) {
  const tState* state = AppState();
  const int64_t offset = state ? state->TimeZoneOffset.load() : 7200000;
  // The offset is already in the number, so it is read as UTC; the machine's own zone would shift
  // it again. With the fallback of 7200000 ms, two hours, a stored 0 shows 1970-01-01 at 02:00.
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(milliseconds + offset, QTimeZone::utc());
  return FormatDateTime(when, LocalFormatSettings());
}

QString TValueTexts::GetValueText(const TDataRow* row, const RawUTF8& value, LoadData list, const RawUTF8& key,
                                  int column, int64_t rowId) {
  // An empty value gives an empty cell, except for typ: several lists derive its text from the
  // row's origin or another field, so it exists without a stored value.
  if (value.empty() && key != "typ") return {};
  try {
    // Built inside the try block so that a failed conversion is caught too: a bad value costs its
    // own cell and a log entry, not the whole grid.
    TValueCall call{row, value, list, key, column, rowId, DesktopTextContext(), Utf8ToQ(value)};
    return ValueTextOf(call);
  } catch (const std::exception& e) {
    LogDroppedException(std::string("value text of ") + key + ": " + e.what());
  } catch (...) {
    LogDroppedException("value text of " + key);
  }
  return {};
}

QString TValueTexts::SubListCellText(const RawUTF8& value, LoadData list, const RawUTF8& key) {
  if (value.empty()) return {};
  try {
    if (list == ldPCNTradeNames && key == "tntyp") return ChoiceItem("cmb_tntyp", value);
    if (list == ldCustomStudy && key == "osi") return ChoiceItem("cmb_osi", value);
    if (list == ldPCNHistory && key == "date") {
      // A text such as 01.05.2023 is not a number as a whole, gives 0 and goes to the date
      // conversion. A positive number is shown as UTC, without the offset LocalDateTimeText adds.
      const double ms = NumberOf(value);
      if (ms > 0)
        return FormatDateTime(QDateTime::fromMSecsSinceEpoch(static_cast<int64_t>(ms), QTimeZone::utc()),
                              LocalFormatSettings());
      return ConvertDateText(Unbracketed(value), MSDSDataDateFormat(), LocalFormatSettings());
    }
  } catch (const std::exception& e) {
    LogDroppedException(std::string("sub-list text of ") + key + ": " + e.what());
    return {};
  }
  return Utf8ToQ(value);
}

// Has to run before texts are asked for through TStaticVTAction. Value texts get no row here, so a
// rule that needs another field has just the list and row id to find it by.
void ConnectItemTexts() {
  TStaticVTAction::Install(
      [](const RawUTF8& value, const RawUTF8& language, TBasicData* dataSet, LoadData list, const RawUTF8& key,
         int column, int64_t rowId) {
        return TItemTexts::GetCellText(nullptr, value, language, dataSet, list, key, column, rowId);
      },
      [](const RawUTF8& value, LoadData list, const RawUTF8& key, int column, int64_t rowId) {
        return TValueTexts::GetValueText(nullptr, value, list, key, column, rowId);
      },
      [](const TDataRow* row, const RawUTF8& key, LoadData list, int64_t rowId) {
        return TItemTexts::RowFieldValue(row, key, list, rowId);
      });
}

}  // namespace ulvek
