// The safety data sheet's document: supplier and producer, template texts,
// storage, LZV, dates, information services, the components' limit and
// study tables, transport, the catalogue lists and the section-11 summary,
// each over a few rows, and the helpers of its sections.

#include <gtest/gtest.h>

#include "hazard/MsdsDocument.h"
#include "hazard/TransportRecords.h"
#include "hazard/VisualDataPrepare.h"
#include "tests/hazard/ClassDocumentFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The sheet's document is built by BuildMsdsData from three inputs: a classification record, the
// wizard's answers and rows put into the catalogue tables. The tests change one or more of these,
// build, and read the members back by name. The Msds overloads share one path; With and MsdsOfItem
// only prepare its arguments, starting from the fixture's Mixture and MixtureAnswers. Many members
// hold JSON as a text inside the document, so a test parses such a member a second time before it
// looks at rows or places. Rows must be put before the build that is to find them.
class MsdsDocumentTest : public ClassDocumentFixture {
 protected:
  void SetUp() override {
    ClassDocumentFixture::SetUp();
    // Two producers, so that a test can tell the supplier from the producer by name. The mixture's
    // answers lead to 3840080; 3840081 appears only where an answer asks for it.
    Put(ldProducer, 3840080, {{"vyrobce", "Chemie Vzorek a.s."}, {"mesto", "Pardubice"}});
    Put(ldProducer, 3840081, {{"vyrobce", "Distribuce Morava s.r.o."}, {"mesto", "Olomouc"}});
    // Both tables are opened without rows. A test may then put studies into ldECCSInfo or leave it
    // empty, and the empty state is what the measure test starts from.
    OpenTable(*reg.all, ldCustomStudy);
    OpenTable(*reg.all, ldECCSInfo);
  }
  // Builds without a progress target; ProgressOfTheSheet calls BuildMsdsData itself because it
  // needs one. The record comes by reference, so a test can change it between two calls and
  // compare the documents.
  json Msds(TClassificationRecord& rec, const TWizardResults& results, const RawUTF8& language = "CZ") {
    return Doc(BuildMsdsData(rec, results, nullptr, language, Options()));
  }
  // Takes a new mixture on each call, so two documents built this way differ only by their answers
  // and by the rows put in between.
  json Msds(const TWizardResults& results) {
    TClassificationRecord rec = Mixture();
    return Msds(rec, results);
  }
  // Adds to the mixture's answers through AddResult, in the order given. A bare list passed to
  // Msds is different: it replaces the mixture's answers, so the producer and the rest are then
  // unanswered.
  TWizardResults With(std::initializer_list<TWizardResult> more) {
    TWizardResults results = MixtureAnswers();
    for (const TWizardResult& r : more) AddResult(results, r);
    return results;
  }
  json MsdsOfItem(const json& itemMembers, std::initializer_list<TWizardResult> more = {}) {
    TClassificationRecord rec = Mixture();
    // Members are set by key: one the mixture already has is overwritten, the others stay as the
    // fixture made them.
    for (const auto& [k, v] : itemMembers.items()) rec.item[k] = v;
    return Msds(rec, With(more));
  }
};

// --- supplier and producer ---

struct TSupplierCase {
  // nullptr leaves the answer out of the results, while "" is an answer with an empty text. The
  // two differ in supplier_id2, which is "0" for the first and "" for the second.
  const char* answer;  // nullptr: none
  // The supplier as it was answered, before the fallback; the next field is the one the sheet
  // really uses. For the answer "[0]" they are "0" and "3840080".
  const char* supplier2;
  const char* supplier;
  const char* supplierName;
};

TEST_F(MsdsDocumentTest, SupplierFallsBackToTheProducer) {
  const TSupplierCase cases[] = {
      {nullptr, "0", "3840080", "Chemie Vzorek a.s."},
      {"", "", "3840080", "Chemie Vzorek a.s."},
      {"[0]", "0", "3840080", "Chemie Vzorek a.s."},
      {"[3840081]", "3840081", "3840081", "Distribuce Morava s.r.o."},
  };
  for (const TSupplierCase& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "no answer");
    const json doc = Msds(c.answer ? With({MakeResult(8, "msdssupplier", c.answer)}) : MixtureAnswers());
    EXPECT_EQ(doc["supplier_id2"], c.supplier2);
    EXPECT_EQ(doc["supplier_id"], c.supplier);
    // ld_ldproducer_1 is the supplier's row and ld_ldproducer_0 the producer's, both as JSON
    // texts. After a fallback both come from row 3840080, so the names are equal, and the ID is a
    // number here although supplier_id is a text.
    const json supplier = json::parse(doc["ld_ldproducer_1"].get<std::string>());
    EXPECT_EQ(supplier["vyrobce"], c.supplierName);
    EXPECT_EQ(supplier["ID"], std::stoll(c.supplier));
    EXPECT_EQ(json::parse(doc["ld_ldproducer_0"].get<std::string>())["vyrobce"], "Chemie Vzorek a.s.");
  }
  // a producer without a row
  const json none = Msds({MakeResult(8, "msdsproducer", "[99]")});
  // The only answer names producer 99, which has no row. With no supplier answered the supplier
  // falls back to the same id, so both members are empty objects and not missing ones.
  EXPECT_EQ(none["ld_ldproducer_0"], "{}");
  EXPECT_EQ(none["ld_ldproducer_1"], "{}");
}

// --- LZV ---

struct TLzvCase {
  json lzv;
  int expected;
  const char* classes;
};

// The list decides the number and the number decides the classes. "5" alone gives 1, "2" beside it
// raises the result to 2, and "26" beside it brings the result down to 0. The classes are listed
// only for 1, so the same record gives an empty lzvclass in the other cases.
TEST_F(MsdsDocumentTest, LzvClassFromTheItemsList) {
  const TLzvCase cases[] = {
      {json::array({"2", "5"}), 2, ""},
      {json::array({"26"}), 0, ""},
      {json::array({"5", "26"}), 0, ""},
      {json::array({"5"}), 1, "Aquatic Chronic 1, H410"},
      {"[\"5\"]", 1, "Aquatic Chronic 1, H410"},
      {json::array(), 0, ""},
      {nullptr, 0, ""},
  };
  for (const TLzvCase& c : cases) {
    TClassificationRecord rec = Mixture();
    // Class 9 is both in the record and chosen by an answer in every case. An empty lzvclass
    // therefore comes from the list under test and not from a lack of classes to show.
    rec.classifications.push_back(Class(9, "Aquatic Chronic 1", Sentences({{"H410", "Vysoce toxický."}})));
    // A null case means that the item has no "lzv" member at all, not one holding null.
    if (!c.lzv.is_null()) rec.item["lzv"] = c.lzv;
    TWizardResults results = With({ClassAnswer(9, true)});
    const json doc = Msds(rec, results);
    EXPECT_EQ(doc["lzv"], c.expected) << c.lzv.dump();
    EXPECT_EQ(doc["lzvclass"], c.classes) << c.lzv.dump();
  }
}

// --- studies ---

TEST_F(MsdsDocumentTest, MeasuresNamedByNoStudyAreDropped) {
  // no study at all: every measure goes
  const json none = Msds(MixtureAnswers());
  // A flag of 1 removes the measure from the sheet and 0 keeps it, so with no studies the flags of
  // the whole MeasureNames table are 1.
  for (const TMeasureName& m : MeasureNames()) EXPECT_EQ(none[m.Member], 1) << m.Member;
  EXPECT_EQ(none["study11_list"], "[]");

  // ethanol's own studies: repeated dose (NOAEL), fish (LC 50) and log Kow
  Put(ldECCSInfo, 3840200,
      {{"eccsid", 1},
       {"s",
        {{6, "Repeated dose toxicity: oral", "OECD 408", "oral", "NOAEL 1280 mg/kg bw/day", "rat"},
         {10, "Short-term toxicity to fish", "OECD 203", "", "LC 50 (96 h) 11200 mg/l", "Oncorhynchus mykiss"},
         {17, "Partition coefficient", "OECD 107", "", "-0.35", ""}}}});
  TClassificationRecord rec = Mixture();
  rec.item["substance"] = 1;
  const json doc = Msds(rec, MixtureAnswers());
  // The flags follow the result texts of the studies: "NOAEL 1280 mg/kg bw/day" and "LC 50 (96 h)
  // 11200 mg/l" clear theirs, while LD50 and NOEC are named nowhere and stay at 1.
  EXPECT_EQ(doc["removenoael"], 0);
  EXPECT_EQ(doc["removelc50"], 0);
  EXPECT_EQ(doc["removeld50"], 1);
  EXPECT_EQ(doc["removenoec"], 1);
  const json s11 = json::parse(doc["study11_list"].get<std::string>());
  ASSERT_EQ(s11.size(), 1u);
  // A section 11 row has 19 places, read by position: 16 is the component's name, 17 its
  // identifier text and 18 the combined single exposure and aspiration text checked in a later
  // test. Inserting a place would shift these indexes.
  ASSERT_EQ(s11[0].size(), 19u);
  EXPECT_NE(s11[0][6].get<std::string>().find("NOAEL"), std::string::npos);  // RE, oral
  EXPECT_EQ(s11[0][16], "Ethanol");
  EXPECT_EQ(s11[0][17], ClassificationItemIdentifierText(rec.classitems[0], true));
  const json s12 = json::parse(doc["study12_list"].get<std::string>());
  ASSERT_EQ(s12.size(), 1u);
  EXPECT_NE(s12[0][0].get<std::string>().find("LC 50"), std::string::npos);
  EXPECT_EQ(doc["logkowexists"], "1");
  EXPECT_EQ(doc["bcfexists"], "");
  // Place 5 of the section 12 row is itself a JSON text, so it takes a third parse to reach the
  // value. Comparing with its element 2 ties logkow1 to the row without fixing how "-0.35" is
  // formatted.
  EXPECT_EQ(doc["logkow1"], VariantToUTF8Text(json::parse(s12[0][5].get<std::string>())[2]));
}

TEST_F(MsdsDocumentTest, SpacedMeasureNamesCountToo) {
  Put(ldECCSInfo, 3840201,
      {{"eccsid", 2}, {"s", {{6, "Repeated dose", "OECD 407", "oral", "NO AEL 900 mg/kg", "rat"}}}});
  const json doc = Msds(MixtureAnswers());
  // "NO AEL" with a blank inside keeps the NOAEL measure just as the closed spelling does. LOAEL
  // shows that the looser match does not take in a neighbouring measure.
  EXPECT_EQ(doc["removenoael"], 0);
  EXPECT_EQ(doc["removeloael"], 1);
}

TEST_F(MsdsDocumentTest, StudyRowsOfSingleExposureAndAspirationFillTheirPlaces) {
  // SE with three items, aspiration with twelve: the first ten of each half
  Put(ldECCSInfo, 3840202,
      {{"eccsid", 1},
       {"s", {{13, "STOT SE", "OECD 403", "inhal", "drowsiness", "rat"}, {14, "Aspiration", "", "", "", ""}}}});
  TClassificationRecord rec = Mixture();
  // ComponentStudyRows is called directly here and not through BuildMsdsData, so the studies of
  // component 1 are loaded by hand first.
  LoadEccsStudies("CZ", 1);
  const TComponentStudyRows rows = ComponentStudyRows(rec.classitems[0], rec.components[0].StudyDossier, "CZ");
  ASSERT_FALSE(rows.Section11[18].empty());
  const json combined = json::parse(rows.Section11[18]);
  // Ten places for single exposure followed by ten for aspiration give a fixed 20, however many
  // items a study has. Place 0 is thus always single exposure, and aspiration starts at 10.
  ASSERT_EQ(combined.size(), 20u);
  EXPECT_EQ(combined[0], "STOT SE");
  EXPECT_TRUE(rows.HasSection11Study());
  // The studies of kinds 13 and 14 count for section 11 only, so the component must not get a row
  // in section 12.
  EXPECT_FALSE(rows.HasSection12Study());
}

// --- PNEC and DNEL ---

TEST_F(MsdsDocumentTest, AComponentWithPnecButNoDnelSetsDpstatus) {
  TClassificationRecord rec = Mixture();
  rec.components[0].Source = 2;
  rec.components[0].StudyDossier.pnec[pnfw] = "0.96 mg/l";
  rec.components[1].Source = 2;
  rec.components[1].StudyDossier.pnec[pnfw] = "10.6 mg/l";
  rec.components[1].StudyDossier.dnel[dnwilc] = "1206 mg/m3";
  const json doc = Msds(rec, MixtureAnswers());
  // One component with a PNEC and no DNEL is enough for "1", even though the second component has
  // both. The counts are of components with such a limit: two have a PNEC, one a DNEL.
  EXPECT_EQ(doc["dpstatus"], "1");
  EXPECT_EQ(doc["pneccount"], 2);
  EXPECT_EQ(doc["dnelcount"], 1);
  const json pnec = json::parse(doc["pnec_list"].get<std::string>());
  ASSERT_EQ(pnec.size(), 2u);
  EXPECT_EQ(pnec[0][1], "Ethanol");
  ASSERT_EQ(pnec[0][2].size(), 9u);
  // Place 2 of a row holds the values (9 for PNEC, 18 for DNEL) and place 3 their units at the
  // same positions. The unit is worked out from the value shown, so the two must keep the same
  // order.
  EXPECT_EQ(pnec[0][3][0], QuantityUnitText(pnec[0][2][0].get<std::string>()));
  const json dnel = json::parse(doc["dnel_list"].get<std::string>());
  ASSERT_EQ(dnel.size(), 1u);
  EXPECT_EQ(dnel[0][1], "Aceton");
  EXPECT_EQ(dnel[0][2].size(), 18u);

  // Giving the first component a DNEL closes the only gap, and dpstatus turns empty on the next
  // build.
  rec.components[0].StudyDossier.dnel[dnwilc] = "950 mg/m3";
  EXPECT_EQ(Msds(rec, MixtureAnswers())["dpstatus"], "");
}

TEST_F(MsdsDocumentTest, StoredDossierGivesTheLimitsOnlyWhenItHasAny) {
  TClassificationRecord rec = Mixture();
  rec.components[0].Source = 0;
  rec.components[0].StudyDossier.pnec[pnfw] = "1 mg/l";  // received
  rec.components[0].Dossier.pnec[pnfw] = "2 mg/l";       // stored with the catalogue
  json pnec = json::parse(Msds(rec, MixtureAnswers())["pnec_list"].get<std::string>());
  // Only the digit is looked for, so the test does not depend on how the quantity is formatted:
  // '2' can come only from the stored dossier's value and '1' from the received one.
  EXPECT_NE(pnec[0][2][0].get<std::string>().find('2'), std::string::npos);
  // With the stored limit emptied, the received dossier is used again. The stored one wins only
  // while it has something to give.
  rec.components[0].Dossier.pnec[pnfw].clear();
  pnec = json::parse(Msds(rec, MixtureAnswers())["pnec_list"].get<std::string>());
  EXPECT_NE(pnec[0][2][0].get<std::string>().find('1'), std::string::npos);
}

// --- the item's kind ---

struct TSubstanceCase {
  // Kinds 1 and 3 carry the identity of the first component, ethanol's 64-17-5; kinds 0 and 2 give
  // "{}". The UFI code is passed on for kind 0 alone, and for the others the member is absent and
  // not empty.
  int substance;
  const char* identity;  // the "c" of the identity, nullptr: "{}"
  bool ufi;
};

TEST_F(MsdsDocumentTest, SubstanceIdentityAndUfiByTheItemsKind) {
  const TSubstanceCase cases[] = {
      {0, nullptr, true}, {1, "64-17-5", false}, {2, nullptr, false}, {3, "64-17-5", false}};
  for (const TSubstanceCase& c : cases) {
    const json doc = MsdsOfItem({{"substance", c.substance}, {"uficode", "UFI: N1QV-R02J-F00G-4RR0"}});
    EXPECT_EQ(doc["form"], c.substance);
    EXPECT_EQ(doc.contains("uficode"), c.ufi) << c.substance;
    if (!c.identity) {
      EXPECT_EQ(doc["substance"], "{}") << c.substance;
      continue;
    }
    const json identity = json::parse(doc["substance"].get<std::string>());
    EXPECT_EQ(identity["typ"], 1);
    EXPECT_EQ(identity["c"], c.identity);
  }
  TClassificationRecord none = Mixture();
  none.item["substance"] = 1;
  // A substance without any component has nothing to take the identity from and must still give an
  // empty object.
  none.classitems.clear();
  none.components.clear();
  EXPECT_EQ(Msds(none, MixtureAnswers())["substance"], "{}");
}

// --- transport ---

TEST_F(MsdsDocumentTest, AirTransportNotApplicableButValidKeepsOnlyItsNumberAndName) {
  // the answer's transport record: road applies, air is listed but not applicable
  json adr = {
      {"id", "30001"}, {"un", "1993"}, {"t", "FLAMMABLE LIQUID, N.O.S."},
      {"a_c", "3"},    {"cmr", 0},     {"iata", {{"t", "Flammable liquid, n.o.s."}, {"pkg", "Y344"}, {"cmr", 1}}}};
  TClassificationRecord rec = Mixture();
  rec.adrresult = adr.dump();
  const json doc = Msds(rec, MixtureAnswers());
  // The flag is written only for a mode that does not apply. For one that does, or is not listed,
  // the member is missing, which is why the next two lines test for presence and not for a value.
  EXPECT_EQ(doc["fbdiata"], "1");
  EXPECT_FALSE(doc.contains("fbdadr"));
  EXPECT_FALSE(doc.contains("fbdimdg"));
  const json out = json::parse(doc["adr"].get<std::string>());
  EXPECT_EQ(out["UN"], "1993");
  // The "iata" part has no number of its own, so the 1993 comes from the record's "un". Its
  // packing "Y344" is dropped because the part is marked by "cmr" 1.
  EXPECT_EQ(out["iata"]["un"], "1993");
  EXPECT_EQ(out["iata"]["text"], "Flammable liquid, n.o.s.");
  EXPECT_EQ(out["iata"]["pkg"], "");
  EXPECT_EQ(out["iata"]["valid"], false);

  // road not applicable: the number and name stay, the rest goes
  adr["cmr"] = 1;
  rec.adrresult = adr.dump();
  const json road = Msds(rec, MixtureAnswers());
  EXPECT_EQ(road["fbdadr"], "1");
  const json roadOut = json::parse(road["adr"].get<std::string>());
  EXPECT_EQ(roadOut["UN"], "1993");
  EXPECT_EQ(roadOut["ADRName"], "FLAMMABLE LIQUID, N.O.S.");
  EXPECT_EQ(roadOut["ADRClass"], "");
  // no transport text at all
  rec.adrresult.clear();
  const json empty = Msds(rec, MixtureAnswers());
  // Even without a transport record the "adr" member is a full document with empty values, so a
  // reader can parse it without asking first.
  EXPECT_EQ(json::parse(empty["adr"].get<std::string>())["UN"], "");
  EXPECT_EQ(empty["adrimage"], json::array());
}

// --- lists and texts ---

TEST_F(MsdsDocumentTest, CatalogueListsAndTheMajorAccidentList) {
  // The limits of the row appear behind the name as "A50 / B500". Ethanol's row has 0 for both and
  // leaves it out of the list, while potassium nitrate has no row and is still listed, by name
  // only.
  Put(ldAccident, 3840090, {{"v1", "67-64-1"}, {"l", 50}, {"l2", 500}});
  Put(ldAccident, 3840091, {{"v1", "64-17-5"}, {"l", 0}, {"l2", 0}});
  TClassificationRecord rec = Mixture();
  rec.classitems.push_back(Item(3, "Citral", 0.05, "5392-40-5"));
  // A composition row and its component are pushed together, since the two lists are matched by
  // position.
  rec.components.push_back(Component(3, 0.05, 0.05));
  rec.classitems.push_back(Item(5, "Dusičnan draselný", 5, "7757-79-1"));
  rec.components.push_back(Component(5, 5, 5));
  const json doc = Msds(rec, MixtureAnswers());
  EXPECT_EQ(doc["item_svhc"], "Aceton");  // citral lies below 0.1 %
  EXPECT_EQ(doc["item_14"], "Aceton");
  EXPECT_EQ(doc["item_exp"], "Ethanol");
  EXPECT_EQ(doc["item_pbt"], "");
  EXPECT_EQ(doc["item_seveso"], "Aceton (A50 / B500), Dusičnan draselný");
}

TEST_F(MsdsDocumentTest, TemplateTextsWithLineBreaksAndSectionBlanks) {
  Put(ldMSDSTemplateData, 3840070,
      {{"value",
        {{"f12UP", "Čisticí prostředek"},
         {"f71", "Zamezte kontaktu. ; Nejezte."},
         {"f16PS1", "Údaje."},
         {"f16PS2", ""},
         {"f16PS3", nullptr},
         {"f16DI1", ""}}}});
  Put(ldMSDSTemplateData, 3840071, {{"value", "not a document"}});
  const json doc = MsdsOfItem({{"idLatky", "Roztok"}}, {MakeResult(8, "msdstemplate", "[3840070]")});
  const json t = json::parse(doc["template"].get<std::string>());
  EXPECT_EQ(t["f71"], "Zamezte kontaktu.<br>Nejezte.");
  // The item's own name replaces the template's f12UP. In the line above, " ; " becomes a line
  // break and takes the blanks around it along.
  EXPECT_EQ(t["f12UP"], "Roztok");
  // The f16PS group has one text, so its empty, null and missing members are filled with a single
  // blank. The f16DI group has none and gets neither blanks nor new members.
  EXPECT_EQ(t["f16PS2"], " ");
  EXPECT_EQ(t["f16PS3"], " ");
  EXPECT_EQ(t["f16PS5"], " ");
  EXPECT_EQ(t["f16DI1"], "");  // no text among them: left alone
  EXPECT_FALSE(t.contains("f16DI2"));
  // Three ways to have no template end alike: a row whose value is not a document, an id without a
  // row, and no answer.
  EXPECT_EQ(Msds(With({MakeResult(8, "msdstemplate", "[3840071]")}))["template"], "{}");
  EXPECT_EQ(Msds(With({MakeResult(8, "msdstemplate", "[5]")}))["template"], "{}");
  EXPECT_EQ(Msds(MixtureAnswers())["template"], "{}");
}

TEST_F(MsdsDocumentTest, InformationServicesAndContactsAsTexts) {
  Put(ldTIS, 3840030, {{"t", "Toxikologické informační středisko, Praha"}});
  Put(ldPCNContact, 3840040,
      {{"n", "Vzorek s.r.o."},
       {"street", "Lipová 12"},
       {"psc", "602 00"},
       {"city", "Brno"},
       {"title", "Ing."},
       {"name", "Jana"},
       {"sur", "Nováková"},
       {"tel", "+420 541 000 111"},
       {"mail", "sds@vzorek.cz"}});
  Put(ldPCNContact, 3840041,
      {{"n", "Sample \"Q\" Ltd."},
       {"street", "Quay"},
       {"city", ""},
       {"name", "John"},
       {"sur", "O'Brien"},
       {"tel", "+353 1"}});
  // The ids come in two notations, an array text in "edt" and a list with semicolons in "edt2".
  // The services go first, then the contacts in the answered order, so 3840041 stands before
  // 3840040.
  const json doc = Msds(With({MakeResult(8, "msdstis", R"({"edt":"[3840030]","edt2":"3840041;3840040","lng":"CZ"})")}));
  const json list = json::parse(doc["tis_list"].get<std::string>());
  EXPECT_EQ(list, json::array({"Toxikologické informační středisko, Praha", "John O'Brien, +353 1",
                               "Vzorek s.r.o. Lipová 12 602 00 Brno, Ing. Jana Nováková, +420 541 000 111, "
                               "sds@vzorek.cz"}));
  EXPECT_EQ(Msds(MixtureAnswers())["tis_list"], "[]");
}

TEST_F(MsdsDocumentTest, StorageDatesLimitsAndSummary) {
  Put(ldStorageClass, 3840050, {{"class", "3"}, {"t", "Hořlavé kapaliny"}}, "CZ");
  Put(ldCommonTranslate, 3840060, {{"n", "MSDSCLASS"}, {"t", {"Neklasifikováno", "Klasifikováno"}}}, "CZ", "MSDSCLASS");
  Put(ldBioLimit, 3840100, {{"l", "Methanol"}, {"cas", "67-56-1"}, {"n", "moč"}, {"v", "30 mg/l"}}, "CZ");
  Put(ldBioLimit, 3840101, {{"l", "Aceton"}, {"cas", "67-64-1"}, {"n", "moč"}, {"v", ""}}, "CZ");
  Put(ldInfo, 3840001, {{"n", "table11"}, {"v", {"Hořlavost: H225 H226", "Žíravost: H314"}}}, "A", "table11");
  TClassificationRecord rec = Mixture();
  rec.item["sklt"] = "[3840050]";
  rec.item["tmin"] = " 5 ";
  rec.item["tmax"] = "25";
  // The limit 3840101 has an empty value and is dropped, which leaves only methanol in
  // biolimit_list.
  rec.item["BioLimit"] = json::array({3840101, 3840100});
  // H225 stands in both components but only once in h16_list, which is sorted and has no
  // duplicates; cl16_list is sorted too.
  rec.classitems[0].h = {"H319", "H225"};
  rec.classitems[1].h = {"H225", "H336"};
  rec.classitems[0].cl = {"Flam. Liq. 2", "Eye Irrit. 2"};
  rec.pelnpk.pel.push_back({10001, "Ethanol", "", "64-17-5", "1000"});
  const json doc = Msds(rec, With({MakeResult(8, "msdsclass", "[1]"), MakeResult(8, "msdsrev", R"({"edt":"3"})"),
                                   MakeResult(8, "msdsdate", R"(["1.12.2026","15.12.2026"])")}));
  EXPECT_EQ(doc["sklt"], "3, Hořlavé kapaliny");
  // The blanks around the stored " 5 " are trimmed before the text is put together.
  EXPECT_EQ(doc["skltemp"], "min. 5 ; max. 25");
  // The answer "[1]" is an index from 0 into the row's two texts, so it picks the second. The
  // "[7]" further down lies beyond them and gives an empty text.
  EXPECT_EQ(doc["msdsclass"], "Klasifikováno");
  EXPECT_EQ(doc["msdsrev"], "3");
  EXPECT_EQ(doc["msdsname"], "Čistič \"E60\"");
  // The first date of the answer is the sheet's and the second the issue date; the day is padded
  // to two digits.
  EXPECT_EQ(doc["msdsdate"], "01.12.2026");
  EXPECT_EQ(doc["issuedate"], "15.12.2026");
  EXPECT_EQ(doc["h16_list"], R"(["H225","H319","H336"])");
  EXPECT_EQ(doc["cl16_list"], R"(["Eye Irrit. 2","Flam. Liq. 2"])");
  EXPECT_EQ(doc["def41"], 1);
  EXPECT_EQ(json::parse(doc["biolimit_list"].get<std::string>()),
            json::array({json::array({"Methanol", "67-56-1", "moč", "30 mg/l"})}));
  const json npk = json::parse(doc["npk_list"].get<std::string>());
  ASSERT_EQ(npk.size(), 1u);
  EXPECT_EQ(npk[0][1], "64-17-5");
  EXPECT_EQ(doc["npkeu_list"], "[]");
  // One entry per line of table11, in its order. A line whose codes match nothing keeps its place
  // as an empty text, so the positions still agree with the table.
  EXPECT_EQ(doc["study11sum"], R"(["Vysoce hořlavá kapalina a páry.",""])");

  // one date only, a class out of range, no revision
  const json other = Msds(With({MakeResult(8, "msdsclass", "[7]"), MakeResult(8, "msdsdate", R"(["1.12.2026"])")}));
  EXPECT_EQ(other["msdsdate"], "01.12.2026");
  EXPECT_EQ(other["issuedate"], "");
  EXPECT_EQ(other["msdsclass"], "");
  // Without an answer the revision is "1", whereas msdsdate is left out of the document
  // altogether.
  EXPECT_EQ(other["msdsrev"], "1");
  EXPECT_FALSE(Msds(MixtureAnswers()).contains("msdsdate"));
}

TEST_F(MsdsDocumentTest, ProgressOfTheSheet) {
  ProgressSink sink;
  TClassificationRecord rec = Mixture();
  BuildMsdsData(rec, MixtureAnswers(), sink.target, "CZ", Options());
  // The whole sequence is compared, so adding, dropping or moving a progress step in the build has
  // to be followed here.
  EXPECT_EQ(sink.steps,
            (std::vector<std::pair<int, int>>{{0, 5}, {1, 10}, {1, 15}, {1, 20}, {1, 30}, {1, 40}, {1, 50}, {2, 100}}));
}

TEST_F(MsdsDocumentTest, BadAnswersAndRowsGiveEmptyValues) {
  Put(ldInfo, 3840001, {{"n", "table11"}, {"v", "not a list"}}, "A", "table11");
  // These answers are used without the mixture's own. The first set is empty, the others have
  // texts that do not parse or parse to the wrong type; the build must neither throw nor leave a
  // member out.
  const std::vector<TWizardResults> answers = {
      {},
      {MakeResult(8, "msdssupplier", "[x]"), MakeResult(8, "msdstis", "[]"), MakeResult(8, "msdsdate", "5"),
       MakeResult(8, "msdstemplate", "{}"), MakeResult(8, "msdsclass", "\"a\"")},
      {MakeResult(8, "msdstis", R"({"edt":5,"edt2":[[1]]})"), MakeResult(8, "msdsdate", "[]"),
       MakeResult(8, "msdsrev", "[1]")},
  };
  for (size_t k = 0; k < answers.size(); ++k) {
    TClassificationRecord rec = Mixture();
    rec.item["wastet"] = json::array({"x", nullptr});
    rec.item["lzv"] = 5;
    const json doc = Msds(rec, answers[k]);
    EXPECT_EQ(doc["template"], "{}") << k;
    EXPECT_EQ(doc["tis_list"], "[]") << k;
    EXPECT_EQ(doc["msdsclass"], "") << k;
    EXPECT_EQ(doc["study11sum"], "[]") << k;
    EXPECT_EQ(doc["wastet"], "") << k;
  }
  // more returned components than composition rows: the tables of the ones without a row stay empty
  TClassificationRecord rec = Mixture();
  rec.components[0].Source = 2;
  rec.components[0].StudyDossier.pnec[pnfw] = "1 mg/l";
  // One composition row now has no component. The first component's PNEC is still counted, and
  // without a DNEL it still sets dpstatus.
  rec.components.pop_back();
  const json doc = Msds(rec, MixtureAnswers());
  EXPECT_EQ(doc["pneccount"], 1);
  EXPECT_EQ(doc["dpstatus"], "1");
}

// --- helpers ---

TEST_F(MsdsDocumentTest, SectionHelpers) {
  // The word "null" is cut out and the ends trimmed, but the two blanks that stood around it
  // remain.
  EXPECT_EQ(DocValueText(json(" a null b ")), "a  b");
  EXPECT_EQ(DocValueText(json(nullptr)), "");
  EXPECT_EQ(DocValueText(json::array({nullptr})), "[]");
  EXPECT_EQ(DocValueText(json(12)), "12");
  EXPECT_TRUE(ContainsEither("LD50 oral", "LD50", "LD 50"));
  EXPECT_TRUE(ContainsEither("LD 50 oral", "LD50", "LD 50"));
  // An empty second spelling must not match, although a plain search for an empty text would
  // succeed at position 0.
  EXPECT_FALSE(ContainsEither("LC50", "LD50", ""));
  // The number is the last index looked at, inclusive: 1 stops before the "x" and 2 reaches it. An
  // index past the end, as for the empty list, is allowed.
  EXPECT_TRUE(AllTextsEmpty({"", "", "x"}, 1));
  EXPECT_FALSE(AllTextsEmpty({"", "", "x"}, 2));
  EXPECT_TRUE(AllTextsEmpty({}, 5));
  EXPECT_EQ(QuantityUnitText("0.5 mg/l"), "mg/l");
  EXPECT_EQ(QuantityUnitText("< 1,2 mg/m3"), "mg/m3");
  EXPECT_EQ(QuantityUnitText("mg/l"), "");
  EXPECT_EQ(QuantityUnitText(""), "");
  EXPECT_EQ(MeasureNames().size(), 17u);
  EXPECT_EQ(MeasureNames()[13].Member, std::string("removenoael"));

  RawUTF8 seveso;
  AppendSevesoText("6484-52-2", "Dusičnan amonný", seveso);
  AppendSevesoText("  ", "Nic", seveso);
  // A blank number and one that is unknown add nothing, not even a separator. The first substance
  // is listed without a row in the table.
  AppendSevesoText("1-1-1", "Bez řádku", seveso);
  EXPECT_EQ(seveso, "Dusičnan amonný");

  // The group with "text" has its gaps filled. In the other, a null and the text "null" both count
  // as no text, so it is left as it is.
  json sections = {{"f16PS4", "text"}, {"f16DI1", nullptr}, {"f16DI2", "null"}};
  FillSectionBlanks(sections);
  EXPECT_EQ(sections["f16PS1"], " ");
  EXPECT_EQ(sections["f16PS4"], "text");
  EXPECT_EQ(sections["f16DI1"], nullptr);  // no text in the group
}

TEST_F(MsdsDocumentTest, WasteCodesByTheirDisplayText) {
  auto columns = std::make_shared<TColumnsInfo>(2);
  (*columns)[0].Key = "code";
  (*columns)[1].Key = "t";
  // The display text is made from the table's columns, so they are set before a row is read. The
  // codes may come as a number or as the text of an array; several are joined by a line break.
  OpenTable(*reg.all, ldWaste)->Columns = columns;
  Put(ldWaste, 3840095, {{"code", "070604"}, {"t", "Jiná organická rozpouštědla"}}, "CZ");
  Put(ldWaste, 3840096, {{"code", "150110"}, {"t", "Obaly se zbytky nebezpečných látek"}}, "CZ");
  const RawUTF8 one = WasteCodesText(json(3840095), "CZ", *Options().Text);
  EXPECT_NE(one.find("070604"), RawUTF8::npos) << one;
  const RawUTF8 two = WasteCodesText(json("[3840095,3840096]"), "CZ", *Options().Text);
  EXPECT_NE(two.find("<br>"), RawUTF8::npos) << two;
  EXPECT_NE(two.find("150110"), RawUTF8::npos) << two;
  EXPECT_EQ(WasteCodesText(json(""), "CZ", *Options().Text), "");
}

}  // namespace
}  // namespace ulvek::test
