#pragma once
// The rules of the record editor that need no widget: the editor flags, the
// column type codes and the control each one gets, the label column and the
// gaps per pixel density, the labels of per-language edits and their word
// wrap, the repair of stored picker values, the stored value of a combo
// choice, the edit widths and the form height, and the row layout geometry.
// The form (EditDetailForm.h) only measures, feeds these functions and
// places what they answer.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "controls/EditTypes.h"
#include "data/base/UlvekTypes.h"

namespace ulvek {

// ----- editor flags --------------------------------------------------------------

// The bits an opener passes to the record editor.
enum TEditDetailFlag : int {
  edUploadButton = 0x1,           // the upload button under the controls
  edLabelExtra20 = 0x2,           // label column + 20; a control placed beside shifts left by it
  edNoMultiLangCheck = 0x4,       // no completeness check of the per-language texts
  edFieldTabs = 0x8,              // one tab page per per-language column
  edRepairPickerValues = 0x10,    // picker values repaired into JSON arrays when loaded
  edNoUniqueCheck = 0x20,         // no uniqueness check
  edActionButton = 0x40,          // an action button even without upload
  edBeforeSaveHook = 0x80,        // OnBeforeDataSave runs before a save
  edDoubleDefaultWidth = 0x100,   // edits without a length get twice their width
  edWidestWidth = 0x200,          // all controls as wide as the widest
  edFullWidth = 0x400,            // every control reaches to 8 pixels before its parent's right edge
  edActiveFileCheck = 0x800,      // the "act_file" check box
  edSaveHook = 0x1000,            // OnJSONDataSave runs before sending
  edMixturePick = 0x2000,         // the mixture table's pick flag
  edPlaceControls = 0x8000,       // OnControlPlaced for every control that is not a per-language edit
  edPlaceMultiLang = 0x10000,     // OnControlPlaced for the per-language edits
  edLabelExtra50 = 0x20000,       // label column + 50 (sets edLabelExtra20 too)
  edSecondActionButton = 0x40000  // with edActionButton, a second action button
};

struct TEditDetailFlagInfo {
  int Bit;
  const char* Name;
};
// Every flag the editor knows, in bit order.
extern const std::array<TEditDetailFlagInfo, 18> EditDetailFlags;

// ----- column type codes ---------------------------------------------------------

// The type code of a column: the position of its type text in the column list.
enum TEditColumnType : uint8_t {
  ectNone = 0,          // ""
  ectText = 1,          // "c"
  ectMultiLang = 2,     // "m": one edit per language
  ectPicker = 3,        // "l": a picker over the list of the key
  ectInteger = 4,       // "ci"
  ectCheckBox = 5,      // "cb"
  ectFloat = 6,         // "cf"
  ectExtFloat = 7,      // "cfe"
  ectLanguage = 8,      // "cm": a combo of the language codes
  ectDate = 9,          // "d"
  ectJsonList = 10,     // "jl": combo storing a one-item JSON array
  ectJsonIndex = 11,    // "jli": combo storing the item index
  ectComputed = 12,     // "cal": computed, no control
  ectExtFloatNeg = 13,  // "cfen"
};
constexpr int kEditColumnTypeCount = 14;

enum class TEditControlKind : uint8_t { None, Edit, CheckBox, ComboList };

// The type text of a code ("c", "cfen"); empty for 0 and codes out of range.
std::string_view EditColumnTypeText(int code);
// The control a code gets (None for 0, 12 and codes out of range).
TEditControlKind EditControlKindOf(int code);
// The edit type of an edit column: per-language edits translate when the
// record has two or more language records.
TEditControlType EditTypeOfColumn(int code, int languageRecords);

// ----- resolution rules ----------------------------------------------------------

// The top of the first per-language edit: 12, 15, 17, 19 or 20 at 96, 120,
// 144, 168 or any other density; with the field tabs 10, 12, 14, 15 or 16.
int FirstMultiLangTop(int dpi, bool fieldTabs);
// The gap between successive controls of a table at a density.
int ControlGap(LoadData table, int dpi);
// LabelExtra of the flags: 20 with 0x2, else 50 with 0x20000, else 0.
int LabelExtraOf(int flags);
// The flags as the editor keeps them (0x20000 also sets 0x2).
int NormalizedEditFlags(int flags);

// ----- labels --------------------------------------------------------------------

// The label of an edit: for a per-language edit of a key starting with "t"
// or "T" the language code (with " (n)" for a number n > 0 after the key's
// letters); of another key the caption, a blank and the language; a label
// that is not per language is the caption.
QString LabelMultiLang(const QString& caption, const QString& language, bool isMultiLang, const RawUTF8& key);
// The label wrapped after the word at which the running width passes
// extra + base (a text narrower than that stays as it is).
QString WrapLabelText(const QString& text, int extra, int base, const std::function<int(const QString&)>& width);
// The label column: the widest label + 13 (check boxes not counted), at
// most 110, plus LabelExtra.
int LabelColumnWidth(const std::vector<int>& labelWidths, int labelExtra);

// ----- values --------------------------------------------------------------------

// A stored picker value rebuilt as a JSON array: not an array text stays as
// it is; an array's items are trimmed, empty ones dropped, each written as a
// JSON string unless it is an integer and the value held no double quote.
RawUTF8 RepairInvalidJSONData(const RawUTF8& value);
// The value a combo stores for its chosen item: "jl" a one-item JSON array
// of the text, "cm" the text, other codes the index as text.
RawUTF8 ComboStoredValue(int code, const QString& text, int index);
// The item a combo selects for a stored value: "jl" by the array's first
// text, "jli" by index, "cm" by text; -1 when none matches.
int ComboItemOfValue(int code, const std::vector<QString>& items, const RawUTF8& stored);

// ----- geometry ------------------------------------------------------------------

// The width of an edit that is not per language: no width given: the
// default width (twice with 0x100); a width given: the smaller of the usable
// text-box width less the label column and half the width in character
// widths, at least 50, plus 4. shownWidth answers the width before the
// minimum and the 4 (the widest of which the form keeps).
int EditWidthOf(int definedWidth, int flags, int defaultWidth, int usableTextWidth, int labelWidth, int charWidth,
                int* shownWidth = nullptr);

// The form's client height from the laid-out parts.
struct TFormHeightInput {
  bool TextBoxVisible = false;
  int MultiLangTop = 0;  // running top of the per-language edits after the spacer
  int TextBoxTop = 0;    // top of the text box in the client area
  int TextBoxBottomMargin = 0;
  int GroupTop = 0;     // gb's top
  int GroupHeight = 0;  // gb's height
  int BottomPanel = 0;
  int StatusBar = 0;
  int WorkAreaHeight = 0;  // of the active monitor
  int DefaultFormHeight = 0;
  int FrameHeight = 0;  // form height less client height
};
struct TFormHeight {
  int ClientHeight = 0;
  // the text box's height; -1 when it reaches to 20 pixels above the bottom panel
  int TextBoxHeight = -1;
};
TFormHeight FormClientHeight(const TFormHeightInput& in);

// The width change a control takes when the form's width changes: the
// signed change; a control that would then overrun its parent (its width
// plus twice its left) gets the parent's width less its left less 8.
int GrownControlWidth(int width, int left, int parentWidth, int change);

// ----- row layout ----------------------------------------------------------------

// The horizontal offset of a control placed beside its row neighbour: 332
// for ldClass (placed by offset only), 250 for ldAdr, 400 for ldGHSHP, 294
// for the others.
int RowOffset(LoadData table);
bool PlacesByOffsetOnly(LoadData table);
// Whether a control may move into the row of the previous one.
bool FitsBeside(int previousLeft, int previousWidth, int width);

}  // namespace ulvek
