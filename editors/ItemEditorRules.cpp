/*
 * Converts item values between the record's JSON, what a control shows and what a save writes, and
 * answers the editor's questions about rights, pages and product codes. Both directions branch
 * first on the kind of control and then on the column type, so ItemShownValue and ItemStoredValue
 * must treat a type alike for a value to survive the round trip. The functions keep no state: the
 * window passes in what they need and applies the answer.
 */
#include "editors/ItemEditorRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "editors/EditDetailSaveRules.h"
#include "platform/Rounding.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

// A whole number written as a decimal text (sign allowed), nothing else.
std::optional<int64_t> WholeNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Text left over after the digits refuses the whole value, so "12 kg" is no number rather than
  // 12; ec refuses a number too large for 64 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<int64_t> WholeNumber(const json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // 9e15 lies just below 2^53, up to which a double holds each whole number exactly, so the cast
    // loses nothing.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return static_cast<int64_t>(d);
    return std::nullopt;
  }
  if (value.is_string()) return WholeNumber(std::string_view(value.get_ref<const std::string&>()));
  return std::nullopt;
}

}  // namespace

// ----- binding of keys to controls -------------------------------------------------

TItemEditSetup ItemEditSetupOf(int columnType) {
  switch (columnType) {
    case 0: return {TEditControlType::AEReadOnly, false};
    case 3: return {TEditControlType::AEButton, false};
    case 4: return {TEditControlType::AEInteger, false};
    case 6: return {TEditControlType::AEFloat, true};
    case 7: return {TEditControlType::AEExtendedFloat, false};
    case 13: return {TEditControlType::AEExtendedFloatNegative, false};
    case 9: return {TEditControlType::AEDate, true};
    default: return {TEditControlType::AEText, false};
  }
}

bool ItemValueIsTrue(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    return s == "1" || s == "true" || s == "True" || s == "TRUE";
  }
  return false;
}

int ItemValueIndex(const json& value) {
  const auto n = WholeNumber(value);
  // Values out of range fall back to the first entry; the upper bound also keeps the cast to int
  // exact.
  if (!n || *n < 0 || *n > 1000000) return 0;
  return static_cast<int>(*n);
}

TItemShownValue ItemShownValue(TItemControlKind kind, int columnType, const json& value,
                               const TFormatSettings& settings) {
  TItemShownValue shown;
  switch (kind) {
    case TItemControlKind::CheckBox: shown.Checked = ItemValueIsTrue(value); return shown;
    case TItemControlKind::MenuButton: shown.ItemIndex = ItemValueIndex(value); return shown;
    case TItemControlKind::ComboList:
      // types 8 and 11 select by index; type 10 by the value's text (FillComboList)
      if (columnType == 10) shown.Text = UTF8ToText(VariantToUTF8Text(value));
      else shown.ItemIndex = ItemValueIndex(value);
      return shown;
    case TItemControlKind::Edit: break;
  }
  switch (columnType) {
    case 3:
      // A string is taken as it stands, without JSON quotes; other values are dumped, so the array
      // [3,5] becomes the text "[3,5]".
      shown.DataText = value.is_null() ? RawUTF8() : value.is_string() ? value.get<std::string>() : value.dump();
      shown.Text = UTF8ToText(VariantToUTF8Text(value));
      break;
    case 6:
      // Null and an empty text leave the edit empty instead of showing 0, which matches the empty
      // text the save writes for it.
      if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) break;
      if (value.is_number()) shown.Text = EditNumberText(value.get<double>(), settings);
      else shown.Text = UTF8ToText(VariantToUTF8Text(value));
      break;
    case 9:
      shown.Date = ReadDateText(UTF8ToText(VariantToUTF8Text(value)), settings);
      shown.Text = shown.Date.isValid() ? WriteDateText(shown.Date, settings) : QString();
      break;
    default: shown.Text = UTF8ToText(VariantToUTF8Text(value)); break;
  }
  return shown;
}

json PickerValueToStored(const RawUTF8& key, const RawUTF8& dataText) {
  if (key == "class") {
    TRawUTF8Array items;
    if (IsJSONArrayText(dataText)) items = JSONArrayToRawUTF8Array(dataText);
    else if (!dataText.empty()) items.push_back(dataText);
    // "[5]" under class is stored as the number 5, while "[5,7]" stays a text, because two items
    // cannot become one number.
    if (items.size() == 1)
      if (const auto n = WholeNumber(std::string_view(items[0]))) return *n;
  }
  return dataText;
}

std::optional<json> ItemStoredValue(const RawUTF8& key, const TItemControlState& c, const TFormatSettings& settings) {
  // Type 12 is answered before the kind is looked at, so such a column gets an empty text whatever
  // the control holds.
  if (c.ColumnType == 12) return json("");
  switch (c.Kind) {
    case TItemControlKind::MenuButton: return std::nullopt;
    case TItemControlKind::CheckBox: return json(c.Checked ? 1 : 0);
    case TItemControlKind::ComboList:
      if (c.ColumnType == 10) return json(StringToUTF8Text(c.Text));
      // -1 (nothing chosen) stores the first item, as the fill reads it
      return json(std::max(0, c.ItemIndex));
    case TItemControlKind::Edit: break;
  }
  const QString text = c.Text.trimmed();
  switch (c.ColumnType) {
    case 3: return PickerValueToStored(key, c.DataText);
    case 4: {
      const auto v = ReadNumberText(text, settings);
      return json(v ? RoundHalfEven(*v) : int64_t(0));
    }
    case 6: {
      // an empty edit that may be empty stays empty, as it was shown
      if (text.isEmpty() && c.MayBeEmpty) return json("");
      return json(ReadNumberText(text, settings).value_or(0.0));
    }
    case 9: {
      if (text.isEmpty()) return json("");
      const QDate d = ReadDateText(text, settings);
      // An unreadable date is stored as an empty text, not as what was typed.
      return json(d.isValid() ? StringToUTF8Text(WriteDateText(d, settings)) : RawUTF8());
    }
    default:
      // the VOC edit writes the number the save checked (0 when empty)
      if (key == "voc") return json(ReadNumberText(text, settings).value_or(0.0));
      return json(StringToUTF8Text(c.Text));
  }
}

// ----- who may change the item ---------------------------------------------------

bool ItemReadOnly(int64_t id, bool hasEditRight) {
  if (!hasEditRight) return true;
  // -1 marks a new item and stays editable; 1999999 is locked and 2000000 is the first id open to
  // changes.
  return id != -1 && id < kFirstLocalItemId;
}

bool ItemMayOpen(int64_t id, bool hasEditRight) { return id != -1 || hasEditRight; }

// ----- pages -----------------------------------------------------------------------

int GetTabPage(int index, bool isLibraryItem) {
  // The swap undoes itself (2 to 3 and 3 to 2), so one function converts in both directions.
  if (isLibraryItem && index == 2) return 3;
  if (isLibraryItem && index == 3) return 2;
  return index;
}

// Tag 23 gives page 2. A tag such as 2000 gives -1 and so takes a box off all pages.
int GroupBoxPage(int tag) { return tag < 0 || tag > 255 ? -1 : tag / 10; }

bool GroupBoxOnPage(int tag, int page) { return page >= 0 && tag >= page * 10 && tag <= page * 10 + 9 && tag <= 255; }

// ----- access rules ----------------------------------------------------------------

TItemAccess ItemAccessOf(const TItemAccessInput& in) {
  // The struct's defaults describe an editable item and the branches take away from them.
  // Read-only is tested first, so a read-only library item does not reach the library rules.
  TItemAccess a;
  if (in.ReadOnlyMode) {
    a.EditsReadOnly = true;
    a.ChecksAndCombosEnabled = false;
    a.ListButtonsEnabled = false;
    a.SaveButtonsVisible = false;
    a.CancelIsClose = true;
    a.PanelEditVisible = false;
    a.MixtureVisible = false;
    a.SortItemsVisible = false;
    a.Del2Visible = false;
    a.ClassmVisible = false;
    a.NoClassVisible = false;
  } else if (in.IsLibraryItem) {
    a.ClassmVisible = in.Page == 2;
    a.MixtureVisible = in.Page == 1;
    // A button already disabled stays so while there are unsaved changes and comes back once
    // Modified is false.
    a.MixtureEnabled = in.MixtureEnabled || !in.Modified;
  } else {
    // register items have neither the wizard nor mixtures
    a.ClassmVisible = false;
    a.MixtureVisible = false;
    a.NoClassVisible = false;
  }
  a.CustomFileEnabled = !in.ReadOnlyMode && in.HasAddonsRight;
  a.WorkplaceTabVisible = in.IsLibraryItem || in.HasProvozRight;
  a.ExportEnabled = !in.Modified;
  a.DeleteVisible = in.HasAdminRight;
  return a;
}

// ----- product codes ---------------------------------------------------------------

RawUTF8 ProductCodeText(const json& value) { return VariantToUTF8Text(value); }

int64_t NextProductCode(const std::vector<RawUTF8>& codes, char decimalSeparator) {
  int64_t highest = 0;
  std::set<RawUTF8> taken;
  TFormatSettings settings;
  settings.DecimalSeparator = decimalSeparator;
  for (const RawUTF8& code : codes) {
    taken.insert(code);
    std::string kept;
    for (char ch : code) {
      if (ch == '(' || ch == '-' || ch == '/' || ch == '_') ch = decimalSeparator;
      if (ch == ',' || ch == '.' || (ch >= '0' && ch <= '9')) kept += ch;
    }
    // With a comma as decimal mark "12/3" is read as 12,3 and rounds to 12, so it proposes 13; a
    // code that gives no number counts as 0.
    const double v = ReadNumberText(QString::fromStdString(kept), settings).value_or(0.0);
    highest = std::max(highest, RoundHalfEven(v));
  }
  // Starts at 1 for an empty list. Whole code texts are compared, and since the set is finite the
  // stepping ends.
  int64_t candidate = highest + 1;
  while (taken.count(std::to_string(candidate))) ++candidate;
  return candidate;
}

}  // namespace ulvek
