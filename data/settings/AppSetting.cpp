/*
 * Converts the settings record to a JSON object and back by walking tables that pair a member name
 * with a pointer to a struct member. Writing goes through the fields before LabelSetting, then the
 * nested label object, then the rest, because the ordered JSON type keeps insertion order. Reading
 * starts from a default-built record and overwrites a field only when a member is found by name
 * and its type converts, so one bad member costs no other. A new field needs its struct member and
 * one table row.
 */
#include "data/settings/AppSetting.h"

#include <variant>
#include <vector>

#include "data/text/JsonUtils.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// One table of the fields, used both ways, so the two directions cannot drift apart.
template <class R>
using TFieldPtr = std::variant<RawUTF8 R::*, bool R::*, int64_t R::*>;

// Bound to one record type R, so label rows cannot be mixed with those of the main record. Name
// points to a string literal, so a row owns no text.
template <class R>
struct TFieldDef {
  const char* Name;
  // The alternative held here picks the ReadValue overload in ReadFields; a member of another type
  // needs a new alternative in TFieldPtr and a matching overload.
  TFieldPtr<R> Field;
};

const std::vector<TFieldDef<TLabelSetup>>& LabelFields() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. As lookup ignores case, two rows must not differ by case alone: "p" and "P" would read
  // the same member.
  static const std::vector<TFieldDef<TLabelSetup>> fields = {{"p", &TLabelSetup::p},
                                                             {"pd", &TLabelSetup::pd},
                                                             {"pl", &TLabelSetup::pl},
                                                             {"d", &TLabelSetup::d},
                                                             {"dd", &TLabelSetup::dd},
                                                             {"dl", &TLabelSetup::dl},
                                                             {"hpprefix", &TLabelSetup::hpprefix},
                                                             {"adr", &TLabelSetup::adr},
                                                             {"clp", &TLabelSetup::clp},
                                                             {"hs", &TLabelSetup::hs},
                                                             {"vs", &TLabelSetup::vs},
                                                             {"vol", &TLabelSetup::vol},
                                                             {"slformat", &TLabelSetup::slformat},
                                                             {"Sarze", &TLabelSetup::Sarze}};
  return fields;
}

// The fields before and after LabelSetting.
const std::vector<TFieldDef<TAppSetting>>& FieldsBefore() {
  // Moving a row changes only the written order, as reading looks members up by name.
  static const std::vector<TFieldDef<TAppSetting>> fields = {{"n", &TAppSetting::n},
                                                             {"Modified", &TAppSetting::Modified},
                                                             {"EnClass", &TAppSetting::EnClass},
                                                             {"Motiv", &TAppSetting::Motiv},
                                                             {"ChatSize", &TAppSetting::ChatSize},
                                                             {"ReportPath", &TAppSetting::ReportPath},
                                                             {"Language", &TAppSetting::Language},
                                                             {"Guest", &TAppSetting::Guest},
                                                             {"GHSSymbol", &TAppSetting::GHSSymbol},
                                                             {"ADRSymbol", &TAppSetting::ADRSymbol},
                                                             {"ldap", &TAppSetting::ldap},
                                                             {"Mod_color", &TAppSetting::Mod_color},
                                                             {"Http", &TAppSetting::Http},
                                                             {"HTTPPort", &TAppSetting::HTTPPort},
                                                             {"AutoColumn", &TAppSetting::AutoColumn},
                                                             {"ExtendedError", &TAppSetting::ExtendedError},
                                                             {"AouPerson", &TAppSetting::AouPerson},
                                                             {"ItemsWeight", &TAppSetting::ItemsWeight},
                                                             {"WebColumns", &TAppSetting::WebColumns},
                                                             {"WebCompany", &TAppSetting::WebCompany},
                                                             {"WebFile", &TAppSetting::WebFile}};
  return fields;
}

const std::vector<TFieldDef<TAppSetting>>& FieldsAfter() {
  // Kept apart from FieldsBefore because LabelSetting is a nested object that TFieldPtr cannot
  // hold, and it has to be written between the two lists.
  static const std::vector<TFieldDef<TAppSetting>> fields = {{"ItemFormat", &TAppSetting::ItemFormat},
                                                             {"MinimizeMain", &TAppSetting::MinimizeMain}};
  return fields;
}

template <class R>
void WriteFields(const R& record, const std::vector<TFieldDef<R>>& fields, json& out) {
  // record.*ptr has the type of the held alternative, so one generic lambda writes a bool as true
  // or false, an integer as a number and text as a string.
  for (const auto& f : fields) std::visit([&](auto ptr) { out[f.Name] = record.*ptr; }, f.Field);
}

// Integers also come as whole reals or as 0/1 booleans; booleans also as 0/1.
bool ReadValue(const json& v, int64_t& out) {
  if (v.is_number_integer()) {
    out = v.get<int64_t>();
    return true;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The round trip through int64_t drops the fraction: 3.0 comes back equal and gives 3, while
    // 3.5 comes back as 3.0 and is refused.
    if (d != static_cast<double>(static_cast<int64_t>(d))) return false;
    out = static_cast<int64_t>(d);
    return true;
  }
  if (v.is_boolean()) {
    out = v.get<bool>() ? 1 : 0;
    return true;
  }
  return false;
}

bool ReadValue(const json& v, bool& out) {
  if (v.is_boolean()) {
    out = v.get<bool>();
    return true;
  }
  // Any integer other than 0 counts as true, so 2 gives true; a real such as 1.0 is refused.
  if (v.is_number_integer()) {
    out = v.get<int64_t>() != 0;
    return true;
  }
  return false;
}

bool ReadValue(const json& v, RawUTF8& out) {
  // Text takes no conversion: the number 9000 for HTTPPort is refused and the default "8080"
  // stays.
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

template <class R>
void ReadFields(const json& doc, const std::vector<TFieldDef<R>>& fields, R& record) {
  for (const auto& f : fields) {
    const json* v = FindMemberNoCase(doc, f.Name);
    if (!v) continue;
    std::visit(
        [&](auto ptr) {
          // ReadValue works on a copy whose type selects the overload, and the copy goes back into
          // the record only on success.
          auto value = record.*ptr;
          if (ReadValue(*v, value)) record.*ptr = value;
        },
        f.Field);
  }
}

}  // namespace

json AppSettingToJson(const TAppSetting& setting) {
  json out = json::object();
  WriteFields(setting, FieldsBefore(), out);
  json label = json::object();
  WriteFields(setting.LabelSetting, LabelFields(), label);
  out["LabelSetting"] = std::move(label);
  WriteFields(setting, FieldsAfter(), out);
  return out;
}

TAppSetting AppSettingFromJson(const json& doc) {
  TAppSetting setting;
  if (!doc.is_object()) return setting;
  ReadFields(doc, FieldsBefore(), setting);
  ReadFields(doc, FieldsAfter(), setting);
  // Needs its own lookup because the value is an object. If it is, say, a string, LabelSetting
  // keeps its defaults; a partial object such as {"vol": 0} changes vol alone.
  if (const json* label = FindMemberNoCase(doc, "LabelSetting"); label && label->is_object())
    ReadFields(*label, LabelFields(), setting.LabelSetting);
  return setting;
}

}  // namespace ulvek
