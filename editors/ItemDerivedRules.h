#pragma once
// What the item editor works out from other fields, without a widget: the
// rows of the classification overview, the transport caption and pictures,
// the VOC conversion, the reading of a new-UFI answer, the keys a library
// take-over keeps, and the PCN history search (its column menu and the
// matching of rows). TItemForm feeds these from its controls and shows
// what they answer.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "hazard/ItemInfo.h"

namespace ulvek {

// ----- classification overview --------------------------------------------------------

// One hazard entry as the overview reads it: its class and its H code.
struct TOverviewEntry {
  int ClassId = 0;
  RawUTF8 ClassText;
  RawUTF8 Code;
};

// The class rows, one per class id in order of first appearance: the class
// text, and for class 1 when class 2 is present too " / " and the text of
// class 2 (which then has no row of its own); then ", " and the item's H
// codes of that class's entries, each code in the first row that uses it only.
std::vector<RawUTF8> OverviewRowTexts(const std::vector<TOverviewEntry>& entries, const TTexts& itemCodes,
                                      bool* mergedFlammable = nullptr);

// The overview of a classification, ready for the "item" page template.
struct TClassificationOverview {
  std::vector<RawUTF8> Rows;  // class texts with their codes
  TTexts Statements;          // the statement column, padded to the rows' count
  RawUTF8 SignalWord;
  TTexts Pictograms;          // GHS codes in display order
  // {"rows":[{"class","oznaceni"}...],"danger"}; null without rows.
  nlohmann::ordered_json Document() const;
};
// classes: the item's "class" value (JSON text); itemCodes: its "h" value.
TClassificationOverview BuildClassificationOverview(const RawUTF8& classes, const RawUTF8& itemCodes, bool showAll,
                                                    const RawUTF8& language);

// The overview page at a scale: every "20px" becomes the scaled 20 px (14 px
// when the signal word is longer than 8 bytes of UTF-8), every "14px" the
// scaled 14 px; sizes rounded to whole pixels.
QString ScaleOverviewFontSizes(const QString& html, const RawUTF8& signalWord, double scale);

// The size of a pictogram of the overview: with more than three, half the
// group's height minus 12 when that is smaller than the current size.
int OverviewPictogramSize(int count, int groupHeight, int currentSize);

// ----- transport ------------------------------------------------------------------------

// The caption of the transport group: the stored caption, the modes ("ADR",
// "IMDG" and "IATA" of the bits 1, 2 and 4, joined by " / ") and a blank.
QString TransportCaption(const QString& stored, int modes);
// The picture names of the label codes, the environmental mark "ADR_ZP" last when due.
QStringList TransportPictureNames(const QString& labelCodes, bool environmentalMark);

// ----- VOC --------------------------------------------------------------------------------

// The conversion menu's entries: 0 per volume (g/l, needs the density), 1 per mass (g/kg).
struct TVocConversion {
  int Error = 0;  // 0, Err_Zero_Value (no density) or Err_Limit_range (above the limit)
  double Value = 0;  // the VOC in per cent when Error is 0
  double Limit = 0;
  QString Unit;
  // "(%g - %g) %s" of the refused range
  QString RangeText() const;
};
// The entered VOC and the density text (its upper bound counts, empty = 0).
TVocConversion ConvertVoc(double voc, const QString& densityText, int entry);

// ----- new UFI ---------------------------------------------------------------------------

enum class TUfiAnswerKind { Cancelled, Empty, Refused, Code };
struct TUfiAnswer {
  TUfiAnswerKind Kind = TUfiAnswerKind::Empty;
  QString Code;
  QString Vat;    // of a refusal
  QString Error;  // of a refusal
};
// "CANCEL", empty, a JSON object with "error", or the new code.
TUfiAnswer ReadUfiAnswer(const QString& answer);

// ----- library take-over -------------------------------------------------------------

// The keys a take-over of every row leaves as the item has them.
const std::vector<RawUTF8>& TakeOverKeptKeys();
bool IsTakeOverKeptKey(const RawUTF8& key);

// ----- exposure limits -------------------------------------------------------------------

// Whether a component of the composition (other than the one at skip) has the CAS number.
bool CompositionHasCas(const TItemInfoRecords& components, const RawUTF8& cas, int skip = -1);

// ----- PCN history ------------------------------------------------------------------------

// The cells of a history row as the search compares them: the searched
// columns joined by blanks, with a blank at either end, in the search's normal form.
QString SearchLineOf(const QStringList& cells, const std::vector<int>& columns);
// Whether the line holds the (cleaned) search text; with whole words only
// between the grids' word delimiters.
bool SearchLineMatches(const QString& line, const QString& text, bool wholeWords);

// A history row whose url holds "/Invalid" is a refused submission.
bool IsInvalidSubmission(const QString& url);
// The url the dossier is asked for: without any "/Invalid".
QString SubmissionUrl(const QString& url);
// The shown date of a history entry: a stored date or time as a date text
// in the format; any other text as it is.
QString HistoryDateText(const QString& stored, const QString& dateFormat);

}  // namespace ulvek
