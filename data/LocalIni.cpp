// The local settings rows of LOCALINI: one row per setting name, the name
// under "n" in the row's document.

#include "data/AllData.h"
#include "data/JsonUtils.h"
#include "data/LocalRows.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// A value as the database gives it back from a JSON member.
std::string ValueText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
  if (v.is_null()) return {};
  return v.dump();
}

// Escaped line breaks in texts become real ones (the JSON writer escapes them again).
json UnescapeLineBreaks(json v) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
      if (s.compare(i, 4, "\\r\\n") == 0) {
        out += "\r\n";
        i += 4;
      } else {
        out += s[i++];
      }
    }
    return out;
  }
  return v;
}

bool DeleteLocalRow(TBasicData& ds, const RawUTF8& name) {
  return ds.DeleteWhere("JsonGet(data,'n') = ?", {name});
}

}  // namespace

json TAllData::GetLocalIni(const RawUTF8& name) {
  auto ds = GetShared(ldLocalIni);
  if (!ds) return nullptr;
  try {
    auto r = ds->Select({"n"}, "", qfLimit1, {"data"}, {name});
    if (!r || !r->HasRows()) return nullptr;
    // rows written by older versions may hold raw line breaks in their texts
    return ParseStoredJSON(r->GetU(1, "data"));
  } catch (const ESqlError&) {
    return nullptr;
  }
}

void TAllData::SetLocalIni(const json& value, const RawUTF8& name) {
  auto ds = GetShared(ldLocalIni);
  if (!ds) return;
  json doc = value;
  if (doc.is_object() && !doc.contains("n")) {
    json named = {{"n", name}};
    named.update(doc);
    doc = std::move(named);
  }
  DeleteLocalRow(*ds, name);
  WriteLocalRows(*ds, json::array({{{"data", doc}}}));
  Modified = true;
  emit Notices.SettingsChanged(QString::fromStdString(name));
}

bool TAllData::SetLocalIniFields(const RawUTF8& name, const TTexts& fieldNames, const std::vector<json>& values,
                                 int index) {
  auto ds = GetShared(ldLocalIni);
  if (!ds || fieldNames.empty() || fieldNames.size() != values.size()) return false;
  if (index >= static_cast<int>(fieldNames.size())) return false;
  for (const auto& f : fieldNames)
    if (!IsSafeSQLName(f)) return false;
  TTexts columns = index < 0 ? fieldNames : TTexts{fieldNames[index]};
  bool exists = false, changed = false;
  try {
    auto r = ds->Select({"n"}, "", qfLimit1, columns, {name});
    exists = r && r->HasRows();
    if (exists) {
      for (size_t i = 0; i < columns.size(); ++i) {
        size_t vi = index < 0 ? i : static_cast<size_t>(index);
        std::string stored(r->GetU(1, r->FieldIndex(columns[i])));
        if (stored != ValueText(UnescapeLineBreaks(values[vi]))) changed = true;
      }
    }
  } catch (const ESqlError&) {
    return false;
  }
  if (exists && !changed) return false;
  json doc = {{"n", name}};
  for (size_t i = 0; i < fieldNames.size(); ++i) doc[fieldNames[i]] = UnescapeLineBreaks(values[i]);
  if (exists) DeleteLocalRow(*ds, name);
  WriteLocalRows(*ds, json::array({{{"data", doc}}}));
  Modified = true;
  emit Notices.SettingsChanged(QString::fromStdString(name));
  return !exists;
}

}  // namespace ulvek
