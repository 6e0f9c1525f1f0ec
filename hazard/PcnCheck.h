#pragma once
// The check of one item's poison-centre notification (PCN) data before it is
// sent: categories, packaging, safety-data-sheet files, composition (the
// concentration ranges of CLP Annex VIII, Part B, and the generic component
// identifiers "GCI" of colouring agents and perfumes), producer contacts,
// the register file's company, UFI, classes, pH and colour. Every finding is
// one message of a message document that is rendered as an HTML table; some
// findings stop the batch.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "hazard/ItemInfo.h"

namespace ulvek {

// GCI flags of a component.
enum TGciFlag : uint8_t { gciColouringAgent = 1, gciPerfume = 2 };

// What the check reads of one component.
struct TPcnComponent {
  RawUTF8 Name;
  RawUTF8 SdsItem;  // the id text of the safety-data-sheet item it refers to
  int EccsKind = 0;
  double ConcFrom = 0;  // percent
  double ConcTo = 0;
  uint8_t GciFlags = 0;
  TTexts ClassCodes;  // hazard class ids of the list its source selects
  bool DossierLoads = false;
};
using TPcnComponents = std::vector<TPcnComponent>;

// The check's view of a composition record: name, sheet item, catalogue
// kind, GCI flags, concentrations, dossier data and the hazard class ids of
// the statements of its source's list.
TPcnComponent PcnComponentOf(const TItemInfoRecord& record);

// The item values the PCN form reads for the check.
struct TPcnItemValues {
  QString Name;        // the item's name, shown above the findings
  RawUTF8 Categories;  // MSDSCATEGORY ids (JSON array or one id)
  RawUTF8 Packaging;   // STORAGE ids
  RawUTF8 SdsFiles;    // the item's "files" (array of [name, date, filetyp, revize, typmsds])
  RawUTF8 MixtureKind;
  QString PhRange;
  RawUTF8 Classes;      // CLASS ids (JSON array)
  RawUTF8 HStatements;  // JSON array or a list separated by ";", "," or blanks
  RawUTF8 Colour;       // COLORS_MSDS ids (JSON array or one id)
  QString Ufi;
  RawUTF8 RegisterFile;  // the register file's name
};

// The outcome of a check.
struct TPcnCheckResult {
  bool MayGoOn = false;  // the category, packaging and SDS-file checks passed
  QString Notes;
  nlohmann::ordered_json Document;  // {"items":[...]} with "h" and "l" once a message came
  QString Html;                     // the rendered document; empty without messages
};

// The UFI check used by CheckPcnData (0 accepted, 2 not); CheckUfiOnServer by default.
using TUfiCheck = std::function<int(const QString& ufi)>;

// Checks one item for the desktop (numbers in DesktopTextContext's formats);
// true when the batch may go on. The findings are rendered (width 800,
// scale 1.3) into html when there is any.
bool CheckPcnData(QObject* form, const TItemInfoRecords& components, const TPcnItemValues& values, bool checkSdsFiles,
                  QString& notes, QString& html);
// The same on the check's component records, with the whole outcome; the
// numbers in the findings take the formats given.
TPcnCheckResult CheckPcnComponents(const TPcnComponents& components, const TPcnItemValues& values, bool checkSdsFiles,
                                   const TFormatSettings& formats, const TUfiCheck& ufiCheck = {});

// --- the rules ---
QString PcnErrorText(int number);
// True when the type is "123456", else when the trimmed amount is a number above 0.
bool IsPackagingValid(const QString& amount, const QString& type);
// Whether a concentration range is fine for a notification (the narrower
// table when the component holds one of the range codes).
bool PcnRangeAllowed(double lower, double upper, bool rangeCode);
// Whether the pH range text is narrow enough.
bool PcnPhAllowed(const QString& range);
// How many of the codes the statement list holds.
int CountPresentCodes(const TTexts& codes, const TTexts& statements);
// Whether the classes may stand together; names gets the codes of the
// offending groups.
bool CheckClassCombination(const RawUTF8& classes, const RawUTF8& hStatements, QString& names);
// Whether a colour of the value has a PCN code; names gets the colours read.
bool CheckColourPcnCode(const RawUTF8& colour, QString& names);
// Hazard class ids that make a component a component of concern, and the
// narrower set of the concentration-range table.
const TTexts& PcnConcernClassCodes();
const TTexts& PcnRangeClassCodes();

}  // namespace ulvek
