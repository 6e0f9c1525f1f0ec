// The label document of a label: page names, pictogram names, company keys,
// the permission note, the producer's kind text in additional statements,
// the size-5 exclusions and the additional warning rules.

#include <gtest/gtest.h>

#include <memory>

#include "data/base/ErrorKinds.h"
#include "reports/labels/LabelDocument.h"
#include "tests/labels/LabelRows.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Builds label documents from the same rows as the label data tests; the size is passed in for
// each document and not taken from the quantity.
class LabelDocumentTest : public HazardRowsFixture {
 protected:
  void SetUp() override {
    HazardRowsFixture::SetUp();
    PutLabelRows(*reg.state, *reg.all);
    items = reg.all->GetObject(ldtable0);
  }
  // Starts every label without chosen companies, so a test names only those it needs.
  std::unique_ptr<TLabelData> Load(int64_t id) {
    auto label = std::make_unique<TLabelData>(nullptr, id, items);
    label->SetProducerID(0);
    label->SetDistributorID(0);
    return label;
  }
  // A build that is refused comes back as null JSON. The test for a missing language therefore
  // calls BuildLabelData itself to see the empty optional.
  static json Build(const TLabelData& label, int size, bool permission = false, bool preparation = false,
                    bool showItems = true) {
    auto doc = BuildLabelData(label, size, permission, preparation, showItems);
    return doc ? *doc : json();
  }
  TBasicData* items = nullptr;
};

TEST_F(LabelDocumentTest, PageNames) {
  auto label = Load(kLabelMixture);
  // Up to three pictograms give GHS3, more give GHS5. For sizes 1 to 3 the end is P2 only with
  // both companies; size 0 stays P1 even then, and 4 and 6 are P2 without any. Size 5 with five
  // pictograms and size 1 with six both move to the ETK7 page. Print preparation overrides
  // everything with PREVIEW.
  struct Case {
    int size, pictograms;
    bool preparation;
    int64_t producer, distributor;
    const char* name;
  } const cases[] = {
      {1, 2, false, 0, 0, "ETK1_GHS3_P1"},
      {1, 2, false, kLabelProducer, 0, "ETK1_GHS3_P1"},
      {2, 4, false, kLabelProducer, kLabelDistributor, "ETK2_GHS5_P2"},
      {3, 5, false, 0, kLabelDistributor, "ETK3_GHS5_P1"},
      {0, 1, false, kLabelProducer, kLabelDistributor, "ETK0_GHS3_P1"},
      {4, 3, false, 0, 0, "ETK4_GHS3_P2"},
      {6, 2, false, 0, 0, "ETK6_GHS3_P2"},
      {5, 2, false, 0, 0, "ETK5_GHS5_P2"},
      {7, 1, false, 0, 0, "ETK7_GHS5_P2"},
      {5, 5, false, kLabelProducer, kLabelDistributor, "ETK7_GHS5_P2"},
      {1, 6, false, 0, 0, "ETK7_GHS5_P2"},
      {1, 2, true, 0, 0, "PREVIEW"},
      {5, 6, true, 0, 0, "PREVIEW"},
  };
  for (const Case& c : cases) {
    // The label is shared by all cases, so both IDs are set each time; 0 clears the company of the
    // case before.
    label->SetProducerID(c.producer);
    label->SetDistributorID(c.distributor);
    EXPECT_EQ(LabelPageName(*label, c.size, c.pictograms, c.preparation), c.name)
        << c.size << " " << c.pictograms << " " << c.producer << " " << c.distributor;
  }
}

TEST_F(LabelDocumentTest, SmallestLabelTakesTheLargePictograms) {
  auto label = Load(kLabelMixture);
  label->GHS = {"GHS02", "GHS07"};
  const json small = Build(*label, 0);
  // Only the picture names take the "L"; the file names in "s_list" stay without it.
  EXPECT_EQ(small["ghsimage"], json({"GHS02L", "GHS07L"}));
  EXPECT_EQ(small["s_list"], json({"ghs02.png", "ghs07.png"}));
  EXPECT_EQ(small["ghsimgcount"], 2);
  EXPECT_EQ(Build(*label, 0, false, true)["ghsimage"], json({"GHS02", "GHS07"}));
  EXPECT_EQ(Build(*label, 1)["ghsimage"], json({"GHS02", "GHS07"}));
}

// "noproducer" is 1 only while both companies are missing. A distributor alone turns it to 0,
// although "hasproducer" has nothing to report.
TEST_F(LabelDocumentTest, WithoutCompanies) {
  auto label = Load(kLabelMixture);
  const json doc = Build(*label, 2);
  EXPECT_EQ(doc["noproducer"], 1);
  EXPECT_EQ(doc["hasproducer"], 0);
  EXPECT_EQ(doc["hasdistributor"], 0);
  EXPECT_EQ(doc["producer_logo"], "");
  EXPECT_EQ(doc["pagename"], "ETK2_GHS3_P1");
  label->SetDistributorID(kLabelDistributor);
  const json with = Build(*label, 2);
  EXPECT_EQ(with["noproducer"], 0);
  EXPECT_EQ(with["hasdistributor"], 1);
  EXPECT_EQ(with["distributor"]["Name"], "Barvy Ostrava s.r.o.");
  EXPECT_EQ(with["distributorlabel"], "Distributor");
}

// Line breaks of the note become <br>, and the permission goes on a line of its own. With an empty
// note it stands alone, without a leading <br>.
TEST_F(LabelDocumentTest, PermissionNote) {
  auto label = Load(kLabelMixture);
  struct Case {
    const char* note;
    bool permission, preparation;
    const char* expected;
  } const cases[] = {
      {"", true, false, "Povolení: CZ-123"},
      {"A\r\nB", true, false, "A<br>B<br>Povolení: CZ-123"},
      {"A\r\nB", false, false, "A<br>B"},
      {"A", true, true, "A"},
  };
  for (const Case& c : cases) {
    label->Note = c.note;
    const json doc = Build(*label, 1, c.permission, c.preparation);
    EXPECT_EQ(doc["note"], c.expected) << c.note;
    // The number is in the document even when the note does not mention it.
    EXPECT_EQ(doc["permission"], "CZ-123");
  }
}

TEST_F(LabelDocumentTest, DotsBecomeTheProducersKindText) {
  auto label = Load(kLabelMixture);
  // Two of the three rules are not shown for this item. Switching all on gives the list three
  // entries, which the fixed indexes 1 and 2 below need.
  for (THPSentence& d : label->D) d.v = true;
  // Without a producer there is no kind to fill in, so the dots stay as written.
  EXPECT_EQ(Build(*label, 1)["d_list"][2], "Balení ... obsahuje dávkovač.");
  label->SetProducerID(kLabelProducer);  // kind 2
  const json doc = Build(*label, 1);
  EXPECT_EQ(doc["d_list"][2], "Balení dovozcem. obsahuje dávkovač.");
  EXPECT_EQ(doc["d_list"][1], "Obsahuje látku. Může vyvolat alergickou reakci.");  // tags removed
  EXPECT_EQ(doc["producerlabel"], "Dovozce");
  EXPECT_EQ(doc["producer"]["City"], "Brno");
}

TEST_F(LabelDocumentTest, StatementListsWithCodesAndSizeFiveExclusions) {
  auto label = Load(kLabelMixture);
  // Adds one EUH and one plain hazard statement, so that size 5 has something to drop and
  // something to keep.
  label->H.push_back({0, "EUH066", "Opakovaná expozice", true, false});
  label->H.push_back({0, "H226", "Hořlavá kapalina", true, false});
  const json doc = Build(*label, 1);
  ASSERT_EQ(doc["h_list"].size(), 3u);
  // rfind with start 0 matches only at the beginning, so this checks that the code leads the text.
  EXPECT_EQ(doc["h_list"][0].get<std::string>().rfind("H225 ", 0), 0u);
  EXPECT_EQ(doc["p_list"].size(), 2u);
  // size 5: no codes, the professional list (H225) and P233 out, EUH always
  const json five = Build(*label, 5);
  EXPECT_EQ(five["h_list"], json({"Hořlavá kapalina"}));
  ASSERT_EQ(five["p_list"].size(), 1u);
  EXPECT_EQ(five["p_list"][0], label->P[0].t);
  // The exclusions depend on the user group: H225 goes for professionals and H226 for others.
  // EUH066 goes either way, so one statement is left each time.
  label->Professional = false;
  EXPECT_EQ(Build(*label, 5)["h_list"].size(), 1u);  // H226 out instead
  // Clearing the statement's own flag takes it out at any size, here one of two at size 1.
  label->P[0].v = false;
  EXPECT_EQ(Build(*label, 1)["p_list"].size(), 1u);
}

TEST_F(LabelDocumentTest, AdditionalWarningRules) {
  auto harmful = Load(kLabelHarmful);  // classes 6, 7, 8: harmful and children texts
  EXPECT_EQ(AdditionalText(*harmful), "Zdraví škodlivý. Uchovávejte mimo dosah dětí. Žíravé. Toxické pro vodní organismy.");
  // The same item that had four texts has none once the label is for professionals.
  harmful->Professional = true;
  EXPECT_EQ(AdditionalText(*harmful), "");
  auto mixture = Load(kLabelGas);  // no listed class
  EXPECT_EQ(AdditionalText(*mixture), "");
  // Warns by component and not by class: this index number brings the children's text at 10, but
  // not at 9.9.
  TItemInfoRecord methanol;
  methanol.IndexNumber = "603-001-00-X";
  methanol.ConcTo = 9.9;
  mixture->Components = {methanol};
  EXPECT_EQ(AdditionalText(*mixture), "");
  mixture->Components[0].ConcTo = 10;
  EXPECT_EQ(AdditionalText(*mixture), "Uchovávejte mimo dosah dětí.");
}

TEST_F(LabelDocumentTest, TextsOfTheLanguageAndTheItem) {
  auto label = Load(kLabelMixture);
  // Blanks the printed quantity, while print preparation still shows "5 l".
  label->Setting.vol = 0;
  const json doc = Build(*label, 1);
  EXPECT_EQ(doc["lang"], "CZ");
  EXPECT_EQ(doc["name"], "Ředidlo R");
  EXPECT_EQ(doc["ufilabel"], "UFI:");
  EXPECT_EQ(doc["ufi"], "UFI-1");
  EXPECT_EQ(doc["volume"], "");  // neither printed nor print preparation
  EXPECT_EQ(Build(*label, 1, false, true)["volume"], "5 l");
  EXPECT_EQ(doc["volumetxt"], "do 50 l");
  // Width comes before height here: 105x74.
  EXPECT_EQ(doc["sizetxt"], "Velikost 1 105x74 mm.");
  EXPECT_EQ(doc["imgsizetxt"], "16x16 mm. (úhlopříčka 23 mm)");
  EXPECT_EQ(doc["h_format"], json({{"name", "Arial"}, {"Size", 11}}));
  EXPECT_EQ(doc["o_format"], json({{"name", "Arial"}, {"Size", -1}}));
  EXPECT_EQ(doc["tis"], "TIS Praha, tel. 224 919 293");
  EXPECT_EQ(doc["pu"], "Pouze pro profesionální uživatele.");
  EXPECT_EQ(doc["signalword"], "Nebezpečí");
  EXPECT_EQ(doc["sarze"], "");  // the batch only with the program's batch setting
  EXPECT_EQ(doc["ldata"]["OTYP"], "Množství");
  EXPECT_EQ(doc["hasadr"], 0);
  EXPECT_EQ(Build(*label, 6)["hasadr"], 1);
  // Blanks count as no UFI, and the caption disappears along with it.
  label->UFI = "  ";
  EXPECT_EQ(Build(*label, 1)["ufilabel"], "");
  auto substance = Load(kLabelSubstance);
  EXPECT_EQ(Build(*substance, 1)["ufilabel"], "");  // no UFI
  // For a substance the same field is captioned as a registration number.
  substance->UFI = "05-2119";
  EXPECT_EQ(Build(*substance, 1)["ufilabel"], "Registrační číslo:");
}

TEST_F(LabelDocumentTest, CompositionByOutputAndSubstance) {
  auto label = Load(kLabelMixture);
  // The text holds characters with a meaning in HTML, so each expected value also checks that they
  // are escaped.
  label->Slozeni = "A & B <x>";
  // The leading "Obsahuje:" appears only on a printed mixture. Print preparation and a substance
  // show the bare text, and with the items switched off the field is empty.
  EXPECT_EQ(Build(*label, 1)["slozeni"], "Obsahuje: A &amp; B &lt;x&gt;");
  EXPECT_EQ(Build(*label, 1, false, true)["slozeni"], "A &amp; B &lt;x&gt;");
  EXPECT_EQ(Build(*label, 1, false, false, false)["slozeni"], "");
  label->IsLatka = true;
  EXPECT_EQ(Build(*label, 1)["slozeni"], "A &amp; B &lt;x&gt;");
}

TEST_F(LabelDocumentTest, ShortenedLabelTakesAtMostFourPictograms) {
  auto label = Load(kLabelMixture);
  // Five pictograms, one more than the shortened label allows; removing the last one below lifts
  // the refusal.
  label->GHS = {"GHS01", "GHS02", "GHS05", "GHS07", "GHS09"};
  const std::vector<json> five = {Build(*label, 5)};
  EXPECT_EQ(LabelExportRefusal(five, 5, 1), err_125_label);
  EXPECT_EQ(LabelExportRefusal(five, 5, 0), 0);  // print preparation
  // The same document passes when the size asked for is 1, so the limit hangs on size 5 and not on
  // the number alone.
  EXPECT_EQ(LabelExportRefusal(five, 1, 1), 0);
  label->GHS.pop_back();
  EXPECT_EQ(LabelExportRefusal({Build(*label, 5)}, 5, 1), 0);
}

TEST_F(LabelDocumentTest, LanguageWithoutTextsBuildsNoDocument) {
  auto label = Load(kLabelMixture);
  // With no texts left, not even for the current language, the result is an empty optional and not
  // a half-filled document.
  label->LabelTexts.clear();
  EXPECT_FALSE(BuildLabelData(*label, 1, false, false, true).has_value());
}

}  // namespace
}  // namespace ulvek::test
