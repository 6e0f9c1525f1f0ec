// The page documents of consignment notes: pages per output, labels, the
// note number drawn from the day counter, the cells of a line.

#include <gtest/gtest.h>

#include <QByteArray>

#include "data/store/QueryResult.h"
#include "data/text/TextUtils.h"
#include "hazard/TransportRecords.h"
#include "modules/transport/CMRDocument.h"
#include "server/TableRequests.h"
#include "tests/modules/CMRDocumentFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Undoes the Base64 of cells 4 (packaging texts) and 8 (transport record). A cell that is not a
// json string makes get throw, which fails the test.
std::string FromBase64(const json& cell) {
  return QByteArray::fromBase64(QByteArray::fromStdString(cell.get<std::string>())).toStdString();
}

class CMRDocumentTest : public CMRDocumentFixture {};

// Seven lines are the most a road page takes, so this is the last case without a page label.
TEST_F(CMRDocumentTest, SevenRoadLinesMakeOnePage) {
  PlainLines(7);
  const auto pages = Build(Header(true, false, false, false), Compute());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]["CMR"], 1);
  EXPECT_EQ(pages[0]["pagelabel"], "");
  EXPECT_EQ(pages[0]["CMRCount"], 1);
  EXPECT_EQ(PageLines(pages[0]).size(), 7u);
  EXPECT_EQ(pages[0]["No"], TodayBase() + 7);
  EXPECT_FALSE(pages[0].contains("doklad"));  // only non-ADR lines: no transport document
  // The stored value is the next free number: the note took 7 and left 8.
  EXPECT_EQ(StoredCounter(), 8);
}

TEST_F(CMRDocumentTest, EightRoadLinesMakeTwoLabelledPages) {
  PlainLines(8);
  const auto pages = Build(Header(true, false, false, false), Compute());
  ASSERT_EQ(pages.size(), 2u);
  // The label starts with a space because it is appended directly to a title; a single page has an
  // empty label and leaves no gap.
  EXPECT_EQ(pages[0]["pagelabel"], " (1/2)");
  EXPECT_EQ(pages[1]["pagelabel"], " (2/2)");
  EXPECT_EQ(PageLines(pages[0]).size(), 7u);
  EXPECT_EQ(PageLines(pages[1]).size(), 1u);
  // The overflow keeps the order of writing: P1 to P7 fill the first page and P8 opens the second.
  EXPECT_EQ(PageLines(pages[1])[0][0], "P8");
  const int64_t first = TodayBase() + 7;
  EXPECT_EQ(pages[0]["No"], first);
  EXPECT_EQ(pages[1]["No"], first);  // the report numbers the pages
  EXPECT_EQ(StoredCounter(), 9);     // N + 2: the next note goes on from there
}

TEST_F(CMRDocumentTest, TransportDocumentHoldsOnlyTheADRLines) {
  // The ADR lines are written first, so they have the lowest IDs and open the first road page. The
  // name prefix, A or P, tells the two sorts apart in the checks below.
  for (int i = 0; i < 5; ++i) Line("A" + std::to_string(i + 1), "30001", "2", 10, 1);
  PlainLines(15);
  const auto pages = Build(Header(true, true, false, false), Compute());
  // three road pages (20 lines, 7 a page) and one page of the transport document
  ASSERT_EQ(pages.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pages[size_t(i)]["CMR"], 1);
    EXPECT_EQ(pages[size_t(i)]["cmrdoklad"], 1);
    EXPECT_EQ(pages[size_t(i)]["pagelabel"], FormatText(" (%/3)", {i + 1}));
  }
  const json& document = pages[3];
  EXPECT_EQ(document["doklad"], 1);
  EXPECT_FALSE(document.contains("CMR"));
  EXPECT_EQ(document["cmrdoklad"], 1);
  EXPECT_EQ(document["pagelabel"], "");
  EXPECT_EQ(document["DokladCount"], 1);
  const json lines = PageLines(document);
  ASSERT_EQ(lines.size(), 5u);
  for (const json& line : lines) EXPECT_EQ(line[0].get<std::string>().front(), 'A');
  // the line's transport record, with the technical names it asks for
  const json adr = json::parse(FromBase64(lines[0][8]));
  EXPECT_EQ(adr["UN"], "1263");
  // Line A1 comes first both on the road page and in the transport document, so both cells must
  // hold the same record. The comparison is on the text, so key order and the lack of indentation
  // count too.
  EXPECT_EQ(FromBase64(PageLines(pages[0])[0][8]), adr.dump(-1, ' ', false));
  EXPECT_EQ(FromBase64(PageLines(pages[2]).back()[8]), "{}");  // a line without ADR
  // air and sea are not offered beside a line without ADR
  EXPECT_EQ(pages[0]["IATACount"], 0);
  EXPECT_EQ(pages[0]["IMDGCount"], 0);
}

TEST_F(CMRDocumentTest, NumberOnlyWithTheRoadOutput) {
  Line("A", "30001", "2", 10, 1);
  Line("B", "30002", "3", 20, 1);
  // One set of totals serves both builds below: the outputs wanted are in the header, not in r.
  const TUlimitRecord r = Compute();
  EXPECT_EQ(TCMRClass::CommonOutputs(r), CMROutputs({oCMR, oIMDG, oIATA}));
  const auto air = Build(Header(false, false, true, false), r);
  ASSERT_EQ(air.size(), 1u);
  EXPECT_EQ(air[0]["Iata"], 1);
  EXPECT_FALSE(air[0].contains("No"));
  EXPECT_FALSE(air[0].contains("cmrdoklad"));
  EXPECT_EQ(air[0]["iatapassenger"], 1);  // both have a passenger packing instruction
  EXPECT_EQ(StoredCounter(), 7);          // no number drawn
  const auto four = Build(Header(true, true, true, true), r);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_TRUE(four[0].contains("CMR"));
  EXPECT_TRUE(four[1].contains("doklad"));
  EXPECT_TRUE(four[2].contains("Iata"));
  EXPECT_FALSE(four[2].contains("doklad"));
  EXPECT_TRUE(four[3].contains("Imdg"));
  EXPECT_FALSE(four[3].contains("Iata"));
  // Once the road output is among those wanted, all four pages carry the same note number, the air
  // and sea pages included. It is still 7, as the air-only build before it drew none.
  for (const json& page : four) EXPECT_EQ(page["No"], TodayBase() + 7);
  EXPECT_EQ(four[0]["supl"], GetPartyData("[3870470]", ldDistributor));
  // Without this check the comparison above would also pass if the lookup found no sender and both
  // sides were empty objects.
  EXPECT_NE(four[0]["supl"], "{}");
  EXPECT_EQ(four[0]["date"], "15.12.2026");
  // Header leaves the points unset, so the five cells stay empty; a test that wants them printed
  // fills CategoryPoints and Points before Build.
  EXPECT_EQ(four[0]["UL"], R"(["","","","",""])");
}

TEST_F(CMRDocumentTest, CellsOfALine) {
  // The quantity of 12.5 differs on purpose from 4 packages of 2.5, which make 10: cell 3 must
  // show the quantity as entered, not one worked out from the packages.
  Line("A", "30001", "2", 12.5, 1, {{"ammount", "4"}, {"adrpack", ""}});
  const auto pages = Build(Header(true, false, false, false), Compute());
  ASSERT_EQ(pages.size(), 1u);
  const json line = PageLines(pages[0])[0];
  // Cells are found by position, so a cell put in or taken out shifts the later ones. The
  // hand-made lines in CMRReportsTest have the same 14.
  ASSERT_EQ(line.size(), 14u);
  EXPECT_EQ(line[0], "A");
  EXPECT_EQ(line[1], "Výrobek A");
  EXPECT_EQ(line[2], "4");
  EXPECT_EQ(line[3], "12,5 l");
  // In order: one package, count and package, packaging name, bare size, and count and size
  // without the name. The name is empty because adrpack was cleared.
  EXPECT_EQ(FromBase64(line[4]), R"(["2,5 l","4 x 2,5 l","","2,5","4 x 2,5 l"])");
  EXPECT_EQ(line[5], "ST-A");
  EXPECT_EQ(line[6], "");        // a volume unit: no mass
  EXPECT_EQ(line[7], "0,0125");  // litres as cubic metres
  EXPECT_EQ(line[10], "0");
  EXPECT_EQ(line[11], "");
  EXPECT_EQ(line[13], "");
}

// Runs without the fixture, so the decimal comma expected here does not come from its SetUp.
TEST(CMRLineCellsTest, PackagingTexts) {
  const RawUTF8 text = PackagingJSON("4", "2.5", "", "kg", false);
  EXPECT_EQ(text, R"(["2,5 kg","4 x 2,5 kg","","2,5","4 x 2,5 kg"])");
  const QByteArray encoded = QByteArray::fromStdString(text).toBase64();
  EXPECT_EQ(QByteArray::fromBase64(encoded).toStdString(), R"(["2,5 kg","4 x 2,5 kg","","2,5","4 x 2,5 kg"])");
  // With no count the second text drops the "x" and shows the package alone, while the fifth keeps
  // the bare " x 1 l".
  EXPECT_EQ(PackagingJSON("", "1", "", "l", false), R"(["1 l","1 l","","1"," x 1 l"])");
  // A count of "0" is treated like an empty one in the second text but is printed in the fifth. A
  // size that is no number passes through unformatted, with its quote escaped for json.
  EXPECT_EQ(PackagingJSON("0", "2\"", "", "kg", false), R"(["2\" kg","2\" kg","","2\"","0 x 2\" kg"])");
}

// The English packaging text of the air and sea declarations comes from the
// central server: reference rows (below 2,000,000) from the reference
// schema, the company's own rows from its schema.
TEST_F(CMRDocumentTest, EnglishPackagingTextsForAirAndSea) {
  // Has to come before the first PackagingJSON call, as the English names are fetched from the
  // peer through these requests.
  ConnectTableRequests(*all);
  Open(ldLngTemp)->EnsureTable();  // the scratch table of rows read in another language
  const json own = {{"t", "Vlastní sud"}, {"lq", 0}, {"tank", 0}};
  // The peer holds row 2000007 in both languages, the local table only in Czech, so "Own drum" can
  // come only from the server.
  peer->PutRow("adr_packaging", "CUST1", 2000007, own, "CZ");
  peer->PutRow("adr_packaging", "CUST1", 2000007, {{"t", "Own drum"}, {"lq", 0}, {"tank", 0}}, "EN");
  state->Database()->Execute("insert into " + Open(ldAdrPackaging)->TableName +
                                 "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
                             {int64_t(2000007), std::string("CZ"), own.dump()});
  struct Case {
    const char* Pack;
    bool AirOrSea;
    const char* Texts;
  };
  // The packaging id is accepted bare or in square brackets. For air or sea only the second text
  // turns English, with a decimal point; the other four stay Czech with a comma.
  const Case cases[] = {
      {"1882453", true, R"(["Sud ocelový ; 2,5 kg","4 x Steel drum ; 2.5 kg","Sud ocelový","2,5","4 x 2,5 kg"])"},
      {"[2000007]", true, R"(["Vlastní sud ; 2,5 kg","4 x Own drum ; 2.5 kg","Vlastní sud","2,5","4 x 2,5 kg"])"},
      // road only: the local text twice
      {"1882453", false, R"(["Sud ocelový ; 2,5 kg","4 x Sud ocelový ; 2,5 kg","Sud ocelový","2,5","4 x 2,5 kg"])"},
      // a row that does not exist: no packaging text
      {"1882999", true, R"(["2,5 kg","4 x 2,5 kg","","2,5","4 x 2,5 kg"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pack);
    EXPECT_EQ(PackagingJSON("4", "2.5", c.Pack, "kg", c.AirOrSea), c.Texts);
  }
}

TEST(CMRLineCellsTest, SpecialProvisionsAndForbiddenAir) {
  TADRInfo info;
  // Spaces around the entries are deliberate: 640C must be found and returned trimmed. UN 3528 and
  // 3530 give 363 whatever the list says, and 640C shows only for asTank.
  info.z_u = "601; 640C ;375";
  EXPECT_EQ(SpecialProvisionText("3528", asRegulated, info), "363");
  EXPECT_EQ(SpecialProvisionText(" 3530", asTank, info), "363");
  EXPECT_EQ(SpecialProvisionText("1263", asTank, info), "640C");
  EXPECT_EQ(SpecialProvisionText("1263", asRegulated, info), "");
  info.iata.pkg = "Forbidden";
  info.iata.qtyltd = "Y344";
  // "Forbidden" in pkg counts for either flag, even with a value in qtyltd. In cargo it counts
  // only when the flag is false; it is recognised in any case and with a leading space, and
  // returned unchanged.
  EXPECT_EQ(IATAForbiddenText(false, info), "Forbidden");
  EXPECT_EQ(IATAForbiddenText(true, info), "Forbidden");
  info.iata.pkg = "353";
  info.iata.cargo = " FORBIDDEN";
  EXPECT_EQ(IATAForbiddenText(false, info), " FORBIDDEN");
  EXPECT_EQ(IATAForbiddenText(true, info), "");
}

TEST(CMRLineCellsTest, NumbersAndPageCounts) {
  EXPECT_EQ(CMRNumberBase(QDate(2026, 12, 15), QStringLiteral("0007")), 202612150007);
  // The counter text is padded to four digits: "12" becomes 0012 behind 20270102.
  EXPECT_EQ(CMRNumberBase(QDate(2027, 1, 2), QStringLiteral("12")), 202701020012);
  struct Case {
    TCMROutput Output;
    int Lines, Pages;
  };
  // The limits per page are 7 road, 9 air, 10 sea and 19 transport document lines, with the rest
  // rounded up: 21 sea lines need 3 pages. No lines need no page.
  const Case cases[] = {{oCMR, 7, 1},   {oCMR, 8, 2},   {oCMR, 0, 0},     {oIATA, 9, 1},   {oIATA, 10, 2},
                        {oIMDG, 10, 1}, {oIMDG, 21, 3}, {oDoklad, 19, 1}, {oDoklad, 20, 2}};
  for (const Case& c : cases) EXPECT_EQ(OutputPageCount(c.Output, c.Lines), c.Pages) << int(c.Output) << " " << c.Lines;
  EXPECT_EQ(FlashPointText("21"), "21");
  // A range is no single flash point and gives an empty text.
  EXPECT_EQ(FlashPointText("55-65"), "");
  EXPECT_EQ(FlashPointText(""), "");
  const TFormatSettings cz = CzechFormatSettings();
  EXPECT_EQ(QuantityWithUnit(2.5, "kg", cz), "2,5 kg");
  EXPECT_EQ(QuantityWithUnit(3, "l", cz), "3 l");
  // An empty unit is taken as kilograms.
  EXPECT_EQ(QuantityWithUnit(3, "", cz), "3 kg");
  // The flag chooses between mass (false) and volume (true); a unit of the other sort gives an
  // empty text, so each quantity fills only one of the two cells.
  EXPECT_EQ(MassOrVolumeText(3, "kg", false, cz), "3");
  EXPECT_EQ(MassOrVolumeText(3, "kg", true, cz), "");
  EXPECT_EQ(MassOrVolumeText(3, "l", false, cz), "");
}

// Wanting all four outputs is not enough: without lines no page is made and the counter is left
// alone.
TEST_F(CMRDocumentTest, NoLinesNoDocument) {
  EXPECT_TRUE(Build(Header(true, true, true, true), Compute()).empty());
  EXPECT_EQ(StoredCounter(), 7);
}

}  // namespace
}  // namespace ulvek::test
