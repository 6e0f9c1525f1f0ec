// The composition page's rules without widgets: pages of twelve and their
// tabs, the total in the concentration label, the row icons, the component
// pane's document and scaled sizes, the copy entry, the links a pane opens,
// the VOC sum of contained mixtures and the file operation a deleted sheet
// file leaves.

#include <gtest/gtest.h>

#include "data/numbers/FormatSettings.h"
#include "editors/ItemCompositionRules.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Builds a record with just the fields these rules read. The others keep their defaults, so a test
// that needs hazard codes sets them itself.
TItemInfoRecord CompositionPart(int64_t id, double from, double to, const char* name = "") {
  TItemInfoRecord r;
  r.ID = id;
  r.ConcFrom = from;
  r.ConcTo = to;
  r.Name1 = name;
  return r;
}

// The ids start at 1 because a record with id 0 counts as an empty row.
TItemInfoRecords CompositionOfSize(int n) {
  TItemInfoRecords list;
  for (int k = 0; k < n; ++k) list.push_back(CompositionPart(k + 1, 1, 1));
  return list;
}

// The separators are set by hand so that the expected texts do not depend on the locale of the
// machine.
TFormatSettings CzechNumbers() {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = ' ';
  return fs;
}

TEST(ItemCompositionRules, PagesOfTwelveAlwaysLeaveARowForTheNextPick) {
  // The page count is the number of components divided by twelve, rounded down, plus one. Eleven
  // fit on one page with a row to spare, twelve fill it and open a second, and 100 give 8 + 1 = 9.
  const struct {
    int Components, Pages;
  } cases[] = {{0, 1}, {1, 1}, {11, 1}, {12, 2}, {13, 2}, {24, 3}, {100, 9}};
  for (const auto& c : cases) EXPECT_EQ(CompositionPageCount(CompositionOfSize(c.Components)), c.Pages) << c.Components;
  // records without an id do not count
  TItemInfoRecords holes = CompositionOfSize(11);
  // The list now has twelve records but eleven components, so there is still one page. The empty
  // record at index 11 is also the first free position, as a hole is reused before the list grows.
  holes.push_back(CompositionPart(0, 0, 0));
  EXPECT_EQ(CompositionPageCount(holes), 1);
  EXPECT_EQ(CompositionTabCaption(0), QStringLiteral("1 - 12"));
  EXPECT_EQ(CompositionTabCaption(1), QStringLiteral("13 - 24"));
  // The page counts from 0 and the row from 1, so the first row of the second page is index 12,
  // the row shown under "13 - 24".
  EXPECT_EQ(ComponentIndex(1, 1), 12);
  EXPECT_EQ(FirstFreeComponentPosition(holes), 11);
  // Without a hole the free position is the size of the list, one past its last record, so a
  // caller must extend the list before writing there.
  EXPECT_EQ(FirstFreeComponentPosition(CompositionOfSize(3)), 3);
}

TEST(ItemCompositionRules, TheLabelCarriesTheTotalOfTheBounds) {
  const TFormatSettings fs = CzechNumbers();
  const QString stored = QStringLiteral("Koncentrace %");
  // Lower and upper bounds are summed apart: 10 + 5 and 20 + 5 give 15-25. The sums are rounded
  // before they are compared, so 2.6 and 2.8 both become 3 and show as one number. A total of zero
  // leaves the stored caption as it is.
  const struct {
    TItemInfoRecords Parts;
    const char* Label;
  } cases[] = {
      {{CompositionPart(1, 10, 20), CompositionPart(2, 5, 5)}, "Koncentrace 15-25 %"},
      {{CompositionPart(1, 5, 5), CompositionPart(2, 5, 5)}, "Koncentrace 10 %"},
      {{CompositionPart(1, 0, 0)}, "Koncentrace %"},
      {{}, "Koncentrace %"},
      {{CompositionPart(1, 0.4, 0.6), CompositionPart(2, 2.2, 2.2)}, "Koncentrace 3 %"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TotalConcentrationCaption(stored, c.Parts, fs), QString::fromUtf8(c.Label)) << c.Label;
}

TEST(ItemCompositionRules, RowsShowTheBoundsAndStoreThemWithAPoint) {
  const TFormatSettings fs = CzechNumbers();
  // Different bounds show as a range, equal bounds as one number, and two zero bounds as an empty
  // text.
  EXPECT_EQ(ComponentConcentrationText(CompositionPart(1, 10, 20), fs), QStringLiteral("10 - 20"));
  EXPECT_EQ(ComponentConcentrationText(CompositionPart(1, 0.5, 0.5), fs), QStringLiteral("0,5"));
  EXPECT_EQ(ComponentConcentrationText(CompositionPart(1, 0, 0), fs), QString());
  // The stored form does not depend on the locale: the decimal comma becomes a point and the
  // spaces around the dash go. The record is then filled from that text, which shows that the
  // round trip keeps both bounds.
  EXPECT_EQ(StoredConcentrationOfEdit(QStringLiteral("0,5 - 1,5"), fs), "0.5-1.5");
  TItemInfoRecord back;
  SetConcentration(back, StoredConcentrationOfEdit(QStringLiteral("0,5 - 1,5"), fs));
  EXPECT_DOUBLE_EQ(back.ConcFrom, 0.5);
  EXPECT_DOUBLE_EQ(back.ConcTo, 1.5);
}

TEST(ItemCompositionRules, RowIconsFollowTheAnnexAndTheHazardCodes) {
  // The records build on each other by copying, so each one differs from its source in a single
  // field. A class number in the annex gives DNGA, a hazard code in the annex or in the study
  // dossier gives DNGO, and the two codes are joined without a separator.
  TItemInfoRecord none = CompositionPart(1, 1, 1);
  TItemInfoRecord annex = none;
  annex.Annex.classno = {"7"};
  TItemInfoRecord both = annex;
  both.Annex.h = {"H225"};
  TItemInfoRecord dossier = none;
  dossier.StudyDossier.h = {"H319"};
  EXPECT_EQ(ComponentRowIconCode(none), QStringLiteral("dnge"));
  EXPECT_EQ(ComponentRowIconCode(annex), QStringLiteral("DNGA"));
  EXPECT_EQ(ComponentRowIconCode(both), QStringLiteral("DNGADNGO"));
  EXPECT_EQ(ComponentRowIconCode(dossier), QStringLiteral("DNGO"));
}

TEST(ItemCompositionRules, TheDuplicateReportNamesTheThreeNumbers) {
  EXPECT_EQ(DuplicateComponentText("200-659-6", "67-56-1", "603-001-00-X"),
            QStringLiteral("ES: 200-659-6\r\nCAS: 67-56-1\r\nIndex: 603-001-00-X"));
}

TEST(ItemCompositionRules, ThePaneListsNamedComponentsWithTheSelectedOneAnchored) {
  // The ids differ from the positions, so the checks can tell them apart. The middle component has
  // no name and is left out of the document.
  const TItemInfoRecords parts = {CompositionPart(4, 10, 20, "Methanol"), CompositionPart(7, 1, 1, ""),
                                  CompositionPart(5, 5, 5, "Toluen <b>")};
  // The selected index 2 and the callback's index count from 0 over the full list, not over the
  // items that are written.
  const json doc = ComponentHtmlDocument(parts, 2, [](int k) { return k == 0 ? QStringLiteral("Flam. Liq. 2") : QString(); });
  ASSERT_EQ(doc["items"].size(), 2u);
  EXPECT_EQ(doc["items"][0]["href"], "4");
  // "id" is the position in the full list counted from 1, so the second item carries 3, while
  // "href" holds the component's own id as text.
  EXPECT_EQ(doc["items"][0]["id"], 1);
  EXPECT_EQ(doc["items"][0]["cl"], "Flam. Liq. 2");
  EXPECT_EQ(doc["items"][0]["normal"], 1);
  EXPECT_FALSE(doc["items"][0].contains("a"));
  EXPECT_EQ(doc["items"][1]["id"], 3);
  EXPECT_EQ(doc["items"][1]["a"], 1);
  EXPECT_FALSE(doc["items"][1].contains("normal"));
  // The name enters the document unescaped, so turning "<b>" into visible text is left to whoever
  // renders it.
  EXPECT_EQ(doc["items"][1]["t"], "Toluen <b>");
}

TEST(ItemCompositionRules, PixelSizesAreScaledOnlyWhereTheTemplateHasThem) {
  // Two traps are built in: "width:111px" ends in "11px" but is no font size, and 22 scales to 28,
  // which is itself a template size and must not be scaled again to 35. The other values round,
  // 13.75 to 14 and 16.25 to 16.
  const RawUTF8 html = "a{font-size:11px} b{font-size:13px} c{font-size:22px} d{font-size:28px} e{width:111px}";
  EXPECT_EQ(ScaleHtmlPixelSizes(html, 1.0), html);
  EXPECT_EQ(ScaleHtmlPixelSizes(html, 1.25),
            "a{font-size:14px} b{font-size:16px} c{font-size:28px} d{font-size:35px} e{width:111px}");
}

TEST(ItemCompositionRules, TheCopyEntryShortensLongSelections) {
  EXPECT_EQ(CopyEntryCaption(QStringLiteral("Kopírovat"), QStringLiteral("Methanol")), QStringLiteral("Kopírovat   Methanol"));
  const QString thirty(30, QLatin1Char('x'));
  EXPECT_EQ(CopyEntryCaption(QStringLiteral("C"), thirty), QStringLiteral("C   ") + thirty);
  // Thirty characters still fit. With 31, the first 27 are kept and three dots bring the text back
  // to 30.
  const QString longer = QStringLiteral("abcdefghijklmnopqrstuvwxyz12345");  // 31
  EXPECT_EQ(CopyEntryCaption(QStringLiteral("C"), longer), QStringLiteral("C   abcdefghijklmnopqrstuvwxyz1..."));
}

TEST(ItemCompositionRules, APanesSelectionIsCopiedAsPlainText) {
  // The U+FDD0 marks and the no-break space between them vanish, the line separator becomes a
  // newline, and the closing paragraph separator leaves no newline at the end.
  const QString selected = QString(QChar(0xFDD0)) + QChar(QChar::Nbsp) + QChar(0xFDD0) + QStringLiteral("Ethanol") +
                           QChar(QChar::LineSeparator) + QStringLiteral("Klasifikace") + QChar(QChar::ParagraphSeparator);
  EXPECT_EQ(PaneSelectionText(selected), QStringLiteral("Ethanol\nKlasifikace"));
}

TEST(ItemCompositionRules, OnlyWebAddressesAreOpened) {
  for (const char* yes : {"https://example.com/a.pdf", "HTTP://example.com"}) EXPECT_TRUE(IsOpenableLink(yes)) << yes;
  // Bare numbers are in the list because the pane uses component ids as link targets, and these
  // must not reach the browser.
  for (const char* no : {"4", "3300000", "javascript:alert(1)", "file:///etc/passwd", "", "mailto:a@b.cz"})
    EXPECT_FALSE(IsOpenableLink(no)) << no;
}

TEST(ItemCompositionRules, ContainedMixturesAddTheirVocByTheirShare) {
  // The lookup gives no value for a sheet it does not know. Sheet 12 below therefore adds nothing
  // to the sum, even at a share of 100 percent.
  const auto voc = [](int64_t sheet) -> std::optional<double> {
    if (sheet == 10) return 50.0;
    if (sheet == 11) return 12.0;
    return std::nullopt;
  };
  // Each contained mixture adds its VOC times its share in percent: 50 * 40 / 100 = 20, and 12 *
  // 50 / 100 = 6 on top makes 26.
  const struct {
    std::vector<TMixtureShare> Shares;
    double Sum;
  } cases[] = {
      {{{10, 40}}, 20},
      {{{10, 40}, {11, 50}}, 26},
      {{{12, 100}}, 0},
      {{}, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(MixtureVocSum(c.Shares, voc), c.Sum);
  EXPECT_EQ(MixtureSharesText({{10, 40}, {11, 60}}), "[[10,40.0],[11,60.0]]");
  // The second argument is the id of the sheet being edited. A mixture that lists its own sheet is
  // recognised whatever the other shares are.
  EXPECT_TRUE(MixtureNamesItself({{10, 40}, {3912002, 60}}, 3912002));
  EXPECT_FALSE(MixtureNamesItself({{10, 40}}, 3912002));
}

TEST(ItemCompositionRules, DeletingASheetFileLeavesTheRightFileOperation) {
  struct TCase {
    const char* Name;
    int ExistingCommand;  // -1: no entry for the row
    int FileType;
    bool NewItem;
    bool Recorded;
    int Command;  // -1: no entry afterwards
  } cases[] = {
      {"stored file: a new delete", -1, 1, false, true, ucDelete},
      {"added in this session: not sent", ucAdd, 1, false, true, ucNotSent},
      {"replaced, then deleted", ucRename, 1, false, true, ucDelete},
      {"a row without file type of a new item", -1, 0, true, false, -1},
      {"a row without file type of a stored item", -1, 0, false, true, ucDelete},
  };
  for (const TCase& c : cases) {
    // Fresh uploads for each case; the entry is added only where the case starts with one, under
    // the same row id 7 that is deleted below.
    TFileUpload uploads;
    if (c.ExistingCommand >= 0) AddUploadFileName(uploads, "old.pdf", ldMSDSI, 7, static_cast<uint8_t>(c.ExistingCommand));
    // The decision is read before it is applied, because applying it changes the entry on which
    // the decision rests.
    EXPECT_EQ(SheetFileDeletion(uploads, 7, c.FileType, c.NewItem).Record, c.Recorded) << c.Name;
    ApplySheetFileDeletion(uploads, 7, c.FileType, c.NewItem, "sheet.pdf", "10001");
    const int at = IndexOfUploadID(uploads, 7);
    // A negative index means there is no entry, so the case ends here before the list is indexed.
    if (c.Command < 0) {
      EXPECT_LT(at, 0) << c.Name;
      continue;
    }
    ASSERT_GE(at, 0) << c.Name;
    EXPECT_EQ(uploads[at].Command, c.Command) << c.Name;
    // An existing entry is changed in place. A second one for the same row would leave two
    // commands for one file.
    EXPECT_EQ(uploads.size(), 1u) << c.Name;
    // The file name and licence are checked just for entries the deletion created, which take them
    // from the arguments.
    if (c.ExistingCommand < 0) {
      EXPECT_EQ(uploads[at].FileName, "sheet.pdf") << c.Name;
      EXPECT_EQ(uploads[at].Lic, "10001") << c.Name;
      EXPECT_FALSE(uploads[at].Pending) << c.Name;
    }
  }
  // a file added and deleted again sends nothing
  TFileUpload added;
  AddUploadFileName(added, "new.pdf", ldMSDSI, 9, ucAdd);
  ApplySheetFileDeletion(added, 9, 1, false, "new.pdf", "10001");
  // The entry may remain in the list as not sent, so what counts is the text for the server: it is
  // either empty or does not mention the file.
  EXPECT_TRUE(UploadsToJSON(added).empty() || UploadsToJSON(added).find("new.pdf") == std::string::npos)
      << UploadsToJSON(added);
}

}  // namespace
}  // namespace ulvek::test
