#pragma once
// Reports run against the stand-in central server: the sample data and the
// published templates are downloaded into the store, the sample company is
// the active one, and reports go into a folder of the test's own.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "reports/engine/ReportPreview.h"
#include "reports/render/FontSubstitution.h"
#include "server/UpdateThread.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/SeamFakes.h"

namespace ulvek::test {

class ReportServerFixture : public PeerFixture {
 protected:
  static constexpr int64_t kSampleCompany = 2000001;

  void SetUp() override {
    PeerFixture::SetUp();
    RegisterReportFonts();
    peer->FillSample();
    peer->PublishTemplates();
    state->SetCustomerId(peer::SampleCustomerId);
    ASSERT_TRUE(dir.isValid());
    state->TempPath = dir.path().toStdString() + "/data/";
    state->SetReportPath(dir.path().toStdString() + "/reports/");
    pool = std::make_unique<TThreadPool>();
    SetServerServices(TServerServices{all.get(), pool.get(), nullptr, {}});
    Open(ldTemplate);
    all->MarkForUpdate();
    THTTPUpdateThread t(all.get(), 30000, -1);
    t.SetClaims(QStringLiteral(R"({"lic":"%1"})").arg(peer::SampleCustomerId).toStdString());
    ASSERT_EQ(t.TriggerAndWait(true, 10000), rsOk);
    SetAllData(all.get());
    LoadSampleRows({{ldCompany, "company"}, {ldReportDefs, "reportdefs"}, {ldInfo, "info"}});
    state->SetActiveCompany(kSampleCompany);
    CountShownErrors(*errorUi, shown, lastShown);
  }
  void TearDown() override {
    SetAllData(nullptr);
    SetServerServices({});
    pool.reset();
    PeerFixture::TearDown();
  }

  std::unique_ptr<TReportPreview> NewPreview() {
    return std::make_unique<TReportPreview>(nullptr, QStringLiteral("Seznam"), nullptr, true, QStringLiteral("Seznam"),
                                            nullptr, "CZ", all.get());
  }

  QTemporaryDir dir;
  TFaked<TFakeErrorUi> errorUi;
  std::atomic<int> shown{0};
  QStringList lastShown;
};

}  // namespace ulvek::test
