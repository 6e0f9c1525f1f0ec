#pragma once
// The rules of the shared edit popup menu of the program's input fields:
// which items show and which are enabled for a field, what an item does, the
// "Copy all" text and the captions of the two translate items. Plain
// functions; the menu itself belongs to the toolkit.

#include <QString>
#include <array>
#include <utility>
#include <vector>

namespace ulvek {

// The items, in menu order (separators left out), with their tags.
enum TEditMenuItem : int {
  emBack = 0,
  emCut = 1,
  emCopy = 2,
  emPaste = 3,
  emRemove = 4,
  emSelectAll = 5,
  emCopyAll = 6,
  emTranslate = 7,
  emAddTranslated = 8,
  emItemCount = 9
};

// The item names and images of the menu ("popup_back", "back"), by item.
struct TEditMenuItemDef {
  const char* Name;
  const char* Caption;
  const char* Image;  // the image of ToolList it takes
};
const std::array<TEditMenuItemDef, emItemCount>& EditMenuItems();

// The edit kinds that change the menu (the typed edit's EditType numbers).
inline constexpr int EditKindButton = 1;
inline constexpr int EditKindReadOnly = 5;
inline constexpr int EditKindButtonWithoutShortcut = 7;
inline constexpr int EditKindTranslator = 9;  // also any control that is not a typed edit
inline constexpr int EditKindMSDSTemplate = 17;

struct TEditMenuField {
  int Kind = EditKindTranslator;
  bool HasText = false;
  bool ReadOnly = false;
  bool Memo = false;
  bool TranslateHandler = false;      // the form gave the translate item a click handler
  bool AddTranslatedHandler = false;  // the same for "Add And Translate"
};

struct TEditMenuItemState {
  bool Visible = true;
  bool Enabled = true;
};
using TEditMenuStates = std::array<TEditMenuItemState, emItemCount>;

// The items' states when the menu pops up over a field.
TEditMenuStates EditMenuStates(const TEditMenuField& field);

// What an item's tag does to the field.
enum class TEditMenuAction { None, Undo, Cut, Copy, Paste, Clear, SelectAll, CopyAll };
TEditMenuAction EditMenuAction(int tag);

// The "Copy all" text: one line per field, its label, a TAB and its text,
// joined with CR LF.
QString CopyAllText(const std::vector<std::pair<QString, QString>>& labelledTexts);

// A translate item's caption with the language in brackets: a bracketed
// part is replaced, else appended; an empty language removes the brackets.
QString TranslateMenuCaption(const QString& caption, const QString& language);

}  // namespace ulvek
