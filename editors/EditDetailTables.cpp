#include "editors/EditDetailTables.h"

#include <exception>
#include <map>

#include "data/base/UlvekLog.h"

namespace ulvek {

namespace {
std::map<int, TEditDetailTableHandlers>& Tables() {
  static std::map<int, TEditDetailTableHandlers> tables;
  return tables;
}

void LogIgnored(const char* where, const char* what) {
  TUlvekLog::Family().Add(sllDebug, std::string(where) + " ignored: " + what);
}
}  // namespace

void RegisterEditDetailTable(LoadData table, TEditDetailTableHandlers handlers) {
  Tables()[static_cast<int>(table)] = std::move(handlers);
}

const TEditDetailTableHandlers* FindEditDetailTable(LoadData table) {
  auto it = Tables().find(static_cast<int>(table));
  return it == Tables().end() ? nullptr : &it->second;
}

void RunEditDetailAfterCreate(TvtEditDetailForm& editor, LoadData table) {
  const TEditDetailTableHandlers* handlers = FindEditDetailTable(table);
  if (!handlers || !handlers->AfterCreate) return;
  try {
    handlers->AfterCreate(editor);
  } catch (const std::exception& e) {
    LogIgnored("AfterCreate", e.what());
  } catch (...) {
    LogIgnored("AfterCreate", "unknown error");
  }
}

void RunEditDetailValueChange(TvtEditDetailForm& editor, LoadData table, QObject* sender) {
  const TEditDetailTableHandlers* handlers = FindEditDetailTable(table);
  if (!handlers || !handlers->OnValueChange) return;
  try {
    handlers->OnValueChange(editor, sender);
  } catch (const std::exception& e) {
    LogIgnored("OnJSONValueChange", e.what());
  } catch (...) {
    LogIgnored("OnJSONValueChange", "unknown error");
  }
}

}  // namespace ulvek
