// Translator look-ups in any language.

#include "data/AllData.h"
#include "data/State.h"

namespace ulvek {

// Fills the table with one language, creating the table first if needed. The language is recorded
// only after the request succeeds, so a failed load leaves it blank and the next call tries again.
bool TAllData::EnsureLanguage(const RawUTF8& language, const RawUTF8& schema, LoadData table,
                              const RawUTF8& tableName) {
  auto ds = GetShared(table);
  if (!ds && CreateObject(table) != ldNone) ds = GetShared(table);
  if (!ds) return false;
  if (!ds->LoadedLanguage.empty() && ds->LoadedLanguage == language) return true;
  // An emptied table holds no language; it must not claim the previous one.
  ds->DeleteAll();
  ds->LoadedLanguage.clear();
  nlohmann::ordered_json tables = nlohmann::ordered_json::array({schema, tableName, 0});
  if (!RequestIntoTable || !RequestIntoTable(table, "requestupdate", tables, language)) return false;
  ds->LoadedLanguage = language;
  return true;
}

std::unique_ptr<TSQLUlvekTableDB> TAllData::GetTranslations(const TTexts& keys, uint16_t flags,
                                                            const RawUTF8& language) {
  if (keys.empty()) return nullptr;
  std::shared_ptr<TBasicData> ds;
  TTexts values = keys;
  if (language.empty() || !State || language == State->GetLanguage()) {
    ds = GetShared(ldTranslator);
  } else if (EnsureLanguage(language, "ulvek", ldExtTranslator, "translator")) {
    ds = GetShared(ldExtTranslator);
  } else {
    ds = GetShared(ldTranslator);
    // The other language could not be loaded. The caller's keys are not looked up here, since
    // their texts would come back in the wrong language.
    values = {"xxx"};
  }
  if (!ds) return TSQLUlvekTableDB::CreateEmpty();
  try {
    // One "n" per value, counted after the fallback above may have shortened the list: two keys
    // give {n, n}, and qfOr lets a row match either.
    return ds->Select(TTexts(values.size(), "n"), "", static_cast<uint16_t>(flags | qfOr), {"n", "t", "h", "t2", "h2"},
                      values);
  } catch (const ESqlError&) {
    return TSQLUlvekTableDB::CreateEmpty();
  }
}

}  // namespace ulvek
