// Files that break the format or a limit: ReadXlsx refuses them with the
// part and the reason and returns no workbook.

#include <gtest/gtest.h>

#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek {
namespace {

// Builds a minimal XLSX package in memory, changes one thing about it and gives the zipped bytes
// to ReadXlsx. TPackage holds the sound parts as text by name, Rels and RelEntry write the
// relationships that tie them together, and Bytes packs them. The first test shows that the
// unchanged package reads, so a refusal elsewhere is due to the change made there. The last two
// tests go the other way: odd names, targets and relationships that must not stop the workbook
// from being read.
const std::string Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string Rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The relationships element has a namespace of its own, different from Rel, which serves for the
// types inside it and for the r:id attributes.
std::string Rels(const std::string& body) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body +
         "</Relationships>";
}
// The short type is appended to Rel. A target is relative to the folder of the part that owns the
// relationships: styles.xml in the workbook's list means xl/styles.xml. Nothing is escaped, so
// arguments must be ready for XML.
std::string RelEntry(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + Rel + "/" + type + "\" Target=\"" + target + "\"/>";
}

// A small package; each part can be replaced or left out.
struct TPackage {
  // These initialisers run for each new TPackage, so a change made in one case cannot reach
  // another. Cell A1 uses shared string 0 and cell format 1, which makes the sheet depend on both
  // the strings and the styles part. There is no content types part; the reader manages without
  // it.
  std::map<std::string, std::string> Parts = {
      {"_rels/.rels", Rels(RelEntry("rId1", "officeDocument", "xl/workbook.xml"))},
      {"xl/workbook.xml", std::string("<workbook xmlns=\"") + Main + "\" xmlns:r=\"" + Rel +
                              "\"><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       Rels(RelEntry("rId1", "worksheet", "worksheets/sheet1.xml") + RelEntry("rId2", "styles", "styles.xml") +
            RelEntry("rId3", "sharedStrings", "sharedStrings.xml"))},
      {"xl/worksheets/sheet1.xml", Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\" s=\"1\"><v>0</v></c></row>")},
      {"xl/styles.xml", std::string("<styleSheet xmlns=\"") + Main +
                            "\"><fonts><font/></fonts><cellXfs><xf/><xf fontId=\"0\"/></cellXfs></styleSheet>"},
      {"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + Main + "\"><si><t>a</t></si></sst>"},
  };
  // Declares only the main namespace. A sheet that needs r:id has to write its own root element,
  // as the drawing test does.
  static std::string Sheet(const std::string& rows) {
    return std::string("<worksheet xmlns=\"") + Main + "\"><sheetData>" + rows + "</sheetData></worksheet>";
  }
  QByteArray Bytes() const {
    TZipWriter z;
    for (const auto& [name, text] : Parts) z.Add(name, text);
    return z.Finish();
  }
};

// The text a can only arrive through the shared strings, so this also shows that the relationships
// are followed.
TEST(ReadXlsxBadInput, TheSmallPackageItselfReads) {
  const auto r = ReadXlsx(TPackage{}.Bytes());
  ASSERT_TRUE(r.Workbook) << r.Error.toStdString();
  EXPECT_EQ(r.Workbook->Sheet(0)->Value(1, 1), TCellValue::FromText("a"));
}

// Each case breaks a fresh package and gives two pieces of text the error must contain. Asking for
// both the part and the reason keeps a case from passing when the file is refused for some other
// cause.
TEST(ReadXlsxBadInput, BrokenPartsAreRefusedNamingThePartAndTheReason) {
  struct TCase {
    const char* What;
    std::function<void(TPackage&)> Break;
    const char* Part;
    const char* Reason;
  } cases[] = {
      {"no workbook part", [](TPackage& p) { p.Parts.erase("xl/workbook.xml"); }, "xl/workbook.xml", "missing"},
      {"malformed XML", [](TPackage& p) { p.Parts["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData>"; },
       "xl/worksheets/sheet1.xml", "malformed XML"},
      {"cell beyond XFD",
       [](TPackage& p) {
         // XFE is column 16385, one past the last.
         p.Parts["xl/worksheets/sheet1.xml"] = TPackage::Sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>");
       },
       "xl/worksheets/sheet1.xml", "XFE1"},
      {"row beyond 1048576",
       [](TPackage& p) {
         // The cell has no reference of its own, so the row number is the only thing that can be
         // refused.
         p.Parts["xl/worksheets/sheet1.xml"] = TPackage::Sheet("<row r=\"1048577\"><c><v>1</v></c></row>");
       },
       "xl/worksheets/sheet1.xml", "1048577"},
      {"shared string out of range",
       [](TPackage& p) {
         // The table holds a single string, so 0 is the only valid index.
         p.Parts["xl/worksheets/sheet1.xml"] = TPackage::Sheet("<row r=\"1\"><c r=\"B1\" t=\"s\"><v>5</v></c></row>");
       },
       "xl/worksheets/sheet1.xml", "shared string 5"},
      {"style out of range",
       [](TPackage& p) {
         // The styles part defines two cell formats, 0 and 1.
         p.Parts["xl/worksheets/sheet1.xml"] = TPackage::Sheet("<row r=\"1\"><c r=\"C1\" s=\"9\"><v>1</v></c></row>");
       },
       "xl/worksheets/sheet1.xml", "cell format 9"},
      {"font out of range",
       [](TPackage& p) {
         // One font is defined, so font 4 does not exist. This table also has just one cell format
         // while A1 still asks for format 1; the error expected is the one about the styles, so
         // they must be checked before the sheet's cells.
         p.Parts["xl/styles.xml"] = std::string("<styleSheet xmlns=\"") + Main +
                                    "\"><fonts><font/></fonts><cellXfs><xf fontId=\"4\"/></cellXfs></styleSheet>";
       },
       "xl/styles.xml", "font 4"},
      {"duplicate sheet name",
       [](TPackage& p) {
         // The names differ only in case, which is enough to clash.
         p.Parts["xl/workbook.xml"] = std::string("<workbook xmlns=\"") + Main + "\" xmlns:r=\"" + Rel +
                                      "\"><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"ONE\" "
                                      "sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>";
       },
       "xl/workbook.xml", "already exists"},
      {"sheet without part", [](TPackage& p) { p.Parts.erase("xl/worksheets/sheet1.xml"); }, "xl/worksheets/sheet1.xml",
       "missing"},
      {"document type declaration",
       [](TPackage& p) {
         // The entity is harmless in size; the declaration itself is what gets the part refused.
         p.Parts["xl/sharedStrings.xml"] =
             std::string("<!DOCTYPE sst [<!ENTITY a \"aaaa\">]><sst xmlns=\"") + Main + "\"><si><t>&a;</t></si></sst>";
       },
       "xl/sharedStrings.xml", "document type"},
      {"local name of a missing sheet",
       [](TPackage& p) {
         // Local sheet numbers count from 0 and there is one sheet, so 3 points nowhere.
         p.Parts["xl/workbook.xml"] =
             std::string("<workbook xmlns=\"") + Main + "\" xmlns:r=\"" + Rel +
             "\"><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames><definedName "
             "name=\"x\" localSheetId=\"3\">One!$A$1</definedName></definedNames></workbook>";
       },
       "xl/workbook.xml", "local to sheet 3"},
      {"merge beyond XFD",
       [](TPackage& p) {
         // The range starts inside the sheet and only its second corner, in column 16386, lies
         // outside, so both corners have to be checked.
         p.Parts["xl/worksheets/sheet1.xml"] =
             std::string("<worksheet xmlns=\"") + Main +
             "\"><sheetData/><mergeCells><mergeCell ref=\"A1:XFF2\"/></mergeCells></worksheet>";
       },
       "xl/worksheets/sheet1.xml", "XFF2"},
  };
  for (const auto& c : cases) {
    TPackage p;
    c.Break(p);
    const auto r = ReadXlsx(p.Bytes());
    EXPECT_FALSE(r.Workbook) << c.What;
    EXPECT_TRUE(r.Error.contains(c.Part)) << c.What << ": " << r.Error.toStdString();
    EXPECT_TRUE(r.Error.contains(c.Reason)) << c.What << ": " << r.Error.toStdString();
  }
}

TEST(ReadXlsxBadInput, NoZipAndATruncatedZipAreRefused) {
  const QByteArray good = TPackage{}.Bytes();
  // Half a file loses the central directory. Cutting just 10 bytes leaves the entries whole but
  // damages the end record, from which a zip is read. The empty input must also give an error and
  // not merely no workbook.
  for (const QByteArray& bytes :
       {QByteArray("this is not a zip"), QByteArray(), good.left(good.size() / 2), good.left(good.size() - 10)}) {
    const auto r = ReadXlsx(bytes);
    EXPECT_FALSE(r.Workbook);
    EXPECT_FALSE(r.Error.isEmpty());
  }
}

TEST(ReadXlsxBadInput, LimitsOnEntriesSizeAndCompressionRatio) {
  {
    TPackage p;
    // With the six parts of the package this makes 36 entries against a limit of 20.
    for (int i = 0; i < 30; ++i) p.Parts["extra/" + std::to_string(i)] = "x";
    TXlsxReadOptions o;
    o.Limits.MaxEntries = 20;
    const auto r = ReadXlsx(p.Bytes(), o);
    EXPECT_FALSE(r.Workbook);
    EXPECT_TRUE(r.Error.contains("entries")) << r.Error.toStdString();
  }
  {
    TPackage p;
    // No relationship leads to this part, so the size limit has to cover the whole package and not
    // just the parts that are read.
    p.Parts["xl/media/big.bin"] = std::string(300000, 'a');
    TXlsxReadOptions o;
    o.Limits.MaxUnpackedSize = 100000;
    const auto r = ReadXlsx(p.Bytes(), o);
    EXPECT_FALSE(r.Workbook);
    EXPECT_TRUE(r.Error.contains("limit")) << r.Error.toStdString();
  }
  {
    // 2 MiB of one letter inflates more than 200 times its packed size.
    TPackage p;
    // 2 << 20 is 2097152 bytes, so anything packed below about 10 KB breaks the ratio of 200. No
    // options are passed: this limit holds by default.
    p.Parts["xl/sharedStrings.xml"] =
        std::string("<sst xmlns=\"") + Main + "\"><si><t>" + std::string(2 << 20, 'a') + "</t></si></sst>";
    const auto r = ReadXlsx(p.Bytes());
    EXPECT_FALSE(r.Workbook);
    EXPECT_TRUE(r.Error.contains("xl/sharedStrings.xml")) << r.Error.toStdString();
    EXPECT_TRUE(r.Error.contains("200 times")) << r.Error.toStdString();
  }
}

// The declared size of an entry is changed after packing: the entry inflates
// to more than it says.
TEST(ReadXlsxBadInput, APartLargerThanItsDeclaredSizeIsRefused) {
  TPackage p;
  QByteArray bytes = p.Bytes();
  // Find the central directory entry of the shared strings and lower its size.
  const QByteArray name = "xl/sharedStrings.xml";
  int at = -1;
  // A central directory header is 46 bytes long and the entry's name follows it. The search result
  // is assigned inside the condition, so -1 ends the loop, and the step of 4 moves past the
  // signature just found.
  for (int i = 0; (i = bytes.indexOf("PK\x01\x02", i)) >= 0; i += 4)
    if (bytes.mid(i + 46, name.size()) == name) at = i;
  ASSERT_GE(at, 0);
  // The size is stored low byte first. The part has 94 bytes and now claims 91. If its text is
  // edited, the low byte must stay at 3 or more, or the subtraction wraps round to a larger size.
  bytes[at + 24] = char(uint8_t(bytes[at + 24]) - 3);  // uncompressed size, low byte
  const auto r = ReadXlsx(bytes);
  EXPECT_FALSE(r.Workbook);
  EXPECT_TRUE(r.Error.contains("xl/sharedStrings.xml")) << r.Error.toStdString();
}

TEST(ReadXlsxBadInput, NamesAndTargetsOutsideThePackageAreIgnored) {
  TPackage p;
  p.Parts["../evil.xml"] = "x";
  p.Parts["/abs.xml"] = "x";
  p.Parts["dir\\file.xml"] = "x";
  // A sheet whose drawing points outside the package: the sheet reads, the
  // drawing is left out.
  p.Parts["xl/worksheets/sheet1.xml"] = std::string("<worksheet xmlns=\"") + Main + "\" xmlns:r=\"" + Rel +
                                        "\"><sheetData/><drawing r:id=\"rId1\"/></worksheet>";
  // The sheet lies two folders deep and the target climbs four, so it ends up above the root of
  // the package.
  p.Parts["xl/worksheets/_rels/sheet1.xml.rels"] = Rels(RelEntry("rId1", "drawing", "../../../../etc/passwd"));
  TZipReader zip;
  QString error;
  // Opening must succeed: entries with such names are skipped one by one and do not condemn the
  // archive.
  ASSERT_TRUE(zip.Open(p.Bytes(), {}, &error)) << error.toStdString();
  EXPECT_FALSE(zip.Has("../evil.xml"));
  EXPECT_FALSE(zip.Has("/abs.xml"));
  EXPECT_FALSE(zip.Has("dir\\file.xml"));
  const auto r = ReadXlsx(p.Bytes());
  ASSERT_TRUE(r.Workbook) << r.Error.toStdString();
  EXPECT_TRUE(r.Workbook->Sheet(0)->Pictures.empty());
}

}  // namespace
}  // namespace ulvek

namespace ulvek {
namespace {

// A part the model keeps unread may sit where the writer puts a part of its
// own (here an unknown relationship to the styles part): the written file
// still holds each part once and reads again.
TEST(ReadXlsxBadInput, AKeptPartAtTheWritersOwnPathIsMovedAside) {
  TPackage p;
  // rId9 leads to the same styles.xml as rId2, so the part is read as styles and also kept as an
  // unread one.
  p.Parts["xl/_rels/workbook.xml.rels"] =
      Rels(RelEntry("rId1", "worksheet", "worksheets/sheet1.xml") + RelEntry("rId2", "styles", "styles.xml") +
           RelEntry("rId3", "sharedStrings", "sharedStrings.xml") +
           "<Relationship Id=\"rId9\" Type=\"http://example.com/unknown\" Target=\"styles.xml\"/>");
  const auto r = ReadXlsx(p.Bytes());
  ASSERT_TRUE(r.Workbook) << r.Error.toStdString();
  ASSERT_EQ(r.Workbook->RawParts.size(), 1u);
  const QByteArray written = WriteXlsx(*r.Workbook);
  // Entries of the central directory named xl/styles.xml.
  int styles = 0;
  // The byte at offset 28 is the low byte of the name's length. Comparing it with 13, the length
  // of xl/styles.xml, keeps longer names with the same beginning out of the count.
  for (int i = 0; (i = written.indexOf("PK\x01\x02", i)) >= 0; i += 4)
    if (written.mid(i + 46, 13) == "xl/styles.xml" && uint8_t(written[i + 28]) == 13) ++styles;
  EXPECT_EQ(styles, 1);
  const auto again = ReadXlsx(written);
  ASSERT_TRUE(again.Workbook) << again.Error.toStdString();
  EXPECT_EQ(again.Workbook->Sheet(0)->Value(1, 1), TCellValue::FromText("a"));
  // The kept part is still there after the round trip, so it was written under another name and
  // not dropped to avoid the clash.
  EXPECT_EQ(again.Workbook->RawParts.size(), 1u);
}

}  // namespace
}  // namespace ulvek
