// The label of an item, headless, over small reference tables: quantities
// and size categories, the size rules, statements split and shown by the
// label rules, gases, substances, copies and the label JSON.

#include <gtest/gtest.h>

#include <memory>

#include "reports/labels/LabelData.h"
#include "tests/labels/LabelRows.h"

namespace ulvek::test {
namespace {

// Every label is built from rows put into the fixture's own tables, so each test starts from the
// same items and may change its label freely.
class LabelDataTest : public HazardRowsFixture {
 protected:
  void SetUp() override {
    // The base SetUp has to run first, because the next lines dereference the registry's tables.
    HazardRowsFixture::SetUp();
    PutLabelRows(*reg.state, *reg.all);
    items = reg.all->GetObject(ldtable0);
  }
  // The label gets no owner, so the returned pointer alone keeps it alive.
  std::unique_ptr<TLabelData> Load(int64_t id) { return std::make_unique<TLabelData>(nullptr, id, items); }
  // Borrowed from the registry and not freed here; valid once SetUp has run.
  TBasicData* items = nullptr;
};

// Follows a quantity from its text to a whole number and on to a size category.
TEST_F(LabelDataTest, QuantityGivesItsValueAndSizeCategory) {
  // Comma and point both work as decimal separators. Halves round to the even number, so 2.5 gives
  // 2, 0.5 gives 0 and 1500 g, being 1.5, gives 2. Grams and millilitres are divided by 1000,
  // tonnes multiplied, and a leading minus is dropped. The categories run to 3, 50 and 500, each
  // limit included, and then beyond.
  struct Case {
    const char* text;
    int64_t value;
    int category;
  } const cases[] = {
      {"5 l", 5, 1},   {"2,5 kg", 2, 0}, {"0.5 l", 0, 0}, {"2.5 l", 2, 0},   {"3", 3, 0},      {"4", 4, 1},
      {"50", 50, 1},   {"51", 51, 2},    {"500", 500, 2}, {"501", 501, 3},   {"-1", 1, 0},    {"1500 g", 2, 0},
      {"750 ml", 1, 0}, {"3 t", 3000, 3}, {"", 0, 0},
  };
  // One label serves all cases, so a value left from the case before would show: the empty text
  // must bring 3000 back to 0.
  auto label = Load(kLabelMixture);
  for (const Case& c : cases) {
    label->SetVolume(c.text);
    EXPECT_EQ(label->Volume, c.text);
    EXPECT_EQ(label->VolumeValue, c.value) << c.text;
    TLabelSize size;
    LabelSizeCategory(size, label->VolumeValue);
    EXPECT_EQ(size.etkSize, c.category) << c.text;
    EXPECT_EQ(size.Typ, "ETKR" + std::to_string(c.category));
  }
  // a negative quantity is taken as unsigned: the largest category
  TLabelSize size;
  LabelSizeCategory(size, -1);
  EXPECT_EQ(size.etkSize, 3);
}

// A minus inside the text or a second decimal separator makes it unreadable. Text and number then
// both stay at "20 kg" and 20, so the two cannot disagree.
TEST_F(LabelDataTest, UnreadableQuantityKeepsThePreviousOne) {
  auto label = Load(kLabelMixture);
  label->SetVolume("20 kg");
  for (const char* bad : {"1-2 l", "1.2.3 kg", "5,5,5"}) {
    label->SetVolume(bad);
    EXPECT_EQ(label->Volume, "20 kg") << bad;
    EXPECT_EQ(label->VolumeValue, 20) << bad;
  }
}

TEST_F(LabelDataTest, SizeRulesGiveDimensionsFontsAndDiagonal) {
  // The same record goes through all four loads on purpose, so the later checks show what a load
  // leaves untouched.
  TLabelSize size;
  // The diagonal is that of the square pictogram, rounded to whole millimetres: 16 x 16 gives
  // 22.63 and so 23.
  LoadLabelRules(size, 1);
  EXPECT_EQ(size.imgsize, 16);
  EXPECT_EQ(size.isdiagonal, 23);  // sqrt(512) = 22.63
  EXPECT_EQ(size.height, 74);
  EXPECT_EQ(size.width, 105);
  EXPECT_EQ(size.Headerfont.name, "Arial");
  EXPECT_EQ(size.Headerfont.Size, 11);
  EXPECT_EQ(size.TextFont.Size, 7);
  // a list of two items and an empty one leave the fonts as they were
  LoadLabelRules(size, 5);
  EXPECT_EQ(size.imgsize, 10);
  EXPECT_EQ(size.Headerfont.Size, 11);
  LoadLabelRules(size, 6);
  EXPECT_EQ(size.TextFont.Size, 7);
  EXPECT_EQ(size.etkSize, 6);
  // no rule for the category: only the category changes
  LoadLabelRules(size, 9);
  EXPECT_EQ(size.Typ, "ETKR9");
  // Category 5 had set this to 10, so the 16 comes from the load of category 6 and is kept when 9
  // finds no rule.
  EXPECT_EQ(size.imgsize, 16);
}

TEST_F(LabelDataTest, EuhCodesLeaveTheHazardStatementsAndShowTheirRule) {
  auto label = Load(kLabelMixture);
  // Only H225 is left in H. The item's EUH code shows up through the rule that names it, the first
  // entry of D.
  ASSERT_EQ(label->H.size(), 1u);
  EXPECT_EQ(label->H[0].n, "H225");
  EXPECT_FALSE(label->H[0].t.empty());
  ASSERT_EQ(label->P.size(), 2u);
  EXPECT_TRUE(label->P[0].v && label->P[1].v);
  // Sorting by text would put ETK10 before ETK2, so the order depends on the number being compared
  // as a number.
  ASSERT_EQ(label->D.size(), 3u);  // "ETK" rules sorted by number: 2, 9, 10
  EXPECT_EQ(label->D[0].n, "ETK2");
  EXPECT_TRUE(label->D[0].v);  // it names EUH066
  EXPECT_EQ(label->D[1].n, "ETK9");
  EXPECT_FALSE(label->D[1].v);
  EXPECT_FALSE(label->D[2].v);
  EXPECT_TRUE(label->Active);
  EXPECT_EQ(label->Language, "CZ");
  EXPECT_EQ(label->Name, "Ředidlo R");
  EXPECT_EQ(label->UFI, "UFI-1");
  EXPECT_EQ(label->Sarze, "B-7");
  EXPECT_EQ(label->VolumeValue, 5);
  // Loading an item also derives its size category: the quantity 5 lies between 4 and 50 and gives
  // 1.
  EXPECT_EQ(label->LabelSize.etkSize, 1);
  EXPECT_EQ(label->VolumeLabel, "Množství");
  EXPECT_EQ(label->Contains, "Obsahuje");
  EXPECT_TRUE(label->Professional);  // urceni 2
  EXPECT_FALSE(label->IsLatka);
  EXPECT_EQ(label->GHS, TTexts({"GHS02"}));
}

TEST_F(LabelDataTest, GasStatementsComeFirstAndAreShown) {
  auto label = Load(kLabelGas);
  EXPECT_TRUE(label->IsGas);
  // Two gas statements followed by the same three general rules a mixture gets.
  ASSERT_EQ(label->D.size(), 5u);
  EXPECT_EQ(label->D[0].n, "ETKA11");
  EXPECT_EQ(label->D[1].n, "ETKA21");
  EXPECT_TRUE(label->D[0].v && label->D[1].v);
  // the language's own text of a gas statement replaces the rule's
  EXPECT_EQ(label->D[0].t, "Obsahuje plyn pod tlakem; při zahřátí může vybuchnout.");
  EXPECT_EQ(label->D[1].t, "Může explodovat při zahřátí.");
  EXPECT_EQ(label->D[2].n, "ETK2");
  EXPECT_FALSE(label->D[2].v);  // no EUH code
  EXPECT_FALSE(label->Professional);
}

// Loading a substance turns the clp setting to 0. The rest of the test turns it back on by hand to
// show that the substance then lists no components.
TEST_F(LabelDataTest, SubstanceSwitchesClpOffAndNeverListsComponentsWithIt) {
  auto label = Load(kLabelSubstance);
  EXPECT_TRUE(label->IsLatka);
  EXPECT_EQ(label->Setting.clp, 0);
  EXPECT_EQ(label->Volume, "2,5 kg");
  EXPECT_EQ(label->VolumeValue, 2);
  TItemInfoRecord c;
  c.Name1 = "Aceton";
  c.CASNumber = "67-64-1";
  EXPECT_TRUE(label->ComponentShown(c));
  // The same component changes from shown to not shown by this setting alone, and the rebuilt
  // composition comes out empty to match.
  label->Setting.clp = 1;
  EXPECT_FALSE(label->ComponentShown(c));
  label->Components = {c};
  label->RebuildComposition();
  EXPECT_EQ(label->Slozeni, "");
}

TEST_F(LabelDataTest, ComponentTextFollowsTheFourFormats) {
  auto label = Load(kLabelMixture);
  TItemInfoRecord c;
  c.Name1 = "Toluen";
  c.CASNumber = "108-88-3";
  // Concentrations are printed with two decimals and a comma, so 12.346 becomes "12,35".
  c.ConcTo = 12.346;
  // Has no identification number. The formats keep its place, which leaves the empty part between
  // two commas in "Parfém, , 1,00%".
  TItemInfoRecord noId;
  noId.Name1 = "Parfém";
  noId.ConcTo = 1;
  // Formats 0 and 1 add the concentration, 2 and 3 leave it out; 1 and 3 put the number in
  // brackets. A value outside the range, such as 7, acts like 3.
  struct Case {
    int format;
    const TItemInfoRecord* component;
    const char* text;
  } const cases[] = {
      {0, &c, "Toluen, CAS: 108-88-3, 12,35%"},  // the "%" left behind the concentration
      {1, &c, "Toluen (CAS: 108-88-3), 12,35%"},
      {2, &c, "Toluen, CAS: 108-88-3"},
      {3, &c, "Toluen (CAS: 108-88-3)"},
      {7, &c, "Toluen (CAS: 108-88-3)"},
      {0, &noId, "Parfém, , 1,00%"},
  };
  for (const Case& k : cases) {
    label->Setting.slformat = k.format;
    EXPECT_EQ(label->ComponentText(*k.component), k.text) << k.format;
  }
  label->Setting.clp = 0;
  label->Setting.slformat = 2;
  label->Components = {c, noId};
  label->RebuildComposition();
  // The trailing comma is not a list separator. It belongs to the second component, whose number
  // is empty in format 2.
  EXPECT_EQ(label->Slozeni, "Toluen, CAS: 108-88-3, Parfém, ");
}

TEST_F(LabelDataTest, CopyStartsWithoutUfiBatchAndComposition) {
  auto label = Load(kLabelMixture);
  // Fills the composition by hand, so that its absence from the copy means something; the note is
  // set to show the opposite, that it is carried over.
  label->Slozeni = "x";
  label->Note = "poznámka";
  label->SetProducerID(kLabelProducer);
  // CreateCopy returns a bare pointer that the caller has to free, so it goes straight into a
  // unique_ptr.
  std::unique_ptr<TLabelData> copy(TLabelData::CreateCopy(nullptr, false, *label));
  EXPECT_FALSE(copy->Active);
  EXPECT_EQ(copy->UFI, "");
  EXPECT_EQ(copy->Sarze, "");
  EXPECT_EQ(copy->Slozeni, "");
  EXPECT_TRUE(copy->Components.empty());
  EXPECT_EQ(copy->Name, "Ředidlo R");
  EXPECT_EQ(copy->ProductCode, "M-1");
  EXPECT_EQ(copy->Note, "poznámka");
  EXPECT_EQ(copy->Producer.Name, "Vzorová chemie s.r.o.");  // read again
  EXPECT_EQ(copy->Producer.typ, 2);
  EXPECT_EQ(copy->P.size(), label->P.size());
  EXPECT_EQ(copy->LabelSize.etkSize, label->LabelSize.etkSize);
}

// Without a company of the settings the label names the item's producer,
// else its supplier; a chosen label company replaces it, clearing the choice
// brings it back, and copies and saved sets keep it as the item's own.
TEST_F(LabelDataTest, ItemsOwnProducerWhenNoCompanyIsChosen) {
  // The third item has neither a producer nor a supplier of its own and keeps an empty name. The
  // kind tells the sources apart: 0 for the item's producer, 3 for its supplier.
  struct Case {
    int64_t item;
    const char* name;
    int kind;
  } const cases[] = {{kLabelSupplied, "Chemie Vzorek a.s.", 0},
                     {kLabelFromSupplier, "Distribuce Morava s.r.o.", 3},
                     {kLabelMixture, "", 0}};
  for (const Case& c : cases) {
    auto label = Load(c.item);
    EXPECT_EQ(label->Producer.Name, c.name) << c.item;
    EXPECT_EQ(label->Producer.typ, c.kind) << c.item;
    std::unique_ptr<TLabelData> copy(TLabelData::CreateCopy(nullptr, false, *label));
    EXPECT_EQ(copy->Producer.Name, c.name) << c.item;
  }
  auto label = Load(kLabelSupplied);
  EXPECT_EQ(label->Producer.City, "Pardubice");
  EXPECT_EQ(label->Producer.Tel, "+420 466 000 000");
  EXPECT_FALSE(label->Producer.Logo);
  // The item's own company is shown but not saved as a choice, so a label loaded again still falls
  // back to the item.
  EXPECT_EQ(nlohmann::ordered_json::parse(label->SaveToJSON())["ProducerID"], 0) << "no label company chosen";
  label->SetProducerID(kLabelProducer);
  EXPECT_EQ(label->Producer.Name, "Vzorová chemie s.r.o.");
  std::unique_ptr<TLabelData> copy(TLabelData::CreateCopy(nullptr, false, *label));
  EXPECT_EQ(copy->Producer.Name, "Vzorová chemie s.r.o.");
  label->SetProducerID(0);
  EXPECT_EQ(label->Producer.Name, "Chemie Vzorek a.s.");
}

TEST_F(LabelDataTest, LabelJsonRoundTrip) {
  auto label = Load(kLabelMixture);
  // The edits up to SaveToJSON move the label away from what its item gives, so the values read
  // back can only come from the JSON.
  label->SetProducerID(kLabelProducer);
  label->SetDistributorID(kLabelDistributor);
  label->Note = "řádek 1\r\nřádek 2";
  label->P[1].v = false;
  label->P[0].t = "Vlastní text";
  label->P[0].e = true;
  label->SetVolume("12 kg");
  const RawUTF8 text = label->SaveToJSON();
  const auto doc = nlohmann::ordered_json::parse(text);
  // The size is saved with the label: 12 kg falls into category 1, whose rule has Arial as the
  // header font.
  EXPECT_EQ(doc["LabelSize"]["etkSize"], 1);
  EXPECT_EQ(doc["LabelSize"]["Headerfont"]["name"], "Arial");
  EXPECT_FALSE(doc.contains("Slozeni"));  // empty texts are left out

  // Loading into the label of an item without data makes it plain which values the JSON brought.
  auto other = Load(kLabelBare);
  other->Slozeni = "zůstane";
  ASSERT_TRUE(other->LoadFromJSON(text));
  EXPECT_TRUE(other->Active);
  EXPECT_EQ(other->Name, label->Name);
  EXPECT_EQ(other->Note, label->Note);
  EXPECT_EQ(other->Volume, "12 kg");
  EXPECT_EQ(other->VolumeValue, 12);
  EXPECT_EQ(other->Producer.Name, "Vzorová chemie s.r.o.");
  EXPECT_EQ(other->Distributor.ID, kLabelDistributor);
  ASSERT_EQ(other->P.size(), 2u);
  EXPECT_EQ(other->P[0].t, "Vlastní text");
  EXPECT_TRUE(other->P[0].e);
  EXPECT_FALSE(other->P[1].v);
  EXPECT_EQ(other->Slozeni, "zůstane");  // a missing key leaves the property
  EXPECT_EQ(other->UFI, "UFI-1");
  // Saving again and comparing whole documents also covers the properties that have no check of
  // their own above.
  auto saved = nlohmann::ordered_json::parse(other->SaveToJSON());
  auto original = doc;
  for (auto* d : {&saved, &original}) {
    d->erase("LabelSize");  // not read back: the form sets the size
    d->erase("Slozeni");
  }
  EXPECT_EQ(saved, original);

  // Text cut off in the middle is refused, and Active, true after the good load, turns false.
  EXPECT_FALSE(other->LoadFromJSON("{\"Name\": "));
  EXPECT_FALSE(other->Active);
}

TEST_F(LabelDataTest, ItemWithoutDataKeepsEmptyValues) {
  auto label = Load(kLabelBare);
  EXPECT_TRUE(label->H.empty());
  EXPECT_TRUE(label->P.empty());
  EXPECT_TRUE(label->GHS.empty());
  EXPECT_EQ(label->Name, "Bez údajů");
  EXPECT_EQ(label->UFI, "");  // a missing key is no text "null"
  EXPECT_EQ(label->VolumeValue, 0);
  EXPECT_EQ(label->LabelSize.etkSize, 0);
  // An ID that is not in the table still gives a usable label, with a null record and empty texts.
  auto missing = Load(999);
  EXPECT_TRUE(missing->ItemRecord.is_null());
  EXPECT_EQ(missing->Name, "");
}

TEST_F(LabelDataTest, LanguageWithoutTextsIsRefusedAndChangesNothing) {
  auto label = Load(kLabelMixture);
  // Compares the complete saved label, so a refused language may not leave even a partly changed
  // text behind.
  const RawUTF8 before = label->SaveToJSON();
  EXPECT_FALSE(label->SetLanguage("XX"));
  EXPECT_EQ(label->Language, "CZ");
  EXPECT_EQ(label->SaveToJSON(), before);
  EXPECT_EQ(IndexOfLDLabel(label->LabelTexts, "XX"), -1);
  // An empty language is accepted, unlike an unknown one, and the Czech texts stay at index 0.
  EXPECT_TRUE(label->SetLanguage(""));
  EXPECT_FALSE(EnsureLDLabel(label->LabelTexts, "CZ"));  // there already
  EXPECT_EQ(label->LabelTexts[0].TIS, "TIS Praha, tel. 224 919 293");
}

TEST_F(LabelDataTest, CompaniesAndTheirLogoSettings) {
  auto label = Load(kLabelMixture);
  // The two logo settings differ and are made before the companies are chosen, so each company
  // must take its own one.
  label->Setting.pl = 1;
  label->Setting.dl = 0;
  label->SetProducerID(kLabelProducer);
  label->SetDistributorID(kLabelDistributor);
  EXPECT_TRUE(label->Producer.Logo);
  EXPECT_FALSE(label->Distributor.Logo);
  EXPECT_EQ(label->Producer.Street, "Průmyslová 5");
  EXPECT_EQ(label->Distributor.typ, 1);
  label->SetProducerID(0);
  EXPECT_EQ(label->Producer.ID, 0);
  EXPECT_EQ(label->Producer.Name, "");
  // An unknown ID is not kept: the company stays empty with ID 0, as if none were chosen.
  label->SetProducerID(777);  // no such company
  EXPECT_EQ(label->Producer.ID, 0);
}

}  // namespace
}  // namespace ulvek::test
