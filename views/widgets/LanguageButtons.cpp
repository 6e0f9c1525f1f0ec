// Language buttons (the chosen language as its code and flag, the languages
// of a list in the drop-down) and list buttons (one value of a short list).
// What a button offers and the form's callback live in the TControlData of
// the button and of its menu, so the handlers are plain static functions.

#include <QFile>
#include <QFontDatabase>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "controls/AppImages.h"
#include "controls/ControlRegistry.h"
#include "controls/SvgEffects.h"
#include "controls/Themes.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/text/JsonArrays.h"
#include "hazard/SentenceTexts.h"
#include "server/LanguageLists.h"
#include "views/widgets/StaticActions.h"
#include "data/text/Utf8Qt.h"

// A button's menu carries what it offers, either codes and names as JSON arrays or the key of a
// language list, and LanguagePopup rebuilds the items from this each time the menu opens. Each
// item holds its code and a link back to its button, which LanguageItemClick follows to update the
// caption and flag before it calls the form's callback. List buttons instead get their items at
// once in FillListButton, and the button keeps the chosen value and index. The caption doubles as
// the stored language, so reading a button's language means reading its caption.
static void InitFlagResources() { Q_INIT_RESOURCE(flags); }

namespace ulvek {

namespace {

// The languages with a flag picture.
constexpr const char* kFlagCodes[] = {"CZ", "EN", "SK", "PL", "DE", "CN", "ES", "FR", "HU", "IT"};

// The menu item's button: the items carry it, the menu's root item has no owner.
constexpr const char* kButtonProperty = "ulvekMenuButton";


// Empty when neither the shared data nor a state object exists; a button set up then shows no
// language.
RawUTF8 CurrentLanguage() {
  if (TAllData* all = ToolkitAllData(); all && all->State) return all->State->GetLanguage();
  if (tState* s = GetState()) return s->GetLanguage();
  return {};
}

TUlvekColors ButtonColors() {
  if (TAllData* all = ToolkitAllData(); all && all->State) return all->State->GetActiveColors();
  if (tState* s = GetState()) return s->GetActiveColors();
  return BuiltInColors();
}

int FlagIndex(const QString& code) {
  // The flags are loaded before the lookup, so the first button already finds its picture. An
  // empty code gives -1.
  LoadLanguageFlags();
  return code.isEmpty() ? -1 : LngList().IndexOfName(code);
}

QObject* ButtonOf(const QObject* item) { return item ? item->property(kButtonProperty).value<QObject*>() : nullptr; }

QString CaptionOf(QObject* button) {
  if (auto* b = qobject_cast<TUlvekSVGButton*>(button)) return b->Caption();
  return button ? button->property("text").toString() : QString();
}

void SetCaption(QWidget* button, const QString& caption) {
  if (auto* b = qobject_cast<TUlvekSVGButton*>(button)) b->SetCaption(caption);
  else if (button) button->setProperty("text", caption);
}

// The button's drop-down menu, made on first use.
TUlvekMenuPopup* MenuOf(QWidget* button, bool create) {
  auto* svg = qobject_cast<TUlvekSVGButton*>(button);
  // Other widgets have no popup member, so their menu is found again among their children.
  TUlvekMenuPopup* popup = svg ? svg->DropDownPopup.data() : button->findChild<TUlvekMenuPopup*>();
  if (popup || !create) return popup;
  // The button is the menu's parent: it deletes the menu with itself, and LanguagePopup finds its
  // way back to it through parent().
  popup = new TUlvekMenuPopup(button);
  popup->setObjectName(button->objectName() + QStringLiteral("_menu"));
  ApplyThemeToControls(ButtonColors(), {popup}, {});
  if (svg) {
    svg->DropDownPopup = popup;
    svg->DropDownDirection = TDropDownDirection::ddDown;
  }
  return popup;
}

TTexts LanguageJsonTexts(const RawUTF8& text) { return text.empty() ? TTexts{} : JSONArrayToRawUTF8Array(text); }

bool IsJsonArrayText(const RawUTF8& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // The test for the bracket spares plain codes a parse: "EN" fails at once, ["EN","DE"] passes,
  // and a broken array is refused by the parser.
  return first != RawUTF8::npos && text[first] == '[' && nlohmann::json::accept(text);
}

// The names and codes of a language list as JSON arrays.
void NamesAndCodes(const THPSentences& languages, RawUTF8& names, RawUTF8& codes) {
  nlohmann::json n = nlohmann::json::array();
  for (const RawUTF8& t : HPSentencesToList(languages, 1, {}, {})) n.push_back(t);
  // Names and codes must keep the same order, as LanguagePopup pairs them by position.
  names = n.dump();
  codes = HPSentenceCodesJSON(languages);
}

THPSentences AsSentences(const TLanguageList& list) {
  THPSentences out;
  for (const TLanguageItem& l : list) out.push_back({l.ID, l.Code, l.Text.toStdString(), false, false});
  return out;
}

// The language list of a key, CN moved among the first languages when asked.
TLanguageList Languages(const RawUTF8& key, bool cnFirst) {
  TLanguageList list = LoadLanguageList(ToolkitAllData(), key);
  if (cnFirst) {
    const auto cn = std::find_if(list.begin(), list.end(), [](const TLanguageItem& l) { return l.Code == "CN"; });
    // The others keep their order: CZ, EN, CN, DE becomes CN, CZ, EN, DE.
    if (cn != list.end()) std::rotate(list.begin(), cn, cn + 1);
  }
  return list;
}

}  // namespace

void LoadLanguageFlags() {
  // The initialiser of a function-local static runs once, so later calls cost next to nothing.
  static const bool loaded = [] {
    // Qt does not allow Q_INIT_RESOURCE inside a namespace, so a function at file scope wraps it.
    // It has to run before the files below are opened.
    InitFlagResources();
    for (const char* code : kFlagCodes) {
      // A flag already in the shared list is kept and not added twice. A file that cannot be
      // opened is passed over, and that language has no picture.
      if (LngList().IndexOfName(QString::fromLatin1(code)) >= 0) continue;
      QFile file(QStringLiteral(":/flags/flag-%1.svg").arg(QString::fromLatin1(code).toLower()));
      if (file.open(QIODevice::ReadOnly)) LngList().Add(QString::fromLatin1(code), file.readAll());
    }
    return true;
  }();
  (void)loaded;
}

// --- language buttons ---------------------------------------------------------------

void TStaticButton::SetupLanguageButton(QWidget* button, const RawUTF8& listKey, uint8_t cnFirst,
                                        const TControlEvent& onSelect) {
  if (!button) return;
  // These three lists keep their stored order even when the caller asks for CN first.
  const bool keepOrder = listKey == "pcnexport" || listKey == "eccslang" || listKey == "all";
  const THPSentences languages = AsSentences(Languages(listKey, cnFirst != 0 && !keepOrder));
  RawUTF8 names, codes;
  NamesAndCodes(languages, names, codes);
  // The menu gets LanguageItemClick as its handler, while the form's callback is stored on the
  // button below, where LanguageItemClick looks it up.
  InitLanguageButton(button, listKey, names, codes, [](QObject* item) { LanguageItemClick(item); });
  if (auto* svg = qobject_cast<TUlvekSVGButton*>(button)) {
    // Has to follow InitLanguageButton, which sets the position to the bottom for a button with a
    // menu.
    svg->DropDownPosition = TDropDownPosition::dpRight;
    AllControls().GetObject(svg)->OnSelect() = onSelect;
  }
}

void TStaticButton::SetupExportLanguageButton(QWidget* button, const RawUTF8& group, const TControlEvent& onSelect) {
  if (!button) return;
  // CN is moved to the front only when no group is given; with a group, the list is filtered in
  // its stored order.
  THPSentences languages = AsSentences(Languages("pcnexport", group.empty()));
  languages = FilterSentencesByInfoList(languages, ldPCNL, group);
  RawUTF8 names, codes;
  NamesAndCodes(languages, names, codes);
  InitLanguageButton(button, "eccslang", names, codes, [](QObject* item) { LanguageItemClick(item); });
  if (auto* svg = qobject_cast<TUlvekSVGButton*>(button)) {
    svg->DropDownPosition = TDropDownPosition::dpRight;
    AllControls().GetObject(svg)->OnSelect() = onSelect;
  }
}

void TStaticButton::InitLanguageButton(QWidget* button, const RawUTF8& listKey, const RawUTF8& names,
                                       const RawUTF8& selected, const TControlEvent& onSelect) {
  if (!button) return;
  RawUTF8 codes;
  QString caption;
  // The argument takes two forms: an array such as ["EN","DE"] shows EN and offers both codes,
  // while a plain "DE" is only the caption, and the menu reads its list by the key. With neither,
  // the current language is shown.
  if (IsJsonArrayText(selected)) {
    codes = selected;
    const TTexts list = LanguageJsonTexts(selected);
    if (!list.empty()) caption = Utf8ToQ(list.front());
  } else if (!selected.empty()) {
    caption = Utf8ToQ(selected);
  }
  if (caption.isEmpty()) caption = Utf8ToQ(CurrentLanguage());
  auto* svg = qobject_cast<TUlvekSVGButton*>(button);
  if (svg) SetLanguage(svg, caption);
  else SetCaption(button, caption);

  const TLanguageList offered = LoadLanguageList(ToolkitAllData(), listKey);
  // With fewer than two languages there is nothing to choose, so the button shows its caption but
  // stays disabled and gets no menu here.
  if (offered.size() < 2) {
    button->setEnabled(false);
    return;
  }
  // An earlier call with a shorter list may have disabled the button.
  button->setEnabled(true);
  TUlvekMenuPopup* popup = MenuOf(button, false);
  if (!popup) {
    popup = MenuOf(button, true);
    popup->PopupCount = 15;
  }
  LoadLanguageFlags();
  popup->Images = &LngList();
  popup->LeftImages = true;
  // The popup owns this function, so the captured pointer lives as long as the function can be
  // called.
  popup->OnPopup = [popup] { LanguagePopup(popup); };
  TControlData* menu = AllControls().GetObject(popup);
  // Only one of the two sources may be filled, as LanguagePopup looks at the codes first. The
  // other is cleared, because the same menu may have been set up differently before.
  if (!codes.empty()) {
    menu->DataText = codes;
    menu->DataKey = names;
    menu->ExtraText.clear();
  } else {
    menu->DataText.clear();
    menu->DataKey.clear();
    menu->ExtraText = Utf8ToQ(listKey);
  }
  menu->OnSelect() = onSelect;
  if (svg) {
    svg->DropDownButton = true;
    svg->DropDownPosition = TDropDownPosition::dpBottom;
  }
}

// The caption must stay the bare code, since GetLanguage and the check mark in the menu are both
// taken from it.
void TStaticButton::SetLanguage(TUlvekSVGButton* button, const QString& code) {
  if (!button) return;
  button->SetCaption(code);
  button->SetSVGImageList(&LngList());
  button->SetImageIndex(FlagIndex(code));
}

QString TStaticButton::GetLanguage(QObject* button) { return CaptionOf(button); }

void TStaticButton::LanguagePopup(QObject* sender) {
  auto* popup = qobject_cast<TUlvekMenuPopup*>(sender);
  if (!popup) return;
  auto* button = qobject_cast<QWidget*>(popup->parent());
  TControlData* data = AllControls().GetObject(popup);
  const TTexts codes = LanguageJsonTexts(data->DataText);
  const TTexts names = LanguageJsonTexts(data->DataKey);
  const RawUTF8 key = data->ExtraText.toStdString();
  // The items share a copy of the handler, so they do not depend on the menu's data after the
  // popup is filled.
  const TControlEvent handler = data->OnSelect();
  const QString current = CaptionOf(button);
  TMenuItem* menu = popup->Items();
  const auto click = [handler](TMenuItem* item) {
    if (handler) handler(item);
  };
  const auto add = [&](const QString& caption, const QString& code, int64_t id) {
    TMenuItem* item = menu->Add(caption, click);
    // Without this property LanguageItemClick could not find the button and would return without
    // doing anything.
    item->setProperty(kButtonProperty, QVariant::fromValue(static_cast<QObject*>(button)));
    TControlData* d = AllControls().GetObject(item);
    d->ExtraText = code;
    d->SetPickAction(ldLang, 1, 0, id);
    // The check mark follows the button's present caption, so it is right even if the language was
    // set from elsewhere.
    item->Checked = current == code;
    item->setObjectName(QStringLiteral("popup_") + code + QStringLiteral("FLAG"));
    item->ImageIndex = FlagIndex(code);
    return item;
  };
  if (!codes.empty()) {
    TStaticActions::ClearMenu(menu);
    const std::vector<int> breaks = TStaticActions::ColumnBreaks(codes);
    for (size_t i = 0; i < codes.size(); ++i) {
      const QString code = Utf8ToQ(codes[i]);
      // A missing name leaves the code alone as the caption; with one, the item reads like "EN
      // English".
      const QString caption = i < names.size() ? code + QLatin1Char(' ') + Utf8ToQ(names[i]) : code;
      add(caption, code, static_cast<int64_t>(i));
    }
    // The breaks are worked out from the codes, and a position past the last item is ignored.
    for (int b : breaks)
      if (b < menu->Count()) menu->Item(b)->Break = TMenuBreak::mbBarBreak;
    return;
  }
  // The list is read on each opening, so a change to it shows without setting the button up again.
  // These items carry the list's own IDs, unlike the positions used above.
  const TLanguageList languages = LoadLanguageList(ToolkitAllData(), key);
  TStaticActions::ClearMenu(menu);
  for (const TLanguageItem& l : languages) add(l.Text, Utf8ToQ(l.Code), l.ID);
}

void TStaticButton::LanguageItemClick(QObject* sender) {
  auto* item = qobject_cast<TMenuItem*>(sender);
  if (!item) return;
  QObject* button = ButtonOf(item);
  if (!button) return;
  const QString code = AllControls().GetObject(item)->ExtraText;
  // The button is updated before the callback, so a form that asks for its language gets the new
  // one.
  if (auto* svg = qobject_cast<TUlvekSVGButton*>(button)) SetLanguage(svg, code);
  // Looking up the index first ends the click quietly for a button without control data.
  const int index = AllControls().IndexOf(button);
  if (index < 0) return;
  const TControlEvent onSelect = AllControls().Item(index)->OnSelect();
  if (onSelect) onSelect(item);
}

// --- list buttons -------------------------------------------------------------------

void TStaticButton::SetupListButton(TUlvekSVGButton* button, const RawUTF8& values, bool showValue,
                                    const TControlEvent& onSelect, const QVariant& selected) {
  // An empty text gives an empty list, and FillListButton then returns with the button unchanged.
  FillListButton(button, LanguageJsonTexts(values), showValue, onSelect, selected);
}

void TStaticButton::FillListButton(TUlvekSVGButton* button, const std::vector<RawUTF8>& values, bool showValue,
                                   const TControlEvent& onSelect, const QVariant& selected) {
  if (!button || values.empty()) return;
  const int count = static_cast<int>(values.size());
  int chosen = 0;
  const auto type = selected.typeId();
  // A number is taken as an index and anything else as the text of a value: in a list of four, 2
  // picks the third entry and 7 falls back to the first. Text that is not in the list also gives
  // the first.
  if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
      type == QMetaType::ULongLong || type == QMetaType::Double) {
    chosen = selected.toInt();
    if (chosen < 0 || chosen >= count) chosen = 0;  // an index beyond the list shows the first value
  } else {
    const RawUTF8 text = selected.toString().toStdString();
    const auto at = std::find(values.begin(), values.end(), text);
    chosen = at == values.end() ? 0 : static_cast<int>(at - values.begin());
  }
  TControlData* data = AllControls().GetObject(button);
  data->ActionArg1 = chosen;
  // Without showValue the button keeps its own caption and works as a plain menu of commands.
  if (showValue) button->SetCaption(Utf8ToQ(values[static_cast<size_t>(chosen)]));

  button->DropDownButton = true;
  TUlvekMenuPopup* popup = button->DropDownPopup;
  // Position and font are set only when the menu is first made, so refilling the list keeps later
  // changes to them.
  if (!popup) {
    popup = MenuOf(button, true);
    button->DropDownPosition = TDropDownPosition::dpRight;
    const QFont ui = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QFont font = button->font();
    font.setFamilies(ui.families());
    // Qt gives -1 here for a font sized in pixels, and the button then keeps its own size.
    if (ui.pointSizeF() > 0) font.setPointSizeF(ui.pointSizeF());
    button->setFont(font);
  }
  TMenuItem* menu = popup->Items();
  // The menu is emptied first, so filling a button again replaces the old values instead of adding
  // to them.
  TStaticActions::ClearMenu(menu);
  const uint8_t list = data->ListID();
  for (int i = 0; i < count; ++i) {
    const QString value = Utf8ToQ(values[static_cast<size_t>(i)]);
    TMenuItem* item = menu->Add(value);
    item->setProperty(kButtonProperty, QVariant::fromValue(static_cast<QObject*>(button)));
    // Only a button that shows its value marks the chosen item; in a menu of commands nothing is
    // checked.
    item->Checked = i == chosen && showValue;
    TControlData* d = AllControls().GetObject(item);
    d->DataText = values[static_cast<size_t>(i)];
    d->SetKind(list);
    d->SetFieldName(value);
    d->ActionArg1 = i;
    if (i == chosen) AllControls().GetObject(button)->DataKey = d->DataKey;
    // With showValue the click goes through ListItemClick, which updates the button and then calls
    // the callback kept on the item. Otherwise the callback runs directly and the button does not
    // change.
    if (showValue) {
      d->OnSelect() = onSelect;
      item->OnClick = [](TMenuItem* it) { ListItemClick(it); };
    } else {
      item->OnClick = [onSelect](TMenuItem* it) {
        if (onSelect) onSelect(it);
      };
    }
  }
}

void TStaticButton::ListItemClick(QObject* sender) {
  auto* item = qobject_cast<TMenuItem*>(sender);
  if (!item) return;
  auto* button = qobject_cast<TUlvekSVGButton*>(ButtonOf(item));
  const int index = AllControls().IndexOf(item);
  if (index < 0) return;
  TControlData* itemData = AllControls().Item(index);
  if (button) {
    TControlData* data = AllControls().GetObject(button);
    // Value and index reach the button before the callback at the end, so the callback can read
    // the new choice from it.
    data->DataText = itemData->DataText;
    data->ActionArg1 = itemData->ItemIndex();
    QString caption = item->Caption;
    // The first ampersand is taken out, as menus use it to mark the shortcut letter: "&Yes"
    // becomes "Yes", and a doubled one is left single.
    if (const int amp = caption.indexOf(QLatin1Char('&')); amp >= 0) caption.remove(amp, 1);
    button->SetCaption(caption);
    if (TUlvekMenuPopup* popup = button->DropDownPopup) {
      TMenuItem* menu = popup->Items();
      // Each item is set anew, so the former choice loses its mark and exactly the clicked one has
      // it.
      for (int i = 0; i < menu->Count(); ++i) menu->Item(i)->Checked = menu->Item(i) == item;
    }
  }
  // The callback is copied before the call, so it stays alive even if it fills the menu again and
  // the item's data goes.
  const TControlEvent onSelect = itemData->OnSelect();
  if (onSelect) onSelect(item);
}

}  // namespace ulvek
