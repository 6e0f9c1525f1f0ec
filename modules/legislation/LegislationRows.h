#pragma once
// The legislation register as the reader needs it: the rows of the
// legislation table by id, by citation ("lid") and by address ("url"), the
// information on a shown document (TLInfo) and the document files of the
// legislation folder.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace ulvek {

struct TLegislationRow {
  int64_t Id = 0;
  QString Lid, Nazev, Url, FileStamp;
  int64_t Valid = 0;
};

// Where the rows come from: the data store in the program, a table of its own in tests.
class ILegislationRows {
 public:
  virtual ~ILegislationRows() = default;
  virtual std::optional<TLegislationRow> RowById(int64_t id) const = 0;
  // The row id of the row with that citation.
  virtual std::optional<int64_t> IdByLid(const QString& lid) const = 0;
  // The first row with that address.
  virtual std::optional<TLegislationRow> RowByUrl(const QString& url) const = 0;
};

// The rows of the legislation table of the running data store.
std::shared_ptr<ILegislationRows> StoreLegislationRows();

// Information on the shown document.
struct TLInfo {
  QString lid;    // for an external page its title
  QString nazev;  // empty for an external page
  QString id;     // the row id as text
  QString url;    // the page address; for a document without address the row id as text
  QString filestamp;
  bool valid = false;
  bool isweb = false;  // the document has an address and is shown from the web
  bool found = false;  // the row exists
};

// The information of a document by id (or, for an address holding "http",
// of an external page whose title is pageTitle).
TLInfo LoadInfo(const ILegislationRows& rows, const QString& addressOrId, const QString& pageTitle = {});
// The information of an external page.
TLInfo LoadInfoFromPage(const QString& address, const QString& pageTitle);

// The file names the legislation folder may hold: a document's row id (a
// positive whole number) and the style file "c2".
bool IsLegislationFileName(const QString& name);

// The text of a document file of the legislation folder (file type 12): taken
// from the folder, downloaded from the central server when missing; with
// refresh the local file is deleted and downloaded again. Empty when there is
// no such file or the name is not a legislation file name.
QString DownloadDocument(const QString& name, bool refresh);
// The local path a legislation file has; empty for a name that is not one.
QString LegislationFilePath(const QString& name);

// True when the document text carries the version stamp (content="<stamp>").
bool IsDocumentCurrent(const QString& text, const QString& fileStamp);

}  // namespace ulvek
