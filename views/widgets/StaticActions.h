#pragma once
// The behaviours every form shares, as class-only holders that are never
// made: TStaticActions sets up edits, steps tab sets, finds the control of a
// field, waits, compares range texts and builds the menus made from data
// (saved filters, rows of a list, languages) with their letter groups and
// columns; TStaticButton builds the drop-down menus of report buttons. The
// handlers they install on controls are static functions too, so no object
// has to stay alive for them. The state of a control lives in its
// TControlData (controls/ControlRegistry.h).

#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/ControlRegistry.h"
#include "controls/EditTypes.h"
#include "data/base/UlvekTypes.h"
#include "data/files/PreviewOutput.h"
#include "data/files/ReportOutput.h"

class QObject;
class QWidget;

namespace ulvek {

class TMenuItem;
class TSQLUlvekTableDB;
class TUlvekEdit;
class TUlvekSVGButton;

using TMenuClick = std::function<void(TMenuItem*)>;

// One letter group of a long menu: its caption ("A", "A-D", "2") and the
// characters it holds.
struct TLetterGroup {
  QString Caption;
  std::vector<char> Letters;
};

class TStaticActions {
 public:
  TStaticActions() = delete;

  // --- edits ---
  // Theme, type, font glyphs, the error handler, the copy menu, the maximum
  // length (a negative one leaves it), the key handler of picked values and
  // the long-text pop-up.
  static void SetupEdit(TUlvekEdit* edit, TEditControlType type, int maxLength);
  // The same for an edit of a page styled as a whole (StyleEditPage): the
  // edit takes only the theme's settings that no palette carries, and keeps
  // the page's font.
  static void SetupPageEdit(TUlvekEdit* edit, TEditControlType type, int maxLength);
  // The theme's text and field colours on a page, for its edits to inherit.
  static void StyleEditPage(QWidget* page);
  // Backspace and Delete clear a picked value (the key is taken).
  static void EditKeyDown(QObject* sender, int& key);
  // Shows an edit's error as the program's error and gives it the focus back.
  static void EditError(TUlvekEdit* sender, const QString& message, TEditError code);
  // The error kind of an edit's error; -1 for none.
  static int EditErrorCode(TEditError code);

  // --- navigation and waiting ---
  // Moves the active tab of a tab set with wrap-around; false for other controls.
  static bool StepTab(QObject* control, int step);
  // The form's child named edt_, chck_, cmb_ or dt_ + the field, in that order.
  static QObject* FindFieldControl(QWidget* form, const QString& fieldName);
  // The next tab stop after the control on its window; none without a window.
  static QWidget* NextControl(QWidget* control);
  // Returns after the time, processing messages meanwhile.
  static void Pause(uint32_t milliseconds);
  // Returns once Escape is up (bounded); messages are processed meanwhile.
  static void WaitEscapeReleased();
  // True while Escape is held down (as the application's key events tell).
  static bool EscapeDown();
  static void SetDropDownList(QObject* control);

  // --- numbers ---
  static double RangeBound(const QString& text, bool lower);
  // A plain number equals Value; a range a-b holds it between its ends.
  static bool InRange(const QString& text, double value);

  // --- menus made from data ---
  // The letter of a caption: the first character of its upper-cased US-ASCII
  // form, "CH" (three characters or more) counting as H.
  static char CaptionLetter(const QString& caption);
  static int CountInitial(const std::vector<RawUTF8>& captions, char letter);
  // The groups of a long list of captions; empty when it is not grouped (14
  // or fewer, or every caption with the letter of the first).
  static std::vector<TLetterGroup> LetterGroups(const std::vector<RawUTF8>& captions);
  // Removes the menu's items when asked, then adds one sub-menu per group;
  // true when the captions were grouped.
  static bool BuildLetterGroups(TMenuItem* menu, const std::vector<RawUTF8>& captions, bool clear);
  // The group a caption goes to; -1: into the menu itself (no group fits).
  static int LetterGroupIndex(const QString& caption, const std::vector<RawUTF8>& captions);
  // The item indexes that start a new column of a menu of n items.
  static std::vector<int> ColumnBreaks(int count);
  static std::vector<int> ColumnBreaks(const std::vector<RawUTF8>& captions) {
    return ColumnBreaks(static_cast<int>(captions.size()));
  }

  static void BuildFilterMenu(TMenuItem* menu, LoadData ld, const RawUTF8& suffix, const TMenuClick& onClick);
  using TCaptionFormat = std::function<QString(const QString& column0, const QString& column1)>;
  static bool FillIDMenu(TMenuItem* menu, const TSQLUlvekTableDB& rows, const TCaptionFormat& format,
                         const std::vector<int64_t>& ids, uint8_t kind, uint8_t itemType, const TMenuClick& onClick);
  static TMenuItem* FindMenuItemByID(TMenuItem* menu, bool topOnly, int64_t id);
  static void BuildLanguageMenu(TMenuItem* menu, const RawUTF8& current, bool cnFirst, const RawUTF8& captionMode,
                                const RawUTF8& listKey, const TMenuClick& onClick);

  // Removes a menu's items (and their registry entries).
  static void ClearMenu(TMenuItem* menu);

  // --- documents of a record ---
  // Opens the document behind a row of ld (a safety data sheet's file, an
  // attachment, a document template, an add-on), or offers the record's
  // documents in a list when there are several. key names the field of a
  // register row that lists its add-ons (parentLD ldAddon); ownerID is handed
  // to such a list. Refused rights, missing files and targets the desktop may
  // not open are shown to the user.
  static void ShowVtFile(QObject* owner, LoadData ld, const RawUTF8& key, const RawUTF8& schema, LoadData parentLD,
                         int64_t ownerID, int64_t id);

 private:
  // What SetupEdit does after the theme.
  static void SetupUnstyledEdit(TUlvekEdit* edit, TEditControlType type, int maxLength);
};

class TStaticButton {
 public:
  TStaticButton() = delete;

  static void BuildReportMenu(TUlvekSVGButton* button, bool outputs, const RawUTF8& langKey,
                              const std::vector<TPreviewOutput>& kinds, bool templates, const TMenuClick& onClick);
  // "Excel", "Pdf", "Html", "Xml", "JSON", "Text", "Print" (the printer's
  // caption translated); with imageName "REPORT_" and the name upper-cased.
  static void ReportOutputName(TPreviewOutput kind, bool imageName, QString& name);
  static QString ReportOutputName(TPreviewOutput kind, bool imageName) {
    QString name;
    ReportOutputName(kind, imageName, name);
    return name;
  }
  static void BuildILNOLanguageMenu(TMenuItem* menu, const RawUTF8& listKey, const TMenuClick& onClick);

  // --- language buttons ---
  // A language button over a language list; the first language shows until
  // the form sets another. cnFirst (not for "pcnexport", "eccslang", "all")
  // moves CN among the first languages. onSelect gets the chosen menu item.
  static void SetupLanguageButton(QWidget* button, const RawUTF8& listKey, uint8_t cnFirst,
                                  const TControlEvent& onSelect);
  // The languages of the poison-centre export (of one language group, or of
  // all when group is empty).
  static void SetupExportLanguageButton(QWidget* button, const RawUTF8& group, const TControlEvent& onSelect);
  // The shared set-up: names a JSON array of display names (or empty);
  // selected a JSON array of the codes to offer (the first shown), one code,
  // or empty for the current data language. onSelect handles the items' clicks.
  static void InitLanguageButton(QWidget* button, const RawUTF8& listKey, const RawUTF8& names, const RawUTF8& selected,
                                 const TControlEvent& onSelect);
  // The button shows the code and its flag (none when there is no flag).
  static void SetLanguage(TUlvekSVGButton* button, const QString& code);
  static QString GetLanguage(QObject* button);
  static void LanguageItemClick(QObject* sender);
  // Fills the menu each time it drops down.
  static void LanguagePopup(QObject* sender);

  // --- list buttons ---
  // A button that offers a short list of values (a JSON array text); selected
  // is an index or a value (the first when it is neither). With showValue the
  // button shows the chosen value and onSelect is called with the chosen item
  // after the button took it; without, the items call onSelect directly.
  static void SetupListButton(TUlvekSVGButton* button, const RawUTF8& values, bool showValue,
                              const TControlEvent& onSelect, const QVariant& selected);
  static void FillListButton(TUlvekSVGButton* button, const std::vector<RawUTF8>& values, bool showValue,
                             const TControlEvent& onSelect, const QVariant& selected);
  static void ListItemClick(QObject* sender);
};

// Adds the flag pictures of the languages to the language image list (once).
void LoadLanguageFlags();

// The language list of a menu: code, name and row id, CN moved among the
// first languages when asked.
struct TMenuLanguage {
  RawUTF8 Code;
  QString Name;
  int64_t ID = 0;
};
std::vector<TMenuLanguage> MenuLanguages(const RawUTF8& listKey, bool cnFirst);

// The edit set-up of the toolkit's own edits (the seam IEditSetup).
class TStaticEditSetup final : public IEditSetup {
 public:
  void SetupEdit(TUlvekEdit* edit, int type, int argument) override;
};

}  // namespace ulvek
