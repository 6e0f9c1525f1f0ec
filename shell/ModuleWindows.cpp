/*
 * Works out the arguments of each module window and opens module and list windows through
 * registered factories. The rule table drives both sides: ModuleArgs fills the arguments from it,
 * and CheckModuleArgs tests them against it before Open calls a factory. A window without a
 * factory ends in a message to the user, not an error. Callers register factories first; Open and
 * OpenList then make, run and free one window per call.
 */
#include "shell/ModuleWindows.h"

#include <QWidget>
#include <exception>

#include "controls/UlvekDialog.h"
#include "data/base/LogDropped.h"
#include "data/base/UlvekLog.h"
#include "data/store/TableRegistry.h"

namespace ulvek {
namespace {

using enum TItemRule;

// One row per module code: the window, its item, whether it works on the
// active register table, its mode.
constexpr TModuleRule kModuleRules[] = {
    {0, "TReportAccidentForm", irNone, false, -1, false},
    {1, "TReportCompareForm", irNone, false, -1, false},
    {2, "TReportAmountForm", irNone, false, -1, false},
    {3, "TReportListForm", irNone, false, -1, true},
    {4, "TReportAllFilesForm", irNone, false, -1, false},
    {5, "TReportInspectForm", irNone, false, -1, false},
    {6, "TReportLZVForm", irNone, false, -1, false},
    {7, "TReportEcoForm", irNone, false, -1, false},
    {8, "TReportILNOForm", irActive, false, -1, false},
    {9, "", irNone, false, -1, false},
    {10, "TvtADRForm", irActiveWithAdr, true, -1, false},
    {11, "TvtSafetyCardForm", irActiveWithFlag, true, kModeByFlag, false},
    {12, "TvtCMRForm", irNone, false, -1, false},
    {13, "TvtCHESForm", irActiveIfRelevant, true, -1, false},
    {14, "TLabelForm", irActive, true, -1, false},
    {15, "TvtExpScenarioForm", irActive, true, -1, false},
    {16, "TvtPCNForm", irActive, true, 0, false},
    {17, "TvtPCNForm", irActive, true, 1, false},
    {18, "TvtSafetyCardForm", irActiveWithFlag, true, 2, false},
};

// The list report opened as a list of one kind.
constexpr int kListModeP1 = 2048;

// Only code 11 takes its mode from the flag: 0 with it, 1 without. The others have a fixed mode.
int RuleMode(const TModuleRule& rule, bool flag) {
  if (rule.Mode == kModeByFlag) return flag ? 0 : 1;
  return rule.Mode;
}

void TellNotAvailable(QWidget* owner, const QString& module) {
  TUlvekLog::Family().Add(sllInfo, "not available in this build: " + module.toStdString());
  ShowMessageText(TModuleWindows::NotAvailableText(module), {}, {}, dkInformation, owner);
}

// A failure while a window is freed is logged; the program goes on.
template <class T>
void FreeWindow(std::unique_ptr<T> window) {
  try {
    window.reset();
  } catch (const std::exception&) {
    LogDroppedException("freeing a module window");
  }
}

}  // namespace

// Null for an unknown code; otherwise a pointer into the constant table, which stays valid.
const TModuleRule* ModuleRule(int code) {
  for (const TModuleRule& rule : kModuleRules)
    if (rule.Code == code) return &rule;
  return nullptr;
}

// Gives -1 when the window gets no item, which includes an active item of 0 or less. With item 42,
// code 11 gives 42 if the flag is set and -1 if not.
int64_t ModuleItemId(int code, bool flag, int64_t activeItem, LoadData activeTable, const TItemFacts& facts) {
  const TModuleRule* rule = ModuleRule(code);
  if (!rule || activeItem <= 0) return -1;
  switch (rule->Item) {
    case irNone: return -1;
    case irActive: return activeItem;
    case irActiveWithFlag: return flag ? activeItem : -1;
    case irActiveWithAdr:
      // A check that was not supplied counts as a no, so the window opens without an item.
      return facts.HasAdrEntry && facts.HasAdrEntry(activeTable, activeItem) ? activeItem : -1;
    case irActiveIfRelevant:
      return facts.IsChesRelevant && facts.IsChesRelevant(activeTable, activeItem) ? activeItem : -1;
  }
  return -1;
}

// For an unknown code only the owner, code, flag and caption are filled in; Open then refuses it.
TModuleWindowArgs ModuleArgs(int code, QWidget* owner, bool flag, int p1, int p2, int64_t activeItem,
                             LoadData activeTable, const TItemFacts& facts, const QString& caption) {
  TModuleWindowArgs args;
  args.Owner = owner;
  args.Code = code;
  args.Flag = flag;
  args.Caption = caption;
  const TModuleRule* rule = ModuleRule(code);
  if (!rule) return args;
  args.ItemId = ModuleItemId(code, flag, activeItem, activeTable, facts);
  args.Mode = RuleMode(*rule, flag);
  if (rule->TakesRegisterTable) args.RegisterTable = activeTable;
  // Only code 3 allows the list mode, and only with p1 = 2048 and p2 = 0.
  args.ListMode = rule->ListMode && p1 == kListModeP1 && p2 == 0;
  return args;
}

// Returns an empty string when the arguments fit the rule, otherwise the reason for the log. It
// follows the same rules as ModuleArgs, so a change to one must be made in the other.
std::string CheckModuleArgs(const TModuleWindowArgs& args) {
  const TModuleRule* rule = ModuleRule(args.Code);
  if (!rule) return "unknown module code " + std::to_string(args.Code);
  if (!args.Owner) return "no owner";
  // -1 passes for every window, as even those that take an item may open without one; 0 or -5 is
  // refused.
  if (args.ItemId != -1 && (rule->Item == irNone || args.ItemId <= 0))
    return "item " + std::to_string(args.ItemId) + " for a window without an item";
  if (rule->Item == irActiveWithFlag && !args.Flag && args.ItemId != -1) return "item without the flag";
  if (args.Mode != RuleMode(*rule, args.Flag)) return "mode " + std::to_string(args.Mode);
  // Compares two yes-or-no values, so the table must be there exactly when the rule takes one:
  // code 10 without a table and code 12 with one both fail.
  if (rule->TakesRegisterTable != (args.RegisterTable != ldNone)) return "register table";
  if (args.RegisterTable != ldNone && !IsRegisterTable(args.RegisterTable))
    return "table " + std::to_string(args.RegisterTable) + " is no register table";
  if (args.ListMode && !rule->ListMode) return "list mode";
  return {};
}

// A second registration for the same code replaces the first.
void TModuleWindows::Register(int code, TModuleWindowFactory factory) { modules_[code] = std::move(factory); }

void TModuleWindows::RegisterList(LoadData table, TListWindowFactory factory) { lists_[table] = std::move(factory); }

void TModuleWindows::RegisterDefaultList(TListWindowFactory factory) { defaultList_ = std::move(factory); }

// An empty factory counts as not registered, so Open can call what it finds.
bool TModuleWindows::Registered(int code) const {
  const auto it = modules_.find(code);
  return it != modules_.end() && it->second;
}

// An entry for the table decides, even an empty one. The default list stands in only for tables
// without a window of their own.
bool TModuleWindows::ListRegistered(LoadData table) const {
  const auto it = lists_.find(table);
  if (it != lists_.end()) return bool(it->second);
  return !HasOwnListWindow(table) && bool(defaultList_);
}

void TModuleWindows::Clear() {
  modules_.clear();
  lists_.clear();
  defaultList_ = {};
}

QString TModuleWindows::NotAvailableText(const QString& module) {
  return module.isEmpty() ? QStringLiteral("This module is not available in this build.")
                          : QStringLiteral("%1: this module is not available in this build.").arg(module);
}

// The tests run from unknown code to missing factory, so bad arguments are refused and logged even
// when no window is registered. kNoModuleCode ends quietly before them.
TOpenResult TModuleWindows::Open(const TModuleWindowArgs& args) {
  const TModuleRule* rule = ModuleRule(args.Code);
  if (!rule) {
    TUlvekLog::Family().Add(sllWarning, "unknown module code " + std::to_string(args.Code));
    return TOpenResult::orRefused;
  }
  if (args.Code == kNoModuleCode) return TOpenResult::orNothing;
  if (const std::string why = CheckModuleArgs(args); !why.empty()) {
    TUlvekLog::Family().Add(sllError, std::string("module ") + rule->Window + " refused: " + why);
    return TOpenResult::orRefused;
  }
  if (!Registered(args.Code)) {
    TellNotAvailable(args.Owner, args.Caption.isEmpty() ? QString::fromLatin1(rule->Window) : args.Caption);
    return TOpenResult::orNotAvailable;
  }
  // Registered has shown that the entry exists, so the index operator adds nothing to the map.
  std::unique_ptr<IModuleWindow> window = modules_[args.Code](args);
  if (!window || !window->Ready()) return TOpenResult::orNotReady;
  // The window is freed right after Run, so Run must not return while the window is still needed.
  window->Run();
  FreeWindow(std::move(window));
  return TOpenResult::orShown;
}

TOpenResult TModuleWindows::OpenList(LoadData table, const TListWindowArgs& args, bool* confirmed) {
  // Set first, so that each early return leaves the caller with a defined false.
  if (confirmed) *confirmed = false;
  const auto it = lists_.find(table);
  const TListWindowFactory& factory = it != lists_.end() ? it->second : defaultList_;
  // Follows the same rule as ListRegistered: a table with its own window never gets the default
  // list, even when its own is missing.
  if (!factory || (it == lists_.end() && HasOwnListWindow(table))) {
    TellNotAvailable(args.Owner, QString::fromStdString(LoadDataName(table)));
    return TOpenResult::orNotAvailable;
  }
  std::unique_ptr<IListWindow> window = factory(args);
  if (!window || !window->Ready()) return TOpenResult::orNotReady;
  const bool ok = window->ShowModal() == 1;
  if (confirmed) *confirmed = ok;
  // Runs only after a confirmed dialog and before the window is freed. It receives bit 0x2 of the
  // options: 6 gives true, 5 gives false.
  if (ok) window->AfterModal((args.Options & 0x2) != 0);
  FreeWindow(std::move(window));
  return TOpenResult::orShown;
}

// Made on the first call and shared by all callers from then on.
TModuleWindows& ModuleWindows() {
  static TModuleWindows registry;
  return registry;
}

bool HasOwnListWindow(LoadData table) { return table == ldLegislativa; }

}  // namespace ulvek
