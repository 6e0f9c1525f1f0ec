#pragma once
// The ribbon's actions and drop-down menus as data and as menu models that
// no window is needed for: what each ribbon button and list tile carries
// (table id, action type, code, parameters, flag), the fixed module items of
// the drop-downs, and the builders of the register-file, view, workplace,
// saved-filter and module menus. The main window mirrors a built model into
// its drop-down menu and dispatches the items' clicks (shell/MainFormMenu.cpp).

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/settings/State.h"

class QObject;

namespace ulvek {

class TAllData;
class TMenuItem;
using TMenuClick = std::function<void(TMenuItem*)>;

// Action types of a control.
constexpr uint8_t kActionOpen = 1, kActionPick = 2, kActionList = 3, kActionModule = 5;

// How a control starts its action.
enum class TActionTrigger { atClick, atDropDown };

// The action a ribbon button or tile carries. Code, P1 and P2 of -1 are
// the registry's defaults ("none").
struct TControlAction {
  const char* Control;
  LoadData Table;
  uint8_t Type;
  int Code;
  int P1, P2;
  bool Flag;
  TActionTrigger Trigger;
};

// Every ribbon button and tile with an action, in the order they are set.
const std::vector<TControlAction>& ControlActions();
// The action of a control name; none when it has none.
const TControlAction* FindControlAction(const QString& control);
// Writes the action into the control's registry entry.
void SetControlAction(QObject* control, const TControlAction& action);

// The action as a control's registry entry holds it.
struct TReadAction {
  bool Known = false;  // the control has an entry
  LoadData Table = ldNone;
  uint8_t Type = kActionOpen;
  int Code = -1;
  int P1 = -1, P2 = -1;
  bool Flag = false;
  int64_t ItemID = 0;
  RawUTF8 DataKey;
};
TReadAction ReadControlAction(const QObject* control);

// A fixed item of a module drop-down.
enum class TModuleItemKind { mkModule, mkSeparator, mkDecodeUfi };
struct TModuleMenuItem {
  const char* Name;
  const char* Caption;  // a fixed caption; none: translated by the name
  TModuleItemKind Kind;
  LoadData Table;
  int Code;
  bool Flag;
  bool NeedsOpenFile;  // enabled only while a register file is open
};
// The fixed items of the drop-down of a ribbon button (by its table id);
// empty for a button whose menu comes from data.
std::vector<TModuleMenuItem> ModuleMenuItems(LoadData button);

// Appends an item named name (or "menuitem" and the running number of this
// drop-down) with the caption when given and the click handler.
TMenuItem* AddMenuItem(TMenuItem* menu, const QString& name, const QString& caption, const TMenuClick& onClick,
                       int& counter);
// Only when the user may edit the table: a separator and the edit item of
// the table (translated by its name, image "setupdark", action table / list
// / -1 / -1, -1). The item, none without the right.
TMenuItem* AddEditItem(TMenuItem* menu, const QString& name, LoadData table, const TMenuClick& onClick);

// What the drop-down builders read and whom their items call.
struct TDropDownContext {
  TAllData* All = nullptr;
  TUser User;
  uint8_t ActionType = kActionOpen;  // the button's own action type
  LoadData ActiveTable = ldNone;     // the active register file's items, none without one
  TMenuClick FileClick;              // a register file chosen
  TMenuClick ModuleClick;            // a module or edit item
  TMenuClick UfiClick;               // "btn_ufi"
  TMenuClick ViewClick, WorkplaceClick, FilterClick;
  int64_t SelectedView = 0;
  int64_t SelectedWorkplace = -2;
};

// The workplace id of "all workplaces".
constexpr int64_t kAllWorkplacesId = -2;

// Builds the drop-down of a ribbon button (by its table id) into menu (its
// items removed first); false when the button has no drop-down.
bool BuildDropDown(TMenuItem* menu, LoadData button, const TDropDownContext& context);
// The register files by company, the open files checked; with one company
// its files straight in the menu.
void BuildFileMenu(TMenuItem* menu, const TDropDownContext& context);
void BuildViewMenu(TMenuItem* menu, const TDropDownContext& context);
void BuildWorkplaceMenu(TMenuItem* menu, const TDropDownContext& context);
void BuildModuleMenu(TMenuItem* menu, LoadData button, const TDropDownContext& context);

// How a ribbon button looks: its icon (in the icon resources) and its
// caption before the translator table gives one.
struct TRibbonLook {
  const char* Control;
  const char* Icon;
  const char* Caption;
};
const std::vector<TRibbonLook>& RibbonLooks();
// The icon's drawing in one colour ("#rrggbb"); empty when there is no such icon.
QByteArray RibbonIcon(const char* icon, const QString& color);

// The file ids of the open register files.
std::vector<int64_t> OpenFileIds(TAllData* all);

}  // namespace ulvek
