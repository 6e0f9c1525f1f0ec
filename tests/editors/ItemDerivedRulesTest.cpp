// What the item editor derives from its fields, without widgets: the rows
// of the classification overview, the signal word's size, the transport
// caption, the VOC conversion, the reading of a new-UFI answer, the keys a
// take-over keeps, the CAS rule of the limits and the PCN history search.

#include <gtest/gtest.h>

#include <QDateTime>

#include "data/base/ErrorKinds.h"
#include "editors/ItemDerivedRules.h"

namespace ulvek::test {
namespace {

// Class 5 appears twice with another class between its entries, and H318 belongs to both class 5
// and class 8. This exercises the grouping by class and the listing of shared codes at once.
const std::vector<TOverviewEntry> kFlammableAndCorrosive = {
    {1, "Hořlavá kapalina 2", "H225"}, {2, "Hořlavá kapalina 3", "H226"}, {5, "Žíravost pro kůži 1A", "H314"},
    {7, "Podráždění očí 2", "H319"},   {5, "Žíravost pro kůži 1A", "H318"}, {8, "Poškození očí 1", "H318"}};

TEST(ItemDerivedRules, OverviewRowsMergeClassesOneAndTwoAndListEachCodeOnce) {
  // Entries of one class share a row, placed where the class first appears, and classes 1 and 2
  // share one as well, with their texts joined by a slash. Codes holds what the item carries. A
  // code that is missing from it, or already listed in an earlier row, is dropped while the row's
  // text stays, as with "Poškození očí 1".
  struct TCase {
    const char* Name;
    std::vector<TOverviewEntry> Entries;
    TTexts Codes;
    std::vector<RawUTF8> Rows;
    bool Merged;
  } cases[] = {
      {"one and two merged, a shared code in the first row only",
       kFlammableAndCorrosive,
       {"H225", "H226", "H314", "H319", "H318"},
       {"Hořlavá kapalina 2 / Hořlavá kapalina 3, H225", "Žíravost pro kůži 1A, H314, H318",
        "Podráždění očí 2, H319", "Poškození očí 1"},
       true},
      {"class two alone keeps its row",
       {{2, "Hořlavá kapalina 3", "H226"}, {7, "Podráždění očí 2", "H319"}},
       {"H226"},
       {"Hořlavá kapalina 3, H226", "Podráždění očí 2"},
       false},
      {"codes the item does not carry are left out",
       {{4, "Akutní toxicita 3", "H301"}, {4, "Akutní toxicita 3", "H311"}},
       {"H311"},
       {"Akutní toxicita 3, H311"},
       false},
      {"no entries, no rows", {}, {"H225"}, {}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The flag starts as the opposite of the expected value, so a call that never writes it fails
    // the check.
    bool merged = !c.Merged;
    EXPECT_EQ(OverviewRowTexts(c.Entries, c.Codes, &merged), c.Rows);
    EXPECT_EQ(merged, c.Merged);
  }
}

TEST(ItemDerivedRules, OverviewDocumentCarriesRowsStatementsAndTheSignalWord) {
  TClassificationOverview o;
  EXPECT_TRUE(o.Document().is_null()) << "an empty classification gives an empty overview";
  // Rows and Statements run in parallel: the statement at an index belongs to the row at the same
  // index. An empty statement must stay in the list, or the later ones would move to the wrong
  // rows.
  o.Rows = {"Hořlavá kapalina 2, H225", "Podráždění očí 2, H319"};
  o.Statements = {"H225", ""};
  o.SignalWord = "Nebezpečí";
  const auto doc = o.Document();
  ASSERT_EQ(doc["rows"].size(), 2u);
  EXPECT_EQ(doc["rows"][0]["class"], "Hořlavá kapalina 2, H225");
  EXPECT_EQ(doc["rows"][0]["oznaceni"], "H225");
  EXPECT_EQ(doc["rows"][1]["oznaceni"], "");
  EXPECT_EQ(doc["danger"], "Nebezpečí");
  // Without a signal word the member is left out altogether, so a template can test for its
  // presence.
  o.SignalWord.clear();
  EXPECT_FALSE(o.Document().contains("danger"));
}

TEST(ItemDerivedRules, SignalWordSizeFollowsItsLengthInBytes) {
  // The page holds both sizes, 20 and 14, so a case also shows that the second row is scaled but
  // not otherwise changed.
  const QString page = QStringLiteral("<tr style=\"font-size:20px\">x</tr><tr style=\"font-size:14px\">y</tr>");
  struct TCase {
    RawUTF8 Word;
    double Scale;
    QString Expected;
  } cases[] = {
      {"Danger", 1.0, QStringLiteral("<tr style=\"font-size:20px\">x</tr><tr style=\"font-size:14px\">y</tr>")},
      // eight letters, two of them accented: ten bytes
      {"Varování", 1.0, QStringLiteral("<tr style=\"font-size:14px\">x</tr><tr style=\"font-size:14px\">y</tr>")},
      {"Nebezpečí", 1.5, QStringLiteral("<tr style=\"font-size:21px\">x</tr><tr style=\"font-size:21px\">y</tr>")},
      {"Warning", 1.25, QStringLiteral("<tr style=\"font-size:25px\">x</tr><tr style=\"font-size:18px\">y</tr>")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Word);
    EXPECT_EQ(ScaleOverviewFontSizes(page, c.Word, c.Scale), c.Expected);
  }
}

TEST(ItemDerivedRules, FourPictogramsShrinkToHalfTheGroup) {
  EXPECT_EQ(OverviewPictogramSize(3, 100, 64), 64);
  EXPECT_EQ(OverviewPictogramSize(4, 100, 64), 38);   // 100 / 2 - 12
  // Half the group less the margin would be 200 / 2 - 12 = 88. That is more than the 64 passed in,
  // and pictograms are not enlarged.
  EXPECT_EQ(OverviewPictogramSize(6, 200, 64), 64);   // room enough: unchanged
}

TEST(ItemDerivedRules, TransportCaptionNamesTheModes) {
  // The number is a set of bits, 1 for ADR, 2 for IMDG and 4 for IATA, so 7 names the three modes
  // and 3 the first two. The result ends in a space when a mode is named, and a caption that
  // already ends in spaces gets no further one.
  EXPECT_EQ(TransportCaption(QStringLiteral("Přeprava"), 7), QStringLiteral("Přeprava ADR / IMDG / IATA "));
  EXPECT_EQ(TransportCaption(QStringLiteral("Přeprava"), 4), QStringLiteral("Přeprava IATA "));
  EXPECT_EQ(TransportCaption(QStringLiteral("Přeprava"), 3), QStringLiteral("Přeprava ADR / IMDG "));
  EXPECT_EQ(TransportCaption(QStringLiteral("  Přeprava  "), 1), QStringLiteral("  Přeprava  ADR "));
  EXPECT_EQ(TransportCaption(QStringLiteral("Přeprava"), 0), QStringLiteral("Přeprava"));
  const QStringList withMark = TransportPictureNames(QString(), true);
  // The mark's picture does not depend on the list of pictures: it appears even when that text is
  // empty.
  EXPECT_EQ(withMark, QStringList{QStringLiteral("ADR_ZP")});
  EXPECT_TRUE(TransportPictureNames(QString(), false).isEmpty());
}

TEST(ItemDerivedRules, VocConversionPerVolumeAndPerMass) {
  // Entry 0 is per volume: VOC / density / 10, so 90 / 0.9 / 10 = 10, with a limit of 1000 times
  // the density, 900 at 0.9. Entry 1 is per mass: the value times 100, needing no density, with a
  // limit of 1. Further entries have a limit of 0 and no unit.
  struct TCase {
    const char* Name;
    double Voc;
    QString Density;
    int Entry;
    int Error;
    double Value;
    QString Range;
  } cases[] = {
      {"90 g/l at density 0.9", 90, QStringLiteral("0.9"), 0, 0, 10, {}},
      {"a density range uses its upper bound", 120, QStringLiteral("0.8-1.2"), 0, 0, 10, {}},
      {"no density", 90, QString(), 0, Err_Zero_Value, 0, {}},
      {"density 0", 90, QStringLiteral("0"), 0, Err_Zero_Value, 0, {}},
      {"above the volume limit", 950, QStringLiteral("0.9"), 0, Err_Limit_range, 0, QStringLiteral("(0 - 900) g")},
      {"0.25 per mass", 0.25, QString(), 1, 0, 25, {}},
      {"1.5 per mass is refused", 1.5, QString(), 1, Err_Limit_range, 0, QStringLiteral("(0 - 1) kg")},
      {"a further entry only checks", 0.5, QString(), 2, Err_Limit_range, 0, QStringLiteral("(0 - 0) ")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TVocConversion r = ConvertVoc(c.Voc, c.Density, c.Entry);
    EXPECT_EQ(r.Error, c.Error);
    // The value counts only without an error and the range text only for a limit error, so a
    // caller has to look at Error first.
    if (c.Error == 0) EXPECT_DOUBLE_EQ(r.Value, c.Value);
    if (c.Error == Err_Limit_range) EXPECT_EQ(r.RangeText(), c.Range);
  }
}

TEST(ItemDerivedRules, UfiAnswersAreReadByKind) {
  // Cancelling is told apart from an empty answer, and a blank answer counts as empty.
  EXPECT_EQ(ReadUfiAnswer(QStringLiteral("CANCEL")).Kind, TUfiAnswerKind::Cancelled);
  EXPECT_EQ(ReadUfiAnswer(QString()).Kind, TUfiAnswerKind::Empty);
  EXPECT_EQ(ReadUfiAnswer(QStringLiteral("  ")).Kind, TUfiAnswerKind::Empty);
  // An answer that is a JSON object with an "error" member is a refusal, and its two members are
  // handed on unchanged. The plain text below is taken as the code itself.
  const TUfiAnswer refused = ReadUfiAnswer(QStringLiteral(R"({"error":"CZ12345678","vat":"22"})"));
  EXPECT_EQ(refused.Kind, TUfiAnswerKind::Refused);
  EXPECT_EQ(refused.Vat, QStringLiteral("22"));
  EXPECT_EQ(refused.Error, QStringLiteral("CZ12345678"));
  const TUfiAnswer code = ReadUfiAnswer(QStringLiteral("N1QV-R02N-N00Y-2U2T"));
  EXPECT_EQ(code.Kind, TUfiAnswerKind::Code);
  EXPECT_EQ(code.Code, QStringLiteral("N1QV-R02N-N00Y-2U2T"));
}

TEST(ItemDerivedRules, TakeOverKeepsTheNameTheNotesAndTheSubmission) {
  for (const char* key : {"nazev_prod", "pcnnote", "pcnnote2", "bio", "msdsupdate", "uuid"}) EXPECT_TRUE(IsTakeOverKeptKey(key)) << key;
  // The comparison is exact and case-sensitive, so neither a capital letter nor an extra one lets
  // a key through.
  for (const char* key : {"h", "class", "reg_no", "Nazev_prod", "uuuid"}) EXPECT_FALSE(IsTakeOverKeptKey(key)) << key;
}

TEST(ItemDerivedRules, ACasNumberStaysWhileAComponentCarriesIt) {
  TItemInfoRecords components(3);
  components[0].ID = 1;
  components[0].CASNumber = "64-17-5";
  components[1].ID = 2;
  // The spaces around the number are ignored in the comparison.
  components[1].CASNumber = " 64-17-5 ";
  components[2].ID = 0;  // an empty row
  components[2].CASNumber = "67-64-1";
  EXPECT_TRUE(CompositionHasCas(components, "64-17-5"));
  // The last argument is the index of a component to leave out, for instance one about to be
  // removed. With index 0 skipped, the second component still matches.
  EXPECT_TRUE(CompositionHasCas(components, "64-17-5", 0)) << "the second component has it too";
  EXPECT_FALSE(CompositionHasCas(components, "67-64-1")) << "an empty row carries nothing";
  // An empty number matches nothing, so a missing CAS number never ties a limit to the
  // composition.
  EXPECT_FALSE(CompositionHasCas(components, ""));
}

TEST(ItemDerivedRules, HistorySearchByColumnsAndWholeWords) {
  // The column numbers in the cases are indexes into this list.
  const QStringList row = {"2024-05-01", "CZ", "abc-uuid", "N1QV-R02N", "Žádost 12", "https://pcn/1/Invalid"};
  // The search line is built from the chosen columns alone, so "Žádost" is not found when just
  // column 1 is searched. "Žád" matches as part of a word but not as a whole one, and an empty
  // text matches the row.
  struct TCase {
    std::vector<int> Columns;
    QString Text;
    bool Whole;
    bool Match;
  } cases[] = {
      {{0, 1, 2, 3, 4, 5}, "zadost", false, true},  // diacritics and case ignored
      {{4}, "Žádost", false, true},
      {{1}, "Žádost", false, false},
      {{4}, "Žád", false, true},
      {{4}, "Žád", true, false},
      {{4}, "12", true, true},
      {{0, 1}, "", false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    EXPECT_EQ(SearchLineMatches(SearchLineOf(row, c.Columns), c.Text, c.Whole), c.Match);
  }
  // A refused submission is marked by "/Invalid" at the end of its address, which has to be
  // removed before the address can be opened.
  EXPECT_TRUE(IsInvalidSubmission(row[5]));
  EXPECT_FALSE(IsInvalidSubmission(QStringLiteral("https://pcn/2")));
  EXPECT_EQ(SubmissionUrl(row[5]), QStringLiteral("https://pcn/1"));
}

TEST(ItemDerivedRules, HistoryDatesAreShownAndAnythingElseKept) {
  EXPECT_EQ(HistoryDateText(QStringLiteral("2024-05-01"), QStringLiteral("dd.MM.yyyy")), QStringLiteral("01.05.2024"));
  // The time is built as local time and shown as local time, so the expected text holds in
  // whichever time zone the test runs.
  const qint64 ms = QDateTime(QDate(2024, 5, 1), QTime(10, 30)).toMSecsSinceEpoch();
  EXPECT_EQ(HistoryDateText(QString::number(ms), QStringLiteral("dd.MM.yyyy")), QStringLiteral("01.05.2024 10:30"));
  // A text that is no date is shown as it is, so old or hand-written entries are not lost from the
  // list.
  EXPECT_EQ(HistoryDateText(QStringLiteral("včera"), QStringLiteral("dd.MM.yyyy")), QStringLiteral("včera"));
  EXPECT_EQ(HistoryDateText(QString(), QStringLiteral("dd.MM.yyyy")), QString());
}

}  // namespace
}  // namespace ulvek::test
