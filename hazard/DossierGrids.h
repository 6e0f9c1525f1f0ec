#pragma once
// The tables behind the dossier grids of the substance editor: the studies
// of one type, the results of one study, the DNEL and PNEC tables and the
// studies in detail. Each section's lines are built first; on the main
// thread they then replace the content of the section's work table (which
// the grids read), on any other thread the table is left alone. The caller
// gets the same rows either way.

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/QueryResult.h"
#include "hazard/HazardRecords.h"

namespace ulvek {

class TBasicData;

// The sections (their numbers are the ids of their work tables).
enum TDossierSection : int {
  dsStudies = 53,       // studies of one type (index: position in StudyTypes)
  dsStudyResults = 54,  // result entries of one study (index: study position)
  dsDnel = 55,          // 19 lines: captions and the 18 DNEL kinds
  dsPnec = 56,          // 10 lines: captions and the 9 PNEC compartments
  dsStudyDetails = 98,  // studies of one type in detail (index: position in StudyTypes)
};

// The lines of a section as JSON documents and the columns a grid reads of
// them; false for a section that is none of the above.
struct TDossierGridLines {
  LoadData Table = ldNone;
  TTexts Columns;
  std::vector<nlohmann::ordered_json> Lines;
};
bool BuildDossierGridLines(const TDossierInfo& info, int index, int section, const RawUTF8& language,
                           TDossierGridLines& out);

// The rows of a section (its columns in order, one row per line); nullptr
// for another section. On the main thread the section's work table is
// replaced by the lines (emptied when there are none).
std::unique_ptr<TSQLUlvekTableDB> GetDossierGridTable(const TDossierInfo& info, int index, int section,
                                                      const RawUTF8& language);

// --- shared by the work-table fillers ---

// The document of the translator row of a key in a language (empty: the
// current one); an empty object when there is none.
nlohmann::ordered_json TranslatorEntry(const RawUTF8& key, const RawUTF8& language);
// Item n of a translator member that holds a JSON array (or its text); empty
// when missing.
RawUTF8 TranslatorItem(const nlohmann::ordered_json& entry, const char* member, size_t n);
// The data set of a work table, created when missing; empty off the main
// thread, where the work tables are never written.
std::shared_ptr<TBasicData> MainThreadWorkTable(LoadData table);
// Replaces a work table's rows by the documents (ids 1..n) in one
// transaction, in a language ("A" for all). Only on the main thread: false,
// and nothing written, on any other thread.
bool ReplaceWorkTable(LoadData table, const std::vector<nlohmann::ordered_json>& documents,
                      const RawUTF8& language = "A");
// The rows of documents as a result with the given columns.
std::unique_ptr<TSQLUlvekTableDB> RowsOfDocuments(const TTexts& columns,
                                                  const std::vector<nlohmann::ordered_json>& documents);

}  // namespace ulvek
