#pragma once
// The data of the list report: one of ten code and reference lists (hazard
// and precautionary statements, classifications, pictograms, producers,
// substances of an SVHC list, ADR entries, the safety-data-sheet library,
// national and EU exposure limits) as a result table, its column captions,
// and the title, subtitle, widths and alignments of its preview.
//
//   auto rows = BuildListTable(kind, false, keys, window, "CZ");
//   TTexts names = ListColumnNames(*rows);
//   QStringList captions = BuildListCaptions(kind, false, keys, names, "CZ");
//   SetupListPreview(preview, kind, false, names, "CZ", keys);
//   ReportList(preview, {rows.get()}, {}, {}, {preview.Title}, captions, path);
//
// Headless; main thread (the lists read the local tables and the
// translations).

#include <QString>
#include <QStringList>
#include <memory>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"

namespace ulvek {

class TReportPreview;
class TSQLUlvekTableDB;

// The list kinds of the list report.
enum TListKind : int {
  lkNone = 0,
  lkHazard = 1,
  lkPrecautionary = 2,
  lkClass = 3,
  lkGHS = 4,
  lkProducer = 5,
  lkSVHC = 6,
  lkAdr = 7,
  lkMSDS = 8,
  lkPelNpk = 9,
  lkPelNpkEU = 10,
};

// One row of the kind table: the key word of the pick list, the translation
// key of its caption, the template file and the table listed.
struct TListKindInfo {
  TListKind Kind;
  const char* KeyWord;
  const char* CaptionKey;
  const char* Template;
  LoadData Table;
};

// The row of a kind; none for a kind outside 1 to 10.
const TListKindInfo* ListKindInfo(int kind);
// The statement lists are printed whole by the statement report: their mode
// ("H", "P", "GHS"); empty for the other kinds.
QString StatementListMode(int kind);

// The column names of a result (without the row id).
TTexts ListColumnNames(const TSQLUlvekTableDB& result);

// The column captions of the list in the language.
QStringList BuildListCaptions(int kind, bool withItems, const RawUTF8& keys, const TTexts& columnNames,
                              const RawUTF8& language);
// The rows of the list (no row id among its columns); an empty result when
// there is nothing to list. keys: the mark of the SVHC list (kind 6) or the
// id of the producer (kind 8), else empty.
std::unique_ptr<TSQLUlvekTableDB> BuildListTable(int kind, bool withItems, const RawUTF8& keys,
                                                 const TMessageTargetPtr& window, const RawUTF8& language);
// Title, subtitle, widths and alignments of the list's preview.
void SetupListPreview(TReportPreview& preview, int kind, bool withItems, const TTexts& columnNames,
                      const RawUTF8& language, const RawUTF8& keys);

// The rows of the SVHC list of a mark: the catalogue rows whose list member
// ("d" of a reference list, "du" of the customer's own information rows)
// holds the mark. Nothing when no list has the mark.
std::vector<int64_t> SvhcSubstanceIds(const RawUTF8& mark);

// The longest title a list report prints.
inline constexpr int kListTitleLimit = 40;

}  // namespace ulvek
