#include "server/LanguageLists.h"

#include <algorithm>

#include "data/AllData.h"
#include "data/Database.h"
#include "data/State.h"

namespace ulvek {
namespace {

// The rows of LANGUAGES, ordered by id, whose column (none: every row)
// holds "1" or, with code, whose "n" is that code.
void ReadLanguages(TBasicData& ds, const RawUTF8& column, const RawUTF8& code, TLanguageList& out) {
  std::string sql = "select JsonGet(Data,'n'),JsonGet(Data,'t'),JsonGet(Data,'n2') from " + ds.TableName;
  TSqlParams params;
  if (!column.empty()) {
    sql += " where cast(JsonGet(Data,?) as text)='1'";
    params.emplace_back(column);
  } else if (!code.empty()) {
    sql += " where JsonGet(Data,'n')=?";
    params.emplace_back(code);
  }
  sql += " order by ID";
  TSqlStatement st(ds.DB(), sql);
  st.Bind(params);
  while (st.Step()) {
    TLanguageItem item;
    item.Code = RawUTF8(st.ColumnText(0));
    const QString name = QString::fromUtf8(st.ColumnText(1).data(), static_cast<qsizetype>(st.ColumnText(1).size()));
    const RawUTF8 second(st.ColumnText(2));
    item.Text = second != item.Code ? "(" + QString::fromStdString(second) + ") " + name : name;
    out.push_back(std::move(item));
  }
}

bool Listed(const TLanguageList& list, const RawUTF8& code) {
  return std::any_of(list.begin(), list.end(), [&](const TLanguageItem& i) { return i.Code == code; });
}

}  // namespace

TLanguageList LoadLanguageList(TAllData* allData, const RawUTF8& key, const TTexts& leaveOut) {
  TLanguageList list;
  if (!allData) return list;
  std::shared_ptr<TBasicData> ds = allData->GetShared(ldLang);
  if (!ds) return list;
  try {
    ds->EnsureTable();
    if (key == DefaultLanguageListKey) {
      const RawUTF8 current = allData->State ? allData->State->GetLanguage() : RawUTF8{};
      if (current.empty()) return list;
      ReadLanguages(*ds, {}, current, list);
      if (list.empty()) list.push_back({current, QString::fromStdString(current)});
      list.resize(1);
    } else if (key == "all") {
      ReadLanguages(*ds, {}, {}, list);
    } else if (key == "eccslang") {
      ReadLanguages(*ds, "pcnexport", {}, list);
      TLanguageList more;
      ReadLanguages(*ds, "cl", {}, more);
      for (auto& item : more)
        if (!Listed(list, item.Code) && std::find(leaveOut.begin(), leaveOut.end(), item.Code) == leaveOut.end())
          list.push_back(std::move(item));
    } else if (IsSafeSQLName(key)) {
      ReadLanguages(*ds, key, {}, list);
    }
  } catch (const ESqlError&) {
    list.clear();
  }
  return list;
}

}  // namespace ulvek
