#pragma once
// The rules of the typed edit without any widget: the type table, the
// validators, number and date reading and writing, and the input pipeline
// (typed characters, paste, leaving the field). The edit widget only feeds
// these functions and shows their answers, so every rule is testable alone.
//
// Numbers and dates always follow the TFormatSettings given (the user's
// decimal mark and short date format), never the C locale. Nothing here
// throws: a refused input answers an error code and keeps the user's text.

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

#include "data/numbers/FormatSettings.h"

namespace ulvek {

enum class TEditControlType : int {
  AEText = 0,
  AEButton = 1,
  AEInteger = 2,
  AEExtendedFloat = 3,
  AEFloat = 4,
  AEReadOnly = 5,
  AEDefault = 6,
  AEButtonWithoutShortcut = 7,
  AEPassword = 8,
  AETranslator = 9,
  AEExtendedFloatNegative = 10,
  AECalculator = 11,
  AETool = 12,
  AEPath = 13,
  AESearch = 14,
  AEWeb = 15,
  AESearchView = 16,
  AEMSDSTemplate = 17,
  AEDropbox = 18,
  AEDropboxReadOnly = 19,
  AEDate = 20,
  AEToolLWithoutShortCut = 21,
  AEToolLWithoutShortCutQuestion = 22,
  AESpin = 23,
  AESend = 24,
  AeComboList = 25,
  AeComboWritable = 26,
  AeFont = 27,
  AeUnlock = 28,
  AEExtendedFloatButton = 29,
};
constexpr int kEditControlTypeCount = 30;

// The types whose text is a value picked elsewhere (a list, a folder, a
// tool): the text is cleared as a whole, never typed into.
constexpr bool IsPickedValueType(TEditControlType type) {
  return type == TEditControlType::AEButton || type == TEditControlType::AETool ||
         type == TEditControlType::AEPath || type == TEditControlType::AEDropboxReadOnly ||
         type == TEditControlType::AeComboList;
}

enum class TEditError : int {
  ErrEditFloat = 0,
  ErrInvalidFormat = 1,
  ErrInvalidRange = 2,
  ErrLimitrange = 3,
  ErrPasteLength = 4,
  ErrInvalidValue = 5,
  ErrEditDate = 6,
};

// Limits and decimals of the range types.
struct TExtendedFloatInfo {
  bool Active = false;
  bool CheckZeroLimits = false;
  double MinLimit = 0;
  double MaxLimit = 0;
  int Decimals = 0;       // of a single value; 0 means 2
  int RangeDecimals = 0;  // of each end of a range; 0 means 2
  void SetFloatRange(int decimals, int rangeDecimals, bool checkZeroLimits, double maxLimit, double minLimit) {
    Decimals = decimals;
    RangeDecimals = rangeDecimals;
    CheckZeroLimits = checkZeroLimits;
    MaxLimit = maxLimit;
    MinLimit = minLimit;
    Active = true;
  }
};

enum class TEditValidator { None, Number, Spin, Date, Range };

// One glyph of a side: icon-font character and where it is drawn.
struct TEditGlyph {
  char32_t Char = 0;  // 0 = no glyph
  const char* Font = "";
  int Size = 0;  // points
  bool Bold = false;
  int X = 0, Y = 0;
};

// One row of the type table.
struct TEditTypeInfo {
  TEditControlType Type;
  const char* ValidChars;
  bool RightAligned;
  bool ReadOnly;
  bool NoTabStop;
  TEditValidator Validator;
  bool RangeKeyFilter;  // the range key filter decides on typed keys
  bool ButtonShortcut;  // Space runs the right button, Backspace/Delete empty the text
  bool NegativeRange;
  const char* RightResource;  // picture of the right button; empty = no right button
  TEditGlyph RightGlyph;
  TEditGlyph RightGlyphRounded;  // differs from RightGlyph only for a few types
  bool RightShiftDown;
  int RightDefaultWidth;
  const char* LeftResource;  // empty = no left button
  TEditGlyph LeftGlyph;
  TEditGlyph LeftGlyphRounded;
  bool LeftShiftDown;
  int LeftDefaultWidth;
  bool Password;  // password character "*"
  bool Numeric;   // numeric for value, paste and exit
};

// The row of a type (AEText for an out-of-range value).
const TEditTypeInfo& EditTypeInfo(TEditControlType type);
const char* EditTypeName(TEditControlType type);
const char* EditErrorName(TEditError error);

// The settings of one edit that the rules read.
struct TEditSetup {
  TEditControlType Type = TEditControlType::AEText;
  QString ValidChars;  // empty = any
  int Precision = 2;
  int MinValue = 0, MaxValue = 100;
  TExtendedFloatInfo EFI;
  bool AllowNumericNullValue = false;
  int MaxLength = 0;
  bool ReadOnly = false;
  bool ButtonShortcut = false;
  bool NegativeRange = false;
  QString LabelCaption;  // echoed in range messages
  // A setup with the type's defaults (valid characters, read-only, flags;
  // AEFloat precision 3).
  static TEditSetup ForType(TEditControlType type);
};

struct TEditErrorReport {
  TEditError Code;
  QString Message;
};

// The answer of a validator.
struct TValidation {
  bool Valid = true;
  QString Corrected;                      // empty = no correction
  std::optional<TEditErrorReport> Error;  // set in final mode only
  bool NextControl = false;               // a complete date was typed
};

// --- reading and writing ---
// A number typed in either decimal mark: "," and "." both read as the
// settings' mark; a lone sign, a second mark, letters, blanks inside or
// non-ASCII digits make the text no number (answer: the default).
double ParseEditNumber(const QString& text, double defaultValue, const TFormatSettings& fs);
bool IsEditNumber(const QString& text, const TFormatSettings& fs);
// A date in the order of the settings' short date format, separated by ".",
// "/" or "-"; a year below 100 is 20xx. An invalid QDate when no date.
QDate ParseEditDate(const QString& text, const TFormatSettings& fs);
// The number text of range ends and values: at most 10 significant digits,
// no trailing zeros, the settings' decimal mark.
QString EditNumberText(double value, const TFormatSettings& fs);
// Rounded to the decimals, halves to even.
double RoundToDecimals(double value, int decimals);

// --- validators (final mode reports errors; keystroke mode only refuses) ---
TValidation ValidateNumber(bool final, const QString& text, const TFormatSettings& fs);
TValidation ValidateSpin(const QString& text, int minValue, int maxValue);
TValidation ValidateDateFinal(const QString& text, bool allowNull, const TFormatSettings& fs);
TValidation ValidateDateKey(const QString& text, QChar key, const TFormatSettings& fs);
TValidation ValidateRange(const TEditSetup& setup, const QString& text, const TFormatSettings& fs);
// The keystroke filter of the range types: may the key go in at the caret?
bool RangeKeyAccepted(TEditControlType type, bool negativeRange, const QString& text, int selStart, int selLength,
                      QChar key);
// The validator of the setup's type in final or keystroke mode.
TValidation RunValidator(const TEditSetup& setup, bool final, const QString& text, QChar key,
                         const TFormatSettings& fs);

// --- the input pipeline ---
struct TEditState {
  QString Text;
  int SelStart = 0;  // caret when nothing is selected
  int SelLength = 0;
};

enum class TCharAction {
  Ignore,       // the key is consumed, nothing changes
  SetText,      // Text and Caret hold the result
  RightButton,  // Space on a type with a button shortcut
};

struct TCharResult {
  TCharAction Action = TCharAction::Ignore;
  QString Text;
  int Caret = 0;
  bool Modified = false;     // the text was changed by typing
  bool NextControl = false;  // move the focus on
};

// A typed character (Backspace is '\b'). Control characters other than
// Backspace are consumed.
TCharResult TypeChar(const TEditSetup& setup, const TEditState& state, QChar key, const TFormatSettings& fs);

// Clipboard text as it goes into a single-line edit: cut before the first
// line break; no-break spaces become blanks; other control characters dropped.
QString CleanPasteText(const QString& clip);

struct TPasteResult {
  bool Accepted = false;
  QString Text;
  int Caret = 0;
  std::optional<TEditErrorReport> Error;  // a refusal, or ErrPasteLength on a cut text
};
// The clipboard text already rewritten by the form's OnPaste.
TPasteResult PasteText(const TEditSetup& setup, const TEditState& state, const QString& clip,
                       const TFormatSettings& fs);

struct TExitResult {
  bool Valid = true;
  QString Text;  // the text after leaving the field
  std::optional<TEditErrorReport> Error;
};
// Leaving the field: the final validator, corrections, empty numbers and
// the precision of AEFloat. today fills an empty date field.
TExitResult ExitText(const TEditSetup& setup, const QString& text, const TFormatSettings& fs,
                     const QDate& today = QDate::currentDate());

// --- values ---
// Numeric types answer a double (a null QVariant for an allowed empty text),
// the others the text.
QVariant EditValueOf(const TEditSetup& setup, const QString& text, const TFormatSettings& fs);
// The text of a value written to the edit (empty for null or unconvertible values).
QString EditTextOfValue(const QVariant& value, const TFormatSettings& fs);
// Spin steps: the new text, or nullopt when the step would leave the limits.
std::optional<QString> SpinStep(const QString& text, int delta, int minValue, int maxValue);

}  // namespace ulvek
