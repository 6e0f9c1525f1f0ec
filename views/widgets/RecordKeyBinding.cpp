/*
 * Fills a form from a record: BindRecordKeys walks the document, finds the control of each key by
 * name and hands both to BindKeyControl, which treats combo lists, masked edits and plain edits
 * differently. The column of the key gives a plain edit its caption, width and edit type. Text is
 * put into an edit before its change hook is connected, so that a binding does not report its own
 * filling as a change. The form's callbacks are copied into the hooks, so the events passed in
 * need not outlive the call.
 */
#include "views/widgets/RecordKeyBinding.h"

#include <QEvent>
#include <QLineEdit>
#include <QWidget>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/WindowUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "server/DataKeys.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// The type codes by their index in the column type table.
constexpr uint8_t kBindNoCode = 0;
constexpr uint8_t kBindListCode = 3;
constexpr uint8_t kBindIntegerCode = 4;
constexpr uint8_t kBindFloatCode = 6;
constexpr uint8_t kBindExtFloatCode = 7;

// The items of the translator row "cmb_" + key (its "v"); none without the row.
std::optional<RawUTF8> BoundComboItems(const RawUTF8& key) {
  // No data set, no row and a failed query all give no value, and BindKeyControl then leaves the
  // combo's items alone. A row whose "v" is empty still counts as found.
  TAllData* all = GetAllData();
  TBasicData* translator = all ? all->GetObject(ldTranslator) : nullptr;
  if (!translator) return std::nullopt;
  try {
    auto rows = translator->Select({"n"}, "", qfLimit1, {"v"}, {"cmb_" + key});
    if (!rows || !rows->HasRows()) return std::nullopt;
    // Row 1 is the first row of data; row 0 holds the field names.
    return RawUTF8(rows->GetU(1, "v"));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Anchored left and top when it was anchored left, else top only.
void KeepBoundAnchors(QWidget* control, bool keepLeft) {
  QWidget* parent = control->parentWidget();
  if (!parent) return;
  TAlignLayout* layout = TAlignLayout::Of(parent);
  const bool left = keepLeft && (layout->Anchors(control) & akLeft);
  // Replaces the whole set of anchors, so right and bottom are dropped: left, top and right become
  // left and top with keepLeft, and top alone without it.
  layout->SetAnchors(control, left ? akLeft | akTop : akTop);
}

// The hooks of one binding on its control: the focus coming to it, and the
// context of its change connections, so that a control bound again (or the
// binding removed) drops them and keeps the control's own connections.
class TKeyBindingHooks final : public QObject {
 public:
  // The control is the parent of its hooks, so Qt deletes them with it and nobody else has to keep
  // the pointer.
  TKeyBindingHooks(QWidget* control, std::function<void(QWidget*)> entered)
      : QObject(control), control_(control), entered_(std::move(entered)) {
    control->installEventFilter(this);
  }
  // Removes the hooks of an earlier binding.
  static void Clear(QWidget* control) {
    for (QObject* child : control->children())
      if (auto* hooks = dynamic_cast<TKeyBindingHooks*>(child)) delete hooks;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The event is only observed: returning false lets the control handle the focus as usual.
    if (watched == control_ && event->type() == QEvent::FocusIn && entered_) entered_(control_);
    return false;
  }

 private:
  QWidget* control_;
  std::function<void(QWidget*)> entered_;
};

// Every change of the text counts: the user's typing goes through the
// edit's rules as a new text, not as an edit of the old one.
void HookBoundLineEdit(QLineEdit* edit, const TKeyBindingEvents& events) {
  // The hooks object is the context of the connection, so deleting it also ends the connection.
  // textChanged, unlike textEdited, fires for setText too, so a later change made by code reaches
  // Changed as well.
  auto* hooks = new TKeyBindingHooks(edit, events.Entered);
  if (events.Changed)
    QObject::connect(edit, &QLineEdit::textChanged, hooks, [edit, changed = events.Changed] { changed(edit); });
}

}  // namespace

std::optional<TEditControlType> BoundEditType(uint8_t typeCode, LoadData dataTable) {
  // The top bit is not part of the type: 0x83 is treated as 3, a list.
  switch (typeCode & 0x7F) {
    case kBindNoCode: return TEditControlType::AEReadOnly;
    case kBindListCode:
      if (dataTable == ldNone) return std::nullopt;
      return TEditControlType::AEButton;
    case kBindIntegerCode: return TEditControlType::AEInteger;
    case kBindFloatCode: return TEditControlType::AEFloat;
    case kBindExtFloatCode: return TEditControlType::AEExtendedFloat;
    default: return TEditControlType::AEText;
  }
}

QString BoundValueText(const json* value) {
  if (!value || value->is_null()) return {};
  // A string is taken without its JSON quotes; anything else is shown as its JSON text, so 12
  // gives "12" and true gives "true". A missing or null value gives an empty text.
  if (value->is_string()) return UTF8ToText(value->get<std::string>());
  return UTF8ToText(value->dump());
}

void BindKeyControl(QWidget* control, const RawUTF8& key, const json* value, const TColumnsInfo* columns,
                    const TKeyBindingEvents& events) {
  if (!control) return;
  TKeyBindingHooks::Clear(control);
  const TColumnInfo column = columns ? ColumnByName(*columns, key) : TColumnInfo{};
  if (auto* combo = qobject_cast<TUlvekComboList*>(control)) {
    TStaticActions::SetDropDownList(combo);
    if (const auto items = BoundComboItems(key)) {
      FillComboList(combo, *items, 0);
      int index = 0;
      // The value is the position of the item, as a number or as text: 2 and " 2 " both choose the
      // third item. Text that is no number gives 0, the first item.
      if (value && value->is_number_integer()) index = value->get<int>();
      else if (value && value->is_string()) index = BoundValueText(value).trimmed().toInt();
      // an index out of range (or negative) leaves the first item
      if (index >= 0 && index < combo->Items().size()) combo->SetItemIndex(index);
    }
    // OnChange is a single handler, not a signal: the assignment replaces whatever was set before,
    // so binding the combo again does not make it report twice.
    combo->OnChange = [changed = events.Changed](TUlvekComboList* c) {
      if (changed) changed(c);
    };
    // Needed only for the focus here, as changes come through OnChange; the combo owns the object.
    new TKeyBindingHooks(combo, events.Entered);
    combo->setMinimumWidth(kBoundControlMinWidth);
    return;
  }
  if (auto* masked = qobject_cast<TUlvekMaskedEdit*>(control)) {
    masked->setText(BoundValueText(value));
    HookBoundLineEdit(masked, events);
    KeepBoundAnchors(masked, false);
    masked->setMinimumWidth(kBoundControlMinWidth);
    return;
  }
  auto* edit = qobject_cast<TUlvekEdit*>(control);
  if (!edit) return;
  const QString caption = UTF8ToText(column.Caption);
  // Without a caption the label and placeholder from the form's design stay.
  if (!caption.isEmpty()) {
    if (TMYBoundLabel* label = edit->LabelCaption()) label->setText(caption);
    edit->setPlaceholderText(caption);
  }
  edit->setText(BoundValueText(value));
  edit->setMinimumWidth(kBoundControlMinWidth);
  KeepBoundAnchors(edit, true);
  // The data table is looked up only for list columns; other types pass ldNone, which
  // BoundEditType does not look at for them.
  const LoadData table = (column.TypeCode & 0x7F) == kBindListCode ? DataKeyTable(key) : ldNone;
  const auto type = BoundEditType(column.TypeCode, table);
  // Reached only by a list column whose key has no data table: the edit keeps the raw value and
  // its hooks but gets no type setup.
  if (!type) {
    HookBoundLineEdit(edit, events);
    return;
  }
  if (*type == TEditControlType::AEButton) {
    TControlData* data = AllControls().GetObject(edit);
    data->SetKind(static_cast<uint8_t>(table));
    // The edit's entry keeps the stored keys while the edit shows the text formatted from them,
    // replacing the raw value set above. A later pick reads and writes the keys there, so the
    // shown text must not be taken for the value.
    const RawUTF8 stored = StringToUTF8Text(BoundValueText(value));
    data->SetFieldInfo(stored, UTF8ToText(key), {});
    edit->setText(stored.empty() ? QString()
                                 : FormatDataValue(stored, key, static_cast<int>(table), {}, DesktopTextContext()));
  }
  // Comes before the hook, so that a change the setup makes to the text is not reported to the
  // form. A column without a positive defined width passes 0.
  TStaticActions::SetupEdit(edit, *type, column.DefinedWidth > 0 ? column.DefinedWidth : 0);
  HookBoundLineEdit(edit, events);
}

std::vector<TBoundKey> BindRecordKeys(QWidget* form, const json& document, const TColumnsInfo* columns,
                                      const TKeyBindingEvents& events) {
  std::vector<TBoundKey> bound;
  if (!form || !document.is_object()) return bound;
  // An ordered_json object keeps the order in which its keys were inserted, and the result follows
  // it. The control pointers in the result are not owned; they are valid only as long as the
  // form's controls are.
  for (auto it = document.begin(); it != document.end(); ++it) {
    auto* control = qobject_cast<QWidget*>(TStaticActions::FindFieldControl(form, UTF8ToText(it.key())));
    if (!control) continue;
    BindKeyControl(control, it.key(), &it.value(), columns, events);
    bound.push_back({it.key(), control});
  }
  return bound;
}

}  // namespace ulvek
