// A mixture of the sample register file classified through the stand-in
// central server: its composition read with the Annex VI rows of the
// sample catalogue, the request sent as the "classification" job, and the
// answer read back into the record; then the answers the job can give
// when something goes wrong.

#include <gtest/gtest.h>

#include <QObject>

#include "hazard/ClassificationRecords.h"
#include "hazard/ItemInfo.h"
#include "hazard/WizardConditions.h"
#include "platform/MainThread.h"
#include "server/RequestBuilders.h"
#include "server/StaticThreads.h"
#include "tests/peer/PeerSampleFiles.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

class ClassificationRoundTripTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    state->SetLanguage("CZ");
    SetAllData(all.get());
    SetAppState(state.get());
    // the reference rows the composition reads, as the sample data holds them
    const std::pair<LoadData, const char*> tables[] = {
        {ldEccs, "eccs"},   {ldECCSInfo, "eccsinfo"},       {ldAnnex, "annexvi"},          {ldHGHS, "hghs"},
        {ldClass, "class"}, {ldDossierNote, "dossiernote"}, {ldClassWizard, "classwizard"}};
    register_ = LoadSampleRows({std::begin(tables), std::end(tables)});
    ASSERT_TRUE(register_.is_object()) << "missing fixture sklad_brno.json in the sample data";
    StartServerServices(false);
  }
  void TearDown() override {
    StopServerServices();
    SetAppState(nullptr);
    SetAllData(nullptr);
    PeerFixture::TearDown();
  }

  json Item(int64_t id) {
    for (const json& r : register_["rows"])
      if (r["id"] == id) return r["data"];
    ADD_FAILURE() << "no sample item " << id;
    return json::object();
  }

  // The record the wizard fills when it opens, for a sample item.
  TClassificationRecord Record(int64_t id, bool automatic) {
    TClassificationRecord rec;
    rec.item = Item(id);
    rec.automatic = automatic;
    ItemInfosFromJSON(rec.components, rec.item["items"].dump(), 3, false, "CZ");
    SetClassificationItemFacts(rec, rec.item);
    const TWizardFilter filter = BuildWizardFilter(rec.item, rec.components);
    rec.state = filter.basestate;
    rec.aerosol = filter.aerosol;
    return rec;
  }

  // Sends the request and waits for the job's answer.
  RawUTF8 Classify(TClassificationRecord& rec, const TWizardResults& results, TRequestState* stateOut = nullptr) {
    QObject form;
    MessageSink sink;
    auto t = RequestClassification(&form, &form, BuildClassificationRequest(rec, results), sink.target);
    EXPECT_TRUE(t);
    if (!t) return {};
    WaitMs(10000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); });
    EXPECT_FALSE(sink.Of(WM_PENDING_CALLBACK).empty());
    const RawUTF8 answer = t->GetAnswer();
    if (stateOut) *stateOut = t->GetRequestState();
    pool->TerminateOwner(&form);
    return answer;
  }

  static const TClassification* Find(const TClassificationRecord& rec, int code) {
    for (const TClassification& c : rec.classifications)
      if (c.code == code) return &c;
    return nullptr;
  }

  json register_;
};

TEST_F(ClassificationRoundTripTest, EthanolAcetoneWaterIsAFlammableLiquid2) {
  peer->FillSample();
  TClassificationRecord rec = Record(3300010, true);
  ASSERT_EQ(rec.components.size(), 3u);
  TWizardResults results;
  TWizardConditions conditions;
  conditions.Filter = BuildWizardFilter(rec.item, rec.components);
  conditions.Automatic = true;
  conditions.AutoAnswerPage2(WizardQuestionRows(2), results);
  EXPECT_EQ(ResultText(GetResultByName(results, "horlavost")), "[0]");
  // no study, carcinogen or toxic component: the third page stays out
  EXPECT_TRUE(conditions.PageQualifies(WizardQuestionRows(2)));
  EXPECT_FALSE(conditions.PageQualifies(WizardQuestionRows(3)));
  EXPECT_TRUE(conditions.PageQualifies(WizardQuestionRows(4)));

  const RawUTF8 answer = Classify(rec, results);
  const TClassificationReading reading = ReadClassificationResult(rec, answer);
  ASSERT_TRUE(reading.Usable) << reading.Reason << " " << answer;
  EXPECT_EQ(reading.Reason, "");
  TTexts reached;
  for (const TClassification& c : rec.classifications)
    if (c.typ == 0)
      for (const THPSentence& h : c.h) reached.push_back(h.n);
  EXPECT_EQ(reached, (TTexts{"H225", "H319", "H336"}));
  const TClassification* flammable = Find(rec, 1);
  ASSERT_TRUE(flammable);
  EXPECT_EQ(flammable->cltyp, "Flam. Liq. 2");
  EXPECT_EQ(flammable->h[0].t, "Vysoce hořlavá kapalina a páry.");  // worded in the request's language, Czech
  EXPECT_EQ(flammable->pdur.size(), 2u);
  ASSERT_TRUE(Find(rec, 7));
  EXPECT_EQ(Find(rec, 7)->cltyp, "Eye Irrit. 2");
  ASSERT_TRUE(Find(rec, 9));
  EXPECT_EQ(Find(rec, 9)->cltyp, "STOT SE 3");
  EXPECT_EQ(rec.adrresult, "UN 1993, FLAMMABLE LIQUID, N.O.S., 3, II");
  ASSERT_EQ(rec.classitems.size(), 3u);
  EXPECT_EQ(rec.classitems[1].hdisplay, "H225, H319, H336");
  EXPECT_EQ(rec.classitems[2].id, 3300000);
  ASSERT_EQ(rec.euh.size(), 1u);
  EXPECT_FALSE(rec.euh[0].v);
  // the solvents have no source of their own in the catalogue: Annex VI
  EXPECT_EQ(rec.components[0].Source, 1);
  EXPECT_EQ(rec.components[1].Source, 1);
}

TEST_F(ClassificationRoundTripTest, MixtureOfEverySourceLeavesTheExcludedOneOut) {
  peer->FillSample();
  TClassificationRecord rec = Record(3300011, false);
  ASSERT_EQ(rec.components.size(), 5u);
  // the received dossier of toluene, as the item editor loads it
  LoadStudyDossiers(rec.components);
  const json request = BuildClassificationRequest(rec, {});
  ASSERT_EQ(request["items"].size(), 5u);
  EXPECT_EQ(request["items"][0]["cltyp"], 1);
  EXPECT_EQ(request["items"][1]["cltyp"], 0);
  EXPECT_EQ(request["items"][2]["cltyp"], 2);
  EXPECT_EQ(request["items"][3]["classforcalculation"], json::array());  // ethanol, "rc"
  EXPECT_FALSE(request["items"][3]["classification"].empty());
  EXPECT_EQ(request["ph"], 13);
  const RawUTF8 answer = Classify(rec, {});
  ASSERT_TRUE(ReadClassificationResult(rec, answer).Usable);
  // sodium hydroxide at 5 % reaches its own limit; the pH alone would too
  ASSERT_TRUE(Find(rec, 5));
  EXPECT_EQ(Find(rec, 5)->typ, 0);
}

TEST_F(ClassificationRoundTripTest, FailedJobsGiveNoClassificationAndTheirReason) {
  peer->FillSample();
  // a short answer, an answer with the status "Error", a job that ends in another state
  {
    TClassificationRecord rec = Record(3300010, true);
    peer->SetJobAnswer(peer::TPeerServer::TJobAnswer::Short);
    const RawUTF8 answer = Classify(rec, {});
    EXPECT_EQ(answer.size(), 20u) << answer;
    const TClassificationReading r = ReadClassificationResult(rec, answer);
    EXPECT_FALSE(r.Usable);
    EXPECT_FALSE(HasClassificationResult(rec));
    EXPECT_NE(r.Reason.find("Pending"), std::string::npos) << r.Reason;
  }
  {
    TClassificationRecord rec = Record(3300010, true);
    peer->SetJobAnswer(peer::TPeerServer::TJobAnswer::StatusError);
    const TClassificationReading r = ReadClassificationResult(rec, Classify(rec, {}));
    EXPECT_FALSE(r.Usable);
    EXPECT_EQ(r.Reason, "the answer's status is Error: the job could not be computed");
  }
  {
    TClassificationRecord rec = Record(3300010, true);
    peer->SetJobPlan(0, {}, "Error");
    TRequestState st = rsOk;
    const TClassificationReading r = ReadClassificationResult(rec, Classify(rec, {}, &st));
    EXPECT_NE(st, rsOk);
    EXPECT_FALSE(r.Usable);
    EXPECT_FALSE(r.Reason.empty());
    peer->SetJobPlan(0);
  }
  // and the next job classifies again
  TClassificationRecord rec = Record(3300010, true);
  EXPECT_TRUE(ReadClassificationResult(rec, Classify(rec, {})).Usable);
  EXPECT_TRUE(HasClassificationResult(rec));
}

}  // namespace
}  // namespace ulvek::test
