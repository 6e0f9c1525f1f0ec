// The start's notices (keys, settings file, local data file) speak the
// program's language, the reasons of the layers below included; the English
// program keeps the English texts.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>

#include "server/StartNotices.h"

namespace ulvek {
namespace {

// Builds each start notice twice from the same input, once for the Czech and once for the English
// program, and checks the wording of both. A case supplies a function from language code to notice
// and one expected fragment for each language; a single parameterized test runs them all. The
// reasons go in as English texts, so the Czech fragments also prove that the notice translates the
// reason inside it. A separate test asks the reason translation directly.
struct TNoticeCase {
  const char* Name;
  std::function<TStartNotice(const RawUTF8&)> Make;
  // Compared with contains, so a fragment may stop in the middle of a sentence, but its line
  // breaks and punctuation must match exactly.
  QString Czech, English;  // a part of the text in either language
};

class StartNoticeTextsTest : public ::testing::TestWithParam<TNoticeCase> {};

TEST_P(StartNoticeTextsTest, CzechInTheCzechProgramEnglishInTheEnglishOne) {
  const TNoticeCase& c = GetParam();
  // Both notices come from the same call and differ only in the language code.
  const TStartNotice cz = c.Make("CZ"), en = c.Make("EN");
  EXPECT_TRUE(cz.Text.contains(c.Czech)) << cz.Text.toStdString();
  EXPECT_TRUE(en.Text.contains(c.English)) << en.Text.toStdString();
  EXPECT_FALSE(cz.Caption.isEmpty());
  // The caption has to be translated too; equal captions would mean one language was used for
  // both.
  EXPECT_NE(cz.Caption, en.Caption);
  // no English left in the Czech text, no Czech in the English one
  for (const char* english : {" is ", " the ", " could not ", " ignored"})
    EXPECT_FALSE(cz.Text.contains(QString::fromLatin1(english))) << cz.Text.toStdString();
  // Searches for accented letters, which Czech sentences of this length can hardly avoid and the
  // English texts do not contain.
  EXPECT_FALSE(en.Text.contains(QRegularExpression(QStringLiteral("[áčďéěíňóřšťúůýž]")))) << en.Text.toStdString();
}

// The lambda at the end turns Name into the test's name, so names must be unique and made of
// letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(
    Notices, StartNoticeTextsTest,
    ::testing::Values(
        TNoticeCase{"KeysOpen",
                    [](const RawUTF8& l) {
                      // The reason has no full stop; the notice adds it, then a blank line and the
                      // sentence about the built-in keys.
                      return KeysRefusedNotice(
                          l, QStringLiteral("keys.json is ignored: other users may read or change it (use mode 600)"));
                    },
                    QStringLiteral("keys.json se nepoužije: jiní uživatelé jej mohou číst nebo měnit (nastavte mu "
                                   "práva 600).\n\nProgram používá své vestavěné klíče"),
                    QStringLiteral("keys.json is ignored: other users may read or change it (use mode 600).\n\nThe "
                                   "program uses its built-in keys")},
        TNoticeCase{"KeysBadMember",
                    [](const RawUTF8& l) {
                      // The member name CustomerId must survive translation unchanged, while the
                      // words around it become Czech.
                      return KeysRefusedNotice(l, QStringLiteral("keys.json is ignored: CustomerId must be a text"));
                    },
                    QStringLiteral("keys.json se nepoužije: CustomerId musí být text."),
                    QStringLiteral("keys.json is ignored: CustomerId must be a text.")},
        TNoticeCase{"SettingsKeptAside",
                    [](const RawUTF8& l) {
                      // Three inputs land in fixed places: the file's path first, the reason after
                      // the colon, and the path of the kept copy in a second paragraph.
                      return SettingsNotReadNotice(l, QStringLiteral("/ini/ulvek.ini"),
                                                   QStringLiteral("it holds no access string (\"accstring\")"),
                                                   QStringLiteral("/ini/ulvek.ini.invalid"));
                    },
                    QStringLiteral("Soubor nastavení /ini/ulvek.ini nelze přečíst: neobsahuje přístupový řetězec "
                                   "(\"accstring\").\n\nByl uschován jako /ini/ulvek.ini.invalid"),
                    QStringLiteral("could not be read: it holds no access string (\"accstring\").\n\nIt was kept as "
                                   "/ini/ulvek.ini.invalid")},
        TNoticeCase{"CacheDamaged",
                    [](const RawUTF8& l) {
                      // In Czech the reason stands in parentheses after the path, and its own
                      // parentheses stay, hence the double closing one in the expected text.
                      return CacheResetNotice(
                          l, QStringLiteral("/data/cache/cache"),
                          QStringLiteral("its compressed content is damaged (or it was written with other keys)"));
                    },
                    QStringLiteral("/data/cache/cache nelze použít (jeho komprimovaný obsah je poškozený (nebo byl "
                                   "zapsán jinými klíči))"),
                    QStringLiteral("were reset to their defaults")},
        TNoticeCase{"CacheFolder",
                    [](const RawUTF8& l) { return CacheFolderNotice(l, QStringLiteral("/data/cache/cache")); },
                    QStringLiteral("leží složka:\n/data/cache/cache"),
                    QStringLiteral("A folder lies where the program keeps its local data file:\n/data/cache/cache")}),
    [](const ::testing::TestParamInfo<TNoticeCase>& i) { return std::string(i.param.Name); });

// Reasons are matched against known texts: "it is empty" becomes "je prázdný" for CZ, while "disk
// full" has no translation and comes back unchanged, so a new reason is still shown.
TEST(StartNoticeReasons, AReasonNotKnownIsGivenAsItIs) {
  EXPECT_EQ(StartReasonIn("CZ", QStringLiteral("disk full")), QStringLiteral("disk full"));
  EXPECT_EQ(StartReasonIn("EN", QStringLiteral("it is empty")), QStringLiteral("it is empty"));
  EXPECT_EQ(StartReasonIn("CZ", QStringLiteral("it is empty")), QStringLiteral("je prázdný"));
}

}  // namespace
}  // namespace ulvek
