// The check of an item's poison-centre notification data: each rule from a
// table of cases against an item that passes every check.

#include "hazard/PcnCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/base/UlvekException.h"
#include "data/numbers/FormatSettings.h"
#include "server/ServerRequests.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/HazardRows.h"
#include "tests/support/SeamFakes.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The checks are run on plain values: a list of components and the item's fields as texts. Run
// hands them to CheckPcnComponents with a fixed answer for the UFI request, and the result carries
// the findings in Document["items"], with the message in "c1" and the detail in "c2". The cases
// start from Item and Components, which pass, and change only what a rule looks at, so a finding
// can be put down to that change. Later tests go through CheckPcnData with composition records,
// then call the rules for ranges, pH and packaging directly.
TPcnComponent Component(const char* name, double from, double to, TTexts classes = {}, uint8_t gci = 0,
                        bool dossier = false) {
  TPcnComponent c;
  c.Name = name;
  c.ConcFrom = from;
  c.ConcTo = to;
  c.ClassCodes = std::move(classes);
  c.GciFlags = gci;
  c.DossierLoads = dossier;
  return c;
}

class PcnCheckTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    state->SetLanguage("CZ");
    TServerServices s;
    // The check looks up its catalogues through the server services, so they must point to this
    // fixture's tables before a test runs.
    s.AllData = all.get();
    SetServerServices(s);
    // The format settings are shared by the process. They are kept for TearDown and set to English
    // because details such as "25.5%" depend on the decimal separator.
    saved = LocalFormatSettings();
    SetLocalFormatSettings(EnglishFormatSettings());
    json texts = json::array();
    // A message's text is its own index in this list, so an expected "m9" means that message
    // number 9 was used. Entries 13 and 14 are the default detail and the note added in bold;
    // inserting a text would renumber the rest.
    for (int i = 0; i <= 12; ++i) texts.push_back("m" + std::to_string(i));
    texts.push_back("default detail");  // 13
    texts.push_back("see the card");    // 14
    texts.push_back("m15");
    Insert(Open(ldTranslator), 1, {{"n", "m36"}, {"t", "Check of % PCN"}, {"t2", "Finding"}, {"v", texts.dump()}});
    Insert(Open(ldTranslator), 2, {{"n", "value"}, {"t", "Value"}});
    // In the catalogues below, one row passes its rule and others fail it: category 1 has a PCN
    // code and category 2 has none. The "<a>" in the name of the second shows that details are
    // escaped.
    Insert(Open(ldMSDSCategory), 1, {{"pcn", "MIX"}, {"t", "mixture"}});
    Insert(Open(ldMSDSCategory), 2, {{"pcn", ""}, {"t", "article <a>"}});
    // Packaging 1 is valid, 2 has an amount of 0, 3 is the type that needs no amount, and 4 has an
    // amount but no type.
    Insert(Open(ldStorage), 1, {{"typ", "BOX"}, {"p", "5"}, {"t", "box"}});
    Insert(Open(ldStorage), 2, {{"typ", "BOX"}, {"p", "0"}, {"t", "empty box"}});
    Insert(Open(ldStorage), 3, {{"typ", "123456"}, {"p", ""}, {"t", "bulk"}});
    Insert(Open(ldStorage), 4, {{"typ", ""}, {"p", "3"}, {"t", "untyped"}});
    Insert(Open(ldFiles), 1, {{"filename", "Register 1"}, {"no", 7}});
    Insert(Open(ldFiles), 2, {{"filename", "Register 2"}, {"no", 8}});
    // The register file's "no" is the company's ID: "Register 1" leads to 7, which has a chuuid,
    // and "Register 2" to 8, whose chuuid is only blanks and counts as missing.
    Insert(Open(ldCompany), 7, {{"chuuid", "uuid-7"}});
    Insert(Open(ldCompany), 8, {{"chuuid", "  "}});
    Insert(Open(ldColorsMSDS), 1, {{"t", "red"}, {"pcn", "R"}});
    Insert(Open(ldColorsMSDS), 2, {{"t", "grey"}, {"pcn", ""}});
    // The class type is kept in two notations, as an array text and as a plain text, and the two
    // rows must still fall into one group.
    Insert(Open(ldClass), 20, {{"clt", "[\"SkinCorrosion\"]"}, {"cl", "Skin Corr. 1A"}, {"o", 0}});
    Insert(Open(ldClass), 21, {{"clt", "SkinCorrosion"}, {"cl", "Skin Corr. 1B"}, {"o", 0}});
    Insert(Open(ldClass), 30, {{"clt", "AcuteToxicity"}, {"cl", "Acute Tox. 3"}, {"o", 0}});
    Insert(Open(ldClass), 31, {{"clt", "AcuteToxicity"}, {"cl", "Acute Tox. 4"}, {"o", 0}});
    Insert(Open(ldClass), 40, {{"clt", "Explosive"}, {"cl", "Unst. Expl."}, {"o", 1}});
    Insert(Open(ldClass), 8, {{"clt", "SkinCorrosion"}, {"cl", "dropped"}, {"o", 0}});
    // The way from a component to a producer takes two rows: sheet 3 leads to producer 4, whose
    // mail is a blank, and sheet 5 to producer 6, which has mail and telephone.
    Insert(Open(ldMSDS), 3, {{"producer_id", 4}});
    Insert(Open(ldMSDS), 5, {{"producer_id", 6}});
    Insert(Open(ldProducer), 4, {{"mail1", " "}, {"tel1", "123"}, {"vyrobce", "Maker & Co"}});
    Insert(Open(ldProducer), 6, {{"mail1", "a@b.cz"}, {"tel1", "123"}, {"vyrobce", "Good"}});
  }
  void TearDown() override {
    // The settings and services are undone before the base closes the tables, as the services
    // still point to them.
    SetLocalFormatSettings(saved);
    SetServerServices({});
    StoreFixture::TearDown();
  }

  // An item that passes every check.
  static TPcnItemValues Item() {
    // The name has angle brackets so that a header without escaping would show up in
    // NotesAndHeader.
    TPcnItemValues v;
    v.Name = "Cleaner <1>";
    v.Categories = "[1]";
    v.Packaging = "[1]";
    v.SdsFiles = R"([["a.pdf","2024-01-01",0,1,1]])";
    v.MixtureKind = "1";
    v.PhRange = "5-7";
    v.Classes = "[]";
    v.HStatements = "[]";
    v.Colour = "[1]";
    v.Ufi = "AAAA-BBBB-CCCC-DDDD";
    v.RegisterFile = "Register 1";
    return v;
  }
  // The upper ends add up to 100 and the ranges are narrow enough, so neither the sum nor the
  // range rule reports anything.
  static TPcnComponents Components() { return {Component("water", 40, 50), Component("soap", 45, 50)}; }

  // The last argument is what the UFI request answers: 0 accepts the code and 2 refuses it.
  TPcnCheckResult Run(const TPcnComponents& components, const TPcnItemValues& values, bool sds = true,
                      int ufiAnswer = 0) {
    return CheckPcnComponents(components, values, sds, EnglishFormatSettings(),
                              [ufiAnswer](const QString&) { return ufiAnswer; });
  }
  // The messages are returned in the order of the findings, so comparing them also checks the
  // order of the rules.
  static std::vector<std::string> Numbers(const TPcnCheckResult& r) {
    std::vector<std::string> out;
    for (const auto& i : r.Document["items"]) out.push_back(i["c1"]);
    return out;
  }

  TFormatSettings saved;
};

TEST_F(PcnCheckTest, CleanItemHasNoFindings) {
  const TPcnCheckResult r = Run(Components(), Item());
  EXPECT_TRUE(r.MayGoOn);
  EXPECT_TRUE(r.Document["items"].empty());
  // The header is made only when there is something to report, so its absence belongs to a clean
  // result.
  EXPECT_FALSE(r.Document.contains("h"));
  EXPECT_TRUE(r.Notes.isEmpty());
  EXPECT_TRUE(r.Html.isEmpty());
}

TEST_F(PcnCheckTest, EachRule) {
  struct Case {
    const char* name;
    std::function<void(TPcnComponents&, TPcnItemValues&)> change;
    std::vector<std::string> messages;
    bool mayGoOn;
    // Only the first finding's detail is compared; for cases with several findings the others are
    // checked by their messages alone.
    const char* firstDetail;  // nullptr: not compared
    bool sds = true;
    int ufi = 0;
  };
  using C = TPcnComponents;
  using V = TPcnItemValues;
  const std::vector<Case> cases = {
      {"category without PCN code",
       [](C&, V& v) { v.Categories = "[2]"; },
       {"m1"},
       false,
       "article &lt;a&gt;<br><b>see the card</b>"},
      {"no category at all",
       [](C&, V& v) { v.Categories = ""; },
       {"m1"},
       false,
       "default detail<br><b>see the card</b>"},
      {"one category with a code is enough", [](C&, V& v) { v.Categories = "[2,1]"; }, {}, true, nullptr},
      {"packaging without amount",
       [](C&, V& v) { v.Packaging = "[2,4]"; },
       {"m4"},
       false,
       "0,3<br><b>see the card</b>"},
      {"bulk packaging needs no amount", [](C&, V& v) { v.Packaging = "[3]"; }, {}, true, nullptr},
      {"SDS file of type 1",
       [](C&, V& v) { v.SdsFiles = R"([["a.pdf","2024-01-01",1,1,1]])"; },
       {"m2"},
       false,
       nullptr},
      {"newest SDS file decides",
       [](C&, V& v) { v.SdsFiles = R"([["old.pdf","2020-01-01",0,1,1],["new.pdf","2024-01-01",1,1,1]])"; },
       {"m2"},
       false,
       nullptr},
      {"SDS files not checked",
       [](C&, V& v) { v.SdsFiles = R"([["a.pdf","2024-01-01",1,1,1]])"; },
       {},
       true,
       nullptr,
       false},
      {"sum 104 passes",
       [](C& c, V&) {
         // The sum is taken over the upper ends: 54 + 50 = 104. The next case reaches 105, which
         // still passes, and 106 further down is the first to be reported.
         c = {Component("a", 50, 54), Component("b", 45, 50)};
       },
       {},
       true,
       nullptr},
      {"sum 105 passes",
       [](C& c, V&) {
         c = {Component("a", 50, 55), Component("b", 45, 50)};
       },
       {},
       true,
       nullptr},
      {"kind 2 between 70 and 105",
       [](C& c, V& v) {
         c = {Component("a", 60, 80)};
         v.MixtureKind = "2";
       },
       {},
       true,
       nullptr},
      {"kind 2 at 70",
       [](C& c, V& v) {
         c = {Component("a", 60, 70)};
         // The kind is read in several notations: "2" above, "(2)" here and an array text in a
         // later case. At kind 2 a sum of 70 is enough, and 69 is reported.
         v.MixtureKind = "(2)";
       },
       {},
       true,
       nullptr},
      {"kind 2 over 105",
       [](C& c, V& v) {
         c = {Component("a", 50, 56), Component("b", 45, 50)};
         v.MixtureKind = "2";
       },
       {"m3"},
       true,
       "106%"},
      {"sum over 105",
       [](C& c, V&) {
         c = {Component("a", 50, 56), Component("b", 45, 50)};
       },
       {"m3"},
       true,
       "106%"},
      {"kind 2 below 70",
       [](C& c, V& v) {
         c = {Component("a", 60, 69)};
         v.MixtureKind = "[\"2\"]";
       },
       {"m3"},
       true,
       "69%"},
      {"colouring agent at 25",
       [](C& c, V&) { c.push_back(Component("dye", 20, 25, {}, gciColouringAgent, true)); },
       {"m3"},
       true,
       nullptr},
      {"colouring agent over 25",
       [](C& c, V&) {
         // The limit applies to the upper end: 25.5 is over 25. The exact 25 in the case before
         // gives no m9, only the m3 for a sum of 50 + 50 + 25 = 125.
         c = {Component("dye", 20, 25.5, {}, gciColouringAgent, true), Component("w", 60, 70)};
       },
       {"m9"},
       true,
       "dye 25.5% (GCI Color &lt; 25%)"},
      {"perfume over 5 without dossier",
       [](C& c, V&) {
         // Same percentage as in the next case but without a dossier that loads, and then the
         // perfume limit of 5 is not applied.
         c = {Component("scent", 5, 6, {}, gciPerfume, false), Component("w", 85, 94)};
       },
       {},
       true,
       nullptr},
      {"perfume over 5",
       [](C& c, V&) {
         // The "%s" in the name has to come out unchanged, so the name must not be taken as part
         // of a format.
         c = {Component("scent%s", 5, 6, {}, gciPerfume, true), Component("w", 85, 94)};
       },
       {"m9"},
       true,
       "scent%s 6% (GCI Parfume &lt; 5%)"},
      {"colouring agent and perfume over both limits",
       [](C& c, V&) {
         // Both flags are set, and 26 is over 25 and over 5, so one component gives two findings,
         // the colour limit first.
         c = {Component("mix", 20, 26, {}, gciColouringAgent | gciPerfume, true), Component("w", 60, 70)};
       },
       {"m9", "m9"},
       true,
       "mix 26% (GCI Color &lt; 25%)"},
      {"perfume at 5",
       [](C& c, V&) {
         c = {Component("scent", 4, 5, {}, gciPerfume, true), Component("w", 85, 94)};
       },
       {},
       true,
       nullptr},
      {"GCI component with a class outside the list",
       [](C& c, V&) {
         c = {Component("dye", 1, 2, {"5"}, gciColouringAgent), Component("w", 90, 98)};
       },
       {},
       true,
       nullptr},
      {"GCI component of concern",
       [](C& c, V&) {
         // Class 57 is in the list of concern and class 5 in the case before is not; for a
         // component with a GCI flag that alone decides about m12.
         c = {Component("dye", 1, 2, {"57"}, gciColouringAgent), Component("w", 90, 98)};
       },
       {"m12"},
       true,
       "dye"},
      {"component of concern 30-34",
       [](C& c, V&) {
         c = {Component("acid", 30, 34, {"1"}), Component("w", 60, 66)};
       },
       {},
       true,
       nullptr},
      {"component of concern 30-36",
       [](C& c, V&) {
         // A component of concern is held to the narrow ranges: 30 to 34 passes with a width of 4,
         // 30 to 36 fails with 6. Without such a class 30 to 49 is accepted in the next case.
         c = {Component("acid", 30, 36, {"1"}), Component("w", 60, 64)};
       },
       {"m9"},
       true,
       "acid"},
      {"other component 30-49",
       [](C& c, V&) {
         c = {Component("salt", 30, 49), Component("w", 50, 51)};
       },
       {},
       true,
       nullptr},
      {"zero concentration", [](C& c, V&) { c.push_back(Component("trace", 0, 0)); }, {"m9"}, true, "trace"},
      {"producer without mail",
       [](C& c, V&) {
         // The producer's contacts are looked up through the sheet given in SdsItem. The detail
         // names the component first and then the producer, with its "&" escaped.
         c[0].EccsKind = 2;
         c[0].SdsItem = "3";
       },
       {"m15"},
       true,
       "water<br>Maker &amp; Co"},
      {"producer with contacts",
       [](C& c, V&) {
         c[0].EccsKind = 2;
         c[0].SdsItem = "5";
       },
       {},
       true,
       nullptr},
      {"company without chuuid", [](C&, V& v) { v.RegisterFile = "Register 2"; }, {"m5"}, true, nullptr},
      {"unknown register file", [](C&, V& v) { v.RegisterFile = "Register' or 1=1"; }, {"m5"}, true, nullptr},
      {"UFI refused", [](C&, V&) {}, {"m6"}, true, "AAAA-BBBB-CCCC-DDDD", true, 2},
      {"two skin-corrosion categories",
       [](C&, V& v) { v.Classes = "[20,21]"; },
       {"m7"},
       true,
       "Skin Corr. 1A, Skin Corr. 1B"},
      {"class 8 is not counted", [](C&, V& v) { v.Classes = "[8,20]"; }, {}, true, nullptr},
      {"class marked o", [](C&, V& v) { v.Classes = "[40]"; }, {"m7"}, true, "Unst. Expl."},
      {"H302 with H312",
       [](C&, V& v) {
         // Two acute toxicity classes are accepted because H302 and H312 belong to different
         // routes. H301 with H302 in the next case are two statements for one route, and that is
         // refused.
         v.Classes = "[30,31]";
         v.HStatements = R"(["H302","H312"])";
       },
       {},
       true,
       nullptr},
      {"H301 with H302",
       [](C&, V& v) {
         v.Classes = "[30,31]";
         v.HStatements = "H301;H302";
       },
       {"m7"},
       true,
       "Acute Tox. 3, Acute Tox. 4"},
      {"pH 1-3", [](C&, V& v) { v.PhRange = "1-3"; }, {"m8"}, true, "1-3"},
      {"pH 4-7", [](C&, V& v) { v.PhRange = "4-7"; }, {}, true, nullptr},
      {"pH 11-11.5", [](C&, V& v) { v.PhRange = "11-11.5"; }, {}, true, nullptr},
      {"bracketed pH range", [](C&, V& v) { v.PhRange = "(2-8)"; }, {"m8"}, true, nullptr},
      {"colour without PCN code", [](C&, V& v) { v.Colour = "[2]"; }, {"m10"}, true, "grey<br><b>see the card</b>"},
      {"second colour has a code", [](C&, V& v) { v.Colour = "[2,1]"; }, {}, true, nullptr},
      {"no colour", [](C&, V& v) { v.Colour = ""; }, {"m10"}, true, "default detail<br><b>see the card</b>"},
      {"colour id 0", [](C&, V& v) { v.Colour = "0"; }, {"m10"}, true, "0<br><b>see the card</b>"},
      {"negative colour id", [](C&, V& v) { v.Colour = "-1"; }, {"m10"}, true, "-1<br><b>see the card</b>"},
      {"negative category id",
       [](C&, V& v) { v.Categories = "[-1]"; },
       {"m1"},
       false,
       "default detail<br><b>see the card</b>"},
      {"several findings in check order",
       [](C& c, V& v) {
         // The changes are made in another order than the findings come out: components first,
         // then the register file, the UFI and the pH.
         c.push_back(Component("trace", 0, 0));
         v.PhRange = "1-3";
         v.RegisterFile = "Register 2";
       },
       {"m9", "m5", "m6", "m8"},
       true,
       "trace",
       true,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New copies for each case, since the change works on them in place and would otherwise carry
    // over to the cases that follow.
    TPcnComponents comps = Components();
    TPcnItemValues values = Item();
    c.change(comps, values);
    const TPcnCheckResult r = Run(comps, values, c.sds, c.ufi);
    EXPECT_EQ(Numbers(r), c.messages);
    EXPECT_EQ(r.MayGoOn, c.mayGoOn);
    // A case that wrongly gives no findings has already failed above; without this guard it would
    // go on to read item 0 of an empty array.
    if (c.firstDetail && !r.Document["items"].empty()) {
      EXPECT_EQ(r.Document["items"][0]["c2"], c.firstDetail);
    }
  }
}

TEST_F(PcnCheckTest, ClassCombinations) {
  struct Case {
    const char* classes;
    const char* statements;
    bool allowed;
    const char* names;
  };
  // Skin corrosion is refused for two categories whatever the statements are, acute toxicity only
  // for two statements of one route. Names within a group are joined by ", " and the groups by a
  // bare ",", as in the case where both fail.
  const Case cases[] = {
      {"[30,31]", "H300;H310;H330", true, ""},  // one statement per route
      {"[30,31]", "H302;H312", true, ""},
      {"[30,31]", "H301;H302", false, "Acute Tox. 3, Acute Tox. 4"},
      {"[30,31]", R"(["H311","H312"])", false, "Acute Tox. 3, Acute Tox. 4"},
      {"[30,31]", "H330,H332", false, "Acute Tox. 3, Acute Tox. 4"},
      {"[30]", "H300 H301", false, "Acute Tox. 3"},  // a single class is checked as well
      {"[20,21,30,31]", "H302", false, "Skin Corr. 1A, Skin Corr. 1B"},
      {"[20,21,30,31]", "H301;H302", false, "Skin Corr. 1A, Skin Corr. 1B,Acute Tox. 3, Acute Tox. 4"},
      {"[8,20]", "", true, ""},
      {"[8]", "", true, ""},
      {"", "H301;H302", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.classes) + " " + c.statements);
    // Starts with a text so that the test sees the names being cleared when the combination is
    // allowed.
    QString names = "old";
    EXPECT_EQ(CheckClassCombination(c.classes, c.statements, names), c.allowed);
    EXPECT_EQ(names, QString::fromUtf8(c.names));
  }
}

TEST_F(PcnCheckTest, NotesAndHeader) {
  const TPcnCheckResult r = Run({Component("a", 60, 69)}, Item(), true, 2);
  // The refused UFI is a finding too, but the notes carry only the sum, 69%, closed by a full
  // stop.
  EXPECT_EQ(r.Notes, "69%.");
  EXPECT_EQ(r.Document["h"], json::parse(R"(["Finding","Value"])"));
  // The "%" of the title is taken out and leaves two blanks behind; the item's escaped name
  // follows.
  EXPECT_EQ(r.Document["l"], "Check of  PCN Cleaner &lt;1&gt;");
}

TEST_F(PcnCheckTest, MessageNumberOutsideTheTexts) {
  Insert(Open(ldTranslator), 3, {{"n", "m36"}, {"t", "x"}, {"v", "[\"m0\"]"}});
  // Two rows now have the key "m36". The full one is deleted so that the list with a single text
  // is the one found, and message 6 then lies outside it and gets the fallback text.
  state->Database()->Execute("delete from " + Open(ldTranslator)->TableName + " where ID=1");
  const TPcnCheckResult r = Run(Components(), Item(), true, 2);
  ASSERT_EQ(r.Document["items"].size(), 1u);
  EXPECT_EQ(r.Document["items"][0]["c1"], "Chyba PCN");
  EXPECT_EQ(PcnErrorText(6), "Chyba PCN");
}

TEST_F(PcnCheckTest, FindingsRenderedThroughTheMessageTable) {
  json rendered;
  int width = 0;
  double heightFactor = 0;
  // The fake stands in for the message table only while this object lives, so it must exist before
  // CheckPcnData and is dropped once the result is in the variables above.
  auto withTable = std::make_unique<test::TFaked<test::TFakeHtmlMessageTable>>();
  (*withTable)->OnRender = [&](const json& doc, int w, double h) {
    rendered = doc;
    width = w;
    heightFactor = h;
    return QString::fromStdString("<table>" + doc["l"].get<std::string>());
  };
  QString notes, html;
  TItemInfoRecords records(2);
  // The upper ends give 60 + 40 = 100, so the sum stays out of the findings and only the width of
  // the first range is reported.
  records[0].ConcFrom = 30;
  records[0].ConcTo = 60;  // too wide for 60 %
  records[1].ConcFrom = 30;
  records[1].ConcTo = 40;
  records[1].EccsKind = 2;  // its sheet's producer has no mail
  records[1].SdsItem = "3";
  TPcnItemValues values = Item();
  values.Ufi = "short";  // fewer than three dashes: refused without a request
  EXPECT_TRUE(CheckPcnData(nullptr, records, values, true, notes, html));
  withTable.reset();
  EXPECT_EQ(html, "<table>Check of  PCN Cleaner &lt;1&gt;");
  EXPECT_EQ(width, 800);  // the findings' table is drawn wider and taller than a plain message
  EXPECT_DOUBLE_EQ(heightFactor, 1.3);
  std::vector<std::string> numbers;
  for (const auto& i : rendered["items"]) numbers.push_back(i["c1"]);
  // The producer finding of the second record comes before the range finding of the first: the
  // order follows the rules and not the records.
  EXPECT_EQ(numbers, (std::vector<std::string>{"m15", "m9", "m6"}));
}

// The class ids of a composition record come from the statements of the
// list its source selects.
class PcnComponentTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    state->SetLanguage("CZ");
    SetAllData(all.get());
    // These rows tie the H statements to class ids, which the test needs to get from H301 to class
    // 4.
    PutHazardRows(*state, *all);
  }
  void TearDown() override {
    SetAllData(nullptr);
    StoreFixture::TearDown();
  }
};

TEST_F(PcnComponentTest, ClassIdsOfTheSourceList) {
  TItemInfoRecord r;
  r.ConcFrom = 1;
  r.ConcTo = 2;
  r.Annex.h = {"H301"};    // class 4, Acute Tox. 3
  r.Dossier.h = {"H400"};  // another list, not selected
  // Source 1 selects the Annex list, so H301 gives "4" and the H400 of the dossier must not add a
  // class.
  r.Source = 1;
  r.SdsItem = "12";
  r.EccsKind = 2;
  r.GciFlags = gciPerfume;
  TPcnComponent c = PcnComponentOf(r);
  EXPECT_EQ(c.ClassCodes, TTexts({"4"}));
  EXPECT_DOUBLE_EQ(c.ConcTo, 2);
  EXPECT_EQ(c.SdsItem, "12");
  EXPECT_EQ(c.EccsKind, 2);
  EXPECT_EQ(c.GciFlags, gciPerfume);
  // A source that selects no list gives no class ids, though the lists are still filled.
  r.Source = -1;
  EXPECT_TRUE(PcnComponentOf(r).ClassCodes.empty());
}

TEST(PcnRulesTest, ConcentrationRanges) {
  struct Case {
    double lower, upper;
    bool rangeCode, allowed;
  };
  // The allowed width shrinks with the concentration. With a range code, 20 to 25 passes at 5, 10
  // to 13 at 3 and 1 to 2 at 1; without one, 5 to 25 passes at 20, 10 to 20 at 10 and 1 to 4 at 3.
  // In doubles 0.4 - 0.1 is slightly more than 0.3, so an exact comparison with 0.3 would refuse
  // that case. A range with a negative upper end passes at any width tried here.
  const Case cases[] = {
      {20, 25, true, true}, {19.9, 25, true, false}, {10, 13, true, true},      {10, 13.5, true, false},
      {1, 2, true, true},   {1, 2.5, true, false},   {0.1, 0.4, true, true},    {0.1, 0.5, true, false},
      {0, 0.1, true, true}, {0, 0.09, true, true},   {0.01, 0.099, true, true}, {0, 0.35, true, false},
      {5, 25, false, true}, {4, 25, false, false},   {10, 20, false, true},     {9, 20, false, false},
      {1, 4, false, true},  {1, 4.5, false, false},  {0, 0.9, false, true},     {0, 1, false, true},
      {-5, -1, true, true}, {-50, -1, false, true},  {30, 49, false, true},     {30, 36, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lower) + "-" + std::to_string(c.upper) + (c.rangeCode ? " code" : ""));
    EXPECT_EQ(PcnRangeAllowed(c.lower, c.upper, c.rangeCode), c.allowed);
  }
}

TEST(PcnRulesTest, PhRanges) {
  // The width allowed depends on where the range lies: 3 is accepted for 3-6, 4-7 and 6.5-9.5 but
  // not for 7-10, and 1-3 fails with only 2. A single value and an empty text pass, and brackets
  // are ignored.
  const std::pair<const char*, bool> cases[] = {
      {"4-7", true},  {"1-3", false}, {"11-11.5", true}, {"3-6", true},   {"6.5-9.5", true}, {"7-10", false},
      {"9-10", true}, {"7", true},    {"", true},        {"(4-7)", true}, {"2-9", false},    {"0-14", false},
  };
  for (const auto& [text, ok] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(PcnPhAllowed(QString::fromUtf8(text)), ok);
  }
}

TEST(PcnRulesTest, PackagingAndCodes) {
  // This type passes with an empty amount. Others need a number above 0, and blanks around it are
  // ignored; a text that is no number is refused like an empty one.
  EXPECT_TRUE(IsPackagingValid("", "123456"));
  EXPECT_TRUE(IsPackagingValid(" 2.5 ", "BOX"));
  EXPECT_FALSE(IsPackagingValid("0", "BOX"));
  EXPECT_FALSE(IsPackagingValid("-1", "BOX"));
  EXPECT_FALSE(IsPackagingValid("abc", "BOX"));
  EXPECT_FALSE(IsPackagingValid("", "BOX"));
  // Counts the codes found in both lists, here H301 and H302.
  EXPECT_EQ(CountPresentCodes({"H300", "H301", "H302"}, {"H301", "H302", "H312"}), 2);
  EXPECT_EQ(CountPresentCodes({"H300"}, {}), 0);
  // The sizes guard the two class lists against an entry lost or added by mistake; a wanted change
  // has to be made here as well.
  EXPECT_EQ(PcnConcernClassCodes().size(), 33u);
  EXPECT_EQ(PcnRangeClassCodes().size(), 12u);
}

}  // namespace
}  // namespace ulvek::test
