/*
 * Holds the fixed tables of the ribbon (button actions, looks, module entries) and fills its
 * drop-down menus from the local tables. BuildDropDown picks a builder by the button's table; the
 * builders clear the menu, read rows through SelectSorted and hang the context's click handlers on
 * the items. What an item stands for is kept in the shared control registry: the builders write it
 * there and ReadControlAction reads it back for a control. A failed query or translation is logged
 * and the rest of the menu is still built.
 */
#include "shell/CentralMenu.h"

#include <QFile>
#include <QObject>
#include <algorithm>
#include <exception>
#include <memory>
#include <set>

#include "controls/AppImages.h"
#include "controls/SvgEffects.h"
#include "controls/ControlRegistry.h"
#include "controls/UlvekMenuPopup.h"
#include "data/base/LogDropped.h"
#include "data/settings/UserRights.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "hazard/HazardChecks.h"
#include "server/TableRights.h"
#include "views/widgets/StaticActions.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {
namespace {

using enum TActionTrigger;


// -1: the registry's "none".
constexpr int kNone = -1;

// A failure here costs the captions, not the menu: the items stay as they were and the exception
// goes no further.
void Translate(TAllData* all, const std::vector<QObject*>& items) {
  if (!all || items.empty()) return;
  try {
    TranslateComponents(nullptr, all->GetObject(ldTranslator), items);
  } catch (const std::exception&) {
    LogDroppedException("translating the ribbon menu");
  }
}

// Null stands for a missing store, a missing table and a failed query alike. Callers test the
// pointer and leave their rows out.
std::unique_ptr<TSQLUlvekTableDB> SelectSorted(TAllData* all, LoadData table, const TTexts& columns,
                                               const RawUTF8& orderBy) {
  TBasicData* ds = all ? all->GetObject(table) : nullptr;
  if (!ds) return nullptr;
  try {
    return ds->Select({}, "order by " + orderBy, qfOrderBy, columns, {});
  } catch (const std::exception&) {
    LogDroppedException("reading the rows of a ribbon menu");
    return nullptr;
  }
}

// The id's low and high halves as the item's parameters.
void SetRowAction(TMenuItem* item, LoadData table, uint8_t type, int64_t id) {
  TControlData* data = AllControls().GetObject(item);
  // SetPickAction comes first so that it cannot overwrite the high half written next. Id
  // 4294967301 (2^32 + 5) leaves 1 in ActionArg3, an id below 2^32 leaves 0.
  data->SetPickAction(table, type, 0, id);
  data->ActionArg3 = static_cast<int>(static_cast<uint64_t>(id) >> 32);
}

// Rows of a single-column query as a menu of ids, checked ids marked.
void FillRows(TMenuItem* menu, const TSQLUlvekTableDB& rows, LoadData table, uint8_t type, int64_t checked,
              const TMenuClick& click) {
  // Callers hide the ID column beforehand, which leaves a single text column, so no function
  // joining two captions is passed.
  TStaticActions::FillIDMenu(menu, rows, {}, {checked}, table, type, click);
}

}  // namespace

const std::vector<TControlAction>& ControlActions() {
  // Static, because FindControlAction hands out pointers into it; they stay valid as long as the
  // list is not changed.
  static const std::vector<TControlAction> actions = {
      {"btn_filemain", ldCompany, kActionOpen, kNone, kNone, kNone, false, atDropDown},
      {"btn_repacc", ldReport, kActionModule, 0, -1, -1, false, atClick},
      {"btn_label", ldtable0, kActionModule, 14, -1, -1, false, atClick},
      {"btn_svhc", ldSVHC, kActionModule, 3, -1, -1, true, atClick},
      {"btn_repuser", ldReport, kActionOpen, kNone, kNone, kNone, false, atDropDown},
      {"btn_risk", ldCard, kActionOpen, kNone, kNone, kNone, false, atDropDown},
      {"btn_ches", ldAnnex, kActionOpen, kNone, kNone, kNone, false, atDropDown},
      {"btn_cmr", ldAdr, kActionOpen, kNone, kNone, kNone, false, atDropDown},
      {"btn_reportother", ldReportSpec, kActionOpen, kNone, kNone, kNone, false, atDropDown},
      {"btn_view", ldView, kActionPick, 0, 6, 0, false, atDropDown},
      {"btn_aou", ldaou0, kActionPick, 0, 6, 0, false, atDropDown},
      {"mtr_doctemplate", ldDocTemplate, kActionList, 5, 0, 0, false, atClick},
      {"mtr_legislativa", ldLegislativa, kActionList, 5, 0, 0, false, atClick},
      {"mtr_msdsmain", ldMSDS, kActionList, 5, 0, 0, false, atClick},
      {"mtr_eccs", ldEccs, kActionList, 5, 0, 0, false, atClick},
  };
  return actions;
}

const TControlAction* FindControlAction(const QString& control) {
  for (const TControlAction& a : ControlActions())
    if (control == QLatin1String(a.Control)) return &a;
  return nullptr;
}

void SetControlAction(QObject* control, const TControlAction& action) {
  if (!control) return;
  TControlData* data = AllControls().GetObject(control);
  data->SetAction(action.Table, action.Type, action.Code, action.P1, action.P2);
  // Written even when false, so setting a new action also clears an old mark.
  data->Marked = action.Flag;
}

TReadAction ReadControlAction(const QObject* control) {
  TReadAction a;
  // A null or unregistered control ends as a default TReadAction. Test Known before using the
  // other fields, which then mean nothing.
  const int index = control ? AllControls().IndexOf(control) : -1;
  if (index < 0) return a;
  const TControlData* data = AllControls().Item(index);
  a.Known = true;
  a.Table = static_cast<LoadData>(data->ControlKind);
  a.Type = data->ActionType;
  // Code, P1 and P2 come back from ActionArg1 to ActionArg3. For items written by SetRowAction,
  // ActionArg3 is the high half of a row id instead.
  a.Code = data->ActionArg1;
  a.P1 = data->ActionArg2;
  a.P2 = data->ActionArg3;
  a.Flag = data->Marked;
  a.ItemID = data->ItemID;
  a.DataKey = data->DataKey;
  return a;
}

// A null caption asks for a translated one, filled in by BuildModuleMenu; a given caption such as
// "CMR" is shown as it stands. btn_safcard and btn_khs name the same table and code 11 and differ
// just in the first of the two booleans, so that value must not be lost on the way to the click.
std::vector<TModuleMenuItem> ModuleMenuItems(LoadData button) {
  using enum TModuleItemKind;
  switch (button) {
    case ldAdr:
      return {{"btn_cmr", "CMR", mkModule, ldtable0, 12, false, false},
              {"btn_adrform", nullptr, mkModule, ldtable0, 10, false, false}};
    case ldReportSpec:
      return {{"btn_repamount", nullptr, mkModule, ldtable0, 2, false, true},
              {"btn_replist", nullptr, mkModule, ldReport, 3, false, false},
              {"btn_repcomp", nullptr, mkModule, ldReport, 1, false, false},
              {"btn_reportallfiles", nullptr, mkModule, ldReport, 4, false, false},
              {"btn_repinspection", nullptr, mkModule, ldReport, 5, false, false},
              {"btn_replzv", nullptr, mkModule, ldReport, 6, false, false},
              {"btn_repeco", nullptr, mkModule, ldReport, 7, false, false},
              {"ILNO", "ILNO", mkModule, ldReport, 8, false, false},
              {"btn_ufi", nullptr, mkDecodeUfi, ldNone, -1, false, false}};
    case ldCard:
      return {{"btn_safcard", nullptr, mkModule, ldtable0, 11, true, false},
              {"btn_khs", nullptr, mkModule, ldtable0, 11, false, false},
              {"btn_ecard", nullptr, mkModule, ldtable0, 18, true, false},
              {"delim", nullptr, mkSeparator, ldNone, -1, false, false},
              {"btn_expscenar", nullptr, mkModule, ldtable0, 15, false, false}};
    case ldAnnex:
      return {{"btn_ches", nullptr, mkModule, ldtable0, 13, true, false},
              {"btn_pcn", nullptr, mkModule, ldtable0, 16, false, false}};
    default: return {};
  }
}

TMenuItem* AddMenuItem(TMenuItem* menu, const QString& name, const QString& caption, const TMenuClick& onClick,
                       int& counter) {
  if (!menu) return nullptr;
  TMenuItem* item = menu->Add(caption, onClick);
  // Counted for named items too, so a generated name gives the place in the menu: an unnamed third
  // item becomes "menuitem3".
  ++counter;
  item->setObjectName(name.isEmpty() ? QStringLiteral("menuitem%1").arg(counter) : name);
  return item;
}

TMenuItem* AddEditItem(TMenuItem* menu, const QString& name, LoadData table, const TMenuClick& onClick) {
  // The right is tested before the separator is added, so a user without it gets no stray line at
  // the end of the menu.
  if (!menu || !HasTableRight(table)) return nullptr;
  menu->Add(QStringLiteral("-"))->setObjectName(name + QStringLiteral("_delim"));
  TMenuItem* item = menu->Add(QString(), onClick);
  item->setObjectName(name);
  item->ImageIndex = ToolList().IndexOfName(QStringLiteral("setupdark"));
  AllControls().GetObject(item)->SetAction(table, kActionList, -1, -1, -1);
  // The item was added with an empty caption; the translation supplies the text, so the object
  // name has to be set by now.
  Translate(ToolkitAllData(), {item});
  return item;
}

const std::vector<TRibbonLook>& RibbonLooks() {
  // The names are those of ControlActions, except btnsetup, which has a look here but no action
  // there.
  static const std::vector<TRibbonLook> looks = {
      {"btnsetup", "setup.svg", ""},
      {"btn_filemain", "folder.svg", "Vyberte soubor"},
      {"btn_repuser", "filter.svg", "Filtry"},
      {"btn_ches", "flask.svg", "PCN"},
      {"btn_repacc", "warning.svg", "Závažné havárie"},
      {"btn_risk", "card.svg", "Karty"},
      {"btn_label", "label.svg", "Etikety"},
      {"btn_svhc", "substances.svg", "Látky SVHC"},
      {"btn_cmr", "truck.svg", "Přeprava"},
      {"btn_reportother", "report.svg", "Další reporty"},
  };
  return looks;
}

// Recolouring and padding are plain text replacements, so a drawing must write black as #000 and
// its box exactly as "0 0 16 16". The new box spans -6 to 22 across and -5 to 21 down, which
// leaves 6 units at either side and 5 above and below the 16-unit drawing. An icon that cannot be
// opened gives an empty array.
QByteArray RibbonIcon(const char* icon, const QString& color) {
  (void)ToolList();  // registers the icon resources
  QFile file(QStringLiteral(":/icons/") + QString::fromLatin1(icon));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // the drawings are black lines and dots: drawn in the button's font colour,
  // with room around them so that they leave the caption its place
  return file.readAll()
      .replace("#000", color.toLatin1())
      .replace(R"(viewBox="0 0 16 16")", R"(viewBox="-6 -5 28 26")");
}

std::vector<int64_t> OpenFileIds(TAllData* all) {
  std::vector<int64_t> ids;
  if (!all) return ids;
  // Walks the register tables from ldtable0 to ldtable49. A missing object fails the cast and is
  // passed over, and a FileID of 0 or less counts as no open file.
  for (int t = ldtable0; t <= ldtable49; ++t)
    if (auto* ds = dynamic_cast<TTableData*>(all->GetObject(static_cast<LoadData>(t))); ds && ds->FileID > 0)
      ids.push_back(ds->FileID);
  return ids;
}

// With exactly one accessible company its files go straight into the menu; otherwise the companies
// become sub-menus holding their files. With no accessible company just the edit item can appear.
void BuildFileMenu(TMenuItem* menu, const TDropDownContext& context) {
  TStaticActions::ClearMenu(menu);
  TAllData* all = context.All;
  // the companies the user may access, by name
  std::vector<std::optional<std::string>> cells;
  std::vector<int64_t> companies;
  if (auto rows = SelectSorted(all, ldCompany, {"n", "p"}, "n"))
    for (int r = 1; r <= rows->RowCount(); ++r) {
      const int64_t id = rows->GetID(r);
      // The access right is applied here, not in the query, so a refused company gets neither a
      // cell nor a menu item.
      if (!UserHasAccessTo(context.User, id)) continue;
      companies.push_back(id);
      // Three cells per company, in the order of the columns ID, n and p named to FromCells below.
      // A change here must be made there as well.
      cells.emplace_back(std::to_string(id));
      cells.emplace_back(std::string(rows->GetU(r, "n")));
      cells.emplace_back(std::string(rows->GetU(r, "p")));
    }
  // the files of each company, by name
  struct TFileRow {
    int64_t Id, Company;
    QString Name;
  };
  // Files of all companies are read in one query. Those of a refused company find no match in the
  // loop below and so do not show.
  std::vector<TFileRow> files;
  if (auto rows = SelectSorted(all, ldFiles, {"name", "no"}, "name"))
    for (int r = 1; r <= rows->RowCount(); ++r)
      files.push_back({rows->GetID(r), rows->GetAsInt64(r, rows->FieldIndex("no")), Utf8ToQ(rows->GetU(r, "name"))});
  const std::vector<int64_t> open = OpenFileIds(all);
  auto isOpen = [&](int64_t file) { return std::find(open.begin(), open.end(), file) != open.end(); };

  const bool single = companies.size() == 1;
  if (!single) {
    // A company is ticked when one of its files is open. It may be listed twice if two of its
    // files are.
    std::vector<int64_t> checkedCompanies;
    for (const TFileRow& f : files)
      if (isOpen(f.Id)) checkedCompanies.push_back(f.Company);
    auto rows = TSQLUlvekTableDB::FromCells({"ID", "n", "p"}, std::move(cells));
    rows->IDColumnHide();
    TStaticActions::FillIDMenu(menu, *rows, [](const QString& n, const QString& p) { return FormatWithBrackets(n, p); },
                               checkedCompanies, ldCompany, context.ActionType, context.FileClick);
  }
  // the company items, found before any file item could be taken for one
  std::vector<TMenuItem*> parents;
  // Runs parallel to companies, index by index, so a company without an item must still leave its
  // null here.
  for (int64_t company : companies)
    parents.push_back(single ? menu : TStaticActions::FindMenuItemByID(menu, false, company));
  int edits = 0;
  for (size_t c = 0; c < companies.size(); ++c) {
    const int64_t company = companies[c];
    TMenuItem* parent = parents[c];
    // No item was found for this company, so its files are left out as well.
    if (!parent) continue;
    // a company item is a sub-menu now, not a choice
    parent->OnClick = nullptr;
    for (const TFileRow& f : files) {
      if (f.Company != company) continue;
      TMenuItem* item = parent->Add(f.Name, context.FileClick);
      item->setObjectName(QStringLiteral("file%1").arg(f.Id));
      SetRowAction(item, ldtable0, context.ActionType, f.Id);
      item->Checked = isOpen(f.Id);
    }
    // The running number keeps the names apart: btn_edtmenu1, btn_edtmenu2 and so on, next to the
    // plain btn_edtmenu of the outer menu.
    if (!single) AddEditItem(parent, QStringLiteral("btn_edtmenu%1").arg(++edits), ldFiles, context.ModuleClick);
  }
  // In the flat menu the entry edits the files, since no sub-menu offers that; otherwise the files
  // are edited from the sub-menus and this one edits the companies.
  AddEditItem(menu, QStringLiteral("btn_edtmenu"), single ? ldFiles : ldCompany, context.ModuleClick);
}

void BuildViewMenu(TMenuItem* menu, const TDropDownContext& context) {
  TStaticActions::ClearMenu(menu);
  // If the rows cannot be read, the edit item below is still offered.
  if (auto rows = SelectSorted(context.All, ldView, {"n"}, "n")) {
    rows->IDColumnHide();
    FillRows(menu, *rows, ldView, context.ActionType, context.SelectedView, context.ViewClick);
  }
  AddEditItem(menu, QStringLiteral("btn_edtmenu"), ldView, context.ModuleClick);
}

void BuildWorkplaceMenu(TMenuItem* menu, const TDropDownContext& context) {
  TStaticActions::ClearMenu(menu);
  // The workplaces belong to a register, so without an active one the cleared menu stays empty.
  if (!IsRegisterTable(context.ActiveTable)) return;
  // The register's offset picks its workplace table: ldtable0 + 3 leads to ldaou0 + 3. The two
  // runs of enum values must therefore stay in the same order.
  const auto workplaces = static_cast<LoadData>(context.ActiveTable + (ldaou0 - ldtable0));
  if (auto rows = SelectSorted(context.All, workplaces, {"aou"}, "aou")) {
    rows->IDColumnHide();
    FillRows(menu, *rows, workplaces, context.ActionType, context.SelectedWorkplace, context.WorkplaceClick);
  }
  menu->Add(QStringLiteral("-"))->setObjectName(QStringLiteral("delim"));
  TMenuItem* all = menu->Add(QString(), context.WorkplaceClick);
  all->setObjectName(QStringLiteral("all"));
  TControlData* data = AllControls().GetObject(all);
  // No row stands behind this item, so the table is ldNone and the special id is stored twice:
  // narrowed to int as a parameter and in full width in ItemID.
  data->SetAction(ldNone, context.ActionType, 0, static_cast<int>(kAllWorkplacesId), -1);
  data->ItemID = kAllWorkplacesId;
  all->Checked = context.SelectedWorkplace == kAllWorkplacesId;
  Translate(context.All, {all});
  // The edit right asked for is that of ldaou0, whichever register is active.
  AddEditItem(menu, QStringLiteral("btn_edtmenu"), ldaou0, context.ModuleClick);
}

void BuildModuleMenu(TMenuItem* menu, LoadData button, const TDropDownContext& context) {
  TStaticActions::ClearMenu(menu);
  int counter = 0;
  // Collects the items without a fixed caption, so that they are translated in one call at the
  // end.
  std::vector<QObject*> translated;
  for (const TModuleMenuItem& m : ModuleMenuItems(button)) {
    const QString name = QString::fromLatin1(m.Name);
    if (m.Kind == TModuleItemKind::mkSeparator) {
      AddMenuItem(menu, name, QStringLiteral("-"), {}, counter);
      continue;
    }
    // The UFI item gets no action in the registry below; its own handler is what tells it from the
    // module items.
    const TMenuClick& click = m.Kind == TModuleItemKind::mkDecodeUfi ? context.UfiClick : context.ModuleClick;
    TMenuItem* item = AddMenuItem(menu, name, m.Caption ? QString::fromUtf8(m.Caption) : QString(), click, counter);
    if (m.Kind == TModuleItemKind::mkModule) {
      TControlData* data = AllControls().GetObject(item);
      data->SetAction(m.Table, kActionModule, m.Code, -1, -1);
      data->Marked = m.Flag;
    }
    // Such an entry stays visible but is greyed out while no register table is active.
    if (m.NeedsOpenFile) item->Enabled = IsRegisterTable(context.ActiveTable);
    if (!m.Caption) translated.push_back(item);
  }
  Translate(context.All, translated);
}

// True means the button was recognised, not that the menu has items; false is for a null menu or a
// button without a drop-down, whose menu is left untouched.
bool BuildDropDown(TMenuItem* menu, LoadData button, const TDropDownContext& context) {
  if (!menu) return false;
  switch (button) {
    case ldCompany: BuildFileMenu(menu, context); return true;
    case ldView: BuildViewMenu(menu, context); return true;
    case ldaou0: BuildWorkplaceMenu(menu, context); return true;
    case ldReport:
      // Cleared before the test, so filters of an earlier register do not linger when none is
      // active.
      TStaticActions::ClearMenu(menu);
      if (IsRegisterTable(context.ActiveTable))
        TStaticActions::BuildFilterMenu(menu, context.ActiveTable, "", context.FilterClick);
      return true;
    case ldAdr:
    case ldReportSpec:
    case ldCard:
    case ldAnnex: BuildModuleMenu(menu, button, context); return true;
    default: return false;
  }
}

}  // namespace ulvek
