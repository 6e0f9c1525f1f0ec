/*
 * Connects the record editor with the behaviour of single tables. One map, shared by all editors,
 * holds the handlers per table; the editor runs them after its creation and at each value change,
 * and a table without handlers passes through unchanged. A failure at creation is shown and
 * reported to the caller, one during a value change is only logged.
 */
#include "editors/EditDetailTables.h"

#include <exception>
#include <map>

#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/store/AllData.h"
#include "editors/EditDetailForm.h"
#include "editors/EditDetailPerTable.h"

namespace ulvek {

namespace {
std::map<int, TEditDetailTableHandlers>& Tables() {
  // Filled with the built-in tables at first use, so a registration can come at any time.
  static std::map<int, TEditDetailTableHandlers> tables = BuiltInEditDetailTables();
  return tables;
}

void LogIgnored(const char* where, const char* what) {
  TUlvekLog::Family().Add(sllDebug, std::string(where) + " ignored: " + what);
}
}  // namespace

void RegisterEditDetailTable(LoadData table, TEditDetailTableHandlers handlers) {
  // Replaces the table's whole set: handlers left empty do not fall back to the built-in ones.
  Tables()[static_cast<int>(table)] = std::move(handlers);
}

const TEditDetailTableHandlers* FindEditDetailTable(LoadData table) {
  auto it = Tables().find(static_cast<int>(table));
  return it == Tables().end() ? nullptr : &it->second;
}

bool RunEditDetailAfterCreate(TvtEditDetailForm& editor, LoadData table) {
  const TEditDetailTableHandlers* handlers = FindEditDetailTable(table);
  // Having nothing to run counts as success.
  if (!handlers || !handlers->AfterCreate) return true;
  std::string what;
  try {
    handlers->AfterCreate(editor);
    return true;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown error";
  }
  // an editor without its table's wiring would save values it never computed
  TAllData* all = editor.RecordDataSet && editor.RecordDataSet->AllData ? editor.RecordDataSet->AllData : GetAllData();
  EUlvekException error({QStringLiteral("AfterCreate"), QString::fromStdString(what)}, Err_data_parse, all, &editor);
  error.Log();
  error.Show();
  return false;
}

void RunEditDetailValueChange(TvtEditDetailForm& editor, LoadData table, QObject* sender) {
  const TEditDetailTableHandlers* handlers = FindEditDetailTable(table);
  if (!handlers || !handlers->OnValueChange) return;
  // An exception must not reach the control that signalled the change.
  try {
    handlers->OnValueChange(editor, sender);
  } catch (const std::exception& e) {
    LogIgnored("OnJSONValueChange", e.what());
  } catch (...) {
    LogIgnored("OnJSONValueChange", "unknown error");
  }
}

}  // namespace ulvek
