// What the editors, reports and the classification read of Annex VI rows and
// dossiers: H codes spread over the classification rows, superseded Annex
// rows, P-code groups, acute-toxicity lines and the extra pictures.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "data/numbers/FormatSettings.h"
#include "data/store/ColumnsInfo.h"
#include "data/text/JsonUtils.h"
#include "hazard/HazardRecords.h"
#include "server/DataKeys.h"
#include "server/Pictograms.h"
#include "tests/support/Artefacts.h"
#include "tests/support/HazardRows.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;
using test::PutRow;

// Hazard rows (classes 1 Flam. Liq. 2, 4 Acute Tox. 3 with H301 and H311,
// 7 Skin Corr. 1B, 8 Aquatic Acute 1, ...) plus class 82 (STOT SE 3) with
// H371, H335 and H336.
class DossierDataTest : public test::HazardRowsFixture {
 protected:
  // The base fixture runs first because it fills the registry that PutRow writes through here.
  // Three codes share class 82, which lets the tests see what happens when one class owns several
  // codes.
  void SetUp() override {
    HazardRowsFixture::SetUp();
    PutRow(*reg.state, *reg.all, ldHGHS, 100, {{"h", "H371"}, {"class", 82}, {"ghstyp", "GHS08"}}, "A", "H371");
    PutRow(*reg.state, *reg.all, ldHGHS, 101, {{"h", "H335"}, {"class", 82}, {"ghstyp", "GHS07"}}, "A", "H335");
    PutRow(*reg.state, *reg.all, ldHGHS, 102, {{"h", "H336"}, {"class", 82}, {"ghstyp", "GHS07"}}, "A", "H336");
    // The row id 82 is the number the three hazard rows carry in their class field, so the class
    // text and its codes meet through it.
    PutRow(*reg.state, *reg.all, ldClass, 82, {{"cl", "STOT SE 3"}, {"t", "STOT SE 3"}}, "CZ", "STOT SE 3");
  }
};

// AssignDossierHCodes works in place on the record: it looks up the class of each code and
// rebuilds cl and h so that row i of one belongs to row i of the other.
TEST_F(DossierDataTest, HCodesAreSpreadOverTheClassificationRows) {
  struct Case {
    const char* name;
    TTexts cl, h;
    TTexts wantCl, wantH;
  };
  // Both lists are compared whole, so pairing and order count. In the first case H225 belongs to
  // class 1 and H314 to class 7, so the input rows 7, 1 come back as 1, 7 with their codes
  // alongside. In the case that adds a row, H400 belongs to class 8, which has no row yet; the new
  // row is expected ahead of row 1, so an added row is not placed by its class number.
  const Case cases[] = {
      {"each code to the row of its class, rows in class order",
       {"7", "1"},
       {"H314", "H225"},
       {"1", "7"},
       {"H225", "H314"}},
      {"a second row of one class takes the second code", {"4", "4"}, {"H301", "H311"}, {"4", "4"}, {"H301", "H311"}},
      {"two codes left on one row become their combined code", {"4"}, {"H301", "H311"}, {"4"}, {"H301/311"}},
      {"H335 and H336 get class-82 rows of their own",
       {"82"},
       {"H371", "H335", "H336"},
       {"82", "82", "82"},
       {"H371", "H335", "H336"}},
      {"a code of a class without a row adds the row; unknown codes are dropped",
       {"1"},
       {"H999", "H400", "H225"},
       {"8", "1"},
       {"H400", "H225"}},
      {"a row without a code takes its class's first code", {"7"}, {}, {"7"}, {"H314"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDossierInfo info;
    info.cl = c.cl;
    info.h = c.h;
    // M-factor, limits and the limit flag are columns parallel to cl. They start at the length of
    // cl because the call moves or extends them row by row.
    info.m.assign(c.cl.size(), 0);
    info.scllow.assign(c.cl.size(), 0);
    info.sclhigh.assign(c.cl.size(), 0);
    info.scl.assign(c.cl.size(), false);
    AssignDossierHCodes(info);
    EXPECT_EQ(info.cl, c.wantCl);
    EXPECT_EQ(info.h, c.wantH);
    // The row count can change: the class 82 case grows from one row to three. The parallel
    // columns must grow with it, or a later read by row index would run past their end.
    EXPECT_EQ(info.m.size(), info.cl.size());
    EXPECT_EQ(info.scl.size(), info.cl.size());
  }
}

// ParseDossierJSON must cope with text it can't use: it leaves out what it can't read, keeps what
// it can, and still returns parallel columns of equal length.
TEST_F(DossierDataTest, BadDossiersGiveEmptyOrPartialRecords) {
  struct Case {
    const char* name;
    const char* dossier;
    const char* study;
    TTexts cl;
    size_t studies;
    size_t results;  // of the first study
  };
  // The class code is accepted both bare and in brackets: "1" and "[1]" each give the single class
  // 1. A lone study object counts as a list of one, while a study list that is just a text gives
  // no studies.
  const Case cases[] = {
      {"not JSON", "{\"h\":", "[]", {}, 0, 0},
      {"no keys", "[{}]", R"([{"typ":"oral"}])", {}, 0, 0},
      {"one study object instead of an array",
       R"({"classification_code":"[1]"})",
       R"({"typ":"oral","result":[["LD50","5"]]})",
       {"1"},
       1,
       1},
      {"M-factors of unknown classes are ignored",
       R"({"classification_code":"1","classification_mfactor":[["7","10"]]})",
       "",
       {"1"},
       0,
       0},
      {"limits left empty", R"({"classification_code":"1","spl":[["1","",""]]})", "", {"1"}, 0, 0},
      // a single pair without its outer brackets still reads as one pair
      {"results that are not a list of pairs",
       R"({"classification_code":"1"})",
       R"([{"typ":"oral","result":["LD50",5]},{"typ":"fish","result":{"a":1}}])",
       {"1"},
       2,
       1},
      {"a study list that is no list", R"({"classification_code":"1"})", R"("x")", {"1"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDossierInfo info;
    // The last argument is the substance id. It has to arrive in eccsid even when the dossier text
    // can't be parsed at all.
    ParseDossierJSON(info, c.dossier, c.study, 3);
    EXPECT_EQ(info.eccsid, 3);
    EXPECT_EQ(info.cl, c.cl);
    EXPECT_EQ(info.m.size(), info.cl.size());
    EXPECT_EQ(info.scl.size(), info.cl.size());
    EXPECT_EQ(info.studies.size(), c.studies);
    // Several cases have no study, so the first one may be read only after this test. The results
    // column of the table says nothing for those cases.
    if (!info.studies.empty()) {
      EXPECT_EQ(info.studies[0].result.size(), c.results);
    }
  }
  // The table above checks only lengths. Here the values are read too: a limit entry with two
  // empty texts still marks its row as having a limit, and the upper limit becomes 0.
  TDossierInfo limits;
  ParseDossierJSON(limits, R"({"classification_code":"1","spl":[["1","",""]]})", "", 3);
  // A fatal check, because the next lines index the first element.
  ASSERT_EQ(limits.scl.size(), 1u);
  EXPECT_TRUE(limits.scl[0]);
  EXPECT_DOUBLE_EQ(limits.sclhigh[0], 0);
}

// The codes start on the wrong rows, H225 beside class 7 and H314 beside class 1, so the call has
// to pair the codes and sort the rows in one go.
TEST_F(DossierDataTest, LimitsAndMFactorsTravelWithTheirRowsWhenSorted) {
  TDossierInfo info;
  info.cl = {"7", "1"};
  info.h = {"H225", "H314"};
  // Only the class 7 row has an M-factor and limits. After sorting it is row 1, so the values 10,
  // 5 and 100 must be found at index 1; left at index 0 they would describe class 1.
  info.m = {10, 0};
  info.scllow = {5, 0};
  info.sclhigh = {100, 0};
  info.scl = {true, false};
  AssignDossierHCodes(info);
  ASSERT_EQ(info.cl, (TTexts{"1", "7"}));
  EXPECT_EQ(info.m, (std::vector<int>{0, 10}));
  EXPECT_EQ(info.scl, (std::vector<bool>{false, true}));
  EXPECT_DOUBLE_EQ(info.scllow[1], 5);
  // Each inner list reads class, M-factor, lower limit, upper limit. The limits are doubles and
  // keep a decimal, as in 5.0, while class and M-factor are written as whole numbers.
  EXPECT_EQ(DossierClassJSONFilled(info), "[[1,0,0.0,0.0],[7,10,5.0,100.0]]");
}

// The code texts keep the order of h, H301 before H225, but the symbols come out sorted: GHS02
// from H225 stands before GHS06 from H301. The class text is looked up by number, 1 giving Flam.
// Liq. 2 and 7 giving Skin Corr. 1B.
TEST_F(DossierDataTest, DossierTextsAndSymbols) {
  TDossierInfo info;
  info.cl = {"4", "1"};
  info.h = {"H301", "H225"};
  info.rclass = {"1", "7"};
  EXPECT_EQ(DossierHCodesText(info, true), R"(["H301","H225"])");
  EXPECT_EQ(DossierHCodesText(info, false), "H301, H225");
  EXPECT_EQ(DossierRClassText(info), "Flam. Liq. 2, Skin Corr. 1B");
  EXPECT_EQ(DossierSymbols(info), (TTexts{"GHS02", "GHS06"}));
  EXPECT_EQ(DossierSymbols(TDossierInfo{}), TTexts{});
}

// Rows 0 and 1 are both class 7 with H314, and only row 1 has a limit, so row 0 goes. Classes 4
// and 6 have no limit row and keep theirs, although their flag is false too.
TEST(AnnexRowsTest, RowsWithoutLimitOfAClassWithALimitRowAreSuperseded) {
  TAnnexInfo info;
  info.classno = {"7", "7", "4", "6"};
  info.h = {"H314", "H314", "H301", "H315"};
  // The chained assignment gives six text columns four blanks each. Removal takes the same index
  // out of the parallel columns, so they need one entry per row.
  info.hlabel = info.haddon = info.sclt = info.o = info.otext = info.note = {"", "", "", ""};
  info.m = {0, 0, 1, 0};
  info.l_limit = {0, 5, 0, 0};
  info.h_limit = {0, 100, 0, 0};
  info.ate = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {100, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
  info.scl = {false, true, false, false};
  RemoveSupersededAnnexRows(info);
  EXPECT_EQ(info.classno, (TTexts{"7", "4", "6"}));
  EXPECT_EQ(info.scl, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(info.l_limit, (std::vector<double>{5, 0, 0}));
  // With row 0 gone the class 4 row moves from index 2 to 1, and its oral value of 100 must move
  // with it.
  ASSERT_EQ(info.ate.size(), 3u);
  EXPECT_DOUBLE_EQ(info.ate[1][0], 100);
  EXPECT_EQ(info.note.size(), 3u);
  EXPECT_EQ(AnnexClassJSON(info), "[[7,0,5,100], [4,1,0,0], [6,0,0,0]]");
  EXPECT_EQ(AnnexHCodesText(info, true), R"(["H314","H301","H315"])");
  EXPECT_EQ(AnnexHCodesText(info, false), "H314, H301, H315");
  // The second argument is a row index. Row 1 holds H301 with an oral value, row 0 has only zeros
  // and gives no text, and index 7 is past the three rows and gives no text either.
  EXPECT_EQ(AnnexATEText(info, 1, EnglishFormatSettings()), "<b>ATE oral&nbsp;&nbsp;&nbsp;&nbsp; 100 mg/kg</b>");
  EXPECT_EQ(AnnexATEText(info, 0, EnglishFormatSettings()), "");
  EXPECT_EQ(AnnexATEText(info, 7, EnglishFormatSettings()), "");
}

// A repeated class is not enough for removal: two class 7 rows stay as long as neither has a
// limit.
TEST(AnnexRowsTest, NothingIsRemovedWithoutALimitRow) {
  TAnnexInfo info;
  info.classno = {"7", "7"};
  info.scl = {false, false};
  info.ate = {{}, {}};
  RemoveSupersededAnnexRows(info);
  EXPECT_EQ(info.classno.size(), 2u);
}

TEST(DossierCodesTest, PCodesAreGroupedByHundreds) {
  struct Case {
    TTexts p;
    TTexts groups;
  };
  // The hundreds digit decides the group, and groups come in rising order even if P501 is listed
  // before P210. Inside a group the codes keep their input order, so P280 joins P210 and P233
  // although it is listed last. A combined code such as P301+P310 stays one entry, filed under its
  // first part. The 1xx codes, P999 and X fall in no group and are dropped.
  const Case cases[] = {
      {{"P101", "P501", "P210", "P301+P310"}, {"P210", "P301+P310", "P501"}},
      {{"P210", "P233", "P301+P310", "P405", "P280"}, {"P210, P233, P280", "P301+P310", "P405"}},
      {{"P101", "P102", "P999", "X"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    TDossierInfo info;
    info.p = c.p;
    EXPECT_EQ(GroupPCodes(info), c.groups) << JoinRawUTF8Array(c.p, " ");
  }
}

TEST(DossierCodesTest, AcuteToxicityLinesForTheCodesThatAskForThem) {
  TDossierInfo info;
  // The five places stand for oral, dermal, gas, vapour and dust. The gas value is 0 on purpose,
  // and the halves show the decimal comma of the Czech format, 1100.5 printing as 1100,5.
  info.ate = {300, 1100.5, 0, 10, 1.5};
  const RawUTF8 oral = "<b>ATE oral&nbsp;&nbsp;&nbsp;&nbsp; 300 mg/kg</b>";
  const RawUTF8 dermal = "<b>ATE dermal&nbsp;1100,5 mg/kg</b>";
  const RawUTF8 vapour = "<b>ATE inhal(v)&nbsp;&nbsp;10 mg/L</b>";
  const RawUTF8 dust = "<b>ATE inhal(d)&nbsp;&nbsp;1,5 mg/L</b>";
  struct Case {
    const char* codes;
    RawUTF8 lines;
  };
  // The codes may come as a plain text, a list with semicolons or a JSON array. An inhalation code
  // asks for gas, vapour and dust together, so H332 gives two lines here, one for each value that
  // isn't 0.
  const Case cases[] = {
      {"H301", oral},
      {"H301/311", oral + "<br>" + dermal},  // a combined code is expanded
      {"H332", vapour + "<br>" + dust},      // gas is 0: no line
      {"H302; H302", oral + "<br>" + oral},  // one line per matching code
      {R"(["H225","H315"])", ""},            // no acute-toxicity code
      {"H330", vapour + "<br>" + dust},
  };
  for (const Case& c : cases) EXPECT_EQ(ATETextsForHCodes(info, c.codes, CzechFormatSettings()), c.lines) << c.codes;
  // Codes that ask for a line get none when the dossier has no value, so the result is empty and
  // not a row of zeros.
  info.ate = {};
  EXPECT_EQ(ATETextsForHCodes(info, "H301/311/331", CzechFormatSettings()), "");
}

// These positions are used as plain numbers elsewhere; the grid tests ask for fish studies with
// 10. Reordering the table would silently change what those numbers mean. An unknown type gives
// -1.
TEST(DossierCodesTest, ConstantTablesHoldTheRoutesAndGroups) {
  EXPECT_EQ(StudyTypeIndex("Toxic reproduction"), 9);
  EXPECT_EQ(StudyTypeIndex("fish"), 10);
  EXPECT_EQ(StudyTypeIndex("log Kow"), 17);
  EXPECT_EQ(StudyTypeIndex("ate"), -1);
  // The entries are C strings, so they are wrapped in a string_view to compare text and not
  // pointers.
  for (const auto& route : AcuteToxRouteCodes)
    for (const char* code : route) EXPECT_EQ(std::string_view(code).substr(0, 2), "H3");
  EXPECT_STREQ(AcuteToxRouteCodes[2][0], "H330");
  EXPECT_STREQ(HazardGroups.back().Picture, "PCPBT");
}

TEST(DossierCodesTest, ExtraPicturesOfCmrSensitiserAndPbtCodes) {
  struct Case {
    TTexts h;
    std::vector<TNamedPicture> pictures;
  };
  // Pictures follow the first code that asks for them, not a fixed order. H350i and H350 both mean
  // the carcinogen picture, which appears once, and suffixes as in H361fd or H360FD don't hinder
  // the match.
  const Case cases[] = {
      {{"H350i", "H317", "H350", "H361fd", "H334", "H341"},
       {{"PCC", "Carcinogenic"},
        {"PCSS", "Skin sensitiser"},
        {"PCR", "Toxic to reproduction"},
        {"PCSR", "Respiratory sensitiser"},
        {"PCM", "Mutagenic"}}},
      {{"H360FD", "H225"}, {{"PCR", "Toxic to reproduction"}}},
      // the PBT group lists no real code
      {{"H400", "H410", "H411", "H412", "H413", "EUH059"}, {}},
      {{""}, {}},
  };
  for (const Case& c : cases) {
    TDossierInfo info;
    info.h = c.h;
    // The list starts with a leftover entry that no expected list contains, so the call has to
    // clear what it is given before it adds pictures.
    std::vector<TNamedPicture> list = {{"old", "kept?"}};
    DossierCmrPictures(info, list);
    EXPECT_EQ(list, c.pictures) << JoinRawUTF8Array(c.h, " ");
  }
}

// In both study group calls the last argument true asks for human health and false for the
// environment: dermal answers to the first, algae to the second.
TEST(DossierCodesTest, StudyGroupsAndValueRanges) {
  TDossierInfo info;
  EXPECT_FALSE(DossierHasStudyGroup(info, true));
  // With no study types recorded the answer is no even for oral. Once any type is recorded, here
  // only fish, oral is placed in its group.
  EXPECT_FALSE(IsStudyTypeInGroup(info, "oral", true));
  info.studytypes = {"dermal", "algae"};
  EXPECT_TRUE(DossierHasStudyGroup(info, true));
  EXPECT_TRUE(DossierHasStudyGroup(info, false));
  info.studytypes = {"fish"};
  EXPECT_FALSE(DossierHasStudyGroup(info, true));
  EXPECT_TRUE(IsStudyTypeInGroup(info, "oral", true));
  EXPECT_TRUE(IsStudyTypeInGroup(info, "custom", true));  // unknown types count as human health
  EXPECT_TRUE(IsStudyTypeInGroup(info, "BCF", false));
  EXPECT_FALSE(IsStudyTypeInGroup(info, "BCF", true));

  // DossierHasStudyType looks through the studies themselves. The custom type is found there
  // although studytypes lists only fish.
  info.studies.push_back(TDossierStudy{});
  info.studies.back().typ = "custom";
  EXPECT_TRUE(DossierHasStudyType(info, "custom"));
  EXPECT_FALSE(DossierHasStudyType(info, "oral"));

  // The range checks include both ends, so a range of one value finds its own entry. A range given
  // backwards, pnair to pnfw, holds nothing and answers no.
  info.pnec[pnmws] = "1 mg/l";
  info.dnel[dnupla] = "2 mg/kg";
  EXPECT_TRUE(DossierHasPNEC(info, pnfw, pnair));
  EXPECT_TRUE(DossierHasPNEC(info, pnmws, pnmws));
  EXPECT_FALSE(DossierHasPNEC(info, pnstp, pnair));
  EXPECT_FALSE(DossierHasPNEC(info, pnair, pnfw));
  EXPECT_TRUE(DossierHasDNEL(info, dnupla, dnupla));
  EXPECT_FALSE(DossierHasDNEL(info, dnwssc, dnuila));
}

TEST_F(DossierDataTest, NoteMarksOfTheNoteTable) {
  PutRow(*reg.state, *reg.all, ldDossierNote, 1, {{"mark", "A"}});
  PutRow(*reg.state, *reg.all, ldDossierNote, 2, {{"mark", "U"}});
  EXPECT_EQ(NoteMarksJSON({""}), TTexts{});
  // Each text is split at blanks, and a mark passes only if the note table has it: B and x are
  // dropped. Order and repeats are kept, so A and U each appear twice.
  EXPECT_EQ(NoteMarksJSON({"A B U", "", "U x A"}), (TTexts{"\"A\"", "\"U\"", "\"U\"", "\"A\""}));
  // no limit on the number of marks
  RawUTF8 many;
  // The text ends in a blank, which must not count as a sixteenth, empty mark.
  for (int k = 0; k < 15; ++k) many += "A ";
  EXPECT_EQ(NoteMarksJSON({many}).size(), 15u);
}

TEST(DossierPicturesTest, EveryGroupPictureIsShippedAt88Pixels) {
  // Room for six cells of 96 pixels, each an 88 pixel picture with a margin of 4. The sixth starts
  // at 4 + 5 * 96 = 484 and ends at 572, inside the width of 576; a seventh would fall outside the
  // sheet.
  QImage sheet(6 * 96, 96, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  int x = 4;
  for (const THazardGroup& group : HazardGroups) {
    const QString name = QString::fromLatin1(group.Picture);
    // A fatal check, so a missing resource is reported by name before anything tries to render it.
    ASSERT_TRUE(HasImageResource(name)) << group.Picture;
    const QImage image = RenderImageResource(name, 88, 88);
    ASSERT_EQ(image.size(), QSize(88, 88)) << group.Picture;
    int coloured = 0;
    for (int py = 0; py < 88; ++py)
      for (int px = 0; px < 88; ++px) {
        const QRgb c = image.pixel(px, py);
        // A pixel counts if it is more than half opaque and its three channels are not all equal,
        // which leaves out white, black and grey. The bar is a quarter of the picture, 1936 of
        // 7744 pixels, so a blank or purely grey image fails.
        if (qAlpha(c) > 128 && (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))) ++coloured;
      }
    EXPECT_GT(coloured, 88 * 88 / 4) << group.Picture;  // the coloured panel and frame
    painter.drawImage(x, 4, image);
    x += 96;
  }
  // Painting on the sheet is closed before the image is saved.
  painter.end();
  EXPECT_TRUE(test::SaveArtefact(sheet, "dossier_pictures"));
}

}  // namespace
}  // namespace ulvek
