#pragma once
// The rules of the item editor that need no widget: how a key of the item
// record is shown in its control and written back by the type of its column,
// the stored form of a picked value, who may change an item, which controls
// the access rules switch, the page of a tab and the next free product code.
// The window (TItemForm) finds its controls, feeds these functions and
// applies what they answer.

#include <QDate>
#include <QString>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "controls/EditTypes.h"
#include "data/base/UlvekTypes.h"
#include "data/numbers/FormatSettings.h"

namespace ulvek {

// Ids below this are rows of the central data: nobody changes them here.
constexpr int64_t kFirstLocalItemId = 2000000;

// ----- binding of keys to controls -------------------------------------------------

// The name prefixes by which a key finds its control, in the order tried.
inline constexpr std::array<const char*, 4> ItemControlPrefixes = {"edt_", "chck_", "cmb_", "dt_"};

enum class TItemControlKind : uint8_t { Edit, CheckBox, ComboList, MenuButton };

// The edit type of an edit by the type byte of its key's column, and whether
// an empty edit is allowed (numbers of type 6 and dates).
struct TItemEditSetup {
  TEditControlType Type = TEditControlType::AEText;
  bool MayBeEmpty = false;
};
TItemEditSetup ItemEditSetupOf(int columnType);

// What a control shows for a stored value.
struct TItemShownValue {
  QString Text;      // edits
  RawUTF8 DataText;  // pickers (type 3): the value's JSON text
  QDate Date;        // date edits (type 9); invalid for none
  bool Checked = false;
  int ItemIndex = 0;  // combos of type 8 and 11, and menu buttons
};
TItemShownValue ItemShownValue(TItemControlKind kind, int columnType, const nlohmann::ordered_json& value,
                               const TFormatSettings& settings);

// A value read as true: true, a number other than 0, or the texts "1" and "true".
bool ItemValueIsTrue(const nlohmann::ordered_json& value);
// The index a value selects: its integer; empty, null, -1 and anything that
// is not a whole number give 0.
int ItemValueIndex(const nlohmann::ordered_json& value);

// What a control holds when the save reads it.
struct TItemControlState {
  TItemControlKind Kind = TItemControlKind::Edit;
  int ColumnType = 0;
  QString Text;      // edits; combos of type 10: the combo's value
  RawUTF8 DataText;  // pickers
  bool Checked = false;
  int ItemIndex = -1;
  bool MayBeEmpty = false;
};
// The value written into the record for a key; nullopt when the control
// writes nothing (a button with a menu). "voc" in a text column writes its
// number (0 when empty).
std::optional<nlohmann::ordered_json> ItemStoredValue(const RawUTF8& key, const TItemControlState& control,
                                                      const TFormatSettings& settings);

// A picked value as the record stores it: a one-item list of an integer
// under "class" becomes the integer; every other value stays its text.
nlohmann::ordered_json PickerValueToStored(const RawUTF8& key, const RawUTF8& dataText);

// ----- who may change the item ---------------------------------------------------

// Without the edit right, or for an existing row of the central data.
bool ItemReadOnly(int64_t id, bool hasEditRight);
// A new item needs the edit right to be opened at all.
bool ItemMayOpen(int64_t id, bool hasEditRight);

// ----- pages -----------------------------------------------------------------------

// The logical page of a tab (and the tab of a logical page): library items
// swap the pages 2 and 3.
int GetTabPage(int index, bool isLibraryItem);
// The logical page of a group box by its Tag; -1 for Tags above 255.
int GroupBoxPage(int tag);
// Whether a group box of the Tag is shown on the logical page.
bool GroupBoxOnPage(int tag, int page);

// ----- access rules ----------------------------------------------------------------

struct TItemAccessInput {
  bool ReadOnlyMode = false;
  bool IsLibraryItem = false;
  int Page = 0;  // the logical page shown
  bool Modified = false;
  bool MixtureEnabled = true;  // btn_mixture before the rules
  bool HasAddonsRight = false;
  bool HasProvozRight = false;
  bool HasAdminRight = false;
};
struct TItemAccess {
  bool EditsReadOnly = false;  // every edit but edt_search; date edits disabled instead
  bool ChecksAndCombosEnabled = true;
  bool ListButtonsEnabled = true;  // btn_substance, btn_lang, html_sl, btn_text1..12
  bool SaveButtonsVisible = true;  // btn_use, btn_ok
  bool CancelIsClose = false;      // btn_cancel shows "btn_close"
  bool PanelEditVisible = true;
  bool MixtureVisible = true;
  bool MixtureEnabled = true;
  bool SortItemsVisible = true;
  bool Del2Visible = true;
  bool ClassmVisible = true;
  bool NoClassVisible = true;
  bool CustomFileEnabled = false;   // edt_customfile and edt_addonpublic
  bool WorkplaceTabVisible = true;  // the tab of logical page 3
  bool ExportEnabled = true;
  bool DeleteVisible = true;  // btn_del and popup_delitem
};
TItemAccess ItemAccessOf(const TItemAccessInput& in);

// ----- product codes ---------------------------------------------------------------

// The next free product code of a register: the highest number read from the
// codes (brackets, dashes, slashes and underscores read as the decimal mark,
// other characters dropped, rounded) plus 1, stepped on while a code equals it.
int64_t NextProductCode(const std::vector<RawUTF8>& codes, char decimalSeparator);
// The text of a stored product code (a number or a text).
RawUTF8 ProductCodeText(const nlohmann::ordered_json& value);

}  // namespace ulvek
