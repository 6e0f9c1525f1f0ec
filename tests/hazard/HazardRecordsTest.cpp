// Annex VI rows, stored and received dossiers, and transport records read
// from the reference tables.

#include "hazard/ADRRows.h"
#include "hazard/HazardRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "tests/hazard/CatalogueFixture.h"

namespace ulvek {
namespace {

using test::CatalogueFixture;
using json = nlohmann::ordered_json;

// Adds the class rows to the catalogue fixture. Records hold class numbers, and these rows supply
// the class texts and the order in which classes are sorted.
class HazardRecordsTest : public CatalogueFixture {
 protected:
  void SetUp() override {
    // The base comes first, because ClassRows writes into the catalogue that the base sets up.
    CatalogueFixture::SetUp();
    ClassRows();
  }
};

TEST_F(HazardRecordsTest, AnnexRowsAreCleanedAndOrderedByClass) {
  // The values are stored as text, some with blanks, quotes or no number at all, to show what
  // loading cleans. Class 2 is inserted first but has to come out second.
  Annex(1, {{"i", "601-001-00-4"},
            {"classno", "[2]"},
            {"h", "[\"H314\"]"},
            {"hlabel", " \"H314\" "},
            {"m", "10"},
            {"l_limit", "5"},
            {"h_limit", "abc"},
            {"scl", "1"},
            {"sclt", "C >= 5 %"},
            {"o", " lung "},
            {"orl", "100"},
            {"dust", "0.5"}});
  Annex(2, {{"i", "601-001-00-4"}, {"classno", "[3]"}, {"h", "H302"}, {"l_limit", "0"}, {"h_limit", "0"}});
  // A row with another index number, which must not turn up in the result.
  Annex(3, {{"i", "other"}, {"classno", "[1]"}, {"h", "H225"}});
  // Gives the organ text for the key "lung"; the key matches the row's " lung " after trimming.
  Insert(Open(ldAnnexOrgan), 1, {{"key", "lung"}, {"t", "lungs"}});

  TAnnexInfo info;
  LoadAnnexEntries(info, "601-001-00-4");
  ASSERT_TRUE(HasAnnexEntries(info));
  EXPECT_EQ(info.i, "601-001-00-4");
  EXPECT_EQ(info.classno, (TTexts{"3", "2"}));  // Acute Tox. before Skin Corr.
  EXPECT_EQ(info.h, (TTexts{"H302", "H314"}));
  EXPECT_EQ(info.hlabel[1], "H314");
  // All lists run parallel to classno, so index 1 below means the row that was inserted first. The
  // class 3 row has no factor and gets 0.
  EXPECT_EQ(info.m, (std::vector<int>{0, 10}));
  EXPECT_DOUBLE_EQ(info.l_limit[1], 5);
  EXPECT_DOUBLE_EQ(info.h_limit[1], 0);  // not a number
  EXPECT_EQ(info.scl, (std::vector<bool>{false, true}));
  EXPECT_EQ(info.sclt[1], "C >= 5 %");
  EXPECT_EQ(info.o[1], "lung");
  EXPECT_EQ(info.otext[1], "lungs");
  // In the toxicity estimates place 0 comes from "orl" and place 4 from "dust".
  EXPECT_DOUBLE_EQ(info.ate[1][0], 100);
  EXPECT_DOUBLE_EQ(info.ate[1][4], 0.5);
  // Level 0 writes classes without their statements. A factor of 0 is left out, while the limits
  // of a row with specific limits are written as loaded, including the 0 that came from "abc".
  EXPECT_EQ(AnnexInfoText(info, 0), "Acute Tox. 4, Skin Corr. 1A [M 10] [SCL 5 - 0]");

  // The record is still filled from the first load, so a blank or unknown index number has to
  // empty it.
  LoadAnnexEntries(info, "  ");
  EXPECT_FALSE(HasAnnexEntries(info));
  EXPECT_EQ(info.i, "");
  LoadAnnexEntries(info, "missing");
  EXPECT_FALSE(HasAnnexEntries(info));
  EXPECT_EQ(AnnexInfoSymbols(info), TTexts{});
}

TEST_F(HazardRecordsTest, DossierClassRows) {
  struct Case {
    const char* rows;
    TTexts cl;
    std::vector<double> low, high;
    std::vector<bool> scl;
  };
  // A row reads class, flag for specific limits, low, high. [3,1,5,20] gives class 3 with limits 5
  // to 20, and [12,0,0,0] gives class 12 with 0 to 100, since a high end of 0 becomes 100.
  const Case cases[] = {
      {"[[12,0,0,0],[3,1,5,20]]", {"12", "3"}, {0, 5}, {100, 20}, {false, true}},
      {"[[12,0,0]]", {}, {}, {}, {}},               // three items: dropped
      {"[12,0,0,0]", {"12"}, {0}, {100}, {false}},  // one row without the outer brackets
      {"[]", {}, {}, {}, {}},
      {"[1]", {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    TDossierInfo info;
    // Set beforehand to prove that parsing empties the whole record first.
    info.regno = "kept?";
    ParseDossierClasses(info, c.rows);
    EXPECT_EQ(info.regno, "");
    EXPECT_EQ(info.cl, c.cl);
    EXPECT_EQ(info.scllow, c.low);
    EXPECT_EQ(info.sclhigh, c.high);
    EXPECT_EQ(info.scl, c.scl);
    // The statements list gets one place for each class even though these rows bring no
    // statements, so one index can be used for both.
    EXPECT_EQ(info.h.size(), c.cl.size());
  }
}

TEST_F(HazardRecordsTest, StoredDossierByCatalogueIdOrRow) {
  // Row 4 belongs to catalogue id 9. The two numbers differ so that a mix-up of the two look-ups
  // would show.
  Info(4, {{"eccsid", 9},
           {"CL", json::array({json::array({3, 0, 0, 0})})},
           {"h", json::array({"H302"})},
           {"r", "01-2119"},
           {"State", 2},
           {"ph", "7"},
           {"orl", 500},
           {"pnfw", "1 mg/l"},
           {"dnwisc", "2 mg/m3"},
           {"rclass", json::array({"3"})},
           {"a", 8}});
  TDossierInfo info;
  // With neither a catalogue id nor a row id there is nothing to look up, and the result is false.
  EXPECT_FALSE(LoadDossierInfo(info, -1, -1));
  EXPECT_FALSE(LoadDossierInfo(info, 77));
  ASSERT_TRUE(LoadDossierInfo(info, 9));
  EXPECT_EQ(info.cl, TTexts{"3"});
  EXPECT_EQ(info.h, TTexts{"H302"});
  EXPECT_EQ(info.regno, "01-2119");
  EXPECT_EQ(info.state, 2);
  EXPECT_EQ(info.ph, "7");
  EXPECT_DOUBLE_EQ(info.ate[0], 500);
  EXPECT_EQ(info.pnec[0], "1 mg/l");
  EXPECT_EQ(info.dnel[1], "2 mg/m3");
  EXPECT_EQ(info.rclass, TTexts{"3"});
  EXPECT_EQ(info.a, 8);
  EXPECT_TRUE(DossierHasData(info));
  // The last argument adds the statements; the calls below leave it out and get the classes alone.
  EXPECT_EQ(DossierClassText(info, CzechFormatSettings(), true), "Acute Tox. 4, H302");
  // specific limits are written in the formats given
  info.scl = {true};
  info.scllow = {2.5};
  info.sclhigh = {12.5};
  EXPECT_EQ(DossierClassText(info, CzechFormatSettings()), "Acute Tox. 4 [SCL 2,5 - 12,5]");
  EXPECT_EQ(DossierClassText(info, EnglishFormatSettings()), "Acute Tox. 4 [SCL 2.5 - 12.5]");

  TDossierInfo byRow;
  // With -1 as the catalogue id the row id decides, and row 4 gives the same dossier.
  ASSERT_TRUE(LoadDossierInfo(byRow, -1, 4));
  EXPECT_EQ(byRow.regno, "01-2119");
}

TEST_F(HazardRecordsTest, ReceivedDossier) {
  // The dossier holds the colour as the id 6, and the text "white" comes from this row.
  Insert(Open(ldColors), 6, {{"t", "white"}});
  // The factor pair ["3","10"] names its class, so it lands at the place of class 3. The entry
  // ["2","5","100"] in "spl" adds class 2 with limits 5 to 100.
  const RawUTF8 dossier = R"([{"rid":42,"registration":"01-2","color":"6","ph":"5","p":"P210; P280","state":1,
    "classification_code":"[3]","h":"H302","classification_mfactor":[["3","10"]],"spl":[["2","5","100"]],
    "note":["B"],"url":"https://example.org/d","pnfw":"0.1"}])";
  const RawUTF8 study = R"([{"typ":"ate","name":"ATE","result":[["oral","300"],["dermal",""]]},
    {"typ":"dnelw","result":[["a","1"],["b",""],["c","3"]]},{"typ":"fish","name":"LC50","reliability":2},
    {"typ":"custom"},{"typ":"oral","reference_year":2001}])";
  TDossierInfo info;
  // The catalogue id is not in the received JSON and is handed in as the last argument.
  ParseDossierJSON(info, dossier, study, 9);
  EXPECT_EQ(info.eccsid, 9);
  EXPECT_EQ(info.rid, 42);
  EXPECT_EQ(info.regno, "01-2");
  EXPECT_EQ(info.color, "white");
  EXPECT_EQ(info.p, (TTexts{"P210", "P280"}));
  EXPECT_EQ(info.cl, (TTexts{"3", "2"}));  // "spl" adds the corrosivity row
  EXPECT_EQ(info.m[0], 10);
  EXPECT_EQ(info.scl, (std::vector<bool>{false, true}));
  EXPECT_DOUBLE_EQ(info.scllow[1], 5);
  EXPECT_EQ(info.note, TTexts{"B"});
  EXPECT_EQ(info.url, "https://example.org/d");
  EXPECT_EQ(info.pnec[0], "0.1");
  // All five studies are kept, including the "custom" one whose type is missing from studytypes.
  ASSERT_EQ(info.studies.size(), 5u);
  EXPECT_DOUBLE_EQ(info.ate[0], 300);
  // The dermal result is blank and is read as 0, not as an error.
  EXPECT_DOUBLE_EQ(info.ate[1], 0);
  EXPECT_EQ(info.dnel[3], "1");                          // dnwilc
  EXPECT_EQ(info.dnel[2], "3");                          // dnwslc
  EXPECT_EQ(info.dnel[7], "");                           // dnwila: blank value
  EXPECT_EQ(info.studytypes, (TTexts{"oral", "fish"}));  // table order, unknown types dropped
  EXPECT_EQ(info.studies[2].reliability, 2);
  // The row added from "spl" has to lengthen every parallel list, or an index into one would run
  // past the end of another.
  EXPECT_EQ(info.scl.size(), info.cl.size());

  TDossierInfo empty;
  // An empty dossier array still sets the catalogue id, but the studies handed in are not read.
  ParseDossierJSON(empty, "[]", study, 5);
  EXPECT_EQ(empty.eccsid, 5);
  EXPECT_TRUE(empty.studies.empty());
}

TEST(DossierLimitTextsTest, EmptyUntilWrittenAndCopiedWithTheDossier) {
  TDossierInfo dossier;
  // The untouched dossier is read through a const reference, so the checks themselves cannot write
  // to it.
  const TDossierInfo& shown = dossier;
  // The lists have one place for each key from the start, so an unwritten key can be read and
  // gives an empty text.
  EXPECT_EQ(shown.pnec.size(), PnecKeys.size());
  EXPECT_EQ(shown.dnel.size(), DnelKeys.size());
  EXPECT_EQ(shown.dnel[dnupla], "");
  EXPECT_TRUE(std::all_of(shown.pnec.begin(), shown.pnec.end(), [](const RawUTF8& t) { return t.empty(); }));
  EXPECT_FALSE(DossierHasData(dossier));

  dossier.pnec[pnair] = "1 mg/m3";
  dossier.pref[2] = "inhal";
  TDossierInfo copy = dossier;  // a copy keeps texts of its own
  copy.pnec[pnair] = "2 mg/m3";
  EXPECT_EQ(dossier.pnec[pnair], "1 mg/m3");
  EXPECT_EQ(copy.pref[2], "inhal");
  // pnair is the one PNEC text that was written, so true shows that the second index given is
  // included.
  EXPECT_TRUE(DossierHasPNEC(copy, pnfw, pnair));
  EXPECT_FALSE(DossierHasDNEL(copy, dnwssc, dnupla));

  TDossierInfo moved = std::move(copy);
  EXPECT_EQ(moved.pnec[pnair], "2 mg/m3");
  // Assigning and then clearing must leave "moved" unchanged, which the last line checks: each
  // dossier has its own texts.
  dossier = moved;
  EXPECT_EQ(dossier.pnec[pnair], "2 mg/m3");
  ClearDossierInfo(dossier);
  EXPECT_EQ(std::as_const(dossier).pnec[pnair], "");
  EXPECT_EQ(moved.pnec[pnair], "2 mg/m3");
}

TEST(SplitCodeListTest, Forms) {
  // Codes from an array are trimmed and empty ones dropped.
  EXPECT_EQ(SplitCodeList(R"(["H302"," H312",""])"), (TTexts{"H302", "H312"}));
  // Plain text may mix semicolons and commas as separators.
  EXPECT_EQ(SplitCodeList("H302; H312,H332"), (TTexts{"H302", "H312", "H332"}));
  EXPECT_EQ(SplitCodeList(""), TTexts{});
  EXPECT_EQ(SplitCodeList("[]"), TTexts{});
}

// --- transport ---

class TransportRecordTest : public HazardRecordsTest {
 protected:
  void SetUp() override {
    HazardRecordsTest::SetUp();
    // Road entry 12 has two danger labels and a tunnel code; entry 13 below is the class 9 entry
    // used for the environmental mark.
    Insert(Open(ldAdr), 12,
           {{"un", "1263"},
            {"a_c", "3"},
            {"lq1", "5 L"},
            {"lq2", ""},
            {"cbz", "3;8"},
            {"t", "PAINT"},
            {"tunel", "D/E"},
            {"ob_sk", "II"},
            {"chitem", "1"},
            {"cmr", "0"}});
    Insert(Open(ldAdr), 13, {{"un", "3082"}, {"a_c", "9"}, {"cbz", "9"}, {"t", "ENV"}});
    // Sea and air rows point to their road entry with a number in "adr". They leave out the UN
    // number, which the record then takes from the road row.
    Insert(Open(ldIMDG), 1, {{"adr", 12}, {"t", "PAINT (sea)"}, {"sh", "P"}, {"ems", "F-E"}});
    Insert(Open(ldIATA), 1, {{"adr", 12}, {"t", "Paint"}, {"cmr", "1"}});
    // The lists behind the environmental mark: statement H410 and UN number 3082.
    Insert(Open(ldInfo), 1, {{"n", "adrfish"}, {"h", json::array({"H410"})}, {"un", json::array({"3082"})}});
  }
};

TEST_F(TransportRecordTest, RecordFromTheTables) {
  TADRInfo info;
  GetADRInfo(info, "12");
  EXPECT_EQ(info.id, "12");
  EXPECT_EQ(info.UN, "1263");
  EXPECT_EQ(info.ADRName, "PAINT");
  // From "D/E" the part before the slash is kept.
  EXPECT_EQ(info.PLimitKat, "D");
  EXPECT_TRUE(info.joinItems);
  EXPECT_TRUE(info.iata.valid);
  EXPECT_EQ(info.iata.text, "Paint");
  // The air row has its own value, 1, and does not take over the 0 of the road row.
  EXPECT_EQ(info.iata.cmr, 1);
  EXPECT_EQ(info.iata.un, "1263");
  EXPECT_TRUE(info.imdg.valid);
  EXPECT_EQ(info.imdg.cbz, "3;8;P");  // a marine pollutant
  // The labels "3;8" are split into the first one and the rest.
  EXPECT_EQ(info.cbzmain, "3");
  EXPECT_EQ(info.cbzother, "8");
  EXPECT_TRUE(info.isFish);  // sea rules mark it whatever the quantity
  // An empty second limit still leaves its heading at the end of the line.
  EXPECT_EQ(FormatADRLine(info), "UN 1263, 3,LQ1 5 L, LQ2 ");
  EXPECT_EQ(GetADRImages(info, true), (TTexts{"ADR_3", "ADR_8", "ADR_ZP"}));

  // The record is used again after a successful look-up, so each code without an entry has to
  // empty it.
  for (const char* code : {"", "0", "[]", "99"}) {
    SCOPED_TRACE(code);
    GetADRInfo(info, code);
    EXPECT_EQ(info.UN, "");
    EXPECT_FALSE(info.isFish);
    EXPECT_EQ(FormatADRLine(info), "");
  }
}

// The consignment window reads all ADR entries of its lines at once; each
// record must be the one a lookup of its id alone gives.
TEST_F(TransportRecordTest, RecordFromRowsReadAtOnceIsTheSame) {
  // The id is stored as text here and must not match the number 13, so the record keeps no valid
  // air part.
  Insert(Open(ldIATA), 2, {{"adr", "13"}, {"t", "not matched: the id as text"}});
  Insert(Open(ldIMDG), 2, {{"adr", 12}, {"t", "a second sea row: the first one counts"}});
  Insert(Open(ldIMDG), 3, {{"adr", 13}, {"t", "ENV (sea)"}, {"sh", "-"}});
  // 99 and 0 have no entry but still get an empty record, which makes four, so a caller can use
  // at() for any id it asked for.
  const std::map<int64_t, TADRInfo> infos = ReadADRInfos({12, 13, 99, 0});
  ASSERT_EQ(infos.size(), 4u);
  for (const auto& [id, together] : infos) {
    SCOPED_TRACE(id);
    TADRInfo alone;
    GetADRInfo(alone, std::to_string(id));
    // Turns a record into one list of texts, so a single comparison covers it and a failure prints
    // it whole. A new field of the record has to be added here to be compared.
    auto fields = [](const TADRInfo& i) {
      return std::vector<RawUTF8>{i.id,        i.UN,          i.ADRName,      i.Note,         i.z_u,        i.ADRClass,
                                  i.KlasKod,   i.P_B,         i.ObSkupina,    i.lq1,          i.lq2,        i.cbz,
                                  i.cbzmain,   i.cbzother,    i.PLimitKat,    i.iata.text,    i.iata.un,    i.iata.cbz,
                                  i.imdg.text, i.imdg.cbz,    i.imdg.sh,      i.imdg.ems,     i.imdg.un,    std::to_string(i.cmr),
                                  std::to_string(i.iata.cmr), std::to_string(i.iata.valid),   std::to_string(i.imdg.valid),
                                  std::to_string(i.isFish),   std::to_string(i.joinItems)};
    };
    EXPECT_EQ(fields(together), fields(alone));
  }
  EXPECT_EQ(infos.at(12).imdg.text, "PAINT (sea)");
  EXPECT_TRUE(infos.at(12).isFish);
  EXPECT_FALSE(infos.at(13).iata.valid);
  EXPECT_EQ(infos.at(13).imdg.text, "ENV (sea)");
  EXPECT_EQ(infos.at(99).UN, "");
  EXPECT_TRUE(ReadADRInfos({}).empty());
}

TEST_F(TransportRecordTest, EnvironmentalMarkByQuantityAndLists) {
  struct Case {
    const char* code;
    const char* unit;
    double quantity;
    const char* h;
    bool fish;
  };
  // The quantity is compared in kilograms and has to be above 5: 6000 g are 6 kg and get the mark,
  // exactly 5 kg do not. Either a listed UN number or a listed statement is enough.
  const Case cases[] = {
      {"13", "kg", 10, "[]", true},          // class 9 with a listed UN number
      {"13", "kg", 5, "[\"H410\"]", false},  // 5 kg is not above 5
      {"13", "kg", 0, "[\"H410\"]", false},  // no quantity: no look-up
      {"13", "g", 6000, "[\"H410\"]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quantity);
    TADRInfo info;
    GetADRInfo(info, c.code, c.unit, c.quantity, c.h);
    EXPECT_EQ(info.isFish, c.fish);
    // The mark's image comes last in the list and has to be there exactly when the record is
    // marked. back() needs a list that is not empty.
    EXPECT_EQ(GetADRImages(info, false).back() == "ADR_ZP", c.fish);
  }
}

TEST_F(TransportRecordTest, ItemRowGivesCodeQuantityUnitAndStatements) {
  TBasicData* items = Open(ldMSDS);
  // H400 is not in the list, but UN 3082 is, and 20 kg are above the limit, so the item is marked.
  Insert(items, 1, {{"adr", "13"}, {"baleni", "20"}, {"jn", "kg"}, {"h", "[\"H400\"]"}});
  TADRInfo info;
  GetItemADRInfo(info, ldMSDS, 1);
  EXPECT_EQ(info.UN, "3082");
  EXPECT_TRUE(info.isFish);
  // There is no item 2, so the fields of item 1 must not stay in the record.
  GetItemADRInfo(info, ldMSDS, 2);
  EXPECT_EQ(info.UN, "");
  GetItemADRInfo(info, ldNone, 1);
  EXPECT_EQ(info.UN, "");
}

}  // namespace
}  // namespace ulvek
