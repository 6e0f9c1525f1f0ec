/*
 * Parses the filter edits and the stored type and part values as JSON, where a malformed text
 * leaves a filter off or a row without values. ReadLegislationFilterRows loads what the filters
 * need in one go, and HiddenLegislationRows then works on those rows alone, without going back to
 * the store. The search status and the document menu stand apart from this and keep no state. Menu
 * items share one range of tags: open documents take their index, commands count up from
 * DocumentCommandTag.
 */
#include "modules/legislation/LegislationList.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"

namespace ulvek {
namespace {

// A whole number as JSON gives it (a number, or a text holding only one).
std::optional<int64_t> LegislationWholeNumber(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The round trip through int64_t lets 3.0 pass as 3 and turns 3.5 away, since 3 no longer
    // equals 3.5.
    if (d == static_cast<double>(static_cast<int64_t>(d))) return static_cast<int64_t>(d);
    return std::nullopt;
  }
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // from_chars stops at the first character that does not fit, so the end check makes "12a" fail
    // instead of giving 12.
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return n;
  }
  return std::nullopt;
}

// Takes a bare number such as 5 directly and leaves the rest to JSON, which also accepts "5" in
// quotes or 5.0; text that is no JSON gives none.
std::optional<int64_t> LegislationTypeOf(std::string_view text) {
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return n;
  // a type kept as a quoted number
  const auto doc = ParseJson<nlohmann::json>(text, nullptr, false);
  return doc.is_discarded() ? std::nullopt : LegislationWholeNumber(doc);
}

std::vector<int64_t> LegislationPartsOf(std::string_view text) {
  std::vector<int64_t> parts;
  const auto doc = ParseJson<nlohmann::json>(text, nullptr, false);
  if (!doc.is_array()) return parts;
  // Elements that are no whole number are skipped one by one, so [1,"2",null] gives 1 and 2.
  for (const auto& v : doc)
    if (const auto n = LegislationWholeNumber(v)) parts.push_back(*n);
  return parts;
}

}  // namespace

std::optional<std::set<int64_t>> ChosenLegislationIds(const std::string& filterValue) {
  const auto doc = ParseJson<nlohmann::json>(filterValue, nullptr, false);
  if (!doc.is_array()) return std::nullopt;
  std::set<int64_t> ids;
  for (const auto& v : doc)
    if (const auto n = LegislationWholeNumber(v)) ids.insert(*n);
  // An array without a usable number, such as ["x"], counts as an empty one, so the filter is off
  // instead of hiding the whole list.
  if (ids.empty()) return std::nullopt;
  return ids;
}

std::vector<int64_t> HiddenLegislationRows(const std::vector<TLegislationFilterRow>& rows,
                                           const std::string& typFilter, const std::string& partFilter) {
  const auto types = ChosenLegislationIds(typFilter);
  const auto parts = ChosenLegislationIds(partFilter);
  std::vector<int64_t> hidden;
  if (!types && !parts) return hidden;
  const std::unordered_set<int64_t> typeSet = types ? std::unordered_set<int64_t>(types->begin(), types->end())
                                                    : std::unordered_set<int64_t>();
  const std::unordered_set<int64_t> partSet = parts ? std::unordered_set<int64_t>(parts->begin(), parts->end())
                                                    : std::unordered_set<int64_t>();
  for (const TLegislationFilterRow& row : rows) {
    // With types [1,2] and parts [7], a row of type 3 is hidden here and its parts are not looked
    // at. A row of type 1 with parts 4 and 7 stays, as one chosen part is enough, while type 1
    // with part 4 alone is hidden.
    bool hide = types && (!row.Typ || !typeSet.count(*row.Typ));
    if (!hide && parts) {
      hide = true;
      for (int64_t p : row.Parts)
        if (partSet.count(p)) {
          hide = false;
          break;
        }
    }
    if (hide) hidden.push_back(row.Id);
  }
  return hidden;
}

std::vector<TLegislationFilterRow> ReadLegislationFilterRows(TBasicData& list) {
  std::vector<TLegislationFilterRow> rows;
  auto result = list.Select({}, "", 0, {"typ", "part"}, {});
  if (!result) return rows;
  const int typ = result->FieldIndex("typ");
  const int part = result->FieldIndex("part");
  rows.reserve(static_cast<size_t>(result->RowCount()));
  // Result rows count from 1, so RowCount() itself is the last row.
  for (int r = 1; r <= result->RowCount(); ++r) {
    TLegislationFilterRow row;
    row.Id = result->GetID(r);
    // A negative index means the column is not in the result; the field then keeps its default,
    // which the filters read as no type or no parts.
    if (typ >= 0) row.Typ = LegislationTypeOf(result->GetU(r, typ));
    if (part >= 0) row.Parts = LegislationPartsOf(result->GetU(r, part));
    rows.push_back(std::move(row));
  }
  return rows;
}

QString LegislationSearchStatus(const QString& foundWord, const QString& searchText, int count, int position,
                                int maxCounted) {
  if (searchText.isEmpty()) return {};
  if (count <= 0) return QStringLiteral("%1: 0").arg(foundWord);
  // At the cap the count is only a lower bound, so no total is shown: with a cap of 50, 50 hits at
  // position 3 read "> 50 (3/...)", while 12 hits read "12 (3/12)".
  if (count >= maxCounted)
    return QStringLiteral("%1: > %2 (<b>%3</b>/...)").arg(foundWord).arg(count).arg(position);
  return QStringLiteral("%1: %2 (<b>%3</b>/%4)").arg(foundWord).arg(count).arg(position).arg(count);
}

QKeySequence DocumentMenuShortcut(const QString& entry) {
  const QString e = entry.trimmed();
  // Has to come before the length check, which would turn the two characters of "F4" away.
  if (e.compare(QLatin1String("F4"), Qt::CaseInsensitive) == 0) return QKeySequence(Qt::CTRL | Qt::Key_F4);
  if (e.size() != 1) return {};
  const QKeySequence key(e.toUpper());
  if (key.isEmpty()) return {};
  // Only the key itself is taken from the parsed sequence and Ctrl is added to it, so "p" becomes
  // Ctrl+P.
  return QKeySequence(key[0].key() | Qt::ControlModifier);
}

std::vector<TDocumentMenuItem> DocumentMenuItems(const std::string& captionsJSON, const std::string& shortcutsJSON,
                                                 const QStringList& documentTitles, int activeDocument) {
  std::vector<TDocumentMenuItem> items;
  const auto captions = ParseJson<nlohmann::json>(captionsJSON, nullptr, false);
  const auto shortcuts = ParseJson<nlohmann::json>(shortcutsJSON, nullptr, false);
  if (captions.is_array()) {
    for (size_t i = 0; i < captions.size(); ++i) {
      TDocumentMenuItem item;
      // A caption that is not text still gives an item, with an empty caption, so the later
      // commands keep their places and with them their tags.
      item.Caption = captions[i].is_string() ? QString::fromStdString(captions[i].get<std::string>()) : QString();
      if (shortcuts.is_array() && i < shortcuts.size() && shortcuts[i].is_string())
        item.Shortcut = DocumentMenuShortcut(QString::fromStdString(shortcuts[i].get<std::string>()));
      // The position in the array decides the command: index 3 gets tag 1003, which is dcPrint.
      // Reordering the captions therefore changes what the items do.
      item.Tag = DocumentCommandTag + static_cast<int>(i);
      items.push_back(std::move(item));
    }
  }
  for (int k = 0; k < documentTitles.size(); ++k) {
    TDocumentMenuItem item;
    item.Caption = documentTitles[k];
    item.Tag = k;
    item.Checkable = true;
    // An activeDocument outside the list, such as -1, leaves all documents unchecked.
    item.Checked = k == activeDocument;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace ulvek
