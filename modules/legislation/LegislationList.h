#pragma once
// The rules of the legislation list window that need no widget: which rows
// the type and subject-part filters hide, the status text of a search in a
// document, and the items of the document menu.

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ulvek {

class TBasicData;

// The filter edits' starting values.
inline constexpr const char* DefaultLegislationTypes = "[1,2,3,5,6,7,8,9,10]";
inline constexpr const char* DefaultLegislationParts = "[1,2,3,4,5,6,7,9,10,11,12,14,17,20,21]";

// What a row of the list brings to the filters.
struct TLegislationFilterRow {
  int64_t Id = 0;
  std::optional<int64_t> Typ;  // none: no type, or not a number
  std::vector<int64_t> Parts;  // empty: no parts, or not an array of numbers
};

// The ids chosen in a filter edit (a JSON array of ids); none when the edit
// is empty, holds an empty array or no array at all: that filter is off.
std::optional<std::set<int64_t>> ChosenLegislationIds(const std::string& filterValue);

// The rows both filters hide: with a type filter those whose type is not
// chosen (a row without a type is of no chosen type); with a part filter
// those without any chosen part (rows without parts among them).
std::vector<int64_t> HiddenLegislationRows(const std::vector<TLegislationFilterRow>& rows,
                                           const std::string& typFilter, const std::string& partFilter);

// The filter values of every row of the legislation list, read in one statement.
std::vector<TLegislationFilterRow> ReadLegislationFilterRows(TBasicData& list);

// The status text of a search in a document: the translated word for
// "found", the number of hits counted (at most maxCounted) and the position
// of the current hit; nothing for an empty search text.
QString LegislationSearchStatus(const QString& foundWord, const QString& searchText, int count, int position,
                                int maxCounted = 50);

// One item of the document menu.
struct TDocumentMenuItem {
  QString Caption;
  QKeySequence Shortcut;
  int Tag = 0;
  bool Checkable = false;
  bool Checked = false;
};

// The first tag of the commands; tags below it are open documents.
inline constexpr int DocumentCommandTag = 1000;
enum TDocumentCommand : int {
  dcSelectAll = 1000,
  dcCopy = 1001,
  dcPrint = 1003,
  dcPrintPreview = 1004,
  dcPageSetup = 1005,
  dcExport = 1006,
  dcClose = 1008,
  dcBackToList = 1010,
};

// The shortcut of a menu entry: one character is Ctrl + that key, "F4" is
// Ctrl+F4; anything else gives none.
QKeySequence DocumentMenuShortcut(const QString& entry);

// The commands from the captions and shortcuts (JSON arrays of the menu's
// translator row), tagged from 1000, then one item per open document
// (tagged by its index, the active one checked).
std::vector<TDocumentMenuItem> DocumentMenuItems(const std::string& captionsJSON, const std::string& shortcutsJSON,
                                                 const QStringList& documentTitles, int activeDocument);

}  // namespace ulvek
