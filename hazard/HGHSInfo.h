#pragma once
// The hazard information of a classification: one element per row of the
// hazard-statement table "hghs" that a classification text selects, with
// its class, pictogram, signal-word level and precautionary statements, and
// the pictogram and statement precedence rules applied on demand.

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "data/store/DataSets.h"

namespace ulvek {

// Flag bits of an element, set by the precedence rules.
enum THGHSInfoFlag : uint8_t {
  hfActive = 0x01,     // the row counts
  hfAdded = 0x02,      // added by the precedence rules
  hfHideCode = 0x04,   // the H code is not listed with its class
  hfHideClass = 0x08,  // the class name is not shown
  hfPictogram = 0x10,  // the pictogram is shown
};

// A set of THGHSInfoFlag bits.
using THGHSInfoFlags = uint8_t;

struct THGHSInfoRecord {
  RawUTF8 h;                               // statement code, e.g. H301, EUH066 or H300/H310
  RawUTF8 htext;                           // its text in the load language
  RawUTF8 organs;                          // organ texts, joined with ", "
  double climit = 0;                       // the row's concentration limit
  int classid = 0;                         // hazard-class id (table "class")
  RawUTF8 classtext;                       // class name in the load language
  RawUTF8 classcode;                       // class abbreviation
  THGHSInfoFlags flags = 0;                // THGHSInfoFlag bits
  RawUTF8 ghstyp;                          // pictogram code GHS01..GHS09, empty for none
  RawUTF8 ghs;                             // the row's "ghs" value
  int dng = 0;                             // signal-word level: 0 none, 1 warning, 2 danger
  RawUTF8 signal;                          // signal-word text
  TTexts post, pdur, pdop;                 // P codes
  TTexts posttexts, pdurtexts, pdoptexts;  // their texts, same length and order
  bool shortened = false;                  // element 0 only: precedence rules applied
  RawUTF8 language;                        // element 0 only: load language (empty = current)
};
using THGHSInfo = std::vector<THGHSInfoRecord>;

// Appends the rows a classification text selects (GHS codes, a GHS object,
// H codes or class ids; JSON array or ";"-separated). An empty text leaves
// the info unchanged; the info is not cleared first.
void LoadHGHSInfo(THGHSInfo& info, const RawUTF8& text, const RawUTF8& language, bool addTexts);
void ClearHGHSInfo(THGHSInfo& info);
// Turns the rows of a query over "hghs" (columns h, class, dng, ghstyp, ghs,
// pdur, pdop, post and, when present, climit, after the id) into elements,
// appended or each inserted at a position (-1 = append). Extends the code
// list (a JSON array text of the statement and P codes) and the class list
// (class ids, each followed by a comma).
void AppendHGHSRows(THGHSInfo& info, const TSQLUlvekTableDB& rows, RawUTF8& codeList, RawUTF8& classList,
                    int position = -1);
// Class texts, statement texts, P texts and signal words in a language.
void AddHGHSTexts(THGHSInfo& info, const RawUTF8& classList, const RawUTF8& codeList, const RawUTF8& language);
// Applies the precedence rules once (element 0's "shortened").
void ShortenHGHSInfo(THGHSInfo& info);

// The pictogram order the data module keeps among its cached texts
// ("symbolsort" of the INFO table) is read again, so that a change of the
// row takes effect; while that cache is empty its next fill reads the row.
void ReloadSymbolOrder();

// Pictogram codes in display order: of all rows, or of the rows marked for the label.
TTexts GetGHSSymbols(THGHSInfo& info, bool allPictograms);
// The same codes joined with ", " without "GHS" (02, 07).
RawUTF8 GetGHSSymbolNumbers(THGHSInfo& info, bool allPictograms);
// The all-pictograms switch an item stores (its "ghs" value read as a Boolean).
bool GetItemGHS(LoadData list, int64_t rowId);
bool GetItemGHS(const nlohmann::ordered_json& value);
// Unique statement codes of the rows whose flags contain the mask (0 = all), combined codes split.
TTexts GetHStatements(THGHSInfo& info, uint8_t mask);
// Unique P codes of every row's "pdur".
TTexts GetPStatements(const THGHSInfo& info);
// Unique class ids of the rows whose flags contain the mask, in row order.
std::vector<int> GetHazardClassIds(THGHSInfo& info, uint8_t mask);
// The "h" of every row not added by the rules, in row order, duplicates kept.
TTexts GetHCodes(const THGHSInfo& info);
// The class code (short form, or with the EnClass setting) or class text of a class id.
RawUTF8 GetHazardClassText(const THGHSInfo& info, int classId, bool shortText);
int FindHazardClass(const THGHSInfo& info, int classId);
int FindHGHSCode(const THGHSInfo& info, const RawUTF8& code);
std::vector<int> FindHGHSCodes(const THGHSInfo& info, const RawUTF8& code);
int GetMaxDangerLevel(const THGHSInfo& info);
RawUTF8 GetSignalWord(const THGHSInfo& info);

// Mask bit of HGHSInfoValuesJSON: sort the codes.
constexpr uint8_t HGHSSortValues = 32;
// A JSON array text by key (case ignored): "h" the statement codes, "pdur"
// the P codes, "class" the class ids of the rows the mask selects; "[]" for
// any other key. With HGHSSortValues in the mask the items are sorted by
// their code keys.
RawUTF8 HGHSInfoValuesJSON(THGHSInfo& info, const RawUTF8& key, uint8_t mask);
// Whether a safety card is needed: a row's code is in the INFO list "bkneed".
bool IsBKNeeded(const THGHSInfo& info);
// True when one of the codes (a JSON array text) is among GetHCodes.
bool HasAnyHCode(const THGHSInfo& info, const RawUTF8& codesJson);

}  // namespace ulvek
