// The exchange files of a register file without a program around them: the
// JSON document read strictly, the order of product codes, the units and
// amounts of the amount import, the sheet key of an amounts workbook and the
// CSV that goes to the central server.

#include <gtest/gtest.h>

#include <charconv>

#include <nlohmann/json.hpp>

#include "data/text/JsonScan.h"
#include "data/text/JsonUtils.h"
#include "reports/workbook/Workbook.h"
#include "views/exchange/RegisterFileExchange.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The smallest consistent export: both counts equal the lengths of their arrays. Tests that need a
// bad document start from this one and spoil a single thing.
TFileExport SmallExport() {
  TFileExport d;
  d.FileName = "Sklad Brno";
  d.RemoteFileName = "sklad_brno";
  // Whole seconds, so the time survives the trip through its ISO text and compares equal
  // afterwards.
  d.TimeStamp = QDateTime(QDate(2026, 12, 16), QTime(8, 30, 5));
  d.Rows = {{1, R"({"prod_id":"2","aou":[[1,2,3,4]]})", "A", 7, "2"}, {2, R"({"prod_id":"10"})", "A", 0, "10"}};
  // Both texts belong to the same workplace ID and differ by language.
  d.Aou = {{1, R"({"aou":"Sklad"})", "CZ", 0, ""}, {1, R"({"aou":"Store"})", "EN", 0, ""}};
  d.RowCount = 2;
  d.AouCount = 2;
  return d;
}

TEST(RegisterFileExchangeTest, TheDocumentKeepsItsFieldOrderAndReadsBackTheSame) {
  const TFileExport d = SmallExport();
  const RawUTF8 text = FileExportText(d);
  // The ordered json type keeps members as they stand in the text; the default type would sort
  // them by name and hide a wrong order.
  const json o = json::parse(text);
  std::vector<std::string> members;
  for (auto it = o.begin(); it != o.end(); ++it) members.push_back(it.key());
  EXPECT_EQ(members,
            (std::vector<std::string>{"FileName", "RemoteFileName", "RowCount", "AouCount", "TimeStamp", "Rows", "Aou"}));
  EXPECT_EQ(o["TimeStamp"], "2026-12-16T08:30:05");
  EXPECT_TRUE(o["Rows"][0]["Data"].is_object()) << "the document is raw JSON, not a string";
  std::vector<std::string> rowMembers;
  for (auto it = o["Rows"][0].begin(); it != o["Rows"][0].end(); ++it) rowMembers.push_back(it.key());
  EXPECT_EQ(rowMembers, (std::vector<std::string>{"ID", "Data", "Lang", "IndexInt", "IndexChar"}));
  TFileExport back;
  // Reading back starts from an empty export, so whatever matches below came from the text.
  ASSERT_TRUE(ParseFileExport(text, back));
  EXPECT_EQ(back.Rows, d.Rows);
  EXPECT_EQ(back.Aou, d.Aou);
  EXPECT_EQ(back.TimeStamp, d.TimeStamp);
  EXPECT_TRUE(ExportCountsMatch(back));
}

// FileExportText and FileExportToJson are two ways to the same text, and each added row is a form
// on which they could drift apart.
TEST(RegisterFileExchangeTest, TheWrittenTextIsTheDocumentTreeWrittenByTheLibrary) {
  TFileExport d = SmallExport();
  d.FileName = "Sklad \"A\"\tč";
  // spaces and number forms the library writes in its own way, a document
  // already parsed, one that is no JSON (kept as a text), one read back
  d.Rows.push_back({3, R"( { "prod_id" : "3", "aou" : [[1, 2.50, 1E2, -0]] } )", "A", -4, " 3\\"});
  TExportRecord parsed{4, R"({"prod_id":"4"})", "A", 0, "4"};
  // The parsed document has a member x that the text beside it lacks, so the outputs agree only if
  // both ways take the same one of the two.
  parsed.Parsed = std::make_shared<const json>(json::parse(R"({"prod_id":"4","x":[1.0]})"));
  d.Rows.push_back(parsed);
  d.Rows.push_back({5, "{broken", "A", 0, "5"});
  TExportRecord readBack{6, R"({"prod_id":"6"})", "A", 0, "6"};
  // The flag stands on a text that is already equal to its own dump.
  readBack.DataIsDump = true;
  d.Rows.push_back(readBack);
  // Two rows from SmallExport and four added here make 6.
  d.RowCount = static_cast<int32_t>(d.Rows.size());
  EXPECT_EQ(FileExportText(d), FileExportToJson(d).dump());
}

TEST(RegisterFileExchangeTest, AnAmountIsWrittenIntoTheDocumentAsTheLibraryWouldWriteIt) {
  // odd but valid documents: spaces, escaped names, repeated members,
  // numbers in several forms, strings holding numbers
  TExportRecords rows = {
      {21, R"({ "prod\u005fid" : "C1", "aou" : [ [ 1 , "2.50", 1E1 ], [2] ], "aou" : [[1, "2.50", 1E1, null], [2, true]], "jn" : "kg" })",
       "A", 0, "C1"},
      {22, R"({"prod_id":"C2","aou":[[1,0.1,"x\"y"]],"baleni":250,"jn":"g"})", "A", 0, "C2"},
      {23, R"({"prod_id":"C3","aou":[[1],{"a":1}]})", "A", 0, "C3"},
      {24, R"({"prod_id":"C4","aou":[[1]],})", "A", 0, "C4"},
  };
  // The import changes the rows in place, so the documents as they were must be copied first.
  const TExportRecords original = rows;
  TAmountImport import(rows);
  RawUTF8 converted;
  for (const char* code : {"C1", "C2"}) {
    ASSERT_GT(import.ApplyImportedAmount(code, "1", "4", *AmountKindOf(0), converted), 0) << code;
    // what the parsed document would have become
    const TExportRecord& before = original[code[1] == '1' ? 0 : 1];
    // Of repeated members the parser keeps the last, so the second "aou" of C1 is the one that
    // counts. The escaped name decodes to prod_id.
    json doc = json::parse(before.Data);
    TRawUTF8ArrayArray entries;
    for (const json& e : doc["aou"]) {
      TRawUTF8Array entry;
      // A string gives its bare text, null an empty text, and everything else its JSON form; short
      // entries are then filled with "0" up to four elements.
      for (const json& v : e) entry.push_back(v.is_string() ? v.get<std::string>() : v.is_null() ? "" : v.dump());
      while (entry.size() < 4) entry.push_back("0");
      // Kind 0 writes the element right after the workplace number, and only in the entry of
      // workplace 1.
      if (entry[0] == "1") entry[1] = converted;
      entries.push_back(entry);
    }
    // Parsed once more, so that numbers are compared in the form the library gives them.
    const json expected = json::parse(ArrayOfArraysToText(entries, false));
    const TExportRecord& after = rows[code[1] == '1' ? 0 : 1];
    EXPECT_EQ(json::parse(after.Data)["aou"].dump(), expected.dump()) << code;
    EXPECT_NE(after.Data.find(expected.dump()), RawUTF8::npos) << "written in the library's own form: " << after.Data;
  }
  // The value left over from C2, the last code of the loop: 4 × 250 g = 1000 g = 1 kg.
  EXPECT_EQ(converted, "1") << "4 packages of 250 g";
  // an entry that is no array, a document that is no JSON: left alone
  EXPECT_EQ(import.ApplyImportedAmount("C3", "1", "4", *AmountKindOf(0), converted), -1);
  // The trailing comma makes C4 invalid, although its "aou" member alone would be readable.
  EXPECT_EQ(import.ApplyImportedAmount("C4", "1", "4", *AmountKindOf(0), converted), -1);
  // Compared as text, so not even the spacing of a skipped document may change.
  EXPECT_EQ(rows[2].Data, original[2].Data);
  EXPECT_EQ(rows[3].Data, original[3].Data);
}

// The rewrite of "aou" against what the parsed member would have become,
// over the forms numbers and texts take in stored documents.
TEST(RegisterFileExchangeTest, TheAmountRewriteAgreesWithTheParsedMember) {
  // For the first member the result is [[1,10,2.5,30],[2,1,2,3]]. The others probe the edges:
  // workplace 12 must not match "1", nor does 1.0, which keeps its decimal when dumped, while the
  // quoted "1" does match.
  const char* members[] = {
      "[[1,10,20,30],[2,1,2,3]]",
      "[[1,-5,0,7],[12,0,0]]",
      "[[1,-0,7e0,1.50],[1]]",
      "[[1,1234567890123456,99999999999999999999,3]]",
      "[[\"1\",\"2.50\",\"x\\\"y\",null],[true,false]]",
      "[[1.0,2],[1e0,3]]",
      "[]",
      "[[],[1]]",
      " [ [ 1 , 2 ] ] ",
  };
  for (const char* member : members) {
    SCOPED_TRACE(member);
    const json parsed = json::parse(member);
    TRawUTF8ArrayArray entries;
    for (const json& e : parsed) {
      TRawUTF8Array entry;
      for (const json& v : e) entry.push_back(v.is_string() ? v.get<std::string>() : v.is_null() ? "" : v.dump());
      while (entry.size() < 4) entry.push_back("0");
      // The index counts from zero and is the same 2 that is passed to RewriteAouAmounts below.
      if (entry[0] == "1") entry[2] = "2.5";
      // Texts that hold numbers are brought to the library's form as well, so "2.50" becomes 2.5.
      for (RawUTF8& element : entry) {
        double d = 0;
        // A number outside the range of a double fails here and stays as written; json::parse
        // would throw on one that is too large.
        if (IsJSONNumber(element) && std::from_chars(element.data(), element.data() + element.size(), d).ec == std::errc())
          element = json::parse(element).dump();
      }
      entries.push_back(entry);
    }
    RawUTF8 rewritten;
    ASSERT_TRUE(RewriteAouAmounts(member, "1", 2, "2.5", rewritten));
    // Compared as text, so spacing and number forms have to agree and not just the values.
    EXPECT_EQ(rewritten, ArrayOfArraysToText(entries, false));
  }
  RawUTF8 out;
  // An entry that is no array, an object as entry, a cut-off text, an object in place of the outer
  // array, and nothing at all.
  for (const char* bad : {"[1]", "[[1],{}]", "[[1],", "{}", ""}) EXPECT_FALSE(RewriteAouAmounts(bad, "1", 1, "2", out)) << bad;
}

TEST(RegisterFileExchangeTest, ACodeOfSeveralItemsBelongsToTheOneThatSortsFirst) {
  TExportRecords rows = {
      {32, R"({"aou":[[1]]})", "A", 0, "D1"},
      {33, R"({"aou":[[1]]})", "A", 0, "D1"},
      {31, R"({"aou":[[1]]})", "A", 0, " D1"},
  };
  // The copy is taken before either import runs, since both change their rows.
  TExportRecords sorted = rows;
  SortExportRows(sorted);
  RawUTF8 converted;
  TAmountImport fromSorted(sorted), fromStored(rows);
  const int64_t first = fromSorted.ApplyImportedAmount("D1", "1", "1", *AmountKindOf(1), converted);
  // The expected winner is read from the sorted rows instead of being written down, which ties the
  // import to SortExportRows whatever tie-break that uses.
  EXPECT_EQ(first, sorted.front().ID);
  EXPECT_EQ(fromStored.ApplyImportedAmount("D1", "1", "1", *AmountKindOf(1), converted), first);
  // Three rows share the code, counting " D1" without its space, yet it is reported once.
  EXPECT_EQ(fromStored.DuplicateCodes(), (std::vector<RawUTF8>{"D1"}));
}

TEST(RegisterFileExchangeTest, ABrokenDocumentIsRefusedWhole) {
  const RawUTF8 good = FileExportText(SmallExport());
  json wrongType = json::parse(good);
  // The text "2" in place of the number 2: a count is not converted, it is refused.
  wrongType["RowCount"] = "2";
  json wrongRow = json::parse(good);
  wrongRow["Rows"][0]["IndexInt"] = "7";
  json missing = json::parse(good);
  missing.erase("Aou");
  // a row's data nested far deeper than any document: refused, not a stack overflow
  RawUTF8 deep = good;
  const size_t data = deep.find("\"Data\":{");
  ASSERT_NE(data, std::string::npos);
  // Eight characters lead just past the opening brace of the data. The brackets are balanced, so
  // the text is well formed and the depth is the one reason to refuse it.
  deep.insert(data + 8, "\"deep\":" + std::string(60000, '[') + std::string(60000, ']') + ",");
  // In the UTF-8 case the byte C3 announces a second byte that 28 cannot be; the rest of the text
  // continues from the closing quote of the name, so nothing else is wrong with it.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"not UTF-8", std::string(R"({"FileName":"S)") + "\xC3\x28" + good.substr(good.find("\",\"Remote"))},
      {"an array", "[" + good + "]"},
      {"a count that is a text", wrongType.dump()},
      {"a row member of the wrong type", wrongRow.dump()},
      {"no workplaces", missing.dump()},
      {"nested 60,000 deep", deep},
      {"empty", ""},
  };
  for (const auto& [what, text] : cases) {
    TFileExport d;
    // A marker that shows whether a failed parse has written to its output. A caller can keep its
    // old export when parsing fails.
    d.FileName = "untouched";
    EXPECT_FALSE(ParseFileExport(text, d)) << what;
    EXPECT_EQ(d.FileName, "untouched") << what;
  }
}

TEST(RegisterFileExchangeTest, CountsThatDoNotNameTheArraysMakeTheDocumentInvalid) {
  TFileExport d = SmallExport();
  EXPECT_TRUE(ExportCountsMatch(d));
  // One row is left while RowCount still says 2.
  d.Rows.pop_back();  // one element removed, RowCount left
  EXPECT_FALSE(ExportCountsMatch(d));
  d = SmallExport();
  // The other direction and the other array: a count of 3 with two workplace texts.
  d.AouCount = 3;
  EXPECT_FALSE(ExportCountsMatch(d));
}

TEST(RegisterFileExchangeTest, ProductCodesSortWithTheirNumbersComparedAsNumbers) {
  TExportRecords rows;
  // Everything but the code is equal, so the code alone decides the order.
  for (const char* code : {"10", "2", "A5", "1"}) rows.push_back({0, "{}", "A", 0, code});
  SortExportRows(rows);
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.IndexChar);
  // Plain text order would put "10" between "1" and "2"; here it follows 2, and A5 as well.
  EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "A5", "10"}));
  EXPECT_LT(CompareExportRows({0, "", "", 0, "2"}, {0, "", "", 0, "10"}), 0);
}

TEST(RegisterFileExchangeTest, TheUnitOfTheCsvIsTheBaseUnitTheAmountWasConvertedTo) {
  // Masses end in kg, volumes in l. Pieces (ks) also give l, and a unit that is not known, such as
  // gal, gives kg.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"g", "kg"}, {"kg", "kg"}, {"t", "kg"}, {"mg", "kg"}, {"l", "l"}, {"ml", "l"}, {"m3", "l"}, {"ks", "l"}, {"gal", "kg"}};
  for (const auto& [unit, base] : cases) EXPECT_EQ(AmountUnitText(unit), base) << unit;
}

TEST(RegisterFileExchangeTest, PackageCountsBecomeAmountsInTheBaseUnit) {
  struct Case {
    const char* cell;
    bool packages;
    const char* size;
    const char* unit;
    double expected;
  };
  // 3 packages of 500 g are 1500 g = 1.5 kg, and 1 package of 2 t is 2000 kg. Without packages the
  // 3 is taken as it stands, size and unit ignored. A decimal comma is read (2,5 × 4 = 10), a size
  // of 0 leaves the count alone, and a cell that is no number gives 0.
  const Case cases[] = {
      {"3", true, "500", "g", 1.5},   {"3", false, "500", "g", 3},  {"2,5", true, "4", "l", 10},
      {"2", true, "0", "kg", 2},      {"x", true, "500", "g", 0},   {"1", true, "2", "t", 2000},
      {" 4 ", false, "", "kg", 4},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so an amount that was never read cannot pass for the
    // expected 0.
    double v = -1;
    ASSERT_TRUE(ReadAmountNumber(ConvertImportedAmount(c.cell, c.packages, c.size, c.unit), v)) << c.cell;
    EXPECT_DOUBLE_EQ(v, c.expected) << c.cell << " " << c.size << " " << c.unit;
  }
}

TEST(RegisterFileExchangeTest, AnImportedAmountCompletesShortEntriesAndTouchesOnlyItsWorkplace) {
  TExportRecords rows = {
      {11, R"({"prod_id":"A1","jn":"g","baleni":"500","aou":[[1],[2,5,6]]})", "A", 0, "A1"},
      {12, R"({"prod_id":"B","jn":"l","aou":"none"})", "A", 0, " B "},
      {13, R"({"prod_id":"A1","aou":[[1,9,9,9]]})", "A", 0, "A1"},
  };
  TAmountImport import(rows);
  const TAmountKind& rspPackages = *AmountKindOf(0);
  RawUTF8 converted;
  // The code is matched without its surrounding spaces, and the return value is the ID of the
  // changed row.
  EXPECT_EQ(import.ApplyImportedAmount(" A1 ", "1", "3", rspPackages, converted), 11);
  // 3 packages of 500 g, converted to kg.
  EXPECT_EQ(converted, "1.5");
  // The entry [1] is filled up to four elements before its amount is placed, and the entry of
  // workplace 2 gains its missing zero although its amounts are not touched.
  EXPECT_EQ(json::parse(rows[0].Data)["aou"], json::parse(R"([[1,1.5,0,0],[2,5,6,0]])"));
  // the second sheet (another workplace) changes its own entry
  EXPECT_EQ(import.ApplyImportedAmount("A1", "2", "2", *AmountKindOf(5), converted), 11);
  // Kind 5 writes the last element and takes the 2 as an amount; counted as packages of 500 g it
  // would have become 1. The 1.5 of the first call is kept, so imports add up on the same
  // document.
  EXPECT_EQ(json::parse(rows[0].Data)["aou"], json::parse(R"([[1,1.5,0,0],[2,5,6,2]])"));
  // skipped: no number, unknown code, no workplace entries
  EXPECT_EQ(import.ApplyImportedAmount("A1", "1", "abc", rspPackages, converted), -1);
  EXPECT_EQ(import.ApplyImportedAmount("Z9", "1", "1", rspPackages, converted), -1);
  // The code is found, but its "aou" is a text and holds no entry to change.
  EXPECT_EQ(import.ApplyImportedAmount("B", "1", "1", rspPackages, converted), -1);
  EXPECT_EQ(import.DuplicateCodes(), (std::vector<RawUTF8>{"A1"}));
  EXPECT_EQ(json::parse(rows[2].Data)["aou"], json::parse("[[1,9,9,9]]")) << "only the first item of a code changes";
  // Kinds run from 0 to 5; a number on either side gives null, so callers must check before they
  // dereference.
  EXPECT_EQ(AmountKindOf(6), nullptr);
  EXPECT_EQ(AmountKindOf(-1), nullptr);
}

TEST(RegisterFileExchangeTest, TheCsvQuotesEveryFieldAndDoublesTheQuotesInside) {
  const RawUTF8 line = AmountCsvLine(R"(A;"1")", "[[1,1.5,0,0]]", "kg", "1.5,2");
  // Fields are parted by semicolons. The quotes protect the semicolon inside A;"1" and the comma
  // in 1.5,2.
  EXPECT_EQ(line, R"("A;""1""";"[[1,1.5,0,0]]";"kg";"1.5,2")");
  // CRLF stands between lines only; the last line has none after it.
  EXPECT_EQ(AmountCsvText({"a", "b"}), "a\r\nb");
  EXPECT_EQ(AmountCsvText({"a"}), "a");
}

TEST(RegisterFileExchangeTest, TheSheetKeyTellsWhoseSheetItIs) {
  TWorkbook book;
  TWorksheet& sheet = *book.Sheet(0);
  const char* keys[] = {"prod_id", "nazev_prod", "rsp", "rsp_ks", "skl", "skl_ks", "prmn", "prmn_ks", "jn", "baleni"};
  // The header keys stand in row 4, columns 1 to 10, which leaves column 11 for the sheet key set
  // further down.
  for (int c = 1; c <= 10; ++c) sheet.SetValue(4, c, TCellValue::FromText(QString::fromLatin1(keys[c - 1])));
  sheet.SetValue(5, 1, TCellValue::FromNumber(2));
  EXPECT_EQ(FindHeaderColumn(sheet, "skl_ks"), 6);
  // Columns count from 1, so 0 means not found. "rsp_k" is only the beginning of "rsp_ks" and must
  // not match.
  EXPECT_EQ(FindHeaderColumn(sheet, "rsp_k"), 0);
  // A whole number reads as "2" and not "2.0", which lets numeric product codes be compared as
  // texts.
  EXPECT_EQ(SheetCellText(sheet, 5, 1), "2");
  RawUTF8 workplace, other;
  EXPECT_FALSE(IsImportSheetOfFile(sheet, "sklad_brno", workplace, other)) << "no key";
  sheet.SetValue(4, 11, TCellValue::FromText(R"({"t":"sklad_praha","aou":1})"));
  EXPECT_FALSE(IsImportSheetOfFile(sheet, "sklad_brno", workplace, other));
  // The name in the key is handed out even on refusal, so that a caller can say which file the
  // sheet belongs to.
  EXPECT_EQ(other, "sklad_praha");
  sheet.SetValue(4, 11, TCellValue::FromText(R"({"t":"sklad_brno","aou":2})"));
  EXPECT_TRUE(IsImportSheetOfFile(sheet, "sklad_brno", workplace, other));
  // The key holds the workplace as a number; it comes back as text, the form ApplyImportedAmount
  // takes.
  EXPECT_EQ(workplace, "2");
  sheet.SetValue(4, 11, TCellValue::FromText(R"({"t":"sklad_brno"})"));
  EXPECT_FALSE(ReadImportSheetKey(sheet).Valid) << "a key needs both members";
}

TEST(RegisterFileExchangeTest, EveryTextOfTheServersMessageIsEscaped) {
  const json message = json::parse(R"({"label":"<b>Import</b>","Header":{"a":"prod_id"},
    "items":[["A;\"1\"","1.5 kg",2],{"x":"<script>"}],"t0Width":20})");
  // The whole tree is walked: a member of the top object, a text in an array within an array, and
  // a member of an object within an array are each checked below.
  const json escaped = EscapedMessageDocument(message);
  EXPECT_EQ(escaped["label"], "&lt;b&gt;Import&lt;/b&gt;");
  // Quotes are escaped as well as angle brackets.
  EXPECT_EQ(escaped["items"][0][0], "A;&quot;1&quot;");
  EXPECT_EQ(escaped["items"][0][2], 2) << "numbers stay numbers";
  EXPECT_EQ(escaped["items"][1]["x"], "&lt;script&gt;");
  EXPECT_EQ(escaped["t0Width"], 20);
  EXPECT_TRUE(escaped.contains("Header")) << "member names stay";
}

}  // namespace
}  // namespace ulvek::test
