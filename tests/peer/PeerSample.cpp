// The sample data set of the stand-in server: a few substances and mixtures
// with their CLP statements (Czech and English), classes, pictograms and
// signal words, interface texts, a company with its users and a register
// file with items and workplaces, and the report templates, so that the
// program runs on a fresh machine. The rows live in tests/peer/sample/*.json,
// one file per table (a file marked "merge" adds members to rows of another
// file); the templates in tests/peer/templates/.

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "tests/peer/PeerImpl.h"
#include "tests/peer/PeerSampleFiles.h"
#include "tests/peer/PeerServer.h"

namespace ulvek::peer {
namespace {

// Unix milliseconds of a UTC date text "YYYY-MM-DDThh:mm:ssZ"; throws for any other text.
int64_t SampleDateMillis(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char z = 0;
  if (text.size() != 20 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &z) != 7 ||
      z != 'Z' || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
    throw std::runtime_error("peer sample: bad date " + text);
  // days from 1970-01-01 of a proleptic Gregorian date
  const int yy = y - (mo <= 2 ? 1 : 0);
  const int era = (yy >= 0 ? yy : yy - 399) / 400;
  const int yoe = yy - era * 400;
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = int64_t(era) * 146097 + doe - 719468;
  return ((days * 24 + h) * 60 + mi) * 60000 + int64_t(s) * 1000;
}

}  // namespace

void TPeerServer::FillSample() {
  using json = nlohmann::ordered_json;
  for (const TSampleFile& file : SampleFiles()) {
    const json doc = json::parse(file.Text, nullptr, false);
    if (!doc.is_object() || !doc.contains("table") || !doc.contains("rows")) continue;  // other kinds of fixture
    const std::string table = doc.at("table").get<std::string>();
    const std::string schema = doc.at("schema").get<std::string>();
    std::lock_guard g(impl_->DbMutex);
    for (const json& r : doc.at("rows")) {
      int64_t stamp;
      if (r.contains("lastmodifieddate")) {
        stamp = SampleDateMillis(r.at("lastmodifieddate").get<std::string>());
        impl_->Stamp = std::max(impl_->Stamp, stamp);  // later changes come after it
      } else {
        stamp = impl_->NextStamp();
      }
      json data = r.at("data");
      // a file marked "merge" adds its members to a row another file holds
      if (doc.value("merge", false)) {
        Stmt old(impl_->Db, "select data from rows where tbl=?1 and schema=?2 and id=?3 and lang=?4");
        old.Bind(1, LowerASCII(table)).Bind(2, schema).Bind(3, r.at("id").get<int64_t>())
            .Bind(4, r.value("lang", std::string("A")));
        json stored = old.Step() ? json::parse(old.Text(0), nullptr, false) : json::object();
        if (!stored.is_object()) stored = json::object();
        for (auto& [key, value] : data.items()) stored[key] = value;
        data = std::move(stored);
      }
      impl_->StoreRow(table, schema, r.at("id").get<int64_t>(), r.value("lang", std::string("A")), data.dump(), 1,
                      stamp, r.value("indexchar", std::string()), r.value("indexint", int64_t(0)));
    }
  }
  LoadSampleAccounts(*this);
  LoadSampleLegislation(*this);
  LoadSampleCompanyPictures(*this);
  LoadSampleSheetFiles(*this);
  LoadSampleDocumentFiles(*this);
  PublishTemplates();
}

}  // namespace ulvek::peer
