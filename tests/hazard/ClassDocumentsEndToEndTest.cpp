// A sample mixture classified through the stand-in central server and its
// three printed documents built in English: the protocol, the safety data
// sheet and the data sheet, with the typed texts translated by the server's
// "translate" job and the English rows read from it, every member the
// templates read present.

#include <gtest/gtest.h>

#include <QObject>

#include "data/numbers/DateUtils.h"
#include "data/store/ColumnsInfo.h"
#include "hazard/ClassProtocolDocument.h"
#include "hazard/ItemInfo.h"
#include "hazard/MsdsDocument.h"
#include "hazard/WizardConditions.h"
#include "platform/MainThread.h"
#include "server/RequestBuilders.h"
#include "server/StaticThreads.h"
#include "server/TableRequests.h"
#include "tests/peer/PeerSampleFiles.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The members the templates read.
const char* const kProtocolMembers[] = {"params",      "mim",         "hasmim",     "k_viskozita",  "datumvytvoreni",
                                        "producer_id", "haswizard",   "slozeni",    "items_list",   "itemnote_list",
                                        "euh_list",    "euh1",        "other_list", "removed_list", "msdstyp",
                                        "class_list",  "rclass_list", "msds_921",   "pdur_list",    "pdop_list",
                                        "post_list",   "h_list",      "h_class",    "signalword",   "ghsimage",
                                        "wizard",      "fcount",      "zcount",     "ecount"};
// Checked for the safety data sheet on top of the protocol members. Several of them, such as
// template, tis_list and biolimit_list, hold JSON as text, so the test parses them a second time
// before looking inside.
const char* const kMsdsMembers[] = {
    "supplier_id2", "supplier_id",  "ld_ldproducer_1", "ld_ldproducer_0", "msdsrev",   "msdsname",   "template",
    "msdsclass",    "sklt",         "skltemp",         "lzvclass",        "lzv",       "lzvdata",    "pno",
    "h16_list",     "cl16_list",    "def41",           "substance",       "uficode",   "form",       "wastet",
    "wastep",       "msdsdate",     "issuedate",       "tis_list",        "npk_list",  "npkeu_list", "biotextexists",
    "bcfexists",    "logkowexists", "biolimit_list",   "pnec_list",       "dnel_list", "pneccount",  "dnelcount",
    "study11_list", "study12_list", "removeec50",      "removett",        "dpstatus",  "adr",        "adrimage",
    "item_svhc",    "item_seveso",  "item_pbt",        "item_pvb",        "item_ed",   "item_14",    "item_17",
    "item_exp",     "study11sum"};
const char* const kDataSheetMembers[] = {"nazev_prod",  "items_list1", "items_list2", "items_list3",
                                         "items_list4", "producer_id", "date"};

// The store is filled and its requests connected before the services start, and the peer gets its
// sample rows last. The test then edits a copy of one sample item and takes it through
// classification to the printed documents.
class ClassDocumentsEndToEndTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    state->SetLanguage("CZ");
    state->SetCustomerId(peer::SampleCustomerId);
    SetAllData(all.get());
    SetAppState(state.get());
    // the local rows in the data language; English ones come from the server
    const std::pair<LoadData, const char*> tables[] = {{ldEccs, "eccs"},
                                                       {ldECCSInfo, "eccsinfo"},
                                                       {ldAnnex, "annexvi"},
                                                       {ldHGHS, "hghs"},
                                                       {ldClass, "class"},
                                                       {ldDossierNote, "dossiernote"},
                                                       {ldClassWizard, "classwizard"},
                                                       {ldGHSHP, "ghshp"},
                                                       {ldReportDefs, "reportdefs"},
                                                       {ldInfo, "info"},
                                                       {ldCard, "card"},
                                                       {ldColorsMSDS, "colors_msds"},
                                                       {ldTIS, "tis"},
                                                       {ldPCNContact, "pcncontact"},
                                                       {ldStorageClass, "storage_class"},
                                                       {ldCommonTranslate, "commontranslate"},
                                                       {ldMSDSTemplateData, "msdstemplate"},
                                                       {ldProducer, "producer"},
                                                       {ldAccident, "accident"},
                                                       {ldWaste, "waste"},
                                                       {ldBioLimit, "biolimit"}};
    // The returned object is kept because Item() later searches its rows for the mixture to
    // classify.
    register_ = LoadSampleRows({std::begin(tables), std::end(tables)});
    // A fatal failure in SetUp keeps the test body from running, but TearDown still runs.
    ASSERT_TRUE(register_.is_object()) << "missing fixture sklad_brno.json in the sample data";
    // This table and ldLngTemp are not in the list loaded above, so each is set up here on its
    // own.
    Open(ldCustomStudy)->EnsureTable();
    // the waste codes show their code and text, as the central server's column lists say
    auto columns = std::make_shared<TColumnsInfo>(2);
    (*columns)[0].Key = "code";
    (*columns)[1].Key = "t";
    Open(ldWaste)->Columns = columns;
    Open(ldLngTemp)->EnsureTable();
    ConnectTableRequests(*all);
    StartServerServices(false);
    peer->FillSample();
  }
  void TearDown() override {
    // Services stop first, while the global state and store pointers are still set, so work still
    // under way does not meet null pointers.
    StopServerServices();
    SetAppState(nullptr);
    SetAllData(nullptr);
    PeerFixture::TearDown();
  }

  // Finds a sample row by id and returns a copy of its data, so the test can change the item
  // without touching register_. An unknown id marks the test as failed but still returns an empty
  // object, and the caller carries on.
  json Item(int64_t id) {
    for (const json& r : register_["rows"])
      if (r["id"] == id) return r["data"];
    ADD_FAILURE() << "no sample item " << id;
    return json::object();
  }

  json register_;
};

// One record goes through the whole chain: item fields, components, filter, automatic answers,
// request, reading, user answers, then three documents. Each stage uses what the earlier ones left
// in rec and results, so the order matters.
TEST_F(ClassDocumentsEndToEndTest, DegreaserClassifiedAndItsDocumentsInEnglish) {
  // the record and answers as the wizard holds them when the user prints
  TClassificationRecord rec;
  rec.item = Item(3300011);
  // References to other rows are written as ids in bracketed text. This one must come out as the
  // word "yellow" in the protocol.
  rec.item["Color"] = "[3840021]";
  rec.item["rzpv"] = "Odmašťování kovových dílů";
  rec.item["idLatky"] = "Odmašťovací prostředek";
  rec.item["sklt"] = "[3840050]";
  rec.item["tmin"] = "5";
  rec.item["tmax"] = "30";
  rec.item["lzv"] = json::array({"5"});
  // The two waste fields use different forms, a bracketed id here and a bare id in wastep. Both
  // must resolve to a row, which the sheet then shows with codes 070604 and 150110.
  rec.item["wastet"] = "[3840095]";
  rec.item["wastep"] = "3840096";
  rec.item["BioLimit"] = json::array({10021});
  rec.item["substance"] = 0;
  rec.item["uficode"] = "N1QV-R02J-F00G-4RR0";
  // Components are read from the item's own list, passed as JSON text. This has to come before the
  // filter is built, since the filter takes rec.components.
  ItemInfosFromJSON(rec.components, rec.item["items"].dump(), 3, false, "CZ");
  SetClassificationItemFacts(rec, rec.item);
  const TWizardFilter filter = BuildWizardFilter(rec.item, rec.components);
  rec.state = filter.basestate;
  rec.aerosol = filter.aerosol;
  // the documents are English: the wizard then classifies in the language of their template
  rec.lang = "EN";
  TWizardResults results;
  TWizardConditions conditions;
  conditions.Filter = filter;
  // The filter must be set first, as the answers depend on it. The answers land in results, which
  // the request below sends along with the record.
  conditions.AutoAnswerPage2(WizardQuestionRows(2), results);

  QObject form;
  MessageSink sink;
  auto job = RequestClassification(&form, &form, BuildClassificationRequest(rec, results), sink.target);
  ASSERT_TRUE(job);
  // Waits up to ten seconds for the completion message, and only then is the job's answer read.
  WaitMs(10000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); });
  // Reading also fills rec: the classitems and classifications used from here on come from this
  // answer.
  const TClassificationReading reading = ReadClassificationResult(rec, job->GetAnswer());
  // The form owns the request, so its work is ended once the answer has been read into rec.
  pool->TerminateOwner(&form);
  ASSERT_TRUE(reading.Usable) << reading.Reason;
  ASSERT_EQ(rec.classitems.size(), rec.components.size());
  for (TClassificationItem& it : rec.classitems) {
    // Items are matched to components by id, not by position; a negative index means no match and
    // leaves the display text as it was.
    const int k = IndexOfItemInfo(rec.components, it.id);
    if (k >= 0) it.hmotnostdisplay = ConcentrationText(rec.components[static_cast<size_t>(k)], false, 0, "-", ',');
  }
  int reached = 0;
  for (const TClassification& c : rec.classifications)
    if (c.typ == 0) {
      // Marks every class with typ 0 as valid, as a user would by accepting it. The count is
      // compared later with the size of the protocol's class_list.
      AddResult(results, MakeResult(5, std::to_string(c.code), R"({"valid":"1"})"));
      ++reached;
    }
  // With no class reached, the later size comparison would pass on an empty list and prove
  // nothing.
  ASSERT_GT(reached, 0);
  // The remaining answers are stored as text, some plain and some JSON. In msdstis, edt names two
  // ids and edt2 one, which gives the three tis_list entries expected below.
  for (const TWizardResult& r : {MakeResult(7, "euh", R"(["EUH066"])"), MakeResult(8, "msdsname", "Degreaser R25"),
                                 MakeResult(8, "msdsproducer", "[3840080]"), MakeResult(8, "msdssupplier", "[3840081]"),
                                 MakeResult(8, "msdstext", R"(["0","0"])"), MakeResult(8, "msdstemplate", "[3840070]"),
                                 MakeResult(8, "msdsclass", "[1]"), MakeResult(8, "msdsrev", R"({"edt":"2"})"),
                                 MakeResult(8, "msdsdate", R"(["1.12.2026","15.12.2026"])"),
                                 MakeResult(8, "msdstis", R"({"edt":"[3840030,3840031]","edt2":"[3840040]"})")})
    AddResult(results, r);

  // The caller's formats stay Czech while each build is asked for "EN", so the checks show that
  // the document language decides the texts. Today is fixed to keep dates independent of the day
  // of the run.
  TReportDocumentOptions options;
  options.Text = TTextContext{"CZ", CzechFormatSettings()};
  options.Today = QDate(2026, 12, 15);
  MessageSink progress;

  // Each build works on its own copy of rec, so nothing one build changes can reach the next.
  TClassificationRecord forProtocol = rec;
  const json protocol =
      BuildClassProtocolData(forProtocol, results, progress.target, true, "EN", options)->GetObject(0);
  for (const char* m : kProtocolMembers) EXPECT_TRUE(protocol.contains(m)) << "protocol lacks " << m;
  EXPECT_EQ(protocol["params"]["nazev_prod"], "Degreaser R25");
  EXPECT_EQ(protocol["params"]["Color"], "yellow");
  EXPECT_EQ(protocol["params"]["rzpv"], "[EN] Odmašťování kovových dílů");  // through the server
  EXPECT_EQ(protocol["datumvytvoreni"], DateToLangText("EN", QDate(2026, 12, 15), *options.Text));
  // Only the classes answered as valid above may be listed, one entry for each.
  EXPECT_EQ(protocol["class_list"].size(), static_cast<size_t>(reached));
  EXPECT_NE(protocol["h_list"].dump().find("H225"), std::string::npos) << protocol["h_list"].dump();
  EXPECT_EQ(protocol["signalword"], "DANGER") << protocol.dump(1);
  EXPECT_EQ(protocol["items_list"].size(), 5u);
  EXPECT_FALSE(protocol["pdur_list"].empty());
  // The answer held just the code EUH066; the English sentence has to be added by the build.
  EXPECT_EQ(protocol["euh_list"], json::array({"EUH066 Repeated exposure may cause skin dryness or cracking."}));

  TClassificationRecord forSheet = rec;
  const json msds = BuildMsdsData(forSheet, results, progress.target, "EN", options)->GetObject(0);
  for (const char* m : kProtocolMembers) {
    // Leaves out wizard, fcount, zcount and ecount, which belong to the protocol alone. The
    // comparison with "wizard" is exact, so haswizard is still required.
    if (std::string_view(m) == "wizard" || std::string_view(m).find("count") != std::string_view::npos) continue;
    EXPECT_TRUE(msds.contains(m)) << "safety data sheet lacks " << m;
  }
  for (const char* m : kMsdsMembers) EXPECT_TRUE(msds.contains(m)) << "safety data sheet lacks " << m;
  EXPECT_FALSE(msds.contains("wizard"));
  EXPECT_EQ(json::parse(msds["ld_ldproducer_1"].get<std::string>())["vyrobce"], "Distribuce Morava s.r.o.");
  EXPECT_EQ(json::parse(msds["ld_ldproducer_0"].get<std::string>())["vyrobce"], "Chemie Vzorek a.s.");
  const json sdsTemplate = json::parse(msds["template"].get<std::string>());
  // The same Czech text as in idLatky, with the prefix that marks a translation made by the
  // server.
  EXPECT_EQ(sdsTemplate["f12UP"], "[EN] Odmašťovací prostředek");
  EXPECT_NE(sdsTemplate["f71"].get<std::string>().find("<br>"), std::string::npos);
  EXPECT_EQ(msds["msdsclass"], "The mixture is classified as hazardous");
  EXPECT_EQ(msds["sklt"], "3, Flammable liquids");
  // Joined from tmin "5" and tmax "30".
  EXPECT_EQ(msds["skltemp"], "min. 5 ; max. 30");
  EXPECT_EQ(msds["msdsrev"], "2");
  EXPECT_NE(msds["wastet"].get<std::string>().find("070604"), std::string::npos) << msds["wastet"];
  EXPECT_NE(msds["wastep"].get<std::string>().find("150110"), std::string::npos) << msds["wastep"];
  const json tis = json::parse(msds["tis_list"].get<std::string>());
  // Fatal on purpose, because the next lines index entries 1 and 2.
  ASSERT_EQ(tis.size(), 3u);
  EXPECT_NE(tis[1].get<std::string>().find("Dublin"), std::string::npos);
  EXPECT_NE(tis[2].get<std::string>().find("Nováková"), std::string::npos);
  EXPECT_EQ(json::parse(msds["biolimit_list"].get<std::string>())[0][2], "methanol in urine, end of shift");
  EXPECT_NE(msds["item_seveso"].get<std::string>().find("(A500 / B5000)"), std::string::npos)
      << msds["items_list"].dump();
  EXPECT_FALSE(msds["item_svhc"].get<std::string>().empty()) << msds.dump(1);
  EXPECT_EQ(msds["uficode"], "N1QV-R02J-F00G-4RR0");
  EXPECT_EQ(msds["form"], 0);
  EXPECT_EQ(msds["substance"], "{}");
  // The day 15.12.2026 in English form, with slashes, although the caller's formats are Czech.
  EXPECT_EQ(msds["issuedate"], "15/12/2026");

  TClassificationRecord forDataSheet = rec;
  const json sheet = BuildDataSheetData(forDataSheet, results, progress.target, "EN", options)->GetObject(0);
  for (const char* m : kDataSheetMembers) EXPECT_TRUE(sheet.contains(m)) << "data sheet lacks " << m;
  TTexts names;
  // Pools the first cell of each row from all four bands. A component dropped from the bands or
  // repeated in them would move the total away from five.
  for (const char* band : {"items_list1", "items_list2", "items_list3", "items_list4"})
    for (const json& row : sheet[band]) names.push_back(row[0].get<std::string>());
  EXPECT_EQ(names.size(), 5u);
  // The local rows are Czech, so this English name shows that the substance row was read from the
  // server.
  EXPECT_NE(std::find(names.begin(), names.end(), "Sodium hydroxide"), names.end()) << json(names).dump();
  EXPECT_EQ(sheet["nazev_prod"], "Degreaser R25");

  // every build ended with its last progress message
  int finals = 0;
  // The three builds share one sink, so one finishing message from each adds up to three.
  for (const TWindowMessage& m : progress.Of(WM_REPORT_PROGRESS)) {
    TThreadProgressInfo info;
    if (DecodeProgressMessage(m, info) && info.Kind == pkFinished) ++finals;
  }
  EXPECT_EQ(finals, 3);
}

}  // namespace
}  // namespace ulvek::test
