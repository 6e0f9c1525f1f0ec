/*
 * Decides from constant tables and plain values what the settings window offers, and converts its
 * general page to and from the stored settings. SetupRightsAllow is the one rights test behind
 * both tiles and tabs: SetupTileState applies it to a tile's rule, OfferedSetupTabs to each tab's
 * rights. SetupListOpening then turns a chosen table into the flags and fixed condition of its
 * list. GenericSetupLoad and GenericSetupSave are the two directions of the general page, so a
 * value added to one needs its counterpart in the other. Apart from the two constant tables
 * nothing is kept between calls.
 */
#include "shell/SetupTables.h"

#include <charconv>

#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// A set with several rights is met by one of them, so kSetupAdminOrUsers admits a holder of either
// right.
constexpr TUserRights kSetupCodeLists{urCiselnik};
constexpr TUserRights kSetupFiles{urFiles};
constexpr TUserRights kSetupAdmin{urAdmin};
constexpr TUserRights kSetupAdminOrUsers{urAdmin, urAdmUsers};
constexpr TUserRights kSetupNone{};

// Trims the path and ends it with a separator: " /data/rep " becomes "/data/rep/", while a path
// ending in "/" or "\" keeps its ending. An empty path stays empty, as a slash added to it would
// name the root folder.
QString SetupTrimmedPath(const QString& path) {
  QString p = path.trimmed();
  if (!p.isEmpty() && !p.endsWith(QLatin1Char('/')) && !p.endsWith(QLatin1Char('\\'))) p += QLatin1Char('/');
  return p;
}

// Text that is empty, not a whole number or out of range gives the fallback.
int64_t SetupNumber(const QString& text, int64_t fallback) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  return ok ? v : fallback;
}

}  // namespace

// The order of the tests matters: an inactive user is refused whatever rights the record holds,
// and an administrator passes before any comparison. A user administrator is refused only for
// exactly {urAdmin}; a set that pairs urAdmin with another right passes. For other users an empty
// set shares no bit with their rights and is refused, so callers must handle "no right needed"
// themselves.
bool SetupRightsAllow(const TUser& user, TUserRights requested) {
  if (!user.Active) return false;
  if (user.UserRights.Has(urAdmin)) return true;
  if (user.UserRights.Has(urAdmUsers)) return requested != TUserRights{urAdmin};
  return (requested.Bits & user.UserRights.Bits) != 0;
}

const std::vector<TSetupTile>& SetupTiles() {
  static const std::vector<TSetupTile> tiles = {
      {"mtr_system", -1, "", TTileRule::Always, true, true},
      {"mtr_program", 0, "program", TTileRule::Always, false, true},
      {"mtr_usetting", 0, "", TTileRule::LoggedIn, true, true},
      {"mtr_file", 2, "company", TTileRule::Files, false, false},
      {"mtr_user", 3, "user", TTileRule::Users, false, false},
      {"mtr_msds", 4, "msds", TTileRule::CodeLists, false, false},
      {"mtr_other", 5, "other", TTileRule::CodeLists, false, false},
      {"mtr_history", 6, "history", TTileRule::Admin, false, true},
      {"mtr_adr", 22, "adr", TTileRule::Admin, false, false},
  };
  return tiles;
}

// The heading mtr_usetting shares tag 0 with mtr_program, so headings are skipped; otherwise a
// lookup could return a tile that has no tabs to open.
const TSetupTile* SetupTileByTag(int tag) {
  for (const TSetupTile& t : SetupTiles())
    if (t.Tag == tag && !t.Heading) return &t;
  return nullptr;
}

// Visibility depends on the user alone and enabling on the server alone, so a tile can be visible
// yet disabled while the server is down.
TTileState SetupTileState(const TSetupTile& tile, const TSetupContext& c) {
  TTileState s;
  switch (tile.Rule) {
    case TTileRule::Always: s.Visible = true; break;
    case TTileRule::LoggedIn: s.Visible = c.User.Active; break;
    case TTileRule::Files: s.Visible = SetupRightsAllow(c.User, kSetupFiles); break;
    case TTileRule::Users: s.Visible = SetupRightsAllow(c.User, kSetupAdminOrUsers); break;
    case TTileRule::CodeLists: s.Visible = SetupRightsAllow(c.User, kSetupCodeLists); break;
    case TTileRule::Admin: s.Visible = SetupRightsAllow(c.User, kSetupAdmin); break;
  }
  s.Enabled = tile.Heading || tile.EnabledOffline || c.ServerUp;
  return s;
}

// Also falls back to tile 0 when the tag is unknown or the tile is no longer visible, for example
// after a user with fewer rights logs in. Tile 0 is a valid fallback because its rule is Always
// and it works offline.
int SetupCurrentTile(int current, const TSetupContext& c) {
  if (!c.ServerUp) return 0;
  const TSetupTile* tile = SetupTileByTag(current);
  return tile && SetupTileState(*tile, c).Visible ? current : 0;
}

// Rows of one tile appear in the strip in the order given here. A row without rights relies on its
// tile's rule: ldChangeLog sits under tile 6, which is shown to administrators only. A table may
// stand under two tiles, as ldAdrPackaging does under 5 and 22, so the table id alone does not
// identify a row.
const std::vector<TSetupTab>& SetupTabs() {
  using C = TTabCondition;
  static const std::vector<TSetupTab> tabs = {
      {0, kGeneralPage1, "mtr_common", "t", -1, "", kSetupNone, C::None},
      {0, kGeneralPage2, "mtr_othersetting", "t", -1, "", kSetupNone, C::None},
      {2, ldCompany, "", "", -1, "", kSetupAdminOrUsers, C::None},
      {2, ldFiles, "", "", -1, "", kSetupFiles, C::None},
      {2, ldaou0, "", "", -1, "", kSetupCodeLists, C::RegisterList},
      {2, ldAouPerson, "", "", -1, "", kSetupCodeLists, C::None},
      {2, ldView, "", "", -1, "", kSetupCodeLists, C::None},
      {2, ldPCNContact, "", "", -1, "", kSetupCodeLists, C::None},
      {2, ldPCNL, "", "", -1, "", kSetupCodeLists, C::PcnLanguages},
      {3, ldUser, "", "", -1, "", kSetupAdminOrUsers, C::None},
      {4, ldMSDS, "", "", -1, "", kSetupCodeLists, C::None},
      {4, ldGHSHP, "popup_p", "t", -1, "P", kSetupCodeLists, C::None},
      {4, ldProducer, "", "", -1, "", kSetupCodeLists, C::None},
      {4, ldDistributor, "", "", -1, "", kSetupCodeLists, C::None},
      {4, ldEccs, "", "", -1, "", kSetupCodeLists, C::None},
      {4, ldSVHC, "btn_eccs", "h2", -1, "", kSetupCodeLists, C::None},
      {4, ldColorsMSDS, "", "", -1, "", kSetupCodeLists, C::None},
      {4, ldAddon, "", "", -1, "", kSetupFiles, C::None},
      {4, ldAddonCategory, "", "", -1, "", kSetupCodeLists, C::None},
      {4, ldMSDSTemplateData, "mtr_other", "v", 1, "", kSetupCodeLists, C::None},
      {5, ldUsage, "", "", -1, "", kSetupCodeLists, C::None},
      {5, ldZPSK, "", "", -1, "", kSetupCodeLists, C::None},
      {5, ldStorage, "", "", -1, "", kSetupCodeLists, C::None},
      {5, ldCars, "", "", -1, "", kSetupCodeLists, C::None},
      {5, ldStatusL, "", "", -1, "", kSetupCodeLists, C::None},
      {5, ldInfoMail, "", "", -1, "", kSetupAdmin, C::None},
      {5, ldWebTitle, "", "", -1, "", kSetupAdmin, C::None},
      {5, ldAdrPackaging, "", "", -1, "", kSetupCodeLists, C::None},
      {5, ldECard, "", "", -1, "", kSetupCodeLists, C::None},
      {5, ldCustomCard, "", "", -1, "", kSetupCodeLists, C::None},
      {5, ldCardProfile, "", "", -1, "", kSetupCodeLists, C::None},
      {6, ldChangeLog, "", "", -1, "", kSetupNone, C::None},
      {22, ldAdr, "", "", -1, "", kSetupAdmin, C::None},
      {22, ldIMDG, "", "", -1, "", kSetupAdmin, C::None},
      {22, ldIATA, "", "", -1, "", kSetupAdmin, C::None},
      {22, ldIATA_IPcg, "", "", -1, "", kSetupAdmin, C::None},
      {22, ldAdrPackaging, "", "", -1, "", kSetupCodeLists, C::None},
      {22, ldADRPackagingCode, "", "", -1, "", kSetupAdmin, C::None},
  };
  return tabs;
}

std::vector<TSetupTab> OfferedSetupTabs(int tile, const TSetupContext& c) {
  std::vector<TSetupTab> out;
  for (const TSetupTab& t : SetupTabs()) {
    if (t.Tile != tile) continue;
    // The empty set is tested first because SetupRightsAllow would refuse it to ordinary users and
    // to nobody logged in, and the general pages would vanish for them.
    if (!t.Rights.Empty() && !SetupRightsAllow(c.User, t.Rights)) continue;
    if (t.Condition == TTabCondition::RegisterList && !c.HasRegisterList) continue;
    if (t.Condition == TTabCondition::PcnLanguages && !c.HasPcnLanguages) continue;
    out.push_back(t);
  }
  return out;
}

// FixedFields and FixedValues run in parallel, one value for each field. A user without companies
// listed is not narrowed at all.
TSetupListOpening SetupListOpening(int table, const QString& filter, const TUser& user, int64_t companyCount,
                                   uint32_t tableOptions) {
  TSetupListOpening o;
  o.EditFlags |= tableOptions;
  if (table == ldSVHC) o.EditFlags |= 0x400;
  // Cleared after the table's options are merged in, so that they cannot bring the bit back.
  if (table == ldFiles && companyCount <= 0) o.EditFlags &= ~uint32_t(0x1);
  if (!filter.isEmpty()) {
    o.FixedFields = {"typ"};
    o.FixedValues = {filter.toStdString()};
    o.HasFixed = true;
  }
  if (!user.Companies.empty()) {
    RawUTF8 list = "(";
    for (size_t i = 0; i < user.Companies.size(); ++i) list += (i ? "," : "") + std::to_string(user.Companies[i]);
    list += ")";
    if (table == ldCompany || table == ldFiles) {
      // Assigning replaces a "typ" condition set above. Companies 3 and 7 give the single value
      // "(3,7)", and the query flags become 0x310.
      o.FixedFields = {table == ldCompany ? "id" : "no"};
      o.FixedValues = {list};
      o.QueryFlags |= 0x210;
      o.HasFixed = true;
    } else if (table == ldUser) {
      // "firmy" is a JSON array of ids: an id is matched whole, at the start,
      // in the middle or at the end, so that 1 never matches inside 12
      o.FixedFields.clear();
      o.FixedValues.clear();
      // Each id adds four pairs, so two companies make eight. Id 1 gives "[1]", "[1,", ",1," and
      // ",1]", and the same field name is repeated for each pattern.
      for (int32_t id : user.Companies) {
        const std::string n = std::to_string(id);
        for (const std::string& pattern : {"[" + n + "]", "[" + n + ",", "," + n + ",", "," + n + "]"}) {
          o.FixedFields.push_back("firmy");
          o.FixedValues.push_back(pattern);
        }
      }
      o.QueryFlags |= 0x21;
      o.HasFixed = true;
    }
  }
  return o;
}

// Both states start as "no", and an empty answer or one that is not a JSON object leaves them so.
// A four-character text such as "fail" does not count, and neither does a value that is not a
// string. Connected follows "http" only; the database state does not affect it.
TConnectionStates ConnectionTestStates(const RawUTF8& answer, const QString& connected, const QString& no) {
  TConnectionStates s{no, no, false};
  if (answer.empty()) return s;
  const json doc = ParseJson<json>(answer, nullptr, false);
  if (!doc.is_object()) return s;
  auto state = [&](const char* key) {
    const json* v = FindMemberNoCase(doc, key);
    return v && v->is_string() && v->get<std::string>().size() > 4;
  };
  s.Connected = state("http");
  if (s.Connected) s.Server = connected;
  if (state("db")) s.Database = connected;
  return s;
}

// Skips leading brackets, blanks and quotes, then reads digits up to the first other character:
// "[12,13]" gives 12. "[]" has no digits and an overflowing number is an error, so both give -1.
int64_t FirstPickedId(const RawUTF8& value) {
  std::string_view v(value);
  while (!v.empty() && (v.front() == '[' || v.front() == ' ' || v.front() == '"')) v.remove_prefix(1);
  int64_t id = -1;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), id);
  return ec == std::errc() && end != v.data() ? id : -1;
}

namespace {
// Overwrites a key in whatever case it already has, so that no second key differing only in case
// is added; a missing key is added as spelled here.
void SetSettingNoCase(json& doc, const char* key, json value) {
  if (json* v = FindMemberNoCase(doc, key)) *v = std::move(value);
  else doc[key] = std::move(value);
}
}  // namespace

void ApplyConnectionValues(json& settings, const TGenericSetupValues& v, bool withUrl) {
  // Members can only be set on an object, so any other document is replaced by an empty one.
  if (!settings.is_object()) settings = json::object();
  SetSettingNoCase(settings, "useProxy", v.UseProxy);
  SetSettingNoCase(settings, "Proxy", v.Proxy.toStdString());
  SetSettingNoCase(settings, "ProxyPort", v.ProxyPort.toStdString());
  SetSettingNoCase(settings, "ProxyUser", v.ProxyUser.toStdString());
  SetSettingNoCase(settings, "ProxyPass", v.ProxyPass.toStdString());
  if (withUrl) SetSettingNoCase(settings, "url", v.Url.trimmed().toStdString());
  SetSettingNoCase(settings, "spin", v.Spin);
}

TSetupSaveOutcome GenericSetupSave(const TGenericSetupValues& v, const TAppSetting& old, const json& settings,
                                   const TSetupMarks& marks, const std::function<TDialogResult()>& ask) {
  TSetupSaveOutcome out;
  // The outcome starts as a copy of the old state, so both early returns hand back unchanged
  // settings.
  out.Setting = old;
  out.Settings = settings;
  if (!marks.Changed && !marks.ConnectionChanged) return out;
  out.Asked = true;
  // Only No stops the save; without an ask function it goes ahead as if agreed.
  if (ask && ask() == mrDialogNo) return out;
  out.Saved = true;
  TAppSetting& s = out.Setting;
  if (marks.Changed) {
    s.EnClass = v.EnClass;
    s.Modified = v.Modified;
    s.ReportPath = SetupTrimmedPath(v.ReportPath).toStdString();
    s.Guest = v.Guest;
    s.ldap = v.Ldap;
    // Compared with old and not with s, whose EnClass has already been overwritten above.
    out.Rebuild = v.GHSSymbol != old.GHSSymbol || v.ADRSymbol != old.ADRSymbol || v.AouPerson != old.AouPerson ||
                  v.EnClass != old.EnClass || v.ItemFormat != old.ItemFormat;
    s.MinimizeMain = v.MinimizeMain;
    s.GHSSymbol = v.GHSSymbol;
    s.ADRSymbol = v.ADRSymbol;
    s.ItemFormat = v.ItemFormat;
    s.AouPerson = v.AouPerson;
    s.Mod_color = v.ModColor;
    s.AutoColumn = v.AutoColumn;
    s.ChatSize = v.ChatSize;
    s.ExtendedError = v.ExtendedError;
    TLabelSetup& l = s.LabelSetting;
    l.d = v.Producer ? 1 : 0;
    l.dl = v.ProducerLogo ? 1 : 0;
    l.dd = FirstPickedId(v.ProducerValue);
    l.p = v.Distributor ? 1 : 0;
    l.pl = v.DistributorLogo ? 1 : 0;
    l.pd = FirstPickedId(v.DistributorValue);
    l.Sarze = v.Sarze ? 1 : 0;
    l.hpprefix = v.PrefixHP ? 1 : 0;
    l.adr = v.Adr ? 1 : 0;
    l.clp = v.ClpText ? 1 : 0;
    l.slformat = v.SlFormat;
    l.vs = v.Vertical;
    l.hs = v.Horizontal;
    s.WebColumns = v.WebColumns;
    s.WebCompany = v.WebCompany;
    s.WebFile = v.WebFile;
    s.HTTPPort = v.WebPort.trimmed().toStdString();
    // Ticking the box does not set Http here: the old value stays and the caller is told to ask
    // first.
    if (!v.Http) s.Http = false;
    else out.AskWebStart = true;
  }
  if (marks.ConnectionChanged) {
    ApplyConnectionValues(out.Settings, v, true);
    out.SettingsChanged = true;
    // A zero or negative Spin gives 10 seconds here, while the document keeps the number as
    // entered.
    out.UpdateIntervalSeconds = v.Spin > 0 ? static_cast<int>(v.Spin) : 10;
  }
  return out;
}

// Label flags count as set only when they are exactly 1. The ids are wrapped as "[12]", the form
// FirstPickedId reads back, and a stored -1 survives the round trip as "[-1]".
TGenericSetupValues GenericSetupLoad(const TAppSetting& s, const json& settings) {
  TGenericSetupValues v;
  v.ReportPath = QString::fromStdString(s.ReportPath);
  v.AutoColumn = s.AutoColumn;
  v.ItemFormat = s.ItemFormat;
  v.ChatSize = s.ChatSize;
  v.ADRSymbol = s.ADRSymbol;
  v.GHSSymbol = s.GHSSymbol;
  v.AouPerson = s.AouPerson;
  v.EnClass = s.EnClass;
  v.Modified = s.Modified;
  v.MinimizeMain = s.MinimizeMain;
  v.ModColor = s.Mod_color;
  const TLabelSetup& l = s.LabelSetting;
  v.Producer = l.d == 1;
  v.ProducerLogo = l.dl == 1;
  v.ProducerValue = "[" + std::to_string(l.dd) + "]";
  v.Distributor = l.p == 1;
  v.DistributorLogo = l.pl == 1;
  v.DistributorValue = "[" + std::to_string(l.pd) + "]";
  v.PrefixHP = l.hpprefix == 1;
  v.Adr = l.adr == 1;
  v.ClpText = l.clp == 1;
  v.Sarze = l.Sarze == 1;
  v.SlFormat = l.slformat;
  v.Horizontal = l.hs;
  v.Vertical = l.vs;
  v.WebColumns = s.WebColumns;
  v.WebCompany = s.WebCompany;
  v.WebFile = s.WebFile;
  v.WebPort = QString::fromStdString(s.HTTPPort);
  v.Http = s.Http;
  v.Guest = s.Guest;
  v.Ldap = s.ldap;
  // a ticked guest log-in unticks the domain log-in
  if (v.Guest) v.Ldap = false;
  v.ExtendedError = s.ExtendedError;
  // Accepts a setting stored as text or as a whole number, so a port 8080 reads the same either
  // way. A missing key or another type gives an empty text, which for "spin" ends in the default
  // 10.
  auto text = [&](const char* key) {
    const json* j = FindMemberNoCase(settings, key);
    if (!j) return QString();
    if (j->is_string()) return QString::fromStdString(j->get<std::string>());
    if (j->is_number_integer()) return QString::number(j->get<int64_t>());
    return QString();
  };
  v.Url = text("url");
  v.Proxy = text("Proxy");
  v.ProxyPort = text("ProxyPort");
  v.ProxyUser = text("ProxyUser");
  v.ProxyPass = text("ProxyPass");
  const json* useProxy = FindMemberNoCase(settings, "useProxy");
  v.UseProxy = useProxy && ((useProxy->is_boolean() && useProxy->get<bool>()) ||
                            (useProxy->is_number_integer() && useProxy->get<int64_t>() != 0));
  v.Spin = SetupNumber(text("spin"), 10);
  return v;
}

}  // namespace ulvek
