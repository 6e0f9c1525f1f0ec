#pragma once
// Configuration records brought in from outside: the output choice of a
// report and the web servers that the service runs ("service.ini" in the
// service folder, mirrored in the registry value "config" of
// "\SOFTWARE\UlvekService").

#include <QDateTime>
#include <QString>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/files/PreviewOutput.h"
#include "data/files/ReportOutput.h"

namespace ulvek {

// Reads {"Typ","Lang","Output","Fast"}; an empty or unreadable text, or no
// language, gives the defaults (Typ 1, the current language, PDF, not fast).
void ReportOutputFromJSON(TReportOutPut& out, std::string_view json);
RawUTF8 ReportOutputToJSON(const TReportOutPut& out);

struct TServiceWebRecord {
  RawUTF8 ServerID;  // "0001" upward
  RawUTF8 Port;
  RawUTF8 WebColumns;
  RawUTF8 WebCompany;
  RawUTF8 WebFile;
  RawUTF8 EnClass;
  bool Active = false;
  bool operator==(const TServiceWebRecord&) const = default;
};
using TServiceWebRecords = std::vector<TServiceWebRecord>;

struct TServiceState {
  QString Cache;
  QString Temp;
  QString Service;
  RawUTF8 Config;
  QDateTime Start;
};

inline constexpr const char* ServiceRegistryKey = "\\SOFTWARE\\UlvekService";
inline constexpr const char* ServiceRegistryValue = "config";

QString ServiceFolder();
bool LoadServiceConfig(TServiceWebRecords& records);
// The file name written, with " unable to save !!!!" when the file could not be written.
QString SaveServiceConfig(const TServiceWebRecords& records);
bool ServiceWebRecordsFromJSON(TServiceWebRecords& records, std::string_view json);
RawUTF8 ServiceWebRecordsToJSON(const TServiceWebRecords& records);
int IndexOfServiceWeb(const TServiceWebRecords& records, std::string_view serverId);
int IndexOfServicePort(const TServiceWebRecords& records, std::string_view port);
RawUTF8 AddServiceWeb(TServiceWebRecords& records, const RawUTF8& port, const RawUTF8& webColumns,
                      const RawUTF8& webCompany, const RawUTF8& enClass, const RawUTF8& serverId = {});
void DeleteServiceWeb(TServiceWebRecords& records, std::string_view serverId);
RawUTF8 NewServiceID(const TServiceWebRecords& records, int start = 1);

}  // namespace ulvek
