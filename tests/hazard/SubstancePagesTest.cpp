// What the substance editor shows of a dossier and the harmonised
// classification, without windows: the overview page against golden files
// (a pictogram of both sides once, a dossier-only entry on the left in grey,
// a row with a specific limit as a table of its own, a note "1" as
// "Note 1"), the study tabs of a dossier, the viewer page of a study, the
// rows of the class pick list and the escaping of server texts.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include "data/numbers/FormatSettings.h"
#include "hazard/SubstancePages.h"
#include "tests/support/Artefacts.h"
#include "tests/support/HazardRows.h"
#include "tests/support/TestSupport.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The golden file of a case; a missing file fails naming it.
std::string SubstanceGolden(const std::string& name) {
  const std::string path = test::SourceDir() + "/tests/hazard/fixtures/" + name;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "missing fixture " << path;
    return {};
  }
  // Trimming drops the line break an editor leaves at the end of the golden file. The built page
  // is compared untrimmed, so it must not begin or end with white space itself.
  return file.readAll().trimmed().toStdString();
}

// The page as built, beside the screenshots, for a person to compare with the golden file.
void WriteOverviewArtefact(const QString& html, const QString& name) {
  // A file that cannot be opened is skipped without failing the test, since the golden comparison
  // has already given the verdict.
  QFile file(test::ArtefactsDir() + "/" + name);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(html.toUtf8());
}

// Builds a dossier whose class lists run in parallel: index n of cl, h, m, scllow, sclhigh and scl
// describes the same entry. Callers that replace one of these lists must keep its length equal to
// that of cl.
TDossierInfo OverviewDossier(TTexts cl, TTexts h) {
  TDossierInfo d;
  d.eccsid = 7;
  d.rid = 70;
  d.regno = "01-2119000000-01";
  d.url = "https://echa.example/d/7";
  d.date = "2025-01-02";
  d.ph = "7";
  d.cl = std::move(cl);
  d.h = std::move(h);
  // The lengths come from d.cl because the parameter cl has been moved from by now. The defaults
  // mean no factor and no specific limit, the range 0 to 100 with the scl flag off.
  d.m.assign(d.cl.size(), 0);
  d.scllow.assign(d.cl.size(), 0);
  d.sclhigh.assign(d.cl.size(), 100);
  d.scl.assign(d.cl.size(), false);
  d.p = {"P210", "P273", "P501"};
  d.note = {"1"};
  return d;
}

// The input receives the addresses of the caller's records, so both must outlive the page build. A
// null annex stands for a substance that has a dossier but no harmonised entry.
TSubstanceOverviewInput OverviewInput(const TAnnexInfo* annex, const TDossierInfo* dossier, bool annexMark) {
  TSubstanceOverviewInput in;
  in.Annex = annex;
  in.Dossier = dossier;
  in.AnnexMark = annexMark;
  in.DossierMark = true;
  // These captions go by position: the first three slots stay empty so that "Annex VI" lands at
  // index 3 and "Physical data" at index 7. Inserting a text in front would shift the captions
  // behind it.
  in.Texts.Info = {"", "", "", "Annex VI", "Dossier", "multiplying factor", "specific limit", "Physical data"};
  in.Texts.ClassHeading = "Classification";
  in.Texts.NotesHeading = "Notes";
  in.Texts.IndexCaption = "Index";
  in.Texts.RegCaption = "Reg. no.";
  in.Texts.PHeading = "P statements";
  in.Formats = EnglishFormatSettings();
  // The dossier carries the bare code "1", while this lookup answers to "Note 1" alone. The note's
  // text can therefore reach the page only if the code is expanded before the lookup. The markup
  // characters in the answer bring escaping into the golden comparison.
  in.NoteText = [](const RawUTF8& code) { return code == "Note 1" ? RawUTF8("Metallic <element> & more") : RawUTF8(); };
  in.StateText = [](int) { return RawUTF8(); };
  return in;
}

class SubstancePagesTest : public test::HazardRowsFixture {};

TEST_F(SubstancePagesTest, TheOverviewSetsTheAnnexEntryBesideTheDossier) {
  TAnnexInfo annex;
  annex.i = "603-001-00-X";
  // Again parallel lists: class "7" with H314 is the entry with a specific limit, 5 to 100 with
  // scl set, and class "4" with H301 has an estimate of 100 in its first slot. Class "1" recurs in
  // the dossier below, which gives the overlap between the two sides.
  annex.classno = {"1", "4", "7"};
  annex.h = {"H225", "H301", "H314"};
  annex.m = {0, 0, 0};
  annex.l_limit = {0, 0, 5};
  annex.h_limit = {0, 0, 100};
  annex.ate = {{0, 0, 0, 0, 0}, {100, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
  annex.scl = {false, false, true};
  annex.note = {"", "", ""};
  TDossierInfo dossier = OverviewDossier({"1", "8"}, {"H225", "H400"});
  // The factor 10 belongs to the second entry, class "8" with H400; the first keeps 0.
  dossier.m = {0, 10};
  const TSubstanceOverview page = BuildSubstanceOverview(OverviewInput(&annex, &dossier, true));
  // GHS02 of both sides once, in the Annex group
  EXPECT_EQ(page.AnnexPictograms, (TTexts{"GHS02", "GHS05", "GHS06"}));
  // H225 stands in the dossier too, but its GHS02 is already in the Annex group, so H400's GHS09
  // is what remains here.
  EXPECT_EQ(page.DossierPictograms, (TTexts{"GHS09"}));
  EXPECT_EQ(page.Html, SubstanceGolden("substance-overview-annex.html"));
  // EXPECT_EQ does not end the test, so the page is written after a mismatch as well, which is
  // when someone needs to look at it.
  WriteOverviewArtefact(QString::fromStdString(page.Html), "substance-overview-annex.html");
}

TEST_F(SubstancePagesTest, ADossierOnlyEntryStandsOnTheLeftInGrey) {
  TDossierInfo dossier = OverviewDossier({"6", "7"}, {"H315", "H314"});
  // The first entry gets a limit of 10 to 100, the upper bound coming from OverviewDossier. The
  // second stays without one, so both forms appear on the same page.
  dossier.scl = {true, false};
  dossier.scllow = {10, 0};
  // A script address and a tag inside the registration number test how dossier texts enter the
  // page. SafeHref turns this same address into an empty text in the last test of the file.
  dossier.url = "javascript:alert(1)";
  dossier.regno = "01-<b>";
  const TSubstanceOverview page = BuildSubstanceOverview(OverviewInput(nullptr, &dossier, false));
  EXPECT_TRUE(page.AnnexPictograms.empty());
  // the corrosion pictogram stands for the irritation one
  EXPECT_EQ(page.DossierPictograms, (TTexts{"GHS05"}));
  EXPECT_EQ(page.Html, SubstanceGolden("substance-overview-dossier.html"));
  WriteOverviewArtefact(QString::fromStdString(page.Html), "substance-overview-dossier.html");
}

TEST_F(SubstancePagesTest, WithoutMarksThePageHasOnlyItsFrame) {
  // A default input has neither records nor captions, so the page must cope with missing data on
  // both sides and still give its table.
  const TSubstanceOverview page = BuildSubstanceOverview(TSubstanceOverviewInput{});
  EXPECT_TRUE(page.AnnexPictograms.empty() && page.DossierPictograms.empty() && page.Markers.empty());
  EXPECT_NE(page.Html.find("<table"), RawUTF8::npos);
  EXPECT_EQ(page.Html.find("<a "), RawUTF8::npos);
  EXPECT_EQ(page.Html.find("Note"), RawUTF8::npos);
}

TEST(SubstancePages, StudyTabsFollowTheDossiersStudies) {
  TDossierInfo d;
  // Appends to d, so the order of the calls below is the order of the studies. The route matters
  // for the "RE" studies, whose tabs are named by it.
  const auto study = [&d](const char* typ, const char* route = "") {
    TDossierStudy s;
    s.typ = typ;
    s.route = route;
    d.studies.push_back(s);
  };
  study("oral");
  study("dermal");
  study("oral");
  study("Eye Irritation");
  study("RE", "Oral: gavage");
  study("RE", "inhalation: vapour");
  study("fish");
  study("unknown");
  study("log Kow");
  // One filled PNEC value is enough for the PNEC tab, which comes after the study tabs of the
  // ecotoxicity category.
  d.pnec[pnsoil] = "1 mg/kg";
  struct TCase {
    int Category;
    std::vector<TStudyTab> Tabs;
  };
  // Tabs follow the list without merging, so the second "oral" gives a second tab of kind 0. For
  // "RE" the part of the route before the colon counts, whatever its case: "inhalation: vapour"
  // becomes "Inhalation". The type "unknown" yields no tab in these categories, and the DNEL list
  // is empty because the dossier has no such values.
  const TCase cases[] = {
      {scAcuteTox, {{"Oral ", 0}, {"Dermal ", 1}, {"Oral ", 0}}},
      {scIrritation, {{"Eye Irritation ", 3}}},
      {scCmr, {}},
      {scStotRe, {{"Oral", kStotReOral}, {"Inhalation", kStotReInhalation}}},
      {scDnel, {}},
      {scEcotox, {{"Fish ", 10}, {"Log Kow ", 17}, {"PNEC", kPnecSection}}},
  };
  for (const TCase& c : cases) EXPECT_EQ(StudySubTabsFor(d, c.Category), c.Tabs) << c.Category;
  EXPECT_EQ(FirstStudyKind(d, true), 0);
  // With false the answer is "fish", kind 10, although six studies stand before it in the list;
  // with true it is "oral", kind 0.
  EXPECT_EQ(FirstStudyKind(d, false), 10);
  // The kind -1 falls back to the acute toxicity category instead of failing.
  const std::pair<int, int> categories[] = {{0, scAcuteTox}, {4, scIrritation}, {6, scStotRe}, {8, scCmr}, {-1, scAcuteTox}};
  for (const auto& [kind, category] : categories) EXPECT_EQ(StudyCategoryOfKind(kind), category) << kind;
}

TEST(SubstancePages, TheStudyPageEscapesItsTextAndShowsTheEstimateOfARoute) {
  TDossierInfo d;
  TDossierStudy oral;
  oral.typ = "oral";
  oral.appl_cl = "<script>alert('x')</script> & \"LD50\"";
  d.studies = {oral};
  // The value 2.5 sits in the fourth slot, which is the one read for an inhalation study. The oral
  // study finds 0 in its own slot and shows no estimate.
  d.ate = {0, 0, 0, 2.5, 0};
  TDossierStudy inhalation;
  inhalation.typ = "inhalation";
  d.studies.push_back(inhalation);
  const TFormatSettings formats = EnglishFormatSettings();
  // The two studies complement each other: index 0 has a text but no estimate, index 1 an estimate
  // but no text. Each heading is thus seen once present and once absent.
  const RawUTF8 first = StudyViewerHtml(d, 0, "Text", "ATE", formats);
  EXPECT_NE(first.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;LD50&quot;"), RawUTF8::npos) << first;
  EXPECT_EQ(first.find("<script"), RawUTF8::npos);
  EXPECT_EQ(first.find("ATE"), RawUTF8::npos) << "no oral estimate";
  const RawUTF8 second = StudyViewerHtml(d, 1, "Text", "ATE", formats);
  EXPECT_NE(second.find("<b>ATE</b>&nbsp;&nbsp;2.5"), RawUTF8::npos) << second;
  EXPECT_EQ(second.find("Text"), RawUTF8::npos) << "a study without a text has no text heading";
  EXPECT_NE(NoStudyDataHtml("No <data>").find("<b>No &lt;data&gt;</b>"), RawUTF8::npos);
}

TEST(SubstancePages, ClassPickRowsAreBuiltAsJsonValues) {
  struct TCase {
    const char* Name;
    json Rows;
    const char* Classes;
    TTexts Codes;
  };
  // The expected texts also fix the number types: class and factor print as integers, the limits
  // as floating point, so a limit of 100 must appear as 100.0. Lists may come as JSON arrays or as
  // texts holding one, and "2,5" shows that a decimal comma is accepted.
  const TCase cases[] = {
      {"numbers as they are", json::array({{{"cl", json::array({4})}, {"m", 10}, {"sllow", 0.5}, {"slhigh", 100}, {"h", json::array({"H301"})}}}),
       "[[4,10,0.5,100.0]]", {"H301"}},
      {"an empty class stays 0", json::array({{{"cl", json::array()}, {"m", 0}, {"sllow", 0}, {"slhigh", 0}, {"h", "[\"EUH066\"]"}}}),
       "[[0,0,0.0,0.0]]", {"EUH066"}},
      {"empty and non-numeric limits become 0", json::array({{{"cl", "[7]"}, {"m", ""}, {"sllow", "abc"}, {"slhigh", "2,5"}}}),
       "[[7,0,0.0,2.5]]", {}},
      {"a class given as text", json::array({{{"cl", "12"}, {"m", "3"}, {"sllow", "1"}, {"slhigh", "10"}}}), "[[12,3,1.0,10.0]]", {}},
      {"a row that is no object is left out", json::array({"x", {{"cl", json::array({1})}}}), "[[1,0,0.0,0.0]]", {}},
  };
  for (const TCase& c : cases) {
    // The cases keep their rows as one JSON array, while the function is given a vector of single
    // rows.
    std::vector<json> rows(c.Rows.begin(), c.Rows.end());
    TTexts codes;
    EXPECT_EQ(ClassPickRows(rows, codes).dump(), c.Classes) << c.Name;
    EXPECT_EQ(codes, c.Codes) << c.Name;
  }
}

TEST(SubstancePages, ServerTextsAreEscapedAndOnlyWebLinksKept) {
  const std::pair<const char*, const char*> texts[] = {
      {"a < b & c > d", "a &lt; b &amp; c &gt; d"}, {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"}, {"plain", "plain"}};
  for (const auto& [in, out] : texts) EXPECT_EQ(HtmlText(in), out);
  // The scheme is recognised in either case and left as written, and an ampersand is escaped for
  // the attribute. A web address without a host or with a space in it gives an empty text, just
  // like another scheme.
  const std::pair<const char*, const char*> links[] = {{"https://echa.example/a?b=1&c=2", "https://echa.example/a?b=1&amp;c=2"},
                                                       {"HTTP://x.example", "HTTP://x.example"},
                                                       {"javascript:alert(1)", ""},
                                                       {"file:///etc/passwd", ""},
                                                       {"https://", ""},
                                                       {"https://x.example/a b", ""},
                                                       {"", ""}};
  for (const auto& [in, out] : links) EXPECT_EQ(SafeHref(in), out) << in;
}

}  // namespace
}  // namespace ulvek
