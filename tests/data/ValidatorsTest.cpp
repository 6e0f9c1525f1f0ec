/*
 * Pins down the text rules for field formats, e-mail addresses, HTML conversion and MD5 digests.
 * The format and address checks run tables of inputs through one function each, while the HTML and
 * digest tests compare exact results. Failed checks report through a hint passed by reference, so
 * the tests look at both the return value and that text. The digest test writes a small file of
 * its own, to tell hashing a file from hashing its path.
 */
#include "data/text/Validators.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "data/codec/Digests.h"
#include "data/text/HtmlTexts.h"

namespace ulvek {
namespace {

TEST(Validators, FieldKinds) {
  // The row ending in a newline catches a pattern whose end anchor would tolerate a final line
  // break. A kind that isn't known accepts every value tried, even an empty one.
  struct Case {
    const char* kind;
    const char* value;
    bool ok;
    const char* hint;  // on failure
  } cases[] = {
      {"ic", "12345678", true, ""},
      {"ic", "1234567", false, "12345678"},
      {"ic", "12345678\n", false, "12345678"},
      {"psc", "12345", true, ""},
      {"psc", "123 45", false, "12345"},
      {"dic", "CZ12345678", true, ""},
      {"dic", "DE1234567890", true, ""},
      {"dic", "CZ1234567", false, "CZ12345678(90)"},
      {"dic", "XY12345678", false, "CZ12345678(90)"},
      {"dic", "cz12345678", false, "CZ12345678(90)"},
      {"tel", "+420123456789", true, ""},
      {"tel", "123456789", true, ""},
      {"tel", "12345", false, "\n123456789 (+420123456789) (00420123456789)"},
      {"tel", "123 456 789", false, "\n123456789 (+420123456789) (00420123456789)"},
      {"cas", "7732-18-5", true, ""},
      {"cas", "7732-18-55", false, "50-00-1"},
      {"ein", "237-439-4", true, ""},
      {"ein", "2370-439-4", false, "237-439-4"},
      {"url", "https://www.example.com/a?b=1", true, ""},
      {"url", "example.com", true, ""},
      {"url", "not a url", false, "https://www.ulvek.cz"},
      {"dossierurl", "https://echa.europa.eu/cs/registration-dossier/-/registered-dossier/15858", true, ""},
      {"dossierurl", "https://echa.europa.eu/cs/registration-dossier/-/registered-dossier/15858/", true, ""},
      {"dossierurl", "https://evil.example/registration-dossier/-/registered-dossier/1", false,
       "https://echa.europa.eu/cs/registration-dossier/-/registered-dossier/15858"},
      {"unknown", "", true, ""},
      {"unknown", "anything", true, ""},
  };
  for (const auto& c : cases) {
    // The marker proves that a successful check leaves the caller's hint alone.
    QString hint = "untouched";
    EXPECT_EQ(CheckFieldFormat(c.kind, QString::fromUtf8(c.value), hint), c.ok) << c.kind << " " << c.value;
    EXPECT_EQ(hint, c.ok ? QString("untouched") : QString::fromUtf8(c.hint)) << c.kind << " " << c.value;
  }
}

TEST(Validators, EmailAddresses) {
  struct Case {
    const char* address;
    bool ok;
  } cases[] = {
      {"jan.novak@firma.cz", true},
      {"a@b.cz", true},
      {"a@bc.d", false},
      {"@firma.cz", false},
      {"jan@firmacz", false},
      {"jan novak@firma.cz", false},
      {"jan@fi rma.cz", false},
      {"jan@a.b", false},
      {"jan@firma.cz ", false},
      {"jan@@firma.cz", false},
      {"", false},
      {"já@firma.cz", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidEmail(QString::fromUtf8(c.address)), c.ok) << c.address;
  QString hint;
  EXPECT_TRUE(CheckEmailList("a@firma.cz;b@firma.cz", hint));
  // The list is split at the semicolon without trimming, so the second part keeps its leading
  // space and fails. The hint ends with the offending part in brackets, which makes the space
  // visible.
  EXPECT_FALSE(CheckEmailList("a@firma.cz; b@firma.cz", hint));
  EXPECT_TRUE(hint.endsWith("\n[ b@firma.cz]")) << hint.toStdString();
  // An empty list counts as one empty address, not as nothing to check.
  EXPECT_FALSE(CheckEmailList("", hint));
  EXPECT_TRUE(hint.endsWith("\n[]"));
  EXPECT_TRUE(IsEmailPartChars("a-b.c_9"));
  EXPECT_FALSE(IsEmailPartChars("a+b"));
}

TEST(HtmlTexts, EscapeAndUnescape) {
  EXPECT_EQ(HTMLEscape(R"(a < b & "c")"), "a &lt; b &amp; &quot;c&quot;");
  // Only the CR LF pair becomes a break; a lone LF is kept.
  EXPECT_EQ(HTMLEscape("it's\r\nnext\nline"), "it&#39;s<br/>next\nline");
  EXPECT_EQ(HTMLUnescape("&amp;lt;"), "&lt;");  // decoded once only
  EXPECT_EQ(HTMLUnescape("a&lt;b&gt;&quot;&#39;<br/>&amp;"), "a<b>\"'\r\n&");
  // Input that already looks like markup must survive as well: its & and < are escaped first, so a
  // literal <br/> doesn't come back as a line break.
  for (QString s : {QString("x < y && z > \"q\" 'r'\r\n"), QString("&amp;lt;"), QString("<br/>&#39;")})
    EXPECT_EQ(HTMLUnescape(HTMLEscape(s)), s);
}

TEST(HtmlTexts, TagsAndElements) {
  EXPECT_EQ(HTMLTagUTF8("t", ""), "t");
  EXPECT_EQ(HTMLTagUTF8("t", "b"), "<b>t</b>");
  EXPECT_EQ(HTMLTagUTF8("t", "span", "class", "x"), "<span class=\"x\">t</span>");
  EXPECT_EQ(HTMLTagOfStrings("č", "i"), "<i>č</i>");
  QString v;
  HTMLElement("text", "td", true, v, {"class=x"});
  EXPECT_EQ(v, "<td  class=x>text</td>");
  // v still holds the td element, so getting "more" alone shows that the call replaces the text
  // and doesn't append.
  HTMLElement("more", "", false, v);
  EXPECT_EQ(v, "more");
  EXPECT_EQ(StripHTMLTags("<b>bold</b> text"), "bold text");
  // A < followed by a space doesn't open a tag.
  EXPECT_EQ(StripHTMLTags("a < b"), "a < b");
  EXPECT_EQ(StripHTMLTagsUTF8("<p>žluť</p>"), "žluť");
  EXPECT_EQ(HTMLTagContent("<html><TITLE>Hi</title>", "title"), "Hi");
  // Spaces and attributes inside the tag are accepted, and the content ends at the next <. Without
  // a complete tag, the input comes back unchanged, as the next two checks show.
  EXPECT_EQ(HTMLTagContent("x < title a=1>Hi<", "title"), "Hi");
  EXPECT_EQ(HTMLTagContent("no tag here", "title"), "no tag here");
  EXPECT_EQ(HTMLTagContent("<title", "title"), "<title");
}

TEST(Digests, FileAndTextAreSeparate) {
  QTemporaryDir dir;
  const QString path = dir.filePath("secret");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("abc");
  // Closing writes out the buffered bytes, so that FileMD5 finds "abc" on disk.
  f.close();
  EXPECT_EQ(FileMD5(path), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(FileMD5(dir.filePath("missing")), "");
  // A text naming a file is still hashed as text.
  EXPECT_EQ(TextMD5(path), HexUpper(Md5({path.toStdString()})));
  // Empty text gives an empty result, not the digest of zero bytes.
  EXPECT_EQ(TextMD5(""), "");
  // Czech letters and the euro sign in code page 1250.
  EXPECT_EQ(TextMD5(QString::fromUtf8("Příliš žluťoučký kůň €")), "84CDA95FA6C309B9DB0BAEC5515B3A62");
}

}  // namespace
}  // namespace ulvek
