#pragma once
// The binding of a record's keys to a form's controls by name (the control
// of key K is the first of edt_K, chck_K, cmb_K, dt_K): each control is
// filled from the key's value and set up by the type code of the key's
// column. Record editors with controls of their own (companies, register
// files, the item editor's pages) share it; keys without a control are left
// to the record.

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "controls/EditTypes.h"
#include "data/base/UlvekTypes.h"
#include "data/store/ColumnsInfo.h"

class QWidget;

namespace ulvek {

// What the form hears of a bound control: a change of its value, and the
// focus coming to it.
struct TKeyBindingEvents {
  std::function<void(QWidget*)> Changed;
  std::function<void(QWidget*)> Entered;
};

// The edit type of a key bound to an edit by its column's type code: none
// read-only, "l" a pick of the key's data table (none when the key has no
// data table: the edit is then not set up further), "ci" integer, "cf"
// float, "cfe" extended float, any other code text.
std::optional<TEditControlType> BoundEditType(uint8_t typeCode, LoadData dataTable);

struct TBoundKey {
  RawUTF8 Key;
  QWidget* Control = nullptr;
};

// The smallest width of a bound control.
constexpr int kBoundControlMinWidth = 80;

// Binds every key of the document, in its order, that has a control on the
// form; the bound keys.
std::vector<TBoundKey> BindRecordKeys(QWidget* form, const nlohmann::ordered_json& document,
                                      const TColumnsInfo* columns, const TKeyBindingEvents& events);
// Binds one control to a key (value may be none).
void BindKeyControl(QWidget* control, const RawUTF8& key, const nlohmann::ordered_json* value,
                    const TColumnsInfo* columns, const TKeyBindingEvents& events);

// The value text of a record member as an edit shows it.
QString BoundValueText(const nlohmann::ordered_json* value);

}  // namespace ulvek
