#pragma once
// The windows the main window's ribbon and tiles open, by module code (0-18:
// the report dialogs and the module windows) and by list (the reference
// lists, with special windows for some tables such as the legislation
// register). Windows built later register here at the program's start;
// an entry without a window tells the user that the module is missing from
// this build. What a window is given (owner, item id, mode, register table)
// follows fixed rules per code, checked before the window is made.
//
//   ModuleWindows().Register(3, [](const TModuleWindowArgs& a) { ... });
//   ModuleWindows().Open(ModuleArgs(14, owner, flag, p1, p2, item, table, facts));

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "data/base/UlvekTypes.h"

class QWidget;

namespace ulvek {

class TBasicData;

constexpr int kFirstModuleCode = 0;
constexpr int kLastModuleCode = 18;
// The code that opens nothing.
constexpr int kNoModuleCode = 9;

// Which item a module window is opened with.
enum class TItemRule {
  irNone,             // no item
  irActive,           // the focused item of the active register file
  irActiveWithAdr,    // that item when it has an ADR entry, else none
  irActiveWithFlag,   // that item when the control's flag is set, else none
  irActiveIfRelevant  // that item when it is relevant for CHES, else none
};

// The rules of one module code.
struct TModuleRule {
  int Code;
  const char* Window;  // the window's class, for the log and the user
  TItemRule Item;
  bool TakesRegisterTable;  // the window works on the active register table
  int Mode;                 // its mode: -1 none, kModeByFlag: 0 with the flag, 1 without
  bool ListMode;            // the list report: its mode flag comes from p1 and p2
};
constexpr int kModeByFlag = -2;

// The rules of a code; none outside 0-18.
const TModuleRule* ModuleRule(int code);

// What a module window is given.
struct TModuleWindowArgs {
  QWidget* Owner = nullptr;
  int Code = -1;
  int64_t ItemId = -1;  // -1: no item
  int Mode = -1;        // -1: no mode
  LoadData RegisterTable = ldNone;
  bool Flag = false;      // the control's flag
  bool ListMode = false;  // code 3: p1 = 2048 and p2 = 0
  QString Caption;        // of the control that opened it
};

// The facts about the active register file's focused item that the item
// rules ask for.
struct TItemFacts {
  std::function<bool(LoadData table, int64_t item)> HasAdrEntry;
  std::function<bool(LoadData table, int64_t item)> IsChesRelevant;
};

// The item a code is opened with: activeItem (or -1) by the code's rule.
int64_t ModuleItemId(int code, bool flag, int64_t activeItem, LoadData activeTable, const TItemFacts& facts);
// The arguments of a code by its rules.
TModuleWindowArgs ModuleArgs(int code, QWidget* owner, bool flag, int p1, int p2, int64_t activeItem,
                             LoadData activeTable, const TItemFacts& facts, const QString& caption = {});
// Empty when the arguments are what the code's rules give; else why not.
std::string CheckModuleArgs(const TModuleWindowArgs& args);

// A module window or report dialog as the menu runs it.
class IModuleWindow {
 public:
  virtual ~IModuleWindow() = default;
  // It loaded what it shows; a window that is not ready is freed unshown.
  virtual bool Ready() const = 0;
  // Runs it: a report dialog executes, a module window shows modally.
  virtual void Run() = 0;
};
using TModuleWindowFactory = std::function<std::unique_ptr<IModuleWindow>(const TModuleWindowArgs& args)>;

// What a list window is given.
struct TListWindowArgs {
  QWidget* Owner = nullptr;
  TBasicData* DataSet = nullptr;
  int Options = 0;    // the view options
  int ListFlags = 0;  // the edit flags of the list
  QString Title;      // for the panel above the grid; empty: the list's own
};

// A list window as the menu shows it.
class IListWindow {
 public:
  virtual ~IListWindow() = default;
  virtual bool Ready() const = 0;
  // Shows it modally; 1 when the user confirmed.
  virtual int ShowModal() = 0;
  // After a confirmed modal show; picked when the view options asked for a pick.
  virtual void AfterModal(bool picked) { (void)picked; }
};
using TListWindowFactory = std::function<std::unique_ptr<IListWindow>(const TListWindowArgs& args)>;

enum class TOpenResult {
  orShown,         // made and run
  orNotReady,      // made, but it could not load: freed unshown
  orNothing,       // the code opens nothing
  orNotAvailable,  // no window registered: the user was told
  orRefused        // unknown code or arguments against the rules: logged
};

class TModuleWindows {
 public:
  void Register(int code, TModuleWindowFactory factory);
  // A list with a window of its own.
  void RegisterList(LoadData table, TListWindowFactory factory);
  // The window of every other list.
  void RegisterDefaultList(TListWindowFactory factory);
  bool Registered(int code) const;
  bool ListRegistered(LoadData table) const;
  void Clear();

  // Makes, runs and frees the window of a code; a code without a window
  // tells the user so (in the program's message dialog).
  TOpenResult Open(const TModuleWindowArgs& args);
  // The same for a list; confirmed tells whether the modal show answered 1.
  TOpenResult OpenList(LoadData table, const TListWindowArgs& args, bool* confirmed = nullptr);

  // What the user is told for a module without its window in this build.
  static QString NotAvailableText(const QString& module);

 private:
  std::map<int, TModuleWindowFactory> modules_;
  std::map<int, TListWindowFactory> lists_;
  TListWindowFactory defaultList_;
};

// The program's one registry (main thread).
TModuleWindows& ModuleWindows();

// Tables whose list is a window of its own, never the generic list.
bool HasOwnListWindow(LoadData table);

}  // namespace ulvek
