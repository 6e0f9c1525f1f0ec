#pragma once
// The data of the inspection report: the recorded data of register items or
// of the safety-data-sheet library checked against what follows from them:
// hazard statements that the classes do not give, a safety-card flag that
// disagrees with the statements, exposure limits that differ from those of
// the components, and a flammability class that differs from the one given
// by flash and boiling point. One row per mismatch, numbered in the order
// found.
//
//   TInspectChecks checks;  // classes, limits, safety card, flammability
//   auto rows = BuildInspectTable(kInspectRegister, checks, window, "CZ", "sklad_brno");
//
// Headless; main thread.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "data/base/UlvekTypes.h"
#include "data/store/ColumnsInfo.h"
#include "hazard/ExposureLimits.h"
#include "platform/Messages.h"

namespace ulvek {

class TReportPreview;
class TSQLUlvekTableDB;

// What is inspected.
inline constexpr int kInspectRegister = 0;     // the items of a register file
inline constexpr int kInspectOwnLibrary = 1;   // the customer's own library rows
inline constexpr int kInspectReferenceLibrary = 2;

// The checks chosen (the dialog's check boxes).
struct TInspectChecks {
  bool Class = true;  // statements against classes
  bool Pel = true;    // exposure limits against the components'
  bool Bozp = true;   // safety-card flag (register items only)
  bool Th = true;     // flammability class
  bool Stel = false;  // STEL / OEL: compared by nobody, adds no row
};

// The key whose column caption names a check in the report, by its index.
const char* InspectCheckKey(int index);
// That caption in the item column list; a check whose column the list does
// not show is named by the translation of its edit, else by its key.
QString InspectCheckCaption(const TColumnsInfo& items, int index, const RawUTF8& language);
// Whether two limit lists name the same rows: every entry with a valid CAS
// number has an entry of the same row id in the other list.
bool SameLimits(const TPelRecords& a, const TPelRecords& b);

// The result over rows whose "data" column holds each row's JSON document.
std::unique_ptr<TSQLUlvekTableDB> InspectRowsTable(const TSQLUlvekTableDB& rows, bool library,
                                                   const TInspectChecks& checks, const RawUTF8& language,
                                                   const TMessageTargetPtr& window);
// The rows of the register file of a server table name: the open copy's,
// else the file is opened, waited for (up to timeoutMs, progress to the
// window, ended early when stillWanted answers false), read and closed.
// Nothing for an unknown file or one the user may not see.
std::unique_ptr<TSQLUlvekTableDB> ReadRegisterItems(const RawUTF8& file, const TMessageTargetPtr& window,
                                                      const std::function<bool()>& stillWanted,
                                                      int timeoutMs = 1000000);
// The report's result; an empty result when nothing is found.
std::unique_ptr<TSQLUlvekTableDB> BuildInspectTable(int kind, const TInspectChecks& checks,
                                                    const TMessageTargetPtr& window, const RawUTF8& language,
                                                    const RawUTF8& file,
                                                    const std::function<bool()>& stillWanted = {});
QStringList BuildInspectCaptions(const RawUTF8& file, const RawUTF8& language, int kind);
void SetupInspectPreview(TReportPreview& preview, const RawUTF8& file, const RawUTF8& language, int kind);

}  // namespace ulvek
