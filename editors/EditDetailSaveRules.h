#pragma once
// The rules of the record editor's save that need no widget: the value a
// control writes by its column type, the required controls, the field kinds
// whose form is checked, the duplicate query of each table and how its rows
// are read, the completeness of per-language texts, the classification-row
// conflicts, the keys each table derives before sending, and the free marks
// of SVHC rows. The form (EditDetailSave.cpp) reads its controls, feeds these
// functions and shows what they answer.

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/numbers/FormatSettings.h"

namespace ulvek {

// ----- values written ------------------------------------------------------------

// What a control shows, as the save reads it.
struct TControlValueInput {
  int ColumnType = 0;    // the column's type code
  RawUTF8 DataText;      // the stored value of pickers and combos
  QString Text;          // the visible text
  bool Checked = false;  // check boxes
  int ItemIndex = -1;    // combo lists
  bool Writable = true;  // not read-only
};

// The value written into the record: pickers and "jl" their stored value
// (an integer when it is one, a JSON array or object when it is one, else
// the text; the visible text when it is empty, or an empty string in a
// writable control); "ci" a 64-bit integer (0 for no number); "cb" 1 or 0;
// "cf" a number read with the settings (0 for no number); "cm" the stored
// value; "d" the date in the settings' short date format; "jli" the item
// index; anything else the text.
nlohmann::ordered_json ControlValueToJson(const TControlValueInput& in, const TFormatSettings& settings);
// A number text read with the settings' decimal separator (a "." is read
// too); nullopt when the text is no number.
std::optional<double> ReadNumberText(const QString& text, const TFormatSettings& settings);
// A date text read with the settings' short date format, then as yyyy-MM-dd.
QDate ReadDateText(const QString& text, const TFormatSettings& settings);
QString WriteDateText(const QDate& date, const TFormatSettings& settings);

// ----- required controls and field forms -----------------------------------------

// Tables whose new records need a file.
bool NeedsUploadedFile(LoadData table);
// The value CheckEmpty needs: the table, whether the record is new, the
// upload choice, whether an upload record of the table exists, the trimmed
// texts of the first controls (four for ldEccs), the text of the control
// "h", and the table's own required control: its index and whether it holds
// a value (-1: none).
struct TRequiredInput {
  LoadData Table = ldNone;
  bool NewRecord = false;
  int UploadChoice = 0;
  bool HasUploadRecord = false;
  std::vector<QString> FirstTexts;  // trimmed
  QString HazardCodes;              // the text of "h" (ldClassI)
  int OwnRequiredIndex = -1;
  bool OwnRequiredFilled = true;
};
// -1 nothing required is empty, 56 a file is needed, else the index of the
// empty control.
int RequiredControlIndex(const TRequiredInput& in);
// The control whose value each table requires beside the first one ("" none):
// ldCMR "mnozstvi" (a value other than 0), ldAddon "atyp", ldInfoMail "mtyp"
// (a stored value).
const char* TableRequiredKey(LoadData table);

// The form check of an edit by its field name: "mail" e-mail lists, "dic"
// VAT numbers, "ic" company numbers; empty for none.
QString FieldFormatKind(const QString& fieldName);

// The keys OnBeforeDataSave requires, in order (ldPCNContact; none for others).
std::vector<const char*> BeforeSaveRequiredKeys(LoadData table);

// ----- duplicates ----------------------------------------------------------------

enum class TUniqueMatch : uint8_t { Equal, Typed, Contains, OrTyped };
// The duplicate query of a table: its keys and how they compare. The values
// are the caller's (see CheckUnique); ldClassI has its own check.
struct TUniqueQuery {
  std::vector<RawUTF8> Keys;  // empty: the first control's field name
  TUniqueMatch Match = TUniqueMatch::Equal;
  bool RowIdAsID = false;  // ldCMR counts row ids
};
TUniqueQuery UniqueQueryOf(LoadData table);
// The ids found decide: none unique; for a new record any row is a
// duplicate; for an existing one exactly one row that is the record itself.
bool UniqueByRows(const std::vector<int64_t>& ids, bool newRecord, int64_t recordId);

// ----- per-language texts --------------------------------------------------------

struct TMultiLangEditState {
  RawUTF8 Key;
  bool Filled = false;      // the trimmed text is not empty
  bool KeyIsColumn = true;  // the key is a column of the table
};
// The edit to focus when the per-language texts are incomplete, -1 when
// they are complete: per key, the first edit compared with each other edit
// of the key (the empty one of a mixed pair); then, unless some first edit
// has a text or texts may all be empty, the first edit.
int IncompleteMultiLangEdit(const std::vector<TMultiLangEditState>& edits, bool allowAllEmpty);

// ----- classification rows -------------------------------------------------------

// A low and high specific concentration limit form a range when low is not
// 0, or high is neither 0 nor 100 (an empty low counts 0, an empty high 100).
bool HasLimitRange(std::optional<double> low, std::optional<double> high);

struct TClassRow {
  int64_t RowID = 0;
  int64_t ClassID = 0;
  RawUTF8 Codes;  // the hazard codes without brackets and double quotes
  bool HasRange = false;
};
struct TClassRowCheck {
  bool Unique = true;
  std::vector<int64_t> Classes;  // the classes named by a conflict (error 99); empty for a duplicate (error 0)
};
// The check of a classification row of class classId with the codes
// editedCodes and its own range flag against the table's rows (the edited
// record's own row, recordId, is left out). forbiddenGroups: the class
// groups that may not meet in one item.
TClassRowCheck CheckClassRow(int64_t classId, const RawUTF8& editedCodes, bool editedHasRange, int64_t recordId,
                             const std::vector<TClassRow>& rows,
                             const std::vector<std::vector<int64_t>>& forbiddenGroups);
// The conflicts alone (step 4), on the rows without range other than the
// record's own: the classes concerned, empty when none.
std::vector<int64_t> CheckClassRowConflicts(int64_t classId, const RawUTF8& editedCodes,
                                            const std::vector<TClassRow>& others,
                                            const std::vector<std::vector<int64_t>>& forbiddenGroups);
// The class groups of the "fbd" member of the info row "classi": a JSON
// array of arrays of class ids (numbers or number texts).
std::vector<std::vector<int64_t>> ParseClassGroups(const nlohmann::ordered_json& fbd);

// ----- keys derived before sending ----------------------------------------------

// What the table's derived keys need from the form.
struct TSaveHookInput {
  bool NewRecord = false;
  RawUTF8 Schema;
  RawUTF8 ActionLanguage;       // the language of ActionButton
  RawUTF8 ActionLanguage2;      // of ActionButton2
  bool PodlimitEmpty = false;   // ldCMR: the control "podlimit" is empty
  RawUTF8 FixedConditionValue;  // ldStudy: the first value of the grid's fixed condition
  // ldECCSInfo: the object value of the chosen "cltyp" item, and the custom
  // studies per language
  nlohmann::ordered_json ChosenClassType;
  std::function<RawUTF8(const RawUTF8& language)> CustomStudies;
  // ldSVHC: a new mark (genSVHCID)
  std::function<RawUTF8()> NewSVHCMark;
  // ldEccs: the catalogue entries of "e", "c", "i", "r": joined "d" lists and the first URL
  std::function<void(const nlohmann::ordered_json& record, RawUTF8& lists, RawUTF8& url)> EccsEntries;
};
// Sets the derived keys of a table in the records (one per language;
// languages gives each record's language). ldCustomStudy is the form's
// (the record becomes a new one).
void ApplyDerivedKeys(LoadData table, std::vector<nlohmann::ordered_json>& records,
                      const std::vector<RawUTF8>& languages, const TSaveHookInput& in);

// ----- SVHC marks ----------------------------------------------------------------

// The mark of a try: for the reference schema "A" + try ("A" to "Y" for
// tries 0 to 24, then the characters after "Z" in code order, U+0101 for
// try 25); for a customer a random lower-case letter or digit.
RawUTF8 SVHCMarkOfTry(bool reference, int attempt, std::mt19937& random);
// A free mark: tries until taken answers false. A customer's marks stop when
// all 36 letters and digits were taken; the reference marks after 1,000
// tries. Empty when no mark is free.
RawUTF8 FindFreeSVHCMark(bool reference, const std::function<bool(const RawUTF8&)>& taken, std::mt19937& random);
// The program's generator for the marks, seeded once.
std::mt19937& SVHCRandom();

}  // namespace ulvek
