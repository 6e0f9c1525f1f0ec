// The menus built from data: letter groups and columns of long menus, the
// saved filters of a list, rows of a list, languages and report outputs.

#include <QLocale>
#include <algorithm>
#include <array>

#include "controls/AppImages.h"
#include "controls/ControlRegistry.h"
#include "controls/SvgEffects.h"
#include "controls/Themes.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/LogDropped.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/store/TableRegistry.h"
#include "data/text/JsonArrays.h"
#include "data/text/SearchText.h"
#include "data/text/TextUtils.h"
#include "server/LanguageLists.h"
#include "views/widgets/StaticActions.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

namespace {

// A limit for joining letters, not for one letter: a letter with 12 captions still stays whole in
// a group of its own.
constexpr int kGroupLimit = 9;  // captions a letter group takes before the next starts
// Exactly 14 captions stay flat; grouping begins with the 15th.
constexpr int kGroupFrom = 14;  // a menu of more captions is grouped


// Plain US-ASCII test; CaptionLetter has already upper-cased and normalised the character.
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
// "0" to "9" and ":" to "@": each of them forms a group of its own.
bool IsSymbolGroup(char c) { return c >= '0' && c <= '@'; }

// The groups of a caption list and where each character goes.
struct TGroupPlan {
  // Letter groups come first, in alphabetical order, followed by the digit and sign groups.
  // AddGroupItems adds the menu items in the same order, so an index here is also the offset of
  // the group's item.
  std::vector<TLetterGroup> Groups;
  // How many entries at the front of Groups are letter groups; GroupIndex uses it to find the last
  // of them.
  int LetterGroups = 0;
  // Indexes into Groups by character code. Letters that begin no caption are mapped as well, so a
  // caption outside the list still finds a group. Only characters from 1 to 127 may be used as an
  // index.
  std::array<int, 128> GroupOfChar{};  // -1: none
};

// Counts the captions per first letter, then walks A to Z and joins neighbouring letters while
// their total stays within kGroupLimit. Take A 5, B 3, C 4 and M 4, 16 captions in all: A and B
// make 8, C would make 12, so "A-B" closes and C opens the next group, which M brings to 8 as
// "C-M". D to L and N to Z, which begin no caption, also lead to that second group.
TGroupPlan PlanGroups(const std::vector<RawUTF8>& captions) {
  TGroupPlan plan;
  plan.GroupOfChar.fill(-1);
  // A plan without groups tells the callers to put the captions straight into the menu.
  if (static_cast<int>(captions.size()) <= kGroupFrom) return plan;
  std::array<int, 128> count{};
  std::vector<char> letters;
  letters.reserve(captions.size());
  for (const RawUTF8& c : captions) letters.push_back(TStaticActions::CaptionLetter(Utf8ToQ(c)));
  // One shared letter would give a single group holding everything, which only adds a level to the
  // menu.
  if (std::all_of(letters.begin(), letters.end(), [&](char l) { return l == letters.front(); })) return plan;
  // Captions without a letter (0) are not counted and form no group; GroupIndex finds a place for
  // them.
  for (char l : letters)
    if (l > 0) ++count[static_cast<unsigned char>(l)];

  // letters: a group closes before the letter that would take it above the limit
  int groupCount = 0;
  TLetterGroup current;
  std::vector<char> walked;  // letters given to the open group, captions or not
  // Turns the open letters into a group and starts an empty one. The map is written before the
  // push, while the size of Groups is still the index the new group will get. A call with no
  // letters collected does nothing, which covers a list where no caption begins with a letter.
  const auto close = [&] {
    if (current.Letters.empty()) return;
    const char first = current.Letters.front(), last = current.Letters.back();
    current.Caption = first == last ? QString(QLatin1Char(first)) : QStringLiteral("%1-%2").arg(first).arg(last);
    // All letters walked since the last close are mapped, not just those with captions, so the
    // ranges leave no gaps.
    for (char w : walked) plan.GroupOfChar[static_cast<unsigned char>(w)] = static_cast<int>(plan.Groups.size());
    plan.Groups.push_back(std::move(current));
    // Reset explicitly, because a moved-from value is not guaranteed to be empty.
    current = {};
    walked.clear();
    groupCount = 0;
  };
  for (char l = 'A'; l <= 'Z'; ++l) {
    const int n = count[static_cast<unsigned char>(l)];
    // The test on groupCount keeps a letter that is over the limit by itself from closing an empty
    // group. Letters without captions never close one.
    if (n > 0 && groupCount > 0 && groupCount + n > kGroupLimit) close();
    if (n > 0) current.Letters.push_back(l);
    groupCount += n;
    walked.push_back(l);
  }
  // The last group has no following letter to close it.
  close();
  // Taken before the digit and sign groups are appended, so it counts letter groups alone.
  plan.LetterGroups = static_cast<int>(plan.Groups.size());
  // letters before the first group belong to it
  for (char l = 'A'; l <= 'Z' && plan.LetterGroups > 0; ++l)
    if (plan.GroupOfChar[static_cast<unsigned char>(l)] < 0) plan.GroupOfChar[static_cast<unsigned char>(l)] = 0;
  // then one group per digit or sign that begins a caption
  for (char c = '0'; c <= '@'; ++c)
    if (count[static_cast<unsigned char>(c)] > 0) {
      plan.GroupOfChar[static_cast<unsigned char>(c)] = static_cast<int>(plan.Groups.size());
      plan.Groups.push_back({QString(QLatin1Char(c)), {c}});
    }
  return plan;
}

// Returns an index into plan.Groups, or -1 for the menu itself. A digit or sign that begins no
// caption of the plan has no group and gives -1 too.
int GroupIndex(const TGroupPlan& plan, char letter) {
  if (plan.Groups.empty()) return -1;
  // The test for a positive value comes first because char may be signed, and the table has 128
  // entries.
  if (letter > 0 && (IsLetter(letter) || IsSymbolGroup(letter)))
    return plan.GroupOfChar[static_cast<unsigned char>(letter)];
  // any other first character: the last letter group, or the menu itself
  return plan.LetterGroups > 0 ? plan.LetterGroups - 1 : -1;
}

// Adds one item per group, in plan order, and nothing for a plan without groups.
void AddGroupItems(TMenuItem* menu, const TGroupPlan& plan) {
  for (const TLetterGroup& g : plan.Groups) {
    TMenuItem* item = menu->Add(g.Caption);
    item->setObjectName(QStringLiteral("grp_") + g.Caption);
  }
}

// The group item of a caption, or the menu itself.
TMenuItem* TargetOf(TMenuItem* menu, const TGroupPlan& plan, int groupStart, const QString& caption) {
  // groupStart is the position of the first group item in the menu. It has to be exact, since the
  // group's index is simply added to it.
  const int g = GroupIndex(plan, TStaticActions::CaptionLetter(caption));
  return g < 0 ? menu : menu->Item(groupStart + g);
}

// The state of the toolkit's data goes first, then the global one; without either the language is
// empty.
RawUTF8 MenuLanguage() {
  if (TAllData* all = ToolkitAllData(); all && all->State) return all->State->GetLanguage();
  if (tState* s = GetState()) return s->GetLanguage();
  return {};
}

// The translation "t" of a key in the current language; empty without one.
QString Translation(const RawUTF8& key) {
  TAllData* all = ToolkitAllData();
  if (!all) return {};
  try {
    // A failed lookup is logged and gives an empty caption, so a menu is still built when the
    // translations cannot be read.
    if (auto rows = all->GetTranslations({key}, 0, MenuLanguage())) return Utf8ToQ(rows->LookupU(key, "n", "t"));
  } catch (const std::exception&) {
    LogDroppedException("looking up a menu caption");
  }
  return {};
}

void TranslateItems(const std::vector<QObject*>& items) {
  if (TAllData* all = ToolkitAllData()) TranslateComponents(nullptr, all->GetObject(ldTranslator), items);
}

}  // namespace

// --- letter groups and columns ---------------------------------------------------

char TStaticActions::CaptionLetter(const QString& caption) {
  // 0 stands for "no letter" in all the functions that use this one.
  if (caption.isEmpty()) return 0;
  const QString upper = QLocale().toUpper(caption);
  // Two characters are enough, one for the letter and a second to recognise "CH".
  const QString ascii = SearchNormalText(upper.left(2)).toUpper();
  if (ascii.isEmpty()) return 0;
  // "Chlor" gives H, while the two-character "Ch" falls through and gives C.
  if (upper.size() >= 3 && ascii.startsWith(QLatin1String("CH"))) return 'H';
  const char16_t c = ascii[0].unicode();
  // a character with no US-ASCII form (a sign, a symbol) has no letter
  if (c == u'?' && upper[0] != QLatin1Char('?')) return 0;
  return static_cast<char>(c);
}

// Uses CaptionLetter, so a caption such as "Chlor" counts for H and not for C. The letter 0 counts
// the captions that have none.
int TStaticActions::CountInitial(const std::vector<RawUTF8>& captions, char letter) {
  return static_cast<int>(
      std::count_if(captions.begin(), captions.end(), [&](const RawUTF8& c) { return CaptionLetter(Utf8ToQ(c)) == letter; }));
}

std::vector<TLetterGroup> TStaticActions::LetterGroups(const std::vector<RawUTF8>& captions) {
  return PlanGroups(captions).Groups;
}

// The menu is cleared even when the captions turn out not to need groups; false then tells the
// caller to add them directly. Without clearing, the groups go after the items already there.
bool TStaticActions::BuildLetterGroups(TMenuItem* menu, const std::vector<RawUTF8>& captions, bool clear) {
  if (!menu) return false;
  if (clear) ClearMenu(menu);
  const TGroupPlan plan = PlanGroups(captions);
  if (plan.Groups.empty()) return false;
  AddGroupItems(menu, plan);
  return true;
}

// The plan is worked out anew on each call, so the captions must be the same list the groups were
// built from. The result counts from the first group, not from the first item of the menu.
int TStaticActions::LetterGroupIndex(const QString& caption, const std::vector<RawUTF8>& captions) {
  return GroupIndex(PlanGroups(captions), CaptionLetter(caption));
}

// Both divisions round up, first for the number of columns of at most ten items and then for an
// even column length. For 25 items that is 3 columns of length 9, with breaks at 9 and 18, leaving
// 7 in the last one. Ten items or fewer stay in one column.
std::vector<int> TStaticActions::ColumnBreaks(int count) {
  std::vector<int> breaks;
  if (count <= 10) return breaks;
  const int columns = (count + 9) / 10;
  const int length = (count + columns - 1) / columns;
  for (int i = length; i < count; i += length) breaks.push_back(i);
  return breaks;
}

void TStaticActions::ClearMenu(TMenuItem* menu) {
  if (!menu) return;
  std::vector<const QObject*> items;
  // findChildren searches recursively, so the items of sub-menus lose their registry entries as
  // well. The pointers are collected and handed over before Clear, while the items still exist.
  for (TMenuItem* i : menu->findChildren<TMenuItem*>()) items.push_back(i);
  if (!items.empty()) AllControls().RemoveControls(items);
  menu->Clear();
}

// --- menus made from data ------------------------------------------------------------

void TStaticActions::BuildFilterMenu(TMenuItem* menu, LoadData ld, const RawUTF8& suffix, const TMenuClick& onClick) {
  if (!menu) return;
  ClearMenu(menu);
  // the filter type: the table's name without its number, and the suffix
  RawUTF8 type = LoadDataName(ld);
  while (!type.empty() && type.back() >= '0' && type.back() <= '9') type.pop_back();
  type += suffix;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  if (TAllData* all = ToolkitAllData())
    if (TBasicData* filters = all->GetObject(ldFilter)) try {
        // On an exception rows stays empty, count becomes 0 and the menu still gets its fixed
        // entries.
        rows = filters->Select({"typ"}, "", 0, {"n"}, {type});
      } catch (const std::exception&) {
        LogDroppedException("reading the saved filters");
      }
  const int count = rows ? rows->RowCount() : 0;
  std::vector<RawUTF8> names;
  // Rows count from 1 and names from 0, hence the r - 1 further down.
  for (int r = 1; r <= count; ++r) names.emplace_back(rows->GetU(r, "n"));
  TGroupPlan plan;
  if (count > 0) {
    plan = PlanGroups(names);
    AddGroupItems(menu, plan);
  }
  for (int r = 1; r <= count; ++r) {
    const QString caption = Utf8ToQ(names[static_cast<size_t>(r - 1)]);
    // The group items stand at position 0 only because the menu was cleared and nothing has been
    // put before them yet. The two inserts at the top must therefore stay after this loop.
    TMenuItem* item = TargetOf(menu, plan, 0, caption)->Add(caption, onClick);
    item->setObjectName(QStringLiteral("btn_filter0%1").arg(r));
    // Keeps the low 32 bits of the row id. The fixed entries use -2 and -1, which tells them apart
    // from ordinary ids.
    item->Tag = static_cast<int>(static_cast<uint32_t>(rows->GetID(r)));
  }
  TMenuItem* first = menu->Insert(0, Translation("btn_filter"), onClick);
  first->setObjectName(QStringLiteral("filter2"));
  first->Tag = -2;
  first->ImageIndex = ToolList().IndexOfName(QStringLiteral("filterdark"));
  TMenuItem* delim0 = menu->Insert(1, QStringLiteral("-"), onClick);
  delim0->setObjectName(QStringLiteral("delim0"));
  // Only needed when filters stand between the two fixed parts; otherwise delim0 alone separates
  // the first entry from the last.
  if (count > 0) menu->Add(QStringLiteral("-"), onClick)->setObjectName(QStringLiteral("delim1"));
  TMenuItem* edit = menu->Add(QString(), onClick);
  edit->setObjectName(QStringLiteral("btn_edtmenu"));
  edit->Tag = -1;
  edit->ImageIndex = ToolList().IndexOfName(QStringLiteral("setupdark"));
  TranslateItems({first, edit});
}

// The groups are chosen by the text of column 0, even when format gives the items another caption.
// Returns whether the items were spread over groups.
bool TStaticActions::FillIDMenu(TMenuItem* menu, const TSQLUlvekTableDB& rows, const TCaptionFormat& format,
                                const std::vector<int64_t>& ids, uint8_t kind, uint8_t itemType,
                                const TMenuClick& onClick) {
  if (!menu) return false;
  ClearMenu(menu);
  std::vector<RawUTF8> column0;
  // A result without columns gives empty captions, but still one item per row.
  for (int r = 1; r <= rows.RowCount(); ++r) column0.emplace_back(rows.FieldCount() > 0 ? rows.GetU(r, 0) : "");
  const TGroupPlan plan = PlanGroups(column0);
  const bool grouped = !plan.Groups.empty();
  AddGroupItems(menu, plan);
  for (int r = 1; r <= rows.RowCount(); ++r) {
    const QString text0 = Utf8ToQ(column0[static_cast<size_t>(r - 1)]);
    const QString caption = format ? format(text0, rows.FieldCount() > 1 ? Utf8ToQ(rows.GetU(r, 1)) : QString()) : text0;
    TMenuItem* parent = grouped ? TargetOf(menu, plan, 0, text0) : menu;
    TMenuItem* item = parent->Add(caption, onClick);
    const int64_t id = rows.GetID(r);
    AllControls().GetObject(item)->SetPickAction(kind, itemType, 0, id);
    item->Checked = std::find(ids.begin(), ids.end(), id) != ids.end();
    // The group shows a check mark too, so a checked item can be noticed without opening its
    // sub-menu.
    if (item->Checked && parent != menu) parent->Checked = true;
  }
  return grouped;
}

// Searches depth first and returns the first match, looking into a sub-menu before testing the
// item that holds it. With topOnly the sub-menus are skipped. A menu without items is itself
// compared with the id.
TMenuItem* TStaticActions::FindMenuItemByID(TMenuItem* menu, bool topOnly, int64_t id) {
  if (!menu) return nullptr;
  const auto matches = [id](TMenuItem* item) {
    const int index = AllControls().IndexOf(item);
    // An item with no registry entry has a negative index and never matches, not even for id 0.
    return index >= 0 && AllControls().Item(index)->ItemID == id;
  };
  if (menu->Count() == 0) return matches(menu) ? menu : nullptr;
  for (int i = 0; i < menu->Count(); ++i) {
    TMenuItem* item = menu->Item(i);
    if (item->Count() > 0 && !topOnly)
      if (TMenuItem* found = FindMenuItemByID(item, false, id)) return found;
    if (matches(item)) return item;
  }
  return nullptr;
}

std::vector<TMenuLanguage> MenuLanguages(const RawUTF8& listKey, bool cnFirst) {
  std::vector<TMenuLanguage> out;
  for (const TLanguageItem& l : LoadLanguageList(ToolkitAllData(), listKey)) out.push_back({l.Code, l.Text, l.ID});
  if (cnFirst) {
    // Chinese among the first languages
    const auto cn = std::find_if(out.begin(), out.end(), [](const TMenuLanguage& l) { return l.Code == "CN"; });
    // Moves CN to the front and shifts those before it back by one: DE, EN, CN, FR becomes CN, DE,
    // EN, FR. Without CN the list stays as it is.
    if (cn != out.end()) std::rotate(out.begin(), cn, cn + 1);
  }
  return out;
}

// Appends to the menu without clearing it, so a caller may put its own items first.
void TStaticActions::BuildLanguageMenu(TMenuItem* menu, const RawUTF8& current, bool cnFirst,
                                       const RawUTF8& captionMode, const RawUTF8& listKey, const TMenuClick& onClick) {
  if (!menu) return;
  LoadLanguageFlags();
  const std::vector<TMenuLanguage> languages = MenuLanguages(listKey, cnFirst);
  std::vector<RawUTF8> codes;
  for (const TMenuLanguage& l : languages) codes.push_back(l.Code);
  const std::vector<int> breaks = ColumnBreaks(codes);
  const int start = menu->Count();
  for (const TMenuLanguage& l : languages) {
    const QString code = QString::fromStdString(l.Code);
    TMenuItem* item = menu->Add(captionMode == "t" ? code + QLatin1Char(' ') + l.Name : code, onClick);
    item->setObjectName(QStringLiteral("mnu_") + code);
    item->ImageIndex = LngList().IndexOfName(code);
    TControlData* data = AllControls().GetObject(item);
    data->ItemID = l.ID;
    data->DataText = l.Code;
    item->Checked = l.Code == current;
    item->Tag = static_cast<int>(static_cast<uint32_t>(l.ID));
  }
  // The breaks count from the first language, so they are shifted by the number of items the menu
  // had before.
  for (int b : breaks) menu->Item(start + b)->Break = TMenuBreak::mbBarBreak;
}

// --- report buttons ----------------------------------------------------------------------

void TStaticButton::ReportOutputName(TPreviewOutput kind, bool imageName, QString& name) {
  switch (kind) {
    case TPreviewOutput::pfExcel: name = QStringLiteral("Excel"); break;
    case TPreviewOutput::pfPdf: name = QStringLiteral("Pdf"); break;
    case TPreviewOutput::pfHTML: name = QStringLiteral("Html"); break;
    case TPreviewOutput::pfXML: name = QStringLiteral("Xml"); break;
    case TPreviewOutput::pfJson: name = QStringLiteral("JSON"); break;
    case TPreviewOutput::pfTxt: name = QStringLiteral("Text"); break;
    case TPreviewOutput::pfPrinter: name = QStringLiteral("Print"); break;
  }
  // The image name is built from the untranslated word, for example "REPORT_PRINT", so it does not
  // change with the user's language. Only the visible caption of the printer is translated.
  if (imageName) name = QStringLiteral("REPORT_") + QLocale().toUpper(name);
  else if (kind == TPreviewOutput::pfPrinter) name = Translation("btn_printer");
}

// Fills the button's menu with up to two levels: the templates, and below each of them the output
// kinds or, when no outputs are offered, the languages. Without templates the choices go straight
// into the menu. An item that stands for a complete choice carries it as JSON in its DataText,
// where the click handler can read it.
void TStaticButton::BuildReportMenu(TUlvekSVGButton* button, bool outputs, const RawUTF8& langKey,
                                    const std::vector<TPreviewOutput>& kinds, bool templates,
                                    const TMenuClick& onClick) {
  if (!button) return;
  TUlvekMenuPopup* popup = button->DropDownPopup;
  // The pop-up is made and themed on the first call only; later calls reuse it and just replace
  // its items.
  if (!popup) {
    popup = new TUlvekMenuPopup(button);
    popup->setObjectName(button->objectName() + QStringLiteral("_menu"));
    TUlvekColors colors = BuiltInColors();
    if (TAllData* all = ToolkitAllData(); all && all->State) colors = all->State->GetActiveColors();
    ApplyThemeToControls(colors, {popup}, {});
    popup->LeftImages = true;
    button->DropDownPopup = popup;
    button->DropDownDirection = TDropDownDirection::ddDown;
    button->DropDownButton = true;
    button->DropDownPosition = TDropDownPosition::dpRight;
  }
  popup->Images = &LngList();
  TMenuItem* menu = popup->Items();
  TStaticActions::ClearMenu(menu);

  const RawUTF8 current = MenuLanguage();
  std::vector<TMenuLanguage> languages = MenuLanguages(langKey, true);
  // With no list, the current language stands in as the only entry, so no language choice is
  // offered.
  if (languages.empty() && !current.empty()) languages.push_back({current, QString::fromStdString(current), 0});
  const bool languageChoice = languages.size() > 1;
  const bool withOutputs = outputs && !kinds.empty();

  std::vector<TMenuItem*> templateItems;
  if (templates) {
    const bool leaf = outputs ? kinds.size() <= 1 : !languageChoice;
    const TRawUTF8Array names = JSONArrayToRawUTF8Array(StringToUTF8Text(Translation("templatemenu")));
    for (size_t i = 0; i < names.size(); ++i) {
      TMenuItem* item = menu->Add(Utf8ToQ(names[i]), leaf ? onClick : TMenuClick());
      item->setObjectName(QStringLiteral("mnu_%1").arg(menu->Count() - 1));
      item->Tag = static_cast<int>(i);
      templateItems.push_back(item);
    }
  }
  // Numbering continues after the templates, which keeps the names unique across sub-menus: with
  // templates mnu_0 and mnu_1 the first choice is mnu_2.
  int running = menu->Count();
  const auto addChoice = [&](TMenuItem* parent, const QString& caption, const QString& image,
                             const TReportOutPut& choice) {
    TMenuItem* item = parent->Add(caption, onClick);
    item->setObjectName(QStringLiteral("mnu_%1").arg(running++));
    item->ImageIndex = LngList().IndexOfName(image);
    AllControls().GetObject(item)->DataText = ReportOutPutToJson(choice);
  };
  if (withOutputs) {
    const auto addKinds = [&](TMenuItem* parent, int typ) {
      // The kinds are offered in the current language alone; outputs and languages are never
      // combined in one menu.
      for (TPreviewOutput kind : kinds)
        addChoice(parent, TStaticButton::ReportOutputName(kind, false), TStaticButton::ReportOutputName(kind, true),
                  {typ, current, kind, true});
    };
    if (templates) {
      // The template's Tag is its index in the translated list and becomes the first field of the
      // choice. Without templates that field is 1.
      for (TMenuItem* t : templateItems) addKinds(t, t->Tag);
    } else addKinds(menu, 1);
  } else if (languageChoice) {
    const auto addLanguages = [&](TMenuItem* parent, int typ) {
      for (const TMenuLanguage& l : languages)
        addChoice(parent, QString::fromStdString(l.Code) + QLatin1Char(' ') + l.Name, QString::fromStdString(l.Code),
                  {typ, l.Code, TPreviewOutput::pfPdf, false});
    };
    if (templates) {
      for (TMenuItem* t : templateItems) addLanguages(t, t->Tag);
    } else addLanguages(menu, 1);
  } else if (templates) {
    // With neither outputs nor languages to choose from, each template item is a complete choice
    // itself and gets the current language and PDF.
    for (TMenuItem* t : templateItems)
      AllControls().GetObject(t)->DataText = ReportOutPutToJson({t->Tag, current, TPreviewOutput::pfPdf, false});
  }
  if (menu->Count() == 0) {
    // nothing to choose: the button acts at once
    button->DropDownButton = false;
    // the handler is told by a missing item that the button itself was clicked
    button->OnClick = [onClick] {
      if (onClick) onClick(nullptr);
    };
  } else {
    button->DropDownButton = true;
  }
}

// Keeps the list's own order, without moving CN, and stores the code in each item's Hint, since
// the object names are only numbered.
void TStaticButton::BuildILNOLanguageMenu(TMenuItem* menu, const RawUTF8& listKey, const TMenuClick& onClick) {
  if (!menu) return;
  TStaticActions::ClearMenu(menu);
  int running = 0;
  for (const TMenuLanguage& l : MenuLanguages(listKey, false)) {
    const QString code = QString::fromStdString(l.Code);
    TMenuItem* item = menu->Add(code + QLatin1Char(' ') + l.Name, onClick);
    item->setObjectName(QStringLiteral("mnu_%1").arg(running++));
    item->Hint = code;
  }
}

}  // namespace ulvek
