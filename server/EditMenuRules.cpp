/*
 * Decides what the shared edit menu offers for a field and what its items do, without touching a
 * control. The caller describes the field, EditMenuStates turns that into visible and enabled
 * flags, and EditMenuAction maps the tag of a chosen item to an action. The text functions stand
 * alone, and nothing is remembered between calls.
 */
#include "server/EditMenuRules.h"

#include <QStringList>

#include "data/text/TextUtils.h"

namespace ulvek {

// The enum values index this table, so its rows must keep the order of TEditMenuItem.
const std::array<TEditMenuItemDef, emItemCount>& EditMenuItems() {
  static const std::array<TEditMenuItemDef, emItemCount> items = {{
      {"popup_back", "Back", "back"},
      {"popup_cut", "Cut", "cut"},
      {"popup_copydm", "Copy", "copy"},
      {"popup_paste", "Paste", "paste"},
      {"popup_remove", "Remove", "remove"},
      {"popup_selectall", "Select All", "selectall"},
      {"popup_copyall", "Copy all", "copy"},
      {"popup_translate", "Translate", "translate"},
      {"popup_addtranslateditem", "Add And Translate", "translate"},
  }};
  return items;
}

TEditMenuStates EditMenuStates(const TEditMenuField& f) {
  TEditMenuStates s{};
  // The optional items start hidden for every field, so nothing carries
  // over from the field the menu was shown for before.
  s[emCopyAll].Visible = false;
  s[emTranslate].Visible = false;
  s[emAddTranslated].Visible = false;
  for (int i : {emCopy, emCut, emTranslate, emAddTranslated}) s[i].Enabled = f.HasText;
  auto translateItems = [&] {
    s[emTranslate].Visible = f.TranslateHandler;
    s[emAddTranslated].Visible = f.AddTranslatedHandler;
  };
  switch (f.Kind) {
    case EditKindButton:
    case EditKindReadOnly:
      // Copy and Select All stay as they are, so the text can still be taken out.
      for (int i : {emPaste, emCut, emBack, emRemove}) s[i].Enabled = false;
      break;
    case EditKindButtonWithoutShortcut:
    case EditKindMSDSTemplate: translateItems(); break;
    case EditKindTranslator:
      s[emCopyAll].Visible = true;
      translateItems();
      break;
    default: break;
  }
  if (f.ReadOnly)
    for (int i : {emPaste, emRemove, emCut}) s[i].Enabled = false;
  // Must follow the switch: a memo of the translator kind was given Copy all there and loses it
  // here.
  if (f.Memo) s[emCopyAll].Visible = false;
  return s;
}

TEditMenuAction EditMenuAction(int tag) {
  switch (tag) {
    case 0: return TEditMenuAction::Undo;
    case 1: return TEditMenuAction::Cut;
    case 2: return TEditMenuAction::Copy;
    case 3: return TEditMenuAction::Paste;
    case 4: return TEditMenuAction::Clear;
    case 5: return TEditMenuAction::SelectAll;
    case 6: return TEditMenuAction::CopyAll;
    default: return TEditMenuAction::None;
  }
}

// Two fields give "Name\tAnna\r\nCity\tBern", with no line end after the last.
QString CopyAllText(const std::vector<std::pair<QString, QString>>& labelledTexts) {
  QStringList lines;
  for (const auto& [label, text] : labelledTexts) lines << label + QChar('\t') + text;
  return lines.join(QStringLiteral("\r\n"));
}

// "Translate (German)" becomes "Translate (French)" for French and "Translate" for an empty
// language, where trimming removes the space left before the brackets.
QString TranslateMenuCaption(const QString& caption, const QString& language) {
  QString result = caption;
  if (caption.contains(QChar('('))) {
    const QString bracketed =
        QChar('(') + StringBetween(QStringLiteral("("), QStringLiteral(")"), caption) + QChar(')');
    const int at = result.indexOf(bracketed);
    if (at >= 0) result.replace(at, bracketed.size(), QChar('(') + language + QChar(')'));
  } else {
    result += QStringLiteral(" (") + language + QChar(')');
  }
  if (result.contains(QStringLiteral("()"))) result = result.remove(QStringLiteral("()")).trimmed();
  return result;
}

}  // namespace ulvek
