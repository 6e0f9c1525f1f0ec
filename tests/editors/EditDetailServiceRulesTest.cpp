// The record editor's service rules without widgets: translation answers and
// their repair, the business register's members per table, the file rules
// of the tables, the upload record at save time, the link markup and the
// kept file content.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "data/codec/SynLZStream.h"
#include "editors/EditDetailServiceRules.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The wait grows in steps with the attempt number. The checks stand on both sides of each step:
// attempt 1 waits 250, attempts 2 and 9 wait 500, attempt 10 waits 1000.
TEST(EditDetailServiceRules, TranslationPollingAndTargets) {
  EXPECT_EQ(TranslationPollInterval(1), 250);
  EXPECT_EQ(TranslationPollInterval(2), 500);
  EXPECT_EQ(TranslationPollInterval(9), 500);
  EXPECT_EQ(TranslationPollInterval(10), 1000);
  // The targets go out as a compact JSON array even for a single language, with no space after the
  // comma.
  EXPECT_EQ(TranslationTargets({"EN"}), R"(["EN"])");
  EXPECT_EQ(TranslationTargets({"EN", "DE"}), R"(["EN","DE"])");
}

// Repair applies where it yields a JSON array. Typographic quotes become plain ones and a missing
// comma between two items is added, while text such as "[not json" comes back unchanged instead of
// being cut or emptied. The literals are split after a hex escape because a following "a" or "b"
// would be read as a further hex digit.
TEST(EditDetailServiceRules, TranslatedTextsRepaired) {
  struct TCase {
    RawUTF8 In, Out;
  } cases[] = {
      {"plain text", "plain text"},
      {R"(["a","b"])", R"(["a","b"])"},  // valid JSON stays
      {"[\xE2\x80\x9E"
       "a\xE2\x80\x9C \xE2\x80\x9C"
       "b\xE2\x80\x9D]",
       R"(["a","b"])"},  // typographic quotes
      {R"([ "a" "b" ])", R"(["a","b"])"},
      {"[not json", "[not json"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(RepairTranslatedText(c.In), c.Out);
  }
}

TEST(EditDetailServiceRules, TranslationAnswers) {
  // several targets: a list of texts with their languages (as text or as JSON)
  const auto list =
      ParseTranslationResult(json(R"([{"text":"[EN] voda","lng":"EN"},{"text":"[DE] voda","lng":"DE"}])"));
  // The size is asserted, not just expected, because the next lines index into the list.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Language, "EN");
  EXPECT_EQ(list[1].Text, "[DE] voda");
  // The same list may arrive as parsed JSON instead of text, and the order of the members in an
  // item does not matter.
  const auto parsed = ParseTranslationResult(json::parse(R"([{"lng":"SK","text":"voda"}])"));
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].Language, "SK");
  // one target: the text itself, for the control that asked
  const auto one = ParseTranslationResult(json("[EN] water"));
  ASSERT_EQ(one.size(), 1u);
  // The answer for one target names no language, so the field stays empty and the caller must know
  // which control asked.
  EXPECT_EQ(one[0].Language, "");
  EXPECT_EQ(one[0].Text, "[EN] water");
  // a broken JSON array of items is repaired before it is written
  const auto repaired = ParseTranslationResult(json("[\xE2\x80\x9Eone\xE2\x80\x9C \xE2\x80\x9Ctwo\xE2\x80\x9D]"));
  // An array of plain strings is not read as a list of translations. It stays one entry whose text
  // is the repaired array.
  ASSERT_EQ(repaired.size(), 1u);
  EXPECT_EQ(repaired[0].Text, R"(["one","two"])");
  // a list item in typographic quotes
  const auto item =
      ParseTranslationResult(json("[{\"text\":\"[\xE2\x80\x9E"
                                  "a\xE2\x80\x9C]\",\"lng\":\"EN\"}]"));
  ASSERT_EQ(item.size(), 1u);
  EXPECT_EQ(item[0].Text, R"(["a"])");
  // A blank text and a null JSON value both give an empty list, not one entry with an empty text.
  EXPECT_TRUE(ParseTranslationResult(json("   ")).empty());
  EXPECT_TRUE(ParseTranslationResult(json()).empty());
}

TEST(EditDetailServiceRules, BusinessRegisterMembersPerTable) {
  // "street" is empty and "unknown" has no column in either table, so neither may turn up among
  // the fills. Company, ico, dic, city, gsm and mail remain, which makes six for the producer.
  const json answer = json::parse(R"({"Status":"Ok","company":"Chemie a.s.","ico":"12345678","dic":"CZ12345678",
    "city":"Pardubice","street":"","gsm":"+420 600 000 000","mail":"info@chemie.cz","unknown":"x"})");
  const auto producer = AresFills(ldProducer, answer);
  // The map is for lookups by column name. Its operator[] would insert an empty value for a
  // missing column, so absence is checked with count() and the number of fills on the original
  // list.
  std::map<RawUTF8, QString> p(producer.begin(), producer.end());
  EXPECT_EQ(p["vyrobce"], "Chemie a.s.");
  EXPECT_EQ(p["ic"], "12345678");
  EXPECT_EQ(p["mesto"], "Pardubice");
  EXPECT_EQ(p["mail1"], "info@chemie.cz");
  EXPECT_EQ(p["mobil"], "+420 600 000 000");
  EXPECT_EQ(p.count("ulice"), 0u);  // an empty member changes nothing
  EXPECT_EQ(producer.size(), 6u);
  for (LoadData other : {ldDistributor, ldAccident}) {
    const auto distributor = AresFills(other, answer);
    std::map<RawUTF8, QString> d(distributor.begin(), distributor.end());
    EXPECT_EQ(d["n"], "Chemie a.s.");
    EXPECT_EQ(d["city"], "Pardubice");
    EXPECT_EQ(d["email"], "info@chemie.cz");
    EXPECT_EQ(d.count("mobil"), 0u);  // no column for "gsm"
    EXPECT_EQ(distributor.size(), 5u);
  }
  // An answer without the status "Ok" fills nothing: an error status, a missing status and an
  // answer that is not an object are treated alike.
  for (const char* status : {R"({"Status":"Error","company":"x"})", R"({"company":"x"})", "[]"}) {
    SCOPED_TRACE(status);
    EXPECT_TRUE(AresFills(ldProducer, json::parse(status)).empty());
  }
  // The status is also found under the lower-case key.
  EXPECT_EQ(AresStatus(json::parse(R"({"status":"Ok"})")), "Ok");
}

TEST(EditDetailServiceRules, FileRulesOfTheTables) {
  // This must hold before the rule is dereferenced below, since a table without a file rule gives
  // a null pointer, as ldAccident does.
  ASSERT_NE(RecordFileRule(ldDocTemplate), nullptr);
  EXPECT_STREQ(RecordFileRule(ldDocTemplate)->FolderKey, "pathdoctemplate");
  EXPECT_STREQ(RecordFileRule(ldMSDSI)->FolderKey, "pathtmsds");
  EXPECT_STREQ(RecordFileRule(ldTemplate)->FolderKey, "pathtemplate");
  EXPECT_STREQ(RecordFileRule(ldAddon)->NameKey, "fname");
  EXPECT_STREQ(RecordFileRule(ldDistributor)->FolderKey, "pathtimg");
  EXPECT_EQ(RecordFileRule(ldAccident), nullptr);
  // The text before the bar is trimmed and becomes the caption, and the patterns follow in
  // brackets, separated by spaces instead of semicolons. Without a bar there is no caption and no
  // brackets.
  EXPECT_EQ(QtFileFilter("Template |*.xlsx;*.zip;*.synlz;*.pdf"), "Template (*.xlsx *.zip *.synlz *.pdf)");
  EXPECT_EQ(QtFileFilter("*.png;*.pdf"), "*.png *.pdf");
}

TEST(EditDetailServiceRules, UploadRecordAtSave) {
  // CustomerId differs from both Schema and the record's "lic", so a Lic of 10002 in a case can
  // come only from CustomerId.
  TUploadSaveInput in;
  in.Schema = "10001";
  in.CustomerId = "10002";
  in.RecordID = 2000007;
  in.Record = {{"n", "report.xlsx"}, {"lic", "10001"}};
  in.FileHash = "ABCDEF";
  // The template table alone takes over the record's name "n" and stores the hash in the record,
  // and the distributor table alone writes the record's ID as the company.
  struct TCase {
    LoadData Table;
    RawUTF8 Lic, NewName;
    int32_t Company;
    bool Hash;
  } cases[] = {
      {ldDocTemplate, "10001", "", 0, false},        {ldMSDSI, "10001", "", 0, false},
      {ldTemplate, "10001", "report.xlsx", 0, true}, {ldAddon, "10002", "", 0, false},
      {ldDistributor, "10002", "", 2000007, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Table));
    TFileUpload uploads;
    // Each case works on its own copy because the call may add "hash" to the record. A shared
    // record would carry the template's hash into the cases after it.
    json record = in.Record;
    EXPECT_FALSE(PrepareUploadRecord(c.Table, uploads, record, in));  // no upload record yet
    AddUploadFile(uploads, c.Table);
    ASSERT_TRUE(PrepareUploadRecord(c.Table, uploads, record, in));
    EXPECT_EQ(uploads[0].Lic, c.Lic);
    EXPECT_EQ(uploads[0].NewFileName, c.NewName);
    EXPECT_EQ(uploads[0].Company, c.Company);
    EXPECT_EQ(record.contains("hash"), c.Hash);
  }
}

TEST(EditDetailServiceRules, FileLinkMarkupIsEscaped) {
  EXPECT_EQ(FileLinkMarkup("/data/a.pdf"), "<a:/data/a.pdf>/data/a.pdf</a>");
  // a name that holds markup shows as text and cannot end the link's tag
  const QString evil = "x<b>y</a><a:http://evil>&z.pdf";
  // The target and the shown text are treated differently. The target loses its angle brackets but
  // keeps "&", so "x<b>y</a>" becomes "xby/a", while the shown text keeps each character in
  // escaped form.
  const QString markup = FileLinkMarkup(evil);
  EXPECT_EQ(markup, "<a:xby/aa:http://evil&z.pdf>x&lt;b&gt;y&lt;/a&gt;&lt;a:http://evil&gt;&amp;z.pdf</a>");
  EXPECT_EQ(FileCaptionMarkup("File <1>", "#102030"), "<FC:#102030>File &lt;1&gt;</FC>");
}

TEST(EditDetailServiceRules, FileContentKept) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("doc.txt"), empty = dir.filePath("empty.txt");
  const std::string content(5000, 'a');
  {
    // The block ends the life of both QFile objects, which flushes and closes them before the
    // files are read below.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content.data(), static_cast<qint64>(content.size()));
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
  }
  const auto encoded = EncodeFileContent(path);
  ASSERT_TRUE(encoded);
  // Decoding undoes the encoding in reverse order: first Base64, then the SynLZ stream, which must
  // be opened with the same magic it was written with.
  const QByteArray packed = QByteArray::fromBase64(QByteArray::fromStdString(*encoded));
  std::string plain;
  ASSERT_TRUE(StreamUnSynLZ(packed.toStdString(), SynLZMagicCache, plain));
  EXPECT_EQ(plain, content);
  // An empty file, a missing file, a file over the limit (5000 bytes against 100) and an empty
  // path all give no value, so a caller has to test the result before using it.
  EXPECT_FALSE(EncodeFileContent(empty));
  EXPECT_FALSE(EncodeFileContent(dir.filePath("missing.txt")));
  EXPECT_FALSE(EncodeFileContent(path, 100));  // larger than the limit
  EXPECT_FALSE(EncodeFileContent(""));
  // the MD5 of a file, else of the text
  EXPECT_EQ(FileOrTextMD5(path).size(), 32u);
  // The missing path is hashed as text, so its result differs from the hash of the file's content.
  EXPECT_NE(FileOrTextMD5(path), FileOrTextMD5(dir.filePath("missing.txt")));
}

}  // namespace
}  // namespace ulvek::test
