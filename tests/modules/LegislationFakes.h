#pragma once
// A legislation table of the test's own and fixture reading.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

#include "modules/legislation/LegislationRows.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {

class FakeLegislationRows : public ILegislationRows {
 public:
  std::vector<TLegislationRow> Rows;
  mutable QStringList LidLookups;  // in the order asked

  void Add(int64_t id, const QString& lid, const QString& url = {}, const QString& stamp = {},
           const QString& nazev = {}) {
    Rows.push_back({id, lid, nazev.isEmpty() ? "Title of " + lid : nazev, url, stamp, 1});
  }
  std::optional<TLegislationRow> RowById(int64_t id) const override {
    for (const auto& r : Rows)
      if (r.Id == id) return r;
    return std::nullopt;
  }
  std::optional<int64_t> IdByLid(const QString& lid) const override {
    LidLookups << lid;
    for (const auto& r : Rows)
      if (r.Lid == lid) return r.Id;
    return std::nullopt;
  }
  std::optional<TLegislationRow> RowByUrl(const QString& url) const override {
    for (const auto& r : Rows)
      if (r.Url == url) return r;
    return std::nullopt;
  }
};

// The sample register of the stand-in server, as rows.
inline void AddSampleRows(FakeLegislationRows& rows) {
  rows.Add(40001, "258/2000", {}, "2026-11-02", "Zákon o ochraně veřejného zdraví");
  rows.Add(40002, "350/2011", {}, "2026-10-15", "Chemický zákon");
  rows.Add(40003, "1907/2006", {}, "2026-12-01", "Nařízení REACH");
  rows.Add(40004, "1272/2008", "https://eur-lex.europa.eu/eli/reg/2008/1272/oj", {}, "Nařízení CLP");
}

// A file of the repository as text; fails the test naming it when missing.
inline QString RepositoryText(const QString& relativePath) {
  const QString path = QString::fromStdString(SourceDir()) + "/" + relativePath;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "missing fixture " << path.toStdString();
    return {};
  }
  return QString::fromUtf8(f.readAll());
}

}  // namespace ulvek::test
