/*
 * Reads rows of the legislation table, turns them into the information on a shown document and
 * keeps the document files in a local folder that is filled from the server on demand. LoadInfo
 * first separates external pages from register rows, and only the latter need the ILegislationRows
 * passed in. DownloadDocument gets its path from LegislationFilePath, so a name that fails
 * IsLegislationFileName reaches neither the disk nor the server. IsDocumentCurrent compares a
 * loaded text with the stamp of its row.
 */
#include "modules/legislation/LegislationRows.h"

#include <QFile>
#include <QFileInfo>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "server/FileTransfer.h"
#include "server/ItemFiles.h"
#include "server/ServerRequests.h"

namespace ulvek {
namespace {

constexpr int TypeLegislation = 12;
// Every query here asks for these columns and RowOf reads them by name, so a new field has to be
// added in both places.
const TTexts RowColumns = {"lid", "nazev", "url", "filestamp", "valid"};

TLegislationRow RowOf(const TSQLUlvekTableDB& rows, int row) {
  TLegislationRow r;
  r.Id = rows.GetID(row);
  r.Lid = QString::fromUtf8(rows.GetU(row, "lid"));
  r.Nazev = QString::fromUtf8(rows.GetU(row, "nazev"));
  r.Url = QString::fromUtf8(rows.GetU(row, "url"));
  r.FileStamp = QString::fromUtf8(rows.GetU(row, "filestamp"));
  // Empty or non-numeric text becomes 0, which LoadInfo reports as not valid.
  r.Valid = QString::fromUtf8(rows.GetU(row, "valid")).toLongLong();
  return r;
}

class TStoreRows final : public ILegislationRows {
 public:
  std::optional<TLegislationRow> RowById(int64_t id) const override {
    auto rows = QuietSelectByID(ldLegislativa, RowColumns, id);
    if (!rows || rows->RowCount() < 1) return std::nullopt;
    return RowOf(*rows, 1);
  }
  std::optional<int64_t> IdByLid(const QString& lid) const override {
    auto rows = QuietSelect(ldLegislativa, {"lid"}, "", 0, RowColumns, {lid.toStdString()});
    if (!rows || rows->RowCount() < 1) return std::nullopt;
    return rows->GetID(1);
  }
  std::optional<TLegislationRow> RowByUrl(const QString& url) const override {
    auto rows = QuietSelect(ldLegislativa, {"url"}, "", 0, RowColumns, {url.toStdString()});
    if (!rows || rows->RowCount() < 1) return std::nullopt;
    return RowOf(*rows, 1);
  }
};

}  // namespace

std::shared_ptr<ILegislationRows> StoreLegislationRows() { return std::make_shared<TStoreRows>(); }

TLInfo LoadInfoFromPage(const QString& address, const QString& pageTitle) {
  TLInfo info;
  info.lid = pageTitle;
  info.url = address;
  info.valid = true;
  // The page may be shown, but no row of the register stands behind it.
  info.found = false;
  return info;
}

TLInfo LoadInfo(const ILegislationRows& rows, const QString& addressOrId, const QString& pageTitle) {
  if (addressOrId.contains("http")) return LoadInfoFromPage(addressOrId, pageTitle);
  TLInfo info;
  bool ok = false;
  const int64_t id = addressOrId.toLongLong(&ok);
  // Text that is neither an address nor a number ends like an unknown id: found is false and the
  // other fields keep their defaults.
  const auto row = ok ? rows.RowById(id) : std::nullopt;
  info.found = row.has_value();
  if (!row) return info;
  info.id = QString::number(row->Id);
  info.lid = row->Lid;
  info.nazev = row->Nazev;
  info.filestamp = row->FileStamp;
  // Row 42 without an address gets url "42" and isweb false, so isweb and not url tells whether
  // there is a web page.
  info.url = row->Url.isEmpty() ? info.id : row->Url;
  info.isweb = !row->Url.isEmpty();
  info.valid = row->Valid != 0;
  return info;
}

bool IsLegislationFileName(const QString& name) {
  if (name == "c2") return true;
  // Eighteen digits always fit into int64_t. Refusing a leading zero rules out 0 itself and leaves
  // each row id a single file name.
  if (name.isEmpty() || name.size() > 18 || name[0] == '0') return false;
  for (QChar c : name)
    if (c < '0' || c > '9') return false;
  return true;
}

QString LegislationFilePath(const QString& name) {
  if (!IsLegislationFileName(name)) return {};
  const TServerServices s = ServerServices();
  if (!s.AllData || !s.AllData->State) return {};
  return TypeFilePath(s.AllData->State->TempPath, TypeLegislation, name);
}

QString DownloadDocument(const QString& name, bool refresh) {
  const QString path = LegislationFilePath(name);
  if (path.isEmpty()) return {};
  // Has to happen before the check for the file, which would otherwise find the old copy and skip
  // the download. If the download then fails, the old copy is gone and the result is empty.
  if (refresh) QFile::remove(path);
  if (!QFileInfo(path).isFile()) {
    const QString got = DownloadTypeFile(TypeLegislation, name.toStdString(), CommonFileOwner, true, nullptr, nullptr);
    if (got.isEmpty()) QFile::remove(path);  // no part of a failed download is taken for the document
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

bool IsDocumentCurrent(const QString& text, const QString& fileStamp) {
  // The closing quote is part of the search, so stamp 2020 does not match a document stamped
  // 20201.
  return text.contains(QStringLiteral("content=\"") + fileStamp + '"');
}

}  // namespace ulvek
